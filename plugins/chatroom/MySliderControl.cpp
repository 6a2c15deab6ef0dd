#include "plugins/chatroom/MySliderControl.h"

#include "platform/ui/OwnerDraw.h"
#include "platform/ui/ParentPixels.h"

CMySliderControl::CMySliderControl() {
  OnMessage(OCM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
    auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
    if (!cd || cd->hdr.code != NM_CUSTOMDRAW) return Default();
    return OnCustomDraw(cd);
  });
}

CMySliderControl::~CMySliderControl() {
  if (m_pMemDC) {
    if (m_pOldBitmap) m_pMemDC->SelectObject(m_pOldBitmap);
    m_bmpBack.DeleteObject();
    m_pMemDC.reset();
  }
}

BOOL CMySliderControl::OnEraseBkgnd(CDC*) { return FALSE; }

LRESULT CMySliderControl::OnCustomDraw(NMCUSTOMDRAW* cd) {
  if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (cd->dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  if (cd->dwItemSpec == TBCD_CHANNEL) {
    CDC* pDC = CDC::FromHandle(cd->hdc);
    if (pDC) {
      if (!m_pMemDC) KeepParentBackground();
      DrawOverBackground(pDC);
    }
  }
  return CDRF_DODEFAULT;
}

// The parent's pixels under the control, once: moving the dialog later does
// not change what the control shows behind itself.
void CMySliderControl::KeepParentBackground() {
  CRect client;
  GetClientRect(&client);
  CClientDC parentDC(GetParent());
  m_pMemDC = std::make_unique<CDC>();
  m_pMemDC->CreateCompatibleDC(&parentDC);
  m_bmpBack.CreateCompatibleBitmap(&parentDC, client.Width(), client.Height());
  m_pOldBitmap = m_pMemDC->SelectObject(&m_bmpBack);
  plat::ui::DrawParentPixelsUnder(this, m_pMemDC.get(), 0, 0);
}

// What the control has drawn so far (A) goes over the kept background, its
// black pixels left out: A xor, the mask (black where A is not) and, A xor
// again.
void CMySliderControl::DrawOverBackground(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();

  CDC dcA;
  dcA.CreateCompatibleDC(pDC);
  CBitmap bmpA;
  bmpA.CreateCompatibleBitmap(pDC, w, h);
  CBitmap* oldA = dcA.SelectObject(&bmpA);
  // A context that cannot be read back (one painting straight onto the
  // screen) counts as nothing drawn yet: all black, all background.
  dcA.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
  dcA.BitBlt(0, 0, w, h, pDC, 0, 0, SRCCOPY);

  pDC->BitBlt(0, 0, w, h, m_pMemDC.get(), 0, 0, SRCCOPY);

  CDC dcMask;
  dcMask.CreateCompatibleDC(pDC);
  CBitmap mask;
  mask.CreateBitmap(w, h, 1, 1, nullptr);
  CBitmap* oldMask = dcMask.SelectObject(&mask);
  const COLORREF oldBkA = dcA.SetBkColor(RGB(0, 0, 0));
  dcMask.BitBlt(0, 0, w, h, &dcA, 0, 0, SRCCOPY);
  dcA.SetBkColor(oldBkA);

  const COLORREF oldBk = pDC->SetBkColor(RGB(255, 255, 255));
  const COLORREF oldText = pDC->SetTextColor(RGB(0, 0, 0));
  pDC->BitBlt(0, 0, w, h, &dcA, 0, 0, SRCINVERT);
  pDC->BitBlt(0, 0, w, h, &dcMask, 0, 0, SRCAND);
  pDC->BitBlt(0, 0, w, h, &dcA, 0, 0, SRCINVERT);
  pDC->SetBkColor(oldBk);
  pDC->SetTextColor(oldText);

  dcMask.SelectObject(oldMask);
  dcA.SelectObject(oldA);
}
