// The member panes' commands through the room's real connection to the room
// server double on 127.0.0.1: the member list inside the room window (its
// kick-out, black-list and silence questions and the microphone commands)
// and the microphone queue's commands; and the first words a new user types
// in the room window, in the room's font.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/chatui/controls/GfxPopupMenu.h"
#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "plugins/chatroom/tests/MemberPanesTestUtil.h"
#include "testing/common/WaitFor.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// The initializer runs before main, so the flag is in the environment before the web engine can
// start and read it. A value already set outside is left as it is.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using namespace IMPTPChat;
using memberpanes_test::PaneHost;
using memberpanes_test::PaneRoom;
using memberpanes_test::S;
using testing_support::WaitFor;

constexpr DWORD kMe = 801;
constexpr DWORD kRoom = 74565;
// 42 is 0x2A, so Tom appears in the command bodies below as the bytes 0, 0, 0, 0x2A, high byte
// first.
constexpr DWORD kTom = 42;
constexpr int kWaitMs = 10000;

using Bytes = std::vector<uint8_t>;

// Stands in for the person at the screen. The constructor puts this object in the one place where
// prompts are answered and the destructor clears it, so two of these must not be alive together.
class Answers : public plat::ui::PromptAnswerer {
 public:
  Answers() { plat::ui::SetPromptAnswerer(this); }
  ~Answers() override { plat::ui::SetPromptAnswerer(nullptr); }
  // The owner window is kept along with the words, so that a test can tell which window asked. A
  // null caption is stored as an empty string.
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    boxes.push_back({S(r.text), r.caption ? S(r.caption) : std::string(), r.type, r.owner});
    return box;
  }
  // The line `next` is chosen when the menu offers it; nothing else.
  UINT AnswerPopupMenu(const plat::ui::MenuRequest& r) override {
    std::vector<UINT> ids;
    for (const auto& item : r.items) ids.push_back(item.first);
    menus.push_back(ids);
    // A choice serves one menu only: it is cleared before the search, so a line that is not
    // offered cannot be picked from a later menu. Returning 0 dismisses the menu.
    const UINT answer = next;
    next = 0;
    for (UINT id : ids)
      if (id == answer) return answer;
    return 0;
  }
  std::vector<std::vector<UINT>> menus;
  struct Box {
    std::string text, caption;
    UINT type;
    HWND owner;
  };
  std::vector<Box> boxes;
  UINT next = 0;
  // The button pressed in each message box until a test changes it. Yes is the default, so
  // commands that ask first go through.
  int box = IDYES;
};

// SetUp prepares the host, plug-in, skin and pictures, then starts the server double and logs a
// real client in. The tests work the windows through simulated clicks and keys and read back the
// command bodies the double received. TearDown takes things apart from the window inwards:
// windows, client, server, pictures, module.
class MemberPanesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    host.SetRootDir(dir.path().toStdString() + "/");
    IMContact me;
    me.number = kMe;
    me.nickname = "self";
    host.SetMyInfo(me);
    IMContact tom;
    tom.number = kTom;
    tom.nickname = "Tom";
    host.AddContact(tom);
    // RTLD_NOW resolves every symbol here, so a library that cannot be linked fails at the next
    // assertion and not at some later call.
    module = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    plugin.SetModulHandle(static_cast<HINSTANCE>(module));
    plugin.m_MyUin = kMe;
    g_pPlugin = &plugin;
    // Must come before the skin is loaded, because its path is built from ProgramFolder().
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));

    ASSERT_TRUE(server.Start());
    roomserver::LogonReply reply;
    reply.roomType = 1;
    reply.ownName = "self";
    // The reply is set before the client starts, so the logon cannot be answered with other
    // values.
    server.SetLogonReply(reply);
    roomclient::Options options;
    options.host = "127.0.0.1";
    options.port = server.Port();
    options.room = kRoom;
    options.type = 1;
    options.uin = kMe;
    options.digest = "0123456789abcdef0123456789abcdef";
    options.nick = "self";
    // The client's printed lines are collected in `lines`, the only way the fixture learns how the
    // logon went. `lines` is declared after `client` and would be destroyed before it, which is
    // why TearDown resets the client itself.
    client = std::make_unique<roomclient::RoomClient>(
        options, [this](const std::string& l) { lines.push_back(l); }, [](const std::string&) {});
    ASSERT_TRUE(client->Start());
    // Both lines must have been printed, in either order, before a test may open a window on the
    // room.
    ASSERT_TRUE(WaitFor([&] { return Printed("OnConnectionStatus status=2") && Printed("OnRcvLogonRoomReply"); },
                        kWaitMs));
  }
  void TearDown() override {
    // Closes the window that a test left open, either by failing halfway or, like the font test,
    // by never closing it. This happens while the client and the plug-in still exist.
    if (HWND h = host.FindPluginWindow("IMPTPCHAT", kRoom)) ::SendMessage(h, WM_CLOSE, 0, 0);
    paneRoom.reset();
    if (client) {
      client->Command("quit");
      client.reset();
    }
    server.Stop();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    g_pPlugin = nullptr;
    // Unloaded last, after g_pPlugin is cleared. The handle is null when SetUp failed before or at
    // dlopen, since TearDown runs in that case too.
    if (module != nullptr) ::dlclose(module);
  }
  // rfind with position 0 matches only at the start of a line, so the words may be followed by
  // further values.
  bool Printed(const std::string& prefix) const {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<Bytes> BodiesOf(WORD command) {
    std::vector<Bytes> out;
    for (const auto& c : server.CommandsOf(command)) out.push_back(c.body);
    return out;
  }
  // The count runs from the start of the server, not from the previous wait: after one kick-out,
  // the black-list command is awaited as number 2. More than `count` also passes, so the tests
  // compare the whole list afterwards.
  bool WaitBodies(WORD command, size_t count) {
    return WaitFor([&] { return BodiesOf(command).size() >= count; }, kWaitMs);
  }
  // A person's right click on the member's row, and `command` picked from
  // the menu it opens: true when the menu offered it.
  bool Choose(CMemberPane& pane, DWORD uin, UINT command) {
    // Set before the click, because the menu is opened and answered while UserClick runs.
    answers.next = command;
    const size_t before = answers.menus.size();
    CRect r;
    const int row = pane.FindMember(uin);
    if (row < 0 || !pane.List().GetItemRect(row, &r, LVIR_BOUNDS)) return false;
    const std::string why = plat::ui::UserClick(&pane.List(), 40, r.CenterPoint().y, true);
    // A click that could not be made is reported here as a failure, so a test expecting false does
    // not pass on account of it.
    EXPECT_EQ("", why) << uin;
    if (!why.empty() || answers.menus.size() != before + 1) return false;
    const std::vector<UINT>& offered = answers.menus.back();
    // True says only that the line was offered. The command itself is posted and may not have run
    // yet, so callers wait for its effect.
    return std::find(offered.begin(), offered.end(), command) != offered.end();
  }

  QTemporaryDir dir;
  PaneHost host;
  IMPTPChatPlugin plugin;
  void* module = nullptr;
  roomserver::RoomServerDouble server;
  std::unique_ptr<roomclient::RoomClient> client;
  std::vector<std::string> lines;
  Answers answers;
  // Only the queue test fills this; the others open the full room dialog and find it through the
  // host.
  std::unique_ptr<PaneRoom> paneRoom;
};

TEST_F(MemberPanesEndToEnd, MemberListCommandsOfTheRoomWindowReachTheServer) {
  IMContact me;
  host.GetMyInfo(&me);
  // The pointer is not kept. The window is looked up through the host, which also shows that it
  // registered itself under this name and room number.
  new CIMPTPChatDlg(kRoom, &plugin, "IMPTPCHAT", ROOM_TYPE_TEN, true, nullptr, me);
  auto* room = dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", kRoom)));
  ASSERT_NE(room, nullptr);
  ASSERT_NE(room->GetConnection(), nullptr);
  room->MoveWindow(0, 0, 900, 600);
  room->ShowWindow(SW_SHOW);
  CUserListFrame* users = room->UserListPane();
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(room->ManagerListPane(), nullptr);
  EXPECT_EQ(room->MicListPane(), nullptr);
  room->AddMember(new CChatUserInfoEx(kMe, "self", 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0));
  room->AddMember(new CChatUserInfoEx(kTom, "Tom", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  // The room's own member records and the rows of the list are filled by separate calls; the count
  // below is of the rows.
  users->AppendMember(0, kMe, 1, "self", 0, 8, 0, 0, 0, 0);
  users->AppendMember(0, kTom, 2, "Tom", 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(users->GetMemberCount(), 2);

  // Kick-out: asked in the room window, sent on Yes only.
  answers.box = IDNO;
  // The answer No is proved further down: the complete list of kick-out bodies holds just the two
  // commands confirmed with Yes.
  ASSERT_TRUE(Choose(*users, kTom, ID_MEMBER_KICKOUT));
  // The chosen command comes as a posted message.
  ASSERT_TRUE(WaitFor([&] { return !answers.boxes.empty(); }, kWaitMs));
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, "将用户Tom[42]请出房间[74565]?");
  EXPECT_EQ(answers.boxes[0].caption, "提示");
  // The mask checks that both flags are set and lets other style bits pass.
  EXPECT_EQ(answers.boxes[0].type & (MB_YESNO | MB_ICONQUESTION), UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(answers.boxes[0].owner, room->GetSafeHwnd());
  answers.box = IDYES;
  ASSERT_TRUE(Choose(*users, kTom, ID_MEMBER_KICKOUT));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_KICKOUT_ROOM, 1));
  ASSERT_TRUE(Choose(*users, kTom, ID_MEMBER_BLACKLIST));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_KICKOUT_ROOM, 2));
  // Kick-out and black-list share one command: four bytes of the member's number, then a byte that
  // is 0 for the first and 1 for the second.
  EXPECT_EQ(BodiesOf(CHAT_CMD_KICKOUT_ROOM), (std::vector<Bytes>{{0, 0, 0, 0x2A, 0}, {0, 0, 0, 0x2A, 1}}));
  EXPECT_EQ(answers.boxes.back().text, "将用户[42]加为黑名单?");

  ASSERT_TRUE(Choose(*users, kTom, ID_MEMBER_FORBIDCHAT));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_FORBID_CHAT, 1));
  EXPECT_EQ(BodiesOf(CHAT_CMD_FORBID_CHAT)[0], (Bytes{0, 0, 0, 0x2A}));
  EXPECT_EQ(answers.boxes.back().text, "将Tom[42]禁言?");

  // The microphone: handed over while Tom is outside the conference, taken
  // back once he is in it.
  ASSERT_TRUE(Choose(*users, kTom, ID_MEMBER_MIC));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_CONF_DRAGIN, 1));
  EXPECT_EQ(room->m_SelectedUin, kTom);
  // The test puts Tom into the conference by hand. The same menu line then sends
  // CHAT_CMD_KICKOUT_CONF where it sent CHAT_CMD_CONF_DRAGIN before.
  room->m_ConfMembers.insert(kTom);
  ASSERT_TRUE(Choose(*users, kTom, ID_MEMBER_MIC));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_KICKOUT_CONF, 1));
  EXPECT_EQ(BodiesOf(CHAT_CMD_KICKOUT_CONF)[0], (Bytes{0, 0, 0, 0x2A}));
  // A ten-person room's list offers no public screen: the microphone is
  // the way up there.
  EXPECT_FALSE(Choose(*users, kTom, ID_MEMBER_PUBLICSCREEN));
  // Still one hand-over: neither taking the microphone back nor the public screen line that was
  // not offered added another.
  EXPECT_EQ(BodiesOf(CHAT_CMD_CONF_DRAGIN), (std::vector<Bytes>{{0, 0, 0, 0x2A}}));
  EXPECT_EQ(BodiesOf(CHAT_CMD_KICKOUT_ROOM).size(), 2u);

  // Leaving the room empties the lists with the member map.
  ::SendMessage(room->GetSafeHwnd(), WM_CLOSE, 0, 0);
  // SendMessage returns only after the close has been handled, so the host can be asked at once.
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", kRoom), nullptr);
}

TEST_F(MemberPanesEndToEnd, LargeRoomWindowHoldsThreePanesAndCountsOnlineAboveZero) {
  IMContact me;
  host.GetMyInfo(&me);
  new CIMPTPChatDlg(kRoom, &plugin, "IMPTPCHAT", ROOM_TYPE_LARGE, true, nullptr, me);
  auto* room = dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", kRoom)));
  ASSERT_NE(room, nullptr);
  room->MoveWindow(0, 0, 900, 600);
  room->ShowWindow(SW_SHOW);
  ASSERT_NE(room->UserListPane(), nullptr);
  // The large room has all three panes, where the ten-person room returned null for the manager
  // list and the queue. The manager list starts hidden.
  ASSERT_NE(room->ManagerListPane(), nullptr);
  ASSERT_NE(room->MicListPane(), nullptr);
  EXPECT_TRUE(room->UserListPane()->IsWindowVisible());
  EXPECT_FALSE(room->ManagerListPane()->IsWindowVisible());
  EXPECT_TRUE(room->MicListPane()->IsWindowVisible());
  EXPECT_EQ(room->UserListPane()->m_TitleShown, 0);

  room->m_RoomSize = 100;
  room->AddMember(new CChatUserInfoEx(kMe, "self", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  room->UserListPane()->AppendMember(0, kMe, 1, "self", 0, 0, 0, 1, 0, 0);
  for (DWORD uin : {51u, 52u, 53u}) room->ManagerListPane()->AppendMember(0, uin, 2, "manager", 0, 4, 0, 0, 0, 0);
  room->MicListPane()->InsertMember(0, kTom, "Tom", 3, 2, 0, 0, 5000, 2, 0, 0);
  room->CountMembers();
  room->UpdateUserListTitle();
  EXPECT_EQ(room->m_OnlineCount, 1u);
  // One online count of 1 is shown in two ways: the list's title reads 0/100 and the tab reads
  // 1/100.
  EXPECT_NE(room->UserListTitle().find("(0/100)"), std::string::npos) << room->UserListTitle();
  CString tab;
  room->GetDlgItem(2004)->GetWindowText(tab);
  EXPECT_EQ(S(tab), "用户(1/100)");
  room->GetDlgItem(2003)->GetWindowText(tab);
  EXPECT_EQ(S(tab), "管理(3)");
  sallivo_test::RenderKept(room, "memberpanes_large_room");

  // With a public screen, a manager lifts a member of the list onto it by
  // the member's menu.
  room->m_MaxConfUser = 2;
  room->FindMember(kMe)->m_Rank = 8;
  room->AddMember(new CChatUserInfoEx(kTom, "Tom", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  room->UserListPane()->AppendMember(0, kTom, 2, "Tom", 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(Choose(*room->UserListPane(), kTom, ID_MEMBER_PUBLICSCREEN));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_CONF_DRAGIN, 1));
  // Lifting onto the public screen sends the same command and body as handing over the microphone
  // in a ten-person room.
  EXPECT_EQ(BodiesOf(CHAT_CMD_CONF_DRAGIN), (std::vector<Bytes>{{0, 0, 0, 0x2A}}));

  // Leaving empties the panes together with the member map.
  ::SendMessage(room->GetSafeHwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", kRoom), nullptr);
}

TEST_F(MemberPanesEndToEnd, QueueCommandsReachTheServer) {
  // The panes stand in a plain test window here, with the queue directly at hand, while their
  // commands still go out through the logged-on client.
  paneRoom = std::make_unique<PaneRoom>(kRoom, ROOM_TYPE_LARGE, kMe);
  PaneRoom& room = *paneRoom;
  ASSERT_TRUE(room.Open());
  room.AddMember(kMe, "self", 3);
  CMicListFrame& queue = room.queue;
  queue.InsertMember(0, 43, "Ann", 3, 0, 0, 0, 0, 0, 0, 0);
  queue.InsertMember(1, kTom, "Tom", 3, 0, 0, 0, 0, 0, 0, 0);

  // Without rights the queue's menu offers nothing: move-up does not show.
  EXPECT_FALSE(Choose(queue, kTom, ID_MICLIST_MOVEUP));
  // The menu is built anew at each right click, so the raised rank counts from the next one.
  room.members[kMe]->m_Rank = 4;
  ASSERT_TRUE(Choose(queue, kTom, ID_MICLIST_CANCELWAIT));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_CANCEL_CFWAIT, 1));
  EXPECT_EQ(BodiesOf(CHAT_CMD_CANCEL_CFWAIT)[0], (Bytes{0, 0, 0, 0x2A}));
  // Asked only after the cancellation has arrived, so that a move-up sent by the first, refused
  // choice would have had time to show.
  EXPECT_TRUE(BodiesOf(CHAT_CMD_ADJUST_CFWAIT).empty());
  ASSERT_TRUE(Choose(queue, 43, ID_MEMBER_PUBLICSCREEN));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_CONF_DRAGIN, 1));
  EXPECT_EQ(BodiesOf(CHAT_CMD_CONF_DRAGIN)[0], (Bytes{0, 0, 0, 0x2B}));
  // The first row has nowhere to move up to; the second moves its member.
  EXPECT_FALSE(Choose(queue, 43, ID_MICLIST_MOVEUP));
  ASSERT_TRUE(Choose(queue, kTom, ID_MICLIST_MOVEUP));
  ASSERT_TRUE(WaitBodies(CHAT_CMD_ADJUST_CFWAIT, 1));
  EXPECT_EQ(BodiesOf(CHAT_CMD_ADJUST_CFWAIT), (std::vector<Bytes>{{0, 0, 0, 0x2A}}));
}

// A user without any room settings types and sends: the chat text that
// reaches the server carries the room's default font, 12 points in 宋体.
TEST_F(MemberPanesEndToEnd, AFreshUsersFirstWordsCarryTheRoomsFont) {
  IMContact me;
  host.GetMyInfo(&me);
  new CIMPTPChatDlg(kRoom, &plugin, "IMPTPCHAT", ROOM_TYPE_TEN, true, nullptr, me);
  auto* room = dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", kRoom)));
  ASSERT_NE(room, nullptr);
  room->ShowWindow(SW_SHOW);
  CTextChatDlg* pane = room->TextChatPane();
  ASSERT_NE(pane, nullptr);
  // The click gives the input the focus before any key is typed. The window driver returns an
  // empty string on success and the reason otherwise.
  ASSERT_EQ(plat::ui::UserClick(&pane->m_Input, 4, 4), "");
  ASSERT_EQ(plat::ui::UserKey(&pane->m_Input, "first words"), "");
  ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TEXTCHAT_SEND), "");
  // The typed text arrives as command 768, and its body is read as plain characters below.
  ASSERT_TRUE(WaitBodies(768, 1));
  const Bytes body = BodiesOf(768)[0];
  const std::string text(body.begin(), body.end());
  const size_t head = text.find("$CHAT$#<FMT_HEAD ");
  ASSERT_NE(head, std::string::npos) << text;
  // Other bytes may stand before the marker, so it is searched for. Adding 6 skips "$CHAT$" and
  // the parser starts at "#<FMT_HEAD ". c_str() ends the text at the first zero byte.
  const ChatTextFormat f = ParseChatText(CString(text.substr(head + 6).c_str()));
  EXPECT_EQ(f.size, 12u) << text;
  // The face need only begin with 宋体; whatever follows the name is accepted.
  EXPECT_EQ(S(f.face).rfind("宋体", 0), 0u) << S(f.face);
  // A COLORREF keeps red in its lowest byte, so 134 is RGB(134, 0, 0), a dark red.
  EXPECT_EQ(f.colour, COLORREF(134));
  EXPECT_NE(S(f.text).find("first words"), std::string::npos) << text;
}

}  // namespace
