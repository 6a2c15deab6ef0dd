// The desk view over a room that the room connection builds from messages
// made by hand (the own player and the others through the room login reply,
// seats and ready through the room's own notices), with the drawing test
// module "TestDesk" as the room's game, the given default skin and the
// lobby's given pictures. What the module was asked to draw is read from its
// record; what a person sees is read from the desk picture and a rendered PNG.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/DeskViewShows.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/tests/DeskRoomMessages.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/MessageIds.h"
#include "include/tavolex/PlayerShow.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"
#include "testing/common/WaitFor.h"
#include "testing/deskmodule/TestDesk.h"
#include "testing/gameserver/tests/HandBytes.h"

using namespace desk_room_test;
using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;
using testing_support::WaitFor;

namespace {

constexpr uint32_t kOwnUin = 40001;
constexpr uint32_t kOtherUin = 40002;
constexpr int kCellWidth = 300;
constexpr int kCellHeight = 185;
constexpr COLORREF kGivenSkinBackground = RGB(188, 170, 120);

// Answers every box with OK and keeps its text.
class Boxes : public plat::ui::PromptAnswerer {
 public:
  Boxes() : previous_(plat::ui::GetPromptAnswerer()) { plat::ui::SetPromptAnswerer(this); }
  ~Boxes() override { plat::ui::SetPromptAnswerer(previous_); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    texts.push_back(std::string(r.text));
    return IDOK;
  }
  std::vector<std::string> texts;

 private:
  plat::ui::PromptAnswerer* previous_;
};

// The desk view with its painting reachable.
class View : public CDeskView {
 public:
  using CDeskView::OnDraw;
};

class DeskViewTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    // The given files (skin, pictures, modules) from the build's program
    // folder; what the lobby writes, and the game table, in the scratch.
    plat::SetProgramFolder(DESKVIEW_BIN);
    app_.m_pMainWnd = &hall_;
    main_ = std::make_unique<CCharServerConnection>();
    skin_ = std::make_unique<CHallSkin>();
    record_.gameId = kGame;
    record_.roomId = kRoomId;
    record_.name = "room";
    record_.deskCount = 3;
    record_.chairsPerDesk = 4;
  }
  void TearDown() override {
    GetLobbyServices() = LobbyServices();
    view_.reset();
    main_.reset();
    global_.reset();
    skin_.reset();
    app_.m_pMainWnd = nullptr;
    LobbyScratch::TearDown();
  }
  // The game table with the test module (or a variant) as game kGame.
  void UseGame(const std::string& module) {
    Write("Lobby/game.ini", "[GameInfo]\r\n0=" + std::to_string(kGame) + ",Dice," + module + ",1,0\r\n");
    global_ = std::make_unique<CHallGlobal>();
    global_->LoadGameInfo();
  }
  // A room of `desks` desks of `chairs` chairs with the own player in it.
  Room* MakeRoom(int desks, int chairs, uint8_t ownKind = 22, uint8_t currency = 1) {
    record_.deskCount = static_cast<WORD>(desks);
    record_.chairsPerDesk = static_cast<BYTE>(chairs);
    auto* room = new Room(kOwnUin, &record_);
    main_->SetRoomConnection(room);
    room->Deliver(LoginAck(Wire(kOwnUin, "me", ownKind, 12345), currency));
    return room;
  }
  // The own player (VIP 22) ready on desk 0 chair 1, an ordinary player on chair 0.
  void SeatPlayers(Room* room) {
    room->Deliver(LoginAck(Wire(kOtherUin, "bob", 0, 500), 1));
    room->Deliver(Sit(kOtherUin, 0));
    room->Deliver(Sit(kOwnUin, 1));
    room->Deliver(Ready(kOwnUin));
  }
  // A view of the given size, set up and drawn as the right pane does.
  View* OpenView(int width, int height, int cellWidth = kCellWidth, int cellHeight = kCellHeight) {
    view_ = std::make_unique<View>();
    view_->SetCellSize(cellWidth, cellHeight);
    EXPECT_TRUE(view_->CreateEx(0, nullptr, "desks", WS_OVERLAPPED, CRect(0, 0, width, height), nullptr, 0));
    // Shown, as in the pane, so that it gets its size.
    view_->ShowWindow(SW_SHOW);
    view_->InitDeskView();
    view_->SetLayoutPending(true);
    view_->RecalcLayout();
    return view_.get();
  }

  CWinApp app_{"Ludora"};
  CBaseHallDialog hall_;
  std::unique_ptr<CCharServerConnection> main_;
  std::unique_ptr<CHallSkin> skin_;
  std::unique_ptr<CHallGlobal> global_;
  RoomRecord record_;
  std::unique_ptr<View> view_;
};

// The bitmap a resource id names, as the view loads it.
QImage ResourceBitmap(UINT id) {
  return plat::ui::LoadResourceImage(nullptr, plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(id));
}

COLORREF Ref(QColor c) { return RGB(c.red(), c.green(), c.blue()); }

// Every pixel of `icon` except its magenta ones is at (x, y) + its place.
::testing::AssertionResult IconAt(const std::function<COLORREF(int, int)>& pixel, const QImage& icon, int x, int y) {
  if (icon.isNull()) return ::testing::AssertionFailure() << "no icon";
  int compared = 0;
  for (int iy = 0; iy < icon.height(); ++iy) {
    for (int ix = 0; ix < icon.width(); ++ix) {
      const COLORREF want = Ref(icon.pixelColor(ix, iy));
      if (want == RGB(255, 0, 255)) continue;
      ++compared;
      if (pixel(x + ix, y + iy) != want)
        return ::testing::AssertionFailure() << "icon pixel " << ix << "," << iy << " at " << x + ix << "," << y + iy;
    }
  }
  return compared > 0 ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "icon all transparent";
}

// ---- geometry ----

TEST_F(DeskViewTest, CellsColumnsAndTotalHeight) {
  UseGame("TestDesk");
  Module module("TestDesk");
  MakeRoom(3, 4);
  View* view = OpenView(1000, 600);
  struct Cell {
    int desk;
    CRect rect;
  };
  for (const Cell& c : {Cell{0, CRect(0, 0, 333, 185)}, Cell{1, CRect(333, 0, 666, 185)},
                        Cell{2, CRect(666, 0, 1000, 185)}, Cell{3, CRect(0, 185, 333, 370)}}) {
    EXPECT_EQ(view->GetDeskRect(c.desk), c.rect) << c.desk;
    EXPECT_EQ(view->GetDesksPerRow(), 3);
  }
  // Narrower than a cell: one desk per row, the cell as wide as the client.
  view->MoveWindow(0, 0, 250, 600);
  EXPECT_EQ(view->GetDeskRect(0), CRect(0, 0, 250, 185));
  EXPECT_EQ(view->GetDeskRect(1), CRect(0, 185, 250, 370));
  EXPECT_EQ(view->GetDesksPerRow(), 1);

  MakeRoom(50, 4);
  view->SetCellSize(250, 180);
  EXPECT_EQ(view->GetTotalHeight(1000), 13 * 180);
  EXPECT_EQ(view->GetTotalHeight(999), 17 * 180);  // three per row
  main_->SetRoomConnection(nullptr);
  EXPECT_EQ(view->GetTotalHeight(1000), 0);
}

TEST_F(DeskViewTest, AGrowingVerticalBarNarrowsTheGrid) {
  UseGame("TestDesk");
  Module module("TestDesk");
  MakeRoom(40, 4);
  View* view = OpenView(1000, 600, 250, kCellHeight);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // Four per row would need 10 rows (1850 > 600): the bar takes its width,
  // three per row remain, 14 rows.
  EXPECT_EQ(view->GetTotalSize(), CSize(1000 - bar, 14 * kCellHeight));
  CRect client;
  view->GetClientRect(&client);
  EXPECT_LT(client.Width(), 1000);
  EXPECT_EQ(view->GetDeskRect(3).top, kCellHeight);
  EXPECT_EQ(view->GetDesksPerRow(), 3);
}

// ---- set-up ----

TEST_F(DeskViewTest, BackgroundColourFromTheSkin) {
  UseGame("TestDesk");
  Module module("TestDesk");
  struct Case {
    const char* value;  // null: the given skin as it is
    COLORREF expected;
  };
  for (const Case& c : {Case{nullptr, kGivenSkinBackground}, Case{"RGB(10,20,30)", RGB(10, 20, 30)},
                        Case{"", RGB(205, 193, 148)}, Case{"green", RGB(205, 193, 148)},
                        Case{"RGB(1,2)", RGB(205, 193, 148)}}) {
    SCOPED_TRACE(c.value ? c.value : "given skin");
    if (c.value) Write("Lobby/Skins/Skin2/skin.ini", std::string("[DeskView]\r\nBKColor=") + c.value + "\r\n");
    MakeRoom(3, 4);
    View* view = OpenView(1000, 600);
    EXPECT_EQ(view->GetBackgroundColour(), c.expected);
    // Between two cells, below the module's desk and chairs.
    ASSERT_NE(view->GetDeskPicture(), nullptr);
    EXPECT_EQ(view->GetDeskPicture()->GetPixel(300, 170), c.expected);
  }
}

TEST_F(DeskViewTest, GivenSkinPlacesTheLockAndLoadsTheIcons) {
  UseGame("TestDesk");
  Module module("TestDesk");
  MakeRoom(3, 4);
  View* view = OpenView(1000, 600);
  EXPECT_EQ(view->GetLockOffset(), CPoint(142, 6));
  EXPECT_EQ(view->GetReadyIcon().GetWidth(), 13);
  EXPECT_TRUE(view->IsModuleBound());
  EXPECT_FALSE(view->GetReadyButton().IsWindowVisible());
  EXPECT_EQ(view->GetReadyButton().GetRect().Size(), CSize(40, 20));
  // The room notices the view listens to, in the order it registered them.
  const std::vector<WORD> notices = {MSG_RS_PLAYER_SIT,         MSG_RS_KICKED_FROM_DESK,       MSG_RS_PLAYER_READY,
                                     MSG_RS_ANTICHEAT_STATE,    MSG_LOCAL_LOCATE_PLAYER,       MSG_LOCAL_DESK_PLAYER_CHANGED,
                                     MSG_LOCAL_DESK_CHANGED,    MSG_LOCAL_DESK_ITEM_CHANGED};
  EXPECT_EQ(view->m_ids, notices);
  for (WORD id : notices) EXPECT_EQ(main_->GetRoomConnection()->GetNotifierRegistry()->NotifierCount(id), 1u) << id;
}

TEST_F(DeskViewTest, TheWaitingScreenHidesTheReadyButtonUntilTheDesksAreDrawn) {
  UseGame("TestDesk");
  Module module("TestDesk");
  Room* room = MakeRoom(3, 4);
  SeatPlayers(room);
  View* view = OpenView(1000, 600);
  CBmpButton& ready = view->GetReadyButton();
  ready.ShowWindow(SW_SHOW);
  view->SetLayoutPending(true);
  QImage shot = plat::ui::RenderToImage(view);
  EXPECT_FALSE(ready.IsWindowVisible());
  EXPECT_EQ(Ref(shot.pixelColor(5, 5)), kDeskViewWaitBackground);

  view->RecalcLayout();
  shot = plat::ui::RenderToImage(view);
  ASSERT_TRUE(ready.IsWindowVisible());
  // Placed by the own player's desk (0) and shown with its first frame.
  const CPoint pos = view->GetReadyButtonPos(0);
  CRect placed;
  ready.GetWindowRect(&placed);
  view->ScreenToClient(&placed);
  EXPECT_EQ(placed.TopLeft(), pos);
  EXPECT_EQ(Ref(shot.pixelColor(pos.x + 4, pos.y + 10)), RGB(60, 120, 190));
  EXPECT_EQ(Ref(shot.pixelColor(5, 150)), kGivenSkinBackground);
}

TEST_F(DeskViewTest, HoverOutlineOnlyWhileAtNoDesk) {
  UseGame("TestDesk");
  Module module("TestDesk");
  Room* room = MakeRoom(3, 4);
  room->Deliver(LoginAck(Wire(kOtherUin, "bob", 0, 500), 1));
  room->Deliver(Sit(kOtherUin, 4));  // desk 1, chair 0
  View* view = OpenView(1000, 600);
  CDC* dc = view->GetDeskPicture();
  ASSERT_NE(dc, nullptr);
  const DeskLayout& layout = view->GetDeskLayouts().at(2);
  const CRect empty(layout.chairs[2]), taken(layout.chairs[0]);
  const COLORREF white = RGB(255, 255, 255);
  // Hovering the taken chair draws nothing; the empty one gets its outline.
  view->HighlightChair(room->GetDesk(1), 0, layout);
  EXPECT_NE(dc->GetPixel(taken.left, taken.top + 5), white);
  view->HighlightChair(room->GetDesk(1), 2, layout);
  EXPECT_EQ(dc->GetPixel(empty.left, empty.top + 5), white);
  // Moving away repaints the chair over the outline.
  view->HighlightChair(room->GetDesk(1), -1, layout);
  EXPECT_EQ(dc->GetPixel(empty.left, empty.top + 5), testdesk::kChairColour);
  // Seated somewhere, nobody gets an outline.
  room->Deliver(Sit(kOwnUin, 0));
  view->HighlightChair(room->GetDesk(1), 2, layout);
  EXPECT_EQ(dc->GetPixel(empty.left, empty.top + 5), testdesk::kChairColour);
}

TEST_F(DeskViewTest, ShowDeskScrollsAnUnseenDeskIntoView) {
  UseGame("TestDesk");
  Module module("TestDesk");
  MakeRoom(30, 4);
  View* view = OpenView(1000, 600);
  EXPECT_EQ(view->GetCurrentDesk(), -1);
  // Ten rows of 185: desk 27 starts at 1665, beyond the first 600 pixels;
  // the view scrolls as far as the content goes.
  view->ShowDesk(27);
  EXPECT_EQ(view->GetCurrentDesk(), 27);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 10 * kCellHeight - 600));
  // A desk partly in sight stays where it is; one out of sight comes back.
  view->ShowDesk(21);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 10 * kCellHeight - 600));
  view->ShowDesk(1);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  view->ShowDesk(30);
  EXPECT_EQ(view->GetCurrentDesk(), 1);
}

TEST_F(DeskViewTest, AModuleWithoutPlayerInfoLeavesTheViewEmpty) {
  UseGame("TestDeskNoInfo");
  Module module("TestDeskNoInfo");
  ASSERT_NE(module.handle, nullptr) << plat::LastLoadError();
  MakeRoom(3, 4);
  SeatPlayers(static_cast<Room*>(main_->GetRoomConnection()));
  module.clear();
  Boxes boxes;
  View* view = OpenView(1000, 600);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"获取DiceDrawDeskPlayerInfo失败", "初始化Dice绘制桌子信息DLL时失败"}));
  EXPECT_FALSE(view->IsModuleBound());
  EXPECT_EQ(view->GetDeskPicture(), nullptr);
  view->RedrawDesks({0, 1, 2});
  view->SendMessage(WM_DESKVIEW_SHOWS_UPDATED, 0, 0);
  plat::ui::RenderToImage(view);
  EXPECT_EQ(std::string(module.calls()), "");
}

// ---- drawing ----

TEST_F(DeskViewTest, FullDrawingAsksTheModuleDeskByDeskChairByChair) {
  UseGame("TestDesk");
  Module module("TestDesk");
  Room* room = MakeRoom(3, 4);
  SeatPlayers(room);
  module.clear();
  View* view = OpenView(1000, 600);
  EXPECT_EQ(module.Drawn(),
            "DrawLobbyAllDesk 0 0 333 185 0 0 0 1000 600 0\n"
            "DrawDeskPlayerInfo 0 46 5 银:500 bob FFFFFF 0\n"
            "DrawDeskPlayerInfo 1 46 5 银:12345 me 0080FF 0\n"
            "DrawChair 46 5 2\n"
            "DrawChair 46 5 3\n"
            "DrawLobbyAllDesk 333 0 666 185 0 0 0 1000 600 1\n"
            "DrawChair 379 5 0\nDrawChair 379 5 1\nDrawChair 379 5 2\nDrawChair 379 5 3\n"
            "DrawLobbyAllDesk 666 0 1000 185 0 0 0 1000 600 2\n"
            "DrawChair 713 5 0\nDrawChair 713 5 1\nDrawChair 713 5 2\nDrawChair 713 5 3\n");
  EXPECT_FALSE(view->IsLayoutPending());

  // The ready icon of chair 1 (odd) lies left of the chair: chair left - 23.
  const CRect chair1(46 + testdesk::kChairX[1], 5 + testdesk::kChairY[1], 46 + testdesk::kChairX[1] + 24,
                     5 + testdesk::kChairY[1] + 24);
  CDC* dc = view->GetDeskPicture();
  ASSERT_NE(dc, nullptr);
  auto pixel = [dc](int x, int y) { return dc->GetPixel(x, y); };
  EXPECT_TRUE(IconAt(pixel, ResourceBitmap(IDB_DESK_READY), chair1.left - 23, chair1.top + 2));

  // Layouts 1..3, recorded once: a later full drawing by a new grid keeps them.
  const auto& layouts = view->GetDeskLayouts();
  ASSERT_EQ(layouts.size(), 3u);
  EXPECT_EQ(CRect(layouts.at(1).chairs[1]), chair1);
  EXPECT_EQ(CRect(layouts.at(3).desk), CRect(666, 0, 1000, 185));
  EXPECT_EQ(CPoint(layouts.at(2).originX, layouts.at(2).originY), CPoint(379, 5));
  view->MoveWindow(0, 0, 700, 600);
  view->RecalcLayout();
  EXPECT_EQ(CRect(view->GetDeskLayouts().at(3).desk), CRect(666, 0, 1000, 185));
  EXPECT_EQ(view->GetDeskRect(2), CRect(0, 185, 350, 370));

  // Once the desk plays, a redraw draws no ready icon.
  view->MoveWindow(0, 0, 1000, 600);
  view->RecalcLayout();
  room->Deliver(DeskState(0, 2, 0));
  dc = view->GetDeskPicture();
  dc->FillSolidRect(0, 0, 1000, 600, RGB(1, 2, 3));
  module.clear();
  view->RedrawDesks({0});
  EXPECT_EQ(module.Drawn(),
            "DrawLobbyAllDesk 0 0 333 185 1 0 0 1000 600 0\n"
            "DrawDeskPlayerInfo 0 46 5 银:500 bob FFFFFF 0\n"
            "DrawDeskPlayerInfo 1 46 5 银:12345 me 0080FF 0\n"
            "DrawChair 46 5 2\nDrawChair 46 5 3\n");
  // Outside the module's desk (which paints over the rest), nothing was drawn.
  for (int y = chair1.top + 2; y < chair1.top + 15; ++y) {
    for (int x = chair1.left - 23; x < chair1.left - 10; ++x) {
      if (x >= testdesk::kDeskWidth || y >= testdesk::kDeskHeight) {
        ASSERT_EQ(dc->GetPixel(x, y), RGB(1, 2, 3)) << x << "," << y;
      }
    }
  }
}

TEST_F(DeskViewTest, PlayerTextColoursAndCurrencies) {
  UseGame("TestDesk");
  Module module("TestDesk");
  struct Case {
    uint8_t ownKind, currency;
    const char* own;    // the own player's line on chair 1
    const char* other;  // the other's on chair 0
  };
  // The other player is a VIP member (12): red for everyone but himself.
  for (const Case& c : {Case{0, 0, "分:0 me 00FF00", "分:0 bob 0000FF"}, Case{2, 2, "枚:0 me 0080FF", "枚:0 bob 0000FF"},
                        Case{32, 9, " me 0080FF", " bob 0000FF"}}) {
    SCOPED_TRACE(c.own);
    Room* room = MakeRoom(1, 4, c.ownKind, c.currency);
    room->Deliver(LoginAck(Wire(kOtherUin, "bob", 12, 500), c.currency));
    room->Deliver(Sit(kOtherUin, 0));
    room->Deliver(Sit(kOwnUin, 1));
    module.clear();
    OpenView(400, 300);
    const std::string drawn = module.Drawn();
    EXPECT_NE(drawn.find("DrawDeskPlayerInfo 1 " + std::to_string(view_->GetDeskRect(0).Width() / 2 - 120) + " 5 " +
                         c.own),
              std::string::npos)
        << drawn;
    EXPECT_NE(drawn.find(std::string("DrawDeskPlayerInfo 0 ") + std::to_string(view_->GetDeskRect(0).Width() / 2 - 120) +
                         " 5 " + c.other),
              std::string::npos)
        << drawn;
  }
}

TEST_F(DeskViewTest, ARoomOfNoDesksDrawsTheBackgroundOnly) {
  UseGame("TestDesk");
  Module module("TestDesk");
  MakeRoom(0, 4);
  module.clear();
  View* view = OpenView(500, 400);
  EXPECT_EQ(module.Drawn(), "");
  EXPECT_TRUE(view->GetDeskLayouts().empty());
  EXPECT_FALSE(view->IsLayoutPending());
  ASSERT_NE(view->GetDeskPicture(), nullptr);
  EXPECT_EQ(view->GetDeskPicture()->GetPixel(10, 10), kGivenSkinBackground);
  EXPECT_EQ(view->GetDeskPicture()->GetPixel(480, 380), kGivenSkinBackground);
}

TEST_F(DeskViewTest, ReadyButtonPositionByChairCount) {
  UseGame("TestDesk");
  Module module("TestDesk");
  ASSERT_NE(module.setDeskSize, nullptr);
  module.setDeskSize(160, 180);
  struct Case {
    int chairs;
    CPoint expected;
  };
  // Cell 300 x 185, button 40 x 20, desk 180 high:
  // x = 150 - 20 + dx, y = 92 - 10 + 90 + dy.
  for (const Case& c : {Case{4, CPoint(128, 170)}, Case{1, CPoint(0, 0)}, Case{2, CPoint(132, 157)},
                        Case{3, CPoint(132, 157)}, Case{5, CPoint(130, 172)}, Case{6, CPoint(130, 157)}}) {
    SCOPED_TRACE(c.chairs);
    MakeRoom(2, c.chairs);
    View* view = OpenView(600, 400);
    EXPECT_EQ(view->GetReadyButtonPos(0), c.expected);
    EXPECT_EQ(view->GetReadyButtonPos(2), CPoint(0, 0));  // no such desk
  }
}

TEST_F(DeskViewTest, LockIconAfterTheFirstSingleRedrawAndDeferredRedraws) {
  UseGame("TestDesk");
  Module module("TestDesk");
  Room* room = MakeRoom(3, 4);
  room->Deliver(DeskState(1, 1, 1));  // desk 1 has a password
  View* view = OpenView(1000, 600);
  const QImage lock = ResourceBitmap(IDB_DESK_LOCK);
  CDC* dc = view->GetDeskPicture();
  ASSERT_NE(dc, nullptr);
  auto pixel = [dc](int x, int y) { return dc->GetPixel(x, y); };
  const int lockX = 379 + 142, lockY = 5 + 6;
  EXPECT_FALSE(IconAt(pixel, lock, lockX, lockY));
  view->RedrawDesks({1});
  EXPECT_TRUE(IconAt(pixel, lock, lockX, lockY));

  view->SendMessage(WM_DESKVIEW_SUSPEND_REDRAW, 0, 0);
  module.clear();
  view->RedrawDesks({2, 0, 2, 7, -1});
  EXPECT_EQ(module.Drawn(), "");
  view->SendMessage(WM_DESKVIEW_RESUME_REDRAW, 0, 0);
  const std::string drawn = module.Drawn();
  EXPECT_EQ(drawn.find("DrawLobbyAllDesk 0 0 333"), 0u) << drawn;
  EXPECT_NE(drawn.find("\nDrawLobbyAllDesk 666 0 1000"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("DrawLobbyAllDesk", 1), drawn.find("\nDrawLobbyAllDesk 666") + 1) << "desk 0 then desk 2, once";
  EXPECT_EQ(drawn.rfind("DrawLobbyAllDesk"), drawn.find("\nDrawLobbyAllDesk 666") + 1);
  module.clear();
  view->SendMessage(WM_DESKVIEW_RESUME_REDRAW, 0, 0);
  EXPECT_EQ(module.Drawn(), "") << "the deferred set was emptied";
}

TEST_F(DeskViewTest, RenderedViewShowsBackgroundChairsAndReadyIcon) {
  UseGame("TestDesk");
  Module module("TestDesk");
  Room* room = MakeRoom(10, 4);
  SeatPlayers(room);
  View* view = OpenView(1000, 600);
  // Ten desks need four rows at three per row: the vertical bar narrows the
  // grid to three columns of (1000 - bar) / 3.
  const int column = (1000 - GetSystemMetrics(SM_CXVSCROLL)) / 3;
  ASSERT_EQ(view->GetDeskRect(1).left, column);
  ASSERT_FALSE(view->IsLayoutPending());
  ASSERT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  std::filesystem::create_directories(DESKVIEW_ARTEFACTS);
  const std::string path = std::string(DESKVIEW_ARTEFACTS) + "/deskview.png";
  ASSERT_TRUE(plat::ui::RenderToPng(view, path.c_str()));
  const QImage shot(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  auto pixel = [&shot](int x, int y) { return Ref(shot.pixelColor(x, y)); };
  // Between two cells, below the desk.
  EXPECT_EQ(pixel(column - 40, 160), kGivenSkinBackground);
  // The centre of desk 1's empty chair 0.
  const int origin1 = column + column / 2 - 120;
  EXPECT_EQ(pixel(origin1 + testdesk::kChairX[0] + 12, 5 + testdesk::kChairY[0] + 12), testdesk::kChairColour);
  // The ready icon left of chair 1 of desk 0.
  const int origin0 = column / 2 - 120;
  EXPECT_TRUE(IconAt(pixel, ResourceBitmap(IDB_DESK_READY), origin0 + testdesk::kChairX[1] - 23,
                     5 + testdesk::kChairY[1] + 2));
}

TEST_F(DeskViewTest, SeatedPlayersWearTheirFigureFromTheLentRenderer) {
  UseGame("TestDesk");
  Module module("TestDesk");
  Room* room = MakeRoom(3, 4);
  SeatPlayers(room);
  // The own player wears background 5; the other's pictures do not exist.
  const QColor figure(200, 40, 160);
  QImage bk(10, 10, QImage::Format_RGB32);
  bk.fill(figure);
  std::filesystem::create_directories(root_ / "Share/image/Show/Bk");
  ASSERT_TRUE(bk.save(QString::fromStdString((root_ / "Share/image/Show/Bk/5.png").string())));
  room->GetOwnPlayer()->m_info.figure[0] = 5;
  CPlayerShow renderer;
  SetDeskPlayerShow(&renderer);
  View* view = OpenView(1000, 600);
  SetDeskPlayerShow(nullptr);
  CDC* dc = view->GetDeskPicture();
  ASSERT_NE(dc, nullptr);
  // Chair 1 of desk 0 at (182, 53, 206, 77); its figure 5 pixels around it.
  EXPECT_EQ(dc->GetPixel(208, 80), Ref(figure));
  EXPECT_EQ(dc->GetPixel(178, 49), Ref(figure));
  EXPECT_EQ(dc->GetPixel(213, 80), kGivenSkinBackground);
  // No renderer lent: no figure.
  view->RedrawDesks({0});
  dc->FillSolidRect(0, 0, 1000, 600, RGB(1, 2, 3));
  view->RedrawDesks({0});
  EXPECT_EQ(dc->GetPixel(208, 80), RGB(1, 2, 3));
}

// ---- the player-show worker ----

// A show-picture updater of the services that records its steps and can be
// held inside one of them until the test lets it go. Its steps run on the
// desk view's worker thread.
class FakeUpdaters {
 public:
  struct Updater {
    FakeUpdaters* owner;
  };
  explicit FakeUpdaters(const char* holdIn) : hold_(holdIn) {
    LobbyServices& s = GetLobbyServices();
    s.newShowUpdater = [this](BOOL finish) {
      Log(finish ? "new finishing" : "new");
      return reinterpret_cast<CShowUpdater*>(new Updater{this});
    };
    s.loadShowServerList = [this](CShowUpdater*) { return Step("LoadServerList"); };
    s.fetchShowFileInfo = [this](CShowUpdater*) { return Step("FetchFileInfo"); };
    s.fetchShowPictures = [this](CShowUpdater*, const std::vector<tavolex::PlayerShowNumbers>&) {
      return Step("FetchShowPictures");
    };
    s.fetchShowUpdateList = [this](CShowUpdater*) { return Step("FetchUpdateList"); };
    s.runShowUpdater = [this](CShowUpdater*, BOOL atStartup) { return atStartup ? FALSE : Step("Run"); };
    s.deleteShowUpdater = [this](CShowUpdater* u) {
      delete reinterpret_cast<Updater*>(u);
      Log("deleted");
    };
  }
  void Release() {
    std::lock_guard<std::mutex> g(mu_);
    released_ = true;
    cv_.notify_all();
  }
  std::string Steps() const {
    std::lock_guard<std::mutex> g(mu_);
    return steps_;
  }
  bool Holding() const {
    std::lock_guard<std::mutex> g(mu_);
    return holding_;
  }

 private:
  void Log(const std::string& step) {
    std::lock_guard<std::mutex> g(mu_);
    steps_ += step + ";";
  }
  BOOL Step(const std::string& step) {
    Log(step);
    if (step == hold_) {
      std::unique_lock<std::mutex> g(mu_);
      holding_ = true;
      cv_.wait(g, [this] { return released_; });
    }
    return TRUE;
  }
  std::string hold_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  bool holding_ = false;
  std::string steps_;
};

TEST_F(DeskViewTest, AViewDestroyedMidDownloadIsNeverTouchedAfterwards) {
  UseGame("TestDesk");
  Module module("TestDesk");
  struct Case {
    const char* holdIn;
    const char* steps;
  };
  // Inside the picture download the worker holds the picture lock, so the
  // view's teardown waits for it; inside the file list it holds nothing and
  // the view is gone before the worker goes on.
  for (const Case& c : {Case{"FetchShowPictures", "new finishing;LoadServerList;FetchFileInfo;FetchShowPictures;deleted;"},
                        Case{"FetchFileInfo", "new finishing;LoadServerList;FetchFileInfo;deleted;"}}) {
    SCOPED_TRACE(c.holdIn);
    MakeRoom(3, 4);
    FakeUpdaters updaters(c.holdIn);
    OpenView(1000, 600);
    ASSERT_TRUE(WaitFor([&] { return updaters.Holding(); }));
    // Watched without keeping it alive: only the worker may do that.
    std::weak_ptr<DeskViewWorkerState> state = view_->GetWorkerState();
    const HWND handle = view_->GetSafeHwnd();
    // The download is let go once the view has told the worker to stop.
    std::thread releaser([&] {
      WaitFor([&] {
        const std::shared_ptr<DeskViewWorkerState> held = state.lock();
        return !held || held->stop.load();
      });
      updaters.Release();
    });
    module.clear();
    view_.reset();
    releaser.join();
    // The worker ends at its next step, frees its updater and lets go of
    // the shared state; nothing posts the repaint.
    ASSERT_TRUE(WaitFor([&] { return updaters.Steps().find("deleted;") != std::string::npos && state.expired(); }));
    EXPECT_EQ(updaters.Steps(), c.steps);
    EXPECT_FALSE(::IsWindow(handle));
    testing_support::PumpFor(50);
    EXPECT_EQ(std::string(module.calls()), "");
  }
}

TEST_F(DeskViewTest, AFinishedUpdateRepaintsEveryDesk) {
  UseGame("TestDesk");
  Module module("TestDesk");
  MakeRoom(3, 4);
  FakeUpdaters updaters("Run");
  View* view = OpenView(1000, 600);
  ASSERT_TRUE(WaitFor([&] { return updaters.Holding(); }));
  module.clear();
  updaters.Release();
  ASSERT_TRUE(WaitFor([&] {
    const std::string drawn = module.Drawn();
    return drawn.find("DrawLobbyAllDesk 666") != std::string::npos;
  })) << updaters.Steps() << "\n" << module.calls();
  EXPECT_EQ(updaters.Steps(),
            "new finishing;LoadServerList;FetchFileInfo;FetchShowPictures;FetchUpdateList;Run;deleted;");
  const std::string drawn = module.Drawn();
  const size_t d0 = drawn.find("DrawLobbyAllDesk 0 0 333"), d1 = drawn.find("DrawLobbyAllDesk 333 0 666"),
               d2 = drawn.find("DrawLobbyAllDesk 666 0 1000");
  EXPECT_TRUE(d0 < d1 && d1 < d2) << drawn;
  EXPECT_TRUE(view->IsWindow());
  // The worker let go of the state: only the view and this test hold it.
  std::shared_ptr<DeskViewWorkerState> state = view->GetWorkerState();
  ASSERT_TRUE(WaitFor([&] { return state.use_count() == 2; }));
}

}  // namespace
