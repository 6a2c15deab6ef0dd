// CSearchAddDlg: page 171 of the find-contact wizard, where the chosen user
// is added as a contact. The user types the verification code the server
// drew; the page then sends the add request, animates a face while it
// waits, shows the other user's answer and, when that user wants to know who
// asks, sends an authentication request with a reason. Its target is the
// wizard's uin and its pending request the wizard's seq.
//
// A child of the wizard, which owns it. UI thread only.
#pragma once

#include "client/chatui/controls/TransparentStatic.h"
#include "client/dialogs/SearchPageDlg.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/StaticEx.h"
#include "libs/uicontrols/VertifyStatic.h"
#include "platform/ui/Controls.h"

constexpr UINT IDD_SEARCH_ADD = 171;
constexpr UINT IDC_ADD_FACE = 715;
constexpr UINT IDC_ADD_NUMBER = 991;
constexpr UINT IDC_ADD_NICKNAME = 799;
constexpr UINT IDC_ADD_PROVINCE = 822;
constexpr UINT IDC_ADD_TARGET_BOX = 905;
constexpr UINT IDC_ADD_WAIT_BOX = 969;
constexpr UINT IDC_ADD_STATUS = 970;
constexpr UINT IDC_ADD_REASON = 900;
constexpr UINT IDC_ADD_SEND = 938;
constexpr UINT IDC_ADD_CODE_PROMPT = 1374;
constexpr UINT IDC_ADD_CODE = 1384;
constexpr UINT IDC_ADD_CODE_PICTURE = 1380;
constexpr UINT IDC_ADD_CODE_OK = 1385;
constexpr UINT IDC_ADD_CODE_ERROR = 1386;
constexpr UINT IDC_ADD_NEW_CODE = 1381;
constexpr UINT TIMER_ADD_WAIT = 1001;
constexpr UINT ADD_WAIT_TICK_MS = 400;

constexpr UINT IDS_ADD_SENT = 383;      // "已经成功发送请求。按后退继续添加，按完成结束添加"
constexpr UINT IDS_ADD_ACCEPTED = 229;  // "对方接受了你的添加请求"
constexpr UINT IDS_ADD_VERIFY = 238;    // "对方需要你进行身份验证"
constexpr UINT IDS_ADD_REFUSED = 232;   // "对方拒绝了你的添加请求"

// The web-query kind of the code that adding a contact asks for.
constexpr BYTE ADD_CODE_QUERY = 0;
// The message type of an authentication request.
constexpr BYTE ADD_AUTH_MESSAGE = 3;

// The link that asks for a new code, in a plain blue.
class CNewCodeLink : public CStaticEx {
 public:
  CNewCodeLink() { m_crText = RGB(0, 0, 255); }
};

class CSearchAddDlg : public CSearchPageDlg {
 public:
  CSearchAddDlg();

  // The page's template and texts.
  static void RegisterResources();

  // Prepares the page for the wizard's target and asks for a code.
  int OnNext() override;
  // The server's code (result 0) or its refusal to give one.
  void OnVerifyCode(WORD result, const char* text);
  // The other user's answer to the add request.
  void OnAddFriendReply(BYTE result);
  // The pending request was acknowledged, or given up after the resends.
  void OnAck();
  void OnSendError();

  // The buttons (also reached through the controls).
  void OnConfirmCode();
  void OnNewCode();
  void OnSendAuth();

  CVertifyStatic& CodePicture() { return m_code; }
  bool Waiting() const { return m_bWaiting; }
  // The face the waiting animation shows next, shared by every add page.
  static int FaceCounter();

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnPaint() override;

 private:
  void ShowItems(std::initializer_list<UINT> ids, bool show);
  void EnableItems(std::initializer_list<UINT> ids, bool enable);
  void StartWaiting();
  void StopWaiting();
  void SetStatus(const char* text);
  bool CodeEntryShown();

  CStatic m_face;
  CTransparentStatic m_codePrompt;
  CTransparentStatic m_codeError;
  CVertifyStatic m_code;
  CNewCodeLink m_newCode;
  CNormalBitmapButtonEx m_btCodeOk;
  CNormalBitmapButtonEx m_btSend;
  bool m_bWaiting = false;
};
