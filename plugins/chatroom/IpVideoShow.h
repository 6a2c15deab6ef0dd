// IMPTPChat::CIpVideoShow: the window of one microphone slot in a ten-person
// video room: the member's video, a level bar, his name, his large face and a
// strip of small status icons with tool tips; clicks on the icons go to the
// room window, and a microphone button asks for or gives up the microphone.
// It draws from the shared video skin table (SkinVideo): b1 the level icon
// (five states), b2 the microphone (two), b3 the photo (two), b4 the function
// icon (three), b9 the background; w1 the video, w2 the name, w3 the icon
// strip, w4 the audio-activity area and w5 the level bar.
//
// UI thread. The room window creates one per slot, fills it with SetUser,
// sets its occupied flag, and destroys it with the room; it outlives it.
#pragma once

#include <memory>
#include <string>

#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/IMMemDC.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"
#include "libs/pictures/Picture.h"
#include "plugins/chatroom/SlotWindows.h"

namespace IMPTPChat {

constexpr int IDC_SLOT_MICBUTTON = 1000;

class CIpVideoShow : public CWnd {
 public:
  CIpVideoShow();
  ~CIpVideoShow() override;

  // The room window: it gets the messages and answers the questions.
  void SetOwner(CWnd* room, ISlotWindowOwner* view) {
    m_pOwner = room;
    m_pOwnerView = view;
  }
  // A child of the room window (WS_CHILD), hidden until the room shows it.
  BOOL Create(const RECT& rect, CWnd* pParent);

  void SetUser(DWORD uin, BYTE present, const char* name, DWORD value1, DWORD flags, DWORD face, BYTE micState,
               BYTE value2, DWORD repaintAll);
  void SetAudioIndicator(int value);

  // The picture file SetUser loaded last (empty before any).
  const std::string& GetPictureFile() const { return m_strPictureFile; }
  const CToolTipCtrl& GetToolTip() const { return m_ToolTip; }
  CNormalBitmapButtonEx* GetMicButton() const { return m_pMicButton.get(); }
  // The skin's rectangles.
  static CRect VideoRect();
  static CRect NameRect();
  static CRect IconStrip();
  static CRect ActivityRect();
  static CRect LevelBarRect();

  // Written by the room window.
  DWORD m_bOccupied = 0;
  DWORD m_dwUin = 0;
  std::string m_strName;
  BYTE m_bPresent = 0;
  DWORD m_bPictureLoaded = 0;
  DWORD m_nAudioActivity = 0;
  DWORD m_nFace = 0;
  DWORD m_dwFlags = 0;
  BYTE m_byMicState = 0;
  DWORD m_bLevelMeter = 1;
  int m_nLevelIcon = -1;
  DWORD m_bForward = 0;
  HWND m_hForward[2] = {nullptr, nullptr};
  DWORD m_dwValue1 = 0;
  BYTE m_byValue2 = 0;
  DWORD m_dwRepaintAll = 0;

 protected:
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnDestroy() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 private:
  LRESULT OnVideoMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnAudioLevel(WPARAM wParam, LPARAM lParam);
  void OnMicButton();
  // The forward window that takes this slot's pictures and levels instead of
  // it, or null when it draws them itself.
  HWND ForwardWindow(bool levels) const;
  int RoomType() const;
  void Notify(UINT message);

  CWnd* m_pOwner = nullptr;
  ISlotWindowOwner* m_pOwnerView = nullptr;
  CPicture m_Picture;
  std::string m_strPictureFile;
  CToolTipCtrl m_ToolTip;
  std::unique_ptr<CNormalBitmapButtonEx> m_pMicButton;
  CVideoFrame m_frame;
  int m_nLevel = -1;  // the last peak, -1 before the first
};

}  // namespace IMPTPChat
