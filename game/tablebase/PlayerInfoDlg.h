// The table window's player information panel: a skinned child window that
// draws the figure and the game window's information text of the player
// chosen in the player list, or of the own player when none is chosen or the
// chosen one has left.
//
// UI thread; the game window creates it once and owns it.
#pragma once

#include <QImage>

#include "platform/ui/Dialog.h"

class CBaseGameDlg;
class CBaseGameDesk;
class CGamePlayerInfo;

constexpr UINT IDD_PLAYER_INFO = 6012;

class CPlayerInfoDlg : public CDialog {
 public:
  explicit CPlayerInfoDlg(CWnd* parent = nullptr);
  ~CPlayerInfoDlg() override;

  // Takes the desk and the skin folder from the game window.
  void SetParentPoint();
  // The player the panel shows now: the chosen one, else the own player.
  CGamePlayerInfo* ShownPlayer();

  CBaseGameDesk* m_pGameDesk = nullptr;
  CString m_strSkinPath;
  int m_nWidth = 0, m_nHeight = 0;
  QImage* m_pBkImage = nullptr;
  CBaseGameDlg* m_pGameDlg = nullptr;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnOK() override {}
  void OnCancel() override {}
};
