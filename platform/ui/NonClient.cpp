#include "platform/ui/NonClient.h"

#include <algorithm>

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
  if ((dwStyle & WS_CAPTION) == WS_CAPTION) band.top += GetSystemMetrics(SM_CYCAPTION);
  return band;
}

void DefaultNcCalcSize(DWORD dwStyle, RECT* rc) {
  if (!rc) return;
  const RECT b = NonClientBand(dwStyle);
  rc->left += b.left;
  rc->top += b.top;
  rc->right = std::max(rc->left, rc->right - b.right);
  rc->bottom = std::max(rc->top, rc->bottom - b.bottom);
}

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
