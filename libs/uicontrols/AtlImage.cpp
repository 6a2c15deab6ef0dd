/*
 * Holds one bitmap handle and lends it out through a memory device context that is built on first
 * use and counted. Create, Load, LoadFromResource and Attach all end in Take, which stores handle,
 * depth and alpha flag together. Destroy undoes this in reverse: the bitmap leaves the context,
 * the context goes, then the bitmap is deleted.
 */
#include "libs/uicontrols/AtlImage.h"

#include <QImage>
#include <QImageReader>

#include <string>

#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

namespace ATL {

BOOL CImage::Create(int width, int height, int bpp, DWORD flags) {
  // Unlike Load and Attach, this refuses to replace a picture; call Destroy first.
  if (m_hBitmap || width <= 0 || height == 0) return FALSE;
  // A size of 16 by -32 gives 16 by 32. The pixels are 32-bit whatever `bpp` says; that value is
  // only recorded.
  QImage image(width, height < 0 ? -height : height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return FALSE;
  // A new QImage has undefined contents until it is filled.
  image.fill(Qt::transparent);
  Take(plat::ui::BitmapFromImage(image), bpp, (flags & createAlphaChannel) != 0);
  return TRUE;
}

BOOL CImage::Load(LPCTSTR path) {
  // The old picture goes before the path is checked, so a failed load leaves the object empty.
  Destroy();
  std::string native;
  if (!path || !plat::NativePath(path, native)) return FALSE;
  QImageReader reader(QString::fromUtf8(native.c_str()));
  const QImage image = reader.read();
  if (image.isNull()) return FALSE;
  Take(plat::ui::BitmapFromImage(image), image.depth() == 32 && image.hasAlphaChannel() ? 32 : image.depth(),
       image.hasAlphaChannel());
  return TRUE;
}

BOOL CImage::LoadFromResource(HINSTANCE module, UINT id) {
  Destroy();
  const QImage image = plat::ui::LoadResourceImage(module, plat::ui::ResourceType::Bitmap, MAKEINTRESOURCE(id));
  if (image.isNull()) return FALSE;
  Take(plat::ui::BitmapFromImage(image), image.depth(), image.hasAlphaChannel());
  return TRUE;
}

void CImage::Attach(HBITMAP bitmap, bool alpha) {
  Destroy();
  if (bitmap) Take(bitmap, 32, alpha);
}

void CImage::Take(HBITMAP bitmap, int bpp, bool alpha) {
  m_hBitmap = bitmap;
  m_nBPP = bpp;
  m_bHasAlpha = alpha;
}

void CImage::Destroy() {
  if (m_dc) {
    // Contexts still lent out end here too, whatever the count; their handles must not be used
    // afterwards.
    m_dc->SelectObject(m_oldBitmap);
    m_dc.reset();
    m_oldBitmap = nullptr;
    m_nDCRefs = 0;
  }
  if (m_hBitmap) ::DeleteObject(m_hBitmap);
  m_hBitmap = nullptr;
  m_nBPP = 0;
  m_bHasAlpha = false;
}

int CImage::GetWidth() const { return m_hBitmap ? m_hBitmap->image.width() : 0; }

int CImage::GetHeight() const { return m_hBitmap ? m_hBitmap->image.height() : 0; }

HDC CImage::GetDC() const {
  if (!m_hBitmap) return nullptr;
  if (!m_dc) {
    m_dc = std::make_unique<CDC>();
    m_dc->CreateCompatibleDC(nullptr);
    m_oldBitmap = m_dc->SelectObject(CBitmap::FromHandle(m_hBitmap));
  }
  ++m_nDCRefs;
  return m_dc->GetSafeHdc();
}

void CImage::ReleaseDC() const {
  // After two GetDC calls the first release lowers the count to 1 and keeps the context; the
  // second reaches 0 and frees it.
  if (!m_dc || --m_nDCRefs > 0) return;
  m_dc->SelectObject(m_oldBitmap);
  m_dc.reset();
  m_oldBitmap = nullptr;
  m_nDCRefs = 0;
}

COLORREF CImage::GetPixel(int x, int y) const {
  if (!m_hBitmap) return CLR_INVALID;
  // Reuses a context already held by the caller, so holding one around a loop saves building it
  // for every pixel.
  HDC dc = GetDC();
  const COLORREF c = CDC::FromHandle(dc)->GetPixel(x, y);
  ReleaseDC();
  return c;
}

}  // namespace ATL
