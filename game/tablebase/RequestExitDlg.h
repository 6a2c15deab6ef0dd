// The question a seated player gets when he wants to leave during a round:
// send a reason to the others and ask them to agree, force the exit (and pay
// for it), or stay. A picture dialog with cut corners, dragged by its
// background; its pictures and button places come from the game window's
// skin folder ([RequestExitGame] of "skin.ini").
//
// UI thread; runs modally, on the stack of the window's close or owned by the
// game window (its exit-request dialog).
#pragma once

#include <QImage>

#include "game/tablebase/BmpButton.h"
#include "game/tablebase/TransStatic.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Dialog.h"

class CBaseGameDlg;

constexpr UINT IDD_REQUEST_EXIT = 6017;
constexpr UINT IDC_REQUEST_EXIT_TEXT = 6019;
constexpr UINT IDC_REQUEST_EXIT_REASON = 6020;
constexpr UINT IDC_REQUEST_EXIT_CLOSE = 11543;
constexpr UINT IDC_REQUEST_EXIT_SEND = 11544;
constexpr UINT IDC_REQUEST_EXIT_FORCE = 11545;
constexpr UINT IDC_REQUEST_EXIT_ERROR_CLICKED = 11546;
// The longest reason, in bytes.
constexpr int kExitReasonMaxBytes = 50;

class CRequestExitDlg : public CDialog {
 public:
  // `parent` must be the game window.
  explicit CRequestExitDlg(CWnd* parent);
  ~CRequestExitDlg() override;

  void SetShowForceExitBtn(bool show) { m_bShowForceExitBtn = show ? TRUE : FALSE; }
  BOOL OnInitDialog() override;

  CBaseGameDlg* m_pGameDlg;
  CString m_strSkinPath;
  CBmpButton m_btnClose, m_btnSendRequest, m_btnForceExit, m_btnErrorClicked;
  CTransStatic m_stcText;
  BOOL m_bRegionPending = TRUE;
  CSkinEdit m_editReason;
  BOOL m_bShowForceExitBtn = TRUE;
  QImage* m_pBkImage = nullptr;

 protected:
  // Caption-less: the window draws all of itself, the desktop adds no frame.
  QWidget* CreateWidget(QWidget* parent) override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnBnClickedBtnClose();
  void OnBnClickedBtnErrorClicked();
  void OnBnClickedBtnSendRequest();
  void OnBnClickedBtnForceExit();
};
