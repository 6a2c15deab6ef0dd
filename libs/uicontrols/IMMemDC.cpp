/*
 * Holds two drawing helpers. IM_CMemDC gives the caller an off-screen surface to paint on and
 * copies it to the destination in one blit when it is destroyed, so the destination must outlive
 * it. CVideoFrame keeps a copy of the latest uncompressed picture, with one mutex guarding pixels
 * and header together, so storing and drawing may happen on different threads.
 */
#include "libs/uicontrols/IMMemDC.h"

#include <cstdlib>
#include <cstring>

#include "platform/ui/Dib.h"

IM_CMemDC::IM_CMemDC(CDC* pDC, const RECT* pRect) : m_pDC(pDC) {
  if (!pDC) return;
  if (pRect) {
    m_rect = *pRect;
  } else {
    pDC->GetClipBox(&m_rect);
  }
  // The kit has no printers: every destination is a screen surface.
  m_bMemDC = TRUE;
  CreateCompatibleDC(pDC);
  CRect device = m_rect;
  // The bitmap is sized in device pixels, hence the conversion; an empty area still gets a 1x1
  // bitmap.
  pDC->LPtoDP(&device);
  m_bitmap.CreateCompatibleBitmap(pDC, device.Width() > 0 ? device.Width() : 1,
                                  device.Height() > 0 ? device.Height() : 1);
  m_oldBitmap = SelectObject(&m_bitmap);
  // Logical coordinates stay those of the destination: the surface's
  // top-left pixel is the area's top-left corner.
  SetViewportOrg(-m_rect.left, -m_rect.top);
  FillSolidRect(&m_rect, pDC->GetBkColor());
}

IM_CMemDC::~IM_CMemDC() {
  if (!m_pDC || !m_bMemDC) return;
  // The blit reads the surface in its own pixels.
  SetViewportOrg(0, 0);
  m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, 0, 0, SRCCOPY);
  // The bitmap must leave the context before it can be deleted.
  SelectObject(m_oldBitmap);
  m_bitmap.DeleteObject();
}

bool CVideoFrame::Store(const void* pixels, size_t length, const BITMAPINFO* format) {
  if (!pixels || !format) return false;
  const BITMAPINFOHEADER& h = format->bmiHeader;
  if (h.biCompression != BI_RGB || (h.biBitCount != 24 && h.biBitCount != 32)) return false;
  // A negative height marks a top-down picture, so size checks use its absolute value while the
  // stored header keeps the sign.
  if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || std::labs(h.biHeight) > kMaxSide) return false;
  const size_t bytes = plat::ui::DibStride(h.biWidth, h.biBitCount) * static_cast<size_t>(std::labs(h.biHeight));
  if (length < bytes) return false;
  // All checks come before this point, so a rejected picture leaves the stored one as it was.
  std::lock_guard<std::mutex> hold(m_lock);
  m_bits.resize(bytes);
  std::memcpy(m_bits.data(), pixels, bytes);
  m_info = BITMAPINFO{};
  m_info.bmiHeader = h;
  m_info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  m_info.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
  return true;
}

bool CVideoFrame::Empty() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bits.empty();
}

void CVideoFrame::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bits.clear();
}

bool CVideoFrame::Draw(CDC* pDC, const RECT& rect, int stretchMode) const {
  // Held through the blit, so Store cannot resize the buffer while it is being read.
  std::lock_guard<std::mutex> hold(m_lock);
  if (!pDC || m_bits.empty()) return false;
  const int old = pDC->SetStretchBltMode(stretchMode);
  const LONG w = m_info.bmiHeader.biWidth;
  const LONG h = std::labs(m_info.bmiHeader.biHeight);
  const int rows = pDC->StretchDIBits(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                                      w, h, m_bits.data(), &m_info, DIB_RGB_COLORS, SRCCOPY);
  if (old) pDC->SetStretchBltMode(old);
  return rows != 0;
}
