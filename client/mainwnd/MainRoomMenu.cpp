// The main menu, the status menu and the tray icon.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/chatui/controls/GfxPopupMenu.h"
#include "client/core/ReplyList.h"
#include "client/core/UpdateCheck.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MenuTexts.h"
#include "client/mainwnd/MenuWnd.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/core/GbkText.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/Input.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/WinApp.h"

namespace {

// The connecting animation's frame, shared by the process: 0, 1, 2, 0 ...
int g_trayFrame = 0;
// The unread blink's phase, shared by the process; flips on every tick.
bool g_blinkPhase = false;

// The status menu's texts, by their string-table numbers.
constexpr UINT IDS_MENU_ONLINE = 411;
constexpr UINT IDS_MENU_AWAY = 408;
constexpr UINT IDS_MENU_INVISIBLE = 407;
constexpr UINT IDS_MENU_OFFLINE = 410;
constexpr UINT IDS_MENU_PERSONAL = 428;
constexpr UINT IDS_MENU_NETWORK = 558;
constexpr UINT IDS_MENU_EXIT = 421;
constexpr UINT IDS_MENU_NO_REPLY = 409;
constexpr UINT IDS_MENU_CUSTOM = 412;

// The status menu's source pictures, images 0 to 5 in this order.
constexpr UINT kStatusMenuBitmaps[] = {123, 120, 121, 122, 124, 492};
constexpr COLORREF kStatusMenuMask = 0xC0C0C0;
constexpr int kImageReplyInUse = 1;
constexpr int kImageOtherReply = 3;

void RegisterMenuStrings() {
  static bool done = false;
  if (done) return;
  done = true;
  const struct {
    UINT id;
    const char* text;
  } strings[] = {
      {IDS_MENU_ONLINE, "上线"},        {IDS_MENU_AWAY, " 离开"},     {IDS_MENU_INVISIBLE, "隐身"},
      {IDS_MENU_OFFLINE, "离线"},       {IDS_MENU_PERSONAL, "个人设定"}, {IDS_MENU_NETWORK, "用户网络选择"},
      {IDS_MENU_EXIT, "退出"},          {IDS_MENU_NO_REPLY, "无消息回复"}, {IDS_MENU_CUSTOM, "自定义"},
  };
  for (const auto& s : strings) plat::ui::RegisterString(nullptr, s.id, s.text);
}

CString MenuText(UINT id) {
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return CString(text);
}

// The full path of the running program (GBK), or "".
std::string OwnProgramPath() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  std::string gbk;
  if (!plat::Utf8ToGbk(std::string(self, static_cast<size_t>(n)), gbk)) return std::string();
  return gbk;
}

}  // namespace

// ---------------------------------------------------------------- tray icon

void CMainRoomEx::UpdateTrayIcon() {
  const DWORD status = ownUser.status;
  RecreateTrayIcon(status < 4 ? m_StatusIcons[status] : nullptr);
}

void CMainRoomEx::RecreateTrayIcon(HICON icon) {
  if (!m_hWnd) return;
  RemoveTrayIcon();
  // Never before a log-in, and only when the user wants one.
  if (ownUser.uin == 0 || !(options.flags & OF_TASKBAR_ICON)) return;
  if (icon) m_TrayIcon.hIcon = icon;
  if (!m_TrayIcon.hIcon) {
    if (!m_hTrayDefault) m_hTrayDefault = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_TRAY));
    m_TrayIcon.hIcon = m_hTrayDefault;
  }
  m_TrayIcon.cbSize = sizeof(NOTIFYICONDATA);
  m_TrayIcon.hWnd = m_hWnd;
  m_TrayIcon.uID = TRAY_ICON_ID;
  m_TrayIcon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  m_TrayIcon.uCallbackMessage = WM_IM_TRAYNOTIFY;
  const std::string tip = TrayTipText(GetBrandCaption(), static_cast<unsigned long>(ownUser.uin));
  std::snprintf(m_TrayIcon.szTip, sizeof m_TrayIcon.szTip, "%s", tip.c_str());
  m_bTrayIcon = Shell_NotifyIcon(NIM_ADD, &m_TrayIcon) != FALSE;
}

void CMainRoomEx::SetTrayIconImage(HICON icon) {
  m_TrayIcon.hIcon = icon;
  if (!m_bTrayIcon) return;
  NOTIFYICONDATA data = m_TrayIcon;
  data.uFlags = NIF_ICON;
  Shell_NotifyIcon(NIM_MODIFY, &data);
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
  SetTrayIconImage(m_StatusIcons[g_trayFrame]);
  g_trayFrame = (g_trayFrame + 1) % 3;
}

void CMainRoomEx::TrayBlinkTick() {
  g_blinkPhase = !g_blinkPhase;
  NuqMsg* first = pendingMessages.empty() ? nullptr : pendingMessages.front();
  if (!first) {
    SetTrayIconImage(nullptr);
    return;
  }
  if (first->isSystem()) {
    SetTrayIconImage(g_blinkPhase ? m_SysMsgIcon : m_BlankIcon);
    return;
  }
  NuqContact* contact = findContact(first->peer, 0xFFFFFFFF);
  if (!contact) {
    SetTrayIconImage(nullptr);
    return;
  }
  SetTrayIconImage(g_blinkPhase ? GetContactFaceIcon(contact->uin, contact->face, 0) : m_BlankIcon);
}

LRESULT CMainRoomEx::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam != TRAY_ICON_ID || ownUser.uin == 0) return 0;
  switch (lParam) {
    case WM_LBUTTONDOWN:
      // The status menu waits until a double click can no longer come.
      SetTimer(TIMER_TRAY_MENU, ::GetDoubleClickTime(), nullptr);
      break;
    case WM_RBUTTONUP:
      SetForegroundWindow();
      ShowMainMenuAtCursor();
      break;
    case WM_LBUTTONDBLCLK:
      KillTimer(TIMER_TRAY_MENU);
      OpenNextUnread();
      break;
    default:
      break;
  }
  return 1;
}

void CMainRoomEx::TrayMenuTimer() {
  KillTimer(TIMER_TRAY_MENU);
  SetForegroundWindow();
  POINT pt{};
  ::GetCursorPos(&pt);
  ShowStatusMenu(pt.x, pt.y, TPM_BOTTOMALIGN | TPM_RIGHTALIGN);
}

// ---------------------------------------------------------------- main menu

void CMainRoomEx::CreateMenuWnd() {
  if (m_pMenuWnd) return;
  m_pMenuWnd = new CMenuWnd(this);
  UpdateMenuOwner();
  ListPluginsInMenu();
}

void CMainRoomEx::ListPluginsInMenu() {
  if (m_pMenuWnd) m_pMenuWnd->SetPluginItems(m_MainMenuCaptions, m_MainMenuImages);
}

void CMainRoomEx::DestroyMenuWnd() {
  delete m_pMenuWnd;
  m_pMenuWnd = nullptr;
}

void CMainRoomEx::UpdateMenuOwner() {
  if (!m_pMenuWnd) return;
  m_pMenuWnd->SetOwnerInfo(static_cast<int>(ownUser.face), CString(ownUser.nickname), ownUser.uin,
                           Customface(ownUser.faceFlags));
}

void CMainRoomEx::ShowMainMenu() {
  if (!m_pMenuWnd || !m_pMenuWnd->m_hWnd) return;
  POINT pt{};
  ::GetCursorPos(&pt);
  CRect menu, main;
  m_pMenuWnd->GetClientRect(&menu);
  GetWindowRect(&main);
  const int w = menu.Width(), h = menu.Height();
  const int left = pt.x + w < ::GetSystemMetrics(SM_CXSCREEN) ? main.left - 3 : pt.x - w;
  PopUpMenuWnd(left, pt.y - h);
}

void CMainRoomEx::ShowMainMenuAtCursor() {
  if (!m_pMenuWnd || !m_pMenuWnd->m_hWnd) return;
  POINT pt{};
  ::GetCursorPos(&pt);
  CRect menu;
  m_pMenuWnd->GetClientRect(&menu);
  const int w = menu.Width(), h = menu.Height();
  const int left = pt.x + w >= ::GetSystemMetrics(SM_CXSCREEN) ? pt.x - w : pt.x;
  PopUpMenuWnd(left, pt.y - h);
}

void CMainRoomEx::PopUpMenuWnd(int left, int top) {
  m_pMenuWnd->SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_pMenuWnd->ShowWindow(SW_SHOW);
  m_pMenuWnd->SetForegroundWindow();
  m_pMenuWnd->SetFocus();
}

// ---------------------------------------------------------------- status menu

void CMainRoomEx::ShowStatusMenu(int x, int y, UINT align) {
  RegisterMenuStrings();
  CImageList images;
  images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 6, 0);
  for (UINT id : kStatusMenuBitmaps) {
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(id)) bitmap.CreateBitmap(16, 16, 1, 32, nullptr);
    images.Add(&bitmap, kStatusMenuMask);
  }

  CGfxPopupMenu away;
  away.CreatePopupMenu();
  away.SetImageList(&images);
  std::vector<std::string> replies;
  LoadAutoReplies(replies);
  const bool replying = (options.flags & OF_AUTO_REPLY) != 0;
  for (size_t i = 0; i < replies.size(); ++i) {
    const int image = replying && replies[i] == options.autoReplyText ? kImageReplyInUse : kImageOtherReply;
    away.AppendIconItem(ID_AUTO_REPLY_FIRST + static_cast<UINT>(i), AwayMenuCaption(replies[i]).c_str(), image);
  }
  away.AppendIconItem(ID_STATUS_NO_REPLY, MenuText(IDS_MENU_NO_REPLY), replying ? kImageOtherReply : kImageReplyInUse);
  away.AppendIconItem(ID_AWAY_CUSTOM, MenuText(IDS_MENU_CUSTOM), -1);

  CGfxPopupMenu menu;
  menu.CreatePopupMenu();
  menu.SetImageList(&images);
  menu.AppendIconItem(ID_STATUS_ONLINE, MenuText(IDS_MENU_ONLINE), -1);
  // The main pop-up owns the sub-menu's handle from here on; `away` keeps
  // its lines' records and pictures until after the main pop-up has gone.
  menu.AppendPopup(away.GetSafeHmenu(), MenuText(IDS_MENU_AWAY), -1);
  if (menu.GetMenuItemCount() == 2) away.Detach();
  menu.AppendIconItem(ID_STATUS_INVISIBLE, MenuText(IDS_MENU_INVISIBLE), -1);
  menu.AppendIconItem(ID_STATUS_OFFLINE, MenuText(IDS_MENU_OFFLINE), -1);
  menu.AppendIconItem(ID_PERSONAL_SETTINGS, MenuText(IDS_MENU_PERSONAL), -1);
  menu.AppendIconItem(ID_NETWORK_LINE, MenuText(IDS_MENU_NETWORK), -1);
  menu.AppendIconItem(ID_APP_EXIT, MenuText(IDS_MENU_EXIT), -1);

  // The sub-menu's owner-drawn lines are drawn by the sub-menu itself.
  CGfxPopupMenu* outer = m_pActiveMenu;
  m_pActiveMenu = &menu;
  m_pActiveSubMenu = &away;
  const HWND self = m_hWnd;
  menu.TrackPopupMenu(align | TPM_RIGHTBUTTON, x, y, this);
  if (!::IsWindow(self)) return;  // the window went while its menu ran
  m_pActiveMenu = outer;
  m_pActiveSubMenu = nullptr;
}

// ---------------------------------------------------------------- unread messages

void CMainRoomEx::OpenNextUnread() {
  if (pendingMessages.empty()) {
    ShowMainWindow();
    return;
  }
  // A conversation already opened puts its message back at the front; the
  // system messages behind it come first all the same.
  if (getPendingMessage(0)) {
    OpenNextSystemMessage();
    return;
  }
  NuqMsg* first = pendingMessages.front();
  if (NuqContact* contact = first ? findContact(first->peer, 0xFFFFFFFF) : nullptr) OpenConversation(contact);
}

void CMainRoomEx::OpenConversation(NuqContact* contact) {
  if (!contact) return;
  const int c = m_ContactList.GetSelFolder();
  const int n = m_ContactList.GetFolderCount();
  NuqMsg* taken = getPendingMessage(contact->uin);
  if (taken) pendingMessages.remove(taken);
  if (taken && taken->type == 6) {
    // Not a conversation: it leaves the queue and nothing opens. (Outside
    // the friend folders it is freed as well rather than left to leak.)
    delete taken;
    (void)c;
    if (pendingMessages.empty()) {
      if (m_hWnd) KillTimer(TIMER_TRAY_BLINK);
      UpdateStatusUI();
    }
    return;
  }
  m_pSelectedContact = contact;
  m_ContactMenuUin = contact->uin;
  if (c < n - 1) {
    if (taken) pendingMessages.push_front(taken);
    SendMessage(WM_COMMAND, ID_OPEN_MESSAGES, 0);
    return;
  }
  if (taken) pendingMessages.push_front(taken);
  if (m_Openers.viewPerson) m_Openers.viewPerson(contact->uin, this);
}

// ---------------------------------------------------------------- restart

void CMainRoomEx::ConfirmRestart() {
  if (m_pExitConfirmDlg) return;
  char text[128];
  std::snprintf(text, sizeof text, "您确定先退出%s程序吗?", GetBrandCaption());
  CIMMsgDlg box("提示", text, MB_YESNO, this);
  m_pExitConfirmDlg = &box;
  const INT_PTR answer = box.DoModal();
  m_pExitConfirmDlg = nullptr;
  if (answer != IDOK && answer != IDYES) return;
  const std::string self = OwnProgramPath();
  Shutdown();
  if (!self.empty()) ::ShellExecute(nullptr, "open", self.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CMainRoomEx::CloseExitConfirmation() {
  if (m_pExitConfirmDlg && m_pExitConfirmDlg->m_hWnd) m_pExitConfirmDlg->SendMessage(WM_CLOSE, 0, 0);
}

CGfxPopupMenu* CMainRoomEx::MenuOfItem(ULONG_PTR itemData) {
  if (m_pActiveSubMenu) {
    for (const GfxMenuItemData* record : m_pActiveSubMenu->Records())
      if (reinterpret_cast<ULONG_PTR>(record) == itemData) return m_pActiveSubMenu;
  }
  return m_pActiveMenu;
}
