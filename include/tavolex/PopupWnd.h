// Notice windows that slide in at the bottom-right corner of the screen's
// work area and slide out again. PopSelf creates the window from its dialog
// template (running the pop-up's set-up) and slides it in, shifted by the
// offsets; BeginToPopBack slides it out, after which the window is destroyed
// and the object freed: callers create pop-ups with new and keep no pointer.
//
// UI thread.
#pragma once

#include "platform/ui/Dialog.h"

class CPopupWnd : public CDialog {
 public:
  CPopupWnd();
  ~CPopupWnd() override;

  BOOL PopSelf(UINT templateId, CWnd* parent, int xOffset, int yOffset);
  void BeginToPopBack();

  // Where the window rests once it has slid in (screen coordinates).
  CPoint GetRestPoint() const { return m_rest; }
  BOOL IsPoppingBack() const { return m_popBack; }

 protected:
  void OnTimer(UINT_PTR nIDEvent) override;
  void PostNcDestroy() override;
  // A pop-up answers its buttons itself; Return and Escape do not end it.
  void OnOK() override {}
  void OnCancel() override { BeginToPopBack(); }

 private:
  void MoveFrameTo(int x, int y);

  CPoint m_rest{0, 0};
  CSize m_size{0, 0};
  int m_bottom = 0;  // the work area's bottom edge
  int m_y = 0;
  BOOL m_popBack = FALSE;
  BOOL m_sliding = FALSE;
};
