// CRoomAVSetDlg: the small pop-up a big room shows beside a member's video.
// For the user's own video it offers the output and input volume sliders and
// the switches for sending sound and video; for another member's video the
// switches for receiving that member's sound and video. It only reports the
// switches to its room window (message 2044); the room window applies them.
//
// Lives on the UI thread. The room window creates it once (a tool window
// above the desktop, no task-bar button, hidden), fills and shows it before
// each use and destroys it with the room. Escape and the close button only
// hide it.
#pragma once

#include "libs/avdevices/volume/Volume.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/IMTransparentStatic.h"
#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/MacRadioButton.h"
#include "plugins/chatroom/MySliderControl.h"

namespace IMPTPChat {

// Settings window -> room window, sent: wParam 0, lParam an AVSwitchParam*
// valid during the call.
constexpr UINT WM_ROOM_AVSETTING = 2044;

constexpr UINT IDD_ROOM_AVSET = 8280;
constexpr int IDC_AVSET_SPEAKER = 164;
constexpr int IDC_AVSET_VIDEO_ON = 165;
constexpr int IDC_AVSET_VIDEO_OFF = 166;
constexpr int IDC_AVSET_SOUND_ON = 167;
constexpr int IDC_AVSET_SOUND_OFF = 168;
constexpr int IDC_AVSET_MIC = 169;
constexpr int IDC_AVSET_OUTPUT = 236;
constexpr int IDC_AVSET_INPUT = 237;
constexpr int IDC_AVSET_HIDE = 242;
constexpr int IDC_AVSET_SOUND_LABEL = 431;
constexpr int IDC_AVSET_VIDEO_LABEL = 432;

// A slider position for a mixer line's volume: current x 100 / range, where
// a range of 0 and a current volume of 0 count as 1, kept inside 0..100 so a
// line without a mixer (every getter -1) leaves the slider at 0.
int VolumeToSliderPos(int current, int minimum, int maximum);
// The volume a slider position stands for: pos x range / 100 (0 for an
// empty or missing range).
DWORD SliderPosToVolume(int pos, int minimum, int maximum);
// Sets `volume` to `pos` percent of its range; nothing without a mixer.
void SetVolumePercent(IVolume& volume, int pos);

class CRoomAVSetDlg : public CDialog {
 public:
  // Makes the window at once: hidden, above the desktop. `roomWnd` receives
  // the switches.
  explicit CRoomAVSetDlg(CWnd* roomWnd);
  ~CRoomAVSetDlg() override;

  // The user's own video: opens the three mixer lines of device 0 and sets
  // both sliders from them; later changes elsewhere move the sliders.
  void InitVolumeSliders();
  // Shows the states of `userNumber`'s sound and video.
  void SetAVState(bool soundOn, bool videoOn, DWORD userNumber);
  // Shows or hides the controls of the user's own devices: the speaker and
  // microphone pictures and the two volume sliders.
  void ShowDeviceControls(bool show);
  // The window's height as made, with room for the device controls.
  int FullHeight() const { return m_nFullHeight; }

  BOOL GetSoundOn() const { return m_bSoundOn; }
  BOOL GetVideoOn() const { return m_bVideoOn; }
  DWORD GetUserNumber() const { return m_dwUserNumber; }

  CVolumeInXXX m_InputVolume;
  CVolumeOutMaster m_MasterVolume;
  CVolumeOutWave m_WaveVolume;

 protected:
  BOOL OnInitDialog() override;
  int OnCreate() override;
  void OnCancel() override;
  void OnOK() override {}
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  void PlaceHideButton();
  void OnSoundRadio();
  void OnVideoRadio();
  void SendSwitch(BYTE kind, BYTE on);
  void OnOutputReleased(NMHDR* hdr, LRESULT* result);
  void OnInputReleased(NMHDR* hdr, LRESULT* result);
  static void OnWaveChanged(DWORD volume, DWORD_PTR self);
  static void OnInputChanged(DWORD volume, DWORD_PTR self);

  HWND m_hRoomWnd = nullptr;
  BOOL m_bSoundOn = TRUE;
  BOOL m_bVideoOn = TRUE;
  DWORD m_dwUserNumber = 0;
  int m_nFullHeight = 0;

  CMySliderControl m_OutputSlider;
  CMySliderControl m_InputSlider;
  CNormalBitmapButtonEx m_btSpeaker;
  CNormalBitmapButtonEx m_btMic;
  CNormalBitmapButtonEx m_btHide;
  CMacRadioButton m_rdSoundOn, m_rdSoundOff, m_rdVideoOn, m_rdVideoOff;
  CIMTransparentStatic m_stSound, m_stVideo;
};

}  // namespace IMPTPChat
