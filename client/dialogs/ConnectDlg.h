// CConnectDlg: the small progress window shown while the client connects
// ("正在连接..." and a cancel button). The main window's base owns the object
// and creates its window each time it is needed; "取消" destroys only the
// window. UI thread.
#pragma once

#include "client/chatui/controls/TransparentStatic.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/IMFaceGo.h"

constexpr int IDC_CONNECT_TEXT = 984;
constexpr int IDC_CONNECT_CANCEL = 837;
// A timer that keeps the window ticking while it is up.
constexpr UINT_PTR TIMER_CONNECT_TICK = 100;

class CConnectDlg : public CIMFaceGo {
 public:
  explicit CConnectDlg(CWnd* pParentWnd = nullptr);
  BOOL Create(CWnd* pParentWnd = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnCancelButton();
  LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);

  CTransparentStatic m_text;
  CNormalBitmapButtonEx m_cancel;
};
