// The delete-contact dialog end to end: the client signed in as 10001 to the
// IM server double removes 10002 as the user would (the contact's command,
// the question, the dialog), and the dialog meets an acknowledgement, a lost
// request, the user's "返回" and a number that is no contact.
#include "client/dialogs/DelFriendDlg.h"

#include "client/dialogs/tests/SearchWorld.h"
#include "client/mainwnd/MainRoomOpeners.h"

namespace {

using namespace search_test;

constexpr const char* kDeleteServer = "127.0.56.3";
constexpr const char* kDeleteLostServer = "127.0.56.4";

class DelFriendDlgTest : public SearchWizardTest {};

TEST_F(DelFriendDlgTest, TheRequestLeavesAtOnceAndItsAcknowledgementTakesTheContactOff) {
  StartWorld(kDeleteServer);
  logName_ = "delete-friend-requests.log";
  RunSignedIn([&] {
    ASSERT_TRUE(WaitFor([] { return theLink->findContact(10002, 0xFFFFFFFF) != nullptr; }));
    NuqContact* contact = theLink->findContact(10002, 0xFFFFFFFF);
    contact->nickname = "two";
    std::string status, number, nickname;
    bool sendEnabled = true;
    size_t sentAtOnce = 0;
    answers_->QueueAnswer(IDYES);
    answers_->QueueDialog([&](CDialog* dlg) {
      CString caption;
      dlg->GetWindowText(caption);
      EXPECT_EQ(caption.str(), "删除好友");
      status = Text(dlg, IDC_DEL_STATUS);
      number = Text(dlg, IDC_DEL_UIN);
      nickname = Text(dlg, IDC_DEL_NICK);
      sendEnabled = Enabled(dlg, IDC_DEL_SEND);
      EXPECT_EQ(Text(dlg, IDC_DEL_FACE_LABEL), "用户详细资料->");
      sentAtOnce = theLink->session->getSendQueue().size();
      Render(dlg, "delete-friend.png");
    });
    g_pMainRoom->ConfirmRemoveFriend(contact, -1);
    EXPECT_EQ(status, "正在向服务器提交删除请求，请等待");
    EXPECT_EQ(number, "10002");
    EXPECT_EQ(nickname, "two");
    EXPECT_FALSE(sendEnabled);
    EXPECT_GE(sentAtOnce, 1u);
    bool asked = false;
    for (const auto& box : answers_->MessageBoxes())
      if (box.text.str() == "您确认把10002从好友名单中删除吗？") asked = true;
    EXPECT_TRUE(asked);
    ASSERT_EQ(RequestsOf(imserver::kDelFriend).size(), 1u);
    EXPECT_EQ(RequestsOf(imserver::kDelFriend)[0].fields, "uin=10002");
    EXPECT_EQ(theLink->findContact(10002, 0xFFFFFFFF), nullptr);
    EXPECT_TRUE(server_->Contacts(10001).empty());
    EXPECT_EQ(theLink->findWindow(NW_DEL_FRIEND, 0, 0), nullptr);

    // A number that is no contact is sent all the same, nickname and face empty.
    std::string strangerNick = "x";
    answers_->QueueDialog([&](CDialog* dlg) { strangerNick = Text(dlg, IDC_DEL_NICK); });
    EXPECT_EQ(g_pMainRoom->Openers().deleteFriend(30001, g_pMainRoom), IDOK);
    EXPECT_EQ(strangerNick, "");
    ASSERT_EQ(RequestsOf(imserver::kDelFriend).size(), 2u);
    EXPECT_EQ(RequestsOf(imserver::kDelFriend)[1].fields, "uin=30001");
  });
}

TEST_F(DelFriendDlgTest, ALostRequestCanBeSentAgainAndReturnKeepsTheContact) {
  StartWorld(kDeleteLostServer);
  logName_ = "delete-friend-lost-requests.log";
  RunSignedIn([&] {
    ASSERT_TRUE(WaitFor([] { return theLink->findContact(10002, 0xFFFFFFFF) != nullptr; }));
    NuqContact* contact = theLink->findContact(10002, 0xFFFFFFFF);
    imserver::Switches off;
    off.acknowledge = false;
    server_->SetSwitches(off);
    std::string timedOut;
    bool enabledAfter = false, waitingAfter = true, againDisabled = false;
    answers_->QueueAnswer(IDYES);
    answers_->QueueDialog([&](CDialog* dlg) {
      auto* del = dynamic_cast<CDelFriendDlg*>(dlg);
      ASSERT_NE(del, nullptr);
      EXPECT_TRUE(del->Waiting());
      const int face = CDelFriendDlg::FaceCounter();
      EXPECT_TRUE(WaitFor([&] { return CDelFriendDlg::FaceCounter() != face; }, 5000));
      EXPECT_TRUE(RunOutResends([&] { return Text(dlg, IDC_DEL_STATUS) == "超时，请重试或返回"; }));
      timedOut = Text(dlg, IDC_DEL_STATUS);
      enabledAfter = Enabled(dlg, IDC_DEL_SEND);
      waitingAfter = del->Waiting();
      Click(dlg, IDC_DEL_SEND);
      againDisabled = !Enabled(dlg, IDC_DEL_SEND) && Text(dlg, IDC_DEL_STATUS) == "正在向服务器提交删除请求，请等待";
      Click(dlg, IDCANCEL);  // "返回" while the second request is pending
    });
    g_pMainRoom->ConfirmRemoveFriend(contact, -1);
    EXPECT_EQ(timedOut, "超时，请重试或返回");
    EXPECT_TRUE(enabledAfter);
    EXPECT_FALSE(waitingAfter);
    EXPECT_TRUE(againDisabled);
    // The second request is on its way when the dialog ends.
    EXPECT_TRUE(WaitFor([&] { return RequestsOf(imserver::kDelFriend).size() == 2u; }, 5000))
        << RequestsOf(imserver::kDelFriend).size();
    // Cancelled: the contact stays here, whatever the server does later.
    EXPECT_NE(theLink->findContact(10002, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(theLink->findWindow(NW_DEL_FRIEND, 0, 0), nullptr);

    // The opener's result is the dialog's.
    answers_->QueueDialog([](CDialog* dlg) { Click(dlg, IDCANCEL); });
    EXPECT_EQ(g_pMainRoom->Openers().deleteFriend(10002, g_pMainRoom), IDCANCEL);
  });
}

}  // namespace
