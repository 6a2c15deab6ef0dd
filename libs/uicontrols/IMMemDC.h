// IM_CMemDC: an off-screen drawing context over another context, so that a
// window paints its background and pictures without flicker. Everything
// drawn on it goes to a bitmap covering the area; the destructor copies the
// bitmap to the destination in one blit. CVideoFrame: the newest video frame
// of a video window, copied out of the decoder's buffer while the decoder
// waits, so the window can draw it later in its paint.
//
// IM_CMemDC lives on the stack of a paint, on the UI thread. CVideoFrame may
// be stored from any thread and drawn on the UI thread; it locks itself.
#pragma once

#include <mutex>
#include <vector>

#include "platform/bitmapinfo.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

class IM_CMemDC : public CDC {
 public:
  // `pRect` null: the destination's clip box.
  explicit IM_CMemDC(CDC* pDC, const RECT* pRect = nullptr);
  ~IM_CMemDC() override;
  IM_CMemDC(const IM_CMemDC&) = delete;
  IM_CMemDC& operator=(const IM_CMemDC&) = delete;

  IM_CMemDC* operator->() { return this; }
  operator IM_CMemDC*() { return this; }  // NOLINT

 private:
  CBitmap m_bitmap;
  CBitmap* m_oldBitmap = nullptr;
  CDC* m_pDC = nullptr;
  CRect m_rect;
  BOOL m_bMemDC = FALSE;
};

class CVideoFrame {
 public:
  // Copies a bottom-up or top-down DIB of 24 or 32 bits per pixel (BI_RGB)
  // from a buffer of `length` bytes. False, keeping the previous frame, for
  // any other format or a buffer too short for the picture.
  bool Store(const void* pixels, size_t length, const BITMAPINFO* format);
  bool Empty() const;
  void Clear();
  // Stretches the frame into `rect` with the stretch mode; false without a frame.
  bool Draw(CDC* pDC, const RECT& rect, int stretchMode) const;

  // Pictures larger than this are taken for damaged headers.
  static constexpr LONG kMaxSide = 4096;

 private:
  mutable std::mutex m_lock;
  BITMAPINFO m_info{};
  std::vector<char> m_bits;
};
