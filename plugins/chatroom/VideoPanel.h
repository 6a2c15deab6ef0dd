// CVideoPanel: the child dialog that shows one microphone slot of a big room:
// the member's video (or his face while none has come), name and number,
// level and switch icons, an audio level bar, the speaking time left on slot
// 0 and the tool button that takes or gives up the slot. Clicks become
// messages to the room window (its parent) and, for the chat target, to the
// room's text chat pane.
//
// Threads: everything runs on the UI thread except OnVideoFrame, which the
// slot's receiver calls on its media thread: it only copies the frame under
// the copy's lock and posts the repaint to the panel.
// Ownership: the room window creates one per slot, reuses it between members
// and destroys it with the room, after unbinding it from the slot's receiver
// (the receiver may be calling OnVideoFrame until then).
#pragma once

#include <string>

#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/uicontrols/IMMemDC.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ListViews.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/SlotWindows.h"

namespace IMPTPChat {

constexpr UINT IDD_VIDEO_PANEL = 2000;
constexpr int IDC_VIDEO_PANEL_VIDEO = 2000;
constexpr int IDC_VIDEO_PANEL_BAR = 2014;
constexpr int IDC_VIDEO_PANEL_INFO = 2015;
constexpr UINT_PTR TIMER_VIDEO_PANEL_COUNTDOWN = 1;

class CVideoPanel : public CDialog, public CMedieaInterFace {
 public:
  // Regions of the bottom strip.
  enum Region : int {
    REGION_NET = 0,
    REGION_LEVEL = 1,
    REGION_NAME = 2,
    REGION_TIMER = 3,
    REGION_TOOL = 4,
    REGION_SLOT = 5,
    REGION_MIC = 6,
    REGION_CAMERA = 7,
    REGION_COUNT = 8
  };

  CVideoPanel();
  ~CVideoPanel() override;

  // Template 2000 as a child of the room window.
  BOOL Create(CWnd* pParent, ISlotWindowOwner* owner);

  void SetPanelUser(const std::string& name, BYTE shown, DWORD uin, DWORD levelFlags, DWORD face, BYTE extra,
                    WORD remainingSeconds);
  void SetButtonState(int state);
  void ShowToolButtons(bool show);
  void EnableToolButton(bool enable);

  // Receiver's media thread: copies the frame and posts the repaint.
  int OnVideoFrame(const void* pixels, BITMAPINFO* format) override;

  const CRect& GetVideoRect() const { return m_rcVideo; }
  const CRect& GetLevelBarRect() const { return m_rcAudio; }
  const CRect& GetRegion(int region) const { return m_rcRegion[region]; }
  // The countdown as it is drawn; empty when none is.
  CString CountdownText() const;
  const CToolTipCtrl& GetToolTip() const { return m_ToolTip; }

  // Written directly by the room window.
  int m_nVideoSizeIndex = 2;
  DWORD m_bVideoEnabled = 1;
  DWORD m_bLevelEnabled = 1;
  DWORD m_bOccupied = 0;
  DWORD m_bVideoArrived = 0;
  BYTE m_bShown = 0;
  std::string m_strName;
  DWORD m_dwUin = 0;
  DWORD m_dwLevelFlags = 0;
  DWORD m_nFace = 0;
  BYTE m_byExtra = 0;
  BYTE m_bAudioOn = 1;
  BYTE m_bVideoOn = 1;
  bool m_bToolShown = true;
  bool m_bToolEnabled = true;
  int m_nSlotIndex = 0;
  int m_nButtonState = 0;
  WORD m_nRemainSeconds = 0;
  bool m_bHover = false;
  bool m_bTracking = false;

  // The video sizes the size index chooses.
  static const SIZE kVideoSizes[6];

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnPaint() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnDestroy() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  LRESULT OnVideoMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnAudioLevel(WPARAM wParam, LPARAM lParam);
  LRESULT OnFrameReady(WPARAM wParam, LPARAM lParam);
  void Layout();
  void FrameArrived();
  void SendChatTarget();

  ISlotWindowOwner* m_pOwner = nullptr;
  CFont m_font;
  CToolTipCtrl m_ToolTip;
  CRect m_rcVideo;
  CRect m_rcAudio;
  CRect m_rcStrip;
  CRect m_rcRegion[REGION_COUNT];
  CVideoFrame m_frame;
  int m_nLevel = -1;  // the last peak, -1 before the first
};

}  // namespace IMPTPChat
