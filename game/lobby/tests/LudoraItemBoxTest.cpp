// End to end, the item box of the lobby program: Ludora, driven through its
// window driver and signed in to the main-server double, opens the box from
// its pack button; the box asks for the list and the double answers three
// entries, which fill three cells of the grid; the second cell's Discard is
// pressed and its question answered OK: the double receives the discard of
// that item and the grid lays the two others out again.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/lobby/tests/LudoraUnderDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr char kServersIp[] = "127.0.176.40";
constexpr int kPackButton = 308;
constexpr int kGridView = 0xE901;
// Cell 1's Discard: three buttons per cell from 100001 (Use, Buy, Discard).
constexpr int kCell1Discard = 100001 + 3 * 1 + 2;
// The grid's cells in a view 400 wide: two a row, 190 x 96, 8 apart.
constexpr int kCellWidth = 190;
constexpr int kCellHeight = 96;
const QPoint kCells[4] = {{12, 8}, {197, 8}, {12, 112}, {197, 112}};

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One entry of the list answer: id at 0, name at 4 (16), description at 20
// (200), three prices, days at 232, count at 236, expiry at 240.
Bytes Entry(uint32_t id, const std::string& name, uint32_t count, uint32_t days, uint32_t expiry) {
  Bytes b(244, 0);
  Put32(b, 0, id);
  std::memcpy(&b[4], name.data(), name.size());
  Put32(b, 220, 3000);
  Put32(b, 224, 2500);
  Put32(b, 228, 2000);
  Put32(b, 232, days);
  Put32(b, 236, count);
  Put32(b, 240, expiry);
  return b;
}

// The share of a cell's pixels that are the background picture's, where the
// picture is not its transparent magenta.
double BackgroundShare(const QImage& shot, QPoint at, const QImage& background) {
  int same = 0, counted = 0;
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x) {
      const QColor c = background.pixelColor(x, y);
      if (c == QColor(255, 0, 255)) continue;
      ++counted;
      same += shot.pixelColor(at.x() + x, at.y() + y) == c;
    }
  return counted ? static_cast<double>(same) / counted : 0.0;
}

// Pixels of the rose's red in the picture place of a cell.
int RosePixels(const QImage& shot, QPoint at) {
  int n = 0;
  for (int y = 4; y < 74; ++y)
    for (int x = 4; x < 74; ++x) {
      const QColor c = shot.pixelColor(at.x() + x, at.y() + y);
      n += c.red() > 150 && c.green() < 80 && c.blue() < 100;
    }
  return n;
}

using ludora_e2e::U8;

class LudoraItemBoxTest : public ludora_e2e::LudoraUnderDriver {};

TEST_F(LudoraItemBoxTest, TheBoxFillsFromTheServerAndADiscardedItemLeavesTheGrid) {
  ASSERT_NO_FATAL_FAILURE(StartDoubles(kServersIp));
  Main().SetItemList({Entry(7, "Horn", 5, 30, 1700000000), Entry(4, "Rose", 3, 30, 1700000000),
                      Entry(3, "Member", 0, 0, 0)});
  ASSERT_NO_FATAL_FAILURE(SeedData());
  ASSERT_NO_FATAL_FAILURE(StartLudora());

  // The pack button, as a person presses it: the box shows and asks once.
  ASSERT_TRUE(driver_.ClickItem(main_, kPackButton)) << driver_.LastError();
  std::string box;
  ASSERT_TRUE(WaitFor([&] { return !(box = FindTop("", U8(u8"道具箱"))).empty(); }, 20000)) << Output();
  ASSERT_TRUE(WaitFor([&] { return Main().FramesOf(0x002E).size() == 1; }, 20000)) << Output();
  EXPECT_EQ(Main().FramesOf(0x002E)[0].bytes, (Bytes{0x04, 0x00, 0x2e, 0x00}));

  // The three entries fill three cells: the first selected, the others
  // not, the fourth place empty.
  // The default skin's folder, as the program has it.
  const std::string skin = bin_ + "/Lobby/Skins/Skin2/";
  const QImage selected(QString::fromStdString(skin + "ChickedItemBackGround.bmp"));
  const QImage other(QString::fromStdString(skin + "UnChickedItemBackGround.bmp"));
  ASSERT_EQ(selected.size(), QSize(kCellWidth, kCellHeight)) << skin;
  ASSERT_EQ(other.size(), QSize(kCellWidth, kCellHeight));
  const std::string grid = driver_.FindControl(box, kGridView);
  ASSERT_FALSE(grid.empty());
  const windriver::Window gridInfo = WindowOf(grid);
  ASSERT_EQ(gridInfo.width, 400);
  const std::string filledPng = testing_support::ArtefactPath("lobby", "ludora_item_box.png");
  const std::string gridPng = testing_support::ArtefactPath("lobby", "ludora_item_box_grid.png");
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!driver_.Render(grid, gridPng)) return false;
        return BackgroundShare(QImage(QString::fromStdString(gridPng)), kCells[2], other) > 0.5;
      },
      20000))
      << Output();
  {
    const QImage shot(QString::fromStdString(gridPng));
    EXPECT_GT(BackgroundShare(shot, kCells[0], selected), 0.5);
    EXPECT_GT(BackgroundShare(shot, kCells[1], other), 0.5);
    EXPECT_GT(BackgroundShare(shot, kCells[2], other), 0.5);
    EXPECT_LT(BackgroundShare(shot, kCells[3], other), 0.1);
    EXPECT_LT(BackgroundShare(shot, kCells[3], selected), 0.1);
    EXPECT_GT(RosePixels(shot, kCells[1]), 400) << "the rose's picture in the second cell";
    EXPECT_LT(RosePixels(shot, kCells[0]), 20) << "no rose red in the horn's cell";
  }
  ASSERT_TRUE(driver_.Render(box, filledPng)) << driver_.LastError();
  EXPECT_EQ(QImage(QString::fromStdString(filledPng)).size(), QSize(WindowOf(box).width, WindowOf(box).height));

  // Discard of cell 1 ("Rose", held 3 times), its question answered OK.
  ASSERT_TRUE(driver_.Command("answer box 1")) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(box, kCell1Discard)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !Main().FramesOf(0x002F).empty(); }, 20000)) << Output();
  EXPECT_EQ(Main().FramesOf(0x002F)[0].bytes, (Bytes{0x08, 0x00, 0x2f, 0x00, 0x04, 0x00, 0x00, 0x00}));
  const std::vector<std::pair<std::string, std::string>> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second, U8(u8"你确认要把所有 Rose 丢弃掉吗？"));

  // The two others are laid out again from the first cell: the third
  // place is empty now.
  const std::string afterPng = testing_support::ArtefactPath("lobby", "ludora_item_box_grid_after_discard.png");
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!driver_.Render(grid, afterPng)) return false;
        return BackgroundShare(QImage(QString::fromStdString(afterPng)), kCells[2], other) < 0.1;
      },
      20000));
  {
    const QImage shot(QString::fromStdString(afterPng));
    EXPECT_GT(BackgroundShare(shot, kCells[0], selected), 0.5);
    EXPECT_GT(BackgroundShare(shot, kCells[1], other), 0.5);
    EXPECT_LT(BackgroundShare(shot, kCells[2], selected), 0.1);
    // The second cell holds the third entry now, which has no picture.
    EXPECT_EQ(RosePixels(shot, kCells[1]), 0);
  }
  // The box asked for the list once only.
  EXPECT_EQ(Main().FramesOf(0x002E).size(), 1u);
  EXPECT_EQ(Main().FramesOf(0x002F).size(), 1u);
}

}  // namespace
