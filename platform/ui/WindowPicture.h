// What a thread other than the UI thread may ask of a kit window and give it.
// Engine threads paint video on host windows, but widgets live on the UI
// thread: such a thread composes its picture on its own, asks the window's
// outer size here, and hands the finished picture over; the window draws it
// over its own painting at its next paint, until the next picture replaces it,
// the window changes size or the picture is taken back.
//
// Every function here may be called from any thread. The kit keeps what they
// need (the outer size of each window, the picture it holds) in a table of its
// own under a lock, so nothing here touches a widget off the UI thread and
// nothing waits for the UI thread.
#pragma once

#include <QImage>

#include "platform/wintypes.h"

class QWidget;

namespace plat::ui {

// The outer size of a live window of this process (its frame included, as
// GetWindowRect gives it); false, and `size` untouched, for a window that is
// gone, of another program or null. A hidden window's new size reaches other
// threads when it is shown or asked for on the UI thread.
bool GetWindowOuterSize(HWND hWnd, SIZE* size);

// Hands the window `picture` (drawn at the window's top-left corner, over the
// window's own painting) and asks for a repaint. False, and nothing kept, for
// a window destroyed meanwhile (or a null picture). The picture is shared, not
// copied: the caller must not change it afterwards.
bool ShowWindowPicture(HWND hWnd, const QImage& picture);

// The window goes back to its own painting.
void ClearWindowPicture(HWND hWnd);

// The picture the window holds now; a null image when it holds none.
QImage HeldWindowPicture(HWND hWnd);

namespace detail {
// Starts keeping the outer size of a newly created window. UI thread, once per
// window, by the kit's window creation.
void TrackWindow(HWND hWnd, QWidget* widget);
}  // namespace detail

}  // namespace plat::ui
