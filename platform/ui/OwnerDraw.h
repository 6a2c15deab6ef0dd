// How controls ask others to draw them: owner drawing (WM_MEASUREITEM and
// WM_DRAWITEM), control colours (WM_CTLCOLOR*) and custom draw
// (NM_CUSTOMDRAW), with the structures they carry, and layered windows.
//
// Who answers: WM_DRAWITEM, WM_MEASUREITEM and WM_CTLCOLOR* go to the
// control's parent first; when the parent leaves the message to the default
// handling (no handler, or its handler calls Default()), the control answers
// itself (reflection): its DrawItem / MeasureItem virtual, or for colours
// its own handler of OCM_CTLCOLOR* (the WM_ number plus OCM__BASE, same
// wParam and lParam). NM_CUSTOMDRAW goes to the control's own handler of
// OCM_NOTIFY first and to the parent only when the control leaves it.
// UI thread, during the control's painting.
#pragma once

#include <functional>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc;
  DWORD_PTR dwItemSpec = 0;  // the row, or the HTREEITEM of a tree
  UINT uItemState = 0;       // CDIS_*
  LPARAM lItemlParam = 0;    // the item's data
};
typedef NMCUSTOMDRAW* LPNMCUSTOMDRAW;

struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText = 0;
  COLORREF clrTextBk = 0;
  int iSubItem = 0;
};
typedef NMLVCUSTOMDRAW* LPNMLVCUSTOMDRAW;

struct NMTVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText = 0;
  COLORREF clrTextBk = 0;
  int iLevel = 0;
};
typedef NMTVCUSTOMDRAW* LPNMTVCUSTOMDRAW;

// "Use the default colour" in clrText / clrTextBk.
#define CLR_DEFAULT 0xFF000000u

namespace plat::ui {

// WM_DRAWITEM from `control` (hwndItem, CtlID filled here): to its parent,
// else to `reflected` (the control's DrawItem).
void OwnerDrawItem(CWnd* control, DRAWITEMSTRUCT* dis, const std::function<void(DRAWITEMSTRUCT*)>& reflected);
// WM_MEASUREITEM likewise (CtlID filled here); `reflected` is the control's
// MeasureItem.
void OwnerMeasureItem(CWnd* control, MEASUREITEMSTRUCT* mis,
                      const std::function<void(MEASUREITEMSTRUCT*)>& reflected);

// The colours of `control` for one paint: WM_CTLCOLOR`kind` (WM_CTLCOLORSTATIC
// ...) with `dc` to the parent, else OCM_ to the control. Returns whether
// someone answered; `*brush` is the answer (null: paint no background).
bool QueryCtlColor(CWnd* control, UINT kind, CDC* dc, HBRUSH* brush);

// WM_NOTIFY `code` from `control` with `hdr` (its header filled here), offered
// to the control's OCM_NOTIFY handler first, then to the parent.
LRESULT NotifyWithReflection(CWnd* control, UINT code, NMHDR* hdr);

}  // namespace plat::ui

// Layered windows: `dwFlags` LWA_ALPHA applies `bAlpha` (0 invisible .. 255
// opaque) to the whole window, LWA_COLORKEY makes the pixels of colour
// `crKey` transparent. FALSE for a window without WS_EX_LAYERED or a child
// window. Renders of the window (platform/ui/Snapshot.h) show both; on a
// screen the alpha is the window's opacity and the key its mask.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags);

namespace plat::ui {
// Calls `before` at each paint event of `w`, before the widget paints (kit
// code: a scroll area's inner widget, whose paints pass no window's hook).
void BeforePaint(QWidget* w, std::function<void()> before);
// Applies a window's layered attributes to a picture of it (kit code).
void ApplyLayeredAttributes(CWnd* wnd, QImage* image);
}  // namespace plat::ui
