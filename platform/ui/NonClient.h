// The non-client band of a window that draws its own frame: how wide the band
// is for a window style, the default WM_NCCALCSIZE (the client rectangle is
// the window rectangle less the band) and the default WM_NCHITTEST over the
// band (caption, borders and corners by HT code). Pure geometry over the
// system metrics; any thread.
#pragma once

#include <QRegion>
#include <QVariant>

#include "platform/ui/Geometry.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

#ifndef WM_NCCALCSIZE
#define WM_NCCALCSIZE 0x0083
#endif
#ifndef WM_NCPAINT
#define WM_NCPAINT 0x0085
#endif

// WM_NCCALCSIZE with wParam TRUE: rgrc[0] comes in as the new window
// rectangle and goes out as the client rectangle.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  void* lppos;
};

namespace plat::ui {

// The band around the client area (left, top, right, bottom widths) of a
// window with that style: a sizing frame (WS_THICKFRAME) is SM_CXFRAME /
// SM_CYFRAME wide, a dialog frame (WS_DLGFRAME, part of WS_CAPTION)
// SM_CXDLGFRAME / SM_CYDLGFRAME, a plain WS_BORDER SM_CXBORDER; a caption
// (WS_CAPTION) adds SM_CYCAPTION to the top. Child windows and WS_POPUP
// windows without any of these have none.
RECT NonClientBand(DWORD dwStyle);

// The default WM_NCCALCSIZE: `rc` (window rectangle in) becomes the client
// rectangle, never narrower or lower than zero.
void DefaultNcCalcSize(DWORD dwStyle, RECT* rc);

// The default WM_NCHITTEST for a window at `window` (screen coordinates) and
// a point in screen coordinates: HTNOWHERE outside, HTCLIENT inside the
// client rectangle, HTCAPTION on the caption, the edge and corner codes on a
// sizing frame, HTBORDER on any other band.
LRESULT DefaultNcHitTest(DWORD dwStyle, const RECT& window, POINT pt);

}  // namespace plat::ui

class CWnd;
class QWidget;
class QImage;
class QPoint;

namespace plat::ui {

// A window that draws its own frame: the desktop shows it without
// decorations and the kit keeps the band of `dwStyle` inside the widget, the
// client area offset by it. For a window's CreateWidget, on the widget it
// has just made (before the window is attached).
void UseOwnFrame(QWidget* widget, DWORD dwStyle);

}  // namespace plat::ui

// A context on the whole window, frame included (a window's own frame
// drawing); free it with ReleaseDC.
HDC GetWindowDC(HWND hWnd);

namespace plat::ui::detail {

// Whether the widget is a window drawing its own frame, and its band now
// (left, top, right, bottom widths; zero for any other widget).
bool HasOwnFrame(const QWidget* widget);
RECT OwnFrameBand(const QWidget* widget);
void SetOwnFrameBand(QWidget* widget, const RECT& band);
// Where the client area starts inside the widget: the band's top-left for a
// window with its own frame, else (0, 0).
QPoint ClientOrigin(const QWidget* widget);
// Asks the window for its band (WM_NCCALCSIZE over its window rectangle) and
// keeps the answer.
void RecalcOwnFrame(CWnd* wnd);

// Drawing done on a window with its own frame outside its paint (a caption
// button pressed or hovered) is kept and shown by the following paints until
// the window is invalidated, resized or shown again.
QImage RetainedDrawing(const QWidget* widget);
void RetainDrawing(QWidget* widget, const QImage& image);
void DropRetainedDrawing(QWidget* widget);

// The region a window is being repainted in (widget coordinates), while its
// paint event runs: a paint context clips to it, so its clip box is the part
// to repaint. Empty outside a paint.
QRegion PaintRegion(const QWidget* widget);
class PaintRegionScope {
 public:
  PaintRegionScope(QWidget* widget, const QRegion& region);
  ~PaintRegionScope();
  PaintRegionScope(const PaintRegionScope&) = delete;
  PaintRegionScope& operator=(const PaintRegionScope&) = delete;

 private:
  QWidget* m_widget;
  QVariant m_previous;
};

}  // namespace plat::ui::detail
