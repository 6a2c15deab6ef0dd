// The avatar downloader end to end on loopback: the web host double serves a
// picture folder (in this process, and as the program webhostd for one
// test), a scratch data root takes the face sets, and a kit window takes
// WM_FACE_DOWNLOADED. What the host saw, what lands on disk, what is posted,
// resume over HTTP, FTP and file URLs, the refusals, and the stop.
#include "libs/avatars/DownVisagio.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libs/avatars/ImagetTool.h"
#include "libs/avatars/tests/BmpBytes.h"
#include "libs/avatars/tests/Scratch.h"
#include "platform/sys/Thread.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

using testing_support::PumpFor;
using testing_support::WaitFor;
using webhost::BodyCut;
using webhost::Reply;
using webhost::Request;
using webhost::WebHostDouble;

namespace {

// The user id whose folder under the data root takes the faces. SetUp builds both spellings of
// that folder from it, so it must be the id given to SetCustomFaceDir.
constexpr unsigned long kOwner = 10001;
// Passed to RegisterNotifyWindow by the tests that watch progress. The window and the thread queue
// both receive notices under this one message number.
constexpr UINT kProgressMessage = WM_USER + 321;

// A window that keeps what it was posted.
class FaceWindow : public CWnd {
 public:
  // The handlers capture this, so the object has to stay where it was built for as long as the
  // window can receive messages.
  FaceWindow() {
    // wParam carries the user id and lParam the outcome: 1 when the face set was built, 0 when the
    // body that arrived was no picture.
    OnMessage(WM_FACE_DOWNLOADED, [this](WPARAM w, LPARAM l) -> LRESULT {
      faces.emplace_back(static_cast<unsigned long>(w), static_cast<long>(l));
      return 0;
    });
    OnMessage(kProgressMessage, [this](WPARAM w, LPARAM l) -> LRESULT {
      notices.emplace_back(static_cast<unsigned long>(w), static_cast<long>(l));
      return 0;
    });
  }
  bool Open() { return CreateEx(0, nullptr, "faces", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0) != FALSE; }
  // Looks at the id alone, so an entry with outcome 0 counts as well. Tests that care about the
  // outcome compare the pair itself.
  bool Got(unsigned long uin) const {
    for (const auto& f : faces)
      if (f.first == uin) return true;
    return false;
  }
  std::vector<std::pair<unsigned long, long>> faces;
  std::vector<std::pair<unsigned long, long>> notices;
};

// The picture users upload here: 200 x 100, every pixel different enough
// that a set made from a damaged copy differs.
bmptest::Bytes Picture() {
  // The three bytes of a pixel come from x, y and their sum. Pixel (40, 10) gives 280 & 0xFF = 24,
  // then 50, then 50. The 200 x 100 pixels take 60,000 bytes, so the short prefixes the tests keep
  // or cut at (100, 500, 1000) all end well inside the file.
  return bmptest::Bmp24(200, 100, [](int x, int y) {
    return static_cast<uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF));
  });
}

std::string Text(const bmptest::Bytes& b) { return std::string(b.begin(), b.end()); }

class DownVisagioTest : public ::testing::Test {
 protected:
  // The order matters. The data root is set before the downloader exists, and the host is started
  // before its address goes into the download base.
  void SetUp() override {
    ASSERT_FALSE(data.path().empty());
    ASSERT_FALSE(site.path().empty());
    ::setenv("TALVO_DATA_ROOT", data.path().c_str(), 1);
    picture = Picture();
    Publish("45/345/12345_3B.bmp", picture);
    host.SetRoot(site.path());
    ASSERT_TRUE(host.Start());
    // The base belongs to the class, not to one downloader, so it outlives the test unless
    // TearDown clears it.
    CDownVisagio::SetDownloadBase("http://" + host.HostPort() + "/visagio/");
    ASSERT_TRUE(window.Open());
    down = std::make_unique<CDownVisagio>();
    down->SetCustomFaceDir(kOwner);
    // One folder in two spellings: slashes for the test's own file access, backslashes with a
    // trailing one for the paths handed to the downloader and expected in the index.
    folder = data.path() + "/" + std::to_string(kOwner) + "/visagio";
    winFolder = data.path() + "\\" + std::to_string(kOwner) + "\\visagio\\";
  }
  void TearDown() override {
    // The downloader goes first, while the host it talks to, its base and its data root are still
    // in place.
    down.reset();
    host.Stop();
    CDownVisagio::SetDownloadBase("");
    ::unsetenv("TALVO_DATA_ROOT");
  }

  // The path is relative to the host's visagio folder. Missing parent folders are made, and
  // publishing the same path again puts the picture back after a test has removed it.
  void Publish(const std::string& path, const bmptest::Bytes& bytes) {
    const std::string native = site.path() + "/visagio/" + path;
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    bmptest::WriteFile(native, bytes);
  }
  std::string Local(const std::string& name) const { return folder + "/" + name; }
  // Returns at once if an entry for this user is already there, so a test that asks twice for one
  // user clears faces or counts them instead.
  bool WaitFace(unsigned long uin) { return WaitFor([&] { return window.Got(uin); }, 30000); }
  // Requests are handled in order: once a later good one has arrived, every
  // earlier one is done with.
  bool Drain() {
    // User 999 is used for nothing else here, so its arrival cannot be mistaken for the request
    // under test. Its face is recorded too, which leaves an entry in the index.
    Publish("99/999/999_1B.bmp", picture);
    const size_t before = window.faces.size();
    if (!down->AddTaskReq(999, 0, 0, "999_1", window, 0, 0)) return false;
    // Both conditions are needed: the count rules out a 999 left by an earlier call, and the last
    // id rules out a face that was still on its way from an earlier request.
    return WaitFor([&] { return window.faces.size() > before && window.faces.back().first == 999; }, 30000);
  }
  // The set of face pictures made from the whole picture, for comparison.
  std::vector<bmptest::Bytes> ReferenceSet() {
    // Made in a folder of its own, so the reference files cannot stand in for downloaded ones.
    const std::string dir = data.path() + "/reference";
    std::filesystem::create_directories(dir);
    bmptest::WriteFile(dir + "/p.bmp", picture);
    CImagetTool tool;
    // Input and output have the same name because the tool puts the part letters before the
    // extension: p.bmp yields pB.bmp, pBG.bmp, pS.bmp and pSG.bmp. EXPECT is used since ASSERT
    // cannot leave a function that returns a value.
    EXPECT_TRUE(tool.GenerateBmp((dir + "/p.bmp").c_str(), (dir + "/p.bmp").c_str()));
    std::vector<bmptest::Bytes> set;
    for (const char* part : {"B", "BG", "S", "SG"}) set.push_back(bmptest::ReadFile(dir + "/p" + part + ".bmp"));
    return set;
  }
  // Reads the parts in the same order as ReferenceSet, so comparing the two vectors compares B
  // with B, BG with BG and so on, byte for byte.
  std::vector<bmptest::Bytes> SetOf(const std::string& stem) {
    std::vector<bmptest::Bytes> set;
    for (const char* part : {"B", "BG", "S", "SG"}) set.push_back(bmptest::ReadFile(Local(stem + part + ".bmp")));
    return set;
  }
  // One leftover part is enough for true, so expecting false proves that none of the four exists.
  bool HasAnyOf(const std::string& stem) {
    for (const char* part : {"B", "BG", "S", "SG"})
      if (ScratchDir::Exists(Local(stem + part + ".bmp"))) return true;
    return false;
  }
  std::string Index() { return Text(bmptest::ReadFile(Local("userhead.xml"))); }
  // The recorded path is the stem without part letters, as in 12345_3.bmp. After a successful
  // download no file of that exact name exists; a reader has to add B, BG, S or SG.
  std::string IndexEntry(unsigned long uin, const std::string& stem) {
    return "<ITEM UIN=\"" + std::to_string(uin) + "\" PICPATH=\"" + winFolder + stem + ".bmp\"/>";
  }
  // Plants what an interrupted transfer leaves behind. The name is the target's plus the suffix
  // the downloader looks for, so the next request for this stem resumes from these bytes.
  void KeepTemp(const std::string& stem, const bmptest::Bytes& bytes) {
    bmptest::WriteFile(Local(stem + ".bmp.IMdf!"), bytes);
  }
  // n must not exceed the picture's size, or the end iterator would run past the buffer.
  bmptest::Bytes Prefix(size_t n) const { return bmptest::Bytes(picture.begin(), picture.begin() + n); }

  // Members are destroyed in reverse order, so the downloader goes before the window it posts to,
  // the host it reads from and the scratch folders.
  ScratchDir data;
  ScratchDir site;
  bmptest::Bytes picture;
  WebHostDouble host;
  FaceWindow window;
  std::unique_ptr<CDownVisagio> down;
  std::string folder;
  std::string winFolder;
};

TEST_F(DownVisagioTest, DownloadsBuildsTheSetRecordsItAndTellsTheWindow) {
  // A true result means no more than that the request was queued. The outcome arrives later as
  // WM_FACE_DOWNLOADED.
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  ASSERT_TRUE(WaitFace(12345));
  ASSERT_EQ(window.faces.size(), 1u);
  EXPECT_EQ(window.faces[0], std::make_pair(12345ul, 1l));

  // Exactly one request: the downloader does not probe for size or existence before the GET.
  ASSERT_EQ(host.RequestCount(), 1u);
  const Request r = host.Requests()[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/visagio/45/345/12345_3B.bmp");
  // The header block byte for byte, the agent's two spaces kept, no Range.
  EXPECT_NE(r.head.find("\r\nAccept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"),
            std::string::npos)
      << r.head;
  EXPECT_FALSE(r.HasHeader("Range"));
  EXPECT_EQ(r.Header("Pragma"), "no-cache");
  EXPECT_EQ(r.Header("Cache-Control"), "no-cache");

  // The sizes are fixed and do not follow the 200 x 100 source: B and BG are 160 x 120, S and SG
  // are 32 x 32.
  const struct {
    const char* part;
    int width, height;
  } sizes[] = {{"B", 160, 120}, {"BG", 160, 120}, {"S", 32, 32}, {"SG", 32, 32}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.part);
    const bmptest::Parsed p = bmptest::Parse(bmptest::ReadFile(Local(std::string("12345_3") + s.part + ".bmp")));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, s.width);
    EXPECT_EQ(p.height, s.height);
  }
  EXPECT_EQ(SetOf("12345_3"), ReferenceSet());
  // Compared as a whole file, so a second entry, a stray line break or a different declaration
  // would fail as well.
  EXPECT_EQ(Index(), "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<VISAGIO>" + IndexEntry(12345, "12345_3") +
                         "</VISAGIO>");
  // Both the complete picture and the temporary file are gone once the set has been built from it.
  EXPECT_FALSE(ScratchDir::Exists(Local("12345_3.bmp")));
  EXPECT_FALSE(ScratchDir::Exists(Local("12345_3.bmp.IMdf!")));
}

// Without a base set by the program, the avatars come from the web host the
// client's configuration names for its web links; loopback only by default.
TEST_F(DownVisagioTest, TheBaseIsTheConfiguredWebHost) {
  CDownVisagio::SetDownloadBase("");
  // The scratch root holds no configuration yet, so this is the built-in default.
  EXPECT_EQ(CDownVisagio::GetDownloadBase(), kDefaultVisagioDownloadBase);
  std::filesystem::create_directories(data.path() + "/config");
  const std::string cfg = data.path() + "/config/sys.cfg";
  // A host with or without a port is accepted. Text that would smuggle a path, a query or a user
  // name into the URL falls back to the default base.
  const struct {
    std::string host;
    std::string base;
  } cases[] = {
      {host.HostPort(), "http://" + host.HostPort() + "/visagio/"},
      {"pictures.example", "http://pictures.example/visagio/"},
      {"a.example/other?x", kDefaultVisagioDownloadBase},
      {"user@a.example", kDefaultVisagioDownloadBase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const std::string text = "[Web]\r\nHost=" + c.host + "\r\n";
    bmptest::WriteFile(cfg, bmptest::Bytes(text.begin(), text.end()));
    // The file is rewritten between calls and the answer follows it, so the configuration is read
    // at the time of the call, not once at start.
    EXPECT_EQ(CDownVisagio::GetDownloadBase(), c.base);
  }
  // A download goes to the configured host.
  const std::string text = "[Web]\r\nHost=" + host.HostPort() + "\r\n";
  bmptest::WriteFile(cfg, bmptest::Bytes(text.begin(), text.end()));
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  ASSERT_TRUE(WaitFace(12345));
  ASSERT_EQ(host.RequestCount(), 1u);
  EXPECT_EQ(host.Requests()[0].path, "/visagio/45/345/12345_3B.bmp");
  // A base the program sets wins over the configuration.
  CDownVisagio::SetDownloadBase("http://127.0.0.1:9/visagio/");
  // Nothing is downloaded from this address, so nothing needs to listen there.
  EXPECT_EQ(CDownVisagio::GetDownloadBase(), "http://127.0.0.1:9/visagio/");
}

TEST_F(DownVisagioTest, LoopbackIsNeverAskedThroughAProxy) {
  // A proxy of the environment that nobody answers for.
  ::setenv("http_proxy", "http://127.0.0.3:9", 1);
  ::setenv("no_proxy", "example.invalid", 1);
  // no_proxy does not list loopback, so the exemption has to come from the downloader. A request
  // sent through the proxy would not reach the host and no face would arrive.
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  // The result is held until both variables are unset; an ASSERT here would leave them set for the
  // tests that follow.
  const bool arrived = WaitFace(12345);
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
  ASSERT_TRUE(arrived);
  EXPECT_EQ(window.faces[0], std::make_pair(12345ul, 1l));
  EXPECT_EQ(host.RequestCount(), 1u);
}

// The folders are the id modulo 100 and modulo 1000, printed without leading zeros: 7 gives 7/7,
// 100 gives 0/100 and 4294967295, the largest 32-bit id, gives 95/295.
TEST_F(DownVisagioTest, AddressesFollowTheUserIdsLastDigits) {
  struct Case {
    unsigned long uin;
    const char* stem;
    const char* path;
  };
  const Case cases[] = {
      {7, "7_2", "/visagio/7/7/7_2B.bmp"},
      {100, "100_1", "/visagio/0/100/100_1B.bmp"},
      {4294967295ul, "4294967295_9", "/visagio/95/295/4294967295_9B.bmp"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stem);
    // Skips the 9 characters of "/visagio/", because Publish adds that folder itself.
    Publish(std::string(k.path).substr(9), picture);
    ASSERT_TRUE(down->AddTaskReq(k.uin, 0, 0, k.stem, window, 0, 0));
    ASSERT_TRUE(WaitFace(k.uin));
    EXPECT_EQ(host.Requests().back().path, k.path);
    EXPECT_TRUE(ScratchDir::Exists(Local(std::string(k.stem) + "S.bmp")));
  }
}

TEST_F(DownVisagioTest, ResumesFromWhatTheTemporaryFileHolds) {
  KeepTemp("12345_3", Prefix(100));
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  ASSERT_TRUE(WaitFace(12345));
  EXPECT_EQ(window.faces.back(), std::make_pair(12345ul, 1l));
  ASSERT_EQ(host.RequestCount(), 1u);
  const Request r = host.Requests()[0];
  // 100 bytes are kept, at offsets 0 to 99, so the first byte still needed is number 100.
  EXPECT_EQ(r.Header("Range"), "bytes=100-");
  EXPECT_NE(r.head.find("Windows 98)\r\nRange: bytes=100-\r\n"), std::string::npos) << r.head;
  // Equal sets show that the kept and the fetched bytes were joined without a gap or an overlap.
  EXPECT_EQ(SetOf("12345_3"), ReferenceSet());
  EXPECT_FALSE(ScratchDir::Exists(Local("12345_3.bmp.IMdf!")));
}

TEST_F(DownVisagioTest, TransfersEndWithExactlyTheServersFile) {
  // Straight through DownLoadFile, while the worker waits for requests.
  struct Case {
    const char* name;
    size_t kept;          // bytes of the picture in the temporary file, or
    size_t garbage;       // that many other bytes after them
    bool ignoreRange;
    size_t requests;      // what the host saw
    // An empty string expects no Range at all. Null leaves the check to the two-request branch,
    // where the offset depends on the kept length.
    const char* range;    // of the first request
  };
  const size_t size = Picture().size();
  const Case cases[] = {
      {"fresh", 0, 0, false, 1, ""},
      {"resumed", 100, 0, false, 1, "bytes=100-"},
      {"range ignored", 100, 0, true, 1, "bytes=100-"},
      {"nothing left: 416, once more from 0", size, 0, false, 2, nullptr},
      {"longer than the file: 416, once more from 0", size, 10, false, 2, nullptr},
  };
  down->SetExtBakName("IM");
  const std::string target = winFolder + "t.bmp";
  const std::string url = "http://" + host.HostPort() + "/visagio/45/345/12345_3B.bmp";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    host.SetIgnoreRange(k.ignoreRange);
    const size_t before = host.RequestCount();
    bmptest::Bytes kept = Prefix(k.kept);
    // With garbage 10 the temporary file is 10 bytes longer than the picture, and the range asked
    // for starts beyond its end.
    kept.insert(kept.end(), k.garbage, 'x');
    if (!kept.empty()) bmptest::WriteFile(Local("t.bmp.IMdf!"), kept);
    // Runs on the test's own thread and returns when the transfer is over, so the results can be
    // checked without waiting.
    ASSERT_EQ(down->DownLoadFile(url.c_str(), target.c_str()), 1);
    EXPECT_TRUE(bmptest::ReadFile(Local("t.bmp")) == picture);
    EXPECT_FALSE(ScratchDir::Exists(Local("t.bmp.IMdf!")));
    // The condition groups before the question mark. The plain resume alone ends with 206; a fresh
    // transfer, an ignored range and a restart after 416 all end with 200.
    EXPECT_EQ(down->GetStatusCode(), k.requests == 2 || k.kept == 0 || k.ignoreRange ? 200u : 206u);
    const std::vector<Request> seen = host.Requests();
    // The host's list grows across the cases, so each one is judged from its own starting index.
    ASSERT_EQ(seen.size(), before + k.requests);
    if (k.range) {
      EXPECT_EQ(seen[before].Header("Range"), k.range);
    }
    if (k.requests == 2) {
      // The first request asks from the kept length and is turned down; the second carries no
      // Range and fetches the file from the start.
      EXPECT_EQ(seen[before].Header("Range"), "bytes=" + std::to_string(kept.size()) + "-");
      EXPECT_FALSE(seen[before + 1].HasHeader("Range"));
    }
    // Otherwise the next case could pass on the file this one saved.
    std::filesystem::remove(Local("t.bmp"));
  }
  EXPECT_EQ(std::string(down->GetSavedFileName()), target);
  EXPECT_EQ(std::string(down->GetDownURL()), url);
}

TEST_F(DownVisagioTest, AnErrorAnswerLeavesTheTemporaryFileAndPostsNothing) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"404", [&] { std::filesystem::remove(site.path() + "/visagio/45/345/12345_3B.bmp"); }},
      // An error page that happens to hold the picture is still no picture.
      {"500 with the picture as its body", [&] { host.SetStatus("/visagio/45/345/12345_3B.bmp", 500); }},
      {"206 from another place",
       [&] {
         // The request asks for bytes from 100 on, but this answer says it starts at 0. Appending
         // it to the kept 100 bytes would give a damaged picture, so the downloader has to compare
         // the offsets.
         const std::string body(picture.begin(), picture.end());
         host.SetReply("/visagio/45/345/12345_3B.bmp", Reply{206, "image/bmp", body, false});
         host.SetReplyHeaders("/visagio/45/345/12345_3B.bmp",
                              {{"Content-Range", "bytes 0-" + std::to_string(body.size() - 1) + "/" +
                                                     std::to_string(body.size())}});
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The 404 case deletes the picture, so it is published anew before each case makes its own
    // change.
    Publish("45/345/12345_3B.bmp", picture);
    host.SetStatus("/visagio/45/345/12345_3B.bmp", 0);
    k.setUp();
    KeepTemp("12345_3", Prefix(100));
    window.faces.clear();
    ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
    // A failed request posts nothing there is to wait for. The later good one shows that the
    // failure has been dealt with.
    ASSERT_TRUE(Drain());
    EXPECT_FALSE(window.Got(12345));
    EXPECT_FALSE(HasAnyOf("12345_3"));
    EXPECT_FALSE(ScratchDir::Exists(Local("12345_3.bmp")));
    // The 100 bytes are neither lost nor extended by the error body, so a later request can still
    // resume from them.
    EXPECT_TRUE(bmptest::ReadFile(Local("12345_3.bmp.IMdf!")) == Prefix(100));
    // Searched rather than compared whole, since the face fetched by Drain has an entry of its
    // own.
    EXPECT_EQ(Index().find("UIN=\"12345\""), std::string::npos);
  }
}

TEST_F(DownVisagioTest, ANewVersionReplacesTheEntryAndRemovesTheOldSet) {
  Publish("45/345/12345_4B.bmp", picture);
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_4", window, 0, 0));
  // Both requests are for one user, so WaitFace would return after the first. Waiting for two
  // entries covers both.
  ASSERT_TRUE(WaitFor([&] { return window.faces.size() == 2; }, 30000));
  EXPECT_EQ(window.faces[1], std::make_pair(12345ul, 1l));
  EXPECT_FALSE(HasAnyOf("12345_3"));
  EXPECT_EQ(SetOf("12345_4"), ReferenceSet());
  // One entry for the user remains: version 4 took the place of version 3 and was not added beside
  // it.
  EXPECT_EQ(Index(), "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<VISAGIO>" + IndexEntry(12345, "12345_4") +
                         "</VISAGIO>");
}

TEST_F(DownVisagioTest, ABodyThatIsNoPictureIsReportedAndNotRecorded) {
  // The host serves these five bytes with a normal answer, so the download succeeds and it is the
  // building of the set that fails.
  Publish("45/345/12345_5B.bmp", bmptest::Bytes{'h', 'e', 'l', 'l', 'o'});
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_5", window, 0, 0));
  ASSERT_TRUE(WaitFace(12345));
  // Unlike an HTTP error, which posts nothing, this is reported to the window with outcome 0.
  EXPECT_EQ(window.faces[0], std::make_pair(12345ul, 0l));
  EXPECT_FALSE(HasAnyOf("12345_5"));
  EXPECT_FALSE(ScratchDir::Exists(Local("12345_5.bmp")));
  EXPECT_EQ(Index().find("UIN=\"12345\""), std::string::npos);
}

TEST_F(DownVisagioTest, RefusesRequestsThatCannotBeMade) {
  EXPECT_FALSE(down->AddTaskReq(12345, 0, 0, nullptr, window, 0, 0));
  EXPECT_FALSE(down->AddTaskReq(12345, 0, 0, std::string(300, 'a').c_str(), window, 0, 0));
  // The longest name whose URL and target still fit, and one byte more.
  const std::string base = CDownVisagio::GetDownloadBase() + "45/345/";
  // URL and target may each be 259 characters long. The URL adds the 5 of "B.bmp" to the name and
  // the target the 4 of ".bmp", and the tighter one decides: a 45-character base leaves 259 - 45 -
  // 5 = 209. Both prefixes must be shorter than the limit, since the subtraction is unsigned.
  const size_t room = std::min(259 - base.size() - 5, 259 - winFolder.size() - 4);
  const std::string fits(room, 'n');
  Publish("45/345/" + fits + "B.bmp", picture);
  // Refused in the call itself, so the one face awaited below belongs to the name that fits.
  EXPECT_FALSE(down->AddTaskReq(12345, 0, 0, (fits + "n").c_str(), window, 0, 0));
  EXPECT_TRUE(down->AddTaskReq(12345, 0, 0, fits.c_str(), window, 0, 0));
  ASSERT_TRUE(WaitFace(12345));
  EXPECT_EQ(window.faces.back(), std::make_pair(12345ul, 1l));
  EXPECT_EQ(host.Requests().back().path, "/visagio/45/345/" + fits + "B.bmp");
}

TEST_F(DownVisagioTest, AWindowDestroyedFirstGetsNothing) {
  FaceWindow gone;
  ASSERT_TRUE(gone.Open());
  // Copied while the window still exists; this stale handle is what the request will carry.
  const HWND handle = gone;
  gone.DestroyWindow();
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", handle, 0, 0));
  ASSERT_TRUE(Drain());
  // Gives a message posted by mistake the time to be delivered before the checks look for it.
  PumpFor(50);
  EXPECT_TRUE(gone.faces.empty());
  EXPECT_FALSE(window.Got(12345));
  // The work itself was done.
  EXPECT_EQ(SetOf("12345_3"), ReferenceSet());
}

TEST_F(DownVisagioTest, FtpResumesWithRestAndStartsOverWhenItIsRefused) {
  ASSERT_TRUE(host.StartFtp());
  // FTP listens on a port of its own, so the address part is taken from HostPort and the FTP port
  // put after it.
  const std::string base = "ftp://" + host.HostPort().substr(0, host.HostPort().find(':')) + ":" +
                           std::to_string(host.FtpPort()) + "/visagio/";
  CDownVisagio::SetDownloadBase(base);
  // Thread id 0 leaves the thread out; the window alone gets the notices.
  down->RegisterNotifyWindow(0, window, kProgressMessage);
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "REST refused" : "REST taken");
    host.SetRefuseRest(refuse);
    // The command log covers both rounds, so the second round needs to know where its own part
    // begins.
    const size_t before = host.FtpCommands().size();
    window.faces.clear();
    window.notices.clear();
    KeepTemp("12345_3", Prefix(100));
    ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
    ASSERT_TRUE(WaitFace(12345));
    EXPECT_EQ(window.faces[0], std::make_pair(12345ul, 1l));
    EXPECT_EQ(SetOf("12345_3"), ReferenceSet());
    const std::vector<std::string> all = host.FtpCommands();
    const std::vector<std::string> commands(all.begin() + static_cast<long>(before), all.end());
    std::vector<std::string> rests, retrs;
    for (const std::string& c : commands) {
      // rfind with position 0 can match at the start alone, which makes it a prefix test.
      if (c.rfind("REST ", 0) == 0) rests.push_back(c);
      if (c.rfind("RETR ", 0) == 0) retrs.push_back(c);
    }
    // Refused, the restart is not asked again: the whole file comes.
    EXPECT_EQ(rests, std::vector<std::string>{"REST 100"});
    // A single RETR in both rounds: a refused REST leads straight to the full transfer on the same
    // request.
    EXPECT_EQ(retrs, std::vector<std::string>{"RETR visagio/45/345/12345_3B.bmp"});
    // The size notice gives the whole file's size either way.
    bool sized = false;
    // The low 16 bits of wParam hold the kind of notice, the bits above them the task number.
    for (const auto& notice : window.notices)
      if ((notice.first & 0xFFFF) == kDownNoticeSize) {
        EXPECT_EQ(notice.second, static_cast<long>(picture.size()));
        sized = true;
      }
    // Without this the loop would also pass if no size notice had come.
    EXPECT_TRUE(sized);
  }
}

TEST_F(DownVisagioTest, FileUrlsResumeFromTheTemporaryLength) {
  CDownVisagio::SetDownloadBase("file://" + site.path() + "/visagio/");
  KeepTemp("12345_3", Prefix(100));
  down->RegisterNotifyWindow(0, window, kProgressMessage);
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  ASSERT_TRUE(WaitFace(12345));
  EXPECT_EQ(window.faces[0], std::make_pair(12345ul, 1l));
  EXPECT_EQ(SetOf("12345_3"), ReferenceSet());
  // The picture was read from disk; the web host, though running, was not asked.
  EXPECT_EQ(host.RequestCount(), 0u);
  // Start, resumed and size come first and in this order. The size is that of the whole file,
  // where a resumed HTTP transfer reports what is left.
  ASSERT_GE(window.notices.size(), 3u);
  EXPECT_EQ(window.notices[1].first & 0xFFFF, kDownNoticeResumed);
  EXPECT_EQ(window.notices[1].second, 100);
  EXPECT_EQ(window.notices[2].first & 0xFFFF, kDownNoticeSize);
  EXPECT_EQ(window.notices[2].second, static_cast<long>(picture.size()));

  // Straight through DownLoadFile: the copy is the file, other hosts are refused.
  down->SetExtBakName("IM");
  const std::string target = winFolder + "f.bmp";
  const std::string source = site.path() + "/visagio/45/345/12345_3B.bmp";
  struct Case {
    std::string url;
    int result;
  };
  // The scheme is matched in any case, trailing blanks are dropped, and the slashes after "file:"
  // may be missing. An empty host or localhost means this machine; another host name is refused
  // even though the path exists.
  const Case cases[] = {
      {"file://" + source, 1},
      {"FILE://localhost" + source + "  ", 1},
      {" file://" + source, 0},  // no URL either
      {"file:" + source, 1},
      {"file://elsewhere" + source, 0},
      {"file://" + source + ".missing", 0},
      {source, 0},  // no URL
      {"gopher://127.0.0.1/x", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url);
    // Each case starts from nothing, so a temporary file from the case before cannot be resumed.
    std::filesystem::remove(Local("f.bmp.IMdf!"));
    EXPECT_EQ(down->DownLoadFile(k.url.c_str(), target.c_str()), k.result);
    if (k.result) {
      EXPECT_TRUE(bmptest::ReadFile(Local("f.bmp")) == picture);
    }
    std::filesystem::remove(Local("f.bmp"));
  }
}

TEST_F(DownVisagioTest, StopDownEndsAStalledTransferQuickly) {
  // The host sends 500 bytes of the body and then falls silent with the connection open.
  host.SetBodyCut(BodyCut{BodyCut::kStall, 500, -1});
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  // Mid-body: the first 500 bytes are in the temporary file.
  ASSERT_TRUE(WaitFor([&] { return bmptest::ReadFile(Local("12345_3.bmp.IMdf!")).size() == 500; }, 30000));
  // The stop ends the transfer rather than waiting it out: a stalled body
  // would hold it for the whole minute of the receive time-out, far beyond
  // this wait's bound.
  std::atomic<int> stopped{-1};
  // StopDown blocks until the transfer has ended, so it runs on a second thread while this one
  // keeps the time. -1 means it has not returned yet; 0 and 1 are its answer.
  std::thread stopper([&] { stopped = down->StopDown() ? 1 : 0; });
  const bool ended = WaitFor([&] { return stopped.load() != -1; });
  // Joined before the ASSERT: returning with a joinable std::thread would terminate the program.
  stopper.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(stopped.load(), 1);
  EXPECT_FALSE(down->WorkerRunning());
  // A face posted during the stop would be delivered here and seen by the next check.
  PumpFor(50);
  EXPECT_TRUE(window.faces.empty());
  // Kept for the next time.
  EXPECT_TRUE(bmptest::ReadFile(Local("12345_3.bmp.IMdf!")) == Prefix(500));
  // Requests after the stop are taken but never handled; the destructor drops them.
  EXPECT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
}

TEST_F(DownVisagioTest, ProgressNoticesReachTheRegisteredWindowAndThread) {
  // The thread must have a queue before its id is handed out as a place to post to.
  plat::EnsureMessageQueue();
  down->RegisterNotifyWindow(plat::GetCurrentThreadId(), window, kProgressMessage);
  KeepTemp("12345_3", Prefix(100));
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  ASSERT_TRUE(WaitFace(12345));
  const auto& n = window.notices;
  // Start, resumed and size, then at least one pair for a block.
  ASSERT_GE(n.size(), 5u);
  EXPECT_EQ(n[0].first, kDownNoticeStart);
  // The start notice is the one with a bare kind in wParam and the task number in lParam. Later
  // ones carry the number above bit 16: task 3 gives 3 << 16 = 196608 plus the kind.
  const unsigned long task = static_cast<unsigned long>(n[0].second);
  for (size_t i = 1; i < n.size(); ++i) EXPECT_EQ(n[i].first >> 16, task) << i;
  EXPECT_EQ(n[1], std::make_pair(task << 16 | kDownNoticeResumed, 100l));
  // Over HTTP the size is what this answer brings, so the 100 bytes already kept are not counted.
  EXPECT_EQ(n[2], std::make_pair(task << 16 | kDownNoticeSize, static_cast<long>(picture.size() - 100)));
  // Then 48 (bytes so far, before the block) and 64 (speed) for each block
  // of at most 4,095 bytes.
  ASSERT_EQ((n.size() - 3) % 2, 0u);
  long expected = 0;
  for (size_t i = 3; i < n.size(); i += 2) {
    EXPECT_EQ(n[i].first & 0xFFFF, kDownNoticeReceived);
    EXPECT_EQ(n[i + 1].first & 0xFFFF, kDownNoticeSpeed);
    EXPECT_EQ(n[i].second, expected);
    // A block's size is the distance to the next count. Counts of 0, 4095 and 8190 mean two blocks
    // of 4,095 so far; the last block has no successor and is measured against the total still to
    // come.
    const long next = i + 2 < n.size() ? n[i + 2].second : static_cast<long>(picture.size() - 100);
    EXPECT_GT(next - expected, 0);
    EXPECT_LE(next - expected, 4095);
    expected = next;
  }
  // The same notices in the thread's queue.
  std::vector<std::pair<unsigned long, long>> queued;
  plat::ThreadMessage m;
  while (plat::PeekMessage(m))
    if (m.message == kProgressMessage) queued.emplace_back(static_cast<unsigned long>(m.wParam), static_cast<long>(m.lParam));
  // Same notices, same order: neither receiver misses one or gets one twice.
  EXPECT_EQ(queued, n);
}

// 1 is returned for a plain 200 alone. A redirect returns 0 but puts the new address into the URL,
// so the caller can tell it from a failure by the changed text and decide whether to ask again.
TEST_F(DownVisagioTest, OpenRedirectHttpUrlTakesOneStep) {
  const std::string origin = "http://" + host.HostPort();
  host.SetReply("/ok", Reply{200, "text/plain", "body", false});
  for (int status : {301, 302, 303}) {
    const std::string path = "/moved" + std::to_string(status);
    host.SetReply(path, Reply{status, "text/plain", "", false});
    host.SetReplyHeaders(path, {{"Location", origin + "/ok"}});
  }
  // A redirect without a Location has nowhere to go, so the address stays as it was.
  host.SetReply("/nowhere", Reply{302, "text/plain", "", false});
  host.SetReply("/locked", Reply{401, "text/plain", "who", false});
  struct Case {
    std::string url;
    int result;
    std::string after;
  };
  const Case cases[] = {
      {origin + "/ok", 1, origin + "/ok"},
      {origin + "/moved301", 0, origin + "/ok"},
      {origin + "/moved302", 0, origin + "/ok"},
      {origin + "/moved303", 0, origin + "/ok"},
      {origin + "/nowhere", 0, origin + "/nowhere"},
      {origin + "/locked", 0, origin + "/locked"},
      {origin + "/missing", 0, origin + "/missing"},
      {"ftp://127.0.0.1:1/x", 0, "ftp://127.0.0.1:1/x"},
  };
  CInternetSession session;
  session.agent = "test";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url);
    const size_t before = host.RequestCount();
    // Passed by reference and possibly rewritten, hence a fresh copy for each case.
    CString url = k.url.c_str();
    EXPECT_EQ(down->OpenRedirectHttpURL(url, session), k.result);
    EXPECT_EQ(url.str(), k.after);
    // One step: the new address is not asked.
    if (k.url.rfind("http", 0) == 0) {
      ASSERT_EQ(host.RequestCount(), before + 1);
      // The fixed agent is sent, not the "test" set in the session.
      EXPECT_EQ(host.Requests().back().Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)");
    }
  }
}

// webhostd as its own process: what it printed shows the request, and a body
// closed after N bytes is resumed by the next request.
TEST_F(DownVisagioTest, AgainstWebhostdAsAProgram) {
  QProcess process;
  // The program is expected beside the test binary. Its first answer is cut after 1000 bytes and
  // later ones are whole, which is why Drain can succeed right after the broken transfer.
  process.start(QCoreApplication::applicationDirPath() + "/webhostd",
                {"--root", QString::fromStdString(site.path()), "--headers", "--close-after", "1000", "--cut-times",
                 "1", "--idle", "60"});
  ASSERT_TRUE(process.waitForStarted(10000));
  std::string out;
  // Output is gathered in out and searched from the beginning, so text that arrived during an
  // earlier wait is still found.
  auto line = [&](const std::string& head) {
    return WaitFor(
        [&] {
          out += process.readAllStandardOutput().toStdString();
          return out.find(head) != std::string::npos;
        },
        30000);
  };
  ASSERT_TRUE(line("webhostd listening on 127.0.0.1:")) << out;
  // The program's port is known from its first line alone, so the address is cut out of it up to
  // the line break.
  const size_t at = out.find("127.0.0.1:");
  const std::string hostPort = out.substr(at, out.find('\n', at) - at);
  CDownVisagio::SetDownloadBase("http://" + hostPort + "/visagio/");

  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  ASSERT_TRUE(Drain());
  EXPECT_FALSE(window.Got(12345));
  // The connection closed early, so the transfer failed without a post, but the 1000 bytes that
  // came were kept.
  EXPECT_TRUE(bmptest::ReadFile(Local("12345_3.bmp.IMdf!")) == Prefix(1000));
  // The same request again, now finding those bytes and asking for the rest.
  ASSERT_TRUE(down->AddTaskReq(12345, 0, 0, "12345_3", window, 0, 0));
  ASSERT_TRUE(WaitFace(12345));
  EXPECT_EQ(window.faces.back(), std::make_pair(12345ul, 1l));
  EXPECT_EQ(SetOf("12345_3"), ReferenceSet());
  ASSERT_TRUE(line("header Range: bytes=1000-\n")) << out;
  EXPECT_NE(out.find("request GET /visagio/45/345/12345_3B.bmp\nheader Host: " + hostPort +
                     "\nheader Accept: */*\nheader User-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\n"),
            std::string::npos)
      << out;
  // terminate asks the program to end rather than killing it, so exit code 0 shows an orderly
  // shutdown.
  process.terminate();
  EXPECT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitCode(), 0);
}

}  // namespace
