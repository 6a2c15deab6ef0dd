// What the table's small picture dialogs share: the background picture drawn
// on erase, the window region that leaves out the magenta pixels of the four
// 20 x 20 corner squares, and dragging by the background.
// UI thread.
#pragma once

#include <QImage>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace tablekit {

// Loads a picture of the skin folder with magenta kept as it is; null when
// it cannot be read.
QImage* LoadSkinPicture(const std::string& path);
// Draws the picture's part under the DC's clip box.
void DrawPictureBackground(CDC* dc, const QImage& picture);
// Sets the window region: the picture's rectangle without the magenta pixels
// of its four 20 x 20 corners.
void CutMagentaCorners(CWnd* wnd, const QImage& picture);

}  // namespace tablekit
