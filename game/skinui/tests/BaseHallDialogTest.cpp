// The skinned dialog base: its composed frame and shaped corners, dragging
// and sizing with the mouse, its caption buttons and maximise rules.
#include "game/skinui/BaseHallDialog.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "game/skinui/tests/SkinTestUtil.h"
#include "platform/sys/Path.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using skintest::Rgb;
using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

// A dialog as a lobby window derives it, 300 x 200, that records what
// reaches its hooks.
class HallDlg : public CBaseHallDialog {
 public:
  // The size is set before the window exists. The template for 2000 carries other numbers, 312 by
  // 174, so the 300 x 200 that the tests measure comes from here.
  HallDlg() {
    CRect r(0, 0, 300, 200);
    SetDlgSize(r);
  }
  std::vector<UINT> sysCommands;
  std::vector<WPARAM> commands;
  int oks = 0;
  bool overrideOk = false;
  using CBaseHallDialog::m_btnCancle;
  using CBaseHallDialog::m_btnClose;
  using CBaseHallDialog::m_btnMax;
  using CBaseHallDialog::m_btnMin;
  using CBaseHallDialog::m_btnOk;
  using CBaseHallDialog::m_btnRestore;
  using CBaseHallDialog::m_nMaxTrackWidth;

  void OnSysCommand(UINT nID, LPARAM lParam) override {
    // The system uses the low four bits of a command id for itself, so they are masked off before
    // the id is compared with the SC_ constants.
    sysCommands.push_back(nID & 0xFFF0);
    // Closing would end the test's dialog; the rest runs as it is.
    if ((nID & 0xFFF0) == SC_CLOSE) return;
    CBaseHallDialog::OnSysCommand(nID, lParam);
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back(wParam);
    return CBaseHallDialog::OnCommand(wParam, lParam);
  }

 protected:
  // The count rises only on the overriding path. With overrideOk false the base class answers, as
  // it would for a dialog that has no hook of its own.
  bool ProcessBtnOk() override {
    if (!overrideOk) return CBaseHallDialog::ProcessBtnOk();
    ++oks;
    return true;
  }
};

// Its frame from pictures of the test's own: corners of 12 x 12 pixels,
// magenta but for one pixel of green 0x4C, between the near-magentas.
class TestFrameDlg : public HallDlg {
 public:
  explicit TestFrameDlg(const std::string& folder) : m_folder(folder) {}

 protected:
  // The pieces are numbered row by row in a 3 x 3 grid, which makes 0, 2, 6 and 8 the corners.
  // Each is written to disk first because the bitmap loads from a path, and the old bitmap is
  // deleted before its object takes a new one.
  void LoadDlgPic() override {
    for (int i = 0; i < 9; ++i) {
      const bool corner = i == 0 || i == 2 || i == 6 || i == 8;
      QImage img(corner ? 12 : 8, corner ? 12 : 8, QImage::Format_RGB32);
      img.fill(corner ? QColor(255, 0, 255) : QColor(40, 90, 160));
      // Red and blue stay at 255 and only green differs, 0x4C in place of 0. The pixel sits at 5,5
      // of each corner piece; in the top right piece that is window x 300 - 12 + 5 = 293.
      if (corner) img.setPixel(5, 5, 0xFFFF4CFF);
      const std::string path = m_folder + "/piece" + std::to_string(i) + ".bmp";
      img.save(QString::fromStdString(path), "BMP");
      m_pieces[i].DeleteObject();
      m_pieces[i].LoadFromFile(path.c_str());
      SetImageSize(&m_pieces[i], m_pieceSize[i]);
    }
  }

 private:
  std::string m_folder;
};

class BaseHallDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed screen of 1280 x 1024 with a work area 40 pixels lower in height keeps the maximise
    // and sizing results independent of the display the tests run on.
    const RECT screen{0, 0, 1280, 1024}, work{0, 0, 1280, 984};
    plat::ui::SetScreenForTests(&screen, &work);
  }
  void TearDown() override { plat::ui::SetScreenForTests(nullptr, nullptr); }

  static void Open(CBaseHallDialog& dlg) {
    // Creation has to succeed before the window is shown, and the wait for exposure comes last
    // because the mouse input and the rendered pictures of the tests need a window that is on
    // screen.
    ASSERT_TRUE(dlg.Create(2000));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  }
  static CRect WindowRect(CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r;
  }
  static QPoint Centre(CWnd& w) {
    CRect r;
    w.GetClientRect(&r);
    return QPoint(r.Width() / 2, r.Height() / 2);
  }
  // The driver answers with an empty string when the input went through, so comparing with ""
  // prints its message on a failure.
  static void Click(CWnd& w) { EXPECT_EQ("", plat::ui::UserClick(&w, Centre(w).x(), Centre(w).y())); }
};

// A file that cannot be read gives a null image, on which pixel reads mean nothing; callers check
// isNull before they compare colours.
QImage Picture(const std::string& name) {
  return QImage(QString::fromStdString(plat::ProgramFolder() + "/" + name));
}

TEST_F(BaseHallDialogTest, ComposesTheGeneratedFrameWithItsCaptionButtons) {
  HallDlg dlg;
  Open(dlg);
  EXPECT_EQ(WindowRect(dlg).Size(), CSize(300, 200));
  ASSERT_TRUE(WaitFor([&] {
    CRgn r;
    // GetWindowRgn copies into a region that must already exist, hence the one pixel placeholder.
    // It returns 0 as long as the window has no region, which is what the wait polls for.
    r.CreateRectRgn(0, 0, 1, 1);
    return dlg.GetWindowRgn(r) != 0;
  }));
  const QImage img = skintest::RenderAndKeep(&dlg, "hall_dialog.png");
  ASSERT_EQ(img.size(), QSize(300, 200));

  // The caption band: the top edge piece, stretched.
  const QImage top = Picture("res/tableskin/2009.bmp");
  ASSERT_FALSE(top.isNull());
  // The piece is stretched along the edge but not in height, so row 5 of the window is row 5 of
  // the piece, and column 0 can stand for any column of it.
  EXPECT_EQ(Rgb(img.pixel(150, 5)), Rgb(top.pixel(0, 5)));
  // The body: the centre piece.
  const QImage centre = Picture("res/tableskin/2002.bmp");
  EXPECT_EQ(Rgb(img.pixel(150, 100)), Rgb(centre.pixel(0, 0)));

  // The close button sits 25 from the right, 4 down, showing its normal
  // frame wherever its strip is not magenta.
  CRect close;
  dlg.m_btnClose.GetWindowRect(&close);
  dlg.ScreenToClient(&close);
  EXPECT_EQ(close.TopLeft(), CPoint(275, 4));
  const QImage strip = Picture("Lobby/Skins/Skin2/BtnNewClose.bmp");
  ASSERT_FALSE(strip.isNull());
  // The strip holds five frames of equal width side by side, and the leftmost is the normal one,
  // so x from 0 to fw - 1 covers just that frame.
  const int fw = strip.width() / 5;
  EXPECT_EQ(close.Size(), CSize(fw, strip.height()));
  // Both counts are needed: a strip that was magenta throughout would give 0 equal to 0, and the
  // lower bound of 100 opaque pixels rules that out.
  int same = 0, opaque = 0;
  for (int y = 0; y < strip.height(); ++y)
    for (int x = 0; x < fw; ++x) {
      const QRgb s = Rgb(strip.pixel(x, y));
      const QRgb shown = Rgb(img.pixel(close.left + x, close.top + y));
      if (s == 0xFF00FF) {
        EXPECT_NE(shown, 0xFF00FFu);  // the band shows through
        continue;
      }
      ++opaque;
      if (shown == s) ++same;
    }
  EXPECT_GT(opaque, 100);
  EXPECT_EQ(same, opaque);
  // Minimise and maximise are shown to its left; restore, OK and Cancel hidden.
  EXPECT_TRUE(dlg.m_btnMin.IsWindowVisible());
  EXPECT_TRUE(dlg.m_btnMax.IsWindowVisible());
  EXPECT_FALSE(dlg.m_btnRestore.IsWindowVisible());
  EXPECT_FALSE(dlg.m_btnOk.IsWindowVisible());
  EXPECT_FALSE(dlg.m_btnCancle.IsWindowVisible());

  // The rounded corners are cut from the window.
  CRgn region;
  region.CreateRectRgn(0, 0, 1, 1);
  ASSERT_NE(dlg.GetWindowRgn(region), 0);
  EXPECT_FALSE(region.PtInRegion(0, 0));
  // The last pixel is 299,199 as the right and bottom edges of the 300 x 200 rectangle are
  // exclusive. The point 6,6 further down shows that the cut stays close to the corner.
  EXPECT_FALSE(region.PtInRegion(299, 199));
  EXPECT_TRUE(region.PtInRegion(150, 100));
  EXPECT_TRUE(region.PtInRegion(6, 6));
  dlg.DestroyWindow();
}

TEST_F(BaseHallDialogTest, BandedFrameDrawsItsCaptionBand) {
  HallDlg dlg;
  // The mode is chosen before the window is created, so the frame is composed from the banded set
  // of pieces from the start.
  dlg.SetSkinMode(false);
  Open(dlg);
  const QImage img = skintest::RenderAndKeep(&dlg, "hall_banded.png");
  const QImage top = Picture("res/tableskin/2018.bmp");
  const QImage band = Picture("res/tableskin/2057.bmp");
  const QImage tl = Picture("res/tableskin/2014.bmp");
  ASSERT_FALSE(top.isNull());
  ASSERT_FALSE(band.isNull());
  EXPECT_EQ(Rgb(img.pixel(150, 5)), Rgb(top.pixel(0, 5)));
  // The band lies right under the top pieces, stretched along.
  EXPECT_EQ(Rgb(img.pixel(150, tl.height() + 3)), Rgb(band.pixel(0, 3)));
  dlg.DestroyWindow();
}

TEST_F(BaseHallDialogTest, SinglePictureGivesTheDialogItsSize) {
  QTemporaryDir dir;
  QImage pic(240, 120, QImage::Format_RGB32);
  pic.fill(QColor(10, 200, 90));
  const std::string path = dir.path().toStdString() + "/back.bmp";
  ASSERT_TRUE(pic.save(QString::fromStdString(path), "BMP"));
  HallDlg dlg;
  // A failed load returns -1 and must leave the size alone. The good load returns 0 and replaces
  // 300 x 200 by the picture's 240 x 120, still before Create, so the window opens at that size.
  EXPECT_EQ(dlg.LoadPicForBK((path + ".missing").c_str(), 1), -1);
  EXPECT_EQ(dlg.GetDlgSize(), CRect(0, 0, 300, 200));
  EXPECT_EQ(dlg.LoadPicForBK(path.c_str(), 1), 0);
  EXPECT_EQ(dlg.GetDlgSize(), CRect(0, 0, 240, 120));
  Open(dlg);
  const QImage img = skintest::RenderAndKeep(&dlg, "hall_picture.png");
  ASSERT_EQ(img.size(), QSize(240, 120));
  EXPECT_EQ(Rgb(img.pixel(120, 60)), Rgb(qRgb(10, 200, 90)));
  dlg.DestroyWindow();
}

TEST_F(BaseHallDialogTest, RegionCutsOnlyPinkPixelsOfTheCornerBlocks) {
  QTemporaryDir dir;
  TestFrameDlg dlg(dir.path().toStdString());
  Open(dlg);
  CRgn region;
  region.CreateRectRgn(0, 0, 1, 1);
  ASSERT_TRUE(WaitFor([&] { return dlg.GetWindowRgn(region) != 0; }));
  skintest::RenderAndKeep(&dlg, "hall_test_frame.png");
  // A corner piece covers 0 to 11 in each direction but the block examined ends at 10. So 10,10 is
  // cut, while 11,0 is just as magenta and stays in the region.
  struct Case {
    int x, y;
    bool in;
  } cases[] = {
      {0, 0, false},   {299, 0, false}, {0, 199, false}, {299, 199, false},
      {10, 10, false},                  // the last pixel of the block examined
      {11, 11, true},  {11, 0, true},   // magenta beyond the block stays
      {5, 5, true},    {293, 5, true},  // green 0x4C is not one of the pinks
      {150, 100, true},
  };
  for (const Case& c : cases) EXPECT_EQ(region.PtInRegion(c.x, c.y) != 0, c.in) << c.x << "," << c.y;
  dlg.DestroyWindow();
}

TEST_F(BaseHallDialogTest, RightEdgeResizesWithinTheMaximumTrackingWidth) {
  HallDlg dlg;
  Open(dlg);
  // With the window at the screen's origin, window and screen coordinates agree, and the x a drag
  // ends on translates directly into a width.
  dlg.MoveWindow(0, 0, 300, 200);
  // The hover strip of the right edge starts 3 pixels further right.
  ASSERT_EQ("", plat::ui::UserMove(&dlg, 298, 100));
  // Zone 0 means no sizing strip under the mouse and 6 means the right edge. In a window 300 wide
  // only the step from 298 to 299 changes the answer.
  EXPECT_EQ(dlg.GetHoverZone(), 0);
  ASSERT_EQ("", plat::ui::UserMove(&dlg, 299, 100));
  EXPECT_EQ(dlg.GetHoverZone(), 6);
  // Dragged from the strip: the edge follows, up to the maximum width.
  struct Step {
    // The edge pixel ends up under the mouse, so the width is x + 1: 999 gives 1000 and 1023 gives
    // 1024. 1029 would give 1030 and is held at 1024.
    int x, width;
  } steps[] = {{999, 1000}, {1023, 1024}, {1029, 1024}};
  for (const Step& s : steps) {
    // The strip moves with the edge, so each drag has to start from the current last column: 299,
    // then 999, then 1023.
    const int edge = WindowRect(dlg).Width() - 1;
    ASSERT_EQ("", plat::ui::UserDrag(&dlg, edge, 100, s.x, 100)) << s.x;
    ASSERT_TRUE(WaitFor([&] { return WindowRect(dlg).Width() == s.width; })) << s.x << " " << WindowRect(dlg).Width();
  }
  EXPECT_EQ(WindowRect(dlg), CRect(0, 0, 1024, 200));
  // The stored dialog rectangle has to follow the sizing, since a restore after a direct maximise
  // goes back to it.
  EXPECT_EQ(dlg.GetDlgSize(), CRect(0, 0, 1024, 200));
  dlg.DestroyWindow();
}

TEST_F(BaseHallDialogTest, FixedDialogMovesByItsBodyOnly) {
  HallDlg dlg;
  dlg.SetDlgProp(0);
  Open(dlg);
  dlg.MoveWindow(100, 100, 300, 200);
  // This drag starts beside the right edge and would show up as a change of size or place. The one
  // from the middle, 20 right and 25 down, shifts the rectangle by exactly that.
  ASSERT_EQ("", plat::ui::UserDrag(&dlg, 298, 100, 348, 130));
  // That nothing happens cannot be waited for, so the messages get some time to run before the
  // rectangle is checked.
  PumpFor(30);
  EXPECT_EQ(WindowRect(dlg), CRect(100, 100, 400, 300));

  ASSERT_EQ("", plat::ui::UserDrag(&dlg, 150, 100, 170, 125));
  ASSERT_TRUE(WaitFor([&] { return WindowRect(dlg) == CRect(120, 125, 420, 325); })) << WindowRect(dlg).left;
  dlg.DestroyWindow();
}

TEST_F(BaseHallDialogTest, OkButtonCallsTheHookOnlyWhereItIsOverridden) {
  for (bool overridden : {false, true}) {
    // A new dialog for each pass starts the count at 0, and the override is set before the click
    // that consults it.
    HallDlg dlg;
    dlg.overrideOk = overridden;
    Open(dlg);
    // OK is hidden in a dialog as opened, so it has to be placed and shown before it can be
    // clicked.
    dlg.SetBtnOkInfo(120, 150, true);
    ASSERT_TRUE(dlg.m_btnOk.IsWindowVisible());
    Click(dlg.m_btnOk);
    PumpFor(30);
    EXPECT_EQ(dlg.oks, overridden ? 1 : 0);
    EXPECT_TRUE(dlg.IsWindowVisible());
    dlg.DestroyWindow();
  }
}

TEST_F(BaseHallDialogTest, MaximiseAndRestoreByTheCaptionButtons) {
  HallDlg dlg;
  Open(dlg);
  dlg.MoveWindow(50, 60, 300, 200);
  // Kept to show that an ordinary restore returns to the place as well as the size from before the
  // maximise.
  const CRect before = WindowRect(dlg);
  Click(dlg.m_btnMax);
  ASSERT_TRUE(WaitFor([&] { return dlg.GetWindowState() == 0; }));
  // The client height of a full-screen window plus the caption height gives the outer height
  // expected of the maximised dialog.
  const int height = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION);
  ASSERT_TRUE(WaitFor([&] { return WindowRect(dlg).TopLeft() == CPoint(0, 0) && WindowRect(dlg).Height() == height; }))
      << WindowRect(dlg).top << " " << WindowRect(dlg).Height();
  ASSERT_TRUE(WaitFor([&] { return dlg.m_btnRestore.IsWindowVisible() && !dlg.m_btnMax.IsWindowVisible(); }));
  skintest::RenderAndKeep(&dlg, "hall_maximised.png");
  Click(dlg.m_btnRestore);
  ASSERT_TRUE(WaitFor([&] { return WindowRect(dlg) == before; })) << WindowRect(dlg).left;
  ASSERT_TRUE(WaitFor([&] { return dlg.m_btnMax.IsWindowVisible(); }));
  // The exact list shows that each caption button sent one system command. It is compared here,
  // before the clicks below add to it.
  EXPECT_EQ(dlg.sysCommands, (std::vector<UINT>{SC_MAXIMIZE, SC_RESTORE}));

  // With the direct-maximise flag, restore brings back the dialog rectangle.
  dlg.SetDirectMax(1);
  Click(dlg.m_btnMax);
  ASSERT_TRUE(WaitFor([&] { return dlg.GetWindowState() == 0 && dlg.m_btnRestore.IsWindowVisible(); }));
  Click(dlg.m_btnRestore);
  ASSERT_TRUE(WaitFor([&] { return WindowRect(dlg) == dlg.GetDlgSize(); })) << WindowRect(dlg).left;
  // Comparing with GetDlgSize alone would also pass if the maximised rectangle had been stored
  // there; the fixed size excludes that.
  EXPECT_EQ(WindowRect(dlg).Size(), CSize(300, 200));
  dlg.DestroyWindow();
}

TEST_F(BaseHallDialogTest, DoubleClickMaximisesOnlyOnTheTitleBand) {
  HallDlg dlg;
  Open(dlg);
  // Row 100 is in the body and row 10 in the caption band. The body goes first, while the command
  // list is still empty, so that a stray maximise would be seen.
  ASSERT_EQ("", plat::ui::UserClick(&dlg, 150, 100, false, true));
  PumpFor(50);
  EXPECT_TRUE(dlg.sysCommands.empty());
  EXPECT_EQ(dlg.GetWindowState(), 2);
  ASSERT_EQ("", plat::ui::UserClick(&dlg, 150, 10, false, true));
  ASSERT_TRUE(WaitFor([&] { return !dlg.sysCommands.empty(); }));
  EXPECT_EQ(dlg.sysCommands[0], static_cast<UINT>(SC_MAXIMIZE));
  dlg.DestroyWindow();
}

TEST_F(BaseHallDialogTest, CloseButtonPostsCloseAndEnablingTakesOnlyCaptionIds) {
  HallDlg dlg;
  Open(dlg);
  // The restore id is not one SetBtnEnable takes; maximise is.
  dlg.SetBtnEnable(IDC_BASE_BTN_MAXRESTORE, FALSE);
  EXPECT_TRUE(dlg.m_btnRestore.IsWindowEnabled());
  EXPECT_TRUE(dlg.m_btnMax.IsWindowEnabled());
  dlg.SetBtnEnable(IDC_BASE_BTN_MAX, FALSE);
  EXPECT_FALSE(dlg.m_btnMax.IsWindowEnabled());

  // Drops whatever was recorded up to here, as the comparison below expects the click and nothing
  // else.
  dlg.commands.clear();
  // WM_COMMAND has 16 bits for the id, so 70000 arrives as 70000 - 65536 = 4464, and code that
  // handles the click must compare with that value.
  Click(dlg.m_btnClose);
  ASSERT_TRUE(WaitFor([&] { return !dlg.sysCommands.empty(); }));
  // HallDlg stops SC_CLOSE after recording it, so the window still exists and is destroyed
  // explicitly at the end.
  EXPECT_EQ(dlg.sysCommands, std::vector<UINT>{SC_CLOSE});
  // The click arrived as WM_COMMAND with the low 16 bits of 70000.
  EXPECT_EQ(dlg.commands, std::vector<WPARAM>{MAKEWPARAM(4464, BN_CLICKED)});
  dlg.DestroyWindow();
}

}  // namespace
