// The bank as a person uses it: typed and clicked through real input, message
// boxes answered by the kit's answerer, the requests checked at the main and
// room doubles on loopback against bytes built by hand, the replies pushed by
// the doubles or handed to the main connection's dispatch. The main window is
// a recorder of the bank's closing notice, the right pane a recorder of the
// pages the links open.
#include "game/lobby/BankDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr char kEmptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";
constexpr char kAbcdefDigest[] = "e80b5017098950fc58aad83c8c14978e";
constexpr char kSite[] = "http://127.0.0.1:8089";

void I64(Bytes& b, int64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}
void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Text(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }
Bytes Head(uint16_t size, uint16_t id) {
  return Bytes{static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(id),
               static_cast<uint8_t>(id >> 8)};
}
// A result byte and three balances: the body of the query and transfer replies.
Bytes Places(uint8_t first, int64_t a, int64_t b, int64_t c) {
  Bytes body{first};
  I64(body, a);
  I64(body, b);
  I64(body, c);
  return body;
}
Bytes Whole(uint16_t id, const Bytes& body) {
  Bytes m = Head(static_cast<uint16_t>(4 + body.size()), id);
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

// The main window as the bank sees it: it records the closing notice.
class MainRecorder : public CWnd {
 public:
  MainRecorder() {
    CWnd::OnMessage(WM_HALL_BANKCLOSED, [this](WPARAM w, LPARAM l) -> LRESULT {
      closed.push_back(reinterpret_cast<HWND>(w));
      EXPECT_EQ(l, 0);
      if (then) then();
      return 0;
    });
  }
  std::vector<HWND> closed;
  // What the main window does on the notice besides recording it.
  std::function<void()> then;
};

// The right pane: records the pages it is asked to open.
class PaneRecorder : public CTreeViewEx {
 public:
  void NavigateWebInMain(const std::string& address) override { pages.push_back("main " + address); }
  void NavigateWebAloneEx(const std::string& address) override { pages.push_back("alone " + address); }
  std::vector<std::string> pages;
};

std::string Box(const plat::ui::RecordingAnswerer& answers) {
  const auto boxes = answers.MessageBoxes();
  return boxes.empty() ? std::string() : std::string(boxes.back().text);
}

class BankTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    Write("Lobby/config.ini", std::string("[Web]\r\nSite=") + kSite + "/\r\n");
    plat::SetProgramFolder("");
    skin_.Load();
    ASSERT_TRUE(mainWindow_.CreateEx(0, nullptr, "main", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
    app_.m_pMainWnd = &mainWindow_;
    CBankDlg::RightPaneFinder() = [this] { return static_cast<CTreeViewEx*>(&pane_); };
    connection_ = std::make_unique<CCharServerConnection>();
    InstallBankServices();
  }
  void TearDown() override {
    if (bank_) {
      if (bank_->GetSafeHwnd()) bank_->DestroyWindow();
      delete bank_;
    }
    if (room_) connection_->DeleteRoomConnection();
    connection_.reset();
    if (main_) main_->Stop();
    if (roomServer_) roomServer_->Stop();
    CBankDlg::RightPaneFinder() = nullptr;
    app_.m_pMainWnd = nullptr;
    mainWindow_.DestroyWindow();
    GetLobbyServices() = LobbyServices();
    LobbyScratch::TearDown();
  }

  void Connect(const char* mainIp, const char* roomIp, bool inRoom) {
    accounts_ = std::make_shared<gameserver::AccountStore>();
    main_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(main_->Start(mainIp));
    ASSERT_TRUE(lobbytest::ConnectMain(*connection_, mainIp));
    // The balances the bank asks for when it opens.
    main_->SetReply(MSG_CS_BANK_QUERY, MSG_CS_BANK_QUERY_ACK, Places(1, 100, 200, 300));
    main_->SetReply(MSG_CS_BANK_INFO_EX_REQ, MSG_CS_BANK_INFO_EX, Places(1, 7, 8, 9));
    if (!inRoom) return;
    roomServer_ = std::make_unique<gameserver::RoomServerDouble>(accounts_);
    ASSERT_TRUE(roomServer_->Start(roomIp));
    record_.deskCount = 2;
    record_.chairsPerDesk = 4;
    room_ = new CHallRoomInfo(10001, &record_);
    ASSERT_TRUE(room_->Connect(roomIp, roomServer_->Port()));
    ASSERT_TRUE(WaitFor([&] { return room_->IsConnected(); }));
    connection_->SetRoomConnection(room_);
    roomServer_->SetReply(MSG_RS_BANK_QUERY, MSG_RS_BANK_QUERY_ACK, Places(1, 100, 200, 300));
    roomServer_->SetReply(MSG_RS_BANK_INFO_EX, MSG_RS_BANK_INFO_EX_ACK, Places(1, 7, 8, 9));
  }

  // Opens a bank through the service table as the main window does; the
  // previous one goes first.
  CBankDlg* Open(BYTE fromGame = 0) {
    if (bank_) {
      if (bank_->GetSafeHwnd()) bank_->DestroyWindow();
      delete bank_;
    }
    LobbyServices& services = GetLobbyServices();
    bank_ = services.newBankDlg(0, fromGame);
    EXPECT_TRUE(services.openBankDlg(bank_, IDD_BANK, &mainWindow_));
    return bank_;
  }

  void Type(UINT id, const std::string& text) {
    ASSERT_EQ(plat::ui::UserFocus(bank_, static_cast<int>(id)), "");
    ASSERT_EQ(plat::ui::UserKey(bank_, ("{Ctrl+A}{Delete}" + text).c_str()), "");
  }
  void Click(UINT id) { ASSERT_EQ(plat::ui::UserClickItem(bank_, static_cast<int>(id)), ""); }
  // Picks entry `index` of a place list with the keyboard, from the top.
  void Pick(UINT id, int index) {
    ASSERT_EQ(plat::ui::UserFocus(bank_, static_cast<int>(id)), "");
    ASSERT_EQ(plat::ui::UserKey(bank_, "{Home}"), "");
    for (int i = 0; i < index; ++i) ASSERT_EQ(plat::ui::UserKey(bank_, "{Down}"), "");
  }
  std::vector<std::string> Entries(UINT id) {
    auto* list = static_cast<CComboBox*>(bank_->GetDlgItem(static_cast<int>(id)));
    std::vector<std::string> out;
    for (int i = 0; i < list->GetCount(); ++i) {
      CString text;
      list->GetLBText(i, text);
      out.emplace_back(text);
    }
    return out;
  }
  bool Shown(UINT id) { return bank_->GetDlgItem(static_cast<int>(id))->IsWindowVisible(); }
  std::vector<int64_t> Balances() {
    return {bank_->Balance(0).GetValue(), bank_->Balance(1).GetValue(), bank_->Balance(2).GetValue()};
  }

  CWinApp app_{"Ludora"};
  MainRecorder mainWindow_;
  PaneRecorder pane_;
  CHallSkin skin_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::unique_ptr<gameserver::RoomServerDouble> roomServer_;
  RoomRecord record_;
  CHallRoomInfo* room_ = nullptr;
  CBankDlg* bank_ = nullptr;
  plat::ui::RecordingAnswerer answers_;
};

TEST_F(BankTest, OpeningOutsideARoomAsksBothBalancesShowsTheSilverAndOkWithoutChangeOnlyCloses) {
  Connect("127.0.177.11", nullptr, false);
  Open();
  ASSERT_TRUE(bank_->GetSafeHwnd());
  std::vector<uint16_t> ids;
  for (const auto& frame : main_->Frames()) ids.push_back(static_cast<uint16_t>(frame.bytes[2] | frame.bytes[3] << 8));
  // The login and its kin aside, the two queries in their order.
  std::vector<uint16_t> bank;
  for (uint16_t id : ids)
    if (id == MSG_CS_BANK_QUERY || id == MSG_CS_BANK_INFO_EX_REQ) bank.push_back(id);
  EXPECT_EQ(bank, (std::vector<uint16_t>{MSG_CS_BANK_QUERY, MSG_CS_BANK_INFO_EX_REQ}));
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_QUERY).at(0).bytes, Head(4, MSG_CS_BANK_QUERY));
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_INFO_EX_REQ).at(0).bytes, Head(4, MSG_CS_BANK_INFO_EX_REQ));
  EXPECT_EQ(Balances(), (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(std::vector<int64_t>(bank_->Second(), bank_->Second() + 3), (std::vector<int64_t>{7, 8, 9}));
  EXPECT_TRUE(bank_->IsWindowVisible());
  EXPECT_EQ(answers_.Dialogs(), (std::vector<UINT>{IDD_COMMON_WAIT, IDD_COMMON_WAIT}));
  EXPECT_TRUE(answers_.MessageBoxes().empty());

  // Mode 0 as shown: labels, lists, the Apply button disabled, the password
  // box disabled for a move out of "游戏中".
  EXPECT_EQ(Entries(IDC_BANK_FROM), (std::vector<std::string>{"游戏中", "暂存处", "保险箱"}));
  EXPECT_EQ(Entries(IDC_BANK_TO), (std::vector<std::string>{"暂存处", "保险箱"}));
  EXPECT_TRUE(Shown(IDC_BANK_LABEL_STORE));
  EXPECT_FALSE(Shown(IDC_BANK_LABEL_FUN));
  EXPECT_FALSE(Shown(IDC_BANK_EXCHANGE));
  EXPECT_FALSE(bank_->GetDlgItem(IDC_BANK_APPLY)->IsWindowEnabled());
  EXPECT_FALSE(bank_->GetDlgItem(IDC_BANK_PASSWORD)->IsWindowEnabled());

  // Every control shown lies inside the window and is not covered by another.
  CRect client;
  bank_->GetClientRect(&client);
  std::vector<CRect> shown;
  const UINT controls[] = {IDC_BANK_BALANCE0, IDC_BANK_BALANCE1, IDC_BANK_BALANCE2, IDC_BANK_LABEL_GAME,
                      IDC_BANK_LABEL_STORE, IDC_BANK_LABEL_FUN, IDC_BANK_LABEL_SAFE, IDC_BANK_LABEL_FROM,
                      IDC_BANK_LABEL_TO, IDC_BANK_FROM, IDC_BANK_TO, IDC_BANK_LABEL_AMOUNT, IDC_BANK_AMOUNT,
                      IDC_BANK_LABEL_PASSWORD, IDC_BANK_PASSWORD, IDC_BANK_LINK_PASSWORD, IDC_BANK_LINK_SHOP,
                      IDC_BANK_LINK_PAY, IDC_BANK_MODE0, IDC_BANK_MODE0 + 1, IDC_BANK_MODE0 + 2,
                      IDC_BANK_MODE0 + 3, IDC_BANK_OK, IDC_BANK_CLOSE, IDC_BANK_APPLY};
  for (UINT id : controls) {
    CWnd* child = bank_->GetDlgItem(static_cast<int>(id));
    ASSERT_TRUE(child) << id;
    if (!child->IsWindowVisible()) continue;
    CRect r;
    child->GetWindowRect(&r);
    bank_->ScreenToClient(&r);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << child->GetDlgCtrlID();
    for (const CRect& other : shown) {
      CRect overlap;
      EXPECT_FALSE(overlap.IntersectRect(r, other)) << child->GetDlgCtrlID();
    }
    shown.push_back(r);
  }

  // The window at its shown size, with its balances.
  const QImage img = plat::ui::RenderToImage(bank_);
  const std::string path = testing_support::ArtefactPath("lobby", "bank_mode0.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  ASSERT_EQ(img.width(), kBankWidth);
  ASSERT_EQ(img.height(), kBankHeight);
  // Each balance: white with black digit pixels in its middle; the three
  // values differ in their first digit only.
  std::vector<QImage> cells;
  for (int place = 0; place < 3; ++place) {
    CRect r;
    bank_->Balance(place).GetWindowRect(&r);
    bank_->ScreenToClient(&r);
    const QImage cell = img.copy(r.left, r.top, r.Width(), r.Height());
    int black = 0, white = 0;
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x) {
        const QRgb p = cell.pixel(x, y) & 0xFFFFFF;
        black += p == 0;
        white += p == 0xFFFFFF;
      }
    EXPECT_GT(black, 10) << place;
    EXPECT_EQ(black + white, cell.width() * cell.height()) << place;
    cells.push_back(cell);
  }
  const int right = cells[0].width() - (cells[0].width() - 3 * 6) / 2;
  EXPECT_EQ(cells[0].copy(right - 16, 0, 16, cells[0].height()), cells[1].copy(right - 16, 0, 16, cells[1].height()))
      << "the two zeros alike";
  EXPECT_NE(cells[0], cells[1]);
  // The mode buttons' row at the top left, on the background.
  EXPECT_NE(img.pixel(12, 30) & 0xFFFFFF, img.pixel(5, 200) & 0xFFFFFF);

  // A drag on the caption band moves the window; below it nothing moves.
  CRect before, after;
  bank_->GetWindowRect(&before);
  ASSERT_EQ(plat::ui::UserDrag(bank_, 200, 8, 230, 28), "");
  bank_->GetWindowRect(&after);
  EXPECT_EQ(after.TopLeft(), CPoint(before.left + 30, before.top + 20));
  ASSERT_EQ(plat::ui::UserDrag(bank_, 200, 140, 230, 160), "");
  bank_->GetWindowRect(&before);
  EXPECT_EQ(after, before);

  // OK with nothing changed: closed, nothing sent, no notice.
  Click(IDC_BANK_OK);
  EXPECT_FALSE(bank_->IsWindowVisible());
  EXPECT_TRUE(main_->FramesOf(MSG_CS_BANK_TRANSFER).empty());
  EXPECT_TRUE(mainWindow_.closed.empty());
}

TEST_F(BankTest, InARoomTheQueriesGoToTheRoomServerAndTheFiveRefusalsSendNothing) {
  Connect("127.0.177.12", "127.0.177.13", true);
  Open();
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_BANK_QUERY).at(0).bytes, Head(4, MSG_RS_BANK_QUERY));
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_BANK_INFO_EX).at(0).bytes, Head(4, MSG_RS_BANK_INFO_EX));
  EXPECT_TRUE(main_->FramesOf(MSG_CS_BANK_QUERY).empty());
  EXPECT_EQ(Balances(), (std::vector<int64_t>{100, 200, 300}));

  struct Case {
    uint32_t matchId;
    bool seated, playing;
    BYTE fromGame;
    DWORD training, test;
    const char* text;
  };
  const Case cases[] = {
      {5, false, false, 0, 0, 0, "对不起，您当前所在的房间为比赛房间，无法进行存取银两，请退出房间后再使用保险箱功能。"},
      {0, true, false, 0, 0, 0, "对不起，您当前已坐上桌子，暂无法进行存取银两，请离开桌子再使用保险箱功能。"},
      {0, true, true, 1, 0, 0, "您正在游戏，请等待游戏结束后再打开您的保险箱"},
      {0, false, false, 0, 1, 0, "对不起，您当前所在的房间为训练房间，无法进行存取银两，请退出房间后再使用保险箱功能。"},
      {0, false, false, 0, 0, 1, "对不起，您当前所在的房间为测试房间，无法进行存取银两，请退出房间后再使用保险箱功能。"},
  };
  for (const Case& c : cases) {
    record_.matchId = c.matchId;
    room_->GetDesk(0)->m_playing = c.playing ? 1 : 0;
    room_->GetOwnPlayer()->m_pDesk = c.seated ? room_->GetDesk(0) : nullptr;
    room_->m_trainingRoom = c.training;
    room_->m_testRoom = c.test;
    const size_t sent = roomServer_->FramesOf(MSG_RS_BANK_QUERY).size();
    const size_t boxes = answers_.MessageBoxes().size();
    Open(c.fromGame);
    ASSERT_EQ(answers_.MessageBoxes().size(), boxes + 1) << c.text;
    EXPECT_EQ(Box(answers_), c.text);
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().caption), "Xolvane - 提示");
    EXPECT_TRUE(WaitFor([&] { return !bank_->IsWindowVisible(); })) << c.text;
    EXPECT_EQ(roomServer_->FramesOf(MSG_RS_BANK_QUERY).size(), sent);
  }
  // Seated, but opened by the game while no game runs: the bank opens.
  room_->m_testRoom = 0;
  room_->GetOwnPlayer()->m_pDesk = room_->GetDesk(0);
  room_->GetDesk(0)->m_playing = 0;
  const size_t sent = roomServer_->FramesOf(MSG_RS_BANK_QUERY).size();
  Open(1);
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_BANK_QUERY).size(), sent + 1);
  EXPECT_TRUE(bank_->IsWindowVisible());
  room_->GetOwnPlayer()->m_pDesk = nullptr;
}

TEST_F(BankTest, EachModeSendsItsRequestWithTheDigestAndTheChecksStopWhatCannotGo) {
  Connect("127.0.177.14", nullptr, false);
  // Results that leave the window open, so that one window serves.
  main_->SetReply(MSG_CS_BANK_TRANSFER, MSG_CS_BANK_TRANSFER_ACK, Places(2, 0, 0, 0));
  main_->SetReply(MSG_CS_BANK_GIVE, MSG_CS_BANK_GIVE_ACK, Places(2, 0, 0, 0));
  main_->SetReply(MSG_CS_BANK_EXCHANGE, MSG_CS_BANK_EXCHANGE_ACK, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0});
  main_->SetReply(MSG_CS_BANK_SHELLS, MSG_CS_BANK_SHELLS_ACK, Bytes{1});
  Open();

  // A typed amount enables Apply.
  EXPECT_FALSE(bank_->GetDlgItem(IDC_BANK_APPLY)->IsWindowEnabled());
  Type(IDC_BANK_AMOUNT, "1000");
  EXPECT_TRUE(bank_->GetDlgItem(IDC_BANK_APPLY)->IsWindowEnabled());
  EXPECT_TRUE(bank_->Changed());

  // Mode 0, "游戏中" to "暂存处", no password: the digest of the empty text.
  Click(IDC_BANK_OK);
  Bytes mode0 = Head(46, MSG_CS_BANK_TRANSFER);
  mode0.push_back(0);
  mode0.push_back(1);
  I64(mode0, 1000);
  Text(mode0, kEmptyDigest);
  ASSERT_EQ(main_->FramesOf(MSG_CS_BANK_TRANSFER).size(), 1u);
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_TRANSFER).at(0).bytes, mode0);
  EXPECT_EQ(Box(answers_), "你选择的目的地址不正确.");
  ASSERT_TRUE(bank_->IsWindowVisible());

  // Out of the safe box: the password box opens; five characters are refused.
  Pick(IDC_BANK_FROM, 2);
  EXPECT_EQ(Entries(IDC_BANK_TO), (std::vector<std::string>{"游戏中", "暂存处"}));
  EXPECT_TRUE(bank_->GetDlgItem(IDC_BANK_PASSWORD)->IsWindowEnabled());
  Type(IDC_BANK_PASSWORD, "abcde");
  Click(IDC_BANK_OK);
  EXPECT_EQ(Box(answers_), "无效的密码！");
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_TRANSFER).size(), 1u);
  // Capitals give the digest of the lower-case text.
  for (const char* password : {"AbCdEf", "abcdef"}) {
    Type(IDC_BANK_PASSWORD, password);
    Click(IDC_BANK_OK);
  }
  const auto frames = main_->FramesOf(MSG_CS_BANK_TRANSFER);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].bytes, frames[2].bytes);
  EXPECT_EQ(std::string(frames[1].bytes.begin() + 14, frames[1].bytes.end()), kAbcdefDigest);
  EXPECT_EQ(frames[1].bytes[4], 2);
  EXPECT_EQ(frames[1].bytes[5], 0);
  // Amount 0.
  Type(IDC_BANK_AMOUNT, "0");
  Click(IDC_BANK_OK);
  EXPECT_EQ(Box(answers_), "划帐的数额不正确，请重新输入.");
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_TRANSFER).size(), 3u);

  // Mode 1: the second currency's places; out of the safe box to "娱乐中".
  Click(IDC_BANK_MODE0 + 1);
  EXPECT_EQ(bank_->Mode(), 1);
  EXPECT_TRUE(Shown(IDC_BANK_LABEL_FUN));
  EXPECT_FALSE(Shown(IDC_BANK_LABEL_STORE));
  EXPECT_EQ(Balances(), (std::vector<int64_t>{7, 8, 9}));
  Pick(IDC_BANK_FROM, 2);
  EXPECT_EQ(Entries(IDC_BANK_TO), (std::vector<std::string>{"游戏中", "娱乐中"}));
  EXPECT_TRUE(bank_->GetDlgItem(IDC_BANK_PASSWORD)->IsWindowEnabled());
  Pick(IDC_BANK_TO, 1);
  Type(IDC_BANK_AMOUNT, "5");
  Type(IDC_BANK_PASSWORD, "abcdef");
  Click(IDC_BANK_OK);
  Bytes mode1 = Head(48, MSG_CS_BANK_GIVE);
  mode1.push_back(2);
  mode1.push_back(1);
  I64(mode1, 5);
  Text(mode1, kAbcdefDigest);
  mode1.push_back(0);
  mode1.push_back(0);
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_GIVE).at(0).bytes, mode1);

  // Mode 2: 500 silver.
  Click(IDC_BANK_MODE0 + 2);
  EXPECT_TRUE(Shown(IDC_BANK_EXCHANGE));
  EXPECT_FALSE(Shown(IDC_BANK_AMOUNT));
  // Its information text over the place of the balances, dark on the background.
  {
    const QImage img = plat::ui::RenderToImage(bank_);
    const std::string path = testing_support::ArtefactPath("lobby", "bank_mode2.png");
    if (!path.empty()) img.save(QString::fromStdString(path));
    int dark = 0;
    for (int y = 50; y < 110; ++y)
      for (int x = 85; x < 380; ++x) dark += qGray(img.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200);
  }
  Type(IDC_BANK_EXCHANGE, "500");
  Type(IDC_BANK_PASSWORD, "abcdef");
  Click(IDC_BANK_OK);
  EXPECT_EQ(Box(answers_), "未设置二级密码，请设置");
  Bytes mode2 = Head(46, MSG_CS_BANK_EXCHANGE);
  I64(mode2, 500);
  Text(mode2, kAbcdefDigest);
  mode2.push_back(0);
  mode2.push_back(0);
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_EXCHANGE).at(0).bytes, mode2);

  // Mode 3: the receiver typed twice.
  Click(IDC_BANK_MODE0 + 3);
  {
    const QImage img = plat::ui::RenderToImage(bank_);
    const std::string path = testing_support::ArtefactPath("lobby", "bank_mode3.png");
    if (!path.empty()) img.save(QString::fromStdString(path));
  }
  Type(IDC_BANK_GIFT_ID, "10002");
  Type(IDC_BANK_GIFT_ID_AGAIN, "10003");
  Type(IDC_BANK_GIFT, "7");
  Type(IDC_BANK_PASSWORD, "abcdef");
  Click(IDC_BANK_OK);
  EXPECT_EQ(Box(answers_), "两次输入的ID不一样,请确认之后再重新输入");
  EXPECT_TRUE(main_->FramesOf(MSG_CS_BANK_SHELLS).empty());
  Type(IDC_BANK_GIFT_ID_AGAIN, "10002");
  Click(IDC_BANK_OK);
  EXPECT_EQ(Box(answers_), "自己的ID号不存在");
  Bytes mode3 = Head(50, MSG_CS_BANK_SHELLS);
  I64(mode3, 7);
  U32(mode3, 10002);
  Text(mode3, kAbcdefDigest);
  mode3.push_back(0);
  mode3.push_back(0);
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_SHELLS).at(0).bytes, mode3);
  EXPECT_TRUE(bank_->IsWindowVisible());
}

TEST_F(BankTest, InARoomTheSameBodiesGoToTheRoomServer) {
  Connect("127.0.177.15", "127.0.177.16", true);
  roomServer_->SetReply(MSG_RS_BANK_TRANSFER, MSG_RS_BANK_TRANSFER_ACK, Places(2, 0, 0, 0));
  roomServer_->SetReply(MSG_RS_BANK_GIVE, MSG_RS_BANK_GIVE_ACK, Places(2, 0, 0, 0));
  roomServer_->SetReply(MSG_RS_BANK_EXCHANGE, MSG_RS_BANK_EXCHANGE_ACK, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0});
  roomServer_->SetReply(MSG_RS_BANK_SHELLS, MSG_RS_BANK_SHELLS_ACK, Bytes{1});
  Open();
  Type(IDC_BANK_AMOUNT, "1000");
  Click(IDC_BANK_OK);
  Bytes mode0 = Head(46, MSG_RS_BANK_TRANSFER);
  mode0.push_back(0);
  mode0.push_back(1);
  I64(mode0, 1000);
  Text(mode0, kEmptyDigest);
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_BANK_TRANSFER).at(0).bytes, mode0);

  Click(IDC_BANK_MODE0 + 1);
  Type(IDC_BANK_AMOUNT, "5");
  Click(IDC_BANK_OK);
  Bytes mode1 = Head(48, MSG_RS_BANK_GIVE);
  mode1.push_back(0);
  mode1.push_back(1);
  I64(mode1, 5);
  Text(mode1, kEmptyDigest);
  mode1.push_back(0);
  mode1.push_back(0);
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_BANK_GIVE).at(0).bytes, mode1);

  Click(IDC_BANK_MODE0 + 2);
  Type(IDC_BANK_EXCHANGE, "500");
  Type(IDC_BANK_PASSWORD, "abcdef");
  Click(IDC_BANK_OK);
  Bytes mode2 = Head(46, MSG_RS_BANK_EXCHANGE);
  I64(mode2, 500);
  Text(mode2, kAbcdefDigest);
  mode2.push_back(0);
  mode2.push_back(0);
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_BANK_EXCHANGE).at(0).bytes, mode2);

  Click(IDC_BANK_MODE0 + 3);
  Type(IDC_BANK_GIFT_ID, "10002");
  Type(IDC_BANK_GIFT_ID_AGAIN, "10002");
  Type(IDC_BANK_GIFT, "7");
  Click(IDC_BANK_OK);
  Bytes mode3 = Head(50, MSG_RS_BANK_SHELLS);
  I64(mode3, 7);
  U32(mode3, 10002);
  Text(mode3, kAbcdefDigest);
  mode3.push_back(0);
  mode3.push_back(0);
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_BANK_SHELLS).at(0).bytes, mode3);
  EXPECT_TRUE(main_->FramesOf(MSG_CS_BANK_TRANSFER).empty());
  EXPECT_TRUE(main_->FramesOf(MSG_CS_BANK_SHELLS).empty());
}

TEST_F(BankTest, TransferResultsSayTheirTextAndCloseOrStayAsTheTableHasIt) {
  Connect("127.0.177.17", nullptr, false);
  struct Case {
    uint8_t result;
    const char* text;
    bool open;
  };
  const Case cases[] = {
      {0, "划账成功", false},
      {1,
       "你输入的银子数额不正确,请重新输入.\r\n\r\n系统允许的上限值是【2147483640】\r\n请检查本次操作是否会超过这个上限值.",
       true},
      {2, "你选择的目的地址不正确.", true},
      {3,
       "你输入的密码不正确,请再次核对是否输入正确.\r\n如果你设置有二级密码,请输入你的二级密码\r\n"
       "如果你没有设置二级密码,请输入你的登录密码.",
       true},
      {4, "您当前的账号存在问题", false},
      {5, "该房间不允许划银", false},
      {6, "划账成功。\n为了您的财富更安全请设置二级密码", false},
  };
  for (const Case& c : cases) {
    main_->SetReply(MSG_CS_BANK_TRANSFER, MSG_CS_BANK_TRANSFER_ACK, Places(c.result, 1, 2, 3));
    Open();
    Type(IDC_BANK_AMOUNT, "1000");
    Click(IDC_BANK_OK);
    EXPECT_EQ(Box(answers_), c.text) << int(c.result);
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().caption), "Xolvane - 提示");
    EXPECT_EQ(bank_->IsWindowVisible() == TRUE, c.open) << int(c.result);
    // The balances follow only results 0 and 6.
    const bool moved = c.result == 0 || c.result == 6;
    EXPECT_EQ(Balances(), moved ? (std::vector<int64_t>{1, 2, 3}) : (std::vector<int64_t>{100, 200, 300}));
  }

  // Apply, then 0: the window stays; OK without a new change closes it.
  main_->SetReply(MSG_CS_BANK_TRANSFER, MSG_CS_BANK_TRANSFER_ACK, Places(0, 1, 2, 3));
  Open();
  Type(IDC_BANK_AMOUNT, "1000");
  Click(IDC_BANK_APPLY);
  EXPECT_EQ(Box(answers_), "划账成功");
  EXPECT_TRUE(bank_->IsWindowVisible());
  EXPECT_FALSE(bank_->Changed());
  EXPECT_FALSE(bank_->GetDlgItem(IDC_BANK_APPLY)->IsWindowEnabled());
  const size_t sent = main_->FramesOf(MSG_CS_BANK_TRANSFER).size();
  Click(IDC_BANK_OK);
  EXPECT_FALSE(bank_->IsWindowVisible());
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_TRANSFER).size(), sent);
}

TEST_F(BankTest, CurrencyExchangeAndGiftRepliesUpdateTheirPlacesAndShortRepliesChangeNothing) {
  Connect("127.0.177.18", nullptr, false);
  // The opening's currency reply in mode 0 leaves the silver shown.
  main_->SetReply(MSG_CS_BANK_INFO_EX_REQ, MSG_CS_BANK_INFO_EX, Places(1, 70, 80, 90));
  Open();
  auto dispatch = [&](Bytes m, int size) { connection_->Dispatch(reinterpret_cast<msg_header*>(m.data()), size, 0, 0); };
  EXPECT_EQ(Balances(), (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(std::vector<int64_t>(bank_->Second(), bank_->Second() + 3), (std::vector<int64_t>{70, 80, 90}));
  // Too short, and a size other than 29: nothing changes.
  dispatch(Whole(MSG_CS_BANK_QUERY_ACK, Places(1, 5, 5, 5)), 28);
  Bytes longer = Whole(MSG_CS_BANK_INFO_EX, Places(1, 5, 5, 5));
  longer.push_back(0);
  dispatch(longer, 30);
  dispatch(Whole(MSG_CS_BANK_TRANSFER_ACK, Places(0, 5, 5, 5)), 20);
  EXPECT_EQ(Balances(), (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(std::vector<int64_t>(bank_->Silver(), bank_->Silver() + 3), (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(std::vector<int64_t>(bank_->Second(), bank_->Second() + 3), (std::vector<int64_t>{70, 80, 90}));
  EXPECT_TRUE(answers_.MessageBoxes().empty());
  EXPECT_TRUE(bank_->IsWindowVisible());

  // Exchange 500 with the reply 900.
  main_->SetReply(MSG_CS_BANK_EXCHANGE, MSG_CS_BANK_EXCHANGE_ACK, Bytes{0, 0x84, 0x03, 0, 0, 0, 0, 0, 0});
  Click(IDC_BANK_MODE0 + 2);
  Type(IDC_BANK_EXCHANGE, "500");
  Type(IDC_BANK_PASSWORD, "abcdef");
  Click(IDC_BANK_OK);
  EXPECT_EQ(Box(answers_), "转换成功");
  EXPECT_EQ(bank_->Silver()[2], 300 - 500);
  EXPECT_EQ(bank_->Second()[2], 900);
  EXPECT_FALSE(bank_->IsWindowVisible());

  // Gift 7.
  main_->SetReply(MSG_CS_BANK_SHELLS, MSG_CS_BANK_SHELLS_ACK, Bytes{0});
  main_->SetReply(MSG_CS_BANK_INFO_EX_REQ, MSG_CS_BANK_INFO_EX, Places(1, 7, 8, 9));
  Open();
  Click(IDC_BANK_MODE0 + 3);
  Type(IDC_BANK_GIFT_ID, "10002");
  Type(IDC_BANK_GIFT_ID_AGAIN, "10002");
  Type(IDC_BANK_GIFT, "7");
  Type(IDC_BANK_PASSWORD, "abcdef");
  Click(IDC_BANK_OK);
  EXPECT_EQ(Box(answers_), "赠送成功");
  EXPECT_EQ(bank_->Second()[2], 9 - 7);
  // Results outside the tables, and replies of the wrong size, are taken
  // without effect.
  const size_t boxes = answers_.MessageBoxes().size();
  dispatch(Whole(MSG_CS_BANK_SHELLS_ACK, Bytes{8}), 5);
  dispatch(Whole(MSG_CS_BANK_SHELLS_ACK, Bytes{0, 0}), 6);
  dispatch(Whole(MSG_CS_BANK_EXCHANGE_ACK, Bytes{6, 0, 0, 0, 0, 0, 0, 0, 0}), 13);
  dispatch(Whole(MSG_CS_BANK_EXCHANGE_ACK, Bytes{0, 0, 0, 0, 0, 0, 0, 0}), 12);
  dispatch(Whole(MSG_CS_BANK_TRANSFER_ACK, Places(7, 5, 5, 5)), 29);
  EXPECT_EQ(answers_.MessageBoxes().size(), boxes);
  EXPECT_EQ(bank_->Second()[2], 2);
}

TEST_F(BankTest, AReplyActsOnlyAsTheAnswerToTheBanksOwnRequestAndOnlyOnce) {
  Connect("127.0.177.22", nullptr, false);
  auto dispatch = [&](Bytes m) {
    connection_->Dispatch(reinterpret_cast<msg_header*>(m.data()), static_cast<int>(m.size()), 0, 0);
  };
  // Only opened: replies of every kind that nothing asked for.
  Open();
  dispatch(Whole(MSG_CS_BANK_TRANSFER_ACK, Places(0, 1, 2, 3)));
  dispatch(Whole(MSG_RS_BANK_GIVE_ACK, Places(0, 1, 2, 3)));
  dispatch(Whole(MSG_CS_BANK_EXCHANGE_ACK, Bytes{0, 0x84, 0x03, 0, 0, 0, 0, 0, 0}));
  dispatch(Whole(MSG_CS_BANK_SHELLS_ACK, Bytes{0}));
  dispatch(Whole(MSG_CS_BANK_QUERY_ACK, Places(1, 5, 5, 5)));
  dispatch(Whole(MSG_CS_BANK_INFO_EX, Places(1, 5, 5, 5)));
  EXPECT_TRUE(answers_.MessageBoxes().empty());
  EXPECT_TRUE(bank_->IsWindowVisible());
  EXPECT_EQ(Balances(), (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(std::vector<int64_t>(bank_->Silver(), bank_->Silver() + 3), (std::vector<int64_t>{100, 200, 300}));
  EXPECT_EQ(std::vector<int64_t>(bank_->Second(), bank_->Second() + 3), (std::vector<int64_t>{7, 8, 9}));

  // Kept open by Apply, an exchange of 500: its result repeated subtracts once.
  main_->SetReply(MSG_CS_BANK_EXCHANGE, MSG_CS_BANK_EXCHANGE_ACK, Bytes{0, 0x84, 0x03, 0, 0, 0, 0, 0, 0});
  Click(IDC_BANK_MODE0 + 2);
  Type(IDC_BANK_EXCHANGE, "500");
  Type(IDC_BANK_PASSWORD, "abcdef");
  Click(IDC_BANK_APPLY);
  EXPECT_EQ(Box(answers_), "转换成功");
  ASSERT_TRUE(bank_->IsWindowVisible());
  EXPECT_EQ(bank_->Silver()[2], 300 - 500);
  dispatch(Whole(MSG_CS_BANK_EXCHANGE_ACK, Bytes{0, 0x84, 0x03, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bank_->Silver()[2], 300 - 500);
  EXPECT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_TRUE(bank_->IsWindowVisible());

  // A transfer left unanswered until the wait runs out; its late answer
  // reaches a fresh bank, which asked only for its balances.
  main_->SetUnanswered(MSG_CS_BANK_TRANSFER);
  Open();
  Type(IDC_BANK_AMOUNT, "1000");
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [this, timer] {
    if (main_->FramesOf(MSG_CS_BANK_TRANSFER).empty() || !bank_->GetWaitDlg()->GetSafeHwnd()) return;
    timer->stop();
    timer->deleteLater();
    for (DWORD i = 0; i < bank_->m_dwTimeOut; ++i) bank_->GetWaitDlg()->PostMessage(WM_TIMER, kWaitCountdownTimer, 0);
  });
  timer->start();
  Click(IDC_BANK_OK);
  EXPECT_EQ(Box(answers_), kTimedOutText);
  const size_t boxes = answers_.MessageBoxes().size();
  Open();
  dispatch(Whole(MSG_CS_BANK_TRANSFER_ACK, Places(0, 1, 2, 3)));
  EXPECT_EQ(answers_.MessageBoxes().size(), boxes);
  EXPECT_TRUE(bank_->IsWindowVisible());
  EXPECT_EQ(Balances(), (std::vector<int64_t>{100, 200, 300}));
}

TEST_F(BankTest, CloseEnterAndTheCloseBoxTellTheMainWindowAndTheLinksOpenTheirPages) {
  Connect("127.0.177.19", nullptr, false);
  // Close without a change.
  HWND hwnd = Open()->GetSafeHwnd();
  Click(IDC_BANK_CLOSE);
  EXPECT_EQ(mainWindow_.closed, std::vector<HWND>{hwnd});
  EXPECT_TRUE(answers_.MessageBoxes().empty());
  // Enter.
  hwnd = Open()->GetSafeHwnd();
  ASSERT_EQ(plat::ui::UserKey(bank_, "{Return}"), "");
  EXPECT_EQ(mainWindow_.closed.back(), hwnd);
  EXPECT_EQ(mainWindow_.closed.size(), 2u);
  // The caption's close box.
  hwnd = Open()->GetSafeHwnd();
  Click(IDC_BASE_BTN_CLOSE);
  EXPECT_TRUE(WaitFor([&] { return mainWindow_.closed.size() == 3; }));
  EXPECT_EQ(mainWindow_.closed.back(), hwnd);
  // Close after a change: asked, and Yes submits first.
  main_->SetReply(MSG_CS_BANK_TRANSFER, MSG_CS_BANK_TRANSFER_ACK, Places(0, 1, 2, 3));
  hwnd = Open()->GetSafeHwnd();
  Type(IDC_BANK_AMOUNT, "1000");
  answers_.QueueAnswer(IDYES);
  Click(IDC_BANK_CLOSE);
  const auto boxes = answers_.MessageBoxes();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(std::string(boxes[boxes.size() - 2].text), "您的银行信息中有改动，是否提交");
  EXPECT_EQ(boxes[boxes.size() - 2].type & 0xF, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(std::string(boxes.back().text), "划账成功");
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_TRANSFER).size(), 1u);
  EXPECT_EQ(mainWindow_.closed.back(), hwnd);
  EXPECT_EQ(mainWindow_.closed.size(), 4u);
  // No: nothing sent.
  Open();
  Type(IDC_BANK_AMOUNT, "1000");
  answers_.QueueAnswer(IDNO);
  Click(IDC_BANK_CLOSE);
  EXPECT_EQ(main_->FramesOf(MSG_CS_BANK_TRANSFER).size(), 1u);
  EXPECT_EQ(mainWindow_.closed.size(), 5u);

  // The links close the window and open their pages in the right pane.
  Open();
  Click(IDC_BANK_LINK_SHOP);
  EXPECT_FALSE(bank_->IsWindowVisible());
  Open();
  Click(IDC_BANK_LINK_PAY);
  EXPECT_FALSE(bank_->IsWindowVisible());
  Open();
  Click(IDC_BANK_LINK_PASSWORD);
  EXPECT_EQ(pane_.pages, (std::vector<std::string>{"alone http://127.0.0.1:8089/shop/shop.aspx",
                                                   "main http://127.0.0.1:8089/pay/list.htm",
                                                   "alone http://127.0.0.1:8089/main/user.aspx"}));
  EXPECT_EQ(mainWindow_.closed.size(), 5u) << "a link only ends the dialog";

  // The main window destroys the bank on the notice, from inside the bank's
  // own handler: the bank is gone once that handler has returned.
  Open();
  CBankDlg* closing = bank_;
  mainWindow_.then = [&] {
    GetLobbyServices().deleteBankDlg(closing);
    bank_ = nullptr;
  };
  const HWND gone = closing->GetSafeHwnd();
  ASSERT_EQ(plat::ui::UserClickItem(closing, IDC_BANK_CLOSE), "");
  EXPECT_EQ(mainWindow_.closed.size(), 6u);
  EXPECT_EQ(mainWindow_.closed.back(), gone);
  EXPECT_TRUE(WaitFor([&] { return !::IsWindow(gone); }));
  mainWindow_.then = nullptr;
}

TEST_F(BankTest, OpenedForTheGameTheBankStandsAboveOtherWindowsWithoutItsMaximiseButton) {
  Connect("127.0.177.20", nullptr, false);
  LobbyServices& services = GetLobbyServices();
  bank_ = services.newBankDlg(3, 1);
  ASSERT_TRUE(services.openBankDlg(bank_, IDD_BANK, nullptr));
  EXPECT_TRUE(bank_->IsWindowVisible());
  EXPECT_TRUE(services.isBankDlgVisible(bank_));
  EXPECT_TRUE(bank_->GetExStyle() & WS_EX_TOPMOST);
  EXPECT_FALSE(::IsWindowVisible(bank_->GetSafeMaxBtnHwnd()));
  EXPECT_EQ(Balances(), (std::vector<int64_t>{100, 200, 300}));
  Click(IDC_BANK_OK);
  EXPECT_FALSE(services.isBankDlgVisible(bank_));
}

// A balance 60 x 20 on its own, rendered.
class CodeStaticTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 100, 40), nullptr, 0));
    ASSERT_TRUE(code_.Create("Static", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 20), &host_, 1));
  }
  void TearDown() override {
    code_.DestroyWindow();
    host_.DestroyWindow();
    LobbyScratch::TearDown();
  }
  // The columns and rows holding black pixels, as [min, max].
  struct Extent {
    int x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
  };
  static Extent Black(const QImage& img) {
    Extent e;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y) & 0xFFFFFF;
        if (p != 0) {
          EXPECT_EQ(p, 0xFFFFFFu) << x << "," << y;
          continue;
        }
        e.x0 = std::min(e.x0, x);
        e.x1 = std::max(e.x1, x);
        e.y0 = std::min(e.y0, y);
        e.y1 = std::max(e.y1, y);
      }
    return e;
  }
  CWnd host_;
  CCodeStatic code_;
};

TEST_F(CodeStaticTest, DigitsAreCentredRightToLeftAndZeroAndNegativeValuesDrawAsDecided) {
  code_.SetValue(1205);
  const QImage img = plat::ui::RenderToImage(&code_);
  const std::string path = testing_support::ArtefactPath("lobby", "bank_code_1205.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  ASSERT_EQ(img.size(), QSize(60, 20));
  const Extent e = Black(img);
  EXPECT_GE(e.x0, 10);
  EXPECT_LE(e.x1, 39);
  EXPECT_GE(e.y0, 5);
  EXPECT_LE(e.y1, 14);
  // The digit 5 at x 34: the picture's own pixels.
  const QImage five(QString::fromStdString(plat::ProgramFolder() + "/res/ludora/30007.bmp"));
  ASSERT_EQ(five.size(), QSize(6, 10));
  EXPECT_EQ(img.copy(34, 5, 6, 10).convertToFormat(QImage::Format_RGB32), five.convertToFormat(QImage::Format_RGB32));
  const QImage one(QString::fromStdString(plat::ProgramFolder() + "/res/ludora/30003.bmp"));
  EXPECT_EQ(img.copy(10, 5, 6, 10).convertToFormat(QImage::Format_RGB32), one.convertToFormat(QImage::Format_RGB32));

  // 0: one digit, at 60 - 27 - 8 = 25.
  code_.SetValue(0);
  const Extent zero = Black(plat::ui::RenderToImage(&code_));
  EXPECT_GE(zero.x0, 25);
  EXPECT_LE(zero.x1, 30);

  // -7: the 7, and a bar of one digit's width, 2 px high, at mid-height,
  // before it.
  code_.SetValue(-7);
  const QImage negative = plat::ui::RenderToImage(&code_);
  for (int x = 17; x < 23; ++x) {
    EXPECT_EQ(negative.pixel(x, 9) & 0xFFFFFF, 0u) << x;
    EXPECT_EQ(negative.pixel(x, 10) & 0xFFFFFF, 0u) << x;
    EXPECT_EQ(negative.pixel(x, 8) & 0xFFFFFF, 0xFFFFFFu) << x;
    EXPECT_EQ(negative.pixel(x, 11) & 0xFFFFFF, 0xFFFFFFu) << x;
  }
  const QImage seven(QString::fromStdString(plat::ProgramFolder() + "/res/ludora/30009.bmp"));
  EXPECT_EQ(negative.copy(25, 5, 6, 10).convertToFormat(QImage::Format_RGB32),
            seven.convertToFormat(QImage::Format_RGB32));
  // The most negative value draws its 19 digits without overflowing.
  code_.SetValue(INT64_MIN);
  EXPECT_FALSE(plat::ui::RenderToImage(&code_).isNull());
}

// The digits and the sign of a balance as a person reads them off the
// picture, right to left: every digit picture has ink in its rightmost
// column, so the rightmost ink not yet read ends the next digit, and the cell
// of a digit's width ending there must be one of the pictures exactly. A
// reading from the left would take the left stroke of a 0 for the 1 at the
// end of a cell that starts before it. Left of the digits only a minus may
// be: a solid bar one digit wide and 2 px high at the digits' mid-height.
// Anything else reads as "?".
std::string ReadBalance(const QImage& img) {
  QImage digits[10];
  for (int d = 0; d < 10; ++d) {
    digits[d] = QImage(QString::fromStdString(plat::ProgramFolder() + "/res/ludora/" +
                                              std::to_string(30002 + d) + ".bmp"))
                    .convertToFormat(QImage::Format_RGB32);
  }
  const QImage shown = img.convertToFormat(QImage::Format_RGB32);
  const int w = digits[0].width(), h = digits[0].height();
  auto black = [&](int x, int y) { return (shown.pixel(x, y) & 0xFFFFFF) == 0; };
  // The rightmost column left of `end` (exclusive) holding ink; -1 when none.
  auto inkBefore = [&](int end) {
    for (int x = end - 1; x >= 0; --x)
      for (int y = 0; y < shown.height(); ++y)
        if (black(x, y)) return x;
    return -1;
  };
  std::string text;
  int left = shown.width();
  int top = -1;
  for (int right = inkBefore(left); right >= w - 1; right = inkBefore(left)) {
    const int x = right - (w - 1);
    int found = -1;
    for (int y = 0; y + h <= shown.height() && found < 0; ++y) {
      const QImage cell = shown.copy(x, y, w, h);
      for (int d = 0; d < 10 && found < 0; ++d)
        if (cell == digits[d]) {
          if (top >= 0 && y != top) return "?";  // off the row
          found = d;
          top = y;
        }
    }
    if (found < 0) break;
    text.insert(text.begin(), static_cast<char>('0' + found));
    left = x;
  }
  if (inkBefore(left) < 0) return text.empty() ? "?" : text;
  if (text.empty()) return "?";
  // What is left must be the bar and nothing else.
  int x0 = 1000, x1 = -1;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < left; ++x) {
      if (!black(x, y)) continue;
      if (y != top + h / 2 - 1 && y != top + h / 2) return "?";
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
  if (x1 - x0 + 1 != w) return "?";
  for (int x = x0; x <= x1; ++x)
    if (!black(x, top + h / 2 - 1) || !black(x, top + h / 2)) return "?";
  return "-" + text;
}

TEST_F(CodeStaticTest, EveryDigitAndTheSignOfABalanceAsWideAsTheBanksShow) {
  // The bank's balance places are 150 x 21.
  code_.MoveWindow(0, 0, 150, 21);
  const int64_t cases[] = {0, 1205, 2147483640, -2147483640, 1234567890123456789, INT64_MAX, -INT64_MAX, INT64_MIN};
  for (const int64_t value : cases) {
    code_.SetValue(value);
    const QImage img = plat::ui::RenderToImage(&code_);
    ASSERT_EQ(img.size(), QSize(150, 21));
    EXPECT_EQ(ReadBalance(img), std::to_string(value)) << value;
    if (value == INT64_MIN) {
      const std::string path = testing_support::ArtefactPath("lobby", "bank_code_min.png");
      if (!path.empty()) img.save(QString::fromStdString(path));
    }
  }
  // A balance within the server's limits keeps its place: 2147483640 centred
  // as before, its rightmost digit 8 pixels a digit from the right.
  code_.SetValue(2147483640);
  const QImage limit = plat::ui::RenderToImage(&code_);
  const std::string path = testing_support::ArtefactPath("lobby", "bank_code_limit.png");
  if (!path.empty()) limit.save(QString::fromStdString(path));
  const QImage zero(QString::fromStdString(plat::ProgramFolder() + "/res/ludora/30002.bmp"));
  EXPECT_EQ(limit.copy(150 - (150 - 60) / 2 - 8, 5, 6, 10).convertToFormat(QImage::Format_RGB32),
            zero.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
