// The download worker end to end on loopback: the web host double serves a
// folder over HTTP and FTP, a kit window of the test takes the worker's
// reports, and the files land in a scratch folder. Resume by range and by
// REST, the status and redirect rules, retries, pause and resume, file URLs,
// the rules for queued jobs and the stop.
#include "tools/updater/DownloadFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

using testing_support::WaitFor;
using webhost::BodyCut;
using webhost::Reply;
using webhost::Request;
using webhost::WebHostDouble;

namespace {

// The line breaks at both ends make a match mean one whole header line, not a part of a longer
// one.
constexpr const char* kAcceptLine = "\r\nAccept: */*\r\n";
// The two spaces after the colon belong to the expected text; the search compares it byte for
// byte.
constexpr const char* kAgentLine = "\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";

// One message as the owner window received it. The numeric reports leave the text empty.
struct Report {
  UINT message;
  WPARAM wParam;
  std::string text;  // lParam of 1529 and 1532
};

// The owner window: keeps every report in order.
class OwnerWindow : public CWnd {
 public:
  OwnerWindow() {
    for (UINT m : {WM_DOWNLOAD_TOTAL, WM_DOWNLOAD_RESUMED, WM_DOWNLOAD_PROGRESS}) {
      OnMessage(m, [this, m](WPARAM w, LPARAM) -> LRESULT {
        reports.push_back({m, w, ""});
        return 0;
      });
    }
    for (UINT m : {WM_DOWNLOAD_DONE, WM_DOWNLOAD_FAILED}) {
      // The lParam is a pointer to text. It is copied into the report before the handler returns,
      // so the tests never read the sender's buffer later.
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        reports.push_back({m, w, reinterpret_cast<const char*>(l)});
        return 0;
      });
    }
  }
  // Notices go to a list of their own, so the order checked in `reports` is not disturbed. Without
  // this call a notice would leave no trace, so a test that expects none must call it first.
  void TakeNotifications(UINT message) {
    OnMessage(message, [this](WPARAM w, LPARAM l) -> LRESULT {
      notices.emplace_back(w, l);
      return 0;
    });
  }
  bool Open() { return CreateEx(0, nullptr, "owner", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0) != FALSE; }
  // Gives copies in order of arrival, so front() is the first report of that kind and back() the
  // latest.
  std::vector<Report> Of(UINT message) const {
    std::vector<Report> out;
    for (const auto& r : reports)
      if (r.message == message) out.push_back(r);
    return out;
  }
  size_t Count(UINT message) const { return Of(message).size(); }
  std::vector<Report> reports;
  std::vector<std::pair<WPARAM, LPARAM>> notices;
};

// Makes test bytes in which a misplaced block shows. The (i >> 8) term shifts each run of 256
// bytes by one: with seed 1, offset 0 holds 17 and offset 256 holds 18. The pattern repeats only
// after 65,536 bytes, so data resumed at a slightly wrong offset cannot compare equal.
std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
  return bytes;
}

// A missing file reads as "", so a comparison with "" holds both for a file never created and for
// an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The stream is a temporary, closed at the end of its statement, so
// the file is complete when the function returns.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class DownloadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the chosen name over the six X's, hence the writable string that is then
    // taken as `dir`.
    std::string templ = (std::filesystem::temp_directory_path() / "patchdown-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir = templ;
    site = dir + "/site";
    down = dir + "/down/";
    std::filesystem::create_directories(site);
    std::filesystem::create_directories(down);
    host.SetRoot(site);
    ASSERT_TRUE(host.Start(0, "127.0.0.1"));
    ASSERT_TRUE(window.Open());
    // Created last: the worker needs the handle of a window that is already open.
    worker = std::make_unique<CDownloadFile>(window.GetSafeHwnd());
  }
  void TearDown() override {
    // The worker goes first, while the window it reports to and the host it may be connected to
    // still exist. The folder is removed last, when nothing writes into it any more.
    worker.reset();
    host.Stop();
    window.DestroyWindow();
    std::filesystem::remove_all(dir);
  }

  std::string Url(const std::string& path) const { return "http://" + host.HostPort() + path; }
  // Puts a patterned file under the site folder and returns its bytes, for comparison with what
  // was downloaded.
  std::string Publish(const std::string& name, size_t size, int seed = 1) {
    const std::string bytes = Pattern(size, seed);
    WriteFile(site + "/" + name, bytes);
    return bytes;
  }
  // Resume() after every AddJob() lets the job run even if the worker was paused before.
  void Fetch(const std::string& url, const std::string& name) {
    worker->AddJob(url.c_str(), down.c_str(), name.c_str());
    worker->Resume();
  }
  // Counts every DONE report since `reports` was last cleared. A second download in the same test
  // therefore needs a count of 2 or a clear() before it, or the wait ends at once on the old
  // report.
  bool WaitDone(size_t count = 1) {
    return WaitFor([&] { return window.Count(WM_DOWNLOAD_DONE) >= count; }, 30000);
  }
  // Satisfied by any FAILED report still in the list, so a loop over several failing jobs must
  // clear `reports` each round.
  bool WaitFailed() {
    return WaitFor([&] { return window.Count(WM_DOWNLOAD_FAILED) >= 1; }, 30000);
  }
  std::vector<Request> RequestsFor(const std::string& path) const {
    std::vector<Request> out;
    for (const auto& r : host.Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // Requests are answered in order; once the queue is empty nothing more comes.
  bool WaitIdle() {
    // An empty queue alone could leave a connection open; both conditions together make the
    // request count final.
    return WaitFor([&] { return worker->JobCount() == 0 && host.OpenConnections() == 0; }, 30000);
  }

  std::string dir, site, down;
  WebHostDouble host;
  OwnerWindow window;
  // Declared after `window` and `host`, so it is also destroyed before them.
  std::unique_ptr<CDownloadFile> worker;
};

// 10 of 20,000 bytes are already there, so the transfer must ask for "bytes=10-" and the joined
// file must equal the served one.
TEST_F(DownloadFileTest, PartialFileIsContinuedFromItsLengthWithBothHeaderLinesOnEveryRequest) {
  const std::string served = Publish("b.bin", 20000);
  WriteFile(down + "b.bin", served.substr(0, 10));
  Fetch(Url("/b.bin"), "b.bin");
  ASSERT_TRUE(WaitDone());

  EXPECT_EQ(ReadFile(down + "b.bin"), served);
  ASSERT_FALSE(window.Of(WM_DOWNLOAD_RESUMED).empty());
  EXPECT_EQ(window.Of(WM_DOWNLOAD_RESUMED)[0].wParam, 10u);
  ASSERT_FALSE(window.Of(WM_DOWNLOAD_TOTAL).empty());
  EXPECT_EQ(window.Of(WM_DOWNLOAD_TOTAL)[0].wParam, 20000u);
  ASSERT_FALSE(window.Of(WM_DOWNLOAD_PROGRESS).empty());
  // Progress counts from the start of the file and not from the start of this transfer, so even
  // the first value lies above the 10 bytes present.
  EXPECT_GT(window.Of(WM_DOWNLOAD_PROGRESS).front().wParam, 10u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_PROGRESS).back().wParam, 20000u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_DONE)[0].text, down + "b.bin");
  // The order of the reports: resumed, total, progress, done.
  ASSERT_GE(window.reports.size(), 4u);
  EXPECT_EQ(window.reports.front().message, WM_DOWNLOAD_RESUMED);
  EXPECT_EQ(window.reports[1].message, WM_DOWNLOAD_TOTAL);
  EXPECT_EQ(window.reports.back().message, WM_DOWNLOAD_DONE);

  const auto requests = RequestsFor("/b.bin");
  ASSERT_EQ(requests.size(), 2u);  // the probe, then the transfer
  EXPECT_FALSE(requests[0].HasHeader("Range"));
  EXPECT_EQ(requests[1].Header("Range"), "bytes=10-");
  EXPECT_EQ(requests[1].Header("Pragma"), "no-cache");
  for (const auto& r : requests) {
    EXPECT_NE(r.head.find(kAcceptLine), std::string::npos) << r.head;
    // The agent line may be the last of the head; the added line break lets the closing "\r\n" of
    // kAgentLine match there too.
    EXPECT_NE((r.head + "\r\n").find(kAgentLine), std::string::npos) << r.head;
    // The second search starts one past the first hit, so finding nothing means the line was not
    // sent twice.
    EXPECT_EQ(r.head.find("Accept: */*", r.head.find("Accept: */*") + 1), std::string::npos) << "one Accept line";
  }
}

TEST_F(DownloadFileTest, NewFileIsFetchedWholeWithoutRange) {
  const std::string served = Publish("n.bin", 9000);
  Fetch(Url("/n.bin"), "n.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "n.bin"), served);
  // A fresh download sends no RESUMED report at all, not one with a length of 0.
  EXPECT_EQ(window.Count(WM_DOWNLOAD_RESUMED), 0u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_TOTAL)[0].wParam, 9000u);
  for (const auto& r : RequestsFor("/n.bin")) EXPECT_FALSE(r.HasHeader("Range"));
}

TEST_F(DownloadFileTest, NotificationsArePostedOnlyWithANotifyMessage) {
  const std::string served = Publish("q.bin", 3000);
  constexpr UINT kNotify = WM_USER + 77;
  // Registered before the first download: only then does an empty list prove that nothing was
  // posted under this number.
  window.TakeNotifications(kNotify);
  Fetch(Url("/q.bin"), "q0.bin");
  ASSERT_TRUE(WaitDone(1));
  EXPECT_TRUE(window.notices.empty());

  worker->SetNotifyMessage(kNotify);
  WriteFile(down + "q.bin", served.substr(0, 10));
  Fetch(Url("/q.bin"), "q.bin");
  // The first download's report is still in the list, so this one is the second.
  ASSERT_TRUE(WaitDone(2));
  // Notices may arrive after the DONE report, so the test waits until the latest one is no longer
  // the opening 1524.
  ASSERT_TRUE(WaitFor([&] { return !window.notices.empty() && (window.notices.back().first & 0xFFFF) != 1524; }));
  ASSERT_GE(window.notices.size(), 4u);
  EXPECT_EQ(window.notices[0].first, 1524u);
  // The opening notice carries the bare code in wParam and the job's id in lParam. In the later
  // ones the id moves to the high bits of wParam, the code takes the low 16, and lParam holds a
  // value. With id 5, code 1526 would arrive as 5 * 65536 + 1526 = 329206.
  const LPARAM id = window.notices[0].second;
  EXPECT_NE(id, 0);
  std::vector<std::pair<WPARAM, LPARAM>> codes;
  for (size_t i = 1; i < window.notices.size(); ++i) {
    EXPECT_EQ(static_cast<LPARAM>(window.notices[i].first >> 16), id);
    codes.emplace_back(window.notices[i].first & 0xFFFF, window.notices[i].second);
  }
  // 1526 gives the 10 bytes kept and 1525 the full size of 3000, in the same order as the RESUMED
  // and TOTAL reports.
  EXPECT_EQ(codes[0], (std::pair<WPARAM, LPARAM>{1526, 10}));
  EXPECT_EQ(codes[1], (std::pair<WPARAM, LPARAM>{1525, 3000}));
  bool progressed = false, speed = false;
  for (const auto& c : codes) {
    progressed = progressed || (c.first == 1527 && c.second == 3000);
    // Only the presence of 1528 is checked, not its value.
    speed = speed || c.first == 1528;
  }
  EXPECT_TRUE(progressed);
  EXPECT_TRUE(speed);
}

// The probe meets the 302 and takes the new address from it; the transfer then goes straight
// there. That is why each address sees exactly one request.
TEST_F(DownloadFileTest, OneRedirectIsFollowedToItsLocation) {
  const std::string served = Publish("real.bin", 5000);
  Reply moved;
  moved.status = 302;
  host.SetReply("/moved.bin", moved);
  host.SetReplyHeaders("/moved.bin", {{"Location", Url("/real.bin")}});
  Fetch(Url("/moved.bin"), "r.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "r.bin"), served);
  EXPECT_EQ(RequestsFor("/moved.bin").size(), 1u);
  EXPECT_EQ(RequestsFor("/real.bin").size(), 1u);
  EXPECT_EQ(window.Count(WM_DOWNLOAD_FAILED), 0u);
}

TEST_F(DownloadFileTest, RedirectToAnythingButHttpFailsTheProbe) {
  for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/x", "/relative/x"}) {
    SCOPED_TRACE(target);
    // The report of the previous target would otherwise satisfy WaitFailed() at once.
    window.reports.clear();
    Reply moved;
    moved.status = 302;
    host.SetReply("/evil.bin", moved);
    host.SetReplyHeaders("/evil.bin", {{"Location", target}});
    // The host's count runs on through the loop, so each target is measured against its own
    // starting point.
    const size_t before = host.RequestCount();
    Fetch(Url("/evil.bin"), "evil.bin");
    ASSERT_TRUE(WaitFailed());
    // A FAILED report carries the bare file name, while a DONE report carries the full path.
    EXPECT_EQ(window.Of(WM_DOWNLOAD_FAILED)[0].text, "evil.bin");
    EXPECT_EQ(window.Count(WM_DOWNLOAD_DONE), 0u);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(host.RequestCount() - before, 3u);  // three probes, nothing fetched
    EXPECT_EQ(ReadFile(down + "evil.bin").find("root:"), std::string::npos);
  }
}

// Each attempt is redirected and then gets a 500 with a page as its body. That page must neither
// be appended to the 10 bytes nor replace them, so the partial file stays usable for a later
// resume.
TEST_F(DownloadFileTest, RedirectToAnErrorLeavesThePartialFileUnchanged) {
  const std::string served = Publish("p.bin", 3000);
  Reply moved;
  moved.status = 302;
  host.SetReply("/p-moved.bin", moved);
  host.SetReplyHeaders("/p-moved.bin", {{"Location", Url("/broken.bin")}});
  Reply broken;
  broken.status = 500;
  broken.body = "<html>server error page</html>";
  host.SetReply("/broken.bin", broken);
  WriteFile(down + "p.bin", served.substr(0, 10));
  Fetch(Url("/p-moved.bin"), "p.bin");
  ASSERT_TRUE(WaitFailed());
  EXPECT_EQ(ReadFile(down + "p.bin"), served.substr(0, 10));
  EXPECT_EQ(window.Count(WM_DOWNLOAD_DONE), 0u);
  // Three attempts, each reaching the redirect's target with the range still set.
  EXPECT_EQ(RequestsFor("/broken.bin").size(), 3u);
  EXPECT_EQ(RequestsFor("/broken.bin")[0].Header("Range"), "bytes=10-");
}

TEST_F(DownloadFileTest, MissingFileIsProbedThreeTimesThenReportedFailed) {
  Fetch(Url("/missing.bin"), "missing.bin");
  ASSERT_TRUE(WaitFailed());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(RequestsFor("/missing.bin").size(), 3u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_FAILED)[0].text, "missing.bin");
  // The three probes are attempts of one job, so they end in a single report.
  EXPECT_EQ(window.Count(WM_DOWNLOAD_FAILED), 1u);
  // The next job is taken afresh.
  const std::string served = Publish("next.bin", 100);
  Fetch(Url("/next.bin"), "next.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "next.bin"), served);
}

TEST_F(DownloadFileTest, StatusOtherThan200Or206IsNeverWritten) {
  // The file exists but is answered with an error status and its bytes.
  Publish("err.bin", 500);
  // The error comes with the real bytes as its body, so only the status can keep them out of the
  // file.
  host.SetStatus("/err.bin", 403);
  Fetch(Url("/err.bin"), "err.bin");
  ASSERT_TRUE(WaitFailed());
  // Holds whether the file is absent or was left empty.
  EXPECT_EQ(ReadFile(down + "err.bin"), "");
}

TEST_F(DownloadFileTest, BodyCutShortIsFinishedByARangeRequest) {
  const std::string served = Publish("cut.bin", 10000);
  // Atomic because the hook may run on a thread of the host.
  std::atomic<bool> cutSet{false};
  host.OnRequest([&](const Request& r) {
    // Only the first transfer (the one asking for no cache) is cut.
    if (!cutSet && r.HasHeader("Pragma")) {
      cutSet = true;
      BodyCut cut;
      cut.mode = BodyCut::kClose;
      cut.after = 4096;
      // A single cut leaves the retry whole: the first transfer ends after 4096 of 10,000 bytes,
      // the next fetches the remaining 5904.
      cut.times = 1;
      host.SetBodyCut(cut);
    }
  });
  Fetch(Url("/cut.bin"), "cut.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "cut.bin"), served);
  EXPECT_EQ(window.Count(WM_DOWNLOAD_FAILED), 0u);
  bool asked = false;
  // Every request is searched, since the attempts also include probes, which ask for no range.
  for (const auto& r : RequestsFor("/cut.bin")) asked = asked || r.Header("Range") == "bytes=4096-";
  EXPECT_TRUE(asked);
}

// The host ignores "bytes=10-" and sends all 6000 bytes. Appending them to the 10 already there
// would give 6010, so the worker has to drop the old bytes and count from 0 again.
TEST_F(DownloadFileTest, RangeAnsweredWithTheWholeFileStartsTheFileOver) {
  const std::string served = Publish("whole.bin", 6000);
  host.SetIgnoreRange(true);
  WriteFile(down + "whole.bin", served.substr(0, 10));
  Fetch(Url("/whole.bin"), "whole.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "whole.bin"), served);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_TOTAL)[0].wParam, 6000u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_PROGRESS).back().wParam, 6000u);
}

TEST_F(DownloadFileTest, PausedTransferIsNoAttemptAndGoesOnFromTheBytesWritten) {
  const std::string served = Publish("big.bin", 300000);
  std::atomic<bool> cutSet{false};
  host.OnRequest([&](const Request& r) {
    if (!cutSet && r.HasHeader("Pragma")) {
      cutSet = true;
      BodyCut cut;
      // A stalled connection stays open without sending more, which holds the transfer at 100,000
      // of 300,000 bytes for the pause to interrupt.
      cut.mode = BodyCut::kStall;
      cut.after = 100000;
      cut.times = 1;
      host.SetBodyCut(cut);
    }
  });
  Fetch(Url("/big.bin"), "big.bin");
  // Waiting for exactly 100,000 makes the later range predictable; a pause before that could
  // resume at some smaller offset.
  ASSERT_TRUE(WaitFor([&] {
    const auto progress = window.Of(WM_DOWNLOAD_PROGRESS);
    return !progress.empty() && progress.back().wParam == 100000u;
  }, 30000));
  worker->Pause();
  // The paused worker leaves the stalled transfer.
  ASSERT_TRUE(WaitFor([&] { return host.OpenConnections() == 0; }, 30000));
  // Pausing keeps the job in the queue, so Resume() continues it without another AddJob().
  EXPECT_EQ(worker->JobCount(), 1u);
  const size_t requestsWhilePaused = host.RequestCount();
  worker->Resume();
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(window.Count(WM_DOWNLOAD_FAILED), 0u);
  EXPECT_EQ(ReadFile(down + "big.bin"), served);
  const auto all = host.Requests();
  // Makes sure that the last request examined below was sent after the resume.
  ASSERT_GT(all.size(), requestsWhilePaused);
  EXPECT_EQ(all.back().Header("Range"), "bytes=100000-");
  EXPECT_EQ(window.Of(WM_DOWNLOAD_RESUMED).back().wParam, 100000u);
}

// The FTP counterpart of the range test: REST carries the offset, and the reports give the same
// figures as over HTTP. The total is the whole 12,000 bytes, not the 11,990 still to come.
TEST_F(DownloadFileTest, FtpPartialFileIsResumedWithRest) {
  ASSERT_TRUE(host.StartFtp());
  const std::string served = Publish("f.bin", 12000);
  WriteFile(down + "f.bin", served.substr(0, 10));
  Fetch("ftp://" + std::string("127.0.0.1:") + std::to_string(host.FtpPort()) + "/f.bin", "f.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "f.bin"), served);
  bool rest = false;
  for (const auto& c : host.FtpCommands()) rest = rest || c == "REST 10";
  EXPECT_TRUE(rest);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_RESUMED)[0].wParam, 10u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_TOTAL)[0].wParam, 12000u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_PROGRESS).back().wParam, 12000u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_DONE)[0].text, down + "f.bin");
}

TEST_F(DownloadFileTest, FtpRefusedRestWritesTheFileFromItsStart) {
  ASSERT_TRUE(host.StartFtp());
  host.SetRefuseRest(true);
  const std::string served = Publish("g.bin", 8000);
  // The ten X's differ from the served beginning, so the files can match only if the refused REST
  // leads to overwriting from offset 0. Bytes taken from the served file would hide a wrong start.
  WriteFile(down + "g.bin", std::string(10, 'X'));
  Fetch("ftp://127.0.0.1:" + std::to_string(host.FtpPort()) + "/g.bin", "g.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "g.bin"), served);
  EXPECT_EQ(window.Count(WM_DOWNLOAD_FAILED), 0u);
}

TEST_F(DownloadFileTest, FileUrlIsCopiedAndAPartialCopyResumed) {
  const std::string served = Publish("c.bin", 10000);
  // `site` is an absolute path, so the URL has three slashes in a row: two of the scheme and the
  // one that starts the path.
  Fetch("file://" + site + "/c.bin", "c.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "c.bin"), served);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_DONE)[0].text, down + "c.bin");
  EXPECT_EQ(window.Of(WM_DOWNLOAD_TOTAL)[0].wParam, 10000u);

  // Without this, WaitDone() and the [0] lookups below would still see the first copy's reports.
  window.reports.clear();
  WriteFile(down + "d.bin", served.substr(0, 10));
  Fetch("file://" + site + "/c.bin", "d.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "d.bin"), served);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_RESUMED)[0].wParam, 10u);
  EXPECT_EQ(window.Of(WM_DOWNLOAD_PROGRESS).back().wParam, 10000u);
}

// If the name in the download folder is a symbolic link, the job must fail, with the link's target
// untouched and the link itself still in place. Both the HTTP and the file route are tried.
TEST_F(DownloadFileTest, ALinkInTheDownloadFolderAtThePackagesNameIsNeverWrittenThrough) {
  Publish("l.bin", 5000);
  const std::string victim = dir + "/victim";
  WriteFile(victim, "precious");
  for (const std::string& url : {Url("/l.bin"), "file://" + site + "/l.bin"}) {
    window.reports.clear();
    // Removes the link and not the file it points to; in the first round there is nothing to
    // remove, which is no error.
    std::filesystem::remove(down + "l.bin");
    std::filesystem::create_symlink(victim, down + "l.bin");
    Fetch(url, "l.bin");
    ASSERT_TRUE(WaitFailed()) << url;
    EXPECT_EQ(window.Count(WM_DOWNLOAD_DONE), 0u) << url;
    EXPECT_EQ(ReadFile(victim), "precious") << url;
    EXPECT_TRUE(std::filesystem::is_symlink(down + "l.bin")) << url;
  }
  // The same name as a file of its own is fetched.
  std::filesystem::remove(down + "l.bin");
  window.reports.clear();
  Fetch(Url("/l.bin"), "l.bin");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(ReadFile(down + "l.bin"), Pattern(5000, 1));
}

TEST_F(DownloadFileTest, FileUrlThatIsNotAbsoluteFails) {
  Publish("c.bin", 10);
  Fetch("file://c.bin", "c.bin");
  ASSERT_TRUE(WaitFailed());
  EXPECT_EQ(window.Count(WM_DOWNLOAD_DONE), 0u);
}

TEST_F(DownloadFileTest, QueuedJobRules) {
  // While the worker is paused, the queue's length shows only what AddJob() accepted.
  worker->Pause();
  worker->AddJob(" ", down.c_str(), "a.bin");
  EXPECT_EQ(worker->JobCount(), 0u);
  // A blank name asks for one taken from the URL, but nothing follows the last slash here, so the
  // job is refused.
  worker->AddJob(Url("/folder/").c_str(), down.c_str(), " ");
  EXPECT_EQ(worker->JobCount(), 0u);
  // Without a slash in the URL there is no last part to take as the name.
  worker->AddJob("nourl", down.c_str(), " ");
  EXPECT_EQ(worker->JobCount(), 0u);

  const std::string served = Publish("named.bin", 700);
  // Here the blank name is filled with "named.bin", the part after the last slash.
  worker->AddJob(Url("/named.bin").c_str(), down.c_str(), " ");
  EXPECT_EQ(worker->JobCount(), 1u);
  worker->Resume();
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(window.Of(WM_DOWNLOAD_DONE)[0].text, down + "named.bin");
  EXPECT_EQ(ReadFile(down + "named.bin"), served);
}

TEST_F(DownloadFileTest, DestroyingTheWorkerDuringAStalledTransferReturnsAtOnce) {
  Publish("slow.bin", 200000);
  BodyCut cut;
  cut.mode = BodyCut::kStall;
  cut.after = 5000;
  cut.times = -1;
  host.SetBodyCut(cut);
  Fetch(Url("/slow.bin"), "slow.bin");
  // The second request is the transfer; before it the worker would still be at its probe, and the
  // destruction would not meet the stall.
  ASSERT_TRUE(WaitFor([&] { return RequestsFor("/slow.bin").size() == 2; }, 30000));
  // The stall never ends by itself: only a destruction that does not wait
  // for it returns.
  std::atomic<bool> destroyed{false};
  // Run on a thread of its own, so that a destructor that hangs fails the test instead of blocking
  // it.
  std::thread destroyer([&] {
    worker.reset();
    destroyed = true;
  });
  const bool returned = WaitFor([&] { return destroyed.load(); });
  // A std::thread still joinable at its destruction ends the whole program, and the failing ASSERT
  // below leaves the function before join().
  if (!returned) destroyer.detach();  // the test fails; the wait never ends
  ASSERT_TRUE(returned) << "the worker waited for the stalled transfer";
  destroyer.join();
  EXPECT_EQ(window.Count(WM_DOWNLOAD_DONE), 0u);
}

}  // namespace
