/*
 * Works out the frame band of a window from its style, and keeps a band for widgets that draw
 * their own frame. UseOwnFrame marks the widget and stores the band its style asks for;
 * RecalcOwnFrame later replaces that band with the window's answer to WM_NCCALCSIZE, and
 * ClientOrigin reads it to place the client area. The band, the retained drawing and the current
 * paint region live in dynamic properties of the widget, so they go when the widget goes.
 */
#include "platform/ui/NonClient.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "platform/ui/KitInternal.h"
#include "platform/ui/SystemMetrics.h"

namespace plat::ui {

RECT NonClientBand(DWORD dwStyle) {
  RECT band{0, 0, 0, 0};
  int cx = 0, cy = 0;
  if (dwStyle & WS_THICKFRAME) {
    cx = GetSystemMetrics(SM_CXFRAME);
    cy = GetSystemMetrics(SM_CYFRAME);
  } else if (dwStyle & WS_DLGFRAME) {
    cx = GetSystemMetrics(SM_CXDLGFRAME);
    cy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (dwStyle & WS_BORDER) {
    cx = GetSystemMetrics(SM_CXBORDER);
    cy = GetSystemMetrics(SM_CYBORDER);
  }
  band.left = band.right = cx;
  band.top = band.bottom = cy;
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a plain nonzero
  // test would give a caption to a window that only has a border.
  if ((dwStyle & WS_CAPTION) == WS_CAPTION) band.top += GetSystemMetrics(SM_CYCAPTION);
  return band;
}

void DefaultNcCalcSize(DWORD dwStyle, RECT* rc) {
  if (!rc) return;
  const RECT b = NonClientBand(dwStyle);
  rc->left += b.left;
  rc->top += b.top;
  // The new left edge is the lower limit. With side bands of 8, a window from 0 to 10 gets left 8
  // and right max(8, 2) = 8: an empty client area, not an inverted one.
  rc->right = std::max(rc->left, rc->right - b.right);
  rc->bottom = std::max(rc->top, rc->bottom - b.bottom);
}

// Right and bottom edges are exclusive. With a sizing frame of 4 and a caption of 20, rows 0 to 3
// answer HTTOP and rows 4 to 23 HTCAPTION, away from the sides.
LRESULT DefaultNcHitTest(DWORD dwStyle, const RECT& window, POINT pt) {
  if (pt.x < window.left || pt.x >= window.right || pt.y < window.top || pt.y >= window.bottom) return HTNOWHERE;
  RECT client = window;
  DefaultNcCalcSize(dwStyle, &client);
  if (pt.x >= client.left && pt.x < client.right && pt.y >= client.top && pt.y < client.bottom) return HTCLIENT;
  const RECT b = NonClientBand(dwStyle);
  const int frameY = b.bottom;  // the top band holds the frame, then the caption
  if (dwStyle & WS_THICKFRAME) {
    const bool left = pt.x < window.left + b.left;
    const bool right = pt.x >= window.right - b.right;
    const bool top = pt.y < window.top + frameY;
    const bool bottom = pt.y >= window.bottom - b.bottom;
    // Corners come before edges, because a corner point also satisfies both edge tests.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  if ((dwStyle & WS_CAPTION) == WS_CAPTION && pt.y >= window.top + frameY && pt.y < client.top &&
      pt.x >= window.left + b.left && pt.x < window.right - b.right) {
    return HTCAPTION;
  }
  return HTBORDER;
}

}  // namespace plat::ui

// ---------------------------------------------------------------- own frame

namespace plat::ui::detail {

namespace {
const char kOwnFrame[] = "talvoOwnFrame";
const char kBand[] = "talvoNcBand";  // QRect(left, top, right, bottom) as four numbers
const char kRetained[] = "talvoNcRetained";
}  // namespace

bool HasOwnFrame(const QWidget* widget) { return widget && widget->property(kOwnFrame).toBool(); }

// Gives a zero band unless the widget is marked and the stored list has exactly four numbers.
RECT OwnFrameBand(const QWidget* widget) {
  if (!HasOwnFrame(widget)) return RECT{0, 0, 0, 0};
  const QList<QVariant> v = widget->property(kBand).toList();
  if (v.size() != 4) return RECT{0, 0, 0, 0};
  return RECT{v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()};
}

// Stores the band even on an unmarked widget, but OwnFrameBand ignores it until UseOwnFrame has
// set the mark.
void SetOwnFrameBand(QWidget* widget, const RECT& band) {
  if (!widget) return;
  const auto clampNonNegative = [](LONG v) { return QVariant(static_cast<int>(std::max<LONG>(0, v))); };
  widget->setProperty(kBand, QList<QVariant>{clampNonNegative(band.left), clampNonNegative(band.top),
                                             clampNonNegative(band.right), clampNonNegative(band.bottom)});
}

QPoint ClientOrigin(const QWidget* widget) {
  // Here the client area is the scroll area's viewport, so its position counts and the stored band
  // is not used.
  if (widget && widget->property("kitViewportClient").toBool()) {
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) return area->viewport()->pos();
  }
  const RECT b = OwnFrameBand(widget);
  return QPoint(b.left, b.top);
}

void RecalcOwnFrame(CWnd* wnd) {
  QWidget* w = wnd ? wnd->GetWidget() : nullptr;
  if (!HasOwnFrame(w)) return;
  CRect window;
  wnd->GetWindowRect(&window);
  NCCALCSIZE_PARAMS params{};
  // The rectangles start as the whole window, so an answer that leaves rgrc[0] as it came means no
  // band.
  params.rgrc[0] = window;
  params.rgrc[1] = window;
  params.rgrc[2] = window;
  const HWND h = wnd->m_hWnd;
  ::SendMessage(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  // The handler may have destroyed the window, and then `w` and `wnd` must not be touched. The
  // handle was copied before the send for this test.
  if (!IsLive(h)) return;
  const RECT& c = params.rgrc[0];
  // An answer outside the window keeps no band on that side.
  SetOwnFrameBand(w, RECT{std::clamp<LONG>(c.left - window.left, 0, window.Width()),
                          std::clamp<LONG>(c.top - window.top, 0, window.Height()),
                          std::clamp<LONG>(window.right - c.right, 0, window.Width()),
                          std::clamp<LONG>(window.bottom - c.bottom, 0, window.Height())});
}

QImage RetainedDrawing(const QWidget* widget) {
  return widget ? widget->property(kRetained).value<QImage>() : QImage();
}

void RetainDrawing(QWidget* widget, const QImage& image) {
  if (widget) widget->setProperty(kRetained, image);
}

// An invalid QVariant removes a dynamic property, so RetainedDrawing gives a null image
// afterwards.
void DropRetainedDrawing(QWidget* widget) {
  if (widget && widget->property(kRetained).isValid()) widget->setProperty(kRetained, QVariant());
}

namespace {
const char kPaintRegion[] = "talvoPaintRegion";
}  // namespace

QRegion PaintRegion(const QWidget* widget) {
  return widget ? widget->property(kPaintRegion).value<QRegion>() : QRegion();
}

// Keeps the region that was set before, so a nested scope on the same widget gives the outer paint
// its region back. The widget must outlive the scope.
PaintRegionScope::PaintRegionScope(QWidget* widget, const QRegion& region)
    : m_widget(widget), m_previous(widget ? widget->property(kPaintRegion) : QVariant()) {
  if (m_widget) m_widget->setProperty(kPaintRegion, QVariant::fromValue(region));
}

PaintRegionScope::~PaintRegionScope() {
  if (m_widget) m_widget->setProperty(kPaintRegion, m_previous);
}

}  // namespace plat::ui::detail

namespace plat::ui {

// Changing window flags hides a visible Qt widget, so call this before the first show. A child
// window gets the mark and the band, but its flags stay as they are.
void UseOwnFrame(QWidget* widget, DWORD dwStyle) {
  if (!widget) return;
  widget->setProperty(detail::kOwnFrame, true);
  detail::SetOwnFrameBand(widget, NonClientBand(dwStyle));
  // The desktop draws no decorations around it: the window paints its own.
  if (!(dwStyle & WS_CHILD)) widget->setWindowFlag(Qt::FramelessWindowHint, true);
}

}  // namespace plat::ui
