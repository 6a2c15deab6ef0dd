/*
 * Turns what the user does to a toolkit slider into scroll messages for the parent window. An
 * arrow, channel or end action is undone at once and reported from the event queue; a thumb drag
 * is reported while it lasts and put back on release. The value therefore changes through
 * SetScrollPos, which the parent calls in answer, or when a new range clamps it.
 */
#include "platform/ui/ScrollBar.h"

#include <QScrollBar>
#include <algorithm>

#include "platform/ui/KitInternal.h"

namespace {

CScrollBar* Now(const QWidget* w) { return dynamic_cast<CScrollBar*>(plat::ui::detail::WndFromWidget(w)); }

// Tells the parent a scroll code; the bar itself stays where it was unless
// the thumb is being dragged (there the person's hand holds it).
void Report(QScrollBar* bar, int code, int pos) {
  CScrollBar* self = Now(bar);
  if (!self) return;
  CWnd* parent = self->GetParent();
  if (!parent) return;
  const UINT message = bar->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
  parent->SendMessage(message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                      reinterpret_cast<LPARAM>(self->m_hWnd));
}

}  // namespace

QWidget* CScrollBar::CreateWidget(QWidget* parent) {
  auto* b = new QScrollBar((m_dwStyle & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
  b->setRange(0, 100);
  b->setPageStep(10);
  // Without tracking, value() keeps the old position during a drag and only sliderPosition()
  // follows the thumb, so the release handler can still restore it.
  b->setTracking(false);
  QObject::connect(b, &QAbstractSlider::actionTriggered, b, [b](int action) {
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
      case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
      default: return;  // the thumb reports through its own signals
    }
    // Undo the toolkit's own step: the parent decides where the bar goes.
    b->setSliderPosition(b->value());
    // Queued, so the parent's handler runs after the slider has finished its action; with b as the
    // context, the call is dropped if the bar is destroyed first.
    QMetaObject::invokeMethod(
        b,
        [b, code] {
          Report(b, code, b->value());
          // The value is read again because the parent may have moved the bar while handling the
          // first message.
          Report(b, SB_ENDSCROLL, b->value());
        },
        Qt::QueuedConnection);
  });
  QObject::connect(b, &QAbstractSlider::sliderMoved, b, [b](int pos) { Report(b, SB_THUMBTRACK, pos); });
  QObject::connect(b, &QAbstractSlider::sliderReleased, b, [b] {
    // Saved before the thumb is put back, or the parent would be told the old position.
    const int pos = b->sliderPosition();
    b->setSliderPosition(b->value());
    Report(b, SB_THUMBPOSITION, pos);
    Report(b, SB_ENDSCROLL, b->value());
  });
  return b;
}

QScrollBar* CScrollBar::Bar() const { return qobject_cast<QScrollBar*>(GetWidget()); }

int CScrollBar::SetScrollPos(int nPos, BOOL) {
  QScrollBar* b = Bar();
  if (!b) return 0;
  const int old = b->value();
  const QSignalBlocker quiet(b);
  b->setValue(std::clamp(nPos, b->minimum(), b->maximum()));
  b->setSliderPosition(b->value());
  return old;
}

int CScrollBar::GetScrollPos() const { return Bar() ? Bar()->value() : 0; }

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL) {
  if (QScrollBar* b = Bar()) {
    const QSignalBlocker quiet(b);
    // A maximum below the minimum gives an empty range: (10, 4) becomes 10..10.
    b->setRange(nMinPos, std::max(nMinPos, nMaxPos));
  }
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const {
  QScrollBar* b = Bar();
  if (lpMinPos) *lpMinPos = b ? b->minimum() : 0;
  if (lpMaxPos) *lpMaxPos = b ? b->maximum() : 0;
}
