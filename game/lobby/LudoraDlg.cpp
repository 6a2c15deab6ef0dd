/*
 * Runs the lobby's main window from sign-in to log-out: it lays out the game tree and the web or
 * room pane, signs the user in, enters rooms and matches, and keeps the chat, bank and queue
 * windows. OnInitDialog has to build the splitter and register the server messages before its
 * modal login. The hall state then decides what a close asks and whether another room may be
 * entered. Rooms hang on the shared main-server connection and can vanish while a modal dialog
 * runs, so the room code re-checks them afterwards. Windows built elsewhere come through
 * LobbyServices, whose entries are tested before each call.
 */
#include "game/lobby/LudoraDlg.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <mutex>
#include <string_view>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskViewShows.h"
#include "game/lobby/GameDeskServer.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallPopups.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/LudoraApp.h"
#include "game/lobby/MessageHistory.h"
#include "game/lobby/WaitConnectRoomDlg.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/ShowDeskPasswordDlg.h"
#include "game/skinui/TableskinResources.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/ToolTipConst.h"
#include "platform/ui/WinConst.h"

WORD g_wSystemVersion = 0;

namespace {

// Looks after the IM client's window once a second.
constexpr UINT_PTR kClientWatchTimer = 1;
constexpr UINT kClientWatchMs = 1000;
// Each tick drops a dead room connection. The timer ends when the user returns to the hall, or
// when a room connection is still there and the main connection reports its proxy as failed.
constexpr UINT_PTR kWatchdogTimer = 2;
// Started by each double-score state; it has nothing to do.
constexpr UINT_PTR kDoubleScoreTimer = 4;

constexpr const char* kCaption = "Xolvane - 提示";
constexpr const char* kLeaveQueueFirst = "请您在退出房间前，先退出排队。";
constexpr const char* kCloseGameFirst = "请关闭游戏窗口方可退出。";
constexpr const char* kConfirmExit = "您是否确认退出游戏大厅？";
constexpr const char* kMevoFailed = "LoadMevo 出错";
// Compared with the left pane's area name on every background erase; a match shows the second logo
// instead of the usual one.
constexpr const char* kRegionalArea = "Velmora棋牌";
constexpr const char* kMainPage = "/client/index.aspx";

// Splitter margins: left, top, right, bottom.
constexpr int kMarginLeft = 3;
// Leaves room above the panes for the top buttons, which start at y 25, and the membership row at
// y 60. A client area of 1000 by 700 gives the splitter 994 by 607.
constexpr int kMarginTop = 90;
constexpr int kMarginRight = 3;
constexpr int kMarginBottom = 3;
// Also the zero point of the splitter's small moves: their distance is added to this width.
constexpr int kLeftPaneWidth = 250;

// The main-server ids the window takes, in the order it registers them.
constexpr WORD kServerMessages[] = {0x1010, 0x6006, 0x6007, 0x13E8, 0x13E9, 0x13F1, 0x13F2, 0x1016,
                                    0x1030, 0x1033, 0x1031, 0x1032, 0x1034, 0x13EC, 0x1002, 0x1018,
                                    0x13F3, 0x1038, 0x13F5, 0x13F7, 0x13FA, 0x13FE};

// One button of the header row. GetButton finds a button by its id's distance from
// IDC_LUDORA_SHOPPING, so the ids must stay consecutive and in the table's order, and
// OnHeaderCommand switches on the same numbers.
struct TopButton {
  UINT id;
  const char* picture;
  const char* tip;
};
constexpr TopButton kTopButtons[7] = {
    {300, "Shopping.bmp", "购物商城"},   {301, "Bank.bmp", "银行"},
    {302, "OnlineMoney.bmp", "在线充值"}, {303, "FreeRoom.bmp", "免费申请房间"},
    {304, "AutoServer.bmp", "客户自助服务"}, {305, "OnLineHelp.bmp", "在线帮助"},
    {306, "ExitGame.bmp", "退出游戏"},
};
// Indexed like m_links, so the order must follow the bindings in DoDataExchange.
constexpr const char* kLinkTips[3] = {"草根签约", "产品代理", "联合运营"};

// The kit's window handles carry their program's process id above bit 32:
// the client is there while that process is.
bool ClientRuns(uint64_t window) {
  // For example, the handle 0x000004D200000010 gives process id 0x4D2, which is 1234; the low half
  // plays no part here.
  const pid_t pid = static_cast<pid_t>(window >> 32);
  // Signal 0 sends nothing and just asks whether the process exists; EPERM means it does but
  // belongs to another user. Zero has to be ruled out first because kill(0, ...) addresses the
  // caller's own process group, and the lobby's own id does not count as a client.
  return pid > 0 && pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Without the global object the lobby counts as not signed in, so OnClose closes at once without
// questions.
int HallState() { return g_pHallGlobal ? g_pHallGlobal->m_nHallState : kHallStateNotLoggedIn; }
void SetHallState(int state) {
  if (g_pHallGlobal) g_pHallGlobal->m_nHallState = state;
}

std::string SkinPath() { return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string(); }
std::string SkinIniPath() { return g_pHallSkin ? g_pHallSkin->GetSkinIniPath() : std::string(); }

// Gives 0 for a missing or uncreated window, so layout sums can add the width of a button whose
// creation failed.
int ClientWidth(CWnd* w) {
  if (!w || !w->GetSafeHwnd()) return 0;
  CRect r;
  w->GetClientRect(&r);
  return r.Width();
}

}  // namespace

// ---- notifier ----

void CHallDlgMessageNotifier::OnRecievedMessage(msg_header* msg, int size, void* a, void* b) {
  if (m_owner) m_owner->OnRecievedMessage(msg, size, a, b);
}

// The owner pointer alone is not enough: the dialog object exists before its window is created and
// after it is destroyed.
BOOL CHallDlgMessageNotifier::IsAlive() { return m_owner && ::IsWindow(m_owner->GetSafeHwnd()) ? TRUE : FALSE; }

// ---- construction ----

CLudoraDlg::CLudoraDlg(CWnd* pParent) : CBaseHallDialog(IDD_LUDORA_DIALOG, pParent) {
  // The base class was given just the template's id; the template itself has to be registered
  // before the dialog is created from it.
  RegisterTemplate();
  SetSplitterWnd(true);
  CRect place(0, 0, 1019, 700);
  SetDlgSize(place);
  SetPlaced(1);
  m_hIcon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_LUDORA_ICON));
  m_pNotifier = std::make_unique<CHallDlgMessageNotifier>(this);
  CWnd::OnMessage(WM_COPYDATA, &CLudoraDlg::OnCopyData);
  CWnd::OnMessage(WM_SPLITTER_COLLAPSE, &CLudoraDlg::OnSplitterCollapse);
  CWnd::OnMessage(WM_SPLITTER_EXPAND, &CLudoraDlg::OnSplitterExpand);
  CWnd::OnMessage(WM_SPLITTER_SMALLMOVE, &CLudoraDlg::OnSplitterSmallMove);
  CWnd::OnMessage(WM_HALL_ROOMVIEW, &CLudoraDlg::OnHallRoomView);
  CWnd::OnMessage(WM_HALL_ROOMTOHALL, &CLudoraDlg::OnHallRoomToHall);
  CWnd::OnMessage(WM_HALL_LINKCLICK, &CLudoraDlg::OnLinkClick);
  CWnd::OnMessage(WM_HALL_ASKFRIEND, &CLudoraDlg::OnAskFriend);
  CWnd::OnMessage(WM_HALL_BANKCLOSED, &CLudoraDlg::OnBankClosed);
  CWnd::OnMessage(kChatDlgClosedMessage, &CLudoraDlg::OnChatDlgClosed);
  CWnd::OnMessage(WM_QUERYDRAGICON, [this](WPARAM, LPARAM) -> LRESULT { return reinterpret_cast<LRESULT>(m_hIcon); });
  CWnd::OnNotify(1027, 0x070B, [](NMHDR*, LRESULT* result) { *result = 0; });
  // The question pop-ups answer through this window.
  CHallAddFriendAskPopupDlg::SetAnswer(&CLudoraDlg::AddFriendAnswer);
  CHallInvitePopupDlg::SetAnswer(&CLudoraDlg::DeskInvitationAnswer);
  CHallAskDeskPasswordAskPopupDlg::SetAnswer(&CLudoraDlg::DeskPasswordAnswer);
}

CLudoraDlg::~CLudoraDlg() {
  // The destructor repeats much of OnDestroy for a dialog whose window was never created or went
  // another way. The steps clear or test their pointers, so running them twice does no harm.
  CloseMatchQueueDialog();
  // Cleared only while it still points here; if another object has taken over as the room windows,
  // its registration must stay.
  if (m_installed && GetRoomWindows() == this) SetRoomWindows(nullptr);
  m_skinMenu.DestroyMenu();
  // The notifier holds a pointer to this dialog, so it must leave the registries before it is
  // freed, or a later message would reach a dead object.
  if (m_pNotifier) m_pNotifier->UnregisterAll();
  m_pNotifier.reset();
  m_pScrollBar.reset();
  m_pImMessage.reset();
  if (m_gmPrefix) {
    ::DeleteObject(m_gmPrefix);
    m_gmPrefix = nullptr;
  }
  UnregisterAll();
  FreeMevo();
}

void CLudoraDlg::RegisterTemplate() {
  // A template is registered once per process, however many dialog objects are constructed.
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate tmpl;
    tmpl.id = IDD_LUDORA_DIALOG;
    tmpl.cx = 420;
    tmpl.cy = 309;
    tmpl.style = WS_POPUP | WS_SYSMENU;
    tmpl.exStyle = WS_EX_APPWINDOW;
    tmpl.className = LUDORA_WINDOW_CLASS;
    tmpl.fontFace = "宋体";
    tmpl.pointSize = 9;
    tmpl.items = {
        {static_cast<int>(IDC_LUDORA_CAPTION), "Static", "", 5, 3, 150, 10, SS_LEFT},
        {static_cast<int>(IDC_LUDORA_STATIC_272), "Static", "", 0, 0, 1, 1, SS_LEFT, 0, true},
        {static_cast<int>(IDC_LUDORA_LINK_SINGER), "Static", "歌手签约", 370, 20, 34, 9, SS_LEFT},
        {static_cast<int>(IDC_LUDORA_LINK_SALES), "Static", "销售奖励", 370, 32, 34, 9, SS_LEFT},
        {static_cast<int>(IDC_LUDORA_LINK_PARTNER), "Static", "联合运营", 370, 44, 34, 9, SS_LEFT},
    };
    plat::ui::RegisterDialogTemplate(nullptr, tmpl);
  });
}

void CLudoraDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseHallDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LUDORA_CAPTION, m_caption);
  DDX_Control(pDX, IDC_LUDORA_LINK_SINGER, m_links[0]);
  DDX_Control(pDX, IDC_LUDORA_LINK_SALES, m_links[1]);
  DDX_Control(pDX, IDC_LUDORA_LINK_PARTNER, m_links[2]);
}

// ---- set-up ----

BOOL CLudoraDlg::OnInitDialog() {
  // The pictures, colours and layout values come from the skin, so without one the set-up stops
  // before the base class has done anything.
  if (!g_pHallSkin) return FALSE;
  const std::string skin = SkinPath();
  // The skin folder, title area and splitter size are handed over before the base class's own
  // set-up runs, so that it finds them in place.
  SetSkinPath(true);
  SetSkinMode(false);
  SetDlgSkinPath(CString((skin + "HallDlg/").c_str()));
  SetTitleRect(1024, 20);
  SetSplitterWndSize(200, 50);
  CBaseHallDialog::OnInitDialog();

  const CRect desktop(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  m_nMinTrackWidth = 1018;
  m_nMinTrackHeight = 625;
  m_nMaxTrackWidth = desktop.Width();
  m_nMaxTrackHeight = desktop.Height();
  {
    CClientDC dc(this);
    OnErasePink(&dc, desktop);
  }
  SetDirectMax(1);

  m_pImMessage = std::make_unique<CImMessage>(reinterpret_cast<HWND>(static_cast<uintptr_t>(m_start.imWindow)));
  // Only a client that runs now is watched.
  if (ClientRuns(m_start.imWindow)) SetTimer(kClientWatchTimer, kClientWatchMs, nullptr);

  if (m_hIcon) {
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
  }
  m_toolTip.Create(this, TTS_ALWAYSTIP);
  m_toolTip.Activate(TRUE);

  if (g_pHallGlobal) {
    g_pHallGlobal->LoadLocalInfo();
    g_pHallGlobal->LoadGameInfo();
  }

  const int screenW = ::GetSystemMetrics(SM_CXSCREEN);
  const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
  // One row with two columns: the game tree on the left, the web and room view on the right. The
  // panes exist before the login, so handlers that run during it can already reach them.
  if (m_splitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) {
    m_splitter.CreateView(0, 0, RUNTIME_CLASS(CLeftViewEx), CSize(kLeftPaneWidth, screenH - 40), nullptr);
    m_splitter.CreateView(0, 1, RUNTIME_CLASS(CTreeViewEx), CSize(50, 0), nullptr);
    // A first size taken from the screen; OnSize fits the splitter to the real client area
    // whenever the window changes.
    m_splitter.MoveWindow(kMarginLeft, kMarginTop, screenW - 6, screenH - 123);
    m_splitter.SetSplitterPos(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
    m_pLeftView = dynamic_cast<CLeftViewEx*>(m_splitter.GetPane(0, 0));
  }

  LoadMevo();
  RunPendingShowCopies();
  // Registration and SetRoomWindows come before the login dialog, whose modal loop delivers
  // messages while the rest of this function waits.
  RegisterServerMessages();
  SetRoomWindows(this);
  // Tells OnDestroy and the destructor that SetRoomWindows was called and may have to be undone.
  m_installed = true;

  if (m_runLogin) {
    CImLoginDlg login(m_start.uin, m_start.password, this);
    login.SetDeviceFlags(m_start.video, m_start.audio, m_start.userType);
    login.SetMainWindow(this);
    // Valid only while DoModal runs, since the dialog is a local object. OnTimer uses it to end a
    // waiting login when the IM client has gone.
    m_pLogin = &login;
    const INT_PTR answer = login.DoModal();
    m_pLogin = nullptr;
    // The lobby runs only signed in; with state 0 the close asks nothing.
    if (answer != IDOK) {
      PostMessage(WM_CLOSE, 0, 0);
      return FALSE;
    }
  }
  // From here on OnClose asks for confirmation and logs out, where before it closed straight away.
  SetHallState(kHallStateInHall);
  // Magenta is passed as the colour to leave out. Both logos are loaded now because the area, and
  // with it the logo, can change at any erase.
  m_logo.LoadFromFile(tableskin::GivenFile(skin + "logo.bmp").c_str(), RGB(255, 0, 255));
  m_velmoraLogo.LoadFromFile(tableskin::GivenFile(skin + "Velmoralogo.bmp").c_str(), RGB(255, 0, 255));
  ReadPlayerShowRect();

  if (m_splitter.GetSafeHwnd()) {
    const std::string site = tavolex::GetLobbyWebSite();
    // Without a configured site there is no page to open.
    CTreeViewEx* right = RightView();
    if (right && !site.empty()) right->NavigateWebInMain(site + kMainPage);
  }

  CreateLinks();
  CreateTopButtons();
  CreateMembershipArea();

  m_playerShow.Initialize();
  if (g_pCharServerConnection && g_pCharServerConnection->GetOwnPlayer())
    m_playerShow.LoadPlayerShow(&g_pCharServerConnection->GetOwnPlayer()->m_info);
  // The desk views draw the players' figures with this window's renderer.
  SetDeskPlayerShow(&m_playerShow);

  m_pScrollBar = std::make_unique<CSkinScrollBar>();
  m_pScrollBar->Initialize(skin.c_str());

  BuildSkinMenu();

  // Posted, so the window is maximised after this function has returned; the MoveWindow below sets
  // the size it has until then.
  PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  // SM_CYFULLSCREEN is the client height of a full-screen window without the task bar; adding the
  // caption height gives the height of the whole window.
  MoveWindow(0, 0, desktop.Width(), ::GetSystemMetrics(SM_CYFULLSCREEN) + ::GetSystemMetrics(SM_CYCAPTION));
  CenterWindow();
  ShowWindow(SW_SHOW);

  CBitmap prefix;
  // Detach hands the bitmap to m_gmPrefix, which the destructor deletes; otherwise the local
  // CBitmap would delete it on return.
  if (prefix.LoadFromFile(tableskin::GivenFile("Share/Image/GMprefix.bmp").c_str())) m_gmPrefix = static_cast<HBITMAP>(prefix.Detach());
  return TRUE;
}

void CLudoraDlg::LoadMevo() {
  // Only the program folder's library is taken: a bare name would also be
  // looked for wherever the system looks for libraries.
  m_hMevo = ::LoadLibrary((plat::ProgramFolder() + "/MevoDll.dll").c_str());
  g_hMevoDll = m_hMevo;
  // The engine keeps its locks and registries for the process's life.
  plat::KeepMappedAfterFree(m_hMevo);
  // A missing library is reported, but the lobby starts all the same; m_hMevo stays null and
  // FreeMevo then does nothing.
  if (!m_hMevo) ::MessageBox(GetSafeHwnd(), kMevoFailed, nullptr, MB_ICONSTOP);
}

void CLudoraDlg::FreeMevo() {
  // Both OnDestroy and the destructor come here; the handle is null after a successful release, so
  // the second call returns at once.
  if (!m_hMevo) return;
  using FreeFn = int (*)();
  auto free = reinterpret_cast<FreeFn>(::GetProcAddress(m_hMevo, "FreeMevoSessionManager"));
  // A library without the export stays loaded.
  if (!free) return;
  // The engine's clean-up has to run before the library is let go, since it is code inside that
  // library.
  free();
  ::FreeLibrary(m_hMevo);
  m_hMevo = nullptr;
  if (g_hMevoDll) g_hMevoDll = nullptr;
}

void CLudoraDlg::RunPendingShowCopies() {
  // The copies an earlier update could not put in place; the updater's own
  // pass, with the final list left alone.
  CShowUpdater* updater = NewShowUpdater(FALSE);
  if (!updater) return;
  const LobbyServices& services = GetLobbyServices();
  // The run is optional, but the updater is deleted below in either case, because this function
  // created it.
  if (services.runShowUpdater) services.runShowUpdater(updater, TRUE);
  ::DeleteShowUpdater(updater);
}

// The leading :: picks the global function; without it the member would call itself without end.
void CLudoraDlg::DeleteShowUpdater(CShowUpdater* updater) { ::DeleteShowUpdater(updater); }

void CLudoraDlg::RegisterServerMessages() {
  for (WORD id : kServerMessages) RegisterMessage(id);
}

void CLudoraDlg::ReadPlayerShowRect() {
  char text[256] = {};
  ::GetPrivateProfileString("PlayerShowRect", "Rect", "", text, sizeof text, SkinIniPath().c_str());
  int l = 0, t = 0, r = 0, b = 0;
  // The rectangle is replaced only when all four numbers are read. "8,30,58,110" gives a figure 50
  // wide and 80 high; a missing or shortened entry leaves m_rcPlayerShow as it was.
  if (std::sscanf(text, "%d,%d,%d,%d", &l, &t, &r, &b) == 4) m_rcPlayerShow = CRect(l, t, r, b);
}

void CLudoraDlg::CreateLinks() {
  for (int i = 0; i < 3; ++i) {
    CHyperLinkStatic& link = m_links[i];
    // A link whose control was not bound is passed over, and the others keep their own tips
    // because the index still advances.
    if (!link.GetSafeHwnd()) continue;
    link.SetLinkColor(RGB(255, 255, 255));
    link.SetFireChild(1);
    link.SetLinkCursor(::LoadCursor(nullptr, IDC_ARROW));
    m_toolTip.AddTool(&link, kLinkTips[i]);
  }
  PlaceLinks();
}

void CLudoraDlg::PlaceLinks() {
  CRect client;
  GetClientRect(&client);
  // The links are stacked at the right edge, each 30 pixels from it. With a client width of 1000
  // and links of 60 by 12, x is 910 and y runs 35, 52, 69.
  int y = client.top + 35;
  for (CHyperLinkStatic& link : m_links) {
    // OnSize calls this too, and can do so before the controls exist.
    if (!link.GetSafeHwnd()) continue;
    CRect r;
    link.GetClientRect(&r);
    const int x = client.right - r.Width() - 30;
    link.MoveWindow(x, y, r.Width(), r.Height());
    y += r.Height() + 5;
  }
}

void CLudoraDlg::CreateTopButtons() {
  const std::string skin = SkinPath();
  CRect client;
  GetClientRect(&client);
  int x = client.left + 310;
  const int y = client.top + 25;
  for (int i = 0; i < 7; ++i) {
    CBmpButton& b = m_topButtons[i];
    b.LoadBMP((skin + kTopButtons[i].picture).c_str());
    // A button that cannot be created is left out before x moves on, so the next one takes its
    // place and the row has no gap.
    if (!b.CreateBtn(this, kTopButtons[i].id)) continue;
    b.MoveTo(x, y);
    b.ShowWindow(SW_SHOW);
    m_toolTip.AddTool(&b, kTopButtons[i].tip);
    // Each button starts 15 pixels after the one before. With the client's left edge at 0, a first
    // button 60 wide puts the second at 310 + 60 + 15 = 385.
    x += ClientWidth(&b) + 15;
  }
}

void CLudoraDlg::CreateMembershipArea() {
  const std::string skin = SkinPath();
  CRect client;
  GetClientRect(&client);
  const int ox = client.left + 80;
  const int oy = client.top + 60;
  // The backpack is created first because its width fixes where the membership button or picture
  // goes; it is then moved to the right of that.
  m_btnPack.LoadBMP((skin + "pack.bmp").c_str());
  if (m_btnPack.CreateBtn(this, IDC_LUDORA_PACK)) {
    m_btnPack.MoveTo(ox, oy);
    m_btnPack.ShowWindow(SW_SHOW);
    m_toolTip.AddTool(&m_btnPack, "背包");
  }
  const int x1 = ox + ClientWidth(&m_btnPack) + 30;
  // Level 0 gets the button that offers membership; 2, 12, 22 and 32 get an animated picture; any
  // other level shows neither.
  const BYTE level = m_start.userType;
  if (level == 0) {
    m_btnVip.LoadBMP((skin + "onLinevip.bmp").c_str());
    if (m_btnVip.CreateBtn(this, IDC_LUDORA_VIP)) {
      m_btnVip.MoveTo(x1, oy);
      m_btnVip.ShowWindow(SW_SHOW);
      m_toolTip.AddTool(&m_btnVip, "开通会员");
    }
  } else if (level == 2 || level == 12 || level == 22 || level == 32) {
    // The level itself is the file name, so 22 loads 22.gif. The folder is fixed and does not
    // follow the chosen skin.
    const std::string picture = "lobby/Skins/Skin2/Gif/" + std::to_string(level) + ".gif";
    // OnPaint draws the picture, and the placing below steps over it, only if the load succeeded.
    m_vipLoaded = m_vipPicture.Load(picture.c_str()) != FALSE;
    m_vipPos = CPoint(x1, oy - 10);
  }
  // The backpack goes right of what the area shows at x1; the button is
  // stepped over like the picture rather than covered.
  int after = x1 + 30;
  if (m_vipLoaded)
    after = x1 + m_vipPicture.m_nWidth + 30;
  else if (m_btnVip.GetSafeHwnd())
    after = x1 + ClientWidth(&m_btnVip) + 30;
  // With the client's left edge at 0 and a backpack 40 wide, x1 is 80 + 40 + 30 = 150. A
  // membership button 50 wide then sends the backpack to 230; with nothing at x1 it goes to 180.
  if (m_btnPack.GetSafeHwnd()) m_btnPack.MoveTo(after, oy);
}

void CLudoraDlg::BuildSkinMenu() {
  char count[32] = {};
  ::GetPrivateProfileString("Main", "SkinCount", "0", count, sizeof count, "lobby/Skins/Skin.ini");
  // Text that is not a number counts as 0 and gives an empty menu.
  m_skinCount = std::atoi(count);
  m_skins.clear();
  for (int i = 0; i < m_skinCount; ++i) {
    char path[64];
    std::snprintf(path, sizeof path, "lobby/Skins/Skin%d//Skin.ini", i);
    char name[260] = {};
    ::GetPrivateProfileString("Main", "SkinName", "", name, sizeof name, path);
    // A skin without a name is left out, but the others keep their folder number as key, so the
    // menu ids may have gaps.
    if (name[0]) m_skins[i] = name;
  }
  char current[260] = {};
  ::GetPrivateProfileString("Main", "SkinName", "", current, sizeof current, SkinIniPath().c_str());
  // Destroying the old menu first lets this run again without leaving one behind.
  m_skinMenu.DestroyMenu();
  m_skinMenu.CreatePopupMenu();
  for (const auto& [index, name] : m_skins) {
    // The current skin is recognised by its name, not its number, because the name is what its own
    // settings file holds.
    const UINT flags = MF_STRING | (name == current ? MF_CHECKED : MF_UNCHECKED);
    // The id carries the folder number: skin 3 is ID_LUDORA_SKIN_FIRST + 3 even when skin 2 is
    // missing. OnSkinItem turns it back into "Skin3".
    m_skinMenu.AppendMenu(flags, ID_LUDORA_SKIN_FIRST + index, name.c_str());
  }
}

CTreeViewEx* CLudoraDlg::RightView() const {
  // Null until the splitter exists, and also when the right pane is of another class; callers have
  // to test the result.
  if (!m_splitter.GetSafeHwnd()) return nullptr;
  return dynamic_cast<CTreeViewEx*>(m_splitter.GetSplitterWndInfo(1));
}

CBmpButton& CLudoraDlg::GetButton(UINT id) {
  if (id == IDC_LUDORA_VIP) return m_btnVip;
  if (id == IDC_LUDORA_PACK) return m_btnPack;
  if (id >= IDC_LUDORA_SHOPPING && id <= IDC_LUDORA_EXIT) return m_topButtons[id - IDC_LUDORA_SHOPPING];
  // The function returns a reference and so needs some button for an unknown id; the backpack
  // serves as that answer.
  return m_btnPack;
}

// ---- drawing and layout ----

BOOL CLudoraDlg::OnEraseBkgnd(CDC* pDC) {
  CBaseHallDialog::OnEraseBkgnd(pDC);
  CRect client;
  GetClientRect(&client);
  const bool regional = m_pLeftView && m_pLeftView->GetAreaName() == kRegionalArea;
  CMaskBitmap& logo = regional ? m_velmoraLogo : m_logo;
  if (logo.IsLoaded()) logo.DrawTransparent(pDC, client.left + 9, client.top);
  // Reports the background as erased, so nothing paints over the logo.
  return TRUE;
}

void CLudoraDlg::OnPaint() {
  CPaintDC dc(this);
  CRoomPlayer* own = g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr;
  if (own) {
    // The figure, nickname and number appear only once the own player is known; before that this
    // part stays empty.
    m_playerShow.SetClipRect(0);
    m_playerShow.DrawPlayerShow(&dc, m_rcPlayerShow, &own->m_info);
    CString text;
    // The nickname field need not end with a zero, so its length is searched for within 12 bytes
    // rather than trusted to a terminator.
    text.Format("%s\r\n%d", std::string(own->m_info.nickname, strnlen(own->m_info.nickname, 12)).c_str(),
                static_cast<int>(own->m_info.uin));
    CFont font;
    font.CreatePointFont(100, "宋体", &dc);
    CFont* old = dc.SelectObject(&font);
    // The extent measures the text as a single line. Its width is therefore enough for either of
    // the two lines, and its height is doubled below to hold both.
    const CSize extent = dc.GetTextExtent(text);
    CRect r(m_rcPlayerShow.right + 5, m_rcPlayerShow.top, m_rcPlayerShow.right + 5 + extent.cx,
            m_rcPlayerShow.top + 2 * extent.cy);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.DrawText(text, &r, DT_LEFT | DT_NOPREFIX);
    // The old font must be back in the device context before the local CFont is destroyed, since a
    // selected font cannot be deleted properly.
    dc.SelectObject(old);
  }
  if (m_vipLoaded) {
    RECT target{m_vipPos.x, m_vipPos.y, m_vipPos.x + m_vipPicture.m_nWidth, m_vipPos.y + m_vipPicture.m_nHeight};
    m_vipPicture.Render(&dc, target);
  }
}

void CLudoraDlg::OnSize(UINT nType, int cx, int cy) {
  CBaseHallDialog::OnSize(nType, cx, cy);
  // Size messages also arrive while the window is being created, before there is a splitter.
  if (m_splitter.GetSafeHwnd()) {
    CRect client;
    GetClientRect(&client);
    m_splitter.MoveWindow(client.left + kMarginLeft, client.top + kMarginTop,
                          client.Width() - kMarginLeft - kMarginRight, client.Height() - kMarginTop - kMarginBottom);
    for (int col = 0; col < 2; ++col) {
      if (CWnd* pane = m_splitter.GetSplitterWndInfo(col))
        pane->RedrawWindow();
    }
  }
  PlaceLinks();
}

LRESULT CLudoraDlg::OnSplitterCollapse(WPARAM, LPARAM) {
  if (!m_pLeftView) return 0;
  m_pLeftView->ShowWindow(SW_HIDE);
  // The tree control is hidden separately from its pane, and OnSplitterExpand brings it back
  // separately too.
  m_pLeftView->HideTreeCtrl(SW_HIDE);
  m_splitter.SetColumnInfo(0, 0, 0);
  // The hidden pane gets width 0 and the right one the whole client width; RecalcLayout then puts
  // both into effect.
  m_splitter.SetColumnInfo(1, ClientWidth(this), 0);
  m_splitter.RecalcLayout();
  return 0;
}

LRESULT CLudoraDlg::OnSplitterExpand(WPARAM, LPARAM) {
  if (m_pLeftView) {
    m_pLeftView->ShowWindow(SW_SHOW);
    // While the left pane shows the player list the tree stays hidden, or it would come back over
    // that list.
    if (!m_pLeftView->IsShowingPlayerList()) m_pLeftView->HideTreeCtrl(SW_SHOW);
    m_pLeftView->Invalidate();
  }
  const int saved = m_splitter.GetSplitterRightViewMoveX();
  m_splitter.SetColumnInfo(0, saved, 0);
  // With a saved left width of 250 and a client width of 1000, the right pane gets 1000 - 250 - 3
  // - 3 = 744.
  m_splitter.SetColumnInfo(1, ClientWidth(this) - saved - kMarginLeft - kMarginRight, 0);
  m_splitter.RecalcLayout();
  return 0;
}

LRESULT CLudoraDlg::OnSplitterSmallMove(WPARAM, LPARAM lParam) {
  // The distance is signed and counts from the default width. -50 makes the left pane 200 wide
  // and, in a splitter 994 wide, the right one 794.
  const int distance = static_cast<int>(lParam);
  m_splitter.SetColumnInfo(0, distance + kLeftPaneWidth, 0);
  m_splitter.SetColumnInfo(1, ClientWidth(&m_splitter) - distance - kLeftPaneWidth, 0);
  m_splitter.RecalcLayout();
  Invalidate();
  return 0;
}

void CLudoraDlg::DisposeDeadRoom() {
  // Taking the room connection disposes of one whose keep flag was cleared.
  if (g_pCharServerConnection) g_pCharServerConnection->GetRoomConnection();
}

LRESULT CLudoraDlg::OnHallRoomView(WPARAM, LPARAM) {
  if (m_pLeftView) m_pLeftView->HideTreeCtrl(SW_HIDE);
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  // The tree is hidden even when the room has gone; the result 1 tells the sender that there is no
  // room to show, 0 that there is.
  if (!room) return 1;
  m_roomView = true;
  return 0;
}

LRESULT CLudoraDlg::OnHallRoomToHall(WPARAM, LPARAM) {
  if (m_watchdog) {
    m_watchdog = 0;
    KillTimer(kWatchdogTimer);
  }
  return 0;
}

// ---- mouse and keys ----

void CLudoraDlg::OnMouseMove(UINT nFlags, CPoint point) {
  // The figure is painted and has no window of its own, so its tip is tied to a rectangle of this
  // dialog.
  if (m_rcPlayerShow.PtInRect(point) && m_toolTip.GetSafeHwnd()) m_toolTip.AddTool(this, "显示玩家信息", &m_rcPlayerShow);
  CBaseHallDialog::OnMouseMove(nFlags, point);
}

BOOL CLudoraDlg::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  CPoint pt;
  ::GetCursorPos(&pt);
  // The cursor position comes in screen coordinates, while the figure's rectangle is in client
  // coordinates.
  ScreenToClient(&pt);
  if (m_rcPlayerShow.PtInRect(pt)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return TRUE;
  }
  return CBaseHallDialog::OnSetCursor(pWnd, nHitTest, message);
}

void CLudoraDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  // A click on the figure asks the IM client for the user's own profile; without a connected
  // client it does nothing.
  if (m_rcPlayerShow.PtInRect(point) && m_pImMessage && m_pImMessage->HasClient())
    m_pImMessage->Send(IMMSG_SHOW_PROFILE, 0, static_cast<int>(m_start.uin), "");
  CBaseHallDialog::OnLButtonUp(nFlags, point);
}

BOOL CLudoraDlg::PreTranslateMessage(MSG* pMsg) {
  // Escape never reaches the dialog's keys and never closes the lobby.
  if (pMsg->wParam == 27) return FALSE;
  if (m_toolTip.GetSafeHwnd()) m_toolTip.RelayEvent(pMsg);
  return CBaseHallDialog::PreTranslateMessage(pMsg);
}

// ---- timers, closing and the end ----

void CLudoraDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kClientWatchTimer) {
    if (!ClientRuns(m_start.imWindow)) {
      KillTimer(kClientWatchTimer);
      // A login that still waits ends first; the set-up then ends the lobby.
      if (m_pLogin) m_pLogin->Abandon();
      // Ends the dialog directly and so passes by OnClose with its questions and its log-out.
      EndDialog(IDCANCEL);
    }
    return;
  }
  if (nIDEvent == kDoubleScoreTimer) {
    KillTimer(kDoubleScoreTimer);
    return;
  }
  if (nIDEvent == kWatchdogTimer) {
    // Done before the test below, so that PeekRoomConnection sees a room only if it survived the
    // disposal.
    DisposeDeadRoom();
    if (g_pCharServerConnection && g_pCharServerConnection->PeekRoomConnection() &&
        g_pCharServerConnection->m_bProxyFailed) {
      KillTimer(kWatchdogTimer);
      m_watchdog = 0;
    }
  }
  CBaseHallDialog::OnTimer(nIDEvent);
}

BOOL CLudoraDlg::IsProcessRunning(const std::string& name) {
  // The program "X.exe" is the file "X" in the lobby's own folder, where the
  // lobby starts it from. Only this user's instances of that very file count:
  // another player's game on the same machine, or any program of that name
  // elsewhere, keeps no one in his room.
  std::string file = name;
  // "Jugaro.exe" becomes "Jugaro" and then the full path in the program folder. The ending is
  // matched in any letter case, and a name that is nothing but ".exe" is kept.
  if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".exe") == 0) file.resize(file.size() - 4);
  // A name that already holds a slash is taken as a path and left alone.
  if (file.find('/') == std::string::npos) file = plat::ProgramFolder() + "/" + file;
  return plat::ProcessIdsOfProgram(file).empty() ? FALSE : TRUE;
}

void CLudoraDlg::OnClose() {
  // The tests go from the cheapest exit to the full one: a closing or signed-out lobby ends at
  // once, a queue or a running game refuses the close, and only then is the user asked. The
  // log-out follows a yes.
  const int state = HallState();
  if (state == kHallStateNotLoggedIn || state == kHallStateClosing) {
    CBaseHallDialog::OnClose();
    return;
  }
  if (state == kHallStateInMatchQueue) {
    ::MessageBox(GetSafeHwnd(), kLeaveQueueFirst, kCaption, MB_ICONINFORMATION);
    return;
  }
  const std::string host =
      g_pCharServerConnection ? g_pCharServerConnection->GetGameHostPath() : std::string("Jugaro.exe");
  if (IsProcessRunning(host)) {
    ::MessageBox(GetSafeHwnd(), kCloseGameFirst, kCaption, MB_ICONINFORMATION);
    return;
  }
  if (::MessageBox(GetSafeHwnd(), kConfirmExit, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The chat windows go first, while the connection and its friend data are still there.
  CloseAllChatDlgs();
  // The room connection points into the room records the log-out frees, and
  // its socket would go on delivering until the program ends: leave it first.
  if (g_pCharServerConnection) {
    if (CHallRoomInfo* room = g_pCharServerConnection->GetRoomConnection()) room->ExitRoom();
  }
  if (g_pCharServerConnection) g_pCharServerConnection->Logout();
  if (g_pHallGlobal) g_pHallGlobal->DeleteMyItemDlg();
  CBaseHallDialog::OnClose();
}

LRESULT CLudoraDlg::OnCopyData(WPARAM, LPARAM lParam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  // Tested before the message text, because a request to come forward needs neither data nor an IM
  // client.
  if (data && data->dwData == LUDORA_RAISE_REQUEST) {
    BringForward();
    return 1;
  }
  if (!data || !data->lpData || data->cbData == 0 || !m_pImMessage) return 0;
  // The text up to its zero, or all of it when the sender left the zero out.
  const char* bytes = static_cast<const char*>(data->lpData);
  const std::string text(bytes, strnlen(bytes, data->cbData));
  m_pImMessage->ParseXml(text.c_str());
  if (m_pImMessage->m_nCommand == IMMSG_CLOSE_LOBBY) {
    // Set before the close is posted, so that OnClose takes its short way and asks nothing.
    SetHallState(kHallStateClosing);
    // Posted rather than sent: the sender of WM_COPYDATA waits for this handler, and the reply
    // should go out before the lobby closes.
    PostMessage(WM_CLOSE, 0, 0);
  }
  return 1;
}

void CLudoraDlg::BringForward() {
  // Top-most and at once back again: in front of every other window, no
  // longer above them afterwards. Placed so, a window also becomes the active
  // one, which the kit leaves to the caller.
  CWnd order;
  order.m_hWnd = HWND_TOPMOST;
  SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  order.m_hWnd = HWND_NOTOPMOST;
  SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The object only lent a special handle value for the order; it is cleared so that its
  // destructor does not take that value for a window of its own.
  order.m_hWnd = nullptr;
  SetForegroundWindow();
}

void CLudoraDlg::OnDestroy() {
  // The desk views draw with m_playerShow, a member of this dialog, and must let go of it before
  // the window is gone.
  SetDeskPlayerShow(nullptr);
  if (m_pGmMessageDlg) {
    const LobbyServices& services = GetLobbyServices();
    if (services.deleteGmMessageDlg) services.deleteGmMessageDlg(m_pGmMessageDlg);
    m_pGmMessageDlg = nullptr;
  }
  if (m_pDeskPasswordDlg) {
    // The window is destroyed before its object is deleted, so its closing messages still find a
    // live object.
    m_pDeskPasswordDlg->DestroyWindow();
    delete m_pDeskPasswordDlg;
    m_pDeskPasswordDlg = nullptr;
  }
  // Called directly as a plain function, to delete the bank window if it is still open.
  OnBankClosed(0, 0);
  FreeMevo();
  if (m_installed && GetRoomWindows() == this) SetRoomWindows(nullptr);
  m_installed = false;
  CBaseHallDialog::OnDestroy();
}

// ---- chat windows ----

CChatDlg* CLudoraDlg::OpenChatDlg(uint32_t uin, BOOL create) {
  // The search goes from this window's own map to the windows opened elsewhere, and only then to
  // creating one. A window found elsewhere is not put into the map, so CloseAllChatDlgs does not
  // delete what another owner holds.
  auto it = m_chatDlgs.find(uin);
  if (it != m_chatDlgs.end()) return it->second;
  const LobbyServices& services = GetLobbyServices();
  // One window per partner, also when the left pane opened it.
  if (CChatDlg* open = services.findChatDlg ? services.findChatDlg(uin) : nullptr) return open;
  if (!create || !services.newChatDlgForFriend) return nullptr;
  const std::string name = g_pCharServerConnection ? g_pCharServerConnection->GetFriendName(uin) : std::string();
  CChatDlg* chat = services.newChatDlgForFriend(this, uin, name);
  // A failed creation leaves no entry, so the next call tries again.
  if (chat) m_chatDlgs[uin] = chat;
  return chat;
}

void CLudoraDlg::SelectListPlayer(uint32_t uin) {
  if (m_pLeftView) m_pLeftView->SetMenuTarget(uin);
}

void CLudoraDlg::OpenFriendChat(uint32_t uin) {
  CChatDlg* chat = OpenChatDlg(uin, TRUE);
  const LobbyServices& services = GetLobbyServices();
  if (chat && services.showChatDlg) services.showChatDlg(chat, SW_SHOWNORMAL);
}

CChatDlg* CLudoraDlg::OpenChatDlgForMessage(uint32_t uin, const CString& name, BOOL create) {
  auto it = m_chatDlgs.find(uin);
  if (it != m_chatDlgs.end()) return it->second;
  const LobbyServices& services = GetLobbyServices();
  if (CChatDlg* open = services.findChatDlg ? services.findChatDlg(uin) : nullptr) return open;
  if (!create || !services.newChatDlgForMessage) return nullptr;
  // Works like OpenChatDlg except for the name, which comes from the message instead of the friend
  // list.
  CChatDlg* chat = services.newChatDlgForMessage(this, uin, std::string(name));
  if (chat) m_chatDlgs[uin] = chat;
  return chat;
}

LRESULT CLudoraDlg::OnChatDlgClosed(WPARAM wParam, LPARAM lParam) {
  auto it = m_chatDlgs.find(static_cast<uint32_t>(wParam));
  if (it == m_chatDlgs.end()) {
    // The left pane keeps the windows it opened for room players.
    return m_pLeftView ? m_pLeftView->SendMessage(kChatDlgClosedMessage, wParam, lParam) : 1;
  }
  CChatDlg* chat = it->second;
  // The entry goes at once although the window is deleted later, so a new chat with the same
  // partner does not pick up the closing window.
  m_chatDlgs.erase(it);
  // The window is still inside its own close: it goes once that returned.
  const LobbyServices& services = GetLobbyServices();
  if (chat && services.deleteChatDlgLater) services.deleteChatDlgLater(chat);
  return 0;
}

void CLudoraDlg::CloseAllChatDlgs() {
  const LobbyServices& services = GetLobbyServices();
  // The map is taken first: a window's end may ask for the map again.
  std::map<uint32_t, CChatDlg*> chats;
  chats.swap(m_chatDlgs);
  for (auto& [uin, chat] : chats)
    if (chat && services.deleteChatDlg) services.deleteChatDlg(chat);
}

CFriendMessagePopupDlg* CLudoraDlg::FindMessagePopup(uint32_t sender) const {
  auto it = m_popups.find(sender);
  return it == m_popups.end() ? nullptr : it->second;
}

// Drops just the entry; the pop-up itself is not deleted here.
void CLudoraDlg::RemoveMessagePopup(uint32_t sender) { m_popups.erase(sender); }

CString CLudoraDlg::TakePendingMessages(uint32_t sender) {
  auto it = m_pending.find(sender);
  if (it == m_pending.end()) return CString();
  // The waiting lines are joined and taken out of the store in one go. "a" and "b" come back as
  // "a\r\nb\r\n", and a second call for the same sender returns an empty text.
  std::string text;
  for (const std::string& line : it->second) text += line + "\r\n";
  m_pending.erase(it);
  return CString(text.c_str());
}

// ---- messages to friends ----

void CLudoraDlg::SaveMessageToFile(const CString& text, uint32_t partner, BOOL outgoing) {
  if (!g_pCharServerConnection) return;
  FriendRecord* buddy = g_pCharServerConnection->FindFriend(partner);
  CRoomPlayer* own = g_pCharServerConnection->GetOwnPlayer();
  // History is kept for friends only; a partner who is not in the friend list leaves no record.
  if (!buddy || !own) return;
  MessageHistoryRecord record;
  const uint32_t self = own->m_info.uin;
  // The direction changes only the sender. The partner is the other person in both cases, so both
  // directions land in the same history.
  if (outgoing) {
    record.senderId = self;
    record.senderName = std::string(own->m_info.nickname, strnlen(own->m_info.nickname, sizeof own->m_info.nickname));
  } else {
    record.senderId = partner;
    record.senderName = buddy->name;
  }
  record.partnerId = partner;
  record.partnerName = buddy->name;
  record.time = MessageHistoryNow();
  record.text = std::string(text);
  AppendMessageHistory(self, partner, record);
}

void CLudoraDlg::SendTextMessage(const CString& text, uint32_t target) {
  if (!g_pCharServerConnection) return;
  // The text must fit behind the 8 leading bytes of the buffer, so kTextMessageMax may be at most
  // 492.
  const std::string body = CutGbk(std::string(text), kTextMessageMax);
  alignas(8) BYTE buffer[500] = {};
  // The header and the target's number take 8 bytes and the text follows without a closing zero,
  // so 5 bytes of text give a length of 13.
  const int total = static_cast<int>(body.size()) + 8;
  tavolex::MsgWriter(buffer, sizeof buffer).Header(static_cast<uint16_t>(total), MSG_CS_TEXT_MESSAGE).U32(4, target);
  std::memcpy(buffer + 8, body.data(), body.size());
  g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_CS_TEXT_MESSAGE, total);
  // The shortened text is saved, so the history shows what was really sent.
  SaveMessageToFile(CString(body.c_str()), target, TRUE);
}

bool CLudoraDlg::IsGameRunning() {
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  // A desk server on the room connection is taken as the sign of a running game; having a room
  // alone is not enough.
  return room && room->GetDeskServer();
}

// ---- rooms ----

bool CLudoraDlg::EnterRoom(uint32_t uin, RoomRecord* room) {
  CCharServerConnection* main = g_pCharServerConnection;
  if (!main || uin == 0 || !room) return false;
  if (m_pLeftView) m_pLeftView->ClearPendingRoomItem();
  if (!main->GetOwnPlayer() || main->GetOwnPlayer()->m_info.uin == 0) return false;
  CTreeViewEx* right = RightView();

  if (CHallRoomInfo* current = main->GetRoomConnection()) {
    // Entering the room one is already in makes no new connection; it just switches the right pane
    // back to the room view, unless the left pane already shows the players.
    if (current->GetRoom() == room) {
      if (right && !(m_pLeftView && m_pLeftView->IsShowingPlayerList())) right->OnBnClickedHallToRoom();
      return true;
    }
    CRoomPlayer* own = current->GetOwnPlayer();
    CHallDeskInfo* desk = own ? own->m_pDesk : nullptr;
    // The old room is left only when no game is running at the user's desk and he is not queuing.
    // Either case is explained in a message and the entry fails with the old room untouched.
    if (desk && desk->m_playing) {
      CString text;
      // Desks are numbered from 0 inside the program and from 1 for the user, so index 4 is shown
      // as desk 5.
      text.Format("您现在正在\r\n\t游戏：%s\r\n\t房间：%s\r\n\t桌子: %d\r\n请先退出该房间.", current->GetGameName().c_str(),
                  current->GetRoomName().c_str(), static_cast<int>(desk->m_index) + 1);
      ::MessageBox(GetSafeHwnd(), text, kCaption, MB_ICONINFORMATION);
      return false;
    }
    if (HallState() == kHallStateInMatchQueue) {
      CString text;
      text.Format("您现在正在\r\n\t游戏：%s\r\n\t房间：%s\r\n内排队，请先退出排队", current->GetGameName().c_str(),
                  current->GetRoomName().c_str());
      ::MessageBox(GetSafeHwnd(), text, kCaption, MB_ICONINFORMATION);
      return false;
    }
    current->ExitRoom();
  }
  if (right) right->QuitCurrentRoom();

  // The main connection keeps the new room from here on; SetRoomConnection(nullptr) further down
  // gives it up again.
  main->SetRoomConnection(new CHallRoomInfo(uin, room));
  CHallRoomInfo* connection = main->GetRoomConnection();
  if (!connection) return false;
  // The wait dialog runs a message loop in which the room can be deleted. The weak pointer tells
  // afterwards whether it still exists without touching the object.
  std::weak_ptr<bool> alive = connection->Liveness();
  CWaitConnectRoomDlg wait(connection, this, kConnectRoomLogin);
  const INT_PTR result = wait.DoModal();
  // The connection may have gone while the dialog ran.
  const std::shared_ptr<bool> still = alive.lock();
  // The order matters: the room's own flag comes first, and main is compared with the global
  // pointer before it is used, since it may have gone too. In these cases neither object may be
  // touched, not even to clear the wait dialog.
  if (!still || !*still || main != g_pCharServerConnection || main->PeekRoomConnection() != connection) return false;
  if (result == IDOK) {
    // The wait dialog is a local object, so the connection must forget it before this function
    // returns.
    connection->SetWaitDialog(nullptr);
    // The room's messages are registered with its own registry only after the login succeeded, so
    // a refused room never reaches these handlers.
    for (WORD id : {0x3105, 0x3106, 0x3107, 0x311C, 0x3224, 0x311D, 0x3122, 0x6001, 0x310A, 0x210C, 0x310C, 0x210D,
                    0x310D, 0x2118, 0x3118, 0x210B, 0x310B, 0x3216, 0x3214, 0x310E, 0x3119})
      m_pNotifier->RegisterMessage(static_cast<WORD>(id), connection->GetNotifierRegistry());
    return true;
  }
  if (result == IDCANCEL) {
    connection->SetWaitDialog(nullptr);
    // Read before the connection is given up in the next line, because the dialog was built on
    // that connection.
    const uint32_t reason = wait.GetFailureReason();
    main->SetRoomConnection(nullptr);
    if (reason == 2 && ::MessageBox(GetSafeHwnd(), "你当前的银两不足，不能进入改房间。是否充值！", nullptr, MB_YESNO) == IDYES)
      OpenInBrowser(kPayListPage);
  }
  return false;
}

void CLudoraDlg::OnDeskInvitationAccepted(int deskIndex, HWND window) {
  // The pop-up may be gone: only a live window's answer counts.
  if (!window || !::IsWindow(window)) return;
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (!room) return;
  // The notice below runs other handlers, which may drop the room; the flag is checked again
  // before a seat is asked for.
  std::weak_ptr<bool> alive = room->Liveness();
  // The desk number travels inside the pointer argument itself; it is not an address and must not
  // be followed.
  room->PostNotice(MSG_LOCAL_DESK_CHANGED, reinterpret_cast<void*>(static_cast<intptr_t>(deskIndex)));
  const std::shared_ptr<bool> still = alive.lock();
  if (!still || !*still) return;
  room->TrySeatAtDesk(deskIndex, TRUE);
}

void CLudoraDlg::OnDeskPasswordAnswered(uint32_t asker, HWND window) {
  if (!window || !::IsWindow(window)) return;
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (!room) return;
  alignas(8) BYTE buffer[8] = {};
  // The answer is 8 bytes long: the header, then the asker's number at offset 4.
  tavolex::MsgWriter(buffer, sizeof buffer).Header(8, MSG_RS_SEND_DESK_PASSWORD).U32(4, asker);
  room->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_RS_SEND_DESK_PASSWORD, 8);
}

// ---- matches ----

void CLudoraDlg::RunMatchEntry(RoomRecord* room, int mode, bool antiCheat) {
  if (!room || (mode != 0 && mode != 1) || !g_pCharServerConnection) return;
  CRoomPlayer* own = g_pCharServerConnection->GetOwnPlayer();
  // A connection of its own for the exchange, never the current room.
  auto connection = std::make_unique<CHallRoomInfo>(own ? own->m_info.uin : 0, room);
  // Mode 0 enters a match and mode 1 revives in one; antiCheat picks the matching pair of login
  // kinds, so mode 1 with antiCheat gives kConnectAntiCheatMatchRevive.
  const uint32_t waitMode = antiCheat ? (mode == 0 ? kConnectAntiCheatMatchEnter : kConnectAntiCheatMatchRevive)
                                      : (mode == 0 ? kConnectMatchEnter : kConnectMatchRevive);
  CWaitConnectRoomDlg wait(connection.get(), this, waitMode);
  const INT_PTR result = wait.DoModal();
  connection->SetWaitDialog(nullptr);
  if (result == IDOK && mode == 0) {
    const LobbyServices& services = GetLobbyServices();
    const auto& sign = antiCheat ? services.runAntiMatchSignDlg : services.runMatchSignDlg;
    // Signing up follows only an entry, not a revival. The connection and the wait dialog end with
    // this function, so the sign-up must be finished with both when it returns.
    if (sign) sign(connection.get(), this, &wait);
  }
}

void CLudoraDlg::EnterMatchRoom(RoomRecord* room, int mode) { RunMatchEntry(room, mode, false); }

void CLudoraDlg::EnterAntiCheatMatchRoom(RoomRecord* room, int mode) { RunMatchEntry(room, mode, true); }

void CLudoraDlg::CloseMatchQueueDialog() {
  const LobbyServices& services = GetLobbyServices();
  if (m_pMatchQueue && services.deleteMatchQueueDlg) services.deleteMatchQueueDlg(m_pMatchQueue);
  // Cleared even without a delete service, so StartMatchQueue will create a new window next time.
  m_pMatchQueue = nullptr;
}

void CLudoraDlg::StartMatchQueue(bool start) {
  if (!start) {
    SetHallState(kHallStateInHall);
    CloseMatchQueueDialog();
    return;
  }
  // The state is set before the window is made; it is what stops OnClose, OnExitButton and
  // EnterRoom while the user is queuing.
  SetHallState(kHallStateInMatchQueue);
  const LobbyServices& services = GetLobbyServices();
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  // An existing queue window is used again, and the restart below points it at the current room.
  if (!m_pMatchQueue && services.newMatchQueueDlg) m_pMatchQueue = services.newMatchQueueDlg(room, this, 2000);
  if (room && m_pMatchQueue && services.restartMatchQueueDlg)
    services.restartMatchQueueDlg(m_pMatchQueue, room, "开始排队！正在获取当前线路的排队人数...");
}

// ---- commands ----

void CLudoraDlg::OpenSignedIn(const char* path) {
  // Opens the page in the lobby's right pane, whereas OpenInBrowser hands it to the external
  // browser. Without a configured site both do nothing.
  const std::string site = tavolex::GetLobbyWebSite();
  CTreeViewEx* right = RightView();
  if (right && !site.empty()) right->NavigateWebAloneEx(site + path);
}

void CLudoraDlg::OpenInBrowser(const char* path) {
  const std::string site = tavolex::GetLobbyWebSite();
  if (!site.empty()) CHelperMisc::OpenIE((site + path).c_str());
}

BOOL CLudoraDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Takes 101 ids, for skin folders 0 to 100; a higher skin number would not be recognised as a
  // skin choice.
  if (id >= ID_LUDORA_SKIN_FIRST && id <= ID_LUDORA_SKIN_FIRST + 100) {
    OnSkinItem(id);
    return TRUE;
  }
  if ((id >= 300 && id <= 308) || id == 294 || id == 205) {
    OnHeaderCommand(id);
    return TRUE;
  }
  return CBaseHallDialog::OnCommand(wParam, lParam);
}

void CLudoraDlg::OnHeaderCommand(UINT id) {
  const std::string site = tavolex::GetLobbyWebSite();
  CTreeViewEx* right = RightView();
  switch (id) {
    case 300:
      OpenSignedIn("/shop/shop.aspx");
      break;
    case 301: {
      const LobbyServices& services = GetLobbyServices();
      // The bank window is made afresh on each press, so an earlier one is deleted first.
      if (m_pBankDlg && services.deleteBankDlg) services.deleteBankDlg(m_pBankDlg);
      m_pBankDlg = nullptr;
      if (!services.newBankDlg) break;
      m_pBankDlg = services.newBankDlg(0, 0);
      if (m_pBankDlg && services.openBankDlg) services.openBankDlg(m_pBankDlg, kBankDlgTemplate, this);
      break;
    }
    case 302:
      OpenSignedIn(kPayListPage);
      break;
    case 303:
      if (!site.empty()) ::ShellExecute(GetSafeHwnd(), "Open", (site + "/coowork/index-1.htm").c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      break;
    case 304:
      OpenSignedIn("/main/user.aspx");
      break;
    case 305:
      if (!site.empty()) ::ShellExecute(GetSafeHwnd(), "Open", (site + "/client/help.htm").c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      break;
    case 306:
      OnExitButton();
      break;
    case 307:
      if (right && !site.empty()) right->NavigateWebInMain(site + "/shop/vip.htm");
      break;
    case 308:
      if (g_pHallGlobal) g_pHallGlobal->OpenMyItemDlg();
      break;
    case 294:
      if (m_splitter.GetSafeHwnd() && right && !site.empty()) right->NavigateWebInMain(site + "/user/prize.aspx");
      break;
    case 205:
      OpenInBrowser("/shop/shop.aspx");
      break;
    default:
      break;
  }
}

void CLudoraDlg::OnExitButton() {
  // The queue and the running game are tested here and again in OnClose, which this posts to; a
  // change between the two is therefore still noticed.
  if (HallState() == kHallStateInMatchQueue) {
    ::MessageBox(GetSafeHwnd(), kLeaveQueueFirst, kCaption, MB_OK);
    return;
  }
  const std::string host =
      g_pCharServerConnection ? g_pCharServerConnection->GetGameHostPath() : std::string("Jugaro.exe");
  if (IsProcessRunning(host)) {
    ::MessageBox(GetSafeHwnd(), kCloseGameFirst, kCaption, MB_ICONINFORMATION);
    return;
  }
  PostMessage(WM_CLOSE, 0, 0);
}

void CLudoraDlg::OnSkinItem(UINT id) {
  // A checked item is the skin in use already, so there is nothing to change.
  if (m_skinMenu.GetSafeHmenu() && (m_skinMenu.GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED)) return;
  if (::MessageBox(GetSafeHwnd(), "您将更换大厅皮肤，确定？", "提示", MB_OKCANCEL) != IDOK) return;
  char name[32];
  // Undoes the numbering of BuildSkinMenu: ID_LUDORA_SKIN_FIRST + 2 gives "Skin2".
  std::snprintf(name, sizeof name, "Skin%d", static_cast<int>(id - ID_LUDORA_SKIN_FIRST));
  constexpr const char* kSkinList = "Lobby/Skins/Skin.ini";
  if (::WritePrivateProfileString("DefaultSkin", "Name", name, kSkinList)) {
    // The marks are moved only after the choice was written, so the menu keeps showing the old
    // skin if the write fails.
    for (const auto& [index, skin] : m_skins) m_skinMenu.CheckMenuItem(ID_LUDORA_SKIN_FIRST + index, MF_BYCOMMAND | MF_UNCHECKED);
    m_skinMenu.CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED);
    CLudoraApp::AskRestartHall("恭喜.更换皮肤成功，重启游戏后生效.\n\n是否立刻重启？", 1, 0);
  } else {
    ::WritePrivateProfileString("DefaultSkin", "Name", "Skin1", kSkinList);
    ::MessageBox(GetSafeHwnd(), "很抱歉.更换皮肤失败，请与客服联系.", nullptr, MB_OK);
  }
}

LRESULT CLudoraDlg::OnLinkClick(WPARAM wParam, LPARAM) {
  // Only one item window may be open at a time, and this handler may open another.
  if (g_bItemDlgOpened) {
    ::MessageBox(GetSafeHwnd(), kItemDlgOpenText, kItemDlgOpenCaption, MB_OK);
    return 0;
  }
  if (ItemRecord* item = g_pHallGlobal ? g_pHallGlobal->FindItemRecord(3) : nullptr) {
    const LobbyServices& services = GetLobbyServices();
    if (services.openItemBuyDlg) services.openItemBuyDlg(*item, this);
  }
  const char* page = nullptr;
  switch (static_cast<UINT>(wParam)) {
    case IDC_LUDORA_LINK_SINGER:
      page = "/coowork/index.htm";
      break;
    case IDC_LUDORA_LINK_SALES:
      page = "/coowork/index-1.htm";
      break;
    case IDC_LUDORA_LINK_PARTNER:
      page = "/coowork/index-2.htm";
      break;
    default:
      break;
  }
  if (page) OpenInBrowser(page);
  return 0;
}

LRESULT CLudoraDlg::OnAskFriend(WPARAM wParam, LPARAM lParam) {
  auto* question = reinterpret_cast<CString*>(wParam);
  if (!question) return 0;
  // The sender allocated the question and hands it over with the message. The text is copied and
  // the original freed before the box opens, so nothing is left over if the window goes while the
  // user thinks.
  const CString text = *question;
  // Taken out of m_questions before it is deleted, so the set does not keep a dangling pointer.
  m_questions.erase(question);
  delete question;
  // No and Cancel send nothing. The connection is tested after the box has closed, as it may have
  // gone meanwhile.
  if (::MessageBox(GetSafeHwnd(), text, nullptr, MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES && g_pCharServerConnection) {
    alignas(8) BYTE buffer[12] = {};
    tavolex::MsgWriter(buffer, sizeof buffer)
        .Header(12, MSG_CS_FRIEND_ADD_REQUEST)
        .U32(4, static_cast<uint32_t>(lParam))
        .U32(8, 1);
    g_pCharServerConnection->SendMessageA(reinterpret_cast<msg_header*>(buffer), MSG_CS_FRIEND_ADD_REQUEST, 12);
  }
  return 0;
}

LRESULT CLudoraDlg::OnBankClosed(WPARAM, LPARAM) {
  const LobbyServices& services = GetLobbyServices();
  // OnHeaderCommand and OnDestroy also delete this window; each clears the pointer, so a late
  // message finds nothing to delete.
  if (m_pBankDlg && services.deleteBankDlg) services.deleteBankDlg(m_pBankDlg);
  m_pBankDlg = nullptr;
  return 0;
}

// ---- the panes, as the room handlers reach them ----

void CLudoraDlg::WelcomeVipMember(BYTE vipType, const std::string& nickname, uint32_t uin, bool self) {
  // This and the following calls pass a room handler's request on to the right or left pane, and
  // drop it silently while that pane does not exist.
  if (CTreeViewEx* right = RightView()) right->WelcomeVipMember(vipType, nickname, uin, self);
}
void CLudoraDlg::WelcomeRichCharmPlayer(const Rank_Info* info, bool self, bool inRoom) {
  if (CTreeViewEx* right = RightView()) right->WelcomeRichCharmPlayer(info, self, inRoom);
}
void CLudoraDlg::QuitCurrentRoom() {
  if (CTreeViewEx* right = RightView()) right->QuitCurrentRoom();
}
void CLudoraDlg::InsertSystemMessage(const std::string& text, COLORREF colour) {
  if (CTreeViewEx* right = RightView()) right->InsertSystemMessage(text, colour);
}
void CLudoraDlg::InsertGmMessage(const std::string& text, COLORREF colour) {
  if (CTreeViewEx* right = RightView()) right->InsertGmMessage(text, colour);
}
void CLudoraDlg::OnBnClickedBtnCreateDesk() {
  if (CTreeViewEx* right = RightView()) right->OnBnClickedBtnCreateDesk();
}
void CLudoraDlg::NavigateWebInMain(const std::string& address) {
  if (CTreeViewEx* right = RightView()) right->NavigateWebInMain(address);
}
void CLudoraDlg::DeleteAllPlayerItems() {
  if (m_pLeftView) m_pLeftView->DeleteAllPlayerItems();
}
void CLudoraDlg::UpdatePlayerItem(CRoomPlayer* player) {
  if (m_pLeftView) m_pLeftView->UpdatePlayerItem(player);
}

// ---- helpers ----

COLORREF CLudoraDlg::GetSkinColor(const CString& key) {
  char text[1024] = {};
  ::GetPrivateProfileString("Color", key, "", text, sizeof text, SkinIniPath().c_str());
  // The parts start at 0, so a missing or unreadable entry gives black. "RGB(255,128,0)" gives
  // orange, and an entry cut off after the first number keeps just its red part.
  int r = 0, g = 0, b = 0;
  std::sscanf(text, "RGB(%d,%d,%d)", &r, &g, &b);
  return RGB(r, g, b);
}

BOOL CLudoraDlg::IsWindowsXPOrLater() {
  // The lobby runs on a system at least as new as the one it asks for.
  g_wSystemVersion = 0x0601;
  return TRUE;
}
