/*
 * Checks a lock-counted picture and the helper that locks it, using picture files and a small skin
 * written to a temporary folder. A CIMImage holds just a description until it is locked: the first
 * lock loads the picture, further locks share it, and the last release keeps it in memory until a
 * new first lock loads it again. CIMImageHelper takes its lock when built and returns it when
 * destroyed, so scopes decide the counts. Drawing goes to a Canvas whose pixels are then read
 * back. The skin fixture writes its files first, then starts the library, then loads the skin.
 */
#include "libs/uicontrols/IMImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

#include "include/vernizo/Vernizo.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"

namespace {

// A picture of `w` x `h` in one colour.
QImage Picture(int w, int h, QColor fill) {
  // RGB32 has no transparency, so pixels read back equal the fill colour exactly.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

// A memory context over a bitmap of its own, filled white.
struct Canvas {
  // The bitmap is declared before the context, so the context is destroyed first.
  CBitmap bitmap;
  CDC dc;
  CBitmap* old = nullptr;
  Canvas(int w, int h) {
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    dc.CreateCompatibleDC(nullptr);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  // The original bitmap is selected again before the members go, so that ours is no longer in use
  // when it is deleted.
  ~Canvas() { dc.SelectObject(old); }
  // The deep copy is independent of the bitmap, so later drawing on the canvas doesn't change it.
  QImage Image() const { return static_cast<HBITMAP>(bitmap.m_hObject)->image.copy(); }
};

class IMImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    plat::SetProgramFolder(root_);
  }
  void TearDown() override { plat::SetProgramFolder(""); }
  // Saving under a name already used replaces the file; the lock test uses this to change a
  // picture behind the image's back.
  std::string Save(const QImage& image, const std::string& name) {
    const std::string path = root_ + "/" + name;
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }

  QTemporaryDir dir_;
  std::string root_;
};

TEST_F(IMImageTest, HelpersCountLocksKeepThePictureAndTheNextOneReloads) {
  const std::string path = Save(Picture(8, 6, Qt::red), "a.png");
  CIMImage image(nullptr, 0, path.c_str());
  EXPECT_EQ(image.GetWidth(), 0);  // never locked
  {
    CIMImageHelper first(&image);
    EXPECT_EQ(image.GetLockCount(), 1u);
    EXPECT_EQ(first.GetWidth(), 8);
    CIMImageHelper second(&image);
    EXPECT_EQ(image.GetLockCount(), 2u);
    EXPECT_EQ(second.GetPixel(1, 1), RGB(255, 0, 0));
  }
  EXPECT_EQ(image.GetLockCount(), 0u);
  EXPECT_EQ(image.GetWidth(), 8);  // the picture stays
  // The file now holds a 5 x 3 picture, but with no lock taken the image still shows the old width
  // of 8. The third helper raises the count from 0 to 1, and that step reloads.
  Save(Picture(5, 3, Qt::blue), "a.png");
  EXPECT_EQ(image.GetWidth(), 8);
  CIMImageHelper third(&image);
  EXPECT_EQ(image.GetLockCount(), 1u);
  EXPECT_EQ(image.GetWidth(), 5);
  EXPECT_EQ(third.GetPixel(0, 0), RGB(0, 0, 255));
}

TEST_F(IMImageTest, AutoLoadedImageSetAgainLoadsOnlyWhenNobodyElseHoldsIt) {
  const std::string a = Save(Picture(4, 4, Qt::red), "a.png");
  const std::string b = Save(Picture(7, 7, Qt::green), "b.png");
  // The final true makes the image take a lock of its own, so it is loaded at once without a
  // helper.
  CIMImage image(nullptr, 0, a.c_str(), nullptr, nullptr, true);
  EXPECT_EQ(image.GetLockCount(), 1u);
  EXPECT_EQ(image.GetWidth(), 4);

  image.SetLoadInfo(b.c_str(), true);  // its own lock goes first: count 0, so b loads
  EXPECT_EQ(image.GetLockCount(), 1u);
  EXPECT_EQ(image.GetWidth(), 7);

  CIMImageHelper holder(&image);
  // The image's own lock is released (2 to 1) and taken again (1 to 2). The count never reaches 0,
  // so the 7 x 7 picture stays although the description now names a.png.
  image.SetLoadInfo(a.c_str(), true);  // the helper still holds it: no reload
  EXPECT_EQ(image.GetLockCount(), 2u);
  EXPECT_EQ(image.GetWidth(), 7);

  // A locked image refuses a new description. Detach then gives up the image's own lock, leaving
  // the helper's, and clears the description; with nothing left to give up, a second Detach fails.
  EXPECT_FALSE(image.Attach(CIMImage(nullptr, 0, b.c_str()), false));
  EXPECT_TRUE(image.Detach());
  EXPECT_TRUE(image.IsNull());
  EXPECT_EQ(image.GetLockCount(), 1u);
  EXPECT_FALSE(image.Detach());
}

TEST_F(IMImageTest, AttachTakesTheDescriptionOfAnUnlockedImage) {
  const std::string a = Save(Picture(3, 2, Qt::red), "a.png");
  CIMImage source(nullptr, 0, a.c_str());
  CIMImage image;
  EXPECT_TRUE(image.IsNull());
  // Only the description is taken over, as the source was never loaded. The true makes the target
  // lock itself and load the file.
  EXPECT_TRUE(image.Attach(source, true));
  EXPECT_FALSE(image.IsNull());
  EXPECT_EQ(image.GetLockCount(), 1u);
  EXPECT_EQ(image.GetWidth(), 3);
}

TEST_F(IMImageTest, HelperOverNothingHoldsNothing) {
  CIMImageHelper helper(nullptr);
  EXPECT_FALSE(helper.IsOpenHandle());
  EXPECT_EQ(helper.GetResourceKind(), AFC_RESOURCE_NONE);
  EXPECT_EQ(helper.GetImage(), nullptr);
  EXPECT_EQ(static_cast<HBITMAP>(helper), nullptr);
  EXPECT_EQ(helper.GetBitmap(), nullptr);
  EXPECT_FALSE(helper.CloseGDIHandle());
  Canvas canvas(4, 4);
  // Drawing without a picture still returns 1, so this result doesn't prove that something was
  // drawn; the white pixel shows that nothing was.
  EXPECT_EQ(helper.MarginsBlt(&canvas.dc, CRect(0, 0, 4, 4), CRect(0, 0, 4, 4), CRect(1, 1, 1, 1)), 1);
  EXPECT_EQ(canvas.dc.GetPixel(2, 2), RGB(255, 255, 255));
}

TEST_F(IMImageTest, CopiedHelpersTakeTheirOwnLocks) {
  const std::string a = Save(Picture(3, 2, Qt::red), "a.png");
  CIMImage image(nullptr, 0, a.c_str());
  CIMImage other(nullptr, 0, a.c_str());
  CIMImageHelper first(&image);
  {
    CIMImageHelper copy(first);
    EXPECT_EQ(image.GetLockCount(), 2u);
    // The assignment drops the copy's lock on image (2 to 1) and takes one on other. The
    // temporary's own lock ends with the statement, so other is left with 1.
    copy = CIMImageHelper(&other);
    EXPECT_EQ(image.GetLockCount(), 1u);
    EXPECT_EQ(other.GetLockCount(), 1u);
  }
  EXPECT_EQ(other.GetLockCount(), 0u);
  EXPECT_TRUE(first.IsOpenHandle());
  EXPECT_EQ(first.GetResourceKind(), AFC_RESOURCE_IMAGE);
}

// A 12x12 picture whose nine grid parts (margins 3) have distinct colours,
// placed at `at` inside a larger picture so that only its size would count.
QImage GridPicture(QPoint at = QPoint(0, 0), QSize size = QSize(12, 12)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  const QColor colours[3][3] = {{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)},
                                {QColor(255, 255, 0), QColor(0, 255, 255), QColor(255, 0, 255)},
                                {QColor(128, 0, 0), QColor(0, 128, 0), QColor(0, 0, 128)}};
  // The bands are 3, 6 and 3 pixels wide: index i covers edges[i] up to but not including edges[i
  // + 1], for rows and columns alike.
  const int edges[4] = {0, 3, 9, 12};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      for (int y = edges[r]; y < edges[r + 1]; ++y) {
        for (int x = edges[c]; x < edges[c + 1]; ++x) image.setPixelColor(at.x() + x, at.y() + y, colours[r][c]);
      }
    }
  }
  return image;
}

TEST_F(IMImageTest, MarginsBltStretchesNineParts) {
  const std::string path = Save(GridPicture(), "grid.png");
  CIMImage image(nullptr, 0, path.c_str());
  CIMImageHelper helper(&image);
  // A null target context is accepted as well and returns 1.
  EXPECT_EQ(helper.MarginsBlt(nullptr, CRect(0, 0, 40, 30), CRect(0, 0, 12, 12), CRect(3, 3, 3, 3)), 1);

  Canvas plain(50, 40);
  EXPECT_EQ(helper.MarginsBlt(&plain.dc, CRect(5, 4, 45, 34), CRect(0, 0, 12, 12), CRect(3, 3, 3, 3)), 1);
  Canvas offset(50, 40);
  // The source rectangle is again 12 x 12 but starts at (7,9). The equal results show that only
  // its size counts, not its position.
  EXPECT_EQ(helper.MarginsBlt(&offset.dc, CRect(5, 4, 45, 34), CRect(7, 9, 19, 21), CRect(3, 3, 3, 3)), 1);
  EXPECT_EQ(plain.Image(), offset.Image());

  struct Probe {
    int x, y;
    COLORREF colour;
  };
  // The target is 40 x 30 at (5,4). With margins of 3 the columns split into 5-7, 8-41 and 42-44
  // and the rows into 4-6, 7-30 and 31-33. The probes sit on both sides of these borders, and
  // (4,3) and (45,34) lie just outside.
  const Probe probes[] = {
      {4, 3, RGB(255, 255, 255)},  // outside
      {5, 4, RGB(255, 0, 0)},      // top-left corner keeps 3x3
      {7, 6, RGB(255, 0, 0)},      {8, 4, RGB(0, 255, 0)},    // top edge starts right after
      {41, 4, RGB(0, 255, 0)},     {42, 4, RGB(0, 0, 255)},   // top-right corner
      {44, 6, RGB(0, 0, 255)},     {5, 30, RGB(255, 255, 0)},  // left edge
      {5, 31, RGB(128, 0, 0)},     {44, 33, RGB(0, 0, 128)},  // bottom corners
      {25, 18, RGB(0, 255, 255)},  {45, 34, RGB(255, 255, 255)},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(plain.dc.GetPixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

// Adds a skin with one picture item to the temporary folder of the base fixture, whose SetUp has
// to run first because it sets root_.
class SkinImageTest : public IMImageTest {
 protected:
  void SetUp() override {
    IMImageTest::SetUp();
    QDir().mkpath(dir_.path() + "/Vernizos");
    // The strip is transparent except for five opaque pixels in row 2, so reading (3,2) shows that
    // the picture itself was drawn.
    QImage strip(10, 6, QImage::Format_ARGB32);
    strip.fill(QColor(0, 0, 0, 0));
    for (int x = 0; x < 5; ++x) strip.setPixelColor(x, 2, QColor(20, 40, 60, 255));
    Save(strip, "Vernizos/strip.png");
    // The four numbers are the margins in the order left, top, right, bottom. The temporary stream
    // is closed at the end of the statement, so the file is complete before the skin is loaded.
    std::ofstream(root_ + "/Vernizos/im.smf") << "vernizo-skin 1\n[STRIP]\nimage ImageName strip.png 2,1,2,1\n";
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((root_ + "\\Vernizos\\im.smf").c_str()), 0);
  }
  // A made-up handle that is not null; no real module stands behind it.
  HINSTANCE module_ = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(1));
};

TEST_F(SkinImageTest, LoadsTheSkinPictureWithItsRectangleAndMargins) {
  plat::ui::RecordingAnswerer answers;
  CIMImage image;
  image.SetLoadInfo(module_, "STRIP", "ImageName", true);
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_EQ(image.GetWidth(), 10);
  EXPECT_EQ(image.GetHeight(), 6);
  EXPECT_EQ(image.GetSkinRect().right, 10);
  EXPECT_EQ(image.GetSkinMargins().left, 2);
  EXPECT_EQ(image.GetSkinMargins().bottom, 1);
  EXPECT_EQ(image.GetPixel(3, 2), RGB(20, 40, 60));

  // This clears the picture and the item name but keeps the image's own lock, so the count stays 1
  // while the width drops to 0.
  image.SetUnLoadInfo();
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_TRUE(image.GetItemName().empty());
  EXPECT_EQ(image.GetLockCount(), 1u);
  // Described again, the image is drawn afresh from the skin.
  image.SetLoadInfo(module_, "STRIP", "ImageName", true);
  EXPECT_EQ(image.GetLockCount(), 1u);
  EXPECT_EQ(image.GetPixel(3, 2), RGB(20, 40, 60));
}

TEST_F(SkinImageTest, MissingItemIsReportedAndLoadingGoesOn) {
  plat::ui::RecordingAnswerer answers;
  CIMImage image;
  // A missing item gives one message box naming the section, yet the lock is still taken. A count
  // of 1 therefore doesn't mean that a picture exists.
  image.SetLoadInfo(module_, "NO_SUCH", "ImageName", true);
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), "NO_SUCH-ERROR!");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(image.GetLockCount(), 1u);
  EXPECT_EQ(image.GetWidth(), 0);
  CIMImageHelper helper(&image);
  Canvas canvas(4, 4);
  // Unlike MarginsBlt, BitBlt returns 0 when there is no picture to draw.
  EXPECT_EQ(helper.BitBlt(&canvas.dc, 0, 0), 0);
}

}  // namespace
