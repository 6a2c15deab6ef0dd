// CRegFinishDlg: the last page of the sign-up wizard. It finds and connects
// the IM server, sends the sign-up request once the connection is up and
// shows the outcome: the new number, a refusal, an out-of-date client or a
// time-out. The main window's protocol callbacks drive it through the
// wizard's registration (window type 5). A face picture steps on timer 1001
// while a request is under way; the counter behind it is shared by every
// run of the page. UI thread; the wizard owns the page.
#pragma once

#include <string>

#include "client/dialogs/TalvoPageDlg.h"

constexpr UINT IDD_REG_FINISH = 166;
constexpr int IDC_REG_FINISH_GROUP = 1222;
constexpr int IDC_REG_STATUS = 969;
constexpr int IDC_REG_DETAIL = 970;
constexpr int IDC_REG_FACE_ICON = 715;
constexpr int IDC_REG_USER_GROUP = 866;

constexpr UINT TIMER_REG_ANIMATE = 1001;
constexpr UINT REG_ANIMATE_MS = 400;
// The probe of the sign-up: passes and the wait per answer.
constexpr int REG_PROBE_PASSES = 20;
constexpr int REG_PROBE_WAIT_MS = 1000;

constexpr UINT IDS_REG_WAIT = 341;          // "请等待"
constexpr UINT IDS_REG_REGISTERING = 372;   // "正在注册ID号"
constexpr UINT IDS_REG_DONE = 277;          // "完成"
constexpr UINT IDS_REG_YOUR_ID = 374;       // "您的ID号是%lu，按完成以完成注册。"
constexpr UINT IDS_REG_FAILED = 271;        // "失败"
constexpr UINT IDS_REG_SERVER_ERROR = 370;  // "服务器错误，请稍侯重试"
constexpr UINT IDS_REG_TIMEOUT = 447;       // "超时，请重试或返回"
constexpr UINT IDS_REG_BAD_PASSWORD = 467;  // "密码错误"
constexpr UINT IDS_REG_NO_USER = 295;       // "没有这个用户"
constexpr UINT IDS_REG_LIST_READY = 414;    // "已将好友列表下载到本地，按完成启动系统"

// The result code of a refusal because the client is out of date.
constexpr WORD REG_RESULT_OUTDATED = 1;

class CRegWizardDlg;

class CRegFinishDlg : public CTalvoPageDlg {
  DECLARE_DYNCREATE(CRegFinishDlg)

 public:
  CRegFinishDlg();
  void SetWizard(CRegWizardDlg* wizard) { m_pWizard = wizard; }

  // Takes the data, starts the animation and looks for the server; 1.
  virtual int StartRegistration();
  // Stops the animation; 1.
  virtual int StopPage();

  // The server's host to an address: a dotted host at once, a name through
  // the main window's lookup, which answers with DetectServer.
  void ResolveServer();
  // The resolved address (network order; 0xFFFFFFFF: not found): probed and
  // connected.
  void DetectServer(DWORD address);
  // The connection came up (send the request) or did not.
  void SendRegistration(bool up);
  void OnRegisterReply(DWORD uin, WORD result, const std::string& textA, const std::string& textB);
  void ShowFailure();
  void OnLoginReply(WORD result);
  void OnContactListReady();

  bool Animating() const { return m_bAnimating; }
  // The face shown next (0..83), shared by every run.
  static int NextFace() { return s_faceCounter; }
  // ID of "INFO" in partner.cfg, 0 without the file.
  static DWORD ReadPartnerId();

 protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void SetTexts(UINT statusId, const CString& detail);
  void Stop();

  CRegWizardDlg* m_pWizard = nullptr;
  bool m_bAnimating = false;
  static int s_faceCounter;
};
