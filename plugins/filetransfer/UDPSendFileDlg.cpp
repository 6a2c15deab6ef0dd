/*
 * Runs the window of one file transfer, from choosing or being offered a file to its end. Buttons,
 * timers and channel reports all arrive as window messages; their handlers check m_nState and
 * mostly move on through SetState, which sets the texts, buttons, sounds and timers of the new
 * state. The window owns its endpoint once Create has succeeded, and a later offer can replace it
 * or turn a sending window into a receiving one. m_lock guards the state and is recursive, because
 * handlers call SetState while holding it. Closing the window deletes the endpoint and then the
 * object.
 */
#include "plugins/filetransfer/UDPSendFileDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "include/hostadd/IMBase.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DropFiles.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/xml/Markup.h"
#include "plugins/filetransfer/FerrovoStrings.h"
#include "plugins/filetransfer/UDPSendFileProxy.h"

using namespace ferrovo;

namespace {

// The event code travels in wParam and the endpoint that reports it in lParam. The value is
// WM_USER + 400, so it stays clear of the two private messages below, at WM_USER + 336 and + 337.
constexpr UINT WM_AVIO_CHANNELEVENT = 1424;
// The version notice, shown once the channel's report has returned, so no
// channel thread waits for the user.
constexpr UINT WM_FT_VERSION_NOTICE = WM_USER + 0x150;
// An offer that came on the channel of a transfer that has been under way
// goes again, to a channel of its own, once the channel's report returned.
constexpr UINT WM_FT_REOFFER = WM_USER + 0x151;

// OnInitDialog attaches controls to these ids in loops of fixed length, 5 labels and 4 texts, so
// an id added here needs the loop bound and the member array to grow with it.
const UINT kLabelIds[5] = {IDC_FT_UIN_LABEL, IDC_FT_NICK_LABEL, IDC_FT_NOTE_LABEL, IDC_FT_PATH_LABEL, IDC_FT_STATUS};
const UINT kTextIds[4] = {IDC_FT_UIN, IDC_FT_NICK, IDC_FT_FILESIZE, IDC_FT_DONESIZE};

// Builds the dialog in code instead of a resource. Positions and sizes are in dialog units, so the
// window's size in pixels follows the font set here.
void RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_UDPSENDFILE;
  t.caption = "文件收发";
  t.cx = 273;
  t.cy = 151;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  t.exStyle = WS_EX_ACCEPTFILES;
  t.fontFace = "宋体";
  t.pointSize = 9;
  const DWORD label = SS_LEFT;
  const DWORD button = BS_PUSHBUTTON | BS_OWNERDRAW | WS_TABSTOP;
  // OnInitDialog looks these controls up by id to attach its members. An item removed or
  // renumbered here leaves its member without a control.
  t.items = {
      {IDC_FT_FACE, "Static", "", 10, 22, 20, 20, SS_ICON | SS_NOTIFY, 0},
      {IDC_FT_UIN_LABEL, "Static", "ID:", 38, 22, 18, 9, label, 0},
      {IDC_FT_UIN, "Static", "", 58, 22, 76, 9, label, 0},
      {IDC_FT_NICK_LABEL, "Static", "昵称:", 140, 22, 26, 9, label, 0},
      {IDC_FT_NICK, "Static", "", 168, 22, 95, 9, label, 0},
      {IDC_FT_NOTE_LABEL, "Static", "说明:", 10, 50, 40, 9, label, 0},
      {IDC_FT_NOTE, "Edit", "", 54, 48, 209, 14, static_cast<DWORD>(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP), 0},
      {IDC_FT_PATH_LABEL, "Static", "请选择文件", 10, 68, 42, 9, label, 0},
      {IDC_FT_PATH, "Edit", "", 54, 66, 159, 14, static_cast<DWORD>(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP), 0},
      {IDC_FT_BROWSE, "Button", "浏览", 217, 66, 46, 14, button, 0},
      {IDC_FT_STATUS, "Static", "", 10, 86, 253, 9, label, 0},
      {IDC_FT_PROGRESS, "msctls_progress32", "", 10, 98, 253, 10, WS_BORDER, 0},
      {IDC_FT_FILESIZE, "Static", "文件大小", 10, 112, 124, 9, label, 0},
      {IDC_FT_DONESIZE, "Static", "已传大小", 140, 112, 123, 9, label, 0},
      {IDC_FT_OPENFILE, "Button", "打开文件", 10, 130, 50, 14, button, 0},
      {IDC_FT_OPENFOLDER, "Button", "打开目录", 64, 130, 50, 14, button, 0},
      {IDOK, "Button", "发送", 159, 130, 50, 14, button, 0},
      {IDCANCEL, "Button", "取消", 213, 130, 50, 14, button, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// A file's status through its Windows-style or native path.
bool StatOf(const std::string& path, struct stat* st) {
  std::string native;
  return plat::NativePath(path, native) && ::stat(native.c_str(), st) == 0;
}

// Opens a file through its native path. Returns -1 as well when the path has no native form;
// otherwise the descriptor is the caller's to close. The mode 0644 matters only when `flags`
// contains O_CREAT.
int OpenFile(const std::string& path, int flags) {
  std::string native;
  if (!plat::NativePath(path, native)) return -1;
  return ::open(native.c_str(), flags | O_CLOEXEC, 0644);
}

// The folder and the name of a path, split at its last separator.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) {
    folder->clear();
    *name = path;
    return;
  }
  *folder = cut == 0 ? "/" : path.substr(0, cut);
  *name = path.substr(cut + 1);
}

// `format` must hold exactly one %llu, since `value` is passed as unsigned long long. A result
// longer than 63 characters is cut off.
std::string Unsigned(const char* format, unsigned long long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

CUDPSendFileDlg::CUDPSendFileDlg(std::string windowName, const IMContact& contact, CUDPSendFileProxy* endpoint,
                                 bool receiving)
    : CMyDlg(IDD_UDPSENDFILE, nullptr),
      IMWindow(std::move(windowName), contact.number),
      m_contact(contact),
      m_strNick(contact.nickname),
      m_strUin(std::to_string(contact.number)),
      m_pEndpoint(endpoint),
      m_bReceiver(receiving) {
  // The template must be registered before Create, which finds it by its id. The ring limit and
  // the message handlers also come first, because OnInitDialog runs inside Create and already uses
  // the limit for the progress bar.
  RegisterTemplate();
  RegisterFerrovoStrings();
  m_nRingLimit = receiving ? kReceiverRingLimit : kSenderRingLimit;
  OnMessage(WM_AVIO_CHANNELEVENT, &CUDPSendFileDlg::OnChannelEvent);
  OnMessage(WM_TRANSFER_PROGRESS, &CUDPSendFileDlg::OnTransferProgress);
  OnMessage(WM_DROPFILES, &CUDPSendFileDlg::OnDropFiles);
  OnMessage(WM_FT_VERSION_NOTICE, &CUDPSendFileDlg::OnVersionNotice);
  OnMessage(WM_FT_REOFFER, &CUDPSendFileDlg::OnReoffer);
  OnCommand(IDC_FT_BROWSE, &CUDPSendFileDlg::OnBrowse);
  OnCommand(IDC_FT_OPENFILE, &CUDPSendFileDlg::OnOpenFile);
  OnCommand(IDC_FT_OPENFOLDER, &CUDPSendFileDlg::OnOpenFolder);
  // A click on the face does nothing.
  OnCommand(IDC_FT_FACE, std::function<void()>([] {}));
  // The endpoint gets no window to report to until there is one; the handle follows at the end,
  // after Create has succeeded.
  if (m_pEndpoint) m_pEndpoint->SetOwnerWindow(nullptr);
  // Without a window nothing would ever delete the endpoint: it stays its
  // giver's, who deletes this object too.
  if (!Create(IDD_UDPSENDFILE, nullptr) || !GetSafeHwnd()) {
    m_pEndpoint = nullptr;
    return;
  }
  if (m_pEndpoint) m_pEndpoint->SetOwnerWindow(GetSafeHwnd());
}

CUDPSendFileDlg::~CUDPSendFileDlg() = default;

int CUDPSendFileDlg::GetState() const {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_nState;
}

int CUDPSendFileDlg::OnCreate() {
  FindSounds();
  return CMyDlg::OnCreate();
}

// Builds the sound paths once; a filled m_strDialSound marks them as done, so both OnCreate and
// OnInitDialog may call this. No separator is added, so the root must end in one: the default ".\"
// gives ".\sound\dial.wav".
void CUDPSendFileDlg::FindSounds() {
  if (!m_strDialSound.empty()) return;
  std::string root = ".\\";
  if (IMBase* host = IMBase::GetIMInstance()) host->GetConfigString("ROOTDIR", &root);
  m_strDialSound = root + "sound\\dial.wav";
  m_strRingInSound = root + "sound\\ringin.wav";
  m_strRingOutSound = root + "sound\\ringout.wav";
}

BOOL CUDPSendFileDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  // A dialog made from its template may not have passed through WM_CREATE.
  FindSounds();
  AddToPlugWinList(GetSafeHwnd());
  for (int i = 0; i < 5; ++i) m_labels[i].SubclassDlgItem(kLabelIds[i], this);
  for (int i = 0; i < 4; ++i) m_texts[i].SubclassDlgItem(kTextIds[i], this);
  m_face.SubclassDlgItem(IDC_FT_FACE, this);
  m_note.SubclassDlgItem(IDC_FT_NOTE, this);
  m_path.SubclassDlgItem(IDC_FT_PATH, this);
  m_progress.SubclassDlgItem(IDC_FT_PROGRESS, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  m_btBrowse.SubclassDlgItem(IDC_FT_BROWSE, this);
  m_btOpenFile.SubclassDlgItem(IDC_FT_OPENFILE, this);
  m_btOpenFolder.SubclassDlgItem(IDC_FT_OPENFOLDER, this);
  ShowItem(IDC_FT_OPENFILE, false);
  ShowItem(IDC_FT_OPENFOLDER, false);
  SetItemText(IDC_FT_UIN, m_strUin);
  SetItemText(IDC_FT_NICK, m_strNick);
  ::DragAcceptFiles(GetSafeHwnd(), TRUE);
  // Until the transfer starts, the bar counts rings up to the limit. SetState changes its range to
  // 0 to 100 when it begins to show percent.
  m_progress.SetRange32(0, m_nRingLimit);
  m_progress.SetPos(0);
  ShowFace(0);
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // No state has the value -1, so the SetState that follows counts as entering a new state.
    // Without this a receiving window might not start to ring.
    m_nState = -1;
    SetState(m_bReceiver ? STATE_OFFERED : STATE_CHOOSING);
  }
  return TRUE;
}

// ---------------------------------------------------------------- helpers

void CUDPSendFileDlg::SetItemText(UINT id, const std::string& text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text.c_str());
}

std::string CUDPSendFileDlg::ItemText(UINT id) {
  CString text;
  if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
  return std::string(text);
}

void CUDPSendFileDlg::ShowItem(UINT id, bool show) {
  if (CWnd* item = GetDlgItem(id)) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CUDPSendFileDlg::EnableItem(UINT id, bool enable) {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable);
}

// Sets the flag that OnTimer checks along with the timer. Any id other than the ring timer's
// counts as the blink timer.
void CUDPSendFileDlg::StartTimer(UINT_PTR id, UINT ms) {
  SetTimer(id, ms, nullptr);
  (id == kFtRingTimer ? m_bRinging : m_bBlinking) = true;
}

// Takes the window out of both waiting signals at once, the ring count and the blinking face. It
// does not silence a sound that is already playing; AcceptOffer and OnDestroy do that themselves.
void CUDPSendFileDlg::StopTimers() {
  KillTimer(kFtRingTimer);
  KillTimer(kFtBlinkTimer);
  // A tick already queued when a timer stops is not acted on.
  m_bRinging = false;
  m_bBlinking = false;
}

void CUDPSendFileDlg::Play(const std::string& sound) {
  m_bPlaying = true;
  ::PlaySound(sound.c_str(), nullptr, SND_ASYNC | SND_FILENAME);
}

// Changes the face only when the host exists and supplies an icon; otherwise the last one stays.
void CUDPSendFileDlg::ShowFace(int look) {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  if (HICON icon = host->GetContactFaceIcon(m_contact.number, m_contact.face, look)) m_face.SetIcon(icon);
}

// Shows a text from the string table and returns the button pressed. With an empty caption the
// application's own box is used. The box is modal and runs a message loop, so the state may have
// changed by the time it returns; callers that go on must check it again.
int CUDPSendFileDlg::Box(UINT textId, UINT type, const std::string& caption) {
  const std::string text = LoadFerrovoString(textId);
  if (caption.empty()) return AfxMessageBox(text.c_str(), type);
  return MessageBox(text.c_str(), caption.c_str(), type);
}

// ---------------------------------------------------------------- states

void CUDPSendFileDlg::SetState(int state) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Compared before m_nState is overwritten, because the offered state must tell a real change
  // from a repeated call.
  const bool entering = state != m_nState;
  m_nState = state;
  // There is nothing left to send or accept from the request on. ShowOffer shows the button again
  // when the window is reused for another offer.
  if (state >= STATE_REQUESTING) ShowItem(IDOK, false);
  // The offered state labels this button as refusing and the complete state as closing. Every
  // other state puts the cancel text back, which matters when a window leaves the offered state.
  if (state != STATE_OFFERED && state != STATE_COMPLETE) SetItemText(IDCANCEL, LoadFerrovoString(IDS_FT_CANCEL));
  switch (state) {
    case STATE_CHOOSING:
      SetItemText(IDOK, "发送");
      break;
    case STATE_OFFERED:
      SetItemText(IDC_FT_STATUS, m_strNick + LoadFerrovoString(IDS_FT_ASKS));
      SetItemText(IDOK, LoadFerrovoString(IDS_FT_ACCEPT));
      SetItemText(IDCANCEL, LoadFerrovoString(IDS_FT_REFUSE));
      m_note.SetReadOnly(TRUE);
      EnableItem(IDC_FT_BROWSE, false);
      // A receiving window enters this state in OnInitDialog, and ShowOffer sets it again once the
      // offer's details are known. Only the first call starts the sound and the timer.
      if (entering) {
        Play(m_strRingInSound);
        StartTimer(kFtRingTimer, kFtRingMs);
      }
      ShowWindow(SW_SHOW);
      break;
    case STATE_REQUESTING:
      SetItemText(IDC_FT_STATUS, "正在请求，请稍侯...");
      Play(m_strDialSound);
      // The dial sound plays once; after that each tick plays the ring-out sound and counts
      // towards the limit at which OnTimer gives up.
      StartTimer(kFtRingTimer, kFtRingMs);
      StartTimer(kFtBlinkTimer, kFtBlinkMs);
      EnableItem(IDOK, false);
      EnableItem(IDC_FT_NOTE, false);
      EnableItem(IDC_FT_PATH, false);
      break;
    case STATE_WITHDRAWN:
      SetItemText(IDC_FT_STATUS, m_strNick + LoadFerrovoString(IDS_FT_PEER_CANCELLED));
      StopTimers();
      break;
    case STATE_REFUSED:
      SetItemText(IDC_FT_STATUS, m_strNick + LoadFerrovoString(IDS_FT_PEER_REFUSED));
      StopTimers();
      break;
    // Both sides come here after an acceptance. With the timers stopped, the ring limit no longer
    // closes the window.
    case STATE_CONNECTING:
      SetItemText(IDC_FT_STATUS, "正在建立连接,请稍候...");
      StopTimers();
      break;
    case STATE_CONNECT_FAILED:
      SetItemText(IDC_FT_STATUS, "连接建立失败");
      break;
    case STATE_TRANSFERRING:
      SetItemText(IDC_FT_STATUS, LoadFerrovoString(IDS_FT_CONNECTED));
      // From here the bar shows percent, no longer rings.
      m_progress.SetRange32(0, 100);
      m_progress.SetPos(0);
      StopTimers();
      if (m_pEndpoint && m_pEndpoint->GetPeerVersion() < CUDPSendFileProxy::kVersion)
        PostMessage(WM_FT_VERSION_NOTICE, 0, 0);
      break;
    case STATE_COMPLETE:
      SetItemText(IDC_FT_STATUS, LoadFerrovoString(IDS_FT_COMPLETE));
      SetItemText(IDCANCEL, LoadFerrovoString(IDS_FT_CLOSE));
      SetItemText(IDC_FT_FILESIZE, "");
      SetItemText(IDC_FT_DONESIZE, "");
      m_progress.SetRange32(0, 100);
      m_progress.SetPos(100);
      // Only the receiver has a newly saved file to open.
      if (m_bReceiver) {
        ShowItem(IDC_FT_OPENFILE, true);
        ShowItem(IDC_FT_OPENFOLDER, true);
      }
      StopTimers();
      break;
    case STATE_BROKEN:
      SetItemText(IDC_FT_STATUS,
                  LoadFerrovoString(IDS_FT_WITH) + m_strNick + LoadFerrovoString(IDS_FT_BROKEN));
      break;
    default:
      break;
  }
  Invalidate();
}

LRESULT CUDPSendFileDlg::OnVersionNotice(WPARAM, LPARAM) {
  MessageBox("对方文件传输插件版本太低\r\n无法进行文件传输，请通知对方升级!", LoadFerrovoString(IDS_FT_TIP).c_str(),
             MB_OK | MB_ICONINFORMATION);
  return 0;
}

// ---------------------------------------------------------------- channel events

LRESULT CUDPSendFileDlg::OnChannelEvent(WPARAM code, LPARAM lParam) {
  auto* endpoint = reinterpret_cast<CUDPSendFileProxy*>(lParam);
  if (!endpoint) return 0;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  switch (code) {
    case TRANSFER_EVENT_CALL:
      // A window still choosing, or already showing the offer, can take a call on its own
      // endpoint. In a later state, for example after a completed transfer, the call goes through
      // OnReoffer.
      if (endpoint == m_pEndpoint && m_nState != STATE_CHOOSING && m_nState != STATE_OFFERED) {
        // The window's own channel has carried a transfer, or its offer: it
        // cannot carry this one. The offer goes again to a channel of its
        // own, and is shown when that channel brings it.
        PostMessage(WM_FT_REOFFER, 0, lParam);
        break;
      }
      // The new endpoint is taken over before the offer is shown, so that accepting or refusing it
      // answers on the channel that brought it.
      if (endpoint != m_pEndpoint) TakeEndpoint(endpoint);
      ShowOffer(endpoint->GetFromUin(), endpoint->GetFileName(), endpoint->GetFileSize(), endpoint->GetNote());
      break;
    case TRANSFER_EVENT_CANCELCALL:
      OnPeerCancel(endpoint->GetFromUin());
      break;
    case TRANSFER_EVENT_REFUSE:
      OnPeerRefuse(endpoint->GetFromUin());
      break;
    case TRANSFER_EVENT_ACCEPT:
      OnPeerAccept(endpoint->GetFromUin());
      break;
    case TRANSFER_EVENT_ESTABLISHED:
      OnConnected(endpoint->GetFromUin());
      break;
    case TRANSFER_EVENT_DISCONNECT:
      OnPeerDisconnect(endpoint->GetFromUin());
      break;
    case TRANSFER_EVENT_ABORT:
      OnTransferAbort(endpoint->GetAbortReason());
      break;
    case TRANSFER_EVENT_COMPLETE:
      OnTransferComplete();
      break;
    default:
      break;
  }
  return 0;
}

// Makes the window the owner of `endpoint`. The member is switched before the old endpoint is
// deleted, so m_pEndpoint does not point to a deleted object at any moment.
void CUDPSendFileDlg::TakeEndpoint(CUDPSendFileProxy* endpoint) {
  CUDPSendFileProxy* old = m_pEndpoint;
  m_pEndpoint = endpoint;
  endpoint->SetOwnerWindow(GetSafeHwnd());
  delete old;
}

LRESULT CUDPSendFileDlg::OnReoffer(WPARAM, LPARAM lParam) {
  std::string doc;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto* spent = reinterpret_cast<CUDPSendFileProxy*>(lParam);
    // Other messages may have replaced or deleted the endpoint while this one was queued. The
    // pointer is therefore only compared, and used only if it is still the window's own.
    if (!spent || spent != m_pEndpoint) return 0;
    // The offer's document is copied out first, because the endpoint that holds it is deleted
    // below. After the block the window has no endpoint and the lock is free again, and only then
    // is the offer handed to the channel manager.
    doc = spent->GetCallDocument();
    m_pEndpoint = nullptr;
    // Its channel goes with it, and with the channel the contact's place in
    // the channel library: the offer then makes a new one.
    delete spent;
  }
  CMarkup xml;
  if (!xml.SetDoc(doc)) return 0;
  CUDPChannelManager::getInstance().HandleXMLMessage(m_contact.number, xml);
  return 0;
}

void CUDPSendFileDlg::ShowOffer(unsigned int, const std::string& name, DWORD size, const std::string& note) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_strOfferedName = name;
  m_dwFileSize = size;
  // Skipped when the window is already showing an offer, so the ring count goes on and a repeated
  // call does not extend the time to answer.
  if (m_nState != STATE_OFFERED) {
    // The window may have sent or received a file before: from now on it
    // receives this one.
    m_bReceiver = true;
    m_nRingLimit = kReceiverRingLimit;
    m_nRingCount = 0;
    // No percentage equals -1, so the first progress report of the new transfer is shown even when
    // it is 0.
    m_nLastPercent = -1;
    m_progress.SetRange32(0, m_nRingLimit);
    m_progress.SetPos(0);
    SetItemText(IDC_FT_PATH, "");
    SetItemText(IDC_FT_FILESIZE, "");
    SetItemText(IDC_FT_DONESIZE, "");
    ShowItem(IDC_FT_OPENFILE, false);
    ShowItem(IDC_FT_OPENFOLDER, false);
    ShowItem(IDOK, true);
    EnableItem(IDOK, true);
    EnableItem(IDC_FT_NOTE, true);
  }
  SetState(STATE_OFFERED);
  // Sizes are unsigned 32-bit on the wire: written as such, never negative.
  char sizeText[16];
  std::snprintf(sizeText, sizeof sizeText, "%u", static_cast<unsigned>(size));
  SetItemText(IDC_FT_STATUS, m_strNick + LoadFerrovoString(IDS_FT_OFFERS) + name + "," +
                                 LoadFerrovoString(IDS_FT_TOTAL) + sizeText + LoadFerrovoString(IDS_FT_BYTES));
  SetItemText(IDC_FT_NOTE, note);
  ShowWindow(SW_SHOW);
}

void CUDPSendFileDlg::OnPeerCancel(unsigned int) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A withdrawal counts only while the offer is open; one that arrives after the user has accepted
  // changes nothing here.
  if (m_nState == STATE_OFFERED) SetState(STATE_WITHDRAWN);
}

void CUDPSendFileDlg::OnPeerRefuse(unsigned int) { SetState(STATE_REFUSED); }

void CUDPSendFileDlg::OnPeerAccept(unsigned int) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // An acceptance is valid only for a request still waiting, so one that comes after the request
  // has ended cannot bring the window back to connecting.
  if (m_nState == STATE_REQUESTING) SetState(STATE_CONNECTING);
}

void CUDPSendFileDlg::OnConnected(unsigned int) { SetState(STATE_TRANSFERRING); }

void CUDPSendFileDlg::OnPeerDisconnect(unsigned int) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // The same event means a failed connection before the transfer and a broken one during it. In
  // other states it is ignored, so a peer that disconnects after the last block leaves the window
  // at complete.
  if (m_nState == STATE_CONNECTING) {
    SetState(STATE_CONNECT_FAILED);
  } else if (m_nState == STATE_TRANSFERRING) {
    SetState(STATE_BROKEN);
  }
}

void CUDPSendFileDlg::OnTransferAbort(WORD) { SetState(STATE_BROKEN); }

void CUDPSendFileDlg::OnTransferComplete() { SetState(STATE_COMPLETE); }

LRESULT CUDPSendFileDlg::OnTransferProgress(WPARAM percent, LPARAM bytes) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Reports that were still on their way when the transfer ended are turned down with -1, so they
  // cannot overwrite the final status text.
  if (m_nState != STATE_TRANSFERRING) return -1;
  const int shown = static_cast<int>(percent);
  // Many blocks fall within one percent of a large file. The bar and the texts change only when
  // the whole percentage does, so the byte count shown moves in the same steps.
  if (shown == m_nLastPercent) return 0;
  m_nLastPercent = shown;
  m_progress.SetPos(shown);
  SetItemText(IDC_FT_STATUS, m_bReceiver ? "正在接收..." : "正在发送...");
  SetItemText(IDC_FT_FILESIZE, Unsigned("文件大小:%lluB", m_dwFileSize));
  // The cast keeps the low 32 bits as an unsigned number, so a count above 2 GiB is not shown as
  // negative or sign-extended.
  SetItemText(IDC_FT_DONESIZE, Unsigned("已传大小:%lluB", static_cast<uint32_t>(bytes)));
  return 0;
}

// ---------------------------------------------------------------- buttons

void CUDPSendFileDlg::OnOK() {
  // The lock is held through Send and AcceptOffer, including their modal boxes. Because it is
  // recursive, messages handled on this thread by a modal loop can still change the state
  // meanwhile.
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  UpdateData(TRUE);
  if (m_nState == STATE_CHOOSING) {
    Send();
  } else if (m_nState == STATE_OFFERED) {
    AcceptOffer();
  }
}

void CUDPSendFileDlg::Send() {
  const std::string path = ItemText(IDC_FT_PATH);
  // Only a regular file that opens goes; its size travels as 32 bits, so a
  // file of 4 GiB or more cannot be offered whole and is refused too.
  struct stat st{};
  // The file is opened here only to test it, and its size is read from the open descriptor. A file
  // of 4294967295 bytes still passes; one byte more is refused.
  const int fd = OpenFile(path, O_RDONLY);
  const bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<unsigned long long>(st.st_size) <= UINT32_MAX;
  if (fd >= 0) ::close(fd);
  if (!usable || !m_pEndpoint) {
    Box(IDS_FT_OPEN_FAILED, MB_OK);
    return;
  }
  m_dwFileSize = static_cast<DWORD>(st.st_size);
  m_pEndpoint->SetSendFile(path, m_dwFileSize, ItemText(IDC_FT_NOTE));
  DWORD seq = 0;
  m_pEndpoint->StartCall(seq);
  SetState(STATE_REQUESTING);
  EnableItem(IDC_FT_PATH, false);
}

void CUDPSendFileDlg::AcceptOffer() {
  // Cancelling the save dialog leaves the state at offered, so the user can press accept again.
  // The ring timer is not restarted then.
  StopTimers();
  // Nothing rings any more while the user decides where to save.
  if (m_bPlaying) ::PlaySound(nullptr, nullptr, 0);
  m_bPlaying = false;
  CFileDialog save(FALSE, nullptr, m_strOfferedName.c_str(), OFN_HIDEREADONLY, "*.*|*.*||", this);
  if (save.DoModal() != IDOK) return;
  // The peer may have withdrawn its offer while the user chose.
  if (m_nState != STATE_OFFERED) return;
  const std::string path(save.GetPathName());
  SetItemText(IDC_FT_PATH, path);
  EnableItem(IDC_FT_PATH, false);
  DWORD resume = 0;
  bool created = false;
  struct stat st{};
  // Decides where the transfer starts. With an offer of 1000 bytes and a file of 400, answering
  // yes gives a resume offset of 400. Answering no, or a file that is empty or has 1200 bytes,
  // leads to a new file and offset 0.
  if (StatOf(path, &st)) {
    const int answer = Box(IDS_FT_ASK_RESUME, MB_YESNO | MB_ICONINFORMATION, LoadFerrovoString(IDS_FT_TIP));
    // The question box also handles messages, so the offer may have been withdrawn while it was
    // open.
    if (m_nState != STATE_OFFERED) return;
    // A file longer than the offer is not a part of it: it is made anew, so
    // no foreign bytes stay behind the transferred ones.
    if (answer == IDYES && st.st_size > 0 && static_cast<unsigned long long>(st.st_size) <= m_dwFileSize) {
      // Opened without O_TRUNC, so the bytes already there stay; this only proves that the file
      // can be written.
      const int fd = OpenFile(path, O_WRONLY);
      if (fd < 0) {
        Box(IDS_FT_WRITE_FAILED, MB_OK);
        return;
      }
      ::close(fd);
      resume = static_cast<DWORD>(st.st_size);
      created = true;
    }
  }
  if (!created) {
    // Creating the file before accepting brings a bad folder or missing rights to light while the
    // offer is still open, and the user can choose another place.
    const int fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) {
      Box(IDS_FT_CREATE_FAILED, MB_OK);
      return;
    }
    ::close(fd);
  }
  if (!m_pEndpoint) return;
  m_pEndpoint->SetSaveFile(path, resume);
  DWORD seq = 0;
  m_pEndpoint->Accept(seq);
  SetState(STATE_CONNECTING);
}

// Tells the peer what closing means in the present state, then destroys the window. OnTimer comes
// here too when the ring limit is passed, so an unanswered offer is refused and an unanswered
// request is cancelled.
void CUDPSendFileDlg::OnCancel() {
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    UpdateData(TRUE);
    CUDPChannel* channel = m_pEndpoint ? m_pEndpoint->GetChannel() : nullptr;
    unsigned long seq = 0;
    switch (m_nState) {
      case STATE_OFFERED:
        if (channel) channel->Refuse(seq);
        break;
      case STATE_REQUESTING:
        if (channel) channel->CancelCall(seq);
        break;
      case STATE_CONNECTING:
      case STATE_TRANSFERRING:
        // The state changes before the channel is disconnected, so a disconnect event that follows
        // finds neither connecting nor transferring and does nothing.
        SetState(STATE_BROKEN);
        if (channel) channel->Disconnect(seq);
        if (m_pEndpoint) m_pEndpoint->Cancel();
        break;
      default:
        break;
    }
  }
  // Called after the lock is released: destroying the window ends in PostNcDestroy, which deletes
  // this object and the mutex with it. No member may be used after this line.
  DestroyWindow();
}

void CUDPSendFileDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kFtRingTimer) {
    {
      std::lock_guard<std::recursive_mutex> hold(m_lock);
      if (!m_bRinging || (m_nState != STATE_OFFERED && m_nState != STATE_REQUESTING)) return;
      Play(m_bReceiver ? m_strRingInSound : m_strRingOutSound);
      ++m_nRingCount;
      m_progress.SetPos(m_nRingCount);
      // The window closes on the first tick beyond the limit: with a limit of 3, the fourth tick
      // does it.
      if (m_nRingCount <= m_nRingLimit) return;
    }
    // OnCancel deletes this object, so the lock's block has ended before the call and the handler
    // returns straight after it.
    OnCancel();
    return;
  }
  if (nIDEvent == kFtBlinkTimer) {
    if (!m_bBlinking) return;
    m_bBlink = !m_bBlink;
    ShowFace(m_bBlink ? 2 : 0);
    return;
  }
  CMyDlg::OnTimer(nIDEvent);
}

void CUDPSendFileDlg::OnBrowse() {
  // A file is chosen only before it is offered: from then on the path and
  // the size shown are those of the transfer.
  if (GetState() != STATE_CHOOSING) return;
  // GetState holds the lock only for its own call, so this dialog, unlike the one in AcceptOffer,
  // runs without it.
  CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "*.*|*.*||", this);
  if (open.DoModal() != IDOK) return;
  // An offer may have come while the person chose.
  if (GetState() != STATE_CHOOSING) return;
  const std::string path(open.GetPathName());
  SetItemText(IDC_FT_PATH, path);
  struct stat st{};
  // This size is provisional. Send measures the file again, so a path typed by hand or a file that
  // has changed since is offered with its current size.
  if (StatOf(path, &st)) m_dwFileSize = static_cast<DWORD>(st.st_size);
}

LRESULT CUDPSendFileDlg::OnDropFiles(WPARAM wParam, LPARAM) {
  // As for browsing: a drop after the file was offered is not taken.
  if (GetState() != STATE_CHOOSING) return 0;
  auto drop = reinterpret_cast<HDROP>(wParam);
  // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
  const UINT count = ::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  if (count != 1) {
    AfxMessageBox("对不起，本系统暂时只支持同时传输一个文件.", MB_OK);
    return 0;
  }
  const UINT length = ::DragQueryFile(drop, 0, nullptr, 0);
  // The length reported does not include the terminating zero, which the next call also writes. A
  // path of 12 bytes needs a buffer of 13 and is cut back to 12 afterwards.
  std::string path(length + 1, '\0');
  ::DragQueryFile(drop, 0, path.data(), length + 1);
  path.resize(length);
  SetItemText(IDC_FT_PATH, path);
  struct stat st{};
  if (StatOf(path, &st)) m_dwFileSize = static_cast<DWORD>(st.st_size);
  UpdateData(TRUE);
  return 0;
}

void CUDPSendFileDlg::OnOpenFile() {
  if (!m_pEndpoint) return;
  // The path comes from the endpoint, not from the edit box, so it is the file of the transfer
  // itself.
  const std::string path = m_pEndpoint->GetFilePath();
  std::string folder, name;
  SplitPath(path, &folder, &name);
  // The file is handed over by its whole path, so a received name is never
  // looked for as a program along the search path; and a file the shell
  // would start as a program is shown in its folder instead of being run.
  std::string native;
  if (plat::NativePath(path, native) && ::access(native.c_str(), X_OK) == 0) {
    ::ShellExecute(GetSafeHwnd(), "open", folder.c_str(), nullptr, folder.c_str(), SW_SHOW);
    return;
  }
  ::ShellExecute(GetSafeHwnd(), "open", path.c_str(), nullptr, folder.c_str(), SW_SHOW);
}

void CUDPSendFileDlg::OnOpenFolder() {
  if (!m_pEndpoint) return;
  std::string folder, name;
  SplitPath(m_pEndpoint->GetFilePath(), &folder, &name);
  ::ShellExecute(GetSafeHwnd(), "open", folder.c_str(), nullptr, folder.c_str(), SW_SHOW);
}

// ---------------------------------------------------------------- painting and closing

void CUDPSendFileDlg::OnPaint() {
  // Constructed before the early return below, because it is what validates the window's region;
  // without it the system would keep sending paint messages.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  DrawBackFace(&dc, 0, 0, client.Width(), client.Height());
  CIMImage& strip = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_TITLE];
  // An image that has not been loaded has no width; the window is then drawn with its background
  // only.
  if (strip.GetWidth() > 0) {
    strip.MarginsBlt(&dc, CRect(0, 0, client.Width(), strip.GetHeight()),
                     CRect(0, 0, strip.GetWidth(), strip.GetHeight()), CRect(strip.GetSkinMargins()));
  }
}

void CUDPSendFileDlg::OnDestroy() {
  // The timers are stopped while the window handle still exists, since KillTimer needs it.
  StopTimers();
  ::PlaySound(nullptr, nullptr, 0);
  m_bPlaying = false;
  RemoveFromPlugWinList();
  CMyDlg::OnDestroy();
}

// The last call the window receives. The object deletes itself here, so it must have been made
// with new, and no one may keep a pointer to it or to its endpoint beyond this.
void CUDPSendFileDlg::PostNcDestroy() {
  CUDPSendFileProxy* endpoint = m_pEndpoint;
  m_pEndpoint = nullptr;
  delete endpoint;
  delete this;
}
