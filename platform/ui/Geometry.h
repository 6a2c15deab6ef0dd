// CPoint, CSize and CRect: the Win32 point, size and rectangle with the
// helpers the windows use. Plain values.
#pragma once

#include <utility>

#include "platform/wintypes.h"

// A point, a size and a rectangle with the helpers the windows use.
class CPoint : public POINT {
 public:
  CPoint() = default;
  CPoint(LONG px, LONG py) {
    x = px;
    y = py;
  }
  CPoint(POINT p) : POINT(p) {}  // NOLINT
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
};

class CSize : public SIZE {
 public:
  CSize() = default;
  CSize(LONG w, LONG h) {
    cx = w;
    cy = h;
  }
  CSize(SIZE s) : SIZE(s) {}  // NOLINT
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const CSize& o) const { return !(*this == o); }
};

// right and bottom lie just outside the rectangle, so the width is right - left with no + 1.
// Nothing keeps the edges in order: a reversed rectangle has a negative width or height until
// NormalizeRect swaps them.
class CRect : public RECT {
 public:
  CRect() = default;
  CRect(LONG l, LONG t, LONG r, LONG b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  CRect(POINT p, SIZE s) : CRect(p.x, p.y, p.x + s.cx, p.y + s.cy) {}
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division drops the fraction toward zero, so edges 0 and 5 centre on 2, and edges -5
  // and 0 on -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Reversed edges count as empty too. An empty rectangle need not be null: 5, 5, 5, 9 has no
  // width but is not all zeros.
  bool IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(LONG l, LONG t, LONG r, LONG b) { *this = CRect(l, t, r, b); }
  // The empty parentheses value-initialise the temporary, which is what zeroes the edges.
  void SetRectEmpty() { *this = CRect(); }
  void OffsetRect(LONG dx, LONG dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void MoveToXY(LONG x, LONG y) { OffsetRect(x - left, y - top); }
  void InflateRect(LONG dx, LONG dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  void DeflateRect(LONG dx, LONG dy) { InflateRect(-dx, -dy); }
  // Swaps the edges so that left <= right and top <= bottom.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Each edge moves inward by its own amount, with no clamp: a width of 10 with l and r both 6
  // ends at -2, which IsRectEmpty reports as empty.
  void DeflateRect(LONG l, LONG t, LONG r, LONG b) {
    left += l;
    top += t;
    right -= r;
    bottom -= b;
  }
  BOOL IntersectRect(const RECT& a, const RECT& b);
  BOOL UnionRect(const RECT& a, const RECT& b);
  bool operator==(const RECT& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const RECT& o) const { return !(*this == o); }
  // The pointer leads into this object, so writes through it change the rectangle, and it must not
  // outlive it.
  operator LPRECT() { return this; }              // NOLINT
  operator LPCRECT() const { return this; }       // NOLINT
};

