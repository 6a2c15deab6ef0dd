// CMultiColorStatic: a static control showing a row of text runs side by
// side, each in its own colour, background and style (bold, italic,
// underline), in a font as high as the control. ColorTextSegment is one run.
//
// UI thread only. The control owns its runs; the creator owns the control.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

// Colour-and-style word of a run: bits 0-23 the text colour (COLORREF).
constexpr DWORD CTS_COLORMASK = 0x00FFFFFF;
constexpr DWORD CTS_BOLD = 0x01000000;
constexpr DWORD CTS_ITALIC = 0x02000000;
constexpr DWORD CTS_UNDERLINE = 0x04000000;

struct ColorTextSegment {
  ColorTextSegment() = default;
  // A background of -1 means the system's button-face colour.
  explicit ColorTextSegment(const char* text, DWORD colorAndStyle = 0, int background = -1);
  explicit ColorTextSegment(const std::string& text, DWORD colorAndStyle = 0, int background = -1);

  COLORREF TextColor() const { return m_dwColorStyle & CTS_COLORMASK; }

  std::string m_strText;
  DWORD m_dwColorStyle = 0;
  COLORREF m_crBackground = 0;
};

class CMultiColorStatic : public CStatic {
 public:
  CMultiColorStatic();
  ~CMultiColorStatic() override;

  // FALSE for an index below 0 or beyond the runs, or an empty text. An index
  // of a run replaces it; the number of runs appends.
  virtual BOOL InsertSegment(const int& index, const ColorTextSegment& segment);
  // A copy of the run; outside the runs an empty run, colour 0, on button face.
  virtual ColorTextSegment GetSegment(const int& index);
  virtual BOOL AddText(const char* text, const int& colorAndStyle, const int& background);
  virtual BOOL AddSegment(const ColorTextSegment& segment);
  virtual BOOL RemoveSegment(const int& index);
  virtual BOOL ClearSegments();

  // -1 means button face.
  void SetBackgroundColor(const int& color);
  COLORREF GetBackgroundColor() const { return m_crBackground; }
  int GetSegmentCount() const { return static_cast<int>(m_arSegments.size()); }

 protected:
  void PreSubclassWindow() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnDestroy() override;

  // Makes the font of `segment` the control's current font (m_font).
  void BuildFont(const ColorTextSegment& segment);
  // Draws one run with its colours at `rect`; returns its width.
  int DrawSegment(CDC* dc, const ColorTextSegment& segment, CRect rect, UINT format);
  // The width the run takes in its own font.
  int MeasureSegment(const ColorTextSegment& segment);

  std::vector<ColorTextSegment*> m_arSegments;
  COLORREF m_crBackground;
  CBrush m_brBackground;
  CFont m_font;
  CRect m_rcClient;
  int m_bFitFontHeight = 1;
  int m_nTextFormat = 0;
  BYTE m_bRestart = 1;
  int m_nPasses = 0;
  int m_bFixedFont = 0;
};
