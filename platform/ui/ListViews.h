// Image lists and the item views: list view (report with columns, image
// lists), tree view, tab control and tool tips. Item notifications reach the
// parent as WM_NOTIFY (NM_CLICK, NM_DBLCLK, NM_RCLICK, LVN_ITEMCHANGED,
// TVN_SELCHANGED, TCN_SELCHANGE). Tree items are HTREEITEM handles that the
// control checks before use, so a deleted item is refused, not followed.
// UI thread.
#pragma once

#include <QImage>
#include <set>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/ListCtrlExtras.h"
#include "platform/ui/Wnd.h"

class QTreeWidget;
class QTreeWidgetItem;
class QTabBar;
class QScrollBar;

#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLOR8 0x0008
#define ILC_COLOR16 0x0010
#define ILC_COLORDDB 0x00FE
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#ifndef CLR_NONE
#define CLR_NONE 0xFFFFFFFFu
#endif

struct _IMAGELIST {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  COLORREF bkColor = 0xFFFFFFFFu;  // CLR_NONE: drawn over what is there
  std::vector<QImage> images;
};

class CImageList {
 public:
  CImageList() = default;
  ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  BOOL DeleteImageList();
  int GetImageCount() const;
  // A strip bitmap adds one image per `cx` columns; pixels of `crMask` become
  // transparent when the list was made with ILC_MASK. A list made with
  // ILC_COLOR16 keeps its pictures at 5-6-5 bits per pixel, so its colours
  // are those a 16-bit list shows. Returns the first index, -1 on failure.
  int Add(CBitmap* pbmImage, COLORREF crMask);
  int Add(CBitmap* pbmImage, CBitmap* pbmMask);
  int Add(HICON hIcon);
  BOOL Replace(int nImage, HICON hIcon);
  BOOL Remove(int nImage);  // -1 removes all
  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
  // A new icon the caller destroys; null for a bad index.
  HICON ExtractIcon(int nImage);
  BOOL GetIconSize(int* cx, int* cy) const;
  // The colour drawn under each image (CLR_NONE: none, the default); returns
  // the previous one.
  COLORREF SetBkColor(COLORREF cr);
  COLORREF GetBkColor() const;
  // The picture of one image (kit code, tests).
  QImage Image(int nImage) const;
};

struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
  UINT uKeyFlags = 0;
};

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction;
  LPARAM lParam = 0;
};
typedef NMLISTVIEW* LPNMLISTVIEW;

struct TVITEM {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  LPSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};

struct NMTREEVIEW {
  NMHDR hdr;
  UINT action = 0;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEW* LPNMTREEVIEW;

#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
// One item or sub-item of a list (CListCtrl::SetItem / GetItem).
struct LVITEM {
  UINT mask = 0;  // LVIF_*
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  LPSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
};
typedef LVITEM* LPLVITEM;

#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_SELECTEDIMAGE 0x0020

typedef void* POSITION;

// Tree item states, walks and hit tests beyond those of WinConst.h.
#ifndef TVIS_BOLD
#define TVIS_BOLD 0x0010
#endif
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_FULLROWSELECT 0x1000
#define TVS_NONEVENHEIGHT 0x4000
#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
#define TVHT_ONITEMSTATEICON 0x0040
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200
#define TVHT_TORIGHT 0x0400
#define TVHT_TOLEFT 0x0800

struct TVHITTESTINFO {
  POINT pt{0, 0};
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};
typedef TVHITTESTINFO* LPTVHITTESTINFO;

#ifndef SIF_RANGE
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#endif

// A scroll bar's range (nMin .. nMax, the page included), page and position.
struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};
typedef SCROLLINFO* LPSCROLLINFO;

#ifndef WM_INITIALUPDATE
// Sent to a view once it is in place (the splitter that made it sends it).
#define WM_INITIALUPDATE 0x0364
#endif

struct HDITEM {
  UINT mask = 0;  // HDI_*
  int cxy = 0;
  LPSTR pszText = nullptr;
  HBITMAP hbm = nullptr;
  int cchTextMax = 0;
  int fmt = 0;  // HDF_*
  LPARAM lParam = 0;
  int iImage = 0;
  int iOrder = 0;
};
typedef HDITEM* LPHDITEM;


namespace plat::ui {
class ViewDraw;
}

// The column header of a report list (GetHeaderCtrl). Items with
// HDF_OWNERDRAW send WM_DRAWITEM (ODT_HEADER) to the list; what the list
// leaves comes to DrawItem. Items with HDF_BITMAP show their bitmap (HDI_BITMAP)
// at the item's left edge, or after its text with HDF_BITMAP_ON_RIGHT; the
// text shows only with HDF_STRING. The header keeps a copy of the bitmap's
// picture as it was when set, so the caller may delete the bitmap; GetItem
// returns the handle given. The list owns the header window.
// Messages it answers: no HDM_ message; those of every window. Any other
// control message is reported as unsupported (Diagnostics.h); the methods are
// the way in.
class CHeaderCtrl : public CWnd {
 public:
  int GetItemCount() const;
  // HDI_TEXT (into pszText, at most cchTextMax bytes), HDI_WIDTH, HDI_FORMAT,
  // HDI_LPARAM, HDI_BITMAP.
  BOOL GetItem(int nPos, HDITEM* pHeaderItem) const;
  BOOL SetItem(int nPos, HDITEM* pHeaderItem);
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const;
  // The base draws nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

 private:
  friend class plat::ui::ViewDraw;
  friend class CListCtrl;
  BOOL AttachHeader(QWidget* header, CWnd* list);
};

// Messages it answers: LVM_SETBKCOLOR, LVM_GETBKCOLOR, LVM_SETTEXTCOLOR,
// LVM_GETTEXTCOLOR, LVM_SETTEXTBKCOLOR, LVM_GETTEXTBKCOLOR,
// LVM_SETEXTENDEDLISTVIEWSTYLE, LVM_GETEXTENDEDLISTVIEWSTYLE, WM_SETREDRAW and
// those of every window. Any other control message is reported as unsupported
// (Diagnostics.h); the methods are the way in. Image lists of the normal and
// small kinds only, and GetNextItem with the state flags only: anything else
// is reported too.
//
// Colours: the list's background fills the whole inner area; the text colour
// and the text background are those of every cell, and the defaults custom
// draw offers (clrText, clrTextBk) for each item and sub-item. With
// LVS_EX_SUBITEMIMAGES each sub-item shows its own image (LVITEM iImage with
// iSubItem > 0; -1 or none set: no image) from the small image list.
class CListCtrl : public CWnd {
 public:
  int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
  BOOL DeleteColumn(int nCol);
  int GetColumnCount() const;
  BOOL SetColumnWidth(int nCol, int cx);
  int GetColumnWidth(int nCol) const;
  int InsertItem(int nItem, LPCTSTR lpszItem);
  int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
  BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
  CString GetItemText(int nItem, int nSubItem) const;
  BOOL SetItemData(int nItem, DWORD_PTR dwData);
  DWORD_PTR GetItemData(int nItem) const;
  BOOL SetItemImage(int nItem, int nImage);
  int GetItemImage(int nItem) const;
  BOOL DeleteItem(int nItem);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  UINT GetItemState(int nItem, UINT nMask) const;
  int GetNextItem(int nItem, int nFlags) const;
  int GetSelectedCount() const;
  int GetSelectionMark() const;
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& pos) const;
  BOOL EnsureVisible(int nItem, BOOL bPartialOK);
  DWORD SetExtendedStyle(DWORD dwNewStyle);
  DWORD GetExtendedStyle() const { return m_exStyle; }
  // LVIF_TEXT, LVIF_IMAGE (sub-items too), LVIF_PARAM and LVIF_STATE (of
  // sub-item 0: LVIS_SELECTED, LVIS_FOCUSED).
  BOOL SetItem(const LVITEM* pItem);
  BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
               LPARAM lParam);
  BOOL GetItem(LVITEM* pItem) const;
  // Each returns FALSE only when the list has no window; CLR_DEFAULT restores
  // the style's own colour, CLR_NONE (text background) draws no background
  // under the texts.
  BOOL SetBkColor(COLORREF cr);
  BOOL SetTextColor(COLORREF cr);
  BOOL SetTextBkColor(COLORREF cr);
  COLORREF GetBkColor() const;
  COLORREF GetTextColor() const;
  COLORREF GetTextBkColor() const;
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const;
  // Sorting, hit-testing and geometry (ListCtrlExtras.cpp). Points and
  // rectangles are in the control's client coordinates. SortItems compares
  // the rows' item data; rows that compare equal keep their order.
  BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
  int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  int HitTest(LVHITTESTINFO* pHitTestInfo) const;
  int SubItemHitTest(LPLVHITTESTINFO pInfo) const;
  // Sub-item 0 with LVIR_BOUNDS is the whole row, as the native control has it.
  BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
  BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
  // FALSE stops repainting (changes are kept); TRUE repaints at once.
  void SetRedraw(BOOL bRedraw = TRUE);

  // Drawing. Every paint offers NM_CUSTOMDRAW (NMLVCUSTOMDRAW: prepaint,
  // item, sub-item and post-paint stages as the answers ask). Report lists
  // with LVS_OWNERDRAWFIXED measure their row height once (WM_MEASUREITEM,
  // ODT_LISTVIEW) and draw each row through WM_DRAWITEM; what the parent
  // leaves comes to DrawItem / MeasureItem (the bases do nothing).
  CHeaderCtrl* GetHeaderCtrl();
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QTreeWidget* View() const;

 private:
  friend class plat::ui::ViewDraw;
  HWND m_header = nullptr;
  bool m_measured = false;
  void Notify(UINT code, int item, int sub);
  void RefreshIcon(int nItem);
  BOOL SetSubItemImage(int nItem, int nSubItem, int nImage);
  int GetSubItemImage(int nItem, int nSubItem) const;
  // Whether rows are drawn cell by cell for the list's own colours.
  bool HasCellColours() const { return m_textColor != CLR_DEFAULT || m_textBkColor != CLR_DEFAULT; }
  DWORD m_exStyle = 0;
  COLORREF m_bkColor = CLR_DEFAULT;
  COLORREF m_textColor = CLR_DEFAULT;
  COLORREF m_textBkColor = CLR_DEFAULT;
  CImageList* m_images[2] = {nullptr, nullptr};
  bool m_quiet = false;
};

// Messages it answers: TVM_SETBKCOLOR, TVM_GETBKCOLOR, TVM_SETTEXTCOLOR,
// TVM_GETTEXTCOLOR, TVM_SETLINECOLOR, TVM_GETLINECOLOR, TVM_SETITEMHEIGHT,
// TVM_GETITEMHEIGHT, WM_SETREDRAW, WM_HSCROLL and WM_VSCROLL (the SB_ codes
// move its scroll bars), and those of every window. Any other control
// message is reported as unsupported (Diagnostics.h); the methods are the way
// in. GetNextItem knows TVGN_ROOT, TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT,
// TVGN_CHILD, TVGN_CARET and the three visible walks, and the normal image
// list is the only one: other codes are reported too.
//
// The client area is the inside of the frame and the scroll bars. A class
// derived from it may draw the whole client area itself in OnPaint (without
// calling the base); then nothing of the kit's own drawing shows.
// Item geometry, one model for rectangles and hit tests: an item at level L
// (0 at the top) starts its indent at 0 and has L indents (GetIndent), one
// more with TVS_LINESATROOT, of which the last holds the expand button; then
// the image, when the tree has an image list (its width and 3 pixels more);
// then the label, the text's extent in the item's font (bold with TVIS_BOLD)
// and 2 pixels on each side. Rows are GetItemHeight high, as wide as the
// client area, from the first visible item at the top. A double click that
// the window leaves to the default sends NM_DBLCLK.
class CTreeCtrl : public CWnd {
 public:
  HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
  HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                       HTREEITEM hInsertAfter = TVI_LAST);
  BOOL DeleteItem(HTREEITEM hItem);
  BOOL DeleteAllItems();
  CString GetItemText(HTREEITEM hItem) const;
  BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
  DWORD_PTR GetItemData(HTREEITEM hItem) const;
  BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM hItem) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
  HTREEITEM GetParentItem(HTREEITEM hItem) const;
  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM hItem);
  BOOL Expand(HTREEITEM hItem, UINT nCode);
  BOOL ItemHasChildren(HTREEITEM hItem) const;
  UINT GetCount() const;
  BOOL EnsureVisible(HTREEITEM hItem);
  BOOL SortChildren(HTREEITEM hItem);
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const { return nImageListType == TVSIL_NORMAL ? m_images : nullptr; }
  // Whether `hItem` is a live item of this tree.
  bool IsValid(HTREEITEM hItem) const;

  // The item's row (bTextOnly FALSE) or its label, in client coordinates;
  // FALSE for an item under a collapsed parent.
  BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
  // The item at a client point and where on it (TVHT_*), by the same model.
  HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const;
  // Items whose parents are all expanded, in the order shown: the first one
  // at the top of the client area, then on down the tree (past the bottom).
  HTREEITEM GetFirstVisibleItem() const;
  HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const;
  HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const;
  UINT GetIndent() const;
  // The scroll bars (SB_HORZ, SB_VERT) as SCROLLINFO has them.
  BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) const;
  BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
  int GetScrollPos(int nBar) const;

  // Check boxes of a tree with TVS_CHECKBOXES: state image 1 clear, 2 ticked.
  BOOL GetCheck(HTREEITEM hItem) const;
  BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE);
  // TVIS_SELECTED, TVIS_EXPANDED, TVIS_BOLD and TVIS_STATEIMAGEMASK.
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
  BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
  // One height for every item (TVM_SETITEMHEIGHT); -1 restores the default.
  // Returns the previous height.
  SHORT SetItemHeight(SHORT cyHeight);
  SHORT GetItemHeight() const;
  // Colours of the background, the item texts and the lines (TVM_SET*COLOR);
  // each returns the previous colour, CLR_DEFAULT for the style's own.
  COLORREF SetBkColor(COLORREF clr);
  COLORREF SetTextColor(COLORREF clr);
  COLORREF SetLineColor(COLORREF clr);
  COLORREF GetBkColor() const { return m_bkColor; }
  COLORREF GetTextColor() const { return m_textColor; }
  COLORREF GetLineColor() const { return m_lineColor; }

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  QTreeWidget* View() const;

 private:
  friend class plat::ui::ViewDraw;
  QTreeWidgetItem* Item(HTREEITEM h) const;
  void Forget(QTreeWidgetItem* item);
  // A scroll bar with the items laid out (SB_HORZ, SB_VERT).
  QScrollBar* ScrollBarOf(int nBar) const;
  // The model's label left edge of an item and its level.
  int LabelLeft(QTreeWidgetItem* item, int* level) const;
  void RefreshIcon(QTreeWidgetItem* item);
  std::set<QTreeWidgetItem*> m_live;
  CImageList* m_images = nullptr;
  bool m_quiet = false;
  COLORREF m_bkColor = CLR_DEFAULT;
  COLORREF m_textColor = CLR_DEFAULT;
  COLORREF m_lineColor = CLR_DEFAULT;
};

// Messages it answers: no TCM_ message; those of every window. Any other
// control message is reported as unsupported (Diagnostics.h); the methods are
// the way in.
class CTabCtrl : public CWnd {
 public:
  LONG InsertItem(int nItem, LPCTSTR lpszItem);
  BOOL DeleteItem(int nItem);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  int GetCurSel() const;
  int SetCurSel(int nItem);
  CString GetItemText(int nItem) const;
  BOOL GetItemRect(int nItem, LPRECT lpRect) const;

 protected:
  QWidget* CreateWidget(QWidget* parent) override;
  QTabBar* Bar() const;

 private:
  bool m_quiet = false;
};

// Tool tips shown over other windows of the kit. A tool is a window, or a
// rectangle of its client area; relayed mouse moves pick the tool under the
// pointer, whose text the window then shows as its tip.
class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  // Adding a tool of the same window and id replaces it. Without a rectangle
  // the tool covers the whole window.
  BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
  void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
  void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
  void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
  void Activate(BOOL bActivate);
  // Mouse moves over a tool's window choose the tool under the pointer.
  void RelayEvent(LPMSG pMsg);
  int SetMaxTipWidth(int iWidth);
  COLORREF SetTipTextColor(COLORREF clr);
  COLORREF GetTipTextColor() const { return m_textColor; }
  void SetDelayTime(UINT nDelay) { m_delay = nDelay; }
  int GetToolCount() const { return static_cast<int>(m_tools.size()); }
  CString GetToolText(CWnd* pWnd) const;
  // The text the tip shows now: the tool picked by the last relayed move (or
  // the only tool), empty when the tip is inactive or no tool is under the pointer.
  CString GetActiveToolText() const;
  BOOL IsActive() const { return m_active; }

 private:
  void Apply();
  struct Tool {
    HWND hwnd;
    UINT_PTR id;
    CString text;
    bool hasRect;
    RECT rect;
  };
  const Tool* Current() const;
  std::vector<Tool> m_tools;
  bool m_active = true;
  int m_maxWidth = -1;
  static constexpr COLORREF kNoTipColor = 0xFFFFFFFFu;  // the system's tip colour
  COLORREF m_textColor = kNoTipColor;
  UINT m_delay = 0;
  // The tool picked by the last relayed move; -1 when the pointer is over none.
  HWND m_pointerWnd = nullptr;
  POINT m_pointer{-1, -1};
  bool m_pointerKnown = false;
};
