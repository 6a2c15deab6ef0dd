// The tree control's item geometry, visible walks and scroll bars, and the
// tree view: one model of where items lie, so rectangles and hit tests agree.
#include <QFontMetrics>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ui/KitInternal.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/TreeView.h"

namespace {

// The bars as the items now laid out give them (a change of items lays out
// later by itself).
QScrollBar* BarOf(QTreeWidget* v, int nBar) {
  if (!v) return nullptr;
  // Without this layout the range and page would still be those from before the last insert,
  // delete or expand.
  v->doItemsLayout();
  if (nBar == SB_VERT) return v->verticalScrollBar();
  if (nBar == SB_HORZ) return v->horizontalScrollBar();
  return nullptr;
}

// Only the ancestors count: a collapsed item is itself shown, and a root item has nothing that
// could hide it.
bool Shown(const QTreeWidgetItem* it) {
  for (const QTreeWidgetItem* p = it->parent(); p; p = p->parent())
    if (!p->isExpanded()) return false;
  return true;
}

// Measures with the view's font and takes nothing but boldness from the item, the one font trait
// SetItemState gives it.
QFont LabelFont(const QTreeWidget* v, const QTreeWidgetItem* it) {
  QFont f = v->font();
  if (it->font(0).bold()) f.setBold(true);
  return f;
}

constexpr int kLabelPad = 2;
constexpr int kImageGap = 3;

}  // namespace

// The x of the label in viewport coordinates, negative when scrolled far enough. At level 2 with
// TVS_LINESATROOT, an indentation of 20, a scroll of 15 and 16-pixel images it is 3 * 20 - 15 + 16
// + 3 = 64.
int CTreeCtrl::LabelLeft(QTreeWidgetItem* it, int* level) const {
  QTreeWidget* v = View();
  int l = 0;
  for (QTreeWidgetItem* p = it->parent(); p; p = p->parent()) ++l;
  if (level) *level = l;
  const int indents = l + ((m_dwStyle & TVS_LINESATROOT) ? 1 : 0);
  int x = indents * v->indentation() - v->horizontalScrollBar()->value();
  int cx = 0, cy = 0;
  if (m_images && m_images->GetIconSize(&cx, &cy)) x += cx + kImageGap;
  return x;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = Item(hItem);
  if (!v || !it || !lpRect || !Shown(it)) return FALSE;
  const QRect row = v->visualItemRect(it);
  // A row the view has not laid out gives an invalid rectangle, which must not reach the caller as
  // a real place.
  if (!row.isValid()) return FALSE;
  if (!bTextOnly) {
    *lpRect = CRect(0, row.top(), v->viewport()->width(), row.bottom() + 1);
    return TRUE;
  }
  const int left = LabelLeft(it, nullptr);
  // The padding counts on both sides, so a text 40 pixels wide gives a label of 44. HitTest uses
  // the same width for TVHT_ONITEMLABEL.
  const int width = QFontMetrics(LabelFont(v, it)).horizontalAdvance(it->text(0)) + 2 * kLabelPad;
  *lpRect = CRect(left, row.top(), left + width, row.bottom() + 1);
  return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  TVHITTESTINFO info;
  info.pt = pt;
  HTREEITEM h = HitTest(&info);
  if (pFlags) *pFlags = info.flags;
  return h;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  if (!info) return nullptr;
  info->hItem = nullptr;
  info->flags = 0;
  QTreeWidget* v = View();
  if (!v) return nullptr;
  const QSize size = v->viewport()->size();
  const POINT pt = info->pt;
  if (pt.x < 0) info->flags |= TVHT_TOLEFT;
  if (pt.x >= size.width()) info->flags |= TVHT_TORIGHT;
  if (pt.y < 0) info->flags |= TVHT_ABOVE;
  if (pt.y >= size.height()) info->flags |= TVHT_BELOW;
  // A point outside can carry two flags, such as TVHT_ABOVE with TVHT_TOLEFT, and names no item.
  if (info->flags) return nullptr;
  QTreeWidgetItem* it = v->itemAt(QPoint(pt.x, pt.y));
  // An item the view knows but m_live does not is treated as empty space, so its handle is not
  // given out.
  if (!it || !m_live.count(it)) {
    info->flags = TVHT_NOWHERE;
    return nullptr;
  }
  const auto h = reinterpret_cast<HTREEITEM>(it);
  CRect label;
  GetItemRect(h, &label, TRUE);
  int cx = 0, cy = 0;
  const int image = (m_images && m_images->GetIconSize(&cx, &cy)) ? cx + kImageGap : 0;
  // Works back from the label. With the label at 64, an image part of 19 and an indentation of 20,
  // indentEnd is 45: x from 25 to 44 is the button, less than 25 the indent, and 45 to 63 the
  // icon.
  const int indentEnd = label.left - image;
  // A root item has a button only with TVS_LINESATROOT, because without it LabelLeft leaves no
  // column in front of the root.
  const bool button = (m_dwStyle & TVS_HASBUTTONS) && it->childCount() > 0 &&
                      (it->parent() || (m_dwStyle & TVS_LINESATROOT));
  if (pt.x < indentEnd) {
    info->flags = (button && pt.x >= indentEnd - v->indentation()) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  } else if (pt.x < label.left) {
    info->flags = TVHT_ONITEMICON;
  } else if (pt.x < label.right) {
    info->flags = TVHT_ONITEMLABEL;
  } else {
    info->flags = TVHT_ONITEMRIGHT;
  }
  info->hItem = h;
  return h;
}

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
  QTreeWidget* v = View();
  if (!v || v->topLevelItemCount() == 0) return nullptr;
  QTreeWidgetItem* it = v->itemAt(QPoint(0, 0));
  if (!it) it = v->topLevelItem(0);
  return reinterpret_cast<HTREEITEM>(it);
}

HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  // A row under a collapsed parent has no place in the visible order, so it has no neighbour
  // there.
  if (!it || !Shown(it)) return nullptr;
  return reinterpret_cast<HTREEITEM>(View()->itemBelow(it));
}

HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM hItem) const {
  QTreeWidgetItem* it = Item(hItem);
  if (!it || !Shown(it)) return nullptr;
  return reinterpret_cast<HTREEITEM>(View()->itemAbove(it));
}

UINT CTreeCtrl::GetIndent() const {
  QTreeWidget* v = View();
  return v ? static_cast<UINT>(v->indentation()) : 0;
}

QScrollBar* CTreeCtrl::ScrollBarOf(int nBar) const { return BarOf(View(), nBar); }

BOOL CTreeCtrl::GetScrollInfo(int nBar, LPSCROLLINFO si, UINT nMask) const {
  QScrollBar* bar = BarOf(View(), nBar);
  if (!bar || !si) return FALSE;
  si->fMask = nMask;
  const int page = bar->pageStep();
  if (nMask & SIF_RANGE) {
    si->nMin = bar->minimum();
    // The Windows range includes the last page while Qt's maximum is the last position. A bar of 0
    // to 90 with a page of 10 is reported as 0 to 99.
    si->nMax = bar->maximum() + std::max(page, 1) - 1;
  }
  if (nMask & SIF_PAGE) si->nPage = static_cast<UINT>(page);
  if (nMask & SIF_POS) si->nPos = bar->value();
  if (nMask & SIF_TRACKPOS) si->nTrackPos = bar->sliderPosition();
  return TRUE;
}

BOOL CTreeCtrl::SetScrollInfo(int nBar, LPSCROLLINFO si, BOOL) {
  QScrollBar* bar = BarOf(View(), nBar);
  if (!bar || !si) return FALSE;
  const int page = (si->fMask & SIF_PAGE) ? static_cast<int>(si->nPage) : bar->pageStep();
  if (si->fMask & SIF_PAGE) bar->setPageStep(page);
  // Turns the range back into Qt's: 0 to 99 with a page of 10 becomes 0 to 90. When all fits in
  // one page the maximum falls to nMin. The page must be known before this, and the position comes
  // last because setValue clamps to the range in force.
  if (si->fMask & SIF_RANGE) bar->setRange(si->nMin, std::max(si->nMin, si->nMax - std::max(page, 1) + 1));
  if (si->fMask & SIF_POS) bar->setValue(si->nPos);
  return TRUE;
}

int CTreeCtrl::GetScrollPos(int nBar) const {
  QScrollBar* bar = BarOf(View(), nBar);
  return bar ? bar->value() : 0;
}

// ---------------------------------------------------------------- CTreeView

CTreeView::CTreeView() {
  OnMessage(WM_INITIALUPDATE, [this](WPARAM, LPARAM) -> LRESULT {
    if (!m_initialUpdateDone) {
      // Set before the call, so a WM_INITIALUPDATE arriving from within OnInitialUpdate does not
      // start it again.
      m_initialUpdateDone = true;
      OnInitialUpdate();
    }
    return 0;
  });
}

void CTreeView::OnInitialUpdate() { Invalidate(TRUE); }

void CTreeView::OnDraw(CDC*) {}

BOOL CTreeView::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CTreeView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID) {
  CREATESTRUCT cs;
  // The style is the one field filled in for PreCreateWindow and the one read back, so an override
  // works through cs.style or refuses with FALSE.
  cs.style = dwStyle | WS_CHILD | WS_VISIBLE | WS_BORDER;
  if (!PreCreateWindow(cs)) return FALSE;
  return CTreeCtrl::Create(lpszClassName, lpszWindowName, cs.style, rect, pParentWnd, nID);
}
