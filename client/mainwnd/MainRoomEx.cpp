// The main window as an object and a window: construction, set-up, layout,
// painting, the session's start and end, destruction.
#include "client/mainwnd/MainRoomEx.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "client/app/TalvoApp.h"
#include "client/core/FileVersion.h"
#include "client/core/UpdateCheck.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "client/mainwnd/HostEmotionSource.h"
#include "client/mainwnd/TalvoResources.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/sys/Path.h"
#include "platform/ui/AnimatedRects.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"

// Builds, lays out, paints and tears down the client's main window, which is at once a dialog and
// the link object the network session reports to. The constructor prepares whatever needs no
// window handle; OnInitDialog then skins the controls, creates the three lists, loads the plug-ins
// and runs the first layout through OnSizeChanged and RecalcLayout. InitUserSession ties the
// object to the folder of the logged-in user, so ownUser.uin has to be set before it runs.
// Shutdown ends that session by way of ClearSession and GoOffline and leaves the closing to the
// frame. Room records, held room calls and the invitation map are shared with the callbacks in
// MainRoomEvents.cpp.
CMainRoomEx* g_pMainRoom = nullptr;

namespace {

// A free function because its result is an argument to the NuqLink base, at a time when no member
// of the window exists yet. Without an application object the link gets an empty root.
std::string DataRoot() {
  CTalvoApp* app = GetTalvoApp();
  return app ? app->m_strDataRoot : std::string();
}

// The status icons' pictures by own status 0..3 (online, offline, away, invisible).
constexpr UINT kStatusBitmaps[4] = {IDB_STATUS_ONLINE, IDB_STATUS_OFFLINE, IDB_STATUS_AWAY, IDB_STATUS_INVISIBLE};
// Pixels of this grey become the transparent part of the status icons when the bitmap is added to
// a masked image list.
constexpr COLORREF kStatusKey = RGB(0xC0, 0xC0, 0xC0);
// Height of the strip at the bottom of the window.
constexpr int kBottomStrip = 61;

// Returns a reference into the shared image table, not a copy, so index must be one of the
// CAFCMainRoomResource constants.
CIMImage& MainRoomImage(int index) { return CIMImageLink::m_MainRoomResource.m_Image[index]; }
// The list frame, the bottom strip and the own-user bar of the skin.
CIMImage& ListFrameImage() { return MainRoomImage(CAFCMainRoomResource::IMG_ROOM_FRAME); }
CIMImage& BottomStripImage() { return MainRoomImage(CAFCMainRoomResource::IMG_PLACE_VIEW_BOTTOM); }
CIMImage& OwnerImage() { return MainRoomImage(CAFCMainRoomResource::IMG_PLACE_OWNER_BAR); }

}  // namespace

CMainRoomEx::CMainRoomEx() : CBaseRoom(IDD_MAINROOM), NuqLink(DataRoot()) {
  // Queued packets reach this window as posted messages.
  NuqLink::SetWindowPoster(&::PostMessage);
  m_ContactMenuImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 8);
  m_TrayIcon = NOTIFYICONDATA{};
  // The structure is zeroed first and then told its own size, which the shell reads to know the
  // layout it is given.
  m_TrayIcon.cbSize = sizeof(NOTIFYICONDATA);

  g_pMainRoom = this;
  m_bAutoLogin = 1;
  // Tabs are numbered as in SelectTab: 1 contacts, 2 rooms, 3 games.
  m_CurrentTab = 1;
  m_ProfileSyncMode = -1;
  m_FirstLocalLogin = -1;
  m_bAutoAwayArmed = 1;
  m_bInviteAllowed = 1;
  // Comes ahead of the LoadIcon and LoadBitmap calls below, which look pictures up by resource ID.
  RegisterTalvoResources();
  const HINSTANCE module = AfxGetInstanceHandle();
  m_BlankIcon = LoadIcon(module, MAKEINTRESOURCE(IDI_BLANK));
  m_SysMsgIcon = LoadIcon(module, MAKEINTRESOURCE(IDI_SYSMSG));
  // A one-picture image list turns bitmap plus key colour into an icon. ExtractIcon hands over a
  // new icon, which the destructor destroys. If a bitmap does not load, its slot is left alone,
  // and UpdateStatusUI tests the slot before using it.
  for (int i = 0; i < 4; ++i) {
    CImageList one;
    one.Create(16, 16, ILC_COLOR8 | ILC_MASK, 1, 1);
    CBitmap picture;
    if (picture.LoadBitmap(kStatusBitmaps[i])) {
      one.Add(&picture, kStatusKey);
      m_StatusIcons[i] = one.ExtractIcon(0);
    }
  }

  CTalvoApp* app = GetTalvoApp();
  m_MiniRoomList.SetLink(this);
  m_ContactList.m_pListener = this;
  m_ContactList.m_pLargeImages = &CIMLogoRes::m_largeImageList;
  m_ContactList.m_pSmallImages = &CIMLogoRes::m_smallImageList;
  // The casts give both lists one pointer type; a braced list of two different derived pointers
  // would not compile here.
  for (OutBarCtrl* rooms : {static_cast<OutBarCtrl*>(&m_MiniRoomList), static_cast<OutBarCtrl*>(&m_GameList)}) {
    rooms->m_pListener = this;
    rooms->m_pLargeImages = &CIMLogoRes::m_LargetenRoomList;
    rooms->m_pSmallImages = &CIMLogoRes::m_smalltenRoomList;
  }
  // These pointers lead into the application object, so its image lists must outlive the three
  // controls.
  if (app) {
    m_ContactList.m_pSubImages = &app->m_imageLists.m_smallIconList;
    m_ContactList.m_pLevelImages = &app->m_imageLists.m_smallBitmapList;
    m_MiniRoomList.m_pSubImages = &app->m_imageLists.m_smallIconList;
    m_GameList.m_pSubImages = &app->m_imageLists.m_smallIconList;
  }

  if (ConnectionManager* rooms = ConnectionManager::Instance()) rooms->RegistListen(this);
  // The conversation windows' emoticons come from the host services.
  InstallHostEmotionSource();
  RegisterMessageMap();
}

CMainRoomEx::~CMainRoomEx() {
  RemoveTrayIcon();
  for (HICON* loaded : {&m_BlankIcon, &m_SysMsgIcon, &m_hTrayDefault}) {
    if (*loaded) DestroyIcon(*loaded);
    *loaded = nullptr;
  }
  // Destroys the icons the constructor extracted; nulling each slot keeps a later test from seeing
  // a dead handle.
  for (HICON& icon : m_StatusIcons) {
    if (icon) DestroyIcon(icon);
    icon = nullptr;
  }
  // The plug-in objects go last-loaded first, with the per-type arrays; the
  // application frees their modules later.
  DeletePlugins();
  RemoveHostEmotionSource();
  // Cleared only if it still names this object, so that an instance set by someone else survives.
  // The same test guards theLink and g_pMainRoom below.
  if (IMBase::GetIMInstance() == this) IMBase::SetIMInstance(nullptr);
  // The manager is forgotten and, with its connections, deleted: nothing
  // reaches it once the main window is gone, and forgetting alone leaked it.
  ConnectionManager* rooms = ConnectionManager::Instance();
  // The listener is taken off before the manager is deleted, so the manager no longer holds this
  // half-destroyed window when its connections go. The local pointer is still needed after
  // realse(), and deleting a null one does nothing.
  if (rooms) rooms->UnRegistListen(this);
  ConnectionManager::realse();
  delete rooms;
  // onRecvChannelCall took ownership of these messages by setting its keep flag, so they are freed
  // here if ClearSession has not already done so.
  for (NuqMsg* msg : m_PendingRoomCalls) delete msg;
  m_PendingRoomCalls.clear();
  clearRoomRecords();
  if (m_connectDlg.m_hWnd) m_connectDlg.DestroyWindow();
  // Done while the object is still a CMainRoomEx: virtual calls made from a base destructor would
  // no longer reach this class's overrides.
  if (m_hWnd) DestroyWindow();
  mainWindow = nullptr;
  if (theLink == this) theLink = nullptr;
  if (g_pMainRoom == this) g_pMainRoom = nullptr;
}

// Binds the template's controls to their members. In MFC the dialog base runs this from its
// OnInitDialog, so the handles are there when the skinning loop starts. The three lists are
// missing here because OnInitDialog creates them itself.
void CMainRoomEx::DoDataExchange(CDataExchange* pDX) {
  CBaseRoom::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MAIN_BROWSER, m_AdBrowser);
  DDX_Control(pDX, IDC_MAIN_SPLIT, m_SplitBar);
  DDX_Control(pDX, IDC_MAIN_MENU, m_MenuButton);
  DDX_Control(pDX, IDC_MAIN_FIND, m_FindButton);
  DDX_Control(pDX, IDC_MAIN_TAB_CONTACTS, m_ContactsTab);
  DDX_Control(pDX, IDC_MAIN_TAB_GAMES, m_GamesTab);
  DDX_Control(pDX, IDC_MAIN_TAB_ROOMS, m_RoomsTab);
  DDX_Control(pDX, IDC_MAIN_1083, m_Button1083);
  DDX_Control(pDX, IDC_MAIN_STATUS, m_StatusButton);
  DDX_Control(pDX, IDC_MAIN_ROOM_LOBBY, m_RoomLobbyButton);
  DDX_Control(pDX, IDC_MAIN_GAME_LOBBY, m_GameLobbyButton);
  DDX_Control(pDX, IDC_MAIN_ROOM_OWNER, m_RoomOwnerButton);
  DDX_Control(pDX, IDC_MAIN_EDIT_PROFILE, m_EditProfileButton);
  DDX_Control(pDX, IDC_MAIN_SELF_SERVICE, m_SelfServiceButton);
}

BOOL CMainRoomEx::OnInitDialog() {
  // 1. The library's initialisation (no class brush is laid by the kit).
  CBaseRoom::OnInitDialog();
  mainWindow = m_hWnd;
  // 2. The main menu's window.
  CreateMenuWnd();

  // 3. Skinning.
  struct Skin {
    CNormalBitmapButtonEx* button;
    int picture;
  };
  // RecalcLayout computes each button's size from the same picture, so a picture changed here has
  // to be changed there too.
  const Skin skins[] = {
      {&m_MenuButton, CAFCUBBResource::IMG_PLACE_BUTTON_MENU},
      {&m_FindButton, CAFCUBBResource::IMG_PLACE_BUTTON_FIND},
      {&m_ContactsTab, CAFCUBBResource::IMG_PLACE_BUTTON_FRIEND},
      {&m_RoomsTab, CAFCUBBResource::IMG_PLACE_BUTTON_MINIROOM},
      {&m_GamesTab, CAFCUBBResource::IMG_PLACE_BUTTON_GAME},
      {&m_Button1083, CAFCUBBResource::IMG_PLACE_BUTTON_MESSAGE},
      {&m_StatusButton, CAFCUBBResource::IMG_PLACE_LIST_BUTTON},
      {&m_RoomLobbyButton, CAFCUBBResource::IMG_BUTTON_BL_MYVIDEO},
      {&m_GameLobbyButton, CAFCUBBResource::IMG_BUTTON_FINDGAMEROOM},
      {&m_EditProfileButton, CAFCUBBResource::IMG_BT_VISITORMODIY},
      {&m_RoomOwnerButton, CAFCUBBResource::IMG_LARGEBUTTON},
      {&m_SelfServiceButton, CAFCUBBResource::IMG_LARGEBUTTON},
  };
  for (const Skin& s : skins) {
    // A button that got no window from the template is skipped instead of being skinned.
    if (!s.button->m_hWnd) continue;
    s.button->LoadButtonBitmap(&CIMImageLink::m_UBBResource.m_Image[s.picture], false);
    s.button->SetTranColor(CIMImageLink::m_ButtonResource.m_crTrans);
  }
  for (CNormalBitmapButtonEx* link : {&m_RoomOwnerButton, &m_EditProfileButton, &m_SelfServiceButton}) {
    link->SetTextColor(RGB(255, 0, 0), true);
    link->SetUnderline(true);
  }
  // This panel is created in code at the size of its picture; RecalcLayout later widens it to the
  // client area.
  if (m_OwnerInfoView.Create(this)) {
    CIMImage& owner = OwnerImage();
    m_OwnerInfoView.Init(owner.GetWidth(), owner.GetHeight(), 0);
    m_OwnerInfoView.SetWindowPos(nullptr, 0, 2, owner.GetWidth(), owner.GetHeight(), SWP_NOZORDER);
  }

  // 4. Caption and title.
  m_strText = GetBrandCaption();
  SetWindowText("Talvo");

  // 5. The contact tab is shown.
  m_ContactsTab.SetCheck(BST_CHECKED);
  m_RoomLobbyButton.ShowWindow(SW_HIDE);
  m_GameLobbyButton.ShowWindow(SW_HIDE);
  SafeMoveWindow(&m_AdBrowser, 0, 0, 0, 0);
  m_CurrentTab = 1;

  // 6. The tool-tip over the top 20 pixels.
  if (m_ToolTip.Create(this)) {
    m_ToolTip.Activate(TRUE);
    CRect top;
    GetClientRect(&top);
    top.bottom = top.top + 20;
    // MAIN_TOOLTIP_TOOL is the ID by which PreTranslateMessage finds this tool again to renew its
    // text.
    m_ToolTip.AddTool(this, ToolTipText(), &top, MAIN_TOOLTIP_TOOL);
  }

  // 7. The three lists.
  const CRect start(0, 0, 10, 10);
  // The lists start at a placeholder size of 10 by 10 and get their real places from the layout at
  // the end of this method.
  m_ContactList.Create(nullptr, "", WS_CHILD | WS_VISIBLE, start, this, IDC_MAIN_CONTACTS);
  m_MiniRoomList.Create(nullptr, "", WS_CHILD | WS_VISIBLE, start, this, IDC_MAIN_MINIROOMS);
  m_GameList.Create(nullptr, "", WS_CHILD | WS_VISIBLE, start, this, IDC_MAIN_GAMES);
  for (OutBarCtrl* rooms : {static_cast<OutBarCtrl*>(&m_MiniRoomList), static_cast<OutBarCtrl*>(&m_GameList)}) {
    rooms->m_bLargeIcon = 0;
    rooms->InvalidateItems();
  }

  // 8, 9. Host message 11 reaches nobody yet; then the plug-ins load.
  BroadcastHostMessage(HOSTMSG_SMALL_ICONS);
  LoadPlugins();

  // 10. The contact list is what shows.
  m_ContactList.ShowWindow(SW_SHOW);
  m_MiniRoomList.ShowWindow(SW_HIDE);
  m_GameList.ShowWindow(SW_HIDE);
  m_AdBrowser.ShowWindow(SW_HIDE);

  // 11. The silent update check, two minutes on.
  SetTimer(TIMER_UPDATE_CHECK, UPDATE_CHECK_MS, nullptr);

  CRect client;
  GetClientRect(&client);
  // The layout is run once by hand, because a size message that came during creation could not
  // have placed lists that did not exist yet. An empty client area is left to the next size
  // message.
  if (client.Width() > 0 && client.Height() > 0) OnSizeChanged(SIZE_RESTORED, client.Width(), client.Height());
  return TRUE;
}

BOOL CMainRoomEx::PreTranslateMessage(MSG* pMsg) {
  if (m_hWnd && m_ToolTip.m_hWnd) {
    // The text is renewed before the event is relayed, so a tip that opens on this movement shows
    // the current number of users online.
    if (pMsg->message == WM_MOUSEMOVE) m_ToolTip.UpdateTipText(ToolTipText(), this, MAIN_TOOLTIP_TOOL);
    m_ToolTip.RelayEvent(pMsg);
  }
  // Enter never closes the main window.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return TRUE;
  return CBaseRoom::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------- layout

int CMainRoomEx::SplitBarX(int cx) { return std::max(250, cx * 2 / 7 - 8); }

void CMainRoomEx::OnSizeChanged(UINT, int cx, int cy) {
  // A size message can arrive before the controls are bound; the split bar's handle tells whether
  // they are.
  if (!m_SplitBar.m_hWnd) return;
  // SplitBarX gives two sevenths of the width less 8, but at least 250: a width of 1400 gives 400
  // - 8 = 392, and widths up to 906 give 250. The height is held at zero when the window is
  // shorter than 60.
  m_SplitBar.SetWindowPos(nullptr, SplitBarX(cx), 60, 3, std::max(0, cy - 60), SWP_NOZORDER | SWP_NOACTIVATE);
  m_SplitBar.InitSplitBar(250, cx - 200, false);
  // Only the client size goes in: the split bar's position has no influence on where the lists and
  // buttons land.
  RecalcLayout(cx, cy);
  // No erasing is asked for, since OnPaint covers the whole client area itself.
  Invalidate(FALSE);
}

void CMainRoomEx::RecalcLayout(int cx, int cy) {
  CIMImage& owner = OwnerImage();
  const int ownerHeight = owner.GetHeight();
  const RECT& margins = ListFrameImage().GetSkinMargins();
  if (m_OwnerInfoView.m_hWnd) {
    SafeMoveWindow(&m_OwnerInfoView, 0, 2, cx, ownerHeight);
    m_OwnerInfoView.ShowWindow(SW_SHOW);
  }
  // With a panel 100 high, margins of 4 left and 6 top and a client area of 300 by 600, x0 is 5,
  // y0 is 108, width 289 and height 421. The contact list then covers y 108 to 529, ending 10
  // pixels above the bottom strip, which starts at 600 - 61 = 539.
  const int x0 = margins.left + 1;
  const int y0 = margins.top + ownerHeight + 2;
  const int width = cx - x0 - 6;
  const int height = cy - y0 - 71;
  SafeMoveWindow(&m_ContactList, x0 - 5, y0, width, height);
  // The room and game lists give up 30 pixels at the top, where their lobby button sits, and 30 at
  // the bottom.
  SafeMoveWindow(&m_MiniRoomList, x0 - 5, y0 + 30, width, height - 60);
  SafeMoveWindow(&m_GameList, x0 - 5, y0 + 30, width, height - 60);

  // Every picture button is a fifth of its strip wide.
  auto place = [this](CNormalBitmapButtonEx& button, int picture, int x, int y) {
    // The size is returned so that callers can chain positions; a button without a window counts
    // as zero wide and its neighbour closes up.
    if (!button.m_hWnd) return CSize(0, 0);
    CIMImage& strip = CIMImageLink::m_UBBResource.m_Image[picture];
    const CSize size(strip.GetWidth() / 5, strip.GetHeight());
    SafeMoveWindow(&button, x, y, size.cx, size.cy);
    return size;
  };
  // Both lobby buttons take the same spot, which works because SelectTab shows at most one of
  // them.
  place(m_RoomLobbyButton, CAFCUBBResource::IMG_BUTTON_BL_MYVIDEO, x0 + 2, y0 + 6);
  place(m_GameLobbyButton, CAFCUBBResource::IMG_BUTTON_FINDGAMEROOM, x0 + 2, y0 + 6);
  if (m_StatusButton.m_hWnd) m_StatusButton.ShowWindow(SW_SHOW);
  place(m_Button1083, CAFCUBBResource::IMG_PLACE_BUTTON_MESSAGE, 70, 128);
  // The tabs side by side from x = 5 under the panel.
  int x = 5;
  const int tabTop = ownerHeight + 2;
  // With strips 300 wide each tab is 60 wide, so the three start at x = 5, 65 and 125.
  x += place(m_ContactsTab, CAFCUBBResource::IMG_PLACE_BUTTON_FRIEND, x, tabTop).cx;
  x += place(m_RoomsTab, CAFCUBBResource::IMG_PLACE_BUTTON_MINIROOM, x, tabTop).cx;
  place(m_GamesTab, CAFCUBBResource::IMG_PLACE_BUTTON_GAME, x, tabTop);
  const CSize menu = place(m_MenuButton, CAFCUBBResource::IMG_PLACE_BUTTON_MENU, 11, cy - 58);
  place(m_FindButton, CAFCUBBResource::IMG_PLACE_BUTTON_FIND, 11 + menu.cx, cy - 58);
  // Placed at the origin first merely to learn its size; the move below puts it at its real
  // position.
  const CSize status = place(m_StatusButton, CAFCUBBResource::IMG_PLACE_LIST_BUTTON, 0, 0);
  // The status button sits at the right of the panel's top line.
  if (m_StatusButton.m_hWnd) SafeMoveWindow(&m_StatusButton, std::max(0, cx - status.cx - 4), 4, status.cx, status.cy);
  // Twice the menu button's width stands for the menu and find buttons together, so this spacing
  // relies on the two being equally wide. With 40 each, this button starts at 11 + 80 + 4 = 95.
  const CSize link = place(m_EditProfileButton, CAFCUBBResource::IMG_BT_VISITORMODIY, 11 + 2 * menu.cx + 4, cy - 58);
  place(m_SelfServiceButton, CAFCUBBResource::IMG_LARGEBUTTON, 11 + 2 * menu.cx + 8 + link.cx, cy - 58);
  // Shares its x with the edit-profile button and lies one menu button's height plus 2 pixels
  // lower.
  place(m_RoomOwnerButton, CAFCUBBResource::IMG_LARGEBUTTON, 11 + 2 * menu.cx + 4, cy - 58 + menu.cy + 2);
}

// Checks one tab button, shows its list and lobby button and hides the others. A number outside 1
// to 3 would leave no list showing. The handle tests let it run before the lists are created.
void CMainRoomEx::SelectTab(int tab) {
  // Compared before m_CurrentTab is overwritten below; afterwards the two would always be equal.
  const bool switched = tab != m_CurrentTab;
  m_ContactsTab.SetCheck(tab == 1 ? BST_CHECKED : BST_UNCHECKED);
  m_RoomsTab.SetCheck(tab == 2 ? BST_CHECKED : BST_UNCHECKED);
  m_GamesTab.SetCheck(tab == 3 ? BST_CHECKED : BST_UNCHECKED);
  if (m_ContactList.m_hWnd) m_ContactList.ShowWindow(tab == 1 ? SW_SHOW : SW_HIDE);
  if (m_MiniRoomList.m_hWnd) m_MiniRoomList.ShowWindow(tab == 2 ? SW_SHOW : SW_HIDE);
  if (m_GameList.m_hWnd) m_GameList.ShowWindow(tab == 3 ? SW_SHOW : SW_HIDE);
  if (m_RoomLobbyButton.m_hWnd) m_RoomLobbyButton.ShowWindow(tab == 2 ? SW_SHOW : SW_HIDE);
  if (m_GameLobbyButton.m_hWnd) m_GameLobbyButton.ShowWindow(tab == 3 ? SW_SHOW : SW_HIDE);
  SafeMoveWindow(&m_AdBrowser, 0, 0, 0, 0);
  m_CurrentTab = tab;
  // The lobby starts when the game tab is chosen, not when it is chosen again.
  if (tab == 3 && switched) StartGameHall(1);
}

// ---------------------------------------------------------------- painting

BOOL CMainRoomEx::OnEraseBkgnd(CDC*) { return TRUE; }

void CMainRoomEx::OnPaint() {
  // Constructed before the early return, because beginning the paint is what marks the area as
  // valid; otherwise Windows-style painting would keep sending paint messages.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap canvas;
  canvas.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
  CBitmap* old = mem.SelectObject(&canvas);

  // Background, list frame and bottom strip are laid over each other in a memory bitmap and copied
  // to the screen in one step. As OnEraseBkgnd erases nothing, no half-drawn state flickers
  // through.
  DrawBackFace(&mem, 0, 0, client.Width(), client.Height(), TRUE);
  const int ownerHeight = OwnerImage().GetHeight();
  CIMImage& frame = ListFrameImage();
  if (frame.GetWidth() > 0) {
    // The lower edge never rises above the upper one: with a panel 100 high and a client height of
    // 120, 120 - 61 = 59 is raised to 102, which makes the frame's rectangle empty instead of
    // inverted.
    const CRect dest(0, ownerHeight + 2, client.Width(), std::max<int>(ownerHeight + 2, client.Height() - kBottomStrip));
    frame.MarginsBlt(&mem, dest, CRect(0, 0, frame.GetWidth(), frame.GetHeight()), CRect(frame.GetSkinMargins()));
  }
  CIMImage& strip = BottomStripImage();
  if (strip.GetWidth() > 0) {
    strip.StretchBlt(&mem, 0, client.Height() - kBottomStrip, client.Width(), kBottomStrip, 0, 0, strip.GetWidth(),
                     strip.GetHeight());
  }
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // The bitmap must be out of the device context before it is destroyed, and canvas, declared
  // after mem, is destroyed first.
  mem.SelectObject(old);
}

// ---------------------------------------------------------------- session start and end

void CMainRoomEx::InitUserSession() {
  CTalvoApp* app = GetTalvoApp();
  std::string folder;
  if (app) {
    folder = app->MakeUserDir(ownUser.uin).str();
  } else {
    char number[24];
    // Without an application the folder is relative: number 12345 gives "12345\". The buffer holds
    // the 20 digits of the largest 64-bit value, the backslash and the terminator.
    std::snprintf(number, sizeof number, "%lu\\", static_cast<unsigned long>(ownUser.uin));
    folder = number;
  }
  SetDataFolder(folder.c_str());
  initUser(folder.c_str());
  CUDPChannelManager::getInstance().SetMyUin(ownUser.uin);
  ApplyTrayAndListOptions();
}

// Stops the tray animation, asks for a redraw of the owner panel and shows the icon of the current
// status. The redraw is posted, so it happens after the running handler returns. A status of 4 or
// more, or one whose icon did not load, keeps the present tray icon. The blink timer for unread
// messages is not touched; OpenNextSystemMessage stops it.
void CMainRoomEx::UpdateStatusUI() {
  if (m_hWnd) {
    KillTimer(TIMER_TRAY_ANIMATE);
    PostMessage(WM_IM_REFRESHOWNER, 0, 0);
  }
  const DWORD status = ownUser.status;
  if (status < 4 && m_StatusIcons[status]) SetTrayIconImage(m_StatusIcons[status]);
}

// The contact rows are refreshed after setOffline() so that they are drawn from the state it
// leaves. TIMER_RECONNECT is not stopped here; Shutdown does that itself.
void CMainRoomEx::GoOffline() {
  setOffline();
  if (m_hWnd) {
    KillTimer(TIMER_RESEND);
    KillTimer(TIMER_KEEPALIVE);
  }
  if (m_ContactList.m_hWnd) {
    for (NuqContact* contact : contacts) {
      if (contact) m_ContactList.UpdateContact(contact->uin, true);
    }
  }
}

// The plug-ins are told first, while the room connections and records still exist; then
// connections go before the records that describe them. The held room calls are owned by this
// window and would leak if the list were merely emptied.
void CMainRoomEx::ClearSession() {
  BroadcastHostMessage(HOSTMSG_SESSION_CLEARED);
  if (ConnectionManager* rooms = ConnectionManager::Instance()) rooms->ClearConnections();
  clearRoomRecords();
  ClearRoomCaches();
  for (NuqMsg* msg : m_PendingRoomCalls) delete msg;
  m_PendingRoomCalls.clear();
}

// Ends the session but does not destroy the window. The close request is posted to the frame, so
// the frame acts on it after this call has returned, not in the middle of it.
void CMainRoomEx::Shutdown() {
  ClearSession();
  GoOffline();
  SaveChatFont();
  if (m_hWnd) {
    KillTimer(TIMER_RECONNECT);
    KillTimer(TIMER_AUTO_AWAY);
  }
  CloseConnectDialog();
  RemoveTrayIcon();
  CWnd* frame = AfxGetMainWnd() ? AfxGetMainWnd() : GetParent();
  if (frame) frame->PostMessage(WM_IM_CLOSESESSION, 0, 0);
}

// The menu window made in OnInitDialog goes before the base class finishes with this one.
void CMainRoomEx::OnDestroy() {
  DestroyMenuWnd();
  CBaseRoom::OnDestroy();
}

// True as soon as a record exists. onEnterRoomReply adds the record before it opens the
// connection, so true does not mean connected.
bool CMainRoomEx::IsRoomEntered(DWORD roomId) { return findRoomRecord(roomId) != nullptr; }

// Goes through theLink, not this object, and gives null when no link is set; callers have to test
// the result.
UdpSession* CMainRoomEx::GetUdpSession() { return theLink ? theLink->session : nullptr; }

// Forgets the entry without closing the dialog. While an entry exists, onRecvInvitation opens no
// further dialog for that user, and room and game invitations share the map, so this frees the way
// for both.
void CMainRoomEx::RemoveGameInvite(DWORD uin) { m_InviteDialogs.erase(uin); }

void CMainRoomEx::HideMainWindow() {
  if (!m_hWnd) return;
  CWnd* frame = AfxGetMainWnd() ? AfxGetMainWnd() : GetParent();
  // The window shrinks into the bottom-right corner of the work area, where
  // the notification area is.
  CRect from;
  (frame ? frame : this)->GetWindowRect(&from);
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // A target of no width at the right edge: for a work area of 1920 by 1040 and a caption of 20,
  // it runs from (1920, 1020) to (1920, 1040).
  const RECT to{work.right, work.bottom - GetSystemMetrics(SM_CYCAPTION), work.right, work.bottom};
  DrawAnimatedRects(m_hWnd, IDANI_CAPTION, &from, &to);
  // Hidden after the animation, which starts from the rectangle the window still occupies.
  if (frame) frame->ShowWindow(SW_HIDE);
  ShowWindow(SW_HIDE);
  BroadcastHostMessage(HOSTMSG_HIDDEN);
}

void CMainRoomEx::ShowMainWindow() {
  CWnd* frame = AfxGetMainWnd() ? AfxGetMainWnd() : GetParent();
  // The frame comes first, since a child window stays invisible while its parent is hidden.
  if (frame) frame->ShowWindow(SW_SHOWNORMAL);
  // The frame shrank this window while it was minimised; restored, it may
  // not say its size again, so this window takes the frame's area itself.
  if (m_hWnd && frame && frame != this && GetParent() == frame) {
    CRect client;
    frame->GetClientRect(&client);
    // The frame's client coordinates are what MoveWindow expects for its child, so no conversion
    // is needed. An empty rectangle is skipped to keep the window from collapsing.
    if (!client.IsRectEmpty()) MoveWindow(&client);
  }
  if (m_hWnd) {
    ShowWindow(SW_SHOW);
    SetForegroundWindow();
  }
  UpdateTrayIcon();
  BroadcastHostMessage(HOSTMSG_SHOWN);
}

// Without a session the count is 0, which makes the tip show the program's name.
CString CMainRoomEx::ToolTipText() {
  UdpSession* udp = GetUdpSession();
  return ToolTipTextFor(udp ? udp->getOnlineCount() : 0);
}

CString CMainRoomEx::ToolTipTextFor(DWORD online) {
  if (online != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "%lu 人在线", static_cast<unsigned long>(online));
    return CString(text);
  }
  // The program file's name without its extension.
  char self[4096];
  // readlink adds no terminator, so the string is built from the returned length; on failure the
  // name stays empty.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string name = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  // "/opt/app/client.bin" becomes "client.bin" and then "client". Without a slash rfind gives
  // npos, npos + 1 wraps to 0 and nothing is cut. A leading dot does not count as the start of an
  // extension.
  name.erase(0, name.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return CString(name);
}

CString CMainRoomEx::FormatProductVersion(const std::string& raw) {
  // The version text has room for 29 characters; a longer stamp is cut.
  constexpr size_t kMaxVersionChars = 29;
  std::string out;
  for (char c : raw) {
    if (out.size() == kMaxVersionChars) break;
    if (c == ',') {
      out += '.';
    } else if (c != ' ') {
      out += c;
    }
  }
  return CString(out);
}

// Reads the ProductVersion text out of the running program's own file. On false, *out is
// unchanged; out may be null when the caller just wants to know whether a version exists.
bool CMainRoomEx::GetClientVersion(CString* out) {
  CFileVersion version;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  // There is room for the terminator because readlink was offered one byte less than the buffer
  // holds.
  self[n] = '\0';
  if (!version.Open(self)) return false;
  std::string text;
  version.QueryValue(&text, "ProductVersion");
  version.Close();
  if (text.empty()) return false;
  if (out) *out = FormatProductVersion(text);
  return true;
}
