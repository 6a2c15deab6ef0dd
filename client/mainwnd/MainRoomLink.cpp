// The IM link's protocol callbacks: sign-in, contact list, presence,
// messages, invitations, channel signalling, money and rooms.
#include <cstdlib>

#include "client/app/TalvoApp.h"
#include "client/chatui/ImTipWnd.h"
#include "client/chatui/NotifyWnd.h"
#include "client/core/AccountList.h"
#include "client/core/ServerProbe.h"
#include "client/core/UpdateCheck.h"
#include "client/core/UserDB.h"
#include "client/dialogs/RegWizardDlg.h"
#include "client/mainwnd/InviteVertifyDlg.h"
#include "client/mainwnd/LoginFlow.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/ProtocolEvents.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/ui/MessageBox.h"

namespace {

// The log-in refusals: a wrong password, an unknown number.
constexpr WORD LOGIN_OK = 0;
// OnLoginRefused shows one and the same box for this result and the next; any other non-zero
// result gets the general failure box.
constexpr WORD LOGIN_WRONG_PASSWORD = 1;
constexpr WORD LOGIN_UNKNOWN_ACCOUNT = 2;
// The sign-up wizard's window type in the link.
constexpr DWORD WINDOW_SIGNUP = 5;
// Host messages of the sign-in and of presence.
constexpr UINT HOST_SIGNED_IN = 4;
// The broadcasts of this type and the next two carry the contact's number as their first
// parameter.
constexpr UINT HOST_CONTACT_ONLINE = 6;
constexpr UINT HOST_CONTACT_OFFLINE = 7;
constexpr UINT HOST_CONTACT_ADDED = 8;
// How long a contact's came-online or went-offline notice stays.
constexpr int CONTACT_NOTICE_SECONDS = 3;
// How long the server's tip slides in.
constexpr int TIP_LIFE_SECONDS = 10;

// Without an application object the root is an empty string, which callers pass on as it is.
std::string DataRoot() {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->m_strDataRoot : std::string();
}

// The open sign-up wizard, or null.
CRegWizardDlg* SignUpWizard() {
  // The wizard is looked up afresh on each call and no pointer to it is kept, so a callback that
  // arrives after it closed simply gets null.
  return theLink ? CRegWizardDlg::FromWindow(theLink->findWindow(WINDOW_SIGNUP, 0, 0)) : nullptr;
}

}  // namespace

// Going up sends the log-in; going down takes the user offline and arranges the retries. The
// log-in asks for m_LoginStatus, but ownUser.status does not take that value until onLoginReply
// accepts it.
void CMainRoomEx::onConnect(bool up) {
  // While the sign-up wizard is open the connection is its business.
  if (auto* wizard = SignUpWizard()) {
    wizard->FinishPage().SendRegistration(up);
    return;
  }
  if (up) {
    if (!session) return;
    CTalvoApp* app = GetTalvoApp();
    // The server is told only whether there is a device, as 1 or 0, not how many: three cameras
    // still send 1.
    const BYTE video = app && app->m_nVideoDevices > 0 ? 1 : 0;
    const BYTE audio = app && app->m_nAudioDevices > 0 ? 1 : 0;
    const std::string version = app ? app->Version() : std::string("1.00.001");
    // Element 1 is the high half and element 0 the low half, so {1, 2} gives 0x0000000200000001.
    // The cast must come before the shift, because shifting a 32-bit value by 32 bits is
    // undefined.
    const ULONGLONG machine =
        app ? (static_cast<ULONGLONG>(app->m_machineId[1]) << 32) | app->m_machineId[0] : 0;
    session->login(ownUser.passwordDigest.c_str(), static_cast<DWORD>(m_LoginStatus), video, audio,
                   version.c_str(), machine, "");
    return;
  }
  ownUser.status = STATUS_OFFLINE;
  UpdateStatusUI();
  GoOffline();
  // The first drop after a good sign-in is retried at once. The flag then stays 1 until
  // onLoginReply clears it, so further drops only restart the 30-second timer instead of dialling
  // in a tight loop.
  if (m_bReconnectTried == 0) {
    SetTimer(TIMER_RESEND, RESEND_TIMER_MS, nullptr);
    ConnectServer();
    m_bReconnectTried = 1;
  }
  SetTimer(TIMER_RECONNECT, RECONNECT_TIMER_MS, nullptr);
}

void CMainRoomEx::RequestOwnFace() {
  CCustomFace face;
  face.SetUin(ownUser.uin);
  face.SetCustomDir(ownUser.uin);
  // A download is queued only when the face's picture is missing; every other outcome leaves the
  // downloader alone.
  if (face.UpdateCustomFace(Customface(ownUser.faceFlags)) == CCustomFace::kFaceMissing)
    m_ContactList.GetDownloader()->AddTaskReq(ownUser.uin, 0, 0, face.GetCustomFaceFileName().c_str(), m_hWnd, 0,
                                              0);
}

// Handles both passes of a first sign-in on this machine. Pass one (m_FirstLocalLogin is 1) only
// asks for the contact list; onContactList then logs out, builds the account's store, sets the
// field to 0 and connects again. That second reply takes the else branch, which completes the
// sign-in and leaves the field at -1.
void CMainRoomEx::onLoginReply(LoginReplyInfo& reply) {
  CloseConnectDialog();
  if (auto* wizard = SignUpWizard()) {
    wizard->FinishPage().OnLoginReply(reply.result);
    return;
  }
  if (reply.result != LOGIN_OK) {
    OnLoginRefused(reply.result);
    return;
  }
  CTalvoApp* app = GetTalvoApp();
  // Any non-zero login mode counts as a guest, who gets the edit-profile button and the periodic
  // tip timer.
  const bool guest = app && app->GetLoginMode() != 0;
  if (CWnd* b = GetDlgItem(IDC_MAIN_EDIT_PROFILE)) b->ShowWindow(guest ? SW_SHOW : SW_HIDE);
  if (guest) SetTimer(TIMER_TIP, TIP_TIMER_MS, nullptr);
  if (CWnd* b = GetDlgItem(IDC_MAIN_ROOM_OWNER)) b->ShowWindow(SW_HIDE);
  if (CWnd* b = GetDlgItem(IDC_MAIN_SELF_SERVICE)) b->ShowWindow(SW_SHOW);

  if (m_FirstLocalLogin == 1) {
    // The first log-in here only fetches the friends; the rest follows them.
    if (session) session->getContactList();
  } else {
    BroadcastHostMessage(HOST_SIGNED_IN);
    loginReplyValue = reply.publicAddress;
    memberLevel = reply.memberLevel;
    ownOnlineSeconds = reply.onlineSeconds;
    loginReplyText = reply.sessionKey;
    ownUser.faceFlags = reply.faceValue;
    ownUser.serverFaceFlags = reply.faceValue;
    RequestOwnFace();
    // The channel manager gets the public address from this reply and the local one from the
    // session, so both are refreshed at each completed sign-in. The port range and mapped address
    // come from the system settings and are left untouched without an application object.
    CUDPChannelManager& channels = CUDPChannelManager::getInstance();
    channels.SetPublicIP(reply.publicAddress);
    if (session) channels.SetInterIP(session->getLocalIp());
    if (app) {
      channels.SetBeginPort(static_cast<unsigned long>(app->m_sysConfig.m_nFromPort));
      channels.SetEndPort(static_cast<unsigned long>(app->m_sysConfig.m_nToPort));
      channels.SetMapIP(app->m_sysConfig.m_strMapIP.c_str());
    }
    // Ends the retry cycle that onConnect started. Clearing the flag gives the next drop its
    // immediate attempt again.
    KillTimer(TIMER_RECONNECT);
    m_bReconnectTried = 0;
    SetTimer(TIMER_KEEPALIVE, KEEPALIVE_TIMER_MS, nullptr);
    ApplyTrayAndListOptions();
    ownUser.status = static_cast<DWORD>(m_LoginStatus);
    UpdateStatusUI();
    ShowMainWindow();
    // Mode 0 sends the local profile to the server. Mode 1, set by onContactList for a new
    // account, fetches the own profile and then that of each friend queued there. Other values do
    // neither.
    if (session && m_ProfileSyncMode == 0) {
      session->updateMyInfo(ownUser, false);
    } else if (session && m_ProfileSyncMode == 1) {
      session->getMyInfo();
      // Each number is removed once its request is sent, so the queue ends empty and a later
      // sign-in does not ask again.
      while (!m_PendingProfileUins.empty()) {
        session->getUserInfo(m_PendingProfileUins.front());
        m_PendingProfileUins.pop_front();
      }
    }
    // With both fields at -1, an ordinary reconnect skips the profile exchange and the
    // first-sign-in steps.
    m_ProfileSyncMode = -1;
    m_FirstLocalLogin = -1;
  }
  SetTimer(TIMER_AUTO_AWAY, AUTO_AWAY_MS, nullptr);
  if (session) session->notifyServerAddress(0);
  StartGameHall(0);
}

// Stops the timers and empties the send queue before the box appears, since a modal box keeps
// dispatching messages and timers would go on firing behind it.
void CMainRoomEx::OnLoginRefused(WORD result) {
  KillTimer(TIMER_RESEND);
  KillTimer(TIMER_TRAY_ANIMATE);
  KillTimer(TIMER_RECONNECT);
  if (session) session->clearSendQueue();
  // Puts back the digest held before this attempt, so the refused one is neither kept in memory
  // nor written by the save below.
  ownUser.passwordDigest = m_PrevPasswordDigest.str();
  if (m_FirstLocalLogin == 0 && OwnStoreOpen()) SaveMyInfoRecord(ownUser);
  // The handle is copied because the window may be destroyed while the box is open, and then
  // members can no longer be read. If it is gone, the process exits instead of going on with a
  // dead object.
  const HWND self = m_hWnd;
  if (result == LOGIN_WRONG_PASSWORD || result == LOGIN_UNKNOWN_ACCOUNT)
    MessageBoxById(IDS_WRONG_PASSWORD, IDS_ERROR_CAPTION, nullptr, MB_OK | MB_ICONERROR);
  else
    MessageBoxById(IDS_LOGIN_FAILED, IDS_ERROR_CAPTION, this, MB_OK | MB_ICONERROR);
  if (!::IsWindow(self)) std::exit(0);
  m_bAutoLogin = 0;
  // The command is posted, not sent, so the log-in starts only after this callback has returned to
  // the link.
  PostMessage(WM_COMMAND, ID_START_LOGIN, 0);
}

// With the wizard open the numbers are queued and the wizard carries on. Otherwise the list
// matters only in the first pass of a first sign-in, where it is used to create the account's
// local store; in any other state it is ignored.
void CMainRoomEx::onContactList(const std::vector<DWORD>& uins) {
  if (auto* wizard = SignUpWizard()) {
    m_PendingProfileUins.assign(uins.begin(), uins.end());
    wizard->FinishPage().OnContactListReady();
    return;
  }
  if (m_FirstLocalLogin != 1) return;
  m_PendingProfileUins.assign(uins.begin(), uins.end());
  if (session) session->logout();
  AddRecentAccount(ownUser.uin);
  m_ContactList.GetDownloader()->SetCustomFaceDir(ownUser.uin);
  // The account's folder is selected before any record is saved. The defaults must be in place
  // before the options are written, and the friends must be in the list before its layout is
  // written, or the saved records would lack them.
  const std::string folder = SelectAccountFolder(ownUser.uin);
  InitNewAccountDefaults();
  SaveOptionRecord(options);
  SaveMyInfoRecord(ownUser);
  for (DWORD uin : uins) AddContactToList(uin, 0);
  SaveListLayoutRecord(m_ContactList);
  SaveMiniRoomListRecord(m_MiniRoomList);
  m_ContactList.Invalidate();
  m_MiniRoomList.Invalidate();
  initUser(folder.c_str());
  CUDPChannelManager::getInstance().SetMyUin(ownUser.uin);
  ApplyTrayAndListOptions();
  // Prepares the second pass: 0 sends the next reply down the full sign-in branch, and mode 1
  // makes that branch fetch the profiles queued above.
  m_FirstLocalLogin = 0;
  m_ProfileSyncMode = 1;
  m_LoginStatus = STATUS_ONLINE;
  SetTimer(TIMER_RESEND, RESEND_TIMER_MS, nullptr);
  SetTimer(TIMER_TRAY_ANIMATE, TRAY_ANIMATE_MS, nullptr);
  ConnectServer();
}

void CMainRoomEx::onServerList(const std::vector<DWORD>& servers) { StoreDetectedServers(DataRoot(), servers); }

void CMainRoomEx::onNewUserReply(DWORD uin, WORD result, const std::string& text1, const std::string& text2) {
  // Only the answer to the open wizard's own request names this user: a late
  // one, after the wizard closed, must not change who is signed in.
  CRegWizardDlg* wizard = SignUpWizard();
  // A sequence of 0 means the wizard has no request outstanding. Otherwise the reply must
  // acknowledge exactly that request: with RequestSeq at 12, an acknowledgement of 11 is dropped.
  if (!wizard || !session || wizard->RequestSeq() == 0 || session->getLastAckSeq() != wizard->RequestSeq()) return;
  ownUser.uin = uin;
  wizard->FinishPage().OnRegisterReply(uin, result, text1, text2);
}

HICON CMainRoomEx::getFaceIcon(int faceIndex, int statusRow) { return GetFaceIcon(faceIndex, statusRow); }

HWND CMainRoomEx::showNotifyWindow(DWORD icon, const std::string& text, DWORD lifeSeconds) {
  // The icon handle travels as a DWORD and is widened through uintptr_t, since Windows keeps only
  // 32 significant bits in such handles. The caller gets the window handle; no pointer to the
  // notice is kept here.
  auto* notice = new CNotifyWnd(reinterpret_cast<HICON>(static_cast<uintptr_t>(icon)), text.c_str(),
                                static_cast<int>(lifeSeconds));
  return notice->GetSafeHwnd();
}

void CMainRoomEx::onTipNotice(WORD, DWORD, DWORD value3, const std::string& text1, const std::string& text2) {
  new CImTipWnd(this, TIP_LIFE_SECONDS, static_cast<int>(value3), text1.c_str(), text2.c_str(), "", true);
}

void CMainRoomEx::onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE sessionId, BYTE code) {
  // The notice's first byte is the receiving channel's session, the second
  // its code (the relay's address, 210, among them).
  CUDPChannelManager::getInstance().HandleNATMessage(uin, sessionId, ip, port, code);
}

// Used for the first contact list, an accepted add and an unknown user who comes online. The
// plug-ins are told after the contact has been placed, so they can already find it.
void CMainRoomEx::AddContactToList(DWORD uin, int folder) {
  PlaceContactInList(*this, m_ContactList, uin, folder, OwnStoreOpen());
  BroadcastHostMessage(HOST_CONTACT_ADDED, static_cast<long>(uin));
}

void CMainRoomEx::onAddFriendReply(DWORD uin, BYTE result) {
  // The find wizard that asked for this user takes it first, when it shows
  // its add-friend step.
  NuqWindow* wizard = session ? findWindow(NW_SEARCH_WIZARD, uin, session->getLastAckSeq()) : nullptr;
  const bool taken = wizard && m_Openers.wizardAddFriendReply && m_Openers.wizardAddFriendReply(wizard, result);
  // Else the window that asked for this user: a message window of the user,
  // else the add-friend form. Any message window would do for the server,
  // but then another user's window could show this user's answer.
  NuqWindow* window = taken ? nullptr : findWindow(NW_SYS_MSG, uin, 0);
  if (!taken && !window) window = findWindow(NW_SYS_MSG2, uin, 0);
  if (window && m_Openers.addFriendResult) m_Openers.addFriendResult(window, result);
  // Result 0 means the contact was added. This runs whichever window took the answer, or if none
  // did, so the list is updated even after the asking window has closed.
  if (result == 0) {
    if (session) session->getUserInfo(uin);
    AddContactToList(uin, 0);
  }
}

void CMainRoomEx::onUserOnline(DWORD uin, DWORD status, DWORD ip, WORD port, DWORD contactValue, BYTE flag1,
                               BYTE flag2, BYTE flag3, DWORD contactNumber, DWORD amount, int amountHigh,
                               int fromList, WORD faceValue) {
  if (!IsPresenceStatus(status)) return;
  // A user who is not yet known is added to folder 0 and then looked up again; if there is still
  // no contact, the report is dropped.
  if (!findContact(uin, 0xFFFFFFFF)) AddContactToList(uin, 0);
  NuqContact* contact = findContact(uin, 0xFFFFFFFF);
  if (!contact) return;
  PresenceValues v;
  v.status = status;
  v.ip = ip;
  v.port = port;
  v.value = contactValue;
  v.flag1 = flag1;
  v.flag2 = flag2;
  v.memberLevel = flag3;
  v.number = contactNumber;
  v.amount = amount;
  v.amountHigh = amountHigh;
  v.faceValue = faceValue;
  StorePresence(*contact, v);
  m_ContactList.UpdateContact(uin, true);
  if (OwnStoreOpen()) SaveContactRecord(*contact);
  // A contact with this flag switches the own status to invisible on coming online. The greeting
  // below is still sent afterwards if the contact has one and its notify flag is set.
  if (contact->flags & CF_INVISIBLE_ON_ONLINE) OnStatusCommand(STATUS_INVISIBLE);
  if ((contact->flags & CF_NOTIFY_ONLINE) && !contact->greeting.empty())
    sendText(MSG_TYPE_TEXT, contact->greeting.c_str(), {uin});
  // Entries that come from a list raise no sound or notice, while the plug-ins are told in both
  // cases.
  if (!fromList) NotifyContactOnline(uin);
  BroadcastHostMessage(HOST_CONTACT_ONLINE, static_cast<long>(uin));
}

void CMainRoomEx::onStatusChanged(DWORD uin, DWORD status) {
  if (!IsPresenceStatus(status)) return;
  NuqContact* contact = findContact(uin, 0xFFFFFFFF);
  if (!contact) return;
  // The old status must be compared before it is overwritten. Away to online gives a notice,
  // online to online does not. Unlike onUserOnline, an unknown user is not added here.
  if (contact->status != STATUS_ONLINE && status == STATUS_ONLINE) NotifyContactOnline(uin);
  contact->status = status;
  m_ContactList.UpdateContact(uin, true);
}

void CMainRoomEx::NotifyContactOnline(DWORD uin) {
  // The general option gates the sound, the animation and the notice together; the contact's own
  // flag decides only about the notice window.
  if (!(options.flags & OF_NOTIFY_ONLINE)) return;
  NuqContact* contact = findContact(uin, 0xFFFFFFFF);
  if (!contact) return;
  options.playSound(SOUND_CONTACT_ONLINE, contact);
  m_ContactList.AnimateContact(uin);
  if (contact->flags & CF_NOTIFY_ONLINE)
    new CNotifyWnd(GetFaceIcon(contact->face, 0), ContactOnlineText(contact->nickname, uin).c_str(),
                   CONTACT_NOTICE_SECONDS);
}

void CMainRoomEx::onUserOffline(DWORD uin) {
  // The base class handles the change first, and the list is refreshed after it. The notice
  // depends on the contact's flag alone, and the broadcast goes out even for a user who is not a
  // contact.
  NuqLink::onUserOffline(uin);
  m_ContactList.UpdateContact(uin, true);
  NuqContact* contact = findContact(uin, 0xFFFFFFFF);
  if (contact && (contact->flags & CF_NOTIFY_OFFLINE))
    new CNotifyWnd(GetFaceIcon(contact->face, 0), ContactOfflineText(contact->nickname, uin).c_str(),
                   CONTACT_NOTICE_SECONDS);
  BroadcastHostMessage(HOST_CONTACT_OFFLINE, static_cast<long>(uin));
}

void CMainRoomEx::onUserInfo(NuqContact* info) {
  NuqLink::onUserInfo(info);
  if (!info) return;
  // What is saved is the link's own contact, looked up after the base class has handled the reply,
  // not the record passed in. A user outside the contact list is not saved but can still reach the
  // profile viewer below.
  if (NuqContact* contact = findContact(info->uin, 0xFFFFFFFF)) {
    if (OwnStoreOpen()) SaveContactRecord(*contact);
    m_ContactList.UpdateContact(contact->uin, false);
  }
  // The profile viewer whose request this reply answers.
  if (NuqWindow* viewer = session ? findWindow(NW_VIEW_PERSON, info->uin, session->getLastAckSeq()) : nullptr) {
    if (m_Openers.contactInfoArrived) m_Openers.contactInfoArrived(viewer, *info);
  }
}

void CMainRoomEx::onMyInfo() {
  if (OwnStoreOpen()) SaveMyInfoRecord(ownUser);
  PostMessage(WM_IM_REFRESHOWNER, 0, 0);
}

void CMainRoomEx::onForceLogout(const std::string& text) {
  // The text is shown only if the user was not already offline, so a repeated notice raises no
  // second box. The session is cleared in either case.
  if (ownUser.status != STATUS_OFFLINE) {
    ::MessageBox(m_hWnd, text.c_str(), GetBrandCaption(), MB_OK);
    KillTimer(TIMER_RECONNECT);
    KillTimer(TIMER_AUTO_AWAY);
    GoOffline();
  }
  UpdateStatusUI();
  ClearSession();
  m_bAutoAwayArmed = 0;
}

void CMainRoomEx::ApplyTrayAndListOptions() {
  // The icon is removed first, so calling this again never leaves two, and with the option off it
  // stays removed.
  RemoveTrayIcon();
  if (options.flags & OF_TASKBAR_ICON) RecreateTrayIcon(m_StatusIcons[STATUS_ONLINE]);
  m_ContactList.SetOnlineOnly((options.flags & OF_ONLINE_ONLY) != 0);
}

// ---------------------------------------------------------------- slots whose windows and work live elsewhere

void CMainRoomEx::onSearchResult(const std::vector<SearchResultRecord>& results) {
  // Only the wizard whose request this answers; a late answer is dropped.
  NuqWindow* wizard = session ? findWindow(NW_SEARCH_WIZARD, 0, session->getLastAckSeq()) : nullptr;
  // A last acknowledged sequence of 0 identifies no request, so results are not delivered on it
  // even if a wizard was found.
  if (wizard && session->getLastAckSeq() != 0 && m_Openers.searchResult) m_Openers.searchResult(wizard, results);
}
void CMainRoomEx::onServerAddress(std::string, BYTE) {}
namespace {
// The web-query kind of the code that adding a contact asks for.
constexpr BYTE WEBQUERY_ADD_FRIEND_CODE = 0;
}  // namespace

void CMainRoomEx::onWebQueryReply(WORD result, BYTE kind, std::string code) {
  // Kind 0 is the code of adding a contact, kind 1 the invitation check's.
  if (kind == WEBQUERY_ADD_FRIEND_CODE) {
    NuqWindow* wizard = findWindow(NW_SEARCH_WIZARD, 0, 0);
    if (wizard && m_Openers.wizardVerifyCode) m_Openers.wizardVerifyCode(wizard, result, code);
  }
  // The dialog pointer is null when no invitation check is open, and the code is then dropped, as
  // is a reply of any other kind.
  if (kind == WEBQUERY_INVITE_CODE && m_pInviteVerifyDlg) m_pInviteVerifyDlg->SetVerifyCode(result, code.c_str());
}
