// A static splitter: a window divided into rows x columns of panes, with bars
// between them that a person drags to give a pane more room. Panes are made
// from their run-time class (CreateView); their sizes come from each row's
// and column's ideal and minimum size (SetRowInfo, SetColumnInfo), the last
// row and column taking what is left. Dragging shows a tracker that follows
// the mouse and moves the bar when the button comes up. No frame window is
// needed around it: the active pane is the one with the keyboard focus.
//
// Geometry: the client rectangle, less m_cxBorder / m_cyBorder on every side,
// holds the panes; a pane is followed by m_cxBorderShare and then a bar
// m_cxSplitterGap wide (rows alike). Bars reach from edge to edge of the
// client rectangle. UI thread; the creator owns the splitter, the splitter
// owns the panes it made (they go with its window).
#pragma once

#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/RuntimeClass.h"
#include "platform/ui/Wnd.h"

#ifndef AFX_IDW_PANE_FIRST
#define AFX_IDW_PANE_FIRST 0xE900
#endif

class CView;

// What a frame hands to the views it makes; the splitter passes it on.
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  void* m_pCurrentDoc = nullptr;
};

class CSplitterWnd : public CWnd, public CObject {
  DECLARE_DYNAMIC(CSplitterWnd)

 public:
  enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };
  // Hit-test values: a bar between rows r and r + 1 is vSplitterBar1 + r,
  // one between columns c and c + 1 hSplitterBar1 + c, a crossing of the two
  // splitterIntersection1 + r * 15 + c.
  enum HitTestValue {
    noHit = 0,
    vSplitterBox = 1,
    hSplitterBox = 2,
    bothSplitterBox = 3,
    vSplitterBar1 = 101,
    vSplitterBar15 = 115,
    hSplitterBar1 = 201,
    hSplitterBar15 = 215,
    splitterIntersection1 = 301,
    splitterIntersection225 = 525
  };

  CSplitterWnd();
  ~CSplitterWnd() override;

  // Makes the splitter window as a child of `pParentWnd`, filling its client
  // area, with rows x columns panes to come (each at most 16).
  BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                    UINT nID = AFX_IDW_PANE_FIRST);
  // Makes the pane at (row, col) from its class (which must be creatable and
  // a window) with the initial size; the size becomes the row's and the
  // column's ideal size. A view gets its OnInitialUpdate once, after it is
  // created. FALSE, and nothing made, when the class cannot make a window or
  // the place is taken or outside the splitter. A pane that is not a CView
  // hears of it as WM_INITIALUPDATE.
  virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);

  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  void SetColumnInfo(int col, int cxIdeal, int cxMin);
  void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
  void SetRowInfo(int row, int cyIdeal, int cyMin);
  void GetRowInfo(int row, int& cyCur, int& cyMin) const;
  // Lays the panes out from the ideal sizes and repaints.
  virtual void RecalcLayout();
  CWnd* GetPane(int row, int col) const;
  int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
  // What lies under a client point (HitTestValue).
  virtual int HitTest(CPoint pt) const;
  // The rectangle of a bar or crossing hit value, empty for none.
  void GetHitRect(int ht, CRect& rect) const;
  // The rectangle of the panes, inside the border.
  void GetInsideRect(CRect& rect) const;

  virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
  virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);

  // The tracker while a drag runs (empty otherwise): what OnInvertTracker
  // last showed.
  CRect GetTrackerRect() const { return m_bTracking ? m_rectTracker : CRect(); }
  BOOL IsTracking() const { return m_bTracking; }

 protected:
  // Starts a drag of the bar hit (a HitTestValue): the tracker is shown,
  // limited to the inside rectangle and the panes' minimum sizes, and the
  // splitter takes the mouse.
  virtual void StartTracking(int ht);
  // Ends it; with bAccept the bar goes where the tracker is.
  virtual void StopTracking(BOOL bAccept);
  // Shows or hides the tracker (called in pairs with the same rectangle).
  virtual void OnInvertTracker(const CRect& rect);
  // Draws one part: splitBox (not used by a static splitter), splitBar,
  // splitIntersection, splitBorder (the frame around a pane); a null DC
  // draws nothing.
  virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);

  void OnPaint() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnCaptureChanged(CWnd* pWnd) override;

  struct CRowColInfo {
    int nMinSize = 0;
    int nIdealSize = 0;
    int nCurSize = 0;
  };

  int m_nMaxRows = 16;
  int m_nMaxCols = 16;
  int m_nRows = 0;
  int m_nCols = 0;
  std::vector<CRowColInfo> m_pColInfo;
  std::vector<CRowColInfo> m_pRowInfo;
  // Bar width and height as drawn, the gaps between panes, the border
  // around the panes and the share of a pane's border in its neighbour gap.
  int m_cxSplitter = 7;
  int m_cySplitter = 7;
  int m_cxSplitterGap = 7;
  int m_cySplitterGap = 7;
  int m_cxBorder = 2;
  int m_cyBorder = 2;
  int m_cxBorderShare = 0;
  int m_cyBorderShare = 0;

  BOOL m_bTracking = FALSE;
  int m_htTrack = noHit;
  CPoint m_ptTrackOffset{0, 0};
  CRect m_rectLimit;
  CRect m_rectTracker;
  bool m_trackerShown = false;
  // Where the button went down last (the drag's starting point).
  CPoint m_ptDown{0, 0};

 private:
  void SetSplitCursor(int ht);
  void Layout(std::vector<CRowColInfo>& info, int count, int space, int gap, int share) const;
  // The left (top) edge of each column (row) in client coordinates.
  int ColumnLeft(int col) const;
  int RowTop(int row) const;
  std::vector<HWND> m_panes;  // row * m_nMaxCols + col
};
