/*
 * Runs the two button bars that sit inside a room window, a six-button function bar and a compact
 * one. Neither stores its room: handlers that need it look it up through the parent window and
 * give up, or fall back, when there is none. Function-bar buttons call the host, a dialog or
 * another program, and the recording source is chosen through the mixer. The compact bar posts its
 * requests to the room window and keeps its state partly in the button captions. Its floor button
 * is locked after a request until it is enabled again, by the timer at the latest.
 */
#include "plugins/chatroom/RoomAdjust.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/core/GbkText.h"
#include "platform/media/Mixer.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Shell.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/PersonManaDlg.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

const char* const kPlayerPluginClass = "CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00";

namespace {

constexpr const char* kBrand = "Xolva";
// The desktop's volume control: started when it is installed.
constexpr const char* kVolumeControl = "pavucontrol";
constexpr BYTE kModeVideoChat = 2;
constexpr BYTE kModeTenRoom = 3;
const COLORREF kMiniBack = RGB(215, 238, 253);

// These captions are also state: OnSound and OnTimer compare the button text with them, so any
// code that sets a caption must use the same constant, leading spaces included.
constexpr const char* kSoundOff = "    关闭声音";
constexpr const char* kSoundOn = "    打开声音";
constexpr const char* kAskFloor = "   申请发言";
constexpr const char* kLeaveQueue = "   放弃麦序";

// One button of the function bar in both layouts. The row layout uses rowCaption and works out its
// own x; layout 2 uses caption and these pixel positions.
struct BarButton {
  int id;
  const char* rowCaption;
  const char* caption;
  int x, y;
};
// The index ties each entry to m_Buttons, so the order here is the order of that array.
const BarButton kBarButtons[6] = {
    {IDC_ADJUST_FAVORITE, "收  藏", "收藏房间", 10, 4},   {IDC_ADJUST_INVITE, "邀  请", "邀请好友", 10, 31},
    {IDC_ADJUST_MANAGE, "房间管理", "房间管理", 80, 4},   {IDC_ADJUST_PERSONAL, "个人设置", "个人设置", 80, 31},
    {IDC_ADJUST_SOUND, "声音设置", "声音设置", 10, 58},   {IDC_ADJUST_EFFECTS, "视频特效", "视频特效", 80, 58},
};
constexpr int kBarButtonWidth = 65;
constexpr int kBarButtonHeight = 25;

// The program's file on the search path, "" when it is not installed.
std::string ProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string dirs(path);
  size_t start = 0;
  // The <= lets an empty last entry be seen, and start then passes the end. For /bin:/usr/bin the
  // pieces end at 4 and 13, and start becomes 14, past the length of 13.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    const std::string file = dir + "/" + name;
    // Empty and relative entries depend on the current directory, so they are skipped and the
    // result is an absolute path.
    if (!dir.empty() && dir[0] == '/' && ::access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return {};
}

IRoomWindow* RoomBehind(const CWnd* bar) {
  CWnd* parent = bar->GetParent();
  return parent ? RoomWindowFromHandle(parent->GetSafeHwnd()) : nullptr;
}

// The first control of `type` on the line `lineId`; false when it has none.
bool LineControl(HMIXER mixer, DWORD lineId, DWORD type, MIXERCONTROL& control) {
  MIXERLINECONTROLS lc;
  lc.dwLineID = lineId;
  lc.dwControl = type;
  lc.cControls = 1;
  lc.pamxctrl = &control;
  return mixerGetLineControls(mixer, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
}

bool DestinationLine(HMIXER mixer, DWORD componentType, MIXERLINE& line) {
  line = MIXERLINE();
  line.dwComponentType = componentType;
  return mixerGetLineInfo(mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) == MMSYSERR_NOERROR;
}

// The recording source control of the wave-in line: its MUX, else its MIXER.
bool RecordingControl(HMIXER mixer, MIXERCONTROL& control) {
  MIXERLINE line;
  if (!DestinationLine(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, line)) return false;
  // A MUX has one chosen source, a MIXER can have several; OnRecordSource writes them differently.
  return LineControl(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, control) ||
         LineControl(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MIXER, control);
}

// The mute control of the microphone feeding the speakers.
bool SpeakerMicMute(HMIXER mixer, MIXERCONTROL& control) {
  MIXERLINE speakers;
  if (!DestinationLine(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, speakers)) return false;
  for (DWORD s = 0; s < speakers.cConnections; ++s) {
    MIXERLINE source;
    source.dwDestination = speakers.dwDestination;
    source.dwSource = s;
    if (mixerGetLineInfo(mixer, &source, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) continue;
    if (source.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) continue;
    // The first microphone line decides: if it has no mute control the answer is false, and later
    // sources are not tried.
    return LineControl(mixer, source.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, control);
  }
  return false;
}

bool ReadValues(HMIXER mixer, DWORD controlId, DWORD items, std::vector<LONG>& values) {
  // A plain control has 0 items but still one value, so there is always room for one: 0 gives one
  // LONG, 3 gives three.
  values.assign(items ? items : 1, 0);
  MIXERCONTROLDETAILS d;
  d.dwControlID = controlId;
  d.cChannels = 1;
  d.cMultipleItems = items;
  d.paDetails = values.data();
  return mixerGetControlDetails(mixer, &d, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

bool WriteValues(HMIXER mixer, DWORD controlId, DWORD items, std::vector<LONG>& values) {
  MIXERCONTROLDETAILS d;
  d.dwControlID = controlId;
  d.cChannels = 1;
  d.cMultipleItems = items;
  d.paDetails = values.data();
  return mixerSetControlDetails(mixer, &d, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

}  // namespace

// ---------------------------------------------------------------- function bar

void CRoomAdjust::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_ROOM_ADJUST;
  t.cx = 314;
  t.cy = 26;
  t.style = WS_CHILD;
  t.fontFace = "宋体";
  t.pointSize = 9;
  // Each button is 48 wide with a gap of 4, so x runs 2, 54, 106, 158, 210, 262 and the last ends
  // at 310, inside the width of 314.
  int x = 2;
  for (const BarButton& b : kBarButtons) {
    t.items.push_back({b.id, "Button", b.rowCaption, x, 4, 48, 16, BS_PUSHBUTTON, 0});
    x += 52;
  }
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CRoomAdjust::CRoomAdjust() : CDialog(IDD_ROOM_ADJUST) {
  // Create finds the template by its id, so it must be registered before.
  RegisterTemplate();
  OnCommand(IDC_ADJUST_FAVORITE, &CRoomAdjust::OnFavorite);
  OnCommand(IDC_ADJUST_INVITE, &CRoomAdjust::OnInvite);
  OnCommand(IDC_ADJUST_MANAGE, &CRoomAdjust::OnManage);
  OnCommand(IDC_ADJUST_PERSONAL, &CRoomAdjust::OnPersonal);
  OnCommand(IDC_ADJUST_SOUND, &CRoomAdjust::OnSoundSettings);
  OnCommand(IDC_ADJUST_EFFECTS, &CRoomAdjust::OnEffects);
  // Turns a command id into a source index counted from 0. The id is captured by value, as the
  // loop variable changes.
  for (UINT id = ID_RECORD_SOURCE_FIRST; id <= ID_RECORD_SOURCE_LAST; ++id)
    OnCommand(id, [this, id] { OnRecordSource(static_cast<int>(id - ID_RECORD_SOURCE_FIRST)); });
}

CRoomAdjust::~CRoomAdjust() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CRoomAdjust::Create(CWnd* pRoomWnd) { return CDialog::Create(IDD_ROOM_ADJUST, pRoomWnd); }

IRoomWindow* CRoomAdjust::Room() const { return RoomBehind(this); }

BOOL CRoomAdjust::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int i = 0; i < 6; ++i) m_Buttons[i].SubclassDlgItem(kBarButtons[i].id, this);
  ReadRecordingLine();
  return TRUE;
}

void CRoomAdjust::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // Other layouts keep the row from the template. Layout 2 is a grid of two columns and three
  // rows: x 10 and 80 leave a gap of 5 beside a width of 65, and y steps of 27 leave 2 below a
  // height of 25.
  if (m_nLayout != 2) return;
  for (int i = 0; i < 6; ++i) {
    if (!m_Buttons[i].GetSafeHwnd()) continue;
    m_Buttons[i].SetWindowText(kBarButtons[i].caption);
    m_Buttons[i].MoveWindow(kBarButtons[i].x, kBarButtons[i].y, kBarButtonWidth, kBarButtonHeight);
  }
}

BOOL CRoomAdjust::OnEraseBkgnd(CDC*) { return TRUE; }

// The paint DC is created for its effect alone: it validates the damaged area, without which paint
// messages would keep coming.
void CRoomAdjust::OnPaint() { CPaintDC dc(this); }

void CRoomAdjust::OnFavorite() {
  IRoomWindow* room = Room();
  if (!room || room->GetRoomType() != ROOM_TYPE_LARGE) return;
  if (IMBase* host = IMBase::GetIMInstance()) host->AddFavoriteRoom(room->GetRoomId(), 2, room->GetRoomName());
}

void CRoomAdjust::OnInvite() {
  IRoomWindow* room = Room();
  if (!room) return;
  CInviteDlg dlg(GetParent());
  if (dlg.DoModal() != IDOK) return;
  InviteContactsToRoom(dlg.GetUins(), room->GetRoomType(), room->GetRoomId());
}

void CRoomAdjust::OnManage() {
  IRoomWindow* room = Room();
  IMBase* host = IMBase::GetIMInstance();
  if (!room || !host || room->GetRoomType() != ROOM_TYPE_LARGE) return;
  IMContact me;
  host->GetMyInfo(&me);
  const CString webHost = host->GetServiceHost("www");
  const CString sessionKey = host->GetSessionKey();
  const char* userType = (room->GetMyMemberFlags() & 8) ? "analyst" : "admin";
  // The page signs in with the session key: the address goes to the browser
  // only, never to a log or the screen.
  CString url;
  url.Format("http://%s/stockadmin/login.asp?Action=mqlogin&UserType=%s&myuin=%d&myskey=%s&fid=%lu",
             static_cast<const char*>(webHost), userType, static_cast<int>(me.number),
             static_cast<const char*>(sessionKey), static_cast<unsigned long>(room->GetRoomWebId()));
  ShellExecute(GetSafeHwnd(), "open", url, nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void CRoomAdjust::OnPersonal() {
  CPersonManaDlg dlg(GetParent());
  dlg.DoModal();
}

void CRoomAdjust::OnSoundSettings() {
  // The shell takes a file, not a name to search for.
  std::string program;
  // Without the program, or when its path cannot be converted to GBK, the click does nothing.
  if (!plat::Utf8ToGbk(ProgramOnPath(kVolumeControl), program) || program.empty()) return;
  ShellExecute(GetSafeHwnd(), "open", program.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CRoomAdjust::OnEffects() {
  IRoomWindow* room = Room();
  IMBase* host = IMBase::GetIMInstance();
  if (!room || !host) return;
  if (HostAddin* player = host->FindPluginByClass(kPlayerPluginClass))
    player->InvokeFromFidPlugin(GetSafeHwnd(), room->GetRoomId());
}

void CRoomAdjust::ReadRecordingLine() {
  // Zero first, so that after an early return OnRecordSource refuses every index.
  m_nSourceItems = 0;
  HMIXER mixer = nullptr;
  if (mixerGetNumDevs() == 0 || mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return;
  MIXERCONTROL control;
  if (RecordingControl(mixer, control)) {
    m_dwSourceControl = control.dwControlID;
    m_dwSourceControlType = control.dwControlType;
    m_nSourceItems = control.cMultipleItems;
    std::vector<LONG> values;
    // With several sources set, the highest index wins; 0, 1, 0 gives 1.
    if (ReadValues(mixer, control.dwControlID, control.cMultipleItems, values))
      for (size_t i = 0; i < values.size(); ++i)
        if (values[i]) m_nChosenSource = static_cast<int>(i);
  }
  MIXERCONTROL mute;
  if (SpeakerMicMute(mixer, mute)) m_dwMicMuteControl = mute.dwControlID;
  mixerClose(mixer);
}

void CRoomAdjust::OnRecordSource(int index) {
  if (index < 0 || static_cast<DWORD>(index) >= m_nSourceItems) return;
  HMIXER mixer = nullptr;
  if (mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return;
  // Recording from the microphone must not play it through the speakers too.
  MIXERCONTROL mute;
  if (SpeakerMicMute(mixer, mute)) {
    m_dwMicMuteControl = mute.dwControlID;
    std::vector<LONG> muted;
    if (ReadValues(mixer, mute.dwControlID, 0, muted)) {
      // Any other source lifts the mute again, and the control is written only when its state
      // differs.
      const bool wantMuted = index == kMicrophoneItem;
      if ((muted[0] != 0) != wantMuted) {
        muted[0] = wantMuted ? 1 : 0;
        WriteValues(mixer, mute.dwControlID, 0, muted);
      }
    }
  }
  MIXERCONTROL control;
  // The control is looked up again, so the index is checked against its present count before it is
  // used on values.
  if (RecordingControl(mixer, control) && static_cast<DWORD>(index) < control.cMultipleItems) {
    m_dwSourceControl = control.dwControlID;
    m_dwSourceControlType = control.dwControlType;
    m_nSourceItems = control.cMultipleItems;
    m_nChosenSource = index;
    std::vector<LONG> values;
    if (ReadValues(mixer, control.dwControlID, control.cMultipleItems, values) && values[index] == 0) {
      // A MUX allows one source, so the old one is cleared first: choosing 2 turns 1, 0, 0 into 0,
      // 0, 1. A MIXER keeps its other sources, giving 1, 0, 1.
      if (control.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX) std::fill(values.begin(), values.end(), 0);
      values[static_cast<size_t>(index)] = 1;
      WriteValues(mixer, control.dwControlID, control.cMultipleItems, values);
    }
  }
  mixerClose(mixer);
}

// ---------------------------------------------------------------- compact bar

void CRoomMiniAdjust::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_ROOM_MINI_ADJUST;
  t.cx = 141;
  t.cy = 35;
  t.style = WS_CHILD;
  t.fontFace = "宋体";
  t.pointSize = 9;
  // The compact bar starts with the sound on, so its first caption offers to switch it off.
  t.items = {{IDC_MINI_SOUND, "Button", kSoundOff, 1, 4, 66, 20, BS_PUSHBUTTON, 0},
             {IDC_MINI_FLOOR, "Button", kAskFloor, 72, 4, 66, 20, BS_PUSHBUTTON, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CRoomMiniAdjust::CRoomMiniAdjust() : CDialog(IDD_ROOM_MINI_ADJUST) {
  RegisterTemplate();
  OnCommand(IDC_MINI_SOUND, &CRoomMiniAdjust::OnSound);
  OnCommand(IDC_MINI_FLOOR, &CRoomMiniAdjust::OnFloor);
}

CRoomMiniAdjust::~CRoomMiniAdjust() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CRoomMiniAdjust::Create(CWnd* pRoomWnd) { return CDialog::Create(IDD_ROOM_MINI_ADJUST, pRoomWnd); }

IRoomWindow* CRoomMiniAdjust::Room() const { return RoomBehind(this); }

bool CRoomMiniAdjust::LargeRoom() const {
  IRoomWindow* room = Room();
  return room && room->GetRoomType() == ROOM_TYPE_LARGE;
}

namespace {

CIMImage& MiniImage(bool large, int small, int big) {
  return CIMImageLink::m_UBBResource.m_Image[large ? big : small];
}

void LoadIfPresent(CNormalBitmapButtonEx& button, CIMImage& image) {
  // A missing picture leaves the old one; the captions still carry the state.
  if (image.GetWidth() > 0) button.LoadButtonBitmap(&image, true);
}

}  // namespace

BOOL CRoomMiniAdjust::OnInitDialog() {
  CDialog::OnInitDialog();
  m_btSound.SubclassDlgItem(IDC_MINI_SOUND, this);
  m_btFloor.SubclassDlgItem(IDC_MINI_FLOOR, this);
  const bool large = LargeRoom();
  LoadIfPresent(m_btSound,
                MiniImage(large, CAFCUBBResource::IMG_ROOMMINI_AUDIOSTOP, CAFCUBBResource::IMG_ROOMMINI_AUDIOSTOP1));
  LoadIfPresent(m_btFloor, MiniImage(large, CAFCUBBResource::IMG_ROOMMINI_MEET, CAFCUBBResource::IMG_ROOMMINI_MEET1));
  m_btSound.SetWindowText(kSoundOff);
  m_btFloor.SetWindowText(kAskFloor);
  return TRUE;
}

void CRoomMiniAdjust::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (m_nLayout != 2 || !m_btSound.GetSafeHwnd()) return;
  m_btSound.MoveWindow(1, 4, 70, 25);
  m_btFloor.MoveWindow(76, 4, 70, 25);
}

BOOL CRoomMiniAdjust::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  if (pDC) pDC->FillSolidRect(&rc, kMiniBack);
  return TRUE;
}

void CRoomMiniAdjust::OnPaint() {
  CPaintDC dc(this);
  OnEraseBkgnd(&dc);
}

void CRoomMiniAdjust::OnSound() {
  CWnd* room = GetParent();
  CString caption;
  m_btSound.GetWindowText(caption);
  const bool large = LargeRoom();
  // The caption names what the next click does: 关闭声音 means the sound is on, so this click posts 0
  // and offers 打开声音; the next one posts 1.
  if (caption == kSoundOff) {
    if (room) room->PostMessage(WM_ROOM_SOUND, 0, 0);
    LoadIfPresent(m_btSound,
                  MiniImage(large, CAFCUBBResource::IMG_ROOMMINI_AUDIOPLAY, CAFCUBBResource::IMG_ROOMMINI_AUDIOPLAY1));
    m_btSound.SetWindowText(kSoundOn);
  } else {
    if (room) room->PostMessage(WM_ROOM_SOUND, 1, 0);
    LoadIfPresent(m_btSound,
                  MiniImage(large, CAFCUBBResource::IMG_ROOMMINI_AUDIOSTOP, CAFCUBBResource::IMG_ROOMMINI_AUDIOSTOP1));
    m_btSound.SetWindowText(kSoundOff);
  }
  m_btSound.Invalidate();
}

void CRoomMiniAdjust::OnFloor() {
  IRoomWindow* room = Room();
  // State 0 asks for the floor, 1 and 2 give it up. Only asking is checked against a running video
  // chat, a ten-person room or a pending request; giving up is not held back.
  if (m_nFloorState == 0) {
    const BYTE mode = g_pPlugin ? g_pPlugin->GetPluginsMode() : 0;
    CString text;
    if (mode == kModeVideoChat) {
      text.Format("已经有%s正在视聊中，请退出当前视聊!", kBrand);
    } else if (mode == kModeTenRoom) {
      text = "已经在十人房间中，请退出当前十人房间!";
    } else if (g_pPlugin && g_pPlugin->m_VideoRequestRoom != 0) {
      text.Format("已经有%s正在申请视聊,请稍候...", kBrand);
    }
    if (!text.IsEmpty()) {
      MessageBox(text, "注意", MB_OK);
      return;
    }
  }
  SetTimer(TIMER_FLOOR_ANSWER, kFloorAnswerMs);
  CWnd* roomWnd = GetParent();
  if (m_nFloorState == 0) {
    // Held in the one plug-in object, so while it is not 0 OnFloor refuses a new request from
    // another room's bar too.
    if (g_pPlugin && room) g_pPlugin->m_VideoRequestRoom = room->GetRoomId();
    if (roomWnd) roomWnd->PostMessage(WM_ROOM_SPEAKREQUEST, 1, 2);
  } else if (m_nFloorState == 1 || m_nFloorState == 2) {
    if (roomWnd) roomWnd->PostMessage(WM_ROOM_SPEAKREQUEST, 0, 0);
  }
  // Locked so that a second click cannot add another request; OnTimer unlocks it.
  m_btFloor.EnableWindow(FALSE);
}

// Runs when the waiting time is over: picks a line from the member flags and the caption, writes
// it to the room's text pane and unlocks the button.
void CRoomMiniAdjust::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_FLOOR_ANSWER) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  IRoomWindow* room = Room();
  const WORD flags = room ? room->GetMyMemberFlags() : 0;
  CString caption;
  m_btFloor.GetWindowText(caption);
  const char* line = "退出发言失败";
  // True for 4 and for every value from 8 up; 0 to 3 and 5 to 7 go to the other branch, as does a
  // missing room.
  if (flags == 4 || flags == 8 || flags == 16 || flags > 8) {
    if (caption == kAskFloor) line = "申请公屏失败";
  } else {
    // Freed only when this room holds it, so that another room's pending request stays.
    if (g_pPlugin && room && g_pPlugin->m_VideoRequestRoom == room->GetRoomId()) g_pPlugin->m_VideoRequestRoom = 0;
    if (caption == kAskFloor) {
      line = "申请麦序延时";
    } else if (caption == kLeaveQueue) {
      line = "放弃麦序延时";
    }
  }
  AddRoomSystemLine(line);
  // Timers repeat, so without this the line would be added again after each interval.
  KillTimer(TIMER_FLOOR_ANSWER);
  m_btFloor.EnableWindow(TRUE);
}

void CRoomMiniAdjust::AddRoomSystemLine(const CString& text) {
  IRoomWindow* room = Room();
  // Without a room or a text pane the line is dropped.
  if (CTextChatDlg* pane = room ? room->GetTextChatPane() : nullptr) pane->AddSystemLine(text, TRUE);
}

}  // namespace IMPTPChat
