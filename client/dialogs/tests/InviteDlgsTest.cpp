// The received invitations, opened by the main window from invitation
// messages: their texts, what accepting does by kind, refusing an inviter
// for ever, the keys they ignore and the main window's record of them.
#include "client/dialogs/InviteDlgs.h"

#include <fstream>
#include <iterator>

#include "client/core/NuqContact.h"
#include "client/dialogs/ClientDialogOpeners.h"
#include "client/dialogs/EnterRoomDlg.h"
#include "client/dialogs/tests/MainRoomWorld.h"
#include "client/mainwnd/MainRoomIds.h"
#include "platform/ui/WindowDriver.h"

namespace {

using testing_support::WaitFor;

// Three lines make up the message: a class word, a display name and the XML with the values.
// RoomInvitation(701, 2) ends in <ROOMID>701</ROOMID><FACEKIND>2</FACEKIND></ROOMINVITE>.
std::string RoomInvitation(DWORD roomId, int type) {
  return "CLASS_ROOMS\n房间\n<ROOMINVITE><ROOMID>" + std::to_string(roomId) + "</ROOMID><FACEKIND>" +
         std::to_string(type) + "</FACEKIND></ROOMINVITE>";
}
const char kGameInvitation[] = "GAME\n游戏\n<GAMEINVITE/>";

// Stands in for the main window where only its messages matter.
class MessageSink : public CWnd {
 public:
  MessageSink() {
    OnMessage(WM_IM_OPENROOMWINDOW, [this](WPARAM w, LPARAM l) -> LRESULT {
      // Keeps both parameters as decimal text, so wParam 0 with lParam 701 is stored as "0 701".
      got.push_back(std::to_string(w) + " " + std::to_string(l));
      return 0;
    });
  }
  std::vector<std::string> got;
};

class InviteDlgsTest : public dialogs_test::MainRoomWorld {
 protected:
  void SetUp() override {
    MainRoomWorld::SetUp();
    // The openers are written into main_, which does not exist until the base SetUp has created
    // it.
    InstallClientDialogOpeners(main_->Openers());
  }
  void TearDown() override {
    // Walks a copy of the map. A closing invitation takes its own entry out of m_InviteDialogs,
    // which would invalidate an iterator over the original. This has to come before the base
    // TearDown, which deletes main_.
    for (auto& [uin, wnd] : std::map<DWORD, CWnd*>(main_->m_InviteDialogs)) {
      if (wnd && wnd->GetSafeHwnd()) wnd->DestroyWindow();
    }
    MainRoomWorld::TearDown();
  }
  CDialog* InviteOf(DWORD inviter) {
    // Uses find and not operator[], which would insert an empty entry and upset the later count()
    // and empty() checks. An entry that is not a CDialog gives null, as a missing one does.
    auto it = main_->m_InviteDialogs.find(inviter);
    return it == main_->m_InviteDialogs.end() ? nullptr : dynamic_cast<CDialog*>(it->second);
  }
  // The person presses `key` on the dialog; true when it is still open.
  static bool StaysOpen(CWnd* dlg, const char* key) {
    // The handle is read before the key is sent, because the key may close the dialog and then dlg
    // must not be touched.
    const HWND h = dlg->m_hWnd;
    const std::string why = plat::ui::UserKey(dlg, key);
    EXPECT_EQ("", why) << key;
    // A key that could not be delivered counts as not open, so a test cannot pass on input that
    // never arrived.
    return why.empty() && ::IsWindow(h) && ::IsWindowVisible(h);
  }
  // The person clicks the button `id` of the dialog.
  static void Press(CWnd* dlg, int id) { EXPECT_EQ("", plat::ui::UserClickItem(dlg, id)) << id; }
};

TEST_F(InviteDlgsTest, ARoomInvitationShowsItsRoomAndAcceptingEntersItByKind) {
  struct Case {
    int type;
    std::string text;
    DWORD entryDialog;  // the progress dialog accepting opens; 0: none
  } cases[] = {
      {1, "好友20001邀请你进入十人视聊房间701,是否接受?", NW_ENTER_MINI_ROOM},
      {2, "好友20001邀请你进入视频娱乐房间701,是否接受?", NW_ENTER_BIG_ROOM},
      {3, "", 0},
  };
  // The same inviter is used in all passes, so a pass also depends on the one before having
  // removed its map entry. Kind 3 is one the dialog has no text for: it still opens, and accepting
  // it enters nothing.
  for (const Case& c : cases) {
    main_->onRecvPacketText(MSG_TYPE_INVITATION, 20001, 1, RoomInvitation(701, c.type).c_str());
    CDialog* dlg = InviteOf(20001);
    ASSERT_NE(nullptr, dlg) << c.type;
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_EQ("对话框", Caption(dlg));
    EXPECT_EQ(c.text, Text(dlg, IDC_INVITE_TEXT)) << c.type;
    EXPECT_EQ("接受", Text(dlg, IDOK));
    EXPECT_EQ("拒绝", Text(dlg, IDCANCEL));
    EXPECT_EQ("永远拒绝", Text(dlg, IDC_INVITE_REJECT_ALWAYS));
    if (c.type == 2) Render(dlg, "room-invite.png");
    Press(dlg, IDOK);
    EXPECT_EQ(0, CInvitedDlg::LiveCount()) << c.type;
    EXPECT_EQ(0u, main_->m_InviteDialogs.count(20001)) << "the inviter could not invite again";
    // Both kinds are looked up, so a wrong dialog is caught as well as a missing one. For type 1
    // the mini-room entry must exist and the big-room entry must not.
    for (DWORD type : {NW_ENTER_MINI_ROOM, NW_ENTER_BIG_ROOM}) {
      NuqWindow* entry = main_->findWindow(type, 701, 0);
      EXPECT_EQ(type == c.entryDialog, entry != nullptr) << c.type << " " << type;
      // The next pass uses room 701 again and would otherwise find this dialog.
      if (auto* wnd = dynamic_cast<CWnd*>(entry)) wnd->DestroyWindow();
    }
  }
  // Refused: closes, nothing entered.
  main_->onRecvPacketText(MSG_TYPE_INVITATION, 20001, 1, RoomInvitation(702, 2).c_str());
  ASSERT_NE(nullptr, InviteOf(20001));
  Press(InviteOf(20001), IDCANCEL);
  EXPECT_EQ(0, CInvitedDlg::LiveCount());
  EXPECT_EQ(nullptr, main_->findWindow(NW_ENTER_BIG_ROOM, 702, 0));
}

TEST_F(InviteDlgsTest, RefusingForEverListsTheInviterAndItsNextInvitationOpensNothing) {
  // The refusal list is kept in the folder of the own number, so the number is set and its folder
  // made before the invitation arrives. Both numbers exceed 2147483647: read as signed 32-bit,
  // 3000000000 would turn into -1294967296 in the text or in the file.
  main_->ownUser.uin = 3000000001u;
  std::filesystem::create_directories(scratch_ + "/data/3000000001");
  main_->onRecvPacketText(MSG_TYPE_INVITATION, 3000000000u, 1, RoomInvitation(701, 2).c_str());
  CDialog* dlg = InviteOf(3000000000u);
  ASSERT_NE(nullptr, dlg);
  EXPECT_EQ("好友3000000000邀请你进入视频娱乐房间701,是否接受?", Text(dlg, IDC_INVITE_TEXT));
  Press(dlg, IDC_INVITE_REJECT_ALWAYS);
  EXPECT_EQ(0, CInvitedDlg::LiveCount());
  EXPECT_EQ(0u, main_->m_InviteDialogs.count(3000000000u));
  std::ifstream in(scratch_ + "/data/3000000001/regectinvit.cfg", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole file is compared: one decimal number and one line feed, with no carriage return.
  EXPECT_EQ("3000000000\n", bytes);

  // One refusal covers both message types, although it was given on a room invitation.
  main_->onRecvPacketText(MSG_TYPE_INVITATION, 3000000000u, 2, RoomInvitation(703, 2).c_str());
  main_->onRecvPacketText(MSG_TYPE_INVITATION2, 3000000000u, 3, kGameInvitation);
  EXPECT_EQ(0, CInvitedDlg::LiveCount());
  EXPECT_TRUE(main_->m_InviteDialogs.empty());
}

TEST_F(InviteDlgsTest, AGameInvitationNamesItsInviterAndAcceptingOpensTheLobby) {
  // The nickname in the text comes from this contact, found by the inviter's number.
  auto* contact = new NuqContact;
  contact->uin = 20007;
  contact->nickname = "小明";
  main_->contacts.push_back(contact);
  main_->onRecvPacketText(MSG_TYPE_INVITATION2, 20007, 1, kGameInvitation);
  CDialog* dlg = InviteOf(20007);
  ASSERT_NE(nullptr, dlg);
  EXPECT_EQ("邀请", Caption(dlg));
  EXPECT_EQ("好友小明(20007)邀请你进游戏房间", Text(dlg, IDC_INVITE_TEXT));
  Render(dlg, "game-invited.png");
  Press(dlg, IDOK);
  // The recording window notes StartGameHall without passing it on, so no lobby opens here; the 1
  // is the room type it was given.
  EXPECT_EQ(std::vector<std::string>{"StartGameHall 1"}, main_->calls);
  EXPECT_EQ(0, CInvitedDlg::LiveCount());
  EXPECT_EQ(0u, main_->m_InviteDialogs.count(20007));

  // A number above 2147483647 shows as itself.
  auto* high = new NuqContact;
  // Printed as signed 32-bit, this number would read -294967296.
  high->uin = 4000000000u;
  high->nickname = "大数";
  main_->contacts.push_back(high);
  main_->onRecvPacketText(MSG_TYPE_INVITATION2, 4000000000u, 2, kGameInvitation);
  CDialog* second = InviteOf(4000000000u);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ("好友大数(4000000000)邀请你进游戏房间", Text(second, IDC_INVITE_TEXT));
  Press(second, IDCANCEL);
}

TEST_F(InviteDlgsTest, InvitationsIgnoreEnterAndEscapeAndSpaceWhereTheyRefuseForEver) {
  main_->onRecvPacketText(MSG_TYPE_INVITATION, 20001, 1, RoomInvitation(701, 1).c_str());
  // A different inviter from the room invitation's, so both dialogs are open together and
  // LiveCount reaches 2.
  main_->onRecvPacketText(MSG_TYPE_INVITATION2, 20002, 2, kGameInvitation);
  for (DWORD inviter : {20001u, 20002u}) {
    CDialog* dlg = InviteOf(inviter);
    ASSERT_NE(nullptr, dlg);
    // ASSERT and not EXPECT: after a key that closed the dialog, dlg could no longer be used for
    // the next one.
    for (const char* key : {"{Return}", "{Escape}", "{Space}"}) ASSERT_TRUE(StaysOpen(dlg, key)) << inviter << " " << key;
  }
  EXPECT_EQ(2, CInvitedDlg::LiveCount());
  EXPECT_TRUE(main_->calls.empty());
  EXPECT_EQ(nullptr, main_->findWindow(NW_ENTER_MINI_ROOM, 701, 0));
}

TEST_F(InviteDlgsTest, AConferenceInvitationAcceptedAsksTheMainWindowToOpenTheRoom) {
  MessageSink sink;
  ASSERT_TRUE(sink.CreateEx(0, nullptr, "sink", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  for (UINT button : {IDOK, IDCANCEL}) {
    // The second inviter's number is above 2147483647.
    const DWORD inviter = button == IDOK ? 20001 : 3000000001u;
    // The opener is called directly, with the sink as the window to notify in place of the main
    // window.
    main_->Openers().confInvite(inviter, 701, &sink);
    // Found by its caption. The same lookup after the click shows that it closed, so the second
    // pass cannot pick up the first dialog.
    HWND h = ::FindWindow(nullptr, "会议邀请");
    ASSERT_NE(nullptr, h);
    CWnd* dlg = CWnd::FromHandle(h);
    EXPECT_EQ("好友" + std::to_string(inviter) + "邀请你加入房间701的视聊", Text(dlg, IDC_INVITE_TEXT));
    EXPECT_EQ("取消", Text(dlg, IDCANCEL));
    ASSERT_TRUE(StaysOpen(dlg, "{Return}"));
    ASSERT_TRUE(StaysOpen(dlg, "{Escape}"));
    if (button == IDOK) Render(dlg, "conf-invite.png");
    Press(dlg, static_cast<int>(button));
    EXPECT_EQ(nullptr, ::FindWindow(nullptr, "会议邀请"));
  }
  // Lets messages still in the queue arrive before the record is compared, an unwanted second one
  // included.
  testing_support::PumpFor(50);
  // One entry from two passes: accepting sent room 701 in lParam, refusing sent nothing.
  EXPECT_EQ(std::vector<std::string>{"0 701"}, sink.got);
  sink.DestroyWindow();
}

}  // namespace
