// The skinned dialog base: its own title bar, frames and caption buttons
// drawn from the default skin, the button states by style, the caption
// buttons under the mouse, the icon's place and the child helpers.
#include "libs/uicontrols/LoadFileBmp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

using L = CIMImageLink;
using R = CAFCUBBResource;

constexpr UINT kTemplate = 9401;
constexpr int kStatic = 1001;
constexpr DWORD kAllBoxes = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

QRgb Rgb(QRgb p) { return p & 0xFFFFFFu; }

// A picture of the skin as the test reads it, independent of the drawing code.
QImage Picture(CIMImage& image) {
  CIMImageHelper held(&image);
  CBitmap* bmp = held.GetBitmap();
  if (!bmp) return QImage();
  QImage out(held.GetWidth(), held.GetHeight(), QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      const COLORREF c = held.GetPixel(x, y);
      out.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  }
  return out;
}

// Records what the dialog does instead of closing or resizing for real.
class Probe : public CLoadFileBmp {
 public:
  explicit Probe(UINT id = kTemplate) : CLoadFileBmp(id) {}
  int cancels = 0;
  std::vector<UINT> commands;
  bool keepSize = false;  // takes SC_MINIMIZE for itself, as the photo window does
  // A band of this many pixels above the client area, 3 on the other sides.
  void UseTopBand(int top) {
    OnMessage(WM_NCCALCSIZE, [top](WPARAM w, LPARAM l) {
      if (!w || !l) return LRESULT(0);
      RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0];
      r.left += 3;
      r.top += top;
      r.right -= 3;
      r.bottom -= 3;
      return LRESULT(0);
    });
  }

 protected:
  void OnCancel() override { ++cancels; }
  void OnSysCommand(UINT nID, LPARAM lParam) override {
    commands.push_back(nID & 0xFFF0);
    if (keepSize && (nID & 0xFFF0) == SC_MINIMIZE) return;
    CLoadFileBmp::OnSysCommand(nID, lParam);
  }
};

class LoadFileBmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(L::InitCommResource(nullptr));
    Register(kAllBoxes);
  }
  void TearDown() override {
    L::DestoryCommResource();
    plat::ui::ClearResources(nullptr);
    plat::SetProgramFolder("");
  }
  static void Register(DWORD style) {
    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "frame";
    t.cx = 150;
    t.cy = 100;
    t.style = style;
    t.items.push_back(DlgItemTemplate{kStatic, "Static", "label", 10, 10, 60, 12, 0});
    plat::ui::RegisterDialogTemplate(nullptr, t);
  }
  // A 300 x 200 window, shown.
  static void Open(Probe& dlg) {
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.MoveWindow(100, 80, 300, 200);
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  }
  // The centre of a caption button in the window's own coordinates, its
  // frame included.
  static CPoint Centre(const CRect& button) {
    return CPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  }
  // A point of the window, its frame included, in its client's coordinates
  // (negative above the client area), as the mouse verbs take them.
  static CPoint ClientPoint(CLoadFileBmp& dlg, CPoint inWindow) {
    CPoint origin(0, 0);
    dlg.ClientToScreen(&origin);
    CRect wr;
    dlg.GetWindowRect(&wr);
    return CPoint(inWindow.x - (origin.x - wr.left), inWindow.y - (origin.y - wr.top));
  }
  // A person's mouse, the left button alone, at a point of the window.
  static void Mouse(CLoadFileBmp& dlg, const char* kind, CPoint inWindow) {
    const CPoint p = ClientPoint(dlg, inWindow);
    EXPECT_EQ(plat::ui::UserMouse(&dlg, kind, p.x, p.y), "") << kind << " " << inWindow.x << "," << inWindow.y;
  }
  static void ClickCaptionButton(CLoadFileBmp& dlg, const CRect& button) {
    const CPoint p = Centre(button);
    EXPECT_EQ(plat::ui::UserClickFrame(&dlg, p.x, p.y), "");
  }
  // The rendered pixel at the centre of a caption button against the centre
  // of its picture's state.
  static void ExpectButton(const QImage& shot, const CRect& rect, int image, int state) {
    const QImage pic = Picture(L::m_UBBResource.m_Image[image]);
    ASSERT_FALSE(pic.isNull());
    const int w = pic.width() / 3;
    EXPECT_EQ(Rgb(shot.pixel((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2)),
              Rgb(pic.pixel(state * w + w / 2, pic.height() / 2)))
        << "picture " << image << " state " << state;
  }

  QTemporaryDir dir_;
};

TEST_F(LoadFileBmpTest, RenderedFrameComesFromTheSkin) {
  Probe dlg;
  Open(dlg);
  EXPECT_EQ(dlg.CloseState(), 3);
  EXPECT_EQ(dlg.MaxState(), 3);
  EXPECT_EQ(dlg.MinState(), 3);
  EXPECT_FALSE(dlg.GetStyle() & WS_SYSMENU);

  const QImage shot = plat::ui::RenderToImage(&dlg);
  ASSERT_EQ(shot.size(), QSize(300, 200));
  plat::ui::RenderToPng(&dlg, testing_support::ArtefactPath("widgetry", "dialog_frame.png").c_str());

  // Layout: client 294 wide, r = 288, buttons a third of 60 wide.
  const QImage close = Picture(L::m_UBBResource.m_Image[R::IMG_BUTTON_CLOSE]);
  const int w = close.width() / 3;
  const int h = close.height();
  EXPECT_EQ(dlg.CloseRect(), CRect(288 - w, 0, 288, h));
  EXPECT_EQ(dlg.MaxRect(), CRect(288 - 2 * w, 0, 288 - w, h));
  EXPECT_EQ(dlg.MinRect(), CRect(288 - 3 * w, 0, 288 - 2 * w, h));
  ExpectButton(shot, dlg.CloseRect(), R::IMG_BUTTON_CLOSE, 0);
  ExpectButton(shot, dlg.MaxRect(), R::IMG_BUTTON_MAX, 0);
  ExpectButton(shot, dlg.MinRect(), R::IMG_BUTTON_MIN, 0);

  // Title band: TITLE_NOR's corner kept, its top edge stretched.
  const QImage title = Picture(L::m_DialogResource.m_TitlePic);
  ASSERT_FALSE(title.isNull());
  EXPECT_EQ(Rgb(shot.pixel(3, 3)), Rgb(title.pixel(3, 3)));
  EXPECT_EQ(Rgb(shot.pixel(150, 2)), Rgb(title.pixel(title.width() / 2, 2)));
  EXPECT_EQ(Rgb(shot.pixel(296, 3)), Rgb(title.pixel(title.width() - 4, 3)));

  // Frames below the caption (21 = dialog frame 3 + caption button 18).
  EXPECT_EQ(dlg.GetTitleHight(), 21);
  const QImage left = Picture(L::m_DialogResource.m_LeftFrame);
  const QImage right = Picture(L::m_DialogResource.m_RightFrame);
  const QImage bottom = Picture(L::m_DialogResource.m_BottomFrame);
  EXPECT_EQ(Rgb(shot.pixel(1, 120)), Rgb(left.pixel(1, left.height() / 2)));
  EXPECT_EQ(Rgb(shot.pixel(298, 120)), Rgb(right.pixel(right.width() - 2, right.height() / 2)));
  EXPECT_EQ(Rgb(shot.pixel(150, 198)), Rgb(bottom.pixel(bottom.width() / 2, bottom.height() - 2)));
  // The white line at the caption height, from x 3 to the width less 3.
  for (int x : {3, 150, 296}) EXPECT_EQ(Rgb(shot.pixel(x, 21)), 0xFFFFFFu) << x;
  // The client area is the skin's TAB_BACK, not the title.
  EXPECT_NE(Rgb(shot.pixel(150, 100)), Rgb(shot.pixel(150, 2)));
  dlg.DestroyWindow();
}

TEST_F(LoadFileBmpTest, CaptionButtonsFollowTheStyle) {
  struct Case {
    DWORD style;
    BYTE close, max, min;
  } cases[] = {
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, 3, 0, 0},
      {WS_POPUP | WS_CAPTION, 0, 0, 0},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 3, 5, 3},
      {WS_POPUP | WS_CAPTION | WS_MAXIMIZEBOX, 0, 3, 5},
  };
  for (const Case& c : cases) {
    Register(c.style);
    Probe dlg;
    Open(dlg);
    EXPECT_EQ(dlg.CloseState(), c.close) << std::hex << c.style;
    EXPECT_EQ(dlg.MaxState(), c.max) << std::hex << c.style;
    EXPECT_EQ(dlg.MinState(), c.min) << std::hex << c.style;
    const QImage shot = plat::ui::RenderToImage(&dlg);
    const QImage close = Picture(L::m_UBBResource.m_Image[R::IMG_BUTTON_CLOSE]);
    const int w = close.width() / 3;
    if (c.close & 2) {
      ExpectButton(shot, dlg.CloseRect(), R::IMG_BUTTON_CLOSE, 0);
    } else {
      // Only the title band where the close button would be.
      EXPECT_EQ(Rgb(shot.pixel(288 - w / 2, 9)), Rgb(shot.pixel(150, 9)));
    }
    if (c.min & 2 && !(c.max & 2)) {
      // Without a maximise button the minimise button sits next to close.
      EXPECT_EQ(dlg.MinRect(), CRect(288 - 2 * w, 0, 288 - w, close.height()));
      ExpectButton(shot, dlg.MinRect(), R::IMG_BUTTON_MIN, 0);
    }
    dlg.DestroyWindow();
  }
}

TEST_F(LoadFileBmpTest, CloseRunsOnlyWhenReleasedOnIt) {
  Probe dlg;
  Open(dlg);
  const CPoint onClose = Centre(dlg.CloseRect());
  // In the client area, clear of the label.
  const CPoint elsewhere(200, 150);

  Mouse(dlg, "down", onClose);
  // Pressed, the close button shows its pressed picture at once.
  ExpectButton(plat::ui::RenderToImage(&dlg), dlg.CloseRect(), R::IMG_BUTTON_CLOSE, 1);
  Mouse(dlg, "up", elsewhere);
  EXPECT_EQ(dlg.cancels, 0);
  ExpectButton(plat::ui::RenderToImage(&dlg), dlg.CloseRect(), R::IMG_BUTTON_CLOSE, 0);

  Mouse(dlg, "down", elsewhere);
  Mouse(dlg, "up", onClose);
  EXPECT_EQ(dlg.cancels, 1);
  dlg.DestroyWindow();
}

TEST_F(LoadFileBmpTest, HoverShowsTheHoveredPicture) {
  Probe dlg;
  Open(dlg);
  const CPoint p = ClientPoint(dlg, Centre(dlg.MinRect()));
  // From a pixel beside it: the mouse may have been left there by a window
  // before, and a move to where it is moves nothing.
  EXPECT_EQ(plat::ui::UserMove(&dlg, p.x - 1, p.y), "");
  EXPECT_EQ(plat::ui::UserMove(&dlg, p.x, p.y), "");
  const QImage shot = plat::ui::RenderToImage(&dlg);
  ExpectButton(shot, dlg.MinRect(), R::IMG_BUTTON_MIN, 2);
  ExpectButton(shot, dlg.CloseRect(), R::IMG_BUTTON_CLOSE, 0);
  dlg.DestroyWindow();
}

TEST_F(LoadFileBmpTest, MaximiseButtonTogglesAndSwapsItsPicture) {
  Probe dlg;
  Open(dlg);
  const auto click = [&] { ClickCaptionButton(dlg, dlg.MaxRect()); };
  click();
  ASSERT_EQ(dlg.commands, std::vector<UINT>{SC_MAXIMIZE});
  EXPECT_TRUE(dlg.MaxState() & 8);
  EXPECT_TRUE(dlg.GetWidget()->isMaximized());
  ExpectButton(plat::ui::RenderToImage(&dlg), dlg.MaxRect(), R::IMG_BUTTON_RES, 0);
  click();
  EXPECT_EQ(dlg.commands, (std::vector<UINT>{SC_MAXIMIZE, SC_RESTORE}));
  EXPECT_FALSE(dlg.MaxState() & 8);
  ExpectButton(plat::ui::RenderToImage(&dlg), dlg.MaxRect(), R::IMG_BUTTON_MAX, 0);
  dlg.DestroyWindow();
}

// The minimise button, clicked by a person, asks the window with SC_MINIMIZE:
// the default minimises, a window that takes the command for itself stays.
TEST_F(LoadFileBmpTest, MinimiseButtonSendsTheMinimiseCommand) {
  for (bool keepSize : {false, true}) {
    SCOPED_TRACE(keepSize);
    Probe dlg;
    dlg.keepSize = keepSize;
    Open(dlg);
    ClickCaptionButton(dlg, dlg.MinRect());
    EXPECT_EQ(dlg.commands, std::vector<UINT>{SC_MINIMIZE});
    EXPECT_EQ(dlg.GetWidget()->isMinimized(), !keepSize);
    dlg.DestroyWindow();
  }
}

TEST_F(LoadFileBmpTest, OnlyAnUnmaximisedWindowMovesByItsCaption) {
  Probe dlg;
  Open(dlg);
  QWidget* w = dlg.GetWidget();
  // Pressed on the title at 60, 10 and let go 30 right and 20 down.
  const auto drag = [&] {
    const CPoint from = ClientPoint(dlg, CPoint(60, 10));
    EXPECT_EQ(plat::ui::UserDragPath(&dlg, {{from.x, from.y}, {from.x + 30, from.y + 20}}), "");
  };
  const QPoint start = w->pos();
  drag();
  EXPECT_EQ(w->pos(), start + QPoint(30, 20));

  ClickCaptionButton(dlg, dlg.MaxRect());
  ASSERT_TRUE(dlg.GetWidget()->isMaximized());
  const QPoint maximised = w->pos();
  drag();
  EXPECT_EQ(w->pos(), maximised);
  dlg.DestroyWindow();
}

TEST_F(LoadFileBmpTest, IconSitsHigherInALowBand) {
  // The program's icon 1337 red, a custom icon blue.
  const std::string red = dir_.path().toStdString() + "/red.png";
  QImage redImage(32, 32, QImage::Format_RGB32);
  redImage.fill(QColor(255, 0, 0));
  ASSERT_TRUE(redImage.save(QString::fromStdString(red)));
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Icon, CLoadFileBmp::kTitleIconId, red);
  QImage blueImage(16, 16, QImage::Format_RGB32);
  blueImage.fill(QColor(0, 0, 255));

  struct Case {
    int band;
    bool custom;
    int x, y, size;
    QRgb rgb;
  } cases[] = {
      {29, false, 5, 2, 24, 0xFF0000}, {29, true, 9, 2, 16, 0x0000FF},
      {30, false, 5, 5, 24, 0xFF0000}, {30, true, 9, 8, 16, 0x0000FF},
  };
  for (const Case& c : cases) {
    Probe dlg;
    dlg.UseTopBand(c.band - 3);
    Open(dlg);
    ASSERT_NE(dlg.DialogIcon(), nullptr);
    if (c.custom) dlg.SetDialogIcon(plat::ui::IconFromImage(blueImage));
    CRect wr, cr;
    dlg.GetWindowRect(&wr);
    dlg.GetClientRect(&cr);
    ASSERT_EQ(wr.Height() - cr.Height(), c.band);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateBitmap(wr.Width(), c.band, 1, 32, nullptr);
    CBitmap* old = mem.SelectObject(&bmp);
    dlg.DrawTitleBar(&mem);
    const COLORREF want = RGB(qRed(c.rgb), qGreen(c.rgb), qBlue(c.rgb));
    EXPECT_EQ(mem.GetPixel(c.x, c.y), want) << c.band << " " << c.custom;
    EXPECT_EQ(mem.GetPixel(c.x + c.size - 1, c.y + c.size - 1), want) << c.band << " " << c.custom;
    EXPECT_NE(mem.GetPixel(c.x, c.y - 1), want) << c.band << " " << c.custom;
    EXPECT_NE(mem.GetPixel(c.x + c.size, c.y + c.size), want) << c.band << " " << c.custom;
    mem.SelectObject(old);
    dlg.DestroyWindow();
  }
}

TEST_F(LoadFileBmpTest, TitleTextAndHelpers) {
  Probe dlg;
  Open(dlg);
  EXPECT_TRUE(dlg.SetWindowTitle(nullptr));
  CString text;
  dlg.GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(dlg.SetWindowTitle("abc"));
  dlg.GetWindowText(text);
  EXPECT_EQ(std::string(text), "abc");
  EXPECT_FALSE(dlg.EnableTitleBar(false));
  EXPECT_TRUE(dlg.UpdateTitleBar());

  // Width 0 and height 50 make the child 0 x 0; a missing child is no move.
  ASSERT_TRUE(dlg.SafeMoveWindow(kStatic, 5, 6, 0, 50));
  CRect r;
  dlg.GetDlgItem(kStatic)->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  dlg.ScreenToClient(&r);
  EXPECT_EQ(r.TopLeft(), CPoint(5, 6));
  EXPECT_FALSE(dlg.SafeMoveWindow(4242, 0, 0, 10, 10));
  EXPECT_FALSE(dlg.SafeMoveWindow(static_cast<CWnd*>(nullptr), 0, 0, 10, 10));
  dlg.DestroyWindow();
}

TEST_F(LoadFileBmpTest, NonClientMessagesAfterDestructionDoNothing) {
  Probe dlg;
  Open(dlg);
  const HWND h = dlg.m_hWnd;
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.DialogIcon(), nullptr);  // given back with the window
  // No person reaches a window that is gone: these stand for the system's
  // messages that were on their way to it.
  for (UINT m : {static_cast<UINT>(WM_NCPAINT), static_cast<UINT>(WM_NCMOUSEMOVE),
                 static_cast<UINT>(WM_NCLBUTTONDOWN), static_cast<UINT>(WM_NCLBUTTONUP),
                 static_cast<UINT>(WM_NCACTIVATE)}) {
    EXPECT_EQ(::SendMessage(h, m, HTCAPTION, 0), 0);
    EXPECT_FALSE(::PostMessage(h, m, HTCAPTION, 0));
  }
  EXPECT_EQ(dlg.cancels, 0);
}

}  // namespace
