// The colour picker: its sixteen colours, the message on a change, how a
// dropped-down list looks, and the colour commands.
#include "plugins/chatroom/ColorPickerCB.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QTest>

#include "platform/ui/Dialog.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT IDD_PICKER_HOST = 9864;
constexpr int IDC_PICKER = 1070;

// The using line makes PreSubclassWindow callable from a test, so the attach step can be run a
// second time on a control that already has its list.
class Picker : public CColorPickerCB {
 public:
  using CColorPickerCB::PreSubclassWindow;
};

class PickerHost : public CDialog {
 public:
  PickerHost() : CDialog(IDD_PICKER_HOST) {
    OnMessage(WM_COLORPICKER_CHANGED, [this](WPARAM w, LPARAM l) -> LRESULT {
      changes.push_back({w, l});
      return 0;
    });
  }
  Picker picker;
  std::vector<std::pair<WPARAM, LPARAM>> changes;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The template creates the combo box and this ties picker to it, so picker has a window only
    // once the host's Create has succeeded.
    picker.SubclassDlgItem(IDC_PICKER, this);
    return TRUE;
  }
};

class ColorPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DlgTemplate t;
    t.id = IDD_PICKER_HOST;
    t.caption = "broadcast";
    t.cx = 200;
    t.cy = 120;
    t.style = WS_POPUP | WS_VISIBLE;
    // CBS_HASSTRINGS makes an owner-drawn combo box keep the text of its items; without it
    // GetLBText could not give the names back.
    t.items = {{IDC_PICKER, "ComboBox", "", 10, 10, 160, 200,
                CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, 0}};
    // Create finds the template by its id, so the registration has to come first.
    plat::ui::RegisterDialogTemplate(nullptr, t);
    ASSERT_TRUE(host_.Create(IDD_PICKER_HOST));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.GetWidget()));
  }
  void TearDown() override { host_.DestroyWindow(); }
  PickerHost host_;
};

TEST_F(ColorPickerTest, SixteenColoursOnceAndBlackSelected) {
  Picker& p = host_.picker;
  ASSERT_EQ(16, p.GetCount());
  // Attaching twice must not fill the list twice: the count stays 16 and does not become 32.
  p.PreSubclassWindow();  // attached again
  ASSERT_EQ(16, p.GetCount());
  EXPECT_EQ(0, p.GetCurSel());
  const struct {
    int index;
    const char* name;
    // A COLORREF holds red in its lowest byte, so 0x000080 is a dark red and 0x0000FF full red.
    COLORREF color;
  } expected[] = {{0, "Black", 0x000000}, {1, "Maroon", 0x000080}, {7, "Grey", 0x808080},
                  {9, "Red", 0x0000FF},   {13, "Fushcia", 0xFF00FF}, {15, "White", 0xFFFFFF}};
  for (const auto& e : expected) {
    CString name;
    p.GetLBText(e.index, name);
    EXPECT_EQ(e.name, name.str());
    EXPECT_EQ(e.color, p.GetItemData(e.index));
  }
}

TEST_F(ColorPickerTest, AChangePostsOneMessageToTheParent) {
  QComboBox* combo = qobject_cast<QComboBox*>(host_.picker.GetWidget());
  ASSERT_NE(nullptr, combo);
  combo->setCurrentIndex(3);
  // Qt sends activated when a user picks an item, not when setCurrentIndex is called, so the test
  // emits it by hand.
  emit combo->activated(3);
  ASSERT_TRUE(testing_support::WaitFor([&] { return !host_.changes.empty(); }, 2000));
  // The extra 50 ms give a second message time to arrive; without them the count of one could pass
  // too early.
  testing_support::PumpFor(50);
  ASSERT_EQ(1u, host_.changes.size());
  // Both parameters are zero, so a receiver learns the new choice from the picker itself, as the
  // next check does with GetCurSel.
  EXPECT_EQ(0u, host_.changes[0].first);
  EXPECT_EQ(0, host_.changes[0].second);
  EXPECT_EQ(3, host_.picker.GetCurSel());
}

TEST_F(ColorPickerTest, TheDroppedDownListShowsSwatches) {
  host_.picker.ShowDropDown(TRUE);
  QComboBox* combo = qobject_cast<QComboBox*>(host_.picker.GetWidget());
  ASSERT_NE(nullptr, combo);
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(testing_support::WaitFor([&] { return view->isVisible(); }, 2000));
  testing_support::PumpFor(50);
  const QImage shot = view->window()->grab().toImage();
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  shot.save(QString::fromStdString(sallivo_test::ArtefactPath("colorpicker.png")));
  const QRect red = view->visualRect(combo->model()->index(9, 0));
  ASSERT_FALSE(red.isEmpty());
  // visualRect answers in viewport coordinates while the shot covers the whole popup window, so
  // the corner is moved into the window's coordinates.
  const QPoint at = view->viewport()->mapTo(view->window(), red.topLeft());
  // The swatch fills the left quarter of the row, inside a two-pixel margin.
  const int quarter = red.width() / 4;
  int reds = 0;
  for (int x = at.x() + 3; x < at.x() + quarter - 1; ++x) {
    // The mask drops alpha; a QImage pixel is 0xRRGGBB below it, the reverse of a COLORREF. In a
    // row 160 wide the quarter is 40, x runs over 36 pixels (3 to 38) and more than 20 must be
    // red.
    reds += (shot.pixel(x, at.y() + red.height() / 2) & 0xFFFFFFu) == 0xFF0000u;
  }
  EXPECT_GT(reds, quarter / 2);
  EXPECT_NE(0xFF0000u, shot.pixel(at.x() + quarter + 4, at.y() + red.height() / 2) & 0xFFFFFFu);
  host_.picker.ShowDropDown(FALSE);
}

TEST(ColorCommandTest, CommandsTakeTheDefaultPalette) {
  const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
  // Ids 1000 to 1015 stand for the palette in list order, so 1009 gives entry 9, red. 1016 gives
  // the window text colour, and so do 999 and 1017, just outside the range.
  const struct {
    UINT id;
    COLORREF color;
  } cases[] = {
      {1000, RGB(0, 0, 0)},       {1001, RGB(128, 0, 0)},   {1006, RGB(0, 128, 128)},
      {1007, RGB(128, 128, 128)}, {1008, RGB(192, 192, 192)}, {1009, RGB(255, 0, 0)},
      {1012, RGB(0, 0, 255)},     {1015, RGB(255, 255, 255)}, {1016, text},
      {999, text},                {1017, text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.color, CColorPickerCB::GetCommandColor(c.id));
  }
}

}  // namespace
