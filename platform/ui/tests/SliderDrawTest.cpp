// Sliders drawn through custom draw (by the parent or by the control's own
// class) and taken over by a program's class without losing their reports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SliderNotify.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/tests/DrawTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT IDD_SLIDE = 9801;
constexpr int IDC_VOLUME = 1801;
constexpr COLORREF kChannel = RGB(200, 0, 0);
constexpr COLORREF kBack = RGB(0, 90, 160);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

void RegisterSlideDialog() {
  DlgTemplate t;
  t.id = IDD_SLIDE;
  t.caption = "slide";
  t.cx = 160;
  t.cy = 60;
  t.style = WS_POPUP | WS_CAPTION;
  t.items = {{IDC_VOLUME, "msctls_trackbar32", "", 10, 10, 120, 24, TBS_HORZ, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

struct Stage {
  DWORD stage;
  DWORD_PTR part;
  CRect rc;
};

// The parent answers the slider's custom draw: each prepaint answer is taken
// from `answers` by stage/part, the channel is painted in its own colour.
class CSlideDlg : public CDialog {
 public:
  CSlideDlg() : CDialog(IDD_SLIDE) {
    OnNotify(IDC_VOLUME, NM_CUSTOMDRAW, [this](NMHDR* h, LRESULT* r) {
      auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(h);
      stages.push_back({cd->dwDrawStage, cd->dwItemSpec, CRect(cd->rc)});
      EXPECT_NE(nullptr, cd->hdc);
      *r = CDRF_DODEFAULT;
      if (cd->dwDrawStage == CDDS_PREPAINT) *r = prepaint;
      if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == TBCD_CHANNEL) {
        CDC::FromHandle(cd->hdc)->FillSolidRect(&cd->rc, kChannel);
        *r = CDRF_SKIPDEFAULT;
      }
      if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == TBCD_THUMB) *r = CDRF_NOTIFYPOSTPAINT;
    });
    OnMessage(WM_HSCROLL, [this](WPARAM w, LPARAM l) -> LRESULT {
      scrolls.push_back({LOWORD(w), reinterpret_cast<HWND>(l)});
      return 0;
    });
  }
  LRESULT prepaint = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
  std::vector<Stage> stages;
  std::vector<std::pair<UINT, HWND>> scrolls;
};

TEST(SliderDrawTest, ParentDrawsTheChannelAndSeesEveryStageInOrder) {
  RegisterSlideDialog();
  CSlideDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_SLIDE));
  dlg.ShowWindow(SW_SHOW);
  auto* slider = static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_VOLUME));
  ASSERT_NE(nullptr, slider);
  slider->SetRange(0, 100);
  slider->SetPos(90);  // the thumb far right, the channel's left part free
  dlg.stages.clear();
  const QImage img = drawtest::RenderKept(&dlg, "slider-customdraw");
  ASSERT_FALSE(img.isNull());

  const std::vector<std::pair<DWORD, DWORD_PTR>> expect = {
      {CDDS_PREPAINT, 0},
      {CDDS_ITEMPREPAINT, TBCD_TICS},
      {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
      {CDDS_ITEMPREPAINT, TBCD_THUMB},
      {CDDS_ITEMPOSTPAINT, TBCD_THUMB},
      {CDDS_POSTPAINT, 0}};
  std::vector<std::pair<DWORD, DWORD_PTR>> got;
  for (const Stage& s : dlg.stages) got.emplace_back(s.stage, s.part);
  ASSERT_EQ(expect, got);

  // The whole control in the prepaint, the parts inside it; the thumb on the
  // channel's right.
  CRect client;
  slider->GetClientRect(&client);
  EXPECT_EQ(client, dlg.stages[0].rc);
  const CRect channel = dlg.stages[2].rc;
  const CRect thumb = dlg.stages[3].rc;
  EXPECT_FALSE(channel.IsRectEmpty());
  EXPECT_FALSE(thumb.IsRectEmpty());
  EXPECT_GT(thumb.CenterPoint().x, channel.CenterPoint().x);

  // The channel in the parent's colour, the thumb drawn over it by the default.
  const QPoint inChannel = drawtest::InTop(slider, &dlg, QPoint(channel.left + 3, channel.CenterPoint().y));
  EXPECT_EQ(Q(kChannel), img.pixelColor(inChannel));
  const QPoint inThumb = drawtest::InTop(slider, &dlg, QPoint(thumb.CenterPoint().x, thumb.CenterPoint().y));
  EXPECT_NE(Q(kChannel), img.pixelColor(inThumb));
  dlg.DestroyWindow();
}

TEST(SliderDrawTest, PrepaintAnswerDecidesWhatFollows) {
  RegisterSlideDialog();
  struct Case {
    LRESULT prepaint;
    std::vector<DWORD> stages;
  } cases[] = {
      {CDRF_DODEFAULT, {CDDS_PREPAINT}},
      {CDRF_NOTIFYPOSTPAINT, {CDDS_PREPAINT, CDDS_POSTPAINT}},
      {CDRF_SKIPDEFAULT, {CDDS_PREPAINT}},
      {CDRF_NOTIFYITEMDRAW, {CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT,
                             CDDS_ITEMPOSTPAINT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prepaint);
    CSlideDlg dlg;
    dlg.prepaint = c.prepaint;
    ASSERT_TRUE(dlg.Create(IDD_SLIDE));
    dlg.ShowWindow(SW_SHOW);
    dlg.stages.clear();
    const QImage img = plat::ui::RenderToImage(&dlg);
    std::vector<DWORD> got;
    for (const Stage& s : dlg.stages) got.push_back(s.stage);
    EXPECT_EQ(c.stages, got);
    if (c.prepaint == CDRF_SKIPDEFAULT) {
      // Nothing of the slider drawn: the dialog's face shows through all of it.
      auto* slider = dlg.GetDlgItem(IDC_VOLUME);
      CRect client;
      slider->GetClientRect(&client);
      const QColor face = img.pixelColor(drawtest::InTop(slider, &dlg, QPoint(0, 0)));
      int other = 0;
      for (int x = 0; x < client.right; x += 2)
        for (int y = 0; y < client.bottom; y += 2)
          other += img.pixelColor(drawtest::InTop(slider, &dlg, QPoint(x, y))) != face ? 1 : 0;
      EXPECT_EQ(0, other);
    }
    dlg.DestroyWindow();
  }
}

// A slider class of a window: paints its own channel (reflected custom
// draw, the parent never asked) and is taken over after the kit made it.
class CSkinSlider : public CSliderCtrl {
 public:
  CSkinSlider() {
    OnMessage(OCM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
      if (cd->hdr.code != NM_CUSTOMDRAW) return Default();
      stages.push_back(cd->dwDrawStage);
      if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == TBCD_CHANNEL) {
        CDC::FromHandle(cd->hdc)->FillSolidRect(&cd->rc, kBack);
        channel = CRect(cd->rc);
        return CDRF_SKIPDEFAULT;
      }
      return CDRF_DODEFAULT;
    });
  }
  std::vector<DWORD> stages;
  CRect channel;
};

class CSkinDlg : public CSlideDlg {
 public:
  CSkinSlider volume;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    volume.SubclassDlgItem(IDC_VOLUME, this);
    return TRUE;
  }
};

TEST(SliderDrawTest, TakenOverSliderDrawsItselfAndReportsThroughItsNewObject) {
  RegisterSlideDialog();
  CSkinDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_SLIDE));
  dlg.ShowWindow(SW_SHOW);
  ASSERT_EQ(dlg.GetDlgItem(IDC_VOLUME), &dlg.volume);
  dlg.volume.SetPos(90);
  const QImage img = drawtest::RenderKept(&dlg, "slider-reflected");
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(dlg.stages.empty());  // the control answered; the parent was not asked
  ASSERT_GE(dlg.volume.stages.size(), 4u);
  EXPECT_EQ(static_cast<DWORD>(CDDS_PREPAINT), dlg.volume.stages[0]);
  const QPoint inChannel =
      drawtest::InTop(&dlg.volume, &dlg, QPoint(dlg.volume.channel.left + 3, dlg.volume.channel.CenterPoint().y));
  EXPECT_EQ(Q(kBack), img.pixelColor(inChannel));

  // Reports come through the object that holds the window now (the kit's
  // first object is gone): a drag, and a key step delivered later.
  auto* qs = qobject_cast<QSlider*>(dlg.volume.GetWidget());
  ASSERT_NE(nullptr, qs);
  emit qs->sliderMoved(40);
  ASSERT_EQ(1u, dlg.scrolls.size());
  EXPECT_EQ(static_cast<UINT>(TB_THUMBTRACK), dlg.scrolls[0].first);
  EXPECT_EQ(dlg.volume.m_hWnd, dlg.scrolls[0].second);
  qs->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_TRUE(testing_support::WaitFor([&] { return dlg.scrolls.size() == 2; }, 2000));
  EXPECT_EQ(static_cast<UINT>(TB_LINEDOWN), dlg.scrolls.back().first);
  EXPECT_EQ(dlg.volume.m_hWnd, dlg.scrolls.back().second);
  dlg.DestroyWindow();
}

}  // namespace

namespace {

// Letting go of the mouse on a slider reports NM_RELEASEDCAPTURE to the
// parent with the position the mouse left, after a drag and after a click on
// the channel alike; another button reports nothing.
class CReleaseDlg : public CSlideDlg {
 public:
  CReleaseDlg() {
    OnNotify(IDC_VOLUME, NM_RELEASEDCAPTURE, [this](NMHDR* h, LRESULT*) {
      EXPECT_EQ(static_cast<UINT_PTR>(IDC_VOLUME), h->idFrom);
      released.push_back(static_cast<CSliderCtrl*>(GetDlgItem(IDC_VOLUME))->GetPos());
    });
  }
  std::vector<int> released;
};

TEST(SliderDrawTest, MouseReleaseReportsReleasedCapture) {
  RegisterSlideDialog();
  CReleaseDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_SLIDE));
  dlg.ShowWindow(SW_SHOW);
  auto* slider = static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_VOLUME));
  slider->SetPos(30);
  QWidget* w = slider->GetWidget();
  ASSERT_NE(nullptr, w);
  const QPoint right(w->width() - 2, w->height() / 2);
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, right);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, right);
  ASSERT_EQ(1u, dlg.released.size());
  EXPECT_EQ(slider->GetPos(), dlg.released[0]);
  // A drag of the thumb ends the same way.
  auto* qs = qobject_cast<QSlider*>(w);
  ASSERT_NE(nullptr, qs);
  QStyleOptionSlider opt;
  opt.initFrom(qs);
  opt.orientation = qs->orientation();
  opt.minimum = qs->minimum();
  opt.maximum = qs->maximum();
  opt.sliderPosition = qs->sliderPosition();
  opt.sliderValue = qs->value();
  const QPoint thumb =
      qs->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, qs).center();
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, thumb);
  QTest::mouseMove(w, thumb + QPoint(20, 0));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, thumb + QPoint(20, 0));
  ASSERT_EQ(2u, dlg.released.size());
  EXPECT_GT(dlg.released[1], 30);
  EXPECT_EQ(slider->GetPos(), dlg.released[1]);
  QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, right);
  QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, right);
  EXPECT_EQ(2u, dlg.released.size());
  dlg.DestroyWindow();
}

}  // namespace

namespace {

// A person's keys on a focused slider and a click on its channel report
// their step and then end the move with TB_ENDTRACK, as the mouse's release
// after a drag does: a window that acts on the end of a move hears of every
// way a person moves it.
TEST(SliderDrawTest, KeysAndChannelClicksEndTheirMoveAsADragDoes) {
  RegisterSlideDialog();
  CSlideDlg dlg;
  dlg.prepaint = CDRF_DODEFAULT;
  ASSERT_TRUE(dlg.Create(IDD_SLIDE));
  dlg.ShowWindow(SW_SHOW);
  auto* slider = static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_VOLUME));
  slider->SetPos(50);
  ASSERT_EQ("", plat::ui::UserFocus(&dlg, IDC_VOLUME));
  struct Case {
    const char* keys;
    UINT step;
    int pos;
  } cases[] = {
      {"{Right}", TB_LINEDOWN, 51}, {"{Left}", TB_LINEUP, 50},   {"{PageDown}", TB_PAGEDOWN, 60},
      {"{PageUp}", TB_PAGEUP, 50},  {"{Home}", TB_TOP, 0},        {"{End}", TB_BOTTOM, 100},
  };
  for (const Case& c : cases) {
    dlg.scrolls.clear();
    EXPECT_EQ("", plat::ui::UserKey(slider, c.keys)) << c.keys;
    QCoreApplication::sendPostedEvents();
    std::vector<UINT> codes;
    for (const auto& [code, from] : dlg.scrolls) codes.push_back(code);
    EXPECT_EQ((std::vector<UINT>{c.step, static_cast<UINT>(TB_ENDTRACK)}), codes) << c.keys;
    EXPECT_EQ(c.pos, slider->GetPos()) << c.keys;
  }
  // A click on the channel left of the thumb pages down towards it and ends.
  dlg.scrolls.clear();
  auto* qs = qobject_cast<QSlider*>(slider->GetWidget());
  ASSERT_NE(nullptr, qs);
  QStyleOptionSlider opt;
  opt.initFrom(qs);
  opt.orientation = qs->orientation();
  opt.minimum = qs->minimum();
  opt.maximum = qs->maximum();
  opt.sliderPosition = qs->sliderPosition();
  opt.sliderValue = qs->value();
  opt.tickPosition = qs->tickPosition();
  opt.tickInterval = qs->tickInterval();
  const QRect groove = qs->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, qs);
  EXPECT_EQ("", plat::ui::UserClick(slider, groove.left() + 10, groove.center().y()));
  QCoreApplication::sendPostedEvents();
  ASSERT_FALSE(dlg.scrolls.empty());
  EXPECT_EQ(static_cast<UINT>(TB_PAGEUP), dlg.scrolls.front().first);
  EXPECT_EQ(static_cast<UINT>(TB_ENDTRACK), dlg.scrolls.back().first);
  EXPECT_LT(slider->GetPos(), 100);
  dlg.DestroyWindow();
}

}  // namespace
