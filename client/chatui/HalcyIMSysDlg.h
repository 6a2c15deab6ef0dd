// CHalcyIMSysDlg: one broadcast of the service: its title, body, signature
// line and publish time, in red on the skin's system-message picture. The
// message text holds the first three, separated by "&". Registered with the
// link as window type 23 (no user).
//
// Modeless, on the desktop; made hidden, shown by its opener (setTop). The
// window owns itself: closing it destroys the window and deletes the
// object. It deletes the message only when it was given it to own. UI
// thread only.
#pragma once

#include <string>

#include "client/chatui/controls/RichEditCtrlEx.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "client/core/NuqMsg.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/MyDlg.h"
#include "platform/ui/Gdi.h"

constexpr UINT IDD_HALCYIMSYS = 1353;
constexpr UINT IDC_BROADCAST_TITLE = 1157;
constexpr UINT IDC_BROADCAST_BODY = 1358;
constexpr UINT IDC_BROADCAST_SIGNATURE = 1327;
constexpr UINT IDC_BROADCAST_TIME = 1328;
constexpr UINT IDC_BROADCAST_FOCUS = 1092;
constexpr UINT IDI_BROADCAST = 1355;

// The parts of a broadcast's text as the window shows them.
struct BroadcastParts {
  std::string title;
  std::string body;  // with its eight-space indent
  std::string signature;
};

class CHalcyIMSysDlg : public talvo::CMyDlg, public NuqWindow {
 public:
  // The user it shows goes (sign-off, a removed contact): the window closes.
  void onUserGone() override;
  CHalcyIMSysDlg(NuqMsg* msg, CWnd* parent, bool ownsMsg);
  ~CHalcyIMSysDlg() override;

  static void RegisterResources();
  // Title before the first "&", body (indented by eight spaces) before the
  // next, the rest the signature line; without "&" all of it is the
  // signature.
  static BroadcastParts SplitBroadcast(const std::string& text);
  // "%Y年%m月%d日%H:%M:%S" in local time, or "未知的发布时间".
  static std::string PublishTime(DWORD time);

  CRichEditCtrlEx& Body() { return m_body; }

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void PostNcDestroy() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  NuqMsg* m_pMsg;
  BYTE m_bOwnsMsg;
  bool m_bInDestructor = false;
  HICON m_hDialogIcon = nullptr;  // the window's icon, destroyed with the object
  CFont m_titleFont;
  CFont m_bodyFont;
  CTransparentStatic m_title;
  CTransparentStatic m_signature;
  CTransparentStatic m_time;
  CRichEditCtrlEx m_body;
};
