// CToolBar: a row of picture buttons whose clicks reach the bar's owner as
// WM_COMMAND with the button's command id (the parent when no owner was
// set). Pictures come from an image list (TB_SETIMAGELIST), one per button
// in order, separators taking none; a flat bar shows a button's edge only
// under the mouse. The bar erases its background through WM_ERASEBKGND, so
// a derived bar can paint a skin behind the buttons. With CBRS_TOOLTIPS the
// tip of a button is its command's string (the part after '\n' when there is
// one). UI thread; the creator owns the bar.
#pragma once

#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Wnd.h"

#define ID_SEPARATOR 0
#define AFX_IDW_TOOLBAR 0xE800

#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_TRANSPARENT 0x8000

// Bar styles (kept apart from the window style).
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ALL 0x0040FFFFL
#define CBRS_TOP (CBRS_ALIGN_TOP | 0x0200L)

#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_SETIMAGELIST (WM_USER + 48)
#define TB_GETIMAGELIST (WM_USER + 49)

// Messages it answers: TB_SETIMAGELIST, TB_GETIMAGELIST, TB_ENABLEBUTTON, and
// those of every window. Any other control message is reported as unsupported
// (Diagnostics.h); the methods are the way in.
class CToolBar : public CWnd {
 public:
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                UINT nID = AFX_IDW_TOOLBAR);
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
  // ID_SEPARATOR entries make gaps.
  BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
  void SetSizes(SIZE sizeButton, SIZE sizeImage);
  void SetOwner(CWnd* pOwnerWnd) { m_owner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr; }
  CWnd* GetOwner() const;
  DWORD GetBarStyle() const { return m_barStyle; }
  void SetBarStyle(DWORD dwStyle) { m_barStyle = dwStyle; }
  int GetCount() const { return static_cast<int>(m_buttons.size()); }
  UINT GetItemID(int nIndex) const;
  int CommandToIndex(UINT nIDFind) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  // Clicks on a disabled button do nothing.
  void EnableButton(UINT nID, BOOL bEnable = TRUE);
  BOOL IsButtonEnabled(UINT nID) const;
  // The size the buttons need.
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) const;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnMouseLeave() override;

 private:
  struct Button {
    UINT id;
    int image;  // -1 for a separator
    bool enabled = true;
  };
  int HitButton(CPoint point) const;
  void SetHot(int index);
  std::vector<Button> m_buttons;
  CSize m_sizeButton{23, 22};
  CSize m_sizeImage{16, 15};
  DWORD m_barStyle = 0;
  DWORD m_ctrlStyle = 0;
  HIMAGELIST m_images = nullptr;
  HWND m_owner = nullptr;
  int m_hot = -1;
  int m_pressed = -1;
};
