// CIMFaceGo: a plain dialog on the skin's background (TAB_BACK stretched, or
// the main colour), with static controls coloured from the dialog skin. The
// base of the client's main window. UI thread only.
#pragma once

#include "platform/ui/Dialog.h"

class CIMFaceGo : public CDialog {
 public:
  explicit CIMFaceGo(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  BOOL OnInitDialog() override;

  // With `stretch`, TAB_BACK over the rectangle; else the main colour.
  void DrawBackFace(CDC* pDC, int x, int y, int cx, int cy, BOOL stretch);

  // False when the child or the window does not exist; a width or height
  // below 1 makes both 0.
  BOOL SafeMoveWindow(UINT nID, int x, int y, int cx, int cy);
  BOOL SafeMoveWindow(CWnd* pWnd, int x, int y, int cx, int cy);
  // The client rectangle, or an empty one and false when there is no window.
  BOOL SafeGetClientRect(UINT nID, CRect& rect);
  BOOL SafeGetClientRect(CWnd* pWnd, CRect& rect);
  void tttt() {}

 protected:
  void OnPaint() override;
  LRESULT OnControlColor(WPARAM wParam, LPARAM lParam);
};
