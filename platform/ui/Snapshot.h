// Screenshots of windows: any kit window, shown or not, renders with its
// children into an image or a PNG file, for tests and for looking at a window
// without a screen. UI thread.
#pragma once

#include <QImage>

#include "platform/ui/Wnd.h"

namespace plat::ui {

// A null image when the window has gone.
QImage RenderToImage(CWnd* wnd);
// `path` is a GBK file path; false when the window has gone or the file
// cannot be written.
bool RenderToPng(CWnd* wnd, LPCTSTR path);

}  // namespace plat::ui
