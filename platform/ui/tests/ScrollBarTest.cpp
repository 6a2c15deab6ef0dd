// The scroll bar control as a person uses it, and the colour chooser as the
// answerer answers it.
#include "platform/ui/ScrollBar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowDriver.h"

namespace {

constexpr UINT kTemplate = 9431;
constexpr int kBar = 101;

// Notes each WM_HSCROLL code and the bar that sent it, but does not move the bar. That lets the
// test show that a click alone leaves the position unchanged.
class BarDialog : public CDialog {
 public:
  BarDialog() : CDialog(kTemplate) {
    OnMessage(WM_HSCROLL, [this](WPARAM w, LPARAM l) {
      codes.push_back(LOWORD(w));
      from = reinterpret_cast<HWND>(l);
      return LRESULT(0);
    });
  }
  std::vector<int> codes;
  HWND from = nullptr;
};

// Has to run before Create, which finds the dialog by its template number.
void Register() {
  DlgTemplate t;
  t.id = kTemplate;
  t.caption = "bar";
  t.cx = 160;
  t.cy = 40;
  t.style = WS_POPUP | WS_CAPTION;
  t.items = {{kBar, "ScrollBar", "", 10, 10, 140, 10, SBS_HORZ}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

TEST(ScrollBar, UserStepsReachTheParentAndTheParentMovesTheBar) {
  Register();
  BarDialog dlg;
  ASSERT_TRUE(dlg.Create(kTemplate));
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  auto* bar = dynamic_cast<CScrollBar*>(dlg.GetDlgItem(kBar));
  ASSERT_NE(bar, nullptr);
  bar->SetScrollRange(0, 100);
  // SetScrollPos returns the position before the call: 0 here, then 100 below, because 150 was
  // clamped.
  EXPECT_EQ(bar->SetScrollPos(150), 0);
  EXPECT_EQ(bar->GetScrollPos(), 100) << "clamped to the range";
  EXPECT_EQ(bar->SetScrollPos(50), 100);
  int lo = -1, hi = -1;
  bar->GetScrollRange(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);

  CRect r;
  bar->GetClientRect(&r);
  // The right arrow, then the channel right of the thumb.
  ASSERT_EQ(plat::ui::UserClick(bar, r.right - 3, r.Height() / 2), "");
  // One click sends two codes, the step and then SB_ENDSCROLL, so both are waited for before they
  // are compared.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.codes.size() >= 2; }, 5000));
  EXPECT_EQ(dlg.codes[0], SB_LINERIGHT);
  EXPECT_EQ(dlg.codes[1], SB_ENDSCROLL);
  EXPECT_EQ(dlg.from, bar->m_hWnd);
  EXPECT_EQ(bar->GetScrollPos(), 50) << "the bar waits for its parent";

  dlg.codes.clear();
  // An eighth of the width in from the right end lies past the arrow but still right of the thumb,
  // which stands mid-range at 50, so the click pages.
  ASSERT_EQ(plat::ui::UserClick(bar, r.right - r.Width() / 8, r.Height() / 2), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.codes.size() >= 2; }, 5000));
  EXPECT_EQ(dlg.codes[0], SB_PAGERIGHT);
  EXPECT_EQ(bar->GetScrollPos(), 50);

  dlg.codes.clear();
  ASSERT_EQ(plat::ui::UserClick(bar, 3, r.Height() / 2), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.codes.size() >= 2; }, 5000));
  EXPECT_EQ(dlg.codes[0], SB_LINELEFT);
  dlg.DestroyWindow();
}

TEST(ColorDialog, TheAnswererChoosesOrCancels) {
  plat::ui::RecordingAnswerer answers;
  CColorDialog cancelled(RGB(1, 2, 3), CC_RGBINIT);
  // No colour is queued yet, so the dialog is cancelled and keeps the colour it was given.
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.GetColor(), RGB(1, 2, 3));
  answers.QueueColor(RGB(200, 10, 20));
  CColorDialog chosen(RGB(1, 2, 3), CC_RGBINIT);
  EXPECT_EQ(chosen.DoModal(), IDOK);
  EXPECT_EQ(chosen.GetColor(), RGB(200, 10, 20));
  const auto asked = answers.ColorDialogs();
  ASSERT_EQ(asked.size(), 2u);
  // The cancelled dialog is recorded as well, so index 1 is the second one. It holds the colour
  // the dialog opened with, not the one chosen.
  EXPECT_EQ(asked[1].color, RGB(1, 2, 3));
  EXPECT_EQ(asked[1].flags, static_cast<DWORD>(CC_RGBINIT));
}

}  // namespace
