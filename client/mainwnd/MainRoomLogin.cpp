// Signing in and out: the log-in prompt, the account's local data, the
// server and the session's connection, the status commands and sign-up.
#include <cstdio>

#include "client/app/TalvoApp.h"
#include "client/core/AccountList.h"
#include "client/core/CrashHandler.h"
#include "client/core/ServerProbe.h"
#include "client/core/UserDB.h"
#include "client/dialogs/LoginDlg.h"
#include "client/mainwnd/MainRoomEx.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/net/Net.h"
#include "platform/ui/Input.h"

namespace {

// Log-in statuses the prompt asks for.
constexpr DWORD LOGIN_STATUS_GUEST = 1;
constexpr DWORD NO_SERVER = 0xFFFFFFFF;

std::string DataRoot() {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->m_strDataRoot : std::string();
}

}  // namespace

void CMainRoomEx::OnStartLogin() {
  if (ShowLoginPrompt(m_bAutoLogin) == 0) Shutdown();
}

std::string CMainRoomEx::SelectAccountFolder(DWORD uin) {
  CTalvoApp* app = GetTalvoApp();
  std::string folder;
  if (app) {
    folder = app->MakeUserDir(uin).str();
  } else {
    char number[24];
    std::snprintf(number, sizeof number, "%lu\\", static_cast<unsigned long>(uin));
    folder = number;
  }
  SetDataFolder(folder.c_str());
  return folder;
}

int CMainRoomEx::ShowLoginPrompt(int autoLogin) {
  CTalvoApp* app = GetTalvoApp();
  const int loginMode = app ? app->GetLoginMode() : 0;
  CLoginDlg dlg(this);
  dlg.m_nRelogin = autoLogin == 1 ? 0 : 1;
  const INT_PTR result = dlg.DoModal();
  if (autoLogin == 0 && loginMode == 1) KillTimer(TIMER_TIP);
  if (result == IDCANCEL || result < 0) return 0;

  destroyUser();
  UnregisterHotKey(m_hWnd, HOTKEY_OPEN_UNREAD);
  RemoveTrayIcon();
  if (result == LOGIN_RESULT_SIGNUP) {
    // No sign-up wizard in this client yet: the prompt comes back.
    PostMessage(WM_COMMAND, ID_START_LOGIN, 0);
    return 1;
  }

  const DWORD uin = dlg.m_nUin;
  char tag[40];
  std::snprintf(tag, sizeof tag, "talvo(%lu)", static_cast<unsigned long>(uin));
  SetCrashReportTag(tag);

  if (dlg.m_nAccountMode == 1) {
    ownUser.uin = uin;
    ownUser.passwordDigest = dlg.m_strPasswordDigest.str();
    StartLogon(LOGIN_STATUS_GUEST);
    ShowConnectDialog();
    return 1;
  }

  SelectAccountFolder(uin);
  if (!LoadOptionRecord(options) || !LoadMyInfoRecord(ownUser)) {
    RemoveRecentAccount(uin);
    MessageBox("请重新输入用户名,密码进行登录!", "注意", MB_OK);
    return 0;
  }
  ownUser.uin = uin;
  const std::string typed = dlg.m_strPasswordDigest.str();
  if (typed != ownUser.passwordDigest) {
    CLoginAgainDlg again(uin, this);
    if (again.DoModal() != IDOK) {
      m_bAutoLogin = 0;
      PostMessage(WM_COMMAND, ID_START_LOGIN, 0);
      return 1;
    }
    ownUser.passwordDigest = typed;
    SaveMyInfoRecord(ownUser);
  }
  // The dialog's three choices become option bits 9, 17 and 18.
  DWORD flags = options.flags & ~(OF_LOGIN_INVISIBLE | OF_REMEMBER_PASSWORD | OF_AUTO_LOGIN);
  if (dlg.m_bHiddenLogin) flags |= OF_LOGIN_INVISIBLE;
  if (dlg.m_bRememberPassword) flags |= OF_REMEMBER_PASSWORD;
  if (dlg.m_bAutoLogin) flags |= OF_AUTO_LOGIN;
  if (flags != options.flags) {
    options.flags = flags;
    SaveOptionRecord(options);
  }
  StartLogon((options.flags & OF_LOGIN_INVISIBLE) ? STATUS_INVISIBLE : STATUS_ONLINE);
  ShowConnectDialog();
  return 1;
}

void CMainRoomEx::StartLogon(DWORD status) {
  m_LoginStatus = static_cast<int>(status);
  const std::string folder = SelectAccountFolder(ownUser.uin);
  initUser(folder.c_str());
  if (!ConnectToServer()) return;
  SetTimer(TIMER_RESEND, RESEND_TIMER_MS, nullptr);
}

bool CMainRoomEx::ConnectToServer() {
  const std::string root = DataRoot();
  DWORD address = DetectBestServer(root.c_str());
  if (address == 0) {
    // Nothing answered from the known servers: the configured one.
    options.parseServerAddress();
    address = static_cast<DWORD>(plat::net::ResolveHost(options.serverHost.c_str()));
  }
  if (address == 0 || address == NO_SERVER) return false;
  in_addr a{};
  a.s_addr = address;
  const std::string dotted = plat::net::inet_ntoa(a);
  if (session) session->connect(dotted.c_str());
  return true;
}

void CMainRoomEx::ConnectServer() { ConnectToServer(); }

void CMainRoomEx::ConnectToAddress(const DWORD* address) {
  if (!address || *address == NO_SERVER) {
    GoOffline();
    UpdateStatusUI();
    return;
  }
  in_addr a{};
  a.s_addr = *address;
  const std::string dotted = plat::net::inet_ntoa(a);
  if (session) session->connect(dotted.c_str());
}

void CMainRoomEx::ShowConnectDialog() {
  if (!m_connectDlg.m_hWnd) m_connectDlg.Create(this);
  if (m_connectDlg.m_hWnd) m_connectDlg.ShowWindow(SW_SHOW);
}

void CMainRoomEx::CloseConnectDialog() {
  if (m_connectDlg.m_hWnd) m_connectDlg.DestroyWindow();
}

// ---------------------------------------------------------------- filled by the log-in flow's own work

int CMainRoomEx::RunSignUp(int) { return 1; }
void CMainRoomEx::LoginWithStatus(int status) { StartLogon(static_cast<DWORD>(status)); }
void CMainRoomEx::LoadChatFont() {}
void CMainRoomEx::SaveChatFont() {}
void CMainRoomEx::InitNewAccountDefaults() {}
void CMainRoomEx::OnStatusCommand(int) {}
void CMainRoomEx::OnStatusOffline() {}
void CMainRoomEx::OnStatusNoReply() {}
void CMainRoomEx::OnAutoReply(int) {}
void CMainRoomEx::OnSignUpCommand() {}
void CMainRoomEx::OnChangeUser() {}
LRESULT CMainRoomEx::OnHostResolved(WPARAM, LPARAM) { return 1; }
