// The window of one call, or of the loop-back test of the own camera and
// microphone. It takes the call through its states (placing, ringing,
// connecting, connected, ended), turns its endpoint's channel events and the
// device library's notices into what the user sees, owns the ringing dialog
// in which the user places, answers, refuses or withdraws the call, shows the
// remote video above two waveform windows and offers the call's controls:
// local preview, sending video, speaker and microphone switches and volumes,
// text chat and a photo of the remote picture. It registers its endpoint with
// the device library when the call connects and unregisters it at the end.
//
// Threads: everything on the UI thread, apart from the channel events, which
// the channel library's threads send (1424) and which the window mutex
// serialises. A box such a handler raises is shown only after the handler
// returned, so that no channel thread waits for a person.
//
// Ownership: made with new; the window deletes itself once it is gone, and
// with it its endpoints (after the window, so that a channel thread still
// waiting to deliver an event has been released first) and its ringing
// dialog. The device library and the endpoint keep its handle until it is
// cleared on close and destruction.
#pragma once

#include <memory>
#include <string>

#include "client/dialogs/IpVideoShow.h"
#include "include/hostadd/IMContact.h"
#include "libs/avdevices/AVIOInputBases.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/volume/Volume.h"
#include "libs/uicontrols/BitmapButton.h"
#include "outside/hostadd/TalvoDialog.h"
#include "platform/sys/Sync.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "plugins/call/AVIOCallDlg.h"
#include "plugins/call/IpVideoWnd.h"
#include "plugins/call/IpWaveShow.h"

class CAVIOCustom;
class CAVIODemoCustom;
class IAVIOCustomBase;

// The messages the window answers besides the standard ones.
constexpr UINT WM_AVIO_NOTICE = WM_AVIO_ERROR;  // 1074: device failures, the end of a call
constexpr UINT WM_AVIO_LEVEL = WM_AVIO_AUDIO;   // 1075: a sound frame's level
constexpr UINT WM_AVIO_AUTOCALL = 2425;
constexpr UINT WM_AVIO_CLOSECALL = 2426;

// The notices of 1074: the low 16 bits the kind, the high 16 bits which one.
constexpr WPARAM AVIO_NOTICE_NETWORK_LOST = 0x10003;
constexpr WPARAM AVIO_NOTICE_PEER_ENDED = 0x20003;
constexpr WPARAM AVIO_NOTICE_SOCKET = 0x10005;
constexpr WPARAM AVIO_NOTICE_MICROPHONE = 0x20005;
constexpr WPARAM AVIO_NOTICE_PLAYBACK = 0x30005;
constexpr WPARAM AVIO_NOTICE_AUDIO_CODEC = 0x60005;
constexpr WPARAM AVIO_NOTICE_VIDEO_CODEC = 0x70005;

// Dialog 3019 and its controls.
constexpr UINT IDD_AVIO_DLG = 3019;
constexpr UINT IDC_AVIO_REMOTEVIDEO = 3509;
constexpr UINT IDC_AVIO_CHAT = 3510;
constexpr UINT IDC_AVIO_LOCALVIDEO = 3511;
constexpr UINT IDC_AVIO_VIDEOSEND = 3512;
constexpr UINT IDC_AVIO_CLOSE = 3513;
constexpr UINT IDC_AVIO_PHOTO = 3515;
constexpr UINT IDC_AVIO_FPS = 3516;
constexpr UINT IDC_AVIO_TIME = 3517;
constexpr UINT IDC_AVIO_SPEAKER = 3518;
constexpr UINT IDC_AVIO_MIC = 3519;
constexpr UINT IDC_AVIO_EFFECTS = 3524;
constexpr UINT IDC_AVIO_SPEAKER_VOLUME = 3525;
constexpr UINT IDC_AVIO_MIC_VOLUME = 3526;
// The same commands from the plug-in's menus.
constexpr UINT ID_AVIO_REMOTEVIDEO = 5001;
constexpr UINT ID_AVIO_VIDEOSEND = 5002;
constexpr UINT ID_AVIO_LOCALVIDEO = 5003;
constexpr UINT ID_AVIO_CHAT = 5004;
constexpr UINT ID_AVIO_SPEAKER = 5007;
constexpr UINT ID_AVIO_MIC = 5008;

// The window's texts, by their string ids.
constexpr UINT IDS_AVIO_MIC_FAILED = 3002;
constexpr UINT IDS_AVIO_PLAYBACK_FAILED = 3003;
constexpr UINT IDS_AVIO_AUDIO_CODEC_FAILED = 3004;
constexpr UINT IDS_AVIO_PEER_ENDED = 3009;
constexpr UINT IDS_AVIO_VIDEO_CODEC_FAILED = 3014;
constexpr UINT IDS_AVIO_NETWORK_LOST = 3015;
constexpr UINT IDS_AVIO_SOCKET_FAILED = 3016;
constexpr UINT IDS_AVIO_TIP_REMOTE = 3039;
constexpr UINT IDS_AVIO_TIP_SEND = 3040;
constexpr UINT IDS_AVIO_TIP_LOCAL = 3041;
constexpr UINT IDS_AVIO_TIP_CHAT = 3042;
constexpr UINT IDS_AVIO_TIP_CLOSE = 3043;
constexpr UINT IDS_AVIO_CONNECTED = 3044;
constexpr UINT IDS_AVIO_CONNECTING = 3047;
constexpr UINT IDS_AVIO_TITLE_CALL = 3060;
constexpr UINT IDS_AVIO_STOP_VIDEO = 3064;
constexpr UINT IDS_AVIO_SEND_VIDEO = 3065;
constexpr UINT IDS_AVIO_TITLE_LOOPBACK = 3066;

// A vertical volume trackbar whose lowest position is at the top, as the
// window's volume arithmetic expects (the loudest setting is position 0).
class CVolumeTrackbar : public CSliderCtrl {
 public:
  CVolumeTrackbar();
  void ShowMinimumAtTop();
};

enum CallState {
  CALLSTATE_IDLE = 0,
  CALLSTATE_INCOMING = 1,
  CALLSTATE_CALLING = 2,
  CALLSTATE_CANCELLED = 3,
  CALLSTATE_REFUSED = 4,
  CALLSTATE_CONNECTING = 5,
  CALLSTATE_FAILED = 6,
  CALLSTATE_CONNECTED = 7,
};

class CAVIODlg : public TalvoDialog, public IAVIOWindow {
 public:
  static constexpr UINT_PTR TIMER_AVIO_CALL = 1002;
  static constexpr UINT TIMER_AVIO_CALL_MS = 1000;
  // Timer runs in a row without received bytes after which the call is lost.
  static constexpr int kStallLimit = 5;
  static constexpr COLORREF kBackground = RGB(215, 238, 253);
  // Where the remote video sits in the client area.
  static constexpr RECT kVideoRect = {3, 22, 332, 271};
  static constexpr const char* kEffectsPluginClass = "CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00";

  // The window is made at once (hidden), registered under (service, the
  // contact's uin); it owns `endpoint` (may be null).
  CAVIODlg(const std::string& service, const IMContact& contact, CAVIOCustom* endpoint, int incoming,
           CWnd* pParent = nullptr);
  ~CAVIODlg() override;

  // Mode 1 places a call to `contact` through `endpoint` (a CAVIOCustom);
  // mode 0 shows the loop-back test through `endpoint` (a CAVIODemoCustom).
  // The window owns a given endpoint.
  void InitCall(int mode, const IMContact& contact, IAVIOCustomBase* endpoint);

  virtual void ShowCallWindow();
  virtual int ShowStringMessage(UINT textId, UINT captionId, UINT type);
  virtual void OnRemoteCall(unsigned int uin, const std::string& note);
  virtual void OnRemoteCancel();
  virtual void OnRemoteRefuse();
  virtual void OnRemoteAccept();
  virtual void OnConnected(unsigned int uin);
  virtual void OnDisconnected(unsigned int uin);
  virtual void OnCallStatus();
  virtual void OnCallFatal(unsigned int uin, const std::string& text);

  // The end of the call shows no box and leaves the window open; a call not
  // yet connected is placed or accepted at once.
  void ProceedQuietly();
  int IsLoopbackRunning() const;
  BOOL Lock(DWORD ms);
  void Unlock();

  // The channel's incoming calls get a window of this kind (the endpoint's
  // hook); null removes it.
  static void InstallIncomingWindowHook(bool install = true);
  // The texts of the plug-in's string ids.
  static std::string LoadText(UINT id);

  // What tests and the plug-in read.
  CallState GetState() const { return m_nState; }
  int GetMode() const { return m_nMode; }
  DWORD GetPeerUin() const { return m_dwPeerUin; }
  CAVIOCallDlg* GetCallDlg() { return m_pCallDlg.get(); }
  CAVIOCustom* GetCallEndpoint() const { return m_pCustom; }
  CAVIODemoCustom* GetLoopbackEndpoint() const { return m_pDemo; }
  CIpVideoShow& GetVideoView() { return m_videoView; }
  CIpWaveShow& GetRemoteWave() { return m_remoteWave; }
  CIpWaveShow& GetLocalWave() { return m_localWave; }
  CIpVideoWnd& GetLocalVideoWnd() { return m_localWnd; }
  CIpVideoWnd& GetRemoteVideoWnd() { return m_remoteWnd; }
  int IsVideoSending() const { return m_bSendVideo; }
  int IsSpeakerOn() const { return m_bSpeaker; }
  int IsMicOn() const { return m_bMic; }
  int IsCloseAllowed() const { return m_bCloseAllowed; }
  int IsQuiet() const { return m_bQuiet; }
  HWND GetEffectsWnd() const { return m_hEffectsWnd; }
  // The status text of a timer run: `bytes` moved in `ms` at call second
  // `seconds`.
  static std::string RateText(unsigned bytes, DWORD ms, int seconds);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  void OnClose() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  void RegisterHandlers();
  void FindRoot();
  // The endpoint's windows and the device manager's point at this window.
  void PointEndpointHere(IAVIOCustomBase* endpoint);
  void PointManagerHere();
  void SetupVolumes();
  void CloseVolumes();
  void ShowSendVideoText();
  void SetItemText(UINT id, const std::string& text);
  void ShowItem(UINT id, bool show);
  void EnableItem(UINT id, bool enable);
  void Box(const char* caption, const std::string& text);
  void PressCallDlgCancel();
  void StoreSequence(DWORD seq) { m_dwSequence = seq; }
  void EndTimerAndViews();

  LRESULT OnChannelEvent(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeviceNotice(WPARAM wParam, LPARAM lParam);
  LRESULT OnAudioLevel(WPARAM wParam, LPARAM lParam);
  LRESULT OnCallDlgAnswer(WPARAM wParam, LPARAM lParam);
  LRESULT OnToggleVideoWnd(WPARAM wParam, LPARAM lParam);
  LRESULT OnAutoCall(WPARAM wParam, LPARAM lParam);
  LRESULT OnCloseCall(WPARAM wParam, LPARAM lParam);
  LRESULT OnVersionNotice(WPARAM wParam, LPARAM lParam);
  LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);
  void OnVideoSend();
  void OnChat();
  void OnMicMute();
  void OnSpeakerMute();
  void OnLocalVideo();
  void OnRemoteVideo();
  void ShowEffectsPanel();
  void OnTakePhoto();
  void OnSpeakerReleased(NMHDR*, LRESULT* result);
  void OnMicReleased(NMHDR*, LRESULT* result);
  static void OnWaveVolumeChanged(DWORD volume, DWORD_PTR user);
  static void OnInputVolumeChanged(DWORD volume, DWORD_PTR user);
  static int TrackbarPos(IVolume* volume, DWORD value);

  CAVIOCustom* m_pCustom = nullptr;
  CAVIODemoCustom* m_pDemo = nullptr;
  std::unique_ptr<CAVIOCallDlg> m_pCallDlg;
  CallState m_nState = CALLSTATE_IDLE;
  int m_nMode = 1;
  int m_bIncoming = 0;
  IMContact m_contact;
  DWORD m_dwPeerUin = 0;
  int m_bQuiet = 0;
  int m_bCloseAllowed = 1;
  int m_bSendVideo = 1;
  int m_bSpeaker = 1;
  int m_bMic = 1;
  int m_nSeconds = 0;
  unsigned m_nLastSent = 0;
  unsigned m_nLastRcv = 0;
  DWORD m_dwLastTick = 0;
  int m_nStall = 0;
  bool m_bVolumesReady = false;
  bool m_bTimerRunning = false;
  std::string m_strRootDir;
  std::string m_strCapWav;
  HWND m_hEffectsWnd = nullptr;
  plat::TimedMutex m_mutex;

  CIpVideoShow m_videoView;
  CIpWaveShow m_remoteWave;
  CIpWaveShow m_localWave;
  CIpVideoWnd m_remoteWnd;
  CIpVideoWnd m_localWnd;
  std::unique_ptr<CVolumeOutMaster> m_volMaster;
  std::unique_ptr<CVolumeOutWave> m_volWave;
  std::unique_ptr<CVolumeInXXX> m_volIn;
  CToolTipCtrl m_tooltip;
  CBrush m_brush;
  CNormalBitmapButtonEx m_buttons[9];
  CVolumeTrackbar m_speakerVolume;
  CVolumeTrackbar m_micVolume;
};
