/*
 * Paints a view through a prepared device context and adds scrolling with two toolkit bars along
 * the right and bottom edges. The bars' values are the one store of the scroll position: the
 * wheel, scroll codes and ScrollToPosition change them, valueChanged repaints the widget, and
 * OnPrepareDC turns them into the context's origin and clip. Layout derives the bars' visibility,
 * ranges and steps from the content and widget sizes, and EnsureLayout repeats it when the
 * widget's size has changed since.
 */
#include "platform/ui/ScrollView.h"

#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

#include "platform/ui/KitInternal.h"

namespace {
constexpr int kWheelDelta = 120;
constexpr int kWheelLines = 3;
}  // namespace

// ---------------------------------------------------------------- CView

void CView::OnInitialUpdate() { Invalidate(); }
void CView::OnDraw(CDC*) {}
void CView::OnPrepareDC(CDC*, void*) {}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

// ---------------------------------------------------------------- CScrollView

// The view's widget: the content area with a scroll bar along the right and
// the bottom edge when the content does not fit.
class ScrollViewWidget : public QWidget {
 public:
  explicit ScrollViewWidget(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    for (int i = 0; i < 2; ++i) {
      bars[i] = new QScrollBar(i == SB_HORZ ? Qt::Horizontal : Qt::Vertical, this);
      bars[i]->hide();
      connect(bars[i], &QScrollBar::valueChanged, this, [this](int) { update(); });
    }
  }
  // Indexed by SB_HORZ and SB_VERT; the bars are children of this widget and are destroyed with
  // it.
  QScrollBar* bars[2];

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (auto* view = View()) view->Layout();
  }
  void wheelEvent(QWheelEvent* e) override {
    // Reached only when the window's own handling let the wheel through.
    CScrollView* view = View();
    if (!view) return;
    const QPoint p = e->position().toPoint();
    // Clamped before the cast, since a delta of 40000 would wrap to -25536 and scroll the other
    // way.
    view->DoMouseWheel(0, static_cast<short>(std::clamp(e->angleDelta().y(), -32768, 32767)), CPoint(p.x(), p.y()));
    // Accepted even when nothing moved, so the wheel does not go on to a parent widget.
    e->accept();
  }

 private:
  CScrollView* View() const { return dynamic_cast<CScrollView*>(plat::ui::detail::WndFromWidget(this)); }
};

const SIZE CScrollView::sizeDefault = {0, 0};

CScrollView::CScrollView() = default;

QWidget* CScrollView::CreateWidget(QWidget* parent) { return new ScrollViewWidget(parent); }

QScrollBar* CScrollView::Bar(int nBar) const {
  auto* w = dynamic_cast<ScrollViewWidget*>(GetWidget());
  return w && (nBar == SB_HORZ || nBar == SB_VERT) ? w->bars[nBar] : nullptr;
}

void CScrollView::SetScrollSizes(int, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
  m_total = CSize(std::max<LONG>(0, sizeTotal.cx), std::max<LONG>(0, sizeTotal.cy));
  m_pageDefault = sizePage.cx == 0 && sizePage.cy == 0;
  m_lineDefault = sizeLine.cx == 0 && sizeLine.cy == 0;
  m_page = CSize(sizePage.cx, sizePage.cy);
  m_line = CSize(sizeLine.cx, sizeLine.cy);
  Layout();
}

void CScrollView::Layout() {
  QWidget* w = GetWidget();
  QScrollBar* h = Bar(SB_HORZ);
  QScrollBar* v = Bar(SB_VERT);
  if (!w || !h || !v) return;
  const int extent = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
  // A bar takes room from the other direction, which may then need its own bar.
  bool needH = false, needV = false;
  // The second pass lets a bar found late affect the other direction. With a 100x100 widget,
  // 16-pixel bars and 90x120 content, the first pass finds only the vertical bar; the second sees
  // 90 > 84 and adds the horizontal one.
  for (int pass = 0; pass < 2; ++pass) {
    needH = m_total.cx > w->width() - (needV ? extent : 0);
    needV = m_total.cy > w->height() - (needH ? extent : 0);
  }
  m_laidOut = w->size();
  const int cw = std::max(0, w->width() - (needV ? extent : 0));
  const int ch = std::max(0, w->height() - (needH ? extent : 0));
  // The bars stay silent while their ranges change, so the update() at the end does the
  // repainting.
  const QSignalBlocker bh(h), bv(v);
  h->setGeometry(0, ch, cw, extent);
  v->setGeometry(cw, 0, extent, ch);
  h->setVisible(needH);
  v->setVisible(needV);
  const int pageX = m_pageDefault || m_page.cx <= 0 ? cw : m_page.cx;
  const int pageY = m_pageDefault || m_page.cy <= 0 ? ch : m_page.cy;
  // The largest position puts the content's end at the client edge: 300 pixels of content in a
  // 100-pixel client area give 0..200.
  h->setRange(0, needH ? m_total.cx - cw : 0);
  v->setRange(0, needV ? m_total.cy - ch : 0);
  h->setPageStep(std::max(1, pageX));
  v->setPageStep(std::max(1, pageY));
  // By default a line is a tenth of the page, and at least 1: a page of 250 gives 25, a page of 5
  // gives 1.
  h->setSingleStep(std::max(1, m_lineDefault || m_line.cx <= 0 ? pageX / 10 : static_cast<int>(m_line.cx)));
  v->setSingleStep(std::max(1, m_lineDefault || m_line.cy <= 0 ? pageY / 10 : static_cast<int>(m_line.cy)));
  w->update();
}

void CScrollView::EnsureLayout() const {
  if (GetWidget() && GetWidget()->size() != m_laidOut) const_cast<CScrollView*>(this)->Layout();
}

CPoint CScrollView::GetScrollPosition() const {
  EnsureLayout();
  QScrollBar* h = Bar(SB_HORZ);
  QScrollBar* v = Bar(SB_VERT);
  return CPoint(h ? h->value() : 0, v ? v->value() : 0);
}

void CScrollView::ScrollToPosition(POINT pt) {
  // Must come first: a range left from an older size would clamp the target wrongly.
  EnsureLayout();
  if (QScrollBar* h = Bar(SB_HORZ)) h->setValue(pt.x);  // the bars keep their range
  if (QScrollBar* v = Bar(SB_VERT)) v->setValue(pt.y);
}

int CScrollView::GetScrollPos(int nBar) const {
  QScrollBar* b = Bar(nBar);
  return b ? b->value() : 0;
}

int CScrollView::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
  EnsureLayout();
  QScrollBar* b = Bar(nBar);
  if (!b) return 0;
  const int old = b->value();
  b->setValue(nPos);
  if (bRedraw) Invalidate();
  return old;
}

BOOL CScrollView::DoMouseWheel(UINT, short zDelta, CPoint) {
  EnsureLayout();
  QScrollBar* v = Bar(SB_VERT);
  // The vertical bar takes the wheel when it has room to move, otherwise the horizontal one does.
  QScrollBar* b = v && v->maximum() > 0 ? v : Bar(SB_HORZ);
  if (!b || b->maximum() == 0) return FALSE;
  // A positive delta scrolls up: 120 with a step of 10 gives -30. The next line limits the move to
  // one page.
  int move = -zDelta * kWheelLines / kWheelDelta * b->singleStep();
  move = std::clamp(move, -b->pageStep(), b->pageStep());
  const int old = b->value();
  b->setValue(old + move);
  // The bar clamps to its range, so a wheel turn at the end of the content returns FALSE.
  return b->value() != old;
}

void CScrollView::GetClientRect(LPRECT lpRect) const {
  EnsureLayout();
  CWnd::GetClientRect(lpRect);
  if (!lpRect) return;
  // isVisibleTo also counts a bar whose window is not shown yet, where isVisible would be false
  // and the area too large.
  if (QScrollBar* v = Bar(SB_VERT); v && v->isVisibleTo(GetWidget())) lpRect->right -= v->width();
  if (QScrollBar* h = Bar(SB_HORZ); h && h->isVisibleTo(GetWidget())) lpRect->bottom -= h->height();
  lpRect->right = std::max(lpRect->left, lpRect->right);
  lpRect->bottom = std::max(lpRect->top, lpRect->bottom);
}

void CScrollView::OnPrepareDC(CDC* pDC, void* pInfo) {
  CView::OnPrepareDC(pDC, pInfo);
  if (!pDC) return;
  const CPoint pos = GetScrollPosition();
  // The origin must move before DPtoLP below. Scrolled down by 50, a client area of 0..100 becomes
  // 50..150 in content coordinates, which is what the clip call takes.
  pDC->SetViewportOrg(-pos.x, -pos.y);
  // The content stays out from under the bars.
  CRect client;
  GetClientRect(&client);
  pDC->DPtoLP(&client);
  pDC->IntersectClipRect(&client);
}

void CScrollView::OnScroll(int nBar, UINT nSBCode, UINT nPos) {
  EnsureLayout();
  QScrollBar* b = Bar(nBar);
  if (!b) return;
  switch (nSBCode) {
    case SB_LINEUP:
      b->setValue(b->value() - b->singleStep());
      break;
    case SB_LINEDOWN:
      b->setValue(b->value() + b->singleStep());
      break;
    case SB_PAGEUP:
      b->setValue(b->value() - b->pageStep());
      break;
    case SB_PAGEDOWN:
      b->setValue(b->value() + b->pageStep());
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The position comes from the high word of wParam, so a message can carry at most 65535.
      b->setValue(static_cast<int>(nPos));
      break;
    case SB_TOP:
      b->setValue(b->minimum());
      break;
    case SB_BOTTOM:
      b->setValue(b->maximum());
      break;
    // SB_ENDSCROLL lands here, as the position was already set by the codes before it.
    default:
      break;
  }
}

LRESULT CScrollView::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A zero lParam means the view's own bars. A CScrollBar control sends its handle there, and its
  // messages go on to the base class.
  if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam == 0) {
    OnScroll(message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(static_cast<DWORD_PTR>(wParam)),
             HIWORD(static_cast<DWORD_PTR>(wParam)));
    return 0;
  }
  return CView::DefWindowProc(message, wParam, lParam);
}
