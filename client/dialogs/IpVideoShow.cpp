/*
 * Paints the latest copied video frame over a grey or picture background. Creation and sizing
 * recompute the two rectangles, the video message hands the frame to m_frame, and painting uses
 * both. A border changed later takes effect at the next sizing.
 */
#include "client/dialogs/IpVideoShow.h"

#include "libs/avdevices/AVIOInterface.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dib.h"

namespace {
constexpr COLORREF kEmptyColour = RGB(192, 192, 192);
}

CIpVideoShow::CIpVideoShow() { OnMessage(WM_AVIO_VIDEO, &CIpVideoShow::OnVideoFrame); }

BOOL CIpVideoShow::Create(const RECT& rect, CWnd* pParent) {
  return CWnd::Create(nullptr, nullptr, WS_CHILD, rect, pParent, 0);
}

int CIpVideoShow::OnCreate() {
  const int result = CWnd::OnCreate();
  CalcVideoRect();
  return result;
}

void CIpVideoShow::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  CalcVideoRect();
}

void CIpVideoShow::CalcVideoRect() {
  GetClientRect(&m_rcClient);
  m_rcVideo = m_rcClient;
  // A border of 2 turns a 160 x 120 client area into a 156 x 116 video area starting at (2, 2).
  if (m_bBorder) m_rcVideo.DeflateRect(m_nBorderWidth, m_nBorderWidth);
}

BOOL CIpVideoShow::OnEraseBkgnd(CDC* pDC) {
  IM_CMemDC mem(pDC);
  mem->FillSolidRect(&m_rcClient, kEmptyColour);
  if (m_pBackground && m_pBackground->GetSafeHandle()) {
    CDC picture;
    picture.CreateCompatibleDC(pDC);
    CBitmap* old = picture.SelectObject(m_pBackground);
    const CSize size = m_pBackground->GetSize();
    mem->SetStretchBltMode(HALFTONE);
    mem->StretchBlt(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcClient.Height(), &picture, 0, 0,
                    size.cx, size.cy, SRCCOPY);
    // The owner's bitmap must leave the memory DC before that DC is destroyed.
    picture.SelectObject(old);
  }
  return TRUE;
}

void CIpVideoShow::OnPaint() {
  CPaintDC dc(this);
  // Every paint here starts from a blank surface: the background first, the
  // newest frame over it.
  OnEraseBkgnd(&dc);
  m_frame.Draw(&dc, m_rcVideo);
}

LRESULT CIpVideoShow::OnVideoFrame(WPARAM wParam, LPARAM lParam) {
  return m_frame.OnVideoMessage(this, m_rcVideo, wParam, lParam);
}
