// CEnBitmap: a bitmap that loads BMP, ICO, JPEG and GIF files and runs a chain
// of 32-bit picture processors over itself. A bitmap that belongs to a
// still-picture holder (CIMPictrue) also fills the holder's 24-bit video
// frame each time a chain succeeds.
//
// UI thread (it draws through the window kit). The creator owns it; the
// holder it belongs to outlives it.
#pragma once

#include <vector>

#include "platform/ui/Gdi.h"
#include "libs/pictures/ImageProcessor.h"

class CIMPictrue;

// The background colour that means none: the picture is drawn on black.
inline constexpr COLORREF kNoBackground = static_cast<COLORREF>(-1);

class CEnBitmap : public CBitmap {
 public:
  // `owner`: the holder whose frame the processed picture fills (none: null).
  explicit CEnBitmap(CIMPictrue* owner = nullptr) : m_pOwner(owner) {}

  // Loads the file by its extension (case ignored; only a dot after the
  // first character starts one): ".BMP" as a bitmap file, ".ICO", ".JPG",
  // ".JPEG" and ".GIF" as pictures at their own pixel size, filled with
  // `background` first unless it is kNoBackground. Anything else, or a file
  // that does not decode, gives null. On success the new bitmap replaces this
  // one's, which the returned handle then is.
  HBITMAP LoadImage(LPCTSTR path, COLORREF background = kNoBackground);
  // Runs `processors` in order over `bitmap` (null: this one's). No bitmap:
  // FALSE; no processors: TRUE. On success this object's bitmap is replaced
  // by the result and the owner's frame is filled.
  BOOL ProcessImage(const std::vector<C32BitImageProcessor*>& processors, HBITMAP bitmap = nullptr);
  // Fits the picture into width x height, keeping its proportions.
  BOOL ResizeImage(HBITMAP bitmap, int width, int height);

  COLORREF GetBackgroundColor() const { return m_crBackground; }
  void SetBackgroundColor(COLORREF colour) { m_crBackground = colour; }

  // The bitmap's pixels as 32-bit top-down rows (fourth byte 0); false for
  // no bitmap.
  static bool ReadPixels(HBITMAP bitmap, std::vector<RGBX32>& pixels, SIZE& size);

 private:
  // Replaces this object's bitmap by `bitmap` (taken over).
  void ReplaceBitmap(HBITMAP bitmap);
  void FillOwnerFrame(const RGBX32* result, SIZE finalSize, SIZE sourceSize);

  CIMPictrue* m_pOwner;
  COLORREF m_crBackground = kNoBackground;
};
