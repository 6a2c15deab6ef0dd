// The game side's tree: the standard tree keeps the items, their expansion,
// hit tests and scrolling, and this class paints every row itself, off
// screen, through virtual steps a derived class may replace one by one
// (background, rows, group rows with an expand widget, images, titles, lines,
// check boxes, translucent highlights of the clicked and hovered rows). The
// row under the mouse becomes the selection; presses, right clicks and
// double clicks are reported to the parent with the tree's own messages, and
// the standard groups collapse or open again on request. No visual-styles
// library exists here: check boxes are drawn with DrawFrameControl, at the
// right end of the row, where they are also hit.
//
// UI thread; the owner (the game tree view) owns it.
#pragma once

#include "include/tavolex/SkinDraw.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"

// To the parent, wParam = the tree's window.
constexpr UINT WM_SKINTREE_DBLCLK = 0x83E8;  // lParam 0
constexpr UINT WM_SKINTREE_RCLICK = 0x83E9;  // lParam 0
constexpr UINT WM_SKINTREE_CLICK = 0x83EA;   // lParam: the item pressed, or 0 (NM_CLICK)
// From the owner: collapse everything, open the standard groups again.
constexpr UINT WM_SKINTREE_CHANGESCROLL = 0x83F2;
constexpr UINT WM_SKINTREE_RESTORESCROLL = 0x83F3;

constexpr UINT IDI_TREE_COLLAPSED = 2046;
constexpr UINT IDI_TREE_EXPANDED = 2047;

// Whether a group's caption names one of the standard groups: the name
// itself, or the name followed by a member count "(N人)".
bool CaptionIsGroup(const CString& caption, const char* name);

class CSkinTreeCtrl : public CTreeCtrl {
 public:
  enum TreeColor { kGroupText = 0, kGroupWash = 1, kItemText = 2, kBackground = 3 };

  CSkinTreeCtrl();
  ~CSkinTreeCtrl() override;

  virtual void InvalidateItem(HTREEITEM hItem);
  virtual void InvalidateAncestors(HTREEITEM hItem);
  virtual BOOL Expand(HTREEITEM hItem, UINT nCode);
  virtual BOOL EnsureVisible(HTREEITEM hItem);
  virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  virtual BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                          BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                          BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);

  // The widget icons 2046 (collapsed) and 2047 (expanded).
  void LoadTreeIcon();
  // The scroll bar object that paints this tree's skinned scroll bars; the
  // skin engine gives the tree those bars.
  void SetScrollBar(CSkinScrollBar* pScrollBar);
  // True: the tree leaves its scroll bars' painting requests unanswered.
  void SetDrawScrollBar(bool noDrawing) { m_noScrollBarDrawing = noDrawing; }
  // Stays null: nothing assigns it.
  HTREEITEM GetLastClickedItem() const { return m_lastClicked; }
  HTREEITEM GetClickedItem() const { return m_clicked; }
  HTREEITEM GetHotItem() const { return m_hot; }
  CFont* GetTitleFont() { return &m_titleFont; }
  int GetSystemGeneration() const { return m_generation; }
  int GetSpacer() const { return m_spacer; }

  virtual BOOL IsGroup(HTREEITEM hItem);
  virtual int GetCheckState(HTREEITEM hItem);
  virtual BOOL HasImage(HTREEITEM hItem);
  virtual void DestroyWidgetIcons();
  // The expand widget of a row whose text rectangle is `pText`; without a
  // row, the strip of one small-icon width at the client area's right end.
  virtual CRect GetWidgetHRange(const CRect* pText);
  // The group whose widget is at `pt`, or null.
  virtual HTREEITEM HitTestWidget(CPoint pt);
  virtual void HiliteWidget(CPoint pt);
  // The item whose check box is at `pt` (trees with TVS_CHECKBOXES), or null.
  virtual HTREEITEM HitTestCheckBox(CPoint pt);

 protected:
  virtual void InitTheme();
  virtual void DrawBackground(CDC* pDC, const CRect& client);
  virtual void DrawItems(CDC* pDC);
  // One row; `text` is the item's text rectangle moved by OffsetTextRect.
  virtual void DrawItem(CDC* pDC, HTREEITEM hItem, const CRect& text);
  virtual void DrawWidget(CDC* pDC, HTREEITEM hItem, const CRect& widget, BOOL expanded);
  virtual void DrawCheck(CDC* pDC, HTREEITEM hItem, const CRect& box, int state);
  virtual void DrawGroupWash(CDC* pDC, HTREEITEM hItem, const CRect& row);
  // Titles are drawn in the font selected: an emphasised row's has the
  // title font selected by DrawItem.
  virtual void DrawGroupTitle(CDC* pDC, HTREEITEM hItem, const CRect& title);
  virtual void DrawItemTitle(CDC* pDC, HTREEITEM hItem, const CRect& title);
  virtual void DrawItemImage(CDC* pDC, HTREEITEM hItem, const CRect& text, BOOL selected);
  virtual void OffsetTextRect(HTREEITEM hItem, CRect& text);
  virtual void DrawItemLines(CDC* pDC, HTREEITEM hItem, const CRect& text);
  virtual void CalcHorzSpacer(CDC* pDC);
  virtual COLORREF GetPartColor(TreeColor part);
  virtual BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);

  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;

  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
  LRESULT OnReflectedNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnNMCustomdraw(NMHDR* pNMHDR);
  LRESULT OnCoolSBCustromDraw(NMHDR* pNMHDR);
  LRESULT OnMessageChangeScroll(WPARAM wParam, LPARAM lParam);
  LRESULT OnMessageRestoreScroll(WPARAM wParam, LPARAM lParam);
  void UnExpandParentItem();

 private:
  // Runs the default handling with redrawing off, then repaints at once.
  LRESULT QuietDefault();
  void NotifyOwner(UINT message, LPARAM lParam);
  CRect ClientRect() const;
  static int SmallIcon();

  int m_themeInitialised = 0;
  HTREEITEM m_hotWidget = nullptr;
  HICON m_expandedIcon = nullptr;
  HICON m_collapsedIcon = nullptr;
  int m_spacer = 0;
  CSkinScrollBar* m_scrollBar = nullptr;
  COLORREF m_rootTextBack;
  COLORREF m_rootText = 0xA3835C;
  bool m_noScrollBarDrawing = false;
  HTREEITEM m_lastClicked = nullptr;
  HTREEITEM m_clicked = nullptr;
  HTREEITEM m_hot = nullptr;
  CFont m_titleFont;
  CFont m_secondFont;
  bool m_buttonDown = false;
  int m_generation = 6;
  POINT m_press{0, 0};
};
