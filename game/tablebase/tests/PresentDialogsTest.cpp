// The present questions answered by a person (counts and passwords refused
// and accepted, the texts of the cost and charm lines) and the present
// animation over a chair: its slide, its reset, the pictures for gains and
// losses.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/PresentDialogs.h"
#include "game/tablebase/tests/TablekitTestUtil.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"

using tablekit_test::Rgb;
using testing_support::WaitFor;

namespace {

const char kDlgFolder[] = "Share/image/BaseGame/Share/BmpDlg/";

class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override { tablekit_test::EnterProgramFolder(); }
  // GoogleTest builds a new fixture for each test, so the record starts empty there. Within a test
  // it grows from case to case, which is why the loops compare with a count taken before the
  // click.
  plat::ui::RecordingAnswerer answers_;
};

// Count of white pixels in a rectangle of the render.
int White(const QImage& img, QRect r) { return testing_support::PixelsNear(img, r, 0xFFFFFFFF, 40); }

// The first column in [x0, x1) with a white pixel in rows [y0, y1).
int FirstWhiteColumn(const QImage& img, int x0, int x1, int y0, int y1) {
  // Columns form the outer loop, so the first hit is the leftmost one, whatever its row.
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (testing_support::PixelsNear(img, QRect(x, y, 1, 1), 0xFFFFFFFF, 60)) return x;
  return -1;
}

TEST_F(PresentTest, CountsOutsideOneTo9999AreRefused) {
  struct Case {
    const char* typed;  // by the person; a sign cannot be typed into the number field
    const char* set;    // put into the field directly
    const char* refusal;
  } cases[] = {
      {"10000", nullptr, "您输入的数量太大，请重新输入。"},
      {"0", nullptr, "您输入的数量不正确，请重新输入。"},
      {nullptr, "-3", "您输入的数量不正确，请重新输入。"},
  };
  for (const Case& c : cases) {
    CPresentAskNum dlg(kPresentRose, nullptr);
    // Queued ahead of DoModal because DoModal returns only after the dialog has closed; this code
    // plays the person meanwhile. An ASSERT_ that fails in it leaves just the lambda, not the
    // test.
    answers_.QueueDialog([&](CDialog* shown) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
      ASSERT_EQ(plat::ui::UserFocus(shown, IDC_PRESENT_NUM), "");
      if (c.typed) {
        ASSERT_EQ(plat::ui::UserKey(shown, (std::string("{Ctrl+A}") + c.typed).c_str()), "");
      }
      if (c.set) dlg.m_edit.SetWindowText(c.set);
      const size_t before = answers_.MessageBoxes().size();
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
      ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == before + 1; }));
      EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), c.refusal);
      // Still open, the field emptied and holding the focus.
      EXPECT_TRUE(shown->IsWindowVisible());
      CString text;
      dlg.m_edit.GetWindowText(text);
      EXPECT_TRUE(text.IsEmpty());
      EXPECT_EQ(CWnd::GetFocus(), &dlg.m_edit);
      // A refused count leaves the dialog open, so this Cancel is what lets DoModal return, with
      // IDCANCEL in every case.
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDCANCEL), "");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << (c.typed ? c.typed : c.set);
  }
}

TEST_F(PresentTest, CountDialogTakes9999AndShowsItsFrameButtonsAndText) {
  CPresentAskNum dlg(kPresentRose, nullptr);
  QImage img;
  answers_.QueueDialog([&](CDialog* shown) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
    img = tablekit_test::RenderAndKeep(shown, "present_count_rose.png");
    ASSERT_EQ(plat::ui::UserFocus(shown, IDC_PRESENT_NUM), "");
    ASSERT_EQ(plat::ui::UserKey(shown, "{Ctrl+A}9999"), "");
    ASSERT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_nCount, 9999);
  EXPECT_TRUE(answers_.MessageBoxes().empty());

  // If the lambda stopped early the image is still empty, and this ASSERT_ ends the test before
  // pixels outside it are read.
  ASSERT_EQ(img.size(), QSize(375, 190));
  const QImage left(QString(kDlgFolder) + "Left.png");
  const QImage ok(QString(kDlgFolder) + "BtnOk.png");
  const QImage cancel(QString(kDlgFolder) + "BtnCancel.png");
  EXPECT_EQ(Rgb(img.pixel(0, 100)), Rgb(left.pixel(0, 0)));  // the frame's left edge
  // The button's corner is at (75, 140). Going 5 pixels in on both axes compares (80, 145) of the
  // render with (5, 5) of the button's own picture.
  EXPECT_EQ(Rgb(img.pixel(75 + 5, 140 + 5)), Rgb(ok.pixel(5, 5)));
  EXPECT_EQ(Rgb(img.pixel(240 + 5, 140 + 5)), Rgb(cancel.pixel(5, 5)));
  // The two white lines at (125, 50) and (105, 70).
  EXPECT_GT(White(img, QRect(125, 50, 120, 14)), 20);
  EXPECT_GT(White(img, QRect(105, 70, 150, 14)), 20);
  EXPECT_EQ(White(img, QRect(20, 50, 80, 14)), 0);
}

TEST_F(PresentTest, PasswordsOfOneTo32BytesAreTaken) {
  struct Case {
    std::string typed;
    // 32 and 33 letters stand on the two sides of the limit. A refused password ends in IDCANCEL
    // because the person then gives up, not because the refusal closes the dialog.
    int result;
    const char* refusal;
  } cases[] = {
      {std::string(32, 'p'), IDOK, nullptr},
      {std::string(33, 'p'), IDCANCEL, "密码长度过长，请确认后重新输入。"},
      {"", IDCANCEL, "请输入二级密码，若没有设置二级密码，请输入登录密码。"},
  };
  for (const Case& c : cases) {
    CPresentRoseAskUserPassWord dlg(FALSE, kPresentRose, 3, 200, "Bob", nullptr);
    answers_.QueueDialog([&](CDialog* shown) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
      ASSERT_EQ(plat::ui::UserFocus(shown, IDC_PRESENT_PASSWORD), "");
      if (!c.typed.empty()) {
        ASSERT_EQ(plat::ui::UserKey(shown, c.typed.c_str()), "");
      }
      const size_t before = answers_.MessageBoxes().size();
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
      // Taken: the OK click has ended the dialog, so the checks on an open one and the Cancel do
      // not apply.
      if (!c.refusal) return;
      ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == before + 1; }));
      EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), c.refusal);
      EXPECT_TRUE(shown->IsWindowVisible());
      EXPECT_EQ(CWnd::GetFocus(), &dlg.m_edit);
      CString left;
      dlg.m_edit.GetWindowText(left);
      EXPECT_TRUE(left.IsEmpty());
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDCANCEL), "");
    });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.typed.size();
    if (c.result == IDOK) {
      EXPECT_EQ(std::string(dlg.m_strPassword), c.typed);
    }
  }
}

TEST_F(PresentTest, CostAndCharmLines) {
  struct Case {
    BOOL vip;
    int kind;
    const char* name;
    const char* title;
    const char* cost;
    // The name is a line of its own, set into the blank run of the cost text. Its place depends on
    // the kind and on the name: for roses 138 with four letters and 142 with five, for eggs 110
    // and 114.
    int nameX;
    // Five pieces change the charm by 50, and by 55 for a VIP, a tenth more; roses add it and eggs
    // take it away.
    const char* charm;
  } cases[] = {
      {TRUE, kPresentRose, "Abcd", "赠送玫瑰", "您将赠送给玩家             5朵玫瑰(10000两/朵)，", 138,
       "Abcd的魅力值将增加55，并收获意想不到的效果！"},
      {FALSE, kPresentRose, "Abcde", "赠送玫瑰", "您将赠送给玩家             5朵玫瑰(10000两/朵)，", 142,
       "Abcde的魅力值将增加50，并收获意想不到的效果！"},
      {TRUE, kPresentEgg, "Abcd", "扔鸡蛋", "您将扔玩家             5个鸡蛋(10000两/个)，", 110,
       "Abcd的魅力值将降低55，并收获意想不到的效果！"},
      {FALSE, kPresentEgg, "Abcde", "扔鸡蛋", "您将扔玩家             5个鸡蛋(10000两/个)，", 114,
       "Abcde的魅力值将降低50，并收获意想不到的效果！"},
      {FALSE, 7, "Abcd", "赠送", "", 110, ""},
  };
  for (const Case& c : cases) {
    CPresentRoseAskUserPassWord dlg(c.vip, c.kind, 5, 200, c.name, nullptr);
    const auto lines = dlg.Lines();
    // Six lines come back for the unknown kind 7 too. Its cost, charm and hint are empty texts, so
    // the fixed indexes below hold for it as well.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(std::string(lines[0].text), c.title);
    EXPECT_EQ(std::string(lines[1].text), c.cost);
    EXPECT_EQ(lines[2].x, c.nameX) << c.name;
    EXPECT_EQ(lines[2].y, 44);
    EXPECT_EQ(std::string(lines[3].text), c.charm);
    const char* hint = c.kind == kPresentRose  ? "温馨提示：本次赠送将首先扣除您物品箱中的玫瑰数量。"
                       : c.kind == kPresentEgg ? "温馨提示：本次赠送将首先扣除您物品箱中的鸡蛋数量。"
                                               : "";
    EXPECT_EQ(std::string(lines[4].text), hint);
    EXPECT_EQ(std::string(lines[5].text), "若不足则扣除多出银两。");
  }
}

TEST_F(PresentTest, PasswordDialogForRosesAsDrawn) {
  CPresentRoseAskUserPassWord dlg(TRUE, kPresentRose, 5, 200, "Abcd", nullptr);
  QImage img;
  answers_.QueueDialog([&](CDialog* shown) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
    img = tablekit_test::RenderAndKeep(shown, "present_password_rose.png");
    ASSERT_EQ(plat::ui::UserClickItem(shown, IDCANCEL), "");
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(img.size(), QSize(373, 233));
  const QImage ok(QString(kDlgFolder) + "BtnOk.png");
  const QImage cancel(QString(kDlgFolder) + "BtnCancel.png");
  EXPECT_EQ(Rgb(img.pixel(57 + 5, 190 + 5)), Rgb(ok.pixel(5, 5)));
  EXPECT_EQ(Rgb(img.pixel(273 + 5, 190 + 5)), Rgb(cancel.pixel(5, 5)));
  // White title and lines; the name starts in the blank run at x = 138.
  EXPECT_GT(White(img, QRect(8, 5, 60, 16)), 20);
  for (int y : {45, 68, 91, 114}) EXPECT_GT(White(img, QRect(15, y, 150, 14)), 20) << y;
  // The search begins at 112, inside the gap of the cost line. Begun further left it could stop at
  // the words ahead of the gap instead of at the name.
  const int nameStart = FirstWhiteColumn(img, 112, 180, 44, 58);
  EXPECT_GE(nameStart, 138);
  EXPECT_LE(nameStart, 141);
  // The label at (40, 151): dark text straight on the frame's body, no
  // background of its own.
  const QRect label(40, 151, 60, 14);
  EXPECT_GT(testing_support::PixelsNear(img, label, 0xFF000000, 90), 10);
  const QImage center(QString(kDlgFolder) + "Center.png");
  // The rectangle holds 60 x 14 = 840 pixels. More than 300 of them must be within 4 of the body's
  // colour, which a label filled with another colour would not allow.
  EXPECT_GT(testing_support::PixelsNear(img, label, center.pixel(0, 0), 4), 300);
}

// ---- the animation ----

class ChairFrame : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(0, 96, 0));
  }
};

// The green that ChairFrame paints, 96 being 0x60. It carries no alpha byte because it is compared
// with what Rgb() returns.
constexpr QRgb kFrameGreen = 0x006000;
constexpr QRgb kNum = 0xFFD700;
constexpr QRgb kNumSub = 0x7FB2FF;

class PresentAnimTest : public PresentTest {
 protected:
  void SetUp() override {
    PresentTest::SetUp();
    ASSERT_TRUE(frame_.CreateEx(0, nullptr, "frame", WS_POPUP, CRect(100, 100, 260, 180), nullptr, 0));
    frame_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.GetWidget()));
    // Both rectangles describe the same 160 x 80 area, first in the frame's client and then on the
    // screen. They have to agree with the place given to CreateEx above, or the dialog and its
    // background no longer line up.
    dlg_.m_rcChair = CRect(0, 0, 160, 80);
    dlg_.m_rcScreen = CRect(100, 100, 260, 180);
    dlg_.m_hSnapWnd = frame_.GetSafeHwnd();
    ASSERT_TRUE(dlg_.CreateHidden(nullptr));
    EXPECT_FALSE(dlg_.IsWindowVisible());
  }
  void TearDown() override {
    dlg_.DestroyWindow();
    frame_.DestroyWindow();
  }
  void Show(int anim) {
    // The amount goes in before the window shows, so that the first paint already has it.
    dlg_.m_nAnim = anim;
    dlg_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.GetWidget()));
    // Its first paint captures what is under it.
    ASSERT_TRUE(WaitFor([&] { return !dlg_.m_bNeedSnap; }));
  }
  // SendMessage returns after the dialog has handled the message, so a test can step the animation
  // by a count of ticks without waiting for the clock.
  void Tick(UINT_PTR id) { dlg_.SendMessage(WM_TIMER, id, 0); }

  ChairFrame frame_;
  CPresentDlg dlg_{nullptr};
};

TEST_F(PresentAnimTest, SlidesUpFromTwentyAboveTheBottomAndResetsWhenHidden) {
  EXPECT_EQ(dlg_.m_nOffsetY, 60);
  EXPECT_EQ(dlg_.m_nOffsetX, 10);
  Show(3);
  // The slide moves 3 pixels a tick: 17 ticks take the offset from 60 to 60 - 51 = 9, where it
  // ends. One more tick must leave it there.
  for (int i = 0; i < 17; ++i) Tick(kPresentSlideTimer);
  EXPECT_EQ(dlg_.m_nOffsetY, 9);
  EXPECT_FALSE(dlg_.m_bSliding);
  Tick(kPresentSlideTimer);
  EXPECT_EQ(dlg_.m_nOffsetY, 9);
  // Painting again after the slide must not ask for a new capture; the one taken at the first
  // paint still serves.
  plat::ui::RenderToImage(&dlg_);
  EXPECT_FALSE(dlg_.m_bNeedSnap);
  Tick(kPresentHideTimer);
  EXPECT_FALSE(dlg_.IsWindowVisible());
  // Hiding puts back the start offset and asks for a fresh capture, so the same dialog can be
  // shown again for the next present.
  EXPECT_EQ(dlg_.m_nOffsetY, 60);
  EXPECT_TRUE(dlg_.m_bSliding);
  EXPECT_TRUE(dlg_.m_bNeedSnap);
}

// Digit cells are 16 pixels wide from x = 10 + 48 + 28 + 1; in a cell the
// upper right bar is lit for 2, not for 5, and the lower left one likewise.
TEST_F(PresentAnimTest, GainsAndLossesShowTheirPictures) {
  // Ten ticks up, where the pictures show whole.
  const int y = 30;
  const int digits = 87;
  struct Case {
    int anim;
    QRgb colour;
    const char* file;
  } cases[] = {{25, kNum, "present_anim_25.png"}, {-25, kNumSub, "present_anim_minus25.png"}};
  for (const Case& c : cases) {
    Show(c.anim);
    for (int i = 0; i < 10; ++i) Tick(kPresentSlideTimer);
    const QImage img = tablekit_test::RenderAndKeep(&dlg_, c.file);
    ASSERT_EQ(img.size(), QSize(160, 80));
    EXPECT_EQ(Rgb(img.pixel(2, 2)), kFrameGreen);  // the chair's frame behind
    EXPECT_EQ(Rgb(img.pixel(digits + 13, y + 9)), c.colour) << c.anim;       // 2: upper right
    EXPECT_EQ(Rgb(img.pixel(digits + 2, y + 22)), c.colour) << c.anim;       // 2: lower left
    // The second cell starts at 87 + 16 = 103. The two bars that a 2 lights must be dark in it,
    // which tells 25 from 22 or 52. The loss is read from the same cells, so its sign moves no
    // digit.
    EXPECT_EQ(Rgb(img.pixel(digits + 16 + 13, y + 9)), kFrameGreen) << c.anim;  // 5: none there
    EXPECT_EQ(Rgb(img.pixel(digits + 16 + 2, y + 22)), kFrameGreen) << c.anim;
    EXPECT_EQ(Rgb(img.pixel(digits + 16 + 2, y + 9)), c.colour) << c.anim;  // 5: upper left
    EXPECT_EQ(Rgb(img.pixel(digits + 32 + 6, y + 3)), kFrameGreen);  // no third digit
    // The rose for a gain, the egg (7 pixels lower) for a loss.
    if (c.anim > 0) {
      EXPECT_GT(testing_support::PixelsNear(img, QRect(10, y, 48, 20), 0xFFE01030, 30), 50);
    } else {
      EXPECT_GT(testing_support::PixelsNear(img, QRect(10, y + 7, 48, 25), 0xFFF6E8C8, 30), 50);
      EXPECT_EQ(testing_support::PixelsNear(img, QRect(10, y, 48, 32), 0xFFE01030, 30), 0);
    }
    // The reset brings the offset back to 60, so the next ten ticks end at 60 - 30 = 30 again.
    // Without it they would start from 30 and the pixel rows would be wrong.
    Tick(kPresentHideTimer);
  }
  // Zero: the loss pictures with the single digit 0 (upper bar lit, middle not).
  Show(0);
  for (int i = 0; i < 10; ++i) Tick(kPresentSlideTimer);
  const QImage img = tablekit_test::RenderAndKeep(&dlg_, "present_anim_0.png");
  EXPECT_EQ(Rgb(img.pixel(digits + 6, y + 3)), kNumSub);
  // The dark middle bar is what separates a 0 from an 8.
  EXPECT_EQ(Rgb(img.pixel(digits + 6, y + 16)), kFrameGreen);
  EXPECT_EQ(Rgb(img.pixel(digits + 16 + 6, y + 3)), kFrameGreen);
  EXPECT_GT(testing_support::PixelsNear(img, QRect(10, y + 7, 48, 25), 0xFFF6E8C8, 30), 50);
}

// Without a video frame the background is the screen under the window.
TEST_F(PresentAnimTest, WithoutAFrameTheScreenUnderTheWindowIsTheBackground) {
  // Stands in for the desktop until the end of the test. Its 800 x 600 covers the dialog's place,
  // (100, 100) to (260, 180).
  plat::ui::ScopedDesktopSource desktop([] {
    QImage screen(800, 600, QImage::Format_RGB32);
    screen.fill(QColor(0, 0, 200));
    return screen;
  });
  // Both steps come before Show, because the first paint captures the background. With no window
  // to copy from, the dialog has to take the blue of the screen, 200 or 0xC8.
  frame_.ShowWindow(SW_HIDE);
  dlg_.m_hSnapWnd = nullptr;
  Show(1);
  const QImage img = tablekit_test::RenderAndKeep(&dlg_, "present_anim_screen.png");
  EXPECT_EQ(Rgb(img.pixel(2, 2)), 0x0000C8u);
}

}  // namespace
