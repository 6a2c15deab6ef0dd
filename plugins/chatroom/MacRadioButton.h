// CMacRadioButton: the radio behaviour of a CMacButton: mouse with capture,
// the space bar, arrow keys through the dialog group (GetNextDlgGroupItem from
// a WS_GROUP control to the next), and the focus moving on to the group's
// checked button. Every change reaches the parent as WM_COMMAND(id,
// BN_CLICKED) with the button's window.
//
// Lives on the UI thread; the dialog owns it and takes its control over with
// SubclassDlgItem.
#pragma once

#include "plugins/chatroom/MacButton.h"

class CMacRadioButton : public CMacButton {
 public:
  CMacRadioButton() { m_nKind = kRadio; }
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // A radio button of this kind (owner-drawn, kind 2), or null.
  static CMacRadioButton* RadioOf(CWnd* pWnd);

 protected:
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnSetFocus(CWnd* pOldWnd) override;

 private:
  void UncheckGroup();
  void NotifyClicked();
  bool Inside(CPoint point) const;
  void SetPressed(int pressed);
  bool m_bTracking = false;  // the mouse went down here and is captured
};
