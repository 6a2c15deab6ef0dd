// The add page of the find-contact wizard end to end: the client signed in as
// 10001 to the IM server double finds 10002 (testing/imclient, signed in as
// well), types the code the double drew and meets each answer the double
// gives by 10002's authorisation mode.
#include "client/dialogs/SearchAddDlg.h"

#include <cctype>

#include "client/dialogs/tests/SearchWorld.h"

namespace {

using namespace search_test;

constexpr const char* kAddServer = "127.0.56.1";
constexpr const char* kAddTimeoutServer = "127.0.56.2";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One message request as the double received it, read by hand: type, the
// text (u16 length with its NUL, the bytes, the NUL), the first receiver.
struct SentMessage {
  int type = -1;
  std::string text;
  uint32_t receiver = 0;
};

SentMessage ReadSent(const imserver::Request& r) {
  SentMessage out;
  const auto& b = r.body;
  if (b.size() < 3) return out;
  out.type = b[0];
  const size_t len = (b[1] << 8) | b[2];
  if (len == 0 || 3 + len + 4 > b.size()) return out;
  out.text.assign(reinterpret_cast<const char*>(&b[3]), len - 1);
  const size_t at = 3 + len;
  out.receiver = (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
  return out;
}

class SearchAddTest : public SearchWizardTest {
 protected:
  // The account 10002 with its authorisation mode.
  void SetPeerMode(uint8_t mode) {
    imserver::Account peer(10002, "demo2", "two");
    peer.authMode = mode;
    server_->AddAccount(peer);
  }

  // The wizard on its add page for 10002, found by number.
  CSearchWizardDlg* FindAndChoosePeer() {
    CSearchWizardDlg* wizard = OpenWizard();
    if (!wizard) return nullptr;
    ChooseMode(wizard, IDC_MODE_CUSTOM);
    TypeInto(&wizard->ModePage(), IDC_MODE_NUMBER, "10002");
    Click(wizard, IDC_SEARCH_NEXT);
    if (!WaitFor([&] { return wizard->ResultPage().List().GetItemCount() == 1; })) return nullptr;
    SelectRow(wizard->ResultPage().List(), 10002);
    Click(wizard, IDC_SEARCH_NEXT);
    return wizard;
  }

  // Waits for the code the double handed out last to be drawn.
  bool CodeDrawn(CSearchAddDlg& page, size_t codes) {
    return WaitFor([&] {
      const auto issued = server_->AddCodes();
      return issued.size() == codes && page.CodePicture().GetVertifyText().str() == issued.back();
    });
  }

  // Types the last code in small letters and confirms it with Enter.
  void TypeCode(CSearchAddDlg& page) {
    TypeInto(&page, IDC_ADD_CODE, Lower(server_->AddCodes().back()).c_str());
    Key(page.GetDlgItem(IDC_ADD_CODE), "{Return}");
  }
};

TEST_F(SearchAddTest, TheCodeGatesTheAddRequestAndEachModeOfThePeerGetsItsAnswer) {
  StartWorld(kAddServer);
  imserver::Account me(10001, "demo1", "one");
  me.contactsNamed = true;  // nobody yet
  server_->AddAccount(me);
  SetPeerMode(0);
  logName_ = "search-add-requests.log";
  RunSignedIn([&] {
    Peer peer(kAddServer, 10002, "demo2", scratch_ + "/peer");
    ASSERT_TRUE(WaitFor([&] {
      for (uint32_t uin : server_->LoggedIn())
        if (uin == 10002) return true;
      return false;
    }));
    CSearchWizardDlg* wizard = FindAndChoosePeer();
    ASSERT_NE(wizard, nullptr);
    ASSERT_EQ(wizard->CurrentPage(), IDD_SEARCH_ADD);
    CSearchAddDlg& page = wizard->AddPage();
    EXPECT_EQ(wizard->uin, 10002u);
    EXPECT_EQ(Text(&page, IDC_ADD_NUMBER), "10002");
    EXPECT_EQ(Text(&page, IDC_ADD_NICKNAME), "two");
    EXPECT_EQ(Text(&page, IDC_ADD_PROVINCE), "");
    ASSERT_TRUE(CodeDrawn(page, 1));
    for (UINT id : {IDC_ADD_CODE_PROMPT, IDC_ADD_CODE, IDC_ADD_CODE_PICTURE, IDC_ADD_CODE_OK, IDC_ADD_NEW_CODE})
      EXPECT_TRUE(Visible(&page, id)) << id;
    for (UINT id : {IDC_ADD_STATUS, IDC_ADD_REASON, IDC_ADD_SEND}) EXPECT_FALSE(Visible(&page, id)) << id;
    Render(wizard, "search-add-code.png");

    // An empty or wrong code sends nothing.
    for (const char* typed : {"", "zzzz"}) {
      TypeInto(&page, IDC_ADD_CODE, typed);
      Click(&page, IDC_ADD_CODE_OK);
      EXPECT_EQ(Text(&page, IDC_ADD_CODE_ERROR), "验证码出错,请再输入") << typed;
    }
    // A new code on the link; a refused one keeps the picture.
    Click(&page, IDC_ADD_NEW_CODE);
    EXPECT_EQ(Text(&page, IDC_ADD_CODE_ERROR), "");
    ASSERT_TRUE(CodeDrawn(page, 2));
    imserver::Switches refuse;
    refuse.addCodeRefused = true;
    server_->SetSwitches(refuse);
    const std::string drawn = page.CodePicture().GetVertifyText().str();
    Click(&page, IDC_ADD_NEW_CODE);
    ASSERT_TRUE(WaitFor([&] { return Text(&page, IDC_ADD_CODE_ERROR) == "频率过快,稍后重试"; }));
    EXPECT_EQ(page.CodePicture().GetVertifyText().str(), drawn);
    server_->SetSwitches(imserver::Switches());
    EXPECT_TRUE(RequestsOf(imserver::kAddFriend).empty());

    // Mode 0: the code in small letters, confirmed with Enter, adds 10002.
    TypeCode(page);
    EXPECT_EQ(NextRequest(imserver::kAddFriend, 0), "uin=10002 text=" + Lower(drawn));
    EXPECT_TRUE(Visible(&page, IDC_ADD_STATUS));
    EXPECT_FALSE(Visible(&page, IDC_ADD_CODE_OK));
    ASSERT_TRUE(WaitFor([&] { return Text(&page, IDC_ADD_STATUS) == "对方接受了你的添加请求"; }));
    EXPECT_FALSE(page.Waiting());
    EXPECT_FALSE(Visible(&page, IDC_ADD_SEND));
    EXPECT_TRUE(WaitFor([] { return theLink->findContact(10002, 0xFFFFFFFF) != nullptr; }));
    const auto contacts = server_->Contacts(10001);
    EXPECT_EQ(contacts, std::vector<uint32_t>{10002});

    // Mode 2: refused; the send area stays hidden.
    SetPeerMode(2);
    Click(wizard, IDC_SEARCH_BACK);
    Click(wizard, IDC_SEARCH_NEXT);
    ASSERT_EQ(wizard->CurrentPage(), IDD_SEARCH_ADD);
    ASSERT_TRUE(CodeDrawn(page, 3));
    EXPECT_FALSE(Visible(&page, IDC_ADD_STATUS));
    TypeCode(page);
    EXPECT_EQ(Text(&page, IDC_ADD_STATUS), "服务器正在处理您的请求请耐心等待");
    ASSERT_TRUE(WaitFor([&] { return Text(&page, IDC_ADD_STATUS) == "对方拒绝了你的添加请求"; }));
    EXPECT_FALSE(Visible(&page, IDC_ADD_REASON));
    EXPECT_FALSE(Visible(&page, IDC_ADD_SEND));

    // Mode 1: the reason goes to the peer as an authentication request.
    SetPeerMode(1);
    Click(wizard, IDC_SEARCH_BACK);
    Click(wizard, IDC_SEARCH_NEXT);
    ASSERT_TRUE(CodeDrawn(page, 4));
    TypeCode(page);
    ASSERT_TRUE(WaitFor([&] { return Text(&page, IDC_ADD_STATUS) == "对方需要你进行身份验证"; }));
    EXPECT_TRUE(Visible(&page, IDC_ADD_REASON));
    EXPECT_TRUE(Visible(&page, IDC_ADD_SEND));
    TypeInto(&page, IDC_ADD_REASON, "hello");
    Render(wizard, "search-add-verify.png");
    const size_t sent = RequestsOf(imserver::kSendMsg).size();
    Click(&page, IDC_ADD_SEND);
    EXPECT_FALSE(Enabled(&page, IDC_ADD_REASON));
    EXPECT_FALSE(Enabled(&page, IDC_ADD_SEND));
    ASSERT_TRUE(WaitFor([&] { return RequestsOf(imserver::kSendMsg).size() > sent; }));
    const SentMessage message = ReadSent(RequestsOf(imserver::kSendMsg)[sent]);
    EXPECT_EQ(message.type, 3);
    EXPECT_EQ(message.text, std::to_string(theLink->ownUser.face) + "\xFF" + "one\xFFhello");
    EXPECT_EQ(message.receiver, 10002u);
    EXPECT_TRUE(peer.Saw("onRecvMessage type=3 peer=10001")) << peer.Output();
    EXPECT_TRUE(peer.Saw("hello")) << peer.Output();
    ASSERT_TRUE(WaitFor([&] {
      return Text(&page, IDC_ADD_STATUS) == "已经成功发送请求。按后退继续添加，按完成结束添加";
    }));
    EXPECT_FALSE(page.Waiting());
    Click(wizard, IDC_SEARCH_NEXT);  // "完成"
    EXPECT_TRUE(WaitFor([] { return theLink->findWindow(NW_SEARCH_WIZARD, 0, 0) == nullptr; }));
  });
}

TEST_F(SearchAddTest, AnAddRequestFromOutsideAndLostRequestsLeaveTheReasonOpen) {
  StartWorld(kAddTimeoutServer);
  SetPeerMode(1);
  logName_ = "search-add-timeout-requests.log";
  RunSignedIn([&] {
    // IMBase::AddFriend: the number only, no search row behind it.
    g_pMainRoom->AddFriend(10002, 0);
    CSearchWizardDlg* wizard = CSearchWizardDlg::FromWindow(theLink->findWindow(NW_SEARCH_WIZARD, 0, 0));
    ASSERT_NE(wizard, nullptr);
    CSearchAddDlg& page = wizard->AddPage();
    EXPECT_EQ(wizard->CurrentPage(), IDD_SEARCH_ADD);
    EXPECT_FALSE(wizard->m_bDirectAdd);
    EXPECT_EQ(Text(&page, IDC_ADD_NUMBER), "10002");
    EXPECT_EQ(Text(&page, IDC_ADD_NICKNAME), "");
    EXPECT_EQ(Text(&page, IDC_ADD_PROVINCE), "");
    ASSERT_TRUE(CodeDrawn(page, 1));

    // The add request unanswered.
    imserver::Switches off;
    off.acknowledge = false;
    server_->SetSwitches(off);
    const int face = CSearchAddDlg::FaceCounter();
    TypeCode(page);
    EXPECT_TRUE(page.Waiting());
    EXPECT_TRUE(WaitFor([&] { return CSearchAddDlg::FaceCounter() != face; }, 5000));
    ASSERT_TRUE(RunOutResends([&] { return Text(&page, IDC_ADD_STATUS) == "超时，请重试或返回"; }));
    EXPECT_FALSE(page.Waiting());
    EXPECT_TRUE(Enabled(&page, IDC_ADD_REASON));
    EXPECT_TRUE(Enabled(&page, IDC_ADD_SEND));

    // Answered with 1, then the authentication request unanswered.
    server_->SetSwitches(imserver::Switches());
    g_pMainRoom->AddFriend(10002, 0);  // the open wizard prepares its page anew
    ASSERT_EQ(CSearchWizardDlg::FromWindow(theLink->findWindow(NW_SEARCH_WIZARD, 0, 0)), wizard);
    EXPECT_FALSE(Visible(&page, IDC_ADD_REASON));
    ASSERT_TRUE(CodeDrawn(page, 2));
    TypeCode(page);
    ASSERT_TRUE(WaitFor([&] { return Text(&page, IDC_ADD_STATUS) == "对方需要你进行身份验证"; }));
    server_->SetSwitches(off);
    TypeInto(&page, IDC_ADD_REASON, "me again");
    Click(&page, IDC_ADD_SEND);
    EXPECT_FALSE(Enabled(&page, IDC_ADD_SEND));
    ASSERT_TRUE(RunOutResends([&] { return Text(&page, IDC_ADD_STATUS) == "超时，请重试或返回"; }));
    EXPECT_TRUE(Enabled(&page, IDC_ADD_REASON));
    EXPECT_TRUE(Enabled(&page, IDC_ADD_SEND));
    Click(wizard, IDCANCEL);
  });
}

}  // namespace
