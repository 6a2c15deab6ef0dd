// The enlarged video window of one chair: a caption-less pop-up with a
// nine-piece picture frame, the player's name under the video and four small
// buttons (close, larger, smaller, photo). The game window makes one per
// chair, hidden; while shown, the engine paints the chair's video into its
// video area as a further window of the channel (the own chair: the local
// preview). Dragged by any point of its background.
//
// UI thread. Owned by the game window, which deletes it at its teardown.
#pragma once

#include <QImage>

#include "game/tablebase/BmpButton.h"
#include "include/tavolex/GamePlayerInfo.h"
#include "include/tavolex/PlayerShow.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CBaseGameDlg;

constexpr UINT IDD_PLAYER_AV_DLG = 6004;
constexpr UINT IDC_PLAYERAV_CLOSE = 30001;
constexpr UINT IDC_PLAYERAV_ZOOMIN = 30002;
constexpr UINT IDC_PLAYERAV_ZOOMOUT = 30003;
constexpr UINT IDC_PLAYERAV_CAPTURE = 30004;

class CPlayerAVDlg : public CDialog {
 public:
  explicit CPlayerAVDlg(CWnd* parent = nullptr);
  ~CPlayerAVDlg() override;

  void SetShow(CPlayerShow* show) { m_pPlayerShow = show; }
  void SetPlayer(CGamePlayerInfo* player) { m_pPlayer = player; }

  BOOL OnInitDialog() override;
  void LoadPic();
  void CreateBtn();
  // Lays out the video area and the buttons for `scale` (1-6); moves neither
  // the window nor the video area's window.
  void SetPosition(int scale);
  void Show();
  void Hide();
  void OnCapturePhoto();
  void OnClickedBtn(UINT id);

  CBaseGameDlg* m_pGameDlg = nullptr;
  RECT m_rcWnd{0, 0, 0, 0};
  RECT m_rcVideo{0, 0, 0, 0};
  int m_nWidth = 0;
  int m_nHeight = 0;
  CString m_strPhotoDir;
  CString m_strPicPath;
  int m_nScale = 3;
  CBmpButton m_btnClose, m_btnZoomIn, m_btnZoomOut, m_btnCapture;
  // Center, Top, Bottom, Left, LeftTop, LeftBottom, Right, RightTop, RightBottom.
  QImage* m_pFrame[9] = {};
  bool m_bHidden = true;
  bool m_bSelf = false;
  CPlayerShow* m_pPlayerShow = nullptr;
  CGamePlayerInfo* m_pPlayer = nullptr;
  CStatic m_wndVideo;

 protected:
  // Caption-less: the window draws all of itself, the desktop adds no frame.
  QWidget* CreateWidget(QWidget* parent) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnOK() override {}
  void OnCancel() override {}
};
