#include "client/chatui/controls/MyTracker.h"

#include "client/chatui/controls/StationView.h"

namespace {

constexpr COLORREF kHandleColour = RGB(10, 100, 130);

// Every tracker of the program draws with the same two pens.
CPen& DottedPen() {
  static CPen pen(PS_DOT, 0, kHandleColour);
  return pen;
}

CPen& SolidPen() {
  static CPen pen(PS_SOLID, 0, kHandleColour);
  return pen;
}

}  // namespace

CMyTracker::CMyTracker() : m_rgbHandle(kHandleColour) {
  // Made here, before the first paint, so that no paint pays for them.
  DottedPen();
  SolidPen();
}

CMyTracker::~CMyTracker() = default;

void CMyTracker::DrawTrackerRect(LPCRECT, CWnd*, CDC*, CWnd*) {
  // No XOR rectangle: the view repaints on OnChangedRect.
}

void CMyTracker::OnChangedRect(const CRect&) {
  if (m_pView) m_pView->SendMessage(WM_IM_TRACKCHANGED, 0, 0);
}

void CMyTracker::Draw(CDC* pDC) const {
  if (!pDC) return;
  const int saved = pDC->SaveDC();
  // The kit's contexts always map one unit to one pixel and draw pens as
  // they are, so only the origin needs putting back.
  pDC->SetViewportOrg(0, 0);

  CRect rect = m_rect;
  rect.NormalizeRect();
  CPen* oldPen = nullptr;
  CGdiObject* oldBrush = nullptr;
  if (m_nStyle & (solidLine | dottedLine)) {
    oldPen = pDC->SelectObject(m_nStyle & dottedLine ? &DottedPen() : &SolidPen());
    oldBrush = pDC->SelectStockObject(NULL_BRUSH);
    rect.InflateRect(1, 1);
    pDC->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    const UINT mask = GetHandleMask();
    for (int i = 0; i < 8; ++i) {
      if (!(mask & (1u << i))) continue;
      CRect handle;
      GetHandleRect(i, &handle);
      pDC->FillSolidRect(&handle, m_rgbHandle);
    }
  }
  if (oldPen) pDC->SelectObject(oldPen);
  if (oldBrush) pDC->SelectObject(static_cast<HGDIOBJ>(oldBrush->m_hObject));
  pDC->RestoreDC(saved);
}
