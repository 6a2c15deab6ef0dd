/*
 * Divides a window into a fixed grid of panes separated by bars that the mouse can drag.
 * CreateStatic sets up the grid and CreateView fills its cells; RecalcLayout then turns ideal
 * sizes into current ones and moves the panes. Hit testing, painting and dragging all derive their
 * rectangles from those current sizes through GetHitRect, ColumnLeft and RowTop. A drag runs from
 * StartTracking through OnMouseMove to StopTracking, which writes the new ideal size and lays out
 * again.
 */
#include "platform/ui/Splitter.h"

#include <algorithm>

#include "platform/ui/Gdi.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SystemMetrics.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CObject)

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd() {
  // The panes are children of the window: they go with it.
  if (m_hWnd) DestroyWindow();
}

// Works once per object, as a live window is refused. The size tables are filled before Create,
// because a size message during creation leads to RecalcLayout, which reads them.
BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID) {
  if (!pParentWnd || m_hWnd || nRows < 1 || nCols < 1 || nRows > m_nMaxRows || nCols > m_nMaxCols) return FALSE;
  m_nRows = nRows;
  m_nCols = nCols;
  m_pRowInfo.assign(static_cast<size_t>(nRows), CRowColInfo());
  m_pColInfo.assign(static_cast<size_t>(nCols), CRowColInfo());
  // Sized for the largest grid, not the current one, so a cell's index is always row * m_nMaxCols
  // + col.
  m_panes.assign(static_cast<size_t>(m_nMaxRows * m_nMaxCols), nullptr);
  CRect rect;
  pParentWnd->GetClientRect(&rect);
  if (!Create(nullptr, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID)) return FALSE;
  // Without tracking Qt reports moves only while a button is down, and OnMouseMove could not
  // change the cursor over a bar.
  if (QWidget* w = GetWidget()) w->setMouseTracking(true);
  return TRUE;
}

// Needs CreateStatic first and an empty cell. The size given becomes the ideal of the whole column
// and row, so among panes sharing a column the one created last decides. Nothing is laid out here;
// that waits for the next RecalcLayout.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext*) {
  if (!m_hWnd || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols || !pViewClass) return FALSE;
  if (GetPane(row, col)) return FALSE;
  CObject* object = pViewClass->CreateObject();
  CWnd* pane = dynamic_cast<CWnd*>(object);
  if (!pane) {
    // Reached with an object that is not a window, or with null, for which delete does nothing.
    delete object;
    return FALSE;
  }
  m_pColInfo[static_cast<size_t>(col)].nIdealSize = sizeInit.cx;
  m_pRowInfo[static_cast<size_t>(row)].nIdealSize = sizeInit.cy;
  const CRect rect(0, 0, std::max<LONG>(0, sizeInit.cx), std::max<LONG>(0, sizeInit.cy));
  // The splitter made it and its window owns it from now on.
  pane->m_bAutoDelete = true;
  if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, this, IdFromRowCol(row, col))) {
    // Ownership returns to this function, so that the delete below is the only one.
    pane->m_bAutoDelete = false;
    delete object;
    return FALSE;
  }
  // Stored before the initial update, so a view can already be found through GetPane while it sets
  // itself up.
  m_panes[static_cast<size_t>(row * m_nMaxCols + col)] = pane->m_hWnd;
  if (auto* view = dynamic_cast<CView*>(pane)) {
    view->OnInitialUpdate();
  } else {
    pane->SendMessage(WM_INITIALUPDATE, 0, 0);
  }
  return TRUE;
}

// Only stores the sizes; the panes move at the next RecalcLayout.
void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
  if (col < 0 || col >= m_nCols) return;
  m_pColInfo[static_cast<size_t>(col)].nIdealSize = cxIdeal;
  m_pColInfo[static_cast<size_t>(col)].nMinSize = cxMin;
}

// The current size is the outcome of the last layout, which may differ from the ideal set by
// SetColumnInfo.
void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
  cxCur = cxMin = 0;
  if (col < 0 || col >= m_nCols) return;
  cxCur = m_pColInfo[static_cast<size_t>(col)].nCurSize;
  cxMin = m_pColInfo[static_cast<size_t>(col)].nMinSize;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
  if (row < 0 || row >= m_nRows) return;
  m_pRowInfo[static_cast<size_t>(row)].nIdealSize = cyIdeal;
  m_pRowInfo[static_cast<size_t>(row)].nMinSize = cyMin;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
  cyCur = cyMin = 0;
  if (row < 0 || row >= m_nRows) return;
  cyCur = m_pRowInfo[static_cast<size_t>(row)].nCurSize;
  cyMin = m_pRowInfo[static_cast<size_t>(row)].nMinSize;
}

// Gives null for a cell outside the grid and also before CreateStatic, when the table is still
// empty.
CWnd* CSplitterWnd::GetPane(int row, int col) const {
  if (row < 0 || col < 0 || row >= m_nRows || col >= m_nCols || m_panes.empty()) return nullptr;
  return CWnd::FromHandle(m_panes[static_cast<size_t>(row * m_nMaxCols + col)]);
}

void CSplitterWnd::GetInsideRect(CRect& rect) const {
  CWnd::GetClientRect(&rect);
  rect.DeflateRect(m_cxBorder, m_cyBorder);
  // A window smaller than its borders gives an empty rectangle rather than a negative size.
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
}

// Every row or column but the last takes its ideal size (none when that is
// below its minimum), as far as the space goes; the last takes the rest.
void CSplitterWnd::Layout(std::vector<CRowColInfo>& info, int count, int space, int gap, int share) const {
  // With space 300, gap 7, share 0 and ideals 100 and 50 before a last column, the sizes become
  // 100, 50 and 136: 300 - 107 = 193, then 193 - 57 = 136.
  int left = std::max(0, space);
  for (int i = 0; i < count; ++i) {
    CRowColInfo& c = info[static_cast<size_t>(i)];
    // The last one ignores both its ideal and its minimum and may end up at 0.
    if (i == count - 1) {
      c.nCurSize = left;
      break;
    }
    int want = c.nIdealSize < c.nMinSize ? 0 : std::max(0, c.nIdealSize);
    want = std::min(want, left);
    c.nCurSize = want;
    // The gap is taken even after a size of 0, so a collapsed column keeps a bar by which it can
    // be pulled open.
    left = std::max(0, left - want - gap - share);
  }
}

// Adds up the current sizes of the columns before this one, each with its border share and gap, so
// it is right only after a layout. With a left edge of 2, a first column of 100, share 0 and gap
// 7, column 1 starts at 109.
int CSplitterWnd::ColumnLeft(int col) const {
  CRect inside;
  GetInsideRect(inside);
  int x = inside.left;
  for (int c = 0; c < col && c < m_nCols; ++c) x += m_pColInfo[static_cast<size_t>(c)].nCurSize + m_cxBorderShare + m_cxSplitterGap;
  return x;
}

int CSplitterWnd::RowTop(int row) const {
  CRect inside;
  GetInsideRect(inside);
  int y = inside.top;
  for (int r = 0; r < row && r < m_nRows; ++r) y += m_pRowInfo[static_cast<size_t>(r)].nCurSize + m_cyBorderShare + m_cySplitterGap;
  return y;
}

// Both size tables must be complete before any pane moves, as ColumnLeft and RowTop read them. An
// empty cell keeps its space.
void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd || m_nRows < 1 || m_nCols < 1) return;
  CRect inside;
  GetInsideRect(inside);
  Layout(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap, m_cxBorderShare);
  Layout(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap, m_cyBorderShare);
  for (int r = 0; r < m_nRows; ++r) {
    for (int c = 0; c < m_nCols; ++c) {
      CWnd* pane = GetPane(r, c);
      if (!pane) continue;
      pane->MoveWindow(ColumnLeft(c), RowTop(r), m_pColInfo[static_cast<size_t>(c)].nCurSize,
                       m_pRowInfo[static_cast<size_t>(r)].nCurSize, TRUE);
    }
  }
  // The bars and borders are painted by this window itself, so moving the panes does not redraw
  // them.
  Invalidate(TRUE);
}

// Bar c lies between columns c and c + 1, so the last column has none; a code without a bar leaves
// the rectangle empty. Bars span the whole client area, borders included.
void CSplitterWnd::GetHitRect(int ht, CRect& rect) const {
  rect.SetRectEmpty();
  CRect client;
  CWnd::GetClientRect(&client);
  if (ht >= hSplitterBar1 && ht <= hSplitterBar15) {
    const int c = ht - hSplitterBar1;
    if (c >= m_nCols - 1) return;
    const int x = ColumnLeft(c) + m_pColInfo[static_cast<size_t>(c)].nCurSize + m_cxBorderShare;
    rect = CRect(x, client.top, x + m_cxSplitterGap, client.bottom);
  } else if (ht >= vSplitterBar1 && ht <= vSplitterBar15) {
    const int r = ht - vSplitterBar1;
    if (r >= m_nRows - 1) return;
    const int y = RowTop(r) + m_pRowInfo[static_cast<size_t>(r)].nCurSize + m_cyBorderShare;
    rect = CRect(client.left, y, client.right, y + m_cySplitterGap);
  } else if (ht >= splitterIntersection1 && ht <= splitterIntersection225) {
    const int n = ht - splitterIntersection1;
    // Intersections are numbered 15 to a row however many columns exist: n = 17 is row 1, column
    // 2.
    const int r = n / 15, c = n % 15;
    if (r >= m_nRows - 1 || c >= m_nCols - 1) return;
    const int x = ColumnLeft(c) + m_pColInfo[static_cast<size_t>(c)].nCurSize + m_cxBorderShare;
    const int y = RowTop(r) + m_pRowInfo[static_cast<size_t>(r)].nCurSize + m_cyBorderShare;
    rect = CRect(x, y, x + m_cxSplitterGap, y + m_cySplitterGap);
  }
}

// Columns and rows are tested separately; a point on one of each is where they cross, coded as
// GetHitRect decodes it.
int CSplitterWnd::HitTest(CPoint pt) const {
  int col = -1, row = -1;
  CRect r;
  for (int c = 0; c + 1 < m_nCols; ++c) {
    GetHitRect(hSplitterBar1 + c, r);
    if (r.PtInRect(pt)) col = c;
  }
  for (int w = 0; w + 1 < m_nRows; ++w) {
    GetHitRect(vSplitterBar1 + w, r);
    if (r.PtInRect(pt)) row = w;
  }
  if (col >= 0 && row >= 0) return splitterIntersection1 + row * 15 + col;
  if (col >= 0) return hSplitterBar1 + col;
  if (row >= 0) return vSplitterBar1 + row;
  return noHit;
}

// The active pane is the one that has the focus or contains the window that has it; with the focus
// elsewhere the result is null and the outputs are untouched.
CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol) {
  CWnd* focus = CWnd::GetFocus();
  for (int r = 0; r < m_nRows; ++r) {
    for (int c = 0; c < m_nCols; ++c) {
      CWnd* pane = GetPane(r, c);
      if (pane && focus && (pane == focus || pane->IsChild(focus))) {
        if (pRow) *pRow = r;
        if (pCol) *pCol = c;
        return pane;
      }
    }
  }
  return nullptr;
}

// A given window takes precedence over the row and column.
void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd) {
  CWnd* pane = pWnd ? pWnd : GetPane(row, col);
  if (pane) pane->SetFocus();
}

// Expects m_ptDown to hold the press point already. A code with no bar starts nothing.
void CSplitterWnd::StartTracking(int ht) {
  if (ht == noHit || m_bTracking) return;
  GetHitRect(ht, m_rectTracker);
  if (m_rectTracker.IsRectEmpty()) return;
  // The limits bound the bar's left or top edge, not the mouse. For two columns inside 0 to 300
  // with gap 7 and minimums of 10, the edge may go from 10 to 283. An intersection keeps the whole
  // inner rectangle.
  GetInsideRect(m_rectLimit);
  if (ht >= hSplitterBar1 && ht <= hSplitterBar15) {
    const int c = ht - hSplitterBar1;
    m_rectLimit.left = ColumnLeft(c) + m_pColInfo[static_cast<size_t>(c)].nMinSize;
    m_rectLimit.right = std::max(m_rectLimit.left, static_cast<int>(m_rectLimit.right) - m_cxSplitterGap -
                                                       m_pColInfo[static_cast<size_t>(c + 1)].nMinSize);
  } else if (ht >= vSplitterBar1 && ht <= vSplitterBar15) {
    const int r = ht - vSplitterBar1;
    m_rectLimit.top = RowTop(r) + m_pRowInfo[static_cast<size_t>(r)].nMinSize;
    m_rectLimit.bottom = std::max(m_rectLimit.top, static_cast<int>(m_rectLimit.bottom) - m_cySplitterGap -
                                                       m_pRowInfo[static_cast<size_t>(r + 1)].nMinSize);
  }
  // Keeps the bar at the same distance from the mouse: a bar at 100 pressed at 103 gives -3, so a
  // mouse at 150 puts it at 147.
  m_ptTrackOffset = CPoint(m_rectTracker.left - m_ptDown.x, m_rectTracker.top - m_ptDown.y);
  m_htTrack = ht;
  m_bTracking = TRUE;
  SetCapture();
  SetFocus();
  OnInvertTracker(m_rectTracker);
  SetSplitCursor(ht);
}

void CSplitterWnd::StopTracking(BOOL bAccept) {
  if (!m_bTracking) return;
  // Cleared before the capture is released, since that can call OnCaptureChanged, which would
  // otherwise end the drag a second time as cancelled.
  m_bTracking = FALSE;
  OnInvertTracker(m_rectTracker);
  if (CWnd::GetCapture() == this) ::ReleaseCapture();
  if (!bAccept) return;
  if (m_htTrack >= hSplitterBar1 && m_htTrack <= hSplitterBar15) {
    const int c = m_htTrack - hSplitterBar1;
    // Undoes the sum in GetHitRect: the bar's edge less the share and the column's left is the
    // column's new width. Columns before it are unchanged, so ColumnLeft still holds.
    m_pColInfo[static_cast<size_t>(c)].nIdealSize = m_rectTracker.left - m_cxBorderShare - ColumnLeft(c);
  } else if (m_htTrack >= vSplitterBar1 && m_htTrack <= vSplitterBar15) {
    const int r = m_htTrack - vSplitterBar1;
    m_pRowInfo[static_cast<size_t>(r)].nIdealSize = m_rectTracker.top - m_cyBorderShare - RowTop(r);
  } else if (m_htTrack >= splitterIntersection1 && m_htTrack <= splitterIntersection225) {
    const int n = m_htTrack - splitterIntersection1;
    // Crossing drags are not held to the minimums; a size that ends below one makes Layout
    // collapse that column or row to 0.
    m_pColInfo[static_cast<size_t>(n % 15)].nIdealSize = m_rectTracker.left - m_cxBorderShare - ColumnLeft(n % 15);
    m_pRowInfo[static_cast<size_t>(n / 15)].nIdealSize = m_rectTracker.top - m_cyBorderShare - RowTop(n / 15);
  }
  RecalcLayout();
}

// The tracker is drawn by OnPaint over everything while it is shown; each
// call toggles it.
void CSplitterWnd::OnInvertTracker(const CRect& rect) {
  // Calls must come in pairs around a move or a drag, or the tracker stays visible or hidden at
  // the wrong time.
  m_trackerShown = !m_trackerShown;
  InvalidateRect(&rect, FALSE);
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  if (!pDC) return;
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  CRect r(rect);
  switch (nType) {
    // Two nested one-pixel frames; the middle is left alone because the pane fills it.
    case splitBorder:
      pDC->Draw3dRect(&r, shadow, light);
      r.DeflateRect(1, 1);
      pDC->Draw3dRect(&r, ::GetSysColor(COLOR_WINDOWFRAME), face);
      break;
    case splitBox:
      pDC->Draw3dRect(&r, face, ::GetSysColor(COLOR_WINDOWFRAME));
      r.DeflateRect(1, 1);
      pDC->Draw3dRect(&r, light, shadow);
      r.DeflateRect(1, 1);
      pDC->FillSolidRect(&r, face);
      break;
    case splitBar:
    case splitIntersection:
      pDC->FillSolidRect(&r, face);
      break;
  }
}

// The order matters: intersections cover the crossing bars, borders go around the panes, and the
// tracker comes last because it inverts whatever is already painted.
void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  CWnd::GetClientRect(&client);
  for (int c = 0; c + 1 < m_nCols; ++c) {
    CRect bar;
    GetHitRect(hSplitterBar1 + c, bar);
    // The bar is painted m_cxSplitter wide, while the rectangle for hits takes the whole gap.
    bar.right = bar.left + m_cxSplitter;
    OnDrawSplitter(&dc, splitBar, bar);
  }
  for (int r = 0; r + 1 < m_nRows; ++r) {
    CRect bar;
    GetHitRect(vSplitterBar1 + r, bar);
    bar.bottom = bar.top + m_cySplitter;
    OnDrawSplitter(&dc, splitBar, bar);
  }
  for (int r = 0; r + 1 < m_nRows; ++r) {
    for (int c = 0; c + 1 < m_nCols; ++c) {
      CRect x;
      GetHitRect(splitterIntersection1 + r * 15 + c, x);
      OnDrawSplitter(&dc, splitIntersection, x);
    }
  }
  for (int r = 0; r < m_nRows; ++r) {
    for (int c = 0; c < m_nCols; ++c) {
      const int w = m_pColInfo[static_cast<size_t>(c)].nCurSize, h = m_pRowInfo[static_cast<size_t>(r)].nCurSize;
      // A collapsed pane gets no border, which would otherwise be drawn around nothing.
      if (w <= 0 || h <= 0) continue;
      CRect pane(ColumnLeft(c), RowTop(r), ColumnLeft(c) + w, RowTop(r) + h);
      pane.InflateRect(m_cxBorder, m_cyBorder);
      OnDrawSplitter(&dc, splitBorder, pane);
    }
  }
  if (m_bTracking && m_trackerShown) dc.PatBlt(m_rectTracker.left, m_rectTracker.top, m_rectTracker.Width(),
                                                m_rectTracker.Height(), DSTINVERT);
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  RecalcLayout();
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  if (m_bTracking) return;
  // Set first, as StartTracking computes the mouse offset from it.
  m_ptDown = point;
  StartTracking(HitTest(point));
}

// Does nothing when no drag is under way, so a plain click off the bars changes no size.
void CSplitterWnd::OnLButtonUp(UINT, CPoint) { StopTracking(TRUE); }

void CSplitterWnd::OnMouseMove(UINT, CPoint point) {
  if (!m_bTracking) {
    SetSplitCursor(HitTest(point));
    return;
  }
  // Works on a copy, so that the old place is still known when the tracker has to be taken away
  // from it. A bar moves along one axis, an intersection along both.
  CRect moved(m_rectTracker);
  const CPoint at(point.x + m_ptTrackOffset.x, point.y + m_ptTrackOffset.y);
  if (m_htTrack >= hSplitterBar1 && m_htTrack <= hSplitterBar15) {
    moved.OffsetRect(std::clamp<int>(at.x, m_rectLimit.left, m_rectLimit.right) - moved.left, 0);
  } else if (m_htTrack >= vSplitterBar1 && m_htTrack <= vSplitterBar15) {
    moved.OffsetRect(0, std::clamp<int>(at.y, m_rectLimit.top, m_rectLimit.bottom) - moved.top);
  } else {
    moved.OffsetRect(std::clamp<int>(at.x, m_rectLimit.left, m_rectLimit.right) - moved.left,
                     std::clamp<int>(at.y, m_rectLimit.top, m_rectLimit.bottom) - moved.top);
  }
  // Nothing is repainted while the mouse goes on past a limit and the bar stands still.
  if (moved == m_rectTracker) return;
  // Off at the old place, then on at the new one: each call invalidates its own rectangle, so both
  // get repainted.
  OnInvertTracker(m_rectTracker);
  m_rectTracker = moved;
  OnInvertTracker(m_rectTracker);
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  CPoint pt;
  ::GetCursorPos(&pt);
  ScreenToClient(&pt);
  // During a drag the cursor follows the part being dragged, even if the mouse has left it because
  // of a limit.
  const int ht = m_bTracking ? m_htTrack : HitTest(pt);
  if (ht == noHit || pWnd != this) return CWnd::OnSetCursor(pWnd, nHitTest, message);
  SetSplitCursor(ht);
  return TRUE;
}

void CSplitterWnd::OnCaptureChanged(CWnd* pWnd) {
  // The mouse went elsewhere mid-drag: the bar stays where it was.
  if (m_bTracking && pWnd != this) StopTracking(FALSE);
  CWnd::OnCaptureChanged(pWnd);
}

// With noHit the cursor is left as it is.
void CSplitterWnd::SetSplitCursor(int ht) {
  if (ht >= hSplitterBar1 && ht <= hSplitterBar15)
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEWE));
  else if (ht >= vSplitterBar1 && ht <= vSplitterBar15)
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
  else if (ht >= splitterIntersection1 && ht <= splitterIntersection225)
    ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
}
