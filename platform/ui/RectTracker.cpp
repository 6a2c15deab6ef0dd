/*
 * Draws a rectangle with resize handles and lets the user move or resize it with the mouse. Hit
 * testing turns a point into a handle number; TrackHandle then runs a nested event loop in which
 * TrackFilter takes the input and hands it on as steps. A step writes the dragged edges straight
 * into m_rect, AdjustRect holds the minimum size, and OnChangedRect and DrawTrackerRect announce
 * the change. m_rect may be inverted, with left beyond right or top beyond bottom, so drawing and
 * hit testing work on a normalised copy.
 */
#include "platform/ui/RectTracker.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <functional>

#include "platform/ui/Gdi.h"
#include "platform/ui/KitInternal.h"

namespace {

// Per handle: the edges it sits on, whether it is centred along an axis,
// whether it lies outside by its own size along an axis, and the handle it
// becomes when the rectangle is flipped along x or y.
struct HandleInfo {
  LONG RECT::*x;
  LONG RECT::*y;
  int centerX, centerY;
  int handleX, handleY;
  int invertX, invertY;
};

// The handle number is the index, so the row order is fixed. Row 1, top-right, uses the right and
// top edges and is shifted one handle width left to end at the edge; flipped along x it becomes 0,
// along y 2.
const HandleInfo kHandles[8] = {
    {&RECT::left, &RECT::top, 0, 0, 0, 0, 1, 3},       // top-left
    {&RECT::right, &RECT::top, 0, 0, -1, 0, 0, 2},     // top-right
    {&RECT::right, &RECT::bottom, 0, 0, -1, -1, 3, 1}, // bottom-right
    {&RECT::left, &RECT::bottom, 0, 0, 0, -1, 2, 0},   // bottom-left
    {&RECT::left, &RECT::top, 1, 0, 0, 0, 4, 6},       // top
    {&RECT::right, &RECT::top, 0, 1, -1, 0, 7, 5},     // right
    {&RECT::left, &RECT::bottom, 1, 0, 0, -1, 6, 4},   // bottom
    {&RECT::left, &RECT::top, 0, 1, 0, 0, 5, 7},       // left
};

// For each edge, the opposite edge and the direction from it.
LONG RECT::*Across(LONG RECT::*edge, int* sign) {
  if (edge == &RECT::left) {
    *sign = -1;
    return &RECT::right;
  }
  if (edge == &RECT::top) {
    *sign = -1;
    return &RECT::bottom;
  }
  *sign = +1;
  return edge == &RECT::right ? &RECT::left : &RECT::top;
}

CRect Normalized(const CRect& r) {
  CRect n = r;
  n.NormalizeRect();
  return n;
}

// Takes the mouse and Escape from every widget while a drag runs.
class TrackFilter : public QObject {
 public:
  struct Step {
    enum Kind { Move, Release, Cancel } kind;
    CPoint pt;
  };
  TrackFilter(QWidget* target, HWND hWnd, std::function<bool(const Step&)> onStep)
      : target_(target), hWnd_(hWnd), onStep_(std::move(onStep)) {}
  // Installed on the application, so it sees events for widgets other than the target too. True
  // swallows an event; false lets it through, so painting and timers go on during a drag.
  bool eventFilter(QObject*, QEvent* e) override {
    // Once the drag is over, what was queued behind its last step is the
    // window's own input again, even before the drag's loop has returned.
    if (over_) return false;
    if (PostedMouse(e)) return true;
    switch (e->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!target_) return false;
        const QPoint p = target_->mapFromGlobal(me->globalPosition().toPoint());
        Step s{Step::Move, CPoint(p.x(), p.y())};
        if (e->type() == QEvent::MouseButtonRelease) {
          // Releasing another button does not end the drag, but is swallowed all the same.
          if (me->button() != Qt::LeftButton) return true;
          s.kind = Step::Release;
        } else if (e->type() != QEvent::MouseMove) {
          if (me->button() != Qt::RightButton) return true;
          s.kind = Step::Cancel;
        }
        Take(s);
        return true;
      }
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) Take({Step::Cancel, CPoint()});
        return true;
      case QEvent::KeyRelease:
        return true;
      default:
        return false;
    }
  }

 private:
  // Mouse messages posted to the tracked window drive the drag as the user's
  // mouse does (a program or a test may move it that way); their points are
  // in the window's client coordinates already.
  bool PostedMouse(QEvent* e) {
    HWND h = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    if (!plat::ui::detail::ReadPostedMessage(e, &h, &msg, &wParam, &lParam) || !h || h != hWnd_) return false;
    // The halves are signed: 0xFFFB is -5, a point left of or above the client area.
    const CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    switch (msg) {
      case WM_MOUSEMOVE:
        Take({Step::Move, pt});
        return true;
      case WM_LBUTTONUP:
        Take({Step::Release, pt});
        return true;
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
        Take({Step::Cancel, pt});
        return true;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONUP:
        return true;
      default:
        return false;
    }
  }

  // `onStep_` answers whether the drag goes on.
  void Take(const Step& s) {
    if (!onStep_(s)) over_ = true;
  }

  // Turns null when the widget is destroyed, so a late mouse event is not mapped through a dead
  // widget.
  QPointer<QWidget> target_;
  HWND hWnd_;
  std::function<bool(const Step&)> onStep_;
  bool over_ = false;
};

// The nested loop of a drag still dispatches events; while this is set, a second drag started from
// one of them is refused.
bool g_tracking = false;

}  // namespace

CRectTracker::CRectTracker() { m_sizeMin = CSize(m_nHandleSize * 2, m_nHandleSize * 2); }

CRectTracker::CRectTracker(LPCRECT lpSrcRect, UINT nStyle) : CRectTracker() {
  if (lpSrcRect) m_rect = *lpSrcRect;
  m_nStyle = nStyle;
}

CRectTracker::~CRectTracker() = default;

int CRectTracker::GetHandleSize(LPCRECT lpRect) const {
  const RECT& r = lpRect ? *lpRect : static_cast<const RECT&>(m_rect);
  int size = m_nHandleSize;
  if (!(m_nStyle & resizeOutside)) {
    // Inside handles must fit in the rectangle.
    const int sizeMax = std::min(std::abs(r.right - r.left), std::abs(r.bottom - r.top));
    // Two handles share a side: with size 8 and a side of 10, 16 is too much and the size becomes
    // 5.
    if (size * 2 > sizeMax) size = sizeMax / 2;
  }
  return size;
}

UINT CRectTracker::GetHandleMask() const {
  // Bit n stands for handle n: 0x0F the corners, 0x50 top and bottom, 0xA0 right and left. A
  // middle handle needs three handle sizes plus more than 4 pixels: with size 6, a width of 22
  // leaves it out and 23 shows it.
  UINT mask = 0x0F;
  const int size = m_nHandleSize * 3;
  if (std::abs(m_rect.Width()) - size > 4) mask |= 0x50;
  if (std::abs(m_rect.Height()) - size > 4) mask |= 0xA0;
  return mask;
}

int CRectTracker::NormalizeHit(int nHandle) const {
  if (nHandle < 0 || nHandle >= hitMiddle) return nHandle;
  // Both flips can apply in turn: handle 0 becomes 1 along x and then 2 along y.
  if (m_rect.Width() < 0) nHandle = kHandles[nHandle].invertX;
  if (m_rect.Height() < 0) nHandle = kHandles[nHandle].invertY;
  return nHandle;
}

void CRectTracker::GetTrueRect(LPRECT lpTrueRect) const {
  if (!lpTrueRect) return;
  CRect rect = Normalized(m_rect);
  int inflate = 0;
  // With outside handles of size 8 and a solid line the total is 7 + 1 = 8 on each side, as the
  // handles overlap the outline by one pixel.
  if (m_nStyle & (resizeOutside | hatchedBorder)) inflate += GetHandleSize() - 1;
  if (m_nStyle & (solidLine | dottedLine)) ++inflate;
  rect.InflateRect(inflate, inflate);
  *lpTrueRect = rect;
}

void CRectTracker::GetHandleRect(int nHandle, CRect* pHandleRect) const {
  if (!pHandleRect || nHandle < 0 || nHandle >= hitMiddle) return;
  CRect r = Normalized(m_rect);
  if (m_nStyle & (solidLine | dottedLine)) r.InflateRect(1, 1);
  nHandle = NormalizeHit(nHandle);
  const int size = GetHandleSize();
  if (m_nStyle & resizeOutside) r.InflateRect(size - 1, size - 1);
  const HandleInfo& h = kHandles[nHandle];
  // With left 0, a width of 100 and size 6, the top-right handle starts at 100 - 6 = 94 and the
  // top handle at (100 - 6) / 2 = 47.
  int x = r.*h.x + size * h.handleX + h.centerX * (r.Width() - size) / 2;
  int y = r.*h.y + size * h.handleY + h.centerY * (r.Height() - size) / 2;
  *pHandleRect = CRect(x, y, x + size, y + size);
}

int CRectTracker::HitTestHandles(CPoint point) const {
  CRect r;
  GetTrueRect(&r);
  if (!r.PtInRect(point)) return hitNothing;
  const UINT mask = GetHandleMask();
  for (int i = 0; i < 8; ++i) {
    if (!(mask & (1u << i))) continue;
    GetHandleRect(i, &r);
    // Corners have the lowest numbers, so they win where handles overlap. The number refers to
    // m_rect as stored, inverted or not, which is what GetModifyPointers needs.
    if (r.PtInRect(point)) return i;
  }
  if (!(m_nStyle & hatchedBorder)) {
    // Between outside handles, beyond the line: not on the tracker.
    CRect body = Normalized(m_rect);
    if (m_nStyle & (solidLine | dottedLine)) body.InflateRect(1, 1);
    if (!body.PtInRect(point)) return hitNothing;
  }
  return hitMiddle;
}

int CRectTracker::HitTest(CPoint point) const {
  CRect r;
  GetTrueRect(&r);
  if (!r.PtInRect(point)) return hitNothing;
  return (m_nStyle & (resizeInside | resizeOutside)) ? HitTestHandles(point) : hitMiddle;
}

BOOL CRectTracker::SetCursor(CWnd* pWnd, UINT nHitTest) const {
  if (nHitTest != HTCLIENT || !pWnd || !pWnd->GetWidget()) return FALSE;
  const QPoint p = pWnd->GetWidget()->mapFromGlobal(QCursor::pos());
  int hit = HitTestHandles(CPoint(p.x(), p.y()));
  if (hit < 0) return FALSE;
  // The cursor follows the corner as seen: in a rectangle flipped along x, handle 0 appears at the
  // top right and gets the other diagonal.
  hit = NormalizeHit(hit);
  LPCTSTR shape = IDC_SIZEALL;
  switch (hit) {
    case hitTopLeft:
    case hitBottomRight:
      shape = IDC_SIZENWSE;
      break;
    case hitTopRight:
    case hitBottomLeft:
      shape = IDC_SIZENESW;
      break;
    case hitTop:
    case hitBottom:
      shape = IDC_SIZENS;
      break;
    case hitLeft:
    case hitRight:
      shape = IDC_SIZEWE;
      break;
    default:
      break;
  }
  ::SetCursor(LoadCursor(nullptr, shape));
  return TRUE;
}

void CRectTracker::Draw(CDC* pDC) const {
  if (!pDC) return;
  const int saved = pDC->SaveDC();
  CRect r = Normalized(m_rect);
  if (m_nStyle & (solidLine | dottedLine)) {
    CPen pen(m_nStyle & dottedLine ? PS_DOT : PS_SOLID, 0, RGB(0, 0, 0));
    CPen* oldPen = pDC->SelectObject(&pen);
    CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
    r.InflateRect(1, 1);
    pDC->Rectangle(r.left, r.top, r.right, r.bottom);
    // The pen must leave the DC before the end of this block destroys it.
    pDC->SelectObject(oldPen);
    if (oldBrush) pDC->SelectObject(static_cast<HGDIOBJ>(oldBrush->m_hObject));
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    const UINT mask = GetHandleMask();
    for (int i = 0; i < 8; ++i) {
      if (!(mask & (1u << i))) continue;
      CRect h;
      GetHandleRect(i, &h);
      pDC->FillSolidRect(&h, RGB(0, 0, 0));
    }
  }
  pDC->RestoreDC(saved);
}

void CRectTracker::DrawTrackerRect(LPCRECT, CWnd*, CDC*, CWnd* pWnd) {
  // Nothing is drawn over the window from outside its paint: it repaints
  // with the new rectangle.
  if (pWnd && pWnd->IsWindow()) pWnd->Invalidate(FALSE);
}

void CRectTracker::OnChangedRect(const CRect&) {}

// Finds the edges a handle moves and where they are now. For the top handle *ppx is null and *px
// gets the horizontal centre, so a caller must test the edge pointers before writing through them.
void CRectTracker::GetModifyPointers(int nHandle, LONG** ppx, LONG** ppy, int* px, int* py) {
  if (nHandle == hitMiddle) nHandle = hitTopLeft;  // a move drags the top-left corner
  *ppx = nullptr;
  *ppy = nullptr;
  const HandleInfo& h = kHandles[nHandle];
  // A handle that stays itself when flipped along an axis is centred there
  // and does not move that axis.
  if (h.invertX != nHandle) {
    *ppx = &(m_rect.*h.x);
    if (px) *px = **ppx;
  } else if (px) {
    *px = m_rect.left + std::abs(m_rect.Width()) / 2;
  }
  if (h.invertY != nHandle) {
    *ppy = &(m_rect.*h.y);
    if (py) *py = **ppy;
  } else if (py) {
    *py = m_rect.top + std::abs(m_rect.Height()) / 2;
  }
}

// Pushes the dragged edge back when the rectangle is below m_sizeMin, measured from the opposite
// edge. With left 95, right 100 and a minimum of 16, left becomes 100 - 16 = 84. A move keeps its
// size and needs no check.
void CRectTracker::AdjustRect(int nHandle, LPRECT) {
  if (nHandle == hitMiddle) return;
  LONG* px;
  LONG* py;
  GetModifyPointers(nHandle, &px, &py, nullptr, nullptr);
  auto enforce = [this](LONG* p, LONG size, LONG minimum) {
    // Without inversion the signed size counts, so an edge dragged past its opposite is too small
    // and stops at the minimum on its own side. With inversion a width of -5 becomes -16 for a
    // minimum of 16.
    const LONG abs = m_bAllowInvert ? std::abs(size) : size;
    if (!p || abs >= minimum) return;
    const LONG dir = abs != 0 ? size / abs : 1;
    LONG RECT::*edge = nullptr;
    for (LONG RECT::*e : {&RECT::left, &RECT::top, &RECT::right, &RECT::bottom}) {
      if (&(m_rect.*e) == p) edge = e;
    }
    int sign = 1;
    LONG RECT::*other = Across(edge, &sign);
    *p = m_rect.*other + dir * minimum * sign;
  };
  enforce(px, m_rect.Width(), m_sizeMin.cx);
  enforce(py, m_rect.Height(), m_sizeMin.cy);
}

BOOL CRectTracker::Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert, CWnd* pWndClipTo) {
  const int nHandle = HitTestHandles(point);
  if (nHandle < 0) return FALSE;
  m_bAllowInvert = bAllowInvert;
  return TrackHandle(nHandle, pWnd, point, pWndClipTo);
}

BOOL CRectTracker::TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert) {
  m_bAllowInvert = bAllowInvert;
  // The press point is the fixed corner. TrackHandle saves m_rect after this, so a cancelled drag
  // leaves this empty rectangle, not the earlier one.
  m_rect.SetRect(point.x, point.y, point.x, point.y);
  return TrackHandle(hitBottomRight, pWnd, point, nullptr);
}

BOOL CRectTracker::TrackHandle(int nHandle, CWnd* pWnd, CPoint point, CWnd* pWndClipTo) {
  QWidget* widget = pWnd ? pWnd->GetWidget() : nullptr;
  if (!widget || g_tracking) return FALSE;
  LONG* px;
  LONG* py;
  int xDiff = 0, yDiff = 0;
  GetModifyPointers(nHandle, &px, &py, &xDiff, &yDiff);
  // Keeps the distance between mouse and edge, so the edge does not jump at the first move:
  // pressed at 97 with the edge at 100, the offset is -3, and a mouse at 120 puts the edge at 123.
  xDiff = point.x - xDiff;
  yDiff = point.y - yDiff;
  const CRect rectSave = m_rect;
  const LONG nWidth = m_rect.Width();
  const LONG nHeight = m_rect.Height();
  bool moved = false;
  m_bErase = m_bFinalErase = FALSE;

  QEventLoop loop;
  bool done = false;
  TrackFilter filter(widget, pWnd->m_hWnd, [&](const TrackFilter::Step& s) {
    // Stops a step that comes after the end, or after the window has gone, from touching the
    // tracker.
    if (done) return false;
    if (s.kind == TrackFilter::Step::Cancel) {
      if (moved) {
        m_bErase = m_bFinalErase = TRUE;
        DrawTrackerRect(&m_rect, pWndClipTo, nullptr, pWnd);
      }
      m_rect = rectSave;
      done = true;
      loop.quit();
      return false;
    }
    const CRect rectOld = m_rect;
    if (px) *px = s.pt.x - xDiff;
    if (py) *py = s.pt.y - yDiff;
    if (nHandle == hitMiddle) {
      // A move wrote the top-left corner alone; the saved size brings the other two edges along.
      m_rect.right = m_rect.left + nWidth;
      m_rect.bottom = m_rect.top + nHeight;
    }
    AdjustRect(nHandle, &m_rect);
    const bool release = s.kind == TrackFilter::Step::Release;
    m_bFinalErase = release ? TRUE : FALSE;
    // A release passes even without a change, so OnChangedRect is also called for the last step.
    if (rectOld != m_rect || release) {
      if (moved) {
        m_bErase = TRUE;
        DrawTrackerRect(&rectOld, pWndClipTo, nullptr, pWnd);
      }
      OnChangedRect(rectOld);
      if (!release) moved = true;
    }
    if (release) {
      done = true;
      loop.quit();
      return false;
    }
    // Tested again because an OnChangedRect override may have put the old rectangle back.
    if (rectOld != m_rect) {
      m_bErase = FALSE;
      DrawTrackerRect(&m_rect, pWndClipTo, nullptr, pWnd);
    }
    return true;
  });
  // The drag ends with the window, too, as soon as it is destroyed; the
  // tracker may be part of the window and go with it, so nothing of it is
  // touched from then on.
  bool windowGone = false;
  const auto windowGoes = [&] {
    windowGone = true;
    done = true;
    loop.quit();
  };
  plat::ui::detail::ReleaseWatch watch(pWnd->m_hWnd, windowGoes);
  QObject::connect(widget, &QObject::destroyed, &loop, windowGoes);
  g_tracking = true;
  QCoreApplication::instance()->installEventFilter(&filter);
  // quit() has no effect on a loop that is not running yet, so a drag that is already over must
  // not enter exec().
  if (!done) loop.exec();
  QCoreApplication::instance()->removeEventFilter(&filter);
  g_tracking = false;
  if (windowGone) return FALSE;
  // A release with no changing move before it counts as a click: what the release step wrote into
  // m_rect is undone and the result is FALSE.
  if (!moved) m_rect = rectSave;
  m_bErase = m_bFinalErase = FALSE;
  return rectSave != m_rect ? TRUE : FALSE;
}
