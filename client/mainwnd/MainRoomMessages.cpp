// The main window's message map, timers and commands. Entries whose work
// belongs to another area call into that area's file (see MainRoomEx.h).
#include <cstdio>
#include <cstring>

#include "client/app/TalvoApp.h"
#include "client/chatui/ImTipWnd.h"
#include "client/chatui/controls/GfxPopupMenu.h"
#include "client/core/UpdateCheck.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomEx.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/ui/Input.h"
#include "platform/ui/LastInput.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WinApp.h"

namespace {

// The tool-tip's request for a tool's text.
constexpr UINT kToolTipNeedText = static_cast<UINT>(-520);

}  // namespace

// The text request of the window's tool-tip: the text goes into szText.
struct MainToolTipText {
  NMHDR hdr;
  char* lpszText;
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
};

void CMainRoomEx::RegisterMessageMap() {
  // The client's own messages.
  OnMessage(WM_IM_HOSTRESOLVED, &CMainRoomEx::OnHostResolved);
  OnMessage(WM_IM_TRAYNOTIFY, &CMainRoomEx::OnTrayNotify);
  OnMessage(WM_IM_ROOMXML, &CMainRoomEx::OnRoomXml);
  OnMessage(WM_IM_CONFINVITE, &CMainRoomEx::OnConfInvite);
  OnMessage(WM_IM_ROOMLOGON, &CMainRoomEx::OnRoomLogon);
  OnMessage(WM_IM_ROOMLOGONFAIL, &CMainRoomEx::OnRoomLogonFail);
  OnMessage(WM_IM_ROOMRELAY, &CMainRoomEx::OnRoomRelay);
  OnMessage(WM_IM_ROOMCLOSED, &CMainRoomEx::OnRoomClosed);
  OnMessage(WM_IM_ENTERRESULT, &CMainRoomEx::OnEnterResult);
  OnMessage(WM_IM_KICKOUTNOTI, &CMainRoomEx::OnKickOutNotice);
  OnMessage(WM_IM_REFRESHOWNER, &CMainRoomEx::OnRefreshOwner);
  OnMessage(WM_FACE_DOWNLOADED, &CMainRoomEx::OnFaceDownloaded);
  OnMessage(WM_IM_CHATAUDIO, &CMainRoomEx::OnChatAudio);
  OnMessage(WM_IM_CHATVIDEO, &CMainRoomEx::OnChatVideo);
  OnMessage(WM_IM_CHATMEDIA, &CMainRoomEx::OnChatMedia);
  OnMessage(WM_IM_OPENROOMWINDOW, &CMainRoomEx::OnOpenRoomWindow);
  OnMessage(WM_IM_SHOWCONTACTINFO, [this](WPARAM w, LPARAM) -> LRESULT {
    if (m_Openers.viewPerson) m_Openers.viewPerson(static_cast<DWORD>(w), this);
    return 0;
  });
  OnMessage(WM_IM_OPENCHAT, [this](WPARAM w, LPARAM) -> LRESULT {
    OpenChatWindowNow(static_cast<DWORD>(w));
    return 0;
  });
  OnMessage(WM_IM_UPLOADRESULT, &CMainRoomEx::OnUploadResult);
  OnMessage(WM_IM_PACKETQUEUED, &CMainRoomEx::OnPacketQueued);
  OnMessage(WM_IM_CHATPACKET, &CMainRoomEx::OnChatPacket);
  OnMessage(WM_IM_DETECTROOMSERVER, &CMainRoomEx::OnDetectRoomServer);
  OnMessage(WM_IM_ENTERROOM, &CMainRoomEx::OnEnterRoomLater);
  OnMessage(WM_IM_VIEWCONTACT, [this](WPARAM w, LPARAM) -> LRESULT {
    ShowContactInfo(static_cast<DWORD>(w));
    return 0;
  });
  OnMessage(WM_IM_MENUCOMMAND, [this](WPARAM, LPARAM) -> LRESULT {
    OpenPersonalSettings();
    return 0;
  });
  OnMessage(COwnerInfoView::WM_OWNER_FACE_CLICK, [this](WPARAM, LPARAM) -> LRESULT {
    OpenPersonalSettings();
    return 0;
  });
  OnMessage(WM_IM_GAMEINVITE, &CMainRoomEx::OnGameInvite);
  OnMessage(WM_IM_STARTPLUGIN, &CMainRoomEx::OnStartPlugin);
  for (UINT value : {4440u, 4441u, 4443u, 4444u, 4445u, 4446u, 4447u, 4448u, 4449u, 4450u, 4451u, 4455u}) {
    OnMessage(value, &CMainRoomEx::OnMainMenu);
  }

  // Platform messages (WM_TIMER, WM_PAINT, WM_ERASEBKGND and WM_DESTROY reach
  // their virtuals; WM_SHOWWINDOW keeps its default).
  OnMessage(WM_COPYDATA, &CMainRoomEx::OnCopyData);
  // The lines of the lists' pop-up menus are drawn by the menu.
  OnMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM l) -> LRESULT {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
    if (!mis || mis->CtlType != ODT_MENU || !m_pActiveMenu) return Default();
    MenuOfItem(mis->itemData)->MeasureItem(mis);
    return TRUE;
  });
  OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) -> LRESULT {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    if (!dis || dis->CtlType != ODT_MENU || !m_pActiveMenu) return Default();
    MenuOfItem(dis->itemData)->DrawItem(dis);
    return TRUE;
  });
  OnMessage(WM_HOTKEY, &CMainRoomEx::OnHotKeyMessage);
  OnNotify(static_cast<UINT>(MAIN_TOOLTIP_TOOL), kToolTipNeedText, &CMainRoomEx::OnToolTipNeedText);

  // Commands.
  OnCommand(ID_START_LOGIN, &CMainRoomEx::OnStartLogin);
  OnCommand(ID_OPEN_MESSAGES, &CMainRoomEx::OpenSelectedMessages);
  OnCommand(ID_VIEW_PROFILE, [this]() {
    if (m_pSelectedContact && m_Openers.viewPerson) m_Openers.viewPerson(m_pSelectedContact->uin, this);
  });
  OnCommand(ID_ADD_FRIEND, [this]() {
    if (!m_pSelectedContact) return;
    m_pSelectedContact->listKind = CONTACT_FRIEND;
    if (m_Openers.addFriend) m_Openers.addFriend(m_pSelectedContact, this);
  });
  OnCommand(ID_SMALL_ICONS, [this]() { SetLargeIcons(false); });
  OnCommand(ID_LARGE_ICONS, [this]() { SetLargeIcons(true); });
  OnCommand(ID_ADD_FOLDER, [this]() {
    if (!m_ContactList.m_hWnd || FolderKind(m_ContactList.GetSelFolder()) != 0) return;
    m_ContactList.InsertFolderAfterSelected();
    SaveContactLayout();
  });
  OnCommand(ID_LIST_RENAME, [this]() {
    if (m_ContactList.m_hWnd) m_ContactList.StartEdit();
  });
  OnCommand(ID_LIST_DELETE, &CMainRoomEx::DeleteSelection);
  OnCommand(ID_LIST_ONLINE_ONLY, [this]() {
    const bool onlineOnly = !m_ContactList.m_bOnlineOnly;
    m_ContactList.SetOnlineOnly(onlineOnly);
    if (onlineOnly) {
      options.flags |= OF_ONLINE_ONLY;
    } else {
      options.flags &= ~OF_ONLINE_ONLY;
    }
    SaveOptionRecord(options);
  });
  OnCommand(ID_ROOM_ENTER, [this]() {
    const int hot = m_MiniRoomList.GetHotCode();
    if (OutBarCtrl::KindOf(hot) != OutBarCtrl::kItem) return;
    auto* room = static_cast<NuqMiniRoomInfo*>(
        m_MiniRoomList.GetItemData(m_MiniRoomList.GetSelFolder(), OutBarCtrl::IndexOf(hot)));
    if (!room) return;
    if (room->roomType == 2) {
      EnterBigRoom(room->id, 2);
    } else {
      JoinVideoRoom(room->id);
    }
  });
  OnCommand(ID_ROOM_DELETE, [this]() {
    const int hot = m_MiniRoomList.GetHotCode();
    if (OutBarCtrl::KindOf(hot) != OutBarCtrl::kItem) return;
    const int folder = m_MiniRoomList.GetSelFolder();
    const int index = OutBarCtrl::IndexOf(hot);
    auto* room = static_cast<NuqMiniRoomInfo*>(m_MiniRoomList.GetItemData(folder, index));
    if (!room) return;
    if (session) session->removeFavoriteRoom(room->id);
    m_MiniRoomList.RemoveItem(folder, index);
    miniRooms.remove(room);
    delete room;
  });
  OnCommand(ID_GAME_ENTER, [this]() {
    // The selected game room is looked up; entering goes through the lobby.
    const int hot = m_GameList.GetHotCode();
    if (OutBarCtrl::KindOf(hot) != OutBarCtrl::kItem) return;
    m_GameList.GetItemData(m_GameList.GetSelFolder(), OutBarCtrl::IndexOf(hot));
  });
  OnCommand(ID_GAME_DELETE, [this]() {
    const int hot = m_GameList.GetHotCode();
    if (OutBarCtrl::KindOf(hot) != OutBarCtrl::kItem) return;
    const int folder = m_GameList.GetSelFolder();
    const int index = OutBarCtrl::IndexOf(hot);
    auto* game = static_cast<NuqGameRoomInfo*>(m_GameList.GetItemData(folder, index));
    if (!game || static_cast<int>(game->id) <= 0) return;
    const DWORD id = game->id;
    m_GameList.RemoveItem(folder, index);
    gameRooms.remove(game);
    delete game;
    DeleteGameRoomRecord(id);
  });
  OnCommand(ID_PERSONAL_SETTINGS, &CMainRoomEx::OpenPersonalSettings);
  OnCommand(ID_SYSTEM_SETTINGS, [this]() { ShowSettingsDialog(0); });
  OnCommand(ID_AWAY_CUSTOM, [this]() { ShowSettingsDialog(1); });
  OnCommand(ID_NETWORK_LINE, [this]() {
    // The link keeps no line choice of its own yet: the first line.
    if (m_Openers.lineSelection) m_Openers.lineSelection(0);
  });
  OnCommand(ID_STATUS_ONLINE, [this]() { OnStatusCommand(0); });
  OnCommand(ID_STATUS_INVISIBLE, [this]() { OnStatusCommand(3); });
  OnCommand(ID_STATUS_OFFLINE, &CMainRoomEx::OnStatusOffline);
  OnCommand(ID_STATUS_NO_REPLY, &CMainRoomEx::OnStatusNoReply);
  for (UINT id = ID_AUTO_REPLY_FIRST; id <= ID_AUTO_REPLY_LAST; ++id) {
    OnCommand(id, [this, id]() { OnAutoReply(static_cast<int>(id - ID_AUTO_REPLY_FIRST)); });
  }
  OnCommand(IDC_MAIN_STATUS, [this]() {
    POINT pt{};
    ::GetCursorPos(&pt);
    ShowStatusMenu(pt.x, pt.y, TPM_BOTTOMALIGN);
  });
  OnCommand(ID_SIGN_UP, &CMainRoomEx::OnSignUpCommand);
  OnCommand(ID_CHANGE_USER, &CMainRoomEx::OnChangeUser);
  OnCommand(ID_UPDATE, [this]() { CheckForUpdate(1); });
  OnCommand(ID_AV_WIZARD, [this]() {
    CTalvoApp* app = GetTalvoApp();
    const std::string program = (app ? app->m_strPath : std::string()) + "\\Calibro.exe";
    ::ShellExecute(m_hWnd, "open", program.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  });
  OnCommand(ID_ABOUT, []() {});
  OnCommand(ID_PLUGIN_INFO, &CMainRoomEx::OnPluginInfo);
  OnCommand(ID_APP_EXIT, &CMainRoomEx::Shutdown);
  // Help has no pages in this client: the dialog library's default does nothing.
  OnCommand(ID_HELP, []() {});
  OnCommand(ID_DEFAULT_HELP, []() {});
  OnCommand(IDC_MAIN_MENU, &CMainRoomEx::ShowMainMenu);
  OnCommand(IDC_MAIN_FIND, &CMainRoomEx::OnFindFriends);
  OnCommand(IDC_MAIN_TAB_CONTACTS, [this]() { SelectTab(1); });
  OnCommand(IDC_MAIN_TAB_ROOMS, [this]() { SelectTab(2); });
  OnCommand(IDC_MAIN_TAB_GAMES, [this]() { SelectTab(3); });
  OnCommand(IDC_MAIN_GAME_LOBBY, [this]() { StartGameHall(1); });
  OnCommand(IDC_MAIN_ROOM_LOBBY, [this]() { StartGameHall(0); });
  OnCommand(IDC_MAIN_SELF_SERVICE, [this]() { OpenUserWebPage(0); });
  OnCommand(IDC_MAIN_ROOM_OWNER, [this]() { OpenUserWebPage(1); });
}

BOOL CMainRoomEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= ID_PLUGIN_FIRST && id <= ID_PLUGIN_LAST && HIWORD(wParam) == 0) {
    OnPluginCommand(id);
    return TRUE;
  }
  return CBaseRoom::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- messages

LRESULT CMainRoomEx::OnPacketQueued(WPARAM, LPARAM) {
  if (theLink) theLink->processNextPacket();
  // Every protocol event may change what the channel library's threads ask.
  RefreshSessionSnapshot();
  return 0;
}

LRESULT CMainRoomEx::OnChatPacket(WPARAM wParam, LPARAM lParam) {
  ConnectionManager* rooms = ConnectionManager::Instance();
  ChatConnection* connection = rooms ? rooms->GetConnetion(static_cast<DWORD>(wParam)) : nullptr;
  if (connection) connection->ProcessPacket(lParam);
  return 0;
}

LRESULT CMainRoomEx::OnRefreshOwner(WPARAM, LPARAM lParam) {
  CTalvoApp* app = GetTalvoApp();
  if (lParam == 1 && app && app->GetLoginMode() == 1) {
    // The guest edited the profile: no more reminders.
    if (m_EditProfileButton.m_hWnd) m_EditProfileButton.ShowWindow(SW_HIDE);
    app->SetLoginMode(0);
    KillTimer(TIMER_TIP);
  }
  if (m_OwnerInfoView.m_hWnd) {
    m_OwnerInfoView.SetOwnerInfo(ownUser.face, ownUser.nickname.c_str(), static_cast<long>(ownUser.uin), balance,
                                 static_cast<long>(ownOnlineSeconds), memberLevel, static_cast<int>(ownUser.status),
                                 Customface(ownUser.faceFlags));
    m_OwnerInfoView.Invalidate();
  }
  if (m_pMenuWnd) UpdateMenuOwner();
  return 0;
}

LRESULT CMainRoomEx::OnFaceDownloaded(WPARAM wParam, LPARAM lParam) {
  const auto uin = static_cast<DWORD>(wParam);
  if (uin != ownUser.uin) {
    return m_ContactList.GetSafeHwnd() ? m_ContactList.SendMessage(WM_FACE_DOWNLOADED, wParam, lParam) : 0;
  }
  if (lParam != 1) return 0;
  CIMLogoRes::ForgetMyCustomImage();
  return OnRefreshOwner(0, 0);
}

LRESULT CMainRoomEx::OnCopyData(WPARAM, LPARAM lParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!data || !data->lpData || data->cbData == 0) return 0;
  // The receiver of 3024 frees the copy.
  char* copy = new char[data->cbData + 1];
  std::memcpy(copy, data->lpData, data->cbData);
  copy[data->cbData] = '\0';
  if (!PostMessage(WM_IM_GAMEINVITE, 0, reinterpret_cast<LPARAM>(copy))) delete[] copy;
  return 0;
}

LRESULT CMainRoomEx::OnHotKeyMessage(WPARAM wParam, LPARAM) {
  if (static_cast<int>(wParam) == HOTKEY_OPEN_UNREAD) OpenNextUnread();
  return 1;
}

void CMainRoomEx::OnToolTipNeedText(NMHDR* hdr, LRESULT*) {
  auto* request = reinterpret_cast<MainToolTipText*>(hdr);
  if (!request) return;
  const CString text = ToolTipText();
  std::snprintf(request->szText, sizeof request->szText, "%s", text.str().c_str());
  request->lpszText = request->szText;
}

LRESULT CMainRoomEx::OnMainMenu(WPARAM wParam, LPARAM) {
  switch (wParam) {
    case WM_IM_MAINMENU_HOMEPAGE:
      OpenURL(HomePageAddress().c_str());
      break;
    case WM_IM_MAINMENU_SERVICE:
      OpenUserWebPage(0);
      break;
    case WM_IM_MAINMENU_EXIT:
      if (m_pExitConfirmDlg) {
        CloseExitConfirmation();
        m_pExitConfirmDlg = nullptr;
      }
      Shutdown();
      break;
    case WM_IM_MAINMENU_RESTART:
      ConfirmRestart();
      break;
    case WM_IM_MAINMENU_PERSONAL:
      OpenPersonalSettings();
      break;
    case WM_IM_MAINMENU_SYSTEM:
      ShowSettingsDialog(0);
      break;
    case WM_IM_MAINMENU_UPDATE:
      CheckForUpdate(1);
      break;
    case WM_IM_MAINMENU_AVWIZARD:
      SendMessage(WM_COMMAND, ID_AV_WIZARD, 0);
      break;
    case WM_IM_MAINMENU_SYSMSG:
      if (NuqWindow* open = findWindow(8, 0, 0)) {
        if (auto* wnd = dynamic_cast<CWnd*>(open)) wnd->SetForegroundWindow();
      } else if (m_Openers.systemHistory) {
        m_Openers.systemHistory(this);
      }
      break;
    default:  // 4440, 4444, 4450 and anything else
      break;
  }
  return 0;
}

LRESULT CMainRoomEx::OnEnterRoomLater(WPARAM wParam, LPARAM lParam) {
  if (lParam == 2 && wParam != 0) EnterBigRoom(static_cast<DWORD>(wParam), 2);
  return 0;
}

void CMainRoomEx::OnFindFriends() {
  if (ownUser.status == STATUS_OFFLINE) {
    MessageBox("无法查找用户，您没有登录到服务器", GetBrandCaption(), MB_OK);
    return;
  }
  if (findWindow(4, 0, 0)) return;
  if (m_Openers.searchWizard) m_Openers.searchWizard(1, this);
}

// ---------------------------------------------------------------- timers

UINT_PTR CMainRoomEx::RoomReconnectTimer(DWORD roomId) {
  // In 64 bits: no room id wraps onto the window's own timer ids.
  return TIMER_ROOM_RECONNECT_BASE + static_cast<UINT_PTR>(roomId);
}

void CMainRoomEx::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent > TIMER_ROOM_RECONNECT_BASE && nIDEvent - TIMER_ROOM_RECONNECT_BASE <= 0xFFFFFFFFull) {
    KillTimer(nIDEvent);
    OpenRoomConnection(static_cast<DWORD>(nIDEvent - TIMER_ROOM_RECONNECT_BASE), 0);
    return;
  }
  switch (nIDEvent) {
    case TIMER_ONESHOT_50:
    case TIMER_ONESHOT_1012:
      KillTimer(nIDEvent);
      return;
    case TIMER_RESEND:
      if (UdpSession* s = GetUdpSession()) s->checkSendQueue();
      return;
    case TIMER_KEEPALIVE:
      if (UdpSession* s = GetUdpSession()) s->sendKeepAlive();
      return;
    case TIMER_TRAY_ANIMATE:
      TrayAnimateTick();
      return;
    case TIMER_TRAY_BLINK:
      TrayBlinkTick();
      return;
    case TIMER_TRAY_MENU:
      TrayMenuTimer();
      return;
    case 1006:
    case 1007:
      return;
    case TIMER_RECONNECT:
      // Only while offline; the timer keeps running until a login succeeds.
      if (ownUser.status == STATUS_OFFLINE) {
        SetTimer(TIMER_RESEND, RESEND_TIMER_MS, nullptr);
        ConnectServer();
      }
      return;
    case TIMER_UPDATE_CHECK:
      KillTimer(TIMER_UPDATE_CHECK);
      CheckForUpdate(0);
      return;
    case TIMER_TIP: {
      char text[256];
      std::snprintf(text, sizeof text, "由于您采取的游客方式登录的%s,请注意修改游客资料、密码", GetBrandCaption());
      // The tip deletes itself when its window is gone.
      new CImTipWnd(this, 20, 1, text, "", "", false);
      return;
    }
    case TIMER_AUTO_AWAY:
      AutoAwayTick();
      return;
    case TIMER_INVITE_GATE:
      m_bInviteAllowed = 1;
      KillTimer(TIMER_INVITE_GATE);
      return;
    default:
      CBaseRoom::OnTimer(nIDEvent);
  }
}

void CMainRoomEx::CheckForUpdate(int visible) {
  if (CTalvoApp* app = GetTalvoApp()) app->m_update.CheckForUpdate(visible != 0);
}

// ---------------------------------------------------------------- automatic away

void CMainRoomEx::AutoAwayTick() {
  if (m_bAutoAwayArmed != 1 || !(options.flags & OF_IDLE_STATUS)) return;
  LASTINPUTINFO last{};
  last.cbSize = sizeof last;
  if (!::GetLastInputInfo(&last)) return;
  const DWORD idle = ::GetTickCount() - last.dwTime;
  if (static_cast<unsigned long long>(idle) <= static_cast<unsigned long long>(options.idleMinutes) * 60000ull) {
    if ((options.flags & OF_CANCEL_AWAY_ON_INPUT) && ownUser.status == STATUS_AWAY) {
      ownUser.status = STATUS_ONLINE;
      if (UdpSession* s = GetUdpSession()) s->changeStatus(STATUS_ONLINE);
      UpdateStatusUI();
    }
    return;
  }
  if (ownUser.status == options.idleStatus) return;
  switch (options.idleStatus) {
    case 1:
      OnStatusOffline();
      break;
    case 2:
      OnStatusCommand(2);
      break;
    case 3:
      OnStatusCommand(3);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- commands on the lists

NuqContact* CMainRoomEx::HotContact(int* folder, int* index) {
  if (!m_ContactList.m_hWnd) return nullptr;
  const int hot = m_ContactList.GetHotCode();
  if (OutBarCtrl::KindOf(hot) != OutBarCtrl::kItem) return nullptr;
  const int f = m_ContactList.GetSelFolder();
  const int i = OutBarCtrl::IndexOf(hot);
  auto* contact = static_cast<NuqContact*>(m_ContactList.GetItemData(f, i));
  if (contact) {
    if (folder) *folder = f;
    if (index) *index = i;
  }
  return contact;
}

int CMainRoomEx::FolderKind(int folder) {
  const int count = m_ContactList.GetFolderCount();
  if (folder == count - 1) return 2;
  if (folder == count - 2) return 1;
  return 0;
}

void CMainRoomEx::SaveContactLayout() { SaveListLayoutRecord(m_ContactList); }

void CMainRoomEx::DeleteSelection() {
  if (!m_ContactList.m_hWnd) return;
  const int hot = m_ContactList.GetHotCode();
  if (OutBarCtrl::KindOf(hot) == OutBarCtrl::kFolder) {
    const int folder = OutBarCtrl::IndexOf(hot);
    if (m_ContactList.GetFolderItemCount(folder) > 0) {
      MessageBox("在删除好友之前请先清空里面的好友", "提示", MB_OK);
      return;
    }
    m_ContactList.RemoveFolder(folder);
    SaveContactLayout();
    return;
  }
  int folder = 0;
  int index = 0;
  NuqContact* contact = HotContact(&folder, &index);
  if (!contact) return;
  if (FolderKind(folder) == 0) {
    ConfirmRemoveFriend(contact, -1);
    return;
  }
  const DWORD uin = contact->uin;
  // Its windows go first: a message window must not keep the contact.
  destroyWindowsOfUser(uin);
  if (m_pSelectedContact == contact) m_pSelectedContact = nullptr;
  m_ContactList.RemoveItem(folder, index);
  contacts.remove(contact);
  DeleteContactRecord(uin);
  SaveContactLayout();
  delete contact;
}

void CMainRoomEx::SetLargeIcons(bool large) {
  m_ContactList.m_bLargeIcon = large ? 1 : 0;
  if (m_ContactList.m_hWnd) m_ContactList.InvalidateItems();
  SaveContactLayout();
  BroadcastHostMessage(large ? HOSTMSG_LARGE_ICONS : HOSTMSG_SMALL_ICONS);
}

void CMainRoomEx::OpenPersonalSettings() {
  CTalvoApp* app = GetTalvoApp();
  if (app && app->GetLoginMode() == 1) return;
  if (findWindow(3, 0, 0)) return;
  if (ownUser.status != STATUS_ONLINE && ownUser.status != STATUS_INVISIBLE) return;
  if (m_Openers.personalSettings) m_Openers.personalSettings(this);
  SaveOptionRecord(options);
  if (app) app->m_sysConfig.SaveSysConfig();
}

void CMainRoomEx::OpenSelectedMessages() {
  NuqContact* contact = m_pSelectedContact;
  if (!contact) return;
  const DWORD uin = contact->uin;
  NuqMsg* first = getPendingMessage(uin);
  if (first) pendingMessages.remove(first);
  if (m_ContactList.m_hWnd) m_ContactList.FlashContact(uin, false);
  NuqWindow* window = findWindow(0, uin, 0);
  if (!window && m_Openers.messageWindow) window = m_Openers.messageWindow(contact, first ? 0 : 1, this);
  if (window && m_Openers.showMessageWindow) m_Openers.showMessageWindow(window);
  // The first message and every further one of the contact, one by one.
  NuqMsg* msg = first;
  while (msg) {
    if (window && m_Openers.deliverMessage) m_Openers.deliverMessage(window, msg);
    delete msg;
    msg = getPendingMessage(uin);
    if (msg) pendingMessages.remove(msg);
  }
  if (m_ContactList.m_hWnd) m_ContactList.FlashContact(uin, false);
  if (pendingMessages.empty()) {
    if (m_hWnd) KillTimer(TIMER_TRAY_BLINK);
    UpdateStatusUI();
  }
}
