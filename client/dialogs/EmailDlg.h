// CEmailDlg: the "我的视频" window. It shows the own camera picture and keeps
// a snapshot of it as a bitmap file under the data root's photo folder when
// "拍照" is pressed. The minimise and maximise commands step the picture
// through four sizes instead of minimising or maximising the window.
//
// Opened by the host service (the room window's photo button) with the sizes
// 320 × 240 up to 1280 × 960, and by the video page of the preferences with
// 176 × 144 up to 704 × 576. Modeless, on the desktop, made in the
// constructor; the object deletes itself once its window is gone. While it
// lives its local endpoint keeps the device session running. UI thread only.
#pragma once

#include <memory>

#include "client/dialogs/AVIOLocalCustom.h"
#include "client/dialogs/IpVideoShow.h"
#include "client/dialogs/MyDlg.h"
#include "libs/uicontrols/BitmapButton.h"

struct MainRoomOpeners;

constexpr UINT IDD_EMAIL = 142;
constexpr UINT IDC_EMAIL_PHOTO = 1246;

// The window's face behind the picture.
constexpr COLORREF EMAIL_BACKGROUND = RGB(215, 237, 253);

class CEmailDlg : public talvo::CMyDlg {
 public:
  // From the host service: the larger sizes.
  explicit CEmailDlg(CWnd* pParent = nullptr);
  // From the video page, for the device chosen there (-1 for none): the
  // smaller sizes.
  CEmailDlg(int selectedIndex, CWnd* pParent);

  static void RegisterTemplate();
  // Makes the main window's photo service and the video page's preview
  // button open this window.
  static void InstallOpener(MainRoomOpeners& openers);

  // The picture's size now, and the size step (0 to 3).
  CSize PictureSize() const;
  int SizeIndex() const { return m_nSizeIndex; }
  int SelectedIndex() const { return m_nSelectedIndex; }
  // The band between the window and its client area, measured at creation.
  CSize FrameSize() const { return CSize(m_nFrameWidth, m_nFrameHeight); }
  CIpVideoShow& Picture() { return m_picture; }
  // The endpoint while the preview runs; null without one.
  CAVIOLocalCustom* Endpoint() const { return m_pEndpoint.get(); }

 protected:
  int OnCreate() override;
  BOOL OnInitDialog() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  void OnPaint() override;
  void OnDestroy() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void Open();
  // What window creation does: folders, the picture window, the frame.
  void Prepare();
  // The window's size for the current step, kept where it is.
  void FitWindow();
  void OnPhoto();

  static const int kHostWidths[4];
  static const int kHostHeights[4];
  static const int kPageWidths[4];
  static const int kPageHeights[4];

  int m_nSelectedIndex = -1;
  int m_nSizeIndex = 0;
  const int* m_pWidths;
  const int* m_pHeights;
  int m_nFrameWidth = 0;
  int m_nFrameHeight = 0;
  bool m_bPrepared = false;
  CIpVideoShow m_picture;
  CNormalBitmapButtonEx m_btPhoto;
  CString m_strSoundFile;
  CString m_strRootDir;
  std::unique_ptr<CAVIOLocalCustom> m_pEndpoint;
};
