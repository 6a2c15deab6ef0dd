// CTenRoomPassDlg: asks for the password of a ten-person video room after the
// room server refused the log-on for want of it. Modal; the creator owns it
// and reads Password() after IDOK. UI thread only.
#pragma once

#include "client/chatui/controls/TransparentStatic.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/MyDlg.h"

constexpr UINT IDD_TENROOM_PASS = 605;
constexpr UINT IDC_TENROOM_PASS_LABEL = 1241;
constexpr UINT IDC_TENROOM_PASS_EDIT = 1272;

class CTenRoomPassDlg : public ::CMyDlg {
 public:
  explicit CTenRoomPassDlg(CWnd* pParent = nullptr);

  const CString& Password() const { return m_strPassword; }
  // Puts template 605 into the program's table (done by the constructor).
  static void RegisterTemplate();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CString m_strPassword;
  CTransparentStatic m_label;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
};
