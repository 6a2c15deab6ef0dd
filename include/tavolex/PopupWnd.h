// Notice windows that rise at the bottom-right corner of the screen's work
// area and sink back again. PopSelf creates the window from its dialog
// template (running the pop-up's set-up) and lets it rise in 300 ms, shifted
// by the offsets; ten seconds after it has risen it sinks back by itself,
// unless the mouse is over it then (it sinks once the mouse has left).
// BeginToPopBack sinks it at once; a pop-up that has sunk is destroyed and
// freed: callers create pop-ups with new and keep no pointer.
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
  // Whether the mouse is over the pop-up or one of its controls.
  BOOL IsMouseOver() const { return m_mouseOver; }

  // How long it rises and how long it stays before it sinks by itself.
  static constexpr UINT kRiseMs = 300;
  static constexpr DWORD kStayMs = 10000;

 protected:
  void OnTimer(UINT_PTR nIDEvent) override;
  void PostNcDestroy() override;
  // Sees the mouse over the pop-up's controls as well as over itself.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnMouseLeave() override;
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
  BOOL m_mouseOver = FALSE;
  // The tick at which it came to rest; the stay is measured from it.
  DWORD m_restTick = 0;
  BOOL m_resting = FALSE;
};
