#include "platform/ui/ImageDc.h"

#include "platform/ui/Gdi.h"

namespace plat::ui {

CImageDC::CImageDC(int width, int height, COLORREF fill) {
  if (width <= 0 || height <= 0) return;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return;
  image.fill(QColorOf(fill));
  m_bitmap = BitmapFromImage(image);
  if (!m_bitmap) return;
  CreateCompatibleDC(nullptr);
  SelectObject(CBitmap::FromHandle(m_bitmap));
}

CImageDC::~CImageDC() {
  // The context lets go of the bitmap before the bitmap goes.
  DeleteDC();
  if (m_bitmap) ::DeleteObject(m_bitmap);
}

int CImageDC::Width() const { return m_bitmap ? m_bitmap->image.width() : 0; }
int CImageDC::Height() const { return m_bitmap ? m_bitmap->image.height() : 0; }

QImage CImageDC::Image() const {
  // A deep copy: a shallow one would change under the context's painter.
  return m_bitmap ? m_bitmap->image.copy().convertToFormat(QImage::Format_RGB32) : QImage();
}

}  // namespace plat::ui
