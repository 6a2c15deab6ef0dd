// The item shop and the rose and egg presents as a person uses them: typed
// and clicked through real input, message boxes answered by the kit's
// answerer, the requests checked at the main and room doubles on loopback
// against bytes built by hand, the replies pushed by the doubles.
#include "game/lobby/ItemShop.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/PresentDlg.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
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

// The MD5 of "abc" as 32 hex characters. It also serves for "AbC", because the password is lowered
// before it is hashed.
constexpr char kAbcDigest[] = "900150983cd24fb0d6963f7d28e17f72";

// Runs `act` once `ready` holds, polled from the event loop that runs then
// (a modal loop opened by the input under test).
void When(std::function<bool()> ready, std::function<void()> act) {
  // Created on the heap because it has to outlive this call; it removes itself once the action is
  // due.
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), act = std::move(act)] {
    if (!ready()) return;
    // Stopped before the action runs, since the action may let events through and would otherwise
    // be started a second time.
    timer->stop();
    // The timer's own signal is being handled here, so its deletion is put off until control is
    // back in the event loop.
    timer->deleteLater();
    act();
  });
  timer->start();
}

std::string Text(CWnd* parent, UINT id) {
  CString text;
  parent->GetDlgItemText(static_cast<int>(id), text);
  return std::string(text);
}

// Replaces what box `id` holds with `text`, as a person types it.
void Type(CWnd* dlg, UINT id, const std::string& text) {
  // The driver returns an empty text when the input went through, so what is compared here is the
  // error message.
  ASSERT_EQ(plat::ui::UserFocus(dlg, static_cast<int>(id)), "");
  // Selecting all and deleting comes first, so an empty `text` simply clears the box.
  ASSERT_EQ(plat::ui::UserKey(dlg, ("{Ctrl+A}{Delete}" + text).c_str()), "");
}

// `head` followed by the digest of "AbC".
Bytes WithDigest(Bytes head) {
  // The old length is the place where the digest goes. A head of 12 bytes grows to 44, which is
  // the 0x2c at the start of the buy requests.
  const size_t at = head.size();
  head.resize(at + 32);
  std::memcpy(head.data() + at, kAbcDigest, 32);
  return head;
}

// A whole frame of five bytes: length 5, the id low byte first, and the result. The id 0x1234
// would appear as 34 12.
Bytes Reply(uint16_t id, uint8_t result) { return Bytes{5, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), result}; }

MyItemInfo Item(uint32_t id, const std::string& intro = "一件好东西") {
  MyItemInfo item;
  item.item.id = id;
  item.item.name = id == kEggItem ? "鸡蛋" : id == kRoseItem ? "玫瑰" : "喇叭";
  item.item.intro = intro;
  // Three different prices, so a dialog that showed the wrong one would be caught.
  item.item.listPrice = 12000;
  item.item.curPrice = 10000;
  item.item.memberPrice = 9000;
  item.item.days = 30;
  return item;
}

// The mouse moved to x, y of `wnd`: the driver's move, and the screen's
// cursor with it (the driver leaves the cursor where it is).
std::string MoveMouse(CWnd* wnd, int x, int y) {
  POINT at{x, y};
  // SetCursorPos expects screen coordinates, while the position passed in belongs to the window.
  wnd->ClientToScreen(&at);
  ::SetCursorPos(at.x, at.y);
  return plat::ui::UserMove(wnd, x, y);
}

// Holds the texts of all boxes since the test began, oldest first; the tests look at the last one
// or compare the length before and after.
std::vector<std::string> Boxes(const plat::ui::RecordingAnswerer& answers) {
  std::vector<std::string> out;
  for (const auto& box : answers.MessageBoxes()) out.emplace_back(box.text);
  return out;
}

class ItemShopTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    skin_.Load();
    global_ = std::make_unique<CHallGlobal>();
    connection_ = std::make_unique<CCharServerConnection>();
    // The item box, recorded: the buy dialog tells it what was bought.
    LobbyServices& services = GetLobbyServices();
    // The pointer is a mere token that is handed around and must not be dereferenced; the
    // recording callback below ignores it.
    services.createMyItemDlg = [](UINT, CWnd*) { return reinterpret_cast<CMyItemDlg*>(0x1000); };
    services.showNewItems = [this](CMyItemDlg*, int id, int count, int days) { refreshed_.push_back({id, count, days}); };
    global_->OpenMyItemDlg();
    // Adds the dialog openers to the services table, which several tests call through
    // GetLobbyServices().
    InstallItemShopServices();
  }
  void TearDown() override {
    // The room connection was handed to the main connection, so it is deleted through that one,
    // and before it goes away itself.
    if (room_) connection_->DeleteRoomConnection();
    connection_.reset();
    if (main_) main_->Stop();
    if (roomServer_) roomServer_->Stop();
    global_.reset();
    // The table is global and holds a lambda that refers to this fixture; replacing it keeps that
    // lambda from being called after the fixture is gone.
    GetLobbyServices() = LobbyServices();
    LobbyScratch::TearDown();
  }

  // The main double connected; with `inRoom` also the room double and a
  // room connection.
  void Connect(const char* mainIp, const char* roomIp, bool inRoom) {
    accounts_ = std::make_shared<gameserver::AccountStore>();
    main_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(main_->Start(mainIp));
    ASSERT_TRUE(lobbytest::ConnectMain(*connection_, mainIp));
    // Without a room, room_ stays null and the connection has no room server, which decides where
    // the dialogs send their requests.
    if (!inRoom) return;
    roomServer_ = std::make_unique<gameserver::RoomServerDouble>(accounts_);
    ASSERT_TRUE(roomServer_->Start(roomIp));
    // From here on room_ is a plain pointer for watching: the object is passed to the connection
    // below. It gets the address of record_, a member that lasts longer than the room connection.
    room_ = new CHallRoomInfo(10001, &record_);
    ASSERT_TRUE(room_->Connect(roomIp, roomServer_->Port()));
    // Connect returns before the link is up, so the room is handed over only after it reports
    // being connected.
    ASSERT_TRUE(WaitFor([&] { return room_->IsConnected(); }));
    connection_->SetRoomConnection(room_);
  }

  // Clicks `button` of `dlg`; `server` answers the request `id` with
  // `replyId` carrying `result`.
  void ClickAndAnswer(CWnd* dlg, UINT button, gameserver::FrameServer* server, uint16_t id, uint16_t replyId,
                      uint8_t result) {
    // Set before the click, because the request, the wait and the handling of the reply take place
    // while the click is being carried out.
    server->SetReply(id, replyId, Bytes{result});
    EXPECT_EQ(plat::ui::UserClickItem(dlg, static_cast<int>(button)), "");
  }

  struct Refresh {
    int id, count, days;
    // Needed to compare whole vectors of refreshes in one expectation.
    bool operator==(const Refresh&) const = default;
  };

  CHallSkin skin_;
  std::unique_ptr<CHallGlobal> global_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::unique_ptr<gameserver::RoomServerDouble> roomServer_;
  RoomRecord record_;
  CHallRoomInfo* room_ = nullptr;
  plat::ui::RecordingAnswerer answers_;
  std::vector<Refresh> refreshed_;
};

TEST(ItemEntries, AreReadWithinTheirFieldsAndTheDigestIsTheLowerCaseMd5Text) {
  // Both spellings give the same digest, so letter case in the password does not matter here.
  EXPECT_EQ(CItemDlg::GetPasswordDigest("AbC"), kAbcDigest);
  EXPECT_EQ(CItemDlg::GetPasswordDigest("abc"), kAbcDigest);

  // A name and a description without their NULs end at their fields' ends.
  uint8_t bytes[MyItemInfo::kSize + 8];
  // With every byte an "x" there is no NUL to end the texts; the reader has to stop at the field
  // widths.
  std::memset(bytes, 'x', sizeof bytes);
  // The entry's layout: id at 0, a name of 16 bytes at 4, a description of 200 bytes at 20, then
  // from 220 list price, current price, member price, days, count and expiry, four bytes each.
  tavolex::MsgWriter(bytes, sizeof bytes).U32(0, 7).U32(220, 1).U32(224, 2).U32(228, 3).U32(232, 30).U32(236, 4).U32(240, 99);
  MyItemInfo mine;
  EXPECT_TRUE(mine.Read(tavolex::MsgReader(bytes, MyItemInfo::kSize), 0));
  EXPECT_EQ(mine.item.id, 7u);
  EXPECT_EQ(mine.item.name, std::string(16, 'x'));
  EXPECT_EQ(mine.item.intro, std::string(200, 'x'));
  EXPECT_EQ(mine.item.memberPrice, 3u);
  EXPECT_EQ(mine.item.days, 30u);
  EXPECT_EQ(mine.count, 4u);
  EXPECT_EQ(mine.expiry, 99u);
  // Written back, field by field.
  uint8_t again[MyItemInfo::kSize];
  mine.Write(again);
  // Equal bytes also mean that texts filling their fields are written without a NUL at the end.
  EXPECT_EQ(std::memcmp(again, bytes, MyItemInfo::kSize), 0);
  // Cut short: what fits, and false.
  MyItemInfo cut;
  // 100 bytes hold the id and the name but end inside the description, so the prices from byte 220
  // on keep their 0.
  EXPECT_FALSE(cut.Read(tavolex::MsgReader(bytes, 100), 0));
  EXPECT_EQ(cut.item.id, 7u);
  EXPECT_EQ(cut.item.listPrice, 0u);
  // From the catalogue's byte image.
  ItemRecord record;
  // The catalogue's record is the front part of the same layout, so it can be filled from the same
  // bytes.
  std::memcpy(record.bytes.data(), bytes, ItemRecord::kSize);
  EXPECT_EQ(ItemInfo::FromRecord(record).curPrice, 2u);
}

TEST(ItemTexts, PricesAndPeriodsShowAsTheUnsignedNumbersTheyAre) {
  // The last two values have the top bit set; printed as signed numbers they would be negative,
  // for example -2147483648 for 0x80000000. Zero days are shown as dashes.
  const std::pair<uint32_t, std::pair<std::string, std::string>> cases[] = {
      {0, {"0两", " -- "}},
      {1, {"1两", " 1 天"}},
      {12000, {"12000两", " 12000 天"}},
      {0x7FFFFFFFu, {"2147483647两", " 2147483647 天"}},
      {0x80000000u, {"2147483648两", " 2147483648 天"}},
      {0xFFFFFFFFu, {"4294967295两", " 4294967295 天"}},
  };
  for (const auto& [value, texts] : cases) {
    EXPECT_EQ(ItemPriceText(value), texts.first) << value;
    EXPECT_EQ(ItemDaysText(value), texts.second) << value;
  }
}

TEST_F(ItemShopTest, TheBuyChecksRefuseWhatCannotBeBoughtAndSendNothing) {
  Connect("127.0.175.11", nullptr, false);
  // Set near the end of the queued function. It tells a dialog that was worked through from one
  // that never opened, or from a function left early by a failed ASSERT.
  bool ran = false;
  answers_.QueueDialog([&](CDialog* dlg) {
    struct Case {
      std::string count, password, box;
      std::string countAfter, passwordAfter;
    };
    // "0" and "00" are refused without a word and stay in the box. "100" gets a message and clears
    // the count, and a password of 33 characters clears the password box; the other field is kept
    // each time.
    const Case cases[] = {
        {"", "AbC", "请输入需要购买的道具数量。", "", "AbC"},
        {"0", "AbC", "", "0", "AbC"},
        {"00", "AbC", "", "00", "AbC"},
        {"100", "AbC", "请输入正确的数量（1~99）。", "", "AbC"},
        {"2", "", "请输入二级密码，若没有设置二级密码，请输入登录密码。", "2", ""},
        {"2", std::string(33, 'p'), "密码长度过长，请确认后重新输入。", "2", ""},
    };
    for (const Case& c : cases) {
      const size_t before = answers_.MessageBoxes().size();
      Type(dlg, IDC_ITEM_COUNT, c.count);
      Type(dlg, IDC_ITEM_PASSWORD, c.password);
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_ITEM_BUY), "");
      const auto boxes = Boxes(answers_);
      // An empty text in the table stands for a refusal without a message box.
      if (c.box.empty()) {
        EXPECT_EQ(boxes.size(), before) << c.count;
      } else {
        ASSERT_EQ(boxes.size(), before + 1) << c.count;
        EXPECT_EQ(boxes.back(), c.box);
      }
      EXPECT_EQ(Text(dlg, IDC_ITEM_COUNT), c.countAfter);
      EXPECT_EQ(Text(dlg, IDC_ITEM_PASSWORD), c.passwordAfter);
    }
    EXPECT_TRUE(main_->FramesOf(MSG_CS_ITEM_BUY).empty());
    // 32 characters go: the reply "no silver" leaves the dialog open.
    Type(dlg, IDC_ITEM_COUNT, "1");
    Type(dlg, IDC_ITEM_PASSWORD, std::string(32, 'P'));
    ClickAndAnswer(dlg, IDC_ITEM_BUY, main_.get(), MSG_CS_ITEM_BUY, MSG_CS_ITEM_BUY_ACK, 3);
    const Bytes sent = main_->FramesOf(MSG_CS_ITEM_BUY).at(0).bytes;
    // The digest follows the 12 bytes of head. It is compared with that of 32 small letters,
    // although capitals were typed.
    EXPECT_EQ(std::string(sent.begin() + 12, sent.end()), CItemDlg::GetPasswordDigest(std::string(32, 'p')));
    EXPECT_EQ(Boxes(answers_).back(), "您的保险箱内银两不足，请尽快充值！");
    EXPECT_TRUE(dlg->GetSafeHwnd());
    ran = true;
    // A refusal leaves the dialog open, so the test has to end it.
    dlg->EndDialog(IDCANCEL);
  });
  EXPECT_EQ(OpenItemBuyDialog(Item(5), nullptr), IDCANCEL);
  EXPECT_TRUE(ran);
  // The flag that bars a second buy dialog has to be down again once this one is closed.
  EXPECT_FALSE(g_bItemDlgOpened);
  EXPECT_TRUE(refreshed_.empty());
}

TEST_F(ItemShopTest, ABuyOutsideARoomGoesToTheMainServerAndEachResultIsShown) {
  Connect("127.0.175.12", nullptr, false);
  // Length 44, id 0x002c, item 5 and count 2, followed by the 32 characters of the digest.
  Bytes expected = WithDigest({0x2c, 0x00, 0x2c, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00});
  bool ran = false;
  answers_.QueueDialog([&](CDialog* dlg) {
    Type(dlg, IDC_ITEM_COUNT, "2");
    Type(dlg, IDC_ITEM_PASSWORD, "AbC");
    // First a reply too short for its result: taken without effect, the wait
    // goes on; then the refusals, each leaving the dialog open.
    main_->SetUnanswered(MSG_CS_ITEM_BUY);
    // Prepared before the click, which does not return until the wait is over; the replies are fed
    // in from the loop that runs during that wait.
    When([&] { return main_->FramesOf(MSG_CS_ITEM_BUY).size() == 1; },
         [&] {
           Bytes reply = Reply(MSG_CS_ITEM_BUY_ACK, 3);
           // The length passed is 4, which ends the message before its result byte, even though
           // the buffer holds five.
           connection_->Dispatch(reinterpret_cast<msg_header*>(reply.data()), 4, 0, 0);
           auto* itemDlg = static_cast<CItemDlg*>(dlg);
           EXPECT_TRUE(itemDlg->GetWaitDlg()->GetSafeHwnd()) << "still waiting";
           EXPECT_TRUE(answers_.MessageBoxes().empty());
           // The same bytes at their full length are accepted and end the wait with result 3.
           connection_->Dispatch(reinterpret_cast<msg_header*>(reply.data()), 5, 0, 0);
         });
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_ITEM_BUY), "");
    EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_BUY).at(0).bytes, expected);
    EXPECT_EQ(Boxes(answers_), std::vector<std::string>{"您的保险箱内银两不足，请尽快充值！"});
    // 5 has a text of its own, while 2 and 7 share the general one.
    const std::pair<uint8_t, std::string> refusals[] = {
        {5, "您输入的赠送玩家ID不存在,请重新输入."},
        {2, "当前道具购买系统存在问题，请联系客服人员。"},
        {7, "当前道具购买系统存在问题，请联系客服人员。"},
    };
    main_->SetUnanswered(MSG_CS_ITEM_BUY, false);
    for (const auto& [result, text] : refusals) {
      ClickAndAnswer(dlg, IDC_ITEM_BUY, main_.get(), MSG_CS_ITEM_BUY, MSG_CS_ITEM_BUY_ACK, result);
      EXPECT_EQ(Boxes(answers_).back(), text);
      EXPECT_TRUE(dlg->GetSafeHwnd());
    }
    // A wrong password: the box is emptied and has the focus.
    ClickAndAnswer(dlg, IDC_ITEM_BUY, main_.get(), MSG_CS_ITEM_BUY, MSG_CS_ITEM_BUY_ACK, 4);
    EXPECT_EQ(Boxes(answers_).back(), "您输入的密码存在错误，请确认后重新输入。");
    EXPECT_EQ(Text(dlg, IDC_ITEM_PASSWORD), "");
    ASSERT_TRUE(CWnd::GetFocus());
    // Compares the handles of the two windows, which identify the control whatever object is
    // wrapped around it.
    EXPECT_EQ(CWnd::GetFocus()->GetSafeHwnd(), dlg->GetDlgItem(IDC_ITEM_PASSWORD)->GetSafeHwnd());
    EXPECT_TRUE(refreshed_.empty());
    // Typed without choosing a box first: the text lands in the password field only if the refusal
    // really moved the focus there. The count is still 2 from before.
    ASSERT_EQ(plat::ui::UserKey(dlg, "AbC"), "");
    ClickAndAnswer(dlg, IDC_ITEM_BUY, main_.get(), MSG_CS_ITEM_BUY, MSG_CS_ITEM_BUY_ACK, 1);
    ran = true;
  });
  EXPECT_EQ(OpenItemBuyDialog(Item(5), nullptr), IDOK);
  EXPECT_TRUE(ran);
  EXPECT_EQ(Boxes(answers_).back(), "购买道具成功！");
  // Item 5, two pieces and 30 days: the id and the period come from the item, the count from the
  // input.
  EXPECT_EQ(refreshed_, (std::vector<Refresh>{{5, 2, 30}}));
  // Outside a room the request for the room server is not used.
  EXPECT_TRUE(main_->FramesOf(MSG_RS_ITEM_BUY).empty());
}

TEST_F(ItemShopTest, InARoomTheBuyGoesToTheRoomServerAndItsReplyEndsTheDialog) {
  Connect("127.0.175.13", "127.0.175.14", true);
  // The body equals that of the main server's request; only the id differs, 0x2134 in place of
  // 0x002c.
  Bytes expected = WithDigest({0x2c, 0x00, 0x34, 0x21, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00});
  answers_.QueueDialog([&](CDialog* dlg) {
    Type(dlg, IDC_ITEM_COUNT, "2");
    Type(dlg, IDC_ITEM_PASSWORD, "AbC");
    ClickAndAnswer(dlg, IDC_ITEM_BUY, roomServer_.get(), MSG_RS_ITEM_BUY, MSG_RS_ITEM_BUY_ACK, 1);
  });
  // Through the table the openers use, with a catalogue entry.
  ItemRecord record;
  // Writes the item into a record, the form in which the table's opener takes it.
  Item(5).item.Write(record.bytes.data());
  EXPECT_EQ(GetLobbyServices().openItemBuyDlg(record, nullptr), IDOK);
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_ITEM_BUY).at(0).bytes, expected);
  // With a room connected the main server is not asked as well.
  EXPECT_TRUE(main_->FramesOf(MSG_CS_ITEM_BUY).empty());
  EXPECT_EQ(Boxes(answers_), std::vector<std::string>{"购买道具成功！"});
  EXPECT_EQ(refreshed_, (std::vector<Refresh>{{5, 2, 30}}));
}

TEST_F(ItemShopTest, APresentIsConfirmedItsReceiverTypedTwiceAndSentToTheMainServer) {
  Connect("127.0.175.15", nullptr, false);
  answers_.QueueDialog([&](CDialog* dlg) {
    Type(dlg, IDC_ITEM_COUNT, "3");
    Type(dlg, IDC_ITEM_PASSWORD, "AbC");
    // Cancel in the confirmation: no receiver asked, nothing sent.
    answers_.QueueAnswer(IDCANCEL);
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_ITEM_PRESENT), "");
    ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
    // The low four bits of the type hold the button set.
    EXPECT_EQ(answers_.MessageBoxes()[0].type & 0xF, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text),
              "温馨提示：此处赠送只能增加对方道具箱中玫瑰花道具的数量，\n"
              "赠送后不改变对方的魅力值，您确定要赠送玫瑰花道具吗？");
    // No other dialog has been opened so far: cancelling stops before the receiver is asked for.
    EXPECT_EQ(answers_.Dialogs(), std::vector<UINT>{IDD_ITEM_DLG});
    // Confirmed: the receiver dialog.
    answers_.QueueAnswer(IDOK);
    // Queued while the buy dialog is running; it is used for the next dialog to open, which is the
    // one asking for the receiver.
    answers_.QueueDialog([&](CDialog* ask) {
      // In the last two cases the two entries differ as well, yet the message is about the empty
      // one, so emptiness is checked first.
      const std::pair<std::pair<std::string, std::string>, std::string> wrong[] = {
          {{"123", "124"}, "两次输入的ID号不一致，请重新输入."},
          {{"", "10002"}, "  ID号不能为空!  "},
          {{"10002", ""}, "  ID号不能为空!  "},
      };
      for (const auto& [ids, text] : wrong) {
        Type(ask, IDC_ASK_ID_FIRST, ids.first);
        Type(ask, IDC_ASK_ID_SECOND, ids.second);
        EXPECT_EQ(plat::ui::UserClickItem(ask, IDOK), "");
        EXPECT_EQ(Boxes(answers_).back(), text);
        // A wrong entry leaves the receiver dialog open for another try.
        EXPECT_TRUE(ask->GetSafeHwnd());
      }
      EXPECT_TRUE(main_->FramesOf(MSG_CS_ITEM_PRESENT).empty());
      Type(ask, IDC_ASK_ID_FIRST, "10002");
      Type(ask, IDC_ASK_ID_SECOND, "10002");
      main_->SetReply(MSG_CS_ITEM_PRESENT, MSG_CS_ITEM_PRESENT_ACK, Bytes{1});
      EXPECT_EQ(plat::ui::UserClickItem(ask, IDOK), "");
    });
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_ITEM_PRESENT), "");
  });
  EXPECT_EQ(OpenItemBuyDialog(Item(4), nullptr), IDOK);
  // Length 48, id 0x002d, item 4 and count 3, then the digest. The four bytes added below are the
  // receiver: 10002 is 0x2712, sent as 12 27 00 00.
  Bytes expected = WithDigest({0x30, 0x00, 0x2d, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});
  for (const uint8_t b : {0x12, 0x27, 0x00, 0x00}) expected.push_back(b);
  EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_PRESENT).at(0).bytes, expected);
  EXPECT_EQ(Boxes(answers_).back(), "赠送道具成功！");
  // The order shows the path taken: buy dialog, receiver, then the wait for the server.
  EXPECT_EQ(answers_.Dialogs(), (std::vector<UINT>{IDD_ITEM_DLG, IDD_ASK_USER_ID, IDD_COMMON_WAIT}));
  EXPECT_TRUE(refreshed_.empty()) << "a present leaves the own item box alone";
}

TEST_F(ItemShopTest, ASecondBuyDialogWhileOneIsOpenIsRefused) {
  bool ran = false;
  answers_.QueueDialog([&](CDialog* dlg) {
    // The second call returns -1 at once after its message; the list of dialogs at the end still
    // holds a single one.
    EXPECT_EQ(OpenItemBuyDialog(Item(7), dlg), -1);
    ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
    EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), kItemDlgOpenText);
    EXPECT_EQ(std::string(answers_.MessageBoxes()[0].caption), kItemDlgOpenCaption);
    ran = true;
    dlg->EndDialog(IDCANCEL);
  });
  EXPECT_EQ(OpenItemBuyDialog(Item(5), nullptr), IDCANCEL);
  EXPECT_TRUE(ran);
  EXPECT_EQ(answers_.Dialogs(), std::vector<UINT>{IDD_ITEM_DLG});
  EXPECT_FALSE(g_bItemDlgOpened);
}

TEST_F(ItemShopTest, TheDescriptionScrollsOnlyWhenItHasMoreLinesThanTheView) {
  bool ran = false;
  answers_.QueueDialog([&](CDialog* dlg) {
    auto* itemDlg = static_cast<CItemDlg*>(dlg);
    CItemIntroView* view = itemDlg->IntroView();
    ASSERT_TRUE(view);
    // 176 bytes are 11 lines: no buttons.
    ASSERT_TRUE(view->UpButton() == nullptr);
    ItemInfo item = Item(7).item;
    // 192 bytes at 16 to a line make 12 lines, one more than the view can show without scrolling.
    item.intro = std::string(192, 'a');
    view->SetItem(&item);
    ASSERT_TRUE(view->UpButton() && view->DownButton());
    EXPECT_TRUE(view->UpButton()->IsWindowVisible());
    EXPECT_TRUE(view->DownButton()->IsWindowVisible());
    EXPECT_FALSE(view->UpButton()->IsWindowEnabled());
    EXPECT_TRUE(view->DownButton()->IsWindowEnabled());
    CRect client;
    view->CWnd::GetClientRect(&client);
    // The furthest offset: twelve lines of 14 pixels, the height of both buttons and 19 more, less
    // the height of the view.
    const int limit = 14 * 12 + 2 * view->UpButton()->GetRect().Height() + 19 - client.Height();
    ASSERT_GT(limit, 0);
    int clicks = 0;
    // The bound of 40 ends the loop even if the button never became disabled.
    while (view->DownButton()->IsWindowEnabled() && clicks < 40) {
      ASSERT_EQ(plat::ui::UserClickItem(view, IDC_INTRO_DOWN), "");
      ++clicks;
    }
    EXPECT_EQ(view->GetOffset(), limit);
    // The division rounds up, since the last click moves by whatever is left. A limit of 30 would
    // take three clicks: to 14, to 28 and to 30.
    EXPECT_EQ(clicks, (limit + 13) / 14);
    EXPECT_TRUE(view->UpButton()->IsWindowEnabled());
    ASSERT_EQ(plat::ui::UserClickItem(view, IDC_INTRO_UP), "");
    // One step back up is a full line, even after a shortened last step down.
    EXPECT_EQ(view->GetOffset(), limit - 14);
    EXPECT_TRUE(view->DownButton()->IsWindowEnabled());
    // Back to 11 lines: the buttons go.
    item.intro = std::string(176, 'a');
    view->SetItem(&item);
    // The buttons still exist at this point and are merely hidden, unlike at the start, when there
    // were none.
    EXPECT_FALSE(view->UpButton()->IsWindowVisible());
    EXPECT_FALSE(view->DownButton()->IsWindowVisible());
    ran = true;
    dlg->EndDialog(IDCANCEL);
  });
  OpenItemBuyDialog(Item(7, std::string(176, 'a')), nullptr);
  EXPECT_TRUE(ran);
}

TEST_F(ItemShopTest, TheBuyDialogShowsThePictureThePricesAndTheStruckListPrice) {
  // The picture file is read separately to serve as the reference for the rendered pixels.
  const QImage picture(QString::fromStdString(plat::ProgramFolder() + "/Lobby/Skins/ShareInHall/Items/Item5.png"));
  ASSERT_FALSE(picture.isNull());
  bool ran = false;
  answers_.QueueDialog([&](CDialog* dlg) {
    const QImage img = plat::ui::RenderToImage(dlg);
    const std::string path = testing_support::ArtefactPath("lobby", "item_buy.png");
    // The path is empty when no artefacts are wanted; the checks below do not depend on the saved
    // file.
    if (!path.empty()) img.save(QString::fromStdString(path));
    ASSERT_EQ(img.width(), 420);
    ASSERT_EQ(img.height(), 360);
    // The picture at ImgPos (20, 40).
    for (const QPoint p : {QPoint(2, 2), QPoint(30, 30), QPoint(50, 20)})
      EXPECT_EQ(img.pixel(20 + p.x(), 40 + p.y()) & 0xFFFFFF, picture.pixel(p) & 0xFFFFFF) << p.x() << "," << p.y();
    // The member price in red at (180, 112).
    int red = 0;
    for (int y = 112; y < 126; ++y)
      for (int x = 180; x < 240; ++x) {
        const QColor c = img.pixelColor(x, y);
        // Wide limits on the colour allow for the softened edges of drawn letters.
        red += c.red() > 200 && c.green() < 110 && c.blue() < 110;
      }
    EXPECT_GT(red, 10);
    // The list price at (180, 76), struck through by a dark row across it.
    int longest = 0;
    // Looks for the longest unbroken dark stretch in any row of the price. The strokes of digits
    // are interrupted by gaps, so 14 pixels in a row point to the line drawn across them.
    for (int y = 76; y < 90; ++y) {
      int run = 0;
      for (int x = 176; x < 240; ++x) {
        // A light pixel sets the run back to 0.
        run = img.pixelColor(x, y).lightness() < 170 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    EXPECT_GE(longest, 14) << "the dashes run across the price";
    ran = true;
    dlg->EndDialog(IDCANCEL);
  });
  OpenItemBuyDialog(Item(5), nullptr);
  EXPECT_TRUE(ran);
}

// The buy dialog of every catalogue item (ids 1 to 12) shows a picture at
// ImgPos, each unlike the others; an id without a picture file shows the
// framed question mark, grey on grey, where nothing was drawn before.
TEST_F(ItemShopTest, EveryItemHasAPictureInTheBuyDialogAndAMissingOneTheDefault) {
  std::vector<QImage> pictures;
  QImage missing;
  // 1 to 12 are the catalogue's items; 99 stands for an id that has no picture file.
  for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 99u}) {
    SCOPED_TRACE(id);
    QImage shown;
    answers_.QueueDialog([&](CDialog* dlg) {
      const QImage img = plat::ui::RenderToImage(dlg);
      // One ordinary item and the missing one are enough to look at by eye, so the others are not
      // saved.
      if (id == 1 || id == 99) {
        const std::string path = testing_support::ArtefactPath("lobby", "item_buy_" + std::to_string(id) + ".png");
        if (!path.empty()) img.save(QString::fromStdString(path));
      }
      // The 60 by 60 square at the picture's place in the dialog, copied because the rendering
      // ends with this function.
      shown = img.copy(20, 40, 60, 60);
      dlg->EndDialog(IDCANCEL);
    });
    OpenItemBuyDialog(Item(id), nullptr);
    ASSERT_FALSE(shown.isNull());
    // Not an empty square: a good part of it differs from its corner.
    int marked = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) marked += shown.pixel(x, y) != shown.pixel(1, 1);
    // More than 250 of the 3600 pixels have to differ from the one near the corner.
    EXPECT_GT(marked, 250);
    (id == 99 ? missing : pictures.emplace_back()) = shown;
  }
  ASSERT_EQ(pictures.size(), 12u);
  // Compares each pair once: twelve pictures make 66 pairs.
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j) {
      int n = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) n += pictures[i].pixel(x, y) != pictures[j].pixel(x, y);
      // At least a fifth of the square, more than 720 of 3600 pixels, must differ between two
      // items.
      EXPECT_GT(n, 60 * 60 / 5) << "items " << i + 1 << " and " << j + 1;
    }
  // The default is grey throughout, framed near its edge, dark in the middle.
  int coloured = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const QColor c = missing.pixelColor(x, y);
      // A pixel counts as coloured when neighbouring channels are 8 or more apart; smaller
      // differences still pass as grey.
      coloured += std::abs(c.red() - c.green()) >= 8 || std::abs(c.green() - c.blue()) >= 8;
    }
  EXPECT_EQ(coloured, 0);
  // One point near the top edge and one near the left, where the frame has to be darker than the
  // ground.
  EXPECT_LT(missing.pixelColor(30, 3).lightness(), 160);
  EXPECT_LT(missing.pixelColor(3, 30).lightness(), 160);
  int dark = 0;
  // The middle part is 36 rows by 24 columns, 864 pixels, of which more than 60 must be dark for
  // the question mark.
  for (int y = 12; y < 48; ++y)
    for (int x = 18; x < 42; ++x) dark += missing.pixelColor(x, y).lightness() < 140;
  EXPECT_GT(dark, 60);
}

// Plays the hover timers by sending WM_TIMER itself, so no real time has to pass. Each step first
// places the cursor, then delivers the timer whose decision depends on that place.
TEST_F(ItemShopTest, TheItemButtonShowsItsPopUpAfterRestingAndHidesItWhenTheMouseLeaves) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "shop", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 500), nullptr, 0));
  CItemInfoBtn button;
  button.LoadBMP((skin_.GetSkinPath() + "BtnBuy.bmp").c_str());
  ASSERT_TRUE(button.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(100, 300, 160, 360), &parent, 5000));
  button.LoadItemPicture(Item(5).item);
  ASSERT_EQ(MoveMouse(&button, 30, 30), "");
  EXPECT_FALSE(button.Popup().GetSafeHwnd()) << "nothing before the rest";
  button.SendMessage(WM_TIMER, kHoverShowTimer, 0);
  ASSERT_TRUE(button.Popup().GetSafeHwnd());
  EXPECT_TRUE(button.Popup().IsWindowVisible());
  // While the pop-up is showing, the button may not show it again; this turns back once it is
  // hidden.
  EXPECT_FALSE(button.MayShow());
  CRect popup;
  button.Popup().GetWindowRect(&popup);
  parent.ScreenToClient(&popup);
  // In the parent's coordinates the button covers 100 to 160 across and starts at 300 down. The
  // pop-up begins 5 pixels to its right, at 165, is 140 wide and 354 high, and lies evenly around
  // the height 300, from 123 to 477.
  EXPECT_EQ(popup, CRect(165, 123, 305, 477));
  // Still inside the button: the leave check keeps it.
  button.SendMessage(WM_TIMER, kHoverLeaveTimer, 0);
  EXPECT_TRUE(button.Popup().IsWindowVisible());
  // The mouse over the pop-up: the hide check waits for it to leave that too.
  ASSERT_EQ(MoveMouse(&button.Popup(), 50, 50), "");
  button.SendMessage(WM_TIMER, kHoverLeaveTimer, 0);
  // The hide timer finds the cursor over the pop-up and so leaves it open.
  button.SendMessage(WM_TIMER, kHoverHideTimer, 0);
  EXPECT_TRUE(button.Popup().IsWindowVisible());
  ASSERT_EQ(MoveMouse(&parent, 20, 20), "");
  // With the cursor now on the parent, this check finds that it has left the pop-up and hides it.
  button.SendMessage(WM_TIMER, kHoverInsideTimer, 0);
  EXPECT_FALSE(button.Popup().IsWindowVisible());
  EXPECT_TRUE(button.MayShow());
  // Shown again; the mouse outside both: timer 3, then timer 2 hides it.
  ASSERT_EQ(MoveMouse(&button, 20, 20), "");
  button.SendMessage(WM_TIMER, kHoverShowTimer, 0);
  EXPECT_TRUE(button.Popup().IsWindowVisible());
  ASSERT_EQ(MoveMouse(&parent, 20, 20), "");
  button.SendMessage(WM_TIMER, kHoverLeaveTimer, 0);
  // The leave timer alone does not hide anything yet; that is left to the hide timer.
  EXPECT_TRUE(button.Popup().IsWindowVisible());
  button.SendMessage(WM_TIMER, kHoverHideTimer, 0);
  EXPECT_FALSE(button.Popup().IsWindowVisible());
  EXPECT_TRUE(button.MayShow());
  button.DestroyWindow();
  parent.DestroyWindow();
}

TEST_F(ItemShopTest, ThePresentCountIsCheckedBeforeThePasswordIsAsked) {
  answers_.QueueDialog([&](CDialog* dlg) {
    // The last number does not fit into 32 bits, whose largest value is 4294967295. It has to be
    // called too large and must not wrap round to a small count that would pass.
    const std::pair<std::string, std::string> wrong[] = {
        {"0", "您输入的数量不正确，请重新输入。"},
        {"", "您输入的数量不正确，请重新输入。"},
        {"10000", "您输入的数量太大，请重新输入。"},
        {"99999999999", "您输入的数量太大，请重新输入。"},
    };
    for (const auto& [count, text] : wrong) {
      Type(dlg, IDC_PRESENT_COUNT, count);
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
      EXPECT_EQ(Boxes(answers_).back(), text) << count;
      // The box is emptied after each refusal.
      EXPECT_EQ(Text(dlg, IDC_PRESENT_COUNT), "");
    }
    // Queued ahead of the valid count, because the click on OK is what opens the password dialog.
    answers_.QueueDialog([&](CDialog* ask) {
      auto* pwd = static_cast<CPresentRoseAskUserPassWord*>(ask);
      EXPECT_EQ(pwd->FirstLine(), "您将扔玩家             9999个鸡蛋(10000两/个)，");
      EXPECT_EQ(plat::ui::UserClickItem(ask, IDCANCEL), "");
    });
    // 9999 is the largest count accepted; 10000 was refused above.
    Type(dlg, IDC_PRESENT_COUNT, "9999");
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
  });
  // The count dialog ends with IDOK although the password dialog it opened was cancelled.
  EXPECT_EQ(GetLobbyServices().runAskPresentNum(FALSE, kEggItem, 10002, "Bob12", nullptr), IDOK);
  EXPECT_EQ(answers_.Dialogs(), (std::vector<UINT>{IDD_ASK_PRESENT_NUM, IDD_PRESENT_PASSWORD}));
}

TEST_F(ItemShopTest, RosesAndEggsGoToTheRoomServerWithThePasswordAsTyped) {
  Connect("127.0.175.16", "127.0.175.17", true);
  struct Case {
    BOOL roomFlag;
    uint32_t kind, count;
    std::string name, password, line, nameSent;
    uint8_t result;
    std::string box;
    int nameX;
  };
  // Three roses add 33, which is 11 each, and five eggs take away 50, which is 10 each. The second
  // name has 16 letters, of which 13 are sent; its password fills the 32 bytes completely.
  const Case cases[] = {
      {TRUE, kRoseItem, 3, "Bob12", "PassWord", "其魅力值将增加33，并收获意想不到的效果！", "Bob12", 1,
       "赠送成功！【Bob12】害羞的收下了玫瑰，魅力值增加33。", 142},
      {FALSE, kEggItem, 5, "ABCDEFGHIJKLMNOP", std::string(32, 'Z'), "其魅力值将降低50，并收获意想不到的效果！",
       "ABCDEFGHIJKLM", 4, "您输入的密码存在错误，请确认后重新输入。", 124 - 7 * 6 + 4},
  };
  // The double keeps the frames of both rounds, so this index finds the one belonging to the
  // current round.
  size_t n = 0;
  for (const Case& c : cases) {
    answers_.QueueDialog([&](CDialog* dlg) {
      auto* pwd = static_cast<CPresentRoseAskUserPassWord*>(dlg);
      EXPECT_EQ(pwd->SecondLine(), c.line);
      EXPECT_EQ(pwd->NameX(), c.nameX);
      // Empty and too long first.
      Type(dlg, IDC_PRESENT_PASSWORD, "");
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
      EXPECT_EQ(Boxes(answers_).back(), "请输入二级密码，若没有设置二级密码，请输入登录密码。");
      Type(dlg, IDC_PRESENT_PASSWORD, std::string(33, 'q'));
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
      EXPECT_EQ(Boxes(answers_).back(), "密码长度过长，请确认后重新输入。");
      // A password that is too long is cleared, so the next one starts from an empty box.
      EXPECT_EQ(Text(dlg, IDC_PRESENT_PASSWORD), "");
      Type(dlg, IDC_PRESENT_PASSWORD, c.password);
      // This click ends the dialog in both cases, with result 1 as well as with the refusal 4,
      // unlike in the buy dialog.
      ClickAndAnswer(dlg, IDOK, roomServer_.get(), MSG_RS_PRESENT_ROSE, MSG_RS_PRESENT_ROSE_ACK, c.result);
    });
    const INT_PTR end = GetLobbyServices().runPresentRose(c.roomFlag, c.kind, c.count, 10002, c.name, nullptr);
    EXPECT_EQ(end, IDOK) << "the dialog closes whatever the reply";
    EXPECT_EQ(Boxes(answers_).back(), c.box);
    ASSERT_EQ(roomServer_->FramesOf(MSG_RS_PRESENT_ROSE).size(), n + 1);
    // The request has 62 bytes: kind at 4, count at 8, password at 12 to 43, receiver at 44 and
    // name from 48 on. The name's 14 bytes leave room for 13 letters and a closing zero.
    Bytes expected(62, 0);
    tavolex::MsgWriter(expected.data(), 62).Header(62, MSG_RS_PRESENT_ROSE).U32(4, c.kind).U32(8, c.count).U32(44, 10002);
    // The password goes out as it was typed, capitals included, where the buy request carries a
    // digest.
    std::memcpy(expected.data() + 12, c.password.data(), c.password.size());
    std::memcpy(expected.data() + 48, c.nameSent.data(), c.nameSent.size());
    EXPECT_EQ(roomServer_->FramesOf(MSG_RS_PRESENT_ROSE)[n].bytes, expected);
    ++n;
  }
  EXPECT_EQ(answers_.Dialogs(), (std::vector<UINT>{IDD_PRESENT_PASSWORD, IDD_COMMON_WAIT, IDD_PRESENT_PASSWORD,
                                                   IDD_COMMON_WAIT}));
}

TEST_F(ItemShopTest, OutsideARoomThePasswordDialogSendsNothingAndCloses) {
  Connect("127.0.175.18", nullptr, false);
  answers_.QueueDialog([&](CDialog* dlg) {
    Type(dlg, IDC_PRESENT_PASSWORD, "PassWord");
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
  });
  // The dialog still reports IDOK, although no room connection exists and nothing was sent.
  EXPECT_EQ(GetLobbyServices().runPresentRose(FALSE, kRoseItem, 11, 10002, "Bob12", nullptr), IDOK);
  EXPECT_TRUE(answers_.MessageBoxes().empty());
  // The request is not diverted to the main server either.
  EXPECT_TRUE(main_->FramesOf(MSG_RS_PRESENT_ROSE).empty());
}

// Ends the wait of `dlg` as its countdown does, one tick a second.
void RunOutTheWait(CMessageHandleDlg* dlg) {
  CCommonWaitDlg* wait = dlg->GetWaitDlg();
  // Posts as many ticks as the time-out has seconds, all at once. They are handled one after
  // another by the wait's own loop, so the countdown ends without real seconds going by.
  for (DWORD i = 0; i < dlg->m_dwTimeOut; ++i) wait->PostMessage(WM_TIMER, kWaitCountdownTimer, 0);
}

// Replies are matched to a request the open dialog has made. The test tries them before any
// request, after a time-out and as a repeat of an answer already taken.
TEST_F(ItemShopTest, ABuyOrPresentReplyActsOnlyAsTheAnswerToTheDialogsOwnRequest) {
  Connect("127.0.175.19", nullptr, false);
  // Feeds a reply straight into the connection, which allows one to arrive that no request called
  // for.
  auto push = [&](uint16_t id, uint8_t result) {
    Bytes reply = Reply(id, result);
    connection_->Dispatch(reinterpret_cast<msg_header*>(reply.data()), 5, 0, 0);
  };
  answers_.QueueDialog([&](CDialog* dlg) {
    // Replies while nothing was asked: nothing said, bought or ended.
    push(MSG_CS_ITEM_BUY_ACK, 1);
    push(MSG_RS_ITEM_BUY_ACK, 1);
    push(MSG_CS_ITEM_PRESENT_ACK, 1);
    EXPECT_TRUE(answers_.MessageBoxes().empty());
    EXPECT_TRUE(dlg->GetSafeHwnd());
    // A buy the server leaves unanswered until the wait runs out.
    Type(dlg, IDC_ITEM_COUNT, "2");
    Type(dlg, IDC_ITEM_PASSWORD, "AbC");
    main_->SetUnanswered(MSG_CS_ITEM_BUY);
    // Waits until the server has the request, so that the time-out strikes a buy that was really
    // sent.
    When([&] { return main_->FramesOf(MSG_CS_ITEM_BUY).size() == 1; },
         [&] { RunOutTheWait(static_cast<CMessageHandleDlg*>(dlg)); });
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_ITEM_BUY), "");
  });
  // The queued function did not end the dialog; running out of time closes it with IDCANCEL.
  EXPECT_EQ(OpenItemBuyDialog(Item(5), nullptr), IDCANCEL);
  EXPECT_EQ(Boxes(answers_), std::vector<std::string>{kTimedOutText});

  // The late reply reaches a fresh dialog, which asked nothing.
  answers_.QueueDialog([&](CDialog* dlg) {
    push(MSG_CS_ITEM_BUY_ACK, 1);
    // Still the single box from the time-out: the late success is ignored.
    EXPECT_EQ(answers_.MessageBoxes().size(), 1u);
    EXPECT_TRUE(dlg->GetSafeHwnd());
    // Its own buy is answered once: a repeat of that answer says nothing more.
    main_->SetUnanswered(MSG_CS_ITEM_BUY, false);
    Type(dlg, IDC_ITEM_COUNT, "1");
    Type(dlg, IDC_ITEM_PASSWORD, "AbC");
    ClickAndAnswer(dlg, IDC_ITEM_BUY, main_.get(), MSG_CS_ITEM_BUY, MSG_CS_ITEM_BUY_ACK, 3);
    EXPECT_EQ(Boxes(answers_).back(), "您的保险箱内银两不足，请尽快充值！");
    // A success pushed after the refusal would count as a purchase if the dialog still took
    // replies; the number of boxes stays at two.
    push(MSG_CS_ITEM_BUY_ACK, 1);
    EXPECT_EQ(answers_.MessageBoxes().size(), 2u);
    EXPECT_TRUE(dlg->GetSafeHwnd());
    dlg->EndDialog(IDCANCEL);
  });
  EXPECT_EQ(OpenItemBuyDialog(Item(5), nullptr), IDCANCEL);
  // One box for the time-out and one for the refusal.
  EXPECT_EQ(answers_.MessageBoxes().size(), 2u);
  EXPECT_TRUE(refreshed_.empty()) << "nothing was bought";
}

// The same rule for presents, with the reply coming by way of the room server: one before the
// request, one after the time-out.
TEST_F(ItemShopTest, ARoseReplyActsOnlyAsTheAnswerToTheDialogsOwnPresent) {
  Connect("127.0.175.20", "127.0.175.21", true);
  auto push = [&](uint8_t result) {
    Bytes reply = Reply(MSG_RS_PRESENT_ROSE_ACK, result);
    connection_->Dispatch(reinterpret_cast<msg_header*>(reply.data()), 5, 0, 0);
  };
  answers_.QueueDialog([&](CDialog* dlg) {
    push(1);
    EXPECT_TRUE(answers_.MessageBoxes().empty());
    EXPECT_TRUE(dlg->GetSafeHwnd());
    Type(dlg, IDC_PRESENT_PASSWORD, "PassWord");
    roomServer_->SetUnanswered(MSG_RS_PRESENT_ROSE);
    // As in the buy test, the countdown is run out only after the room server has received the
    // present.
    When([&] { return roomServer_->FramesOf(MSG_RS_PRESENT_ROSE).size() == 1; },
         [&] { RunOutTheWait(static_cast<CMessageHandleDlg*>(dlg)); });
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
  });
  GetLobbyServices().runPresentRose(TRUE, kRoseItem, 3, 10002, "Bob12", nullptr);
  EXPECT_EQ(Boxes(answers_), std::vector<std::string>{kTimedOutText});

  answers_.QueueDialog([&](CDialog* dlg) {
    // Here the late reply to the roses reaches a dialog opened for eggs, which has asked for
    // nothing yet.
    push(1);
    EXPECT_EQ(answers_.MessageBoxes().size(), 1u);
    EXPECT_TRUE(dlg->GetSafeHwnd());
    dlg->EndDialog(IDCANCEL);
  });
  // IDCANCEL comes from the test's own EndDialog; had the late reply been taken, the dialog would
  // have ended with IDOK.
  EXPECT_EQ(GetLobbyServices().runPresentRose(TRUE, kEggItem, 2, 10002, "Bob12", nullptr), IDCANCEL);
  EXPECT_EQ(Boxes(answers_), std::vector<std::string>{kTimedOutText});
}

}  // namespace
