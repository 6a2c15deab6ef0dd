/*
 * Runs the lobby's message windows: a skinned dialog in which a text is read or written, in a
 * speaker and a friend version, and a small pop-up whose link opens the friend version. The
 * opening functions create the window first and set the recipient after that, because setting it
 * fills the text control. A dialog opened for reading shows the sender's pending messages until
 * Reply turns it into one for writing. Sending or cancelling destroys the window, and the dialog
 * object then deletes itself, so it must come from new and must not be touched afterwards.
 */
#include "game/lobby/FriendMessageDlgs.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LobbySound.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/MessageHandleDlg.h"
#include "game/lobby/MessageHistory.h"
#include "game/lobby/PlayerRecords.h"
#include "game/lobby/RoomChatText.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Dc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"

namespace {

// Where the template's controls sit, in pixels of the client area.
struct Place {
  UINT id;
  int x, y, cx, cy;
};
// OnInitDialog moves the controls here, over the template's own layout. The divider's lower edge,
// 266 + 2 = 268, is also the height of the collapsed window, so whatever belongs to the short form
// must end above it.
constexpr Place kPlaces[] = {
    {IDC_MSG_TO_LABEL, 18, 42, 50, 18},  {IDC_MSG_RECIPIENT, 70, 40, 200, 20}, {IDC_MSG_NICKNAME, 280, 40, 90, 20},
    {IDC_MSG_HINT, 18, 66, 250, 16},     {IDC_MSG_TEXT, 18, 84, 356, 142},     {IDC_MSG_DIVIDER, 10, 266, 372, 2},
    {IDC_MSG_HISTORY, 18, 276, 356, 180},
};

// Called from the constructors, so the templates exist before a window is created from them; the
// once flag makes further calls free.
void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_SHORT_MESSAGE;
    // 392 x 470 pixels in dialog units of the default font.
    t.cx = 261;
    // With base units of 6 x 12 pixels, 261 * 6 / 4 = 391.5 and 313 * 12 / 8 = 469.5.
    t.cy = 313;
    t.style = WS_POPUP | WS_CLIPCHILDREN;
    t.fontFace = "宋体";
    t.pointSize = 9;
    t.items = {
        {static_cast<int>(IDC_MSG_TO_LABEL), "Static", "发送给", 12, 28, 33, 12, SS_LEFT},
        {static_cast<int>(IDC_MSG_RECIPIENT), "Edit", "", 46, 26, 133, 13, ES_AUTOHSCROLL | ES_READONLY | WS_BORDER},
        {static_cast<int>(IDC_MSG_NICKNAME), "Edit", "", 186, 26, 60, 13, ES_AUTOHSCROLL | WS_BORDER, 0, true},
        {static_cast<int>(IDC_MSG_HINT), "Static", kMessageHintText, 12, 44, 166, 10, SS_LEFT},
        {static_cast<int>(IDC_MSG_TEXT), "RichEdit20A", "", 12, 56, 237, 94,
         ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {static_cast<int>(IDC_MSG_DIVIDER), "Static", "", 6, 177, 248, 1, SS_ETCHEDHORZ, 0, true},
        {static_cast<int>(IDC_MSG_HISTORY), "ListBox", "", 12, 184, 237, 120,
         LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);

    DlgTemplate pop;
    pop.id = IDD_FRIEND_MESSAGE_POPUP;
    pop.cx = 140;
    pop.cy = 70;
    pop.style = WS_POPUP;
    pop.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    pop.fontFace = "宋体";
    pop.items = {{static_cast<int>(IDC_POPUP_LINK), "Static", "", 8, 8, 124, 54, SS_LEFT | SS_NOTIFY}};
    plat::ui::RegisterDialogTemplate(nullptr, pop);

    plat::ui::RegisterString(nullptr, IDS_FRIEND_EMPTY_MESSAGE, kFriendEmptyMessageText);
    plat::ui::RegisterString(nullptr, IDS_NO_CHAT_IN_GAME, kNoChatInGameText);
    plat::ui::RegisterString(nullptr, IDS_FRIEND_SAID, kFriendSaidFormat);
  });
}

// Null when there is no main window or it is of another class; callers have to check.
CLudoraDlg* MainDialog() { return dynamic_cast<CLudoraDlg*>(AfxGetMainWnd()); }

uint32_t OwnUin() {
  CRoomPlayer* own = g_pCharServerConnection ? g_pCharServerConnection->GetOwnPlayer() : nullptr;
  return own ? own->m_info.uin : 0;
}

// Whether the player takes part in a game at the desk where `uin` sits too.
bool InGameWith(uint32_t uin, CLudoraDlg* main) {
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->GetRoomConnection() : nullptr;
  if (!room || !room->IsAtOwnDesk(uin)) return false;
  CRoomPlayer* own = room->GetOwnPlayer();
  // Either sign is enough: the desk marked as playing, or the main dialog reporting a running
  // game. Sitting at the same desk before the game starts does not count.
  const bool playing = own && own->m_pDesk && own->m_pDesk->m_playing != 0;
  return playing || (main && main->IsGameRunning());
}

}  // namespace

// ---------------------------------------------------------------- the shared dialog

CShortMessageDlg::CShortMessageDlg(BOOL compose, const ShortMessageButtons& buttons)
    : CBaseHallDialog(IDD_SHORT_MESSAGE, nullptr), m_compose(compose), m_buttons(buttons) {
  RegisterTemplates();
  OnCommand(IDC_MSG_REPLY, &CShortMessageDlg::OnReply);
  OnCommand(IDC_MSG_RECORD, &CShortMessageDlg::OnRecord);
  // The send and cancel ids differ between the two versions, so they come from `buttons`; the call
  // through `this` reaches the Send of the actual dialog.
  OnCommand(buttons.sendId, [this] { Send(); });
  OnCommand(buttons.cancelId, [this] { OnCancel(); });
  OnControl(IDC_MSG_HISTORY, LBN_DBLCLK, [this] { OnHistoryDoubleClick(); });
  for (UINT id : {IDC_MSG_TEXT, IDC_MSG_HISTORY})
    OnNotify(id, NM_COOLSB_CUSTOMDRAW, [this](NMHDR* h, LRESULT* r) { *r = m_scrollBar.OnCoolSBCustromDraw(h, this); });
}

CShortMessageDlg::~CShortMessageDlg() = default;

BOOL CShortMessageDlg::CreateWindowed() { return Create(IDD_SHORT_MESSAGE, nullptr); }

CBmpButton* CShortMessageDlg::Button(UINT id) {
  if (id == IDC_MSG_REPLY) return &m_btnReply;
  if (id == IDC_MSG_RECORD) return &m_btnRecord;
  if (id == IDC_MSG_FACE) return &m_btnFace;
  if (id == m_buttons.sendId) return &m_btnSend;
  if (id == m_buttons.cancelId) return &m_btnCancel;
  return nullptr;
}

// The picture buttons are missing here because they are not in the template: CreateButtons makes
// them later.
void CShortMessageDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseHallDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_MSG_TO_LABEL, m_toLabel);
  DDX_Control(pDX, IDC_MSG_RECIPIENT, m_recipient);
  DDX_Control(pDX, IDC_MSG_NICKNAME, m_nickname);
  DDX_Control(pDX, IDC_MSG_HINT, m_hint);
  DDX_Control(pDX, IDC_MSG_DIVIDER, m_divider);
  DDX_Control(pDX, IDC_MSG_TEXT, m_text);
  DDX_Control(pDX, IDC_MSG_HISTORY, m_history);
}

BOOL CShortMessageDlg::OnInitDialog() {
  SetSkinPath(true);
  SetDlgSkinPath(CString(SkinFolder().c_str()));
  LoadPicForBK(CString(""), 0);
  CRect size(0, 0, kMessageDlgWidth, kMessageDlgHeight);
  SetDlgSize(size);
  // Its height is Record's to change: no maximise button.
  SetSizeMaxBtn(0);
  CBaseHallDialog::OnInitDialog();
  HideMax();
  MoveBtnMinToBtnMax();
  for (const Place& p : kPlaces)
    if (CWnd* item = GetDlgItem(static_cast<int>(p.id))) item->MoveWindow(p.x, p.y, p.cx, p.cy);
  // The buttons must exist before ApplyCompose, which skips those without a window and would leave
  // Send and Reply in the wrong state.
  CreateButtons();
  // Must precede Collapse, because ResizeTo takes the window's width from m_fullSize.
  m_fullSize = CSize(kMessageDlgWidth, kMessageDlgHeight);
  m_expanded = FALSE;
  Collapse();
  ApplyCompose(m_compose);
  // Kept as a member because the speaker's Send needs the same limit again when face codes make
  // the text longer.
  m_textLimit = InitialTextLimit();
  m_text.LimitText(m_textLimit);
  m_scrollBar.Initialize(SkinFolder().c_str());
  if (CSkinMaker::m_spSkinMaker) {
    CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_text, this);
    CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(&m_history, this);
  }
  InitMessageEdit();
  return TRUE;
}

void CShortMessageDlg::CreateButtons() {
  const std::string folder = SkinFolder();
  struct Def {
    CBmpButton* button;
    const char* picture;
    UINT id;
    int x;
  };
  const Def defs[] = {
      {&m_btnReply, "BtnChatReply.bmp", IDC_MSG_REPLY, m_buttons.replyX},
      {&m_btnRecord, "BtnChatRecord.bmp", IDC_MSG_RECORD, m_buttons.recordX},
      {&m_btnSend, "BtnSendMessage.bmp", m_buttons.sendId, m_buttons.sendX},
      {&m_btnFace, "BtnMsgDlgFace.bmp", IDC_MSG_FACE, m_buttons.faceX},
      {&m_btnCancel, "BtnCancel.bmp", m_buttons.cancelId, m_buttons.cancelX},
  };
  for (const Def& d : defs) {
    // A negative x means this dialog goes without the button. Its object then has no window, hence
    // the GetSafeHwnd checks wherever a button is used.
    if (d.x < 0) continue;
    d.button->LoadBMP((folder + d.picture).c_str());
    d.button->CreateBtn(this, d.id);
    d.button->MoveTo(d.x, kMessageButtonsY);
  }
  if (m_btnRecord.GetSafeHwnd()) m_btnRecord.ShowWindow(m_buttons.recordShown ? SW_SHOW : SW_HIDE);
}

// Switches between reading and writing, and wipes the text either way: a message being read is
// gone once the player replies. The default button follows the mode.
void CShortMessageDlg::ApplyCompose(BOOL compose) {
  m_compose = compose;
  m_text.SetReadOnly(compose ? FALSE : TRUE);
  if (m_btnSend.GetSafeHwnd()) m_btnSend.EnableWindow(compose);
  if (m_btnReply.GetSafeHwnd()) m_btnReply.ShowWindow(compose ? SW_HIDE : SW_SHOW);
  m_hint.ShowWindow(compose ? SW_SHOW : SW_HIDE);
  m_text.SetWindowText("");
  // The faces are kept by byte position in the text just dropped. A leftover entry would make Send
  // put a face code where no picture stands.
  m_text.m_faces.clear();
  SetDefID(compose ? m_buttons.sendId : IDC_MSG_REPLY);
}

// Replaces the whole text, so it needs the window to exist; before that, or without the main
// dialog, nothing changes.
void CShortMessageDlg::FillFromQueue(uint32_t sender, bool scroll) {
  CLudoraDlg* main = MainDialog();
  if (!main || !m_text.GetSafeHwnd()) return;
  m_text.SetSel(0, -1);
  if (scroll) m_text.SendMessage(EM_SCROLLCARET, 0, 0);
  // When writing, the queue is not touched: the text is only cleared, and pending messages wait
  // for a dialog opened for reading.
  const CString queued = m_compose ? CString() : main->TakePendingMessages(sender);
  m_text.ReplaceSel(queued);
}

void CShortMessageDlg::ShowRecipient() {
  m_recipient.SetWindowText(m_recipientName.c_str());
  m_nickname.SetWindowText(m_recipientName.c_str());
}

std::string CShortMessageDlg::MessageText() {
  CString text;
  m_text.GetWindowText(text);
  return std::string(text);
}

void CShortMessageDlg::OnReply() {
  // A second reply would run ApplyCompose again and wipe what the player has typed.
  if (m_compose) return;
  ApplyCompose(TRUE);
  m_text.SetFocus();
}

void CShortMessageDlg::OnRecord() {
  if (!m_expanded) {
    // Read afresh at each opening, so messages added since the last one show up; LoadHistory
    // empties the list first to avoid doubled lines.
    LoadHistory();
    Expand();
  } else {
    Collapse();
  }
  m_expanded = !m_expanded;
}

void CShortMessageDlg::LoadHistory() {
  m_history.ResetContent();
  for (const std::string& line : ReadMessageHistoryLines(OwnUin(), m_recipientId))
    m_history.AddString(line.c_str());
}

void CShortMessageDlg::OnHistoryDoubleClick() {
  if (!m_compose) return;
  const int index = m_history.GetCurSel();
  if (index < 0) return;
  CString line;
  m_history.GetText(index, line);
  // An empty selection makes ReplaceSel add the line instead of overwriting what was selected.
  m_text.SetSel(-1, -1);
  m_text.ReplaceSel(line + "\r\n");
}

// Cuts the window off at the divider's lower edge, measured from the control itself, so moving the
// divider in kPlaces changes the short height as well.
void CShortMessageDlg::Collapse() {
  CRect divider;
  m_divider.GetWindowRect(&divider);
  ScreenToClient(&divider);
  ResizeTo(divider.bottom);
  // What lies below the divider is out of the window now: disabled, and
  // hidden so that nothing shown lies outside the window.
  m_history.EnableWindow(FALSE);
  m_history.ShowWindow(SW_HIDE);
  KeepOnScreen();
}

void CShortMessageDlg::Expand() {
  ResizeTo(m_fullSize.cy);
  m_history.EnableWindow(TRUE);
  m_history.ShowWindow(SW_SHOW);
  KeepOnScreen();
}

void CShortMessageDlg::ResizeTo(int height) {
  CRect window;
  GetWindowRect(&window);
  // The shape cut for the old height would clip the new one: the whole
  // window until the next background cuts the corners again.
  SetWindowRgn(nullptr, FALSE);
  // Set before MoveWindow because that call may already repaint, and the erase it causes has to
  // find the flag. OnEraseBkgnd clears it.
  m_recut = true;
  MoveWindow(window.left, window.top, m_fullSize.cx, height);
  Invalidate();
}

BOOL CShortMessageDlg::OnEraseBkgnd(CDC* pDC) {
  const BOOL done = CBaseHallDialog::OnEraseBkgnd(pDC);
  // The flag stays up until the background picture's DC is there, so an early erase does not lose
  // the cut. It is lowered before OnErasePink so that an erase raised from within would not start
  // a second cut.
  if (m_recut && GetParentDC()->GetSafeHdc()) {
    m_recut = false;
    CRect client;
    GetClientRect(&client);
    OnErasePink(GetParentDC(), client);
  }
  return done;
}

// Moves the window back into the work area after a change of height. For a work area ending at
// 1040, a window 470 high with its top at 700 would reach 1170 and is moved up to 570.
void CShortMessageDlg::KeepOnScreen() {
  RECT work{0, 0, 0, 0};
  if (!::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) || work.right <= work.left) return;
  CRect window;
  GetWindowRect(&window);
  int x = window.left, y = window.top;
  if (window.right > work.right) x = work.right - window.Width();
  if (window.bottom > work.bottom) y = work.bottom - window.Height();
  // The left and top limits come last so that they win when the window is larger than the work
  // area: its caption stays reachable and the far edge sticks out.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  if (x != window.left || y != window.top) MoveWindow(x, y, window.Width(), window.Height());
}

void CShortMessageDlg::OnPaint() {
  CBaseHallDialog::OnPaint();
  CString title;
  GetWindowText(title);
  if (title.IsEmpty()) return;
  CClientDC dc(this);
  // Drawn after the base class has painted, or the background would cover it.
  DrawCaptionText(&dc, 10, 7, title);
}

// The window is modeless, so it must really be destroyed: the usual EndDialog would only hide it
// and PostNcDestroy would never free the object.
void CShortMessageDlg::OnCancel() { DestroyWindow(); }

void CShortMessageDlg::PostNcDestroy() {
  CBaseHallDialog::PostNcDestroy();
  // The last message of the window has passed, so nothing may use a member after this. That is
  // also why DestroyWindow stands last in each Send.
  delete this;
}

// ---------------------------------------------------------------- the speaker

namespace {
constexpr ShortMessageButtons kSpeakerButtons{IDC_SPEAKER_SEND, IDC_SPEAKER_CANCEL, 18, 93, 188, 253, 318, false};
// The -1 is a negative x, so CreateButtons leaves that button out of the friend dialog.
constexpr ShortMessageButtons kFriendButtons{IDC_FRIEND_SEND, IDC_FRIEND_CANCEL, 20, 120, 220, -1, 320, true};
}  // namespace

CChatMessageDlg::CChatMessageDlg(BOOL compose) : CShortMessageDlg(compose, kSpeakerButtons) {
  OnCommand(IDC_MSG_FACE, &CChatMessageDlg::OnFace);
  // These two handlers are the owner duties of the face control. Without them its face list would
  // fall out of step with the text as the player edits.
  OnNotify(IDC_MSG_TEXT, EN_SELCHANGE, [this](NMHDR*, LRESULT*) { m_text.OwnerSelChange(); });
  OnControl(IDC_MSG_TEXT, EN_CHANGE, [this] { m_text.OwnerChange(); });
}

CChatMessageDlg::~CChatMessageDlg() = default;

std::string CChatMessageDlg::SkinFolder() const {
  return g_pHallSkin ? g_pHallSkin->GetSkinPath() : std::string("Lobby/Skins/Skin2/");
}

int CChatMessageDlg::InitialTextLimit() const {
  return m_recipientId != 0 ? kSpeakerToOneTextLimit : kSpeakerTextLimit;
}

void CChatMessageDlg::InitMessageEdit() {
  // A rich edit reports only what its event mask asks for; without these bits OwnerSelChange and
  // OwnerChange would not be called.
  m_text.SetEventMask(m_text.GetEventMask() | ENM_CHANGE | ENM_SELCHANGE);
  // The font is a member because the control only borrows it: it has to live as long as the window
  // does.
  if (!m_font.GetSafeHandle()) m_font.CreateFont(14, 0, 0, 0, 400, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
  m_text.SetFont(&m_font);
}

// The name is for display only. The message goes out with recipient number 0, and the same 0 picks
// the queue to read from.
void CChatMessageDlg::SetRecipient(const std::string& name) {
  m_recipientName = name;
  m_recipientId = 0;
  FillFromQueue(0, false);
  ShowRecipient();
}

// Enter sends from whichever control has the focus and never reaches the text as a line break. In
// reading mode Send returns at once, but the key is still swallowed. Send may have deleted the
// dialog, so no member is used after it.
BOOL CChatMessageDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
    Send();
    return TRUE;
  }
  return CShortMessageDlg::PreTranslateMessage(pMsg);
}

void CChatMessageDlg::Send() {
  if (!m_compose) return;
  std::string text = MessageText();
  if (text.empty() && m_text.m_faces.empty()) {
    ::MessageBox(GetSafeHwnd(), kEmptyMessageText, kEmptyMessageCaption, MB_ICONINFORMATION);
    return;
  }
  if (!m_text.m_faces.empty()) {
    // The positions count each picture as one placeholder byte of exactly this text. Trimming or
    // converting the text before this step would put the codes in the wrong places.
    std::map<long, int> faces;
    for (const auto& [at, face] : m_text.m_faces) faces[static_cast<long>(at)] = face;
    text = roomchat::InsertFaceCodes(text, faces, m_textLimit);
    m_text.m_faces.clear();
  }
  if (g_pCharServerConnection) g_pCharServerConnection->SendChatMessage(m_recipientId, text);
  DestroyWindow();
}

void CChatMessageDlg::OnFace() {
  // Saved now because the face window takes over the input next; InsertPickedFace puts the face at
  // this selection.
  m_text.GetSel(m_savedSel);
  // The face window is created at the first click and only moved and shown after that.
  if (!m_faces.GetSafeHwnd()) {
    if (!m_faces.Create(this)) return;
    m_faces.SetCallback(&CChatMessageDlg::OnFacePicked, this);
  }
  // Its lower right corner at the Face button's upper left corner.
  CRect button;
  m_btnFace.GetWindowRect(&button);
  // For a button whose corner is at (600, 400) and a face window of 200 x 150, the window goes to
  // (400, 250).
  m_faces.MoveWindow(button.left - m_faces.GetWidth(), button.top - m_faces.GetHeight(), m_faces.GetWidth(),
                     m_faces.GetHeight());
  m_faces.ShowWindow(SW_SHOWNORMAL);
}

// `context` is the dialog given to SetCallback, and `code` is the face number as decimal text. A
// pick without a code, or after the text control has gone, is ignored.
void CChatMessageDlg::OnFacePicked(void* context, const char* code) {
  auto* self = static_cast<CChatMessageDlg*>(context);
  if (!self || !code || !self->m_text.GetSafeHwnd()) return;
  self->m_text.InsertPickedFace(self->m_savedSel, std::atoi(code));
  // The focus returns to the text a little later, from OnTimer, and not inside the callback, while
  // the face window is still busy with the pick.
  self->SetTimer(kFaceFocusTimer, kFaceFocusMs, nullptr);
}

void CChatMessageDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kFaceFocusTimer) {
    // Timers repeat; stopping it here makes this a single shot, or it would keep pulling the focus
    // back to the text.
    KillTimer(kFaceFocusTimer);
    m_text.SetFocus();
    return;
  }
  CShortMessageDlg::OnTimer(nIDEvent);
}

// ---------------------------------------------------------------- the friend dialog

CSendFriendMessageDlg::CSendFriendMessageDlg() : CShortMessageDlg(FALSE, kFriendButtons) {}

CSendFriendMessageDlg::~CSendFriendMessageDlg() = default;

// A Name of "Skin2" gives "Lobby/Skins/Skin2/", and a missing or empty one falls back to Skin0.
// The closing slash is needed because CreateButtons appends the picture's file name directly.
std::string CSendFriendMessageDlg::SkinFolder() const {
  char name[256] = {};
  GetPrivateProfileStringA("DefaultSkin", "Name", "", name, sizeof name, "Lobby/Skins/Skin.ini");
  if (!name[0]) return "Lobby/Skins/Skin0/";
  return std::string("Lobby/Skins/") + name + "/";
}

// Call it once the window exists: it moves the friend's pending messages into the text. An unknown
// number leaves the name empty.
void CSendFriendMessageDlg::SetFriend(uint32_t uin) {
  m_recipientId = uin;
  m_recipientName = g_pCharServerConnection ? g_pCharServerConnection->GetFriendName(uin) : std::string();
  FillFromQueue(uin, true);
  ShowRecipient();
}

void CSendFriendMessageDlg::Send() {
  if (!m_compose) return;
  const std::string text = MessageText();
  if (text.empty()) {
    ::MessageBox(GetSafeHwnd(), LobbyString(IDS_FRIEND_EMPTY_MESSAGE, kFriendEmptyMessageText).c_str(),
                 kEmptyMessageCaption, MB_ICONINFORMATION);
    return;
  }
  CLudoraDlg* main = MainDialog();
  // Like the refusals around it, this keeps the window open, so the typed text is not lost.
  if (!main) return;
  // Chat with the players of one's own running game stays at the table.
  if (InGameWith(m_recipientId, main)) {
    ::MessageBox(GetSafeHwnd(), LobbyString(IDS_NO_CHAT_IN_GAME, kNoChatInGameText).c_str(), kEmptyMessageCaption,
                 MB_ICONINFORMATION);
    return;
  }
  main->SendTextMessage(CString(text.c_str()), m_recipientId);
  PlayLobbySound(IDW_LOBBY_ACTION, SND_RESOURCE | SND_ASYNC);
  DestroyWindow();
}

// ---------------------------------------------------------------- the pop-up

CFriendMessagePopupDlg::CFriendMessagePopupDlg() {
  RegisterTemplates();
  OnMessage(WM_HALL_LINKCLICK, &CFriendMessagePopupDlg::OnLinkClick);
  OnMessage(WM_ERASEBKGND, [this](WPARAM w, LPARAM) -> LRESULT {
    return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
  });
}

CFriendMessagePopupDlg::~CFriendMessagePopupDlg() = default;

BOOL CFriendMessagePopupDlg::OnInitDialog() {
  CPopupWnd::OnInitDialog();
  m_link.SetFireChild(TRUE);
  m_link.SetWindowText(m_text.c_str());
  return TRUE;
}

void CFriendMessagePopupDlg::DoDataExchange(CDataExchange* pDX) {
  CPopupWnd::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_POPUP_LINK, m_link);
}

// Reports the background as done even without a DC, so no default erase follows.
BOOL CFriendMessagePopupDlg::OnEraseBkgnd(CDC* pDC) {
  if (!pDC) return TRUE;
  CRect r;
  GetClientRect(&r);
  pDC->FillSolidRect(&r, RGB(255, 250, 225));
  return TRUE;
}

// Opening the dialog shows the pending text in full, so the pop-up is no longer needed and starts
// to retract. Clicks from other controls are ignored.
LRESULT CFriendMessagePopupDlg::OnLinkClick(WPARAM wParam, LPARAM) {
  if (wParam != IDC_POPUP_LINK) return 0;
  OpenFriendMessageDlg(m_sender);
  BeginToPopBack();
  return 0;
}

void CFriendMessagePopupDlg::OnDestroy() {
  // The main dialog tracks pop-ups by sender, so it is told before this window and its object are
  // gone.
  if (CLudoraDlg* main = MainDialog()) main->RemoveMessagePopup(m_sender);
  CPopupWnd::OnDestroy();
}

// ---------------------------------------------------------------- opening

CChatMessageDlg* OpenChatMessageDlg(const std::string& name, BOOL compose) {
  auto* dlg = new CChatMessageDlg(compose);
  if (!dlg->CreateWindowed()) {
    delete dlg;
    return nullptr;
  }
  // Has to follow the creation: FillFromQueue returns without doing anything while the text
  // control has no window.
  dlg->SetRecipient(name);
  dlg->SetWindowText(name.c_str());
  dlg->ShowWindow(SW_SHOWNORMAL);
  return dlg;
}

CSendFriendMessageDlg* OpenFriendMessageDlg(uint32_t uin) {
  auto* dlg = new CSendFriendMessageDlg();
  if (!dlg->CreateWindowed()) {
    delete dlg;
    return nullptr;
  }
  dlg->SetFriend(uin);
  dlg->ShowWindow(SW_SHOWNORMAL);
  return dlg;
}

CFriendMessagePopupDlg* PopFriendMessage(CWnd* parent, uint32_t sender, const std::string& text) {
  auto* popup = new CFriendMessagePopupDlg();
  // Must come before PopSelf, because OnInitDialog copies the text into the link while the window
  // is being made.
  popup->SetMessage(text, sender);
  // A pop-up that cannot pop frees itself with its window, or was never made.
  if (!popup->PopSelf(IDD_FRIEND_MESSAGE_POPUP, parent && parent->GetSafeHwnd() ? parent : nullptr, 0, 0)) {
    if (!popup->GetSafeHwnd()) delete popup;
    return nullptr;
  }
  return popup;
}

// Other lobby code reaches these dialogs through the service table, so this has to run before the
// first message is to be shown. The chat entry can drop the returned pointer because the dialog
// owns itself.
void InstallMessageDlgServices() {
  LobbyServices& services = GetLobbyServices();
  services.openChatMessageDlg = [](const std::string& name, BOOL compose) { OpenChatMessageDlg(name, compose); };
  services.popFriendMessage = [](CWnd* main, uint32_t sender, const std::string& text) {
    return PopFriendMessage(main, sender, text);
  };
}
