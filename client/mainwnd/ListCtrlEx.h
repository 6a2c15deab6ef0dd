// A report list that draws its rows itself: the selection covers the whole
// row out to the client's right edge, long texts end in "...", and the first
// four columns have fixed text colours. UI thread only.
#pragma once

#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/ListCtrlExtras.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/OwnerDraw.h"

class CListCtrlEx : public CListCtrl {
 public:
  CListCtrlEx();
  ~CListCtrlEx() override;

  // Dynamic creation: a new, window-less control the caller owns.
  static CListCtrlEx* CreateObject();

  // Creation turns the view into a report view with fixed owner-drawn rows.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID) override;

  // Switches owner drawing on or off; returns the result of the style change.
  BOOL SetOwnerDraw(bool bOwnerDraw);

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  // `text` as it fits `columnWidth` with `margin` pixels to spare in `dc`:
  // unchanged when it fits, else whole characters (a GBK double-byte
  // character counts as one) are taken off its end until the rest plus "..."
  // fits, or one character is left, and "..." is appended.
  static CString MakeShortString(CDC* dc, const CString& text, int columnWidth, int margin);

  // Fixed text colour of column `col` (the last one for further columns).
  static COLORREF ColumnTextColor(int col);

  int m_bOwnerDraw = 0;
  int m_bFullRowSel = 1;
  int m_cxClient = 0;
  int m_cxStateImageOffset = 0;
  COLORREF m_clrText;
  COLORREF m_clrTextBk;
  COLORREF m_clrBkgnd;

 protected:
  void OnSize(UINT nType, int cx, int cy) override;
  void OnPaint() override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;

 private:
  void RepaintSelectedItems();
};
