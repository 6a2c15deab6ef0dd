// CCutImage: the small imaging kit of the chat windows. Loads a picture file
// (GIF tried first, then BMP, JPEG and PNG; the first frame of an animation),
// draws it, turns it into and out of bitmaps, converts it to 24-bit colour and
// writes it as JPEG at a chosen quality. File paths are GBK. UI thread or any
// single thread per object.
#pragma once

#include <QImage>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

class CCutImage {
 public:
  CCutImage() = default;

  bool Load(LPCTSTR path);
  bool IsValid() const { return !m_image.isNull(); }
  int GetWidth() const { return m_image.width(); }
  int GetHeight() const { return m_image.height(); }
  // 24 for converted pictures, else that of the loaded file's pixels.
  int GetBPP() const { return m_image.isNull() ? 0 : m_image.depth(); }
  // Drawn at (x, y) at its own size, or stretched into cx x cy when given.
  bool Draw(CDC* pDC, int x, int y, int cx = -1, int cy = -1) const;
  // A new bitmap the caller deletes; null when empty.
  HBITMAP MakeBitmap() const;
  bool CreateFromBitmap(HBITMAP bitmap);
  void CreateFromImage(const QImage& image) { m_image = image; }
  // Converts to 24 bits per pixel (transparency dropped onto white).
  bool IncreaseBpp24();
  // One grey channel, or a palette of greys only.
  bool IsGrayScale() const;
  // JPEG at quality 1..100, one channel for a greyscale picture and three
  // otherwise; false when it cannot be written.
  bool SaveJpeg(LPCTSTR path, int quality) const;
  const QImage& Image() const { return m_image; }

 private:
  QImage m_image;
};
