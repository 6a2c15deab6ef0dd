/*
 * Runs the dialog in which a video and voice call is requested or answered. m_bIncoming selects
 * the role: an incoming call rings as soon as the dialog is set up, an outgoing one waits for
 * OnOK. Timers repeat the ring tone, flash the face and repeat the busy tone; the ring timer also
 * moves the progress bar and cancels once its limit is passed. Choices are posted to m_pCallWnd,
 * and news of the call comes in through SetCallStatus, ShowResult and SetContact. Neither button
 * closes the dialog by itself.
 */
#include "plugins/call/AVIOCallDlg.h"

#include <mutex>

#include "include/hostadd/IMBase.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "plugins/call/Pipe.h"

namespace {

// The loop in OnInitDialog counts to 8 on its own, so a label added here needs that bound changed
// too.
const UINT kLabelIds[8] = {IDC_CALL_QUALITY_LABEL, IDC_CALL_SPEED_LABEL, IDC_CALL_UIN_LABEL,  IDC_CALL_UIN,
                           IDC_CALL_NICK_LABEL,    IDC_CALL_NICK,        IDC_CALL_NOTE_LABEL, IDC_CALL_STATUS};

void RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_AVIO_CALL;
  t.caption = "语音视频请求";
  t.cx = 274;
  t.cy = 101;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  t.fontFace = "宋体";
  t.pointSize = 9;
  const DWORD label = SS_LEFT;
  const DWORD edge = SS_LEFT | WS_BORDER;
  const DWORD button = BS_PUSHBUTTON | BS_OWNERDRAW | WS_TABSTOP;
  t.items = {
      {IDC_CALL_FACE, "Button", "", 7, 7, 24, 24, BS_OWNERDRAW, 0},
      {IDC_CALL_UIN_LABEL, "Static", "ID#:", 38, 8, 20, 9, label, 0},
      {IDC_CALL_UIN, "Static", "", 60, 7, 72, 11, edge, 0},
      {IDC_CALL_NICK_LABEL, "Static", "昵称:", 138, 8, 24, 9, label, 0},
      {IDC_CALL_NICK, "Static", "", 164, 7, 103, 11, edge, 0},
      {IDC_CALL_NOTE_LABEL, "Static", "附言:", 38, 24, 24, 9, label, 0},
      {IDC_CALL_NOTE, "Edit", "", 64, 22, 203, 13, static_cast<DWORD>(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP), 0},
      {IDC_CALL_QUALITY, "Button", "", 7, 41, 10, 10, static_cast<DWORD>(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
       0},
      {IDC_CALL_QUALITY_LABEL, "Static", "视频质量优先", 19, 42, 56, 9, label, 0},
      {IDC_CALL_SPEED, "Button", "", 90, 41, 10, 10, BS_AUTORADIOBUTTON, 0},
      {IDC_CALL_SPEED_LABEL, "Static", "视频速度优先", 102, 42, 56, 9, label, 0},
      {IDC_CALL_STATUS, "Static", "", 7, 56, 260, 9, label, 0},
      {IDC_CALL_PROGRESS, "msctls_progress32", "", 7, 68, 260, 8, WS_BORDER, 0},
      {IDOK, "Button", "请求(&Q)", 157, 82, 52, 14, button | BS_DEFPUSHBUTTON, 0},
      {IDCANCEL, "Button", "取消(&C)", 215, 82, 52, 14, button, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

}  // namespace

HINSTANCE DuettoModule() { return plat::ui::ModuleHandle("Duetto"); }

// The icon is registered once however many dialogs are made, also when two threads get here
// together. The constructor calls this for its base class, so it must not rely on any member of
// the dialog.
CMyDlg::Options DuettoDialogOptions() {
  static std::once_flag once;
  std::call_once(once, [] {
    plat::ui::RegisterResourceFile(DuettoModule(), plat::ui::ResourceType::Icon, IDI_DUETTO,
                                   plat::ProgramFolder() + "/res/duetto/icon3017.png");
  });
  CMyDlg::Options options;
  options.iconModule = DuettoModule();
  options.iconId = IDI_DUETTO;
  options.appWindow = true;
  return options;
}

CAVIOCallDlg::CAVIOCallDlg(int incoming, int quality, const IMContact& contact, CWnd* pParent)
    : CMyDlg(IDD_AVIO_CALL, pParent, DuettoDialogOptions()),
      m_bIncoming(incoming),
      m_nQuality(quality),
      m_strNick(contact.nickname),
      m_strUin(std::to_string(contact.number)),
      m_dwUin(contact.number),
      m_nFace(contact.face) {
  RegisterTemplate();
  // Must last as long as the window: OnCtlColorStatic hands out this same brush each time a static
  // control is drawn.
  m_brush.CreateSolidBrush(kBackground);
  OnMessage(WM_CTLCOLORSTATIC, &CAVIOCallDlg::OnCtlColorStatic);
  OnCommand(IDC_CALL_FACE, &CAVIOCallDlg::OnFace);
}

CAVIOCallDlg::~CAVIOCallDlg() {
  // Done here because OnDestroy of this class can no longer be reached once the base destructor
  // runs.
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAVIOCallDlg::Create(CWnd* pParent) { return CMyDlg::Create(IDD_AVIO_CALL, pParent); }

int CAVIOCallDlg::OnCreate() {
  FindTones();
  return CMyDlg::OnCreate();
}

void CAVIOCallDlg::FindTones() {
  // Both OnCreate and OnInitDialog call this; a filled dial path marks that it has already run.
  if (!m_strDialWav.empty()) return;
  std::string root = ".\\";
  IMBase* host = IMBase::GetIMInstance();
  if (host) host->GetConfigString("ROOTDIR", &root);
  // The folder is joined without adding a separator, so ROOTDIR has to end in one. Without a host
  // the tones are looked for under ".\".
  m_strDialWav = root + "sound\\dial.wav";
  m_strRingInWav = root + "sound\\ringin.wav";
  m_strRingOutWav = root + "sound\\ringout.wav";
  m_strBusyWav = root + "sound\\busy.wav";
  int device = -1;
  if (host && host->GetConfigInt("WAVEDEVOUT", &device)) m_nWaveOutDevice = device;
}

BOOL CAVIOCallDlg::OnInitDialog() {
  CMyDlg::OnInitDialog();
  // A dialog made from its template may not have passed through WM_CREATE.
  FindTones();
  // The members must be attached to their controls before the lines below use m_note, m_progress
  // and m_face.
  for (int i = 0; i < 8; ++i) m_labels[i].SubclassDlgItem(kLabelIds[i], this);
  m_face.SubclassDlgItem(IDC_CALL_FACE, this);
  m_note.SubclassDlgItem(IDC_CALL_NOTE, this);
  m_progress.SubclassDlgItem(IDC_CALL_PROGRESS, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  SetItemText(IDC_CALL_UIN, m_strUin);
  SetItemText(IDC_CALL_NICK, m_strNick);
  SetItemText(IDC_CALL_NOTE, m_strNote);
  // Quality 0 checks this button and 1 the other; a different value checks neither. A missing
  // control gives null and is skipped.
  if (auto* quality = dynamic_cast<CButton*>(GetDlgItem(IDC_CALL_QUALITY))) quality->SetCheck(m_nQuality == 0);
  if (auto* speed = dynamic_cast<CButton*>(GetDlgItem(IDC_CALL_SPEED))) speed->SetCheck(m_nQuality == 1);

  if (m_bIncoming) {
    EnableItem(IDC_CALL_QUALITY, false);
    EnableItem(IDC_CALL_SPEED, false);
    Play(m_strRingInWav);
    // Set before SetRange32 below, so that the bar is full at the tick where the limit is reached.
    m_nTickLimit = 20;
    SetItemText(IDOK, "接受");
    SetItemText(IDCANCEL, "拒绝");
    m_note.SetReadOnly(TRUE);
    SetStatus(m_strNick + "向您发出视频语音通话请求，是否接听?");
    SetWindowText("接听视频语音通话");
    StartTimer(TIMER_CALL_RING, TIMER_CALL_RING_MS);
  }
  m_progress.SetRange32(0, m_nTickLimit);
  m_progress.SetPos(0);
  ShowFace(0);
  return TRUE;
}

// ---------------------------------------------------------------- helpers

void CAVIOCallDlg::SetItemText(UINT id, const std::string& text) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->SetWindowText(text.c_str());
}

void CAVIOCallDlg::ShowItem(UINT id, bool show) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CAVIOCallDlg::EnableItem(UINT id, bool enable) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->EnableWindow(enable ? TRUE : FALSE);
}

void CAVIOCallDlg::SetStatus(const std::string& text) { SetItemText(IDC_CALL_STATUS, text); }

void CAVIOCallDlg::Play(const std::string& tone) { CPipe::GetInstance()->PlayFile(tone.c_str(), m_nWaveOutDevice); }

// Timers go through this and StopTimer, so that m_bTimer keeps step with them.
void CAVIOCallDlg::StartTimer(UINT_PTR id, UINT ms) {
  SetTimer(id, ms);
  m_bTimer[id] = true;
}

// May be called for a timer that is not running, so callers stop whatever could be active without
// asking first.
void CAVIOCallDlg::StopTimer(UINT_PTR id) {
  KillTimer(id);
  m_bTimer[id] = false;
}

void CAVIOCallDlg::ShowFace(int state) {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  m_face.SetIcon(host->GetContactFaceIcon(m_dwUin, m_nFace, state));
}

// Both answers call this before posting, so note and quality are up to date when the call window
// handles the message. Anything but a checked speed button counts as quality 0.
void CAVIOCallDlg::ReadControls() {
  CString note;
  m_note.GetWindowText(note);
  m_strNote = std::string(note);
  auto* speed = dynamic_cast<CButton*>(GetDlgItem(IDC_CALL_SPEED));
  m_nQuality = speed && speed->GetCheck() == BST_CHECKED ? 1 : 0;
}

void CAVIOCallDlg::Answer(LPARAM what) {
  // Posted and not sent: the call window reacts after the current handler has returned, so it does
  // not run in the middle of it. wParam tells the role, lParam the choice: 1 to request or accept,
  // 2 to cancel or refuse.
  if (m_pCallWnd) m_pCallWnd->PostMessage(WM_AVIO_CALLANSWER, static_cast<WPARAM>(m_bIncoming), what);
}

// ---------------------------------------------------------------- the person's answers

void CAVIOCallDlg::OnOK() {
  ReadControls();
  // Accepting only silences the timers and reports. Requesting, below, turns the dialog into a
  // waiting view in which IDCANCEL is the one button left.
  if (m_bIncoming) {
    StopTimer(TIMER_CALL_RING);
    StopTimer(TIMER_CALL_FLASH);
    StopTimer(TIMER_CALL_BUSY);
    Answer(1);
    return;
  }
  m_nTickLimit = 25;
  ShowItem(IDOK, false);
  SetItemText(IDCANCEL, "取消");
  // Heard once at the start; from the first ring tick on, OnTimer plays the ring-out tone instead.
  Play(m_strDialWav);
  SetStatus("正在向" + m_strNick + "请求视频语音通话，请稍侯...");
  StartTimer(TIMER_CALL_RING, TIMER_CALL_RING_MS);
  EnableItem(IDOK, false);
  EnableItem(IDC_CALL_NOTE, false);
  StartTimer(TIMER_CALL_FLASH, TIMER_CALL_FLASH_MS);
  Answer(1);
}

void CAVIOCallDlg::OnCancel() {
  // The dialog stays: the call window ends the call and its windows.
  ReadControls();
  Answer(2);
}

void CAVIOCallDlg::OnFace() {
  if (IMBase* host = IMBase::GetIMInstance()) host->ShowContactInfo(m_dwUin);
}

void CAVIOCallDlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case TIMER_CALL_RING:
      Play(m_bIncoming ? m_strRingInWav : m_strRingOutWav);
      ++m_nTicks;
      m_progress.SetPos(m_nTicks);
      // The limit itself still passes: with 20, counted from 0, tick 20 fills the bar and tick 21
      // cancels as if the person had pressed the button.
      if (m_nTicks > m_nTickLimit) OnCancel();
      return;
    case TIMER_CALL_FLASH:
      m_nFlash = !m_nFlash;
      // m_nFlash flips on each tick, so the face alternates between states 2 and 0.
      ShowFace(m_nFlash ? 2 : 0);
      return;
    case TIMER_CALL_BUSY:
      Play(m_strBusyWav);
      return;
    default:
      CMyDlg::OnTimer(nIDEvent);
  }
}

// ---------------------------------------------------------------- what the call window tells

void CAVIOCallDlg::Failed(const char* text) {
  // The ring timer has to end before the busy timer starts, or both tones would take turns and the
  // ring count could still cancel.
  StopTimer(TIMER_CALL_RING);
  StopTimer(TIMER_CALL_FLASH);
  // The text continues the nickname to form one sentence, so callers pass it without a subject.
  SetStatus(m_strNick + text);
  ShowItem(IDOK, false);
  SetItemText(IDCANCEL, "取消");
  StartTimer(TIMER_CALL_BUSY, TIMER_CALL_BUSY_MS);
}

void CAVIOCallDlg::SetCallStatus(const std::string& status, const std::string& note) {
  // Without a window the status is dropped, note included; a status not listed below changes
  // nothing.
  if (!GetSafeHwnd()) return;
  // Gives an open dialog the look OnInitDialog gives an incoming call, including the new range for
  // the bar.
  if (status == "ONCALL") {
    m_nTickLimit = 20;
    m_progress.SetRange32(0, m_nTickLimit);
    SetItemText(IDOK, "接受");
    SetItemText(IDCANCEL, "拒绝");
    m_note.SetReadOnly(TRUE);
    m_strNote = note;
    SetItemText(IDC_CALL_NOTE, note);
    SetStatus(m_strNick + "向您发出视频语音通话请求，是否接听?");
    SetWindowText("接听视频语音通话");
    StartTimer(TIMER_CALL_RING, TIMER_CALL_RING_MS);
  } else if (status == "ONCANCELCALL" || status == "ONACCEPT") {
    StopTimer(TIMER_CALL_RING);
    StopTimer(TIMER_CALL_FLASH);
    // Acceptance and withdrawal by the other side differ in this text alone.
    SetStatus(m_strNick + (status == "ONACCEPT" ? "接受了视频语音通话." : "取消视频语音通话."));
    ShowItem(IDOK, false);
    SetItemText(IDCANCEL, "取消");
  } else if (status == "ONREFUSE") {
    Failed("拒绝了视频语音通话.");
  } else if (status == "ONCALLING") {
    Failed("正在进行呼叫，请稍侯再拨.");
  } else if (status == "ONBUSYING") {
    Failed("正在进行通话，请稍侯再拨.");
  } else if (status == "NOTFRIEND") {
    Failed("尚未把您加为好友.");
  } else if (status == "NOTAUTH") {
    Failed("你没有权限呼叫对方");
  }
}

void CAVIOCallDlg::ShowResult(const std::string& text) {
  if (!GetSafeHwnd()) return;
  SetStatus(text);
  StopTimer(TIMER_CALL_RING);
  StopTimer(TIMER_CALL_FLASH);
  // With all three timers stopped, no later tick plays a tone or cancels.
  StopTimer(TIMER_CALL_BUSY);
  ShowItem(IDC_CALL_PROGRESS, false);
  ShowItem(IDOK, false);
  // Only the caption changes: the button still runs OnCancel and posts answer 2.
  SetItemText(IDCANCEL, "关闭");
}

void CAVIOCallDlg::SetContact(const IMContact& contact) {
  m_dwUin = contact.number;
  m_nFace = contact.face;
  m_strNick = contact.nickname;
  m_strUin = std::to_string(contact.number);
  // The members are updated even without a window, and OnInitDialog shows them later. With a
  // window the new face appears at the next ShowFace.
  if (!GetSafeHwnd()) return;
  SetItemText(IDC_CALL_UIN, m_strUin);
  SetItemText(IDC_CALL_NICK, m_strNick);
}

// ---------------------------------------------------------------- painting and the end

BOOL CAVIOCallDlg::OnEraseBkgnd(CDC* pDC) {
  CMyDlg::OnEraseBkgnd(pDC);
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(&client, kBackground);
  return TRUE;
}

void CAVIOCallDlg::OnPaint() {
  if (IsIconic()) {
    CMyDlg::OnPaint();
    return;
  }
  {
    // The light blue of the erase stays; the frame is the skin's.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBackground);
  }
  // Called after the block above has ended, so the paint DC is released before the frame is drawn.
  OnNcPaint();
}

LRESULT CAVIOCallDlg::OnCtlColorStatic(WPARAM wParam, LPARAM) {
  if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(kBackground);
  }
  // The brush returned fills the control's background, in the same colour as the dialog, so labels
  // blend in. It stays owned by m_brush.
  return reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_brush));
}

void CAVIOCallDlg::OnDestroy() {
  CMyDlg::OnDestroy();
  // A dialog can end in any state of the call, so every timer is stopped here, whichever was
  // running.
  StopTimer(TIMER_CALL_RING);
  StopTimer(TIMER_CALL_FLASH);
  StopTimer(TIMER_CALL_BUSY);
  // The pipe's output thread lets the device go by itself; nothing is
  // waited for here.
  CPipe::GetInstance()->StopPlay();
}
