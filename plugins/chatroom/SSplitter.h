// CSSplitter: a static control that takes two existing child windows as its
// panes, one above the other, with a 3-pixel bar between them that the user
// drags. The bottom pane's height is kept in the application's profile
// ("splt\init_h12345", "HorizSplitPos") from one run to the next: read when
// the arrangement is set up, written when the splitter is destroyed.
//
// While the bar is dragged, a bar of the splitter's colour follows the mouse
// over the parent (the tracker); the panes move only when the button is
// released, and Escape puts everything back as it was.
//
// UI thread only. The creator owns the object and the panes; the panes become
// children of the splitter's window.
#pragma once

#include "platform/ui/Controls.h"

class QWidget;

class CSSplitter : public CStatic {
 public:
  static constexpr UINT kControlId = 12345;
  static constexpr int kBarWidth = 3;
  static constexpr int kMinTop = 80;
  static constexpr int kMinBottom = 40;
  static constexpr int kDefaultBottomHeight = 80;
  // The colour of the bar and of the tracker (COLORREF).
  static constexpr COLORREF kBarColor = 0xEE872E;
  static constexpr const char* kProfileSection = "splt\\init_h";
  static constexpr const char* kProfileEntry = "HorizSplitPos";

  CSSplitter();
  ~CSSplitter() override;

  // Creates the splitter at `rect` under `parent` and makes `topPane` and
  // `bottomPane` its panes. TRUE on success.
  BOOL CreateSplitter(const RECT& rect, CWnd* parent, CWnd* topPane, CWnd* bottomPane);
  // Adds SS_NOTIFY to the style before the window is made.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The profile section of this splitter's stored height.
  static CString ProfileSection();

  int GetBottomHeight() const { return m_nBottomHeight; }
  const CRect& GetTopPaneRect() const { return m_rcTopPane; }
  const CRect& GetBottomPaneRect() const { return m_rcBottomPane; }
  const CRect& GetHorzBarRect() const { return m_rcHorzBar; }
  bool IsDragging() const { return m_bDraggingHorz != 0; }
  // The tracker as it stands, in the parent's client coordinates; empty when
  // it is not shown.
  CRect GetTrackerRect() const;

 protected:
  void OnSize(UINT nType, int cx, int cy) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnDestroy() override;
  void OnPaint() override;

 private:
  void SetupTopBottom();
  void LayoutAt(int y);
  int ClampY(int y) const;
  // Shows the tracker when hidden and hides it when shown, as drawing an
  // inverted bar twice erases it.
  void InvertTracker();
  void CancelDrag();

  CSSplitter* m_pOwner = this;
  CWnd* m_pLeftPane = nullptr;
  CWnd* m_pRightPane = nullptr;
  CWnd* m_pTopPane = nullptr;
  CWnd* m_pBottomPane = nullptr;
  int m_nMinLeft = 80;
  int m_nMinRight = 40;
  int m_nMinTop = kMinTop;
  int m_nMinBottom = kMinBottom;
  int m_nBarWidth = kBarWidth;
  UINT m_nCtrlId = kControlId;
  int m_nLeftWidth = 0;
  int m_nBottomHeight = kDefaultBottomHeight;
  CRect m_rcLeftPane, m_rcRightPane, m_rcBottomPane, m_rcTopPane, m_rcVertBar, m_rcHorzBar;
  CRect m_rcTrackVert, m_rcTrackHorz;
  int m_bHorzOn = 0;
  int m_bVertOn = 0;
  int m_bDraggingVert = 0;
  int m_bDraggingHorz = 0;
  int m_bLeftOnly = 0, m_bRightOnly = 0, m_bTopOnly = 0;
  int m_bLiveDrag = 0;
  int m_nDragStartY = 0;
  int m_nDragY = 0;
  HWND m_hFocusBeforeDrag = nullptr;
  // The tracker bar over the parent; shown only while dragging.
  QPointer<QWidget> m_tracker;
};
