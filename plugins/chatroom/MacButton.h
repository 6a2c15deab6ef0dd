// CMacButton: an owner-drawn button over the skin's radio background in a
// rounded, softly shaded style. Every one of them in the program is a radio
// button: the owner sets m_nKind to kRadio right after construction and takes
// the control over as a CMacRadioButton (MacRadioButton.h), which does the
// mouse, keyboard and group handling an owner-drawn button gets from nobody.
//
// Lives on the UI thread; the dialog that declares it owns it.
#pragma once

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

class CMacButton : public CButton {
 public:
  enum : int { kRadio = 2 };

  CMacButton();

  // Repaints (erasing) only the indicator; owners call it after SetCheck.
  void RedrawButton();
  void SetCheck(int nState);
  int GetCheck() const { return m_nCheck; }
  BOOL IsPressed() const { return m_bPressed; }
  // The indicator's rectangle in client coordinates.
  CRect IndicatorRect() const;

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  int m_bBold = 0;  // non-zero: the caption in the window font made bold
  int m_nCheckSymbol = 0;
  int m_nImageFrame = 0;
  int m_nKind = 0;
  int m_nImageWidth = 0;
  int m_nImageHeight = 0;
  HICON m_hIcon = nullptr;
  HBITMAP m_hBitmap = nullptr;

 protected:
  void PreSubclassWindow() override;
  void SetDefaultColors();
  void CreatePens();
  void DrawRadio(CDC* pDC, const CRect& rc, bool disabled);

  int m_bPressed = 0;
  int m_nCheck = 0;

  CPen m_penHighlight;
  CPen m_penFace;
  CPen m_penLight;
  CPen m_penShade1;  // the three working shades: face-shadow, shadow, shadow-dark
  CPen m_penShade2;
  CPen m_penShade3;
  CPen m_penDarkShadow;

  COLORREF m_crHighlight = 0;
  COLORREF m_crLight = 0;
  COLORREF m_crFace = 0;
  COLORREF m_crFaceShadow = 0;  // half way from the face to the shadow
  COLORREF m_crShadow = 0;
  COLORREF m_crDarkShadow = 0;
  COLORREF m_crShadowDark = 0;  // half way from the shadow to the dark shadow
};
