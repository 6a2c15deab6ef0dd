// The window region a picture gives a window cut to its shape.
// Pure function; any thread.
#pragma once

#include "platform/ui/Gdi.h"

namespace tablekit {

// The region of the picture's pixels that do not take the colour of its
// top-left pixel: a pixel is left out when its red, green and blue each lie
// within 48 of that pixel's (the band cut to 0-255). Each row's runs of kept
// pixels become rectangles one pixel high. A new region the caller owns;
// null without a picture or for an empty one.
HRGN BitmapToRegion(HBITMAP bitmap);

}  // namespace tablekit
