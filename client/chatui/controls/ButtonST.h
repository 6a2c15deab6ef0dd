// The owner-drawn push button of the client: icons with an optional idle
// look, colours per state, flat look with hover tracking, transparent
// background, check-box mode, drop-down menu, web link, sounds.
// UI thread only.
#pragma once

#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Menu.h"

#ifndef WM_GETDLGCODE
#define WM_GETDLGCODE 0x0087
#endif
#ifndef DLGC_DEFPUSHBUTTON
#define DLGC_DEFPUSHBUTTON 0x0010
#endif
#ifndef DLGC_UNDEFPUSHBUTTON
#define DLGC_UNDEFPUSHBUTTON 0x0020
#endif
#ifndef WM_SYSCOLORCHANGE
#define WM_SYSCOLORCHANGE 0x0015
#endif
#ifndef WM_CANCELMODE
#define WM_CANCELMODE 0x001F
#endif

class CButtonST : public CButton {
 public:
  // Second argument of SetIcons: an idle icon made from the first.
  static constexpr INT_PTR kGreyOut = -2;
  static constexpr INT_PTR kDarkOut = -3;

  CButtonST();
  ~CButtonST() override;

  // 0 on success, 1 when an icon cannot be read (all images freed then).
  DWORD SetIcons(HICON in, INT_PTR outOrMode);
  // The icons of the program's resources (the module of AfxGetResourceHandle
  // first); `outOrMode` is a resource id, kGreyOut, kDarkOut or 0.
  DWORD SetIconsFromResources(UINT inId, INT_PTR outOrMode);
  // Bitmaps, owned by the button from now on; pixels of the key colour are
  // transparent. 0 on success, 1 when a bitmap cannot be read (all freed).
  DWORD SetBitmaps(HBITMAP in, COLORREF transparentIn, HBITMAP out = nullptr, COLORREF transparentOut = 0);
  void SetDrawValue(bool drawBorder, bool repaint);
  void FreeBackground(bool repaint);
  void SetFlat(bool flat, bool repaint = true);
  void SetAlign(int align, bool repaint = true);
  // The menu's first sub-menu is shown on a click; the command goes to `owner`.
  bool SetMenu(HMENU menu, HWND owner);
  // Told (message, the shown sub-menu's handle, lParam) before the menu opens.
  void SetMenuCallback(HWND wnd, UINT message, LPARAM lParam = 0);
  void SetURL(const std::string& url) { m_link = url; }
  // The cursor resource shown over the button (0: the class cursor).
  bool SetBtnCursor(UINT cursorId, bool repaint = true);
  void SetTooltipText(const CString& text, bool activate = true);
  void ActivateTooltip(bool activate = true);
  void SetSound(const std::string& name, bool hover);
  void SetColor(int index, COLORREF colour, bool repaint = true);

  bool IsHovered() const { return m_bMouseOnButton; }
  bool IsTransparent() const { return m_bDrawTransparent; }
  CToolTipCtrl* GetToolTip() { return m_ToolTip.GetSafeHwnd() ? &m_ToolTip : nullptr; }
  bool IsCheckBox() const { return m_bIsCheckBox; }
  bool IsDefault() const { return m_bIsDefault; }

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  enum { kColorBkIn = 0, kColorFgIn, kColorBkOut, kColorFgOut, kColorBkFocus, kColorFgFocus, kColorCount };

 protected:
  virtual DWORD DrawBackground(CDC* dc, CRect* rect);
  virtual DWORD DrawBorder(CDC* dc, CRect* rect);
  virtual void DrawIconImage(CDC* dc, bool hasCaption, RECT* item, CRect* caption, bool pressed, bool disabled);
  virtual void DrawBitmapImage(CDC* dc, bool hasCaption, RECT* item, CRect* caption, bool pressed, bool disabled);
  virtual void DrawCaption(CDC* dc, const CString& text, CRect* caption, bool pressed, bool disabled);

  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  void PlaceImage(bool hasCaption, const RECT* item, CRect* caption, bool pressed, int w, int h, CRect* image);
  void CopyParentBackground(CDC* dc);
  void FreeImages();
  void InitToolTip();
  void LeaveHover();
  virtual void OnClicked();
  void ShowMenu();

  int m_marginX = 3, m_marginY = 3;
  int m_pressedX = 1, m_pressedY = 1;
  bool m_bIsFlat = true;
  bool m_bMouseOnButton = false;
  bool m_bAlwaysTrack = true;
  bool m_bIsPressed = false, m_bIsFocused = false, m_bIsDisabled = false;
  bool m_bIsDefault = false;
  bool m_bLButtonDown = false;
  // What the smaller icon button does differently.
  bool m_bOwnsIcons = true;
  bool m_bFocusRect = true;
  bool m_bDisabledBitmapGrey = true;
  UINT m_menuFlags = TPM_RIGHTBUTTON | TPM_NONOTIFY | TPM_RETURNCMD;
  bool m_bIsCheckBox = false;
  bool m_nCheck = false;
  int m_byAlign = 0;
  bool m_bDrawBorder = true;
  bool m_bDrawFlatFocus = false;
  bool m_bDrawTransparent = false;
  COLORREF m_crColors[kColorCount];
  HMENU m_hMenu = nullptr;
  HWND m_hParentWndMenu = nullptr;
  HWND m_callbackWnd = nullptr;
  UINT m_callbackMessage = 0;
  LPARAM m_callbackLParam = 0;
  bool m_bMenuDisplayed = false;
  HCURSOR m_hCursor = nullptr;
  std::string m_link;
  std::string m_hoverSound, m_clickSound;
  HICON m_iconIn = nullptr, m_iconOut = nullptr;
  int m_iconW = 0, m_iconH = 0;
  // Bitmap slots: the picture with its transparent pixels black, and a mask
  // white where the picture is transparent.
  struct BitmapSlot {
    HBITMAP bitmap = nullptr;
    HBITMAP mask = nullptr;
  };
  BitmapSlot m_bmpIn, m_bmpOut;
  int m_bmpW = 0, m_bmpH = 0;
  CToolTipCtrl m_ToolTip;
  DWORD m_dwToolStyle = 0;
  UINT m_nTypeStyle = 31;
  CDC m_dcBk;
  CBitmap m_bmpBk;
  CBitmap* m_pbmpOldBk = nullptr;
  bool m_bBkCached = false;
};

// The smaller icon button: the icons stay the caller's, the caption is drawn
// only when it fits, no focus rectangle, and a click neither takes the focus
// nor plays a sound; its menu sends the chosen command itself.
class CQVButtonST : public CButtonST {
 public:
  CQVButtonST();
  // 0 on success, 1 when an icon cannot be read. Not owned.
  DWORD SetIcon(HICON in, HICON out = nullptr);

 protected:
  void DrawCaption(CDC* dc, const CString& text, CRect* caption, bool pressed, bool disabled) override;
  void OnClicked() override;
};
