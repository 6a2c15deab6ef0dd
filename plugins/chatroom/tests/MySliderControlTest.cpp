// The transparent slider on a dialog with a patterned skin.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "platform/ui/Dialog.h"
#include "platform/ui/OwnerDraw.h"
#include "plugins/chatroom/MySliderControl.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"

namespace {

constexpr UINT IDD_SKINNED = 9852;
constexpr int IDC_OUT_VOLUME = 236;

void RegisterSkinnedDialog() {
  DlgTemplate t;
  t.id = IDD_SKINNED;
  t.caption = "volume";
  t.cx = 160;
  t.cy = 60;
  t.style = WS_POPUP;
  t.items = {{IDC_OUT_VOLUME, "msctls_trackbar32", "", 10, 10, 120, 24, TBS_HORZ, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// Stripes of two colours, different by position, so a background taken from
// elsewhere would show.
COLORREF Skin(int x, int y) { return ((x / 3 + y / 5) % 2) ? RGB(30, 160, 90) : RGB(240, 200, 40); }

// Draws in its tics stage, before the channel: black all over, as a control's
// own drawing that is to be seen through.
class CMarkedSlider : public CMySliderControl {
 public:
  CMarkedSlider() {
    OnMessage(OCM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
      if (!cd || cd->hdr.code != NM_CUSTOMDRAW) return Default();
      if (mark && cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == TBCD_TICS) {
        CDC* dc = CDC::FromHandle(cd->hdc);
        CRect rc;
        GetClientRect(&rc);
        dc->FillSolidRect(&rc, RGB(0, 0, 0));
      }
      return OnCustomDraw(cd);
    });
  }
  bool mark = false;
};

class CSkinnedDlg : public CDialog {
 public:
  CSkinnedDlg() : CDialog(IDD_SKINNED) {}
  CMarkedSlider volume;
  int shift = 0;  // moves the pattern, as a dialog moved over a larger skin would

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    volume.SubclassDlgItem(IDC_OUT_VOLUME, this);
    volume.SetRange(0, 100);
    return TRUE;
  }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) dc.SetPixel(x, y, Skin(x + shift, y));
  }
};

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

class MySliderControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSkinnedDialog();
    ASSERT_TRUE(dlg_.Create(IDD_SKINNED));
    dlg_.ShowWindow(SW_SHOW);
    dlg_.volume.SetPos(80);  // the thumb far right
  }
  void TearDown() override { dlg_.DestroyWindow(); }
  // Pixels of the slider's top rows (above the channel and the thumb) and
  // whether each shows the skin at its place in the dialog, with `shift`.
  int SkinMismatches(const QImage& img, int shift, int fromX) {
    int bad = 0;
    for (int y = 0; y < 3; ++y)
      for (int x = fromX; x < 100; ++x) {
        const QPoint p = dlg_.volume.GetWidget()->mapTo(dlg_.GetWidget(), QPoint(x, y));
        bad += img.pixelColor(p) != Q(Skin(p.x() + shift, p.y())) ? 1 : 0;
      }
    return bad;
  }
  CSkinnedDlg dlg_;
};

TEST_F(MySliderControlTest, TheSkinShowsWhereTheControlDrewBlack) {
  dlg_.volume.mark = true;
  const QImage img = sallivo_test::RenderKept(&dlg_, "slider-over-skin");
  ASSERT_FALSE(img.isNull());
  ASSERT_NE(nullptr, dlg_.volume.GetBackgroundDC());
  EXPECT_EQ(0, SkinMismatches(img, 0, 0));
}

TEST_F(MySliderControlTest, MovingTheDialogKeepsTheFirstBackground) {
  const QImage first = sallivo_test::RenderKept(&dlg_, "slider-first");
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(0, SkinMismatches(first, 0, 0));
  // Moved over another part of the skin: the dialog shows the new part, the
  // slider still the first.
  dlg_.MoveWindow(40, 30, 330, 130);
  dlg_.shift = 7;
  dlg_.Invalidate();
  const QImage moved = sallivo_test::RenderKept(&dlg_, "slider-moved");
  EXPECT_EQ(0, SkinMismatches(moved, 0, 0));
  EXPECT_GT(SkinMismatches(moved, 7, 0), 0);
  EXPECT_EQ(moved.pixelColor(2, 50), Q(Skin(2 + 7, 50)));
}

}  // namespace
