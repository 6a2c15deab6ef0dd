/*
 * Shows a modeless countdown window while a room log-on is under way. An opener set by
 * InstallRoomEntryOpeners makes the dialog with new; the derived constructor registers the
 * template and creates the window, and OnInitDialog starts the timer that drives the bar.
 * Time-out, Escape, a WM_CLOSE from outside and onUserGone all lead to DestroyWindow, after which
 * PostNcDestroy deletes the object, so nothing may touch it afterwards. Time-out and Escape also
 * tell the main window to give the room up; the other two leave the room alone.
 */
#include "client/dialogs/EnterRoomDlg.h"

#include "client/chatui/MsgDlg.h"
#include "client/core/UpdateCheck.h"
#include "client/dialogs/RoomPassDlg.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "include/hostadd/IMBase.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"

namespace {

// Counted in the constructor and destructor, so a dialog whose window failed to come up counts
// until the opener deletes it.
int g_live = 0;

const char kBusy[] = "此房间繁忙,请稍候重试...";

// Both templates: no caption, a line of text over the bar, and a Cancel
// button that stays hidden (Escape still reaches it).
DlgTemplate ProgressTemplate(UINT id, UINT textId, UINT progressId) {
  DlgTemplate t;
  t.id = id;
  t.cx = 186;
  t.cy = 44;
  t.style = WS_POPUP | WS_BORDER | DS_MODALFRAME;
  t.items = {
      {static_cast<int>(textId), "Static", "", 10, 8, 166, 12, SS_LEFT},
      {static_cast<int>(progressId), "msctls_progress32", "", 10, 24, 166, 12, WS_BORDER},
      {IDCANCEL, "Button", "取消", 130, 40, 46, 14, BS_PUSHBUTTON, 0, true},
  };
  return t;
}

}  // namespace

// ---------------------------------------------------------------- shared half

int CEnterRoomProgressDlg::LiveCount() { return g_live; }

// Makes no window: OnInitDialog calls Text(), which is pure virtual at this level, so Create has
// to wait for the derived constructor's body.
CEnterRoomProgressDlg::CEnterRoomProgressDlg(UINT templateId, UINT textId, UINT progressId, DWORD type,
                                             DWORD roomId, IMBase* main)
    : CIMFaceGo(templateId, nullptr),
      NuqWindow(type, roomId),
      m_roomId(roomId),
      m_main(main),
      m_textId(textId),
      m_progressId(progressId) {
  ++g_live;
}

CEnterRoomProgressDlg::~CEnterRoomProgressDlg() { --g_live; }

BOOL CEnterRoomProgressDlg::OnInitDialog() {
  CIMFaceGo::OnInitDialog();
  m_text.SubclassDlgItem(m_textId, this);
  m_progress.SubclassDlgItem(m_progressId, this);
  m_progress.SetRange32(0, kRangeEnd);
  m_progress.SetPos(0);
  SetTimer(kTimer, kStep * 1000, nullptr);
  m_text.SetWindowText(Text());
  CenterWindow();
  if (CWnd* top = GetTopLevelParent()) top->SetForegroundWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

// Ticks 1 to 29 move the bar and return; the thirtieth brings m_position to 30 and runs the
// time-out.
void CEnterRoomProgressDlg::OnTimer(UINT_PTR) {
  // Only timer 1 runs here; every tick counts.
  m_position += kStep;
  m_progress.SetPos(m_position);
  if (m_position < kRangeEnd) return;
  // Stopped first, so that the timer does not set off the time-out again while the posted WM_CLOSE
  // is still waiting.
  KillTimer(kTimer);
  if (m_main) m_main->CloseRoom(m_roomId);
  new CMsgDlg(GetBrandCaption(), kBusy, MB_OK, nullptr, nullptr);
  // Goes to OnClose and not to OnCancel, whose GiveUp would hand the room back a second time.
  PostMessage(WM_CLOSE, 0, 0);
}

// The room is given up first: DestroyWindow ends in PostNcDestroy, so this object and its m_main
// are gone when it returns.
void CEnterRoomProgressDlg::OnCancel() {
  GiveUp();
  DestroyWindow();
}

void CEnterRoomProgressDlg::OnClose() {
  // Closed from outside (the log-on ended) or by the time-out: the room is
  // the main window's business then, not the dialog's.
  DestroyWindow();
}

void CEnterRoomProgressDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  DrawBackFace(&dc, client.left, client.top, client.Width(), client.Height(), TRUE);
}

void CEnterRoomProgressDlg::PostNcDestroy() {
  CIMFaceGo::PostNcDestroy();
  delete this;
}

// ---------------------------------------------------------------- big room

void CEnterBigRoomDlg::RegisterTemplate() {
  plat::ui::RegisterDialogTemplate(nullptr,
                                   ProgressTemplate(IDD_ENTER_BIG_ROOM, IDC_ENTER_BIG_TEXT, IDC_ENTER_BIG_PROGRESS));
}

CEnterBigRoomDlg::CEnterBigRoomDlg(DWORD roomId, int kind, IMBase* main)
    : CEnterRoomProgressDlg(IDD_ENTER_BIG_ROOM, IDC_ENTER_BIG_TEXT, IDC_ENTER_BIG_PROGRESS, NW_ENTER_BIG_ROOM, roomId,
                            main),
      m_kind(kind) {
  // m_kind is set by now, which matters because creating the window runs OnInitDialog, and that
  // reads it through Text().
  RegisterTemplate();
  Create(IDD_ENTER_BIG_ROOM, nullptr);
}

CString CEnterBigRoomDlg::Text() const {
  CString text;
  text.Format(m_kind == kBigRoom ? "正在登陆大房间(%d)....." : "正在登陆10人房间(%d).....", static_cast<int>(m_roomId));
  return text;
}

// Escape asks for ExitRoom here, while the shared time-out asks for CloseRoom.
void CEnterBigRoomDlg::GiveUp() {
  if (m_main) m_main->ExitRoom(m_roomId);
}

// ---------------------------------------------------------------- ten-person room

void CEnterMiniRoomDlg::RegisterTemplate() {
  plat::ui::RegisterDialogTemplate(
      nullptr, ProgressTemplate(IDD_ENTER_MINI_ROOM, IDC_ENTER_MINI_TEXT, IDC_ENTER_MINI_PROGRESS));
}

CEnterMiniRoomDlg::CEnterMiniRoomDlg(DWORD roomId, IMBase* main)
    : CEnterRoomProgressDlg(IDD_ENTER_MINI_ROOM, IDC_ENTER_MINI_TEXT, IDC_ENTER_MINI_PROGRESS, NW_ENTER_MINI_ROOM,
                            roomId, main) {
  RegisterTemplate();
  Create(IDD_ENTER_MINI_ROOM, nullptr);
}

CString CEnterMiniRoomDlg::Text() const {
  CString text;
  text.Format("正在进入十人视频房间(%d).....", static_cast<int>(m_roomId));
  return text;
}

void CEnterMiniRoomDlg::GiveUp() {
  if (m_main) m_main->CloseRoom(m_roomId);
}

// ---------------------------------------------------------------- openers

void InstallRoomEntryOpeners(MainRoomOpeners& openers) {
  // A parent that is null or no IMBase gives a null host; the dialog then still counts down but
  // tells nobody about the room.
  openers.enterBigRoom = [](DWORD roomId, int roomType, CWnd* parent) {
    auto* dlg = new CEnterBigRoomDlg(roomId, roomType, dynamic_cast<IMBase*>(parent));
    // Without a window nothing would ever delete it.
    if (!dlg->GetSafeHwnd()) delete dlg;
  };
  openers.enterMiniRoom = [](DWORD roomId, CWnd* parent) {
    auto* dlg = new CEnterMiniRoomDlg(roomId, dynamic_cast<IMBase*>(parent));
    if (!dlg->GetSafeHwnd()) delete dlg;
  };
  openers.closeEntryDialog = [](NuqWindow* window) {
    // Posted: the caller may be inside the dialog's own call to the main
    // window, and the dialog must not go while its handler still runs.
    if (auto* dlg = dynamic_cast<CEnterRoomProgressDlg*>(window)) dlg->PostMessage(WM_CLOSE, 0, 0);
  };
  // The password is written after IDOK alone; on another result the caller's string keeps its
  // value.
  openers.roomPassword = [](int roomType, CWnd* parent, std::string* password) -> INT_PTR {
    CRoomPassDlg dlg(roomType, parent);
    const INT_PTR result = dlg.DoModal();
    if (result == IDOK && password) *password = dlg.m_strPassword.str();
    return result;
  };
}

void CEnterRoomProgressDlg::onUserGone() {
  if (GetSafeHwnd()) DestroyWindow();
}
