// The room window used as a person uses it, with the kit's real input only
// (clicks and keys that are refused where a person could not give them: a
// control hidden, disabled, covered or outside the window). A big room
// entered through the test host's room link on the room server double, with
// a second member (the roomclient program) beside the own user: the take
// button puts the own user on a microphone and the give-up button frees it;
// with both microphones held by others the take button queues the user and
// the leave-queue button takes him out again; a gift chosen in the chooser
// (the member clicked in the list, a gift in the grid, a count typed, the
// give button) reaches the double. A ten-person room: the bar's mute
// buttons and volume sliders reach the sound card. Both windows are kept as
// pictures with a member on a microphone.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/GiftSelectDlg.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/RoomMediaMessages.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/UserListFrame.h"
#include "plugins/chatroom/VideoAdjust.h"
#include "plugins/chatroom/tests/AVPanelFixture.h"
#include "testing/common/ChildProgram.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/HostRoomLink.h"
#include "testing/pluginhost/RecordingHost.h"
#include "testing/roomserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using IMPTPChat::CIMPTPChatDlg;
using IMPTPChat::IMPTPChatPlugin;
using testing_support::ChildProgram;
using testing_support::WaitFor;

constexpr DWORD kRoom = 5;
constexpr DWORD kMe = 10001;
constexpr DWORD kBee = 10002;
constexpr DWORD kCat = 10003;
constexpr uint16_t kUseGift = 769;
constexpr COLORREF kGiftMask = RGB(0, 128, 128);
constexpr int kWaitMs = 20000;

// The host: the client's three gift picture lists and gift names.
class GiftingHost : public RecordingHost {
 public:
  GiftingHost() {
    const char* strips[3] = {"giftfirst.bmp", "giftSecond.bmp", "giftthird.bmp"};
    for (int i = 0; i < 3; ++i) {
      lists[i].Create(32, 60, ILC_COLOR24 | ILC_MASK, 10, 0);
      const QImage strip(QString::fromUtf8(SALLIVO_PROGRAM_DIR) + "/face/gift/" + strips[i]);
      if (strip.isNull()) continue;
      CBitmap bitmap;
      bitmap.Attach(plat::ui::BitmapFromImage(strip));
      lists[i].Add(&bitmap, kGiftMask);
    }
  }
  CImageList* GetGiftImageList(int kind) override { return &lists[kind == 1 ? 0 : kind == 2 ? 1 : 2]; }
  CString GetListItemText(int code) override {
    CString name;
    name.Format("gift%d", code);
    return name;
  }
  ULONGLONG GetMyMoney() override { return 10000; }
  CImageList lists[3];
};

// Sizes the window so that its client area is W x H.
void SizeClient(CWnd* room, int w, int h) {
  CRect window, client;
  room->GetWindowRect(&window);
  room->GetClientRect(&client);
  room->MoveWindow(window.left, window.top, w + window.Width() - client.Width(),
                   h + window.Height() - client.Height());
}

bool Shows(CWnd* room, int id) {
  CWnd* w = room->GetDlgItem(id);
  return w != nullptr && w->IsWindowVisible();
}

// The window as a picture in the artefacts, and the number of its pixels in
// `rect` (client coordinates) that are not the colour most of them have.
QImage Keep(CWnd* room, const char* name) {
  QImage shot = plat::ui::RenderToImage(room);
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  shot.save(QString::fromStdString(std::string(SALLIVO_ARTEFACTS) + "/" + name));
  return shot;
}

class RoomByHand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Test Pattern"}});
    const RECT screen{0, 0, 1400, 1000};
    plat::ui::SetScreenForTests(&screen, &screen);
    host.SetRootDir(dir.path().toStdString() + "/");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QString::number(kMe)));
    IMContact me;
    me.number = kMe;
    me.nickname = "me";
    me.setValid(true);
    host.SetMyInfo(me);
    host.SetLoggedIn(true);
    module = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    plugin.SetModulHandle(static_cast<HINSTANCE>(module));
    plugin.m_MyUin = kMe;
    IMPTPChat::g_pPlugin = &plugin;
    host.AddPlugin(&plugin);
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    if (HWND h = host.FindPluginWindow("IMPTPCHAT", kRoom)) ::SendMessage(h, WM_CLOSE, 0, 0);
    host.SetRoomLeaver(nullptr);
    rooms.reset();
    others.clear();
    server.Stop();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    IMPTPChat::g_pPlugin = nullptr;
    plat::ui::SetScreenForTests(nullptr, nullptr);
    if (module != nullptr) ::dlclose(module);
  }

  // The double hosts big room 5; the own user enters it through the host's
  // room link, and the room window opens at the compact size.
  CIMPTPChatDlg* EnterBigRoom() {
    roomserver::LogonReply reply;
    reply.roomType = 2;
    server.SetLogonReply(reply);
    server.HostRoom(kRoom);
    server.SetBalance(kMe, 10000, 0);
    if (!server.Start(0, "127.0.0.1")) return nullptr;
    rooms = std::make_unique<HostRoomLink>(host, [this](const std::string& l) { printed.push_back(l); });
    host.SetRoomLeaver([this](DWORD id) {
      if (rooms) rooms->Leave(id);
    });
    std::string why;
    if (!rooms->Enter(kRoom, 2, "127.0.0.1", server.Port(), &why)) {
      ADD_FAILURE() << why;
      return nullptr;
    }
    CIMPTPChatDlg* room = nullptr;
    WaitFor([&] {
      room = dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", kRoom)));
      return room != nullptr;
    }, kWaitMs);
    if (room == nullptr) return nullptr;
    SizeClient(room, 1024, 734);
    room->ShowWindow(SW_SHOW);
    return room;
  }
  // Another member, a program of its own, logged on to the room.
  ChildProgram& Member(DWORD uin, const char* nick) {
    others.push_back(std::make_unique<ChildProgram>(
        "roomclient", QStringList{"--server", QString("127.0.0.1:%1").arg(server.Port()), "--room", "5", "--type", "2",
                                  "--uin", QString::number(uin), "--nick", nick}));
    return *others.back();
  }
  static int Rows(IMPTPChat::CMemberPane* pane) { return pane != nullptr ? pane->GetMemberCount() : -1; }

  QTemporaryDir dir;
  GiftingHost host;
  IMPTPChatPlugin plugin;
  roomserver::RoomServerDouble server;
  std::unique_ptr<HostRoomLink> rooms;
  std::vector<std::unique_ptr<ChildProgram>> others;
  std::vector<std::string> printed;
  void* module = nullptr;
};

TEST_F(RoomByHand, BigRoomMicrophoneButtonsTakeQueueAndGiveBackBySlot) {
  CIMPTPChatDlg* room = EnterBigRoom();
  ASSERT_NE(room, nullptr);
  ChildProgram& bee = Member(kBee, "bee");
  ASSERT_TRUE(bee.Started());
  ASSERT_TRUE(WaitFor([&] { return Rows(room->UserListPane()) == 2; }, kWaitMs)) << Rows(room->UserListPane());

  // "拿麦": the double gives the own user the first microphone; only the
  // give-up button shows then.
  ASSERT_TRUE(Shows(room, 2005));
  EXPECT_EQ("", plat::ui::UserClickItem(room, 2005));
  ASSERT_TRUE(WaitFor([&] { return server.MicSlots() == std::vector<uint32_t>{kMe, 0}; }, kWaitMs));
  ASSERT_TRUE(WaitFor([&] { return Shows(room, 2040) && !Shows(room, 2005); }, kWaitMs));
  EXPECT_FALSE(Shows(room, 2041));
  {
    // The own user's name stands on the first panel, left-aligned.
    Keep(room, "room_by_hand_large_on_the_microphone.png");
    const QImage panel = plat::ui::RenderToImage(room->SlotPanel(0));
    const QRect leftStrip(0, panel.height() - 30, panel.width() / 2, 30);
    EXPECT_GE(testing_support::PixelsNear(panel, leftStrip, qRgb(0, 0, 0), 60), 10);
  }
  // "放麦": the slot goes back.
  EXPECT_EQ("", plat::ui::UserClickItem(room, 2040));
  ASSERT_TRUE(WaitFor([&] { return server.MicSlots() == std::vector<uint32_t>{0, 0}; }, kWaitMs))
      << server.MicSlots()[0] << " exits asked " << server.CommandsOf(593).size() << " shows 2040 "
      << Shows(room, 2040) << " enabled " << room->GetDlgItem(2040)->IsWindowEnabled();
  ASSERT_TRUE(WaitFor([&] { return Shows(room, 2005) && !Shows(room, 2040); }, kWaitMs)) << [&] {
    std::string all;
    for (const std::string& l : printed)
      if (l.find("EXIT") != std::string::npos || l.find("MIC") != std::string::npos) all += l + "\n";
    return all;
  }() << room->m_ConfState << " " << room->m_MicState;

  // Both microphones taken by others: "拿麦" queues, "取消排麦" leaves the
  // queue.
  bee.Command("sendjoinconf 1");
  ChildProgram& cat = Member(kCat, "cat");
  ASSERT_TRUE(cat.Started());
  ASSERT_TRUE(cat.Printed("OnRcvLogonRoomReply roomId=5")) << cat.Output();
  cat.Command("sendjoinconf 2");
  ASSERT_TRUE(WaitFor([&] { return server.MicSlots() == std::vector<uint32_t>{kBee, kCat}; }, kWaitMs))
      << server.MicSlots()[0] << " " << server.MicSlots()[1];
  ASSERT_TRUE(WaitFor([&] { return room->GetDlgItem(2005)->IsWindowEnabled(); }, kWaitMs));
  EXPECT_EQ("", plat::ui::UserClickItem(room, 2005));
  ASSERT_TRUE(WaitFor([&] { return server.MicQueue() == std::vector<uint32_t>{kMe}; }, kWaitMs));
  ASSERT_TRUE(WaitFor([&] { return Shows(room, 2041) && !Shows(room, 2005); }, kWaitMs));
  EXPECT_EQ("", plat::ui::UserClickItem(room, 2041));
  ASSERT_TRUE(WaitFor([&] { return server.MicQueue().empty(); }, kWaitMs));
  ASSERT_TRUE(WaitFor([&] { return Shows(room, 2005); }, kWaitMs));
}

TEST_F(RoomByHand, BigRoomGiftGoesFromTheChooserToTheServer) {
  CIMPTPChatDlg* room = EnterBigRoom();
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(Member(kBee, "bee").Started());
  IMPTPChat::CUserListFrame* members = room->UserListPane();
  ASSERT_TRUE(WaitFor([&] { return Rows(members) == 2; }, kWaitMs));
  IMPTPChat::CGiftSelectDlg* chooser = room->GiftChooserPane();
  ASSERT_NE(chooser, nullptr);

  // The receiver: bee's row in the member list.
  int row = 0;
  while (row < members->GetMemberCount() && members->RowRecord(row)->m_Uin != kBee) ++row;
  ASSERT_LT(row, members->GetMemberCount());
  CRect item;
  ASSERT_TRUE(members->List().GetItemRect(row, &item, LVIR_BOUNDS));
  EXPECT_EQ("", plat::ui::UserClick(&members->List(), item.left + 20, item.CenterPoint().y));
  ASSERT_TRUE(WaitFor([&] { return chooser->m_dwReceiver == kBee; }, kWaitMs));
  // The third gift of the first kind, three of them.
  const int cell = chooser->m_AllGift.CellWidth();
  ASSERT_GT(cell, 0);
  EXPECT_EQ("", plat::ui::UserClick(&chooser->m_AllGift, 2 * cell + cell / 2, chooser->m_AllGift.CellHeight() / 2));
  EXPECT_EQ(chooser->m_nSelected, 2);
  EXPECT_EQ("", plat::ui::UserClickItem(chooser, IMPTPChat::IDC_GIFT_COUNT));
  EXPECT_EQ("", plat::ui::UserKey(chooser->GetDlgItem(IMPTPChat::IDC_GIFT_COUNT), "{End}{Backspace}{Backspace}{Backspace}3"));
  EXPECT_EQ(chooser->m_nCount, 3u);
  Keep(room, "room_by_hand_large_gift_chosen.png");
  EXPECT_EQ("", plat::ui::UserClickItem(chooser, IMPTPChat::IDC_GIFT_GIVE));
  ASSERT_TRUE(WaitFor([&] { return !server.CommandsOf(kUseGift).empty(); }, kWaitMs));
  // Room, giver, receiver, gift, count as the connection writes them.
  const roomserver::Bytes body = server.CommandsOf(kUseGift).front().body;
  ASSERT_GE(body.size(), 8u);
  EXPECT_NE(std::string(body.begin(), body.end()).find(std::string("\x00\x00\x27\x12", 4)), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return server.Balance(kMe).first < 10000; }, kWaitMs));
}

TEST_F(RoomByHand, TenRoomBarMuteButtonsAndSlidersReachTheSoundCard) {
  auto card = avpanel_test::Card();
  plat::media::InstallMixerBackend(card);
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 6);
  auto* room = dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", 6)));
  ASSERT_NE(room, nullptr);
  SizeClient(room, 1024, 734);
  room->ShowWindow(SW_SHOW);
  IMPTPChat::CVideoAdjust* bar = room->VideoBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsWindowVisible());

  using avpanel_test::kMax;
  // The microphone button: off is volume 0, on is half the range.
  EXPECT_EQ("", plat::ui::UserClickItem(bar, IMPTPChat::IDC_ADJUST_SOUNDCTRL));
  EXPECT_EQ(std::vector<LONG>{0}, card->Values(avpanel_test::kMicVolume));
  EXPECT_EQ("", plat::ui::UserClickItem(bar, IMPTPChat::IDC_ADJUST_SOUNDCTRL));
  EXPECT_EQ(std::vector<LONG>{kMax / 2}, card->Values(avpanel_test::kMicVolume));
  // The speaker button mutes and unmutes the output.
  EXPECT_EQ("", plat::ui::UserClickItem(bar, IMPTPChat::IDC_ADJUST_SPEAKER));
  EXPECT_EQ(1, card->Values(avpanel_test::kMasterMute)[0]);
  EXPECT_EQ("", plat::ui::UserClickItem(bar, IMPTPChat::IDC_ADJUST_SPEAKER));
  EXPECT_EQ(0, card->Values(avpanel_test::kMasterMute)[0]);
  // Each slider dragged to its far end sets its line's volume.
  for (int id : {IMPTPChat::IDC_ADJUST_OUTPUT, IMPTPChat::IDC_ADJUST_INPUT}) {
    CWnd* slider = bar->GetDlgItem(id);
    ASSERT_NE(slider, nullptr);
    CRect r;
    slider->GetClientRect(&r);
    const std::vector<LONG> before =
        card->Values(id == IMPTPChat::IDC_ADJUST_OUTPUT ? avpanel_test::kWaveVolume : avpanel_test::kMicVolume);
    EXPECT_EQ("", plat::ui::UserClick(slider, r.right - 3, r.CenterPoint().y)) << id;
    EXPECT_EQ("", plat::ui::UserDrag(slider, r.right - 3, r.CenterPoint().y, r.left + 2, r.CenterPoint().y)) << id;
    const std::vector<LONG> after =
        card->Values(id == IMPTPChat::IDC_ADJUST_OUTPUT ? avpanel_test::kWaveVolume : avpanel_test::kMicVolume);
    EXPECT_NE(before, after) << id;
  }

  // A member on a microphone: the window kept as a picture, the member's
  // name on his slot.
  room->AddMember(new IMPTPChat::CChatUserInfoEx(kBee, "bee", 0, 0, 4, 2, 0, 0, 0, 1, 0, 0, 0));
  room->m_ConfMembers.insert(kBee);
  room->SendMessage(IMPTPChat::media::WM_ROOM_MICREFRESH, 0, 0);
  const QImage shot = Keep(room, "room_by_hand_ten_member_on_the_microphone.png");
  ASSERT_FALSE(shot.isNull());
  // His name in dark letters on the second slot, none on the third.
  const auto names = [](CWnd* slot) {
    const QImage picture = plat::ui::RenderToImage(slot);
    return testing_support::PixelsNear(picture, QRect(20, picture.height() / 2, picture.width() - 40, picture.height() / 2 - 30),
                                       qRgb(0, 0, 0), 60);
  };
  EXPECT_GE(names(room->SlotShow(1)), 10);
  EXPECT_EQ(names(room->SlotShow(2)), 0);
  plat::media::InstallMixerBackend(nullptr);
}

}  // namespace
