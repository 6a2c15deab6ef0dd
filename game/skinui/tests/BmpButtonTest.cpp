// Picture buttons: the frame each state shows, the transparent key, check
// and radio boxes used with the mouse.
#include "game/skinui/BmpButton.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "game/skinui/tests/SkinTestUtil.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using skintest::Rgb;
using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

constexpr QRgb kFrames[5] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0};
constexpr QRgb kRed = 0xFF0000;

class BmpButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    strip_ = dir_.path().toStdString() + "/strip.bmp";
    ASSERT_TRUE(skintest::WriteStrip(strip_, 20, 24, kFrames));
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "parent", WS_POPUP, CRect(0, 0, 200, 80), nullptr, 0));
  }
  void TearDown() override { parent_.DestroyWindow(); }

  void Show() {
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.GetWidget()));
  }
  // The colour at the middle of the button, and at its magenta corner.
  QRgb Middle(const QImage& img, const CBmpButton& b) {
    const CRect r = b.GetRect();
    return Rgb(img.pixel(r.left + 10, r.top + 12));
  }

  QTemporaryDir dir_;
  std::string strip_;
  skintest::PaintedWnd parent_{RGB(255, 0, 0)};
};

TEST_F(BmpButtonTest, FramesFollowTheState) {
  CBmpButton button;
  button.LoadBMP(strip_.c_str());
  EXPECT_EQ(button.GetRect(), CRect(0, 0, 20, 24));  // a fifth of 100 x 24
  button.MoveTo(30, 20);
  ASSERT_TRUE(button.CreateBtn(&parent_, 301));
  CBmpCheckBox check;
  check.LoadBMP(strip_.c_str());
  check.MoveTo(80, 20);
  ASSERT_TRUE(check.CreateBtn(&parent_, 302));
  Show();

  // Normal, then with the mouse over it: the hover frame from x = 60.
  QImage img = skintest::RenderAndKeep(&parent_, "button_normal.png");
  EXPECT_EQ(Middle(img, button), Rgb(kFrames[0]));
  // The magenta corner shows the red parent underneath.
  EXPECT_EQ(Rgb(img.pixel(31, 21)), kRed);
  EXPECT_EQ(Rgb(img.pixel(29, 21)), kRed);
  // From a pixel beside the place: a move to where the mouse already is (a
  // run before may have left it there) moves nothing.
  ASSERT_EQ("", plat::ui::UserMove(&button, 9, 12));
  ASSERT_EQ("", plat::ui::UserMove(&button, 10, 12));
  ASSERT_TRUE(WaitFor([&] { return button.m_bHover; }));
  img = skintest::RenderAndKeep(&parent_, "button_hover.png");
  EXPECT_EQ(Middle(img, button), Rgb(kFrames[3]));

  struct Case {
    int checked;
    bool enabled;
    int frame;
  } cases[] = {{0, true, 0}, {1, true, 4}, {1, false, 2}, {0, false, 2}};
  for (const Case& c : cases) {
    check.SetCheck(c.checked);
    check.EnableWindow(c.enabled);
    img = plat::ui::RenderToImage(&parent_);
    EXPECT_EQ(Middle(img, check), Rgb(kFrames[c.frame])) << c.checked << " " << c.enabled;
  }
  skintest::RenderAndKeep(&parent_, "checkbox_disabled.png");
  // Pressed: frame 1 while the button is down.
  check.EnableWindow(TRUE);
  check.SetCheck(0);
  ASSERT_EQ("", plat::ui::UserMove(&parent_, 150, 70));
  ASSERT_TRUE(WaitFor([&] { return !button.m_bHover; }));
  ASSERT_EQ("", plat::ui::UserMouse(&button, "down", 10, 12));
  img = skintest::RenderAndKeep(&parent_, "button_pressed.png");
  EXPECT_EQ(Middle(img, button), Rgb(kFrames[1]));
  ASSERT_EQ("", plat::ui::UserMouse(&button, "up", 10, 12));
}

TEST_F(BmpButtonTest, ButtonWithoutPictureHasNoSize) {
  CBmpButton button;
  button.LoadBMP((dir_.path().toStdString() + "/missing.bmp").c_str());
  EXPECT_EQ(button.GetRect().Width(), 0);
  EXPECT_EQ(button.GetRect().Height(), 0);
}

TEST_F(BmpButtonTest, SkinPictureLoadsByItsPathUnderTheProgramFolder) {
  CBmpButton button;
  button.LoadBMP("Lobby/Skins/Skin2/BtnNewClose.bmp");
  EXPECT_GT(button.GetRect().Width(), 0);
  EXPECT_GT(button.GetRect().Height(), 0);
}

TEST_F(BmpButtonTest, TextIsDrawnCentredInItsColour) {
  CBmpButton button;
  button.LoadBMP(strip_.c_str());
  button.MoveTo(10, 10);
  ASSERT_TRUE(button.CreateBtn(&parent_, 303));
  CFont font;
  font.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
  button.SetBtnText("88", &font, 0xFFFFFF00);
  Show();
  const QImage img = skintest::RenderAndKeep(&parent_, "button_text.png");
  const int yellow = testing_support::PixelsNear(img, QRect(10, 10, 20, 24), 0xFFFFFF00, 60);
  EXPECT_GT(yellow, 4);
}

TEST_F(BmpButtonTest, CheckBoxTogglesOnlyWhenReleasedInside) {
  CBmpCheckBox check;
  check.LoadBMP(strip_.c_str());
  check.MoveTo(40, 20);
  ASSERT_TRUE(check.CreateBtn(&parent_, 304));
  Show();
  ASSERT_EQ("", plat::ui::UserClick(&check, 10, 10));
  ASSERT_TRUE(WaitFor([&] { return check.GetCheck() == 1; }));
  // Pressed inside, released outside: no change.
  ASSERT_EQ("", plat::ui::UserDrag(&check, 10, 10, 60, 40));
  PumpFor(30);
  EXPECT_EQ(check.GetCheck(), 1);
  ASSERT_EQ("", plat::ui::UserClick(&check, 10, 10));
  ASSERT_TRUE(WaitFor([&] { return check.GetCheck() == 0; }));
}

TEST_F(BmpButtonTest, RadioBoxesOfAChainUncheckEachOther) {
  CBmpRadioBox a, b, c, lone, other;
  CBmpRadioBox* boxes[5] = {&a, &b, &c, &lone, &other};
  for (int i = 0; i < 5; ++i) {
    boxes[i]->LoadBMP(strip_.c_str());
    boxes[i]->MoveTo(5 + i * 30, 20);
    ASSERT_TRUE(boxes[i]->CreateBtn(&parent_, 310 + i));
  }
  // Checked before they are chained, so that both ends start checked.
  a.SetCheck(1);
  c.SetCheck(1);
  other.SetCheck(1);
  b.SetPrevRadioBox(&a);
  c.SetPrevRadioBox(&b);
  EXPECT_EQ(a.GetNextBox(), &b);
  EXPECT_EQ(c.GetPrevBox(), &b);
  Show();

  ASSERT_EQ("", plat::ui::UserClick(&b, 10, 10));
  ASSERT_TRUE(WaitFor([&] { return b.GetCheck() == 1; }));
  EXPECT_EQ(a.GetCheck(), 0);
  EXPECT_EQ(c.GetCheck(), 0);
  const QImage img = skintest::RenderAndKeep(&parent_, "radio_chain.png");
  EXPECT_EQ(Rgb(img.pixel(b.GetRect().left + 10, 32)), Rgb(kFrames[4]));
  EXPECT_EQ(Rgb(img.pixel(a.GetRect().left + 10, 32)), Rgb(kFrames[0]));

  // A box without neighbours changes alone.
  ASSERT_EQ("", plat::ui::UserClick(&lone, 10, 10));
  ASSERT_TRUE(WaitFor([&] { return lone.GetCheck() == 1; }));
  EXPECT_EQ(other.GetCheck(), 1);
  EXPECT_EQ(b.GetCheck(), 1);
}

TEST_F(BmpButtonTest, ClickReachesTheParentAndSelfDeletingButtonGoes) {
  int clicks = 0;
  class Parent : public skintest::PaintedWnd {
   public:
    explicit Parent(int* clicks) : PaintedWnd(RGB(0, 0, 255)) { OnCommand(320, [clicks] { ++*clicks; }); }
  } parent(&clicks);
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, CRect(0, 0, 100, 60), nullptr, 0));
  auto* button = new CBmpButton;
  button->LoadBMP(strip_.c_str());
  button->MoveTo(10, 10);
  ASSERT_TRUE(button->CreateBtn(&parent, 320));
  button->SetAutoDeleteSelf(TRUE);
  parent.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.GetWidget()));
  ASSERT_EQ("", plat::ui::UserClick(button, 10, 10));
  ASSERT_TRUE(WaitFor([&] { return clicks == 1; }));
  // Destroying the parent destroys the button, which deletes itself (the
  // sanitizer build sees a leak or a double delete).
  parent.DestroyWindow();
}

}  // namespace
