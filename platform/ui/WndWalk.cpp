// CWnd: the dialog's group and tab-stop walk, and scrolling a window's pixels.
#include <QWidget>
#include <vector>

#include "platform/ui/Wnd.h"

namespace {

// Null counts as unusable, so the walks need no null check of their own.
bool Usable(const CWnd* w) { return w && w->IsWindowVisible() && w->IsWindowEnabled(); }

int IndexOf(const std::vector<CWnd*>& all, const CWnd* w) {
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == w) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// The next usable control in pWndCtl's group, wrapping at the group's ends. A null pWndCtl starts
// from the first child, and one that is not a child gives null.
CWnd* CWnd::GetNextDlgGroupItem(CWnd* pWndCtl, BOOL bPrevious) const {
  const std::vector<CWnd*> all = GetChildren();
  if (all.empty()) return nullptr;
  int at = pWndCtl ? IndexOf(all, pWndCtl) : 0;
  if (at < 0) return nullptr;
  const int n = static_cast<int>(all.size());
  // The group: back to its WS_GROUP control, forward to the next one.
  int first = at;
  while (first > 0 && !(all[first]->GetStyle() & WS_GROUP)) --first;
  int last = at;
  while (last + 1 < n && !(all[last + 1]->GetStyle() & WS_GROUP)) ++last;
  const int size = last - first + 1;
  for (int k = 1; k < size; ++k) {
    const int step = bPrevious ? -k : k;
    // C++ remainders keep the dividend's sign, hence the second "+ size". With first = 2, size = 3
    // and at = 2, one step back gives -1 % 3 = -1, then 2, so index 4, the group's last control.
    const int i = first + ((at - first + step) % size + size) % size;
    if (Usable(all[i])) return all[i];
  }
  return pWndCtl ? pWndCtl : (Usable(all[at]) ? all[at] : nullptr);
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const {
  const std::vector<CWnd*> all = GetChildren();
  const int n = static_cast<int>(all.size());
  if (n == 0) return nullptr;
  // With no start, begin one step outside the list: going forward from n - 1, k = 1 lands on child
  // 0, and going back from 0 it lands on n - 1.
  int at = pWndCtl ? IndexOf(all, pWndCtl) : (bPrevious ? 0 : n - 1);
  if (at < 0) return nullptr;
  for (int k = 1; k <= n; ++k) {
    const int i = ((at + (bPrevious ? -k : k)) % n + n) % n;
    if (all[i] == pWndCtl) break;
    if ((all[i]->GetStyle() & WS_TABSTOP) && Usable(all[i])) return all[i];
  }
  return pWndCtl;
}

void CWnd::ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect, LPCRECT lpClipRect) {
  QWidget* w = GetWidget();
  if (!w || (xAmount == 0 && yAmount == 0)) return;
  auto toQ = [](LPCRECT r) { return QRect(r->left, r->top, r->right - r->left, r->bottom - r->top); };
  if (!lpRect && !lpClipRect) {
    // Without a rectangle, Qt moves the child widgets along with the pixels; the overload with an
    // area leaves them in place.
    w->scroll(xAmount, yAmount);
    return;
  }
  QRect area = lpRect ? toQ(lpRect) : w->rect();
  if (lpClipRect) area &= toQ(lpClipRect);
  if (!area.isEmpty()) w->scroll(xAmount, yAmount, area);
}
