// CBaseRoom: the abstract skinned base of the client's main window. It owns
// the progress window shown while connecting and hands every non-empty
// resize to the main window's own layout. UI thread; the session frame owns
// the object.
#pragma once

#include "client/dialogs/ConnectDlg.h"
#include "libs/uicontrols/IMFaceGo.h"

class CBaseRoom : public CIMFaceGo {
 public:
  explicit CBaseRoom(UINT nIDTemplate);

  // The layout of the derived window.
  virtual void OnRoomSize(UINT nType, int cx, int cy) = 0;
  virtual void ArrangeControls(int a, int b) = 0;

  // True when `text` is given and the window exists; the text is not shown.
  bool HasWindow(const char* text) const { return text && m_hWnd; }

  CConnectDlg& ConnectDialog() { return m_connectDlg; }

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;

  CString m_strText;
  CConnectDlg m_connectDlg;
};
