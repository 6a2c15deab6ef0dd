/*
 * Draws classic 3D frames, scroll-arrow buttons and check boxes out of solid rectangles and system
 * colours, with a pen used only for the tick. An edge is built from the outside in: draw a ring
 * one pixel wide, shrink the rectangle by the sides drawn, draw the next ring, then fill what is
 * left. Frame controls draw their border through the same edge routine and put the arrow or tick
 * on top.
 */
#include "platform/ui/FrameDraw.h"

#include <algorithm>

#include "platform/ui/SystemMetrics.h"

namespace {

// One ring of lines one pixel wide on the sides asked for: top and left in
// `tl`, bottom and right in `br` (these own the far corners).
void Ring(CDC* dc, const RECT& r, UINT sides, COLORREF tl, COLORREF br) {
  // The top and left lines stop one pixel short, so no corner depends on drawing order. In a 10 by
  // 10 square the left line covers rows 0 to 8 and the bottom line owns row 9.
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  if (sides & BF_LEFT) dc->FillSolidRect(r.left, r.top, 1, h - 1, tl);
  if (sides & BF_TOP) dc->FillSolidRect(r.left, r.top, w - 1, 1, tl);
  if (sides & BF_RIGHT) dc->FillSolidRect(r.right - 1, r.top, 1, h, br);
  if (sides & BF_BOTTOM) dc->FillSolidRect(r.left, r.bottom - 1, w, 1, br);
}

// Must get the same sides as the Ring before it, or the next ring would overlap the first or leave
// a gap.
void Shrink(RECT* r, UINT sides) {
  if (sides & BF_LEFT) ++r->left;
  if (sides & BF_TOP) ++r->top;
  if (sides & BF_RIGHT) --r->right;
  if (sides & BF_BOTTOM) --r->bottom;
}

// A filled arrow triangle pointing `dir` (DFCS_SCROLLUP ..) centred in `r`.
void Arrow(CDC* dc, const RECT& r, UINT dir, COLORREF c, int dx, int dy) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  // About a quarter of the shorter side, at least 2: a 16 by 16 button gives 4 rows, 1, 3, 5 and 7
  // pixels long. Odd lengths keep the tip centred.
  const int rows = std::max(2, (std::min(w, h) + 2) / 4);
  const int cx = r.left + w / 2 + dx, cy = r.top + h / 2 + dy;
  for (int i = 0; i < rows; ++i) {
    const int len = 2 * i + 1;
    switch (dir) {
      case DFCS_SCROLLUP:
        dc->FillSolidRect(cx - i, cy - rows / 2 + i, len, 1, c);
        break;
      case DFCS_SCROLLDOWN:
        dc->FillSolidRect(cx - i, cy + (rows - 1) / 2 - i, len, 1, c);
        break;
      case DFCS_SCROLLLEFT:
        dc->FillSolidRect(cx - rows / 2 + i, cy - i, 1, len, c);
        break;
      default:
        dc->FillSolidRect(cx + (rows - 1) / 2 - i, cy - i, 1, len, c);
        break;
    }
  }
}

}  // namespace

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
  CDC* dc = CDC::FromHandle(hdc);
  if (!dc || !qrc) return FALSE;
  // Works on a copy; the caller's rectangle changes only with BF_ADJUST. A full EDGE_RAISED on a
  // 10 by 10 square then leaves 6 by 6, a flat one 8 by 8.
  RECT r = *qrc;
  const UINT sides = grfFlags & BF_RECT;
  if (grfFlags & (BF_FLAT | BF_MONO)) {
    // Flat edges are one line of one colour.
    if (edge & (BDR_OUTER | BDR_INNER)) {
      const COLORREF c = GetSysColor((grfFlags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
      Ring(dc, r, sides, c, c);
      Shrink(&r, sides);
    }
  } else {
    if (edge & BDR_OUTER) {
      const bool raised = edge & BDR_RAISEDOUTER;
      Ring(dc, r, sides, GetSysColor(raised ? COLOR_3DLIGHT : COLOR_3DSHADOW),
           GetSysColor(raised ? COLOR_3DDKSHADOW : COLOR_3DHILIGHT));
      Shrink(&r, sides);
    }
    if (edge & BDR_INNER) {
      const bool raised = edge & BDR_RAISEDINNER;
      Ring(dc, r, sides, GetSysColor(raised ? COLOR_3DHILIGHT : COLOR_3DDKSHADOW),
           GetSysColor(raised ? COLOR_3DSHADOW : COLOR_3DLIGHT));
      Shrink(&r, sides);
    }
  }
  if ((grfFlags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top) {
    dc->FillSolidRect(&r, GetSysColor((grfFlags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  if (grfFlags & BF_ADJUST) *qrc = r;
  return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) {
  CDC* dc = CDC::FromHandle(hdc);
  if (!dc || !lprc) return FALSE;
  // The low byte holds the button kind; the mask keeps state bits such as DFCS_CHECKED out of the
  // comparison.
  if (uType == DFC_BUTTON && ((uState & 0x00FF) == DFCS_BUTTONCHECK || (uState & 0x00FF) == DFCS_BUTTON3STATE)) {
    RECT box = *lprc;
    const bool three = (uState & 0x00FF) == DFCS_BUTTON3STATE;
    DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    dc->FillSolidRect(&box, GetSysColor(three && (uState & DFCS_CHECKED) ? COLOR_3DFACE : COLOR_WINDOW));
    if (uState & DFCS_CHECKED) {
      CPen pen;
      pen.CreatePen(PS_SOLID, 2, GetSysColor(three ? COLOR_3DSHADOW : COLOR_WINDOWTEXT));
      CPen* old = dc->SelectObject(&pen);
      const CRect r(box);
      // The tick is placed in fractions of the inner box so that it scales: a 9 by 9 box at (2,2)
      // gives (3,6), (5,9) and (10,4).
      dc->MoveTo(r.left + r.Width() / 5, r.top + r.Height() / 2);
      dc->LineTo(r.left + r.Width() * 2 / 5, r.bottom - r.Height() / 4);
      dc->LineTo(r.right - r.Width() / 5, r.top + r.Height() / 4);
      // The pen is a local, so it has to leave the context before it is destroyed.
      dc->SelectObject(old);
    }
    return TRUE;
  }
  if (uType != DFC_SCROLL) return FALSE;
  // The edge calls shrink this copy, while the arrow is centred on the caller's rectangle and so
  // stays put whether the frame is one or two pixels thick.
  RECT face = *lprc;
  const bool pushed = uState & DFCS_PUSHED;
  if (pushed || (uState & DFCS_FLAT)) {
    DrawEdge(hdc, &face, BDR_RAISEDOUTER, BF_RECT | BF_FLAT | BF_MIDDLE | BF_ADJUST);
  } else {
    DrawEdge(hdc, &face, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
  }
  const UINT dir = uState & 0x000F;
  const int shift = pushed ? 1 : 0;
  if (uState & DFCS_INACTIVE) {
    // The highlight goes first, one pixel down and right, so that the shadow arrow covers all but
    // its rim.
    Arrow(dc, *lprc, dir, GetSysColor(COLOR_3DHILIGHT), shift + 1, shift + 1);
    Arrow(dc, *lprc, dir, GetSysColor(COLOR_3DSHADOW), shift, shift);
  } else {
    Arrow(dc, *lprc, dir, GetSysColor(COLOR_BTNTEXT), shift, shift);
  }
  return TRUE;
}
