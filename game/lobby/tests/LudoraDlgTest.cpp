// The lobby's main window run headless with the default skin, signed in on
// the main-server double: its header for each member level, the login that
// does not confirm, Escape and the collapse button, the closing rules, the
// engine library, the skin menu, the start-up show-picture pass, the click
// on the player's figure and the rendered window.
#include "game/lobby/LudoraDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/SignedInWindow.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

// The number the cases sign in with. The account store, the start values and the checks on the
// login and the profile request share it, so a change here reaches all of them.
constexpr uint32_t kUin = 10001;
constexpr char kPassword[] = "0123456789abcdef0123456789abcdef";
constexpr BYTE kMachineId[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// The IM client's main window: records each document it is handed.
class ImWindow : public CWnd {
 public:
  ImWindow() {
    // The text is copied into a string during the call, because the memory behind WM_COPYDATA
    // belongs to the sender and is valid only until the handler returns. The copy stops at the
    // first NUL and ignores cbData, so a document has to be NUL-terminated.
    OnMessage(WM_COPYDATA, [this](WPARAM, LPARAM l) -> LRESULT {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      documents.emplace_back(static_cast<const char*>(cds->lpData));
      return 1;
    });
  }
  std::vector<std::string> documents;
};

// Turns the child's screen rectangle into client coordinates of the parent, the system the
// expected header positions are given in. Only the origin moves; width and height stay as they
// were.
CRect ClientRectOf(CWnd& parent, CWnd& child) {
  CRect r;
  child.GetWindowRect(&r);
  parent.ScreenToClient(&r);
  return r;
}

// Pixels whose red, green and blue add up to less than `below`.
int Dark(const QImage& img, const QRect& area, int below = 150) {
  int n = 0;
  // QRect::bottom() and right() name the last row and column inside the area, hence <= in both
  // loops. An area at 10 with height 8 covers rows 10 to 17. The area should lie inside the image,
  // as pixelColor has no valid colour outside it.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The comparison adds 0 or 1. With the default limit, (49, 50, 50) sums to 149 and counts,
      // while (50, 50, 50) sums to 150 and does not.
      n += c.red() + c.green() + c.blue() < below;
    }
  return n;
}

// Counts pixels in which each channel is above 200. A strong light colour such as (255, 255, 0) is
// therefore not white, which keeps coloured button faces out of the caption counts.
int White(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += c.red() > 200 && c.green() > 200 && c.blue() > 200;
    }
  return n;
}
// Counts by the sum of the channels, so a tinted light surface passes too: (255, 255, 100) sums to
// 610 and counts here, though White refuses it for its blue.
int Light(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += c.red() + c.green() + c.blue() > 600;
    }
  return n;
}

// Compares by the summed channel differences, ignoring alpha. (235, 150, 30) and (230, 160, 40)
// differ by 5 + 10 + 10 = 25 and are near; a sum of 30 is already too far.
bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
}

// Gives each case a fresh lobby state, account store and box recorder. A case normally starts the
// server double, prepares a CLudoraDlg with Start(), and passes Run() a body that checks the
// window and then ends it.
class LudoraDlgTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    // The given files (skins) of the build; what the lobby writes, and the
    // cases' own files, in the scratch folder.
    plat::SetProgramFolder("");
    // Kept because some cases move the program folder elsewhere and still need paths into the
    // build's own files. It has to be read after the reset above.
    bin_ = plat::ProgramFolder();
    // A fixed screen makes the window's layout and the rendered pixels independent of the machine
    // the test runs on. TearDown takes it away again.
    const RECT screen{0, 0, 1100, 760};
    plat::ui::SetScreenForTests(&screen, &screen);
    skin_.Load();
    connection_ = std::make_unique<CCharServerConnection>();
    connection_->SetMacAddress(kMachineId);
    accounts_ = std::make_shared<gameserver::AccountStore>();
    gameserver::Account a;
    a.uin = kUin;
    a.password = kPassword;
    a.nickname = "小明";
    // The first figure entry selects the background picture: the rendering case supplies a picture
    // numbered 5 and expects to see it.
    a.figure[0] = 5;
    a.figure[1] = 6;
    a.figure[2] = 7;
    accounts_->Add(a);
  }
  void TearDown() override {
    // Callbacks set by the cases capture locals of the test body by reference. That body has
    // returned by now, so they are dropped before anything below could call them.
    GetLobbyServices() = LobbyServices{};
    // Ends the helpers a case left running, also when a failed ASSERT made it return early. Each
    // is waited for, so none is still running when the next case starts.
    for (int pid : helpers_) {
      plat::TerminateProcess(pid);
      plat::WaitForProcess(pid, nullptr);
    }
    if (double_) double_->Stop();
    connection_.reset();
    plat::ui::SetScreenForTests(nullptr, nullptr);
    LobbyScratch::TearDown();
  }

  void StartDouble(const char* ip) {
    double_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    // An ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
    // otherwise a case would go on without a server.
    ASSERT_TRUE(double_->Start(ip));
    // The list holds a single server, the double's address, so that is the one entry the lobby can
    // read from this file. It must be written before the window runs.
    Write("lobby/serverlist.ini", std::string("[ServerList]\r\nServer_Name_0=中国电信\r\nServer_Address_0=") + ip + "\r\n");
  }

  // Only the number, the password and the member level are set; the other start values keep their
  // defaults. The account in SetUp has the same number and password, so the login succeeds unless
  // a case changes it.
  GameStartValues Start(BYTE level = 0) {
    GameStartValues s;
    s.uin = kUin;
    s.password = kPassword;
    s.userType = level;
    return s;
  }

  // Runs the window modally; `body` runs once it shows signed in.
  INT_PTR Run(CLudoraDlg& dlg, const std::function<void(CLudoraDlg&)>& body) {
    // The body has to end the window itself, by EndQuietly or by a confirmed close. A failed
    // ASSERT inside it leaves only the lambda, not the test around it.
    return lobbytest::RunSignedIn(dlg, global_, body, false);
  }

  // Ends the window without its question.
  void EndQuietly(CLudoraDlg& dlg) {
    // The state is set before the message is posted, since the closing rules look at it when
    // WM_CLOSE arrives. Posting instead of sending lets the body return before the window closes.
    global_.m_nHallState = kHallStateClosing;
    dlg.PostMessage(WM_CLOSE, 0, 0);
  }

  // A helper process whose program is named `name`, in `folder` under the
  // scratch folder.
  int StartNamed(const std::string& name, const std::string& folder = ".") {
    const std::filesystem::path program = root_ / folder / name;
    std::filesystem::create_directories(program.parent_path());
    // A copy, not a link, gives the process the wanted program path. The check for a running game
    // host depends on both folder and name, so cases can vary either.
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
    int pid = 0;
    // The sleep of 60 seconds outlasts the checks, yet ends by itself if the test process dies
    // before TearDown.
    EXPECT_TRUE(plat::StartProcess(program.string(), {"60"}, &pid));
    helpers_.push_back(pid);
    // Waits until the process can be found by its program path; a check made earlier could miss a
    // helper that is only just starting.
    EXPECT_TRUE(WaitFor([&] { return !plat::ProcessIdsOfProgram(program.string()).empty(); }, 5000));
    return pid;
  }
  void StopNamed(int pid) {
    plat::TerminateProcess(pid);
    plat::WaitForProcess(pid, nullptr);
    // The number is forgotten once the process is gone, as the system may give it to another
    // process, which TearDown would then terminate.
    std::erase(helpers_, pid);
  }

  // The boxes add up over the whole case, also across several windows run one after another. Cases
  // that expect further boxes therefore compare with a count taken earlier.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : answers_.MessageBoxes()) texts.emplace_back(b.text);
    return texts;
  }

  std::string bin_;
  CHallGlobal global_;
  CHallSkin skin_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> double_;
  // Records the message boxes the lobby raises and hands out the answers queued beforehand, so no
  // box waits for a person.
  plat::ui::RecordingAnswerer answers_;
  // Helpers still to be ended by TearDown; StopNamed takes out those a case has ended itself.
  std::vector<int> helpers_;
};

}  // namespace

TEST_F(LudoraDlgTest, TheMembershipAreaFollowsTheMemberLevel) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.1"));
  // The three levels stand for the three layouts: 0 shows the VIP button, 22 has a picture, and 5
  // has neither. Each gets a window of its own.
  for (BYTE level : {0, 22, 5}) {
    CLudoraDlg dlg;
    dlg.SetStartValues(Start(level));
    Run(dlg, [&](CLudoraDlg& d) {
      CBmpButton& pack = d.GetButton(IDC_LUDORA_PACK);
      CBmpButton& vip = d.GetButton(IDC_LUDORA_VIP);
      // GetButton returns the object whether or not its window was made, so the handle tells
      // whether the button is there.
      ASSERT_TRUE(pack.GetSafeHwnd());
      CRect pr;
      pack.GetClientRect(&pr);
      // Where the membership area starts. The backpack then stands at x1 + width of that area +
      // 30. With a backpack 40 wide, x1 is 150; a VIP button 60 wide puts the backpack at 240, and
      // an empty area puts it at 180.
      const int x1 = 80 + pr.Width() + 30;
      ASSERT_GT(pr.Width(), 0) << "the generated picture";
      const CRect at = ClientRectOf(d, pack);
      if (level == 0) {
        ASSERT_TRUE(vip.GetSafeHwnd());
        const CRect v = ClientRectOf(d, vip);
        EXPECT_EQ(v.left, x1);
        EXPECT_EQ(v.top, 60);
        EXPECT_FALSE(d.GetMembershipPicture().m_pPicture);
        // The backpack follows the button instead of lying on it.
        EXPECT_EQ(at.left, x1 + v.Width() + 30);
      } else if (level == 22) {
        EXPECT_FALSE(vip.GetSafeHwnd());
        ASSERT_TRUE(d.GetMembershipPicture().m_pPicture);
        EXPECT_EQ(d.GetMembershipPicturePos(), CPoint(x1, 50));
        EXPECT_EQ(at.left, x1 + d.GetMembershipPicture().m_nWidth + 30);
        // The generated 22.gif is golden.
        const QImage img = plat::ui::RenderToImage(&d);
        // The sample lies 5 pixels right of and below the picture's corner at (x1, 50), clear of
        // its edge.
        EXPECT_TRUE(Near(img.pixelColor(x1 + 5, 55), QColor(230, 190, 40))) << img.pixelColor(x1 + 5, 55).name().toStdString();
      } else {
        EXPECT_FALSE(vip.GetSafeHwnd());
        EXPECT_FALSE(d.GetMembershipPicture().m_pPicture);
        EXPECT_EQ(at.left, x1 + 30);
      }
      EXPECT_EQ(at.top, 60);
      EndQuietly(d);
    });
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
  }
}

TEST_F(LudoraDlgTest, ALoginThatIsNotConfirmedEndsTheWindowWithoutAQuestion) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.2"));
  // Works on a copy and adds it again under the same number, so the running double, which shares
  // the store, answers the login with the new result.
  gameserver::Account a = *accounts_->Find(kUin);
  a.result = 2;  // wrong password
  accounts_->Add(a);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  // DoModal is called directly because Run starts its body once the window is signed in, which
  // does not happen here. The window has to end by itself.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(global_.m_nHallState, kHallStateNotLoggedIn);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "用户名或密码错误。");
}

TEST_F(LudoraDlgTest, EscapeLeavesTheWindowAndTheCollapseButtonRestoresTheLeftPane) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.3"));
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    EXPECT_EQ(plat::ui::UserKey(&d, "{Escape}"), "");
    // Gives a close or a question set off by the key time to appear; checked at once, the window
    // would look untouched in either case.
    PumpFor(100);
    EXPECT_TRUE(d.IsWindowVisible());
    EXPECT_TRUE(BoxTexts().empty());

    CSplitterWndEx& split = d.GetSplitter();
    int before = 0, min = 0;
    split.GetColumnInfo(0, before, min);
    EXPECT_GT(before, 0);
    CBmpButton& button = split.GetCollapseButton();
    ASSERT_TRUE(button.GetSafeHwnd());
    EXPECT_EQ(plat::ui::UserClick(&button, 2, 2), "");
    // Starts at -1 so that the expected 0 has to come from GetColumnInfo and not from the
    // variable's first value.
    int cur = -1;
    split.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 0);
    EXPECT_FALSE(d.GetLeftView()->IsWindowVisible());
    EXPECT_EQ(plat::ui::UserClick(&button, 2, 2), "");
    split.GetColumnInfo(0, cur, min);
    // The second click must bring back the width measured before the collapse, not just some
    // visible width.
    EXPECT_EQ(cur, before);
    EXPECT_TRUE(d.GetLeftView()->IsWindowVisible());
    EndQuietly(d);
  });
}

TEST_F(LudoraDlgTest, ClosingRefusesInTheQueueAndWhileTheGameHostRunsElseAsks) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.4"));
  std::vector<CChatDlg*> deleted;
  // Only the addresses of these two ints are used, as recognisable chat window pointers. Nothing
  // may be called through them.
  int chats[2] = {0, 0};
  // The counter n lives in the stored callback, hence mutable. The first call yields chats[0], the
  // second chats[1]; there is no room for a third, so this case may open two windows only.
  GetLobbyServices().newChatDlgForFriend = [&, n = 0](CWnd* owner, uint32_t, const std::string&) mutable -> CChatDlg* {
    EXPECT_NE(owner, nullptr);
    return reinterpret_cast<CChatDlg*>(&chats[n++]);
  };
  GetLobbyServices().deleteChatDlg = [&](CChatDlg* chat) { deleted.push_back(chat); };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  const INT_PTR end = Run(dlg, [&](CLudoraDlg& d) {
    // A person closes the lobby by the close button of its caption.
    const auto close = [&] { EXPECT_EQ(plat::ui::UserClickItem(&d, static_cast<int>(IDC_BASE_BTN_CLOSE)), ""); };
    // The base for the counts below: each close attempt must add exactly one box, giving before +
    // 1, + 2 and + 3.
    const size_t before = answers_.MessageBoxes().size();
    global_.m_nHallState = kHallStateInMatchQueue;
    close();
    ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == before + 1; }));
    auto box = answers_.MessageBoxes().back();
    EXPECT_EQ(std::string(box.text), "请您在退出房间前，先退出排队。");
    EXPECT_EQ(std::string(box.caption), "Xolvane - 提示");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    // Back in the hall, so that the next refusal can only come from the running game host and not
    // from the queue.
    global_.m_nHallState = kHallStateInHall;

    // The lobby's own game host runs: the program "Jugaro" of the lobby's
    // folder (for this check, one in the scratch folder).
    plat::SetProgramFolder((root_ / "install").string());
    const int host = StartNamed("Jugaro", "install");
    close();
    ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == before + 2; }));
    // Reset only after the box has appeared, as the lobby looks for its host in the program folder
    // while it handles the close.
    plat::SetProgramFolder("");
    box = answers_.MessageBoxes().back();
    EXPECT_EQ(std::string(box.text), "请关闭游戏窗口方可退出。");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    // The real host must be gone before the next check, or its refusal would hide whether the two
    // look-alikes are told apart.
    StopNamed(host);

    // A program of that name elsewhere (another player's game, say), and
    // one of the same name in other letters, are no game of this lobby's.
    StartNamed("Jugaro");
    StartNamed("jugaro", "install");
    plat::SetProgramFolder((root_ / "install").string());
    // Queued before the click, because the question takes its answer as soon as it is raised.
    answers_.QueueAnswer(IDNO);
    close();
    ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == before + 3; }));
    plat::SetProgramFolder("");
    box = answers_.MessageBoxes().back();
    EXPECT_EQ(std::string(box.text), "您是否确认退出游戏大厅？");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONQUESTION));
    // The low four bits of the type hold the button set and the icon has bits of its own, so each
    // is masked out before comparing.
    EXPECT_EQ(box.type & 0xF, static_cast<UINT>(MB_YESNO));
    // Lets a close that wrongly followed the answer No take effect before the window is checked.
    PumpFor(50);
    EXPECT_TRUE(d.IsWindowVisible());
    EXPECT_TRUE(deleted.empty());

    ASSERT_NE(d.OpenChatDlg(10002, TRUE), nullptr);
    ASSERT_NE(d.OpenChatDlg(10003, TRUE), nullptr);
    // With FALSE the call only looks up: it returns the window already open for 10002, and null
    // for 10004, for whom none was opened.
    EXPECT_EQ(d.OpenChatDlg(10002, FALSE), reinterpret_cast<CChatDlg*>(&chats[0]));
    EXPECT_EQ(d.OpenChatDlg(10004, FALSE), nullptr);
    // The confirmed close ends the modal run, so this body needs no EndQuietly. Both chat windows
    // are still open at this point and must be deleted on the way out.
    answers_.QueueAnswer(IDYES);
    close();
  });
  EXPECT_EQ(end, IDCANCEL);
  EXPECT_EQ(deleted, (std::vector<CChatDlg*>{reinterpret_cast<CChatDlg*>(&chats[0]), reinterpret_cast<CChatDlg*>(&chats[1])}));
  EXPECT_EQ(connection_->GetOwnPlayer()->m_info.uin, 0u) << "logged out";
}

TEST_F(LudoraDlgTest, ChatWindowsAreOnePerPartnerAndAClosedOneGoesLater) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.9"));
  int chats[2] = {0, 0};
  int leftPanes = 0;  // a window the left pane keeps
  CChatDlg* const left = reinterpret_cast<CChatDlg*>(&leftPanes);
  // Counts both ways of making a window, by friend and by message. While it stays 0, the main
  // window has used the left pane's window instead of making its own.
  int made = 0;
  std::vector<CChatDlg*> later, deleted;
  LobbyServices& services = GetLobbyServices();
  services.newChatDlgForFriend = [&](CWnd*, uint32_t, const std::string&) -> CChatDlg* {
    return reinterpret_cast<CChatDlg*>(&chats[made++]);
  };
  services.newChatDlgForMessage = [&](CWnd*, uint32_t, const std::string&) -> CChatDlg* {
    return reinterpret_cast<CChatDlg*>(&chats[made++]);
  };
  services.findChatDlg = [&](uint32_t uin) -> CChatDlg* { return uin == 10005 ? left : nullptr; };
  // Deletion later and deletion now are recorded apart, since the case depends on which of the two
  // is used.
  services.deleteChatDlgLater = [&](CChatDlg* chat) { later.push_back(chat); };
  services.deleteChatDlg = [&](CChatDlg* chat) { deleted.push_back(chat); };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    // The left pane's window of a room player serves his messages too.
    EXPECT_EQ(d.OpenChatDlg(10005, TRUE), left);
    EXPECT_EQ(d.OpenChatDlgForMessage(10005, "Bob", TRUE), left);
    EXPECT_EQ(made, 0);
    CChatDlg* own = d.OpenChatDlg(10002, TRUE);
    ASSERT_EQ(own, reinterpret_cast<CChatDlg*>(&chats[0]));
    // The window reports its close from inside its own close: it is
    // forgotten at once and handed over for a deletion later.
    EXPECT_EQ(d.SendMessage(kChatDlgClosedMessage, 10002, 0), 0);
    EXPECT_EQ(later, (std::vector<CChatDlg*>{own}));
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(d.ChatWindowCount(), 0u);
    EXPECT_EQ(d.OpenChatDlg(10002, FALSE), nullptr);
    // Not the main window's own: left to the left pane.
    d.SendMessage(kChatDlgClosedMessage, 10005, 0);
    // Still the one entry from before: the report for 10005 adds nothing, since that window is not
    // among the main window's own.
    EXPECT_EQ(later.size(), 1u);
    // Getting chats[1] shows that a window was made anew and the closed one not handed out again.
    EXPECT_EQ(d.OpenChatDlg(10002, TRUE), reinterpret_cast<CChatDlg*>(&chats[1])) << "a new one";
    EndQuietly(d);
  });
}

TEST_F(LudoraDlgTest, TheEngineLibraryIsFreedOnceAtDestroyAndItsAbsenceIsShown) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.5"));
  // A program folder of its own: the build's skins and a stub engine.
  const std::filesystem::path program = root_ / "program";
  std::filesystem::create_directories(program);
  // The link makes the skins available in the new folder while the engine library stays absent, so
  // the first run below fails on the library alone.
  std::filesystem::create_directory_symlink(std::filesystem::path(bin_) / "Lobby", program / "Lobby");
  plat::SetProgramFolder(program.string());
  const std::string log = (root_ / "mevo.log").string();
  ::setenv("LUDORA_MEVO_STUB_LOG", log.c_str(), 1);

  {
    CLudoraDlg dlg;
    dlg.SetStartValues(Start());
    Run(dlg, [&](CLudoraDlg& d) {
      EXPECT_EQ(d.GetMevoModule(), nullptr);
      EXPECT_EQ(g_hMevoDll, nullptr);
      EndQuietly(d);
    });
    ASSERT_FALSE(answers_.MessageBoxes().empty());
    const auto box = answers_.MessageBoxes().front();
    EXPECT_EQ(std::string(box.text), "LoadMevo 出错");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  }

  std::filesystem::copy_file(MEVO_STUB, program / "libMevoDll.so");
  // The first run has already left its error box in the record; the second must add none to this
  // count.
  const size_t boxes = answers_.MessageBoxes().size();
  {
    CLudoraDlg dlg;
    dlg.SetStartValues(Start());
    Run(dlg, [&](CLudoraDlg& d) {
      EXPECT_NE(d.GetMevoModule(), nullptr);
      EXPECT_EQ(g_hMevoDll, d.GetMevoModule());
      // The log is still missing while the window is open, so the library has not been freed
      // early.
      EXPECT_FALSE(std::filesystem::exists(log));
      EndQuietly(d);
    });
    EXPECT_EQ(answers_.MessageBoxes().size(), boxes);
    // Checked while dlg is still in scope: the library goes with the window's destruction, not
    // with the destructor of the object.
    EXPECT_EQ(g_hMevoDll, nullptr);
  }
  ::unsetenv("LUDORA_MEVO_STUB_LOG");
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole file is compared, so a second free would show as a second line.
  EXPECT_EQ(all, "free\n");
}

TEST_F(LudoraDlgTest, TheSkinMenuListsNamedSkinsAndChecksTheCurrentName) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.6"));
  // The data root's files stand before the build's: Skin1 without a name.
  Write("lobby/Skins/Skin.ini", "[Main]\r\nSkinCount=3\r\n");
  // A skin without a name is left out of the menu but keeps its number. Command IDs are 50000 plus
  // the skin's number, so the two entries are 50000 and 50002, with a gap at 50001.
  Write("lobby/Skins/Skin1/Skin.ini", "[Main]\r\n");
  struct Case {
    const char* skin0;
    UINT state0;
  };
  // The check mark goes by name, not by number. With "Blue" only skin 2 is checked; with "Green",
  // the name in use, skin 0 is checked along with it.
  for (const Case& c : {Case{"Blue", MF_UNCHECKED}, Case{"Green", MF_CHECKED}}) {
    Write("lobby/Skins/Skin0/Skin.ini", std::string("[Main]\r\nSkinName=") + c.skin0 + "\r\n");
    CLudoraDlg dlg;
    dlg.SetStartValues(Start());
    Run(dlg, [&](CLudoraDlg& d) {
      CMenu& menu = d.GetSkinMenu();
      ASSERT_EQ(menu.GetMenuItemCount(), 2);
      EXPECT_EQ(menu.GetMenuItemID(0), 50000u);
      EXPECT_EQ(menu.GetMenuItemID(1), 50002u);
      EXPECT_EQ(menu.GetMenuState(50000, MF_BYCOMMAND) & MF_CHECKED, c.state0) << c.skin0;
      EXPECT_EQ(menu.GetMenuState(50002, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
      EndQuietly(d);
    });
  }
}

TEST_F(LudoraDlgTest, TheStartUpShowPicturePassRunsBeforeTheLogin) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.7"));
  std::vector<std::string> calls;
  // Its address serves as the updater's pointer, so the callbacks can tell that the same updater
  // is run and then deleted.
  int token = 0;
  auto* updater = reinterpret_cast<CShowUpdater*>(&token);
  GetLobbyServices().newShowUpdater = [&](BOOL finish) {
    calls.push_back(finish ? "new finishing" : "new");
    return updater;
  };
  GetLobbyServices().runShowUpdater = [&](CShowUpdater* u, BOOL atStartup) {
    EXPECT_EQ(u, updater);
    // Asked of the server's side at the moment of the call: a login frame already received would
    // mean that the pass came too late.
    EXPECT_TRUE(double_->FramesOf(MSG_CS_LOGIN).empty()) << "the login has not started";
    calls.push_back(atStartup ? "run at start-up" : "run");
    return TRUE;
  };
  GetLobbyServices().deleteShowUpdater = [&](CShowUpdater* u) {
    EXPECT_EQ(u, updater);
    EXPECT_TRUE(double_->FramesOf(MSG_CS_LOGIN).empty());
    calls.push_back("delete");
  };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) { EndQuietly(d); });
  // The order matters as well as the number: one updater, made without the finishing flag, run
  // once as the start-up pass, then deleted.
  EXPECT_EQ(calls, (std::vector<std::string>{"new", "run at start-up", "delete"}));
  EXPECT_EQ(double_->FramesOf(MSG_CS_LOGIN).size(), 1u);
}

TEST_F(LudoraDlgTest, AClickOnThePlayersFigureAsksTheClientToShowHisProfile) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.8"));
  ImWindow im;
  // The window must exist before the start values are filled in, because its handle is passed to
  // the lobby in them as a plain number.
  ASSERT_TRUE(im.CreateEx(0, nullptr, "im", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
  GameStartValues start = Start();
  start.imWindow = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(im.GetSafeHwnd()));
  CLudoraDlg dlg;
  dlg.SetStartValues(start);
  Run(dlg, [&](CLudoraDlg& d) {
    const CRect show = d.GetPlayerShowRect();
    ASSERT_FALSE(show.IsRectEmpty()) << "the skin's [PlayerShowRect]";
    const size_t before = im.documents.size();  // the login's report
    // Beside the figure nothing is sent.
    EXPECT_EQ(plat::ui::UserClick(&d, show.right + 60, show.top + 2), "");
    EXPECT_EQ(im.documents.size(), before);
    EXPECT_EQ(plat::ui::UserClick(&d, show.CenterPoint().x, show.CenterPoint().y), "");
    // Exactly one document more, so the click is reported once; ASSERT also protects the back()
    // below from an empty list.
    ASSERT_EQ(im.documents.size(), before + 1);
    CImMessage sent;
    ASSERT_TRUE(sent.ParseXml(im.documents.back().c_str()));
    EXPECT_EQ(sent.m_nCommand, IMMSG_SHOW_PROFILE);
    EXPECT_EQ(sent.m_nFrom, 0);
    EXPECT_EQ(sent.m_nDestination, static_cast<int>(kUin));
    EndQuietly(d);
  });
  // Destroyed only after the modal run, as the lobby may send to this window for as long as it is
  // open.
  im.DestroyWindow();
}

TEST_F(LudoraDlgTest, TheRenderedWindowShowsTheHeaderTheLogoTheNameAndTheFigure) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.157.9"));
  // The own background picture 5, red, under the data root only.
  QImage red(20, 20, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  std::filesystem::create_directories(root_ / "Share/image/Show/Bk");
  ASSERT_TRUE(red.save(QString::fromStdString((root_ / "Share/image/Show/Bk/5.png").string()), "PNG"));
  // If the build had a picture 5 too, a red pixel would no longer show that the data root's file
  // was used.
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(bin_) / "Share/image/Show/Bk/5.png"));
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    const QImage img = plat::ui::RenderToImage(&d);
    const std::string path = testing_support::ArtefactPath("lobby", "ludora_main_window.png");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    CRect window;
    d.GetWindowRect(&window);
    EXPECT_EQ(img.width(), window.Width());
    EXPECT_EQ(img.height(), window.Height());
    // The generated logo, drawn from (9, 0).
    EXPECT_TRUE(Near(img.pixelColor(9 + 4, 4), QColor(235, 150, 30))) << img.pixelColor(13, 4).name().toStdString();
    const CRect show = d.GetPlayerShowRect();
    // Name and number right of the figure.
    EXPECT_GT(Dark(img, QRect(show.right + 5, show.top, 60, 2 * show.Height())), 20);
    EXPECT_TRUE(Near(img.pixelColor(show.CenterPoint().x, show.CenterPoint().y), QColor(255, 0, 0)))
        << img.pixelColor(show.CenterPoint().x, show.CenterPoint().y).name().toStdString();
    // The name lies on a light card of the header.
    EXPECT_GT(Light(img, QRect(show.right + 2, show.top, 3, show.Height())), 3 * show.Height() / 2);

    // The header band behind the buttons and links is dark; each top button
    // shows its face with a white caption, each link its white text on it.
    for (UINT id = IDC_LUDORA_SHOPPING; id <= IDC_LUDORA_EXIT; ++id) {
      CBmpButton& b = d.GetButton(id);
      ASSERT_TRUE(b.IsWindowVisible()) << id;
      const CRect r = ClientRectOf(d, b);
      EXPECT_LE(r.bottom, 90) << id << ": above the panes";
      // Every pixel of an 8-row strip must be dark. CRect's bottom is the first row below the
      // button, so 3 rows are skipped: a button ending at 70 is checked in rows 73 to 80.
      EXPECT_EQ(Dark(img, QRect(r.left, r.bottom + 3, r.Width(), 8)), r.Width() * 8) << id;
      // The caption is sought in the lower half and the picture in the upper, so neither can make
      // up for the other. With a height of 41 the halves are 20 rows each and the last row is left
      // out.
      EXPECT_GT(White(img, QRect(r.left, r.top + r.Height() / 2, r.Width(), r.Height() / 2)), 15) << id << ": caption";
      EXPECT_GT(White(img, QRect(r.left, r.top, r.Width(), r.Height() / 2)), 10) << id << ": picture";
    }
    for (UINT id : {IDC_LUDORA_LINK_SINGER, IDC_LUDORA_LINK_SALES, IDC_LUDORA_LINK_PARTNER}) {
      CWnd* link = d.GetDlgItem(id);
      ASSERT_TRUE(link && link->IsWindowVisible()) << id;
      const CRect r = ClientRectOf(d, *link);
      const QRect area(r.left, r.top, r.Width(), r.Height());
      EXPECT_GT(White(img, area), 15) << id;
      // The limit is 300 here, not 150, as the smoothed edges of the text are brighter than the
      // band. More than half the area must still be band.
      EXPECT_GT(Dark(img, area, 300), area.width() * area.height() / 2) << id;
    }
    EndQuietly(d);
  });
}

TEST_F(LudoraDlgTest, SkinColoursAreReadAsRgbTextsAndTheSystemCountsAsNewEnough) {
  // The data root's skin file stands before the build's.
  Write("Lobby/Skins/Skin2/skin.ini",
        "[Color]\r\nEnemyColor=RGB(200,10,30)\r\nFriendColor=RGB(0,128)\r\nOdd=blue\r\n");
  // Colours can be asked for without running the window, so this case starts neither the server
  // double nor the modal loop.
  CLudoraDlg dlg;
  EXPECT_EQ(dlg.GetSkinColor("EnemyColor"), RGB(200, 10, 30));
  // Two numbers are given for three channels: red 0 and green 128 are taken, and blue keeps its 0.
  EXPECT_EQ(dlg.GetSkinColor("FriendColor"), RGB(0, 128, 0)) << "what is not read stays 0";
  EXPECT_EQ(dlg.GetSkinColor("Odd"), RGB(0, 0, 0));
  EXPECT_EQ(dlg.GetSkinColor("Missing"), RGB(0, 0, 0));
  // Cleared first, so the value checked afterwards must have been set by the call itself.
  g_wSystemVersion = 0;
  EXPECT_TRUE(dlg.IsWindowsXPOrLater());
  EXPECT_EQ(g_wSystemVersion, 0x0601);
}
