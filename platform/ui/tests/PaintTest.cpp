/*
 * Renders kit windows to an image and reads single pixels back, to prove that drawing done in
 * OnPaint, by an owner-drawn button and through a client DC outside any paint ends up where it
 * should. Later tests record clip boxes instead: there the paint arrives through the event loop,
 * so a test invalidates, waits until something was recorded and then compares rectangles. Lists
 * are cleared before the step under test, since an older entry would end the wait at once. Two
 * tests stand apart and cover window regions and resources looked up by number.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <vector>


#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/WaitFor.h"

namespace {

class PaintWnd : public CWnd {
 protected:
  // The fill comes first and the edge second, so the edge overwrites the outermost ring of pixels:
  // white along the top and left, black along the bottom and right. The tests tell the window's
  // own paint by this green and these two edge colours.
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(10, 200, 30));
    dc.Draw3dRect(&r, RGB(255, 255, 255), RGB(0, 0, 0));
  }
};

class OwnerButton : public CButton {
 public:
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&dis->rcItem, RGB(200, 0, 0));
  }
};

TEST(PaintTest, OnPaintAndOwnerDrawReachTheRenderedImage) {
  PaintWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 60, 40), nullptr, 0));
  OwnerButton b;
  ASSERT_TRUE(b.Create(nullptr, "b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 10, 40, 30), &w, 7));
  const QImage img = plat::ui::RenderToImage(&w);
  ASSERT_EQ(QSize(60, 40), img.size());
  EXPECT_EQ(QColor(255, 255, 255), img.pixelColor(0, 0));
  // Right and bottom are exclusive, so the last pixel of a 60 x 40 window is (59, 39), on the
  // black edge. The button covers x 20 to 39 and y 10 to 29, which puts (30, 20) in its middle and
  // (5, 5) outside it.
  EXPECT_EQ(QColor(0, 0, 0), img.pixelColor(59, 39));
  EXPECT_EQ(QColor(10, 200, 30), img.pixelColor(5, 5));
  EXPECT_EQ(QColor(200, 0, 0), img.pixelColor(30, 20));
  w.DestroyWindow();
  EXPECT_TRUE(plat::ui::RenderToImage(&w).isNull());
}

TEST(PaintTest, DrawingOutsideThePaintReachesWindowsWithoutTheKitsFrame) {
  PaintWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, CRect(0, 0, 80, 60), nullptr, 0));
  PaintWnd child;
  ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD | WS_VISIBLE, CRect(40, 20, 70, 50), &top, 9));
  {
    // The braces end the device context's life before the rendering below, so the drawing is
    // complete and the context released by then.
    CClientDC dc(&top);
    dc.FillSolidRect(5, 5, 10, 10, RGB(255, 255, 0));
  }
  {
    CClientDC dc(&child);
    dc.FillSolidRect(2, 2, 10, 10, RGB(0, 0, 255));
  }
  QImage img = plat::ui::RenderToImage(&top);
  EXPECT_EQ(QColor(255, 255, 0), img.pixelColor(10, 10));
  EXPECT_EQ(QColor(10, 200, 30), img.pixelColor(30, 30));
  // The child starts at (40, 20), so its square at (2, 2) covers x 42 to 51 and y 22 to 31 of the
  // top window. (45, 25) is inside it, while (60, 40) is the child's (20, 20) and still shows the
  // child's own green.
  EXPECT_EQ(QColor(0, 0, 255), img.pixelColor(45, 25));
  EXPECT_EQ(QColor(10, 200, 30), img.pixelColor(60, 40));
  // Invalidating drops it: the window's own paint shows again.
  top.Invalidate(FALSE);
  // The blue square was drawn on the child, so the child is invalidated along with its parent.
  child.Invalidate(FALSE);
  img = plat::ui::RenderToImage(&top);
  EXPECT_EQ(QColor(10, 200, 30), img.pixelColor(10, 10));
  EXPECT_EQ(QColor(10, 200, 30), img.pixelColor(45, 25));
}

// What is drawn on a window outside its paint lands on the window's own
// surface, not on its children: a see-through child whose text then gets
// shorter shows the window under it, not its old text.
TEST(PaintTest, DrawingOutsideThePaintKeepsNoPixelsOfTheChildren) {
  PaintWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, CRect(0, 0, 160, 60), nullptr, 0));
  CStatic label;
  ASSERT_TRUE(label.Create("Static", "MMMMMMMMMMMM", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 30, 150, 50), &top, 9));
  {
    CClientDC dc(&top);
    dc.FillSolidRect(5, 5, 10, 10, RGB(255, 255, 0));
  }
  // The order matters: the square is drawn while the long text is showing, and the text is
  // shortened afterwards. Had the drawing stored the label's pixels too, the old letters would
  // appear in the scan below.
  label.SetWindowText("M");
  const QImage img = plat::ui::RenderToImage(&top);
  EXPECT_EQ(QColor(255, 255, 0), img.pixelColor(10, 10));
  // Right of the one letter left, the window's own green shows.
  int other = 0;
  // The label covers x 10 to 149 and y 30 to 49. The scan keeps inside that area and starts 30
  // pixels from its left edge, which leaves room for the remaining letter.
  for (int y = 31; y < 49; ++y)
    for (int x = 40; x < 148; ++x)
      if (img.pixelColor(x, y) != QColor(10, 200, 30)) ++other;
  EXPECT_EQ(0, other);
}

TEST(PaintTest, WindowRegionIsKept) {
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "r", WS_OVERLAPPED, CRect(0, 0, 30, 30), nullptr, 0));
  EXPECT_EQ(1, w.SetWindowRgn(CreateRectRgn(2, 2, 20, 20), TRUE));
  CRgn copy;
  // GetWindowRgn copies into a region that already exists, so an empty one is made first.
  copy.CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(ERROR, w.GetWindowRgn(copy));
  RECT box;
  copy.GetRgnBox(&box);
  EXPECT_EQ(CRect(2, 2, 20, 20), CRect(box));
  // A null region removes the one set before; asking for it then answers ERROR, the same as for a
  // window that has none.
  EXPECT_EQ(1, w.SetWindowRgn(nullptr, TRUE));
  EXPECT_EQ(ERROR, w.GetWindowRgn(copy));
}

TEST(PaintTest, ResourcesByNumberInEveryPictureFormat) {
  // The process id in the name keeps test runs that share the temporary directory apart.
  const auto dir = std::filesystem::temp_directory_path() / ("kit-res-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  QImage src(4, 3, QImage::Format_RGB32);
  src.fill(QColor(1, 2, 250));
  // Saving this palette image gives an 8-bit bitmap file, whereas the RGB32 source gives a
  // true-colour one. The eightBit flag below picks between the two.
  const QImage indexed = src.convertToFormat(QImage::Format_Indexed8);
  struct Case {
    UINT id;
    const char* file;
    const char* format;
    bool eightBit;
  } cases[] = {{101, "a24.bmp", "BMP", false}, {102, "a8.bmp", "BMP", true}, {103, "a.png", "PNG", false},
               {104, "a.jpg", "JPG", false}};
  HINSTANCE mod = plat::ui::ModuleHandle("KitTest");
  for (const auto& c : cases) {
    const std::string path = (dir / c.file).string();
    ASSERT_TRUE((c.eightBit ? indexed : src).save(QString::fromStdString(path), c.format));
    plat::ui::RegisterResourceFile(mod, plat::ui::ResourceType::Bitmap, c.id, path);
  }
  // GIF is read-only for Qt: a 1x1 white picture, byte by byte.
  const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff,
                               0xff, 0xff, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                               0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
  const std::string gifPath = (dir / "a.gif").string();
  FILE* f = std::fopen(gifPath.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite(gif, 1, sizeof(gif), f);
  std::fclose(f);
  plat::ui::RegisterResourceFile(mod, plat::ui::ResourceType::Bitmap, 105, gifPath);
  plat::ui::RegisterString(mod, 322, "%lu 人在线");

  // CBitmap::LoadBitmap and CString::LoadString are called without a module, so the one that holds
  // the registered resources has to be made current first.
  AfxSetResourceHandle(mod);
  for (const auto& c : cases) {
    CBitmap bmp;
    ASSERT_TRUE(bmp.LoadBitmap(c.id)) << c.file;
    EXPECT_EQ(CSize(4, 3), bmp.GetSize()) << c.file;
  }
  CBitmap g;
  ASSERT_TRUE(g.LoadBitmap(105));
  EXPECT_EQ(CSize(1, 1), g.GetSize());
  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(999));
  CString s;
  EXPECT_TRUE(s.LoadString(322));
  EXPECT_EQ(CString("%lu 人在线"), s);
  EXPECT_FALSE(s.LoadString(323));
  char buf[4];
  // The buffer size includes the terminator: of four bytes, three hold text, so the string is cut
  // to "%lu" and 3 is returned.
  EXPECT_EQ(3, LoadString(mod, 322, buf, sizeof(buf)));
  AfxSetResourceHandle(nullptr);
  EXPECT_FALSE(s.LoadString(322));  // the program's own table does not have it
  // The registrations are dropped together with the files they name, so later tests in this
  // process do not find them.
  plat::ui::ClearResources(mod);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Records the clip box and paint rectangle of each paint, and the clip box of
// each erase.
class ClipWnd : public CWnd {
 public:
  std::vector<CRect> clips;
  std::vector<CRect> paints;
  std::vector<CRect> erases;

 protected:
  // TRUE reports the background as erased although nothing is drawn; the test needs only the clip
  // box.
  BOOL OnEraseBkgnd(CDC* pDC) override {
    CRect clip;
    pDC->GetClipBox(&clip);
    erases.push_back(clip);
    return TRUE;
  }
  void OnPaint() override {
    // Constructing the paint DC begins the paint, so the clip box and m_ps.rcPaint can be read
    // only after it.
    CPaintDC dc(this);
    CRect clip;
    dc.GetClipBox(&clip);
    clips.push_back(clip);
    paints.push_back(CRect(dc.m_ps.rcPaint));
  }
};

TEST(PaintTest, ClipBoxIsThePartBeingRepainted) {
  ClipWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "c", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 80), nullptr, 0));
  ASSERT_TRUE(testing_support::WaitFor([&] { return !w.clips.empty(); }));
  EXPECT_EQ(w.clips.back(), CRect(0, 0, 100, 80));
  w.clips.clear();
  const CRect part(10, 20, 30, 25);
  w.InvalidateRect(&part, FALSE);
  ASSERT_TRUE(testing_support::WaitFor([&] { return !w.clips.empty(); }));
  EXPECT_EQ(w.clips.back(), part);
  // paints was not cleared, but OnPaint adds to both lists in the same call, so its last entry
  // belongs to the paint just waited for.
  EXPECT_EQ(w.paints.back(), part);
  w.DestroyWindow();
}

// A child that repaints itself again and again (a scrolling banner) has its
// parent's background erased under it: only that part, not the whole window.
TEST(PaintTest, TheEraseUnderARepaintedChildClipsToTheChild) {
  ClipWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "c", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
  ASSERT_TRUE(testing_support::WaitFor([&] { return !parent.erases.empty(); }));
  EXPECT_EQ(parent.erases.back(), CRect(0, 0, 300, 200));
  CWnd child;
  const CRect place(40, 150, 260, 170);
  ASSERT_TRUE(child.Create(nullptr, "banner", WS_CHILD | WS_VISIBLE, place, &parent, 9));
  parent.erases.clear();
  child.Invalidate(TRUE);
  ASSERT_TRUE(testing_support::WaitFor([&] { return !parent.erases.empty(); }));
  for (const CRect& clip : parent.erases) {
    CRect inside;
    // The intersection equals the clip only when the clip lies wholly inside the child. A clip of
    // the whole window, (0, 0, 300, 200), would be cut down to the child's rectangle and fail the
    // comparison.
    EXPECT_TRUE(inside.IntersectRect(clip, place) && inside == clip) << clip.left << "," << clip.top << " " << clip.right
                                                                       << "," << clip.bottom;
  }
  parent.erases.clear();
  const CRect part(10, 20, 30, 25);
  parent.InvalidateRect(&part, TRUE);
  ASSERT_TRUE(testing_support::WaitFor([&] { return !parent.erases.empty(); }));
  EXPECT_EQ(parent.erases.back(), part);
  parent.DestroyWindow();
}

}  // namespace
