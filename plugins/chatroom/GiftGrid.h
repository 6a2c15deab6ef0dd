// The picture grid of a gift chooser: the ten gifts of one kind as pictures
// in cells a little larger than the pictures, the cell under the mouse
// framed, a click on a gift sent to the chooser as WM_COMMAND 20000 +
// position (lParam the grid's window). CAllGiftDlg has five columns (large
// rooms), CTenAllGiftDlg four (ten-person rooms).
// A child dialog of its chooser, which holds it as a member; UI thread only.
// The image list belongs to the host.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"

namespace IMPTPChat {

constexpr UINT IDD_ALLGIFT = 8303;
constexpr UINT IDD_TENALLGIFT = 8306;
// The grid's command for the gift at a position is this plus the position.
constexpr UINT ID_GIFT_CELL_FIRST = 20000;
constexpr UINT ID_GIFT_CELL_LAST = 20010;
// The frame of the cell under the mouse.
constexpr COLORREF kGiftCellFrame = RGB(131, 157, 214);

class CGiftGridDlg : public CDialog {
 public:
  CGiftGridDlg(UINT templateId, int columns);
  ~CGiftGridDlg() override;

  // Makes the grid as a child of its chooser with `images` (the host's list
  // of a kind; null: the host's list of kind 1).
  BOOL Create(CWnd* pChooser, CImageList* images);
  // Another kind's pictures; the grid repaints.
  void SetImageList(CImageList* images);
  CImageList* GetImageList() const { return m_pImages; }

  int Columns() const { return m_nColumns; }
  int CellWidth() const { return m_nCellWidth; }
  int CellHeight() const { return m_nCellHeight; }
  // The remembered cell (under the mouse last), -1 and -1 when none.
  int HotColumn() const { return m_nHotColumn; }
  int HotRow() const { return m_nHotRow; }

  // The handlers, public so the chooser's tests can drive the grid.
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The height of all rows; a lower grid scrolls (ScrollY pixels down).
  int ContentHeight() const;
  int ScrollY() const { return m_nScrollY; }
  void ScrollTo(int y);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnPaint() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  void Measure();
  int m_nScrollY = 0;

  UINT m_nTemplate;
  int m_nColumns;
  CImageList* m_pImages = nullptr;
  int m_nCellWidth = 0;
  int m_nCellHeight = 0;
  int m_nHotColumn = -1;
  int m_nHotRow = -1;
};

class CAllGiftDlg : public CGiftGridDlg {
 public:
  CAllGiftDlg() : CGiftGridDlg(IDD_ALLGIFT, 5) {}
};

class CTenAllGiftDlg : public CGiftGridDlg {
 public:
  CTenAllGiftDlg() : CGiftGridDlg(IDD_TENALLGIFT, 4) {}
};

// The size of one picture of a list (0 x 0 without a list).
CSize GiftPictureSize(CImageList* images);

}  // namespace IMPTPChat
