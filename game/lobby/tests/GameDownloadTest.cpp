// The game download: the download information and the module names by hand,
// the bar's text and pixels, the prompt's picture and buttons, and the
// installation against the web host double on loopback with the probe
// answering fixed latencies and the recording shell running the setup
// program. Each test has a scratch folder as data root; the program folder
// is the build's, for the lobby's pictures.
#include "game/lobby/GameDownload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "platform/net/LatencyProbe.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

using testing_support::WaitFor;

namespace {

// Both paths carry the module name "g", which OpenTip passes unless told otherwise. They serve
// twice: as the keys under which the host double finds its replies, and as the strings the
// recorded requests are compared with. The doubled slashes are therefore part of what is tested.
constexpr char kInfoPath[] = "//QOMR//FileInfo//g.bmp";
constexpr char kSetupPath[] = "//QOMR//g.exe";

// A small information body: the size in the first entry, then a filler entry that ends without a
// line end. InfoOfSize(10) gives "File0=downloadsize,10", a line end and "File1=x,y".
std::string InfoOfSize(size_t size) { return "File0=downloadsize," + std::to_string(size) + "\r\nFile1=x,y"; }

// ---------------------------------------------------------------- by hand

TEST(GameDownloadInfoTest, TheSizeIsReadWhereverItsEntryStands) {
  // Ten filler entries, File0 to File9, push the size to File10, so a reader that stops after a
  // one-digit index would answer 0 instead of 777.
  std::string eleven;
  for (int i = 0; i < 10; ++i) eleven += "File" + std::to_string(i) + "=k" + std::to_string(i) + ",v\r\n";
  eleven += "File10=downloadsize,777\r\n";
  // Missing, negative and valueless sizes all read as 0, and a number too large for an int is held
  // at INT_MAX instead of wrapping round.
  const struct {
    std::string body;
    int size;
  } cases[] = {
      {"File0=downloadsize,3145728\r\nFile1=x,y", 3145728},
      {"File0=x,y\r\nFile1=downloadsize,42", 42},  // last, no line end
      {eleven, 777},
      {"", 0},
      {"File0=downloadsize,5\r\nFile1=downloadsize,9", 5},  // the first counts
      {"File1=downloadsize,5", 0},                          // no File0: no entries
      {"File0=downloadsize,-5", 0},
      {"File0=downloadsize,99999999999", INT_MAX},
      {"File0=downloadsize", 0},  // no comma: a key without value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.size, ReadInstallSize(c.body));
  }
  // A value is everything after the first comma, further commas and the line end included. "a,1,2"
  // gives key "a" with "1,2" and its line end, so whoever reads a number from a value must cope
  // with that tail.
  const auto entries = ParseInstallInfo("File0=a,1,2\r\nFile1=b,\r\n");
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1,2\r\n"}, {"b", "\r\n"}}), entries);
  // A megabyte is 1024 * 1024 bytes here: 3145728 / 1048576 = 3.00.
  EXPECT_EQ("3.00MB", InstallSizeText(3145728));
  EXPECT_EQ("0.00MB", InstallSizeText(0));
}

// Two dots in a row are refused wherever they stand, even inside "x..y", and so are both kinds of
// slash and the empty name. A single dot, a dash or an underscore is allowed.
TEST(GameDownloadInfoTest, OnlyAPlainModuleNameNamesADownload) {
  for (const char* bad : {"", "../x", "..", "a/b", "a\\b", "/g", "x..y"}) EXPECT_FALSE(IsSafeGameKey(bad)) << bad;
  for (const char* good : {"g", "Ddz", "game.1", "x-y_z"}) EXPECT_TRUE(IsSafeGameKey(good)) << good;
}

// Servers and latencies are both keyed by server name, and the answer is the address. Without
// latencies the first name in map order wins; with 30, 20 and 20 the tie between "b" and "c" goes
// to "b". An empty list gives an empty address.
TEST(GameDownloadInfoTest, TheLowestLatencyWinsAndTiesGoToTheFirstName) {
  const std::map<std::string, std::string> servers{{"a", "A"}, {"b", "B"}, {"c", "C"}};
  EXPECT_EQ("A", ChooseDownloadServer(servers, {}));
  EXPECT_EQ("B", ChooseDownloadServer(servers, {{"a", "30"}, {"b", "20"}, {"c", "20"}}));
  EXPECT_EQ("C", ChooseDownloadServer(servers, {{"a", "9999"}, {"b", "9999"}, {"c", "3"}}));
  EXPECT_EQ("", ChooseDownloadServer({}, {}));
}

// ---------------------------------------------------------------- the bar

TEST(GameDownloadBarTest, APositionSetsThePercentAndPaintsTheFilledPart) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "bar", WS_OVERLAPPED, CRect(0, 0, 240, 60), nullptr, 0));
  CDownLoadProgressCtrl bar;
  // The call reports -1 for want of a window but still stores the 5: the first SetPos after Create
  // returns it as the former position.
  EXPECT_EQ(-1, bar.SetPos(5));  // no window yet
  ASSERT_TRUE(bar.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &parent, 1134));
  bar.SetBkColour(RGB(115, 130, 165));
  bar.SetBarColour(RGB(0, 182, 255));
  // The upper end is the file size in bytes, so positions are byte counts. 1572864 of 3145728 is
  // exactly half, hence "50.00 %" below.
  bar.SetRange32(0, 3145728);
  EXPECT_EQ(5, bar.SetPos(1572864));
  CString text;
  bar.GetWindowText(text);
  EXPECT_EQ(std::string("50.00 %"), std::string(text));
  // Room for four characters and the terminator. WM_GETTEXT must cut "50.00 %" to "50.0" and
  // return the 4 characters copied, without the terminator.
  char buffer[5] = {};
  EXPECT_EQ(4, bar.SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)));
  EXPECT_STREQ("50.0", buffer);

  const QImage img = plat::ui::RenderToImage(&bar);
  const std::string path = testing_support::ArtefactPath("lobby", "download_progress.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  ASSERT_EQ(200, img.width());
  ASSERT_EQ(20, img.height());
  // At 50 % the 200 pixel bar is filled up to x = 100. The samples at x = 50 and x = 150 lie well
  // to either side of that edge, and row 3 lies above the band searched for text.
  EXPECT_EQ(QColor(0, 182, 255), img.pixelColor(img.width() / 4, 3));
  EXPECT_EQ(QColor(115, 130, 165), img.pixelColor(img.width() * 3 / 4, 3));
  // The percentage is written across the middle.
  int textPixels = 0;
  // The searched columns straddle the edge at x = 100, so both the filled and the empty colour
  // have to be left out before a pixel counts as text.
  for (int x = 80; x < 120; ++x)
    for (int y = 4; y < 16; ++y) {
      const QColor c = img.pixelColor(x, y);
      if (c != QColor(0, 182, 255) && c != QColor(115, 130, 165)) ++textPixels;
    }
  EXPECT_GT(textPixels, 10);

  // SetPos returns the position it replaces, here the half-way mark, and not the new one.
  EXPECT_EQ(1572864, bar.SetPos(3145728));
  bar.GetWindowText(text);
  EXPECT_EQ(std::string("100.00 %"), std::string(text));
}

// ---------------------------------------------------------------- the windows

// Answers each probed address with a fixed text; an address without one was
// never probed.
class FixedProbe : public plat::net::LatencyProbe {
 public:
  explicit FixedProbe(std::map<std::string, std::string> texts) : texts_(std::move(texts)) {}
  bool Open() override { return true; }
  // The port is ignored; the bare address decides. An unknown address yields the send-failed text
  // and clears sent_, so Sent() speaks of the latest measurement and not of the probe's whole
  // life.
  std::string Measure(const std::string& address, uint16_t) override {
    auto it = texts_.find(address);
    sent_ = it != texts_.end();
    return sent_ ? it->second : plat::net::kProbeSendFailed;
  }
  bool Sent() const override { return sent_; }

 private:
  std::map<std::string, std::string> texts_;
  bool sent_ = false;
};

// The game tree as the windows reach it: records the click points and the
// game-ready messages.
class TreeRecorder : public CWnd {
 public:
  // Both parameters are kept as they come. The prompt's tests read them as the prompt's window
  // handle and the address of its room record.
  TreeRecorder() {
    OnMessage(WM_HALL_ENTERROOMAGAIN, [this](WPARAM w, LPARAM l) {
      ready.push_back({w, l});
      return LRESULT(0);
    });
  }
  std::vector<std::pair<WPARAM, LPARAM>> ready;
  // Filled by the selectGame hook that the fixture installs, not by a window message.
  std::vector<CPoint> clicks;
};

// Counts what is posted to it: the lobby's UI thread at work.
class Lobby : public CWnd {
 public:
  // The count rises when the message is dispatched, not when it is posted, so it proves that the
  // thread owning this window is still handling messages.
  Lobby() {
    OnMessage(WM_USER + 7, [this](WPARAM, LPARAM) {
      ++handled;
      return LRESULT(0);
    });
  }
  int handled = 0;
};

// Shared stage for the window tests. The order in a test matters: Host() first, then ServerList(),
// which writes down the hosts started so far, then Latencies(), OpenTip() and PressOk(). Tests
// that loop over cases delete the prompt and clear hosts_ themselves before the next round.
class GameDownloadTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    skin_.Load();
    ASSERT_TRUE(tree_.CreateEx(0, nullptr, "tree", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
    // The hooks stand in for the real game tree: selecting a room becomes an entry in
    // tree_.clicks, and messages meant for the tree view reach tree_.
    GameTreeHooks hooks;
    hooks.selectGame = [this](CPoint p) { tree_.clicks.push_back(p); };
    hooks.treeView = [this]() -> CWnd* { return &tree_; };
    SetGameTreeHooks(hooks);
    // Must come before OpenTip(), which creates and fills the prompt through the functions held in
    // the lobby services.
    InstallGameDownloadServices();
  }
  // The prompt goes first, while hosts and hooks still exist. The hooks capture this fixture, so
  // they must be cleared before it dies, and the probe factory and the services are global and
  // would otherwise leak into the next test.
  void TearDown() override {
    delete tip_;
    tip_ = nullptr;
    for (auto& host : hosts_) host->Stop();
    SetGameTreeHooks({});
    plat::net::SetLatencyProbeFactory(nullptr);
    GetLobbyServices() = LobbyServices();
    LobbyScratch::TearDown();
  }

  // A web host on 127.0.181.N serving the download information `info` and,
  // unless empty, the setup program `setup`.
  webhost::WebHostDouble& Host(int n, const std::string& info, const std::string& setup = std::string()) {
    hosts_.push_back(std::make_unique<webhost::WebHostDouble>());
    webhost::WebHostDouble& host = *hosts_.back();
    EXPECT_TRUE(host.Start(0, "127.0.181." + std::to_string(n)));
    host.SetReply(kInfoPath, webhost::Reply{200, "image/bmp", info, false});
    if (!setup.empty()) host.SetReply(kSetupPath, webhost::Reply{200, "application/octet-stream", setup, false});
    return host;
  }
  // The server list naming the hosts "a", "b", "c" ... in order.
  void ServerList() {
    std::string text = "[ServerList]\r\n";
    for (size_t i = 0; i < hosts_.size(); ++i) {
      text += "Server_Name_" + std::to_string(i) + "=" + std::string(1, static_cast<char>('a' + i)) + "\r\n";
      text += "Server_Address_" + std::to_string(i) + "=" + hosts_[i]->HostPort() + "\r\n";
    }
    Write("download/serverlist.dat", text);
  }
  // The keys are bare addresses without a port. The map is captured by value, so every probe the
  // factory makes has its own copy and the caller's map may be gone by then. An empty map makes
  // every measurement fail.
  static void Latencies(std::map<std::string, std::string> texts) {
    plat::net::SetLatencyProbeFactory([texts] { return std::make_unique<FixedProbe>(texts); });
  }
  // The prompt for module `key`, opened as the main-server connection opens it.
  CDownLoadTipDlg* OpenTip(const std::string& key = "g") {
    LobbyServices& services = GetLobbyServices();
    tip_ = services.newDownLoadTip();
    services.setTipModule(tip_, key);
    services.setTipGameName(tip_, "Gomoku");
    services.setTipValues(tip_, 40, 55);
    services.setTipRoom(tip_, &room_);
    EXPECT_TRUE(services.createDownLoadTip(tip_, IDD_DOWNLOAD_TIP, nullptr));
    services.showDownLoadTip(tip_, SW_SHOW);
    return tip_;
  }
  // OK pressed as a person would; the install window it opened.
  CNewInstallDlg* PressOk() {
    EXPECT_EQ("", plat::ui::UserClickItem(tip_, static_cast<int>(IDC_DOWNLOAD_TIP_OK)));
    return tip_->m_pInstallDlg;
  }
  // Paths in the order the double recorded them, so a comparison checks which requests were made,
  // how many and in what sequence.
  static std::vector<std::string> Paths(const webhost::WebHostDouble& host) {
    std::vector<std::string> out;
    for (const auto& r : host.Requests()) out.push_back(r.path);
    return out;
  }
  // The worker started and ended.
  static bool Settled(CNewInstallDlg* install) { return install->m_nNextFile == 1 && !install->WorkerRunning(); }
  bool SetupOnDisk() const { return std::filesystem::exists(root_ / "download" / "g.exe"); }

  CHallSkin skin_;
  TreeRecorder tree_;
  // The prompt is given this record's address, and the game-ready message hands the same address
  // back, so the record has to outlive the prompt.
  RoomRecord room_{};
  // Owned by the fixture. A test whose prompt destroys itself must set this to null first, or
  // TearDown would delete it a second time.
  CDownLoadTipDlg* tip_ = nullptr;
  std::vector<std::unique_ptr<webhost::WebHostDouble>> hosts_;
};

TEST_F(GameDownloadTest, ThePromptDrawsItsTextAndPlacesItsButtonsByTheGapRule) {
  OpenTip();
  const QImage img = plat::ui::RenderToImage(tip_);
  const std::string path = testing_support::ArtefactPath("lobby", "download_tip.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  ASSERT_EQ(274, img.width());
  ASSERT_EQ(174, img.height());

  CWnd* ok = tip_->GetDlgItem(static_cast<int>(IDC_DOWNLOAD_TIP_OK));
  CWnd* cancel = tip_->GetDlgItem(static_cast<int>(IDC_DOWNLOAD_TIP_CANCEL));
  ASSERT_TRUE(ok && cancel);
  EXPECT_TRUE(ok->IsWindowVisible() && cancel->IsWindowVisible());
  CRect client, okRect, cancelRect;
  tip_->GetClientRect(&client);
  ok->GetWindowRect(&okRect);
  cancel->GetWindowRect(&cancelRect);
  // Button rectangles arrive in screen coordinates and have to be turned into the prompt's client
  // coordinates before they can be compared with the layout.
  tip_->ScreenToClient(&okRect);
  tip_->ScreenToClient(&cancelRect);
  const int w = okRect.Width();
  // The width left over by two equal buttons is split into three gaps: left, between and right.
  // With a client 274 wide and buttons of 74 that would be (274 - 148) / 3 = 42, placing the
  // second button at 42 + 74 + 42 = 158. Any remainder of the division falls to the right.
  const int gap = (client.Width() - 2 * w) / 3;
  EXPECT_EQ(gap, okRect.left);
  EXPECT_EQ(client.bottom - okRect.Height() - 10, okRect.top);
  EXPECT_EQ(okRect.left + w + gap, cancelRect.left);
  EXPECT_EQ(okRect.top, cancelRect.top);
  EXPECT_LE(cancelRect.right, client.right);

  // The background's panel, and dark text on its lines from y = 50.
  EXPECT_EQ(QColor(236, 242, 250), img.pixelColor(5, 40));
  // Counts pixels darker than grey 80 over the full width, in rows from top up to but not
  // including bottom.
  auto darkIn = [&img](int top, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 80) ++dark;
    return dark;
  };
  EXPECT_GT(darkIn(50, 66), 40);    // first line
  EXPECT_EQ(0, darkIn(26, 48));     // nothing above it but the band
  EXPECT_GT(darkIn(78, 110), 40);   // the question after the blank line
  // Buttons carry their pictures.
  const QImage button = img.copy(okRect.left, okRect.top, okRect.Width(), okRect.Height());
  // A button centre still in the panel's colour would mean that no picture was drawn there.
  EXPECT_NE(QColor(236, 242, 250), button.pixelColor(button.width() / 2, button.height() / 2));
}

TEST_F(GameDownloadTest, CancelOnlyHidesThePromptAndAsksNoServer) {
  Host(1, InfoOfSize(10));
  ServerList();
  Latencies({});
  OpenTip();
  EXPECT_EQ("", plat::ui::UserClickItem(tip_, static_cast<int>(IDC_DOWNLOAD_TIP_CANCEL)));
  EXPECT_FALSE(tip_->IsWindowVisible());
  EXPECT_TRUE(tip_->GetSafeHwnd() != nullptr);  // its opener destroys it
  // No install window exists, so neither the information request nor a worker can have begun; the
  // host's empty request list confirms it.
  EXPECT_EQ(nullptr, tip_->m_pInstallDlg);
  EXPECT_TRUE(hosts_[0]->Requests().empty());
}

TEST_F(GameDownloadTest, TheInstallWindowGoesToTheFastestServer) {
  // With no measured latency the first server is asked. With 30, 20 and 20 the second and third
  // tie and the earlier one, index 1, is taken.
  const struct {
    std::map<std::string, std::string> latencies;  // by host address
    int chosen;                                    // index of the host asked
  } cases[] = {
      {{}, 0},
      {{{"127.0.181.1", "30"}, {"127.0.181.2", "20"}, {"127.0.181.3", "20"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Empty download information leaves nothing to fetch, so the chosen host gets exactly one
    // request and the counts below cannot be blurred by a setup download.
    for (int n = 1; n <= 3; ++n) Host(n, "");
    ServerList();
    Latencies(c.latencies);
    OpenTip();
    CNewInstallDlg* install = PressOk();
    ASSERT_NE(nullptr, install);
    EXPECT_FALSE(tip_->IsWindowVisible());
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(i == c.chosen ? 1u : 0u, Paths(*hosts_[i]).size()) << i;
    // Each round binds the same three addresses again, so the prompt and the hosts of the last one
    // are cleared away first.
    delete tip_;
    tip_ = nullptr;
    for (auto& host : hosts_) host->Stop();
    hosts_.clear();
  }
}

TEST_F(GameDownloadTest, TheDownloadInformationSetsTheSizeAndTheRange) {
  // Without a size entry the window still opens, but with an empty range and a file count of 0,
  // which keeps the worker from fetching anything.
  const struct {
    std::string info;
    const char* sizeText;
    int range;
    int files;
  } cases[] = {
      {"File0=downloadsize,3145728\r\nFile1=x,y", "3.00MB", 3145728, 1},
      {"", "0.00MB", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    Host(1, c.info);
    ServerList();
    Latencies({});
    OpenTip();
    CNewInstallDlg* install = PressOk();
    ASSERT_NE(nullptr, install);
    CString text;
    install->GetDlgItem(static_cast<int>(IDC_INSTALL_SIZE))->GetWindowText(text);
    EXPECT_EQ(std::string(c.sizeText), std::string(text));
    install->GetDlgItem(static_cast<int>(IDC_INSTALL_GAME_NAME))->GetWindowText(text);
    EXPECT_EQ(std::string("Gomoku"), std::string(text));
    // Starting at -1 makes sure that the zeros compared below were really written by GetRange.
    int low = -1, high = -1;
    install->Progress().GetRange(low, high);
    EXPECT_EQ(0, low);
    EXPECT_EQ(c.range, high);
    EXPECT_EQ(c.files, install->m_nFileCount);
    if (c.files == 0) {
      // Nothing starts: the timer's pass leaves the window as it is.
      ASSERT_TRUE(WaitFor([&] { return !install->WorkerRunning() && install->IsWindowVisible(); }));
      EXPECT_EQ(std::vector<std::string>{kInfoPath}, Paths(*hosts_[0]));
    } else {
      // The render of the window at its shown size.
      ASSERT_TRUE(WaitFor([&] { return Settled(install); }));
      const QImage img = plat::ui::RenderToImage(install);
      const std::string path = testing_support::ArtefactPath("lobby", "new_install.png");
      if (!path.empty()) img.save(QString::fromStdString(path));
      EXPECT_EQ(350, img.width());
      EXPECT_EQ(150, img.height());
    }
    delete tip_;
    tip_ = nullptr;
    hosts_[0]->Stop();
    hosts_.clear();
  }
}

TEST_F(GameDownloadTest, TheSetupProgramRunsOnceOffTheUiThreadThenTheRoomIsSelected) {
  const std::filesystem::path log = root_ / "setup.log";
  const std::filesystem::path gate = root_ / "gate";
  // The script notes its run, then waits until the gate file appears, which holds the setup
  // program open for as long as the test needs. The limit of 600 turns of 0.05 seconds, about 30
  // seconds, ends it even if the test fails before opening the gate.
  const std::string script = "#!/bin/sh\necho ran >> \"" + log.string() + "\"\nn=0\nwhile [ ! -e \"" + gate.string() +
                             "\" ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\nexit 0\n";
  webhost::WebHostDouble& host = Host(1, InfoOfSize(script.size()), script);
  ServerList();
  Latencies({{"127.0.181.1", "12"}});
  plat::ui::RecordingShell shell;
  // Makes the shell start the program as well as record the request; otherwise the script would
  // leave no log.
  shell.RunPrograms(true);
  Lobby lobby;
  ASSERT_TRUE(lobby.CreateEx(0, nullptr, "lobby", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  OpenTip();
  CNewInstallDlg* install = PressOk();
  ASSERT_NE(nullptr, install);

  // The log file is the proof that the script has started, so the checks that follow run while it
  // is held at the gate.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(log); }));
  // The setup program runs and the lobby still answers.
  EXPECT_FALSE(install->IsWindowVisible());
  lobby.PostMessage(WM_USER + 7);
  ASSERT_TRUE(WaitFor([&] { return lobby.handled == 1; }));
  // The room must not be selected before the setup program has ended.
  EXPECT_TRUE(tree_.clicks.empty());
  // Opening the stream creates the file, and its existence alone releases the script.
  std::ofstream(gate) << "";
  ASSERT_TRUE(WaitFor([&] { return !tree_.clicks.empty(); }));

  EXPECT_EQ((std::vector<CPoint>{CPoint(40, 55)}), tree_.clicks);
  EXPECT_EQ((std::vector<std::string>{kInfoPath, kSetupPath}), Paths(host));
  EXPECT_EQ(script, Read("download/g.exe"));
  struct stat st{};
  ASSERT_EQ(0, ::stat((root_ / "download" / "g.exe").c_str(), &st));
  // The mask drops the file type bits. The owner needs the execute right to run the download, and
  // group and others get nothing.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // The script appends, so a second run would show as a second line.
  EXPECT_EQ("ran\n", Read("setup.log"));
  ASSERT_EQ(1u, shell.Requests().size());
  EXPECT_EQ("open", std::string(shell.Requests()[0].verb));
  EXPECT_FALSE(install->IsWindowVisible());
  EXPECT_FALSE(std::filesystem::exists(root_ / "download" / "g.info"));
}

TEST_F(GameDownloadTest, AnIncompleteSetupProgramIsRemovedAndNeverRuns) {
  const std::string setup(20000, 'x');
  // Three ways to end up with the wrong bytes: an error status, a body 100 bytes shorter than
  // announced, and a complete body of 20000 bytes where the information promised 20001. The last
  // one shows that the told size is checked as well as the transfer.
  const struct {
    const char* name;
    std::function<void(webhost::WebHostDouble&)> misbehave;
    std::string info;
  } cases[] = {
      {"404", [](webhost::WebHostDouble& h) { h.SetReply(kSetupPath, webhost::Reply{404, "text/html", "gone", false}); },
       InfoOfSize(setup.size())},
      {"cut short", [](webhost::WebHostDouble& h) { h.SetBodyLength(kSetupPath, webhost::BodyLength::kShort, 100); },
       InfoOfSize(setup.size())},
      {"other size than told", [](webhost::WebHostDouble&) {}, InfoOfSize(setup.size() + 1)},
  };
  plat::ui::RecordingShell shell;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    webhost::WebHostDouble& host = Host(1, c.info, setup);
    // Has to follow Host(), which sets the good reply that this call then spoils.
    c.misbehave(host);
    ServerList();
    Latencies({});
    OpenTip();
    CNewInstallDlg* install = PressOk();
    ASSERT_NE(nullptr, install);
    ASSERT_TRUE(WaitFor([&] { return Settled(install); }));
    EXPECT_EQ((std::vector<std::string>{kInfoPath, kSetupPath}), Paths(host));
    EXPECT_FALSE(SetupOnDisk());
    // A failed download leaves the window up and m_bDone false, in contrast to a successful one,
    // where the window is hidden once the setup program runs.
    EXPECT_TRUE(install->IsWindowVisible());
    EXPECT_FALSE(install->m_bDone.load());
    delete tip_;
    tip_ = nullptr;
    host.Stop();
    hosts_.clear();
  }
  EXPECT_TRUE(shell.Requests().empty());
  EXPECT_TRUE(tree_.clicks.empty());
}

// webhostd as its own program, announcing the whole setup program and
// closing 40 bytes early.
TEST_F(GameDownloadTest, ASetupProgramCutShortByWebhostdNeverRuns) {
  const std::string setup = "#!/bin/sh\necho ran >> \"" + (root_ / "setup.log").string() + "\"\nexit 0\n";
  QProcess process;
  process.start(QCoreApplication::applicationDirPath() + "/webhostd",
                {"--address", "127.0.181.20", "--idle", "60", "--reply", kInfoPath, "200", "image/bmp",
                 QString::fromStdString(InfoOfSize(setup.size())), "--reply", kSetupPath, "200",
                 "application/octet-stream", QString::fromStdString(setup), "--short", kSetupPath, "40"});
  ASSERT_TRUE(process.waitForStarted(10000));
  std::string out;
  // Output is gathered in out across calls, so text that arrived during an earlier wait is still
  // found by a later one.
  auto line = [&](const std::string& head) {
    return WaitFor([&] {
      out += process.readAllStandardOutput().toStdString();
      return out.find(head) != std::string::npos;
    });
  };
  ASSERT_TRUE(line("webhostd listening on 127.0.181.20:")) << out;
  const size_t at = out.find("127.0.181.20:");
  Write("download/serverlist.dat",
        "[ServerList]\r\nServer_Name_0=a\r\nServer_Address_0=" + out.substr(at, out.find('\n', at) - at) + "\r\n");
  Latencies({});
  plat::ui::RecordingShell shell;
  shell.RunPrograms(true);
  OpenTip();
  CNewInstallDlg* install = PressOk();
  ASSERT_NE(nullptr, install);
  ASSERT_TRUE(WaitFor([&] { return Settled(install); }));
  // Waiting for this line first makes both requests present in out; the position comparison after
  // it would mean nothing if one were absent.
  ASSERT_TRUE(line(std::string("request GET ") + kSetupPath)) << out;
  EXPECT_LT(out.find(std::string("request GET ") + kInfoPath), out.find(std::string("request GET ") + kSetupPath));
  EXPECT_FALSE(SetupOnDisk());
  EXPECT_TRUE(shell.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(root_ / "setup.log"));
  process.terminate();
  EXPECT_TRUE(process.waitForFinished(10000));
}

TEST_F(GameDownloadTest, ClosingTheInstallWindowStopsTheDownload) {
  const std::string setup(300000, 'y');
  plat::ui::RecordingShell shell;
  for (const bool duringRead : {false, true}) {
    SCOPED_TRACE(duringRead ? "during the read" : "before the request");
    webhost::WebHostDouble& host = Host(1, InfoOfSize(setup.size()), setup);
    // The host sends 4096 bytes of the body and then stalls, which keeps the worker inside its
    // read until the window is closed.
    if (duringRead) host.SetBodyCut(webhost::BodyCut{webhost::BodyCut::kStall, 4096, -1});
    ServerList();
    Latencies({});
    OpenTip();
    CNewInstallDlg* install = PressOk();
    ASSERT_NE(nullptr, install);
    // A position of 4096 shows that the first bytes have arrived, so the close falls in the middle
    // of the transfer. In the other round the close follows at once, before the setup program is
    // requested.
    if (duringRead) ASSERT_TRUE(WaitFor([&] { return install->Progress().GetPos() >= 4096; }));
    // The caption's close box, as a person closes it.
    EXPECT_EQ("", plat::ui::UserClickItem(install, static_cast<int>(IDC_BASE_BTN_CLOSE)));
    ASSERT_TRUE(WaitFor([&] { return install->m_bCancel.load(); }));
    // The file counts as taken up even when the cancel comes before its request, so the same wait
    // serves both rounds.
    ASSERT_TRUE(WaitFor([&] { return Settled(install); }));
    const std::vector<std::string> expected =
        duringRead ? std::vector<std::string>{kInfoPath, kSetupPath} : std::vector<std::string>{kInfoPath};
    EXPECT_EQ(expected, Paths(host));
    EXPECT_FALSE(SetupOnDisk());
    delete tip_;
    tip_ = nullptr;
    host.Stop();
    hosts_.clear();
  }
  EXPECT_TRUE(shell.Requests().empty());
}

TEST_F(GameDownloadTest, AModuleNameThatLeavesTheFolderRequestsNothing) {
  webhost::WebHostDouble& host = Host(1, InfoOfSize(10), "0123456789");
  ServerList();
  Latencies({});
  OpenTip("../x");
  CNewInstallDlg* install = PressOk();
  ASSERT_NE(nullptr, install);
  // The name is refused before the network is used: the file count stays 0 and not even the
  // download information is asked for, though the host has both replies ready.
  EXPECT_EQ(0, install->m_nFileCount);
  ASSERT_TRUE(WaitFor([&] { return !install->WorkerRunning(); }));
  EXPECT_TRUE(host.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "x.exe"));
}

TEST_F(GameDownloadTest, AnInstallersMessagesEndThePrompt) {
  CCharServerConnection connection;
  // Of the three messages, the first alone tells the tree to enter the room again. Abandoning ends
  // the prompt silently, and a failure shows the installer's text in one message box and returns
  // 1.
  const struct {
    UINT message;
    const char* text;
    bool enterAgain;
    LRESULT result;
  } cases[] = {
      {WM_HALL_INSTALLDONE, nullptr, true, 0},
      {WM_HALL_INSTALLABANDONED, nullptr, false, 0},
      {WM_HALL_INSTALLFAILED, "安装失败", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    tree_.ready.clear();
    plat::ui::RecordingAnswerer answers;
    CDownLoadTipDlg* tip = OpenTip();
    tip_ = nullptr;  // it goes with its window
    // Taken before the message is sent, because the prompt may be gone afterwards. From there on
    // the handle is used and tip is not touched again.
    const HWND hwnd = tip->GetSafeHwnd();
    const LRESULT result = tip->SendMessage(c.message, 0, reinterpret_cast<LPARAM>(c.text));
    EXPECT_EQ(c.result, result);
    if (c.enterAgain) {
      ASSERT_EQ(1u, tree_.ready.size());
      EXPECT_EQ(reinterpret_cast<WPARAM>(hwnd), tree_.ready[0].first);
      EXPECT_EQ(reinterpret_cast<LPARAM>(&room_), tree_.ready[0].second);
    } else {
      EXPECT_TRUE(tree_.ready.empty());
    }
    std::vector<std::string> boxes;
    for (const auto& box : answers.MessageBoxes()) boxes.emplace_back(box.text);
    const std::vector<std::string> expected = c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{};
    EXPECT_EQ(expected, boxes);
    // The window may outlast the SendMessage call, so its end is awaited before the next case
    // opens a new prompt.
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(hwnd); }));
  }
}

TEST_F(GameDownloadTest, ASetupThatInstallsNothingIsToldOnceAndTheRoomIsNotSelected) {
  // Bytes no program loader takes, of a fixed sequence.
  std::string noProgram(2048, '\0');
  uint32_t x = 7;
  // A fixed seed and a linear congruential step give the same bytes on every run; the top byte of
  // each value is taken, x >> 24.
  for (char& c : noProgram) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  // With 1 as its first byte the file can begin neither with "#!" nor with the ELF mark, whatever
  // the sequence yields.
  noProgram[0] = '\x01';
  // The two endings differ in what stays on disk: a file that cannot be started is removed, while
  // one that ran and ended normally is kept, although the game is still missing.
  const struct {
    const char* what;
    std::string setup;
    bool connected;  // a main-server connection that knows no game module
    const char* told;
    bool kept;
  } cases[] = {
      {"cannot run", noProgram, false, kSetupCannotRunText, false},
      {"ends without installing", "#!/bin/sh\nexit 0\n", true, kGameStillMissingText, true},
  };
  int n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hosts_.clear();
    Host(n, InfoOfSize(c.setup.size()), c.setup);
    ServerList();
    Latencies({{"127.0.181." + std::to_string(n), "12"}});
    ++n;
    std::unique_ptr<CCharServerConnection> connection;
    if (c.connected) connection = std::make_unique<CCharServerConnection>();
    plat::ui::RecordingShell shell;
    shell.RunPrograms(true);
    plat::ui::RecordingAnswerer answers;
    tree_.clicks.clear();
    OpenTip();
    CNewInstallDlg* install = PressOk();
    ASSERT_NE(nullptr, install);
    ASSERT_TRUE(WaitFor([&] { return !answers.MessageBoxes().empty(); }, 20000));
    // Keeps messages flowing a little longer, so that a second box, if one were coming, would
    // appear before the count is checked.
    testing_support::PumpFor(100);
    ASSERT_EQ(1u, answers.MessageBoxes().size());
    EXPECT_EQ(std::string(c.told), std::string(answers.MessageBoxes()[0].text));
    EXPECT_TRUE(tree_.clicks.empty()) << "no second prompt through the room's item";
    EXPECT_FALSE(install->IsWindowVisible());
    EXPECT_EQ(c.kept, SetupOnDisk());
    delete tip_;
    tip_ = nullptr;
  }
}

}  // namespace
