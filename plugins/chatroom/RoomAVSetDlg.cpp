/*
 * Shows a floating panel with sound and video switches and two volume sliders. A click on a switch
 * is compared with the stored state and, if it differs, sent to the room window at once. The
 * sliders work in both directions: releasing one writes to the mixer lines, and a mixer
 * notification moves it through the opposite conversion. InitVolumeSliders must run before the
 * sliders have lines to act on, while SetAVState may be called with or without a window.
 */
#include "plugins/chatroom/RoomAVSetDlg.h"

#include <algorithm>
#include <cstdint>

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SliderNotify.h"
#include "plugins/chatroom/SlotWindows.h"

namespace IMPTPChat {

namespace {

constexpr COLORREF kBackColour = RGB(232, 246, 255);
constexpr COLORREF kCaptionColour = RGB(32, 31, 255);
constexpr DWORD kSliderStyle = TBS_HORZ | TBS_NOTICKS | WS_TABSTOP;
constexpr DWORD kRadioStyle = BS_AUTORADIOBUTTON | BS_OWNERDRAW;

const DlgTemplate& RoomAVSetTemplate() {
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_ROOM_AVSET;
    d.caption = "";
    d.cx = 140;
    d.cy = 74;
    d.style = WS_POPUP | WS_CLIPCHILDREN;
    // WS_GROUP on each 打开 button starts a new radio group, so the sound pair and the video pair
    // exclude only their own partner; on the speaker it ends the video pair.
    d.items = {
        {IDC_AVSET_SOUND_LABEL, "Static", "声音", 8, 16, 22, 10, 0, 0},
        {IDC_AVSET_SOUND_ON, "Button", "打开", 36, 15, 34, 11, kRadioStyle | WS_GROUP | WS_TABSTOP, 0},
        {IDC_AVSET_SOUND_OFF, "Button", "关闭", 76, 15, 34, 11, kRadioStyle, 0},
        {IDC_AVSET_VIDEO_LABEL, "Static", "视频", 8, 32, 22, 10, 0, 0},
        {IDC_AVSET_VIDEO_ON, "Button", "打开", 36, 31, 34, 11, kRadioStyle | WS_GROUP | WS_TABSTOP, 0},
        {IDC_AVSET_VIDEO_OFF, "Button", "关闭", 76, 31, 34, 11, kRadioStyle, 0},
        {IDC_AVSET_SPEAKER, "Button", "", 6, 50, 16, 16, BS_OWNERDRAW | WS_GROUP, 0},
        {IDC_AVSET_OUTPUT, "msctls_trackbar32", "", 23, 52, 44, 12, kSliderStyle, 0},
        {IDC_AVSET_MIC, "Button", "", 71, 50, 16, 16, BS_OWNERDRAW, 0},
        {IDC_AVSET_INPUT, "msctls_trackbar32", "", 88, 52, 44, 12, kSliderStyle, 0},
    };
    return d;
  }();
  return t;
}

CIMImage& Ubb(int index) { return CIMImageLink::m_UBBResource.m_Image[index]; }

void SetSliderFrom(CSliderCtrl& slider, IVolume& volume) {
  slider.SetRange(0, 100);
  slider.SetPageSize(10);
  slider.SetPos(VolumeToSliderPos(volume.GetCurrentVolume(), volume.GetMinimalVolume(), volume.GetMaximalVolume()));
}

}  // namespace

// Works in 64 bits, as a volume above 21474836 times 100 would overflow an int. On a line of 0 to
// 65535, 32768 gives 3276800 / 65535, cut to 50.
int VolumeToSliderPos(int current, int minimum, int maximum) {
  int64_t range = static_cast<int64_t>(maximum) - minimum;
  if (range == 0) range = 1;
  // With a range of 100 a volume of 0 gives position 1; with 65535 the division still yields 0.
  const int64_t value = current == 0 ? 1 : current;
  return static_cast<int>(std::clamp<int64_t>(value * 100 / range, 0, 100));
}

// Position 50 on a line of 0 to 65535 gives 3276750 / 100, cut to 32767. Positions above 100 count
// as 100.
DWORD SliderPosToVolume(int pos, int minimum, int maximum) {
  const int64_t range = static_cast<int64_t>(maximum) - minimum;
  if (range <= 0 || pos <= 0) return 0;
  return static_cast<DWORD>(static_cast<int64_t>(std::min(pos, 100)) * range / 100);
}

void SetVolumePercent(IVolume& volume, int pos) {
  // Without a mixer every getter answers -1: nothing is set then.
  if (!volume.IsAvailable()) return;
  volume.SetCurrentVolume(SliderPosToVolume(pos, volume.GetMinimalVolume(), volume.GetMaximalVolume()));
}

CRoomAVSetDlg::CRoomAVSetDlg(CWnd* roomWnd)
    : CDialog(IDD_ROOM_AVSET), m_hRoomWnd(roomWnd ? roomWnd->GetSafeHwnd() : nullptr) {
  // Both buttons of a pair share a handler, which reads the state from the 打开 button, so it need
  // not know which one was clicked. All handlers are in place before the window is made.
  for (int id : {IDC_AVSET_SOUND_ON, IDC_AVSET_SOUND_OFF})
    OnCommand(static_cast<UINT>(id), [this] { OnSoundRadio(); });
  for (int id : {IDC_AVSET_VIDEO_ON, IDC_AVSET_VIDEO_OFF})
    OnCommand(static_cast<UINT>(id), [this] { OnVideoRadio(); });
  OnCommand(IDC_AVSET_HIDE, [this] { OnCancel(); });
  OnNotify(IDC_AVSET_OUTPUT, NM_RELEASEDCAPTURE, &CRoomAVSetDlg::OnOutputReleased);
  OnNotify(IDC_AVSET_INPUT, NM_RELEASEDCAPTURE, &CRoomAVSetDlg::OnInputReleased);
  // Above the desktop, not inside the room window, so that it floats over it.
  CreateIndirect(RoomAVSetTemplate(), nullptr);
}

// Destroys the window while the derived part is alive; in the base destructor, messages would no
// longer reach this class's overrides.
CRoomAVSetDlg::~CRoomAVSetDlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

int CRoomAVSetDlg::OnCreate() {
  const int r = CDialog::OnCreate();
  if (r == -1) return r;
  m_btHide.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 90, 28), this, IDC_AVSET_HIDE);
  return r;
}

BOOL CRoomAVSetDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_OutputSlider.SubclassDlgItem(IDC_AVSET_OUTPUT, this);
  m_InputSlider.SubclassDlgItem(IDC_AVSET_INPUT, this);
  m_rdSoundOn.SubclassDlgItem(IDC_AVSET_SOUND_ON, this);
  m_rdSoundOff.SubclassDlgItem(IDC_AVSET_SOUND_OFF, this);
  m_rdVideoOn.SubclassDlgItem(IDC_AVSET_VIDEO_ON, this);
  m_rdVideoOff.SubclassDlgItem(IDC_AVSET_VIDEO_OFF, this);
  m_stSound.SubclassDlgItem(IDC_AVSET_SOUND_LABEL, this);
  m_stVideo.SubclassDlgItem(IDC_AVSET_VIDEO_LABEL, this);
  m_stSound.SetTextColor(kCaptionColour);
  m_stVideo.SetTextColor(kCaptionColour);

  const COLORREF trans = CIMImageLink::m_ButtonResource.m_crTrans;
  if (!m_btHide.GetSafeHwnd())
    m_btHide.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 90, 28), this, IDC_AVSET_HIDE);
  m_btHide.LoadButtonBitmap(&Ubb(CAFCUBBResource::IMG_BUTTON_MIN), true);
  PlaceHideButton();
  m_btSpeaker.SubclassDlgItem(IDC_AVSET_SPEAKER, this);
  m_btSpeaker.LoadButtonBitmap(&Ubb(CAFCUBBResource::IMG_ROOM_BT_SPEAK0), false);
  m_btSpeaker.SetTranColor(trans);
  m_btMic.SubclassDlgItem(IDC_AVSET_MIC, this);
  m_btMic.LoadButtonBitmap(&Ubb(CAFCUBBResource::IMG_ROOM_BT_MIC0), false);
  m_btMic.SetTranColor(trans);

  // A tool window: no task-bar button of its own.
  ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
  // A borderless pop-up: its client area is the whole window.
  CRect made;
  GetClientRect(&made);
  m_nFullHeight = made.Height();
  SetAVState(true, true, 0);
  return TRUE;
}

void CRoomAVSetDlg::PlaceHideButton() {
  if (!m_btHide.GetSafeHwnd()) return;
  CIMImage& picture = Ubb(CAFCUBBResource::IMG_BUTTON_MIN);
  CIMImageHelper lock(&picture);
  // The picture is treated as a strip of five equal parts, and the button is one part wide. A
  // 90-pixel strip gives a width of 18, and in a 200-pixel client area x is 200 - 18 - 5 = 177.
  const int width = picture.GetWidth() / 5;
  CRect client;
  GetClientRect(&client);
  m_btHide.MoveWindow(client.Width() - width - 5, 3, width, picture.GetHeight());
}

void CRoomAVSetDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  PlaceHideButton();
}

void CRoomAVSetDlg::InitVolumeSliders() {
  m_MasterVolume.Init(0);
  m_WaveVolume.Init(0);
  m_InputVolume.Init(0);
  // The callbacks are static, so the object travels as an integer and is cast back there. It must
  // stay alive as long as a callback can come.
  m_WaveVolume.RegisterNotificationSink(&CRoomAVSetDlg::OnWaveChanged, reinterpret_cast<DWORD_PTR>(this));
  m_InputVolume.RegisterNotificationSink(&CRoomAVSetDlg::OnInputChanged, reinterpret_cast<DWORD_PTR>(this));
  // The output slider follows the wave line alone, although releasing it sets the master line as
  // well.
  SetSliderFrom(m_OutputSlider, m_WaveVolume);
  SetSliderFrom(m_InputSlider, m_InputVolume);
}

void CRoomAVSetDlg::SetAVState(bool soundOn, bool videoOn, DWORD userNumber) {
  // The fields change before the buttons, so a click handler running in between finds no
  // difference and sends nothing back to the room.
  m_bSoundOn = soundOn ? TRUE : FALSE;
  m_bVideoOn = videoOn ? TRUE : FALSE;
  m_dwUserNumber = userNumber;
  if (!GetSafeHwnd()) return;
  // SetCheck repaints a radio only when its state changes.
  m_rdSoundOn.SetCheck(soundOn ? 1 : 0);
  m_rdSoundOff.SetCheck(soundOn ? 0 : 1);
  m_rdVideoOn.SetCheck(videoOn ? 1 : 0);
  m_rdVideoOff.SetCheck(videoOn ? 0 : 1);
}

void CRoomAVSetDlg::ShowDeviceControls(bool show) {
  for (int id : {IDC_AVSET_SPEAKER, IDC_AVSET_OUTPUT, IDC_AVSET_MIC, IDC_AVSET_INPUT})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CRoomAVSetDlg::OnSoundRadio() {
  const BOOL on = m_rdSoundOn.GetCheck() == 1 ? TRUE : FALSE;
  if (on == m_bSoundOn) return;
  m_bSoundOn = on;
  SendSwitch(AVSWITCH_SOUND, on ? 1 : 0);
}

void CRoomAVSetDlg::OnVideoRadio() {
  const BOOL on = m_rdVideoOn.GetCheck() == 1 ? TRUE : FALSE;
  if (on == m_bVideoOn) return;
  // Stored before sending, because the room handles the message inside the call and may read
  // GetVideoOn there.
  m_bVideoOn = on;
  SendSwitch(AVSWITCH_VIDEO, on ? 1 : 0);
}

void CRoomAVSetDlg::SendSwitch(BYTE kind, BYTE on) {
  // A local is enough because SendMessage returns only after the room has handled it; a posted
  // message would carry a dead pointer.
  AVSwitchParam param;
  param.uin = m_dwUserNumber;
  param.kind = kind;
  param.on = on;
  ::SendMessage(m_hRoomWnd, WM_ROOM_AVSETTING, 0, reinterpret_cast<LPARAM>(&param));
}

void CRoomAVSetDlg::OnOutputReleased(NMHDR*, LRESULT* result) {
  // A slider pulled to its low end counts as 1, so on a line of 0 to 65535 the volume becomes 655,
  // not 0.
  const int pos = std::max(1, m_OutputSlider.GetPos());
  SetVolumePercent(m_MasterVolume, pos);
  SetVolumePercent(m_WaveVolume, pos);
  if (result) *result = 0;
}

void CRoomAVSetDlg::OnInputReleased(NMHDR*, LRESULT* result) {
  const int pos = std::max(1, m_InputSlider.GetPos());
  SetVolumePercent(m_InputVolume, pos);
  if (result) *result = 0;
}

void CRoomAVSetDlg::OnWaveChanged(DWORD volume, DWORD_PTR self) {
  auto* dlg = reinterpret_cast<CRoomAVSetDlg*>(self);
  if (!dlg || !dlg->GetSafeHwnd()) return;
  // Moves the slider only; the mixer is written on release alone, so a notification cannot start a
  // loop.
  dlg->m_OutputSlider.SetPos(VolumeToSliderPos(static_cast<int>(volume), dlg->m_WaveVolume.GetMinimalVolume(),
                                               dlg->m_WaveVolume.GetMaximalVolume()));
}

void CRoomAVSetDlg::OnInputChanged(DWORD volume, DWORD_PTR self) {
  auto* dlg = reinterpret_cast<CRoomAVSetDlg*>(self);
  if (!dlg || !dlg->GetSafeHwnd()) return;
  dlg->m_InputSlider.SetPos(VolumeToSliderPos(static_cast<int>(volume), dlg->m_InputVolume.GetMinimalVolume(),
                                              dlg->m_InputVolume.GetMaximalVolume()));
}

// Replaces the base behaviour so that the window and its state survive for the next showing.
void CRoomAVSetDlg::OnCancel() { ShowWindow(SW_HIDE); }

BOOL CRoomAVSetDlg::PreTranslateMessage(MSG* pMsg) {
  // Escape hides the window; Enter does nothing.
  if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
    OnCancel();
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

// OnPaint covers the whole damaged area itself, so erasing first would only cause flicker.
BOOL CRoomAVSetDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CRoomAVSetDlg::OnPaint() {
  CPaintDC dc(this);
  CRect clip;
  dc.GetClipBox(&clip);
  dc.FillSolidRect(&clip, kBackColour);
  CRect client;
  GetClientRect(&client);
  CIMImage& frame = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_FRAME];
  CIMImageHelper lock(&frame);
  if (frame.GetWidth() > 0)
    frame.MarginsBlt(&dc, client, CRect(0, 0, frame.GetWidth(), frame.GetHeight()), CRect(frame.GetSkinMargins()));
}

}  // namespace IMPTPChat
