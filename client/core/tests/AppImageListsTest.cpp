/*
 * Checks how CAppImageLists fills its gift, emotion and small-picture lists from files and program
 * resources. The tests build their own bitmaps with Bmp24, put them in a scratch folder and look
 * at picture counts, sizes and single pixels after LoadImageLists. Marker colours are placed so
 * that a wrong cut or a missed transparent colour shows up in the tested pixel.
 */
#include "client/core/AppImageLists.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/core/tests/DataListsTestFolder.h"
#include "platform/ui/Resources.h"

namespace {

// Appends the low `bytes` bytes of v, lowest first, as BMP fields need: 54 in four bytes becomes
// 36 00 00 00.
void Le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 24-bit bottom-up BMP, written field by field; pixel(x, y) gives 0xRRGGBB.
std::string Bmp24(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, while a
  // width of 320 needs 960 and gets no padding.
  const int stride = (w * 3 + 3) & ~3;
  std::string out = "BM";
  Le(out, 54 + stride * h, 4);
  Le(out, 0, 4);
  // The pixels start after the 14-byte file header and the 40-byte info header, hence 54.
  Le(out, 54, 4);
  Le(out, 40, 4);
  Le(out, w, 4);
  Le(out, h, 4);
  Le(out, 1, 2);
  Le(out, 24, 2);
  Le(out, 0, 4);
  Le(out, stride * h, 4);
  Le(out, 2835, 4);
  Le(out, 2835, 4);
  Le(out, 0, 4);
  Le(out, 0, 4);
  // A positive height means that the bottom row is stored first.
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = pixel(x, y);
      // Pixels are stored blue, green, red, so red 0xFF0000 is written as 00 00 FF.
      row.push_back(static_cast<char>(c & 0xFF));
      row.push_back(static_cast<char>((c >> 8) & 0xFF));
      row.push_back(static_cast<char>((c >> 16) & 0xFF));
    }
    row.resize(static_cast<size_t>(stride), '\0');
    out += row;
  }
  return out;
}

// Ten 32 x 60 gifts on teal, each with a red square in its top-left corner.
std::string GiftStrip() {
  return Bmp24(320, 60, [](int x, int y) { return (x % 32 < 8 && y < 8) ? 0xFF0000u : 0x008080u; });
}

class AppImageListsTest : public DataScratch {
 protected:
  void SetUp() override {
    DataScratch::SetUp();
    // Registered resources belong to the program instance and not to the scratch folder, so they
    // are cleared before and after each test to keep one test's pictures out of the next.
    plat::ui::ClearResources(AfxGetInstanceHandle());
  }
  void TearDown() override {
    plat::ui::ClearResources(AfxGetInstanceHandle());
    DataScratch::TearDown();
  }
  void PutAllGifts() {
    Put("face/gift/giftfirst.bmp", GiftStrip());
    Put("face/gift/giftSecond.bmp", GiftStrip());
    Put("face/gift/giftthird.bmp", GiftStrip());
  }
};

TEST_F(AppImageListsTest, GiftStripsAreCutIntoTenTransparentPictures) {
  PutAllGifts();
  CAppImageLists images(ProgPath());
  ASSERT_TRUE(images.LoadImageLists());
  for (int kind : {1, 2, 3}) {
    CImageList* list = images.GetGiftImageList(kind);
    ASSERT_EQ(list->GetImageCount(), 10) << kind;
    // The last of the ten pictures is tested, since an error in the cutting width would add up to
    // its largest there. Pixel (20, 30) lies on the teal ground and (2, 2) inside the 8 x 8 red
    // square.
    const QImage gift = list->Image(9);
    EXPECT_EQ(gift.size(), QSize(32, 60));
    EXPECT_EQ(qAlpha(gift.pixel(20, 30)), 0) << "teal is transparent";
    EXPECT_EQ(gift.pixel(2, 2), qRgb(255, 0, 0));
  }
}

TEST_F(AppImageListsTest, GiftListKinds) {
  CAppImageLists images(ProgPath());
  EXPECT_EQ(images.GetGiftImageList(1), &images.m_firstGiftImages);
  EXPECT_EQ(images.GetGiftImageList(2), &images.m_secondGiftImages);
  // Every kind other than 1 and 2 tried here gives the third list, even 0 and a negative one.
  for (int other : {0, 3, -1, 7}) EXPECT_EQ(images.GetGiftImageList(other), &images.m_thirdGiftImages) << other;
}

// Loading stops at the first missing gift file: the first list keeps its ten pictures, while the
// third is not created although its file exists.
TEST_F(AppImageListsTest, MissingSecondGiftFileFailsBeforeTheLaterLists) {
  Put("face/gift/giftfirst.bmp", GiftStrip());
  Put("face/gift/giftthird.bmp", GiftStrip());
  CAppImageLists images(ProgPath());
  EXPECT_FALSE(images.LoadImageLists());
  EXPECT_TRUE((images.m_firstGiftImages.GetSafeHandle() != nullptr));
  EXPECT_EQ(images.m_firstGiftImages.GetImageCount(), 10);
  EXPECT_FALSE((images.m_secondGiftImages.GetSafeHandle() != nullptr));
  EXPECT_FALSE((images.m_thirdGiftImages.GetSafeHandle() != nullptr));
  EXPECT_FALSE((images.m_smallIconList.GetSafeHandle() != nullptr));
  EXPECT_FALSE((images.m_smallBitmapList.GetSafeHandle() != nullptr));
}

TEST_F(AppImageListsTest, PictureFilesAreFoundWhateverTheirLetterCase) {
  // Folder and file names differ in case from those the other tests use, which matters on a file
  // system that tells cases apart.
  Put("Face/GIFT/GiftFirst.BMP", GiftStrip());
  Put("Face/GIFT/giftsecond.bmp", GiftStrip());
  Put("Face/GIFT/GIFTTHIRD.bmp", GiftStrip());
  CAppImageLists images(ProgPath());
  EXPECT_TRUE(images.LoadImageLists());
  EXPECT_EQ(images.m_thirdGiftImages.GetImageCount(), 10);
}

// A file that exists but cannot be decoded does not stop the loading, unlike a missing one. Its
// list is created with no pictures, and the third list is still filled.
TEST_F(AppImageListsTest, AGiftFileThatIsNoPictureLeavesItsListEmpty) {
  PutAllGifts();
  Put("face/gift/giftSecond.bmp", "not a bitmap");
  CAppImageLists images(ProgPath());
  ASSERT_TRUE(images.LoadImageLists());
  EXPECT_TRUE((images.m_secondGiftImages.GetSafeHandle() != nullptr));
  EXPECT_EQ(images.m_secondGiftImages.GetImageCount(), 0);
  EXPECT_EQ(images.m_thirdGiftImages.GetImageCount(), 10);
}

TEST_F(AppImageListsTest, ProgramResourcesFillTheIconAndTheOtherLists) {
  PutAllGifts();
  // Ninety cells of 22 x 22, each with a blue first column on teal, so a cut that is off by a
  // pixel misses the blue.
  Put("res/emotions.bmp", Bmp24(90 * 22, 22, [](int x, int) { return x % 22 == 0 ? 0x0000FFu : 0x008080u; }));
  // Four cells of 16 x 16: the first is white, the other three green.
  Put("res/small.bmp", Bmp24(64, 16, [](int x, int) { return x < 16 ? 0xFFFFFFu : 0x00FF00u; }));
  Put("res/icon.bmp", Bmp24(32, 32, [](int, int) { return 0x123456u; }));
  const HINSTANCE program = AfxGetInstanceHandle();
  using plat::ui::ResourceType;
  plat::ui::RegisterResourceFile(program, ResourceType::Bitmap, IDB_EMOTIONS, prog_ + "/res/emotions.bmp");
  plat::ui::RegisterResourceFile(program, ResourceType::Bitmap, IDB_SMALL_STRIP, prog_ + "/res/small.bmp");
  // One icon file serves all three ids: the main icon and the two entries of the small icon list.
  for (UINT id : {IDR_MAINFRAME_ICON, IDI_SMALL_FIRST, IDI_SMALL_SECOND}) {
    plat::ui::RegisterResourceFile(program, ResourceType::Icon, id, prog_ + "/res/icon.bmp");
  }

  CAppImageLists images(ProgPath());
  ASSERT_TRUE(images.LoadImageLists());
  EXPECT_NE(images.m_hAppIcon, nullptr);
  ASSERT_EQ(images.m_emotionImageList.GetImageCount(), 90);
  // Column 0 of the last cell is x = 89 * 22 = 1958 in the strip, one of the blue columns.
  EXPECT_EQ(images.m_emotionImageList.Image(89).pixel(0, 5), qRgb(0, 0, 255));
  EXPECT_EQ(qAlpha(images.m_emotionImageList.Image(89).pixel(5, 5)), 0);
  ASSERT_EQ(images.m_smallIconList.GetImageCount(), 2);
  // The 32 x 32 source icon ends up as a 16 x 16 picture in the list.
  EXPECT_EQ(images.m_smallIconList.Image(1).size(), QSize(16, 16));
  ASSERT_EQ(images.m_smallBitmapList.GetImageCount(), 4);
  EXPECT_EQ(qAlpha(images.m_smallBitmapList.Image(0).pixel(3, 3)), 0) << "white is transparent";
  EXPECT_EQ(images.m_smallBitmapList.Image(3).pixel(3, 3), qRgb(0, 255, 0));
}

}  // namespace
