// The match sign-up, revive and queue dialogs as a person uses them: typed
// and clicked through real input, message boxes answered by the kit's
// answerer, the requests checked at the room double on loopback against
// bytes built by hand; queue notices handed to the window as the room
// connection hands them over. The main-server line registry beside them.
#include "game/lobby/MatchDlgs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/RoomWindows.h"
#include "game/lobby/WaitConnectRoomDlg.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

// Goes to the room connection in Connect, and Le32 of it is expected at offset 4 of the sign-up
// and revive requests.
constexpr uint32_t kOwnUin = 10001;
// One id joins three places: the match record seeded in SetUp, the room record made in Connect,
// and offset 8 of the sign-up requests. If they differed, the confirmation could not name the
// match.
constexpr uint32_t kMatchId = 77;

std::string Text(CWnd* parent, UINT id) {
  CString text;
  parent->GetDlgItemText(static_cast<int>(id), text);
  return std::string(text);
}

// Ctrl+A and Delete clear what the field held, so a second call on the same field replaces its
// text instead of adding to it. Both input helpers give an empty string on success. A failed
// ASSERT here leaves only this function, and the calling test goes on.
void Type(CWnd* dlg, UINT id, const std::string& text) {
  ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(id)), "");
  ASSERT_EQ(plat::ui::UserKey(dlg, ("{Ctrl+A}{Delete}" + text).c_str()), "");
}

// Lists every box since the fixture was built, oldest first, and nothing clears it between steps.
// Tests therefore look at back() or count from the end once earlier boxes have been shown.
std::vector<std::string> Boxes(const plat::ui::RecordingAnswerer& answers) {
  std::vector<std::string> out;
  for (const auto& box : answers.MessageBoxes()) out.emplace_back(box.text);
  return out;
}

// A match entry reply: title at 8, pair flag at 209, fee at 213, web flag at 217.
Bytes EntryReply(const std::string& title, uint32_t pair, uint32_t fee, uint32_t web) {
  // 221 is the end of the last field, 217 + 4. The zero fill also ends the title, as long as the
  // title is shorter than its 201 bytes (8 to 208).
  Bytes reply(221, 0);
  // The length fits in the low byte, so byte 1 stays zero.
  reply[0] = 221;
  reply[2] = MSG_RS_MATCH_ENTER_ACK & 0xFF;
  reply[3] = MSG_RS_MATCH_ENTER_ACK >> 8;
  std::memcpy(reply.data() + 8, title.data(), title.size());
  // Writes a number low byte first: 5000 is 0x1388 and becomes 88 13 00 00 from `at` on.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) reply[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(209, pair);
  put(213, fee);
  put(217, web);
  return reply;
}

// Low byte first, as in the messages: 10001 (0x2711) gives 11 27 00 00.
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Stands in for the lobby's windows so that the dialogs can ask for a leave or a match entry
// without a real main window. Only those two requests are recorded; the other calls are swallowed.
class Windows : public IRoomWindows {
 public:
  HWND MainWindow() override { return nullptr; }
  void WelcomeVipMember(BYTE, const std::string&, uint32_t, bool) override {}
  void WelcomeRichCharmPlayer(const Rank_Info*, bool, bool) override {}
  // Recorded: the room view is left here in the lobby.
  void QuitCurrentRoom() override { calls.push_back("quit"); }
  void InsertSystemMessage(const std::string&, COLORREF) override {}
  void InsertGmMessage(const std::string&, COLORREF) override {}
  void OnBnClickedBtnCreateDesk() override {}
  void CloseMatchQueueDialog() override {}
  void ShowGameResult(CHallRoomInfo*, const GameResultRows&) override {}
  // The mode is kept in the text, "match 0" for sign-up and "match 1" for revive, so one
  // comparison of `calls` covers which calls came, in which order and with which mode.
  void EnterMatchRoom(RoomRecord* room, int mode) override {
    calls.push_back("match " + std::to_string(mode));
    rooms.push_back(room);
  }
  // Grows over a whole test; a step that checks it exactly clears it first.
  std::vector<std::string> calls;
  std::vector<RoomRecord*> rooms;
};

// Puts real dialogs on a real room connection to doubles on loopback. SetUp prepares the global
// state and the match record, Connect must then run before any dialog that needs room_, and
// dialogs are opened through the LobbyServices table as the lobby opens them.
class MatchDlgsTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    // The pay page test expects this site root in front of the page it sees opened.
    Write("lobby/config.ini", "[Web]\r\nSite=http://127.0.0.1:8089/\r\n");
    plat::SetProgramFolder("");
    skin_.Load();
    global_ = std::make_unique<CHallGlobal>();
    connection_ = std::make_unique<CCharServerConnection>();
    SetRoomWindows(&windows_);
    // Fills the service entries the tests call (runMatchSignDlg, newMatchQueueDlg and so on);
    // TearDown puts a default table back so nothing carries over into the next test.
    InstallMatchServices();
    // The id lies at offset 0 and the name at 5. The confirmation box quotes this name, not the
    // title of the entry reply: the free match test sends a longer title and still expects the
    // short name in the box.
    MatchRecord match;
    const Bytes id = Le32(kMatchId);
    std::memcpy(match.bytes.data(), id.data(), 4);
    const std::string name = "春季赛";
    std::memcpy(match.bytes.data() + 5, name.data(), name.size());
    global_->AddMatchRecord(match);
  }
  void TearDown() override {
    // The room connection is deleted through connection_, so this has to come before connection_
    // is reset. room_ is null when a test has already seen the room connection go, and then there
    // is nothing left to delete.
    if (room_) connection_->DeleteRoomConnection();
    connection_.reset();
    // The doubles stop after the client connections are gone, so the clients do not see their
    // servers vanish first.
    if (main_) main_->Stop();
    if (roomServer_) roomServer_->Stop();
    global_.reset();
    SetRoomWindows(nullptr);
    GetLobbyServices() = LobbyServices();
    LobbyScratch::TearDown();
  }

  // Each test passes its own pair of loopback addresses, which keeps its doubles apart from those
  // of other tests. A failed ASSERT in here returns to the test without stopping it.
  void Connect(const char* mainIp, const char* roomIp) {
    accounts_ = std::make_shared<gameserver::AccountStore>();
    main_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(main_->Start(mainIp));
    connection_->SetServerLine(0, mainIp);
    connection_->Connect();
    roomServer_ = std::make_unique<gameserver::RoomServerDouble>(accounts_);
    ASSERT_TRUE(roomServer_->Start(roomIp));
    // The match room as the room list has it: game 5, room 1.
    BYTE entry[kRoomEntrySize] = {5, 1};
    record_ = connection_->AddRoomFromList(entry);
    // Links the room to the match record seeded in SetUp.
    record_->matchId = kMatchId;
    // The queue window's hint depends on this: with 3 waiting it names 4 as the number to fill,
    // with 5 waiting it shows the other text.
    record_->chairsPerDesk = 4;
    // A plain pointer that is handed to connection_ below; TearDown has it deleted there and never
    // deletes room_ itself.
    room_ = new CHallRoomInfo(kOwnUin, record_);
    ASSERT_TRUE(room_->Connect(roomIp, roomServer_->Port()));
    // Connect returning true does not yet mean the connection is up, so this waits before the room
    // is handed on and requests are sent over it.
    ASSERT_TRUE(WaitFor([&] { return room_->IsConnected(); }));
    connection_->SetRoomConnection(room_);
  }

  // Runs the sign-up form for `reply`, with `act` playing the person.
  INT_PTR RunSign(const Bytes& reply, std::function<void(CDialog*)> act) {
    CWaitConnectRoomDlg wait(room_, nullptr, kConnectMatchEnter);
    // The form reads its facts from the reply kept in the wait dialog, so the test can hand in one
    // built by hand and no entry request has to be answered.
    wait.KeepReply(reply.data(), reply.size());
    // Queued before the form opens, because the next call does not return until the form is
    // closed.
    answers_.QueueDialog(std::move(act));
    const INT_PTR result = GetLobbyServices().runMatchSignDlg(room_, nullptr, &wait);
    // `wait` is a local and the room connection outlives it, so the connection must not keep
    // pointing at it after the return.
    room_->SetWaitDialog(nullptr);
    return result;
  }

  // Takes a copy because the connection wants a writable message. The real size is passed beside
  // the bytes, so a test can cut a message short and see how it is handled.
  void Dispatch(Bytes message) {
    connection_->Dispatch(reinterpret_cast<msg_header*>(message.data()), static_cast<int>(message.size()), 0, 0);
  }

  CHallSkin skin_;
  std::unique_ptr<CHallGlobal> global_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::unique_ptr<gameserver::RoomServerDouble> roomServer_;
  // Points at the record connection_ returned; the queue test compares it with the room handed to
  // EnterMatchRoom.
  RoomRecord* record_ = nullptr;
  // Created in Connect and given to connection_. Set it to null once the connection is gone, or
  // TearDown asks for it to be deleted again.
  CHallRoomInfo* room_ = nullptr;
  // Answers message boxes and plays modal dialogs. Both must be queued before the click or call
  // that opens them, since that call blocks until they are answered.
  plat::ui::RecordingAnswerer answers_;
  Windows windows_;
};

TEST(ServerLines, AnIndexKeepsItsFirstAddressAndTheLatestIsCurrent) {
  CCharServerConnection connection;
  // Setting index 0 twice leaves "a" in the table, while the address in use moves on to "b".
  connection.SetServerLine(0, "a");
  connection.SetServerLine(0, "b");
  EXPECT_EQ(connection.GetServerLines().at(0), "a");
  EXPECT_EQ(connection.GetServerAddress(), "b");
  // A fresh connection, so the size of 3 counts only the lines set here.
  CCharServerConnection lines;
  for (int i = 0; i < 3; ++i) lines.SetServerLine(i, "10.0.0." + std::to_string(i));
  EXPECT_EQ(lines.GetServerAddress(), "10.0.0.2");
  EXPECT_EQ(lines.GetServerLines().size(), 3u);
}

TEST(MatchEntryFacts, TheTitleEndsWithinItsFieldAndShortRepliesGiveZero) {
  Bytes reply = EntryReply("", 1, 5000, 1);
  // Fills the title field, bytes 8 to 208, to its last byte with no terminator and stops just
  // before the pair flag at 209. The reader must still stop by itself, after 200 characters.
  std::memset(reply.data() + 8, 'a', 201);
  const MatchEntryFacts full = MatchEntryFacts::Read(reply.data(), reply.size());
  EXPECT_EQ(full.title, std::string(200, 'a'));
  EXPECT_EQ(full.pair, 1u);
  EXPECT_EQ(full.fee, 5000u);
  EXPECT_EQ(full.webOnly, 1u);
  // 215 bytes hold the whole pair flag (209 to 212) but only two bytes of the fee, which starts at
  // 213. A field that is cut counts as zero and is not read in part.
  const MatchEntryFacts cut = MatchEntryFacts::Read(reply.data(), 215);
  EXPECT_EQ(cut.pair, 1u);
  EXPECT_EQ(cut.fee, 0u);
  EXPECT_EQ(cut.webOnly, 0u);
  // Only 20 - 8 = 12 bytes of the title are there, and reading must not run past them although the
  // length byte still says 221.
  EXPECT_EQ(MatchEntryFacts::Read(reply.data(), 20).title, std::string(12, 'a'));
}

TEST(SignResults, EachResultHasItsTextAndWrongSizesAreBroken) {
  // Each reply is length, zero, the id 0x312F low byte first, then the result. Codes without a
  // text of their own (0, 5, 6, 12) fall back to the broken text. The last row carries 11, the
  // success code, in six bytes: the size is judged before the code.
  const std::pair<Bytes, std::string> rows[] = {
      {{5, 0, 0x2F, 0x31, 1}, "您已经报过名了，请选择比赛房间开始游戏吧！"},
      {{5, 0, 0x2F, 0x31, 3}, "请退出当前所在的游戏房间再进行报名！"},
      {{5, 0, 0x2F, 0x31, 4}, "该比赛的报名截止日期已过！更多的比赛活动请留意官方网站。"},
      {{5, 0, 0x2F, 0x31, 7}, "搭档ID输入错误！该搭档的ID不存在。"},
      {{5, 0, 0x2F, 0x31, 9}, "搭档ID输入错误！您不能输入自己的ID做为搭档。"},
      {{5, 0, 0x2F, 0x31, 10}, "您输入的密码有误！请核对后重新输入。"},
      {{5, 0, 0x2F, 0x31, 0}, kSignBrokenText},
      {{5, 0, 0x2F, 0x31, 5}, kSignBrokenText},
      {{5, 0, 0x2F, 0x31, 6}, kSignBrokenText},
      {{5, 0, 0x2F, 0x31, 12}, kSignBrokenText},
      {{6, 0, 0x2F, 0x31, 11, 0}, kSignBrokenText},
  };
  // The result byte is printed as a number so a failure names its row.
  for (const auto& [reply, text] : rows)
    EXPECT_EQ(SignResult(reply.data(), static_cast<int>(reply.size())).text, text) << int(reply[4]);
}

TEST_F(MatchDlgsTest, AFreeMatchSendsEmptyFieldsAndTheSuccessAnswerYesCloses) {
  Connect("127.0.178.1", "127.0.178.2");
  // Only the body is given here; 11 is the result for a successful sign-up.
  roomServer_->SetReply(MSG_RS_MATCH_SIGN, MSG_RS_MATCH_SIGN_ACK, Bytes{11});
  bool ran = false;
  const INT_PTR result = RunSign(EntryReply("春季赛 第一轮", 0, 0, 0), [&](CDialog* dlg) {
    // A free match asks for no personal data, so the three edits show a fixed notice instead of
    // taking input.
    for (UINT id : {IDC_MATCH_NAME, IDC_MATCH_CARD, IDC_MATCH_PHONE})
      EXPECT_EQ(Text(dlg, id), kNoFieldsNeededText);
    EXPECT_EQ(Text(dlg, IDC_MATCH_FEE), "免费");
    EXPECT_EQ(Text(dlg, IDC_MATCH_TITLE), "春季赛 第一轮");
    // Not a pair match: no partner button, no pair hint.
    EXPECT_FALSE(dlg->GetDlgItem(IDC_MATCH_PARTNER)->IsWindowVisible());
    EXPECT_FALSE(dlg->GetDlgItem(IDC_MATCH_PAIR_HINT)->IsWindowVisible());
    CRect window;
    dlg->GetWindowRect(&window);
    // The form without the pair hint is 380 high; a pair match opens it at 450.
    EXPECT_EQ(window.Height(), 380);
    // Read-only: typing changes nothing.
    ASSERT_EQ(plat::ui::UserFocus(dlg, IDC_MATCH_NAME), "");
    ASSERT_EQ(plat::ui::UserKey(dlg, "abc"), "");
    EXPECT_EQ(Text(dlg, IDC_MATCH_NAME), kNoFieldsNeededText);
    const QImage img = plat::ui::RenderToImage(dlg);
    const std::string path = testing_support::ArtefactPath("lobby", "match_sign.png");
    if (!path.empty()) img.save(QString::fromStdString(path));
    EXPECT_EQ(img.width(), 420);
    EXPECT_EQ(img.height(), 380);
    // The labels' dark text left of the edits.
    int dark = 0;
    for (int y = 120; y < 220; ++y)
      for (int x = 40; x < 120; ++x) dark += img.pixelColor(x, y).lightness() < 80;
    EXPECT_GT(dark, 30);
    // Two boxes come up within the one click below: the first before the request goes out, the
    // second after the reply. Both answers have to be waiting by then.
    answers_.QueueAnswer(IDYES);  // the confirmation
    answers_.QueueAnswer(IDYES);  // enter the match now
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MATCH_SUBMIT), "");
    ran = true;
  });
  EXPECT_TRUE(ran);
  // Nothing here calls EndDialog, so IDOK shows that the Yes to the second box closed the form.
  EXPECT_EQ(result, IDOK);
  // The request is 97 bytes: length, id 0x212F, user at 4, match at 8. The rest stays zero, which
  // proves that the notice shown in the edits is not sent as if it were a name or a card number.
  Bytes expected(97, 0);
  expected[0] = 97;
  expected[2] = 0x2F;
  expected[3] = 0x21;
  const Bytes uin = Le32(kOwnUin), match = Le32(kMatchId);
  std::copy(uin.begin(), uin.end(), expected.begin() + 4);
  std::copy(match.begin(), match.end(), expected.begin() + 8);
  ASSERT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_SIGN).size(), 1u);
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_SIGN).at(0).bytes, expected);
  const auto boxes = Boxes(answers_);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "您将报名参加“春季赛”请问您是否确认进行报名？\n");
  EXPECT_EQ(boxes[1], "报名成功！是否需要立刻进入比赛？");
}

TEST_F(MatchDlgsTest, APaidMatchChecksItsFieldsInOrderAndConfirmsWithTheFee) {
  Connect("127.0.178.3", "127.0.178.4");
  // 10 is the wrong password result. It leaves the form open, so the labels can still be checked
  // after the server has answered.
  roomServer_->SetReply(MSG_RS_MATCH_SIGN, MSG_RS_MATCH_SIGN_ACK, Bytes{10});
  bool ran = false;
  RunSign(EntryReply("春季赛", 0, 5000, 0), [&](CDialog* dlg) {
    // The cast gives access to LabelColour, which CDialog does not have.
    auto* sign = static_cast<CMatchSignDlg*>(dlg);
    EXPECT_EQ(Text(dlg, IDC_MATCH_FEE), "5000");
    struct Case {
      std::string name, card, phone, password, box;
      UINT label;
    };
    // Each row breaks one field and keeps those checked before it right, so the box shown also
    // proves the order: name, card characters, card length, phone, password. The second card has
    // the right 18 characters but an A among them, the third has only 17 digits, and a small x at
    // the end is accepted.
    const Case cases[] = {
        {"张a", "110101199003071234", "1234567", "123456", "您填写的姓名长度不正确。", IDC_MATCH_NAME_LABEL},
        {"张三", "1101011990030A1234", "1234567", "123456", "您填写的身份证号码错误，必须输入数字或者X。",
         IDC_MATCH_CARD_LABEL},
        {"张三", "11010119900307123", "1234567", "123456", "您填写的身份证号码长度不正确。", IDC_MATCH_CARD_LABEL},
        {"张三", "11010119900307123x", "12345", "123456", "您填写的电话号码长度不正确。", IDC_MATCH_PHONE_LABEL},
        {"张三", "11010119900307123x", "1234567", "12345", kPasswordLengthText, IDC_MATCH_PASSWORD_LABEL},
    };
    // A label's dark pixels in the rendered form.
    auto darkIn = [&](UINT label) {
      // The form is rendered anew on every call, so the count follows the label's current colour.
      const QImage img = plat::ui::RenderToImage(dlg);
      CRect r;
      dlg->GetDlgItem(static_cast<int>(label))->GetWindowRect(&r);
      // GetWindowRect gives screen coordinates, while the image starts at the form's client
      // corner.
      dlg->ScreenToClient(&r);
      int n = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += img.pixelColor(x, y).lightness() < 100;
      return n;
    };
    // Taken before any error: unless the label is dark here, a later count of zero would not show
    // that it turned white.
    EXPECT_GT(darkIn(IDC_MATCH_NAME_LABEL), 20);
    for (const Case& c : cases) {
      Type(dlg, IDC_MATCH_NAME, c.name);
      Type(dlg, IDC_MATCH_CARD, c.card);
      Type(dlg, IDC_MATCH_PHONE, c.phone);
      Type(dlg, IDC_MATCH_PASSWORD, c.password);
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MATCH_SUBMIT), "");
      EXPECT_EQ(Boxes(answers_).back(), c.box);
      EXPECT_EQ(sign->LabelColour(c.label), RGB(255, 255, 255)) << c.box;
      EXPECT_EQ(darkIn(c.label), 0) << "drawn white: " << c.box;
      // The fee label belongs to no checked field and must stay dark, which rules out that the
      // zero above came from an empty picture.
      EXPECT_GT(darkIn(IDC_MATCH_FEE_LABEL), 20);
      EXPECT_EQ(sign->LabelColour(IDC_MATCH_FEE_LABEL), RGB(0, 0, 0));
      ASSERT_TRUE(CWnd::GetFocus());
    }
    // The checks stop the sign-up before anything is sent, so five refused tries leave no request
    // at the server.
    EXPECT_TRUE(roomServer_->FramesOf(MSG_RS_MATCH_SIGN).empty());
    // Only the password needs mending: the last row left valid values in the other fields, and
    // those are the ones expected in the request below.
    Type(dlg, IDC_MATCH_PASSWORD, "123456");
    answers_.QueueAnswer(IDYES);
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MATCH_SUBMIT), "");
    const auto boxes = Boxes(answers_);
    ASSERT_GE(boxes.size(), 2u);
    // The list still holds the boxes of the five refused tries, so the confirmation is found
    // second from the end, just before the server's answer.
    EXPECT_EQ(boxes[boxes.size() - 2],
              "您将报名参加“春季赛”，您的报名信息如下：\n\n\t真实姓名：张三\n\t身份证号码：11010119900307123x\n\t"
              "电话号码：1234567\n\n本次比赛报名将从您的保险箱扣除5000两银子，请问您是否确认进行报名？\n");
    EXPECT_EQ(boxes.back(), "您输入的密码有误！请核对后重新输入。");
    // The last row had turned this label white. It is black again after a try that passed the
    // local checks, and a refusal by the server does not mark it.
    EXPECT_EQ(sign->LabelColour(IDC_MATCH_PASSWORD_LABEL), RGB(0, 0, 0));
    EXPECT_TRUE(dlg->GetSafeHwnd());
    ran = true;
    // The refusal leaves the form open, so the test has to end it or RunSign would not return.
    dlg->EndDialog(IDCANCEL);
  });
  EXPECT_TRUE(ran);
  const auto frames = roomServer_->FramesOf(MSG_RS_MATCH_SIGN);
  ASSERT_EQ(frames.size(), 1u);
  Bytes expected(97, 0);
  expected[0] = 97;
  expected[2] = 0x2F;
  expected[3] = 0x21;
  const Bytes uin = Le32(kOwnUin), match = Le32(kMatchId);
  std::copy(uin.begin(), uin.end(), expected.begin() + 4);
  std::copy(match.begin(), match.end(), expected.begin() + 8);
  const std::string name = "张三", card = "11010119900307123x", phone = "1234567", password = "123456";
  // Text fields follow each other at fixed places: name from 16, card from 28, phone from 46,
  // password from 61, with zeros behind shorter values. The 18 card characters end exactly at 46
  // and leave no room for a terminator.
  std::copy(name.begin(), name.end(), expected.begin() + 16);
  std::copy(card.begin(), card.end(), expected.begin() + 28);
  std::copy(phone.begin(), phone.end(), expected.begin() + 46);
  std::copy(password.begin(), password.end(), expected.begin() + 61);
  EXPECT_EQ(frames[0].bytes, expected);
}

TEST_F(MatchDlgsTest, PartnerModeGrowsTheFormDoublesTheFeeAndSendsThePartner) {
  Connect("127.0.178.5", "127.0.178.6");
  // 7 is the unknown partner result; the form stays open for the last checks.
  roomServer_->SetReply(MSG_RS_MATCH_SIGN, MSG_RS_MATCH_SIGN_ACK, Bytes{7});
  bool ran = false;
  RunSign(EntryReply("双人赛", 1, 5000, 0), [&](CDialog* dlg) {
    CRect before, after;
    dlg->GetWindowRect(&before);
    EXPECT_EQ(before.Height(), 450);
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MATCH_PARTNER), "");
    dlg->GetWindowRect(&after);
    // The partner's fields need 136 more, from 450 to 586.
    EXPECT_EQ(after.Height(), before.Height() + 136);
    // The entry fee is charged for both players: 2 x 5000.
    EXPECT_EQ(Text(dlg, IDC_MATCH_FEE), "10000");
    EXPECT_EQ(Text(dlg, IDC_MATCH_FEE_UNIT), "两 （含搭档的报名费）");
    EXPECT_TRUE(dlg->GetDlgItem(IDC_MATCH_PARTNER_ID)->IsWindowVisible());
    // Every control shown lies inside the form where a person can reach it
    // (the group box's frame lies around others and is left out).
    for (UINT id : {IDC_MATCH_TITLE, IDC_MATCH_NAME_LABEL, IDC_MATCH_NAME, IDC_MATCH_CARD_LABEL, IDC_MATCH_CARD,
                    IDC_MATCH_PHONE_LABEL, IDC_MATCH_PHONE, IDC_MATCH_PROOF, IDC_MATCH_PAIR_HINT,
                    IDC_MATCH_PARTNER_HINT, IDC_MATCH_PARTNER_NAME_LABEL, IDC_MATCH_PARTNER_NAME,
                    IDC_MATCH_PARTNER_CARD_LABEL, IDC_MATCH_PARTNER_CARD, IDC_MATCH_PARTNER_PHONE_LABEL,
                    IDC_MATCH_PARTNER_PHONE, IDC_MATCH_PARTNER_ID_LABEL, IDC_MATCH_PARTNER_ID, IDC_MATCH_ZONE_LABEL,
                    IDC_MATCH_FEE_LABEL, IDC_MATCH_FEE, IDC_MATCH_FEE_UNIT, IDC_MATCH_PASSWORD_LABEL,
                    IDC_MATCH_PASSWORD, IDC_MATCH_RULES, IDC_MATCH_PARTNER, IDC_MATCH_SUBMIT, IDC_MATCH_SCORE})
      EXPECT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(id)), "") << id;
    const QImage img = plat::ui::RenderToImage(dlg);
    const std::string path = testing_support::ArtefactPath("lobby", "match_sign_partner.png");
    if (!path.empty()) img.save(QString::fromStdString(path));
    Type(dlg, IDC_MATCH_NAME, "张三");
    Type(dlg, IDC_MATCH_CARD, "110101199003071234");
    Type(dlg, IDC_MATCH_PHONE, "1234567");
    Type(dlg, IDC_MATCH_PARTNER_NAME, "李四");
    Type(dlg, IDC_MATCH_PARTNER_CARD, "110101199003075678");
    Type(dlg, IDC_MATCH_PARTNER_PHONE, "7654321");
    // The leading zero tests that the id is read as decimal: it must arrive as 123, not as the
    // octal 83.
    Type(dlg, IDC_MATCH_PARTNER_ID, "0123");
    Type(dlg, IDC_MATCH_PASSWORD, "123456");
    answers_.QueueAnswer(IDYES);
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MATCH_SUBMIT), "");
    EXPECT_EQ(Boxes(answers_).back(), "搭档ID输入错误！该搭档的ID不存在。");
    ran = true;
    dlg->EndDialog(IDCANCEL);
  });
  EXPECT_TRUE(ran);
  const auto frames = roomServer_->FramesOf(MSG_RS_MATCH_SIGN);
  ASSERT_EQ(frames.size(), 1u);
  const Bytes& sent = frames[0].bytes;
  // The partner form adds 45 bytes behind the 97 of the single one: name at 97, then the card, and
  // the phone from 127 to the end.
  ASSERT_EQ(sent.size(), 142u);
  // The partner's id takes the four bytes before that addition; the single sign-up leaves them
  // zero.
  EXPECT_EQ(Bytes(sent.begin() + 93, sent.begin() + 97), Le32(123));
  // Built from a bare pointer, so it reads up to the first zero byte: the name has to be ended
  // within its field for this to match.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data()) + 97), "李四");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data()) + 127, 7), "7654321");
}

TEST_F(MatchDlgsTest, TheRemainingResultsKeepTheFormOpenAndNoSilverOffersThePayPage) {
  Connect("127.0.178.7", "127.0.178.8");
  // Has to live for as long as the form is used, so that a page the form opens is recorded here.
  plat::ui::RecordingShell shell;
  bool ran = false;
  RunSign(EntryReply("春季赛", 0, 0, 0), [&](CDialog* dlg) {
    // 8 comes last because it alone asks a further question, whether to go to the pay page.
    for (uint8_t code : {uint8_t{1}, uint8_t{3}, uint8_t{4}, uint8_t{9}, uint8_t{0}, uint8_t{5}, uint8_t{12}, uint8_t{8}}) {
      roomServer_->SetReply(MSG_RS_MATCH_SIGN, MSG_RS_MATCH_SIGN_ACK, Bytes{code});
      // Yes to the confirmation, which comes up again on each round. The result box then gets the
      // answerer's default, except for 8, where the second queued Yes accepts the pay page.
      answers_.QueueAnswer(IDYES);
      if (code == 8) answers_.QueueAnswer(IDYES);
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MATCH_SUBMIT), "");
      // The expected text comes from SignResult, whose wording has its own test; this checks that
      // the form shows it.
      EXPECT_EQ(Boxes(answers_).back(), SignResult(Bytes{5, 0, 0x2F, 0x31, code}.data(), 5).text);
      EXPECT_TRUE(dlg->GetSafeHwnd()) << int(code);
    }
    ran = true;
    dlg->EndDialog(IDCANCEL);
  });
  EXPECT_TRUE(ran);
  std::vector<std::string> opened;
  for (const auto& request : shell.Requests()) opened.emplace_back(std::string(request.file));
  // Comparing the whole list shows that the no-silver result opened one page and that the other
  // results opened none.
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:8089/pay/list.htm"});
}

TEST_F(MatchDlgsTest, TheAntiCheatSignUpShowsItsIntroductionAndAsksBeforeSending) {
  Connect("127.0.178.9", "127.0.178.10");
  ASSERT_NE(room_->GetRoom(), nullptr);
  room_->GetRoom()->feeKind = 1;
  CWaitConnectRoomDlg wait(room_, nullptr, kConnectAntiCheatMatchEnter);
  // The last argument sets the web flag: this match can only be signed up for on the web site.
  Bytes web = EntryReply("a.b", 0, 300, 1);
  wait.KeepReply(web.data(), web.size());
  answers_.QueueDialog([&](CDialog* dlg) {
    // The title doubles as the introduction, and a full stop in it starts a new line: "a.b"
    // becomes "a\nb".
    EXPECT_EQ(static_cast<CAntiMatchSignDlg*>(dlg)->Introduction(), "a\nb");
    // Drawn at (30, 50) on two lines: ink in the first line's band and in
    // the second's, "a" above "b".
    const QImage img = plat::ui::RenderToImage(dlg);
    const std::string path = testing_support::ArtefactPath("lobby", "match_anti_sign.png");
    if (!path.empty()) img.save(QString::fromStdString(path));
    EXPECT_EQ(img.width(), 310);
    EXPECT_EQ(img.height(), 250);
    // Collects the pixel rows that hold any ink. The distance between the first and the last tells
    // two lines from one, which would not reach over 20 rows.
    std::vector<int> rows;
    for (int y = 45; y < 100; ++y) {
      int ink = 0;
      for (int x = 28; x < 60; ++x) ink += img.pixelColor(x, y).lightness() < 100;
      if (ink) rows.push_back(y);
    }
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.back() - rows.front(), 20) << "two lines of text";
    // With the web flag set, OK explains where to sign up and sends nothing, which the empty
    // request list after the dialog confirms.
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_BASE_BTN_OK), "");
    EXPECT_EQ(Boxes(answers_).back(), kWebSignUpText);
    dlg->EndDialog(IDCANCEL);
  });
  GetLobbyServices().runAntiMatchSignDlg(room_, nullptr, &wait);
  EXPECT_TRUE(roomServer_->FramesOf(MSG_RS_MATCH_SIGN_EX).empty());

  Bytes paid = EntryReply("a.b", 0, 300, 0);
  // The same wait dialog is used again: the new reply, now without the web flag, takes the place
  // of the first.
  wait.KeepReply(paid.data(), paid.size());
  roomServer_->SetReply(MSG_RS_MATCH_SIGN_EX, MSG_RS_MATCH_SIGN_ACK, Bytes{11});
  answers_.QueueDialog([&](CDialog* dlg) {
    // One Yes for the fee, one for entering the match at once; after the second the form closes
    // itself with IDOK.
    answers_.QueueAnswer(IDYES);
    answers_.QueueAnswer(IDYES);
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_BASE_BTN_OK), "");
  });
  EXPECT_EQ(GetLobbyServices().runAntiMatchSignDlg(room_, nullptr, &wait), IDOK);
  const auto boxes = Boxes(answers_);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 2], "您是否确定报名，报名将要从您的保险箱中扣除 银两300");
  // This request has its own id, 0x2229, and a length of 74. User and match sit at 4 and 8 as in
  // the ordinary sign-up, and the remainder is zero.
  Bytes expected(74, 0);
  expected[0] = 74;
  expected[2] = 0x29;
  expected[3] = 0x22;
  const Bytes uin = Le32(kOwnUin), match = Le32(kMatchId);
  std::copy(uin.begin(), uin.end(), expected.begin() + 4);
  std::copy(match.begin(), match.end(), expected.begin() + 8);
  ASSERT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_SIGN_EX).size(), 1u);
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_SIGN_EX).at(0).bytes, expected);
}

TEST_F(MatchDlgsTest, TheRevivesHandBackOrSendThePassword) {
  Connect("127.0.178.11", "127.0.178.12");
  answers_.QueueDialog([&](CDialog* dlg) {
    // Three characters are enough here: this dialog checks no length and sends nothing, it only
    // hands the text back to its caller.
    Type(dlg, IDC_RESIGN_PASSWORD, "123");
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
  });
  std::string password;
  EXPECT_EQ(GetLobbyServices().runMatchReSignDlg(room_, nullptr, password), IDOK);
  EXPECT_EQ(password, "123");

  bool ran = false;
  answers_.QueueDialog([&](CDialog* dlg) {
    auto* anti = static_cast<CAntiMatchReSignDlg*>(dlg);
    // One character short of the six needed, so the dialog refuses it, and the prompt turns white
    // as the labels of the sign-up form do.
    Type(dlg, IDC_ANTI_RESIGN_PASSWORD, "12345");
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_BASE_BTN_OK), "");
    EXPECT_EQ(Boxes(answers_).back(), kPasswordLengthText);
    EXPECT_TRUE(anti->IsPromptWhite());
    Type(dlg, IDC_ANTI_RESIGN_PASSWORD, "123456");
    answers_.QueueAnswer(IDYES);
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_BASE_BTN_OK), "");
    EXPECT_EQ(Boxes(answers_).back(), "您是否确认复活");
    // The request travels over a real socket, so the double may get it a moment after the click
    // returns.
    EXPECT_TRUE(WaitFor([&] { return roomServer_->FramesOf(MSG_RS_MATCH_REVIVE_EX).size() == 1; }));
    ran = true;
    dlg->EndDialog(IDCANCEL);
  });
  GetLobbyServices().runAntiMatchReSignDlg(room_, nullptr, password);
  EXPECT_TRUE(ran);
  // 14 = 4 for the header, 4 for the user and 6 for the password, which follows without padding or
  // terminator. No match id is sent.
  Bytes expected = {14, 0, 0x28, 0x22};
  const Bytes uin = Le32(kOwnUin);
  expected.insert(expected.end(), uin.begin(), uin.end());
  for (char c : std::string("123456")) expected.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_REVIVE_EX).at(0).bytes, expected);
}

TEST_F(MatchDlgsTest, TheQueueWindowFollowsTheNoticesAndLeavesOnItsOwnTimeOut) {
  Connect("127.0.178.13", "127.0.178.14");
  LobbyServices& services = GetLobbyServices();
  CMatchQueueDlg* queue = services.newMatchQueueDlg(room_, nullptr, IDD_MATCH_QUEUE);
  ASSERT_TRUE(queue);
  // Shows the window and starts it afresh; the steps below call it again whenever an answer has
  // hidden the window.
  services.restartMatchQueueDlg(queue, room_, kQueueStartText);
  EXPECT_TRUE(queue->IsWindowVisible());
  // Builds a queue notice: the value at 4 and the flag at 8. With flag 0 the value is the number
  // waiting, with flag 1 it is a code such as 10000 for not signed up.
  auto state = [](uint32_t value, uint8_t flag) {
    Bytes m = {9, 0, 0x31, 0x31};
    const Bytes v = Le32(value);
    m.insert(m.end(), v.begin(), v.end());
    m.push_back(flag);
    return m;
  };
  // 3 is below the 4 chairs of the desk, so the hint says how many are needed.
  Dispatch(state(3, 0));
  EXPECT_EQ(queue->Count(), "3");
  EXPECT_EQ(queue->Hint(), "满4人后开始比赛！");
  EXPECT_TRUE(queue->IsTimerRunning(kQueueAnimationTimer));
  const QImage img = plat::ui::RenderToImage(queue);
  const std::string path = testing_support::ArtefactPath("lobby", "match_queue.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  EXPECT_EQ(img.width(), 420);
  EXPECT_EQ(img.height(), 200);
  // The count in dark blue, centred: clearly darker than the light ground
  // around it, and blue, and nothing like it beside it.
  const QColor ground = img.pixelColor(20, 93);
  auto blue = [&](int left, int right) {
    int n = 0;
    for (int y = 78; y < 108; ++y)
      for (int x = left; x < right; ++x) {
        const QColor c = img.pixelColor(x, y);
        // Blue text on a light ground: a pixel counts when it is over 60 darker than the ground
        // and its blue exceeds its red by more than 30, which leaves out grey edges.
        n += ground.lightness() - c.lightness() > 60 && c.blue() > c.red() + 30;
      }
    return n;
  };
  EXPECT_GT(blue(195, 225), 5) << "the count in dark blue";
  EXPECT_EQ(blue(20, 80), 0);
  // The status line's dark text.
  int dark = 0;
  for (int y = 50; y < 75; ++y)
    for (int x = 60; x < 360; ++x) dark += img.pixelColor(x, y).lightness() < 80;
  EXPECT_GT(dark, 50);
  // 5 is no longer below 4, so the other hint takes over.
  Dispatch(state(5, 0));
  EXPECT_EQ(queue->Hint(), "尚未开始比赛！");
  // The same number means "not signed up" with flag 1. With flag 0 it is taken neither as that
  // notice nor as a count, and the 5 stays.
  Dispatch(state(10000, 0));
  EXPECT_EQ(queue->Count(), "5");
  // Too short for its flag: not read.
  Bytes shortState = state(10000, 1);
  shortState.resize(8);
  shortState[0] = 8;
  Dispatch(shortState);
  EXPECT_TRUE(queue->IsWindowVisible());

  // The partner question: No sends the queue request with 14.
  answers_.QueueAnswer(IDNO);
  Dispatch(state(10013, 1));
  EXPECT_TRUE(WaitFor([&] { return roomServer_->FramesOf(MSG_RS_MATCH_QUEUE).size() == 1; }));
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_QUEUE).at(0).bytes, (Bytes{9, 0, 0x31, 0x21, 14, 0, 0, 0, 0}));
  answers_.QueueAnswer(IDYES);
  // The same question again, answered Yes: the window now waits for the partner with a timer of
  // its own.
  Dispatch(state(10013, 1));
  EXPECT_EQ(queue->Status(), "正在等待搭档的加入.");
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_QUEUE).size(), 1u) << "Yes sends nothing";
  EXPECT_TRUE(queue->IsTimerRunning(kQueuePartnerTimer));
  const int phase = CMatchQueueDlg::PartnerPhase();
  // SendMessage runs the handler before it returns, so one tick is played without waiting for the
  // clock.
  queue->SendMessage(WM_TIMER, kQueuePartnerTimer, 0);
  EXPECT_EQ(CMatchQueueDlg::PartnerPhase(), (phase + 1) % 3);

  // Not signed up, not enough points: the queue is left; Yes leaves the room
  // and starts the match entry in sign-up or revive mode, No nothing more.
  struct Row {
    uint32_t value;
    int answer;
    const char* box;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {10000, IDYES, kSignUpFirstQuestion, {"quit", "match 0"}},
      {10000, IDNO, kSignUpFirstQuestion, {}},
      {10002, IDYES, kReviveQuestion, {"quit", "match 1"}},
  };
  // Each round needs the window shown, the state set to queueing and the records empty again,
  // since the round before changed all of these.
  for (const Row& row : rows) {
    services.restartMatchQueueDlg(queue, room_, kQueueStartText);
    global_->m_nHallState = kHallStateInMatchQueue;
    windows_.calls.clear();
    windows_.rooms.clear();
    answers_.QueueAnswer(row.answer);
    Dispatch(state(row.value, 1));
    EXPECT_FALSE(queue->IsWindowVisible());
    // The state moves on for either answer, also when No is chosen and no call follows.
    EXPECT_EQ(global_->m_nHallState, kHallStateQueueReply);
    EXPECT_EQ(Boxes(answers_).back(), row.box);
    EXPECT_EQ(windows_.calls, row.calls);
    // The match is entered through the very record the queue was opened for. After No the list is
    // empty and nothing is compared.
    for (RoomRecord* r : windows_.rooms) EXPECT_EQ(r, record_);
  }
  EXPECT_EQ(room_->m_keep, 1u) << "the room is left by the lobby, not flagged here";

  // Cancel: the exit request, the countdown, then the forced leave.
  services.restartMatchQueueDlg(queue, room_, kQueueStartText);
  windows_.calls.clear();
  EXPECT_EQ(plat::ui::UserClickItem(queue, IDC_MATCH_QUEUE_CANCEL), "");
  // The countdown starts at 10 at once, and the room view is left on the click itself, before the
  // server has answered.
  EXPECT_EQ(queue->Count(), "10");
  EXPECT_TRUE(WaitFor([&] { return roomServer_->FramesOf(MSG_RS_MATCH_QUEUE_EXIT).size() == 1; }));
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_QUEUE_EXIT).at(0).bytes, (Bytes{4, 0, 0x32, 0x21}));
  EXPECT_EQ(windows_.calls, std::vector<std::string>{"quit"});
  // Ten ticks bring the count to 0 with the window still open; only the eleventh gives up, shows
  // the time-out box and leaves a second time.
  for (int tick = 0; tick < 10; ++tick) queue->SendMessage(WM_TIMER, kQueueExitTimer, 0);
  EXPECT_EQ(queue->Count(), "0");
  EXPECT_TRUE(queue->IsWindowVisible());
  queue->SendMessage(WM_TIMER, kQueueExitTimer, 0);
  EXPECT_EQ(Boxes(answers_).back(), kQueueTimedOutText);
  EXPECT_FALSE(queue->IsWindowVisible());
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{"quit", "quit"}));

  // The exit answers: 2 hides, 1 leaves the room too.
  services.restartMatchQueueDlg(queue, room_, kQueueStartText);
  Dispatch(Bytes{5, 0, 0x32, 0x31, 2});
  EXPECT_FALSE(queue->IsWindowVisible());
  services.restartMatchQueueDlg(queue, room_, kQueueStartText);
  windows_.calls.clear();
  Dispatch(Bytes{5, 0, 0x32, 0x31, 1});
  EXPECT_FALSE(queue->IsWindowVisible());
  EXPECT_EQ(windows_.calls, std::vector<std::string>{"quit"});
  // The room connection was flagged by the forced leave above; this leave
  // took it (its next use leaves the room).
  EXPECT_EQ(connection_->PeekRoomConnection(), nullptr);
  // The connection is already gone, so TearDown must not have it deleted again.
  room_ = nullptr;
  // Too short for its result: ignored.
  services.restartMatchQueueDlg(queue, nullptr, kQueueStartText);
  // A bare header without the result byte; the window stays as it was.
  Dispatch(Bytes{4, 0, 0x32, 0x31});
  EXPECT_TRUE(queue->IsWindowVisible());
  services.deleteMatchQueueDlg(queue);
}

TEST_F(MatchDlgsTest, ANewQueueWindowContinuesTheAnimationPhase) {
  Connect("127.0.178.15", "127.0.178.16");
  LobbyServices& services = GetLobbyServices();
  // Indexed by the phase: one, two or three dots.
  const std::string texts[] = {"正在比赛排队等待中. 当前线路等待人数", "正在比赛排队等待中.. 当前线路等待人数",
                               "正在比赛排队等待中... 当前线路等待人数"};
  CMatchQueueDlg* first = services.newMatchQueueDlg(room_, nullptr, IDD_MATCH_QUEUE);
  ASSERT_TRUE(first);
  // The first count starts the waiting text and its animation.
  Dispatch(Bytes{9, 0, 0x31, 0x31, 3, 0, 0, 0, 0});
  // Posted, unlike the other ticks, so it goes through the message queue and is handled while
  // WaitFor runs.
  first->PostMessage(WM_TIMER, kQueueAnimationTimer, 0);
  ASSERT_TRUE(WaitFor([&] { return first->Status() != texts[0] || CMatchQueueDlg::QueuePhase() != 0; }));
  // The phase belongs to the class and not to one window, so an earlier test may have moved it. It
  // is read here rather than assumed to be 1.
  const int phase = CMatchQueueDlg::QueuePhase();
  EXPECT_EQ(first->Status(), texts[phase]);
  services.deleteMatchQueueDlg(first);
  CMatchQueueDlg* second = services.newMatchQueueDlg(room_, nullptr, IDD_MATCH_QUEUE);
  ASSERT_TRUE(second);
  Dispatch(Bytes{9, 0, 0x31, 0x31, 3, 0, 0, 0, 0});
  second->SendMessage(WM_TIMER, kQueueAnimationTimer, 0);
  // The second window goes on from where the first one stopped, for example from 1 to 2, or from 2
  // round to 0.
  EXPECT_EQ(CMatchQueueDlg::QueuePhase(), (phase + 1) % 3);
  EXPECT_EQ(second->Status(), texts[(phase + 1) % 3]);
  services.deleteMatchQueueDlg(second);
}

TEST_F(MatchDlgsTest, WithoutAReplyTheSignUpSaysSoAndStaysOpen) {
  Connect("127.0.178.17", "127.0.178.18");
  // The double still records the request but sends no reply, so the form has to run into its own
  // time-out.
  roomServer_->SetUnanswered(MSG_RS_MATCH_SIGN);
  bool ran = false;
  RunSign(EntryReply("春季赛", 0, 0, 0), [&](CDialog* dlg) {
    // Cuts the form's wait to the smallest value so the test does not sit through the usual one.
    static_cast<CMatchSignDlg*>(dlg)->m_dwTimeOut = 1;
    answers_.QueueAnswer(IDYES);
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_MATCH_SUBMIT), "");
    EXPECT_EQ(Boxes(answers_).back(), kSignTimedOutText);
    EXPECT_TRUE(dlg->GetSafeHwnd());
    ran = true;
    dlg->EndDialog(IDCANCEL);
  });
  EXPECT_TRUE(ran);
  // Exactly one: the request did go out, and the form did not repeat it after the time-out.
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_MATCH_SIGN).size(), 1u);
}

}  // namespace
