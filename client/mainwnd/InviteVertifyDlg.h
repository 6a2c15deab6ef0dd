// CInviteVertifyDlg: the check before an invitation goes out. It asks the IM
// server for a verification code, shows it, and sends the invitation (one
// message of type 17 to every receiver) only when the user typed the code;
// then the owner's invitation gate closes for 30 seconds. Modeless, a child
// of the desktop; the owner keeps a pointer to it (m_pInviteVerifyDlg) that
// the dialog clears when its window goes, and the object deletes itself.
// UI thread only.
#pragma once

#include <vector>

#include "client/chatui/controls/TransparentStatic.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/MyDlg.h"
#include "libs/uicontrols/StaticEx.h"
#include "libs/uicontrols/VertifyStatic.h"

class CMainRoomEx;

constexpr UINT IDD_INVITE_VERIFY = 1379;
constexpr UINT IDC_INVITE_CODE = 544;
constexpr UINT IDC_INVITE_NEWCODE = 545;
constexpr UINT IDC_INVITE_PROMPT = 1382;
constexpr UINT IDC_INVITE_INPUT = 1384;
constexpr UINT IDC_INVITE_MESSAGE = 1386;

// The kind byte of a web query that asks for the invitation's code.
constexpr BYTE WEBQUERY_INVITE_CODE = 1;

class CInviteVertifyDlg : public ::CMyDlg {
 public:
  static constexpr const char* kTitle = "邀请";
  static constexpr const char* kWrongCode = "验证出错,请重输!";
  static constexpr const char* kTooOften = "频率过快,请稍后重试";

  // Stores the invitation and creates the window at once.
  CInviteVertifyDlg(const char* line1, const char* line2, std::vector<DWORD> receivers, const char* text,
                    const char* prompt, CMainRoomEx* owner);
  ~CInviteVertifyDlg() override;

  // The server's answer to the code request: the code, and the "too often"
  // text for a non-zero result.
  void SetVerifyCode(WORD result, const char* code);
  // Puts template 1379 into the program's table (done by the constructor).
  static void RegisterTemplate();

  CString MessageText();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void OnRefreshCode();
  // Asks the IM server for a code, when there is a session.
  void RequestCode();

 public:
  CString m_strPrompt;
  CVertifyStatic m_Vertify;        // 544
  CTransparentStatic m_Prompt;     // 1382
  CStaticEx m_NewCode;             // 545
  CTransparentStatic m_Message;    // 1386
  CEdit m_Input;                   // 1384
  CNormalBitmapButtonEx m_btOK;    // 1
  CString m_strText;
  CMainRoomEx* m_pOwner;
  std::vector<DWORD> m_Receivers;
  CString m_strLine1;
  CString m_strLine2;
};
