#include "client/mainwnd/MainRoomEx.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "client/app/TalvoApp.h"
#include "client/core/AccountList.h"
#include "client/core/CrashHandler.h"
#include "client/core/FileVersion.h"
#include "client/core/ServerProbe.h"
#include "client/core/UpdateCheck.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "client/dialogs/LoginDlg.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/net/Net.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/WinApp.h"

namespace {

// The log-in refusals: a wrong password, an unknown number.
constexpr WORD LOGIN_WRONG_PASSWORD = 1;
constexpr WORD LOGIN_UNKNOWN_ACCOUNT = 2;
constexpr DWORD NO_SERVER = 0xFFFFFFFF;

std::string DataRoot() {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->m_strDataRoot : std::string();
}

}  // namespace

CMainRoomEx::CMainRoomEx() : CBaseRoom(IDD_MAINROOM), NuqLink(DataRoot()) {
  // Queued packets reach this window as posted messages.
  NuqLink::SetWindowPoster(&::PostMessage);
  OnMessage(WM_IM_PACKETQUEUED, &CMainRoomEx::OnPacketQueued);
  OnCommand(ID_START_LOGIN, &CMainRoomEx::OnStartLogin);
}

CMainRoomEx::~CMainRoomEx() {
  RemoveTrayIcon();
  if (m_trayIcon) DestroyIcon(m_trayIcon);
  clearRoomRecords();
  if (m_connectDlg.m_hWnd) m_connectDlg.DestroyWindow();
  if (m_hWnd) DestroyWindow();
  mainWindow = nullptr;
  if (theLink == this) theLink = nullptr;
}

BOOL CMainRoomEx::OnInitDialog() {
  CBaseRoom::OnInitDialog();
  mainWindow = m_hWnd;
  return TRUE;
}

// ---------------------------------------------------------------- log-in

void CMainRoomEx::OnStartLogin() {
  m_strPendingRoom.Empty();
  if (ShowLoginPrompt(m_nRelogin) == 0) Shutdown();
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

int CMainRoomEx::ShowLoginPrompt(DWORD relogin) {
  CTalvoApp* app = GetTalvoApp();
  const int loginMode = app ? app->GetLoginMode() : 0;
  CLoginDlg dlg(this);
  dlg.m_nRelogin = relogin;
  const INT_PTR result = dlg.DoModal();
  if (relogin == 0 && loginMode == 1) KillTimer(TIMER_GUEST);
  if (result == IDCANCEL || result < 0) return 0;

  destroyUser();
  UnregisterHotKey(m_hWnd, HOTKEY_TOGGLE);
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
  StartLogon((options.flags & OF_LOGIN_INVISIBLE) ? LOGIN_STATUS_INVISIBLE : LOGIN_STATUS_ONLINE);
  ShowConnectDialog();
  return 1;
}

void CMainRoomEx::StartLogon(DWORD status) {
  m_nLoginStatus = status;
  const std::string folder = SelectAccountFolder(ownUser.uin);
  initUser(folder.c_str());
  if (!ConnectToServer()) return;
  SetTimer(TIMER_RESEND, RESEND_TIMER_MS);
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

void CMainRoomEx::ShowConnectDialog() {
  if (!m_connectDlg.m_hWnd) m_connectDlg.Create(this);
  if (m_connectDlg.m_hWnd) m_connectDlg.ShowWindow(SW_SHOW);
}

void CMainRoomEx::CloseConnectDialog() {
  if (m_connectDlg.m_hWnd) m_connectDlg.DestroyWindow();
}

void CMainRoomEx::onConnect(bool up) {
  if (!session) return;
  if (up) {
    CTalvoApp* app = GetTalvoApp();
    const BYTE video = app && app->m_nVideoDevices > 0 ? 1 : 0;
    const BYTE audio = app && app->m_nAudioDevices > 0 ? 1 : 0;
    const std::string version = app ? app->Version() : std::string("1.00.001");
    const ULONGLONG machine =
        app ? (static_cast<ULONGLONG>(app->m_machineId[1]) << 32) | app->m_machineId[0] : 0;
    session->login(ownUser.passwordDigest.c_str(), m_nLoginStatus, video, audio, version.c_str(), machine, "");
    return;
  }
  setOffline();
  SetTimer(TIMER_RESEND, RESEND_TIMER_MS);
  ConnectToServer();
  SetTimer(TIMER_RECONNECT, RECONNECT_TIMER_MS);
}

void CMainRoomEx::onLoginReply(LoginReplyInfo& reply) {
  loginReplyValue = reply.publicAddress;
  memberLevel = reply.memberLevel;
  loginReplyText = reply.sessionKey;
  ownUser.serverFaceFlags = reply.faceValue;

  CUDPChannelManager& channels = CUDPChannelManager::getInstance();
  channels.SetPublicIP(reply.publicAddress);
  if (session) channels.SetInterIP(session->getLocalIp());
  if (CTalvoApp* app = GetTalvoApp()) {
    channels.SetBeginPort(static_cast<unsigned long>(app->m_sysConfig.m_nFromPort));
    channels.SetEndPort(static_cast<unsigned long>(app->m_sysConfig.m_nToPort));
    channels.SetMapIP(app->m_sysConfig.m_strMapIP.c_str());
  }

  if (reply.result == 0) {
    SetTimer(TIMER_KEEPALIVE, KEEPALIVE_TIMER_MS);
    KillTimer(TIMER_RECONNECT);
    if (session) {
      session->getContactList();
      session->getMyInfo();
    }
    // The number is offered first at the next start.
    AddRecentAccount(ownUser.uin);
    CloseConnectDialog();
    ShowMainWindow();
    return;
  }
  if (reply.result == LOGIN_WRONG_PASSWORD || reply.result == LOGIN_UNKNOWN_ACCOUNT) {
    KillTimer(TIMER_RESEND);
    CloseConnectDialog();
    if (session) session->clearSendQueue();
    MessageBoxById(IDS_WRONG_PASSWORD, IDS_WRONG_PASSWORD_CAPTION, this, MB_OK | MB_ICONWARNING);
    PostMessage(WM_COMMAND, ID_START_LOGIN, 0);
  }
}

void CMainRoomEx::onContactList(const std::vector<DWORD>&) {
  // Signed in: the account's options and own record are what the next
  // log-in starts from.
  SelectAccountFolder(ownUser.uin);
  SaveOptionRecord(options);
  SaveMyInfoRecord(ownUser);
}

void CMainRoomEx::ShowMainWindow() {
  CWnd* frame = AfxGetMainWnd() ? AfxGetMainWnd() : GetParent();
  if (frame) frame->ShowWindow(SW_SHOWNORMAL);
  UpdateTrayIcon();
}

void CMainRoomEx::Shutdown() {
  if (session) session->logout();
  KillTimer(TIMER_RESEND);
  KillTimer(TIMER_KEEPALIVE);
  KillTimer(TIMER_RECONNECT);
  CloseConnectDialog();
  RemoveTrayIcon();
  CWnd* frame = AfxGetMainWnd() ? AfxGetMainWnd() : GetParent();
  if (frame) frame->PostMessage(WM_IM_CLOSESESSION, 0, 0);
}

void CMainRoomEx::HandleWebCommand(const char* text, CWnd*) { m_strWebCommand = text ? text : ""; }

void CMainRoomEx::UpdateTrayIcon() {
  if (!m_hWnd) return;
  if (!m_trayIcon) m_trayIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_TRAY));
  NOTIFYICONDATA data;
  data.hWnd = m_hWnd;
  data.uID = TRAY_ICON_ID;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = WM_TRAY_NOTIFY;
  data.hIcon = m_trayIcon;
  std::snprintf(data.szTip, sizeof data.szTip, "%s %lu", GetBrandCaption(), static_cast<unsigned long>(ownUser.uin));
  // Added when missing (also after the shell restarted), else brought up to date.
  if (!Shell_NotifyIcon(NIM_MODIFY, &data)) Shell_NotifyIcon(NIM_ADD, &data);
  m_bTrayIcon = true;
}

void CMainRoomEx::RemoveTrayIcon() {
  if (!m_bTrayIcon) return;
  NOTIFYICONDATA data;
  data.hWnd = m_hWnd;
  data.uID = TRAY_ICON_ID;
  Shell_NotifyIcon(NIM_DELETE, &data);
  m_bTrayIcon = false;
}

CString CMainRoomEx::FormatProductVersion(const std::string& raw) {
  std::string out;
  for (char c : raw) {
    if (c == ',') {
      out += '.';
    } else if (c != ' ') {
      out += c;
    }
  }
  return CString(out);
}

bool CMainRoomEx::GetClientVersion(CString* out) {
  CFileVersion version;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = '\0';
  if (!version.Open(self)) return false;
  std::string text;
  version.QueryValue(&text, "ProductVersion");
  version.Close();
  if (text.empty()) return false;
  if (out) *out = FormatProductVersion(text);
  return true;
}

// ---------------------------------------------------------------- messages and timers

LRESULT CMainRoomEx::OnPacketQueued(WPARAM, LPARAM) {
  if (theLink) theLink->processNextPacket();
  return 0;
}

void CMainRoomEx::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case TIMER_RESEND:
      if (theLink && theLink->session) theLink->session->checkSendQueue();
      return;
    case TIMER_KEEPALIVE:
      if (session) session->sendKeepAlive();
      return;
    case TIMER_RECONNECT:
      KillTimer(TIMER_RECONNECT);
      ConnectToServer();
      return;
    default:
      CBaseRoom::OnTimer(nIDEvent);
  }
}

// ---------------------------------------------------------------- callbacks not used yet

HICON CMainRoomEx::getFaceIcon(int faceIndex, int) {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->GetFaceImage(faceIndex) : nullptr;
}
HWND CMainRoomEx::showNotifyWindow(DWORD, const std::string&, DWORD) { return nullptr; }
void CMainRoomEx::onRecvMessage(NuqMsg* msg) { delete msg; }
void CMainRoomEx::onNewUserReply(DWORD uin, WORD, const std::string&, const std::string&) { ownUser.uin = uin; }
void CMainRoomEx::onMyInfo() {}
void CMainRoomEx::onUserOnline(DWORD, DWORD, DWORD, WORD, DWORD, BYTE, BYTE, BYTE, DWORD, DWORD, int, int, WORD) {}
void CMainRoomEx::onStatusChanged(DWORD, DWORD) {}
void CMainRoomEx::onSearchResult(const std::vector<SearchResultRecord>&) {}
void CMainRoomEx::onForceLogout(const std::string&) {}
void CMainRoomEx::onAddFriendReply(DWORD, BYTE) {}
void CMainRoomEx::onSendMoneyReply(WORD, const std::string&, DWORD, DWORD, DWORD, ULONGLONG) {}
void CMainRoomEx::onEnterRoomReply(DWORD, DWORD, WORD, WORD) {}
void CMainRoomEx::onRecvMoney(DWORD, DWORD, DWORD) {}
void CMainRoomEx::onRoomList(const std::vector<RoomListEntry>&) {}
void CMainRoomEx::onSystemMessage(BYTE, const std::string&, const std::string&, const std::string&, DWORD) {}
void CMainRoomEx::onTipNotice(WORD, DWORD, DWORD, const std::string&, const std::string&) {}
void CMainRoomEx::onRecvChannelCall(NuqMsg*, bool* handled) {
  if (handled) *handled = false;
}
void CMainRoomEx::onRecvChannelMessage(NuqMsg* msg) { delete msg; }
void CMainRoomEx::onRecvCallRefused(NuqMsg* msg) { delete msg; }
void CMainRoomEx::onRecvInvitation(NuqMsg* msg) { delete msg; }
void CMainRoomEx::onServerAddress(std::string, BYTE) {}
void CMainRoomEx::onWebKey(const std::string&, WORD) {}
void CMainRoomEx::onPeerAddress(DWORD, DWORD, WORD, BYTE, BYTE) {}
void CMainRoomEx::onMoneyUpdate(BYTE kind, ULONGLONG value, ULONGLONG value2) {
  balanceKind = kind;
  balance = value;
  balance2 = value2;
}
void CMainRoomEx::onWebQueryReply(WORD, BYTE, std::string) {}
void CMainRoomEx::sendGiftFloatTime(DWORD) {}
void CMainRoomEx::onServerList(const std::vector<DWORD>& servers) {
  // The servers the session heard of are probed first next time.
  const std::string saved = GetDataFolder();
  SetDataFolder((DataRoot() + "config\\").c_str());
  SaveDetectedServers(servers);
  SetDataFolder(saved.c_str());
}
