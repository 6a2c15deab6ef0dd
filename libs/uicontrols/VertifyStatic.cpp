/*
 * Holds a short code, draws it stretched across a white box and compares typed text with it. The
 * code is either handed in or made here; both ways replace the stored string and repaint if the
 * window exists. Painting builds its font anew from the box size and code length, apart from the
 * font set on the control when it is subclassed.
 */
#include "libs/uicontrols/VertifyStatic.h"

#include <cctype>
#include <cstdlib>
#include <ctime>

#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"

IMPLEMENT_DYNAMIC(CVertifyStatic, CObject)

CVertifyStatic::CVertifyStatic() = default;
CVertifyStatic::~CVertifyStatic() = default;

void CVertifyStatic::SetVertifyText(LPCTSTR text) {
  m_strVertify = text ? text : "";
  if (m_hWnd) Invalidate(FALSE);
}

void CVertifyStatic::CreateVertify() {
  srand(static_cast<unsigned>(time(nullptr)));
  char code[5] = {};
  // Fills four places; the fifth stays zero and ends the string.
  for (int i = 0; i < 4; ++i) code[i] = static_cast<char>('a' + rand() % 26);
  m_strVertify = code;
  if (m_hWnd) Invalidate(TRUE);
}

BOOL CVertifyStatic::CheckVertivy(LPCTSTR input) const {
  // Refuses empty input even while no code is set, when both lengths would match.
  if (!input || !*input) return FALSE;
  const std::string typed(input);
  const std::string code(static_cast<LPCTSTR>(m_strVertify));
  if (typed.size() != code.size()) return FALSE;
  for (size_t i = 0; i < typed.size(); ++i) {
    // tolower needs a non-negative value, hence the cast for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(typed[i])) != std::tolower(static_cast<unsigned char>(code[i]))) {
      return FALSE;
    }
  }
  return TRUE;
}

void CVertifyStatic::PreSubclassWindow() {
  ModifyStyle(0, SS_NOTIFY);
  CFont* font = GetFont();
  // Falls back to a stock font so that there is a description to widen.
  if (!font || !font->GetSafeHandle()) font = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  if (!font || !font->GetSafeHandle()) font = CFont::FromHandle(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)));
  if (font && font->GetSafeHandle()) {
    LOGFONT lf{};
    font->GetLogFont(&lf);
    lf.lfWidth = 20;
    lf.lfWeight = 20;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    SetFont(&m_font, TRUE);
  }
  CStatic::PreSubclassWindow();
}

BOOL CVertifyStatic::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(&client, RGB(255, 255, 255));
  return TRUE;
}

void CVertifyStatic::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The kit paints in one pass, so the white box is laid here under the code.
  OnEraseBkgnd(&dc);
  CRect inner = client;
  inner.DeflateRect(2, 2);
  dc.SetTextColor(m_crText);
  const int n = m_strVertify.GetLength();
  // Also keeps the division by n below from meeting zero.
  if (n > 0) {
    // Each character gets an equal share of the inner box, however narrow.
    CFont font;
    // An inner box 80 wide and a code of 4 give characters 20 wide.
    font.CreateFont(inner.Height(), inner.Width() / n, 0, 0, 400, FALSE, FALSE, 0, 0, 0, 0, 0, 16, "宋体");
    font.GetLogFont(&m_lastPaintFont);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_strVertify, &inner, DT_CENTER | DT_VCENTER);
    dc.SelectObject(old);
    font.DeleteObject();
  }
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  // Drawn last, so the frame stays whole over the text.
  dc.FrameRect(&client, &black);
}

void CVertifyStatic::OnLButtonDown(UINT nFlags, CPoint point) { CStatic::OnLButtonDown(nFlags, point); }
