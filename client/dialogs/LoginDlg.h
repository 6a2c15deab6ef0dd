// CLoginDlg: asks for the account number and the password at the start of
// every session. It offers the accounts used on this computer (talvo.cfg, most
// recent first), can hand on the remembered password digest of an account,
// deletes an account's local files, and opens the service's pages for lost
// passwords and numbers. It never talks to the server: the caller reads the
// result fields after DoModal.
//
// CLoginAgainDlg: asks whether a password that differs from the one of the
// last successful log-in on this computer should be checked by the server.
//
// Both are modal, on the caller's stack, UI thread only.
#pragma once

#include <string>

#include "client/chatui/controls/ButtonST.h"
#include "client/core/NuqOption.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"

constexpr int IDC_LOGIN_ACCOUNT = 998;
constexpr int IDC_LOGIN_PASSWORD = 815;
constexpr int IDC_LOGIN_DELETE = 678;
constexpr int IDC_LOGIN_SIGNUP = 884;
constexpr int IDC_LOGIN_GUEST = 1342;
constexpr int IDC_LOGIN_REMEMBER = 971;
constexpr int IDC_LOGIN_REMEMBER_LABEL = 1335;
constexpr int IDC_LOGIN_HIDDEN = 755;
constexpr int IDC_LOGIN_HIDDEN_LABEL = 1338;
constexpr int IDC_LOGIN_AUTO = 639;
constexpr int IDC_LOGIN_ACCOUNT_LABEL = 762;
constexpr int IDC_LOGIN_PASSWORD_LABEL = 765;
constexpr int IDC_LOGIN_FIND_ID = 1007;
constexpr int IDC_LOGIN_FIND_PASSWORD = 1366;
constexpr int IDC_LOGIN_FORGOT = 720;
constexpr int IDC_LOGIN_PROTECT = 811;
constexpr int IDC_AGAIN_LINE1 = 624;
constexpr int IDC_AGAIN_LINE2 = 625;
constexpr int IDC_AGAIN_ICON = 1145;
constexpr int IDC_AGAIN_NUMBER = 991;

// What DoModal gives besides IDOK and IDCANCEL.
constexpr int LOGIN_RESULT_SIGNUP = IDC_LOGIN_SIGNUP;
constexpr int LOGIN_RESULT_GUEST = IDC_LOGIN_GUEST;

// The host of the service's web site, where the recovery pages live.
constexpr const char* SERVICE_WEB_HOST = "http://www.xolva.example";

class CLoginDlg : public talvo::CMyDlg {
 public:
  explicit CLoginDlg(CWnd* pParentWnd = nullptr);

  // Set by the caller before DoModal: 0 lets the dialog confirm itself at
  // start when the selected account keeps its password and has automatic
  // log-in; 1 (a change of user, a refused password) always waits.
  DWORD m_nRelogin = 0;
  // Valid after IDOK.
  DWORD m_bHiddenLogin = 0;
  CString m_strPasswordDigest;
  DWORD m_bRememberPassword = 0;
  DWORD m_bAutoLogin = 0;
  int m_nAccountMode = -1;  // 0 from the account list, 1 a number not in it
  DWORD m_nUin = 0;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnPaint() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnAccountSelected();
  void OnPasswordChanged();
  void OnDeleteAccount();
  void OnSignUp();
  void OnGuest();
  void OnFindPassword();
  void OnFindId();
  LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);
  // The accounts of talvo.cfg into the combo; the first is selected.
  void FillAccounts();
  // Fields to controls.
  void ShowFields();

  CString m_strPassword;
  NuqOption m_option;
  bool m_bPasswordTyped = false;
  CToolTipCtrl m_toolTip;
  CFont m_boldFont;
  CButtonST m_rememberCheck;
  CButtonST m_hiddenCheck;
  CButtonST m_autoCheck;
  CNormalBitmapButtonEx m_deleteButton;
  CNormalBitmapButtonEx m_findIdButton;
  CNormalBitmapButtonEx m_findPasswordButton;
  CNormalBitmapButtonEx m_guestButton;
};

class CLoginAgainDlg : public talvo::CMyDlg {
 public:
  CLoginAgainDlg(DWORD uin, CWnd* pParentWnd = nullptr);
  ~CLoginAgainDlg() override;

 protected:
  BOOL OnInitDialog() override;

  DWORD m_nUin;
  HICON m_questionIcon = nullptr;
};

// Deletes the files of an account's folder and the folder itself when it is
// empty afterwards; a path that is not exactly a folder (a file, a link) is
// left alone, and sub-folders stay.
void DeleteAccountFolder(const std::string& winFolder);
