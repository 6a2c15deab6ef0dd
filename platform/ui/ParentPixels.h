// What a parent window shows under one of its children: the parent painted on
// its own (its background and WM_PAINT, none of its child windows), cut to
// the child's rectangle. Controls that draw "transparently" over a skinned
// window copy these pixels as their background. UI thread.
#pragma once

#include <QImage>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace plat::ui {

// The parent's pixels under the child's window, of the child's size; a null
// image when the child has gone or has no parent window.
QImage ParentPixelsUnder(CWnd* child);

// Copies those pixels into `dc` with their top left corner at (x, y). FALSE,
// drawing nothing, when there are none.
BOOL DrawParentPixelsUnder(CWnd* child, CDC* dc, int x, int y);

}  // namespace plat::ui
