// CSkinListCtrl: the game side's report list. Its headings are painted over a
// header picture, its rows in colours of its own (text, text background,
// highlighted text and background), and a row-colour callback may give any
// row a text colour of its own and mark it as the player's own row, drawn
// bold. Its scroll bars are the skin engine's. A right click on a row and a
// click on a heading reach the parent as posted window messages, so the
// parent's menu or sort runs after the list has finished with the click.
// UI thread; the creator owns it (usually a member of its parent window).
#pragma once

#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "platform/wintypes.h"

// Posted to the parent for a right click on a row: wParam points to the
// list's record of the click (an NMLISTVIEW: iItem the row, iSubItem the
// column), lParam is the list's window. The record lives as long as the list.
constexpr UINT WM_SKINLIST_RCLICK = 0x85DC;
// Posted to the parent for a click on a heading: wParam points to the list's
// record of the click (an NMLISTVIEW whose iSubItem is the column, iItem -1),
// lParam is the list's window.
constexpr UINT WM_SKINLIST_COLUMNCLICK = 0x85DD;

// Asked for every row as it is painted. TRUE with *colour set gives the row
// that text colour; *own set (whatever the answer) draws the row bold.
using SkinListRowColourProc = BOOL (*)(void* context, int row, bool* own, COLORREF* colour);

class CSkinListCtrl : public CListCtrl {
 public:
  CSkinListCtrl();
  ~CSkinListCtrl() override;

  using CWnd::Create;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // Hands the list a scroll bar skin and has the skin engine give the list its
  // skinned scroll bars, which the skin then paints. Null: the engine's own
  // colours paint them.
  void SetScrollBar(CSkinScrollBar* pScrollBar);
  CSkinScrollBar* GetScrollBar() const { return m_pScrollBar; }

  // The picture every heading is painted on, stretched to the heading. The
  // list keeps a copy; FALSE (and no picture) for a null or empty bitmap.
  BOOL SetHeaderBitmap(CBitmap* pBitmap);
  BOOL HasHeaderBitmap() const { return m_headerBitmap.GetSafeHandle() != nullptr; }

  void SetRowColourCallback(SkinListRowColourProc proc, void* context);

  // As the base, with the new heading painted by the list.
  int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1);

  // The colours the rows are painted in; CLR_DEFAULT leaves the list's own.
  // m_clrBk is the list's background (SetBkColor sets it too).
  COLORREF m_clrBk = CLR_DEFAULT;
  COLORREF m_clrText = CLR_DEFAULT;
  COLORREF m_clrTextBk = CLR_DEFAULT;
  COLORREF m_clrHighlightText = CLR_DEFAULT;
  COLORREF m_clrHighlightTextBk = CLR_DEFAULT;
  // The headings' text.
  COLORREF m_clrHeaderText = RGB(0, 0, 0);

  // Sets the list's background and m_clrBk.
  BOOL SetBkColor(COLORREF cr);

 protected:
  int OnCreate() override;

 private:
  LRESULT OnReflectedNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnDrawItem(WPARAM wParam, LPARAM lParam);
  LRESULT OnCustomDraw(NMHDR* hdr);
  void DrawHeading(DRAWITEMSTRUCT* dis);
  void OwnHeadings();
  CFont* BoldFont();

  CSkinScrollBar* m_pScrollBar = nullptr;
  CBitmap m_headerBitmap;
  CFont m_boldFont;
  SkinListRowColourProc m_rowColour = nullptr;
  void* m_rowColourContext = nullptr;
  NMLISTVIEW m_rclick;
  NMLISTVIEW m_columnClick;
};
