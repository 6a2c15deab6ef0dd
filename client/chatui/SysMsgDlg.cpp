/*
 * Runs one window in two modes, told apart by whether m_pMsg is null: with a message it shows the
 * text and offers the fitting answers, without one it sends an add-friend request as soon as it
 * opens. Button handlers send through theLink and note in m_nState what is pending, and onAck,
 * onSendError and ShowAddFriendResult later read or reset that state to update the view. The lower
 * panel for a verification text stays folded away until the server asks for it. InstallOpeners
 * connects these windows to the main window's table.
 */
#include "client/chatui/SysMsgDlg.h"

#include <mutex>
#include <string>

#include "client/app/TalvoApp.h"
#include "client/chatui/HalcyIMSysDlg.h"
#include "client/chatui/SysHistoryDlg.h"
#include "client/core/AccountList.h"
#include "client/core/FieldText.h"
#include "client/core/NuqContact.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Resources.h"

// Empty until InstallOpeners runs, so OnViewPerson tests it before the call.
std::function<void(DWORD uin, CWnd* parent)> CSysMsgDlg::s_viewPerson;

namespace {

// What an add-friend request carries as its text.
const char kAddFriendRequest[] = "\x01\x02\x03\x04\x05";
// The answer of "refuse for good".
const char kRefuseAlwaysText[] = "拒绝你的请求";

std::string LoadString(UINT id) {
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- resources

void CSysMsgDlg::RegisterResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_SYSMSG;
    t.caption = "系统消息";
    t.cx = 246;
    t.cy = 214;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE | WS_CLIPCHILDREN | DS_CENTER;
    t.fontFace = "宋体";
    t.pointSize = 9;
    auto id = [](UINT n) { return static_cast<int>(n); };
    // The panel starts at y 156 and is 58 high, which ends exactly at the template's height of
    // 214. The request edit (160 to 192) and its send button (196 to 210) lie inside it, so
    // cutting off the panel's height hides the whole request part and nothing else. Controls moved
    // or added here have to keep to that split.
    t.items = {
        {id(IDC_SYSMSG_FACE), "Button", "", 6, 14, 26, 26, BS_OWNERDRAW},
        {id(IDC_SYSMSG_UIN_LABEL), "Static", "用户ID:", 38, 16, 30, 8, SS_LEFT},
        {id(IDC_SYSMSG_UIN), "Static", "", 70, 16, 80, 8, SS_LEFT},
        {id(IDC_SYSMSG_NICK_LABEL), "Static", "昵称:", 38, 29, 30, 8, SS_LEFT},
        {id(IDC_SYSMSG_NICK), "Static", "", 70, 29, 150, 8, SS_LEFT},
        {id(IDC_SYSMSG_TEXT_LABEL), "Static", "消息内容", 6, 45, 60, 8, SS_LEFT},
        {id(IDC_SYSMSG_VIEW), "RichEdit20A", "", 6, 56, 234, 74,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
        {id(IDC_SYSMSG_ACCEPT), "Button", "通过验证", 6, 136, 44, 14, BS_PUSHBUTTON},
        {id(IDC_SYSMSG_REFUSE), "Button", "拒绝请求", 53, 136, 44, 14, BS_PUSHBUTTON},
        {id(IDC_SYSMSG_REFUSE_ALWAYS), "Button", "拒绝此人再次请求", 100, 136, 70, 14, BS_PUSHBUTTON},
        {id(IDC_SYSMSG_ADD), "Button", "加为好友", 173, 136, 36, 14, BS_PUSHBUTTON},
        {IDCANCEL, "Button", "返回", 212, 136, 28, 14, BS_PUSHBUTTON},
        {id(IDC_SYSMSG_PANEL), "Static", "", 0, 156, 246, 58, SS_LEFT},
        {id(IDC_SYSMSG_REQUEST), "Edit", "", 6, 160, 234, 32,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
        {id(IDC_SYSMSG_SEND_REQUEST), "Button", "发送请求", 196, 196, 44, 14, BS_PUSHBUTTON},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
    for (const auto& s : std::initializer_list<std::pair<UINT, const char*>>{
             {IDS_ADD_FRIEND_DONE, "添加好友成功"},
             {IDS_ADD_FRIEND_SENDING, "正在向服务器递交添加请求"},
             {IDS_ADD_FRIEND_REFUSED, "对方拒绝了你的添加请求"},
             {IDS_ADD_FRIEND_VERIFY, "对方需要你进行身份验证"},
             {IDS_CONTACTS_FULL_CAPTION, "错误"},
             {IDS_CONTACTS_FULL, "您的好友已经超过最大数，无法添加"},
             {IDS_SYSMSG_SENT, "已经成功地向对方发送信息"},
             {IDS_REFUSE_HINT, "请先在这里输入拒绝理由,然后再次点击\"拒绝请求\"按钮"},
             {IDS_SYSMSG_TIMEOUT, "超时，请重试或返回"},
         })
      plat::ui::RegisterString(nullptr, s.first, s.second);
  });
  // Stands outside the once block and so runs on each call. CSysHistoryDlg has its own once flag,
  // which makes the repeats harmless.
  CSysHistoryDlg::RegisterResources();
  CHalcyIMSysDlg::RegisterResources();
}

void CSysMsgDlg::InstallOpeners(MainRoomOpeners& openers) {
  // The table's profile opener at the time of the click, whoever installs it.
  MainRoomOpeners* table = &openers;
  s_viewPerson = [table](DWORD uin, CWnd* parent) {
    if (table->viewPerson) table->viewPerson(uin, parent);
  };
  // The window takes over the message here (true), so the caller must not free it after this call.
  openers.systemMessage = [](NuqMsg* msg, CWnd*) {
    if (msg == nullptr) return;
    auto* dlg = new CSysMsgDlg(msg, true, nullptr);
    if (!dlg->GetSafeHwnd()) {
      delete dlg;  // and the message with it
      return;
    }
    dlg->setTop();
  };
  openers.broadcastMessage = [](NuqMsg* msg, CWnd* parent) {
    if (msg == nullptr) return;
    auto* dlg = new CHalcyIMSysDlg(msg, parent, true);
    if (!dlg->GetSafeHwnd()) {
      delete dlg;
      return;
    }
    dlg->setTop();
  };
  // Only the number is taken from the contact, and the window keeps no pointer to it.
  openers.addFriend = [](NuqContact* contact, CWnd*) {
    if (contact == nullptr) return;
    auto* dlg = new CSysMsgDlg(contact->uin, nullptr);
    if (!dlg->GetSafeHwnd()) delete dlg;
  };
  openers.systemHistory = [](CWnd* parent) {
    auto* dlg = new CSysHistoryDlg(parent);
    // A window that was created deletes itself later. Only one that failed to open has to be
    // deleted here.
    if (!dlg->GetSafeHwnd()) delete dlg;
  };
  openers.addFriendResult = [](NuqWindow* window, BYTE result) {
    // The cast gives null for a null pointer and for a window of another class, so a result meant
    // for neither form is dropped.
    if (auto* dlg = dynamic_cast<CSysMsgDlg*>(window)) dlg->ShowAddFriendResult(result);
  };
}

// ---------------------------------------------------------------- life

CSysMsgDlg::CSysMsgDlg(NuqMsg* msg, bool ownsMsg, CWnd*)
    : talvo::CMyDlg(IDD_SYSMSG, nullptr), NuqWindow(NW_SYS_MSG, msg ? msg->peer : 0), m_pMsg(msg), m_bOwnsMsg(ownsMsg) {
  // The initialiser list has already set m_pMsg and m_bOwnsMsg. That matters because Create,
  // inside Construct, runs OnInitDialog, which reads m_pMsg.
  Construct();
}

// Leaves m_pMsg null, which is what makes OnInitDialog take the add-friend path.
CSysMsgDlg::CSysMsgDlg(DWORD uin, CWnd*) : talvo::CMyDlg(IDD_SYSMSG, nullptr), NuqWindow(NW_SYS_MSG2, uin) {
  Construct();
}

// Shared by both constructors. Registration and command handlers come before Create, since the
// template must be known by then and OnInitDialog may already send a request.
void CSysMsgDlg::Construct() {
  RegisterResources();
  OnCommand(IDC_SYSMSG_ACCEPT, &CSysMsgDlg::OnAccept);
  OnCommand(IDC_SYSMSG_REFUSE, &CSysMsgDlg::OnRefuse);
  OnCommand(IDC_SYSMSG_REFUSE_ALWAYS, &CSysMsgDlg::OnRefuseAlways);
  OnCommand(IDC_SYSMSG_ADD, &CSysMsgDlg::OnAddFriend);
  OnCommand(IDC_SYSMSG_SEND_REQUEST, &CSysMsgDlg::OnSendRequest);
  OnCommand(IDC_SYSMSG_FACE, &CSysMsgDlg::OnViewPerson);
  Create(IDD_SYSMSG, nullptr);
}

CSysMsgDlg::~CSysMsgDlg() {
  // Deleted by the link at sign-off: the window goes with the object.
  if (GetSafeHwnd()) {
    // Keeps PostNcDestroy from deleting the object a second time.
    m_bInDestructor = true;
    DestroyWindow();
  }
  // A borrowed message, such as one from the history list, stays with its owner.
  if (m_bOwnsMsg) delete m_pMsg;
  m_pMsg = nullptr;
}

void CSysMsgDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // When the user closes the window, nobody else holds the object, so it is deleted here as the
  // last step.
  if (!m_bInDestructor) delete this;
}

// Leads to PostNcDestroy and the deletion of the object, so no code may be added after the call.
void CSysMsgDlg::OnCancel() { DestroyWindow(); }

// ---------------------------------------------------------------- start-up

BOOL CSysMsgDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // to the top of the Z order
  m_btFace.SubclassDlgItem(IDC_SYSMSG_FACE, this);
  m_uinLabel.SubclassDlgItem(IDC_SYSMSG_UIN_LABEL, this);
  m_uin.SubclassDlgItem(IDC_SYSMSG_UIN, this);
  m_nickLabel.SubclassDlgItem(IDC_SYSMSG_NICK_LABEL, this);
  m_nick.SubclassDlgItem(IDC_SYSMSG_NICK, this);
  m_textLabel.SubclassDlgItem(IDC_SYSMSG_TEXT_LABEL, this);
  m_view.SubclassDlgItem(IDC_SYSMSG_VIEW, this);

  CRect r;
  GetWindowRect(&r);
  // The full size has to be measured before ShowPanel(false) below, because both the folded and
  // the unfolded height are computed from it. The values are pixels, unlike the dialog units of
  // the template.
  m_nFullWidth = r.Width();
  m_nFullHeight = r.Height();
  // Without a panel control m_nPanelHeight stays 0, and the window then keeps its full height when
  // folded.
  if (CWnd* panel = GetDlgItem(IDC_SYSMSG_PANEL)) {
    panel->GetWindowRect(&r);
    m_nPanelHeight = r.Height();
  }
  ShowPanel(false);

  // Links in texts from peers and from the server: a click opens only web
  // and mail addresses.
  m_view.SetAutoUrlDetect(true);
  // Null when there is no link or the user is not found. Both paths below allow for that.
  NuqContact* contact = theLink ? theLink->findContact(uin, 0xFFFFFFFF) : nullptr;

  if (m_pMsg) {
    int face = 0;
    if (m_pMsg->type == SYSMSG_REQUEST) {
      TextInStream in(m_pMsg->text.c_str());
      std::string number, nickname;
      // The fields are read in the order in which OnSendRequest writes them: face number,
      // nickname, then the request text. A change there has to be made here too.
      in.readField(number).readField(nickname);
      face = std::atoi(number.c_str());
      // The number comes from the peer, so it is checked before it selects an image. Valid faces
      // are 0 to 83: "84" and "-1" both become 0, and text that is no number is already 0 from
      // atoi.
      if (face < 0 || face >= FACE_IMAGE_COUNT) face = 0;
      m_nick.SetWindowText(nickname.c_str());
    } else {
      // Only a request can be accepted or refused. Adding the sender stays on offer for a request
      // and for SYSMSG_ADDED_YOU.
      ShowButtons({IDC_SYSMSG_ACCEPT, IDC_SYSMSG_REFUSE, IDC_SYSMSG_REFUSE_ALWAYS}, false);
      if (m_pMsg->type != SYSMSG_ADDED_YOU) ShowButtons({IDC_SYSMSG_ADD}, false);
      // No nickname is read from these types, so the number stands in for it.
      m_nick.SetWindowText(std::to_string(uin).c_str());
    }
    if (m_pMsg->type == MSG_TYPE_TEXT) {
      m_view.AppendMessage(*m_pMsg);
    } else {
      CString text;
      FormatNoticeText(m_pMsg, &text);
      SetViewText(text);
    }
    SetFace(face);
    // Someone already in the contact list cannot be added again, but a contact kept as a stranger
    // can.
    if (contact && contact->listKind != CONTACT_STRANGER) EnableButtons({IDC_SYSMSG_ADD}, false);
  } else {
    ShowButtons({IDC_SYSMSG_ACCEPT, IDC_SYSMSG_REFUSE, IDC_SYSMSG_REFUSE_ALWAYS}, false);
    if (contact) {
      m_nick.SetWindowText(contact->nickname.c_str());
      SetFace(contact->face);
    }
    // Has to come after the controls are attached, since it writes to the view and disables
    // buttons. It runs while the constructor is still inside Create.
    OnAddFriend();
  }

  m_uin.SetWindowText(std::to_string(uin).c_str());
  SetForegroundWindow();
  SetFocus();
  // FALSE tells the dialog manager that the focus has been set here, so it does not move it to the
  // first control.
  return FALSE;
}

// ---------------------------------------------------------------- helpers

void CSysMsgDlg::SetViewText(const char* text) { m_view.SetWindowText(text ? text : ""); }

void CSysMsgDlg::SetViewString(UINT id) { SetViewText(LoadString(id).c_str()); }

// The face number is remembered even when there is no application object to supply the image.
void CSysMsgDlg::SetFace(int face) {
  m_nAvatarFace = face;
  if (CTalvoApp* app = GetTalvoApp()) m_btFace.SetIcon(app->GetFaceImage(face));
}

// Ids without a control are skipped, so callers need not check that one exists.
void CSysMsgDlg::EnableButtons(std::initializer_list<UINT> ids, bool enable) {
  for (UINT id : ids)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable ? TRUE : FALSE);
}

void CSysMsgDlg::ShowButtons(std::initializer_list<UINT> ids, bool show) {
  for (UINT id : ids)
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSysMsgDlg::ShowPanel(bool show) {
  ShowButtons({IDC_SYSMSG_PANEL, IDC_SYSMSG_REQUEST, IDC_SYSMSG_SEND_REQUEST}, show);
  // With a full height of 400 and a panel of 100, the folded window is 300 high. Starting from the
  // stored full height means repeated calls never add up.
  const int height = show ? m_nFullHeight : m_nFullHeight - m_nPanelHeight;
  SetWindowPos(nullptr, 0, 0, m_nFullWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_bExpanded = show;
}

void CSysMsgDlg::SendAnswer(BYTE type, const char* text) {
  // Without a session nothing is sent, and seq keeps its previous value.
  if (!theLink || !theLink->session) return;
  // The number of this message replaces that of an earlier send, so the window remembers only its
  // latest one.
  seq = theLink->sendText(type, text, {uin});
}

// ---------------------------------------------------------------- buttons

void CSysMsgDlg::OnAccept() {
  // Disabled before sending, so that one request cannot be answered twice. The add button is left
  // alone, which lets the user add the sender after accepting.
  EnableButtons({IDC_SYSMSG_ACCEPT, IDC_SYSMSG_REFUSE, IDC_SYSMSG_REFUSE_ALWAYS}, false);
  SendAnswer(SYSMSG_ACCEPTED, "");
  // onAck reads this to decide which part of the window to put away.
  m_nState = kAnswerSent;
}

void CSysMsgDlg::OnRefuse() {
  // The read-only style doubles as the memory of the first press: it is set by the template and
  // removed below, so the second press falls through to the sending part. Code that makes the view
  // read-only again would restart the two steps.
  if (m_view.GetStyle() & ES_READONLY) {
    // The first press asks for the reason in the view itself.
    m_view.SetReadOnly(FALSE);
    SetViewString(IDS_REFUSE_HINT);
    // Selects the whole hint, so the first key typed replaces it.
    m_view.SetSel(0, -1);
    m_view.SetFocus();
    return;
  }
  // Unlike accepting, refusing also takes away the add button.
  EnableButtons({IDC_SYSMSG_ACCEPT, IDC_SYSMSG_REFUSE, IDC_SYSMSG_REFUSE_ALWAYS, IDC_SYSMSG_ADD}, false);
  CString reason;
  m_view.GetWindowText(reason);
  SendAnswer(SYSMSG_REFUSED, reason);
  m_nState = kAnswerSent;
}

void CSysMsgDlg::OnRefuseAlways() {
  // The sender is recorded before anything is sent, so the entry is made even when there is no
  // session. The second argument is the own number with a backslash: user 10001 gives "10001\".
  if (theLink) AddRejectedUser(uin, std::to_string(theLink->ownUser.uin) + "\\");
  EnableButtons({IDC_SYSMSG_ACCEPT, IDC_SYSMSG_REFUSE, IDC_SYSMSG_REFUSE_ALWAYS, IDC_SYSMSG_ADD}, false);
  SendAnswer(SYSMSG_REFUSED, kRefuseAlwaysText);
  m_nState = kAnswerSent;
}

void CSysMsgDlg::OnAddFriend() {
  // This path returns before any button is disabled, so the user can try again after making room
  // in the list.
  if (!theLink || !theLink->canAddContact()) {
    MyMessageBox(IDS_CONTACTS_FULL, IDS_CONTACTS_FULL_CAPTION, MB_OK | MB_ICONERROR);
    return;
  }
  SetViewString(IDS_ADD_FRIEND_SENDING);
  // Once the user asks to add this person, refusing is no longer offered. The accept button keeps
  // its state.
  EnableButtons({IDC_SYSMSG_ADD, IDC_SYSMSG_REFUSE, IDC_SYSMSG_REFUSE_ALWAYS}, false);
  // The ticks go on until ShowAddFriendResult or onSendError stops them; onAck does not. At 400 ms
  // a tick, all 84 faces take 33.6 seconds.
  SetTimer(TIMER_ADD_FRIEND, ADD_FRIEND_TICK_MS, nullptr);
  m_bCycling = true;
  // m_nState is not touched, so the acknowledgement of a first add request changes only the text
  // and folds or hides nothing.
  if (theLink->session) seq = theLink->session->addFriend(uin, kAddFriendRequest);
}

void CSysMsgDlg::OnSendRequest() {
  CString request;
  if (CWnd* edit = GetDlgItem(IDC_SYSMSG_REQUEST)) edit->GetWindowText(request);
  EnableButtons({IDC_SYSMSG_SEND_REQUEST, IDC_SYSMSG_REQUEST}, false);
  TextOutStream out;
  // These leading fields are what the receiving window reads as face and nickname. With no link
  // they are left out, but SendAnswer sends nothing in that case.
  if (theLink) out << static_cast<unsigned>(theLink->ownUser.face) << theLink->ownUser.nickname.c_str();
  out << request.GetString();
  SendAnswer(SYSMSG_REQUEST, out.text());
  // Makes onAck fold the panel once the request has arrived.
  m_nState = kRequestSent;
}

void CSysMsgDlg::OnViewPerson() {
  if (s_viewPerson) s_viewPerson(uin, this);
}

void CSysMsgDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_ADD_FRIEND) {
    talvo::CMyDlg::OnTimer(nIDEvent);
    return;
  }
  SetFace(m_nFaceCounter);
  // The current face is shown before the counter moves, so the first tick shows face 0. After 83
  // the counter wraps: (83 + 1) % 84 is 0.
  m_nFaceCounter = (m_nFaceCounter + 1) % FACE_IMAGE_COUNT;
}

// ---------------------------------------------------------------- replies

void CSysMsgDlg::onAck(DWORD) {
  SetViewString(IDS_SYSMSG_SENT);
  // In the kNothingSent state neither branch applies and only the text above changes.
  if (m_nState == kAnswerSent) {
    ShowButtons({IDC_SYSMSG_ACCEPT, IDC_SYSMSG_REFUSE, IDC_SYSMSG_REFUSE_ALWAYS}, false);
  } else if (m_nState == kRequestSent) {
    ShowPanel(false);
  }
}

void CSysMsgDlg::onSendError(DWORD) {
  SetViewString(IDS_SYSMSG_TIMEOUT);
  // The error may belong to an answer rather than an add request. No timer runs then, and stopping
  // it has no effect.
  KillTimer(TIMER_ADD_FRIEND);
  m_bCycling = false;
  EnableButtons({IDC_SYSMSG_ACCEPT, IDC_SYSMSG_REFUSE, IDC_SYSMSG_REFUSE_ALWAYS, IDC_SYSMSG_REQUEST, IDC_SYSMSG_ADD},
                false);
  // Forgets the pending send, so an acknowledgement that still comes in neither hides buttons nor
  // folds the panel.
  m_nState = kNothingSent;
  if (m_bExpanded) ShowPanel(false);
}

void CSysMsgDlg::ShowAddFriendResult(BYTE result) {
  // The search animation ends with any result, including codes not handled below.
  KillTimer(TIMER_ADD_FRIEND);
  m_bCycling = false;
  switch (result) {
    case 0:
      SetViewString(IDS_ADD_FRIEND_DONE);
      break;
    case 2:
      SetViewString(IDS_ADD_FRIEND_REFUSED);
      break;
    // The peer wants a verification text first: the panel unfolds and takes the focus, and the
    // exchange continues in OnSendRequest.
    case 1:
      SetViewString(IDS_ADD_FRIEND_VERIFY);
      ShowPanel(true);
      if (CWnd* edit = GetDlgItem(IDC_SYSMSG_REQUEST)) edit->SetFocus();
      break;
    default:
      // An unknown code clears the "sending" text, so the window does not seem to be still
      // waiting.
      SetViewText("");
  }
}

// ---------------------------------------------------------------- painting

BOOL CSysMsgDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CSysMsgDlg::OnPaint() {
  // Must be constructed even when the client area is empty: it validates the window, and without
  // that Windows would keep sending paint messages.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  // OnEraseBkgnd reports the background as done without drawing, so this call has to cover the
  // whole client area.
  DrawBackFace(&dc, 0, 0, client.Width(), client.Height());
  CIMImage& band = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_SEND_TITLE_BAR];
  // An image that is not loaded has no width, and the band is then left out. Otherwise it is inset
  // by 5 on both sides: a client width of 400 gives a band from 5 to 395.
  if (band.GetWidth() > 0) {
    band.MarginsBlt(&dc, CRect(client.left + 5, 2, client.right - 5, 2 + band.GetHeight()),
                    CRect(0, 0, band.GetWidth(), band.GetHeight()), CRect(band.GetSkinMargins()));
  }
}

void CSysMsgDlg::onUserGone() {
  // The object is deleted during this call, so callers must not use the pointer afterwards.
  if (GetSafeHwnd()) DestroyWindow();
}
