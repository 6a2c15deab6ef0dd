// The room's invitation pickers and the personal settings with the password
// prompt, over a recording room window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidget>
#include <QWindow>

#include "include/hostadd/IMContact.h"
#include "platform/ui/MessageBox.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/PersonManaDlg.h"
#include "plugins/chatroom/tests/RoomExtrasFixture.h"
#include "testing/common/TreeTick.h"

namespace {

using namespace IMPTPChat;
using namespace roomextras_test;

// In little-endian order 3301 (0x0CE5) is stored as the bytes E5 0C 00 00, which the raw file
// check further down looks for; changing the room means changing those bytes too.
constexpr DWORD kRoom = 3301;
constexpr DWORD kMe = 500;

// Each test gets its own open room window over a recording host, with kMe as the logged-in user. A
// test fills the host or the room first, then drives a real modal dialog through Run and checks
// what is left in the dialog object.
class RoomDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchDir("dialogs");
    host_.SetRootDir(root_ + "/");
    IMContact me;
    me.number = kMe;
    me.nickname = "me";
    host_.SetMyInfo(me);
    // A fatal failure here keeps the test body from running, so the tests can take room_ as an
    // open parent window.
    ASSERT_TRUE(room_.OpenBare(400, 300));
  }
  void TearDown() override { room_.Close(); }

  // The action is queued before DoModal because DoModal does not return until the dialog ends. The
  // action must therefore end the dialog itself, by a button, the frame or EndDialog. The result
  // is the dialog's end code, and the dialog object stays readable afterwards.
  template <class Dlg>
  int Run(Dlg& dlg, const std::function<void(Dlg&)>& act) {
    answerer_.QueueDialog([&](CDialog*) { act(dlg); });
    return static_cast<int>(dlg.DoModal());
  }
  // A person's click (or double click) on the label of a row of the tree.
  static void ClickRow(CTreeCtrl& tree, HTREEITEM item, bool twice = false) {
    // TRUE asks for the rectangle of the text alone, so its centre falls on the label and not on
    // the box or the empty part of the row.
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(item, &label, TRUE));
    EXPECT_EQ("", plat::ui::UserClick(&tree, label.CenterPoint().x, label.CenterPoint().y, false, twice));
  }
  // A person's click on a row's box, where the tree draws it.
  static void Tick(CTreeCtrl& tree, HTREEITEM item) { EXPECT_EQ("", testing_support::TickTreeRow(tree, item)); }
  // The close box of the dialog's frame: the close request goes through the
  // window system's platform window, as the box's does.
  static void CloseByFrame(CDialog& d) {
    QWindow* frame = d.GetWidget()->window()->windowHandle();
    ASSERT_NE(frame, nullptr);
    frame->close();
  }
  // Gives the direct children of the root in sibling order, without going deeper; the list is
  // empty when the root has none.
  static std::vector<HTREEITEM> Children(CTreeCtrl& tree) {
    std::vector<HTREEITEM> out;
    for (HTREEITEM i = tree.GetChildItem(tree.GetRootItem()); i; i = tree.GetNextSiblingItem(i)) out.push_back(i);
    return out;
  }

  std::string root_;
  ExtrasHost host_;
  plat::ui::RecordingAnswerer answerer_;
  ExtrasRoomWindow room_{kRoom, ROOM_TYPE_LARGE, kMe};
};

TEST_F(RoomDialogsTest, TickedContactsComeBackInTreeOrderWithoutNonContacts) {
  for (DWORD uin : {101u, 102u, 103u}) {
    IMContact c;
    c.number = uin;
    c.nickname = "friend" + std::to_string(uin);
    host_.AddContact(c);
  }
  // 104 is listed in the group but no longer a contact.
  host_.groupContacts = {{101, "friend101"}, {104, "gone"}, {102, "friend102"}, {103, "friend103"}};
  CInviteDlg dlg(&room_);
  HWND sideWhileOpen = nullptr;
  const int r = Run<CInviteDlg>(dlg, [&](CInviteDlg& d) {
    sideWhileOpen = room_.sideWnd;
    const auto items = Children(d.Tree());
    ASSERT_EQ(4u, items.size());
    EXPECT_EQ("friend101 (101)", d.Tree().GetItemText(items[0]).str());
    // Ticks 103, 104 and 101, in that order, and leaves 102 alone. The expected result {101, 103}
    // shows that the order of ticking does not matter and that 104 is dropped although its row can
    // be ticked.
    for (size_t i : {3u, 1u, 0u}) Tick(d.Tree(), items[i]);
    SavePng(&d, "invite.png");
    Click(&d, IDOK);
  });
  EXPECT_EQ(IDOK, r);
  EXPECT_EQ((std::vector<DWORD>{101, 103}), dlg.GetUins());
  // The room's side window is set only while the picker is open, so it has to be caught inside the
  // action and compared with the null left after DoModal.
  EXPECT_NE(nullptr, sideWhileOpen);
  EXPECT_EQ(nullptr, room_.sideWnd);
}

TEST_F(RoomDialogsTest, ThreeTickedContactsGiveThreeUins) {
  for (DWORD uin : {201u, 202u, 203u}) {
    IMContact c;
    c.number = uin;
    host_.AddContact(c);
    host_.groupContacts.push_back({uin, "f" + std::to_string(uin)});
  }
  CInviteDlg dlg(&room_);
  Run<CInviteDlg>(dlg, [&](CInviteDlg& d) {
    for (HTREEITEM i : Children(d.Tree())) Tick(d.Tree(), i);
    Click(&d, IDOK);
  });
  EXPECT_EQ((std::vector<DWORD>{201, 202, 203}), dlg.GetUins());
}

TEST_F(RoomDialogsTest, TheCloseBoxCancelsBothPickersWithoutAResult) {
  IMContact c;
  c.number = 301;
  host_.AddContact(c);
  host_.groupContacts = {{301, "f301"}};
  CInviteDlg invite(&room_);
  EXPECT_EQ(IDCANCEL, Run<CInviteDlg>(invite, [&](CInviteDlg& d) {
              // The tick is made first so that there is a choice to discard: after a cancel
              // GetUins must be empty even with a ticked row.
              Tick(d.Tree(), Children(d.Tree())[0]);
              CloseByFrame(d);
            }));
  EXPECT_TRUE(invite.GetUins().empty());
  EXPECT_EQ(nullptr, room_.sideWnd);

  room_.AddMember(7, "seven");
  CInviteMeetDlg meet(&room_);
  EXPECT_EQ(IDCANCEL, Run<CInviteMeetDlg>(meet, [&](CInviteMeetDlg& d) {
              // Same idea for the meeting picker: member 7 is selected, yet closing by the frame
              // leaves GetUin at 0.
              ClickRow(d.Tree(), Children(d.Tree())[0]);
              CloseByFrame(d);
            }));
  EXPECT_EQ(0u, meet.GetUin());
}

TEST_F(RoomDialogsTest, TheMeetingPickerListsOtherVisibleMembersAndReturnsThePickedOne) {
  room_.AddMember(kMe, "me");
  {
    CInviteMeetDlg alone(&room_);
    Run<CInviteMeetDlg>(alone, [&](CInviteMeetDlg& d) {
      // The user is the room's only member and is not offered, so the root is the single item in
      // the tree.
      EXPECT_EQ(1u, d.Tree().GetCount());
      EXPECT_EQ("Xolva好友", d.Tree().GetItemText(d.Tree().GetRootItem()).str());
      Click(&d, IDCANCEL);
    });
  }
  room_.AddMember(7, "seven");
  room_.AddMember(8, "eight");
  // Member 8 is in the room but hidden, so of 500, 7 and 8 only 7 is listed.
  room_.hidden.insert(8);
  CInviteMeetDlg meet(&room_);
  const int r = Run<CInviteMeetDlg>(meet, [&](CInviteMeetDlg& d) {
    const auto items = Children(d.Tree());
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ("seven (7)", d.Tree().GetItemText(items[0]).str());
    SavePng(&d, "invite_meet.png");
    // The double click alone both picks the member and ends the dialog with IDOK; no button is
    // pressed.
    ClickRow(d.Tree(), items[0], true);
    // Clean-up when the double click did not end the picker.
    if (d.GetUin() == 0) d.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(IDOK, r);
  EXPECT_EQ(7u, meet.GetUin());

  CInviteMeetDlg root(&room_);
  EXPECT_EQ(IDOK, Run<CInviteMeetDlg>(root, [&](CInviteMeetDlg& d) {
              // The root stands for no member. OK still ends with IDOK, so a caller must look at
              // GetUin for 0 and not rely on the end code.
              ClickRow(d.Tree(), d.Tree().GetRootItem());
              Click(&d, IDOK);
            }));
  EXPECT_EQ(0u, root.GetUin());
}

// ---------------------------------------------------------------- settings

class PersonalSettingsTest : public RoomDialogsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it fills root_, which the folder made below is built
    // from.
    RoomDialogsTest::SetUp();
    plugin_.m_MyUin = kMe;
    plugin_.m_SettingsUin = kMe;
    g_pPlugin = &plugin_;
    std::filesystem::create_directories(root_ + "/" + std::to_string(kMe));
  }
  void TearDown() override {
    // The global points at a member of this fixture and must not outlive it.
    g_pPlugin = nullptr;
    RoomDialogsTest::TearDown();
  }
  // Reads the record back through the plugin, so a test sees what was saved and not what the
  // dialog shows.
  RoomSettingsRecord Stored() {
    RoomSettingsRecord r;
    plugin_.GetRoomSettings(kRoom, &r);
    return r;
  }
  static bool Checked(CWnd* page, int id) {
    return static_cast<CButton*>(page->GetDlgItem(id))->GetCheck() == BST_CHECKED;
  }
  // A person's click on the box when it is not as wanted.
  static void Check(CWnd* page, int id, bool on) {
    // A click toggles the box, so clicking one that is already as wanted would turn it the wrong
    // way.
    if (Checked(page, id) != on) Click(page, id);
    EXPECT_EQ(on, Checked(page, id)) << id;
  }
  // A person's click on one radio of the group: the others go off.
  static void Choose(CWnd* page, std::initializer_list<int> group, int id) {
    Click(page, id);
    for (int g : group) EXPECT_EQ(g == id, Checked(page, g)) << g;
  }

  IMPTPChatPlugin plugin_;
};

TEST_F(PersonalSettingsTest, AStoredModeAboveThreeShowsReceiveAllAndIsSavedAsZero) {
  RoomSettingsRecord r = RoomSettingsRecord::MakeNew(kRoom, 0);
  // 7 lies outside the modes the page offers. The page falls back to the receive-all radio, and OK
  // then writes 0 over the 7.
  r.msgMode = 7;
  plugin_.SaveRoomSettings(kRoom, r);
  CPersonManaDlg dlg(&room_);
  EXPECT_EQ(IDOK, Run<CPersonManaDlg>(dlg, [&](CPersonManaDlg& d) {
              SavePng(&d, "person_media.png");
              Click(&d, IDC_PERSON_MSG_PAGE);
              EXPECT_EQ(1, d.CurrentPage());
              EXPECT_TRUE(Checked(&d.MsgPage(), IDC_MSG_ALL));
              EXPECT_FALSE(d.MsgPage().GetDlgItem(346)->IsWindowVisible());
              SavePng(&d, "person_msg.png");
              Click(&d, IDOK);
            }));
  EXPECT_EQ(0, Stored().msgMode);
}

// OK saves the page that is showing. The new record starts with both picture settings at 1; they
// are changed on the first page, but OK is pressed on the second, so they stay 1 while the message
// mode becomes 3 and the notice 0.
TEST_F(PersonalSettingsTest, SavingOnTheMessagePageLeavesThePicturePageChangesUnsaved) {
  plugin_.SaveRoomSettings(kRoom, RoomSettingsRecord::MakeNew(kRoom, 0));
  CPersonManaDlg dlg(&room_);
  Run<CPersonManaDlg>(dlg, [&](CPersonManaDlg& d) {
    Check(&d.MediaPage(), IDC_BLOCK_PUBLIC_MEDIA, false);
    Choose(&d.MediaPage(), {IDC_SHOW_VIDEO, IDC_SHOW_PICTURE}, IDC_SHOW_PICTURE);
    Click(&d, IDC_PERSON_MSG_PAGE);
    Choose(&d.MsgPage(), {IDC_MSG_ALL, IDC_MSG_TO_ME, IDC_MSG_NONE, IDC_MSG_TO_ME_AND_ALL}, IDC_MSG_TO_ME_AND_ALL);
    Check(&d.MsgPage(), IDC_NO_MEDIA_NOTICE, false);
    Click(&d, IDOK);
  });
  const RoomSettingsRecord r = Stored();
  EXPECT_EQ(3, r.msgMode);
  EXPECT_EQ(0u, r.mediaNotice);
  EXPECT_EQ(1, r.blockPublicMedia);
  EXPECT_EQ(1, r.showCameraVideo);
}

TEST_F(PersonalSettingsTest, WithoutARecordTheDefaultsShowAndModifyCreatesIt) {
  const std::string file = root_ + "/" + std::to_string(kMe) + "/RoomSet.db";
  // Makes sure that the file read below was created by OK in this dialog.
  EXPECT_FALSE(std::filesystem::exists(file));
  CPersonManaDlg dlg(&room_);
  Run<CPersonManaDlg>(dlg, [&](CPersonManaDlg& d) {
    EXPECT_TRUE(Checked(&d.MediaPage(), IDC_SHOW_VIDEO));
    EXPECT_TRUE(Checked(&d.MediaPage(), IDC_BLOCK_PUBLIC_MEDIA));
    EXPECT_TRUE(Checked(&d.MediaPage(), IDC_BLOCK_PRIVATE_MEDIA));
    Click(&d, IDOK);
  });
  const std::string bytes = ReadFile(file);
  // An 8-byte head (record size, "IM", two zero bytes), then the record.
  ASSERT_EQ(8u + 360u, bytes.size());
  // Offsets from here on count from the start of the record, so 322 is byte 330 of the file. The
  // expected strings are given explicit lengths because they hold zero bytes, which would
  // otherwise cut them short.
  const std::string rec = bytes.substr(8);
  EXPECT_EQ(std::string("\x01\x01\x01", 3), rec.substr(322, 3));
  EXPECT_EQ(std::string("\x01\x00\x00\x00", 4), rec.substr(340, 4));
  EXPECT_EQ(std::string("\xE5\x0C\x00\x00", 4), rec.substr(328, 4));  // the room, 3301
}

TEST_F(PersonalSettingsTest, TheEnterLeaveBoxSetsTheRoomWindowsFlag) {
  // Starts off, so that the flag can only become true through the dialog.
  room_.enterLeave = false;
  CPersonManaDlg dlg(&room_);
  HWND side = nullptr;
  Run<CPersonManaDlg>(dlg, [&](CPersonManaDlg& d) {
    side = room_.sideWnd;
    // Unticked; the person's click ticks it.
    Check(&d.MediaPage(), IDC_ENTER_LEAVE, false);
    Click(&d.MediaPage(), IDC_ENTER_LEAVE);
    // The page's field follows the click at once, before OK; the room's own flag is checked after
    // the dialog has closed.
    EXPECT_EQ(1, d.MediaPage().m_bEnterLeave);
    Click(&d, IDOK);
  });
  EXPECT_TRUE(room_.enterLeave);
  EXPECT_NE(nullptr, side);
  EXPECT_EQ(nullptr, room_.sideWnd);
}

TEST_F(PersonalSettingsTest, ThePasswordPromptKeepsOrReplacesItsCaptionAndHidesTheText) {
  struct Case {
    const char* caption;
    const char* expected;
  };
  // An empty caption gives the prompt's default title, while a caption set before DoModal is shown
  // unchanged.
  for (const Case& c : {Case{"", "输入房间密码"}, Case{"输入视聊密码", "输入视聊密码"}}) {
    CPasswordDlg dlg(&room_);
    dlg.m_strCaption = c.caption;
    CString title;
    const int r = Run<CPasswordDlg>(dlg, [&](CPasswordDlg& d) {
      d.GetWindowText(title);
      auto* edit = qobject_cast<QLineEdit*>(d.GetDlgItem(IDC_ROOM_PASSWORD)->GetWidget());
      ASSERT_NE(nullptr, edit);
      EXPECT_EQ(QLineEdit::Password, edit->echoMode());
      ASSERT_EQ("", plat::ui::UserFocus(&d, IDC_ROOM_PASSWORD));
      EXPECT_EQ("", plat::ui::UserKey(d.GetDlgItem(IDC_ROOM_PASSWORD), "s3cret"));
      // Only the case with the default title writes the picture, so the second case does not
      // overwrite it.
      if (*c.caption == 0) SavePng(&d, "password.png");
      Click(&d, IDOK);
    });
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(c.expected, title.str());
    EXPECT_EQ("s3cret", dlg.m_strPassword.str());
  }
}

}  // namespace
