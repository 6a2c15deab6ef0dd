// A dialog framed by nine pictures (four corners, four edges and the centre
// from m_strPicPath) with its own close and minimise picture buttons, dragged
// by its top band, writing in white. Derived dialogs set m_strPicPath and
// m_rcDlg before they call CBmpDialog::OnInitDialog.
//
// UI thread; the creator owns it (the present dialogs live on the stack of a
// modal call).
#pragma once

#include <QImage>

#include "game/tablebase/BmpButton.h"
#include "platform/ui/Dialog.h"

constexpr UINT IDC_BMPDLG_CLOSE = 10001;
constexpr UINT IDC_BMPDLG_MIN = 10002;

class CBmpDialog : public CDialog {
 public:
  CBmpDialog(UINT templateId, CWnd* parent);
  ~CBmpDialog() override;

  BOOL OnInitDialog() override;

  CString m_strPicPath = "Share/image/BaseGame/Share/BmpDlg/";
  CRect m_rcDlg{0, 0, 300, 200};

  // The layout, for the dialog's owner and its tests.
  int GetDragLimit() const { return m_nDragLimit; }
  CBmpButton m_btnClose;
  CBmpButton m_btnMin;

 protected:
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void DrawTextAt(CDC* pDC, int x, int y, CString text);

  CFont m_font;
  COLORREF m_clrText = RGB(255, 255, 255);

 private:
  void OnBtnClose();
  void OnBtnMin();

  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nDragLimit = 0;
  int m_nLeft = 0;
  int m_nTop = 0;
  int m_nRight = 0;
  int m_nBottom = 0;
  enum Piece { kCenter, kTop, kBottom, kLeft, kLeftTop, kLeftBottom, kRight, kRightTop, kRightBottom, kPieces };
  QImage m_pieces[kPieces];
};
