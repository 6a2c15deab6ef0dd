/*
 * Gives a window the outline of a picture and paints that picture as its surface. LoadDialogBitmap
 * locks the picture, sizes the window to it and sets the region made by AFCBmpToRgn; OnPaint then
 * draws from the stored pointer until OnDestroy drops lock and pointer. The picture is not owned
 * and must stay alive while the window shows it.
 */
#include "libs/uicontrols/BitmapRgnWindow.h"

#include <QWidget>

#include "libs/uicontrols/AfcDraw.h"
#include "platform/ui/Dc.h"

CBitmapRgnWindow::CBitmapRgnWindow() = default;

CBitmapRgnWindow::~CBitmapRgnWindow() {
  // The region belongs to the window (SetWindowRgn); the picture's lock goes
  // with the helper.
}

int CBitmapRgnWindow::OnCreate() {
  const int result = CWnd::OnCreate();
  // The picture covers every visible pixel: no background of the class.
  if (QWidget* w = GetWidget()) w->setAttribute(Qt::WA_NoSystemBackground);
  return result;
}

void CBitmapRgnWindow::OnDestroy() {
  CWnd::OnDestroy();
  m_lock.CloseGDIHandle();
  // A paint arriving after this finds no picture and draws nothing.
  m_pImage = nullptr;
}

void CBitmapRgnWindow::OnPaint() {
  CPaintDC dc(this);
  if (m_pImage && !m_pImage->IsNull()) {
    CIMImageHelper picture(m_pImage);
    picture.BitBlt(&dc, 0, 0);
  }
}

void CBitmapRgnWindow::OnLButtonDown(UINT nFlags, CPoint point) {
  CWnd::OnLButtonDown(nFlags, point);
  // Presents a press on the picture as one on a title bar, which lets the user drag a window that
  // has none.
  PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

BOOL CBitmapRgnWindow::LoadDialogBitmap(CIMImage* pImage, COLORREF colour, COLORREF tolerance) {
  if (!pImage) return FALSE;
  m_lock.OpenGDIHandle(pImage);
  m_pImage = pImage;
  HRGN rgn = AFCBmpToRgn(static_cast<HBITMAP>(m_lock), colour, tolerance);
  // On this failure the new picture is already stored, while size and shape stay as they were.
  if (!rgn) return FALSE;
  SetWindowPos(nullptr, 0, 0, m_lock.GetWidth(), m_lock.GetHeight(), SWP_NOMOVE | SWP_NOZORDER);
  // The window takes over the region, so it is not deleted here.
  SetWindowRgn(rgn, TRUE);
  return TRUE;
}

BOOL CBitmapRgnWindow::SafeMoveWindow(UINT nID, int x, int y, int cx, int cy) {
  return SafeMoveWindow(GetDlgItem(static_cast<int>(nID)), x, y, cx, cy);
}

BOOL CBitmapRgnWindow::SafeMoveWindow(CWnd* pWnd, int x, int y, int cx, int cy) {
  if (!pWnd || !pWnd->IsWindow()) return FALSE;
  // One size below 1 collapses both: 50 by 0 becomes 0 by 0.
  if (cx < 1 || cy < 1) cx = cy = 0;
  pWnd->MoveWindow(x, y, cx, cy, TRUE);
  return TRUE;
}

BOOL CBitmapRgnWindow::SafeGetClientRect(UINT nID, CRect& rect) {
  return SafeGetClientRect(GetDlgItem(static_cast<int>(nID)), rect);
}

BOOL CBitmapRgnWindow::SafeGetClientRect(CWnd* pWnd, CRect& rect) {
  if (!pWnd || !pWnd->IsWindow()) {
    // The caller gets an empty rectangle on failure instead of its old values.
    rect = CRect();
    return FALSE;
  }
  pWnd->GetClientRect(&rect);
  return TRUE;
}
