// The base of a game module's round-result dialog: its picture background
// with cut corners, its close button (with the caption "关闭" when the skin
// gives a size for it) and the drawing of centred text; the module draws its
// results. While one exists, a desk that the lobby closes stays open until it
// is destroyed. Pictures from the game window's skin folder ([GameOver]).
//
// UI thread; the game module owns it, modal or modeless.
#pragma once

#include <QImage>

#include "game/tablebase/BmpButton.h"
#include "platform/ui/Dialog.h"

class CBaseGameDlg;

constexpr UINT IDD_GAME_OVER = 6011;

class CBaseGameOverDlg : public CDialog {
 public:
  // `parent` must be the game window: its desk is used.
  explicit CBaseGameOverDlg(CWnd* parent = nullptr);
  ~CBaseGameOverDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;

  // Draws `text` in the DC's font with its extent centred on `centre`.
  void DrawSingleText(CDC* dc, CString text, CPoint centre);

  QImage* m_pBkImage = nullptr;
  CBaseGameDlg* m_pGameDlg;
  CBmpButton m_btnClose;
  CString m_strSkinPath;
  int m_nBkWidth = 0;
  int m_nBkHeight = 0;
  CFont* m_pBtnFont = nullptr;
  BOOL m_bRegionPending = TRUE;

 protected:
  // Caption-less: the window draws all of itself, the desktop adds no frame.
  QWidget* CreateWidget(QWidget* parent) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
};
