/*
 * Draws skin pictures, buttons, edits, scroll bars and a progress bar for real, then compares
 * single pixels with colours worked out beforehand. Drawing goes either into a memory DC or
 * through a rendered snapshot of a window. Input comes from the window driver, so hover, focus and
 * typing take the route of a person's input, and small recording classes note the paints and
 * messages that follow. Skin colours come from a skin.ini that each test needing one writes into
 * its own temporary folder before LoadSkin reads it.
 */
#include "include/tavolex/SkinDraw.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <vector>

#include "include/tavolex/GradientProcessCtrl.h"
#include "include/tavolex/HelperMisc.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kMagenta = 0xFFFF00FF;
constexpr QRgb kBlue = 0xFF0000FF;

// A 8 x 8 picture: left half magenta, right half blue.
std::string WritePicture(const QTemporaryDir& dir) {
  // BMP stores the pixels without loss, so the magenta still equals the transparent colour exactly
  // after the file is read back.
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(kBlue);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) img.setPixel(x, y, kMagenta);
  const std::string path = dir.path().toStdString() + "/mask.bmp";
  EXPECT_TRUE(img.save(QString::fromStdString(path), "BMP"));
  return path;
}

void Keep(const QImage& image, const char* name) {
  QDir().mkpath(QString::fromUtf8(KIT_ARTEFACTS) + QStringLiteral("/tavolex"));
  // Enlarged eight times without smoothing, so each pixel becomes an 8 x 8 block and a 40 x 12
  // picture is kept as 320 x 96. The result of the save is not checked: a picture that cannot be
  // written fails no test.
  image.scaled(image.size() * 8).save(QString::fromUtf8(KIT_ARTEFACTS) + QStringLiteral("/tavolex/") + QString::fromLatin1(name));
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget, which still paints itself; the filter only counts.
    return false;
  }
};

// A scroll bar skin that records what it is asked to paint, and paints the
// thumb green.
class RecordingScrollBar : public CSkinScrollBar {
 public:
  // Copies, not pointers, so the requests can still be examined once the painting is over.
  std::vector<NMCSBCUSTOMDRAW> requests;
  std::vector<HWND> windows;
  // Plain and hot thumb share one colour, so the green is found wherever the mouse happens to be.
  RecordingScrollBar() { m_clrThumb = m_clrThumbHot = RGB(0, 255, 0); }
  LRESULT OnCoolSBCustromDraw(NMHDR* hdr, CWnd* wnd) override {
    requests.push_back(*reinterpret_cast<NMCSBCUSTOMDRAW*>(hdr));
    windows.push_back(wnd ? wnd->m_hWnd : nullptr);
    return CSkinScrollBar::OnCoolSBCustromDraw(hdr, wnd);
  }
};

// Hands the custom-draw notification of its child 200001 to the scroll bar skin and returns the
// skin's result. It keeps only the pointer, so the bar must outlive the pane; the test declares
// the bar first for that.
class Pane : public CWnd {
 public:
  explicit Pane(RecordingScrollBar* bar) {
    OnNotify(200001, NM_COOLSB_CUSTOMDRAW, [this, bar](NMHDR* hdr, LRESULT* result) {
      *result = bar->OnCoolSBCustromDraw(hdr, CWnd::FromHandle(hdr->hwndFrom));
    });
  }
};

}  // namespace

TEST(SkinDraw, MaskBitmapLeavesTheTransparentColourOut) {
  QTemporaryDir dir;
  CMaskBitmap bmp;
  ASSERT_TRUE(bmp.LoadFromFile(WritePicture(dir).c_str(), RGB(255, 0, 255)));
  EXPECT_EQ(bmp.GetWidth(), 8);

  plat::ui::CImageDC masked(40, 12, RGB(255, 0, 0));
  ASSERT_TRUE(bmp.DrawTransparent(&masked, 2, 2));
  ASSERT_TRUE(bmp.Draw(&masked, 12, 2));
  // The 8 x 8 picture becomes 16 x 12: its magenta half falls on columns 22 to 29, its blue half
  // on 30 to 37.
  ASSERT_TRUE(bmp.DrawStretch(&masked, CRect(22, 0, 38, 12)));
  // Lands on the blue half of the stretched copy, in rows 2 to 9, so the pixel checked at (31, 10)
  // lies just below it.
  ASSERT_TRUE(CHelperMisc::DrawMaskBitmap(&masked, 30, 2, static_cast<HBITMAP>(bmp.GetBitmap()->GetSafeHandle()),
                                          RGB(255, 0, 255)));
  const QImage img = masked.Image();
  Keep(img, "maskbitmap.png");
  struct Case {
    int x, y;
    QRgb rgb;
  };
  // The first copy starts at (2, 2), so columns 2 to 5 are magenta in the picture and 6 to 9 blue.
  // That makes (3, 3) a masked pixel and (8, 8) a drawn one; (10, 1) lies outside both copies
  // beside it.
  const Case cases[] = {
      {3, 3, kRed},       {8, 8, kBlue},       // masked: red shows through the magenta half
      {13, 3, kMagenta},  {18, 8, kBlue},      // drawn as it is
      {23, 1, kRed},      {31, 10, kBlue},     // stretched 16 x 12, masked
      {1, 1, kRed},       {10, 1, kRed},       // untouched around them
  };
  for (const Case& c : cases) EXPECT_EQ(img.pixel(c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST(SkinDraw, MemDcCopiesItsPictureWhenDestroyed) {
  plat::ui::CImageDC target(20, 20, RGB(0, 0, 255));
  {
    // The inner block sets the moment of copying: the memory DC's destructor runs at its closing
    // brace, before the target is read again.
    CRect r(5, 5, 15, 15);
    CMemDC mem(&target, &r);
    mem.FillSolidRect(6, 6, 4, 4, RGB(255, 0, 0));  // the target's coordinates
    EXPECT_EQ(target.Image().pixel(7, 7), kBlue);   // not yet
  }
  const QImage img = target.Image();
  EXPECT_EQ(img.pixel(7, 7), kRed);
  // Inside the copied rectangle but outside the fill, so the memory DC has to start with the
  // target's picture; an empty one would wipe the blue here.
  EXPECT_EQ(img.pixel(12, 12), kBlue);  // kept from before
  EXPECT_EQ(img.pixel(2, 2), kBlue);
}

TEST(SkinDraw, HotTrackButtonFollowsTheMouse) {
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
  CHotTrackButton button;
  ASSERT_TRUE(button.Create(nullptr, "go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(20, 20, 100, 60), &frame, 7));
  frame.ShowWindow(SW_SHOW);
  QWidget* w = button.GetWidget();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetWidget()));
  // The mouse on the frame, away from the button: the window is active and
  // painted before the count starts.
  ASSERT_EQ(plat::ui::UserMove(&frame, 150, 80), "");
  PumpFor(30);
  // Installed only after the window has settled, and the count so far is taken as the base, so
  // paints from showing the window do not disturb the later comparisons.
  PaintCounter counter(w);
  PumpFor(30);
  const int before = counter.paints;
  EXPECT_FALSE(button.m_bHover);

  ASSERT_EQ(plat::ui::UserMove(&button, 10, 10), "");
  ASSERT_TRUE(WaitFor([&] { return button.m_bHover; }));
  // Equality, not "at least": entering the button must cost exactly one repaint, and leaving it
  // below one more.
  ASSERT_TRUE(WaitFor([&] { return counter.paints == before + 1; }));
  ASSERT_EQ(plat::ui::UserMove(&button, 30, 15), "");
  PumpFor(30);
  EXPECT_EQ(counter.paints, before + 1);  // no repaint while it stays over it

  ASSERT_EQ(plat::ui::UserMove(&frame, 150, 80), "");
  ASSERT_TRUE(WaitFor([&] { return !button.m_bHover; }));
  ASSERT_TRUE(WaitFor([&] { return counter.paints == before + 2; }));
  frame.DestroyWindow();
}

TEST(SkinDraw, CoolScrollBarIsPaintedThroughTheNotification) {
  RecordingScrollBar bar;
  Pane pane(&bar);
  ASSERT_TRUE(pane.CreateEx(0, nullptr, "pane", WS_OVERLAPPED, CRect(0, 0, 160, 120), nullptr, 0));
  CListBox list;
  ASSERT_TRUE(list.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(10, 10, 150, 110), &pane,
                          200001));
  // Forty lines do not fit into a list 100 pixels high, so the vertical bar has something to
  // scroll and a thumb to paint.
  for (int i = 0; i < 40; ++i) list.AddString(("line " + std::to_string(i)).c_str());
  CSkinMaker skin;
  // Constructing a CSkinMaker makes it the shared instance, which the next line goes through.
  ASSERT_EQ(CSkinMaker::m_spSkinMaker, &skin);
  ASSERT_TRUE(CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&list, nullptr));
  pane.ShowWindow(SW_SHOW);

  const QImage img = plat::ui::RenderToImage(&pane);
  Keep(img, "coolscrollbar.png");
  ASSERT_FALSE(bar.requests.empty());
  bool thumb = false;
  for (size_t i = 0; i < bar.requests.size(); ++i) {
    const NMCSBCUSTOMDRAW& r = bar.requests[i];
    EXPECT_EQ(r.hdr.code, NM_COOLSB_CUSTOMDRAW);
    EXPECT_EQ(r.hdr.idFrom, 200001u);
    EXPECT_EQ(r.hdr.hwndFrom, list.m_hWnd);
    EXPECT_EQ(bar.windows[i], list.m_hWnd);
    EXPECT_EQ(r.dwDrawStage, static_cast<DWORD>(CDDS_ITEMPREPAINT));
    EXPECT_NE(r.hdc, nullptr);
    // The parts come as separate requests, so the thumb is looked for among all of them rather
    // than at a fixed place.
    if (r.nBar == SB_VERT && r.uItem == CSB_PART_THUMB) thumb = true;
  }
  EXPECT_TRUE(thumb);
  // The thumb is green in the right-hand column of the list.
  int green = 0;
  // The list covers x 10 to 149 and y 10 to 109 of the pane; only its last 30 columns are
  // searched.
  for (int y = 10; y < 110; ++y)
    for (int x = 120; x < 150; ++x)
      if (img.pixel(x, y) == 0xFF00FF00) ++green;
  EXPECT_GT(green, 20);
  pane.DestroyWindow();
}

TEST(SkinDraw, SkinMakerReadsItsSkinIni) {
  QTemporaryDir dir;
  CSkinMaker skin;
  const std::string folder = dir.path().toStdString() + "/";
  EXPECT_FALSE(skin.LoadSkin(folder.c_str()));
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // LoadSkin opens it.
  std::ofstream(folder + "skin.ini") << "[Colors]\r\nButtonFace=1,2,3\r\nBad=1,2\r\n[ScrollBar]\r\nThumb=9,8,7\r\n";
  ASSERT_TRUE(skin.LoadSkin(folder.c_str()));
  EXPECT_EQ(skin.GetColor("ButtonFace"), RGB(1, 2, 3));
  // Two numbers make no colour, so the caller's default comes back, just as for a missing key.
  EXPECT_EQ(skin.GetColor("Bad", RGB(5, 5, 5)), RGB(5, 5, 5));
  EXPECT_EQ(skin.GetColor("Missing", RGB(4, 4, 4)), RGB(4, 4, 4));
  CSkinScrollBar bar;
  ASSERT_TRUE(bar.Initialize(folder.c_str()));
  EXPECT_EQ(bar.m_clrThumb, RGB(9, 8, 7));
}

TEST(SkinDraw, SkinButtonAndEditTakeTheSkinsColours) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  std::ofstream(folder + "skin.ini") << "[Colors]\nButtonFace=10,20,30\nButtonHot=200,100,0\nButtonBorder=0,0,0\n"
                                        "EditBorder=255,0,0\n";
  CSkinMaker skin;
  ASSERT_TRUE(skin.LoadSkin(folder.c_str()));
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
  CSkinButton button;
  ASSERT_TRUE(button.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), &frame, 1));
  CSkinEdit edit;
  ASSERT_TRUE(edit.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(100, 10, 190, 40), &frame, 2));
  frame.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetWidget()));

  QImage img = plat::ui::RenderToImage(&frame);
  // ButtonFace=10,20,30 is 0A 14 1E in hex. The same pixel is read again once the mouse is over
  // the button, when ButtonHot=200,100,0 must give C8 64 00.
  EXPECT_EQ(img.pixel(30, 30), 0xFF0A141Eu);  // the face
  EXPECT_EQ(img.pixel(10, 25), 0xFF000000u);  // the frame
  EXPECT_EQ(img.pixel(100, 25), 0xFFFF0000u);  // the edit's border
  // From a pixel beside the place: a move to where the mouse already is (a
  // run before may have left it there) moves nothing.
  ASSERT_EQ(plat::ui::UserMove(&button, 19, 15), "");
  ASSERT_EQ(plat::ui::UserMove(&button, 20, 15), "");
  ASSERT_TRUE(WaitFor([&] { return button.m_bHover; }));
  img = plat::ui::RenderToImage(&frame);
  Keep(img, "skinbutton.png");
  EXPECT_EQ(img.pixel(30, 30), 0xFFC86400u);  // hot
  frame.DestroyWindow();
}

// The parent that records what its inputs tell it.
class InputParent : public CWnd {
 public:
  InputParent() {
    OnMessage(WM_SKIN_INPUT_CHANGED, [this](WPARAM w, LPARAM l) -> LRESULT {
      changes.push_back(static_cast<int>(w));
      EXPECT_EQ(l, 0);
      return 0;
    });
  }
  std::vector<int> changes;
};

TEST(SkinDraw, SkinEditTellsItsParentOfEveryChangeOfItsText) {
  InputParent frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 200, 60), nullptr, 0));
  CSkinEdit edit;
  ASSERT_TRUE(edit.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 190, 40), &frame, 30498));
  frame.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetWidget()));
  // Typed: one notice per change, with the edit's id.
  ASSERT_EQ(plat::ui::UserFocus(&frame, 30498), "");
  // Two characters are two changes of the text, so the id arrives twice.
  ASSERT_EQ(plat::ui::UserKey(&frame, "12"), "");
  EXPECT_EQ(frame.changes, (std::vector<int>{30498, 30498}));
  // Set by the program.
  edit.SetWindowText("7");
  EXPECT_EQ(frame.changes.size(), 3u);
  // The same text again is no change.
  edit.SetWindowText("7");
  EXPECT_EQ(frame.changes.size(), 3u);
  frame.DestroyWindow();
}

TEST(SkinDraw, GradientProcessCtrlFillsItsDonePartFromStartToEndColour) {
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "frame", WS_POPUP, CRect(0, 0, 120, 20), nullptr, 0));
  CGradientProcessCtrl bar;
  ASSERT_TRUE(bar.Create("Static", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 101, 10), &frame, 1));
  bar.SetColors(RGB(0, 0, 0), RGB(200, 100, 0), RGB(255, 255, 255));
  bar.SetRange(0, 10);
  // Returns the position before the call, here 0, while 15 is cut to the upper end of the range,
  // 10.
  EXPECT_EQ(bar.SetPos(15), 0);
  EXPECT_EQ(bar.GetPos(), 10) << "kept within the range";
  bar.SetPos(5);
  // Half of 101 pixels is 50.5, rounded down to 50: columns 0 to 49 are done and column 50 is the
  // first in the background colour.
  EXPECT_EQ(bar.DoneWidth(101), 50);
  const QImage img = plat::ui::RenderToImage(&bar);
  Keep(img, "gradientprocess.png");
  ASSERT_EQ(img.size(), QSize(101, 10));
  EXPECT_EQ(img.pixel(0, 5), 0xFF000000u);
  // The gradient runs over the whole bar, not over the done part: at column 49 of 0 to 100 red is
  // 200 * 49 / 100 = 98 and green 100 * 49 / 100 = 49. Stretched over the done part alone, it
  // would be near the end colour here.
  EXPECT_EQ(img.pixel(49, 5), qRgb(98, 49, 0));
  EXPECT_EQ(img.pixel(50, 5), 0xFFFFFFFFu);
  EXPECT_EQ(img.pixel(100, 5), 0xFFFFFFFFu);
  // An empty range shows nothing done.
  bar.SetRange(3, 3);
  // With equal ends the span is zero, so the width must not come from dividing by it.
  EXPECT_EQ(bar.DoneWidth(101), 0);
  frame.DestroyWindow();
}
