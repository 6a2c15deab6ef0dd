// Files dropped on a window from the desktop: a window that accepts files
// (DragAcceptFiles) gets WM_DROPFILES with an HDROP naming them, in the order
// the desktop gave them, as the system's GBK paths. The HDROP lives while the
// message is handled: the handler reads it with DragQueryFile and may free it
// with DragFinish; one it did not free is freed when its handler returns.
// UI thread.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

#ifndef WM_DROPFILES
#define WM_DROPFILES 0x0233
#endif
#ifndef WS_EX_ACCEPTFILES
#define WS_EX_ACCEPTFILES 0x00000010L
#endif

struct HDROP__;
typedef HDROP__* HDROP;

void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: the number of files. Else copies file iFile (at most
// cch - 1 bytes and a NUL) and returns the bytes copied without the NUL; a
// null buffer returns the full length. 0 for a bad handle or index.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
// The drop point in the client coordinates of the window; TRUE when it lies
// in the client area.
BOOL DragQueryPoint(HDROP hDrop, POINT* ppt);
void DragFinish(HDROP hDrop);

namespace plat::ui {
// Whether `hDrop` is a drop list not finished yet (tests).
bool IsLiveDrop(HDROP hDrop);
}  // namespace plat::ui
