// The IM link's protocol callbacks: sign-in, contact list, presence,
// messages, invitations, channel signalling, money and rooms.
#include "client/app/TalvoApp.h"
#include "client/core/AccountList.h"
#include "client/core/ServerProbe.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomEx.h"
#include "libs/udpchannel/UDPChannelManager.h"

namespace {

// The log-in refusals: a wrong password, an unknown number.
constexpr WORD LOGIN_WRONG_PASSWORD = 1;
constexpr WORD LOGIN_UNKNOWN_ACCOUNT = 2;

std::string DataRoot() {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->m_strDataRoot : std::string();
}

}  // namespace

void CMainRoomEx::onConnect(bool up) {
  if (!session) return;
  if (up) {
    CTalvoApp* app = GetTalvoApp();
    const BYTE video = app && app->m_nVideoDevices > 0 ? 1 : 0;
    const BYTE audio = app && app->m_nAudioDevices > 0 ? 1 : 0;
    const std::string version = app ? app->Version() : std::string("1.00.001");
    const ULONGLONG machine =
        app ? (static_cast<ULONGLONG>(app->m_machineId[1]) << 32) | app->m_machineId[0] : 0;
    session->login(ownUser.passwordDigest.c_str(), static_cast<DWORD>(m_LoginStatus), video, audio,
                   version.c_str(), machine, "");
    return;
  }
  setOffline();
  SetTimer(TIMER_RESEND, RESEND_TIMER_MS, nullptr);
  ConnectToServer();
  SetTimer(TIMER_RECONNECT, RECONNECT_TIMER_MS, nullptr);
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
    SetTimer(TIMER_KEEPALIVE, KEEPALIVE_TIMER_MS, nullptr);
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

void CMainRoomEx::onServerList(const std::vector<DWORD>& servers) {
  // The servers the session heard of are probed first next time.
  const std::string saved = GetDataFolder();
  SetDataFolder((DataRoot() + "config\\").c_str());
  SaveDetectedServers(servers);
  SetDataFolder(saved.c_str());
}

void CMainRoomEx::onMoneyUpdate(BYTE kind, ULONGLONG value, ULONGLONG value2) {
  balanceKind = kind;
  balance = value;
  balance2 = value2;
}

void CMainRoomEx::onNewUserReply(DWORD uin, WORD, const std::string&, const std::string&) { ownUser.uin = uin; }

HICON CMainRoomEx::getFaceIcon(int faceIndex, int statusRow) { return GetFaceIcon(faceIndex, statusRow); }

// ---------------------------------------------------------------- filled by the protocol events' own work

HWND CMainRoomEx::showNotifyWindow(DWORD, const std::string&, DWORD) { return nullptr; }
void CMainRoomEx::onRecvMessage(NuqMsg* msg) { delete msg; }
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
void CMainRoomEx::onWebQueryReply(WORD, BYTE, std::string) {}
void CMainRoomEx::sendGiftFloatTime(DWORD) {}
void CMainRoomEx::AddContactToList(DWORD, int) {}
void CMainRoomEx::ApplyTrayAndListOptions() {}
void CMainRoomEx::NotifyContactOnline(DWORD) {}
void CMainRoomEx::QueueUnreadMessage(NuqMsg* msg) { addPendingMessage(msg); }
