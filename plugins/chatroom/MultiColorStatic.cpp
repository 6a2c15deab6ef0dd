/*
 * Paints a row of text runs from left to right, each one starting where the measured width of the
 * run before it ends. The runs are heap copies behind raw pointers, so replacing, removing or
 * clearing deletes them here, and the destructor frees what is left. Changes to the runs or the
 * background ask for a repaint only when a window exists, so a control can be filled before it is
 * attached. Drawing and measuring share one font member, which is normally rebuilt for each run.
 */
#include "plugins/chatroom/MultiColorStatic.h"

#include <cstring>

#include "platform/ui/Dc.h"
#include "platform/ui/SystemMetrics.h"

namespace {

constexpr BYTE kProofQuality = 2;
// The face the runs are drawn in; the kit finds an installed font with the
// same characters when this one is missing.
constexpr const char kRunFace[] = "楷体";

COLORREF ButtonFace() { return ::GetSysColor(COLOR_BTNFACE); }

// The -1 marker is tested as an int, before the cast turns the value into an unsigned colour.
COLORREF BackgroundOf(int background) {
  return background == -1 ? ButtonFace() : static_cast<COLORREF>(background);
}

}  // namespace

ColorTextSegment::ColorTextSegment(const char* text, DWORD colorAndStyle, int background)
    : m_dwColorStyle(colorAndStyle), m_crBackground(BackgroundOf(background)) {
  if (text) m_strText = text;
}

ColorTextSegment::ColorTextSegment(const std::string& text, DWORD colorAndStyle, int background)
    : m_strText(text), m_dwColorStyle(colorAndStyle), m_crBackground(BackgroundOf(background)) {}

CMultiColorStatic::CMultiColorStatic() : m_crBackground(ButtonFace()) {
  m_brBackground.CreateSolidBrush(m_crBackground);
}

CMultiColorStatic::~CMultiColorStatic() {
  // The window must go here: once this destructor has finished, a virtual call no longer reaches
  // this class's OnDestroy.
  if (m_hWnd) DestroyWindow();
  for (ColorTextSegment* s : m_arSegments) delete s;
}

// With three runs, index 1 replaces the second, index 3 appends a fourth and index 4 is refused.
BOOL CMultiColorStatic::InsertSegment(const int& index, const ColorTextSegment& segment) {
  const int count = GetSegmentCount();
  if (index < 0 || index > count || segment.m_strText.empty()) return FALSE;
  // Copied before the old run is deleted, so the argument may refer to the very run being
  // replaced.
  auto* copy = new ColorTextSegment(segment);
  if (index < count) {
    delete m_arSegments[static_cast<size_t>(index)];
    m_arSegments[static_cast<size_t>(index)] = copy;
  } else {
    m_arSegments.push_back(copy);
  }
  if (m_hWnd) Invalidate(TRUE);
  return TRUE;
}

ColorTextSegment CMultiColorStatic::GetSegment(const int& index) {
  if (index < 0 || index >= GetSegmentCount()) return ColorTextSegment("", 0, -1);
  return *m_arSegments[static_cast<size_t>(index)];
}

// A null text becomes an empty run, which InsertSegment refuses with FALSE. A colorAndStyle of
// 0x010000FF gives bold red text.
BOOL CMultiColorStatic::AddText(const char* text, const int& colorAndStyle, const int& background) {
  return AddSegment(ColorTextSegment(text, static_cast<DWORD>(colorAndStyle), background));
}

BOOL CMultiColorStatic::AddSegment(const ColorTextSegment& segment) {
  return InsertSegment(GetSegmentCount(), segment);
}

// Later runs move down by one, so indices a caller has kept beyond this one must be adjusted.
BOOL CMultiColorStatic::RemoveSegment(const int& index) {
  if (index < 0 || index >= GetSegmentCount()) return FALSE;
  delete m_arSegments[static_cast<size_t>(index)];
  m_arSegments.erase(m_arSegments.begin() + index);
  if (m_hWnd) Invalidate(TRUE);
  return TRUE;
}

BOOL CMultiColorStatic::ClearSegments() {
  while (!m_arSegments.empty()) {
    delete m_arSegments.back();
    m_arSegments.pop_back();
  }
  if (m_hWnd) Invalidate(TRUE);
  m_bRestart = 1;
  m_nPasses = 0;
  return TRUE;
}

void CMultiColorStatic::SetBackgroundColor(const int& color) {
  m_crBackground = BackgroundOf(color);
  // A solid brush keeps the colour it was created with, so a new colour needs a new brush.
  m_brBackground.DeleteObject();
  m_brBackground.CreateSolidBrush(m_crBackground);
  if (m_hWnd) Invalidate(TRUE);
}

void CMultiColorStatic::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  // Taken here because font height and background fill depend on m_rcClient; OnSize keeps it
  // current afterwards.
  GetClientRect(&m_rcClient);
  // Without SS_NOTIFY a static control does not report clicks to its parent.
  ModifyStyle(0, SS_NOTIFY);
  CClientDC dc(this);
  dc.FillRect(&m_rcClient, &m_brBackground);
}

void CMultiColorStatic::BuildFont(const ColorTextSegment& segment) {
  // With m_bFixedFont set, the first font built serves all later runs, whatever their style.
  if (m_bFixedFont && m_font.GetSafeHandle()) return;
  LOGFONT lf;
  if (CFont* own = GetFont(); !own || !own->GetLogFont(&lf)) {
    lf = LOGFONT();
    lf.lfPitchAndFamily = 0x20;
  }
  // A positive lfHeight is a cell height: a client area 24 pixels high asks for a 24-pixel cell.
  if (m_bFitFontHeight) lf.lfHeight = m_rcClient.Height();
  lf.lfWeight = (segment.m_dwColorStyle & CTS_BOLD) ? FW_HEAVY : FW_NORMAL;
  lf.lfUnderline = (segment.m_dwColorStyle & CTS_UNDERLINE) ? 1 : 0;
  lf.lfItalic = (segment.m_dwColorStyle & CTS_ITALIC) ? 1 : 0;
  lf.lfQuality = kProofQuality;
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  // The copy stops one byte short, so the last byte stays zero from the memset and ends the name.
  std::strncpy(lf.lfFaceName, kRunFace, sizeof lf.lfFaceName - 1);
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&lf);
}

int CMultiColorStatic::DrawSegment(CDC* dc, const ColorTextSegment& segment, CRect rect, UINT format) {
  BuildFont(segment);
  CFont* old = dc->SelectObject(&m_font);
  // A run on button face takes the control's own background.
  dc->SetBkColor(segment.m_crBackground == ButtonFace() ? m_crBackground : segment.m_crBackground);
  dc->SetTextColor(segment.TextColor());
  const CString text(segment.m_strText.c_str());
  dc->DrawText(text, &rect, format);
  // Measured while the run's font is still selected, since OnPaint places the next run by this
  // width.
  const int width = dc->GetTextExtent(text).cx;
  // Takes m_font out of the DC before the next BuildFont deletes it.
  dc->SelectObject(old);
  return width;
}

// Works outside painting through a client DC, but needs a window and may leave m_font changed to
// this run's style.
int CMultiColorStatic::MeasureSegment(const ColorTextSegment& segment) {
  BuildFont(segment);
  CClientDC dc(this);
  CFont* old = dc.SelectObject(&m_font);
  const int width = dc.GetTextExtent(CString(segment.m_strText.c_str())).cx;
  dc.SelectObject(old);
  return width;
}

void CMultiColorStatic::OnPaint() {
  CPaintDC dc(this);
  const int saved = dc.SaveDC();
  dc.FillRect(&m_rcClient, &m_brBackground);
  // With a left edge of 0 and runs 40 and 25 pixels wide, drawing starts at 0, 40 and 65.
  int x = m_rcClient.left;
  for (const ColorTextSegment* s : m_arSegments) {
    CRect rect(m_rcClient);
    rect.left = x;
    x += DrawSegment(&dc, *s, rect, static_cast<UINT>(m_nTextFormat));
  }
  dc.RestoreDC(saved);
}

// TRUE reports the background as erased; OnPaint fills it itself, so skipping a separate erase
// avoids flicker.
BOOL CMultiColorStatic::OnEraseBkgnd(CDC*) { return TRUE; }

void CMultiColorStatic::OnSize(UINT nType, int cx, int cy) {
  CStatic::OnSize(nType, cx, cy);
  GetClientRect(&m_rcClient);
  // The whole control is redrawn because the font height may follow the new client height.
  Invalidate(TRUE);
}

void CMultiColorStatic::OnDestroy() {
  m_font.DeleteObject();
  m_brBackground.DeleteObject();
  CStatic::OnDestroy();
}
