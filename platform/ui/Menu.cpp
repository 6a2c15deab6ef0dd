#include "platform/ui/Menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <functional>

#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"

HMENU__::~HMENU__() {
  for (Item& i : items) delete i.sub;
}

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu() {
  if (m_hMenu) return FALSE;
  m_hMenu = new HMENU__;
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  subWrappers_.clear();
  delete m_hMenu;
  m_hMenu = nullptr;
  return TRUE;
}

BOOL CMenu::Attach(HMENU h) {
  if (m_hMenu || !h) return FALSE;
  m_hMenu = h;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  subWrappers_.clear();
  return h;
}

namespace {
HMENU__::Item MakeItem(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR text) {
  HMENU__::Item item;
  item.flags = nFlags & ~static_cast<UINT>(MF_BYPOSITION);
  if (nFlags & MF_POPUP) {
    item.sub = reinterpret_cast<HMENU>(nIDNewItem);
  } else {
    item.id = static_cast<UINT>(nIDNewItem);
  }
  if (text && !(nFlags & MF_SEPARATOR)) item.text = text;
  return item;
}
}  // namespace

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  if (!m_hMenu) return FALSE;
  m_hMenu->items.push_back(MakeItem(nFlags, nIDNewItem, lpszNewItem));
  return TRUE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  if (!m_hMenu) return FALSE;
  auto& items = m_hMenu->items;
  size_t at = items.size();
  if (nFlags & MF_BYPOSITION) {
    if (nPosition < items.size()) at = nPosition;
  } else {
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i].sub && items[i].id == nPosition) {
        at = i;
        break;
      }
    }
  }
  items.insert(items.begin() + static_cast<long>(at), MakeItem(nFlags, nIDNewItem, lpszNewItem));
  return TRUE;
}

HMENU__::Item* CMenu::Find(UINT nPosition, UINT nFlags) const {
  if (!m_hMenu) return nullptr;
  if (nFlags & MF_BYPOSITION) return nPosition < m_hMenu->items.size() ? &m_hMenu->items[nPosition] : nullptr;
  std::function<HMENU__::Item*(HMENU)> search = [&](HMENU m) -> HMENU__::Item* {
    for (auto& i : m->items) {
      if (!i.sub && !(i.flags & MF_SEPARATOR) && i.id == nPosition) return &i;
      if (i.sub) {
        if (auto* f = search(i.sub)) return f;
      }
    }
    return nullptr;
  };
  return search(m_hMenu);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  HMENU__::Item* item = Find(nPosition, nFlags);
  if (!item) return FALSE;
  HMENU__::Item made = MakeItem(nFlags, nIDNewItem, lpszNewItem);
  if (item->sub && item->sub != made.sub) delete item->sub;
  *item = made;
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
  if (!m_hMenu) return FALSE;
  auto& items = m_hMenu->items;
  for (size_t i = 0; i < items.size(); ++i) {
    const bool hit = (nFlags & MF_BYPOSITION) ? i == nPosition : (!items[i].sub && items[i].id == nPosition);
    if (hit) {
      delete items[i].sub;
      items.erase(items.begin() + static_cast<long>(i));
      return TRUE;
    }
  }
  return FALSE;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
  HMENU__::Item* item = Find(nIDCheckItem, nCheck);
  if (!item) return static_cast<UINT>(-1);
  const UINT old = item->flags & MF_CHECKED;
  item->flags = (item->flags & ~static_cast<UINT>(MF_CHECKED)) | (nCheck & MF_CHECKED);
  return old;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  HMENU__::Item* item = Find(nIDEnableItem, nEnable);
  if (!item) return static_cast<UINT>(-1);
  const UINT mask = MF_GRAYED | MF_DISABLED;
  const UINT old = item->flags & mask;
  item->flags = (item->flags & ~mask) | (nEnable & mask);
  return old;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
  HMENU__::Item* item = Find(nID, nFlags);
  return item ? item->flags : static_cast<UINT>(-1);
}

int CMenu::GetMenuItemCount() const { return m_hMenu ? static_cast<int>(m_hMenu->items.size()) : -1; }

UINT CMenu::GetMenuItemID(int nPos) const {
  if (!m_hMenu || nPos < 0 || nPos >= GetMenuItemCount()) return 0;
  const auto& i = m_hMenu->items[static_cast<size_t>(nPos)];
  if (i.sub) return static_cast<UINT>(-1);
  return (i.flags & MF_SEPARATOR) ? 0 : i.id;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  HMENU__::Item* item = Find(nIDItem, nFlags);
  rString = item ? item->text : CString();
  return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const {
  if (!m_hMenu || nPos < 0 || nPos >= GetMenuItemCount()) return nullptr;
  HMENU sub = m_hMenu->items[static_cast<size_t>(nPos)].sub;
  if (!sub) return nullptr;
  for (auto& w : subWrappers_) {
    if (w->m_hMenu == sub) return w.get();
  }
  auto w = std::make_unique<CMenu>();
  w->m_hMenu = sub;
  subWrappers_.push_back(std::move(w));
  return subWrappers_.back().get();
}

namespace {

void CollectItems(HMENU m, std::vector<std::pair<UINT, CString>>& out) {
  for (auto& i : m->items) {
    if (i.sub) {
      CollectItems(i.sub, out);
    } else if (!(i.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED))) {
      out.emplace_back(i.id, i.text);
    }
  }
}

void Fill(QMenu* q, HMENU m) {
  for (auto& i : m->items) {
    if (i.flags & MF_SEPARATOR) {
      q->addSeparator();
    } else if (i.sub) {
      Fill(q->addMenu(plat::ui::detail::ToQ(i.text)), i.sub);
    } else {
      QAction* a = q->addAction(plat::ui::detail::ToQ(i.text));
      a->setData(i.id);
      a->setEnabled(!(i.flags & (MF_GRAYED | MF_DISABLED)));
      a->setCheckable((i.flags & MF_CHECKED) != 0);
      a->setChecked((i.flags & MF_CHECKED) != 0);
    }
  }
}

}  // namespace

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT) {
  if (!m_hMenu) return FALSE;
  UINT chosen = 0;
  if (plat::ui::PromptAnswerer* a = plat::ui::GetPromptAnswerer()) {
    plat::ui::MenuRequest r;
    r.owner = pWnd ? pWnd->m_hWnd : nullptr;
    r.pt.x = x;
    r.pt.y = y;
    CollectItems(m_hMenu, r.items);
    chosen = a->AnswerPopupMenu(r);
  } else {
    QMenu menu(pWnd ? pWnd->GetWidget() : nullptr);
    Fill(&menu, m_hMenu);
    if (QAction* act = menu.exec(QPoint(x, y))) chosen = act->data().toUInt();
  }
  if (nFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && pWnd && !(nFlags & TPM_NONOTIFY)) pWnd->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return chosen != 0;
}
