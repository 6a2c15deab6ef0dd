// The item box and the score-reset dialog as a person uses them: cells and
// buttons clicked through real input, message boxes answered by the kit's
// answerer, the list answered by the main double on loopback, the requests
// checked at the main and room doubles against bytes built by hand, the box
// rendered to a PNG and its pixels checked.
#include "game/lobby/MyItemDlg.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/lobby/BonusDlg.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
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

constexpr uint32_t kOwnUin = 10001;

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The body of one list answer, by the entry's table: id at 0, name at 4 (16),
// description at 20 (200), three prices, days at 232, count at 236, expiry
// at 240.
Bytes EntryBody(uint32_t id, const std::string& name, uint32_t count, uint32_t days, uint32_t expiry,
                const std::string& intro = "") {
  Bytes b(244, 0);
  Put32(b, 0, id);
  std::memcpy(&b[4], name.data(), name.size());
  std::memcpy(&b[20], intro.data(), intro.size());
  Put32(b, 220, 3000);
  Put32(b, 224, 2500);
  Put32(b, 228, 2000);
  Put32(b, 232, days);
  Put32(b, 236, count);
  Put32(b, 240, expiry);
  return b;
}

Bytes ListAnswer(const Bytes& body) {
  Bytes m{static_cast<uint8_t>((body.size() + 4) & 0xFF), static_cast<uint8_t>((body.size() + 4) >> 8), 0x2E, 0x10};
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

std::vector<std::string> Boxes(const plat::ui::RecordingAnswerer& answers) {
  std::vector<std::string> out;
  for (const auto& box : answers.MessageBoxes()) out.emplace_back(box.text);
  return out;
}

// The rectangle of `child` in `parent`'s client.
CRect RectIn(CWnd* child, CWnd* parent) {
  CRect r;
  child->GetWindowRect(&r);
  parent->ScreenToClient(&r);
  return r;
}

std::string MoveMouse(CWnd* wnd, int x, int y) {
  POINT at{x, y};
  wnd->ClientToScreen(&at);
  ::SetCursorPos(at.x, at.y);
  // The screen's own move notice first, then the person's.
  QCoreApplication::processEvents();
  return plat::ui::UserMove(wnd, x, y);
}

Qt::CursorShape CursorShape() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// Dark text pixels in a rectangle of an image.
int DarkPixels(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y).lightness() < 90;
  return n;
}

// Pixels of a rectangle that are not `ground`.
int Differing(const QImage& img, const QRect& r, const QColor& ground) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y) != ground;
  return n;
}

class ItemBoxTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    Write("Lobby/game.ini", "[GameInfo]\n0=5,Poker,Poker,1,1\n1=6,Chess,Chess,2,1\n");
    skin_.Load();
    global_ = std::make_unique<CHallGlobal>();
    global_->LoadGameInfo();
    connection_ = std::make_unique<CCharServerConnection>();
    InstallMyItemServices();
    GetLobbyServices().openChatMessageDlg = [this](const std::string& name, BOOL compose) {
      chats_.push_back(name + (compose ? "/compose" : ""));
    };
  }
  void TearDown() override {
    global_->DeleteMyItemDlg();
    if (room_) connection_->DeleteRoomConnection();
    connection_.reset();
    if (main_) main_->Stop();
    if (roomServer_) roomServer_->Stop();
    global_.reset();
    GetLobbyServices() = LobbyServices();
    LobbyScratch::TearDown();
  }

  void Connect(const char* mainIp, const char* roomIp, bool inRoom) {
    accounts_ = std::make_shared<gameserver::AccountStore>();
    main_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(main_->Start(mainIp));
    ASSERT_TRUE(lobbytest::ConnectMain(*connection_, mainIp));
    BYTE player[76] = {};
    std::memcpy(player, &kOwnUin, 4);
    connection_->SetOwnPlayer(player, nullptr, 0);
    if (!inRoom) return;
    roomServer_ = std::make_unique<gameserver::RoomServerDouble>(accounts_);
    ASSERT_TRUE(roomServer_->Start(roomIp));
    room_ = new CHallRoomInfo(kOwnUin, &record_);
    ASSERT_TRUE(room_->Connect(roomIp, roomServer_->Port()));
    ASSERT_TRUE(WaitFor([&] { return room_->IsConnected(); }));
    connection_->SetRoomConnection(room_);
  }

  // The box opened through the lobby's global data, shown.
  CMyItemDlg* Open() {
    global_->OpenMyItemDlg();
    CMyItemDlg* box = global_->MyItemDlg();
    EXPECT_TRUE(box && box->GetSafeHwnd());
    return box;
  }

  void Feed(CMyItemDlg* box, const Bytes& body) {
    Bytes msg = ListAnswer(body);
    box->OnMessage(reinterpret_cast<msg_header*>(msg.data()), static_cast<int>(msg.size()), 0, 0);
  }

  CHallSkin skin_;
  std::unique_ptr<CHallGlobal> global_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::unique_ptr<gameserver::RoomServerDouble> roomServer_;
  RoomRecord record_;
  CHallRoomInfo* room_ = nullptr;
  plat::ui::RecordingAnswerer answers_;
  std::vector<std::string> chats_;
};

TEST_F(ItemBoxTest, TheGridLaysTwoCellsARowAndTheirButtonsAndHitTestsThePointer) {
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  CMyItemView* view = box->GetView();
  ASSERT_TRUE(view);
  CRect client;
  view->GetClientRect(&client);
  ASSERT_EQ(client.Width(), 400);
  for (uint32_t id : {4u, 5u, 7u}) Feed(box, EntryBody(id, "Item", 1, 30, 1700000000));
  EXPECT_EQ(CPoint(view->CellOrigin(0)), CPoint(12, 8));
  EXPECT_EQ(CPoint(view->CellOrigin(1)), CPoint(197, 8));
  EXPECT_EQ(CPoint(view->CellOrigin(2)), CPoint(12, 112));
  const POINT buttons[3] = {{275, 64}, {325, 64}, {375, 64}};
  for (int action = 0; action < 3; ++action) {
    CBmpButton* button = view->CellButton(1, action);
    ASSERT_TRUE(button && button->GetSafeHwnd());
    EXPECT_EQ(button->GetDlgCtrlID(), 100004 + action);
    EXPECT_EQ(RectIn(button, view).TopLeft(), CPoint(buttons[action].x, buttons[action].y));
  }
  // Every cell button lies inside the grid and clear of the other cells'
  // pictures (70 x 70 at the cell origin + 4).
  for (int i = 0; i < 3; ++i)
    for (int action = 0; action < 3; ++action) {
      const CRect r = RectIn(view->CellButton(i, action), view);
      EXPECT_TRUE(client.PtInRect(r.TopLeft()) && r.right <= client.right && r.bottom <= client.bottom) << i;
      for (int j = 0; j < 3; ++j) {
        const POINT o = view->CellOrigin(j);
        CRect overlap;
        EXPECT_FALSE(overlap.IntersectRect(r, CRect(o.x + 4, o.y + 4, o.x + 74, o.y + 74))) << i << "," << j;
      }
    }
  // Three items: a press at (250, 150) falls on the empty fourth cell.
  EXPECT_EQ(plat::ui::UserClick(view, 250, 150), "");
  EXPECT_EQ(view->GetSelection(), 0);
  Feed(box, EntryBody(11, "Off", 1, 0, 0));
  EXPECT_EQ(plat::ui::UserClick(view, 250, 150), "");
  EXPECT_EQ(view->GetSelection(), 3);
  ASSERT_TRUE(view->GetSelectedItem());
  EXPECT_EQ(view->GetSelectedItem()->item.id, 11u);
  // The hand over a cell's inner part, the arrow in the margin.
  ASSERT_EQ(MoveMouse(view, 30, 50), "");
  EXPECT_EQ(CursorShape(), Qt::PointingHandCursor);
  ASSERT_EQ(MoveMouse(view, 5, 50), "");
  EXPECT_EQ(CursorShape(), Qt::ArrowCursor);
}

TEST_F(ItemBoxTest, TheBoxPaintsEachCellAndTheSelectedItem) {
  {
    const std::pair<MyItemInfo, std::pair<std::string, std::string>> cases[] = {
        {[] { MyItemInfo i; i.item.id = 4; i.count = 5; i.item.days = 30; i.expiry = 1700000000; return i; }(),
         {"数量：5", "过期时间：2023-11-14"}},
        {[] { MyItemInfo i; i.item.id = 3; i.count = 9; i.item.days = 0; return i; }(),
         {"数量： -- ", "过期时间： --"}},
        {[] { MyItemInfo i; i.item.id = 5; i.count = 0; i.item.days = 1; i.expiry = 0; return i; }(),
         {"数量：0", "过期时间：1970-1-1"}},
        // The count is unsigned: the clamped count and the top bit stay positive.
        {[] { MyItemInfo i; i.item.id = 5; i.count = 0xFFFFFFFFu; i.item.days = 0; return i; }(),
         {"数量：4294967295", "过期时间： --"}},
        {[] { MyItemInfo i; i.item.id = 5; i.count = 0x80000000u; i.item.days = 0; return i; }(),
         {"数量：2147483648", "过期时间： --"}},
    };
    for (const auto& [item, texts] : cases) {
      EXPECT_EQ(MyItemCountText(item), texts.first);
      EXPECT_EQ(MyItemExpiryText(item), texts.second);
    }
  }
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  Feed(box, EntryBody(7, "Horn", 5, 30, 1700000000, "A horn that sounds across every room of the lobby."));
  Feed(box, EntryBody(3, "Member", 0, 0, 0));
  Feed(box, EntryBody(4, "Rose", 3, 30, 1700000000));
  CMyItemView* view = box->GetView();
  const QImage img = plat::ui::RenderToImage(box);
  const std::string path = testing_support::ArtefactPath("lobby", "item_box.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  ASSERT_EQ(img.width(), 560);
  ASSERT_EQ(img.height(), 420);
  const CRect gridRect = RectIn(view, box);
  const QPoint grid(gridRect.left, gridRect.top);
  ASSERT_EQ(grid, QPoint(12, 64));
  // Item 7's picture scaled to 70 x 70 at the cell origin + 4.
  const QImage picture = LoadItemImage(7);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(img.pixel(grid + QPoint(12 + 4 + 35, 8 + 4 + 35)) & 0xFFFFFF, picture.pixel(30, 30) & 0xFFFFFF);
  // Each cell's name, count and expiry lines carry text.
  for (int i = 0; i < 3; ++i) {
    const POINT o = view->CellOrigin(i);
    const QPoint at = grid + QPoint(o.x, o.y);
    EXPECT_GT(DarkPixels(img, QRect(at + QPoint(127, 7), QSize(40, 12))), 10) << i;
    EXPECT_GT(DarkPixels(img, QRect(at + QPoint(90, 21), QSize(50, 12))), 10) << i;
    EXPECT_GT(DarkPixels(img, QRect(at + QPoint(90, 35), QSize(60, 12))), 10) << i;
  }
  // The selected cell's background differs from the others'; its corners
  // are cut (the grid's own ground shows through).
  const QPoint s = grid + QPoint(12 + 150, 8 + 85);
  const QPoint u = grid + QPoint(197 + 150, 8 + 85);
  EXPECT_NE(img.pixel(s), img.pixel(u));
  EXPECT_NE(img.pixel(grid + QPoint(12, 8)), img.pixel(s));
  // The selected item's picture and name in the box, the buttons with pictures.
  EXPECT_EQ(img.pixel(456 + 30, 72 + 30) & 0xFFFFFF, picture.pixel(30, 30) & 0xFFFFFF);
  EXPECT_GT(DarkPixels(img, QRect(432, 140, 40, 14)), 10);
  for (CWnd* button : {static_cast<CWnd*>(&box->ShopButton()), static_cast<CWnd*>(&box->ExitButton()),
                       static_cast<CWnd*>(&box->ItemsRadio()), static_cast<CWnd*>(&box->ShowRadio())}) {
    const CRect r = RectIn(button, box);
    EXPECT_TRUE(r.Width() > 0 && r.left >= 0 && r.top >= 0 && r.right <= 560 && r.bottom <= 420);
    EXPECT_GT(Differing(img, QRect(r.left, r.top, r.Width(), r.Height()), QColor(236, 242, 250)), r.Width() * r.Height() / 2);
  }
  EXPECT_EQ(box->ItemsRadio().GetCheck(), 1);
  EXPECT_FALSE(box->ShowRadio().IsWindowEnabled());
  // The description pane shows the selected item's text.
  EXPECT_GT(box->GetIntroView()->GetLines(), 0);
}

// Every item of the catalogue (ids 1 to 12) shows a picture in its square,
// each unlike the others; an id without a picture file shows the framed
// question mark instead of an empty square.
TEST_F(ItemBoxTest, EveryItemsSquareShowsAPictureAndAMissingOneTheDefault) {
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  CMyItemView* view = box->GetView();
  const CRect gridRect = RectIn(view, box);
  const QPoint grid(gridRect.left, gridRect.top);
  // The square of cell i, as drawn: 70 x 70 at the cell's origin + 4.
  auto square = [&](const QImage& img, int i) {
    const POINT o = view->CellOrigin(i);
    return img.copy(grid.x() + o.x + 4, grid.y() + o.y + 4, 70, 70);
  };
  // Pixels unlike the square's own ground (its top-left corner).
  auto marked = [](const QImage& sq) { return Differing(sq, sq.rect(), sq.pixelColor(1, 1)); };
  std::vector<QImage> squares;
  // Three rows of two cells at a time, so every square is in view.
  const std::vector<std::vector<uint32_t>> batches = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {99}};
  QImage missing;
  for (size_t b = 0; b < batches.size(); ++b) {
    view->EmptyList();
    for (uint32_t id : batches[b]) Feed(box, EntryBody(id, "N" + std::to_string(id), 1, 30, 1700000000));
    ASSERT_EQ(view->Items().size(), batches[b].size());
    const QImage img = plat::ui::RenderToImage(box);
    const std::string path = testing_support::ArtefactPath("lobby", "item_box_pictures" + std::to_string(b) + ".png");
    if (!path.empty()) img.save(QString::fromStdString(path));
    for (size_t i = 0; i < batches[b].size(); ++i) {
      const QImage sq = square(img, static_cast<int>(i));
      EXPECT_GT(marked(sq), 300) << "item " << batches[b][i];
      if (batches[b][i] == 99)
        missing = sq;
      else
        squares.push_back(sq);
    }
  }
  ASSERT_EQ(squares.size(), 12u);
  // No two items look alike: a fifth of their squares at least differs.
  for (size_t i = 0; i < squares.size(); ++i)
    for (size_t j = i + 1; j < squares.size(); ++j) {
      int n = 0;
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 70; ++x) n += squares[i].pixel(x, y) != squares[j].pixel(x, y);
      EXPECT_GT(n, 70 * 70 / 5) << "items " << i + 1 << " and " << j + 1;
    }
  // The default: a light grey ground, a dark grey frame near its edge, and a
  // dark grey question mark in the middle; no colour anywhere.
  ASSERT_FALSE(missing.isNull());
  auto grey = [](const QColor& c) { return std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8; };
  int coloured = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) coloured += !grey(missing.pixelColor(x, y));
  EXPECT_EQ(coloured, 0);
  EXPECT_GT(missing.pixelColor(35, 1).lightness(), 200);
  EXPECT_LT(missing.pixelColor(35, 4).lightness(), 160);   // the frame's top
  EXPECT_LT(missing.pixelColor(4, 35).lightness(), 160);   // and its left side
  int dark = 0;
  for (int y = 15; y < 55; ++y)
    for (int x = 20; x < 50; ++x) dark += missing.pixelColor(x, y).lightness() < 140;
  EXPECT_GT(dark, 80);
}

TEST_F(ItemBoxTest, UsingAnItemDoesWhatItsIdAsks) {
  Connect("127.0.176.11", "127.0.176.12", true);
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  CMyItemView* view = box->GetView();
  // Six cells: the grid shows three rows whole.
  const uint32_t ids[] = {7, 10, 11, 3, 4, 5};
  for (uint32_t id : ids) Feed(box, EntryBody(id, "N" + std::to_string(id), 0x105, 30, 1700000000));
  auto use = [&](int index) { return plat::ui::UserClickItem(view, static_cast<int>(kFirstCellButton + 3 * index)); };

  // The double-score card, refused in each case the room forbids.
  struct Case {
    DWORD running;
    BYTE wealth;
    uint32_t match;
    const char* box;
  };
  const Case refusals[] = {
      {1, 0, 0, kDoubleScoreRunningText},
      {0, 1, 0, kDoubleScoreWealthText},
      {0, 0, 77, kDoubleScoreMatchText},
  };
  for (const Case& c : refusals) {
    connection_->GetOwnPlayer()->m_itemState = c.running;
    record_.wealthArea = c.wealth;
    record_.matchId = c.match;
    ASSERT_EQ(use(0), "");
    EXPECT_EQ(Boxes(answers_).back(), c.box);
  }
  connection_->GetOwnPlayer()->m_itemState = 0;
  record_.wealthArea = 0;
  record_.matchId = 0;
  const size_t boxes = answers_.MessageBoxes().size();
  ASSERT_EQ(use(0), "");
  EXPECT_EQ(answers_.MessageBoxes().size(), boxes) << "no box for a success";
  ASSERT_TRUE(WaitFor([&] { return roomServer_->FramesOf(MSG_RS_USE_ITEM).size() == 1; }));
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_USE_ITEM)[0].bytes, (Bytes{0x05, 0x00, 0x15, 0x22, 0x05}));

  // 10 and 11 to the main server.
  ASSERT_EQ(use(1), "");
  ASSERT_EQ(use(2), "");
  ASSERT_TRUE(WaitFor([&] {
    return main_->FramesOf(MSG_CS_DOUBLE_SCORE_ON).size() == 1 && main_->FramesOf(MSG_CS_DOUBLE_SCORE_OFF).size() == 1;
  }));
  EXPECT_EQ(main_->FramesOf(MSG_CS_DOUBLE_SCORE_ON)[0].bytes, (Bytes{0x05, 0x00, 0xFA, 0x03, 0x0A}));
  EXPECT_EQ(main_->FramesOf(MSG_CS_DOUBLE_SCORE_OFF)[0].bytes, (Bytes{0x05, 0x00, 0xFB, 0x03, 0x0B}));
  EXPECT_EQ(answers_.MessageBoxes().size(), boxes);

  // 3, 4, 5 cannot be used here; 2 opens the speaker; 6 the score reset.
  for (int index : {3, 4, 5}) {
    ASSERT_EQ(use(index), "");
    EXPECT_EQ(Boxes(answers_).back(), "道具 N" + std::to_string(ids[index]) + " 不能在这里使用");
  }
  box->RequestItemList();
  Feed(box, EntryBody(2, "Speaker", 3, 0, 0));
  Feed(box, EntryBody(6, "Reset", 1, 0, 0));
  ASSERT_EQ(use(0), "");
  EXPECT_EQ(chats_, std::vector<std::string>{"所有玩家/compose"});
  answers_.QueueDialog([](CDialog* dlg) { dlg->EndDialog(IDCANCEL); });
  ASSERT_EQ(use(1), "");
  EXPECT_EQ(answers_.Dialogs(), std::vector<UINT>{IDD_BONUS_DLG});
  box->RequestItemList();
  for (uint32_t id : ids) Feed(box, EntryBody(id, "N" + std::to_string(id), 0x105, 30, 1700000000));

  // Outside a room the card is refused; without the main server 10 and 11
  // ask to try again and nothing is sent.
  connection_->DeleteRoomConnection();
  room_ = nullptr;
  ASSERT_EQ(use(0), "");
  EXPECT_EQ(Boxes(answers_).back(), kDoubleScoreNoRoomText);
  connection_->Close();
  ASSERT_EQ(use(1), "");
  EXPECT_EQ(Boxes(answers_).back(), "请重试!");
  ASSERT_EQ(use(2), "");
  EXPECT_EQ(Boxes(answers_).back(), "请重试");
  const size_t before = answers_.MessageBoxes().size();
  ASSERT_EQ(use(0), "");
  EXPECT_EQ(answers_.MessageBoxes().size(), before) << "the card without the main server: nothing at all";
  EXPECT_EQ(roomServer_->FramesOf(MSG_RS_USE_ITEM).size(), 1u);
  EXPECT_EQ(main_->FramesOf(MSG_CS_DOUBLE_SCORE_ON).size(), 1u);
}

TEST_F(ItemBoxTest, DiscardAsksSendsTheIdAndLaysTheRestOut) {
  Connect("127.0.176.13", nullptr, false);
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  CMyItemView* view = box->GetView();
  Feed(box, EntryBody(4, "Rose", 3, 30, 1700000000, "Sixteen bytes and more of a description."));
  Feed(box, EntryBody(5, "Egg", 0, 30, 1700000000));
  Feed(box, EntryBody(7, "Horn", 2, 30, 1700000000));
  auto discard = [&](int index) {
    return plat::ui::UserClickItem(view, static_cast<int>(kFirstCellButton + 3 * index + 2));
  };
  // Cancel: nothing goes.
  answers_.QueueAnswer(IDCANCEL);
  ASSERT_EQ(discard(0), "");
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), "你确认要把所有 Rose 丢弃掉吗？");
  EXPECT_EQ(answers_.MessageBoxes()[0].type & 0xF, static_cast<UINT>(MB_OKCANCEL));
  answers_.QueueAnswer(IDCANCEL);
  ASSERT_EQ(discard(1), "");
  EXPECT_EQ(Boxes(answers_).back(), "你确认要把Egg 丢弃掉吗？");
  EXPECT_EQ(view->Items().size(), 3u);
  // OK on the egg: the request, and the horn moves into the second cell.
  ASSERT_EQ(plat::ui::UserClick(view, 250, 40), "");
  EXPECT_EQ(view->GetSelection(), 1);
  answers_.QueueAnswer(IDOK);
  ASSERT_EQ(discard(1), "");
  ASSERT_TRUE(WaitFor([&] { return main_->FramesOf(MSG_CS_ITEM_DISCARD).size() == 1; }));
  EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_DISCARD)[0].bytes, (Bytes{0x08, 0x00, 0x2F, 0x00, 0x05, 0x00, 0x00, 0x00}));
  ASSERT_EQ(view->Items().size(), 2u);
  EXPECT_EQ(view->Items()[1].item.id, 7u);
  EXPECT_EQ(view->GetSelection(), 0);
  ASSERT_TRUE(view->CellButton(1, 2) && view->CellButton(1, 2)->GetSafeHwnd());
  EXPECT_EQ(view->CellButton(1, 2)->GetDlgCtrlID(), 100006);
  EXPECT_EQ(RectIn(view->CellButton(1, 2), view).TopLeft(), CPoint(375, 64));
  EXPECT_EQ(view->CellButton(2, 0), nullptr);
  // The last two go: the grid and the description are empty.
  answers_.QueueAnswer(IDOK);
  ASSERT_EQ(discard(1), "");
  EXPECT_GT(box->GetIntroView()->GetLines(), 0);
  answers_.QueueAnswer(IDOK);
  ASSERT_EQ(discard(0), "");
  EXPECT_TRUE(view->Items().empty());
  EXPECT_EQ(view->GetSelectedItem(), nullptr);
  EXPECT_EQ(view->CellButton(0, 0), nullptr);
  EXPECT_EQ(box->GetIntroView()->GetLines(), 0);
  ASSERT_TRUE(WaitFor([&] { return main_->FramesOf(MSG_CS_ITEM_DISCARD).size() == 3; }));
}

TEST_F(ItemBoxTest, PurchasesAndUsedUnitsChangeTheCells) {
  plat::ScopedTestClock clock(0, 1800000000);
  // The catalogue holds the horn, not the egg.
  ItemRecord horn;
  {
    const Bytes body = EntryBody(7, "Horn", 0, 30, 0);
    std::memcpy(horn.bytes.data(), body.data(), ItemRecord::kSize);
  }
  global_->AddItemRecord(horn);
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  CMyItemView* view = box->GetView();
  Feed(box, EntryBody(4, "Rose", 3, 30, 1700000000));
  Feed(box, EntryBody(3, "Member", 0, 30, 1700000000));
  Feed(box, EntryBody(6, "Reset", 5, 0, 0));
  Feed(box, EntryBody(9, "Long", 1, 365, 1700000000));
  Feed(box, EntryBody(8, "Once", 1, 30, 1700000000));

  global_->RefreshMyItemView(4, 2, 30);
  EXPECT_EQ(view->Items()[0].expiry, 1700000000u + 60u * 86400u);
  EXPECT_EQ(view->Items()[0].count, 5u);
  // Not counted: the count stays 0, the expiry moves.
  global_->RefreshMyItemView(3, 1, 30);
  EXPECT_EQ(view->Items()[1].count, 0u);
  EXPECT_EQ(view->Items()[1].expiry, 1700000000u + 30u * 86400u);
  // 99 x 365 days past the 32-bit field: held at its largest value.
  global_->RefreshMyItemView(9, 99, 365);
  EXPECT_EQ(view->Items()[3].expiry, 0xFFFFFFFFu);
  // From the catalogue: a new last cell.
  global_->RefreshMyItemView(7, 2, 30);
  ASSERT_EQ(view->Items().size(), 6u);
  EXPECT_EQ(view->Items()[5].item.id, 7u);
  EXPECT_EQ(view->Items()[5].count, 2u);
  EXPECT_EQ(view->Items()[5].expiry, 1800000000u + 2u * 30u * 86400u);
  EXPECT_TRUE(view->CellButton(5, 0) && view->CellButton(5, 0)->GetSafeHwnd());
  // In neither: nothing.
  global_->RefreshMyItemView(55, 1, 30);
  EXPECT_EQ(view->Items().size(), 6u);

  // One unit used: 5 → 4, 0 stays, 1 goes.
  global_->ReloadMyItemView(6);
  EXPECT_EQ(view->Items()[2].count, 4u);
  global_->ReloadMyItemView(3);
  EXPECT_EQ(view->Items().size(), 6u);
  ASSERT_EQ(plat::ui::UserClick(view, 250, 40), "");
  EXPECT_EQ(view->GetSelection(), 1);
  global_->ReloadMyItemView(8);
  ASSERT_EQ(view->Items().size(), 5u);
  EXPECT_EQ(view->Items()[4].item.id, 7u);
  EXPECT_TRUE(view->CellButton(4, 0) && view->CellButton(4, 0)->GetSafeHwnd());
  EXPECT_EQ(view->CellButton(5, 0), nullptr);
  EXPECT_EQ(view->GetSelection(), 1) << "a used-up item leaves the selection where it was";
}

TEST_F(ItemBoxTest, OpeningAsksTheMainServerAndEachAnswerFillsACell) {
  Connect("127.0.176.14", nullptr, false);
  main_->SetItemList({EntryBody(4, "Rose", 3, 30, 1700000000), EntryBody(5, "Egg", 1, 30, 1700000000),
                      EntryBody(7, "Horn", 2, 0, 0)});
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->IsWindowVisible());
  CMyItemView* view = box->GetView();
  ASSERT_TRUE(WaitFor([&] { return view->Items().size() == 3; }));
  EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_LIST).at(0).bytes, (Bytes{0x04, 0x00, 0x2E, 0x00}));
  EXPECT_EQ(view->Items()[2].item.name, "Horn");
  // An answer of another size than 248 bytes is no entry.
  Bytes shorter = EntryBody(9, "Short", 1, 0, 0);
  shorter.pop_back();
  Feed(box, shorter);
  Bytes longer = EntryBody(9, "Long", 1, 0, 0);
  longer.push_back(0);
  Feed(box, longer);
  EXPECT_EQ(view->Items().size(), 3u);
  // Exit hides the box; opening it again empties the grid and asks anew.
  ASSERT_EQ(plat::ui::UserClickItem(box, IDC_MYITEM_EXIT), "");
  EXPECT_FALSE(box->IsWindowVisible());
  global_->OpenMyItemDlg();
  EXPECT_EQ(global_->MyItemDlg(), box);
  EXPECT_TRUE(box->IsWindowVisible());
  EXPECT_TRUE(view->Items().empty());
  EXPECT_EQ(view->CellButton(0, 0), nullptr);
  ASSERT_TRUE(WaitFor([&] { return view->Items().size() == 3; }));
  EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_LIST).size(), 2u);
}

TEST_F(ItemBoxTest, BuyOpensTheBuyDialogForTheCellsItemOnlyOnce) {
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  CMyItemView* view = box->GetView();
  Feed(box, EntryBody(4, "Rose", 3, 30, 1700000000));
  Feed(box, EntryBody(3, "Member", 0, 30, 1700000000));
  bool ran = false;
  answers_.QueueDialog([&](CDialog* dlg) {
    auto* buy = static_cast<CItemDlg*>(dlg);
    EXPECT_EQ(buy->Item().item.id, 3u);
    EXPECT_EQ(buy->Item().item.name, "Member");
    // A second press while it is open is refused.
    EXPECT_EQ(OpenItemBuyDialog(buy->Item(), dlg), -1);
    EXPECT_EQ(Boxes(answers_).back(), kItemDlgOpenText);
    ran = true;
    dlg->EndDialog(IDCANCEL);
  });
  ASSERT_EQ(plat::ui::UserClickItem(view, static_cast<int>(kFirstCellButton + 3 + 1)), "");
  EXPECT_TRUE(ran);
  EXPECT_EQ(answers_.Dialogs(), std::vector<UINT>{IDD_ITEM_DLG});
  EXPECT_FALSE(g_bItemDlgOpened);
}

TEST_F(ItemBoxTest, TheShopButtonOpensTheShopPageOfTheSite) {
  Write("Lobby/config.ini", "[Web]\r\nSite=http://127.0.0.1:8080\r\n");
  plat::ui::RecordingShell shell;
  CMyItemDlg* box = Open();
  ASSERT_TRUE(box);
  ASSERT_EQ(plat::ui::UserClickItem(box, IDC_MYITEM_SHOP), "");
  ASSERT_EQ(shell.Requests().size(), 1u);
  EXPECT_EQ(shell.Requests()[0].target, "http://127.0.0.1:8080/shop/shop.aspx");
}

// ---------------------------------------------------------------- score reset

class BonusTest : public ItemBoxTest {
 protected:
  // The dialog, telling whether it asked to be closed.
  class ObservedBonusDlg : public CBonusDlg {
   public:
    ObservedBonusDlg() : CBonusDlg(nullptr) {}
    bool closed = false;

   protected:
    void OnClose() override {
      closed = true;
      CBonusDlg::OnClose();
    }
  };

  // Runs the dialog: `typed` goes into the name box and OK is pressed; a
  // dialog that stays is then closed by the test.
  void Run(const std::string& typed) {
    ObservedBonusDlg observed;
    answers_.QueueDialog([&](CDialog* dlg) {
      const CRect ok = RectIn(dlg->GetDlgItem(IDC_BONUS_OK), dlg);
      CRect client;
      dlg->GetClientRect(&client);
      EXPECT_EQ(client.Width(), 300);
      EXPECT_LE(ok.bottom, client.bottom);
      EXPECT_EQ(plat::ui::UserFocus(dlg, IDC_BONUS_GAME), "");
      EXPECT_EQ(plat::ui::UserKey(dlg, ("{Ctrl+A}{Delete}" + typed).c_str()), "");
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDC_BONUS_OK), "");
      // A close it asked for comes before anything posted after it.
      QCoreApplication::processEvents();
      stayed_ = !observed.closed;
      if (stayed_) dlg->EndDialog(IDCANCEL);
    });
    observed.DoModal();
  }
  bool stayed_ = false;
};

TEST_F(BonusTest, ANameNotInTheTableIsRefusedAndTheDialogStays) {
  Connect("127.0.176.15", nullptr, false);
  Run("");
  EXPECT_EQ(Boxes(answers_).back(), kBonusNoNameText);
  EXPECT_TRUE(stayed_);
  Run("poker");
  EXPECT_EQ(Boxes(answers_).back(), kBonusWrongNameText);
  EXPECT_TRUE(stayed_);
  EXPECT_TRUE(main_->FramesOf(MSG_CS_ITEM_USE).empty());
  EXPECT_EQ(FindGameIdByName("Poker"), 5);
  EXPECT_EQ(FindGameIdByName("Chess"), 6);
}

TEST_F(BonusTest, InTheRoomOfTheChosenGameTheRequestCarriesTheRoom) {
  record_.gameId = 5;
  record_.roomId = 3;
  record_.name = "Poker Hall";
  record_.kind = 1;
  record_.kind2 = 2;
  record_.players = 0x0102;
  record_.requiredVersion = 0x0304;
  record_.deskCount = 2;
  record_.chairsPerDesk = 4;
  record_.address1.sin_port = htons(5200);
  record_.address1.sin_addr.s_addr = htonl(0x7F000001);
  record_.address2.sin_addr.s_addr = htonl(0x7F000002);
  Connect("127.0.176.16", "127.0.176.17", true);
  // The combo lists the games in ascending id.
  answers_.QueueDialog([&](CDialog* dlg) {
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_BONUS_GAME));
    ASSERT_EQ(combo->GetCount(), 2);
    CString first;
    combo->GetLBText(0, first);
    EXPECT_EQ(std::string(first), "Poker");
    const QImage img = plat::ui::RenderToImage(dlg);
    const std::string path = testing_support::ArtefactPath("lobby", "bonus.png");
    if (!path.empty()) img.save(QString::fromStdString(path));
    const CRect ok = RectIn(dlg->GetDlgItem(IDC_BONUS_OK), dlg);
    EXPECT_EQ(ok.left, (300 - ok.Width()) / 2);
    EXPECT_EQ(ok.top, 100);
    const QColor ground = img.pixelColor(ok.left, ok.top - 4);
    EXPECT_GT(Differing(img, QRect(ok.left, ok.top, ok.Width(), ok.Height()), ground), ok.Width() * ok.Height() / 2);
    dlg->EndDialog(IDCANCEL);
  });
  {
    CBonusDlg dlg(nullptr);
    dlg.DoModal();
  }
  Run("Poker");
  EXPECT_FALSE(stayed_);
  Run("Chess");
  ASSERT_TRUE(WaitFor([&] { return main_->FramesOf(MSG_CS_ITEM_USE).size() == 2; }));
  Bytes room(58, 0);
  room[0] = 5;
  room[1] = 3;
  room[2] = 0x14;  // 5200 in network order
  room[3] = 0x50;
  const uint8_t a1[] = {127, 0, 0, 1}, a2[] = {127, 0, 0, 2};
  std::memcpy(&room[4], a1, 4);
  std::memcpy(&room[8], a2, 4);
  room[12] = 1;
  room[13] = 2;
  room[14] = 0x02;
  room[15] = 0x01;
  room[16] = 0x04;
  room[17] = 0x03;
  std::memcpy(&room[18], "Poker Hall", 10);
  Bytes expected{0x48, 0x00, 0x38, 0x00, 0x05, 0x11, 0x27, 0x00, 0x00, 0x01, 0xE8, 0x00, 0x00, 0x00};
  expected.insert(expected.end(), room.begin(), room.end());
  EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_USE)[0].bytes, expected);
  EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_USE)[1].bytes,
            (Bytes{0x0A, 0x00, 0x38, 0x00, 0x06, 0x11, 0x27, 0x00, 0x00, 0x00}));
  // A match fee: the short form even for the room's game.
  record_.feeKind = 1;
  Run("Poker");
  ASSERT_TRUE(WaitFor([&] { return main_->FramesOf(MSG_CS_ITEM_USE).size() == 3; }));
  EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_USE)[2].bytes,
            (Bytes{0x0A, 0x00, 0x38, 0x00, 0x05, 0x11, 0x27, 0x00, 0x00, 0x00}));
}

TEST_F(BonusTest, SeatedOrInAMatchRoomTheDialogSaysSoAndCloses) {
  record_.gameId = 5;
  record_.roomId = 3;
  record_.deskCount = 2;
  record_.chairsPerDesk = 4;
  Connect("127.0.176.18", "127.0.176.19", true);
  room_->GetOwnPlayer()->m_pDesk = room_->GetDesk(0);
  Run("Poker");
  EXPECT_EQ(Boxes(answers_).back(), kBonusSeatedText);
  EXPECT_FALSE(stayed_);
  room_->GetOwnPlayer()->m_pDesk = nullptr;
  record_.matchId = 9;
  Run("Poker");
  EXPECT_EQ(Boxes(answers_).back(), kBonusMatchText);
  EXPECT_FALSE(stayed_);
  record_.matchId = 0;
  EXPECT_TRUE(main_->FramesOf(MSG_CS_ITEM_USE).empty());
  // Outside a room: the short form.
  connection_->DeleteRoomConnection();
  room_ = nullptr;
  Run("Poker");
  ASSERT_TRUE(WaitFor([&] { return main_->FramesOf(MSG_CS_ITEM_USE).size() == 1; }));
  EXPECT_EQ(main_->FramesOf(MSG_CS_ITEM_USE)[0].bytes,
            (Bytes{0x0A, 0x00, 0x38, 0x00, 0x05, 0x11, 0x27, 0x00, 0x00, 0x00}));
}

}  // namespace
