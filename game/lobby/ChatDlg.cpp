/*
 * Runs the lobby's one-to-one chat windows, from opening through sending, receiving and history to
 * closing. An opener fills the partner's records, creates the window and only then enters it in a
 * map keyed by partner id, through which later messages find it. Sent and received lines both pass
 * through InsertChatLine and AppendText, which writes to the history file for friends and then to
 * the history pane. The windows share that map, the pointer to the newest window and the send
 * throttle. Other lobby code gets at the windows through the function table filled at the end.
 */
#include "game/lobby/ChatDlg.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "game/lobby/AVShow.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LobbyServices.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/ImageDataObject.h"
#include "include/tavolex/LobbyConfig.h"
#include "include/tavolex/SkinMenu.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kNoteColour = RGB(105, 116, 136);
constexpr UINT_PTR kFaceFocusTimer = 1;
constexpr DWORD kSendInterval = 1000;
// A double click this close to the top is on the caption: no maximise.
constexpr int kCaptionDepth = 31;
// The news page under the service's web site.
constexpr char kNewsPage[] = "/news/";

// One throttle for all chat windows: the tick of the last line sent.
DWORD g_lastSendTick = 0;
// Tells "nothing sent yet" from a real tick of 0, so the first line is never measured against the
// initial value of g_lastSendTick.
bool g_sentOnce = false;

// Each constructor points this at its own window. When that window is destroyed it becomes null;
// it does not fall back to an older window that is still open.
CChatDlg* g_currentChat = nullptr;

// The open windows by partner, whoever keeps them.
std::map<uint32_t, CChatDlg*>& OpenChats() {
  // The map holds plain pointers and owns nothing, so a window has to take itself out before it
  // dies. The destructor, DeleteLater and OnCloseChat do that.
  static std::map<uint32_t, CChatDlg*> open;
  return open;
}

// Runs its body once per process, from the first constructor, because Create looks the dialog up
// by IDD_CHAT_DLG and needs the template by then.
void RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_CHAT_DLG;
    t.caption = "";
    t.cx = 570;
    t.cy = 450;
    t.style = WS_POPUP;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 8;
    // InitControls moves both panes to these same numbers again, so a change of layout has to be
    // made in both places.
    t.items = {
        {IDC_CHAT_HISTORY, "RichEdit20A", "", 13, 98, 393, 208,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 0},
        {IDC_CHAT_INPUT, "RichEdit20A", "", 13, 337, 393, 100,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 0},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
    plat::ui::RegisterMenuTemplate(nullptr, IDR_CHAT_PHRASE_MENU,
                                   {{0, "sel_chat", 0, {{ID_CHAT_PHRASE1, kChatPhrase1, 0, {}},
                                                        {ID_CHAT_PHRASE2, kChatPhrase2, 0, {}}}}});
  });
}

// CFM_LINK stays in the mask even when link is false: that clears the link effect, so text added
// after a link does not become part of it.
CHARFORMAT ColourFormat(COLORREF colour, bool link) {
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR | CFM_LINK;
  cf.dwEffects = link ? CFE_LINK : 0;
  cf.crTextColor = colour;
  return cf;
}

// A file the window writes, mapped under the data root.
std::string WritePath(const std::string& winPath) {
  std::string native;
  // An empty result means that the path could not be mapped; callers test for it and go on without
  // the file.
  return plat::NativeWritePath(winPath, native) ? native : std::string();
}

}  // namespace

// Only connects commands and notifications; the window itself comes later, from AddMessage or
// AddOfflineMessage. The handlers capture this, so they are valid only as long as the object
// lives.
CChatDlg::CChatDlg(CWnd* pParent) : CBaseHallDialog(IDD_CHAT_DLG, pParent) {
  RegisterResources();
  g_currentChat = this;
  m_strSkinFolder = LobbyChatSkinFolder();
  RegisterMessage(MSG_CS_VIDEO_INVITE_REPLY_ACK);
  OnCommand(ID_CHAT_FACE, [this] { OnFaceButton(); });
  OnCommand(ID_CHAT_FONT, [this] { OnFontButton(); });
  OnCommand(ID_CHAT_HISTORY, [this] { OnShowHistory(); });
  OnCommand(ID_CHAT_CLEAR_HISTORY, [this] { OnClearHistory(); });
  OnCommand(ID_CHAT_SEND, [this] { OnSend(); });
  OnCommand(ID_CHAT_PHRASE_BUTTON, [this] { OnQuickPhraseButton(); });
  OnCommand(ID_CHAT_PHRASE1, [this] { OnQuickPhrase(ID_CHAT_PHRASE1); });
  OnCommand(ID_CHAT_PHRASE2, [this] { OnQuickPhrase(ID_CHAT_PHRASE2); });
  OnCommand(ID_CHAT_NEWS, [] {
    const std::string site = tavolex::GetLobbyWebSite();
    if (!site.empty()) CHelperMisc::OpenIE((site + kNewsPage).c_str());
  });
  OnCommand(ID_CHAT_CALL, [this] { ::MessageBox(GetSafeHwnd(), "call", "", MB_OK); });
  for (UINT none : {32827u, 32828u, 32833u, 42378u}) OnCommand(none, [] {});
  // The caption's close button closes the chat as command 129 does.
  OnCommand(ID_CHAT_CLOSE, [this] { OnCloseChat(); });
  // Command ids arrive in the low 16 bits of WM_COMMAND's wParam, so the button's id is cut to
  // that width to match.
  OnCommand(IDC_BASE_BTN_CLOSE & 0xFFFF, [this] { OnCloseChat(); });
  InstallAVCommands();
  OnControl(IDC_CHAT_INPUT, EN_CHANGE, [this] { m_richInput.OwnerChange(); });
  OnNotify(IDC_CHAT_INPUT, EN_SELCHANGE, [this](NMHDR*, LRESULT*) { m_richInput.OwnerSelChange(); });
  for (int pane : {IDC_CHAT_HISTORY, IDC_CHAT_INPUT})
    OnNotify(pane, NM_COOLSB_CUSTOMDRAW, [this](NMHDR* h, LRESULT* r) { *r = m_scrollBar.OnCoolSBCustromDraw(h, this); });
  CWnd::OnMessage(WM_CHATDLG_DELETE, [this](WPARAM, LPARAM) -> LRESULT {
    // Has to be set before DestroyWindow, since it makes the destruction free the object as well.
    // After that call no member may be used, hence the constant result.
    m_bAutoDelete = TRUE;
    DestroyWindow();  // deletes this
    return 0;
  });
}

// Takes the object out of every shared place first and destroys a remaining window last, while the
// members its teardown uses still exist.
CChatDlg::~CChatDlg() {
  if (g_currentChat == this) g_currentChat = nullptr;
  Unregister();
  UnregisterAV();
  UnregisterAll();
  if (m_hWnd) DestroyWindow();
}

// ---- creation ----

void CChatDlg::MakePartnerRecords() {
  // Fills in only what is missing, so the later call from InitControls keeps the id and nickname
  // an opener has already stored.
  if (!m_friend) m_friend = std::make_unique<user_full_info>();
  if (!m_player) m_player = std::make_unique<user_full_info>();
}

// The records and m_bFriend are set before Create because OnInitDialog reads them for the title
// and the greeting. Registration waits until Create has succeeded, so a failed window is never
// found by partner id.
BOOL CChatDlg::AddMessage(uint32_t friendId, CWnd* parent) {
  MakePartnerRecords();
  m_friend->uin = friendId;
  if (const FriendRecord* entry = g_pCharServerConnection ? g_pCharServerConnection->FindFriend(friendId) : nullptr) {
    m_friend->uin = entry->uin;
    const std::string name = chattext::CutNickname(entry->name);
    // Zeroing the whole field first ends the shorter name with a null and leaves no rest of an
    // earlier one. The copy takes its length from CutNickname, which therefore has to keep within
    // the field.
    std::memset(m_friend->nickname, 0, sizeof m_friend->nickname);
    std::memcpy(m_friend->nickname, name.data(), name.size());
    m_friend->figure[0] = entry->value1;
    m_friend->figure[1] = entry->value2;
    m_friend->figure[2] = entry->value3;
    // Lines may arrive before the first paint: they belong in the file.
    m_bFriend = TRUE;
  }
  CreateHistoryFile(friendId);
  if (!Create(IDD_CHAT_DLG, parent)) return FALSE;
  Register(friendId);
  return TRUE;
}

// Puts the same id and name into both records, so InsertChatLine finds a name whether or not the
// sender is a friend. Unlike AddMessage it leaves m_bFriend alone; OnPaint settles that from the
// friend list.
BOOL CChatDlg::AddOfflineMessage(uint32_t userId, const std::string& name, CWnd* parent) {
  MakePartnerRecords();
  const std::string cut = chattext::CutNickname(name);
  for (user_full_info* record : {m_friend.get(), m_player.get()}) {
    record->uin = userId;
    std::memset(record->nickname, 0, sizeof record->nickname);
    std::memcpy(record->nickname, cut.data(), cut.size());
  }
  CreateHistoryFile(userId);
  if (!Create(IDD_CHAT_DLG, parent)) return FALSE;
  Register(userId);
  return TRUE;
}

// Dropping the old entries first keeps a window under one id at most. If another window already
// holds this partner, its entry is replaced but the window stays open.
void CChatDlg::Register(uint32_t partnerId) {
  Unregister();
  OpenChats()[partnerId] = this;
}

void CChatDlg::Unregister() {
  // Searches by pointer, not by id, so it works whatever the partner id is now. Taking the
  // iterator that erase returns keeps the loop valid after a removal.
  for (auto it = OpenChats().begin(); it != OpenChats().end();) it = it->second == this ? OpenChats().erase(it) : ++it;
}

CChatDlg* CChatDlg::FindOpen(uint32_t partnerId) {
  auto it = OpenChats().find(partnerId);
  return it == OpenChats().end() ? nullptr : it->second;
}

CChatDlg* CChatDlg::Current() { return g_currentChat; }

void CChatDlg::ResetSendThrottle() {
  g_sentOnce = false;
  g_lastSendTick = 0;
}

// Posts the deletion so that a handler of this window still on the call stack can return before
// the object goes. Without a window, or if posting fails, the object is deleted at once and the
// caller must not use it again.
void CChatDlg::DeleteLater() {
  Unregister();
  if (!m_hWnd || !PostMessage(WM_CHATDLG_DELETE, 0, 0)) delete this;
}

void CChatDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_CHAT_HISTORY, m_richHistory);
  DDX_Control(pDX, IDC_CHAT_INPUT, m_richInput);
  // UpdateData(TRUE) copies the pane into m_strInput and UpdateData(FALSE) copies it back, so a
  // caller has to pick the direction before relying on either.
  DDX_Text(pDX, IDC_CHAT_INPUT, m_strInput);
}

void CChatDlg::LoadSkinImages() {
  m_background.Load((m_strSkinFolder + "FriendChat.png").c_str());
  m_systemMessage.Load((m_strSkinFolder + "SystemMessage.png").c_str());
  m_titleMan.Load((m_strSkinFolder + "title_man.png").c_str());
  // If the background picture did not load, the size the members already hold stays in force
  // instead of shrinking the window to nothing.
  if (m_background.m_nWidth > 0 && m_background.m_nHeight > 0) {
    m_width = m_background.m_nWidth;
    m_height = m_background.m_nHeight;
  }
  CRect size(0, 0, m_width, m_height);
  SetDlgSize(size);
}

// The pictures come first because the background sets the size used by MoveWindow. The base call
// precedes InitControls, which works on the panes that DoDataExchange binds. The "met in this
// room" line is written only for a partner who is not a friend and sits in a connected room.
BOOL CChatDlg::OnInitDialog() {
  LoadSkinImages();
  CBaseHallDialog::OnInitDialog();
  MoveWindow(0, 0, m_width, m_height);
  CenterWindow();
  InitControls();
  CreateButtons();
  InitVideoWindows();
  HideMax();
  m_faceChooser.SetCallback(&CChatDlg::FaceSelectedCallback, this);
  if (m_bFriend) SetWindowText(m_friend->nickname);

  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->PeekRoomConnection() : nullptr;
  // A room connection that has dropped is left here and then treated as no room, so no player is
  // looked up in it.
  if (room && !room->IsConnected()) {
    room->ExitRoom();
    room = nullptr;
  }
  if (!room) return TRUE;
  if (m_bFriend) {
    SetWindowText(m_friend->nickname);
    return TRUE;
  }
  const CRoomPlayer* player = room->FindPlayer(GetPartnerId());
  if (!player) return FALSE;
  m_gameName = room->GetGameName();
  m_roomName = room->GetRoomName();
  m_playerName = GetPlayerName(player);
  char head[256];
  // Long game and room names are cut to the 255 bytes that fit beside the terminator.
  std::snprintf(head, sizeof head, "在%s【%s】里面和", m_gameName.c_str(), m_roomName.c_str());
  // m_bFriend is false at this point, so AppendHistory ignores these pieces and the greeting
  // appears in the pane only.
  AppendText(head, kChatRoomColour, FALSE);
  AppendLink(m_playerName);
  AppendText("聊天", kChatRoomColour, FALSE);
  AppendText("\r\n", kChatRoomColour, FALSE);
  return TRUE;
}

void CChatDlg::InitControls() {
  // The fonts are members because a control does not own the font given to it by SetFont; they
  // have to outlive the panes' use of them.
  if (!m_historyFont.GetSafeHandle()) m_historyFont.CreateFont(15, 0, 0, 0, 500, 0, 0, 0, 0x86, 0, 0, 0, 0, "宋体");
  if (!m_inputFont.GetSafeHandle()) m_inputFont.CreatePointFont(120, "Verdana");
  m_richHistory.MoveWindow(13, 98, 393, 208);
  m_richHistory.SetBackgroundColor(FALSE, kWhite);
  m_richHistory.SetFont(&m_historyFont);
  m_richInput.MoveWindow(13, 337, 393, 100);
  m_richInput.SetFont(&m_inputFont);
  // A rich edit control sends EN_SELCHANGE and EN_CHANGE only when its event mask asks for them.
  // Without these bits the two handlers set in the constructor would not run.
  m_richInput.SetEventMask(m_richInput.GetEventMask() | ENM_SELCHANGE | ENM_CHANGE);
  m_inputFormat = ColourFormat(m_inputColour, false);
  m_richInput.SetDefaultCharFormat(m_inputFormat);
  m_toolTip.Create(this, TTS_ALWAYSTIP);
  m_toolTip.Activate(TRUE);
  m_scrollBar.Initialize(m_strSkinFolder.c_str());
  if (CSkinMaker::m_spSkinMaker) {
    CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_richHistory, this);
    CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_richInput, this);
  }
  MakePartnerRecords();
}

// The rows follow from the panes: the history pane ends at 98 + 208 = 306 and the input pane at
// 337 + 100 = 437, so buttons at 311 and 445 lie just below them.
void CChatDlg::CreateButtons() {
  struct Def {
    CBmpButton* button;
    const char* picture;
    UINT id;
    int x, y;
  } const defs[] = {
      {&m_btnFace, "BtnFace.png", ID_CHAT_FACE, 16, 311},
      {&m_btnFont, "BtnFont.png", ID_CHAT_FONT, 67, 311},
      {&m_btnHistory, "BtnChatNote.png", ID_CHAT_HISTORY, 13, 445},
      {&m_btnClearHistory, "BtnClearRecord.png", ID_CHAT_CLEAR_HISTORY, 98, 445},
      {&m_btnSend, "BtnSend.png", ID_CHAT_SEND, 354, 445},
  };
  for (const Def& d : defs) {
    d.button->LoadBMP((m_strSkinFolder + d.picture).c_str());
    d.button->CreateBtn(this, d.id);
    d.button->MoveTo(d.x, d.y);
  }
  m_toolTip.AddTool(&m_richInput, (std::string("\"") + kChatSendTip + "\"，直接发送消息。").c_str());
  m_toolTip.AddTool(&m_btnSend, kChatSendTip);
}

// ---- drawing ----

BOOL CChatDlg::OnEraseBkgnd(CDC* pDC) {
  // Everything is drawn into a bitmap and copied in one step, so the half-drawn background never
  // shows as flicker. The white fill covers whatever the pictures leave open.
  CDC mem;
  mem.CreateCompatibleDC(pDC);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(pDC, m_width, m_height);
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(0, 0, m_width, m_height, kWhite);
  m_background.Render(&mem, CRect(0, 0, m_background.m_nWidth, m_background.m_nHeight));
  m_titleMan.Render(&mem, CRect(9, 79, 9 + m_titleMan.m_nWidth, 79 + m_titleMan.m_nHeight));
  m_systemMessage.Render(&mem, CRect(9, 40, 9 + m_systemMessage.m_nWidth, 40 + m_systemMessage.m_nHeight));
  pDC->BitBlt(0, 0, m_width, m_height, &mem, 0, 0, SRCCOPY);
  // bitmap is declared after mem and so destroyed before it; GDI cannot delete a bitmap that is
  // still selected into a context.
  mem.SelectObject(old);
  return TRUE;
}

// Besides drawing, this refreshes m_bFriend from the friend list on every paint. That flag decides
// whether lines go to the history file and whether the history window opens, so a change of
// friendship takes effect at the next repaint.
void CChatDlg::OnPaint() {
  CPaintDC dc(this);
  dc.SetBkMode(TRANSPARENT);
  auto draw = [&dc](const std::string& text, int points, COLORREF colour, int x, int y) {
    CFont font;
    // CreatePointFont counts in tenths of a point: 11 points are passed as 110.
    font.CreatePointFont(points * 10, "新宋体", &dc);
    CFont* old = dc.SelectObject(&font);
    dc.SetTextColor(colour);
    dc.TextOut(x, y, CString(text.c_str()));
    dc.SelectObject(old);
  };
  const uint32_t partner = GetPartnerId();
  if (partner && g_pCharServerConnection && g_pCharServerConnection->FindFriend(partner)) {
    char heading[64];
    std::snprintf(heading, sizeof heading, "%s <ID:%d>", m_friend->nickname, static_cast<int>(partner));
    if (m_strSkinFolder.find("Skin0") != std::string::npos)
      draw(heading, 11, kYellow, 125, 3);
    else
      draw(heading, 11, kBlack, 35, 8);
    m_bFriend = TRUE;
  } else {
    draw(kChatStrangerHeading, 9, kBlack, 35, 7);
    m_bFriend = FALSE;
  }
  draw(kChatPrivacyNote, 9, kNoteColour, 22, 81);
}

// ---- keys, system commands, closing ----

BOOL CChatDlg::PreTranslateMessage(MSG* pMsg) {
  // A tooltip sees the mouse only through relayed messages, so this comes before the early returns
  // below.
  if (m_toolTip.GetSafeHwnd()) m_toolTip.RelayEvent(pMsg);
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_CONTROL) {
    m_bCtrlHeld = TRUE;
    return TRUE;
  }
  if (pMsg->message == WM_KEYUP && pMsg->wParam == VK_CONTROL) {
    m_bCtrlHeld = FALSE;
    return TRUE;
  }
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && m_bCtrlHeld) {
    OnSend();
    // Clearing the flag means that another send needs a new Ctrl key-down message; until one
    // arrives, Enter in the input pane is a line break again.
    m_bCtrlHeld = FALSE;
    return TRUE;
  }
  // Enter alone is a line break in the input pane, never the dialog's default.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_richInput.GetSafeHwnd())
    return FALSE;
  if (pMsg->message == WM_LBUTTONDBLCLK && pMsg->hwnd == m_hWnd) {
    // The high word of lParam is the signed y in client coordinates. For 0x001E0064 it is 0x1E =
    // 30, below 31, so the click is swallowed; at y = 31 it goes on to the base class.
    const int y = static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(pMsg->lParam)));
    if (y < kCaptionDepth) return TRUE;
  }
  return CBaseHallDialog::PreTranslateMessage(pMsg);
}

void CChatDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  CBaseHallDialog::OnSysCommand(nID, lParam);
  // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063
  // still compares equal to SC_CLOSE, 0xF060. The handles are tested because the base call may
  // have ended the window.
  if ((nID & 0xFFF0) == SC_CLOSE) {
    if (m_richHistory.GetSafeHwnd()) m_richHistory.SetWindowText("");
    if (m_pRecordDlg && m_pRecordDlg->GetSafeHwnd()) m_pRecordDlg->SendMessage(WM_CLOSE, 0, 0);
  }
  if (m_hWnd) HideMax();
}

void CChatDlg::OnCloseChat() {
  // Closing can be asked for again while it is under way, and the owner should hear of it once.
  // The flag is set only after CloseVideo agrees, so a refused close can be tried again.
  if (m_closed) return;
  if (!CloseVideo()) return;
  m_closed = true;
  // Not found by the openers any more: the window is on its way out.
  Unregister();
  OnBnClickedBtnClose();
  const uint32_t partner = GetPartnerId();
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_CHATDLG_CLOSED, partner, 0);
  // `this` may be queued for deletion now; nothing below touches it.
}

void CChatDlg::OnDestroy() {
  // The history window and the face chooser go before the base class finishes the teardown.
  // Resetting the pointer also keeps later code from sending to a dead history window.
  KillTimer(kFaceFocusTimer);
  if (m_pRecordDlg) {
    if (m_pRecordDlg->GetSafeHwnd()) m_pRecordDlg->DestroyWindow();
    m_pRecordDlg.reset();
  }
  if (m_faceChooser.GetSafeHwnd()) m_faceChooser.DestroyWindow();
  DestroyAV();
  CBaseHallDialog::OnDestroy();
}

BOOL CChatDlg::OnMessage(msg_header* msg, int size, int, int) {
  // The reply names no window: the one whose state waits for its code takes
  // it, else this one, the first live window. A reply too short to hold a
  // code is dropped.
  if (!msg || size < 12) return TRUE;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(msg);
  // Bytes 8 to 11 hold the code with the lowest byte first: 10 27 00 00 in hex gives 0x2710 =
  // 10000. Joining single bytes depends on neither alignment nor the host's byte order, and the
  // size check above covers byte 11.
  const uint32_t code = static_cast<uint32_t>(b[8]) | static_cast<uint32_t>(b[9]) << 8 |
                        static_cast<uint32_t>(b[10]) << 16 | static_cast<uint32_t>(b[11]) << 24;
  CChatDlg* target = AwaitingReply(code);
  (target ? target : this)->OnVideoInviteReply(code);
  return TRUE;
}

// ---- text ----

uint32_t CChatDlg::OwnId() const {
  const CRoomPlayer* own = g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr;
  // 0 stands for no connection or no own player; it also goes into the history file name in that
  // case.
  return own ? own->m_info.uin : 0;
}

std::string CChatDlg::OwnNickname() const {
  const CRoomPlayer* own = g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr;
  return own ? GetPlayerName(own) : std::string();
}

std::string CChatDlg::HistoryFilePath() const {
  return m_strSkinFolder + "ChatInfo/" + chattext::HistoryFileName(GetPartnerId(), OwnId());
}

void CChatDlg::CreateHistoryFile(uint32_t partnerId) {
  const std::string native =
      WritePath(m_strSkinFolder + "ChatInfo/" + chattext::HistoryFileName(partnerId, OwnId()));
  // An existing file is left as it is, which makes this cheap to call before each write.
  if (native.empty() || std::ifstream(native).good()) return;
  std::string folder;
  if (plat::NativeWritePath(m_strSkinFolder + "ChatInfo/", folder)) plat::CreateNativeDirectories(folder);
  // A file that cannot be made leaves the chat without history.
  std::ofstream(native, std::ios::binary | std::ios::app);
}

// Writes for friends with a non-zero id only. The file is created again if needed, so the first
// line after OnClearHistory starts a new one. Binary mode keeps "\r\n" exactly as given.
void CChatDlg::AppendHistory(const std::string& text) {
  if (!m_bFriend || !GetPartnerId()) return;
  CreateHistoryFile(GetPartnerId());
  const std::string native = WritePath(HistoryFilePath());
  if (native.empty()) return;
  std::ofstream out(native, std::ios::binary | std::ios::app);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Also drops any selection the user made in the history; otherwise the next ReplaceSel would
// overwrite the selected text.
void CChatDlg::MoveToHistoryEnd() { m_richHistory.SetSel(-1, -1); }

void CChatDlg::ScrollHistoryToBottom() {
  if (m_richHistory.GetSafeHwnd()) m_richHistory.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
}

// The file comes first, so a line is recorded even when the pane does not exist yet or historyOnly
// is set. The format is applied to the empty selection at the end and so colours only the text
// inserted next.
void CChatDlg::AppendText(const std::string& text, COLORREF colour, BOOL historyOnly) {
  AppendHistory(text);
  if (historyOnly || !m_richHistory.GetSafeHwnd()) return;
  MoveToHistoryEnd();
  CHARFORMAT cf = ColourFormat(colour, false);
  m_richHistory.SetSelectionCharFormat(cf);
  m_richHistory.ReplaceSel(text.c_str(), FALSE);
}

// Reaches the pane only; nothing is written to the history file.
void CChatDlg::AppendLink(const std::string& text) {
  if (!m_richHistory.GetSafeHwnd()) return;
  MoveToHistoryEnd();
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_LINK;
  cf.dwEffects = CFE_LINK;
  m_richHistory.SetSelectionCharFormat(cf);
  m_richHistory.ReplaceSel(text.c_str(), FALSE);
}

// Goes through AppendText, so notices shown in a friend's chat are recorded in the history file as
// well.
void CChatDlg::AddNotice(const std::string& text, COLORREF colour) {
  MoveToHistoryEnd();
  AppendText(text, colour, FALSE);
  AppendText("\r\n", kBlack, FALSE);
  ScrollHistoryToBottom();
}

void CChatDlg::InsertFacePicture(int number) {
  if (!m_richHistory.GetSafeHwnd()) return;
  MoveToHistoryEnd();
  CImageDataObject::InsertGif(&m_richHistory, FacePictureOf(number).c_str(), static_cast<DWORD>(number));
}

// Serves both directions. A sender on the friend list is named from m_friend, another from
// m_player, and without a record the name is blanks and no sound plays. Own lines are silent too.
void CChatDlg::InsertChatLine(uint32_t senderId, const std::string& text) {
  MoveToHistoryEnd();
  std::string name;
  bool known = true;
  if (senderId == OwnId()) {
    name = OwnNickname();
  } else {
    const bool isFriend = g_pCharServerConnection && g_pCharServerConnection->FindFriend(senderId);
    const user_full_info* record = isFriend ? m_friend.get() : m_player.get();
    known = record != nullptr;
    // The length is bounded by the field, so a nickname that fills it without a final null is
    // still read correctly.
    name = known ? std::string(record->nickname, strnlen(record->nickname, sizeof record->nickname)) : "   ";
    if (known)
      ::PlaySound(kChatSoundFile, nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT);
  }
  char head[64];
  std::snprintf(head, sizeof head, "(%d)", static_cast<int>(senderId));
  AppendText(name + head, kChatNameColour, FALSE);
  // This is the local clock at the moment of insertion, not a time sent by the partner.
  const std::time_t now = plat::Now();
  std::tm local{};
  localtime_r(&now, &local);
  char when[64];
  std::snprintf(when, sizeof when, " 说(%02d:%02d:%02d):", local.tm_hour, local.tm_min, local.tm_sec);
  AppendText(when, kChatNameColour, FALSE);
  AppendText("\r\n  ", kBlack, FALSE);
  // Received lines are drawn in the user's own input colour too, because no colour comes with the
  // text.
  if (!chattext::InsertFaceText(*this, text, m_inputColour)) AppendText(text, m_inputColour, FALSE);
  AppendText("\r\n", kBlack, FALSE);
  ScrollHistoryToBottom();
}

// Takes the line from the pane, applies the throttle, shows the line and then passes it on. An
// early return leaves the input untouched, so a refused line can be sent again as it stands.
void CChatDlg::OnSend() {
  UpdateData(TRUE);
  std::string text(m_strInput);
  const bool faces = !m_richInput.m_faces.empty();
  // Text with faces stays as typed, since EncodeFaces gets it together with the pane's face list.
  // Otherwise only spaces are trimmed: three spaces become empty and are dropped, while a lone
  // line break still counts as text.
  if (!faces) {
    CString trimmed(text.c_str());
    trimmed.Trim(' ');
    text = std::string(trimmed);
  }
  if (text.empty()) return;
  const DWORD now = GetTickCount();
  // With the last line at tick 5000, a try at 5999 gives 999 and is refused; at 6000 it passes. A
  // refused try does not move the stored tick, so it does not lengthen the wait.
  if (g_sentOnce && plat::TickElapsed(g_lastSendTick, now) < kSendInterval) {
    AddNotice(kChatTooFast, kChatNoticeColour);
    return;
  }
  g_sentOnce = true;
  g_lastSendTick = now;
  if (faces) {
    text = chattext::EncodeFaces(text, m_richInput.m_faces);
    m_richInput.m_faces.clear();
  }
  // The line is shown and recorded before the recipient is checked, so one that cannot be
  // delivered stays visible with the notice below it.
  InsertChatLine(OwnId(), text);
  m_richHistory.PostMessage(WM_VSCROLL, SB_BOTTOM, 0);

  const uint32_t partner = GetPartnerId();
  // A line goes out only to a friend or, failing that, to a player in the current room.
  bool recipient = false;
  if (g_pCharServerConnection && partner) {
    if (g_pCharServerConnection->FindFriend(partner)) {
      recipient = true;
    } else if (CHallRoomInfo* room = g_pCharServerConnection->GetRoomConnection()) {
      recipient = room->FindPlayer(partner) != nullptr;
    }
  }
  if (recipient)
    g_pCharServerConnection->SendFriendChat(partner, text);
  else
    AddNotice(kChatNotDelivered, kChatNoticeColour);

  m_strInput.Empty();
  m_richInput.SetWindowText("");
  m_richInput.SetFocus();
  m_richInput.SetSelectionCharFormat(m_inputFormat);
  UpdateData(FALSE);
}

// ---- faces, colour, phrases, history ----

void CChatDlg::OnFaceButton() {
  // The selection is saved before the chooser opens and can take the focus; OnFaceSelected inserts
  // at this place.
  m_richInput.GetSel(m_savedSel);
  if (!m_faceChooser.GetSafeHwnd() && !m_faceChooser.Create(this)) return;
  CRect button;
  m_btnFace.GetWindowRect(&button);
  const int left = std::max<int>(0, button.left);
  // The chooser opens above the button, held inside the screen's top edge: a button top of 100 and
  // a height of 180 give -80, which becomes 0.
  const int top = std::max<int>(0, button.top - m_faceChooser.GetHeight());
  m_faceChooser.MoveWindow(left, top, m_faceChooser.GetWidth(), m_faceChooser.GetHeight());
  m_faceChooser.ShowWindow(SW_SHOWNORMAL);
}

void CChatDlg::FaceSelectedCallback(void* context, const char* code) {
  if (context) static_cast<CChatDlg*>(context)->OnFaceSelected(code);
}

void CChatDlg::OnFaceSelected(const char* code) {
  if (!code || !m_richInput.GetSafeHwnd()) return;
  m_richInput.InsertPickedFace(m_savedSel, std::atoi(code));
  // Moves the saved place past the face and collapses it, so a second pick follows the first: a
  // selection of 4 to 7 becomes 5 to 5.
  m_savedSel.cpMin += 1;
  m_savedSel.cpMax = m_savedSel.cpMin;
  // The focus returns through a short timer, after this callback has finished. OnTimer kills the
  // timer at its first tick, so it fires once per pick.
  SetTimer(kFaceFocusTimer, 20, nullptr);
}

void CChatDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kFaceFocusTimer) {
    m_richInput.SetFocus();
    m_richInput.Invalidate();
    KillTimer(kFaceFocusTimer);
  }
  CBaseHallDialog::OnTimer(nIDEvent);
}

void CChatDlg::OnFontButton() {
  CFontDialog dialog(nullptr, CF_EFFECTS | CF_SCREENFONTS, nullptr, this);
  if (dialog.DoModal() != IDOK) return;
  // Only the colour is taken from the dialog; the face and size chosen there have no effect on the
  // pane.
  m_inputColour = dialog.GetColor();
  m_inputFormat = ColourFormat(m_inputColour, false);
  m_richInput.SetSelectionCharFormat(m_inputFormat);
}

void CChatDlg::OnQuickPhraseButton() {
  CSkinMenu menu;
  if (!menu.LoadMenuA(IDR_CHAT_PHRASE_MENU)) return;
  CMenu* sub = menu.GetSubMenu(0);
  if (!sub) return;
  CRect button;
  m_btnPhrase.GetWindowRect(&button);
  CRect window;
  GetWindowRect(&window);
  sub->TrackPopupMenu(TPM_RIGHTBUTTON, window.left + button.left, window.top + button.top, this);
}

void CChatDlg::OnQuickPhrase(UINT id) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_CHAT_PHRASE_MENU)) return;
  CString phrase;
  menu.GetMenuString(id, phrase, MF_BYCOMMAND);
  UpdateData(TRUE);
  m_strInput += phrase;
  // OnSend reads the pane again, so the joined text has to be there first. Anything already typed
  // is sent in front of the phrase, and a throttled phrase stays in the pane.
  m_richInput.SetWindowText(m_strInput);
  OnSend();
}

// Opens for friends only and replaces an earlier history window, so the text is read afresh each
// time. If the file is missing, the new window stays open and empty.
void CChatDlg::OnShowHistory() {
  if (!m_bFriend) return;
  if (m_pRecordDlg) {
    if (m_pRecordDlg->GetSafeHwnd()) m_pRecordDlg->DestroyWindow();
    m_pRecordDlg.reset();
  }
  m_pRecordDlg = std::make_unique<CChatRecordDlg>(this);
  GetWindowRect(&m_pRecordDlg->m_rcOwner);
  if (!m_pRecordDlg->Create(IDD_CHAT_RECORD, this)) return;
  std::string native;
  if (!plat::NativePath(HistoryFilePath(), native)) return;
  std::ifstream in(native, std::ios::binary);
  if (!in) return;
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  // One byte more than the file holds, for the final null. The buffer then passes to the history
  // window, which owns it from there on.
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.data(), text.size());
  buffer[text.size()] = '\0';
  m_pRecordDlg->ShowRecordText(std::move(buffer));
}

void CChatDlg::OnClearHistory() {
  std::string native;
  if (plat::NativeWritePath(HistoryFilePath(), native)) std::remove(native.c_str());
  // Reopens the history window so that it no longer shows the deleted text.
  OnShowHistory();
}

// ---- services ----

void InstallChatServices() {
  // Fills the table through which other lobby code drives chats without calling the class
  // directly. The two creating entries return null on failure, and otherwise a window the caller
  // must release through one of the delete entries.
  LobbyServices& services = GetLobbyServices();
  services.newChatDlgForFriend = [](CWnd* owner, uint32_t uin, const std::string&) -> CChatDlg* {
    auto* chat = new CChatDlg(owner);
    if (chat->AddMessage(uin, nullptr)) return chat;
    delete chat;
    return nullptr;
  };
  services.newChatDlgForMessage = [](CWnd* owner, uint32_t uin, const std::string& name) -> CChatDlg* {
    auto* chat = new CChatDlg(owner);
    if (chat->AddOfflineMessage(uin, name, nullptr)) return chat;
    delete chat;
    return nullptr;
  };
  // Deletes at once, so it must not be used from inside a handler of the same chat;
  // deleteChatDlgLater is for that case.
  services.deleteChatDlg = [](CChatDlg* chat) { delete chat; };
  services.deleteChatDlgLater = [](CChatDlg* chat) {
    if (chat) chat->DeleteLater();
  };
  services.findChatDlg = [](uint32_t uin) { return CChatDlg::FindOpen(uin); };
  services.showChatDlg = [](CChatDlg* chat, int showCommand) {
    if (chat) chat->ShowWindow(showCommand);
  };
  services.insertChatLine = [](CChatDlg* chat, uint32_t sender, const std::string& text) {
    if (chat) chat->InsertChatLine(sender, text);
  };
  services.flashChatDlg = [](CChatDlg* chat) {
    if (chat) chat->FlashWindow(TRUE);
  };
  services.chatAvSignal = [](CChatDlg* chat, uint32_t sender, const uint8_t* data, uint32_t length) {
    if (chat) chat->OnAvSignal(sender, data, static_cast<int>(length));
  };
  services.chatPeerAvState = [](CChatDlg* chat, uint32_t state) {
    if (chat) chat->OnPeerAvState(state);
  };
  services.chatVideoInvite = [](CChatDlg* chat) {
    if (chat) chat->OnVideoInvite();
  };
}
