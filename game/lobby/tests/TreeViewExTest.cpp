// The right pane in the main window signed in on the main-server double: the
// signed web page against the web host double, the hall and room switch in a
// room of the room double, the room chat's send and incoming lines, the web
// controller and the tabs' menus; the pane is rendered in a room.
#include "game/lobby/TreeViewEx.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/CreateChipDeskDlg.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/RoomChatText.h"
#include "game/lobby/WebUIController.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/SignedInWindow.h"
#include "include/tavolex/MD5.h"
#include "platform/core/GbkText.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
#include "platform/sys/Random.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RichEditConst.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"
#include "platform/sys/PrivateProfile.h"
#include "game/lobby/DeskView.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"
#include "testing/webhost/WebHostDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the right pane frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

constexpr uint32_t kUin = 10001;
constexpr char kPassword[] = "pw";
constexpr uint32_t kLoginKey = 777;
constexpr BYTE kMachineId[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
using Bytes = std::vector<uint8_t>;

struct Sent {
  HWND to;
  UINT msg;
  LPARAM lParam;
  Bytes description;  // the two bytes of a splitter message
};

void PutLe(Bytes& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes Message(uint16_t id, size_t size) {
  Bytes b(size, 0);
  PutLe(b, 0, static_cast<uint32_t>(size), 2);
  PutLe(b, 2, id, 2);
  return b;
}

class TreeViewExTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    const RECT screen{0, 0, 1100, 760};
    plat::ui::SetScreenForTests(&screen, &screen);
    skin_.Load();
    ASSERT_TRUE(web_.Start(0, "127.0.163.9"));
    webhost::Reply page;
    page.body = "<html><body>home</body></html>";
    web_.SetReply("/client/index.aspx", page);
    web_.SetReply("/client/other.aspx", page);
    site_ = "http://" + web_.HostPort();
    Write("Lobby/config.ini", "[Web]\r\nSite=" + site_ + "\r\n");
    Write("Lobby/chat.ini", "[rose_chat]\r\n9=AB\r\n");
    Write("Lobby/game.ini", "[GameInfo]\r\n0=7,骰子,Dice,1,3\r\n");
    connection_ = std::make_unique<CCharServerConnection>();
    connection_->SetMacAddress(kMachineId);
    accounts_ = std::make_shared<gameserver::AccountStore>();
    gameserver::Account a;
    a.uin = kUin;
    a.password = kPassword;
    a.loginKey = kLoginKey;
    a.nickname = "甲";
    accounts_->Add(a);
    SetPaneSendObserver([this](HWND to, UINT msg, WPARAM, LPARAM lParam) {
      Sent s{to, msg, lParam, {}};
      if (msg == WM_SPLITTER_HALLTOROOM || msg == WM_SPLITTER_ROOMTOHALL) {
        const auto* p = reinterpret_cast<const uint8_t*>(lParam);
        s.description.assign(p, p + 2);
      }
      sent_.push_back(s);
    });
  }
  void TearDown() override {
    SetPaneSendObserver(nullptr);
    SetAntiCheatingViewMaker(nullptr);
    app_.m_pMainWnd = nullptr;
    GetLobbyServices() = LobbyServices{};
    for (auto& room : rooms_) room->Stop();
    if (double_) double_->Stop();
    web_.Stop();
    connection_.reset();
    plat::ui::SetScreenForTests(nullptr, nullptr);
    LobbyScratch::TearDown();
  }

  void StartDouble(const char* ip) {
    double_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(double_->Start(ip));
    Write("Lobby/serverlist.ini", std::string("[ServerList]\r\nServer_Name_0=a\r\nServer_Address_0=") + ip + "\r\n");
  }

  gameserver::RoomServerDouble* StartRoom(const char* ip, uint8_t kind, uint32_t privateDesk = 0,
                                          uint16_t version = 3) {
    gameserver::RoomConfig config;
    config.gameId = 7;
    config.roomId = 1;
    config.name = "一厅";
    config.desks = 2;
    config.chairs = 4;
    config.requiredVersion = version;
    config.kind = kind;
    config.privateDesk = privateDesk;
    rooms_.push_back(std::make_unique<gameserver::RoomServerDouble>(accounts_, config));
    EXPECT_TRUE(rooms_.back()->Start(ip));
    double_->AddRoom(*rooms_.back());
    return rooms_.back().get();
  }

  void Install() {
    std::filesystem::create_directories(root_ / "Dice");
    std::filesystem::copy_file(STAMPED_GAME_MODULE, root_ / "Dice" / "libDice.so",
                               std::filesystem::copy_options::overwrite_existing);
    Write("Dice/Dice.ini", "[Game]\r\n");
  }
  // The game's module is the drawing test module, which draws each desk of
  // the grid as a block of its own colour (it carries no version: the room's
  // required one is taken as installed).
  void InstallDeskModule() {
    Write("Lobby/game.ini", "[GameInfo]\r\n0=7,骰子,TestDesk,1,3\r\n");
    std::filesystem::create_directories(root_ / "TestDesk");
    std::filesystem::copy_file(DESK_MODULE, root_ / "TestDesk" / "libTestDesk.so",
                               std::filesystem::copy_options::overwrite_existing);
    Write("TestDesk/TestDesk.ini", "[Game]\r\n");
  }

  GameStartValues Start() {
    GameStartValues s;
    s.uin = kUin;
    s.password = kPassword;
    return s;
  }

  // Runs the window modally; `body` runs once it shows signed in and ends it.
  INT_PTR Run(CLudoraDlg& dlg, const std::function<void(CLudoraDlg&)>& body) {
    return lobbytest::RunSignedIn(dlg, global_, body, true);
  }

  CTreeViewEx* Pane(CLudoraDlg& d) {
    auto* splitter = dynamic_cast<CSplitterWndEx*>(d.GetLeftView() ? d.GetLeftView()->GetParent() : nullptr);
    return splitter ? dynamic_cast<CTreeViewEx*>(splitter->GetSplitterWndInfo(1)) : nullptr;
  }

  // Enters the room of the double through the main window, as a double click does.
  CHallRoomInfo* Enter(CLudoraDlg& d) {
    if (!WaitFor([&] { return connection_->FindRoom(7, 1) != nullptr; })) return nullptr;
    RoomRecord* record = connection_->FindRoom(7, 1);
    record->deskCount = 2;
    record->chairsPerDesk = 4;
    if (!d.EnterRoom(kUin, record)) return nullptr;
    // As after a person's double click: the left view tells the main window and the pane.
    d.GetLeftView()->SendMessage(WM_LEFTVIEW_ROOM_ENTERED, reinterpret_cast<WPARAM>(d.GetLeftView()->GetSafeHwnd()),
                                 reinterpret_cast<LPARAM>(record));
    WaitFor([&] { return connection_->PeekRoomConnection() && Pane(d)->ChatOutput().IsWindowVisible(); });
    return connection_->PeekRoomConnection();
  }

  std::vector<Sent> SentOf(UINT msg) const {
    std::vector<Sent> out;
    for (const Sent& s : sent_)
      if (s.msg == msg) out.push_back(s);
    return out;
  }

  std::string Requests(const std::string& path) const {
    std::string qomr;
    for (const auto& r : web_.Requests())
      if (r.path == path) qomr = r.Header("QOMR");
    return qomr;
  }
  size_t CountOf(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : web_.Requests()) n += r.path == path;
    return n;
  }

  CHallGlobal global_;
  CHallSkin skin_;
  webhost::WebHostDouble web_;
  std::string site_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> double_;
  std::vector<std::unique_ptr<gameserver::RoomServerDouble>> rooms_;
  plat::ui::RecordingAnswerer answers_;
  std::vector<Sent> sent_;
  // The program's application object, whose main window the seat views ask
  // for before they load the game's module.
  CWinApp app_{"Ludora"};
};

}  // namespace

TEST_F(TreeViewExTest, TheWebPageIsSignedForTheOwnPlayerAndTheBrowserHandOffCarriesTheSessionKey) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.163.1"));
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CTreeViewEx* pane = Pane(d);
    ASSERT_NE(pane, nullptr);
    const std::string home = site_ + "/client/index.aspx";
    const size_t before = CountOf("/index.aspx");
    {
      plat::ScopedRandHook rand([] { return 12345; });
      pane->NavigateWebInMain(home);
    }
    ASSERT_TRUE(WaitFor([&] { return CountOf("/index.aspx") == before + 1; }));
    const std::string expected = "id$10001&mask$12345&sign0$" + MD5("1000112345").toString() + "&signex$" +
                                 MD5("10001pw77712345").toString() + "&url$'" + home + "'";
    EXPECT_EQ(Requests("/index.aspx"), expected);
    // The site sends the signed page on to the address.
    ASSERT_TRUE(WaitFor([&] {
      return pane->GetWebPage().get_ReadyState() == READYSTATE_COMPLETE &&
             std::string(pane->GetWebPage().get_LocationURL()) == home;
    }, 30000));
    EXPECT_TRUE(pane->GetWebPage().IsWindowVisible());
    // The controller attached before the navigation hosted the document: no
    // 3-D border, its scroll bars kept. The navigation's end reaches it by a
    // posted event, after the page shows complete.
    EXPECT_TRUE(WaitFor([&] { return pane->GetWebPage().GetHostFlags() == DOCHOSTUIFLAG_NO3DBORDER; }));
    EXPECT_EQ(pane->GetWebPage().GetHostFlags(), DOCHOSTUIFLAG_NO3DBORDER);
    EXPECT_GE(skin_.ControllerCount(), 1u);
    // The same address once it is shown: nothing is asked of the site.
    const size_t loaded = CountOf("/index.aspx");
    pane->NavigateWebInMain(home);
    PumpFor(300);
    EXPECT_EQ(CountOf("/index.aspx"), loaded);
    // A small draw is raised to four digits.
    {
      plat::ScopedRandHook rand([] { return 5; });
      pane->NavigateWebInMain(site_ + "/client/other.aspx");
    }
    ASSERT_TRUE(WaitFor([&] { return CountOf("/index.aspx") == before + 2; }));
    EXPECT_EQ(Requests("/index.aspx").rfind("id$10001&mask$1005&sign0$" + MD5("100011005").toString(), 0), 0u);

    plat::ui::RecordingShell shell;
    pane->NavigateWebAloneEx("http://h/a:b");
    ASSERT_EQ(shell.Requests().size(), 1u);
    EXPECT_EQ(std::string(shell.Requests()[0].file), site_ + "/main/login.aspx?uin=10001&sessionkey=" +
                                                         MD5("10001pw777").toString() +
                                                         "&from=game&url=http%3a%2f%2fh%2fa%3ab");
    // The older hand-off: a five-digit mask and digests with the configured suffix (none here).
    {
      plat::ScopedRandHook rand([] { return 5; });
      pane->NavigateWebAlone("http://h/a");
    }
    ASSERT_EQ(shell.Requests().size(), 2u);
    EXPECT_EQ(std::string(shell.Requests()[1].file),
              site_ + "/main/login.aspx?userid=10001&mask=10005&entry=web&sign=" + MD5("1000110005").toString() +
                  "&hmac=" + MD5("pw1000510001").toString() + "&url=http://h/a");
  });
}

TEST_F(TreeViewExTest, TheWebControllerChecksItsArgumentsAndIsFreedOnce) {
  struct Counted : CWebUIController {
    explicit Counted(int* freed) : freed_(freed) {}
    ~Counted() override { ++*freed_; }
    int* freed_;
  };
  int freed = 0;
  auto* c = new Counted(&freed);
  c->AddRef();
  skin_.AddController(static_cast<IDispatch*>(c));
  EXPECT_EQ(c->Invoke(DISPID_NAVIGATECOMPLETE2, GUID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(c->Invoke(DISPID_DOCUMENTCOMPLETE, GUID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
  VARIANT one[1];
  DISPPARAMS params;
  params.rgvarg = one;
  params.cArgs = 1;
  EXPECT_EQ(c->Invoke(DISPID_NAVIGATECOMPLETE2, GUID_NULL, 0, 0, &params, nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(c->Invoke(DISPID_DOCUMENTCOMPLETE, GUID_NULL, 0, 0, &params, nullptr, nullptr, nullptr), S_OK);
  // An unlisted interface clears the out pointer.
  void* out = c;
  EXPECT_EQ(c->QueryInterface(IID_ICustomDoc, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  DOCHOSTUIINFO info;
  c->m_b3DBorder = 0;
  EXPECT_EQ(c->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, DOCHOSTUIFLAG_NO3DBORDER);
  EXPECT_EQ(c->ShowContextMenu(0, nullptr, nullptr, nullptr), E_NOTIMPL);
  // Owned by its count and by the skin's list: freed once, by the last Release.
  EXPECT_EQ(c->Release(), 1u);
  EXPECT_EQ(freed, 0);
  skin_.~CHallSkin();
  new (&skin_) CHallSkin();
  skin_.Load();
  EXPECT_EQ(freed, 1);
}

TEST_F(TreeViewExTest, ARoomShowsItsDeskViewAndChatAndLeavingTellsTheLeftViewAndTheMainWindow) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.163.2"));
  Install();
  gameserver::RoomServerDouble* room = StartRoom("127.0.163.3", 0);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CTreeViewEx* pane = Pane(d);
    ASSERT_NE(pane, nullptr);
    sent_.clear();
    CHallRoomInfo* entered = Enter(d);
    ASSERT_NE(entered, nullptr);
    ASSERT_NE(pane->GetDeskView(), nullptr);
    EXPECT_TRUE(pane->GetDeskView()->IsWindowVisible());
    EXPECT_FALSE(pane->GetWebPage().IsWindowVisible());
    // Placed by [DeskView] Rect of the skin.
    int margins[4] = {0, 0, 0, 0};
    char value[64] = {};
    ::GetPrivateProfileString("DeskView", "Rect", "", value, sizeof(value), skin_.GetSkinIniPath().c_str());
    ASSERT_EQ(std::sscanf(value, "%d,%d,%d,%d", &margins[0], &margins[1], &margins[2], &margins[3]), 4);
    CRect client, desk;
    pane->GetClientRect(&client);
    pane->GetDeskView()->GetWindowRect(&desk);
    pane->ScreenToClient(&desk);
    EXPECT_EQ(desk, CRect(margins[0], margins[1], client.right - margins[2], client.bottom - margins[3]));
    const auto moves = SentOf(WM_SPLITTER_SMALLMOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves[0].to, d.GetSafeHwnd());
    EXPECT_EQ(moves[0].lParam, 0);
    EXPECT_TRUE(SentOf(WM_SPLITTER_HALLTOROOM).empty());
    EXPECT_EQ(pane->GetCaption(), "  骰子 --> 一厅");
    EXPECT_EQ(pane->GetPlayerInfo().gameName, "骰子");
    EXPECT_TRUE(pane->GameTab().IsWindowVisible());
    EXPECT_TRUE(pane->RoomButton(0).IsWindowVisible());   // exit
    EXPECT_TRUE(pane->RoomButton(1).IsWindowVisible());   // find a free seat
    EXPECT_FALSE(pane->RoomButton(3).IsWindowVisible());  // create a desk: no private desks
    EXPECT_TRUE(pane->ChatInput().IsWindowVisible());
    // The room buttons and tabs carry their tips.
    EXPECT_EQ(std::string(pane->ToolTip().GetToolText(&pane->RoomButton(0))), "退出房间");
    EXPECT_EQ(std::string(pane->ToolTip().GetToolText(&pane->RoomButton(3))), "创建房间");
    EXPECT_EQ(std::string(pane->ToolTip().GetToolText(&pane->HallTab())), "返回大厅");
    EXPECT_EQ(std::string(pane->ToolTip().GetToolText(&pane->GameTab())), "回到游戏");

    // A resize to another width starts the relayout timer; one that keeps the
    // width does not.
    CRect r;
    pane->GetWindowRect(&r);
    pane->GetParent()->ScreenToClient(&r);
    pane->MoveWindow(r.left, r.top, r.Width() - 10, r.Height());
    EXPECT_TRUE(pane->IsRelayoutPending());
    ASSERT_TRUE(WaitFor([&] { return !pane->IsRelayoutPending(); }));
    pane->MoveWindow(r.left, r.top, r.Width() - 10, r.Height() - 10);
    EXPECT_FALSE(pane->IsRelayoutPending());
    pane->MoveWindow(r.left, r.top, r.Width(), r.Height());
    ASSERT_TRUE(WaitFor([&] { return !pane->IsRelayoutPending(); }));

    // A person's click on the hall tab: only the left view hears, lParam 1.
    sent_.clear();
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_HALL_TAB), "");
    auto back = SentOf(WM_HALL_ROOMTOHALL);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].to, d.GetLeftView()->GetSafeHwnd());
    EXPECT_EQ(back[0].lParam, 1);
    EXPECT_TRUE(pane->GetWebPage().IsWindowVisible());
    EXPECT_FALSE(pane->ChatOutput().IsWindowVisible());
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_GAME_TAB), "");
    EXPECT_TRUE(pane->ChatOutput().IsWindowVisible());

    // Leaving: the left view and the main window hear lParam 0.
    sent_.clear();
    pane->QuitCurrentRoom();
    back = SentOf(WM_HALL_ROOMTOHALL);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].to, d.GetLeftView()->GetSafeHwnd());
    EXPECT_EQ(back[0].lParam, 0);
    EXPECT_EQ(back[1].to, d.GetSafeHwnd());
    EXPECT_EQ(back[1].lParam, 0);
    EXPECT_EQ(pane->GetDeskView(), nullptr);
    EXPECT_FALSE(pane->GameTab().IsWindowVisible());
    EXPECT_TRUE(pane->GetCaption().empty());
    (void)room;
  });
}

TEST_F(TreeViewExTest, AnAntiCheatingRoomGetsItsViewFromTheMakerAndTheGameTabMenuLeavesTheRoom) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.163.4"));
  Install();
  StartRoom("127.0.163.5", 4, 1);
  int made = 0;
  SetAntiCheatingViewMaker([&]() -> CWnd* {
    ++made;
    return new CWnd();
  });
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CTreeViewEx* pane = Pane(d);
    ASSERT_NE(pane, nullptr);
    sent_.clear();
    ASSERT_NE(Enter(d), nullptr);
    EXPECT_EQ(made, 1);
    ASSERT_NE(pane->GetAntiCheatingView(), nullptr);
    EXPECT_EQ(pane->GetDeskView(), nullptr);
    const auto toRoom = SentOf(WM_SPLITTER_HALLTOROOM);
    ASSERT_EQ(toRoom.size(), 1u);
    EXPECT_EQ(toRoom[0].description, (Bytes{4, 7}));
    EXPECT_TRUE(SentOf(WM_SPLITTER_SMALLMOVE).empty());
    EXPECT_TRUE(pane->RoomButton(0).IsWindowVisible());
    EXPECT_FALSE(pane->RoomButton(1).IsWindowVisible());  // 265
    EXPECT_FALSE(pane->RoomButton(2).IsWindowVisible());  // 200003
    EXPECT_FALSE(pane->RoomButton(3).IsWindowVisible());  // 264, even with private desks

    // A person's right click on the game tab opens its menu; its command
    // runs the exit-room button.
    answers_.QueueMenuCommand(ID_TREEVIEW_EXIT_ROOM);
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_GAME_TAB, true), "");
    ASSERT_FALSE(answers_.Menus().empty());
    EXPECT_EQ(pane->GameTab().LastMenu(), IDR_TREEVIEW_GAME_TAB_MENU);
    ASSERT_TRUE(WaitFor([&] { return connection_->PeekRoomConnection() == nullptr; }));
    EXPECT_EQ(pane->GetAntiCheatingView(), nullptr);
    EXPECT_TRUE(pane->GetWebPage().IsWindowVisible());
  });
}

namespace {

// The characters [from, from + length) of the output at the first place its
// text shows `needle` (after `after`), as a person sees them.
long Find(CRichEditCtrl& edit, const char* needle, long after = 0) {
  // Positions as the edit counts them (bytes of its GBK text): each
  // candidate read back through the edit.
  const long length = static_cast<long>(std::strlen(needle));
  const long total = edit.GetTextLength();
  for (long p = after; p + length <= total; ++p) {
    CString piece;
    edit.GetTextRange(p, p + length, piece);
    // A line break is one position and reads back as CR LF.
    if (std::string(piece).compare(0, static_cast<size_t>(length), needle) == 0) return p;
  }
  return -1;
}

COLORREF ColourAt(CRichEditCtrl& edit, long at, long length) {
  edit.SetSel(at, at + length);
  CHARFORMAT2 cf;
  cf.dwMask = CFM_COLOR;
  edit.GetSelectionCharFormat(cf);
  return cf.crTextColor;
}

}  // namespace

TEST_F(TreeViewExTest, TheCreateDeskButtonOfAPrivateDeskRoomRunsTheChipDeskDialog) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.163.10"));
  InstallDeskModule();
  gameserver::RoomServerDouble* room = StartRoom("127.0.163.11", 0, 1);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    app_.m_pMainWnd = &d;
    CTreeViewEx* pane = Pane(d);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(Enter(d), nullptr);
    ASSERT_TRUE(pane->RoomButton(3).IsWindowVisible());
    // A person fills the dialog the button opens and confirms it.
    bool shown = false;
    answers_.QueueDialog([&](CDialog* box) {
      shown = dynamic_cast<CCreateChipDeskDlg*>(box) != nullptr;
      ASSERT_TRUE(shown);
      EXPECT_EQ(plat::ui::UserFocus(box, IDC_CHIP_NAME), "");
      EXPECT_EQ(plat::ui::UserKey(box, "ab"), "");
      EXPECT_EQ(plat::ui::UserFocus(box, IDC_CHIP_ROUNDS), "");
      EXPECT_EQ(plat::ui::UserKey(box, "{Down}"), "");
      EXPECT_EQ(plat::ui::UserFocus(box, IDC_CHIP_SILVER), "");
      EXPECT_EQ(plat::ui::UserKey(box, "{Ctrl+A}{Delete}100"), "");
      EXPECT_EQ(plat::ui::UserClickItem(box, IDC_CHIP_OK), "");
    });
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_CREATE_DESK), "");
    EXPECT_TRUE(shown);
    // The request, as built by hand: name in 41 bytes, 1 round, 2 units of 50.
    Bytes expected(51, 0);
    expected[0] = 51;
    expected[2] = 0x2B;
    expected[3] = 0x21;
    expected[4] = 'a';
    expected[5] = 'b';
    expected[45] = 1;
    expected[47] = 2;
    ASSERT_TRUE(WaitFor([&] { return !room->FramesOf(0x212B).empty(); }));
    EXPECT_EQ(room->FramesOf(0x212B)[0].bytes, expected);
  });
}

TEST_F(TreeViewExTest, TheBigSpeakerButtonOpensTheMessageDialogToEveryone) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.163.12"));
  Install();
  StartRoom("127.0.163.13", 0);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CTreeViewEx* pane = Pane(d);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(Enter(d), nullptr);
    ASSERT_TRUE(pane->ChatButton(2).IsWindowVisible());
    // Without the main window's dialog the click does nothing.
    GetLobbyServices().openChatMessageDlg = nullptr;
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_BIG_SPEAKER), "");
    std::vector<std::pair<std::string, BOOL>> opened;
    GetLobbyServices().openChatMessageDlg = [&](const std::string& name, BOOL compose) {
      opened.emplace_back(name, compose);
    };
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_BIG_SPEAKER), "");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "所有玩家");
    EXPECT_EQ(opened[0].second, TRUE);
  });
}

TEST_F(TreeViewExTest, TheRoomChatSendsAtItsPaceAndShowsIncomingLinesInTheirColours) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.163.6"));
  InstallDeskModule();
  gameserver::RoomServerDouble* room = StartRoom("127.0.163.7", 0);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    app_.m_pMainWnd = &d;
    CTreeViewEx* pane = Pane(d);
    ASSERT_NE(pane, nullptr);
    CHallRoomInfo* entered = Enter(d);
    ASSERT_NE(entered, nullptr);
    CRoomPlayer* own = entered->GetOwnPlayer();
    ASSERT_NE(own, nullptr);
    CFaceRichEditCtrl& out = pane->ChatOutput();
    ASSERT_TRUE(WaitFor([&] { return Find(out, "欢迎") >= 0; })) << "the welcome line";

    {
      // The test clock 2 s past the room entry.
      plat::ScopedTestClock clock(1000000);
      own->m_lastChat = 1000000 - 2000;
      // An empty text moves the last chat tick and sends nothing.
      ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_SEND), "");
      EXPECT_EQ(own->m_lastChat, 1000000u);
      // 500 ms later an attempt does nothing and leaves the tick.
      plat::TestClock::Advance(500);
      ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_CHAT_IN), "");
      ASSERT_EQ(plat::ui::UserKey(&pane->ChatInput(), "  hi  "), "");
      ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_SEND), "");
      EXPECT_EQ(own->m_lastChat, 1000000u);
      // 1500 ms after that the line goes out trimmed.
      plat::TestClock::Advance(1500);
      ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_SEND), "");
    }
    ASSERT_TRUE(WaitFor([&] { return !room->FramesOf(MSG_RS_CHAT_SEND).empty(); }));
    EXPECT_EQ(room->FramesOf(MSG_RS_CHAT_SEND).size(), 1u);
    EXPECT_EQ(room->FramesOf(MSG_RS_CHAT_SEND)[0].bytes, (Bytes{6, 0, 0x0A, 0x21, 'h', 'i'}));
    // A face picked from the chooser goes out as its code, in place.
    {
      plat::ScopedTestClock clock(1010000);
      ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_CHAT_IN), "");
      ASSERT_EQ(plat::ui::UserKey(&pane->ChatInput(), "ab"), "");
      ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_FACE), "");
      CSelectEmoteDlg& chooser = pane->FaceChooser();
      ASSERT_TRUE(chooser.IsWindowVisible());
      ASSERT_GT(chooser.GetFaceCount(), 1);
      const CPoint cell = chooser.FaceRect(1).CenterPoint();
      ASSERT_EQ(plat::ui::UserClick(&chooser, cell.x, cell.y), "");
      EXPECT_FALSE(chooser.IsWindowVisible());
      EXPECT_EQ(pane->ChatInput().m_faces.size(), 1u);
      ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_SEND), "");
    }
    ASSERT_TRUE(WaitFor([&] { return room->FramesOf(MSG_RS_CHAT_SEND).size() == 2; }));
    const Bytes faced = room->FramesOf(MSG_RS_CHAT_SEND)[1].bytes;
    EXPECT_EQ(std::string(faced.begin() + 4, faced.end()), "ab//fs28210//fd");
    // The input shows its hint while it is empty and without the focus.
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_CHAT_IN), "");
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_CHAT_OUT), "");
    CString shown;
    pane->ChatInput().GetWindowText(shown);
    EXPECT_EQ(std::string(shown), kChatInputHint);
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_CHAT_IN), "");
    pane->ChatInput().GetWindowText(shown);
    EXPECT_TRUE(shown.IsEmpty());
    const long self = Find(out, "甲(10001)");
    ASSERT_GE(self, 0);
    EXPECT_EQ(ColourAt(out, self, 1), kChatGreen);
    // A big speaker of five lines keeps three breaks.
    const std::string text = "L1\r\nL2\r\nL3\r\nL4\r\nL5";
    Bytes big = Message(MSG_RS_BIG_SPEAKER, 12 + 2 + text.size());
    PutLe(big, 4, 20002, 4);
    PutLe(big, 8, 2, 2);
    big[12] = 'Y';
    big[13] = 'u';
    std::copy(text.begin(), text.end(), big.begin() + 14);
    pane->OnRecievedMessage(reinterpret_cast<msg_header*>(big.data()), static_cast<int>(big.size()), nullptr, nullptr);
    const long speaker = Find(out, "[大喇叭]");
    ASSERT_GE(speaker, 0);
    EXPECT_EQ(ColourAt(out, speaker, 1), kChatMagenta);
    const long l1 = Find(out, "L1", speaker);
    ASSERT_GE(l1, 0);
    EXPECT_EQ(Find(out, "L1\r\nL2\r\nL3\r\nL4L5", speaker), l1);
    EXPECT_EQ(ColourAt(out, l1, 2), kChatNavy);

    // Rose template "AB": giver and receiver in green with their spaces,
    // nothing between them, then the line end in magenta.
    Bytes rose = Message(MSG_RS_PRESENT_ROSE_NOTICE, 28 + 4);
    PutLe(rose, 4, 20002, 4);
    PutLe(rose, 8, kUin, 4);
    PutLe(rose, 12, 4, 4);
    PutLe(rose, 16, 9, 4);
    PutLe(rose, 20, 2, 4);
    rose[28] = 'G';
    rose[29] = 'v';
    rose[30] = 'R';
    rose[31] = 'c';
    pane->OnRecievedMessage(reinterpret_cast<msg_header*>(rose.data()), static_cast<int>(rose.size()), nullptr, nullptr);
    const long broadcast = Find(out, "【系统广播】： Gv  Rc \r\n");
    ASSERT_GE(broadcast, 0);
    const long giver = broadcast + 14;  // after the seven double-byte characters
    EXPECT_EQ(ColourAt(out, broadcast, 14), kChatMagenta);
    EXPECT_EQ(ColourAt(out, giver, 4), kChatGreen);
    EXPECT_EQ(ColourAt(out, giver + 4, 4), kChatGreen);
    EXPECT_EQ(ColourAt(out, giver, 8), kChatGreen) << "no magenta between the two names";
    // The line end is the last text written: the end of the output carries its colour.
    EXPECT_EQ(ColourAt(out, out.GetTextLength(), 0), kChatMagenta);

    // Server text as RTF shows only its text.
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\colortbl ;\\red0\\green0\\blue255;}\\cf1\\b Notice{\\object\\objemb{\\*\\objdata "
        "4142}}ABC{\\pict\\pngblip 89504e47} end\\par}";
    Bytes sys = Message(MSG_RS_SYSTEM_MESSAGE, 4 + rtf.size());
    std::copy(rtf.begin(), rtf.end(), sys.begin() + 4);
    pane->OnRecievedMessage(reinterpret_cast<msg_header*>(sys.data()), static_cast<int>(sys.size()), nullptr, nullptr);
    EXPECT_GE(Find(out, "NoticeABC end"), 0);
    EXPECT_LT(Find(out, "4142"), 0);
    EXPECT_LT(Find(out, "89504e47"), 0);

    // Between the face marks only digits make a picture: a path stays text.
    EXPECT_TRUE(pane->InsertOthersFaceText("x//fs../y//fdz", kChatBlack));
    EXPECT_GE(Find(out, "x//fs../y//fdz"), 0);

    // A rich welcome of 69 bytes changes nothing.
    CString before;
    out.GetWindowText(before);
    Bytes welcome = Message(MSG_RS_RICH_WELCOME, 69);
    PutLe(welcome, 4, 20003, 4);
    welcome[10] = 'W';
    PutLe(welcome, 62, 1, 4);
    PutLe(welcome, 66, 1, 3);
    pane->OnRecievedMessage(reinterpret_cast<msg_header*>(welcome.data()), static_cast<int>(welcome.size()), nullptr,
                            nullptr);
    CString after;
    out.GetWindowText(after);
    EXPECT_EQ(std::string(after), std::string(before));

    // The pane in the room, with its desk view and the chat lines.
    PumpFor(200);
    const QImage img = plat::ui::RenderToImage(pane);
    ASSERT_FALSE(img.isNull());
    img.save(QString::fromStdString(testing_support::ArtefactPath("lobby", "right_pane_room.png")));
    CRect box;
    out.GetWindowRect(&box);
    pane->ScreenToClient(&box);
    int green = 0, magenta = 0, navy = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.green() > 90 && c.red() < 60 && c.blue() < 60) ++green;
        if (c.red() > 180 && c.blue() > 180 && c.green() < 90) ++magenta;
        if (c.blue() > 90 && c.red() < 60 && c.green() < 60) ++navy;
      }
    }
    EXPECT_GT(green, 10);
    EXPECT_GT(magenta, 10);
    EXPECT_GT(navy, 5);
    // The header's band under the tabs, between the tabs and the room buttons.
    const QColor band = img.pixelColor(img.width() / 2, 20);
    EXPECT_LT(band.red(), 140);
    EXPECT_GT(band.blue(), 180);
    // The desk view is in place above the chat and shows the room's two desks
    // as the game's module draws them.
    ASSERT_NE(pane->GetDeskView(), nullptr);
    EXPECT_TRUE(pane->GetDeskView()->IsWindowVisible());
    EXPECT_TRUE(static_cast<CDeskView*>(pane->GetDeskView())->IsModuleBound());
    CRect desk;
    pane->GetDeskView()->GetWindowRect(&desk);
    pane->ScreenToClient(&desk);
    EXPECT_LE(desk.bottom, box.top);
    int deskPixels = 0;
    for (int y = desk.top; y < desk.bottom; ++y)
      for (int x = desk.left; x < desk.right; ++x) deskPixels += img.pixel(x, y) == qRgb(0x40, 0x60, 0x20);
    EXPECT_GE(deskPixels, 2 * 160 * 120 * 9 / 10);
  });
}
