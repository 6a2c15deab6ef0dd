// The room log-on progress dialogs and the room password prompt, opened
// through the main window's openers: their texts, the 30 second count, what
// each way of closing does to the room, and the password retry end to end
// against the room server double.
#include "client/dialogs/EnterRoomDlg.h"

#include <arpa/inet.h>

#include <QLineEdit>

#include "client/dialogs/ClientDialogOpeners.h"
#include "client/dialogs/RoomPassDlg.h"
#include "client/dialogs/tests/MainRoomWorld.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/RoomRecords.h"
#include "platform/ui/WindowDriver.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace {

using testing_support::WaitFor;

// Loopback address shared by both ends of the log-on test: the server double listens on it and the
// room record is given the same one, so the two uses must stay equal.
constexpr const char* kHost = "127.0.0.59";

// Tests open a dialog through main_->Openers(), find it again by window type and room id, and read
// main_->calls to see what it asked of the room. An empty list therefore means that the room was
// left alone.
class EnterRoomDlgTest : public dialogs_test::MainRoomWorld {
 protected:
  void SetUp() override {
    MainRoomWorld::SetUp();
    // Comes after the base set-up because it already writes into the openers of main_.
    InstallClientDialogOpeners(main_->Openers());
  }
  // Gives null both when nothing is registered under this type and id and when the window found is
  // of another class, so callers check the result before using it.
  CEnterRoomProgressDlg* Dialog(DWORD type, DWORD roomId) {
    return dynamic_cast<CEnterRoomProgressDlg*>(main_->findWindow(type, roomId, 0));
  }
  // Stands in for the passing of seconds: each message sent is one step of the count, and
  // SendMessage returns only once it has been handled, so the position can be read straight
  // afterwards. Callers stop at the thirtieth step, which closes the dialog.
  static void Tick(CWnd* dlg, int times) {
    for (int i = 0; i < times; ++i) dlg->SendMessage(WM_TIMER, CEnterRoomProgressDlg::kTimer, 0);
  }
  static void PressEscape(CWnd* dlg) { EXPECT_EQ("", plat::ui::UserKey(dlg, "{Escape}")); }
};

// The big room opener serves two texts under one window type: type 2 names a big room, type 1 a
// ten person room. All three cases use room 123, so each dialog has to be gone before the next one
// opens.
TEST_F(EnterRoomDlgTest, EachDialogNamesItsRoomAndStartsAtZeroOfThirty) {
  struct Case {
    const char* what;
    DWORD type;
    std::function<void()> open;
    UINT textId;
    UINT progressId;
    std::string text;
  } cases[] = {
      {"big", NW_ENTER_BIG_ROOM, [&] { main_->Openers().enterBigRoom(123, 2, main_); }, IDC_ENTER_BIG_TEXT,
       IDC_ENTER_BIG_PROGRESS, "正在登陆大房间(123)....."},
      {"big-ten", NW_ENTER_BIG_ROOM, [&] { main_->Openers().enterBigRoom(123, 1, main_); }, IDC_ENTER_BIG_TEXT,
       IDC_ENTER_BIG_PROGRESS, "正在登陆10人房间(123)....."},
      {"mini", NW_ENTER_MINI_ROOM, [&] { main_->Openers().enterMiniRoom(123, main_); }, IDC_ENTER_MINI_TEXT,
       IDC_ENTER_MINI_PROGRESS, "正在进入十人视频房间(123)....."},
  };
  for (const Case& c : cases) {
    c.open();
    CEnterRoomProgressDlg* dlg = Dialog(c.type, 123);
    ASSERT_NE(nullptr, dlg) << c.what;
    EXPECT_TRUE(dlg->IsWindowVisible()) << c.what;
    EXPECT_EQ(c.text, Text(dlg, c.textId)) << c.what;
    auto* bar = static_cast<CProgressCtrl*>(dlg->GetDlgItem(c.progressId));
    // Both start at -1, a value outside the expected range, so a GetRange that writes nothing
    // fails the checks instead of passing by chance.
    int low = -1, high = -1;
    bar->GetRange(low, high);
    EXPECT_EQ(0, low);
    EXPECT_EQ(30, high);
    EXPECT_EQ(0, bar->GetPos());
    // With the Cancel button hidden, a person has no button to press here, which is why the tests
    // leave by the Escape key.
    EXPECT_FALSE(dlg->GetDlgItem(IDCANCEL)->IsWindowVisible()) << c.what;
    Tick(dlg, 12);
    EXPECT_EQ(12, bar->GetPos());
    Render(dlg, std::string("enter-") + c.what + ".png");
    // The log-on ends: the main window closes the dialog, which leaves the
    // room alone (a person's way out, Escape, is tested below).
    EXPECT_TRUE(main_->CloseEntryDialog(c.type, 123)) << c.what;
    // The close request does not have to finish before CloseEntryDialog returns, so the live count
    // is polled for up to three seconds before the registration is checked.
    ASSERT_TRUE(WaitFor([] { return CEnterRoomProgressDlg::LiveCount() == 0; }, 3000)) << c.what;
    EXPECT_EQ(nullptr, main_->findWindow(c.type, 123, 0)) << c.what;
  }
  EXPECT_EQ(0, CEnterRoomProgressDlg::LiveCount());
  // The list is not cleared between the cases, so this one check covers all three dialogs.
  EXPECT_TRUE(main_->calls.empty());
}

// Position 29 is the last one before the time-out. One more tick would close the room and open the
// busy notice, so both the list of calls and the count of message boxes must still be empty here.
TEST_F(EnterRoomDlgTest, ALogOnEndingInTheTwentyNinthSecondLeavesTheRoomAlone) {
  main_->Openers().enterBigRoom(7, 2, main_);
  CEnterRoomProgressDlg* dlg = Dialog(NW_ENTER_BIG_ROOM, 7);
  ASSERT_NE(nullptr, dlg);
  Tick(dlg, 29);
  EXPECT_EQ(29, dlg->Position());
  EXPECT_TRUE(main_->CloseEntryDialog(NW_ENTER_BIG_ROOM, 7));
  ASSERT_TRUE(WaitFor([] { return CEnterRoomProgressDlg::LiveCount() == 0; }, 3000));
  EXPECT_EQ(nullptr, main_->findWindow(NW_ENTER_BIG_ROOM, 7, 0));
  EXPECT_TRUE(main_->calls.empty());
  EXPECT_EQ(0, CMsgDlg::LiveCount());
}

TEST_F(EnterRoomDlgTest, TheThirtiethSecondClosesTheRoomAndSaysItIsBusy) {
  for (bool big : {true, false}) {
    // The calls are compared as a whole list, so the entry of the first round has to go before the
    // second.
    main_->calls.clear();
    if (big)
      main_->Openers().enterBigRoom(8, 2, main_);
    else
      main_->Openers().enterMiniRoom(8, main_);
    CEnterRoomProgressDlg* dlg = Dialog(big ? NW_ENTER_BIG_ROOM : NW_ENTER_MINI_ROOM, 8);
    ASSERT_NE(nullptr, dlg);
    // The count is split into 29 and 1 to pin the limit: nothing may happen at 29, and the very
    // next tick must close the room.
    Tick(dlg, 29);
    EXPECT_TRUE(main_->calls.empty());
    Tick(dlg, 1);
    EXPECT_EQ(std::vector<std::string>{"CloseRoom 8"}, main_->calls) << big;
    ASSERT_TRUE(WaitFor([] { return CEnterRoomProgressDlg::LiveCount() == 0; }, 3000));
    EXPECT_EQ(1, CMsgDlg::LiveCount());
    HWND box = ::FindWindow(nullptr, "Xolva");
    ASSERT_NE(nullptr, box);
    Render(CWnd::FromHandle(box), "enter-busy.png");
    // Exactly one text is expected in both rounds, so no notice of the big room may be left when
    // the ten person room has its turn.
    EXPECT_EQ(std::vector<std::string>{"此房间繁忙,请稍候重试..."}, CloseNotices());
    EXPECT_EQ(std::vector<std::string>{"CloseRoom 8"}, main_->calls) << "WM_CLOSE of the time-out added a call";
  }
}

// The call depends on which dialog is open, not on the room type: the big room is opened here with
// type 1, whose text speaks of a ten person room, and Escape still has to exit the room and not
// close it.
TEST_F(EnterRoomDlgTest, EscapeLeavesABigRoomAndClosesATenPersonRoom) {
  struct Case {
    bool big;
    std::string call;
  } cases[] = {{true, "ExitRoom 5"}, {false, "CloseRoom 5"}};
  for (const Case& c : cases) {
    main_->calls.clear();
    if (c.big)
      main_->Openers().enterBigRoom(5, 1, main_);
    else
      main_->Openers().enterMiniRoom(5, main_);
    CEnterRoomProgressDlg* dlg = Dialog(c.big ? NW_ENTER_BIG_ROOM : NW_ENTER_MINI_ROOM, 5);
    ASSERT_NE(nullptr, dlg);
    PressEscape(dlg);
    EXPECT_EQ(std::vector<std::string>{c.call}, main_->calls);
    // Checked without waiting: unlike the other ways of closing, Escape must have removed the
    // dialog by the time the key press returns.
    EXPECT_EQ(0, CEnterRoomProgressDlg::LiveCount());
  }
}

TEST_F(EnterRoomDlgTest, ThePasswordPromptReturnsWhatWasTypedEvenNothing) {
  plat::ui::RecordingAnswerer answers;
  for (const std::string& typed : {std::string("secret"), std::string()}) {
    // The answer is queued before the prompt opens because roomPassword returns only when the
    // dialog has been closed. The typed text is captured by value, so each queued answer keeps its
    // own.
    answers.QueueDialog([typed](CDialog* dlg) {
      auto* edit = dlg->GetDlgItem(IDC_ROOM_PASSWORD_EDIT);
      ASSERT_NE(nullptr, edit);
      EXPECT_EQ(QLineEdit::Password, qobject_cast<QLineEdit*>(edit->GetWidget())->echoMode());
      ASSERT_EQ("", plat::ui::UserFocus(dlg, IDC_ROOM_PASSWORD_EDIT));
      if (!typed.empty()) {
        ASSERT_EQ("", plat::ui::UserKey(dlg, typed.c_str()));
      }
      Render(dlg, "room-password.png");
      EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
    });
    // A marker that nobody types. In the second round it shows that OK with an empty box really
    // writes an empty string, and does not merely leave the old value.
    std::string password = "unchanged";
    EXPECT_EQ(IDOK, main_->Openers().roomPassword(2, main_, &password));
    EXPECT_EQ(typed, password);
  }
  answers.QueueDialog([](CDialog* dlg) {
    EXPECT_EQ("输入房间密码", Caption(dlg));
    EXPECT_EQ("请输入房间的正确密码:", Text(dlg, IDC_ROOM_PASSWORD_PROMPT));
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL));
  });
  std::string password = "unchanged";
  EXPECT_EQ(IDCANCEL, main_->Openers().roomPassword(2, main_, &password));
  // Cancel must not touch the caller's string, so only the return value tells a cancelled prompt
  // from an empty password.
  EXPECT_EQ("unchanged", password);
}

TEST_F(EnterRoomDlgTest, TheRightPasswordLogsOnAndShowsANewProgressDialog) {
  roomserver::RoomServerDouble server;
  // Port 0 leaves the choice of a free port to the system, so the record below has to ask the
  // server for the port it got.
  ASSERT_TRUE(server.Start(0, kHost));
  roomserver::LogonReply reply;
  reply.roomType = 2;
  reply.roomPassword = "secret";
  server.SetLogonReply(reply);

  // Filled in completely before addRoomRecord hands it to the main window; the test does not
  // delete it afterwards.
  auto* record = new RoomRecord;
  record->roomId = 7;
  record->roomType = 2;
  record->entered = 1;
  record->reportedRoomId = 7;
  in_addr address{};
  ::inet_pton(AF_INET, kHost, &address);
  record->serverAddress = address.s_addr;
  // The record holds address and port in network byte order. s_addr already has it, so only the
  // port is converted.
  record->serverPort = htons(server.Port());
  ASSERT_TRUE(main_->addRoomRecord(record));

  plat::ui::RecordingAnswerer answers;
  bool asked = false;
  // Queued before the connection is opened, since the prompt comes up while WaitFor lets messages
  // run.
  answers.QueueDialog([&](CDialog* dlg) {
    asked = true;
    ASSERT_EQ("", plat::ui::UserFocus(dlg, IDC_ROOM_PASSWORD_EDIT));
    ASSERT_EQ("", plat::ui::UserKey(dlg, "secret"));
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
  });
  // Each progress dialog as it opens: a new one, registered and shown at
  // once (the one it replaces may still be waiting for its WM_CLOSE).
  std::vector<bool> shown;
  // The real opener is copied first and captured by value. The wrapper replaces it in the same
  // slot, so calling through Openers() from inside would call the wrapper itself without end.
  const auto open = main_->Openers().enterBigRoom;
  main_->Openers().enterBigRoom = [&, open](DWORD roomId, int type, CWnd* parent) {
    const int before = CEnterRoomProgressDlg::LiveCount();
    open(roomId, type, parent);
    // The new dialog is expected as the last window registered. The live count is compared with
    // the one taken just before, not with 1, because the replaced dialog may still be alive.
    auto* now = main_->windows.empty() ? nullptr : dynamic_cast<CEnterRoomProgressDlg*>(main_->windows.back());
    shown.push_back(CEnterRoomProgressDlg::LiveCount() == before + 1 && now && now->RoomId() == roomId &&
                    now->IsWindowVisible());
  };
  main_->Openers().enterBigRoom(7, 2, main_);
  ASSERT_NE(nullptr, Dialog(NW_ENTER_BIG_ROOM, 7));
  main_->OpenRoomConnection(7, 0);
  ASSERT_TRUE(WaitFor([&] { return asked; }));
  // The refused log-on closed the first dialog; the retry opened another.
  ASSERT_TRUE(WaitFor([&] { return shown.size() == 2; }));
  EXPECT_EQ((std::vector<bool>{true, true}), shown);
  EXPECT_GE(server.CommandsOf(256).size(), 2u);
  EXPECT_TRUE(main_->notices.empty());
  // The record is looked up again on every poll and tested for null, so no pointer is kept while
  // messages are handled.
  ASSERT_TRUE(WaitFor([&] { return main_->findRoomRecord(7) && main_->findRoomRecord(7)->connected == 1; }));
  // The granted log-on closes the second dialog as well.
  ASSERT_TRUE(WaitFor([] { return CEnterRoomProgressDlg::LiveCount() == 0; }));
  // Ends the connection while the server double, a local of this test, still exists. The manager
  // itself may be absent, hence the null test.
  if (ConnectionManager* connections = ConnectionManager::Instance()) connections->DestroyConnection(7);
}

}  // namespace
