#include "client/mainwnd/MainRoomEx.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/core/ImageUpload.h"
#include "client/core/NuqWindow.h"
#include "client/core/RoomRecord.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "client/mainwnd/HostRoomMessage.h"
#include "client/mainwnd/MenuWnd.h"
#include "libs/avatars/DownVisagio.h"
#include "libs/avatars/tests/BmpBytes.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/core/Tick.h"
#include "platform/ui/AnimatedRects.h"
#include "platform/ui/LastInput.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

using testing_support::WaitFor;

namespace {

// Stands for the application's main window: counts the session's ends.
class Sink : public CWnd {
 public:
  Sink() {
    OnMessage(WM_IM_CLOSESESSION, [this](WPARAM, LPARAM) -> LRESULT {
      ++ends;
      return 0;
    });
  }
  int ends = 0;
};

struct HostMessage {
  UINT type;
  long p1;
};

// The main window with the work of other areas recorded instead of done.
class RecordingRoom : public CMainRoomEx {
 public:
  RecordingRoom() {
    OnMessage(WM_SPLITBAR_MOVED, [this](WPARAM, LPARAM at) {
      splitDrops.push_back(static_cast<short>(LOWORD(at)));
      return LRESULT(0);
    });
  }
  void BroadcastHostMessage(UINT type, long p1, long, long) override { host.push_back({type, p1}); }
  void StartGameHall(int roomType) override { lobbies.push_back(roomType); }
  void OpenRoomConnection(DWORD roomId, int) override { reconnects.push_back(roomId); }
  void CheckForUpdate(int visible) override { updates.push_back(visible); }
  void OnStatusCommand(int status) override { statuses.push_back(status); }
  void OnStatusOffline() override { statuses.push_back(1); }
  LRESULT OnGameInvite(WPARAM, LPARAM lParam) override {
    char* text = reinterpret_cast<char*>(lParam);
    invites.emplace_back(text, std::strlen(text) + 1);
    delete[] text;
    return 0;
  }
  std::string ContactMenuPluginClass(size_t index) override {
    return index < classes.size() ? classes[index] : std::string();
  }
  void RunContactMenuPlugin(size_t index, DWORD uin) override { pluginRuns.push_back({index, uin}); }
  using CMainRoomEx::RequestOwnFace;

  bool Broadcast(UINT type) const {
    for (const HostMessage& m : host) {
      if (m.type == type) return true;
    }
    return false;
  }

  std::vector<HostMessage> host;
  std::vector<int> lobbies;
  std::vector<DWORD> reconnects;
  std::vector<int> updates;
  std::vector<int> statuses;
  std::vector<std::string> invites;
  std::vector<std::string> classes;
  std::vector<std::pair<size_t, DWORD>> pluginRuns;
  std::vector<int> splitDrops;  // x of each split-bar drop

  // From now on the room documents the window sends itself are recorded,
  // not handed to the plug-ins.
  void RecordRoomDocuments() {
    OnMessage(WM_IM_ROOMXML, [this](WPARAM, LPARAM l) -> LRESULT {
      roomDocs.push_back(reinterpret_cast<HostRoomMessage*>(l)->GetDoc());
      return 0;
    });
  }
  std::vector<std::string> roomDocs;
};

// A window of a contact registered with the link; counts its closing.
struct ContactWindow : NuqWindow {
  explicit ContactWindow(DWORD uin, int* closed) : NuqWindow(0, uin), closed(closed) {}
  ~ContactWindow() override { ++*closed; }
  // Made with new: goes with its contact, as a message window closes.
  void onUserGone() override { delete this; }
  int* closed;
};

class MainRoomTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    StartWorld(nullptr);
    LoadSkinAndResources();
    app_ = std::make_unique<CTalvoApp>();
    app_->m_strDataRoot = root_ + "\\";
    ASSERT_TRUE(sink_.CreateEx(0, nullptr, "sink", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    app_->m_pMainWnd = &sink_;
  }
  void TearDown() override {
    if (room_) {
      room_->DestroyWindow();
      room_.reset();
    }
    host_.DestroyWindow();
    app_->m_pMainWnd = nullptr;
    sink_.DestroyWindow();
    app_.reset();
    TalvoFixture::TearDown();
  }

  // The recording main window on a top window, `cx` x `cy`.
  RecordingRoom& OpenRoom(int cx = 700, int cy = 520) {
    EXPECT_TRUE(host_.CreateEx(0, nullptr, "host", WS_OVERLAPPED, CRect(0, 0, cx, cy), nullptr, 0));
    host_.ShowWindow(SW_SHOW);
    room_ = std::make_unique<RecordingRoom>();
    EXPECT_TRUE(room_->Create(IDD_MAINROOM, &host_));
    room_->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER);
    room_->ShowWindow(SW_SHOW);
    return *room_;
  }

  // A signed-in account's folders and records: folders "我的好友",
  // "同学", "陌生人", "黑名单" and one contact in each of the first,
  // strangers and blacklist folders.
  void FillContacts(RecordingRoom& room) {
    const std::string folder = root_ + "/10001/";
    std::filesystem::create_directories(folder);
    SetDataFolder(folder.c_str());
    room.ownUser.uin = 10001;
    IMCtrl& list = room.m_ContactList;
    for (const char* name : {"我的好友", "同学", "陌生人", "黑名单"}) list.AddFolder(name);
    const struct {
      DWORD uin;
      int folder;
      DWORD kind;
    } people[] = {{20001, 0, CONTACT_FRIEND}, {20002, 2, CONTACT_STRANGER}, {20003, 3, CONTACT_BLACKLIST}};
    for (const auto& p : people) {
      auto* c = new NuqContact;
      c->uin = p.uin;
      c->nickname = std::to_string(p.uin);
      c->status = STATUS_ONLINE;
      c->listKind = p.kind;
      room.contacts.push_back(c);
      ASSERT_TRUE(SaveContactRecord(*c));
      list.InsertContact(p.folder, c);
    }
  }

  // A right click on a contact of the open folder or on a folder's bar, its
  // menu answered with `command`; empty once done, else why it could not be.
  static std::string RightClickItem(plat::ui::RecordingAnswerer& answers, IMCtrl& list, int index, UINT command) {
    const CRect r = list.GetItemRect(index);
    answers.QueueMenuCommand(command);
    return plat::ui::UserClick(&list, r.CenterPoint().x, r.top + 12, true);
  }
  static std::string RightClickFolder(plat::ui::RecordingAnswerer& answers, IMCtrl& list, int folder, UINT command) {
    const CRect r = list.GetFolderRect(folder);
    answers.QueueMenuCommand(command);
    return plat::ui::UserClick(&list, r.CenterPoint().x, r.CenterPoint().y, true);
  }

  static bool InFolder(IMCtrl& list, DWORD uin, int* folder) {
    int index = 0;
    return list.FindContact(uin, *folder, index);
  }
  static bool Stored(DWORD uin) {
    RecordList<NuqContact> stored;
    LoadContactRecords(stored);
    for (const auto& c : stored) {
      if (c && c->uin == uin) return true;
    }
    return false;
  }

  // The command ids of a recorded menu's lines (0 for a separator).
  static std::vector<UINT> Ids(const plat::ui::MenuRequest& m) {
    std::vector<UINT> ids;
    for (const plat::ui::MenuEntry& e : m.entries) ids.push_back((e.flags & MF_SEPARATOR) ? 0 : e.id);
    return ids;
  }

  std::unique_ptr<CTalvoApp> app_;
  Sink sink_;
  CWnd host_;
  std::unique_ptr<RecordingRoom> room_;
};

// ---------------------------------------------------------------- the window

TEST_F(MainRoomTest, TheFrameCreatesTheWindowWithItsChildrenAndSkin) {
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([](CDialog* d) { EXPECT_EQ("", plat::ui::UserClickItem(d, IDCANCEL)); });
  auto frame = std::make_unique<CIMPlaceDlg>();
  ASSERT_TRUE(frame->Create(IDD_IMPLACE));
  ASSERT_TRUE(WaitFor([&] { return sink_.ends == 1; }, 10000));
  CMainRoomEx* room = frame->MainRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room, g_pMainRoom);
  for (UINT id : {1001u, 1012u, 1013u, 961u, 1192u, 1130u, 1197u, 1063u, 1266u, 1004u, 1083u, 969u, 1270u, 1006u,
                  1322u, 1361u, 1365u}) {
    EXPECT_NE(room->GetDlgItem(id), nullptr) << id;
  }
  // The frame hides itself until a log-in succeeds: show it to see.
  frame->ShowWindow(SW_RESTORE);
  frame->MoveWindow(CRect(0, 0, 320, 640));
  for (UINT id : {1270u, 1006u, 1322u, 1361u, 1365u, 1192u, 1012u, 1013u}) {
    EXPECT_FALSE(room->GetDlgItem(id)->IsWindowVisible()) << id;
  }
  EXPECT_TRUE(room->GetDlgItem(1001)->IsWindowVisible());
  CString title;
  room->GetWindowText(title);
  EXPECT_EQ("Talvo", title.str());
  EXPECT_EQ(1, room->m_CurrentTab);

  CRect client;
  ASSERT_TRUE(WaitFor([&] {
    room->GetClientRect(&client);
    return room->IsWindowVisible() && client.Width() > 0;
  }, 5000));
  const QImage image = plat::ui::RenderToImage(room);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(testing_support::ArtefactPath("mainwnd", "mainroom.png")));
  EXPECT_EQ(client.Width(), image.width());
  EXPECT_EQ(client.Height(), image.height());

  // The list frame's corner and the bottom strip show the skin's pixels.
  CIMImage& frameImage = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_FRAME];
  CIMImage& owner = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_PLACE_OWNER_BAR];
  CIMImage& strip = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_PLACE_VIEW_BOTTOM];
  auto near = [](QRgb got, COLORREF want) {
    return std::abs(qRed(got) - static_cast<int>(GetRValue(want))) <= 24 &&
           std::abs(qGreen(got) - static_cast<int>(GetGValue(want))) <= 24 &&
           std::abs(qBlue(got) - static_cast<int>(GetBValue(want))) <= 24;
  };
  EXPECT_TRUE(near(image.pixel(1, owner.GetHeight() + 3), frameImage.GetPixel(1, 1)));
  const int x = client.Width() - 3;
  const int y = client.Height() - 3;
  const int sx = x * strip.GetWidth() / client.Width();
  const int sy = (y - (client.Height() - 61)) * strip.GetHeight() / 61;
  EXPECT_TRUE(near(image.pixel(x, y), strip.GetPixel(sx, sy)));

  // The tabs stand above the list, not under it.
  CRect tab, list;
  room->m_ContactsTab.GetWindowRect(&tab);
  room->m_ContactList.GetWindowRect(&list);
  EXPECT_GT(tab.Height(), 0);
  EXPECT_LE(tab.bottom, list.top);

  // The status button at the panel's top right is drawn over the own-user
  // panel, not under it: hiding it changes most of its rectangle.
  CWnd* status = room->GetDlgItem(969);
  ASSERT_TRUE(status->IsWindowVisible());
  CRect button;
  status->GetWindowRect(&button);
  room->ScreenToClient(&button);
  ASSERT_GT(button.Width() * button.Height(), 0);
  EXPECT_TRUE(CRect(client).PtInRect(button.TopLeft()));
  EXPECT_TRUE(CRect(client).PtInRect(CPoint(button.right - 1, button.bottom - 1)));
  status->ShowWindow(SW_HIDE);
  const QImage without = plat::ui::RenderToImage(room);
  status->ShowWindow(SW_SHOW);
  without.save(QString::fromStdString(testing_support::ArtefactPath("mainwnd", "mainroom-no-status.png")));
  int changed = 0;
  for (int y = button.top; y < button.bottom; ++y)
    for (int x = button.left; x < button.right; ++x) changed += image.pixel(x, y) != without.pixel(x, y);
  EXPECT_GT(changed, button.Width() * button.Height() / 4) << changed;
  // A person's click on it opens the status menu.
  const size_t menus = answers.Menus().size();
  EXPECT_EQ("", plat::ui::UserClickItem(room, 969));
  EXPECT_EQ(menus + 1, answers.Menus().size());
}

// Each picture button of the window carries a mark of its own: no two of
// them look alike where the mark stands, at the middle of the button.
TEST_F(MainRoomTest, ThePictureButtonsAreToldApartByTheirMarks) {
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([](CDialog* d) { EXPECT_EQ("", plat::ui::UserClickItem(d, IDCANCEL)); });
  auto frame = std::make_unique<CIMPlaceDlg>();
  ASSERT_TRUE(frame->Create(IDD_IMPLACE));
  ASSERT_TRUE(WaitFor([&] { return sink_.ends == 1; }, 10000));
  CMainRoomEx* room = frame->MainRoom();
  ASSERT_NE(room, nullptr);
  frame->ShowWindow(SW_RESTORE);
  frame->MoveWindow(CRect(0, 0, 320, 640));
  ASSERT_TRUE(WaitFor([&] { return room->IsWindowVisible(); }, 5000));
  // The video-room lobby's button shows under the rooms tab.
  ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_MAIN_TAB_ROOMS));
  ASSERT_TRUE(WaitFor([&] { return room->GetDlgItem(IDC_MAIN_ROOM_LOBBY)->IsWindowVisible(); }, 5000));
  const QImage image = plat::ui::RenderToImage(room);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(testing_support::ArtefactPath("mainwnd", "mainroom-marks.png")));

  const UINT ids[] = {IDC_MAIN_MENU,       IDC_MAIN_FIND, IDC_MAIN_TAB_CONTACTS, IDC_MAIN_TAB_ROOMS,
                      IDC_MAIN_TAB_GAMES, IDC_MAIN_1083, IDC_MAIN_STATUS,       IDC_MAIN_ROOM_LOBBY};
  // The middle 12 x 12 of each button, where its mark is drawn. Each button
  // is rendered by itself: the message button lies under the room list.
  constexpr int kSide = 12;
  std::vector<QImage> middles;
  for (UINT id : ids) {
    CWnd* button = room->GetDlgItem(static_cast<int>(id));
    ASSERT_TRUE(button && button->IsWindowVisible()) << id;
    const QImage face = plat::ui::RenderToImage(button);
    ASSERT_GE(face.width(), kSide) << id;
    ASSERT_GE(face.height(), kSide) << id;
    face.save(QString::fromStdString(testing_support::ArtefactPath("mainwnd", "button-" + std::to_string(id) + ".png")));
    middles.push_back(face.copy((face.width() - kSide) / 2, (face.height() - kSide) / 2, kSide, kSide));
  }
  // Dark ink against a light face: the three channels differ by over 150.
  auto clearlyDifferent = [](const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 150;
      }
    return n;
  };
  for (size_t i = 0; i < middles.size(); ++i) {
    for (size_t j = i + 1; j < middles.size(); ++j) {
      const int n = clearlyDifferent(middles[i], middles[j]);
      EXPECT_GE(n, kSide * kSide / 10) << ids[i] << " and " << ids[j] << ": " << n;
    }
  }
}

TEST_F(MainRoomTest, TheSplitBarFollowsTheWidth) {
  const struct {
    int cx;
    int x;
  } cases[] = {{700, 250}, {1400, 392}, {875, 250}, {1000, 277}};
  for (const auto& c : cases) EXPECT_EQ(c.x, CMainRoomEx::SplitBarX(c.cx)) << c.cx;

  RecordingRoom& room = OpenRoom(1400, 600);
  CRect client;
  room.GetClientRect(&client);
  ASSERT_EQ(1400, client.Width());
  CRect bar;
  room.m_SplitBar.GetWindowRect(&bar);
  room.ScreenToClient(&bar);
  EXPECT_EQ(392, bar.left);
  EXPECT_EQ(60, bar.top);

  // Dragged past either end, the bar stops at 250 and at the width less 200.
  auto mouse = [&](UINT msg, int x, int y) {
    CPoint p(x, y);
    room.ClientToScreen(&p);
    room.m_SplitBar.ScreenToClient(&p);
    room.m_SplitBar.SendMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                                MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  };
  for (int to : {10, 1390}) {
    mouse(WM_LBUTTONDOWN, 393, 300);
    mouse(WM_MOUSEMOVE, to, 300);
    mouse(WM_LBUTTONUP, to, 300);
  }
  EXPECT_EQ(room.splitDrops, (std::vector<int>{250, 1200}));
}

TEST_F(MainRoomTest, EnterIsSwallowedAndTheGameTabStartsTheLobbyOnce) {
  RecordingRoom& room = OpenRoom();
  // Enter on the focused game tab presses nothing and leaves the window up;
  // the space bar, which the buttons take, reaches the tab and presses it.
  CWnd* games = room.GetDlgItem(IDC_MAIN_TAB_GAMES);
  ASSERT_EQ("", plat::ui::UserFocus(&room, IDC_MAIN_TAB_GAMES));
  ASSERT_EQ("", plat::ui::UserKey(games, "{Return}"));
  EXPECT_TRUE(room.lobbies.empty());
  EXPECT_EQ(1, room.m_CurrentTab);
  EXPECT_TRUE(room.IsWindowVisible());
  ASSERT_EQ("", plat::ui::UserKey(games, "{Space}"));
  EXPECT_EQ(std::vector<int>{1}, room.lobbies);

  // Clicked again, the tab starts no second lobby.
  ASSERT_EQ("", plat::ui::UserClickItem(&room, IDC_MAIN_TAB_GAMES));
  EXPECT_EQ(std::vector<int>{1}, room.lobbies);
  EXPECT_EQ(3, room.m_CurrentTab);
  EXPECT_TRUE(room.m_GameList.IsWindowVisible());
  EXPECT_FALSE(room.m_ContactList.IsWindowVisible());
  EXPECT_TRUE(room.GetDlgItem(IDC_MAIN_GAME_LOBBY)->IsWindowVisible());
  EXPECT_FALSE(room.GetDlgItem(IDC_MAIN_ROOM_LOBBY)->IsWindowVisible());
  ASSERT_EQ("", plat::ui::UserClickItem(&room, IDC_MAIN_TAB_ROOMS));
  EXPECT_TRUE(room.GetDlgItem(IDC_MAIN_ROOM_LOBBY)->IsWindowVisible());
  EXPECT_FALSE(room.GetDlgItem(IDC_MAIN_GAME_LOBBY)->IsWindowVisible());
  EXPECT_EQ(1u, room.lobbies.size());
}

// ---------------------------------------------------------------- timers

TEST_F(MainRoomTest, TimersDoTheirWork) {
  RecordingRoom& room = OpenRoom();

  // The reconnection timer does nothing while online and keeps running.
  room.ownUser.status = STATUS_ONLINE;
  room.SetTimer(TIMER_RECONNECT, RECONNECT_TIMER_MS, nullptr);
  room.SendMessage(WM_TIMER, TIMER_RECONNECT, 0);
  EXPECT_FALSE(room.KillTimer(TIMER_RESEND));
  EXPECT_TRUE(room.KillTimer(TIMER_RECONNECT));

  // A room's reconnection: killed, the room's connection opened again.
  const UINT_PTR roomTimer = CMainRoomEx::RoomReconnectTimer(5);
  EXPECT_EQ(2005u, roomTimer);
  room.SetTimer(roomTimer, ROOM_RECONNECT_MS, nullptr);
  room.SendMessage(WM_TIMER, roomTimer, 0);
  EXPECT_EQ(std::vector<DWORD>{5}, room.reconnects);
  EXPECT_FALSE(room.KillTimer(roomTimer));
  // No room id wraps onto the window's own timers.
  EXPECT_EQ(2000ull + 0xFFFFFFFFull, CMainRoomEx::RoomReconnectTimer(0xFFFFFFFF));

  // The invitation gate opens again.
  room.m_bInviteAllowed = 0;
  room.SetTimer(TIMER_INVITE_GATE, INVITE_GATE_MS, nullptr);
  room.SendMessage(WM_TIMER, TIMER_INVITE_GATE, 0);
  EXPECT_EQ(1, room.m_bInviteAllowed);
  EXPECT_FALSE(room.KillTimer(TIMER_INVITE_GATE));

  // The silent update check runs once: the initialisation armed it.
  room.SendMessage(WM_TIMER, TIMER_UPDATE_CHECK, 0);
  EXPECT_EQ(std::vector<int>{0}, room.updates);
  EXPECT_FALSE(room.KillTimer(TIMER_UPDATE_CHECK));
}

TEST_F(MainRoomTest, AutomaticAwayActsOnIdleTime) {
  RecordingRoom& room = OpenRoom();
  room.options.idleMinutes = 0;
  const struct {
    DWORD kind;
    BYTE armed;
    DWORD flags;
    std::vector<int> statuses;
  } cases[] = {
      {1, 1, OF_IDLE_STATUS, {1}},
      {2, 1, OF_IDLE_STATUS, {2}},
      {3, 1, OF_IDLE_STATUS, {3}},
      {5, 1, OF_IDLE_STATUS, {}},
      {2, 0, OF_IDLE_STATUS, {}},  // after "隐身", "离线" or "无回复消息"
      {2, 1, 0, {}},               // automatic away not chosen
  };
  for (const auto& c : cases) {
    room.statuses.clear();
    room.ownUser.status = STATUS_ONLINE;
    room.options.idleStatus = c.kind;
    room.options.flags = c.flags;
    room.m_bAutoAwayArmed = c.armed;
    plat::ui::SetLastInputTickForTest(GetTickCount() - 1);
    room.SendMessage(WM_TIMER, TIMER_AUTO_AWAY, 0);
    EXPECT_EQ(c.statuses, room.statuses) << c.kind << " " << int(c.armed);
  }

  // Back to online with fresh input while away.
  room.statuses.clear();
  room.options.flags = OF_IDLE_STATUS | OF_CANCEL_AWAY_ON_INPUT;
  room.options.idleMinutes = 5;
  room.m_bAutoAwayArmed = 1;
  room.ownUser.status = STATUS_AWAY;
  const size_t queued = room.session->getSendQueue().size();
  plat::ui::SetLastInputTickForTest(GetTickCount());
  room.SendMessage(WM_TIMER, TIMER_AUTO_AWAY, 0);
  plat::ui::SetLastInputTickForTest(std::nullopt);
  EXPECT_EQ(STATUS_ONLINE, room.ownUser.status);
  EXPECT_EQ(queued + 1, room.session->getSendQueue().size());
  EXPECT_TRUE(room.statuses.empty());
}

// ---------------------------------------------------------------- messages

TEST_F(MainRoomTest, CopiedDataBecomesAGameInviteEndingInZero) {
  RecordingRoom& room = OpenRoom();
  char data[] = {'<', 'M', 'S', 'G', '>'};
  COPYDATASTRUCT cds{};
  cds.cbData = sizeof data;
  cds.lpData = data;
  room.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  COPYDATASTRUCT empty{};
  room.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty));
  // A marker after both: once it arrives, everything posted before it has.
  bool marker = false;
  room.PostMessage(WM_IM_GAMEINVITE, 0, reinterpret_cast<LPARAM>(new char[2]{'!', '\0'}));
  ASSERT_TRUE(WaitFor([&] {
    marker = !room.invites.empty() && room.invites.back() == std::string("!", 2);
    return marker;
  }, 5000));
  ASSERT_EQ(2u, room.invites.size());
  EXPECT_EQ(std::string("<MSG>\0", 6), room.invites[0]);
}

TEST_F(MainRoomTest, TheToolTipTellsTheOnlineCount) {
  EXPECT_EQ("1234 人在线", CMainRoomEx::ToolTipTextFor(1234).str());
  const std::string name = CMainRoomEx::ToolTipTextFor(0).str();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(std::string::npos, name.find('.'));
  EXPECT_EQ(std::string::npos, name.find("人在线"));
}

TEST_F(MainRoomTest, AGuestsProfileEditHidesTheReminder) {
  RecordingRoom& room = OpenRoom();
  app_->SetLoginMode(1);
  room.GetDlgItem(IDC_MAIN_EDIT_PROFILE)->ShowWindow(SW_SHOW);
  room.SetTimer(TIMER_TIP, TIP_TIMER_MS, nullptr);
  room.SendMessage(WM_IM_REFRESHOWNER, 0, 1);
  EXPECT_FALSE(room.GetDlgItem(IDC_MAIN_EDIT_PROFILE)->IsWindowVisible());
  EXPECT_EQ(0, app_->GetLoginMode());
  EXPECT_FALSE(room.KillTimer(TIMER_TIP));
}

// Left from the main menu's exit picture or from the status menu's exit line.
TEST_F(MainRoomTest, ExitEndsTheSessionAfterClearingIt) {
  for (const bool fromStatusMenu : {false, true}) {
    SCOPED_TRACE(fromStatusMenu ? "status menu" : "main menu");
    RecordingRoom& room = OpenRoom();
    room.ownUser.status = STATUS_ONLINE;
    plat::ui::RecordingAnswerer answers;
    if (fromStatusMenu) {
      answers.QueueMenuCommand(ID_APP_EXIT);
      ASSERT_EQ("", plat::ui::UserClickItem(&room, IDC_MAIN_STATUS));
      // The exit line closes the status menu; its command comes posted.
      ASSERT_EQ(1u, answers.Menus().size());
      ASSERT_FALSE(answers.Menus()[0].entries.empty());
      EXPECT_EQ(ID_APP_EXIT, answers.Menus()[0].entries.back().id);
      EXPECT_EQ(0, answers.Menus()[0].entries.back().depth);
    } else {
      ASSERT_EQ("", plat::ui::UserClickItem(&room, IDC_MAIN_MENU));
      CMenuWnd* menu = room.MenuWnd();
      ASSERT_NE(nullptr, menu);
      ASSERT_TRUE(menu->IsWindowVisible());
      ASSERT_EQ("", plat::ui::UserClickItem(menu, 1505));
      EXPECT_FALSE(menu->IsWindowVisible());
    }
    EXPECT_TRUE(WaitFor([&] { return sink_.ends == 1; }, 5000));
    EXPECT_TRUE(room.Broadcast(HOSTMSG_SESSION_CLEARED));
    EXPECT_EQ(STATUS_OFFLINE, room.ownUser.status);
    // A fresh window and count for the next way out.
    room_->DestroyWindow();
    room_.reset();
    host_.DestroyWindow();
    sink_.ends = 0;
  }
}

// ---------------------------------------------------------------- commands on the contact list

TEST_F(MainRoomTest, DeletingAFolderThatHoldsContactsIsRefused) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  // A friend in the second folder (the first offers no deleting at all).
  auto* friendOf = new NuqContact;
  friendOf->uin = 20004;
  friendOf->nickname = "20004";
  friendOf->status = STATUS_ONLINE;
  friendOf->listKind = CONTACT_FRIEND;
  room.contacts.push_back(friendOf);
  ASSERT_TRUE(SaveContactRecord(*friendOf));
  room.m_ContactList.InsertContact(1, friendOf);
  plat::ui::RecordingAnswerer answers;
  ASSERT_EQ("", RightClickFolder(answers, room.m_ContactList, 1, ID_LIST_DELETE));
  ASSERT_TRUE(WaitFor([&] { return !answers.MessageBoxes().empty(); }, 5000));
  ASSERT_EQ(1u, answers.MessageBoxes().size());
  EXPECT_EQ("在删除好友之前请先清空里面的好友", answers.MessageBoxes()[0].text.str());
  EXPECT_EQ("提示", answers.MessageBoxes()[0].caption.str());
  EXPECT_EQ(4, room.m_ContactList.GetFolderCount());

  // Emptied, the folder goes, and the layout is saved.
  room.m_ContactList.RemoveContact(20004);
  ASSERT_EQ("", RightClickFolder(answers, room.m_ContactList, 1, ID_LIST_DELETE));
  ASSERT_TRUE(WaitFor([&] { return room.m_ContactList.GetFolderCount() == 3; }, 5000));
  IMCtrl reread;
  EXPECT_TRUE(LoadListLayoutRecord(reread));
}

TEST_F(MainRoomTest, DeletingAStrangerClosesItsWindowsFirst) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  int closed = 0;
  new ContactWindow(20002, &closed);
  NuqContact* stranger = room.findContact(20002, 0xFFFFFFFF);
  ASSERT_NE(stranger, nullptr);
  room.m_pSelectedContact = stranger;
  room.m_ContactList.SetSelFolder(2);
  plat::ui::RecordingAnswerer answers;
  ASSERT_EQ("", RightClickItem(answers, room.m_ContactList, 0, ID_LIST_DELETE));
  EXPECT_EQ(OutBarCtrl::Code(OutBarCtrl::kItem, 0), room.m_ContactList.GetHotCode());
  ASSERT_TRUE(WaitFor([&] { return closed == 1; }, 5000));
  EXPECT_EQ(nullptr, room.m_pSelectedContact);
  EXPECT_EQ(nullptr, room.findContact(20002, 0xFFFFFFFF));
  int folder = 0;
  EXPECT_FALSE(InFolder(room.m_ContactList, 20002, &folder));
  EXPECT_FALSE(Stored(20002));
  EXPECT_TRUE(Stored(20001));
  IMCtrl reread;
  EXPECT_TRUE(LoadListLayoutRecord(reread));
}

TEST_F(MainRoomTest, OnlineOnlyFlipsAndIsStoredAsOptionBitSix) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  plat::ui::RecordingAnswerer answers;
  for (bool expected : {true, false}) {
    ASSERT_EQ("", RightClickFolder(answers, room.m_ContactList, 0, ID_LIST_ONLINE_ONLY));
    ASSERT_TRUE(WaitFor([&] { return (room.m_ContactList.m_bOnlineOnly != 0) == expected; }, 5000));
    NuqOption stored;
    ASSERT_TRUE(LoadOptionRecord(stored));
    EXPECT_EQ(expected, (stored.flags & (1u << 6)) != 0);
  }
}

TEST_F(MainRoomTest, SmallAndLargeIconsSaveTheLayoutAndTellThePlugins) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  plat::ui::RecordingAnswerer answers;
  ASSERT_EQ("", RightClickFolder(answers, room.m_ContactList, 0, ID_SMALL_ICONS));
  ASSERT_TRUE(WaitFor([&] { return room.m_ContactList.m_bLargeIcon == 0; }, 5000));
  EXPECT_TRUE(room.Broadcast(HOSTMSG_SMALL_ICONS));
  ASSERT_EQ("", RightClickFolder(answers, room.m_ContactList, 0, ID_LARGE_ICONS));
  ASSERT_TRUE(WaitFor([&] { return room.m_ContactList.m_bLargeIcon == 1; }, 5000));
  EXPECT_TRUE(room.Broadcast(HOSTMSG_LARGE_ICONS));
  IMCtrl reread;
  EXPECT_TRUE(LoadListLayoutRecord(reread));
}

// ---------------------------------------------------------------- the list listener

TEST_F(MainRoomTest, AStrangerDroppedOnAFriendFolderIsOfferedAsFriend) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  std::vector<DWORD> offered;
  room.Openers().addFriend = [&](NuqContact* c, CWnd*) { offered.push_back(c->uin); };
  room.m_ContactList.SetSelFolder(2);
  room.OnItemDropped(0, 0, 0, 0, 0);
  EXPECT_EQ(std::vector<DWORD>{20002}, offered);
  EXPECT_EQ(CONTACT_FRIEND, room.findContact(20002, 0xFFFFFFFF)->listKind);
}

TEST_F(MainRoomTest, AFriendDroppedOnTheStrangersIsAskedFor) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  std::vector<DWORD> asked;
  room.Openers().deleteFriend = [&](DWORD uin, CWnd*) -> INT_PTR {
    asked.push_back(uin);
    return IDOK;
  };
  int folder = -1;
  {
    // No: nothing changes, and the delete dialog never opens.
    plat::ui::RecordingAnswerer answers;
    answers.QueueAnswer(IDNO);
    room.m_ContactList.SetSelFolder(0);
    room.OnItemDropped(0, 2, 0, 0, 0);
    ASSERT_EQ(1u, answers.MessageBoxes().size());
    EXPECT_EQ("您确认把20001从好友名单中删除吗？", answers.MessageBoxes()[0].text.str());
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(InFolder(room.m_ContactList, 20001, &folder));
    EXPECT_EQ(0, folder);
  }
  plat::ui::RecordingAnswerer answers;
  answers.QueueAnswer(IDYES);
  room.OnItemDropped(0, 2, 0, 0, 0);
  EXPECT_EQ(std::vector<DWORD>{20001}, asked);
  ASSERT_TRUE(InFolder(room.m_ContactList, 20001, &folder));
  EXPECT_EQ(2, folder);
  EXPECT_EQ(CONTACT_STRANGER, room.findContact(20001, 0xFFFFFFFF)->listKind);
  EXPECT_FALSE(Stored(20001));
}

TEST_F(MainRoomTest, RemovingAFriendForGoodTellsThePlugins) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  int closed = 0;
  new ContactWindow(20001, &closed);
  room.Openers().deleteFriend = [](DWORD, CWnd*) -> INT_PTR { return IDOK; };
  plat::ui::RecordingAnswerer answers;
  answers.QueueAnswer(IDYES);
  room.m_ContactList.SetSelFolder(0);
  ASSERT_EQ("", RightClickItem(answers, room.m_ContactList, 0, ID_LIST_DELETE));
  ASSERT_TRUE(WaitFor([&] { return closed == 1; }, 5000));
  ASSERT_FALSE(room.host.empty());
  EXPECT_EQ(HOSTMSG_FRIEND_DELETED, room.host.back().type);
  EXPECT_EQ(20001, room.host.back().p1);
  EXPECT_EQ(nullptr, room.findContact(20001, 0xFFFFFFFF));
  EXPECT_FALSE(Stored(20001));
}

TEST_F(MainRoomTest, ADropBetweenFriendFoldersMovesAndSaves) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  plat::ui::RecordingAnswerer answers;
  room.m_ContactList.SetSelFolder(0);
  room.OnItemDropped(0, 1, 0, 0, 0);
  EXPECT_TRUE(answers.MessageBoxes().empty());
  int folder = -1;
  ASSERT_TRUE(InFolder(room.m_ContactList, 20001, &folder));
  EXPECT_EQ(1, folder);
  IMCtrl reread;
  EXPECT_TRUE(LoadListLayoutRecord(reread));
}

TEST_F(MainRoomTest, RenamingAnItemSavesTheNicknameAndHoverTellsThePlugins) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  room.m_ContactList.SetSelFolder(0);
  room.OnRenamed(OutBarCtrl::kItem, 0, "老王");
  RecordList<NuqContact> stored;
  LoadContactRecords(stored);
  bool renamed = false;
  for (const auto& c : stored) renamed = renamed || (c && c->uin == 20001 && c->nickname == "老王");
  EXPECT_TRUE(renamed);

  room.OnItemHover(0);
  ASSERT_FALSE(room.host.empty());
  EXPECT_EQ(HOSTMSG_CONTACT_HOVER, room.host.back().type);
  EXPECT_EQ(20001, room.host.back().p1);
}

TEST_F(MainRoomTest, AFolderChangePlaysTheListSound) {
  static std::vector<std::string> played;
  played.clear();
  NuqOption::SetSoundPlayer([](const std::string& file) { played.push_back(file); });
  RecordingRoom& room = OpenRoom();
  room.options.flags |= OF_SOUNDS;
  room.OnFolderChanging(0);
  NuqOption::SetSoundPlayer(nullptr);
  ASSERT_EQ(1u, played.size());
}

// Measures the owner-drawn lines of every menu it is asked to answer, as the
// shown menu would.
class MeasuringAnswerer : public plat::ui::RecordingAnswerer {
 public:
  UINT AnswerPopupMenu(const plat::ui::MenuRequest& request) override {
    for (const plat::ui::MenuEntry& e : request.entries) {
      if (!(e.flags & MF_OWNERDRAW) || (e.flags & MF_SEPARATOR) || e.id == 0) continue;
      MEASUREITEMSTRUCT mis{};
      mis.CtlType = ODT_MENU;
      mis.itemID = e.id;
      mis.itemData = e.data;
      ::SendMessage(request.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      heights.push_back(mis.itemHeight);
    }
    return RecordingAnswerer::AnswerPopupMenu(request);
  }
  std::vector<UINT> heights;
};

TEST_F(MainRoomTest, ClickMenusHoldTheirItemsPerFolderKind) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  {
    // The contact menu's lines are 25 pixels high.
    MeasuringAnswerer answers;
    room.m_ContactList.SetSelFolder(0);
    room.OnItemClick(0);
    EXPECT_EQ(answers.heights, (std::vector<UINT>{25, 25}));
  }
  const struct {
    int folder;
    std::vector<UINT> ids;
  } cases[] = {
      {0, {ID_OPEN_MESSAGES, 0, ID_VIEW_PROFILE}},
      {2, {ID_OPEN_MESSAGES, 0, ID_ADD_FRIEND, ID_VIEW_PROFILE}},
      {3, {ID_VIEW_PROFILE}},
  };
  for (const auto& c : cases) {
    plat::ui::RecordingAnswerer answers;
    room.m_ContactList.SetSelFolder(c.folder);
    room.OnItemClick(0);
    ASSERT_EQ(1u, answers.Menus().size()) << c.folder;
    EXPECT_EQ(c.ids, Ids(answers.Menus()[0])) << c.folder;
    EXPECT_NE(nullptr, room.m_pSelectedContact);
    EXPECT_EQ(room.m_pSelectedContact->uin, room.m_ContactMenuUin);
  }
}

TEST_F(MainRoomTest, RightClickMenusHoldTheirItems) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  const std::vector<UINT> common = {ID_SMALL_ICONS, ID_LARGE_ICONS, ID_ADD_FOLDER, 0, ID_LIST_ONLINE_ONLY};
  auto with = [&](std::vector<UINT> more) {
    std::vector<UINT> all = common;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const struct {
    int kind;
    int index;
    std::vector<UINT> ids;
  } cases[] = {
      {OutBarCtrl::kItem, 0, with({0, ID_LIST_DELETE, ID_LIST_RENAME})},
      {OutBarCtrl::kFolder, 1, with({0, ID_LIST_DELETE, ID_LIST_RENAME})},
      {OutBarCtrl::kFolder, 0, common},
      {OutBarCtrl::kFolder, 2, common},
  };
  room.m_ContactList.SetSelFolder(0);
  for (const auto& c : cases) {
    plat::ui::RecordingAnswerer answers;
    room.OnRightClick(c.kind, c.index);
    ASSERT_EQ(1u, answers.Menus().size());
    EXPECT_EQ(c.ids, Ids(answers.Menus()[0])) << c.kind << " " << c.index;
    // Large icons shown: "小图标" can be chosen, "大图标" cannot.
    bool small = false;
    bool large = false;
    const std::vector<plat::ui::MenuRequest> menus = answers.Menus();
    for (const auto& [id, text] : menus[0].items) {
      small = small || id == ID_SMALL_ICONS;
      large = large || id == ID_LARGE_ICONS;
    }
    EXPECT_TRUE(small);
    EXPECT_FALSE(large);
  }
}

TEST_F(MainRoomTest, TheCallMenuOffersTheCallPlugin) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  room.classes = {kCallPluginClass, "CLASS_IM_DUETTOPLUGIN_1/10/2006/12:00:00", kMultiCallPluginClass, "OTHER"};
  room.m_ContactMenuPlugins.assign(4, nullptr);
  room.m_ContactMenuCaptions = {"视频聊天", "旧", "多人", "其他"};
  room.m_ContactList.SetSelFolder(0);
  {
    plat::ui::RecordingAnswerer answers;
    room.OnSubIconClick(0, 0);
    ASSERT_EQ(1u, answers.Menus().size());
    const std::vector<UINT> ids = {ID_CONTACT_MENU_FIRST, ID_CONTACT_MENU_FIRST + 2, 0, ID_AV_WIZARD};
    EXPECT_EQ(ids, Ids(answers.Menus()[0]));
  }
  room.OnSubIconDblClick(0, 0);
  const std::vector<std::pair<size_t, DWORD>> runs = {{0, 20001}};
  EXPECT_EQ(runs, room.pluginRuns);
}

}  // namespace

namespace {

std::vector<std::string> g_sounds;
void RecordSound(const std::string& file) { g_sounds.push_back(file); }

}  // namespace

// Presence from the server: status 3 is never taken for presence; only a
// change into online is announced.
TEST_F(MainRoomTest, PresenceSlotsIgnoreHiddenAndAnnounceOnlyComingOnline) {
  RecordingRoom& room = OpenRoom();
  FillContacts(room);
  room.options.flags |= OF_NOTIFY_ONLINE | OF_SOUNDS;
  room.options.soundFiles[SOUND_CONTACT_ONLINE] = "online.wav";
  g_sounds.clear();
  NuqOption::SetSoundPlayer(&RecordSound);

  // Someone unknown arriving hidden: not added, not announced.
  room.onUserOnline(20009, STATUS_INVISIBLE, 0x7F000001, 4000, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(room.findContact(20009, 0xFFFFFFFF), nullptr);

  NuqContact* friendOf = room.findContact(20001, 0xFFFFFFFF);
  ASSERT_NE(friendOf, nullptr);
  struct Step {
    DWORD status;
    DWORD after;
    size_t sounds;
  } steps[] = {
      {STATUS_AWAY, STATUS_AWAY, 0},          // online to away: quiet
      {STATUS_INVISIBLE, STATUS_AWAY, 0},     // hidden: ignored
      {STATUS_ONLINE, STATUS_ONLINE, 1},      // away to online: announced
      {STATUS_ONLINE, STATUS_ONLINE, 1},      // online again: nothing new
  };
  for (const Step& s : steps) {
    room.onStatusChanged(20001, s.status);
    EXPECT_EQ(friendOf->status, s.after) << s.status;
    EXPECT_EQ(g_sounds.size(), s.sounds) << s.status;
  }
  NuqOption::SetSoundPlayer(nullptr);
}

// A forced log-out tells the user, ends offline and leaves nothing running
// that would sign in again.
TEST_F(MainRoomTest, ForcedLogOutTellsAndStopsTheRetries) {
  plat::ui::RecordingAnswerer answers;
  RecordingRoom& room = OpenRoom();
  room.ownUser.status = STATUS_ONLINE;
  room.SetTimer(TIMER_RECONNECT, RECONNECT_TIMER_MS, nullptr);
  room.SetTimer(TIMER_AUTO_AWAY, AUTO_AWAY_MS, nullptr);
  room.onForceLogout("您的帐号在别处登录");
  EXPECT_EQ(room.ownUser.status, STATUS_OFFLINE);
  EXPECT_FALSE(room.KillTimer(TIMER_RECONNECT));
  EXPECT_FALSE(room.KillTimer(TIMER_AUTO_AWAY));
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.str(), "您的帐号在别处登录");
}

// The navigation child: the skin's strip repeated along its top and a raised
// frame, white above and left, black below and right.
TEST_F(MainRoomTest, TheNavigationChildTilesItsStripAndFramesItself) {
  RecordingRoom& room = OpenRoom();
  EXPECT_EQ(room.m_NavigationDlg.Owner(), &room);
  CIMImage& strip = CIMImageLink::m_NavigationResource.m_BackPic;
  ASSERT_GT(strip.GetWidth(), 0);
  ASSERT_TRUE(room.m_NavigationDlg.Create(&room));
  room.m_NavigationDlg.SetWindowPos(nullptr, 0, 0, 3 * strip.GetWidth() + 7, 60, SWP_NOZORDER);
  room.m_NavigationDlg.ShowWindow(SW_SHOW);
  const QImage image = plat::ui::RenderToImage(&room.m_NavigationDlg);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(testing_support::ArtefactPath("mainwnd", "navigation.png")));
  auto same = [](QRgb got, COLORREF want) {
    return qRed(got) == GetRValue(want) && qGreen(got) == GetGValue(want) && qBlue(got) == GetBValue(want);
  };
  const int w = strip.GetWidth();
  const int y = std::min(2, strip.GetHeight() - 1);
  for (int x : {3, w + 3, 2 * w + 3, 3 * w + 3}) {
    EXPECT_TRUE(same(image.pixel(x, y), strip.GetPixel(x % w, y))) << x;
  }
  EXPECT_TRUE(same(image.pixel(0, image.height() / 2), RGB(255, 255, 255)));
  EXPECT_TRUE(same(image.pixel(image.width() / 2, 0), RGB(255, 255, 255)));
  EXPECT_TRUE(same(image.pixel(image.width() - 1, image.height() / 2), RGB(0, 0, 0)));
  EXPECT_TRUE(same(image.pixel(image.width() / 2, image.height() - 1), RGB(0, 0, 0)));
  room.m_NavigationDlg.DestroyWindow();
}

// Hiding zooms the window into the bottom-right corner of the work area, the
// caption's height tall, then hides it and tells the plug-ins.
TEST_F(MainRoomTest, HidingZoomsIntoTheCornerOfTheWorkArea) {
  RecordingRoom& room = OpenRoom();
  const RECT screen{0, 0, 1280, 1024}, work{0, 0, 1280, 984};
  plat::ui::SetScreenForTests(&screen, &work);
  struct Call {
    int idAni;
    RECT from, to;
  };
  std::vector<Call> calls;
  plat::ui::SetAnimatedRectsObserver(
      [&calls](HWND, int idAni, const RECT& from, const RECT& to) { calls.push_back({idAni, from, to}); });
  CRect before;
  sink_.GetWindowRect(&before);  // the application's main window
  room.HideMainWindow();
  plat::ui::SetAnimatedRectsObserver(nullptr);
  plat::ui::SetScreenForTests(nullptr, nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].idAni, IDANI_CAPTION);
  EXPECT_EQ(CRect(calls[0].from), before);
  EXPECT_EQ(CRect(calls[0].to), CRect(1280, 984 - GetSystemMetrics(SM_CYCAPTION), 1280, 984));
  EXPECT_FALSE(room.IsWindowVisible());
  EXPECT_TRUE(room.Broadcast(0));
}

// A lost connection reconnects at once the first time; after that only the
// reconnection timer tries again.
TEST_F(MainRoomTest, ALostConnectionReconnectsOnceAtOnceThenByTheTimer) {
  RecordingRoom& room = OpenRoom();
  room.options.serverHost = "127.0.0.1";  // no lookup, and nobody there
  room.ownUser.status = STATUS_ONLINE;
  room.m_bReconnectTried = 0;
  room.onConnect(false);
  EXPECT_EQ(room.ownUser.status, STATUS_OFFLINE);
  EXPECT_EQ(room.m_bReconnectTried, 1);
  EXPECT_TRUE(room.KillTimer(TIMER_RESEND)) << "no immediate reconnection";
  EXPECT_TRUE(room.KillTimer(TIMER_RECONNECT));

  room.onConnect(false);
  EXPECT_FALSE(room.KillTimer(TIMER_RESEND)) << "a second immediate reconnection";
  EXPECT_TRUE(room.KillTimer(TIMER_RECONNECT));
}

// An upload's result document goes where its type says: a room's screenshot
// to the chat-room plug-in while the room is held, the own face's to the
// profile once it succeeded.
TEST_F(MainRoomTest, UploadResultsGoWhereTheirTypeSays) {
  RecordingRoom& room = OpenRoom();
  room.RecordRoomDocuments();
  const std::vector<std::string>& roomDocs = room.roomDocs;
  auto deliver = [&room](DWORD uin, DWORD roomId, int type, int code, const char* url) {
    const std::string doc = BuildUploadResult(uin, roomId, type, code, url);
    room.SendMessage(WM_IM_UPLOADRESULT, 0, reinterpret_cast<LPARAM>(doc.c_str()));
  };

  // A room we do not hold: nothing; one we hold: the plug-in's document.
  deliver(10001, 777, 1, 0, "http://127.0.0.1/a.jpg");
  EXPECT_TRUE(roomDocs.empty());
  auto* record = new RoomRecord;
  record->roomId = 777;
  ASSERT_TRUE(room.addRoomRecord(record));
  deliver(10001, 777, 2, 0, "http://127.0.0.1/a.jpg");
  ASSERT_EQ(roomDocs.size(), 1u);
  EXPECT_NE(roomDocs[0].find("<SENDSCREENRESULT>"), std::string::npos) << roomDocs[0];
  EXPECT_NE(roomDocs[0].find("<RoomID>777</RoomID>"), std::string::npos) << roomDocs[0];
  EXPECT_NE(roomDocs[0].find("<UPURL>http://127.0.0.1/a.jpg</UPURL>"), std::string::npos) << roomDocs[0];

  // The own face: a failure changes nothing, a success moves the version on
  // and sets the custom bit.
  room.ownUser.faceFlags = 0x0006;
  room.ownUser.serverFaceFlags = 0;
  deliver(10001, 0, 16, 1, "");
  EXPECT_EQ(room.ownUser.serverFaceFlags, 0);
  deliver(10001, 0, 16, 0, "http://127.0.0.1/face.jpg");
  EXPECT_EQ(room.ownUser.serverFaceFlags, 0x0009);
  room.ownUser.faceFlags = 0xFFFF;
  deliver(10001, 0, 16, 0, "http://127.0.0.1/face.jpg");
  EXPECT_EQ(room.ownUser.serverFaceFlags, 0x0001);  // the version wraps
}

namespace {

// The own custom face is not on disk when the user signs in: the main
// window's downloader fetches it from the web host, and the own-user panel
// shows the new pictures (not the ones it read before) once the download's
// "done" reaches the main window.
TEST_F(MainRoomTest, TheOwnFaceChangesWhenItsDownloadCompletes) {
  const std::string site = scratch_ + "/site";
  const std::string native = site + "/visagio/1/1/10001_2B.bmp";
  std::filesystem::create_directories(std::filesystem::path(native).parent_path());
  bmptest::WriteFile(native, bmptest::Bmp24(200, 100, [](int, int) { return 0xC81E1Eu; }));  // red
  webhost::WebHostDouble web;
  web.SetRoot(site);
  ASSERT_TRUE(web.Start());
  CDownVisagio::SetDownloadBase("http://" + web.HostPort() + "/visagio/");
  CIMLogoRes::Init((root_ + "\\").c_str(), CIMLogoRes::kDefaultBackColor);
  struct Restore {
    ~Restore() {
      CDownVisagio::SetDownloadBase(kDefaultVisagioDownloadBase);
      CIMLogoRes::ForgetMyCustomImage();
      CIMLogoRes::UnInit();
    }
  } restore;

  RecordingRoom& room = OpenRoom();
  room.ownUser.uin = 10001;
  room.ownUser.face = 1;
  room.ownUser.faceFlags = Customface::Make(true, 2).value();
  room.ownUser.status = STATUS_ONLINE;  // offline draws the grey face
  room.m_ContactList.GetDownloader()->SetCustomFaceDir(10001);
  room.SendMessage(WM_IM_REFRESHOWNER, 0, 0);
  auto isRed = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80; };
  auto isBlue = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 80; };
  // Inside the face's place at the panel's left.
  auto facePixel = [&] { return plat::ui::RenderToImage(&room.m_OwnerInfoView).pixel(18, 16); };
  // This version's pictures were here and have been shown; then they went
  // (the account folder was cleaned), so the next sign-in fetches them anew.
  const std::string folder = root_ + "/10001/visagio/";
  std::filesystem::create_directories(folder);
  for (const char* name : {"10001_2S.bmp", "10001_2SG.bmp"})
    bmptest::WriteFile(folder + name, bmptest::Bmp24(32, 32, [](int, int) { return 0x1E1EC8u; }));  // blue
  EXPECT_TRUE(isBlue(facePixel()));
  for (const char* name : {"10001_2S.bmp", "10001_2SG.bmp"}) std::filesystem::remove(folder + name);

  room.RequestOwnFace();
  ASSERT_TRUE(WaitFor([&] { return web.RequestCount() >= 1; }, 30000));
  EXPECT_EQ(web.Requests()[0].path, "/visagio/1/1/10001_2B.bmp");
  ASSERT_TRUE(WaitFor([&] { return isRed(facePixel()); }, 30000));
  EXPECT_EQ(web.RequestCount(), 1u);
  const QImage panel = plat::ui::RenderToImage(&room.m_OwnerInfoView);
  panel.save(QString::fromStdString(testing_support::ArtefactPath("mainwnd", "own-face-downloaded.png")));
  const CRect face = room.m_OwnerInfoView.GetFaceRect();
  ASSERT_FALSE(face.IsRectEmpty());
  EXPECT_TRUE(isRed(panel.pixel(face.CenterPoint().x, face.CenterPoint().y)));
  web.Stop();
}

}  // namespace
