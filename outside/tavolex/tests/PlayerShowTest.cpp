// The player's figure drawn from its three pictures, and the link label.
#include "include/tavolex/PlayerShow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <vector>

#include "include/tavolex/HyperLinkStatic.h"
#include "platform/sys/Path.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kWhite = 0xFFFFFFFF;

// A record (memory form) wearing background `bk`, clothes `cloth`, front `fr`.
std::vector<uint8_t> Record(uint32_t bk, uint32_t cloth, uint32_t fr) {
  std::vector<uint8_t> r(107, 0);
  const uint32_t v[3] = {bk, cloth, fr};
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 4; ++b) r[tavolex::kPlayerShowOffset + 4 * i + b] = static_cast<uint8_t>(v[i] >> (8 * b));
  return r;
}

// The layout scratch: a data root and a program folder of their own.
class PlayerShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(program.isValid());
    plat::SetDataRoot(data.path().toStdString());
    plat::SetProgramFolder(program.path().toStdString());
  }
  void TearDown() override {
    plat::SetDataRoot("");
    plat::SetProgramFolder("");
  }
  // Writes `image` as `relative` under `dir`.
  static void Put(const QTemporaryDir& dir, const QString& relative, const QImage& image) {
    const QString path = dir.path() + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(image.save(path, "PNG"));
  }
  static QImage Filled(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
  }
  // Draws the record into (4, 4, 12, 12) of a white 16 x 16 picture.
  static QImage Draw(CPlayerShow& show, const std::vector<uint8_t>& record, BOOL* drawn = nullptr) {
    plat::ui::CImageDC dc(16, 16, RGB(255, 255, 255));
    const BOOL ok = show.DrawPlayerShow(&dc, CRect(4, 4, 12, 12), record.data());
    if (drawn) *drawn = ok;
    return dc.Image();
  }
  QTemporaryDir data;
  QTemporaryDir program;
};

}  // namespace

TEST_F(PlayerShowTest, TheThreeLayersLieOverEachOtherBackgroundFirst) {
  Put(data, "Share/image/Show/Bk/5.png", Filled(8, 8, kRed));
  // Clothes: the right half green, the left half see-through.
  QImage cloth = Filled(8, 8, 0x00000000);
  for (int y = 0; y < 8; ++y)
    for (int x = 4; x < 8; ++x) cloth.setPixel(x, y, kGreen);
  Put(data, "Share/image/Show/Cloth/6.png", cloth);
  // Front: the bottom row blue.
  QImage front = Filled(8, 8, 0x00000000);
  for (int x = 0; x < 8; ++x) front.setPixel(x, 7, kBlue);
  Put(data, "Share/image/Show/Fr/7.png", front);

  CPlayerShow show;
  show.Initialize();
  const auto record = Record(5, 6, 7);
  EXPECT_TRUE(show.LoadPlayerShow(record.data()));
  BOOL drawn = FALSE;
  const QImage img = Draw(show, record, &drawn);
  EXPECT_TRUE(drawn);
  EXPECT_EQ(img.pixel(5, 5), kRed);
  EXPECT_EQ(img.pixel(10, 5), kGreen);
  EXPECT_EQ(img.pixel(5, 11), kBlue);
  EXPECT_EQ(img.pixel(10, 11), kBlue);
  EXPECT_EQ(img.pixel(2, 2), kWhite);  // outside the rectangle
  EXPECT_EQ(img.pixel(13, 13), kWhite);
}

TEST_F(PlayerShowTest, PicturesAreLookedForUnderTheDataRootThenInTheProgramFolder) {
  Put(program, "Share/image/Show/Bk/3.png", Filled(4, 4, kBlue));
  CPlayerShow show;
  EXPECT_EQ(Draw(show, Record(3, 0, 0)).pixel(8, 8), kBlue);
  // One in the data root as well: it wins, once the kept pictures are dropped.
  Put(data, "Share/image/Show/Bk/3.png", Filled(4, 4, kRed));
  EXPECT_EQ(Draw(show, Record(3, 0, 0)).pixel(8, 8), kBlue);
  show.Initialize();
  EXPECT_EQ(Draw(show, Record(3, 0, 0)).pixel(8, 8), kRed);
}

TEST_F(PlayerShowTest, AMissingPictureDrawsNothingAndIsFoundOnceItArrives) {
  CPlayerShow show;
  const auto record = Record(9, 9, 9);
  EXPECT_FALSE(show.LoadPlayerShow(record.data()));
  EXPECT_FALSE(show.LoadPlayerShow(nullptr));
  BOOL drawn = TRUE;
  EXPECT_EQ(Draw(show, record, &drawn).pixel(8, 8), kWhite);
  EXPECT_FALSE(drawn);
  // The updater puts it in place: the next draw finds it.
  Put(data, "Share/image/Show/Fr/9.png", Filled(4, 4, kGreen));
  EXPECT_EQ(Draw(show, record, &drawn).pixel(8, 8), kGreen);
  EXPECT_TRUE(drawn);
}

TEST_F(PlayerShowTest, ClipStyleOneKeepsTheProportionsInsideTheRectangle) {
  // 16 x 8: left half red, right half blue.
  QImage wide = Filled(16, 8, kRed);
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x) wide.setPixel(x, y, kBlue);
  Put(data, "Share/image/Show/Bk/1.png", wide);
  CPlayerShow show;
  const auto record = Record(1, 0, 0);
  // Stretched: the rectangle's left half red, right half blue.
  show.SetClipRect(0);
  QImage img = Draw(show, record);
  EXPECT_EQ(img.pixel(5, 8), kRed);
  EXPECT_EQ(img.pixel(10, 8), kBlue);
  // Proportions kept (8 high makes it 16 wide, centred): only the middle
  // shows, and nothing is drawn outside the rectangle.
  show.SetClipRect(1);
  EXPECT_EQ(show.GetClipRect(), 1);
  img = Draw(show, record);
  EXPECT_EQ(img.pixel(4, 8), kRed);
  EXPECT_EQ(img.pixel(11, 8), kBlue);
  EXPECT_EQ(img.pixel(2, 8), kWhite);
  EXPECT_EQ(img.pixel(13, 8), kWhite);
}

TEST(PlayerShowNames, TheRecordsNumbersNameThePictures) {
  const auto record = Record(5, 0x01020304, 77);
  const tavolex::PlayerShowNumbers n = tavolex::PlayerShowNumbersOf(record.data());
  EXPECT_EQ(n.background, 5u);
  EXPECT_EQ(n.cloth, 0x01020304u);
  EXPECT_EQ(n.front, 77u);
  EXPECT_EQ(tavolex::PlayerShowPicturePath("Bk", 5), "Share/image/Show/Bk/5.png");
  EXPECT_EQ(tavolex::PlayerShowPicturePath("Cloth", 12), "Share/image/Show/Cloth/12.png");
}

// ---- the link label ----

namespace {

// A dark window that records the link clicks it is sent. Like a frame that
// drags, it takes the mouse on a press that reaches it.
class LinkParent : public CWnd {
 public:
  std::vector<WPARAM> clicks;
  int presses = 0;
  LinkParent() {
    OnMessage(WM_HALL_LINKCLICK, [this](WPARAM w, LPARAM) -> LRESULT {
      clicks.push_back(w);
      return 0;
    });
  }
  void OnLButtonDown(UINT, CPoint) override {
    ++presses;
    SetCapture();
  }
  void OnLButtonUp(UINT, CPoint) override {
    if (GetCapture() == this) ::ReleaseCapture();
  }
  BOOL OnEraseBkgnd(CDC* pDC) override {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(0, 0, 80));
    return TRUE;
  }
};

int CountNear(const QImage& img, const QRect& r, QRgb colour) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      const QColor want(colour);
      n += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 60;
    }
  return n;
}

}  // namespace

TEST(HyperLinkStatic, AClickSendsItsIdToTheParentWhenChildNotificationIsOn) {
  LinkParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "links", WS_OVERLAPPED, CRect(0, 0, 200, 80), nullptr, 0));
  CHyperLinkStatic quiet;
  CHyperLinkStatic firing;
  ASSERT_TRUE(quiet.Create(nullptr, "MMMM", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 10, 90, 30), &parent, 1062));
  ASSERT_TRUE(firing.Create(nullptr, "MMMM", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 40, 90, 60), &parent, 1063));
  firing.SetFireChild(1);
  EXPECT_TRUE(firing.GetFireChild());
  firing.SetLinkColor(RGB(255, 255, 255));
  quiet.SetLinkColor(RGB(255, 255, 255));
  parent.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.GetWidget()));

  EXPECT_EQ(plat::ui::UserClickItem(&parent, 1062), "");
  EXPECT_TRUE(parent.clicks.empty());
  EXPECT_TRUE(quiet.IsVisited());
  EXPECT_EQ(plat::ui::UserClickItem(&parent, 1063), "");
  ASSERT_EQ(parent.clicks.size(), 1u);
  EXPECT_EQ(parent.clicks[0], 1063u);
  EXPECT_EQ(parent.presses, 0) << "the link keeps its press";
  // A press dragged off the link before its release is no click.
  EXPECT_EQ(plat::ui::UserDrag(&firing, 5, 5, 120, 5), "");
  EXPECT_EQ(parent.clicks.size(), 1u);
  EXPECT_EQ(plat::ui::UserClick(&firing, 5, 5), "");
  EXPECT_EQ(parent.clicks.size(), 2u);

  // White text over the dark window, nothing of the label's own background.
  const QImage img = plat::ui::RenderToImage(&parent);
  EXPECT_GT(CountNear(img, QRect(10, 40, 80, 20), kWhite), 10);
  EXPECT_GT(CountNear(img, QRect(10, 40, 80, 20), 0xFF000050), 800);
  parent.DestroyWindow();
}

TEST(HyperLinkStatic, HoverAndVisitedColoursFollowTheLinkColourUntilSet) {
  LinkParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "links", WS_OVERLAPPED, CRect(0, 0, 200, 80), nullptr, 0));
  CHyperLinkStatic link;
  ASSERT_TRUE(link.Create(nullptr, "MMMM", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 10, 90, 30), &parent, 1064));
  link.SetLinkColor(RGB(255, 255, 255));
  parent.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.GetWidget()));
  EXPECT_EQ(plat::ui::UserMove(&link, 5, 5), "");
  ASSERT_TRUE(WaitFor([&] { return link.IsHover(); }));
  EXPECT_EQ(link.CurrentColor(), RGB(255, 255, 255));
  link.SetHoverColor(RGB(255, 0, 0));
  EXPECT_EQ(link.CurrentColor(), RGB(255, 0, 0));
  EXPECT_EQ(plat::ui::UserMove(&parent, 150, 60), "");
  ASSERT_TRUE(WaitFor([&] { return !link.IsHover(); }));
  EXPECT_EQ(link.CurrentColor(), RGB(255, 255, 255));
  parent.DestroyWindow();
}
