// The preview's video panel: its layout, the level meter and the two ways the
// device library's level message reaches it, the camera's frames from a
// running device manager (the pattern camera), the skin part read again with
// message 1025 (a test skin whose background covers the window), the button
// pressed and released by a person, the placeholder pictures of the data
// folder, and the skin-region helper that the plug-in object lets go.
#include "plugins/mediaplayer/IpVideoShow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/avdevices/tests/VideoFixture.h"
#include "platform/media/Camera.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/mediaplayer/CinemonPlugin.h"
#include "plugins/mediaplayer/SkinRegionHelper.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"

// Rectangles print as their edges in failures.
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using Cinemon::CIpVideoShow;
using testing_support::WaitFor;

// The panel's size (the fixture's kW and kH are the camera's).
constexpr int kPanelW = 172, kPanelH = 184;

QRgb Rgb(QRgb pixel) { return pixel & 0xFFFFFFu; }
// A COLORREF (0x00BBGGRR) as the render's pixel (0xRRGGBB).
QRgb FromColorRef(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu; }

void ExpectNear(QRgb got, QRgb want, int tolerance) {
  EXPECT_NEAR(qRed(got), qRed(want), tolerance) << std::hex << got << " vs " << want;
  EXPECT_NEAR(qGreen(got), qGreen(want), tolerance) << std::hex << got << " vs " << want;
  EXPECT_NEAR(qBlue(got), qBlue(want), tolerance) << std::hex << got << " vs " << want;
}

// The colours of the test image list's nine 16 x 16 images.
QRgb ImageColour(int i) { return qRgb(0x20 + i * 0x18, 0xE0 - i * 0x14, (i % 2) ? 0xD0 : 0x30) & 0xFFFFFFu; }

void SavePng(const QImage& image, const char* name) {
  ASSERT_TRUE(QDir().mkpath(CINEMON_PNG_DIR));
  EXPECT_TRUE(image.save(QString(CINEMON_PNG_DIR) + "/" + name));
}

class VideoShowWorld : public video_test::VideoFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    dir = scratch.path().toStdString();
    plat::SetRegistryRoot(dir + "/reg");
    VideoFixture::SetUp();
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Cam"}});
    // The program folder holds the data pictures.
    host.SetRootDir(plat::ProgramFolder() + "/");
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 240, 220), nullptr, 0));
    std::vector<uint32_t> strip(16 * 9 * 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16 * 9; ++x) strip[y * 16 * 9 + x] = ImageColour(x / 16);
    ASSERT_TRUE(stripBitmap.CreateBitmap(16 * 9, 16, 1, 32, strip.data()));
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24, 9, 1));
    ASSERT_EQ(images.Add(&stripBitmap, RGB(255, 0, 255)), 0);
  }
  void TearDown() override {
    M().SetLocalVideoRcvWnd(nullptr);
    if (endpointOn) M().unRegisterAVIOCustom(1);
    show.reset();
    parent.DestroyWindow();
    VideoFixture::TearDown();
    plat::SetRegistryRoot("");
  }

  // A panel of 172 x 184 in the parent, as the control panel makes it.
  CIpVideoShow* Make(const char* part, int useSkin, int face = -1) {
    show = std::make_unique<CIpVideoShow>();
    show->SetSkin(part, useSkin);
    show->LoadDefaultPicture(face);
    show->SetImageList(&images);
    EXPECT_TRUE(show->Create(CRect(10, 10, 10 + kPanelW, 10 + kPanelH), &parent, 7140));
    show->SetInfo(1, 0, 10001, "甲", 1);
    return show.get();
  }

  // A skin with the part "TestVideo": a background as large as the window,
  // the button's two pictures and the five rectangles; "TestVideoBad" whose
  // first two rectangles cannot be read.
  void LoadTestSkin() {
    const QString folder = scratch.path() + "/Vernizos";
    ASSERT_TRUE(QDir().mkpath(folder + "/pics"));
    auto save = [&](const char* name, int w, int h, QColor colour) {
      QImage picture(w, h, QImage::Format_RGB32);
      picture.fill(colour);
      ASSERT_TRUE(picture.save(folder + "/pics/" + name));
    };
    save("back.png", kPanelW, kPanelH, kSkinBack);
    save("small.png", 16, 16, QColor(0, 0, 0));
    save("normal.png", 16, 16, kSkinNormal);
    save("pressed.png", 16, 16, kSkinPressed);
    std::ofstream(folder.toStdString() + "/im.smf", std::ios::binary)
        << "vernizo-skin 1\n"
           "[TestVideo]\n"
           "image b1 pics/back.png\n"
           "image b10 pics/normal.png\n"
           "image b11 pics/pressed.png\n"
           "text w1 10,30,160,140\n"
           "text w2 10,150,160,158\n"
           "text w3 4,4,100,20\n"
           "text w4 140,160,156,176\n"
           "text w5 0,158,172,184\n"
           "[TestVideoBad]\n"
           "image b1 pics/back.png\n"
           "text w1 1,2,3\n"
           "text w2 a,b,c,d\n"
           "text w3 4,4,100,20\n"
           "text w4 140,160,156,176\n"
           "text w5 0,158,172,184\n"
           "[SkinVideo]\n"
           "image b1 pics/small.png\n";
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((dir + "/Vernizos/im.smf").c_str()), 0);
  }

  QImage Render() {
    show->Invalidate(TRUE);
    return plat::ui::RenderToImage(show.get());
  }

  // Segments are (meter width - 2) / 22 pixels apart: 7 on a meter of 162.
  int SegmentStep() const { return (show->GetLevelRect().Width() - 2) / 22; }
  QPoint SegmentCentre(int i) const {
    const CRect m = show->GetLevelRect();
    return QPoint(m.left + 1 + i * SegmentStep() + SegmentStep() / 2, (m.top + m.bottom) / 2);
  }
  // How many segments are filled, checking that the rest are white and that
  // each is outlined.
  int FilledSegments(const QImage& shot) {
    int filled = 0;
    for (int i = 0; i < 22; ++i) {
      const QPoint c = SegmentCentre(i);
      const QRgb inside = Rgb(shot.pixel(c));
      if (inside == FromColorRef(CIpVideoShow::kLevelOn)) {
        EXPECT_EQ(filled, i) << "segment " << i << " filled after an empty one";
        ++filled;
      } else {
        EXPECT_EQ(inside, 0xFFFFFFu) << "segment " << i;
      }
      EXPECT_EQ(Rgb(shot.pixel(show->GetLevelRect().left + 1 + i * SegmentStep(), c.y())),
                FromColorRef(CIpVideoShow::kLevelOutline))
          << "outline of segment " << i;
    }
    return filled;
  }

  const QColor kSkinBack{20, 60, 40};
  const QColor kSkinNormal{250, 200, 0};
  const QColor kSkinPressed{200, 0, 200};

  QTemporaryDir scratch;
  std::string dir;
  RecordingHost host;
  CWnd parent;
  CBitmap stripBitmap;
  CImageList images;
  std::unique_ptr<CIpVideoShow> show;
  video_test::VideoEndpoint endpoint{1};
  bool endpointOn = false;
};

TEST_F(VideoShowWorld, ThePartsLieWhereThePanelExpectsThem) {
  CIpVideoShow* s = Make("", 0);
  CRect client;
  s->GetClientRect(&client);
  ASSERT_EQ(client, CRect(0, 0, kPanelW, kPanelH));
  EXPECT_EQ(s->GetCaptionRect(), CRect(5, 2, 90, 22));
  EXPECT_EQ(s->GetVideoRect(), CRect(5, 24, 167, 146));
  EXPECT_EQ(s->GetLevelRect(), CRect(5, 148, 167, 158));
  EXPECT_EQ(s->GetButtonRect(), CRect(144, 164, 160, 180));
  EXPECT_EQ(s->GetToolbarRect(), CRect(2, 162, 170, 182));
  EXPECT_TRUE(s->IsWindowVisible());
  EXPECT_EQ(s->GetDlgCtrlID(), 7140);
  // The window's region is its client rectangle.
  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(s->GetWindowRgn(static_cast<HRGN>(region.GetSafeHandle())), 0);
  EXPECT_TRUE(CSkinRegionHelper::Exists());

  // What a person sees in plain drawing: the grey background, the framed
  // caption with its text, the button's and the tool bar's images.
  const QImage shot = Render();
  SavePng(shot, "videoshow-plain.png");
  ASSERT_EQ(shot.size(), QSize(kPanelW, kPanelH));
  EXPECT_EQ(Rgb(shot.pixel(100, 10)), 0xC0C0C0u);
  EXPECT_EQ(Rgb(shot.pixel(5, 12)), 0x808080u);  // caption frame
  int text = 0;
  for (int y = 3; y < 21; ++y)
    for (int x = 6; x < 89; ++x) {
      const QRgb p = shot.pixel(x, y);
      text += qRed(p) > 0xE8 && qGreen(p) > 0xE8 && qBlue(p) > 0xE8;
    }
  EXPECT_GT(text, 5) << "the caption's white text";
  EXPECT_EQ(Rgb(shot.pixel(154, 174)), ImageColour(0));  // the button's normal image
  // Tool bar: images 3, 5 (state 1), 6 and 8.
  const int tools[] = {3, 5, 6, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Rgb(shot.pixel(4 + i * 20 + 8, 172)), ImageColour(tools[i])) << i;
  // Without a frame the video area is background.
  EXPECT_EQ(Rgb(shot.pixel(86, 85)), 0xC0C0C0u);

  // Narrower than the video area: it starts left of the window.
  s->MoveWindow(10, 10, 150, kPanelH);
  EXPECT_EQ(s->GetVideoRect(), CRect(-6, 24, 156, 146));
  EXPECT_EQ(s->GetLevelRect(), CRect(-6, 148, 156, 158));
  EXPECT_EQ(s->GetButtonRect(), CRect(122, 164, 138, 180));
}

TEST_F(VideoShowWorld, TheMeterFillsOneSegmentPerFullPartOfTwentyTwo) {
  CIpVideoShow* s = Make("", 0);
  const struct {
    int percent;
    int segments;
  } cases[] = {{100, 22}, {5, 1}, {4, 0}, {50, 11}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    s->DrawLevel(c.percent);
    const QImage shot = plat::ui::RenderToImage(s);
    if (c.percent == 50) SavePng(shot, "videoshow-level50.png");
    EXPECT_EQ(FilledSegments(shot), c.segments);
    // One pixel stays free between two segments.
    EXPECT_EQ(Rgb(shot.pixel(s->GetLevelRect().left + 7, SegmentCentre(0).y())), 0xC0C0C0u);
  }
}

TEST_F(VideoShowWorld, TheLevelMessageCarriesThePeakWhoeverSendsIt) {
  CIpVideoShow* s = Make("", 0);
  int notADevice = 12345;
  // The peak of half scale, with a sender that is no device at all: only
  // wParam is read.
  EXPECT_EQ(s->SendMessage(WM_AVIO_AUDIO, 16384, reinterpret_cast<LPARAM>(&notADevice)), 0);
  EXPECT_EQ(s->GetLevel(), 50);
  EXPECT_EQ(FilledSegments(plat::ui::RenderToImage(s)), 11);
  // No sender: nothing happens.
  EXPECT_EQ(s->SendMessage(WM_AVIO_AUDIO, 32767, 0), 0);
  EXPECT_EQ(s->GetLevel(), 50);
  EXPECT_EQ(FilledSegments(plat::ui::RenderToImage(s)), 11);
  // The preview's endpoint with silence.
  EXPECT_EQ(s->SendMessage(WM_AVIO_AUDIO, 0, reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(&endpoint))), 0);
  EXPECT_EQ(s->GetLevel(), 0);
  EXPECT_EQ(FilledSegments(plat::ui::RenderToImage(s)), 0);
  // Full scale and beyond.
  s->SendMessage(WM_AVIO_AUDIO, 40000, reinterpret_cast<LPARAM>(&notADevice));
  EXPECT_EQ(s->GetLevel(), 100);
  // A hidden meter takes no levels.
  s->m_bShowLevel = 0;
  s->SendMessage(WM_AVIO_AUDIO, 0, reinterpret_cast<LPARAM>(&notADevice));
  EXPECT_EQ(s->GetLevel(), 100);
}

// The pattern's bars, left to right.
const QRgb kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

TEST_F(VideoShowWorld, TheRunningCameraShowsInTheVideoArea) {
  CIpVideoShow* s = Make("", 0);
  // Nothing to show: no sender, or an endpoint that has decoded nothing.
  EXPECT_EQ(s->SendMessage(WM_AVIO_VIDEO, 0, 0), 0);
  EXPECT_EQ(s->SendMessage(WM_AVIO_VIDEO, 1, reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(&endpoint))), 0);
  EXPECT_FALSE(s->HasFrame());
  // A hidden panel is shown by the first frame.
  s->ShowWindow(SW_HIDE);
  M().SetLocalVideoRcvWnd(s->GetSafeHwnd());
  M().RegisterAVIOCustom(1, &endpoint, 9, 1, 1);
  endpointOn = true;
  ASSERT_TRUE(WaitFor([&] { return s->HasFrame(); }, 20000));
  EXPECT_TRUE(s->IsWindowVisible());
  M().SetLocalVideoRcvWnd(nullptr);
  const QImage shot = Render();
  SavePng(shot, "videoshow-camera.png");
  const CRect v = s->GetVideoRect();
  const double bar = v.Width() / 8.0;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(Rgb(shot.pixel(v.left + static_cast<int>(bar * i + bar / 2), v.top + 80)), kBars[i], 24);
  }
  // Around it the panel is as before.
  EXPECT_EQ(Rgb(shot.pixel(100, 10)), 0xC0C0C0u);
}

TEST_F(VideoShowWorld, AnUnknownPartDrawsPlainlyAndKeepsTheRectangles) {
  LoadTestSkin();
  CIpVideoShow* s = Make("NoSuchPart", 1);
  const CRect video = s->GetVideoRect(), level = s->GetLevelRect(), caption = s->GetCaptionRect();
  EXPECT_EQ(s->SendMessage(Cinemon::WM_VIDEOSHOW_RELOADSKIN, 0, 0), 0);
  EXPECT_EQ(s->GetUseSkin(), 0);
  EXPECT_FALSE(s->PaintsWithSkin());
  EXPECT_EQ(s->GetVideoRect(), video);
  EXPECT_EQ(s->GetLevelRect(), level);
  EXPECT_EQ(s->GetCaptionRect(), caption);
  EXPECT_EQ(Rgb(Render().pixel(100, 10)), 0xC0C0C0u);

  // The default skin's part is the room slots' strip of glyphs: found, but
  // too small to cover the window, so the drawing stays plain.
  CIpVideoShow* d = Make("SkinVideo", 1);
  d->SendMessage(Cinemon::WM_VIDEOSHOW_RELOADSKIN, 0, 0);
  EXPECT_EQ(d->GetUseSkin(), 1);
  EXPECT_FALSE(d->PaintsWithSkin());
  EXPECT_EQ(Rgb(Render().pixel(100, 10)), 0xC0C0C0u);
}

TEST_F(VideoShowWorld, TheSkinPartGivesItsRectanglesAndPictures) {
  LoadTestSkin();
  CIpVideoShow* s = Make("TestVideo", 1, -1);
  EXPECT_TRUE(VernizoIsWindowSkinned(s->GetSafeHwnd()));
  s->SendMessage(Cinemon::WM_VIDEOSHOW_RELOADSKIN, 0, 0);
  EXPECT_EQ(s->GetUseSkin(), 1);
  EXPECT_TRUE(s->PaintsWithSkin());
  EXPECT_EQ(s->GetVideoRect(), CRect(10, 30, 160, 140));
  EXPECT_EQ(s->GetLevelRect(), CRect(10, 150, 160, 158));
  EXPECT_EQ(s->GetCaptionRect(), CRect(4, 4, 100, 20));
  EXPECT_EQ(s->GetButtonRect(), CRect(140, 160, 156, 176));
  EXPECT_EQ(s->GetToolbarRect(), CRect(0, 158, 172, 184));

  // The skin's background, the default picture in the video area.
  ASSERT_NE(s->GetPicture().GetPicture(), nullptr) << s->GetPictureFile();
  QImage shot = Render();
  SavePng(shot, "videoshow-skin.png");
  ASSERT_EQ(shot.size(), QSize(kPanelW, kPanelH));
  EXPECT_EQ(Rgb(shot.pixel(2, 100)), Rgb(kSkinBack.rgb()));
  const QImage defaultPicture(QString::fromStdString(plat::ProgramFolder() + "/avchat/defpic/default.bmp"));
  ASSERT_FALSE(defaultPicture.isNull());
  const CRect v = s->GetVideoRect();
  ExpectNear(Rgb(shot.pixel(v.left + 3, v.top + 4)), Rgb(defaultPicture.pixel(3, 3)), 8);
  ExpectNear(Rgb(shot.pixel(v.right - 6, v.bottom - 6)), Rgb(defaultPicture.pixel(170, 138)), 8);

  // A stock face: picture face + 1.
  s->LoadDefaultPicture(4);
  EXPECT_EQ(s->GetPictureFile(), plat::ProgramFolder() + "/avchat\\pic\\5.bmp");
  const QImage five(QString::fromStdString(plat::ProgramFolder() + "/avchat/pic/5.bmp"));
  ASSERT_FALSE(five.isNull());
  ASSERT_NE(Rgb(five.pixel(3, 3)), Rgb(defaultPicture.pixel(3, 3)));
  shot = Render();
  ExpectNear(Rgb(shot.pixel(v.left + 3, v.top + 4)), Rgb(five.pixel(3, 3)), 8);
  // The meter over the skin.
  s->DrawLevel(100);
  EXPECT_EQ(SegmentStep(), 6);  // a meter of 150
  EXPECT_EQ(FilledSegments(Render()), 22);
  // Its end gives the window back to the skin library.
  const HWND h = s->GetSafeHwnd();
  s->DestroyWindow();
  EXPECT_FALSE(VernizoIsWindowSkinned(h));
}

TEST_F(VideoShowWorld, TheBadRectanglesOfAPartAreLeftAsTheyWere) {
  LoadTestSkin();
  CIpVideoShow* s = Make("TestVideoBad", 1);
  s->SendMessage(Cinemon::WM_VIDEOSHOW_RELOADSKIN, 0, 0);
  EXPECT_EQ(s->GetUseSkin(), 1);
  EXPECT_EQ(s->GetVideoRect(), CRect(5, 24, 167, 146));
  EXPECT_EQ(s->GetLevelRect(), CRect(5, 148, 167, 158));
  EXPECT_EQ(s->GetCaptionRect(), CRect(4, 4, 100, 20));

  const struct {
    const char* text;
    bool ok;
    CRect rect;
  } cases[] = {
      {"1,2,3,4", true, CRect(1, 2, 3, 4)},     {" -5, 6 ,7,8", true, CRect(-5, 6, 7, 8)},
      {"1,2,3", false, CRect(9, 9, 9, 9)},      {"1,2,3,4,5", false, CRect(9, 9, 9, 9)},
      {"1,2,x,4", false, CRect(9, 9, 9, 9)},    {"", false, CRect(9, 9, 9, 9)},
      {"1,2,3,4x", false, CRect(9, 9, 9, 9)},   {"1;2;3;4", false, CRect(9, 9, 9, 9)},
      {"99999999999,1,2,3", false, CRect(9, 9, 9, 9)},
  };
  for (const auto& c : cases) {
    CRect r(9, 9, 9, 9);
    EXPECT_EQ(CIpVideoShow::ParseRect(c.text, r), c.ok) << c.text;
    EXPECT_EQ(r, c.rect) << c.text;
  }
}

// Looks at the panel while the person's mouse moves with the button held.
class WatchedShow : public CIpVideoShow {
 public:
  void OnMouseMove(UINT nFlags, CPoint point) override {
    CIpVideoShow::OnMouseMove(nFlags, point);
    if (held.isNull() && IsButtonPressed()) held = plat::ui::RenderToImage(this);
  }
  QImage held;
};

TEST_F(VideoShowWorld, TheButtonReleasedOutsideShowsItsNormalPictureAgain) {
  LoadTestSkin();
  for (const bool skinned : {false, true}) {
    SCOPED_TRACE(skinned);
    auto watched = std::make_unique<WatchedShow>();
    WatchedShow* w = watched.get();
    watched->SetSkin(skinned ? "TestVideo" : "", skinned);
    watched->SetImageList(&images);
    ASSERT_TRUE(watched->Create(CRect(10, 10, 10 + kPanelW, 10 + kPanelH), &parent, 7140));
    show = std::move(watched);
    if (skinned) w->SendMessage(Cinemon::WM_VIDEOSHOW_RELOADSKIN, 0, 0);
    const CRect b = w->GetButtonRect();
    const QRgb normal = skinned ? Rgb(kSkinNormal.rgb()) : ImageColour(0);
    const QRgb pressed = skinned ? Rgb(kSkinPressed.rgb()) : ImageColour(1);
    const QPoint inButton(b.left + 8, b.top + 8);
    // Pressed on the button, dragged away and let go over the video area.
    ASSERT_EQ(plat::ui::UserDrag(w, b.left + 5, b.top + 5, 60, 80), "");
    ASSERT_FALSE(w->held.isNull()) << "the mouse moved while the button was held";
    EXPECT_EQ(Rgb(w->held.pixel(inButton)), pressed);
    EXPECT_FALSE(w->IsButtonPressed());
    EXPECT_FALSE(w->IsHover());
    EXPECT_EQ(Rgb(plat::ui::RenderToImage(w).pixel(inButton)), normal);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // Moving over it without a button held is hovering.
    ASSERT_EQ(plat::ui::UserMove(w, b.left + 3, b.top + 3), "");
    EXPECT_TRUE(w->IsHover());
  }
}

TEST(VideoShowAlone, WithoutAHostThePicturesComeFromTheCurrentFolder) {
  ASSERT_EQ(IMBase::GetIMInstance(), nullptr);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(plat::ProgramFolder().c_str()), 0);
  CIpVideoShow s;
  s.LoadDefaultPicture(-1);
  EXPECT_EQ(s.GetPictureFile(), ".\\avchat\\defpic\\default.bmp");
  EXPECT_NE(s.GetPicture().GetPicture(), nullptr);
  s.LoadDefaultPicture(83);
  EXPECT_EQ(s.GetPictureFile(), ".\\avchat\\pic\\84.bmp");
  EXPECT_NE(s.GetPicture().GetPicture(), nullptr);
  // A face without a picture leaves the placeholder empty.
  s.LoadDefaultPicture(84);
  EXPECT_EQ(s.GetPicture().GetPicture(), nullptr);
  EXPECT_EQ(::chdir(old), 0);
}

TEST(VideoShowAlone, APictureRendersUprightIntoItsRectangle) {
  CBitmap target;
  ASSERT_TRUE(target.CreateBitmap(20, 20, 1, 32, nullptr));
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap* old = dc.SelectObject(&target);
  dc.FillSolidRect(0, 0, 20, 20, RGB(1, 2, 3));
  CPicture picture;
  EXPECT_FALSE(picture.Render(&dc, 0, 0, 20, 20));
  // Red above, blue below.
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 0));
  for (int x = 0; x < 4; ++x)
    for (int y = 2; y < 4; ++y) image.setPixelColor(x, y, QColor(0, 0, 255));
  QTemporaryDir folder;
  const QString file = folder.path() + "/two.bmp";
  ASSERT_TRUE(image.save(file, "BMP"));
  ASSERT_TRUE(picture.Load(file.toLocal8Bit().constData()));
  EXPECT_TRUE(picture.Render(&dc, 2, 4, 8, 8));
  EXPECT_EQ(dc.GetPixel(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(5, 10), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(1, 5), RGB(1, 2, 3));   // left of the rectangle
  EXPECT_EQ(dc.GetPixel(5, 13), RGB(1, 2, 3));  // below it
  dc.SelectObject(old);
}

TEST(VideoShowAlone, ThePluginObjectLetsTheRegionHelperGo) {
  CSkinRegionHelper* helper = CSkinRegionHelper::GetInstance();
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(CSkinRegionHelper::GetInstance(), helper);
  HRGN region = helper->MakeWindowRegion("SkinSingle_image", CRect(0, 0, 172, 184));
  ASSERT_NE(region, nullptr);
  RECT box{};
  GetRgnBox(region, &box);
  EXPECT_EQ(CRect(box), CRect(0, 0, 172, 184));
  DeleteObject(region);
  {
    CinemonPlugin plugin;
  }
  EXPECT_FALSE(CSkinRegionHelper::Exists());
}

}  // namespace
