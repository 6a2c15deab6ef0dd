// CSANewDialog: the personal settings. A modeless page host over the own
// profile (basic, contact, detail and security pages) registered with the
// link as window type 3, so the update's acknowledgement or failure and the
// own picture's upload result reach it. OK sends the collected profile
// (after the picture's upload when a new one was chosen); the
// acknowledgement writes what was sent into the own record and saves it.
// UI thread; made on the heap, deletes itself when its window is gone.
#pragma once

#include "client/core/NuqWindow.h"
#include "client/dialogs/OptionPageHost.h"
#include "client/dialogs/ProfilePages.h"

struct MainRoomOpeners;

constexpr UINT IDD_PROFILE_HOST = 490;
constexpr UINT IDC_PROFILE_BASIC = 660;
constexpr UINT IDC_PROFILE_COMM = 1080;
constexpr UINT IDC_PROFILE_MISC = 1138;
constexpr UINT IDC_PROFILE_FOURTH = 1093;

// Registers template 490, which both profile hosts use.
void RegisterProfileHostTemplate();

class CSANewDialog : public COptionPageHost, public NuqWindow {
 public:
  // The user it shows goes (sign-off, a removed contact): the window closes.
  void onUserGone() override;
  // Makes the window at once (on the desktop).
  explicit CSANewDialog(CWnd* pParent);

  static void InstallOpener(MainRoomOpeners& openers);

  // The own picture's upload ended (0: success).
  void OnUploadFaceResult(int code);
  void onAck(DWORD seq) override;
  void onSendError(DWORD seq) override;

  // The profile the pages hold now, as an update sends it.
  NuqUser Collect();

  CModifyBasicDlg m_basic;
  CModifyCommDlg m_comm;
  CModifyMiscDlg m_misc;
  CModifyAuthDlg m_auth;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void Send(const NuqUser& record);
  CWnd* m_pMain;
  NuqUser m_sent;  // what the pending update carries
  bool m_bSentPassword = false;
};
