// CBitmapRgnWindow: a borderless window shaped by a picture. The pixels of
// the key colour (within a tolerance) are cut away, the window takes the
// picture's size, paints the picture 1:1 and is dragged by any press, as by
// a caption. UI thread only.
#pragma once

#include "libs/uicontrols/IMImage.h"
#include "platform/ui/Wnd.h"

class CBitmapRgnWindow : public CWnd {
 public:
  CBitmapRgnWindow();
  ~CBitmapRgnWindow() override;

  // Shapes and sizes the window (its position stays) by the picture, which
  // is held loaded until the window is destroyed (not owned: it must outlive
  // the window). Null, or a
  // picture that yields no region, gives false.
  BOOL LoadDialogBitmap(CIMImage* pImage, COLORREF colour, COLORREF tolerance);

  // False when the child or the window does not exist; a width or height
  // below 1 makes both 0.
  BOOL SafeMoveWindow(UINT nID, int x, int y, int cx, int cy);
  BOOL SafeMoveWindow(CWnd* pWnd, int x, int y, int cx, int cy);
  // The client rectangle, or an empty one and false when there is no window.
  BOOL SafeGetClientRect(UINT nID, CRect& rect);
  BOOL SafeGetClientRect(CWnd* pWnd, CRect& rect);

 protected:
  int OnCreate() override;
  void OnPaint() override;
  void OnDestroy() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;

 private:
  CIMImage* m_pImage = nullptr;
  CIMImageHelper m_lock;  // holds the picture loaded while it is shown
};
