// A detached video window of a call: the peer's video (m_bRemote 1) or the
// own camera picture (0) in a video area above a strip with the snapshot
// button. The window's minimise and maximise commands step it through three
// fixed video sizes (160 x 120, 320 x 240, 640 x 480) and full screen; the
// window itself is never minimised or maximised. A snapshot saves the local
// picture under ROOTDIR\photo\myphoto, plays the shutter and offers to open
// the picture. Closing it tells the call window (WM_AVIO_TOGGLEVIDEO with
// m_bRemote), which hides or shows it.
//
// UI thread. The call window owns it, sets m_bRemote, creates it with itself
// as parent and destroys it.
#pragma once

#include <string>

#include "client/dialogs/IpVideoShow.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/MyDlg.h"

constexpr UINT WM_AVIO_TOGGLEVIDEO = 1379;

// Dialog 3018 and its button.
constexpr UINT IDD_IPVIDEOWND = 3018;
constexpr UINT IDC_VIDEO_SNAPSHOT = 3520;

class CIpVideoWnd : public CMyDlg {
 public:
  enum { VIDEOWND_SMALL = 0, VIDEOWND_MEDIUM = 1, VIDEOWND_LARGE = 2, VIDEOWND_FULLSCREEN = 3 };
  static constexpr COLORREF kBackground = RGB(215, 238, 253);
  // Below the video: the strip with the snapshot button.
  static constexpr int kStripHeight = 52;

  explicit CIpVideoWnd(CWnd* pParent = nullptr);
  ~CIpVideoWnd() override;

  // Modeless, from dialog 3018.
  BOOL Create(CWnd* pParent);
  void UpdateTitle();

  CIpVideoShow& VideoArea() { return m_video; }

  int m_bRemote = 1;
  int m_nSizeState = VIDEOWND_MEDIUM;
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  std::string m_strCapWav;
  std::string m_strRootDir;

 protected:
  int OnCreate() override;
  BOOL OnInitDialog() override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  // WM_CLOSE and the caption's close box alike.
  void OnClose() override;
  void OnCancel() override;

 private:
  void FindRoot();
  // The window at the video size of `state`, kept where it is and in front.
  void ResizeTo(int state);
  void FullScreen();
  void Layout();
  void OnSnapshot();

  CWnd* m_pOwner;
  CIpVideoShow m_video;
  CNormalBitmapButtonEx m_btSnapshot;
  CRect m_rcClient;
};
