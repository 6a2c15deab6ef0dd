// Signing in and out: the log-in prompt, the account's local data, the
// server and the session's connection, the status commands and sign-up.
#include <cstdio>

#include "client/app/TalvoApp.h"
#include "client/core/AccountList.h"
#include "client/core/CrashHandler.h"
#include "client/core/ReplyList.h"
#include "client/core/ServerProbe.h"
#include "client/core/UserDB.h"
#include "client/dialogs/LoginDlg.h"
#include "client/dialogs/RegWizardDlg.h"
#include "client/mainwnd/ChatFont.h"
#include "client/mainwnd/LoginFlow.h"
#include "client/mainwnd/MainRoomEx.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/net/Net.h"
#include "platform/ui/Input.h"

namespace {

// DetectBestServer's answer has three meanings: this value for no server, 0 for no address found
// by the probe, and otherwise the address itself.
constexpr DWORD NO_SERVER = 0xFFFFFFFF;
// The status of the first log-in of an account new to this computer: it only
// fetches the contact list.
constexpr int LOGIN_STATUS_FIRST = 1;
// The sign-up wizard's window type in the link.
constexpr DWORD WINDOW_SIGNUP = 5;
// Host message: a known account's data is loaded.
constexpr UINT HOST_USER_LOADED = 18;
// Host message: a signed-up account was set up and is about to connect.
constexpr UINT HOST_ACCOUNT_CREATED = 17;

std::string DataRoot() {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->m_strDataRoot : std::string();
}

std::string ProgramFolder() {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->m_strPath : std::string();
}

}  // namespace

// A result of 0 means that no account was chosen or loaded, and the program ends.
void CMainRoomEx::OnStartLogin() {
  if (ShowLoginPrompt(m_bAutoLogin) == 0) Shutdown();
}

// Makes the account's folder the current data folder. It must run before records of that account
// are loaded or saved. Without an application object the folder is relative, such as "10001\".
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

// Tells whether the current data folder is that of the signed-in account, so that options aren't
// written into another one's. The root must end in a backslash: root "D:\data\" and number 10001
// must match "D:\data\10001\" exactly.
bool CMainRoomEx::OwnStoreOpen() {
  if (ownUser.uin == 0) return false;
  char number[24];
  std::snprintf(number, sizeof number, "%lu\\", static_cast<unsigned long>(ownUser.uin));
  return GetDataFolder() == DataRoot() + number;
}

// Takes down what belongs to the previous account. ShowLoginPrompt sets the new number after this
// call, not before.
void CMainRoomEx::DropUser() {
  destroyUser();
  UnregisterHotKey(m_hWnd, HOTKEY_OPEN_UNREAD);
  RemoveTrayIcon();
  m_ProfileSyncMode = -1;
}

// Returns 0 when the prompt was given up or the account's data couldn't be loaded, otherwise 1,
// also when signing in has merely been started or the prompt will be shown again. Callers may
// close the program on 0.
int CMainRoomEx::ShowLoginPrompt(int autoLogin) {
  CTalvoApp* app = GetTalvoApp();
  const int loginMode = app ? app->GetLoginMode() : 0;
  CLoginDlg dlg(this);
  dlg.m_nRelogin = autoLogin == 1 ? 0 : 1;
  const INT_PTR result = dlg.DoModal();
  if (autoLogin == 0 && loginMode == 1) KillTimer(TIMER_TIP);
  if (result != IDOK && result != LOGIN_RESULT_SIGNUP && result != LOGIN_RESULT_GUEST) return 0;

  // A new account's defaults, which a known account's data then replaces.
  // The lists let go of their items here, before the contacts go below.
  InitNewAccountDefaults();

  // Sign-up goes its own way and skips the account handling below, since there is no number yet.
  if (result == LOGIN_RESULT_SIGNUP) {
    DropUser();
    if (CWnd* frame = AfxGetMainWnd()) frame->ShowWindow(SW_HIDE);
    return RunSignUp(autoLogin);
  }

  // 1 is an account new to this computer, 0 a known one, -1 neither. OK with account mode 1 gives
  // 1, OK with mode 0 gives 0, and a guest or another mode gives -1, for which both branches below
  // are skipped.
  m_FirstLocalLogin = result != IDOK ? -1 : dlg.m_nAccountMode == 1 ? 1 : dlg.m_nAccountMode == 0 ? 0 : -1;
  DropUser();
  ownUser.uin = dlg.m_nUin;
  char tag[40];
  std::snprintf(tag, sizeof tag, "talvo(%lu)", static_cast<unsigned long>(ownUser.uin));
  SetCrashReportTag(tag);
  const std::string typed = dlg.m_strPasswordDigest.str();

  // Nothing is stored locally to compare the password with, so the typed digest is taken over as
  // it is and the sign-in starts with it.
  if (m_FirstLocalLogin == 1) {
    ownUser.passwordDigest = typed;
    m_PrevPasswordDigest = typed.c_str();
    LoginWithStatus(LOGIN_STATUS_FIRST);
    ownUser.face = 0;
    ownUser.nickname.clear();
    PostMessage(WM_IM_REFRESHOWNER, 0, 0);
    ApplyTrayAndListOptions();
  } else if (m_FirstLocalLogin == 0) {
    // An account whose files can't be read leaves the recent list, and the user is asked to type
    // number and password again.
    if (!LoadKnownAccount(dlg.m_nUin)) {
      RemoveRecentAccount(dlg.m_nUin);
      MessageBox("请重新输入用户名,密码进行登录!", "注意", MB_OK);
      return 0;
    }
    // Saved before the typed digest may replace it, so the earlier one remains known.
    m_PrevPasswordDigest = ownUser.passwordDigest.c_str();
    if (typed != ownUser.passwordDigest) {
      CLoginAgainDlg again(ownUser.uin, this);
      if (again.DoModal() != IDOK) {
        // The prompt comes back through a posted command, after this call has returned. Returning
        // 1 keeps the caller from closing the program in the meantime.
        m_bAutoLogin = 0;
        PostMessage(WM_COMMAND, ID_START_LOGIN, 0);
        return 1;
      }
      ownUser.passwordDigest = typed;
      SaveMyInfoRecord(ownUser);
    }
    BroadcastHostMessage(HOST_USER_LOADED);
    // The dialog's three boxes become option bits 9, 17 and 18.
    const DWORD mask = OF_LOGIN_INVISIBLE | OF_REMEMBER_PASSWORD | OF_AUTO_LOGIN;
    const DWORD boxes = (dlg.m_bHiddenLogin ? OF_LOGIN_INVISIBLE : 0) |
                        (dlg.m_bRememberPassword ? OF_REMEMBER_PASSWORD : 0) | (dlg.m_bAutoLogin ? OF_AUTO_LOGIN : 0);
    // Compares and replaces just the three bits under the mask, leaving the other options alone,
    // and writes the record only on a change. If remember was set and the user now ticks auto
    // log-in alone, the first is cleared and the second set.
    if ((options.flags & mask) != boxes) {
      options.flags = (options.flags & ~mask) | boxes;
      SaveOptionRecord(options);
    }
    InitUserSession();
    LoginWithStatus((options.flags & OF_LOGIN_INVISIBLE) ? STATUS_INVISIBLE : STATUS_ONLINE);
  }
  // A guest result loads nothing and connects nowhere. The connecting
  // dialog is made, not shown.
  if (!m_connectDlg.m_hWnd) m_connectDlg.Create(this);
  return 1;
}

// Fills the options, own data, contacts, layout, game rooms and font from the account's folder.
// The caller must have set ownUser.uin, which chooses that folder. False can come after part of it
// has been loaded.
bool CMainRoomEx::LoadKnownAccount(DWORD typedUin) {
  m_ContactList.GetDownloader()->SetCustomFaceDir(ownUser.uin);
  SelectAccountFolder(ownUser.uin);
  if (!LoadOptionRecord(options) || !LoadMyInfoRecord(ownUser)) return false;
  RecordList<NuqContact> loaded;
  if (!LoadContactRecords(loaded)) return false;
  // Ownership passes from the loaded records to the contacts list, whose entries are raw pointers.
  for (auto& c : loaded) contacts.push_back(c.release());
  // Without a stored layout the default folders stay.
  LoadListLayoutRecord(m_ContactList);
  // The last two folders serve as strangers and blacklist, so at least one own folder must come
  // before them. With exactly 3 these are folders 0, 1 and 2.
  if (m_ContactList.GetFolderCount() < 3) return false;
  LoadGameRoomList();
  // The stored record was read over ownUser and may hold no number; the typed one then stands in.
  // This precedes the font, whose path is built from the number.
  if (ownUser.uin == 0) ownUser.uin = typedUin;
  LoadChatFont();
  return true;
}

void CMainRoomEx::InitNewAccountDefaults() {
  InitNewAccountOptions(options, ProgramFolder());
  InitContactFolders(m_ContactList);
  // The room tab and the link's room list go together: the server's room list
  // fills both again at the sign-in, and a room the link still knew would be
  // skipped there and never shown.
  InitMiniRoomFolders(m_MiniRoomList);
  // Freed after the room tab was reset, because the tab's items point to these same objects.
  for (NuqMiniRoomInfo* room : miniRooms) delete room;
  miniRooms.clear();
  InitGameRoomFolders(m_GameList);
}

// Remembers the status wanted and starts connecting; ownUser.status isn't changed here. Setting a
// timer that already runs restarts it and adds no second one, so repeated calls do no harm.
void CMainRoomEx::LoginWithStatus(int status) {
  m_LoginStatus = status;
  SetTimer(TIMER_RESEND, RESEND_TIMER_MS, nullptr);
  SetTimer(TIMER_TRAY_ANIMATE, TRAY_ANIMATE_MS, nullptr);
  ConnectServer();
}

// ---------------------------------------------------------------- sign-up

int CMainRoomEx::RunSignUp(int fromLoginDialog) {
  // The argument is 0 from the sign-up command and also from a prompt opened by changing the user.
  // A session may then still be running and is taken offline first.
  if (fromLoginDialog == 0) {
    if (ownUser.status != STATUS_OFFLINE) {
      KillTimer(TIMER_RECONNECT);
      GoOffline();
      KillTimer(TIMER_AUTO_AWAY);
    }
    UpdateStatusUI();
    ClearSession();
    m_bAutoAwayArmed = 0;
  } else {
    DropUser();
  }
  SetTimer(TIMER_RESEND, RESEND_TIMER_MS, nullptr);
  // A local copy, written back after success, so a wizard that was given up leaves the member as
  // it was.
  int syncMode = m_ProfileSyncMode;
  const bool made = m_Openers.signUpWizard && m_Openers.signUpWizard(this, &ownUser, &options, &syncMode);
  if (!made) {
    // Back to the account prompt once this call has returned. The 1 tells the caller to go on
    // running.
    PostMessage(WM_COMMAND, ID_CHANGE_USER, 0);
    return 1;
  }
  m_ProfileSyncMode = syncMode;
  // The new account's data is here now: its log-in is not a first one.
  m_FirstLocalLogin = 0;
  AddRecentAccount(ownUser.uin);
  m_ContactList.GetDownloader()->SetCustomFaceDir(ownUser.uin);
  // Must come before the saves below, which write to the current data folder.
  const std::string folder = SelectAccountFolder(ownUser.uin);
  InitNewAccountDefaults();
  SaveOptionRecord(options);
  SaveMyInfoRecord(ownUser);
  // Mode 1 takes the collected numbers into the contact list before the layout is saved, so that
  // the saved layout includes them.
  if (m_ProfileSyncMode == 1)
    for (DWORD uin : m_PendingProfileUins) AddContactToList(uin, 0);
  SaveListLayoutRecord(m_ContactList);
  SaveMiniRoomListRecord(m_MiniRoomList);
  m_ContactList.Invalidate();
  m_MiniRoomList.Invalidate();
  m_GameList.Invalidate();
  BroadcastHostMessage(HOST_ACCOUNT_CREATED);
  initUser(folder.c_str());
  CUDPChannelManager::getInstance().SetMyUin(ownUser.uin);
  ApplyTrayAndListOptions();
  m_LoginStatus = STATUS_ONLINE;
  SetTimer(TIMER_RESEND, RESEND_TIMER_MS, nullptr);
  SetTimer(TIMER_TRAY_ANIMATE, TRAY_ANIMATE_MS, nullptr);
  ConnectServer();
  ShowConnectDialog();
  return 1;
}

// ---------------------------------------------------------------- connection

void CMainRoomEx::ConnectServer() {
  // Tries the probe first, then the configured server as a dotted address, and last a name
  // look-up. The first two connect before returning; the look-up answers later.
  const DWORD probed = DetectBestServer(DataRoot().c_str());
  if (probed == NO_SERVER) {
    GoOffline();
    UpdateStatusUI();
    return;
  }
  if (probed != 0) {
    ConnectToAddress(&probed);
    return;
  }
  if (options.serverHost.empty()) options.parseServerAddress();
  const DWORD dotted = DottedServerAddress(options.serverHost);
  if (dotted != 0) {
    ConnectToAddress(&dotted);
    return;
  }
  // Returns at once. The result arrives as WM_IM_HOSTRESOLVED in OnHostResolved, which goes on to
  // ConnectToAddress.
  m_HostLookup.Start(m_hWnd, WM_IM_HOSTRESOLVED, options.serverHost);
}

void CMainRoomEx::ConnectToAddress(const DWORD* address) {
  // A null pointer and NO_SERVER both end offline with the display updated, the same as a failed
  // probe in ConnectServer.
  if (!address || *address == NO_SERVER) {
    GoOffline();
    UpdateStatusUI();
    return;
  }
  in_addr a{};
  // The value is already in network byte order and goes in unchanged.
  a.s_addr = *address;
  const std::string dotted = plat::net::inet_ntoa(a);
  if (session) session->connect(dotted.c_str());
}

LRESULT CMainRoomEx::OnHostResolved(WPARAM, LPARAM lParam) {
  // The message's lParam must be handed to the look-up object, which gets the address out of it.
  const DWORD address = m_HostLookup.FirstAddress(lParam);
  // While the sign-up wizard is open the address is its business.
  if (auto* wizard = CRegWizardDlg::FromWindow(findWindow(WINDOW_SIGNUP, 0, 0))) {
    wizard->FinishPage().DetectServer(address);
    return 1;
  }
  ConnectToAddress(&address);
  return 1;
}

void CMainRoomEx::ShowConnectDialog() {
  // ShowLoginPrompt normally made the dialog hidden. It is made here if it wasn't, or if
  // CloseConnectDialog has destroyed it since.
  if (!m_connectDlg.m_hWnd) m_connectDlg.Create(this);
  if (m_connectDlg.m_hWnd) m_connectDlg.ShowWindow(SW_SHOW);
}

void CMainRoomEx::CloseConnectDialog() {
  if (m_connectDlg.m_hWnd) m_connectDlg.DestroyWindow();
}

// ---------------------------------------------------------------- status commands

void CMainRoomEx::OnStatusCommand(int status) {
  const DWORD s = static_cast<DWORD>(status);
  // Offline, the command starts a sign-in with this status. Otherwise it is a plain change, sent
  // to the server just when it differs from the current one.
  if (ownUser.status == STATUS_OFFLINE) {
    LoginWithStatus(status);
  } else {
    if (s != ownUser.status) {
      ownUser.status = s;
      if (session) session->changeStatus(s);
    }
    UpdateStatusUI();
  }
  // Online arms the automatic away status and invisible disarms it; other values leave it alone.
  // That is why the two away commands below clear it themselves.
  if (s == STATUS_ONLINE) m_bAutoAwayArmed = 1;
  if (s == STATUS_INVISIBLE) m_bAutoAwayArmed = 0;
}

// Away without an answer: the automatic reply is switched off first, and stored if the account's
// own folder is open.
void CMainRoomEx::OnStatusNoReply() {
  options.flags &= ~OF_AUTO_REPLY;
  if (OwnStoreOpen()) SaveOptionRecord(options);
  OnStatusCommand(STATUS_AWAY);
  m_bAutoAwayArmed = 0;
}

void CMainRoomEx::OnAutoReply(int index) {
  std::vector<std::string> replies;
  LoadAutoReplies(replies);
  // The index comes from a menu and the replies are loaded afresh, so it is checked against the
  // present count. With 3 replies, 0 to 2 are valid; another index changes neither reply nor
  // status.
  if (index >= 0 && static_cast<size_t>(index) < replies.size()) {
    options.flags |= OF_AUTO_REPLY;
    options.autoReplyText = replies[static_cast<size_t>(index)];
    if (OwnStoreOpen()) SaveOptionRecord(options);
    OnStatusCommand(STATUS_AWAY);
  }
  m_bAutoAwayArmed = 0;
}

void CMainRoomEx::OnStatusOffline() {
  if (ownUser.status != STATUS_OFFLINE) {
    // Stopped before going offline, so that a pending reconnect can't sign the user in again.
    KillTimer(TIMER_RECONNECT);
    GoOffline();
    KillTimer(TIMER_AUTO_AWAY);
  }
  UpdateStatusUI();
  ClearSession();
  m_bAutoAwayArmed = 0;
}

void CMainRoomEx::OnSignUpCommand() {
  ClearSession();
  RunSignUp(0);
}

void CMainRoomEx::OnChangeUser() {
  if (ShowLoginPrompt(0) == 0) {
    // Giving up the prompt while signed in leaves the running session as it is; when offline there
    // is nothing to return to and the program ends.
    if (ownUser.status == STATUS_OFFLINE) Shutdown();
    return;
  }
  if (CWnd* b = GetDlgItem(IDC_MAIN_ROOM_OWNER)) b->ShowWindow(SW_HIDE);
  if (CWnd* b = GetDlgItem(IDC_MAIN_SELF_SERVICE)) b->ShowWindow(SW_HIDE);
  if (CWnd* frame = AfxGetMainWnd()) frame->ShowWindow(SW_HIDE);
  ClearSession();
  m_ContactList.Invalidate();
  // What the previous user's session told about it goes.
  balance = 0;
  memberLevel = 0;
  ownOnlineSeconds = 0;
  ownUser.userByte = 0;
  m_OwnerInfoView.SetOwnerInfo(ownUser.face, ownUser.nickname.c_str(), static_cast<long>(ownUser.uin), 0, 0, 0,
                               static_cast<int>(ownUser.status), Customface(ownUser.faceFlags));
  m_OwnerInfoView.Invalidate();
}

// ---------------------------------------------------------------- chat font

void CMainRoomEx::LoadChatFont() {
  // The leading :: is needed: without it the name would find this member function instead of the
  // free one.
  if (CTalvoApp* app = GetTalvoApp()) ::LoadChatFont(ChatFontPath(DataRoot(), ownUser.uin), app->m_charFormat);
}

void CMainRoomEx::SaveChatFont() {
  CTalvoApp* app = GetTalvoApp();
  // Number 0 means no account, so there is no font file to write.
  if (app && ownUser.uin != 0) ::SaveChatFont(ChatFontPath(DataRoot(), ownUser.uin), app->m_charFormat);
}
