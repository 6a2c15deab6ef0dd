// The seat panel of one chair, for skins that show every seat in a panel of
// its own: a small child window of the table window with the skin's
// background picture (optionally cut to the picture's shape), the chair's
// video frame, its camera and microphone boxes, photo and zoom buttons, and
// a bar button that shows or hides those four. A right click on the video
// opens the player menu of the chair. Game modules may use or extend it.
//
// UI thread, except the two static engine callbacks of the panel's own
// session, which the engine calls on its threads; they reach the most
// recently constructed panel that still lives, and do nothing once it is
// gone. The table window owns its panels and deletes them at its teardown.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "game/tablebase/BmpButton.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"

class CAVShow;
class CBaseGameDesk;
class CBaseGameDlg;
class CColorMenu;
class MevoLibApiImpl;

constexpr UINT IDD_GAME_AV_DLG = 6015;
// The bar button; the four controls keep the chair controls' base ids.
constexpr UINT IDC_AV_HIDE_BTN = 7401;

class CGameAvDlg : public CDialog {
 public:
  explicit CGameAvDlg(CWnd* parent = nullptr);
  ~CGameAvDlg() override;

  void SetDesk(CBaseGameDesk* desk) { m_pDesk = desk; }
  void SetChairId(DWORD chair) { m_nChairId = chair; }
  void SetClip(int clip) { m_bBitmapClip = clip; }
  CRect GetWndRc() const { return CRect(m_rcClient); }
  int GetFrameHeight() const { return m_nBottomFrameHeight; }

  BOOL OnInitDialog() override;
  // The background and the panel's skin values.
  void LoadSrc();
  // The window region of `bitmap` (tablekit::BitmapToRegion); the caller
  // owns it.
  HRGN BitmapToRegion(HBITMAP bitmap);
  // The chair's video frame, when the chair holds a player.
  void InitAvDevice();
  void OnCreateAvBtn();
  // Shows the four controls while the panel has a frame and the bar is
  // closed; hides them otherwise.
  void UpdateAvBtn();
  void OnBnClickedAV(UINT id);
  void OnBmClickedHide(UINT id);
  void OnShowPlayerCall();
  void OnShowPlayerKickSpectator();
  void OnShowPlayerPresentRose();
  void OnShowPlayerPresentEgg();

  // The panel's own session with the engine (the table window runs its own
  // and never calls these).
  void OnStartAV();
  static void DrawShowAVWnd(UINT uin, HDC dc, CRect& rc);
  static void SendAVSignalTo(UINT uin, const char* data, int len);
  // The player left: the controls hide and the frame goes.
  void LeaveDistroyVideoWnd();

  CBaseGameDesk* m_pDesk = nullptr;
  CBaseGameDlg* m_pGameDlg = nullptr;
  HMODULE m_hSessionModule = nullptr;
  MevoLibApiImpl* m_pSessionManager = nullptr;
  CAVShow* m_pAVShow = nullptr;
  CBmpCheckBox m_chkVideo;
  CBmpButton m_btnPhoto;
  CBmpButton m_btnZoom;
  CBmpCheckBox m_chkAudio;
  CBmpButton m_btnHide;
  HBITMAP m_hBkBitmap = nullptr;
  int m_nWidth = 300;
  int m_nHeight = 250;
  BOOL m_bBitmapClip = TRUE;
  int m_nBottomFrameHeight = 0;
  int m_nAvLROffset = 0;
  int m_nAvTopOffset = 0;
  int m_nAvBottomOffset = 0;
  DWORD m_nChairId = 0;
  RECT m_rcClient{0, 0, 0, 0};
  int m_nBarState = 0;
  RECT m_rcAV{0, 0, 0, 0};

 protected:
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;
  // A child panel: Enter and Escape do not end it.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  std::string SkinFolder() const;
  void ApplyRegion();
  // The four controls that have windows.
  std::vector<CWnd*> Controls();
  // Sends the signals the engine's threads handed over.
  LRESULT OnSignalMessage(WPARAM, LPARAM);
  std::mutex m_signalLock;
  std::vector<std::pair<UINT, std::string>> m_pendingSignals;
  CColorMenu* m_pTrackedMenu = nullptr;
};
