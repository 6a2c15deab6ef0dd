// The table library's own picture buttons: a push button drawn from one
// picture, a strip of five equal cells (normal, pressed, disabled, hover,
// checked) with magenta transparent and an optional centred text; a check box
// and a radio box that show the fifth cell when checked, radio boxes chained
// into a group. They carry the same class names as the skinned UI library's
// buttons; the library is linked so that its own code always reaches these.
//
// UI thread. The owner (usually a dialog member) owns each button, unless
// SetAutoDeleteSelf hands it to its window.
#pragma once

#include <QImage>
#include <string>

#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

#ifndef ODS_HOTLIGHT
#define ODS_HOTLIGHT 0x0040
#endif

class CBmpButton : public CHotTrackButton {
 public:
  CBmpButton();
  ~CBmpButton() override;

  // The picture from `path` (relative to the working folder). The rectangle's
  // right edge becomes a fifth of its width and its bottom edge its height;
  // left and top stay. A picture that cannot be read leaves 0 and 0.
  void LoadBMP(const char* path);
  // A visible child button without text at the rectangle.
  BOOL CreateBtn(CWnd* parent, UINT id);
  // Moves the rectangle, size kept, and the window when there is one.
  void MoveTo(int x, int y);
  CRect GetRect() const;

  // Text, drawing font (not owned; null keeps the default one) and ARGB
  // colour; the text is centred over the whole button. No repaint.
  void SetBtnText(CString text, CFont* font, DWORD argb);
  void SetBtnText(CString text);
  void SetDefaultButton(int isDefault);
  void SetAutoDeleteSelf(int autoDelete) { m_autoDelete = autoDelete; }

  // The cell a draw with this item state shows.
  int CellFor(UINT itemState) const;

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  virtual void DrawButtonText(CDC* dc);

 protected:
  void PreSubclassWindow() override;
  int OnCreate() override;
  void PostNcDestroy() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

  int m_bDefault = 0;
  int m_autoDelete = 0;
  CRect m_rcButton{0, 0, 0, 0};
  int m_bChecked = 0;

 private:
  void MakeOwnerDraw();

  // Magenta already made transparent.
  QImage m_picture;
  int m_textLength = 0;
  std::wstring m_wideText;
  float m_textRect[4] = {0, 0, 0, 0};
  CString m_text;
  CFont* m_textFont = nullptr;
  DWORD m_textColour = 0xFF000000;
  CFont* m_defaultFont = nullptr;
};

class CBmpCheckBox : public CBmpButton {
 public:
  int GetCheck() const { return m_bChecked; }
  void SetCheck(int check);

 protected:
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;

 private:
  int m_bPressedInside = 0;
};

// Radio boxes form a chain through their links; checking one clears every
// other box of the chain.
class CBmpRadioBox : public CBmpButton {
 public:
  int GetCheck() const { return m_bChecked; }
  void SetCheck(int check);
  void SetPrevRadioBox(CBmpRadioBox* prev);
  void SetNextRadioBox(CBmpRadioBox* next);
  CBmpRadioBox* GetPrevBox() const { return m_pPrev; }
  CBmpRadioBox* GetNextBox() const { return m_pNext; }

 protected:
  void OnLButtonUp(UINT nFlags, CPoint point) override;

 private:
  void Clear();
  CBmpRadioBox* m_pPrev = nullptr;
  CBmpRadioBox* m_pNext = nullptr;
};
