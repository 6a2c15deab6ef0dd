// ATL::CImage as the skinned images use it: one device-independent picture
// (a bitmap handle of the window kit) with its colour depth, alpha flag and a
// cached memory device context that has the picture selected while anyone
// holds it. Owned by whoever holds the object; UI thread only.
#pragma once

#include <memory>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"

namespace ATL {

class CImage {
 public:
  enum : DWORD { createAlphaChannel = 0x01 };

  CImage() = default;
  ~CImage() { Destroy(); }
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // A picture of zero pixels (alpha 0 too). False when one is held already or
  // the size is not positive. A negative height asks for a bottom-up picture;
  // the rows are addressed top-down either way.
  BOOL Create(int width, int height, int bpp, DWORD flags = 0);
  // From a BMP, JPEG, PNG or GIF file (a GBK path with either separator,
  // relative ones under the program folder); replaces the picture held.
  BOOL Load(LPCTSTR path);
  // From a bitmap resource of a module; replaces the picture held.
  BOOL LoadFromResource(HINSTANCE module, UINT id);
  // Takes ownership of a bitmap, replacing the picture held.
  void Attach(HBITMAP bitmap, bool alpha = false);
  // Releases the device context and deletes the picture.
  void Destroy();

  bool IsNull() const { return m_hBitmap == nullptr; }
  int GetWidth() const;
  int GetHeight() const;
  int GetBPP() const { return m_nBPP; }
  bool HasAlphaChannel() const { return m_bHasAlpha; }
  operator HBITMAP() const { return m_hBitmap; }  // NOLINT

  // The memory context with the picture selected; each GetDC needs a ReleaseDC.
  // Null without a picture.
  HDC GetDC() const;
  void ReleaseDC() const;

  COLORREF GetPixel(int x, int y) const;

 private:
  void Take(HBITMAP bitmap, int bpp, bool alpha);

  HBITMAP m_hBitmap = nullptr;
  int m_nBPP = 0;
  bool m_bHasAlpha = false;
  mutable std::unique_ptr<CDC> m_dc;
  mutable CBitmap* m_oldBitmap = nullptr;
  mutable int m_nDCRefs = 0;
};

}  // namespace ATL
