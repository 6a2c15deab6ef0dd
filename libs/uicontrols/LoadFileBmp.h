// CLoadFileBmp: a dialog that draws its own title bar, frame, icon, caption
// and minimise, maximise/restore and close buttons from the skin, with no
// system caption buttons. The base of the IM side's dialogs. UI thread only;
// the creator owns it (a modeless derived dialog may delete itself).
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/NonClient.h"

#ifndef ICON_SMALL
#define ICON_SMALL 0
#endif
#ifndef ICON_BIG
#define ICON_BIG 1
#endif

class CLoadFileBmp : public CDialog {
 public:
  // The program's group icon shown in the title bar until SetDialogIcon.
  static constexpr UINT kTitleIconId = 1337;
  // Caption button state bytes.
  static constexpr BYTE kShown = 2;      // the button is drawn
  static constexpr BYTE kMaximised = 8;  // maximise byte only: the restore picture shows
  enum ButtonState { kNormal = 0, kPressed = 1, kHover = 2 };

  explicit CLoadFileBmp(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CLoadFileBmp() override;

  BOOL OnInitDialog() override;

  // TAB_BACK stretched over the rectangle.
  void DrawBackFace(CDC* pDC, int x, int y, int cx, int cy);
  // The title band: TITLE_NOR, the icon and the caption.
  void DrawTitleBar(CDC* pDC);
  void DrawTitleBar(CDC*, const CRect&) {}
  void DrawFrame(CDC*, const CRect&) {}
  // The caption buttons in their rectangles, or at (x, y) with their size.
  void DrawCloseButton(CDC* pDC, int state);
  void DrawMaxRestoreButton(CDC* pDC, int state);
  void DrawMinButton(CDC* pDC, int state);
  void DrawCloseButtonEx(CDC* pDC, int x, int y, int state);
  void DrawMaxRestoreButtonEx(CDC* pDC, int x, int y, int state);
  void DrawMinButtonEx(CDC* pDC, int x, int y, int state);
  // The left, right and bottom frames.
  void DrawTitleBarEx(CDC* pDC);
  // The title bar with the button under `point` (screen) hovered.
  void DrawTitleBarMouseMove(CPoint point);

  // The icon becomes the dialog's (the previous one is destroyed).
  bool SetDialogIcon(HICON hIcon, int type = ICON_SMALL);
  bool SetWindowTitle(LPCTSTR text);
  bool EnableTitleBar(bool enable);
  // Repaints the title bar at once while the title bar is enabled.
  bool UpdateTitleBar();
  // The caption height of the last frame drawing.
  int GetTitleHight() const { return m_nCaptionHeight; }

  // False when the child or the window does not exist; a width or height
  // below 1 makes both 0.
  BOOL SafeMoveWindow(UINT nID, int x, int y, int cx, int cy);
  BOOL SafeMoveWindow(CWnd* pWnd, int x, int y, int cx, int cy);
  void ShowMaxSize() {}
  void ShowRestoreSize() {}

  BYTE CloseState() const { return m_bClose; }
  BYTE MaxState() const { return m_bMax; }
  BYTE MinState() const { return m_bMin; }
  const CRect& CloseRect() const { return m_rcClose; }
  const CRect& MaxRect() const { return m_rcMax; }
  const CRect& MinRect() const { return m_rcMin; }
  HICON DialogIcon() const { return m_hIcon; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  void OnPaint() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnDestroy() override;
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
  BOOL OnNcActivate(BOOL bActive) override;
  void OnNcLButtonDown(UINT nHitTest, CPoint point) override;
  void OnNcPaint();
  void OnNcMouseMove(UINT nHitTest, CPoint point);
  void OnNcLButtonUp(UINT nHitTest, CPoint point);
  void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
  void OnLButtonDown(UINT nFlags, CPoint point) override { CDialog::OnLButtonDown(nFlags, point); }
  void OnMouseMove(UINT nFlags, CPoint point) override { CDialog::OnMouseMove(nFlags, point); }
  void OnLButtonUp(UINT nFlags, CPoint point) override { CDialog::OnLButtonUp(nFlags, point); }
  void OnLButtonDblClk(UINT nFlags, CPoint point) override { CDialog::OnLButtonDblClk(nFlags, point); }

  // The dialog's own painting without the minimised case of derived windows.
  void PaintFace();

  bool m_bTitleBar = true;
  HICON m_hIcon = nullptr;
  CRect m_rcClient;
  CString m_strTitle;
  BYTE m_bClose = 0;
  BYTE m_bMax = 0;
  BYTE m_bMin = 0;
  CRect m_rcClose;
  CRect m_rcMax;
  CRect m_rcMin;
  int m_bCustomIcon = 0;
  int m_nCaptionHeight = 0;
  int m_nWindowWidth = 0;

 private:
  enum Hit { kNone, kClose, kMax, kMin };
  // The shown button under a screen point; a later one in the order close,
  // maximise, minimise wins.
  Hit HitButton(CPoint screen) const;
  // The three buttons on `pDC`, `hit` in `state` and the others normal.
  void DrawButtons(CDC* pDC, Hit hit, int state);
  // Title bar and buttons through an off-screen picture of the caption band,
  // copied to the window at (0, 0).
  void PaintCaption(Hit hit, int state);
  void DrawButton(CDC* pDC, const CRect& rect, int x, int y, int image, int state);
  bool Maximised() const;
};
