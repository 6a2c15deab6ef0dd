// CRoomPassDlg: asks for a room's password after the room server refused
// the log-on for it. Modal; the caller owns the object and reads the typed
// text (empty too) after IDOK. UI thread only.
#pragma once

#include "client/chatui/controls/TransparentStatic.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"

constexpr UINT IDD_ROOM_PASSWORD = 1339;
constexpr UINT IDC_ROOM_PASSWORD_PROMPT = 1241;
constexpr UINT IDC_ROOM_PASSWORD_EDIT = 1272;

class CRoomPassDlg : public talvo::CMyDlg {
 public:
  // `kind` is the caller's room type; it changes nothing shown.
  explicit CRoomPassDlg(int kind, CWnd* pParentWnd = nullptr);

  static void RegisterTemplate();

  CString m_strPassword;
  int m_nKind;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CTransparentStatic m_prompt;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
};
