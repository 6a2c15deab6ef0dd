// CImageDC: a memory device context over an off-screen 32-bit picture of its
// own, for drawing done away from any window (a picture composed on a worker
// thread and handed to a window afterwards, see WindowPicture.h). The picture
// is its bitmap, selected into the context for the context's lifetime; the
// usual CDC operations draw on it, and CDC::FromHandle finds the context from
// its HDC.
//
// Any thread: nothing here touches a widget. One thread at a time per object.
// The creator owns it; the bitmap goes with it.
#pragma once

#include <QImage>

#include "platform/ui/Dc.h"

namespace plat::ui {

class CImageDC : public CDC {
 public:
  // A picture of `width` x `height` pixels filled with `fill`. Without a
  // picture (a size below 1, no memory) the context is invalid and draws
  // nothing.
  CImageDC(int width, int height, COLORREF fill = RGB(0, 0, 0));
  ~CImageDC() override;

  bool IsValid() const { return m_bitmap != nullptr; }
  int Width() const;
  int Height() const;
  // The picture's bitmap; it stays selected into this context.
  HBITMAP GetPicture() const { return m_bitmap; }
  // A copy of the picture as drawn so far, opaque 32-bit; null when invalid.
  QImage Image() const;

 private:
  HBITMAP m_bitmap = nullptr;
};

}  // namespace plat::ui
