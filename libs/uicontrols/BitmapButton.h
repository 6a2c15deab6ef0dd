// The skinned push buttons: CTrueBitmapButton tracks the mouse (hover flag,
// optional hover sound, shared cursor); CNormalBitmapButton paints a gradient
// face from the nine shared button colours; CNormalBitmapButtonEx paints one
// state of a five-state picture strip (normal, pressed, focused, hovered,
// disabled) with an optional icon, text colours, bold or underlined text and a
// window region cut out by a colour. UI thread only.
#pragma once

#include "libs/uicontrols/IMImage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

class CTrueBitmapButton : public CButton {
 public:
  CTrueBitmapButton();
  ~CTrueBitmapButton() override = default;

  // The shared hover sound flag; returns it.
  static bool EnableSound(bool enable);
  // Replace the shared button cursor; true when the new one is there.
  static bool LoadButtonCursor(HCURSOR cursor);
  static bool LoadButtonCursor(HINSTANCE module, UINT resourceId);

  bool IsHovering() const { return m_bHover; }

 protected:
  void PreSubclassWindow() override;
  LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);

  bool m_bHover = false;
};

class CNormalBitmapButton : public CTrueBitmapButton {
 public:
  // Replaces the nine shared button colours, in their order.
  static void SetColor(COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4, COLORREF c5, COLORREF c6, COLORREF c7,
                       COLORREF c8, COLORREF c9);

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  // A vertical gradient from `from` towards `to`, one line per pixel row of
  // `rect`, with steps taken from the height of `reference`.
  void DrawFace(CDC* pDC, COLORREF from, COLORREF to, const CRect& rect, const CRect& reference);
  // A rounded outline over `rect`, then a 3-D rectangle one pixel inside it;
  // `rect` is left shrunk by that pixel.
  void DrawFrame(CDC* pDC, COLORREF highlight, COLORREF shadow, COLORREF outline, CRect& rect);
};

class CNormalBitmapButtonEx : public CNormalBitmapButton {
 public:
  CNormalBitmapButtonEx();
  ~CNormalBitmapButtonEx() override;

  bool LoadButtonBitmap(CIMImage* picture, bool stretch);
  bool LoadButtonBitmap(HINSTANCE module, LPCTSTR first, LPCTSTR second, bool stretch);
  bool FixButtonSize();
  bool SetButtonIcon(HICON icon);
  bool SetTextColor(COLORREF colour, bool enable);
  bool ExSetTextColor(COLORREF pressed, COLORREF other, bool enable);
  bool SetTextBold(bool bold);
  bool SetUnderline(bool underline);
  bool SetTranColor(COLORREF colour);

  // Re-describe the shared default strip BUTTON_BACK.
  static bool SetStaticBitmap(HINSTANCE module, UINT resourceId);
  static bool SetStaticBitmap(LPCTSTR fileName);

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  // The strip state a paint with `itemState` and the hover flag draws.
  static int StateOf(UINT itemState, bool hovering);
  const CFont& OwnFont() const { return m_Font; }

 protected:
  void PreSubclassWindow() override;

 private:
  bool m_bStretch = false;
  bool m_bTextColor = false;
  bool m_bRegion = false;
  COLORREF m_crRegion = 0;
  bool m_bBold = false;
  bool m_bUnderline = false;
  HICON m_hIcon = nullptr;
  COLORREF m_crPressText = RGB(255, 255, 255);
  COLORREF m_crText = RGB(255, 255, 255);
  COLORREF m_crTrans = 0;
  CIMImage* m_pImage = nullptr;
  CFont m_Font;
};
