// The ringing dialog of a call: on screen while a call is being set up. The
// calling side writes a note, picks video quality or speed and asks; the
// called side sees who calls with the caller's note and accepts or refuses.
// While it waits it plays the ring tones through the sound pipe, fills its
// progress bar, flashes the contact's face and gives up by itself after a
// fixed number of ring periods. The answer and the time-out go to the call
// window as WM_AVIO_CALLANSWER (wParam the incoming flag, lParam 1 place or
// accept, 2 withdraw, refuse or time-out); the call window tells the dialog
// what the peer answered (SetCallStatus) and how it ended (ShowResult).
//
// UI thread. The call window owns it, sets m_pCallWnd right after making it,
// creates it modeless on the desktop and destroys and deletes it.
#pragma once

#include <string>

#include "client/chatui/controls/ButtonST.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "include/hostadd/IMContact.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/MyDlg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

constexpr UINT WM_AVIO_CALLANSWER = 1100;

// Dialog 3020 and its controls.
constexpr UINT IDD_AVIO_CALL = 3020;
constexpr UINT IDC_CALL_NOTE = 3500;
constexpr UINT IDC_CALL_UIN = 3501;
constexpr UINT IDC_CALL_NICK = 3502;
constexpr UINT IDC_CALL_FACE = 3503;
constexpr UINT IDC_CALL_PROGRESS = 3504;
constexpr UINT IDC_CALL_STATUS = 3505;
constexpr UINT IDC_CALL_UIN_LABEL = 3506;
constexpr UINT IDC_CALL_NICK_LABEL = 3507;
constexpr UINT IDC_CALL_NOTE_LABEL = 3508;
constexpr UINT IDC_CALL_QUALITY_LABEL = 3522;
constexpr UINT IDC_CALL_QUALITY = 3529;
constexpr UINT IDC_CALL_SPEED = 3530;
constexpr UINT IDC_CALL_SPEED_LABEL = 3533;

// The plug-in's own group icon, its dialogs' window icon.
constexpr UINT IDI_DUETTO = 3017;

// The plug-in's module table (icons and templates of its windows).
HINSTANCE DuettoModule();
// The options of the plug-in's dialogs: its own icon and a task bar button.
CMyDlg::Options DuettoDialogOptions();

class CAVIOCallDlg : public CMyDlg {
 public:
  static constexpr UINT_PTR TIMER_CALL_RING = 1;
  static constexpr UINT TIMER_CALL_RING_MS = 3000;
  static constexpr UINT_PTR TIMER_CALL_FLASH = 2;
  static constexpr UINT TIMER_CALL_FLASH_MS = 500;
  static constexpr UINT_PTR TIMER_CALL_BUSY = 3;
  static constexpr UINT TIMER_CALL_BUSY_MS = 1500;
  static constexpr COLORREF kBackground = RGB(215, 238, 253);

  CAVIOCallDlg(int incoming, int quality, const IMContact& contact, CWnd* pParent = nullptr);
  ~CAVIOCallDlg() override;

  // Modeless, from dialog 3020.
  BOOL Create(CWnd* pParent = nullptr);

  void SetCallStatus(const std::string& status, const std::string& note);
  void ShowResult(const std::string& text);
  void SetContact(const IMContact& contact);

  // Whether the dialog keeps timer `id` running (test view of its state).
  bool TimerRunning(UINT_PTR id) const { return id < 4 && m_bTimer[id]; }

  int m_bIncoming;
  int m_nQuality;
  std::string m_strNick;
  std::string m_strUin;
  std::string m_strNote;
  DWORD m_dwUin = 0;
  int m_nFace = 0;
  int m_nFlash = 0;
  int m_nTicks = 0;
  int m_nTickLimit = 25;
  CWnd* m_pCallWnd = nullptr;
  std::string m_strDialWav, m_strRingInWav, m_strRingOutWav, m_strBusyWav;
  int m_nWaveOutDevice = -1;

 protected:
  int OnCreate() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnDestroy() override;

 private:
  LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);
  void OnFace();
  void FindTones();
  void ReadControls();
  void Answer(LPARAM what);
  void StartTimer(UINT_PTR id, UINT ms);
  void StopTimer(UINT_PTR id);
  void ShowFace(int state);
  void SetItemText(UINT id, const std::string& text);
  void ShowItem(UINT id, bool show);
  void EnableItem(UINT id, bool enable);
  void SetStatus(const std::string& text);
  void Play(const std::string& tone);
  // The refusal-like answers: the status, OK gone, "取消" left and the busy
  // tone repeating.
  void Failed(const char* text);

  bool m_bTimer[4] = {};
  CBrush m_brush;
  CTransparentStatic m_labels[8];
  CQVButtonST m_face;
  CEdit m_note;
  CProgressCtrl m_progress;
  CNormalBitmapButtonEx m_btOK;
  CNormalBitmapButtonEx m_btCancel;
};
