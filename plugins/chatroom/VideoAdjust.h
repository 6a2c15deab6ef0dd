// CVideoAdjust: the audio/video management panel at the side of a room
// window: enter or leave the video chat, take or give up the microphone,
// invite contacts, add the room to the favourites, personal settings, the
// local photo, video effects, sound settings, the speaker and microphone
// buttons and the output and input volume sliders. Requests go to the room
// window as posted or sent messages; the room window answers with 1644, 1652
// and 1680. Each request disables its button behind a 30-second guard timer
// that gives the button back (with a line in the room's text chat) when no
// answer comes.
//
// Lives on the UI thread. The room window creates it as a child, sets the
// room type, id and window before creating it, lays it out and destroys it
// with the room.
#pragma once

#include <functional>

#include "libs/avdevices/volume/Volume.h"
#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/MySliderControl.h"

namespace IMPTPChat {

class IRoomWindow;

// Panel -> room window.
// Posted: wParam the panel's on-microphone state (0 take, 1 give up).
constexpr UINT WM_ROOM_TAKEMIC = 1643;
// Posted: wParam 1 join the video chat, 0 leave it.
constexpr UINT WM_ROOM_VIDEOCHAT = 1651;
// Sent: the local photo dialog.
constexpr UINT WM_ROOM_PHOTO = 1653;
// Room window -> panel.
// wParam the new on-microphone state.
constexpr UINT WM_ADJUST_MICSTATE = 1644;
constexpr UINT WM_ADJUST_NOTHING = 1650;
// wParam 1 in the video chat, 0 out of it.
constexpr UINT WM_ADJUST_VIDEOCHATSTATE = 1652;
// wParam 4104: the video chat asks for a password.
constexpr UINT WM_ADJUST_VIDEOCHATPASSWORD = 1680;

constexpr UINT IDD_VIDEO_ADJUST = 8238;
constexpr int IDC_ADJUST_SOUNDCTRL = 173;   // microphone button
constexpr int IDC_ADJUST_SPEAKER = 208;
constexpr int IDC_ADJUST_VIDEOSWITCH = 218;
constexpr int IDC_ADJUST_EFFECTS = 219;
constexpr int IDC_ADJUST_INVITE = 222;
constexpr int IDC_ADJUST_PHOTO = 223;
constexpr int IDC_ADJUST_PERSONAL = 224;
constexpr int IDC_ADJUST_ROOMMANAGE = 227;
constexpr int IDC_ADJUST_GROUPBOX = 228;
constexpr int IDC_ADJUST_TAKEMIC = 235;
constexpr int IDC_ADJUST_OUTPUT = 236;
constexpr int IDC_ADJUST_INPUT = 237;
constexpr int IDC_ADJUST_SOUNDSET = 266;
constexpr int IDC_ADJUST_FAVORITE = 268;
constexpr int IDC_ADJUST_UNUSED = 277;
constexpr int IDC_ADJUST_MANAGECAPTION = 282;
constexpr int IDC_ADJUST_VIDEOCHAT = 283;
constexpr int IDC_ADJUST_GROUPMANAGE = 288;
constexpr int IDC_ADJUST_INVITEMEET = 302;
constexpr int IDC_ADJUST_ADDMEMBER = 360;
constexpr int IDC_ADJUST_LEAVEGROUP = 361;
constexpr int IDC_ADJUST_AVCAPTION = 396;

constexpr UINT_PTR TIMER_ADJUST_MIC = 1;
constexpr UINT_PTR TIMER_ADJUST_VIDEOCHAT = 2;
constexpr UINT kAdjustGuardMs = 30000;

// The panel's texts in the plug-in's string table.
constexpr UINT IDS_MIC_DELAY = 8008;     // "麦克操作延时"
constexpr UINT IDS_GIVE_UP_MIC = 8126;   // "放    麦"
constexpr UINT IDS_TAKE_MIC = 8127;      // "拿    麦"
constexpr UINT IDS_VIDEOCHAT_DELAY = 8233;  // "视聊操作延时"

// The media player plug-in, which shows the video effects of a room.
constexpr const char* kPlayerPluginClass = "CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00";

class CVideoAdjust : public CDialog {
 public:
  CVideoAdjust();
  ~CVideoAdjust() override;

  // Template 8238 as a child of the room window.
  BOOL Create(CWnd* pParent);

  // Kills both guard timers, disables the room's audio/video buttons and
  // puts "进入视聊" back (the room's audio/video was torn down).
  void ResetVideoChatButtons();

  // The modal dialogs of buttons 302 (invite into the video chat), 222
  // (invite contacts into the room) and 224 (personal settings). The plug-in
  // sets them where those dialogs are built; unset buttons do nothing.
  static std::function<void(CVideoAdjust&)> s_OpenInviteMeetDlg;
  static std::function<void(CVideoAdjust&)> s_OpenInviteDlg;
  static std::function<void(CVideoAdjust&)> s_OpenPersonManaDlg;

  // Set by the room window before Create.
  WORD m_RoomType = 1;
  DWORD m_dwRoomId = 0;
  HWND m_hRoomWnd = nullptr;  // null: the parent

  BOOL m_bSpeakerOn = TRUE;
  BOOL m_bMicOn = TRUE;
  // Where the ten-person bar's lower part begins, as last laid out.
  int m_Split = 160;
  DWORD m_bOnMic = 0;

  CVolumeInXXX m_InputVolume;
  CVolumeOutMaster m_MasterVolume;
  CVolumeOutWave m_WaveVolume;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnSize(UINT nType, int cx, int cy) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnDestroy() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;

 private:
  IRoomWindow* Room();
  HWND RoomWnd();
  void AddChatLine(UINT stringId);
  void Layout();
  void SetTakeMicCaption(DWORD onMic);

  void OnVideoChat();
  void OnTakeMic();
  void OnPhoto();
  void OnFavorite();
  void OnVideoSwitch();
  void OnVideoEffects();
  void OnSoundSettings();
  void OnSpeaker();
  void OnMicrophone();
  void OnOutputReleased(NMHDR* hdr, LRESULT* result);
  void OnInputReleased(NMHDR* hdr, LRESULT* result);
  LRESULT OnMicState(WPARAM wParam, LPARAM lParam);
  LRESULT OnVideoChatState(WPARAM wParam, LPARAM lParam);
  LRESULT OnVideoChatPassword(WPARAM wParam, LPARAM lParam);
  static void OnWaveChanged(DWORD volume, DWORD_PTR self);
  static void OnInputChanged(DWORD volume, DWORD_PTR self);

  CNormalBitmapButtonEx m_btManageCaption, m_btAVCaption, m_btVideoChat, m_btAddMember, m_btTakeMic;
  CNormalBitmapButtonEx m_btSpeaker, m_btMic;
  CMySliderControl m_OutputSlider;
  CMySliderControl m_InputSlider;
  CBitmap m_Bitmaps[6];
};

}  // namespace IMPTPChat
