// CIMPictrue: one still picture ready to be sent as video. It holds the path,
// the picture as a bitmap, a background colour and a 24-bit frame of the
// target size (bottom-up rows, blue, green, red, packed without gaps) into
// which the resized picture is centred, black around it.
//
// Loaded on the UI thread; afterwards the frame does not change until the
// next load, so another thread may read it meanwhile only if the owner keeps
// loads and reads apart (the still-picture input does). The creator owns it.
#pragma once

#include <vector>

#include "platform/ui/String.h"
#include "libs/pictures/EnBitmap.h"

class CIMPictrue {
 public:
  CIMPictrue() : m_Bitmap(this) {}
  CIMPictrue(const CIMPictrue&) = delete;
  CIMPictrue& operator=(const CIMPictrue&) = delete;

  // Makes the frame width x height, black; loads `path` with the background
  // colour and fits it into the frame. Whatever goes wrong leaves no bitmap
  // (and the frame black).
  void LoadPicture(const CString& path, int width, int height);
  // The same for a bitmap in memory (copied, not taken over): makes the frame
  // width x height, black, and fits the bitmap into it. False when the size or
  // the bitmap is unusable (the frame stays black, or empty for a bad size).
  bool FitBitmap(HBITMAP bitmap, int width, int height);

  void SetBackgroundColor(COLORREF colour) { m_crBackground = colour; }
  COLORREF GetBackgroundColor() const { return m_crBackground; }
  const CString& GetPath() const { return m_strPath; }
  bool HasBitmap() const { return m_Bitmap.GetSafeHandle() != nullptr; }
  CEnBitmap& Bitmap() { return m_Bitmap; }

  BYTE* FrameBuffer() { return m_frame.empty() ? nullptr : m_frame.data(); }
  const BYTE* FrameBuffer() const { return m_frame.empty() ? nullptr : m_frame.data(); }
  size_t FrameSize() const { return m_frame.size(); }
  int FrameWidth() const { return m_nWidth; }
  int FrameHeight() const { return m_nHeight; }

 private:
  CString m_strPath;
  CEnBitmap m_Bitmap;
  COLORREF m_crBackground = 0xFFFFFF;
  // Sized to the target: a fixed buffer would be too small for the larger
  // video sizes.
  std::vector<BYTE> m_frame;
  int m_nWidth = 0;
  int m_nHeight = 0;
};
