/*
 * Tests CCustomFace with real bitmap files below a scratch data root. The fixture points
 * TALVO_DATA_ROOT there, fills the shared stock image lists with solid colours and makes the
 * owner's picture folder. Tests write picture sets, let UpdateCustomFace pick them up, draw the
 * face on an off-screen Canvas and compare single pixels. Since every picture has a colour of its
 * own, a pixel tells which file or stock image was drawn.
 */
#include "libs/avatars/CustomFace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "libs/avatars/tests/BmpBytes.h"
#include "libs/avatars/tests/Scratch.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/ui/ListViews.h"

namespace {

constexpr unsigned long kUin = 12345;
constexpr unsigned long kOwner = 100;
constexpr COLORREF kBackground = RGB(1, 2, 3);

// Solid pictures in colours no scaling can produce from the others.
constexpr uint32_t kSmallColour = 0xC83214;  // 0x00RRGGBB
// The greys are not what greying the colours would give: GenerateGrayBmp makes 91 of kSmallColour,
// while this is 90. A match therefore shows that the grey file itself was read.
constexpr uint32_t kSmallGrey = 0x5A5A5A;
constexpr uint32_t kBigColour = 0x1E8CDC;
constexpr uint32_t kBigGrey = 0x828282;
constexpr uint32_t kVersion4Colour = 0x14C832;

// COLORREF keeps red in the low byte, so the channels change places: 0xC83214 becomes 0x1432C8.
COLORREF Ref(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The stock face image i of a list is solid RGB(i, 99, 200).
COLORREF StockColour(int i) { return RGB(i, 99, 200); }

// Starts by emptying the list, which is static and may still hold images. The images form three
// runs of kFaceCount, one per state, and the image number is the red value, so a drawn pixel names
// its image.
void FillStockList(CImageList& list, int size) {
  list.DeleteImageList();
  list.Create(size, size, ILC_COLOR32, 252, 0);
  for (int i = 0; i < 3 * CIMLogoRes::kFaceCount; ++i) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(i, 99, 200));
    CBitmap bitmap;
    bitmap.Attach(plat::ui::BitmapFromImage(image));
    list.Add(&bitmap, static_cast<CBitmap*>(nullptr));
  }
}

// An off-screen surface to draw faces on.
struct Canvas {
  Canvas(int w, int h) {
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    dc.CreateCompatibleDC(nullptr);
    old = dc.SelectObject(&bitmap);
    // Covers the whole surface, so a pixel that still has this colour was not drawn on.
    dc.FillSolidRect(0, 0, w, h, kBackground);
  }
  // Puts the old bitmap back before the members are destroyed, because a bitmap must not be
  // deleted while it is selected into a context.
  ~Canvas() { dc.SelectObject(old); }
  void Save(const std::string& name) {
    static_cast<HBITMAP>(bitmap.m_hObject)->image.save(QString::fromStdString(name), "PNG");
  }
  CBitmap bitmap;
  CDC dc;
  CBitmap* old = nullptr;
};

class CustomFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // data root.
    ASSERT_FALSE(root.path().empty());
    ::setenv("TALVO_DATA_ROOT", root.path().c_str(), 1);
    FillStockList(CIMLogoRes::m_largeImageList, 32);
    FillStockList(CIMLogoRes::m_smallImageList, 16);
    folder = root / (std::to_string(kOwner) + "/visagio");
    // The folder must exist before WriteSet runs: bmptest::WriteFile makes no folders and reports
    // no failure.
    std::filesystem::create_directories(folder);
  }
  // The image lists and the environment variable belong to the whole process, so they are cleared
  // for the tests that follow.
  void TearDown() override {
    CIMLogoRes::m_largeImageList.DeleteImageList();
    CIMLogoRes::m_smallImageList.DeleteImageList();
    ::unsetenv("TALVO_DATA_ROOT");
  }
  std::string File(const std::string& stem, const char* suffix) const { return folder + "/" + stem + suffix; }
  void WriteSet(const std::string& stem, uint32_t small, uint32_t smallGrey, uint32_t big, uint32_t bigGrey) {
    // The small picture has a marker pixel at (31, 31) so that its own size is checked.
    bmptest::WriteFile(File(stem, "S.bmp"),
                       bmptest::Bmp24(32, 32, [&](int x, int y) { return x == 31 && y == 31 ? 0xFFFF00u : small; }));
    bmptest::WriteFile(File(stem, "SG.bmp"), bmptest::Bmp24(32, 32, [&](int, int) { return smallGrey; }));
    bmptest::WriteFile(File(stem, "B.bmp"), bmptest::Bmp24(160, 120, [&](int, int) { return big; }));
    bmptest::WriteFile(File(stem, "BG.bmp"), bmptest::Bmp24(160, 120, [&](int, int) { return bigGrey; }));
  }
  // Files already missing do no harm, as the result of std::remove is ignored.
  void RemoveSet(const std::string& stem) {
    for (const char* s : {"S.bmp", "SG.bmp", "B.bmp", "BG.bmp"}) std::remove(File(stem, s).c_str());
  }
  // The two ids differ on purpose of the paths: kUin begins the file names, as in "12345_3", while
  // kOwner names the folder "100".
  CCustomFace MakeFace() {
    CCustomFace face;
    face.SetUin(kUin);
    face.SetCustomDir(kOwner);
    return face;
  }
  // Draws on a fresh canvas each time, so earlier drawings cannot show through. The default point
  // (5, 5) lies inside both the 32-pixel large face and the 16-pixel small one.
  COLORREF DrawnAt(CCustomFace& face, bool large, unsigned long state, unsigned char stock, int x = 5, int y = 5) {
    Canvas canvas(40, 40);
    POINT at{0, 0};
    face.Draw(&canvas.dc, large, at, state, stock);
    return canvas.dc.GetPixel(x, y);
  }

  ScratchDir root;
  std::string folder;
};

TEST_F(CustomFaceTest, FacePathsLieInTheOwnersVisagioFolder) {
  CCustomFace face = MakeFace();
  // MakeFace has set the folder already; setting it again must replace the path and not lengthen
  // it.
  face.SetCustomDir(kOwner);
  EXPECT_EQ(face.GetCustomDir(), root.path() + "\\100\\");
  EXPECT_EQ(face.GetCustomFaceFileName(), "");
  ASSERT_EQ(face.UpdateCustomFace(Customface::Make(true, 3)), CCustomFace::kFaceMissing);
  EXPECT_EQ(face.GetCustomFaceFileName(), "12345_3");
  // The doubled separators around "visagio" are part of the expected text, so the comparison fails
  // if the path is joined in another way.
  EXPECT_EQ(face.FacePath("S.bmp"), root.path() + "\\100\\\\visagio\\\\12345_3S.bmp");
}

// One face goes through all the steps, and each step builds on the pictures and the version left
// by the one before, so their order matters.
TEST_F(CustomFaceTest, UpdateCustomFaceFollowsTheVersions) {
  CCustomFace face = MakeFace();
  const unsigned char stock = 7;
  // Value 0: the stock face.
  EXPECT_EQ(face.UpdateCustomFace(Customface(0)), CCustomFace::kFaceReady);
  EXPECT_EQ(face.GetCustomFaceFileName(), "");
  EXPECT_FALSE(face.IsCustomVisagio());
  EXPECT_EQ(face.GetCustoLargeBitMap(), nullptr);
  // Stock face 7 is image 7, 91 or 175 for the states 0, 1 and 2, in the large and the small list
  // alike.
  for (unsigned long state : {0ul, 1ul, 2ul}) {
    EXPECT_EQ(DrawnAt(face, true, state, stock), StockColour(stock + state * 84)) << state;
    EXPECT_EQ(DrawnAt(face, false, state, stock), StockColour(stock + state * 84)) << state;
  }

  // Version 3 with its four files.
  WriteSet("12345_3", kSmallColour, kSmallGrey, kBigColour, kBigGrey);
  EXPECT_EQ(face.UpdateCustomFace(Customface::Make(true, 3)), CCustomFace::kFaceReady);
  EXPECT_EQ(face.GetCustomFaceFileName(), "12345_3");
  EXPECT_TRUE(face.IsVisagioExist());
  EXPECT_NE(face.GetCustoLargeBitMap(), nullptr);
  EXPECT_EQ(DrawnAt(face, true, 0, stock), Ref(kSmallColour));

  // The same value again does not read the files.
  RemoveSet("12345_3");
  EXPECT_EQ(face.UpdateCustomFace(Customface::Make(true, 3)), CCustomFace::kFaceReady);
  EXPECT_TRUE(face.IsVisagioExist());

  // Version 4 without files: to be downloaded, version 3 is still shown.
  EXPECT_EQ(face.UpdateCustomFace(Customface::Make(true, 4)), CCustomFace::kFaceMissing);
  // The file name moves to the requested version at once, while the pictures shown remain those of
  // version 3.
  EXPECT_EQ(face.GetCustomFaceFileName(), "12345_4");
  EXPECT_EQ(DrawnAt(face, true, 0, stock), Ref(kSmallColour));
  // Three of the four files are not enough.
  WriteSet("12345_4", kVersion4Colour, kSmallGrey, kBigColour, kBigGrey);
  std::remove(File("12345_4", "BG.bmp").c_str());
  // Asking for version 4 again does look at the files, unlike the repeated request for version 3,
  // because version 4 has not become ready yet.
  EXPECT_EQ(face.UpdateCustomFace(Customface::Make(true, 4)), CCustomFace::kFaceMissing);
  EXPECT_EQ(DrawnAt(face, true, 0, stock), Ref(kSmallColour));

  // Version 4 once its files are there.
  WriteSet("12345_4", kVersion4Colour, kSmallGrey, kBigColour, kBigGrey);
  EXPECT_EQ(face.UpdateCustomFace(Customface::Make(true, 4)), CCustomFace::kFaceReady);
  EXPECT_EQ(DrawnAt(face, true, 0, stock), Ref(kVersion4Colour));

  // Back to a stock face: the pictures go.
  EXPECT_EQ(face.UpdateCustomFace(Customface(0)), CCustomFace::kFaceReady);
  // State 1 tells the two cases apart: a version 4 picture left behind would show kSmallGrey, the
  // stock face shows image 7 + 84 = 91.
  EXPECT_EQ(DrawnAt(face, true, 1, stock), StockColour(stock + 84));
}

TEST_F(CustomFaceTest, DrawsEachStateAndTheBackgroundPicture) {
  WriteSet("12345_3", kSmallColour, kSmallGrey, kBigColour, kBigGrey);
  CCustomFace face = MakeFace();
  ASSERT_EQ(face.UpdateCustomFace(Customface::Make(true, 3)), CCustomFace::kFaceReady);

  // Wide enough for all six drawings to lie apart, so each probe below tests just one of them.
  Canvas canvas(260, 130);
  POINT at{0, 0};
  face.Draw(&canvas.dc, true, at, 0, 1);
  at = {40, 0};
  face.Draw(&canvas.dc, false, at, 0, 1);
  at = {60, 0};
  face.Draw(&canvas.dc, true, at, 1, 1);
  at = {100, 0};
  face.Draw(&canvas.dc, true, at, 2, 1);
  // 80 x 60 halves the 160 x 120 picture. The grey rectangle below is 160 x 90, so there the
  // height alone is squeezed.
  CRect back(0, 40, 80, 100);
  face.DrawCustomBackLog(&canvas.dc, back, 0);
  CRect backGrey(90, 40, 250, 130);
  face.DrawCustomBackLog(&canvas.dc, backGrey, 1);
  face.Draw(nullptr, true, at, 0, 1);  // no context: nothing happens
  canvas.Save("visagio_custom_face.png");

  CDC& dc = canvas.dc;
  // Right and bottom edges are exclusive: the small face at x = 40 covers 40 to 55, so 56 is
  // background. In state 2 the marker pixel appears at 100 + 31 = 131, which shows the picture at
  // its own size. In state 1 the same corner, 60 + 31 = 91, is grey, since the grey file has no
  // marker.
  struct Probe {
    int x, y;
    COLORREF expected;
  } const probes[] = {
      {5, 5, Ref(kSmallColour)},    {31, 31, RGB(255, 255, 0)},   {32, 5, kBackground},     // state 0, own size
      {45, 5, Ref(kSmallColour)},   {56, 5, kBackground},         {45, 17, kBackground},    // its 16 x 16 copy
      {70, 10, Ref(kSmallGrey)},    {91, 31, Ref(kSmallGrey)},                              // state 1
      {110, 10, Ref(kSmallColour)}, {131, 31, RGB(255, 255, 0)},                             // state 2
      {1, 41, Ref(kBigColour)},     {79, 99, Ref(kBigColour)},    {81, 50, kBackground},    // B stretched
      {40, 101, kBackground},       {95, 45, Ref(kBigGrey)},      {249, 129, Ref(kBigGrey)},  // BG
  };
  for (const Probe& p : probes) EXPECT_EQ(dc.GetPixel(p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST_F(CustomFaceTest, StockFaceDrawsNoBackgroundPicture) {
  CCustomFace face = MakeFace();
  ASSERT_EQ(face.UpdateCustomFace(Customface(0)), CCustomFace::kFaceReady);
  Canvas canvas(100, 100);
  CRect rect(0, 0, 100, 100);
  face.DrawCustomBackLog(&canvas.dc, rect, 0);
  // A custom version whose files are missing draws none either.
  face.UpdateCustomFace(Customface::Make(true, 9));
  face.DrawCustomBackLog(&canvas.dc, rect, 0);
  // Both calls drew on the same canvas, so background at these points shows that neither left a
  // picture.
  for (int xy : {0, 50, 99}) EXPECT_EQ(canvas.dc.GetPixel(xy, xy), kBackground);
}

TEST_F(CustomFaceTest, CopiesOwnTheirPictures) {
  WriteSet("12345_3", kSmallColour, kSmallGrey, kBigColour, kBigGrey);
  // Held by pointer so that the original can be destroyed while its copies live on.
  auto original = std::make_unique<CCustomFace>(MakeFace());
  ASSERT_EQ(original->UpdateCustomFace(Customface::Make(true, 3)), CCustomFace::kFaceReady);
  CCustomFace copy(*original);
  CCustomFace assigned = MakeFace();
  assigned = *original;
  assigned = assigned;  // self-assignment keeps the pictures
  // Different handles show that the copy made its own bitmap. Once the original is gone, a shared
  // one would no longer be valid in the drawings below.
  EXPECT_NE(copy.GetCustoLargeBitMap(), original->GetCustoLargeBitMap());
  original.reset();
  for (CCustomFace* face : {&copy, &assigned}) {
    EXPECT_TRUE(face->IsVisagioExist());
    EXPECT_EQ(face->GetCustomFaceFileName(), "12345_3");
    EXPECT_EQ(DrawnAt(*face, true, 1, 1), Ref(kSmallGrey));
    EXPECT_EQ(DrawnAt(*face, false, 0, 1), Ref(kSmallColour));
  }
}

TEST_F(CustomFaceTest, GreyBigPictureIsFreedWhenTheNormalOneFailedToLoad) {
  WriteSet("12345_3", kSmallColour, kSmallGrey, kBigColour, kBigGrey);
  // The text has the bitmap signature but is only 13 bytes long, shorter than the headers, so it
  // cannot be decoded.
  bmptest::WriteFile(File("12345_3", "B.bmp"), std::string("BM but broken"));
  CCustomFace face = MakeFace();
  // The face still counts as ready: all four files are present, and a picture that fails to load
  // does not change the result.
  EXPECT_EQ(face.UpdateCustomFace(Customface::Make(true, 3)), CCustomFace::kFaceReady);
  {
    // Looked at through a copy, so that drawing leaves no reference to the
    // original's pictures behind.
    CCustomFace probe(face);
    Canvas canvas(60, 60);
    CRect grey(0, 0, 60, 60);
    // The last argument 1 picks the grey big picture, which must have loaded although the normal
    // one did not.
    probe.DrawCustomBackLog(&canvas.dc, grey, 1);
    EXPECT_EQ(canvas.dc.GetPixel(30, 30), Ref(kBigGrey));
  }
  face.DestroyImage();
  EXPECT_FALSE(face.IsVisagioExist());
  // The leak checker of the sanitizer build sees anything left behind.
}

}  // namespace
