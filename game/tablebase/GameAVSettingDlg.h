// The table's speaker volume dialog: a skinned pop-up with a volume slider,
// a mute box, and OK, Cancel and close buttons. It sets the speakers'
// master volume through the table window's engine. The table window makes
// it once, modeless, and shows it again on later clicks of its settings
// button; each showing takes the volume that Cancel goes back to. Without an
// engine the slider and the box are disabled and the buttons only close it.
//
// UI thread. The table window owns it.
#pragma once

#include <QImage>

#include "game/tablebase/BmpButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CBaseGameDlg;
class MevoLibApiImpl;

constexpr UINT IDD_GAME_AV_SETTING = 6010;
constexpr UINT IDC_AVSETTING_MUTE = 6021;
constexpr UINT IDC_AVSETTING_VOLUME = 6022;

class CGameAVSettingDlg : public CDialog {
 public:
  explicit CGameAVSettingDlg(CWnd* parent = nullptr);
  ~CGameAVSettingDlg() override;

  BOOL OnInitDialog() override;
  // The dialog is about to be shown again: Cancel returns to what is set now.
  void TakeSavedVolume();

  int m_nWidth = 0;
  int m_nHeight = 0;
  CString m_strPicPath = "Share/image/BaseGame/Share/GameSetting/";
  QImage* m_pBackground = nullptr;
  CBmpButton m_btnOK, m_btnCancel, m_btnClose;
  CButton m_chkMute;
  CBaseGameDlg* m_pGameDlg = nullptr;
  CSliderCtrl m_sldVolume;
  int m_nMinVolume = 0;
  int m_nSavedVolume = 0;
  // The mute box as it was when the dialog was shown.
  int m_bSavedMute = 0;

 protected:
  // Caption-less: the background picture is the whole window.
  QWidget* CreateWidget(QWidget* parent) override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;

 private:
  MevoLibApiImpl* Engine() const;
  void OnMuteClicked();
  void OnVolumeReleased(NMHDR* hdr, LRESULT* result);
};
