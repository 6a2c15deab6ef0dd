// CStationView: the full-screen window in which the user picks the part of
// a screen photograph to send. It shows the still photograph, lets the user
// draw, move and resize one selection rectangle (CMyTracker) and, on a left
// double-click on the selection, writes the rectangle as dragged into the
// caller's RECT and sends WM_IM_SCREENSHOT_DONE to the owner before it ends
// with IDOK. A right click drops the selection; a right double-click, Escape
// or Enter end it without a result.
// Lives for one modal run on the UI thread; the caller owns the object, and
// the photograph stays the caller's.
#pragma once

#include "client/chatui/controls/MyTracker.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"

// A selection was confirmed; sent to the owner, wParam and lParam 0.
constexpr UINT WM_IM_SCREENSHOT_DONE = 0x415;

class CStationView : public CDialog {
 public:
  enum { IDD = 563 };
  // The help panel and the window's arrow cursor.
  static constexpr UINT IDB_SCREEN_PANEL = 564;
  static constexpr UINT IDC_SCREEN_ARROW = 857;
  static constexpr int kPanelWidth = 183;
  static constexpr int kPanelHeight = 140;

  explicit CStationView(CWnd* pParent = nullptr);
  ~CStationView() override;

  // Registers the window's template with the program (done by the constructor).
  static void RegisterTemplate();

  // Set by the caller before DoModal.
  HBITMAP m_hScreen = nullptr;
  // A size limit of the selection (off here; the chat rooms switch it on so
  // the picture fits their logs).
  bool m_bLimit = false;
  int m_nMaxWidth = 0;
  int m_nMaxHeight = 700;
  CWnd* m_pOwner = nullptr;
  LPRECT m_pOutput = nullptr;

  // Read-only views for the owner's tests and for painting.
  const CMyTracker& Tracker() const { return m_Tracker; }
  bool HasNoSelection() const { return m_bNoSelection != 0; }
  CPoint PanelPosition() const { return CPoint(m_nPanelX, m_nPanelY); }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  BOOL OnInitDialog() override;
  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;
  void OnRButtonDblClk(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  void OnShowWindow(BOOL bShow, UINT nStatus) override;
  void OnDestroy() override;
  LRESULT OnTrackChanged(WPARAM wParam, LPARAM lParam);

 private:
  // Cuts the selection down to the limit, when it is on.
  void ApplyLimit();
  void DrawPanel(CDC* pDC) const;
  void DrawCoordinates(CDC* pDC) const;

  CMyTracker m_Tracker;
  CBitmap m_bmpPanel;
  HCURSOR m_hArrow = nullptr;
  BYTE m_bNoSelection = 1;
  int m_nScreenWidth = 0;
  int m_nScreenHeight = 0;
  int m_nPanelX = 0;
  int m_nPanelY = 0;
  CString m_strHelp[4];
};
