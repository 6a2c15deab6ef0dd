// The room window's two small bars of buttons, both modeless child dialogs
// that reach their room window (an IRoomWindow) through their parent.
// CRoomAdjust, the function bar: keep the room as a favourite, invite
// contacts, the room's web administration, personal settings, the system's
// sound mixer, the media plug-in's video effects, and the recording source
// (commands 6000 to 6020, whoever issues them).
// CRoomMiniAdjust, the compact bar under the video area: room sound on and
// off, ask for or give up the floor.
//
//   bar.Create(roomWindow);   // then place it with MoveWindow
// UI thread; the room window owns the bars.
#pragma once

#include "libs/uicontrols/BitmapButton.h"
#include "platform/ui/Dialog.h"

namespace IMPTPChat {

class IRoomWindow;

constexpr UINT IDD_ROOM_ADJUST = 8271;
constexpr UINT IDD_ROOM_MINI_ADJUST = 8274;

constexpr int IDC_ADJUST_FAVORITE = 414;
constexpr int IDC_ADJUST_INVITE = 415;
constexpr int IDC_ADJUST_MANAGE = 410;
constexpr int IDC_ADJUST_PERSONAL = 416;
constexpr int IDC_ADJUST_SOUND = 413;
constexpr int IDC_ADJUST_EFFECTS = 411;
constexpr UINT ID_RECORD_SOURCE_FIRST = 6000;
constexpr UINT ID_RECORD_SOURCE_LAST = 6020;

constexpr int IDC_MINI_SOUND = 423;
constexpr int IDC_MINI_FLOOR = 424;
constexpr UINT_PTR TIMER_FLOOR_ANSWER = 2;
constexpr UINT kFloorAnswerMs = 30000;

// Bar -> room window.
constexpr UINT WM_ROOM_SOUND = 1676;         // wParam 1 on, 0 off
constexpr UINT WM_ROOM_SPEAKREQUEST = 1651;  // wParam 1 ask, 0 give up; lParam 2 when asking

// The class id the media player plug-in registers under.
extern const char* const kPlayerPluginClass;

class CRoomAdjust : public CDialog {
 public:
  CRoomAdjust();
  ~CRoomAdjust() override;
  static void RegisterTemplate();
  BOOL Create(CWnd* pRoomWnd);

  // 2: two rows of captioned buttons; any other value keeps the template's row.
  int m_nLayout = 2;
  // What the last look at the recording line found.
  DWORD m_nSourceItems = 0;
  DWORD m_dwSourceControl = 0;
  DWORD m_dwSourceControlType = 0;
  DWORD m_dwMicMuteControl = 0;
  int m_nChosenSource = -1;
  static constexpr int kMicrophoneItem = 1;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;

 private:
  IRoomWindow* Room() const;
  void OnFavorite();
  void OnInvite();
  void OnManage();
  void OnPersonal();
  void OnSoundSettings();
  void OnEffects();
  void OnRecordSource(int index);
  void ReadRecordingLine();

  CNormalBitmapButtonEx m_Buttons[6];
};

class CRoomMiniAdjust : public CDialog {
 public:
  CRoomMiniAdjust();
  ~CRoomMiniAdjust() override;
  static void RegisterTemplate();
  BOOL Create(CWnd* pRoomWnd);

  // 0 not asked, 1 in the speakers' queue, 2 holding the floor; the room
  // window sets it as the server answers.
  int m_nFloorState = 0;
  int m_nLayout = 2;
  CNormalBitmapButtonEx m_btSound, m_btFloor;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  // A forced system line in the room's text chat.
  virtual void AddRoomSystemLine(const CString& text);

 private:
  IRoomWindow* Room() const;
  void OnSound();
  void OnFloor();
  bool LargeRoom() const;
};

}  // namespace IMPTPChat
