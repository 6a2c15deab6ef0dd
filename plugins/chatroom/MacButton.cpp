// Drawing of CMacButton: everything goes to an off-screen bitmap first and
// reaches the screen in one copy, so the shading never flickers.
#include "plugins/chatroom/MacButton.h"

#include <QAbstractButton>
#include <algorithm>

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/SystemMetrics.h"

// The system's colours changed; the window kit does not name it.
#ifndef WM_SYSCOLORCHANGE
#define WM_SYSCOLORCHANGE 0x0015
#endif

namespace {

// Per channel a + (b - a) / 2, the halving by arithmetic shift.
COLORREF Mid(COLORREF a, COLORREF b) {
  auto ch = [](int x, int y) { return x + ((y - x) >> 1); };
  return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

COLORREF Darker(COLORREF c) {
  auto ch = [](int x) { return std::max(0, x - 40); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

}  // namespace

CMacButton::CMacButton() {
  SetDefaultColors();
  CreatePens();
  OnMessage(WM_LBUTTONDBLCLK, [this](WPARAM w, LPARAM l) -> LRESULT { return SendMessage(WM_LBUTTONDOWN, w, l); });
  OnMessage(WM_SYSCOLORCHANGE, [this](WPARAM, LPARAM) -> LRESULT {
    SetDefaultColors();
    CreatePens();
    return Default();
  });
}

void CMacButton::SetDefaultColors() {
  m_crHighlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  m_crLight = ::GetSysColor(COLOR_3DLIGHT);
  m_crFace = ::GetSysColor(COLOR_BTNFACE);
  m_crShadow = ::GetSysColor(COLOR_BTNSHADOW);
  m_crDarkShadow = ::GetSysColor(COLOR_3DDKSHADOW);
  m_crFaceShadow = Mid(m_crFace, m_crShadow);
  m_crShadowDark = Mid(m_crShadow, m_crDarkShadow);
}

void CMacButton::CreatePens() {
  auto make = [](CPen& pen, COLORREF c) {
    pen.DeleteObject();
    pen.CreatePen(PS_SOLID, 1, c);
  };
  make(m_penHighlight, m_crHighlight);
  make(m_penFace, m_crFace);
  make(m_penLight, m_crLight);
  make(m_penShade1, m_crFaceShadow);
  make(m_penShade2, m_crShadow);
  make(m_penShade3, m_crShadowDark);
  make(m_penDarkShadow, m_crDarkShadow);
}

void CMacButton::PreSubclassWindow() {
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  // The check and the group are kept here, not by the widget underneath.
  if (auto* b = qobject_cast<QAbstractButton*>(GetWidget())) {
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setCheckable(false);
  }
  CButton::PreSubclassWindow();
}

CRect CMacButton::IndicatorRect() const {
  CRect client;
  GetClientRect(&client);
  const int c = (client.Height() - 12) / 2;
  return CRect(client.left + 1, c - 1, client.left + 13, c + 11);
}

void CMacButton::RedrawButton() {
  const CRect rc = IndicatorRect();
  InvalidateRect(&rc, TRUE);
}

void CMacButton::SetCheck(int nState) {
  if (m_nCheck == nState) return;
  m_nCheck = nState;
  RedrawButton();
}

void CMacButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  if (!pDC) return;
  CRect client;
  GetClientRect(&client);
  const bool disabled = (lpDrawItemStruct->itemState & ODS_DISABLED) != 0;

  CDC mem;
  mem.CreateCompatibleDC(pDC);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(pDC, client.Width(), client.Height());
  CBitmap* oldBmp = mem.SelectObject(&bmp);

  // 1. The skin picture over the whole button (the face where there is none).
  mem.FillSolidRect(&client, m_crFace);
  {
    CIMImageHelper skin(&CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_RADIO_BACK]);
    if (skin.GetWidth() > 0) skin.StretchBlt(&mem, client, SRCCOPY);
  }

  // 2. The caption, from x 17, vertically centred one pixel high.
  CFont* font = GetFont();
  CFont bold;
  if (font && m_bBold) {
    LOGFONT lf{};
    font->GetLogFont(&lf);
    lf.lfWeight = FW_BOLD;
    bold.CreateFontIndirect(&lf);
    font = &bold;
  }
  CFont* oldFont = font ? mem.SelectObject(font) : nullptr;
  CString text;
  GetWindowText(text);
  const CSize size = mem.GetTextExtent(text);
  CRect rcText(client.left + 17, (client.Height() - size.cy) / 2 - 1, 0, 0);
  rcText.right = rcText.left + size.cx;
  rcText.bottom = rcText.top + size.cy;
  mem.SetBkMode(TRANSPARENT);
  mem.SetTextColor(disabled ? m_crShadow : pDC->GetTextColor());
  mem.DrawText(text, &rcText, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  if (oldFont) mem.SelectObject(oldFont);

  // 3. and 4. The indicator, darker while pressed.
  const CRect rcInd = IndicatorRect();
  if (m_bPressed) {
    const COLORREF keep[5] = {m_crHighlight, m_crLight, m_crFace, m_crFaceShadow, m_crShadow};
    m_crHighlight = Darker(m_crHighlight);
    m_crLight = Darker(m_crLight);
    m_crFace = Darker(m_crFace);
    m_crFaceShadow = Darker(m_crFaceShadow);
    m_crShadow = Darker(m_crShadow);
    CreatePens();
    DrawRadio(&mem, rcInd, disabled);
    m_crHighlight = keep[0];
    m_crLight = keep[1];
    m_crFace = keep[2];
    m_crFaceShadow = keep[3];
    m_crShadow = keep[4];
    CreatePens();
  } else {
    DrawRadio(&mem, rcInd, disabled);
  }

  pDC->BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  mem.SelectObject(oldBmp);
}

// A circle of 12 pixels: rim, a light upper-left and a shaded lower-right arc
// inside it, and a dot of the dark shades when checked.
void CMacButton::DrawRadio(CDC* pDC, const CRect& rc, bool disabled) {
  CPen rim(PS_SOLID, 1, disabled ? m_crShadow : ::GetSysColor(COLOR_WINDOWFRAME));
  CBrush face;
  face.CreateSolidBrush(m_crFace);
  CPen* oldPen = pDC->SelectObject(&rim);
  CBrush* oldBrush = pDC->SelectObject(&face);
  pDC->RoundRect(rc.left, rc.top, rc.right, rc.bottom, 10, 10);

  const int l = rc.left, t = rc.top;
  // Upper-left highlight arc.
  pDC->SelectObject(&m_penHighlight);
  pDC->MoveTo(l + 3, t + 2);
  pDC->LineTo(l + 8, t + 2);
  pDC->MoveTo(l + 2, t + 3);
  pDC->LineTo(l + 2, t + 8);
  pDC->SelectObject(&m_penLight);
  pDC->MoveTo(l + 3, t + 3);
  pDC->LineTo(l + 5, t + 3);
  // Lower-right shading arc.
  pDC->SelectObject(&m_penShade1);
  pDC->MoveTo(l + 9, t + 4);
  pDC->LineTo(l + 9, t + 9);
  pDC->MoveTo(l + 4, t + 9);
  pDC->LineTo(l + 9, t + 9);
  pDC->SelectObject(&m_penShade2);
  pDC->MoveTo(l + 8, t + 8);
  pDC->LineTo(l + 9, t + 8);

  if (m_nCheck) {
    // The dot: 4 x 4 in the middle, dark core with a softer ring.
    pDC->SelectObject(&m_penShade3);
    for (int y = t + 4; y <= t + 7; ++y) {
      pDC->MoveTo(l + 4, y);
      pDC->LineTo(l + 8, y);
    }
    pDC->SelectObject(&m_penDarkShadow);
    pDC->MoveTo(l + 5, t + 5);
    pDC->LineTo(l + 7, t + 5);
    pDC->MoveTo(l + 5, t + 6);
    pDC->LineTo(l + 7, t + 6);
  }
  pDC->SelectObject(oldPen);
  pDC->SelectObject(oldBrush);
}
