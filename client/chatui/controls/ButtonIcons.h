// Colour helpers of the owner-drawn buttons: the grey and the darker idle
// look made from a button's icon. UI thread only.
#pragma once

#include "platform/ui/Gdi.h"

namespace chatcontrols {

// `colour` with each channel c made c - factor * c (truncated); a factor
// outside 0 to 1, or 0, leaves the colour as it is.
COLORREF ScaleColor(COLORREF colour, double factor);
// A new icon of the same size and transparency: every non-black pixel
// becomes the grey 0.299 R + 0.587 G + 0.114 B (truncated); black stays.
HICON MakeGreyIcon(HICON icon);
// A new icon with every non-black pixel 25 % darker (ScaleColor 0.25).
HICON MakeDarkIcon(HICON icon);

}  // namespace chatcontrols
