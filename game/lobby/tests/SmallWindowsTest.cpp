// The lobby's picture holder and its transparent static text.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "game/lobby/Picture.h"
#include "game/lobby/TransStatic.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WinConst.h"

namespace {

// Checks that a picture loads from a file under the scratch folder, reports its size and paints
// the right way up, that a failed load is reported, and that a static label paints its text in a
// set colour. Picture tests write their files below `root_` and load them by relative path; the
// label test needs no files and uses a plain test. Drawing is judged by reading pixels back.
class PictureTest : public LobbyScratch {
 protected:
  // GoogleTest builds a new fixture for each test, so the recorded boxes start empty and exact
  // counts hold.
  plat::ui::RecordingAnswerer answers_;
};

TEST_F(PictureTest, APictureKeepsItsPixelSizeAndDrawsUpright) {
  // Red above, blue below: upside down would show at once.
  QImage img(96, 48, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 0));
  // Rows 0 to 23 stay red and 24 to 47 turn blue; the probes at y 5 and y 40 sit well inside each
  // half.
  for (int y = 24; y < 48; ++y)
    for (int x = 0; x < 96; ++x) img.setPixelColor(x, y, QColor(0, 0, 255));
  std::filesystem::create_directories(root_ / "pic");
  ASSERT_TRUE(img.save(QString::fromStdString((root_ / "pic" / "vip.png").string())));
  const auto bytes = std::filesystem::file_size(root_ / "pic" / "vip.png");

  CPicture picture;
  ASSERT_TRUE(picture.Load("pic/vip.png"));
  // 96 pixels are 2540 HIMETRIC at 96 dpi, and back.
  OLE_XSIZE_HIMETRIC w = 0;
  picture.m_pPicture->get_Width(&w);
  EXPECT_EQ(w, 2540);
  EXPECT_EQ(picture.m_nWidth, 96);
  EXPECT_EQ(picture.m_nHeight, 48);
  // The size is that of the PNG file, not of the decoded pixels (96 * 48 * 4 = 18432 bytes).
  EXPECT_EQ(picture.m_nSize, bytes);

  CDC screen;
  ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
  CBitmap canvas;
  ASSERT_TRUE(canvas.CreateBitmap(96, 48, 1, 32, nullptr));
  CBitmap* old = screen.SelectObject(&canvas);
  EXPECT_TRUE(picture.Render(&screen, RECT{0, 0, 96, 48}));
  EXPECT_EQ(screen.GetPixel(10, 5), RGB(255, 0, 0));
  EXPECT_EQ(screen.GetPixel(10, 40), RGB(0, 0, 255));
  // `canvas` is destroyed before `screen`, so it must be deselected first: GDI does not delete a
  // bitmap still selected into a DC.
  screen.SelectObject(old);
  EXPECT_FALSE(picture.Render(nullptr, RECT{0, 0, 1, 1}));
  EXPECT_TRUE(answers_.MessageBoxes().empty());
}

TEST_F(PictureTest, AFileThatCannotBeReadLeavesThePictureEmptyAndSaysSo) {
  CPicture picture;
  EXPECT_FALSE(picture.Load("pic/none.png"));
  EXPECT_EQ(picture.m_nWidth, 0);
  EXPECT_EQ(picture.m_nHeight, 0);
  EXPECT_EQ(picture.m_nSize, 0u);
  // Must be fatal, since the next lines index the first box.
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].caption), "CPicture Error");
  // The mask keeps only the icon bits, so the button choice in the low four bits does not matter.
  EXPECT_EQ(answers_.MessageBoxes()[0].type & 0xF0u, static_cast<UINT>(MB_ICONSTOP));

  // Bytes that are no picture: nothing loaded, and no success reported.
  Write("pic/text.png", "not a picture");
  EXPECT_FALSE(picture.Load("pic/text.png"));
  EXPECT_EQ(picture.m_pPicture, nullptr);
  EXPECT_EQ(picture.m_nWidth, 0);
  // The text's 13 bytes are counted even though decoding failed; only the picture and its
  // dimensions stay empty.
  EXPECT_EQ(picture.m_nSize, 13u);
}

TEST(TransStaticTest, TheTextIsDrawnInItsColourOnTheParentsBackground) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, CRect(0, 0, 200, 60), nullptr, 0));
  CTransStatic label;
  ASSERT_TRUE(label.CWnd::Create("Static", "正在连接", WS_CHILD | WS_VISIBLE, CRect(10, 10, 190, 50), &parent, 1));
  label.m_crText = RGB(200, 0, 0);
  parent.ShowWindow(SW_SHOW);
  const QImage img = plat::ui::RenderToImage(&label);
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Adds 1 for each reddish pixel. The loose limits around (200, 0, 0) let blended glyph edges
      // count, while white fails on green and blue.
      red += c.red() > 120 && c.green() < 80 && c.blue() < 80;
    }
  EXPECT_GT(red, 20) << "the text in its colour";
  parent.DestroyWindow();
}

}  // namespace
