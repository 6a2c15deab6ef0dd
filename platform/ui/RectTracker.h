// CRectTracker: a rectangle the user moves and resizes with the mouse, with
// eight resize handles, as a screenshot selection uses it. Track and
// TrackRubberBand run a nested loop that takes every mouse move, the left
// button's release, a right press and Escape until the drag ends; the other
// events (painting, timers) go on meanwhile. The window shows the rectangle
// itself in its OnPaint (Draw); by default DrawTrackerRect only asks the
// window to repaint. UI thread; the owner of the tracker keeps it.
#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Wnd.h"

#ifndef HTCLIENT
#define HTCLIENT 1
#endif
#ifndef IDC_SIZENWSE
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#endif
#ifndef IDC_SIZENESW
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#endif
#ifndef IDC_SIZEALL
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#endif

class CRectTracker {
 public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32,
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8,
  };

  CRectTracker();
  CRectTracker(LPCRECT lpSrcRect, UINT nStyle);
  virtual ~CRectTracker();

  UINT m_nStyle = 0;
  CRect m_rect;
  CSize m_sizeMin;
  int m_nHandleSize = 4;

  // Black line and handles; windows with their own colours replace it.
  void Draw(CDC* pDC) const;
  // The rectangle with its line and outside handles.
  void GetTrueRect(LPRECT lpTrueRect) const;
  // For WM_SETCURSOR: sets the sizing or moving cursor over a handle or the
  // inside and returns TRUE; FALSE elsewhere (the window sets its own).
  BOOL SetCursor(CWnd* pWnd, UINT nHitTest) const;
  // A move or resize from `point` (client coordinates of pWnd), when it lies
  // on the tracker; TRUE when the rectangle changed. Escape or a right press
  // put the starting rectangle back.
  BOOL Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert = FALSE, CWnd* pWndClipTo = nullptr);
  // A new rectangle dragged from `point`.
  BOOL TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert = TRUE);
  int HitTest(CPoint point) const;
  // The handle as seen on the normalised rectangle.
  int NormalizeHit(int nHandle) const;

  virtual void DrawTrackerRect(LPCRECT lpRect, CWnd* pWndClipTo, CDC* pDC, CWnd* pWnd);
  // Keeps the rectangle at least m_sizeMin while a handle is dragged.
  virtual void AdjustRect(int nHandle, LPRECT lpRect);
  virtual void OnChangedRect(const CRect& rectOld);
  // Bit i for handle i: corners always; the side handles once the rectangle
  // is wide or tall enough for them.
  virtual UINT GetHandleMask() const;
  virtual int GetHandleSize(LPCRECT lpRect = nullptr) const;

 protected:
  BOOL m_bAllowInvert = FALSE;
  BOOL m_bErase = FALSE;
  BOOL m_bFinalErase = FALSE;

  void GetHandleRect(int nHandle, CRect* pHandleRect) const;
  int HitTestHandles(CPoint point) const;
  BOOL TrackHandle(int nHandle, CWnd* pWnd, CPoint point, CWnd* pWndClipTo);

 private:
  // The coordinates of m_rect a handle moves (null: that axis stays), and
  // the point of the rectangle under the handle.
  void GetModifyPointers(int nHandle, LONG** ppx, LONG** ppy, int* px, int* py);
};
