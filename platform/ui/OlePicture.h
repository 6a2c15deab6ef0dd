// Picture objects as the system's picture loader hands them out: a decoded
// BMP, JPEG, GIF or ICO file (or any other picture the kit's readers know)
// with its size in HIMETRIC units (hundredths of a millimetre, at the
// screen's 96 dots per inch) and a Render that draws it into a device
// context. Loaded from a file path or from a stream of bytes.
//
// Reference counted: each loader hands its caller one reference, which the
// caller gives back with Release. An object does not change after loading,
// so any thread may read or render it (rendering draws on the caller's
// context, which belongs to one thread at a time).
#pragma once

#include "platform/com/Stream.h"
#include "platform/wintypes.h"

typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;

struct IPicture : IUnknown {
  virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  // Draws the source part (HIMETRIC, y counting up from the picture's bottom
  // edge) into the destination rectangle (pixels of the context). A source
  // starting at the top edge with a negative height draws the picture
  // upright; a negative width or height of either side mirrors it.
  virtual HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                         OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT bounds) = 0;
};

// Decodes `size` bytes read from `stream` (from its current position); a
// size of 0 or less reads to the end. S_OK and one reference in `picture`, or
// E_FAIL (nothing decodable) / E_POINTER with `picture` null.
HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL keepOriginalFormat, IPicture** picture);

// Decodes the file at `path` (GBK, as the system writes paths). As above;
// a file that cannot be read is E_FAIL too.
HRESULT OleLoadPicturePath(LPCTSTR path, IPicture** picture);

// HIMETRIC to pixels and back at `dpi` dots per inch, rounded as MulDiv does.
int HimetricToPixels(LONG himetric, int dpi);
LONG PixelsToHimetric(int pixels, int dpi);
