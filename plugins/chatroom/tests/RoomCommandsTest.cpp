// The room window's commands through the plug-in object and the room's real
// connection to the room server double on loopback: the slot menu by rank,
// room type and conference, the member commands and what they send, the
// room text the text chat pane hands over, the send key in RoomSet.db, the
// invitation, favourite and management buttons, the buttons the own rank
// opens and the broadcast the composer sends through the room window.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>
#include <qpa/qwindowsysteminterface.h>

#include "include/hostadd/IMBase.h"
#include "client/chatui/controls/GfxPopupMenu.h"
#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/sys/Path.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/ChatUserInfo.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/RoomCommands.h"
#include "plugins/chatroom/RoomMediaMessages.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/VideoAdjust.h"
#include "testing/common/Artefacts.h"
#include "testing/common/MenuClick.h"
#include "testing/common/TreeTick.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using namespace IMPTPChat;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

constexpr DWORD kMe = 10001;
constexpr DWORD kRoom = 5168;
constexpr DWORD kTom = 42;
constexpr int kWaitMs = 10000;

// Request numbers of the room connection.
constexpr uint16_t kKickOutRoom = 258;
constexpr uint16_t kForbidChat = 260;
constexpr uint16_t kKickOutConf = 594;
constexpr uint16_t kConfDragIn = 595;
constexpr uint16_t kChatText = 768;
constexpr uint16_t kGlobalMessage = 772;

std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// A host that also records the calls the commands make and answers option
// flag 6 and the contact groups of the invitation dialog.
class CommandsHost : public RecordingHost {
 public:
  void ShowContactInfo(DWORD uin) override { Record("ShowContactInfo " + std::to_string(uin)); }
  void OpenChatWindow(DWORD uin) override { Record("OpenChatWindow " + std::to_string(uin)); }
  void AddFriend(DWORD uin, int flag) override {
    Record("AddFriend " + std::to_string(uin) + " " + std::to_string(flag));
  }
  void AddFavoriteRoom(DWORD roomId, int roomType, CString name) override {
    Record("AddFavoriteRoom " + std::to_string(roomId) + " " + std::to_string(roomType) + " " + S(name));
  }
  bool OpenUserWebPage(int target) override {
    Record("OpenUserWebPage " + std::to_string(target));
    return true;
  }
  void SetOptionFlag(BYTE bit, bool on) override {
    Record("SetOptionFlag " + std::to_string(bit) + " " + std::to_string(on ? 1 : 0));
  }
  bool GetOptionFlag(BYTE bit, bool* on) override {
    if (bit != kEnterSendsOption || optionAnswer < 0) return false;
    if (on) *on = optionAnswer != 0;
    return true;
  }
  void OnRoomChatSent(DWORD roomId, DWORD sender, DWORD receiver, int flag, DWORD, CString text) override {
    Record("OnRoomChatSent " + std::to_string(roomId) + " " + std::to_string(sender) + " " +
           std::to_string(receiver) + " " + std::to_string(flag) + " " + S(text));
  }
  void InviteToRoom(const char*, const char*, std::vector<DWORD> receivers, const char*, const char*) override {
    std::string line = "InviteToRoom";
    for (DWORD uin : receivers) line += " " + std::to_string(uin);
    Record(line);
  }
  int GetGroupCount() override { return 3; }
  void GetGroupName(int group, CString* name) override {
    if (name) *name = group == 0 ? "我的好友" : "其他";
  }
  int GetGroupContactCount(int group) override { return group == 0 ? static_cast<int>(friends.size()) : 0; }
  void GetGroupContact(int group, int index, DWORD* uin, DWORD* face, CString* nickname, bool* online) override {
    if (group != 0 || index < 0 || index >= static_cast<int>(friends.size())) return;
    *uin = friends[static_cast<size_t>(index)];
    *face = 0;
    *nickname = ("f" + std::to_string(*uin)).c_str();
    *online = true;
  }

  bool Called(const std::string& line) const {
    for (const std::string& c : Calls())
      if (c == line) return true;
    return false;
  }
  // The calls of the host's services the commands use, in order.
  std::vector<std::string> Actions() const {
    static const char* const kServices[] = {"ShowContactInfo", "OpenChatWindow", "AddFriend",
                                            "AddFavoriteRoom", "OpenUserWebPage", "SetOptionFlag",
                                            "OnRoomChatSent",  "InviteToRoom"};
    std::vector<std::string> out;
    for (const std::string& c : Calls())
      for (const char* service : kServices)
        if (c.rfind(std::string(service) + " ", 0) == 0) out.push_back(c);
    return out;
  }

  int optionAnswer = -1;  // -1: the host does not answer
  std::vector<DWORD> friends;
};

class RoomCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Test Pattern"}});
    const RECT screen{0, 0, 1280, 1024};
    plat::ui::SetScreenForTests(&screen, &screen);
    host.SetRootDir(dir.path().toStdString() + "/");
    IMContact me;
    me.number = kMe;
    me.nickname = "me";
    host.SetMyInfo(me);
    module = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    plugin.SetModulHandle(static_cast<HINSTANCE>(module));
    plugin.m_MyUin = kMe;
    g_pPlugin = &plugin;
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    if (HWND h = host.FindPluginWindow("IMPTPCHAT", kRoom)) ::SendMessage(h, WM_CLOSE, 0, 0);
    if (client) {
      client->Command("quit");
      client.reset();
    }
    server.Stop();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    g_pPlugin = nullptr;
    plat::ui::SetScreenForTests(nullptr, nullptr);
    if (module != nullptr) ::dlclose(module);
  }

  // The room's connection, logged on to the double as a room of `type`.
  void Connect(WORD type) {
    ASSERT_TRUE(server.Start(0, "127.0.0.68"));
    roomserver::LogonReply reply;
    reply.roomType = type;
    server.SetLogonReply(reply);
    roomclient::Options options;
    options.host = "127.0.0.68";
    options.port = server.Port();
    options.room = kRoom;
    options.type = type;
    options.uin = kMe;
    options.digest = "0123456789abcdef0123456789abcdef";
    options.nick = "me";
    client = std::make_unique<roomclient::RoomClient>(
        options, [this](const std::string& l) { lines.push_back(l); }, [](const std::string&) {});
    ASSERT_TRUE(client->Start());
    ASSERT_TRUE(WaitFor(
        [&] {
          if (ConnectionManager::Instance()->GetConnetion(kRoom) == nullptr) return false;
          for (const std::string& l : lines)
            if (l.rfind("OnRcvLogonRoomReply", 0) == 0) return true;
          return false;
        },
        kWaitMs));
  }
  CIMPTPChatDlg* Open(WORD type) {
    plugin.OpenRoomWindow(type, kRoom);
    return dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", kRoom)));
  }
  static void AddMember(CIMPTPChatDlg* room, DWORD uin, const char* name, WORD rank) {
    room->AddMember(new CChatUserInfoEx(uin, name, 0, 0, 0, 0, rank, 0, 0, 0, 0, 0, 0));
  }
  // The member on the first microphone slot, as the room server's notice
  // puts him there.
  static void Seat(CIMPTPChatDlg* room, DWORD uin) { room->SetMemberMicState(uin, 2, 1, 1, 60); }
  // The room of `type` with oneself at `myRank` and Tom seated on a slot;
  // nullptr when it did not open.
  CIMPTPChatDlg* OpenWithTomSeated(WORD type, WORD myRank) {
    CIMPTPChatDlg* room = Open(type);
    if (room == nullptr) return nullptr;
    AddMember(room, kMe, "me", myRank);
    AddMember(room, kTom, "Tom", 0);
    Seat(room, kTom);
    return room;
  }
  // A person's click where a member's slot opens his menu: the slot picture
  // of a large room's panel, the function icon of a ten-person room's slot.
  // The room is shown first, where a person sees it.
  static std::string ClickSlotMenu(CIMPTPChatDlg* room, DWORD uin) {
    room->ShowWindow(SW_SHOW);
    const int slot = room->FindSlotByUin(uin);
    if (slot < 0) return "not on a slot";
    if (CVideoPanel* panel = room->SlotPanel(slot)) {
      const CPoint at = panel->GetRegion(CVideoPanel::REGION_SLOT).CenterPoint();
      return plat::ui::UserClick(panel, at.x, at.y);
    }
    if (CIpVideoShow* show = room->SlotShow(slot)) {
      const CRect strip = CIpVideoShow::IconStrip();
      return plat::ui::UserClick(show, strip.right + 133, strip.CenterPoint().y);
    }
    return "no slot window";
  }
  // The member's menu opened by that click, the line `command` chosen in it.
  static void Choose(CIMPTPChatDlg* room, DWORD uin, plat::ui::RecordingAnswerer& answers, UINT command) {
    const size_t before = answers.Menus().size();
    answers.QueueMenuCommand(command);
    ASSERT_EQ(ClickSlotMenu(room, uin), "");
    const std::vector<plat::ui::MenuRequest> menus = answers.Menus();
    ASSERT_EQ(menus.size(), before + 1) << "no menu opened";
    bool offered = false;
    for (const auto& item : menus.back().items) offered = offered || item.first == command;
    ASSERT_TRUE(offered) << "the menu offers no line " << command;
    // The chosen line comes back to the room as a posted command.
    QCoreApplication::sendPostedEvents();
  }
  std::vector<Bytes> Bodies(uint16_t command) {
    std::vector<Bytes> out;
    for (const auto& c : server.CommandsOf(command)) out.push_back(c.body);
    return out;
  }
  // The member and text requests the room sent, by number, in order.
  std::vector<uint16_t> Requests() {
    std::vector<uint16_t> out;
    for (const auto& c : server.Commands())
      for (uint16_t request : {kKickOutRoom, kForbidChat, kKickOutConf, kConfDragIn, kChatText, kGlobalMessage})
        if (c.command == request) out.push_back(c.command);
    return out;
  }

  QTemporaryDir dir;
  CommandsHost host;
  IMPTPChatPlugin plugin;
  roomserver::RoomServerDouble server;
  std::unique_ptr<roomclient::RoomClient> client;
  std::vector<std::string> lines;
  void* module = nullptr;
};

// Big-endian fields as the room connection writes them.
void Word(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Dword(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
// A text: its length with the closing zero, its bytes, the zero.
void Text(Bytes& b, const std::string& s) {
  Word(b, static_cast<uint16_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// ---------------------------------------------------------------------------
// The slot menu

using MenuLines = std::vector<std::pair<UINT, std::string>>;

MenuLines LinesOf(const plat::ui::MenuRequest& menu) {
  MenuLines out;
  for (const plat::ui::MenuEntry& e : menu.entries) out.emplace_back(e.id, S(e.text));
  return out;
}

// Also keeps the lines of owner-drawn menus, whose texts live in the items'
// records only while the menu shows.
class MenuAnswers : public plat::ui::RecordingAnswerer {
 public:
  UINT AnswerPopupMenu(const plat::ui::MenuRequest& r) override {
    MenuLines lines;
    for (const plat::ui::MenuEntry& e : r.entries) {
      std::string text = S(e.text);
      if ((e.flags & MF_OWNERDRAW) && e.data) text = reinterpret_cast<const GfxMenuItemData*>(e.data)->text;
      lines.emplace_back(e.id, text);
    }
    shown.push_back(lines);
    return RecordingAnswerer::AnswerPopupMenu(r);
  }
  std::vector<MenuLines> shown;
};

TEST_F(RoomCommandsTest, OwnSlotMenuHoldsOnlyTheVideoSwitch) {
  CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(room, nullptr);
  AddMember(room, kMe, "me", 8);
  Seat(room, kMe);
  MenuAnswers answers;
  room->m_VideoOn = true;
  ASSERT_EQ(ClickSlotMenu(room, kMe), "");
  room->m_VideoOn = false;
  ASSERT_EQ(ClickSlotMenu(room, kMe), "");
  const auto menus = answers.Menus();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(answers.shown[0], (MenuLines{{media::ID_ROOM_VIDEOSWITCH, "关闭视频"}}));
  EXPECT_EQ(answers.shown[1], (MenuLines{{media::ID_ROOM_VIDEOSWITCH, "打开视频"}}));
  EXPECT_TRUE(menus[0].entries[0].flags & MF_OWNERDRAW);
  EXPECT_EQ(room->m_SelectedUin, kMe);
}

struct SlotMenuCase {
  const char* name;
  WORD type;
  WORD myRank;
  bool contact;
  bool tomInConference;
  BYTE confState;
  MenuLines expected;
};

class SlotMenuByRank : public RoomCommandsTest, public ::testing::WithParamInterface<SlotMenuCase> {};

TEST_P(SlotMenuByRank, OffersTheMemberItemsTheOwnRankAllows) {
  const SlotMenuCase& c = GetParam();
  if (c.contact) {
    IMContact tom;
    tom.number = kTom;
    tom.nickname = "Tom";
    host.AddContact(tom);
  }
  CIMPTPChatDlg* room = Open(c.type);
  ASSERT_NE(room, nullptr);
  AddMember(room, kMe, "me", c.myRank);
  AddMember(room, kTom, "Tom", 0);
  if (c.tomInConference) room->m_ConfMembers.insert(kTom);
  room->m_ConfState = c.confState;
  Seat(room, kTom);
  MenuAnswers answers;
  ASSERT_EQ(ClickSlotMenu(room, kTom), "");
  EXPECT_EQ(room->m_SelectedUin, kTom);
  ASSERT_EQ(answers.shown.size(), 1u);
  EXPECT_EQ(answers.shown[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotMenuByRank,
    ::testing::Values(
        SlotMenuCase{"TenRoomMemberInConference", ROOM_TYPE_TEN, 3, false, false, 2,
                     {{ID_ROOM_ADDFRIEND, "添加好友"}, {ID_ROOM_USERINFO, "用户信息"},
                      {ID_ROOM_SELECTUSER, "选中用户"}, {media::ID_ROOM_VOICESWITCH, "容许语音"}}},
        SlotMenuCase{"TenRoomManagerWithAContact", ROOM_TYPE_TEN, 4, true, false, 2,
                     {{ID_ROOM_SENDMSG, "文字消息"}, {ID_ROOM_USERINFO, "用户信息"},
                      {ID_ROOM_SELECTUSER, "选中用户"}, {ID_ROOM_KICKOUT, "踢出房间"},
                      {ID_ROOM_BLACKLIST, "加入黑名单"}, {ID_ROOM_MICSWITCH, "递交麦克"},
                      {media::ID_ROOM_VOICESWITCH, "容许语音"}}},
        SlotMenuCase{"TenRoomOwnerOutsideTheConference", ROOM_TYPE_TEN, 8, false, true, 0,
                     {{ID_ROOM_ADDFRIEND, "添加好友"}, {ID_ROOM_USERINFO, "用户信息"},
                      {ID_ROOM_SELECTUSER, "选中用户"}, {ID_ROOM_KICKOUT, "踢出房间"},
                      {ID_ROOM_BLACKLIST, "加入黑名单"}, {ID_ROOM_MICSWITCH, "收回麦克"}}},
        SlotMenuCase{"LargeRoomManager", ROOM_TYPE_LARGE, 4, false, false, 2,
                     {{ID_ROOM_ADDFRIEND, "添加好友"}, {ID_ROOM_USERINFO, "用户信息"},
                      {ID_ROOM_SELECTUSER, "选中用户"}, {ID_ROOM_PUBLICSCREEN, "抱下公屏"}}},
        SlotMenuCase{"LargeRoomMember", ROOM_TYPE_LARGE, 3, true, false, 0,
                     {{ID_ROOM_SENDMSG, "文字消息"}, {ID_ROOM_USERINFO, "用户信息"},
                      {ID_ROOM_SELECTUSER, "选中用户"}}}),
    [](const ::testing::TestParamInfo<SlotMenuCase>& info) { return std::string(info.param.name); });

// The menu as a person sees it: no answerer, the real menu shows; it is
// grabbed, and a line of it clicked.
TEST_F(RoomCommandsTest, SlotMenuIsDrawnWithItsPicturesAndItsLinesAreClicked) {
  CIMPTPChatDlg* room = OpenWithTomSeated(ROOM_TYPE_TEN, 4);
  ASSERT_NE(room, nullptr);
  host.ClearCalls();
  // The function icon a person clicks is drawn on the slot, inside the room.
  room->ShowWindow(SW_SHOW);
  plat::ui::RenderToImage(room).save(
      QString::fromStdString(testing_support::ArtefactPath("roomcommands", "ten-room-slot.png")));
  CIpVideoShow* show = room->SlotShow(room->FindSlotByUin(kTom));
  ASSERT_NE(show, nullptr);
  const QImage slot = plat::ui::RenderToImage(show);
  const CRect strip = CIpVideoShow::IconStrip();
  std::set<QRgb> colours;
  for (int x = strip.right + 126; x < strip.right + 141; ++x)
    for (int y = strip.top; y < strip.bottom; ++y) colours.insert(slot.pixel(x, y));
  EXPECT_GT(colours.size(), 3u) << "no icon drawn where the menu opens";
  QImage shot;
  const std::string clickedLine = testing_support::ClickLineOfMenuOpenedBy(
      [&] { EXPECT_EQ(ClickSlotMenu(room, kTom), ""); }, 1,  // "用户信息"
      [&](QMenu* popup) { shot = popup->grab().toImage(); }, kWaitMs);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(clickedLine, "");
  shot.save(QString::fromStdString(testing_support::ArtefactPath("roomcommands", "slot-menu.png")));
  // Seven lines of text beside the picture column, on the menu's light
  // background.
  EXPECT_GE(shot.height(), 7 * 16);
  int blue = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < 22 && x < shot.width(); ++x) {
      const QColor p = shot.pixelColor(x, y);
      if (p.blue() > 150 && p.red() < 120) ++blue;
    }
  EXPECT_GT(blue, 7 * 10) << "the member picture in front of every item";
  // The line clicked is the command the room runs.
  ASSERT_TRUE(WaitFor([&] { return !host.Actions().empty(); }, kWaitMs));
  EXPECT_EQ(host.Actions(), std::vector<std::string>{"ShowContactInfo 42"});
}

// ---------------------------------------------------------------------------
// Member commands, chosen from the member's slot menu

TEST_F(RoomCommandsTest, LargeRoomCommandsSendTheirRequests) {
  Connect(ROOM_TYPE_LARGE);
  CIMPTPChatDlg* room = OpenWithTomSeated(ROOM_TYPE_LARGE, 4);
  ASSERT_NE(room, nullptr);
  Bytes tom;
  Dword(tom, kTom);

  plat::ui::RecordingAnswerer answers;
  Choose(room, kTom, answers, ID_ROOM_PUBLICSCREEN);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kKickOutConf).size() == 1; }, kWaitMs));
  EXPECT_EQ(room->m_SelectedUin, kTom);
  // No menu of a large room offers the ten-person room's kick and
  // microphone lines; the room still answers their commands as a large
  // room's, for the member chosen last.
  room->SendMessage(WM_COMMAND, ID_ROOM_KICKOUT, 0);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kKickOutConf).size() == 2; }, kWaitMs));
  room->SendMessage(WM_COMMAND, ID_ROOM_MICSWITCH, 0);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kConfDragIn).size() == 1; }, kWaitMs));
  room->m_ConfMembers.insert(kTom);
  room->SendMessage(WM_COMMAND, ID_ROOM_MICSWITCH, 0);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kKickOutConf).size() == 3; }, kWaitMs));
  EXPECT_EQ(Bodies(kKickOutConf), (std::vector<Bytes>{tom, tom, tom}));
  EXPECT_EQ(Bodies(kConfDragIn), (std::vector<Bytes>{tom}));

  // The confirmations ask first; only Yes sends. Forbidding the chat is on
  // no menu: its command is sent as it is.
  answers.QueueAnswer(IDNO);
  room->SendMessage(WM_COMMAND, ID_ROOM_BLACKLIST, 0);
  answers.QueueAnswer(IDYES);
  room->SendMessage(WM_COMMAND, ID_ROOM_BLACKLIST, 0);
  answers.QueueAnswer(IDYES);
  room->SendMessage(WM_COMMAND, ID_ROOM_FORBIDCHAT, 0);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kKickOutRoom).size() == 1 && Bodies(kForbidChat).size() == 1; }, kWaitMs));
  Bytes blacklist = tom;
  blacklist.push_back(1);
  EXPECT_EQ(Bodies(kKickOutRoom)[0], blacklist);
  EXPECT_EQ(Bodies(kForbidChat)[0], tom);
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(S(boxes[0].text), "将用户[42]加为黑名单?");
  EXPECT_EQ(S(boxes[0].caption), "提示");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
  EXPECT_EQ(S(boxes[2].text), "将Tom[42]禁言?");
}

// A ten-person room's manager hands the microphone over and takes it back,
// puts the member on the black list and asks him out, from the member's
// menu; the two last ask first.
TEST_F(RoomCommandsTest, TenRoomManagerCommandsFromTheSlotMenu) {
  Connect(ROOM_TYPE_TEN);
  CIMPTPChatDlg* room = OpenWithTomSeated(ROOM_TYPE_TEN, 4);
  ASSERT_NE(room, nullptr);
  Bytes tom;
  Dword(tom, kTom);
  plat::ui::RecordingAnswerer answers;
  Choose(room, kTom, answers, ID_ROOM_MICSWITCH);  // "递交麦克"
  ASSERT_TRUE(WaitFor([&] { return Bodies(kConfDragIn).size() == 1; }, kWaitMs));
  room->m_ConfMembers.insert(kTom);
  Choose(room, kTom, answers, ID_ROOM_MICSWITCH);  // "收回麦克"
  ASSERT_TRUE(WaitFor([&] { return Bodies(kKickOutConf).size() == 1; }, kWaitMs));
  answers.QueueAnswer(IDYES);
  Choose(room, kTom, answers, ID_ROOM_BLACKLIST);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kKickOutRoom).size() == 1; }, kWaitMs));
  Bytes blacklist = tom;
  blacklist.push_back(1);
  EXPECT_EQ(Bodies(kKickOutRoom)[0], blacklist);
  EXPECT_EQ(Bodies(kConfDragIn), std::vector<Bytes>{tom});
  EXPECT_EQ(Bodies(kKickOutConf), std::vector<Bytes>{tom});
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(S(boxes[0].text), "将用户[42]加为黑名单?");
}

TEST_F(RoomCommandsTest, TenRoomKickAsksAndPublicScreenDoesNothing) {
  Connect(ROOM_TYPE_TEN);
  CIMPTPChatDlg* room = OpenWithTomSeated(ROOM_TYPE_TEN, 4);
  ASSERT_NE(room, nullptr);
  plat::ui::RecordingAnswerer answers;
  answers.QueueAnswer(IDNO);
  Choose(room, kTom, answers, ID_ROOM_KICKOUT);
  // A ten-person room's menu has no public screen line; its command does
  // nothing here.
  room->SendMessage(WM_COMMAND, ID_ROOM_PUBLICSCREEN, 0);
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(S(boxes[0].text), "将用户[42]请出房间[5168]?");
  // A mark request after them: once it arrived, nothing came before it.
  Choose(room, kTom, answers, ID_ROOM_MICSWITCH);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kConfDragIn).size() == 1; }, kWaitMs));
  EXPECT_EQ(Requests(), std::vector<uint16_t>{kConfDragIn});
}

TEST_F(RoomCommandsTest, ContactCommandsReachTheHostAndSelectUserTargetsTheMember) {
  CIMPTPChatDlg* room = OpenWithTomSeated(ROOM_TYPE_LARGE, 3);
  ASSERT_NE(room, nullptr);
  host.ClearCalls();
  plat::ui::RecordingAnswerer answers;
  Choose(room, kTom, answers, ID_ROOM_USERINFO);
  Choose(room, kTom, answers, ID_ROOM_ADDFRIEND);
  // Once a contact, the menu offers his conversation instead.
  IMContact contact;
  contact.number = kTom;
  contact.nickname = "Tom";
  host.AddContact(contact);
  Choose(room, kTom, answers, ID_ROOM_SENDMSG);
  ASSERT_TRUE(WaitFor([&] { return host.Actions().size() == 3; }, kWaitMs));
  EXPECT_EQ(host.Actions(), (std::vector<std::string>{"ShowContactInfo 42", "AddFriend 42 0", "OpenChatWindow 42"}));

  CTextChatDlg* pane = room->TextChatPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_NE(pane->GetSelectedTarget(), kTom);
  Choose(room, kTom, answers, ID_ROOM_SELECTUSER);
  ASSERT_TRUE(WaitFor([&] { return pane->GetSelectedTarget() == kTom; }, kWaitMs));
}

// No person can give a member command with nobody chosen (a slot opens its
// menu only for the member on it): the room's guard is reached by command.
TEST_F(RoomCommandsTest, WithoutASelectedMemberNoCommandDoesAnything) {
  Connect(ROOM_TYPE_LARGE);
  CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(room, nullptr);
  AddMember(room, kMe, "me", 8);
  room->m_SelectedUin = 0;
  plat::ui::RecordingAnswerer answers;
  host.ClearCalls();
  for (UINT id : {ID_ROOM_USERINFO, ID_ROOM_SENDMSG, ID_ROOM_ADDFRIEND, ID_ROOM_SELECTUSER, ID_ROOM_KICKOUT,
                  ID_ROOM_PUBLICSCREEN, ID_ROOM_MICSWITCH, ID_ROOM_BLACKLIST, ID_ROOM_FORBIDCHAT,
                  media::ID_ROOM_VOICESWITCH})
    room->SendMessage(WM_COMMAND, id, 0);
  EXPECT_TRUE(host.Actions().empty());
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_EQ(room->TextChatPane()->GetSelectedTarget(), 0u);
  // A broadcast after them is the only request the double sees.
  BroadcastMessage mark;
  mark.text = "x";
  ASSERT_NE(room->SendGlobalMessage(mark), 0);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kGlobalMessage).size() == 1; }, kWaitMs));
  EXPECT_EQ(Requests(), std::vector<uint16_t>{kGlobalMessage});
}

// ---------------------------------------------------------------------------
// Room text

// The chat text the pane hands over: its format head and the words (GBK).
const std::string kWords = "\xC4\xE3\xBA\xC3room7";  // "你好room7"
std::string PaneText() {
  ChatTextFormat f;
  f.text = kWords.c_str();
  f.face = "\xCB\xCE\xCC\xE5";  // "宋体"
  f.size = 9;
  f.sender = kMe;
  f.receiver = kTom;
  return S(FormatChatText(f));
}

struct TextCase {
  UINT message;
  int type;  // -1: nothing sent
  uint8_t isPublic;
  bool shown;
};

TEST_F(RoomCommandsTest, RoomTextIsSentWithItsPrefixAndShownByTheMessage) {
  Connect(ROOM_TYPE_LARGE);
  CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(room, nullptr);
  AddMember(room, kTom, "Tom", 0);
  CTextChatDlg* pane = room->TextChatPane();
  // The cases that send nothing first: once the last case's request is at
  // the double, no other one came before it.
  const std::vector<TextCase> cases = {{WM_ROOM_SHOWPICTURE, -1, 0, true},     {WM_ROOM_SHOWPICTURE_PRIVATE, -1, 0, true},
                                       {WM_ROOM_SENDTEXT, 0, 1, true},         {WM_ROOM_SENDTEXT_PRIVATE, 0, 0, true},
                                       {WM_ROOM_SENDPICTURE, 4, 1, false},     {WM_ROOM_SENDPICTURE_PRIVATE, 4, 0, false}};
  // The large room shows the user's own texts in its second log.
  ChatTextFormat fromTom;
  fromTom.text = "mark";
  fromTom.sender = kTom;
  fromTom.receiver = kMe;
  const CString markText = FormatChatText(fromTom);
  size_t sent = 0;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.message);
    pane->ResetChat();
    ASSERT_TRUE(WaitFor([&] { return pane->GetLogText(1).Find("mark") < 0; }, kWaitMs));
    host.ClearCalls();
    const std::string text = PaneText();
    room->SendMessage(c.message, kTom, reinterpret_cast<LPARAM>(text.c_str()));
    // A line after it: once that shows, the text's own line would have.
    pane->ShowRoomText(kTom, kMe, "Tom", markText, 1700000000, 0);
    ASSERT_TRUE(WaitFor([&] { return pane->GetLogText(1).Find("mark") >= 0; }, kWaitMs));
    EXPECT_EQ(pane->GetLogText(1).Find(kWords.c_str()) >= 0, c.shown) << S(pane->GetLogText(1));
    EXPECT_EQ(pane->GetLogText(1).Find("$CHAT$"), -1);

    const std::string wire = "$CHAT$" + text;
    if (c.type < 0) {
      EXPECT_TRUE(host.Actions().empty());
      continue;
    }
    ++sent;
    ASSERT_TRUE(WaitFor([&] { return Bodies(kChatText).size() == sent; }, kWaitMs));
    Bytes expected{static_cast<uint8_t>(c.type)};
    Dword(expected, kTom);
    expected.push_back(c.isPublic);
    Text(expected, wire);
    Dword(expected, kRoom);
    EXPECT_EQ(Bodies(kChatText).back(), expected);
    EXPECT_EQ(host.Actions(), std::vector<std::string>{"OnRoomChatSent 5168 10001 42 1 " + wire});
  }
  EXPECT_EQ(Requests(), std::vector<uint16_t>(4, kChatText));
}

TEST_F(RoomCommandsTest, BroadcastGoesOutWithTheComposersValues) {
  Connect(ROOM_TYPE_LARGE);
  CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(room, nullptr);
  BroadcastMessage message;
  message.sender = kMe;
  message.nickname = "\xCE\xD2";  // "我"
  message.roomId = kRoom;
  message.colour = RGB(255, 0, 0);
  message.height = 12;
  message.text = "\xB4\xF3\xBC\xD2\xBA\xC3";  // "大家好"
  EXPECT_EQ(room->SendGlobalMessage(message), 1282);
  ASSERT_TRUE(WaitFor([&] { return Bodies(kGlobalMessage).size() == 1; }, kWaitMs));
  Bytes expected;
  Dword(expected, kMe);
  Text(expected, "\xCE\xD2");
  Dword(expected, kRoom);
  Dword(expected, 0x0000FF);
  expected.insert(expected.end(), {0, 0, 0});
  Dword(expected, 12);
  Text(expected, "\xB4\xF3\xBC\xD2\xBA\xC3");
  EXPECT_EQ(Bodies(kGlobalMessage)[0], expected);
}

// ---------------------------------------------------------------------------
// Send key

// The send key stored for the room in the user's RoomSet.db, -1 when the
// file has no record of it.
long long StoredSendKey(const std::string& root) {
  QFile file(QString::fromStdString(root + std::to_string(kMe) + "/RoomSet.db"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray bytes = file.readAll();
  const auto le = [&](int at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  };
  for (int record = 8; record + 360 <= bytes.size(); record += 360)
    if (le(record + 328) == kRoom) return le(record + 336);
  return -1;
}

TEST_F(RoomCommandsTest, SendKeyIsStoredForTheRoomAndHandedToTheHost) {
  CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(room, nullptr);
  const std::string root = dir.path().toStdString() + "/";
  ASSERT_TRUE(QDir(dir.path()).mkpath(QString::number(kMe)));  // the client makes the user's folder
  // Each key chosen in the send-key button's menu.
  plat::ui::RecordingAnswerer answers;
  host.ClearCalls();
  answers.QueueMenuCommand(ID_ROOM_SENDKEY_CTRLENTER);
  ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_ROOM_SENDKEY_BUTTON));
  ASSERT_TRUE(WaitFor([&] { return StoredSendKey(root) == 0; }, kWaitMs));
  EXPECT_EQ(host.Actions(), std::vector<std::string>{"SetOptionFlag 6 0"});
  host.ClearCalls();
  answers.QueueMenuCommand(ID_ROOM_SENDKEY_ENTER);
  ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_ROOM_SENDKEY_BUTTON));
  ASSERT_TRUE(WaitFor([&] { return StoredSendKey(root) == 1; }, kWaitMs));
  EXPECT_EQ(host.Actions(), std::vector<std::string>{"SetOptionFlag 6 1"});
  RoomSettingsRecord kept;
  plugin.GetRoomSettings(kRoom, &kept);
  EXPECT_EQ(kept.sendKey, 1u);
}

TEST_F(RoomCommandsTest, SendKeyMenuTicksTheKeyTheHostHas) {
  CIMPTPChatDlg* room = Open(ROOM_TYPE_TEN);
  ASSERT_NE(room, nullptr);
  plat::ui::RecordingAnswerer answers;
  for (int answer : {1, 0, -1}) {
    host.optionAnswer = answer;
    ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_ROOM_SENDKEY_BUTTON));
  }
  answers.QueueMenuCommand(ID_ROOM_SENDKEY_CTRLENTER);
  ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_ROOM_SENDKEY_BUTTON));
  const auto menus = answers.Menus();
  ASSERT_EQ(menus.size(), 4u);
  const auto ticks = [&](size_t i) {
    std::vector<std::pair<UINT, bool>> out;
    for (const auto& e : menus[i].entries) out.emplace_back(e.id, (e.flags & MF_CHECKED) != 0);
    return out;
  };
  using Ticks = std::vector<std::pair<UINT, bool>>;
  EXPECT_EQ(ticks(0), (Ticks{{ID_ROOM_SENDKEY_ENTER, true}, {ID_ROOM_SENDKEY_CTRLENTER, false}}));
  EXPECT_EQ(ticks(1), (Ticks{{ID_ROOM_SENDKEY_ENTER, false}, {ID_ROOM_SENDKEY_CTRLENTER, true}}));
  EXPECT_EQ(ticks(2), (Ticks{{ID_ROOM_SENDKEY_ENTER, false}, {ID_ROOM_SENDKEY_CTRLENTER, false}}));
  EXPECT_EQ(LinesOf(menus[0]),
            (MenuLines{{ID_ROOM_SENDKEY_ENTER, "回车键发送"}, {ID_ROOM_SENDKEY_CTRLENTER, "Ctrl+回车键发送"}}));
  // The chosen command reaches the room window.
  EXPECT_TRUE(WaitFor([&] { return host.Called("SetOptionFlag 6 0"); }, kWaitMs));
}

// A person opens the send-key menu with a click on its button, and the room
// window goes while the menu is up: the room server's kick, as the client
// hands it on (the room's close document), or the window manager's close.
// The menu closes with the window, nothing of the window runs afterwards, and
// the plug-in goes on: the room opens again and its menu answers.
TEST_F(RoomCommandsTest, RoomWindowGoingUnderItsOpenSendKeyMenuClosesTheMenuQuietly) {
  Connect(ROOM_TYPE_LARGE);
  for (const std::string how : {"kick", "close"}) {
    SCOPED_TRACE(how);
    CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
    ASSERT_NE(room, nullptr);
    room->ShowWindow(SW_SHOW);
    const HWND h = room->GetSafeHwnd();
    QWindow* frame = room->GetWidget()->window()->windowHandle();
    ASSERT_NE(frame, nullptr);
    bool menuSeen = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (menuSeen || QApplication::activePopupWidget() == nullptr) return;
      menuSeen = true;
      if (how == "kick") {
        plugin.OnRcvXMLMessage(("<CLOSEROOM><RoomID>" + std::to_string(kRoom) + "</RoomID></CLOSEROOM>").c_str());
      } else {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(frame);
      }
    });
    watch.start();
    const std::string clicked = plat::ui::UserClickItem(room, IDC_ROOM_SENDKEY_BUTTON);
    watch.stop();
    EXPECT_EQ(clicked, "");
    EXPECT_TRUE(menuSeen);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(h) && QApplication::activePopupWidget() == nullptr; }, kWaitMs));
    EXPECT_FALSE(host.Called("SetOptionFlag 6 0"));
    EXPECT_FALSE(host.Called("SetOptionFlag 6 1"));
  }
  CIMPTPChatDlg* again = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(again, nullptr);
  plat::ui::RecordingAnswerer answers;
  answers.QueueMenuCommand(ID_ROOM_SENDKEY_CTRLENTER);
  again->ShowWindow(SW_SHOW);
  EXPECT_EQ(plat::ui::UserClickItem(again, IDC_ROOM_SENDKEY_BUTTON), "");
  EXPECT_TRUE(WaitFor([&] { return host.Called("SetOptionFlag 6 0"); }, kWaitMs));
}

// ---------------------------------------------------------------------------
// Buttons

TEST_F(RoomCommandsTest, FavouriteAndManageButtons) {
  CIMPTPChatDlg* ten = Open(ROOM_TYPE_TEN);
  ASSERT_NE(ten, nullptr);
  host.ClearCalls();
  // The ten-person room keeps both buttons hidden, out of a person's reach:
  // their commands are sent as they are.
  ten->ShowWindow(SW_SHOW);
  EXPECT_EQ(plat::ui::UserClickItem(ten, IDC_ROOM_FAVOURITE_BUTTON), "hidden");
  EXPECT_EQ(plat::ui::UserClickItem(ten, IDC_ROOM_MANAGE_BUTTON), "hidden");
  EXPECT_TRUE(host.Actions().empty());
  ten->SendMessage(WM_COMMAND, IDC_ROOM_FAVOURITE_BUTTON, 0);
  ten->SendMessage(WM_COMMAND, IDC_ROOM_MANAGE_BUTTON, 0);
  EXPECT_EQ(host.Actions(), std::vector<std::string>{"OpenUserWebPage 1"});
  ::SendMessage(ten->GetSafeHwnd(), WM_CLOSE, 0, 0);

  CIMPTPChatDlg* large = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(large, nullptr);
  large->m_RoomName = "\xBB\xB6\xC0\xD6";  // "欢乐"
  host.ClearCalls();
  ASSERT_EQ("", plat::ui::UserClickItem(large, IDC_ROOM_FAVOURITE_BUTTON));
  EXPECT_EQ(host.Actions(), std::vector<std::string>{"AddFavoriteRoom 5168 2 \xBB\xB6\xC0\xD6"});
}

TEST_F(RoomCommandsTest, InviteButtonInvitesEveryChosenContact) {
  host.friends = {901, 902, 903};
  for (DWORD uin : host.friends) {
    IMContact c;
    c.number = uin;
    c.nickname = "f" + std::to_string(uin);
    host.AddContact(c);
  }
  CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(room, nullptr);
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([](CDialog* d) {
    auto* dlg = dynamic_cast<CInviteDlg*>(d);
    ASSERT_NE(dlg, nullptr);
    CTreeCtrl& tree = dlg->Tree();
    for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item != nullptr; item = tree.GetNextSiblingItem(item))
      EXPECT_EQ("", testing_support::TickTreeRow(tree, item));
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
  });
  host.ClearCalls();
  ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_ROOM_INVITE_BUTTON));
  EXPECT_TRUE(host.Called("InviteToRoom 901 902 903")) << ::testing::PrintToString(host.Calls());
  // Cancelled: no one is invited.
  answers.QueueDialog([](CDialog* d) { EXPECT_EQ("", plat::ui::UserClickItem(d, IDCANCEL)); });
  host.ClearCalls();
  ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_ROOM_INVITE_BUTTON));
  for (const std::string& c : host.Calls()) EXPECT_EQ(c.rfind("InviteToRoom", 0), std::string::npos) << c;
}

// The big room at its compact size: its favourite, management and invitation
// buttons are each shown once, in the right column under the gift chooser,
// and none of the room's tool bars shows beside them; a person's click on
// each does its work.
TEST_F(RoomCommandsTest, LargeRoomAtTheCompactSizeShowsEachFunctionButtonOnceAndEachWorks) {
  host.friends = {901, 902};
  for (DWORD uin : host.friends) {
    IMContact c;
    c.number = uin;
    c.nickname = "f" + std::to_string(uin);
    host.AddContact(c);
  }
  CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(room, nullptr);
  room->m_RoomName = "欢乐";
  room->ShowWindow(SW_SHOW);
  room->MoveWindow(0, 0, 1024, 734);
  // A manager of the room: the management button is enabled for him.
  AddMember(room, kMe, "me", 4);
  room->UpdateRightsButtons(kMe);
  const QImage shot = plat::ui::RenderToImage(room);
  ASSERT_EQ(shot.size(), QSize(1024, 734));
  shot.save(QString::fromStdString(testing_support::ArtefactPath("roomcommands", "large-room-1024x734.png")));

  // What the window driver lists of the room: its shown windows.
  QWidget* top = room->GetWidget();
  std::vector<CWnd*> shown;
  for (const auto& [h, wnd] : plat::ui::detail::LocalWindows()) {
    QWidget* w = wnd != nullptr ? wnd->GetWidget() : nullptr;
    if (w != nullptr && top->isAncestorOf(w) && w->isVisible()) shown.push_back(wnd);
  }
  // The room's two tool bars are never shown (their ids clash with the video
  // bar's, so they are told by their class).
  for (CWnd* wnd : shown) {
    const std::string kind = typeid(*wnd).name();
    EXPECT_EQ(kind.find("RoomAdjust"), std::string::npos) << kind;
    EXPECT_EQ(kind.find("RoomMiniAdjust"), std::string::npos) << kind;
  }
  CRect client;
  room->GetClientRect(&client);
  const int W = client.Width(), H = client.Height();
  const struct {
    const char* caption;
    UINT id;
    int x, y;  // its place in the right column, under the gift chooser
  } buttons[] = {{"收藏房间", IDC_ROOM_FAVOURITE_BUTTON, W - 208, H - 58},
                 {"房间管理", IDC_ROOM_MANAGE_BUTTON, W - 104, H - 58},
                 {"邀请好友", IDC_ROOM_INVITE_BUTTON, W - 208, H - 31}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.id);
    std::vector<CWnd*> found;
    for (CWnd* wnd : shown) {
      CString text;
      wnd->GetWindowText(text);
      if (text.str() == b.caption) found.push_back(wnd);
    }
    ASSERT_EQ(found.size(), 1u);
    CWnd* button = found[0];
    EXPECT_EQ(button, room->GetDlgItem(b.id));
    CRect r;
    button->GetWindowRect(&r);
    room->ScreenToClient(&r);
    EXPECT_EQ(r.left, b.x);
    EXPECT_EQ(r.top, b.y);
    EXPECT_EQ(r.Width(), 102);
    EXPECT_EQ(r.Height(), 25);
    EXPECT_TRUE(client.PtInRect(r.TopLeft()) && r.right <= client.right && r.bottom <= client.bottom);
    QWidget* w = button->GetWidget();
    QWidget* hit = top->childAt(w->mapTo(top, QPoint(w->width() / 2, w->height() / 2)));
    EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << "covered";
    EXPECT_TRUE(button->IsWindowEnabled());
  }

  host.ClearCalls();
  EXPECT_EQ(plat::ui::UserClickItem(room, IDC_ROOM_FAVOURITE_BUTTON), "");
  EXPECT_EQ(plat::ui::UserClickItem(room, IDC_ROOM_MANAGE_BUTTON), "");
  EXPECT_EQ(host.Actions(), (std::vector<std::string>{"AddFavoriteRoom 5168 2 欢乐", "OpenUserWebPage 1"}));
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([](CDialog* d) {
    auto* dlg = dynamic_cast<CInviteDlg*>(d);
    ASSERT_NE(dlg, nullptr);
    CTreeCtrl& tree = dlg->Tree();
    for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item != nullptr; item = tree.GetNextSiblingItem(item))
      EXPECT_EQ("", testing_support::TickTreeRow(tree, item));
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
  });
  host.ClearCalls();
  EXPECT_EQ(plat::ui::UserClickItem(room, IDC_ROOM_INVITE_BUTTON), "");
  EXPECT_TRUE(WaitFor([&] { return host.Called("InviteToRoom 901 902"); }, kWaitMs))
      << ::testing::PrintToString(host.Calls());
}

// ---------------------------------------------------------------------------
// Rights

TEST_F(RoomCommandsTest, LargeRoomManagerGetsTheToolButtonsAndTheManageButton) {
  CIMPTPChatDlg* room = Open(ROOM_TYPE_LARGE);
  ASSERT_NE(room, nullptr);
  ASSERT_NE(room->SlotPanel(1), nullptr);
  CWnd* manage = room->GetDlgItem(IDC_ROOM_MANAGE_BUTTON);
  CWnd* autoMic = room->GetDlgItem(IDC_ROOM_AUTOMIC_BUTTON);
  ASSERT_NE(manage, nullptr);
  ASSERT_NE(autoMic, nullptr);
  EXPECT_FALSE(manage->IsWindowEnabled());

  // Without a record nothing changes.
  room->UpdateRightsButtons(kMe);
  EXPECT_FALSE(manage->IsWindowEnabled());

  AddMember(room, kMe, "me", 4);
  room->UpdateRightsButtons(kMe);
  EXPECT_TRUE(room->SlotPanel(1)->m_bToolShown);
  EXPECT_TRUE(manage->IsWindowEnabled());
  EXPECT_TRUE(autoMic->IsWindowEnabled());
  room->ShowWindow(SW_SHOW);
  plat::ui::RenderToPng(room, testing_support::ArtefactPath("roomcommands", "large-room-manager.png").c_str());

  AddMember(room, kMe, "me", 1);
  room->UpdateRightsButtons(kMe);
  EXPECT_FALSE(room->SlotPanel(1)->m_bToolShown);
  EXPECT_FALSE(autoMic->IsWindowEnabled());
}

TEST_F(RoomCommandsTest, TenRoomRightsOpenTheAdjustBarsManageButtonToManagersOnly) {
  CIMPTPChatDlg* room = Open(ROOM_TYPE_TEN);
  ASSERT_NE(room, nullptr);
  CVideoAdjust* bar = room->VideoBar();
  ASSERT_NE(bar, nullptr);
  for (int id : {IDC_ADJUST_GROUPMANAGE, IDC_ADJUST_INVITE, IDC_ADJUST_PERSONAL, IDC_ADJUST_SOUNDSET})
    if (CWnd* b = bar->GetDlgItem(id)) b->EnableWindow(FALSE);
  CWnd* send = room->TextChatPane()->GetDlgItem(IDC_TEXTCHAT_SEND);
  ASSERT_NE(send, nullptr);
  send->EnableWindow(FALSE);

  AddMember(room, kMe, "me", 2);
  room->UpdateRightsButtons(kMe);
  EXPECT_FALSE(bar->GetDlgItem(IDC_ADJUST_GROUPMANAGE)->IsWindowEnabled());
  for (int id : {IDC_ADJUST_INVITE, IDC_ADJUST_PERSONAL, IDC_ADJUST_SOUNDSET})
    EXPECT_TRUE(bar->GetDlgItem(id)->IsWindowEnabled()) << id;
  EXPECT_TRUE(send->IsWindowEnabled());

  AddMember(room, kMe, "me", 8);
  room->UpdateRightsButtons(kMe);
  EXPECT_TRUE(bar->GetDlgItem(IDC_ADJUST_GROUPMANAGE)->IsWindowEnabled());
}

}  // namespace
