// Picture buttons of the game side: a push button drawn from one picture, a
// strip of five equal frames (normal, pressed, disabled, hover, checked) with
// magenta transparent, with an optional centred text; a check box and a radio
// box that use the fifth frame for their checked state, radio boxes chained
// into a group. UI thread; the owner (a dialog member, usually) owns each
// button, unless SetAutoDeleteSelf hands it to its window.
#pragma once

#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Menu.h"
#include "platform/ui/RuntimeClass.h"

#ifndef SWP_FRAMECHANGED
#define SWP_FRAMECHANGED 0x0020
#endif
#ifndef ODS_HOTLIGHT
#define ODS_HOTLIGHT 0x0040
#endif

// A right-button menu bound to a button: a press whose message is addressed
// to `window` opens the first submenu of menu resource `menu`.
struct _ButtonInfo {
  HWND window = nullptr;
  UINT menu = 0;
};

class CBmpButton : public CHotTrackButton, public CObject {
  DECLARE_DYNCREATE(CBmpButton)

 public:
  CBmpButton();
  ~CBmpButton() override;

  // The picture from a file (GBK path; a relative one is a given file of the
  // program folder) or from a bitmap resource of Tableskin (then the
  // program's). The button rectangle takes a fifth of its width and its
  // height; a picture that cannot be read leaves 0 x 0.
  void LoadBMP(const char* path);
  void LoadBMP(UINT id);
  BOOL CreateBtn(CWnd* parent, UINT id);
  void MoveTo(int x, int y);
  CRect GetRect() const { return m_rcButton; }

  // The text in `font` (not owned; null keeps the default font) and the
  // ARGB colour `argb`, laid out over the whole button.
  void SetBtnText(CString text, CFont* font, DWORD argb);
  void SetBtnText(CString text);
  void SetBtnTextRect(float x, float y, float width, float height);
  void LoadTextOnAspect(const CString& text, CFont* font, COLORREF& colour);
  void SetButtonInfo(_ButtonInfo* info);
  void SetDefaultButton(BOOL isDefault);
  void SetAutoDeleteSelf(BOOL autoDelete) { m_autoDelete = autoDelete; }

  // For owners and tests: the frame a draw with this item state shows.
  int FrameFor(UINT itemState) const;
  CString GetBtnText() const { return m_text; }

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  virtual void DrawButtonText(CDC* dc);

 protected:
  void PreSubclassWindow() override;
  int OnCreate() override;
  void PostNcDestroy() override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT nType, int cx, int cy) override;
  void OnSizing(UINT fwSide, LPRECT pRect) override;
  BOOL OnSetCursor(CWnd*, UINT, UINT) override { return TRUE; }
  void OnDestroy() override;

  int m_checked = 0;

 private:
  void MakeOwnerDraw();

  CString m_aspectText;
  CFont* m_aspectFont = nullptr;
  COLORREF m_aspectColour = 0;
  _ButtonInfo m_info;
  int m_default = 0;
  int m_autoDelete = 0;
  CRect m_rcButton{0, 0, 0, 0};
  CBitmap m_picture;
  int m_textLength = 0;
  float m_textRect[4] = {0, 0, 0, 0};
  CString m_text;
  CFont* m_textFont = nullptr;
  DWORD m_textColour = 0xFF000000;
  CFont* m_defaultFont = nullptr;
};

class CBmpCheckBox : public CBmpButton {
  DECLARE_DYNCREATE(CBmpCheckBox)

 public:
  CBmpCheckBox();
  ~CBmpCheckBox() override;
  void SetCheck(int check);
  int GetCheck() const { return m_checked; }

 protected:
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;

 private:
  int m_pressedInside = 0;
};

// Radio boxes form a linear chain; checking one unchecks every other box of
// its chain. The chain is never closed into a ring.
class CBmpRadioBox : public CBmpButton {
  DECLARE_DYNCREATE(CBmpRadioBox)

 public:
  CBmpRadioBox();
  ~CBmpRadioBox() override;
  void SetCheck(int check);
  int GetCheck() const { return m_checked; }
  void SetPrevRadioBox(CBmpRadioBox* prev);
  void SetNextRadioBox(CBmpRadioBox* next);
  CBmpRadioBox* GetPrevBox() const { return m_prev; }
  CBmpRadioBox* GetNextBox() const { return m_next; }

 protected:
  void OnLButtonUp(UINT nFlags, CPoint point) override;

 private:
  void Uncheck() {
    m_checked = 0;
    if (m_hWnd) Invalidate(FALSE);
  }
  CBmpRadioBox* m_prev = nullptr;
  CBmpRadioBox* m_next = nullptr;
};
