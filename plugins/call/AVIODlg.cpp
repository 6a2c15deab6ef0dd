/*
 * Drives one call window from ringing to hang-up, and the loop-back view of the user's own
 * picture. InitCall attaches an endpoint; the ringing dialog's answers and the endpoint's channel
 * events then move m_nState, and OnConnected registers the endpoint with the shared device manager
 * and starts the timer behind the rate and duration display. Endpoint and manager report back
 * through the window handles they are given. Closing goes through DestroyWindow, after which
 * PostNcDestroy deletes the endpoints and the object itself, so nothing may use the window after
 * that call.
 */
#include "plugins/call/AVIODlg.h"

#include <sys/stat.h>

#include <QSlider>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SliderNotify.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/call/AVIOCustom.h"
#include "plugins/call/AVIODemoCustom.h"

namespace {

// Shows the version box once the channel thread that reported the
// connection has been let go.
constexpr UINT WM_AVIO_VERSIONNOTICE = WM_APP + 0x131;

constexpr const char* kNoticeCaption = "提示";

// The constructor and LoadText both call this; call_once makes the later calls do nothing.
void RegisterStrings() {
  static std::once_flag once;
  std::call_once(once, [] {
    const struct {
      UINT id;
      const char* text;
    } strings[] = {
        {IDS_AVIO_MIC_FAILED, "音频输入设备初始化失败!"},
        {IDS_AVIO_PLAYBACK_FAILED, "音频输出设备初始化失败!"},
        {IDS_AVIO_AUDIO_CODEC_FAILED, "音频编码解码器初始化失败!"},
        {IDS_AVIO_PEER_ENDED, "对方结束了通话"},
        {IDS_AVIO_VIDEO_CODEC_FAILED, "视频编码解码器初始化失败!"},
        {IDS_AVIO_NETWORK_LOST, "网络不通,通话已经中断!"},
        {IDS_AVIO_SOCKET_FAILED, "Socket发生错误!"},
        {IDS_AVIO_TIP_REMOTE, "显示或隐藏远程视频"},
        {IDS_AVIO_TIP_SEND, "传输或关闭本地视频"},
        {IDS_AVIO_TIP_LOCAL, "显示或隐藏本地视频"},
        {IDS_AVIO_TIP_CHAT, "文字信息聊天"},
        {IDS_AVIO_TIP_CLOSE, "关闭"},
        {IDS_AVIO_CONNECTED, "语音视频通讯连结成功!"},
        {IDS_AVIO_CONNECTING, "等待连接,请稍候..."},
        {IDS_AVIO_TITLE_CALL, "语音视频聊天"},
        {IDS_AVIO_STOP_VIDEO, "停止视频"},
        {IDS_AVIO_SEND_VIDEO, "传送视频"},
        {IDS_AVIO_TITLE_LOOPBACK, "我的视频"},
    };
    for (const auto& s : strings) plat::ui::RegisterString(DuettoModule(), s.id, s.text);
  });
}

// Must run before Create(IDD_AVIO_DLG), which needs the template under that id. The last three
// buttons share one place at 194, 202, and OnInitDialog hides all three.
void RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_AVIO_DLG;
  t.caption = "Duetto";
  t.cx = 243;
  t.cy = 224;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  t.fontFace = "宋体";
  t.pointSize = 9;
  const DWORD button = BS_PUSHBUTTON | BS_OWNERDRAW | WS_TABSTOP;
  const DWORD trackbar = TBS_VERT | TBS_NOTICKS | WS_TABSTOP;
  t.items = {
      {static_cast<int>(IDC_AVIO_FPS), "Static", "Fps", 2, 3, 40, 9, SS_LEFT, 0},
      {static_cast<int>(IDC_AVIO_TIME), "Static", "Time", 46, 3, 170, 9, SS_LEFT, 0},
      {static_cast<int>(IDC_AVIO_SPEAKER_VOLUME), "msctls_trackbar32", "", 223, 15, 9, 110, trackbar, 0},
      {static_cast<int>(IDC_AVIO_MIC_VOLUME), "msctls_trackbar32", "", 233, 15, 9, 110, trackbar, 0},
      {static_cast<int>(IDC_AVIO_SPEAKER), "Button", "", 223, 130, 9, 10, button, 0},
      {static_cast<int>(IDC_AVIO_MIC), "Button", "", 233, 130, 9, 10, button, 0},
      {static_cast<int>(IDC_AVIO_LOCALVIDEO), "Button", "本地视频", 2, 202, 44, 14, button, 0},
      {static_cast<int>(IDC_AVIO_VIDEOSEND), "Button", "视频开关", 50, 202, 44, 14, button, 0},
      {static_cast<int>(IDC_AVIO_CHAT), "Button", "文字聊天", 98, 202, 44, 14, button, 0},
      {static_cast<int>(IDC_AVIO_PHOTO), "Button", "照相", 146, 202, 44, 14, button, 0},
      {static_cast<int>(IDC_AVIO_REMOTEVIDEO), "Button", "对方视频", 194, 202, 44, 14, button, 0, true},
      {static_cast<int>(IDC_AVIO_EFFECTS), "Button", "特效显示", 194, 202, 44, 14, button, 0, true},
      {static_cast<int>(IDC_AVIO_CLOSE), "Button", "", 194, 202, 44, 14, button, 0, true},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// The folder exists as a folder, made when missing.
bool EnsureFolder(const std::string& winPath) {
  std::string native;
  if (!plat::NativeWritePath(winPath, native)) return false;
  struct stat st{};
  if (::stat(native.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // mkdir makes one level only, so OnTakePhoto makes the photo folder before the peer's. EEXIST
  // means the name appeared since the first stat, and the second stat tells whether it is a
  // folder.
  return ::mkdir(native.c_str(), 0755) == 0 ||
         (errno == EEXIST && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The bitmap buttons, in the order of CAVIODlg::m_buttons.
const UINT kButtonIds[9] = {IDC_AVIO_REMOTEVIDEO, IDC_AVIO_CHAT,    IDC_AVIO_LOCALVIDEO,
                            IDC_AVIO_VIDEOSEND,   IDC_AVIO_CLOSE,   IDC_AVIO_PHOTO,
                            IDC_AVIO_SPEAKER,     IDC_AVIO_MIC,     IDC_AVIO_EFFECTS};

CIMImage* AvioImage(int index) { return &CIMImageLink::m_VideoShowResource.m_Avio[index]; }

}  // namespace

CVolumeTrackbar::CVolumeTrackbar() {
  // The trackbar draws itself; its other notices go on to the window.
  OnMessage(OCM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
    const auto* hdr = reinterpret_cast<NMHDR*>(l);
    if (!hdr || hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) return CDRF_DODEFAULT;
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, hdr->idFrom, l) : 0;
  });
}

// A vertical QSlider has its maximum at the top. Turning it over puts 0 there, which this window
// uses for the loudest volume, so dragging up still means louder; the controls are inverted too,
// so that keys and wheel follow.
void CVolumeTrackbar::ShowMinimumAtTop() {
  if (QSlider* slider = Slider()) {
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
  }
}

std::string CAVIODlg::LoadText(UINT id) {
  RegisterStrings();
  std::string text;
  plat::ui::LoadStringResource(DuettoModule(), id, text);
  return text;
}

// Strings, template, handlers, ringing dialog and brush are ready before Create, because Create
// runs OnInitDialog and brings the first messages. If Create fails the object has no window, so
// its maker checks GetSafeHwnd, as the incoming hook does.
CAVIODlg::CAVIODlg(const std::string& service, const IMContact& contact, CAVIOCustom* endpoint, int incoming,
                   CWnd* pParent)
    : TalvoDialog(IDD_AVIO_DLG, service, contact.number, pParent, DuettoDialogOptions()),
      m_pCustom(endpoint),
      m_bIncoming(incoming),
      m_contact(contact),
      m_dwPeerUin(contact.number) {
  RegisterStrings();
  RegisterTemplate();
  RegisterHandlers();
  m_pCallDlg = std::make_unique<CAVIOCallDlg>(incoming, endpoint ? endpoint->GetDefaultVideoQualityMode() : 0,
                                              contact, nullptr);
  m_pCallDlg->m_pCallWnd = this;
  m_pCallDlg->Create(nullptr);
  m_nMode = 1;
  m_brush.CreateSolidBrush(kBackground);
  Create(IDD_AVIO_DLG, nullptr);
}

CAVIODlg::~CAVIODlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

void CAVIODlg::RegisterHandlers() {
  OnMessage(WM_AVIO_CHANNELEVENT, &CAVIODlg::OnChannelEvent);
  OnMessage(WM_AVIO_NOTICE, &CAVIODlg::OnDeviceNotice);
  OnMessage(WM_AVIO_LEVEL, &CAVIODlg::OnAudioLevel);
  OnMessage(WM_AVIO_CALLANSWER, &CAVIODlg::OnCallDlgAnswer);
  OnMessage(WM_AVIO_TOGGLEVIDEO, &CAVIODlg::OnToggleVideoWnd);
  OnMessage(WM_AVIO_AUTOCALL, &CAVIODlg::OnAutoCall);
  OnMessage(WM_AVIO_CLOSECALL, &CAVIODlg::OnCloseCall);
  OnMessage(WM_AVIO_VERSIONNOTICE, &CAVIODlg::OnVersionNotice);
  OnMessage(WM_CTLCOLORSTATIC, &CAVIODlg::OnCtlColorStatic);
  for (UINT id : {IDC_AVIO_VIDEOSEND, ID_AVIO_VIDEOSEND}) OnCommand(id, &CAVIODlg::OnVideoSend);
  for (UINT id : {IDC_AVIO_CHAT, ID_AVIO_CHAT}) OnCommand(id, &CAVIODlg::OnChat);
  for (UINT id : {IDC_AVIO_MIC, ID_AVIO_MIC}) OnCommand(id, &CAVIODlg::OnMicMute);
  for (UINT id : {IDC_AVIO_SPEAKER, ID_AVIO_SPEAKER}) OnCommand(id, &CAVIODlg::OnSpeakerMute);
  for (UINT id : {IDC_AVIO_LOCALVIDEO, ID_AVIO_LOCALVIDEO}) OnCommand(id, &CAVIODlg::OnLocalVideo);
  for (UINT id : {IDC_AVIO_REMOTEVIDEO, ID_AVIO_REMOTEVIDEO}) OnCommand(id, &CAVIODlg::OnRemoteVideo);
  OnCommand(IDC_AVIO_EFFECTS, &CAVIODlg::ShowEffectsPanel);
  OnCommand(IDC_AVIO_PHOTO, &CAVIODlg::OnTakePhoto);
  OnCommand(IDC_AVIO_CLOSE, &CAVIODlg::OnClose);
  OnNotify(IDC_AVIO_SPEAKER_VOLUME, NM_RELEASEDCAPTURE, &CAVIODlg::OnSpeakerReleased);
  OnNotify(IDC_AVIO_MIC_VOLUME, NM_RELEASEDCAPTURE, &CAVIODlg::OnMicReleased);
}

// Sets or removes the function that makes a window for an incoming call. Once it has returned a
// handle, the window owns the endpoint, and PostNcDestroy deletes it.
void CAVIODlg::InstallIncomingWindowHook(bool install) {
  if (!install) {
    CAVIOCustom::SetIncomingWindowHook(nullptr);
    return;
  }
  CAVIOCustom::SetIncomingWindowHook([](CAVIOCustom* endpoint, const IMContact& contact) -> HWND {
    auto* window = new CAVIODlg(CAVIOCustom::kServiceName, contact, endpoint, 1);
    const HWND handle = window->GetSafeHwnd();
    if (!handle) {
      // Never made: the endpoint stays the caller's to drop.
      window->m_pCustom = nullptr;
      delete window;
      return nullptr;
    }
    endpoint->SetOwnerWindow(handle);
    return handle;
  });
}

// ---------------------------------------------------------------- creation

void CAVIODlg::FindRoot() {
  // A root that is already set means the settings were read before. Paths are appended without a
  // separator, so the root must end in one, as the fallback does. Without a SENDVIDEO setting
  // m_bSendVideo keeps its earlier value.
  if (!m_strRootDir.empty()) return;
  std::string root;
  IMBase* host = IMBase::GetIMInstance();
  if (!host || !host->GetConfigString("ROOTDIR", &root)) root = ".\\";
  m_strRootDir = root;
  m_strCapWav = m_strRootDir + "sound\\cap.wav";
  int send = 1;
  if (host && host->GetConfigInt("SENDVIDEO", &send)) m_bSendVideo = send;
}

// The order matters: FindRoot reads the send-video choice that SetupVolumes hands to the manager,
// and the views and the two picture windows must exist before their handles are given to endpoint
// and manager.
BOOL CAVIODlg::OnInitDialog() {
  TalvoDialog::OnInitDialog();
  FindRoot();
  SetWindowText("Duetto");
  m_tooltip.Create(this);
  m_tooltip.Activate(TRUE);
  // m_buttons follows kButtonIds, so 6 is the speaker and 7 the microphone; the mute handlers rely
  // on those two numbers.
  for (int i = 0; i < 9; ++i) m_buttons[i].SubclassDlgItem(kButtonIds[i], this);
  m_speakerVolume.SubclassDlgItem(IDC_AVIO_SPEAKER_VOLUME, this);
  m_micVolume.SubclassDlgItem(IDC_AVIO_MIC_VOLUME, this);
  m_speakerVolume.ShowMinimumAtTop();
  m_micVolume.ShowMinimumAtTop();
  const struct {
    UINT control;
    UINT text;
  } tips[] = {{IDC_AVIO_REMOTEVIDEO, IDS_AVIO_TIP_REMOTE},
              {IDC_AVIO_VIDEOSEND, IDS_AVIO_TIP_SEND},
              {IDC_AVIO_LOCALVIDEO, IDS_AVIO_TIP_LOCAL},
              {IDC_AVIO_CHAT, IDS_AVIO_TIP_CHAT},
              {IDC_AVIO_CLOSE, IDS_AVIO_TIP_CLOSE}};
  for (const auto& tip : tips) {
    if (CWnd* item = GetDlgItem(static_cast<int>(tip.control))) m_tooltip.AddTool(item, LoadText(tip.text).c_str());
  }

  m_videoView.Create(kVideoRect, this);
  const CRect video(kVideoRect);
  // The two wave strips share the width below the picture. For a picture from x 0 to 320, middle
  // is 160: the peer's strip runs from 0 to 156, the own one from 162 to 320.
  const int middle = video.left + video.Width() / 2;
  m_remoteWave.Create(CRect(video.left, video.bottom + 5, middle - 4, video.bottom + 23), this);
  m_localWave.Create(CRect(middle + 2, video.bottom + 5, video.right, video.bottom + 23), this);

  m_localWnd.m_bRemote = 0;
  m_localWnd.Create(this);
  m_localWnd.SetWindowPos(nullptr, 500, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_remoteWnd.m_bRemote = 1;
  m_remoteWnd.Create(this);
  m_remoteWnd.SetWindowPos(nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

  if (m_pCustom) {
    PointEndpointHere(m_pCustom);
    PointManagerHere();
  }
  SetupVolumes();

  m_nState = m_bIncoming ? CALLSTATE_INCOMING : CALLSTATE_IDLE;
  m_buttons[6].LoadButtonBitmap(AvioImage(CAFCVideoShowResource::IMG_AVIO_BTN_SPK0), true);
  m_buttons[7].LoadButtonBitmap(AvioImage(CAFCVideoShowResource::IMG_AVIO_BTN_MIC0), true);
  ShowItem(IDC_AVIO_REMOTEVIDEO, false);
  ShowItem(IDC_AVIO_EFFECTS, false);
  ShowItem(IDC_AVIO_CLOSE, false);
  return TRUE;
}

// Sound messages go to this window, the peer's picture to the view inside it and the own picture
// to the separate local window. These are plain handles, so OnClose clears the picture and sound
// ones before the window goes.
void CAVIODlg::PointEndpointHere(IAVIOCustomBase* endpoint) {
  if (!endpoint) return;
  endpoint->SetMainWnd(GetSafeHwnd());
  endpoint->SetLocalAudioRcvWnd(GetSafeHwnd());
  endpoint->SetRemoteAudioRcvWnd(GetSafeHwnd());
  endpoint->SetRemoteVideoRcvWnd(m_videoView.GetSafeHwnd());
  endpoint->SetLocalVideoRcvWnd(m_localWnd.VideoArea().GetSafeHwnd());
}

// The manager is one shared object, so the window that called this last receives its messages and
// pictures. OnDestroy for that reason clears the main window only when it is still this one.
void CAVIODlg::PointManagerHere() {
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  manager.SetMainWnd(GetSafeHwnd());
  manager.SetLocalAudioRcvWnd(GetSafeHwnd());
  manager.SetRemoteAudioRcvWnd(GetSafeHwnd());
  manager.SetRemoteVideoRcvWnd(m_videoView.GetSafeHwnd());
  manager.SetLocalVideoRcvWnd(m_localWnd.VideoArea().GetSafeHwnd());
  manager.SetVideoQuality(100);
}

// Turns a volume into a position where 0 is loudest. With a range of 200, a volume of 50 gives 100
// - 50 * 100 / 200 = 75. The product is formed in 64 bits, because a large device value times 100
// would overflow an int; a range of 0 or less becomes 1 to avoid dividing by zero.
int CAVIODlg::TrackbarPos(IVolume* volume, DWORD value) {
  int range = volume->GetMaximalVolume() - volume->GetMinimalVolume();
  if (range <= 0) range = 1;
  return 100 - static_cast<int>(static_cast<long long>(value) * 100 / range);
}

void CAVIODlg::SetupVolumes() {
  if (m_bVolumesReady) return;
  IMBase* host = IMBase::GetIMInstance();
  int out = -1, in = -1;
  // Without a host or a stored device the number is -1, which as a UINT is WAVE_MAPPER, the
  // system's default device.
  if (!host || !host->GetConfigInt("WAVEDEVOUT", &out)) out = -1;
  if (!host || !host->GetConfigInt("WAVEDEVIN", &in)) in = -1;
  m_volMaster = std::make_unique<CVolumeOutMaster>();
  m_volWave = std::make_unique<CVolumeOutWave>();
  m_volIn = std::make_unique<CVolumeInXXX>();
  m_volMaster->Init(static_cast<UINT>(out));
  m_volWave->Init(static_cast<UINT>(out));
  m_volIn->Init(static_cast<UINT>(in));
  // The callbacks get this window as a bare pointer, so the volume objects must go before the
  // window does; CloseVolumes in OnDestroy sees to that.
  m_volWave->RegisterNotificationSink(&CAVIODlg::OnWaveVolumeChanged, reinterpret_cast<DWORD_PTR>(this));
  m_volIn->RegisterNotificationSink(&CAVIODlg::OnInputVolumeChanged, reinterpret_cast<DWORD_PTR>(this));
  const struct {
    CVolumeTrackbar* bar;
    IVolume* volume;
  } bars[] = {{&m_speakerVolume, m_volWave.get()}, {&m_micVolume, m_volIn.get()}};
  for (const auto& b : bars) {
    b.bar->SetRange(0, 100);
    b.bar->SetPageSize(10);
    int current = b.volume->GetCurrentVolume();
    if (current <= 0) current = 1;
    b.bar->SetPos(TrackbarPos(b.volume, static_cast<DWORD>(current)));
  }
  m_bVolumesReady = true;
  if (m_pCustom) PointEndpointHere(m_pCustom);
  PointManagerHere();
  CAVIODevManager::getInstance().VideoSend(m_bSendVideo);
  ShowSendVideoText();
}

void CAVIODlg::CloseVolumes() {
  m_volMaster.reset();
  m_volWave.reset();
  m_volIn.reset();
}

// Moves the trackbar after a volume change. reset() empties the pointer before it deletes the
// object, so a notice raised while CloseVolumes is deleting it finds null and is ignored.
void CAVIODlg::OnWaveVolumeChanged(DWORD volume, DWORD_PTR user) {
  auto* self = reinterpret_cast<CAVIODlg*>(user);
  if (self->m_volWave) self->m_speakerVolume.SetPos(TrackbarPos(self->m_volWave.get(), volume));
}

void CAVIODlg::OnInputVolumeChanged(DWORD volume, DWORD_PTR user) {
  auto* self = reinterpret_cast<CAVIODlg*>(user);
  if (self->m_volIn) self->m_micVolume.SetPos(TrackbarPos(self->m_volIn.get(), volume));
}

// Applies the position once the thumb is let go, the reverse of TrackbarPos: with a range of 200,
// position 25 gives 200 * 75 / 100 = 150. Position 0 counts as 1, so the top gives 198. Master and
// wave volume get the same share; one that is missing or unavailable is passed over.
void CAVIODlg::OnSpeakerReleased(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  int pos = m_speakerVolume.GetPos();
  if (pos < 1) pos = 1;
  for (IVolume* v : {static_cast<IVolume*>(m_volMaster.get()), static_cast<IVolume*>(m_volWave.get())}) {
    if (!v || !v->IsAvailable()) continue;
    const long long range = v->GetMaximalVolume() - v->GetMinimalVolume();
    v->SetCurrentVolume(static_cast<DWORD>(range * (100 - pos) / 100));
  }
}

// The speaker's sum, but position 0 is taken as it is and gives the full range. After CloseVolumes
// a release does nothing.
void CAVIODlg::OnMicReleased(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  const int pos = m_micVolume.GetPos();
  if (!m_volIn || !m_volIn->IsAvailable()) return;
  const long long range = m_volIn->GetMaximalVolume() - m_volIn->GetMinimalVolume();
  m_volIn->SetCurrentVolume(static_cast<DWORD>(range * (100 - pos) / 100));
}

// ---------------------------------------------------------------- helpers

void CAVIODlg::SetItemText(UINT id, const std::string& text) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->SetWindowText(text.c_str());
}

void CAVIODlg::ShowItem(UINT id, bool show) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CAVIODlg::EnableItem(UINT id, bool enable) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->EnableWindow(enable ? TRUE : FALSE);
}

void CAVIODlg::ShowSendVideoText() {
  SetItemText(IDC_AVIO_VIDEOSEND, LoadText(m_bSendVideo ? IDS_AVIO_STOP_VIDEO : IDS_AVIO_SEND_VIDEO));
}

void CAVIODlg::Box(const char* caption, const std::string& text) {
  // Modeless and without parent: it deletes itself when it is closed.
  new CIMMsgDlg(caption, text.c_str(), MB_OK, nullptr, false, false);
}

// Sends the click that a person's press would cause, so the ringing dialog runs its own cancel
// code, and has run it when this returns. A missing button only makes lParam 0.
void CAVIODlg::PressCallDlgCancel() {
  if (!m_pCallDlg || !m_pCallDlg->GetSafeHwnd()) return;
  CWnd* cancel = m_pCallDlg->GetDlgItem(IDCANCEL);
  m_pCallDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                          cancel ? reinterpret_cast<LPARAM>(cancel->GetSafeHwnd()) : 0);
}

int CAVIODlg::ShowStringMessage(UINT textId, UINT captionId, UINT type) {
  return MessageBox(LoadText(textId).c_str(), LoadText(captionId).c_str(), type);
}

// Takes the mutex that OnChannelEvent holds during an event; each success needs one Unlock, and
// after FALSE none is due.
BOOL CAVIODlg::Lock(DWORD ms) { return m_mutex.Lock(ms) ? TRUE : FALSE; }

void CAVIODlg::Unlock() { m_mutex.Unlock(); }

int CAVIODlg::IsLoopbackRunning() const { return m_pDemo && m_pDemo->IsRunning() ? 1 : 0; }

// ---------------------------------------------------------------- placing a call

void CAVIODlg::InitCall(int mode, const IMContact& contact, IAVIOCustomBase* endpoint) {
  // Attaches a peer and an endpoint, which the window then owns. Mode 1 is a call, shown by the
  // ringing dialog with this window hidden; any other mode is the loop-back, shown by this window.
  // An endpoint of the wrong type for the mode fails its dynamic_cast and is not taken.
  m_nMode = mode;
  m_contact = contact;
  m_dwPeerUin = contact.number;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  if (mode == 1) {
    if (m_pDemo) m_pDemo->Stop();
    EnableItem(IDC_AVIO_REMOTEVIDEO, true);
    EnableItem(IDC_AVIO_VIDEOSEND, true);
    EnableItem(IDC_AVIO_CHAT, true);
    SetPlugWinId(contact.number);
    if (auto* call = dynamic_cast<CAVIOCustom*>(endpoint)) {
      // The comparison keeps a repeated InitCall with the same endpoint from deleting the object
      // it is about to use.
      if (m_pCustom && m_pCustom != call) delete m_pCustom;
      m_pCustom = call;
      m_pCustom->SetOwnerWindow(GetSafeHwnd());
      PointEndpointHere(m_pCustom);
    }
    if (m_pCallDlg) m_pCallDlg->SetContact(contact);
    ShowWindow(SW_HIDE);
    if (m_pCallDlg && m_pCallDlg->GetSafeHwnd()) {
      m_pCallDlg->CenterWindow(nullptr);
      m_pCallDlg->ShowWindow(SW_SHOW);
    }
    PointManagerHere();
    manager.VideoSend(m_bSendVideo);
    ShowSendVideoText();
    manager.SetVideoQuality(100);
    SetWindowText(LoadText(IDS_AVIO_TITLE_CALL).c_str());
    return;
  }
  EnableItem(IDC_AVIO_REMOTEVIDEO, false);
  EnableItem(IDC_AVIO_VIDEOSEND, false);
  EnableItem(IDC_AVIO_CHAT, false);
  if (auto* demo = dynamic_cast<CAVIODemoCustom*>(endpoint)) {
    if (m_pDemo && m_pDemo != demo) {
      m_pDemo->Stop();
      delete m_pDemo;
    }
    m_pDemo = demo;
    PointEndpointHere(m_pDemo);
    m_pDemo->Start();
  }
  ShowWindow(SW_SHOW);
  if (m_pCallDlg && m_pCallDlg->GetSafeHwnd()) {
    m_pCallDlg->CenterWindow(nullptr);
    m_pCallDlg->ShowWindow(SW_HIDE);
  }
  // The loop-back sends video whatever the user chose for calls. m_bSendVideo is left alone, and
  // the next InitCall in mode 1 applies it again.
  manager.VideoSend(1);
  PointManagerHere();
  SetWindowText(LoadText(IDS_AVIO_TITLE_LOOPBACK).c_str());
}

void CAVIODlg::ShowCallWindow() {
  SetForegroundWindow();
  if (m_nMode == 1 && m_nState != CALLSTATE_CONNECTED && m_pCallDlg && m_pCallDlg->GetSafeHwnd()) {
    m_pCallDlg->ShowWindow(SW_SHOWNORMAL);
    return;
  }
  ShowWindow(SW_SHOWNORMAL);
}

// Presses the ringing dialog's OK for the user. m_bQuiet is set even when there is nothing to
// press, and OnDeviceNotice then neither shows a box nor closes the window at the call's end.
void CAVIODlg::ProceedQuietly() {
  m_bQuiet = 1;
  if (m_nState == CALLSTATE_CONNECTED || !m_pCallDlg || !m_pCallDlg->GetSafeHwnd()) return;
  CWnd* ok = m_pCallDlg->GetDlgItem(IDOK);
  m_pCallDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                          ok ? reinterpret_cast<LPARAM>(ok->GetSafeHwnd()) : 0);
}

LRESULT CAVIODlg::OnAutoCall(WPARAM, LPARAM) {
  ProceedQuietly();
  return 0;
}

LRESULT CAVIODlg::OnCloseCall(WPARAM, LPARAM) {
  OnClose();
  return 0;
}

// ---------------------------------------------------------------- channel events

LRESULT CAVIODlg::OnChannelEvent(WPARAM wParam, LPARAM lParam) {
  // Only the window's own endpoint speaks here; lParam is compared, never
  // followed, until it is known to be that endpoint.
  CAVIOCustom* endpoint = m_pCustom;
  // The cast matters: the message carries the address as the base type, which can differ from the
  // derived pointer's. With no endpoint attached the event is dropped.
  if (lParam == 0 || !endpoint || lParam != reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(endpoint))) {
    return 0;
  }
  m_mutex.Lock(INFINITE);
  const unsigned int uin = endpoint->GetFromUin();
  switch (wParam) {
    case CALL_EVENT_CALL:
      OnRemoteCall(uin, endpoint->GetComment());
      break;
    case CALL_EVENT_CANCELCALL:
      OnRemoteCancel();
      break;
    case CALL_EVENT_REFUSE:
      OnRemoteRefuse();
      break;
    case CALL_EVENT_ACCEPT:
      OnRemoteAccept();
      break;
    case CALL_EVENT_ESTABLISHED:
      OnConnected(uin);
      break;
    case CALL_EVENT_DISCONNECT:
      OnDisconnected(uin);
      break;
    case CALL_EVENT_STATUS:
      OnCallStatus();
      break;
    case CALL_EVENT_FATALSTATUS:
      OnCallFatal(uin, endpoint->GetFatalInfo());
      break;
    default:
      break;
  }
  // The window must still exist here. A handler that called DestroyWindow would have the object,
  // mutex included, deleted by PostNcDestroy; OnDisconnected therefore posts its notice.
  m_mutex.Unlock();
  return 0;
}

void CAVIODlg::OnRemoteCall(unsigned int, const std::string& note) {
  m_nState = CALLSTATE_INCOMING;
  if (!m_pCallDlg) return;
  m_pCallDlg->SetCallStatus("ONCALL", note);
  m_pCallDlg->ShowWindow(SW_SHOWNORMAL);
  m_pCallDlg->SetForegroundWindow();
}

void CAVIODlg::OnRemoteCancel() {
  // A cancel that arrives after the call was answered finds another state and is ignored.
  if (m_nState != CALLSTATE_INCOMING || !m_pCallDlg) return;
  m_pCallDlg->SetCallStatus("ONCANCELCALL", "");
  m_pCallDlg->ShowWindow(SW_SHOWNORMAL);
  Box("温馨提示", "对方取消了请求！");
  // Set before the press: the answer it posts then only closes the window.
  m_nState = CALLSTATE_CANCELLED;
  PressCallDlgCancel();
}

void CAVIODlg::OnRemoteRefuse() {
  // Only a call that this side placed and that is still unanswered can be refused. The new state
  // is set before the press, as in OnRemoteCancel, so the answer sends nothing more to the peer.
  if (m_nState != CALLSTATE_CALLING || !m_pCallDlg) return;
  m_pCallDlg->SetCallStatus("ONREFUSE", "");
  m_pCallDlg->ShowWindow(SW_SHOWNORMAL);
  Box(kNoticeCaption, "对方拒绝邀请");
  m_nState = CALLSTATE_REFUSED;
  PressCallDlgCancel();
}

void CAVIODlg::OnRemoteAccept() {
  if (m_nState != CALLSTATE_CALLING) return;
  if (m_pCallDlg) {
    m_pCallDlg->SetCallStatus("ONACCEPT", "");
    m_pCallDlg->ShowWindow(SW_HIDE);
  }
  m_nState = CALLSTATE_CONNECTING;
  SetItemText(IDC_AVIO_TIME, LoadText(IDS_AVIO_CONNECTING));
  ShowWindow(SW_SHOW);
}

// Picture size and, where it applies, the codec are set before the endpoint is registered, so that
// the first data it is handed already fits them. uin is the key of the registration, and
// OnDisconnected must unregister with the same one. Size index 2 and audio parameter 9 are also
// the loop-back endpoint's.
void CAVIODlg::OnConnected(unsigned int uin) {
  if (!m_pCustom) return;
  m_nState = CALLSTATE_CONNECTED;
  if (m_pCallDlg) {
    m_pCallDlg->ShowResult("CONNECTSUCCESS");
    m_pCallDlg->ShowWindow(SW_HIDE);
  }
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  const std::string audio = m_pCustom->GetDstAudioEncode();
  if (audio.empty() || audio == "SPEEXSTEREO") manager.SetAudioCodec("SPEEXSTEREO", nullptr);
  manager.SetVideoSize(2);
  manager.RegisterAVIOCustom(uin, m_pCustom, 9, 1, 1);
  ShowWindow(SW_SHOWNORMAL);
  SetForegroundWindow();
  m_nSeconds = 0;
  m_nStall = 0;
  // The totals so far are the baseline, so the first tick shows only data moved since the
  // connection, not that of earlier calls.
  m_nLastSent = manager.GetDataSend();
  m_nLastRcv = manager.GetDataRcv();
  m_dwLastTick = plat::TickCount();
  SetTimer(TIMER_AVIO_CALL, TIMER_AVIO_CALL_MS);
  m_bTimerRunning = true;
  SetItemText(IDC_AVIO_TIME, LoadText(IDS_AVIO_CONNECTED));
  // The box waits for the person: the channel thread that reported the
  // connection is let go first.
  if (m_pCustom->GetDstVersion() < 3) PostMessage(WM_AVIO_VERSIONNOTICE, 0, 0);
}

LRESULT CAVIODlg::OnVersionNotice(WPARAM, LPARAM) {
  MessageBox("对方版本太低，无法正确显示视频，请让对方升级!", kNoticeCaption, MB_OK);
  return 0;
}

// May also run when the call never connected: killing a timer that is not set does no harm, and
// the handle checks skip views that do not exist. With m_bTimerRunning false, a tick already
// queued is ignored.
void CAVIODlg::EndTimerAndViews() {
  KillTimer(TIMER_AVIO_CALL);
  m_bTimerRunning = false;
  SetItemText(IDC_AVIO_FPS, "");
  SetItemText(IDC_AVIO_TIME, "");
  if (m_videoView.GetSafeHwnd()) m_videoView.Invalidate();
  if (m_remoteWnd.GetSafeHwnd()) m_remoteWnd.ShowWindow(SW_HIDE);
  if (m_localWnd.GetSafeHwnd()) m_localWnd.ShowWindow(SW_HIDE);
}

// Unregisters first, so that the manager stops serving the endpoint. Status 1 then stands until
// the posted notice arrives, where OnDeviceNotice sets 0 and, unless the call is quiet, closes the
// window. The volume flag is cleared with the objects, or SetupVolumes would not build new ones.
void CAVIODlg::OnDisconnected(unsigned int uin) {
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  manager.unRegisterAVIOCustom(uin);
  manager.SetStatus(1);
  EndTimerAndViews();
  CloseVolumes();
  m_bVolumesReady = false;
  PostMessage(WM_AVIO_NOTICE, AVIO_NOTICE_PEER_ENDED, 0);
}

void CAVIODlg::OnCallStatus() {}

void CAVIODlg::OnCallFatal(unsigned int, const std::string& text) {
  if (m_pCallDlg && m_pCallDlg->GetSafeHwnd() && m_pCallDlg->IsWindowVisible()) {
    m_pCallDlg->SetCallStatus(text, "");
    m_pCallDlg->ShowWindow(SW_SHOWNORMAL);
    m_nState = CALLSTATE_FAILED;
    return;
  }
  SetItemText(IDC_AVIO_TIME, text);
}

// ---------------------------------------------------------------- the call's second

std::string CAVIODlg::RateText(unsigned bytes, DWORD ms, int seconds) {
  // Bytes become kilobits per second, with 1024 bits to the kilobit: 2048 bytes in 1000 ms give
  // 2048 * 8000 / 1000 / 1024 = 16.0. An interval of 0 ms counts as 1, so there is no division by
  // zero.
  if (ms == 0) ms = 1;
  const double rate = static_cast<double>(bytes) * 8000.0 / ms / 1024.0;
  char text[64];
  // Each digit of the duration is worked out by itself, which gives the leading zeros: 3725
  // seconds print as 01:02:05.
  std::snprintf(text, sizeof text, "%.1fkbps  %d%d:%d%d:%d%d", rate, seconds / 36000, (seconds / 3600) % 10,
                (seconds % 3600) / 600, (seconds % 600) / 60, (seconds % 60) / 10, seconds % 10);
  return text;
}

void CAVIODlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_AVIO_CALL) {
    TalvoDialog::OnTimer(nIDEvent);
    return;
  }
  // A tick that was queued before the timer ended must not touch the counters or disconnect a
  // second time.
  if (!m_pCustom || !m_bTimerRunning) return;
  char fps[32];
  std::snprintf(fps, sizeof fps, "%dfps", static_cast<int>(m_pCustom->GetFps()));
  SetItemText(IDC_AVIO_FPS, fps);
  ++m_nSeconds;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  const unsigned sent = manager.GetDataSend();
  const unsigned rcv = manager.GetDataRcv();
  const DWORD now = plat::TickCount();
  // Unsigned differences stay right when a 32-bit counter wraps round: from 4294967290 to 10 is
  // 16.
  const unsigned moved = (sent - m_nLastSent) + (rcv - m_nLastRcv);
  SetItemText(IDC_AVIO_TIME, RateText(moved, plat::TickElapsed(m_dwLastTick, now), m_nSeconds));
  // Only received bytes count, because the own sending can go on into a dead line and would hide
  // the stall. One tick with data sets the count back to 0.
  m_nStall = rcv == m_nLastRcv ? m_nStall + 1 : 0;
  m_nLastSent = sent;
  m_nLastRcv = rcv;
  m_dwLastTick = now;
  // Reached after kStallLimit + 1 ticks in a row without a received byte. The timer ends here;
  // closing the window is left to the posted notice.
  if (m_nStall > kStallLimit) {
    DWORD seq = 0;
    m_pCustom->Disconnect(seq);
    StoreSequence(seq);
    EndTimerAndViews();
    PostMessage(WM_AVIO_NOTICE, AVIO_NOTICE_NETWORK_LOST, 0);
  }
}

// ---------------------------------------------------------------- device notices

LRESULT CAVIODlg::OnDeviceNotice(WPARAM wParam, LPARAM) {
  // The message packs two numbers: 0x00020003 is kind 3, the end of a call, with 2 for the peer
  // hanging up. Kind 5 is a failed device, codec or socket, which is only reported; the window
  // stays open.
  const WORD kind = LOWORD(wParam);
  const WORD which = HIWORD(wParam);
  if (kind == 3) {
    if (which == 2) {
      // Every end of a call frees the devices for the next one, a quiet one
      // too; otherwise every later call and preview is refused as busy.
      CAVIODevManager::getInstance().SetStatus(0);
    }
    if (which != 1 && which != 2) return 0;
    // A quiet call ends without a box and keeps its window; WM_AVIO_CLOSECALL can still close it.
    if (m_bQuiet) return 0;
    Box(kNoticeCaption, LoadText(which == 1 ? IDS_AVIO_NETWORK_LOST : IDS_AVIO_PEER_ENDED));
    // The box has no parent, so it outlives the window. The object is deleted during this call, so
    // nothing may follow but the return.
    DestroyWindow();
    return 0;
  }
  if (kind != 5) return 0;
  UINT text = 0;
  switch (which) {
    case 1:
      text = IDS_AVIO_SOCKET_FAILED;
      break;
    case 2:
      text = IDS_AVIO_MIC_FAILED;
      break;
    case 3:
      text = IDS_AVIO_PLAYBACK_FAILED;
      break;
    case 6:
      text = IDS_AVIO_AUDIO_CODEC_FAILED;
      break;
    case 7:
      text = IDS_AVIO_VIDEO_CODEC_FAILED;
      break;
    default:
      return 0;
  }
  Box(kNoticeCaption, LoadText(text));
  return 0;
}

LRESULT CAVIODlg::OnAudioLevel(WPARAM, LPARAM lParam) {
  // Who sent it is told by lParam alone: wParam is the frame's peak, 0 for
  // silence from either side.
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  // Both forms of the address are accepted, since the base's address inside the manager may differ
  // from the manager's own.
  if (lParam == reinterpret_cast<LPARAM>(static_cast<IAVIOInterface*>(&manager)) ||
      lParam == reinterpret_cast<LPARAM>(&manager)) {
    unsigned len = 0;
    const char* data = manager.GetLocalAudio(len);
    m_localWave.DrawWave(nullptr, data, data ? static_cast<int>(len) : 0);
    return 0;
  }
  IAVIOCustomBase* endpoint = nullptr;
  if (m_pCustom && lParam == reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(m_pCustom))) endpoint = m_pCustom;
  if (m_pDemo && lParam == reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(m_pDemo))) endpoint = m_pDemo;
  if (!endpoint) return 0;
  unsigned len = 0;
  const char* data = endpoint->GetRemoteAudio(len);
  m_remoteWave.DrawWave(nullptr, data, data ? static_cast<int>(len) : 0);
  return 0;
}

// ---------------------------------------------------------------- the ringing dialog's answer

LRESULT CAVIODlg::OnCallDlgAnswer(WPARAM, LPARAM lParam) {
  // lParam 2 gives the call up, 1 goes on with it, and the state decides what that means. Giving
  // up refuses a ringing call, cancels one being placed and disconnects one being set up; after a
  // remote cancel, a refusal or a failure nothing is sent and the window just goes.
  if (!m_pCustom) return 0;
  DWORD seq = 0;
  if (lParam == 2) {
    switch (m_nState) {
      case CALLSTATE_INCOMING:
        m_pCustom->Refuse(seq);
        StoreSequence(seq);
        break;
      case CALLSTATE_CALLING:
        m_pCustom->CancelCall(seq);
        StoreSequence(seq);
        break;
      case CALLSTATE_CONNECTING:
        m_pCustom->Disconnect(seq);
        StoreSequence(seq);
        break;
      default:
        break;
    }
    DestroyWindow();
    return 0;
  }
  if (lParam != 1) return 0;
  // Once the state is past idle or incoming, a second go-ahead does nothing, so one press too many
  // cannot start two calls.
  if (m_nState == CALLSTATE_IDLE) {
    if (m_pCallDlg) {
      m_pCustom->SetQualityMode(m_pCallDlg->m_nQuality);
      m_pCustom->SetComment(m_pCallDlg->m_strNote);
    }
    m_pCustom->StartCall(seq);
    StoreSequence(seq);
    m_nState = CALLSTATE_CALLING;
  } else if (m_nState == CALLSTATE_INCOMING) {
    if (m_pCallDlg) m_pCallDlg->ShowWindow(SW_HIDE);
    m_pCustom->Accept(seq);
    StoreSequence(seq);
    m_nState = CALLSTATE_CONNECTING;
    SetItemText(IDC_AVIO_TIME, LoadText(IDS_AVIO_CONNECTING));
    ShowWindow(SW_SHOW);
  }
  return 0;
}

// ---------------------------------------------------------------- buttons

void CAVIODlg::OnVideoSend() {
  m_bSendVideo = !m_bSendVideo;
  CAVIODevManager::getInstance().VideoSend(m_bSendVideo);
  ShowSendVideoText();
}

void CAVIODlg::OnChat() {
  if (m_dwPeerUin == 0) return;
  if (IMBase* host = IMBase::GetIMInstance()) host->OpenChatWindow(m_dwPeerUin);
}

void CAVIODlg::OnMicMute() {
  m_bMic = !m_bMic;
  CAVIODevManager::getInstance().SetAudioRec(m_bMic);
  m_buttons[7].LoadButtonBitmap(
      AvioImage(m_bMic ? CAFCVideoShowResource::IMG_AVIO_BTN_MIC0 : CAFCVideoShowResource::IMG_AVIO_BTN_MIC1), true);
  m_buttons[7].Invalidate();
}

void CAVIODlg::OnSpeakerMute() {
  m_bSpeaker = !m_bSpeaker;
  CAVIODevManager::getInstance().SetAudioPlay(m_bSpeaker);
  m_buttons[6].LoadButtonBitmap(
      AvioImage(m_bSpeaker ? CAFCVideoShowResource::IMG_AVIO_BTN_SPK0 : CAFCVideoShowResource::IMG_AVIO_BTN_SPK1),
      true);
  m_buttons[6].Invalidate();
}

void CAVIODlg::OnLocalVideo() {
  if (!m_localWnd.GetSafeHwnd()) return;
  if (m_localWnd.IsWindowVisible()) {
    CAVIODevManager::getInstance().EnablePreview(0);
    m_localWnd.ShowWindow(SW_HIDE);
    return;
  }
  m_localWnd.ShowWindow(SW_SHOW);
  CAVIODevManager::getInstance().EnablePreview(1);
}

void CAVIODlg::OnRemoteVideo() {
  if (!m_pCustom || !m_remoteWnd.GetSafeHwnd()) return;
  if (m_remoteWnd.IsWindowVisible()) {
    m_remoteWnd.ShowWindow(SW_HIDE);
    m_pCustom->SetRemoteVideoRcvWnd(m_videoView.GetSafeHwnd());
    m_remoteWnd.VideoArea().ShowWindow(SW_HIDE);
    return;
  }
  m_remoteWnd.ShowWindow(SW_SHOW);
  // Moves the peer's picture from the view in this window to the separate one. The endpoint has a
  // single target for it, so the view gets no more frames and is repainted.
  m_pCustom->SetRemoteVideoRcvWnd(m_remoteWnd.VideoArea().GetSafeHwnd());
  m_videoView.Invalidate();
}

LRESULT CAVIODlg::OnToggleVideoWnd(WPARAM wParam, LPARAM) {
  if (wParam == 0) {
    OnLocalVideo();
  } else {
    OnRemoteVideo();
  }
  return 0;
}

void CAVIODlg::ShowEffectsPanel() {
  // Works as a switch: a known handle is closed and forgotten, otherwise the plug-in is asked for
  // a panel. If the plug-in is not found the handle stays null, and the next press tries again.
  if (m_hEffectsWnd) {
    ::SendMessage(m_hEffectsWnd, WM_CLOSE, 0, 0);
    ::SendMessage(m_hEffectsWnd, WM_DESTROY, 0, 0);
    m_hEffectsWnd = nullptr;
    return;
  }
  IMBase* host = IMBase::GetIMInstance();
  HostAddin* plugin = host ? host->FindPluginByClass(kEffectsPluginClass) : nullptr;
  if (plugin) m_hEffectsWnd = plugin->InvokeFromPlugin(GetSafeHwnd());
}

void CAVIODlg::OnTakePhoto() {
  IMContact me;
  if (IMBase* host = IMBase::GetIMInstance()) host->GetMyInfo(&me);
  if (m_dwPeerUin == me.number) return;
  IAVIOCustomBase* endpoint = m_pCustom;
  if (!endpoint) return;
  const std::string photo = m_strRootDir + "photo";
  if (!EnsureFolder(photo)) return;
  char folder[32];
  std::snprintf(folder, sizeof folder, "%lu", static_cast<unsigned long>(m_dwPeerUin));
  const std::string peerFolder = photo + "\\" + folder;
  if (!EnsureFolder(peerFolder)) return;
  const std::time_t now = plat::Now();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // Month, day, hour, minute and second: 5 March, 14:07:09 becomes 0305140709.bmp.
  std::strftime(stamp, sizeof stamp, "%m%d%H%M%S", &local);
  const std::string path = peerFolder + "\\" + stamp + ".bmp";
  // Nothing written (no picture decoded yet): no shutter and no word of a
  // saved photo.
  if (endpoint->CaptureVideoToPicture(path.c_str()) != 1) return;
  ::PlaySound(m_strCapWav.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
  CString text;
  text.Format("照片已经保存到本地\n路径%s\n您现在是否需要打开此照片?", path.c_str());
  CString caption;
  caption.Format("%s提示", "Xolva");
  // The box handles messages while it is open. With the flag at 0 OnClose returns at once, so a
  // press on close cannot delete this object while the method still needs it.
  m_bCloseAllowed = 0;
  const int answer = MessageBox(text, caption, MB_YESNO);
  m_bCloseAllowed = 1;
  if (answer != IDYES) return;
  ::ShellExecute(GetSafeHwnd(), "open", path.c_str(), nullptr, peerFolder.c_str(), SW_SHOWNORMAL);
}

// ---------------------------------------------------------------- closing

void CAVIODlg::OnCancel() { OnClose(); }

// Hangs up and destroys the window. The endpoint's picture and sound handles are cleared first, so
// that it has no views left that are about to go. DestroyWindow comes last, because the object is
// deleted with the window.
void CAVIODlg::OnClose() {
  if (!m_bCloseAllowed) return;
  if (m_pCustom) {
    m_pCustom->SetRemoteVideoRcvWnd(nullptr);
    m_pCustom->SetLocalVideoRcvWnd(nullptr);
    m_pCustom->SetRemoteAudioRcvWnd(nullptr);
    m_pCustom->SetLocalAudioRcvWnd(nullptr);
    DWORD seq = 0;
    m_pCustom->Disconnect(seq);
    StoreSequence(seq);
    if (m_videoView.GetSafeHwnd()) m_videoView.ShowWindow(SW_HIDE);
    EndTimerAndViews();
  }
  m_dwPeerUin = 0;
  CloseVolumes();
  DestroyWindow();
}

// Other paths reach DestroyWindow without OnClose, a refused call for instance, so timer, effects
// panel and volume objects are released here as well; a second release does no harm.
void CAVIODlg::OnDestroy() {
  TalvoDialog::OnDestroy();
  KillTimer(TIMER_AVIO_CALL);
  m_bTimerRunning = false;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  if (manager.GetMainWnd() == GetSafeHwnd()) manager.SetMainWnd(nullptr);
  if (m_hEffectsWnd) {
    ::SendMessage(m_hEffectsWnd, WM_CLOSE, 0, 0);
    ::SendMessage(m_hEffectsWnd, WM_DESTROY, 0, 0);
    m_hEffectsWnd = nullptr;
  }
  m_pCallDlg.reset();
  CloseVolumes();
  if (IMBase* host = IMBase::GetIMInstance()) host->CloseCallWindow();
}

void CAVIODlg::PostNcDestroy() {
  TalvoDialog::PostNcDestroy();
  // The window is gone, so no channel thread waits on it any more.
  if (m_pDemo) {
    // Stopped before it is deleted, so that the manager no longer has it registered when its
    // memory goes.
    m_pDemo->Stop();
    delete m_pDemo;
    m_pDemo = nullptr;
  }
  delete m_pCustom;
  m_pCustom = nullptr;
  // Last of all: no member may be touched after this, and the window must have been made with new.
  delete this;
}

// ---------------------------------------------------------------- painting

BOOL CAVIODlg::PreTranslateMessage(MSG* pMsg) {
  if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(pMsg);
  return TalvoDialog::PreTranslateMessage(pMsg);
}

BOOL CAVIODlg::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(&client, kBackground);
  return TRUE;
}

void CAVIODlg::OnPaint() {
  if (IsIconic()) {
    TalvoDialog::OnPaint();
    return;
  }
  {
    // The end of this block destroys the paint DC and so finishes the paint cycle before OnNcPaint
    // draws.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBackground);
  }
  OnNcPaint();
}

LRESULT CAVIODlg::OnCtlColorStatic(WPARAM wParam, LPARAM) {
  if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(kBackground);
  }
  // The brush is only lent to the control, so it is a member made in the constructor and lives as
  // long as the window.
  return reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_brush));
}
