/*
 * Drives the lobby's right pane, which switches between the hall's web page and a room's view with
 * its chat boxes and buttons. OnInitialUpdate builds the controls from the skin's ini file, then
 * has OnSize place them. The web page's visibility is the switch's state: each tab handler returns
 * at once when its side is already showing. OnRoomEntered creates the room's view and ends in the
 * switch to the room; QuitCurrentRoom switches back and deletes the views. It must run while the
 * room connection still exists, since the switch asks CurrentRoom what to do.
 */
#include "game/lobby/TreeViewEx.h"

#include <cstdio>
#include <ctime>

#include "game/lobby/AntiCheatingView.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/CreateChipDeskDlg.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/GameSettingDlg.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/RoomChatText.h"
#include "game/lobby/WebUIController.h"
#include "game/skinui/SplitterWndEx.h"
#include "include/tavolex/ImageDataObject.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/MD5.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/sys/Path.h"
#include "platform/sys/Random.h"
#include "platform/core/GbkText.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RichEditConst.h"
#include "platform/ui/Shell.h"

IMPLEMENT_DYNCREATE(CTreeViewEx, CObject)

namespace {

// While this is empty, OnRoomEntered makes a CAntiCheatingView itself.
AntiCheatingViewMaker g_antiCheatMaker;
PaneSendObserver g_sendObserver;
// The pane width at the last layout while a desk view existed.
int g_lastWidth = 0;

constexpr const char* kBoxCaption = "Xolvane - 提示";

// Reads one ini value as `count` integers, all or none; `count` must be 2 or 4, the two forms
// parsed here. With 4, the text "5,60,5" yields only three numbers and `out` keeps the caller's
// defaults. With 2, the same text is accepted as 5 and 60.
void ReadInts(const std::string& ini, const char* section, const char* key, int* out, int count) {
  char value[128] = {};
  ::GetPrivateProfileString(section, key, "", value, sizeof(value), ini.c_str());
  int v[4] = {0, 0, 0, 0};
  const int n = count == 4 ? std::sscanf(value, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3])
                           : std::sscanf(value, "%d,%d", &v[0], &v[1]);
  if (n != count) return;  // a missing or unreadable key sets nothing
  for (int i = 0; i < count; ++i) out[i] = v[i];
}

// Without a skin object the ini path is empty and SkinFile hands back the bare name, so callers
// need not test g_pHallSkin.
std::string SkinIni() { return g_pHallSkin ? g_pHallSkin->GetSkinIniPath() : std::string(); }
std::string SkinFile(const char* name) { return g_pHallSkin ? g_pHallSkin->GetSkinFilePath(name) : std::string(name); }

// A given file's path as the picture loaders take it.
std::string GivenPath(const std::string& winPath) {
  // Two conversions in a row, first to the native path and then from UTF-8 to GBK; if either
  // fails, the path goes back as it came.
  std::string native, gbk;
  if (!plat::NativePath(winPath, native) || !plat::Utf8ToGbk(native, gbk)) return winPath;
  return gbk;
}

// Climbs the parent chain starting above `w`, so a main window passed in is not itself found. The
// result is null for a null `w` or when no parent is a CLudoraDlg, and callers must allow for
// that.
CLudoraDlg* MainWindowOf(CWnd* w) {
  for (CWnd* p = w ? w->GetParent() : nullptr; p; p = p->GetParent())
    if (auto* main = dynamic_cast<CLudoraDlg*>(p)) return main;
  return nullptr;
}

}  // namespace

// Replaces the earlier maker; it is asked at each entry to an anti-cheat room, so a change takes
// effect from the next entry.
void SetAntiCheatingViewMaker(AntiCheatingViewMaker maker) { g_antiCheatMaker = std::move(maker); }
void SetPaneSendObserver(PaneSendObserver observer) { g_sendObserver = std::move(observer); }

// ---------------------------------------------------------------- CPopButton

CPopButton::CPopButton() = default;

// The pane's PreTranslateMessage sets the menu information before the click is dispatched to the
// tab. The menu is tracked with this button as its owner, so the choice comes back through the
// button's own OnCommand, not the pane's.
void CPopButton::OnRButtonDown(UINT nFlags, CPoint point) {
  // Only a tab whose information names this very window shows its menu.
  if (m_info.window != GetSafeHwnd() || !m_info.menu) return CBmpButton::OnRButtonDown(nFlags, point);
  CMenu menu;
  if (!menu.LoadMenu(LOWORD(m_info.menu))) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  m_lastMenu = LOWORD(m_info.menu);
  // The click arrives in client coordinates, but TrackPopupMenu expects screen ones.
  CPoint at = point;
  ClientToScreen(&at);
  popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
}

BOOL CPopButton::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_TREEVIEW_EXIT_ROOM:
      OnMenuExitRoom();
      return TRUE;
    case ID_TREEVIEW_CLOSE_LOBBY:
      OnMenuCloseLobby();
      return TRUE;
    default:
      return CBmpButton::OnCommand(wParam, lParam);
  }
}

// Uses the exit button's handler, so its checks for a match queue and a running game hold for the
// menu too.
void CPopButton::OnMenuExitRoom() {
  // The tabs live on the right pane.
  if (auto* right = dynamic_cast<CTreeViewEx*>(GetParent())) right->OnBnClickedBtnExitRoom();
}

void CPopButton::OnMenuCloseLobby() {
  if (CLudoraDlg* main = MainWindowOf(this)) main->OnBnClickedBtnClose();
}

// ---------------------------------------------------------------- notifier

void CTreeViewExMessageNotifier::OnRecievedMessage(msg_header* msg, int size, void* a, void* b) {
  if (m_owner) m_owner->OnRecievedMessage(msg, size, a, b);
}

// The pane counts as alive only while it has a window; an object whose window is gone does not.
BOOL CTreeViewExMessageNotifier::IsAlive() { return m_owner && m_owner->GetSafeHwnd() ? TRUE : FALSE; }

// ---------------------------------------------------------------- the pane

CTreeViewEx::CTreeViewEx() : m_pNotifier(std::make_unique<CTreeViewExMessageNotifier>(this)) {
  // A static local is initialised once per process, however many panes are made, so each menu is
  // registered once. The outer "playerlist" entry is only a holder: OnRButtonDown shows submenu 0,
  // the part inside it.
  static const bool menus = [] {
    plat::ui::RegisterMenuTemplate(nullptr, IDR_TREEVIEW_GAME_TAB_MENU,
                                   {{0, "playerlist", MF_POPUP, {{ID_TREEVIEW_EXIT_ROOM, "退出", 0, {}}}}});
    plat::ui::RegisterMenuTemplate(nullptr, IDR_TREEVIEW_HALL_TAB_MENU,
                                   {{0, "playerlist", MF_POPUP, {{ID_TREEVIEW_CLOSE_LOBBY, "退出", 0, {}}}}});
    return true;
  }();
  (void)menus;
  CWnd::OnMessage(WM_LOBBY_ROOM_ENTERED_PANE, &CTreeViewEx::OnRoomEntered);
}

CTreeViewEx::~CTreeViewEx() {
  // Views remain here when the pane goes away with a room still open. Each window is destroyed
  // before its object is deleted, so that no window is left whose object is gone.
  if (m_pDeskView) {
    m_pDeskView->DestroyWindow();
    delete m_pDeskView;
  }
  if (m_pAntiCheatingView) {
    m_pAntiCheatingView->DestroyWindow();
    delete m_pAntiCheatingView;
  }
}

void CTreeViewEx::OnInitialUpdate() {
  const std::string ini = SkinIni();
  int origin[2] = {0, 0};
  ReadInts(ini, "QOADs", "AD_MainHtmlRect", origin, 2);
  m_webOrigin = CPoint(origin[0], origin[1]);
  CRect client;
  GetClientRect(&client);
  // The rectangle keeps at least one pixel each way even if the client area is smaller than the
  // origin: a client width of 0 and an origin x of 12 give a right edge of 13.
  m_web.Create(nullptr, nullptr, 0x50800000, CRect(m_webOrigin.x, m_webOrigin.y, std::max<int>(client.right, m_webOrigin.x + 1),
                                                   std::max<int>(client.bottom, m_webOrigin.y + 1)),
               this, IDC_TREEVIEW_WEB);
  CTreeView::OnInitialUpdate();
  // The margins keep their earlier values when the skin has no readable key. Those of the room
  // view mean left, top, right, bottom; the chat boxes use theirs differently, as OnSize shows.
  ReadInts(ini, "DeskView", "Rect", m_roomMargins, 4);
  ReadInts(ini, "DeskView", "ChatOut", m_chatOutMargins, 4);
  ReadInts(ini, "DeskView", "ChatIn", m_chatInMargins, 4);
  m_chatOut.Create(0x50A00804, CRect(0, 0, 10, 10), this, IDC_TREEVIEW_CHAT_OUT);
  m_chatIn.Create(0x50800000, CRect(0, 0, 10, 10), this, IDC_TREEVIEW_CHAT_IN);
  m_chatIn.LimitText(roomchat::kChatInputMax);
  // The pane starts on the hall side, so the controls that belong to a room are created hidden.
  m_chatOut.ShowWindow(SW_HIDE);
  m_chatIn.ShowWindow(SW_HIDE);
  m_headerUp.LoadFromFile(GivenPath(SkinFile("TreeViewHeaderUp.png")).c_str());
  m_headerDown.LoadFromFile(GivenPath(SkinFile("TreeViewHeaderDown.png")).c_str());

  // The tips of the tabs and room buttons.
  m_tooltip.Create(this, TTS_ALWAYSTIP);
  m_tooltip.Activate(TRUE);
  // The tabs.
  const std::string tab = SkinFile("NewTab.bmp");
  int hall[2] = {0, 0}, game[2] = {0, 0};
  ReadInts(ini, "TabBtns", "HallPos", hall, 2);
  ReadInts(ini, "TabBtns", "GamePos", game, 2);
  m_hallTab.LoadBMP(tab.c_str());
  m_hallTab.CreateBtn(this, IDC_TREEVIEW_HALL_TAB);
  // Tabs in Verdana 8 points bold, black; the caption in Verdana of height 14.
  m_tabFont.CreateFont(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Verdana");
  // A negative font height measures the characters, a positive one the whole cell. So -11 is 8
  // points at 96 dots per inch (8 * 96 / 72 = 10.7), while the 14 here also includes the internal
  // leading.
  m_captionFont.CreateFont(14, 0, 0, 0, 500, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0x20 /* FF_SWISS */, "Verdana");
  m_hallTab.SetBtnText(CString("游戏大厅"), &m_tabFont, 0xFF000000);
  m_hallTab.SetBtnTextRect(10, 0, 80, 25);
  m_hallTab.MoveTo(hall[0], hall[1]);
  m_hallTab.ShowWindow(SW_SHOW);
  m_gameTab.LoadBMP(tab.c_str());
  m_gameTab.CreateBtn(this, IDC_TREEVIEW_GAME_TAB);
  m_gameTab.MoveTo(game[0], game[1]);
  // Stays hidden until OnRoomEntered gives it the game's name, and is hidden again by
  // QuitCurrentRoom.
  m_gameTab.ShowWindow(SW_HIDE);
  m_tooltip.AddTool(&m_hallTab, "返回大厅");
  m_tooltip.AddTool(&m_gameTab, "回到游戏");

  // The chat buttons, anchored bottom right, and the room buttons, top right.
  struct Btn {
    CBmpButton* button;
    CPoint* pos;
    UINT id;
    const char* picture;
    const char* section;
    const char* key;
    const char* tip = nullptr;
  };
  // One row per button. The slot numbers matter: ChatBtnShowOrHide picks the room buttons by
  // index, 0 for exit, 1 for find, 2 for settings and 3 for create, so a new order here must be
  // repeated there.
  const Btn buttons[] = {
      {&m_chatButtons[0], &m_chatButtonPos[0], IDC_TREEVIEW_SEND, "BtnNewSend.bmp", "ChatIn2ndHall", "BtnSendPos"},
      {&m_chatButtons[1], &m_chatButtonPos[1], IDC_TREEVIEW_FACE, "BtnExpression.bmp", "ChatIn2ndHall", "BtnExpressionPos"},
      {&m_chatButtons[2], &m_chatButtonPos[2], IDC_TREEVIEW_BIG_SPEAKER, "BtnLittleSpeaker.bmp", "ChatIn2ndHall",
       "BtnLittleSpeakerPos"},
      {&m_chatButtons[3], &m_chatButtonPos[3], IDC_TREEVIEW_CLEAR, "BtnNewShield.bmp", "ChatIn2ndHall", "BtnShieldPos"},
      {&m_roomButtons[0], &m_roomButtonPos[0], IDC_TREEVIEW_EXIT_ROOM, "BtnExitRoom.bmp", "TabBtns", "ExitRoomPos", "退出房间"},
      {&m_roomButtons[1], &m_roomButtonPos[1], IDC_TREEVIEW_FIND_CHAIR, "BtnFind.bmp", "TabBtns", "FindPos", "查找空座"},
      {&m_roomButtons[2], &m_roomButtonPos[2], IDC_TREEVIEW_GAMESET, "BtnGameSet.bmp", "TabBtns", "GameSet", "游戏设置"},
      {&m_roomButtons[3], &m_roomButtonPos[3], IDC_TREEVIEW_CREATE_DESK, "BtnNewCreateDesk.bmp", "TabBtns",
       "CreateDeskPos", "创建房间"},
  };
  for (const Btn& b : buttons) {
    int pos[2] = {0, 0};
    ReadInts(ini, b.section, b.key, pos, 2);
    *b.pos = CPoint(pos[0], pos[1]);
    b.button->LoadBMP(SkinFile(b.picture).c_str());
    b.button->CreateBtn(this, b.id);
    b.button->ShowWindow(SW_HIDE);
    if (b.tip) m_tooltip.AddTool(b.button, b.tip);
  }
  m_faceChooser.SetCallback(&CTreeViewEx::OnSaticSelectFace, this);
  // OnSize passes over controls that have no window yet, so sizes received earlier placed nothing.
  // This call places everything now that the windows exist and the skin's numbers are read.
  GetClientRect(&client);
  OnSize(0, client.Width(), client.Height());
}

// Asked afresh at each use and not stored here, because the connection can be deleted between two
// calls. Null is a normal answer, and callers must expect it.
CHallRoomInfo* CTreeViewEx::CurrentRoom() {
  return g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
}

CWnd* CTreeViewEx::Splitter() { return dynamic_cast<CSplitterWndEx*>(GetParent()); }

// The splitter's pane 0, or null while this pane's parent is not a splitter.
CWnd* CTreeViewEx::LeftView() {
  auto* splitter = dynamic_cast<CSplitterWndEx*>(GetParent());
  return splitter ? splitter->GetSplitterWndInfo(0) : nullptr;
}

// Sends synchronously with this pane's handle as wParam, telling the observer first. A null or
// windowless target gives 0 and the observer hears nothing, so callers can pass the result of
// LeftView or MainWindowOf without a test.
LRESULT CTreeViewEx::SendTo(CWnd* to, UINT msg, LPARAM lParam) {
  if (!to || !to->GetSafeHwnd()) return 0;
  const WPARAM self = reinterpret_cast<WPARAM>(GetSafeHwnd());
  if (g_sendObserver) g_sendObserver(to->GetSafeHwnd(), msg, self, lParam);
  return to->SendMessage(msg, self, lParam);
}

void CTreeViewEx::SendRoomDescription(UINT msg) {
  CHallRoomInfo* room = CurrentRoom();
  if (!room) return;
  // Byte 0 is the room kind and byte 1 the game id, or 0 while the room has no record. The array
  // lives on this stack frame: the receiver must not keep the pointer, and the message must stay a
  // sent one, not a posted one.
  BYTE description[2] = {room->m_roomKind, static_cast<BYTE>(room->GetRoom() ? room->GetRoom()->gameId : 0)};
  SendTo(Splitter(), msg, reinterpret_cast<LPARAM>(description));
}

// ---------------------------------------------------------------- web page

void CTreeViewEx::NavigateWebInMain(const std::string& url) {
  // A page that has finished loading and already stands at `url` is left as it is.
  if (m_web.get_ReadyState() == READYSTATE_COMPLETE && std::string(m_web.get_LocationURL()) == url) return;
  if (!g_pCharServerConnection || !g_pCharServerConnection->GetOwnPlayer()) return;
  const uint32_t uin = g_pCharServerConnection->GetOwnPlayer()->m_info.uin;
  if (uin == 0) return;
  CLudoraDlg* main = MainWindowOf(this);
  const std::string password = main ? main->GetPassword() : std::string();
  plat::SRand(::GetTickCount());
  // The remainder is at most 99999999, and values under 1000 are raised so that the text has at
  // least four digits: 7 becomes 1007, while 1000 stays. The header and both digests must carry
  // this same number, so it is drawn once.
  int mask = plat::Rand() % 100000000;
  if (mask < 1000) mask += 1000;
  const std::string uinText = std::to_string(uin);
  const std::string maskText = std::to_string(mask);
  const std::string key = std::to_string(g_pCharServerConnection->GetLoginKey());
  const std::string header = "QOMR:id$" + uinText + "&mask$" + maskText + "&sign0$" +
                             MD5(uinText + maskText).toString() + "&signex$" +
                             MD5(uinText + password + key + maskText).toString() + "&url$'" + url + "'";
  // Each navigation gets a fresh controller; the skin's list keeps it to the end.
  m_web.Navigate("about:blank");
  auto* controller = new CWebUIController();
  // The AddRef holds the controller during the set-up, and the Release after SetWebBrowser gives
  // that hold up. Using `controller` after that point would rely on somebody else's reference.
  controller->AddRef();
  controller->m_b3DBorder = 0;
  if (g_pHallSkin) g_pHallSkin->AddController(static_cast<IDispatch*>(controller));
  IUnknown* unknown = m_web.GetControlUnknown();
  IWebBrowser2* browser = nullptr;
  // QueryInterface hands out a reference of its own, which is released once the controller has
  // been given the browser. If the control offers no such interface, the controller stays without
  // a browser and the navigation still goes ahead.
  if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) && browser) {
    controller->SetWebBrowser(browser);
    browser->Release();
  }
  if (unknown) unknown->Release();
  controller->Release();
  VARIANT headers(header.c_str());
  // The request goes to the site's index page; `url` itself travels only inside the header text.
  m_web.Navigate((tavolex::GetLobbyWebSite() + "/index.aspx").c_str(), nullptr, nullptr, nullptr, &headers);
  m_web.ShowWindow(SW_SHOW);
}

void CTreeViewEx::NavigateWebAloneEx(const std::string& url) {
  if (!g_pCharServerConnection || !g_pCharServerConnection->GetOwnPlayer()) return;
  const uint32_t uin = g_pCharServerConnection->GetOwnPlayer()->m_info.uin;
  if (uin == 0) return;
  CLudoraDlg* main = MainWindowOf(this);
  const std::string password = main ? main->GetPassword() : std::string();
  const std::string session =
      MD5(std::to_string(uin) + password + std::to_string(g_pCharServerConnection->GetLoginKey())).toString();
  // Slashes and colons become percent codes for the query: a:b/c gives a%3ab%2fc.
  std::string converted;
  for (char c : url) {
    if (c == '/')
      converted += "%2f";
    else if (c == ':')
      converted += "%3a";
    else
      converted += c;
  }
  // The session key rides in the address: the site's login page reads it there.
  const std::string address = tavolex::GetLobbyWebSite() + "/main/login.aspx?uin=" + std::to_string(uin) +
                              "&sessionkey=" + session + "&from=game&url=" + converted;
  ::ShellExecute(nullptr, "Open", address.c_str(), nullptr, nullptr, SW_SHOW);
}

void CTreeViewEx::NavigateWebAlone(const std::string& url) {
  if (!g_pCharServerConnection || !g_pCharServerConnection->GetOwnPlayer()) return;
  const uint32_t uin = g_pCharServerConnection->GetOwnPlayer()->m_info.uin;
  if (uin == 0) return;
  CLudoraDlg* main = MainWindowOf(this);
  const std::string password = main ? main->GetPassword() : std::string();
  char suffix[256] = {};
  ::GetPrivateProfileString("Web", "SignSuffix", "", suffix, sizeof(suffix), tavolex::kLobbyConfigFile);
  plat::SRand(::GetTickCount());
  // Brings the number to exactly five digits: 7 becomes 10007, 9999 becomes 19999, and 10000 to
  // 99999 stay as drawn.
  int mask = plat::Rand() % 100000;
  if (mask < 10000) mask += 10000;
  const std::string u = std::to_string(uin), m = std::to_string(mask);
  const std::string address = tavolex::GetLobbyWebSite() + "/main/login.aspx?userid=" + u + "&mask=" + m +
                              "&entry=web&sign=" + MD5(u + m + suffix).toString() +
                              "&hmac=" + MD5(password + m + u + suffix).toString() + "&url=" + url;
  ::ShellExecute(nullptr, "Open", address.c_str(), nullptr, nullptr, SW_SHOW);
}

void CTreeViewEx::ShowHomePage() { NavigateWebInMain(tavolex::GetLobbyWebSite() + "/client/index.aspx"); }

// ---------------------------------------------------------------- layout

void CTreeViewEx::LayoutRoomView(CWnd* view, int width, int height) {
  if (!view || !view->GetSafeHwnd()) return;
  // With margins 5, 60, 5, 200 in a pane of 800 by 600 the view sits at (5, 60), 790 wide and 340
  // high.
  view->MoveWindow(m_roomMargins[0], m_roomMargins[1], width - m_roomMargins[0] - m_roomMargins[2],
                   height - m_roomMargins[1] - m_roomMargins[3]);
}

void CTreeViewEx::OnSize(UINT nType, int cx, int cy) {
  CTreeView::OnSize(nType, cx, cy);
  if (m_web.GetSafeHwnd())
    m_web.MoveWindow(m_webOrigin.x, m_webOrigin.y, std::max<int>(0, cx - m_webOrigin.x), std::max<int>(0, cy - m_webOrigin.y));
  LayoutRoomView(m_pDeskView, cx, cy);
  LayoutRoomView(m_pAntiCheatingView, cx, cy);
  if (m_pDeskView && m_pDeskView->GetSafeHwnd()) {
    m_pDeskView->RedrawWindow();
    // Only a new width needs the desk view laid out again; a change of height alone just redraws
    // it. The work is left to a short timer, and setting the same timer again restarts it, so size
    // messages in quick succession can share one recalculation. The remembered width outlives the
    // room, so a later desk view at the same width starts no timer; OnRoomEntered lays that one
    // out itself.
    if (cx != g_lastWidth) {
      m_pDeskView->SetLayoutPending(true);
      m_pDeskView->Invalidate();
      SetTimer(kTreeViewRelayoutTimer, 1, nullptr);
      m_relayoutPending = true;
    }
    g_lastWidth = cx;
  }
  // For the chat boxes, margin 1 is the distance from the pane's bottom up to the box's top edge,
  // and margin 3 the gap left below the box. Margins 10, 150, 20, 40 in a pane of 800 by 600 give
  // a box at (10, 450), 770 wide and 110 high, ending at 560.
  if (m_chatOut.GetSafeHwnd())
    m_chatOut.MoveWindow(m_chatOutMargins[0], cy - m_chatOutMargins[1], cx - m_chatOutMargins[0] - m_chatOutMargins[2],
                         m_chatOutMargins[1] - m_chatOutMargins[3]);
  if (m_chatIn.GetSafeHwnd())
    m_chatIn.MoveWindow(m_chatInMargins[0], cy - m_chatInMargins[1], cx - m_chatInMargins[0] - m_chatInMargins[2],
                        m_chatInMargins[1] - m_chatInMargins[3]);
  // Positions count from the right edge, and for the chat buttons from the bottom as well. In a
  // pane of 800 by 600, (80, 30) puts a chat button at (720, 570) but a room button at (720, 30).
  for (int i = 0; i < 4; ++i) {
    if (m_chatButtons[i].GetSafeHwnd()) m_chatButtons[i].MoveTo(cx - m_chatButtonPos[i].x, cy - m_chatButtonPos[i].y);
    if (m_roomButtons[i].GetSafeHwnd()) m_roomButtons[i].MoveTo(cx - m_roomButtonPos[i].x, m_roomButtonPos[i].y);
  }
}

void CTreeViewEx::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kTreeViewRelayoutTimer) {
    // A window timer repeats until it is killed, so each branch kills its own first and acts once.
    // The room may have been left since the timer was set, hence the test of the desk view below.
    KillTimer(kTreeViewRelayoutTimer);
    m_relayoutPending = false;
    if (m_pDeskView && m_pDeskView->GetSafeHwnd()) {
      m_pDeskView->RecalcLayout();
      m_pDeskView->Invalidate();
    }
  } else if (nIDEvent == 3) {
    KillTimer(3);
    m_chatIn.SetFocus();
    m_chatIn.Invalidate();
  }
  CTreeView::OnTimer(nIDEvent);
}

void CTreeViewEx::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(0xB4, 0xE3, 0xFF));
  // The two header pictures across the width, then the caption on the lower one.
  int upperHeight = 0;
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  // The upper picture must come first: its height is where the lower one starts. It stays 0 when
  // that picture did not load, and the lower one then moves to the top. Each bitmap is selected
  // out again before the next, so that none is still held when the memory context goes.
  for (CBitmap* picture : {&m_headerUp, &m_headerDown}) {
    if (!picture->GetSafeHandle()) continue;
    const CSize size = picture->GetSize();
    CBitmap* old = mem.SelectObject(picture);
    dc.StretchBlt(0, picture == &m_headerUp ? 0 : upperHeight, client.Width(), size.cy, &mem, 0, 0, size.cx, size.cy,
                  SRCCOPY);
    mem.SelectObject(old);
    if (picture == &m_headerUp) upperHeight = size.cy;
  }
  if (!m_caption.empty()) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    CFont* old = dc.SelectObject(&m_captionFont);
    const CSize extent = dc.GetTextExtent(CString(m_caption.c_str()));
    // The text starts 3 pixels below the top of the lower picture and gets 5 pixels of spare
    // width. An upper picture 30 high and a text of 90 by 14 give the rectangle from (0, 33) to
    // (95, 47).
    CRect r(0, upperHeight + 3, extent.cx + 5, upperHeight + 3 + extent.cy);
    dc.DrawText(CString(m_caption.c_str()), &r, DT_LEFT | DT_SINGLELINE);
    dc.SelectObject(old);
    // The rectangle is kept for QuitCurrentRoom, which clears the caption before it repaints that
    // area and so could no longer measure it.
    if (m_captionChanged) {
      m_captionRect = r;
      m_captionChanged = false;
    }
  }
}

void CTreeViewEx::OnDestroy() {
  KillTimer(kTreeViewRelayoutTimer);
  CTreeView::OnDestroy();
}

BOOL CTreeViewEx::PreTranslateMessage(MSG* pMsg) {
  // The tooltip control does not see messages meant for other windows, so they are relayed to it
  // here before they are dispatched.
  if (pMsg && m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(pMsg);
  if (pMsg && pMsg->hwnd == m_gameTab.GetSafeHwnd()) m_gameTab.SetMenuInfo(pMsg->hwnd, IDR_TREEVIEW_GAME_TAB_MENU);
  if (pMsg && pMsg->hwnd == m_hallTab.GetSafeHwnd()) m_hallTab.SetMenuInfo(pMsg->hwnd, IDR_TREEVIEW_HALL_TAB_MENU);
  return CTreeView::PreTranslateMessage(pMsg);
}

BOOL CTreeViewEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  // WM_COMMAND carries the control id in 16 bits, so an id constant that may be wider is cut to a
  // WORD before it is compared; without the cast such an id would never match.
  if (LOWORD(wParam) == static_cast<WORD>(IDC_TREEVIEW_CHAT_IN) && HIWORD(wParam) == EN_SETFOCUS) {
    OnEnSetfocusEditPublicInput();
    return TRUE;
  }
  if (LOWORD(wParam) == static_cast<WORD>(IDC_TREEVIEW_CHAT_IN) && HIWORD(wParam) == EN_KILLFOCUS) {
    OnEnKillfocusEditPublicInput();
    return TRUE;
  }
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_TREEVIEW_HALL_TAB: OnBnClickedRoomToHall(); return TRUE;
      case IDC_TREEVIEW_GAME_TAB: OnBnClickedHallToRoom(); return TRUE;
      case IDC_TREEVIEW_EXIT_ROOM: OnBnClickedBtnExitRoom(); return TRUE;
      case IDC_TREEVIEW_FIND_CHAIR: OnBnClickedBtnFindChair(); return TRUE;
      case IDC_TREEVIEW_CREATE_DESK: OnBnClickedBtnCreateDesk(); return TRUE;
      case static_cast<WORD>(IDC_TREEVIEW_GAMESET): OnBnClickedBtnGameSet(); return TRUE;
      case IDC_TREEVIEW_SEND: OnBnClickedBtnChatSend(); return TRUE;
      case IDC_TREEVIEW_BIG_SPEAKER: OnBnClickedBtnBigSpeaker(); return TRUE;
      case IDC_TREEVIEW_CLEAR: OnBnClickeBtnCLS(); return TRUE;
      case IDC_TREEVIEW_FACE: OnBnClickedBtnFace(); return TRUE;
      default: break;
    }
  }
  return CTreeView::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- hall and room

CWnd* CTreeViewEx::GetDeskView() { return m_pDeskView; }

// Hides the room buttons first, so none is left over from a room of another kind, then shows those
// that suit the current one. Exit is shown for any room, find and settings outside anti-cheat
// rooms, and create only if the room also has m_privateDesk set. With `hide` the work ends after
// the hiding.
void CTreeViewEx::ChatBtnShowOrHide(bool hide) {
  for (auto& b : m_chatButtons) b.ShowWindow(hide ? SW_HIDE : SW_SHOW);
  for (auto& b : m_roomButtons) b.ShowWindow(SW_HIDE);
  if (hide) return;
  CHallRoomInfo* room = CurrentRoom();
  const bool antiCheat = room && room->m_roomKind == kAntiCheatRoomKind;
  m_roomButtons[0].ShowWindow(SW_SHOW);
  if (!antiCheat) {
    m_roomButtons[1].ShowWindow(SW_SHOW);
    m_roomButtons[2].ShowWindow(SW_SHOW);
  }
  if (!antiCheat && room && room->m_privateDesk) m_roomButtons[3].ShowWindow(SW_SHOW);
}

void CTreeViewEx::OnBnClickedHallToRoom() {
  // A hidden web page means the room is already in front, and the switch must not run a second
  // time.
  if (!m_web.IsWindowVisible()) return;
  CHallRoomInfo* room = CurrentRoom();
  auto* splitter = dynamic_cast<CSplitterWndEx*>(GetParent());
  // The splitter's button is pressed only while it is collapsed, so a splitter in another state is
  // left alone. Anti-cheat rooms are passed over here and get the same treatment on the way back
  // to the hall.
  if (room && room->m_roomKind != kAntiCheatRoomKind && splitter &&
      splitter->GetThisWndState() == CSplitterWndEx::kCollapsed)
    splitter->OnBnClickedBtnPos();
  SendTo(LeftView(), WM_LEFTVIEW_SHOW_ROOM, 0);
  m_web.ShowWindow(SW_HIDE);
  if (m_pDeskView) m_pDeskView->ShowWindow(SW_SHOW);
  if (m_pAntiCheatingView) m_pAntiCheatingView->ShowWindow(SW_SHOW);
  m_chatIn.ShowWindow(SW_SHOW);
  m_chatOut.ShowWindow(SW_SHOW);
  ChatBtnShowOrHide(false);
  if (splitter) splitter->SetMove(false);
  if (room) {
    if (room->m_roomKind == kAntiCheatRoomKind)
      SendRoomDescription(WM_SPLITTER_HALLTOROOM);
    else
      SendTo(MainWindowOf(this), WM_SPLITTER_SMALLMOVE, 0);
  }
  // Has the next paint record the caption's rectangle again.
  m_captionChanged = true;
  Invalidate();
}

void CTreeViewEx::OnBnClickedRoomToHall() {
  if (m_web.IsWindowVisible()) return;
  CHallRoomInfo* room = CurrentRoom();
  auto* splitter = dynamic_cast<CSplitterWndEx*>(GetParent());
  if (room && room->m_roomKind == kAntiCheatRoomKind && splitter &&
      splitter->GetThisWndState() == CSplitterWndEx::kCollapsed) {
    splitter->SetBtnCurHit(false);
    splitter->OnBnClickedBtnPos();
  }
  // A plain click on the hall tab sends 1 to the left pane, as the room stays open behind the
  // page. When QuitCurrentRoom is at work the value is 0 and the main window is told too; the flag
  // is used up here, so the next click is a plain one again.
  if (!m_quitting) {
    SendTo(LeftView(), WM_HALL_ROOMTOHALL, 1);
  } else {
    SendTo(LeftView(), WM_HALL_ROOMTOHALL, 0);
    SendTo(MainWindowOf(this), WM_HALL_ROOMTOHALL, 0);
    m_quitting = false;
  }
  if (m_pDeskView) m_pDeskView->ShowWindow(SW_HIDE);
  if (m_pAntiCheatingView) m_pAntiCheatingView->ShowWindow(SW_HIDE);
  m_chatIn.ShowWindow(SW_HIDE);
  m_chatOut.ShowWindow(SW_HIDE);
  ChatBtnShowOrHide(true);
  if (room) {
    SendRoomDescription(WM_SPLITTER_ROOMTOHALL);
    m_web.ShowWindow(SW_SHOW);
    Invalidate();
  }
}

LRESULT CTreeViewEx::OnRoomEntered(WPARAM, LPARAM lParam) {
  auto* record = reinterpret_cast<RoomRecord*>(lParam);
  // OnBnClickedHallToRoom, called near the end, does nothing unless the web page is visible.
  // Showing the page here lets that switch run even when a room was already in front.
  m_web.ShowWindow(SW_SHOWNORMAL);
  m_caption.clear();
  CHallRoomInfo* room = CurrentRoom();
  if (!room) return 0;
  CRect client;
  GetClientRect(&client);
  // The same place that LayoutRoomView computes, given as edges and not as a size.
  const CRect place(m_roomMargins[0], m_roomMargins[1], client.Width() - m_roomMargins[2],
                    client.Height() - m_roomMargins[3]);
  if (room->m_roomKind != kAntiCheatRoomKind) SendTo(MainWindowOf(this), WM_SPLITTER_SMALLMOVE, 0);
  // The seat views read the game and its module from the room record.
  if (record) room->SetRoom(record);
  if (room->m_roomKind == kAntiCheatRoomKind) {
    // A maker that is set decides alone: if it returns null, the pane has no such view, and a view
    // of another class is shown without the game module being loaded.
    CWnd* view = g_antiCheatMaker ? g_antiCheatMaker() : new CAntiCheatingView();
    if (m_pAntiCheatingView) {
      m_pAntiCheatingView->DestroyWindow();
      delete m_pAntiCheatingView;
    }
    m_pAntiCheatingView = view;
    if (view) {
      view->Create(nullptr, nullptr, WS_CHILD, place, this, AFX_IDW_PANE_FIRST);
      if (auto* anti = dynamic_cast<CAntiCheatingView*>(view)) {
        anti->OnInitialUpdate();
        anti->LoadGameModule();
      }
      view->ShowWindow(SW_SHOW);
    }
  } else {
    auto* view = new CDeskView();
    view->Create(nullptr, nullptr, WS_CHILD, place, this, AFX_IDW_PANE_FIRST);
    if (m_pDeskView) {
      m_pDeskView->DestroyWindow();
      delete m_pDeskView;
    }
    // The member is changed before the set-up calls, so code that they run and that asks
    // GetDeskView gets the new view and not the deleted one.
    m_pDeskView = view;
    view->OnInitialUpdate();
    view->InitDeskView();
    view->SetLayoutPending(true);
    // Laid out at once and not through the timer, so that the view is already arranged when it is
    // first shown.
    view->RecalcLayout();
    view->ShowWindow(SW_SHOWNORMAL);
  }
  m_roomInfo.gameName = room->GetGameName();
  m_roomInfo.roomName = room->GetRoomName();
  m_gameTab.SetBtnText(CString(m_roomInfo.gameName.c_str()), &m_tabFont, 0xFF000000);
  m_gameTab.SetBtnTextRect(0, 0, 100, 25);
  m_gameTab.ShowWindow(SW_SHOW);
  m_gameTab.Invalidate();
  m_hallTab.Invalidate();
  m_caption = "  " + m_roomInfo.gameName + " --> " + m_roomInfo.roomName;
  SettingRoomChatModule();
  OnBnClickedHallToRoom();
  // The registry comes from the room, so the registration is repeated at each entry. The messages
  // then reach the pane through the notifier's OnRecievedMessage.
  for (WORD id : {MSG_RS_BIG_SPEAKER, MSG_RS_PRESENT_ROSE_NOTICE, MSG_LOCAL_CHAT_LINK, MSG_RS_SYSTEM_MESSAGE,
                  MSG_LOCAL_CHAT_TEXT, MSG_RS_SYSTEM_MESSAGE_EX, MSG_RS_RICH_WELCOME})
    m_pNotifier->RegisterMessage(id, room->GetNotifierRegistry());
  return 0;
}

void CTreeViewEx::QuitCurrentRoom() {
  if (m_pDeskView) m_pDeskView->ShowWindow(SW_HIDE);
  if (m_pAntiCheatingView) m_pAntiCheatingView->ShowWindow(SW_HIDE);
  // Must be set before the switch, which reads it to tell a quit from a visit to the hall. It is
  // cleared again afterwards because the switch returns early when the hall is already showing; a
  // leftover true would make the next click on the hall tab count as a quit.
  m_quitting = true;
  m_caption.clear();
  OnBnClickedRoomToHall();
  m_quitting = false;
  if (m_pDeskView) {
    m_pDeskView->DestroyWindow();
    delete m_pDeskView;
    // OnSize, OnTimer, the switches and the destructor test this pointer, so it must not keep the
    // address of the deleted view.
    m_pDeskView = nullptr;
  }
  if (m_pAntiCheatingView) {
    m_pAntiCheatingView->DestroyWindow();
    delete m_pAntiCheatingView;
    m_pAntiCheatingView = nullptr;
  }
  m_gameTab.ShowWindow(SW_HIDE);
  if (CLudoraDlg* main = MainWindowOf(this)) main->DeleteAllPlayerItems();
  m_captionChanged = false;
  InvalidateRect(&m_captionRect);
  m_chatOut.SetWindowText("");
}

void CTreeViewEx::OnBnClickedBtnExitRoom() {
  // Both refusals come before anything is changed, so the room stays fully usable after the
  // message. QuitCurrentRoom makes neither check itself.
  if (g_pHallGlobal && g_pHallGlobal->m_nHallState == kHallStateInMatchQueue) {
    ::MessageBox(GetSafeHwnd(), "请您在退出房间前，先退出排队。", kBoxCaption, MB_ICONINFORMATION);
    return;
  }
  if (g_pCharServerConnection && CLudoraDlg::IsProcessRunning(g_pCharServerConnection->GetGameHostPath())) {
    ::MessageBox(GetSafeHwnd(), "请关闭游戏窗口方可退出。", kBoxCaption, MB_ICONINFORMATION);
    return;
  }
  // The order matters: the switch to the hall shows the web page only while CurrentRoom still
  // returns the room. With the connection deleted first, the views would go and the page would
  // stay hidden.
  QuitCurrentRoom();
  if (g_pCharServerConnection) g_pCharServerConnection->DeleteRoomConnection();
}

void CTreeViewEx::OnBnClickedBtnFindChair() {
  CHallRoomInfo* room = CurrentRoom();
  if (!room) return;
  // Only in a quick-start room does sitting at a desk block the search; in other rooms a seated
  // player's request goes straight to ChangeSeat.
  if (room->m_quickStart && room->GetOwnPlayer() && room->GetOwnPlayer()->m_pDesk) {
    ::MessageBox(GetSafeHwnd(), "你已经在桌，请关闭游戏窗口，再点击查找按钮", "", MB_OK);
    return;
  }
  if (!room->ChangeSeat()) InsertSysFormatMessage(kChatBlack, 1, "对不起，暂时没有找到空位。");
}

void CTreeViewEx::OnBnClickedBtnGameSet() {
  if (!g_pCharServerConnection || !g_pCharServerConnection->GetOwnPlayer()) return;
  CGameSettingDlg dlg(this);
  CGameSettingDlg::Record record{};
  const auto& own = g_pCharServerConnection->GetOwnPlayer()->m_settings.bytes;
  // The dialog works on a copy of the player's settings, and nothing is copied back here after it
  // closes. std::copy does not check the target's size, so m_settings.bytes must be no longer than
  // the record.
  std::copy(own.begin(), own.end(), record.begin());
  dlg.LoadFromRecord(record);
  dlg.DoModal();
}

// Does not check the room itself; ChatBtnShowOrHide shows the button only in rooms with
// m_privateDesk set.
void CTreeViewEx::OnBnClickedBtnCreateDesk() {
  CCreateChipDeskDlg dlg(this);
  dlg.DoModal();
}
void CTreeViewEx::OnBnClickedBtnBigSpeaker() {
  // The main window's message dialog, addressed to everyone; without it the
  // button does nothing.
  if (const auto& open = GetLobbyServices().openChatMessageDlg) open("所有玩家", TRUE);
}
