// The main menu, the status menu and the tray icon.
#include <cstdio>

#include "client/app/TalvoApp.h"
#include "client/core/UpdateCheck.h"
#include "client/mainwnd/MainRoomEx.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/WinApp.h"

namespace {
// The connecting animation's frame, shared by the process: 0, 1, 2, 0 ...
int g_trayFrame = 0;
}  // namespace

void CMainRoomEx::UpdateTrayIcon() {
  if (!m_hWnd) return;
  if (!m_TrayIcon.hIcon) {
    if (!m_hTrayDefault) m_hTrayDefault = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_TRAY));
    m_TrayIcon.hIcon = m_hTrayDefault;
  }
  m_TrayIcon.cbSize = sizeof(NOTIFYICONDATA);
  m_TrayIcon.hWnd = m_hWnd;
  m_TrayIcon.uID = TRAY_ICON_ID;
  m_TrayIcon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  m_TrayIcon.uCallbackMessage = WM_IM_TRAYNOTIFY;
  std::snprintf(m_TrayIcon.szTip, sizeof m_TrayIcon.szTip, "%s %lu", GetBrandCaption(),
                static_cast<unsigned long>(ownUser.uin));
  // Added when missing (also after the shell restarted), else brought up to date.
  if (!Shell_NotifyIcon(NIM_MODIFY, &m_TrayIcon)) Shell_NotifyIcon(NIM_ADD, &m_TrayIcon);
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

void CMainRoomEx::TrayAnimateTick() {
  if (m_StatusIcons[g_trayFrame]) {
    m_TrayIcon.hIcon = m_StatusIcons[g_trayFrame];
    if (m_bTrayIcon) UpdateTrayIcon();
  }
  g_trayFrame = (g_trayFrame + 1) % 3;
}

void CMainRoomEx::TrayMenuTimer() {
  KillTimer(TIMER_TRAY_MENU);
  SetForegroundWindow();
  POINT pt{};
  ::GetCursorPos(&pt);
  ShowStatusMenu(pt.x, pt.y, TPM_BOTTOMALIGN | TPM_RIGHTALIGN);
}

// ---------------------------------------------------------------- filled by the menu and tray's own work

void CMainRoomEx::ShowMainMenu() {}
void CMainRoomEx::ShowStatusMenu(int, int, UINT) {}
void CMainRoomEx::OpenNextUnread() {}
void CMainRoomEx::OpenConversation(NuqContact* contact) {
  if (!contact) return;
  m_pSelectedContact = contact;
  m_ContactMenuUin = contact->uin;
  SendMessage(WM_COMMAND, ID_OPEN_MESSAGES, 0);
}
void CMainRoomEx::ConfirmRestart() {}
void CMainRoomEx::CreateMenuWnd() {}
void CMainRoomEx::DestroyMenuWnd() { m_pMenuWnd = nullptr; }
void CMainRoomEx::UpdateMenuOwner() {}
void CMainRoomEx::TrayBlinkTick() {}
LRESULT CMainRoomEx::OnTrayNotify(WPARAM, LPARAM) { return 0; }
