/*
 * Keeps menus as trees of items and shows them as Qt pop-ups. A CMenu holds a handle, the handle
 * owns its items and sub-menus, and the tree is plain data until it is shown. Menu resources sit
 * in a process-wide table under a mutex, and each load builds a new tree from it. TrackPopupMenu
 * runs in a fixed order: the owner prepares the tree, gives the sizes of its own lines, a prompt
 * answerer or a QMenu picks a command, and the result is returned or posted. Messages to the owner
 * can destroy it, so IsWindow is asked again between these steps.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QWidgetAction>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"

// Frees the whole tree, since deleting a sub-menu runs this destructor again one level down.
HMENU__::~HMENU__() {
  for (Item& i : items) delete i.sub;
  if (wrapper) {
    // The wrapper must let go of the handle first: its own destructor calls DestroyMenu, which
    // would delete this menu a second time.
    wrapper->Detach();
    delete wrapper;
  }
}

// The wrapper is made on the first call and cached in the handle, so repeated calls give the same
// pointer. It becomes invalid when the menu is deleted, and callers must not delete it.
CMenu* CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu) return nullptr;
  if (!hMenu->wrapper) {
    hMenu->wrapper = new CMenu;
    hMenu->wrapper->m_hMenu = hMenu;
  }
  return hMenu->wrapper;
}

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu() {
  // A held menu is not replaced, as overwriting the handle would leak its tree.
  if (m_hMenu) return FALSE;
  m_hMenu = new HMENU__;
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  delete m_hMenu;
  m_hMenu = nullptr;
  return TRUE;
}

// Takes over ownership: from here on the destructor deletes `h`. Fails on a null handle or when a
// menu is already held.
BOOL CMenu::Attach(HMENU h) {
  if (m_hMenu || !h) return FALSE;
  m_hMenu = h;
  return TRUE;
}

// Hands ownership to the caller, who must delete the menu or give it to another owner. Null when
// nothing was held.
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

namespace {
// Shared by append, insert and modify, so that the three read their arguments alike.
HMENU__::Item MakeItem(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR text) {
  HMENU__::Item item;
  // MF_BYPOSITION says how the caller addresses a line and is no state of the line, so it is not
  // stored.
  item.flags = nFlags & ~static_cast<UINT>(MF_BYPOSITION);
  if (nFlags & MF_POPUP) {
    // For a pop-up the id argument is really a handle; the item owns it from now on and its `id`
    // stays 0.
    item.sub = reinterpret_cast<HMENU>(nIDNewItem);
  } else {
    item.id = static_cast<UINT>(nIDNewItem);
  }
  if (nFlags & MF_OWNERDRAW) {
    // An owner-drawn item carries its owner's value where a text would be.
    item.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (text && !(nFlags & MF_SEPARATOR)) {
    item.text = text;
  }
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
  // The end is the fallback: a position past the end or an unknown command appends. With 3 items,
  // position 7 leaves `at` at 3, while position 1 puts the new line before the second.
  size_t at = items.size();
  if (nFlags & MF_BYPOSITION) {
    if (nPosition < items.size()) at = nPosition;
  } else {
    for (size_t i = 0; i < items.size(); ++i) {
      // Looks at this level alone, unlike Find. Sub-menu lines are passed over because their id is
      // 0 and stands for no command.
      if (!items[i].sub && items[i].id == nPosition) {
        at = i;
        break;
      }
    }
  }
  items.insert(items.begin() + static_cast<long>(at), MakeItem(nFlags, nIDNewItem, lpszNewItem));
  return TRUE;
}

// By position, looks at this menu's own lines; by command, searches depth first through the
// sub-menus, and the first match wins. The pointer goes into the items vector, so it is good only
// until lines are added or removed there.
HMENU__::Item* CMenu::Find(UINT nPosition, UINT nFlags) const {
  if (!m_hMenu) return nullptr;
  if (nFlags & MF_BYPOSITION) return nPosition < m_hMenu->items.size() ? &m_hMenu->items[nPosition] : nullptr;
  std::function<HMENU__::Item*(HMENU)> search = [&](HMENU m) -> HMENU__::Item* {
    for (auto& i : m->items) {
      // Separators usually have id 0 and must not answer a search for command 0.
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
  // The new line replaces the old one whole: a tick or grey state missing from `nFlags` is lost.
  HMENU__::Item made = MakeItem(nFlags, nIDNewItem, lpszNewItem);
  // Passing the same sub-menu handle again, for instance to rename its line, must keep the
  // sub-menu alive.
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
      // The sub-menu goes with its line; for a plain command this deletes null, which does
      // nothing.
      delete items[i].sub;
      items.erase(items.begin() + static_cast<long>(i));
      return TRUE;
    }
  }
  return FALSE;
}

// `nCheck` carries two things: how the item is addressed and its new tick. Returns the former
// MF_CHECKED bit, or -1 when there is no such item.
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
  // Both bits are cleared and set together. A value with neither bit enables the item, and the
  // rest of its flags stay as they were.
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

// Gives -1 for a sub-menu line, and 0 for a separator as well as for a position out of range.
UINT CMenu::GetMenuItemID(int nPos) const {
  if (!m_hMenu || nPos < 0 || nPos >= GetMenuItemCount()) return 0;
  const auto& i = m_hMenu->items[static_cast<size_t>(nPos)];
  if (i.sub) return static_cast<UINT>(-1);
  return (i.flags & MF_SEPARATOR) ? 0 : i.id;
}

// A missing item and one without text both give an empty string and 0. Owner-drawn items have no
// text, as MakeItem keeps their value in `data`.
int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  HMENU__::Item* item = Find(nIDItem, nFlags);
  rString = item ? item->text : CString();
  return rString.GetLength();
}

CMenu* CMenu::GetSubMenu(int nPos) const {
  if (!m_hMenu || nPos < 0 || nPos >= GetMenuItemCount()) return nullptr;
  // The sub-menu belongs to this menu: its wrapper must not own it.
  return FromHandle(m_hMenu->items[static_cast<size_t>(nPos)].sub);
}

// ---------------------------------------------------------------- resources

namespace plat::ui {

namespace {

// A registered menu: its own copy of the lines and texts.
struct StoredLine {
  UINT id = 0;
  // Owned text, so the caller's template and its char pointers may go after registration.
  std::string text;
  UINT flags = 0;
  std::vector<StoredLine> items;
};

// Keyed by module and id together, so two modules can use the same number. `mu` must be held for
// each use of `byId`.
struct MenuTable {
  std::mutex mu;
  std::map<std::pair<HINSTANCE, UINT>, std::vector<StoredLine>> byId;
};

MenuTable& Menus() {
  // Made on first use and not destroyed, so it can be used during static initialisation and at
  // exit, whatever the order of the other statics.
  static MenuTable* t = new MenuTable;  // process lifetime
  return *t;
}

std::vector<StoredLine> Store(const std::vector<MenuItemTemplate>& items) {
  std::vector<StoredLine> out;
  for (const MenuItemTemplate& i : items) {
    StoredLine l;
    l.id = i.id;
    // A std::string must not be built from a null pointer, so a line without text gets an empty
    // one.
    l.text = i.text ? i.text : "";
    l.flags = i.flags;
    l.items = Store(i.items);
    out.push_back(std::move(l));
  }
  return out;
}

// Makes a new tree the caller owns; changes to it do not reach the stored lines.
HMENU Build(const std::vector<StoredLine>& lines) {
  auto* m = new HMENU__;
  for (const StoredLine& l : lines) {
    HMENU__::Item item;
    item.flags = l.flags & ~static_cast<UINT>(MF_BYPOSITION);
    // Lines of its own make a line a sub-menu even without MF_POPUP. MF_POPUP without lines gives
    // an empty sub-menu, which the owner can fill when it gets WM_INITMENUPOPUP.
    if (!l.items.empty() || (l.flags & MF_POPUP)) {
      item.flags |= MF_POPUP;
      item.sub = Build(l.items);
    } else {
      item.id = l.id;
    }
    if (!(item.flags & MF_SEPARATOR)) item.text = l.text.c_str();
    m->items.push_back(std::move(item));
  }
  return m;
}

}  // namespace

void RegisterMenuTemplate(HINSTANCE module, UINT id, const std::vector<MenuItemTemplate>& items) {
  // Copied before the lock is taken, which keeps the locked part down to the table update.
  std::vector<StoredLine> stored = Store(items);
  MenuTable& t = Menus();
  std::lock_guard<std::mutex> lock(t.mu);
  t.byId[{module ? module : ModuleHandle(nullptr), id}] = std::move(stored);
}

// A new menu from the resource, or null.
HMENU LoadMenuResource(HINSTANCE module, UINT id) {
  MenuTable& t = Menus();
  std::lock_guard<std::mutex> lock(t.mu);
  // The given module comes first, then the program's own. With a null module both tries are the
  // same key.
  for (HINSTANCE m : {module ? module : ModuleHandle(nullptr), ModuleHandle(nullptr)}) {
    auto it = t.byId.find({m, id});
    // Built while the lock is held, because a new registration of the same id would replace the
    // lines being read.
    if (it != t.byId.end()) return Build(it->second);
  }
  return nullptr;
}

}  // namespace plat::ui

BOOL CMenu::LoadMenu(UINT nIDResource) {
  if (m_hMenu) return FALSE;
  m_hMenu = plat::ui::LoadMenuResource(AfxGetResourceHandle(), nIDResource);
  return m_hMenu != nullptr;
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
  // Menus are registered by number only.
  if (!IS_INTRESOURCE(lpszResourceName)) return FALSE;
  // A resource number travels in the pointer value itself, so it is cast back and not read as
  // text.
  return LoadMenu(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszResourceName)));
}

HMENU LoadMenu(HINSTANCE hInstance, LPCTSTR lpMenuName) {
  if (!IS_INTRESOURCE(lpMenuName)) return nullptr;
  return plat::ui::LoadMenuResource(hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpMenuName)));
}

// The handle must not be held by a CMenu or be another menu's sub-menu, since that owner would
// delete it again.
BOOL DestroyMenu(HMENU hMenu) {
  if (!hMenu) return FALSE;
  delete hMenu;
  return TRUE;
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos) {
  if (!m_hMenu) return FALSE;
  HMENU__::Item* item = nullptr;
  // -1 asks for no default item: nothing is looked up and the marks below are just cleared.
  if (uItem != static_cast<UINT>(-1)) {
    item = Find(uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND);
    // Leaves before the old mark is cleared, so an unknown item does not cost the menu its present
    // default.
    if (!item) return FALSE;
  }
  for (auto& i : m_hMenu->items) i.flags &= ~static_cast<UINT>(MF_DEFAULT);
  if (item) item->flags |= MF_DEFAULT;
  return TRUE;
}

UINT CMenu::GetDefaultItem(UINT gmdiFlags, BOOL fByPos) const {
  if (!m_hMenu) return static_cast<UINT>(-1);
  for (size_t i = 0; i < m_hMenu->items.size(); ++i) {
    const auto& item = m_hMenu->items[i];
    if (!(item.flags & MF_DEFAULT)) continue;
    // The first marked line decides. When it is greyed and the caller did not ask for disabled
    // ones, the search ends with -1.
    if ((item.flags & (MF_GRAYED | MF_DISABLED)) && !(gmdiFlags & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
    return fByPos ? static_cast<UINT>(i) : item.id;
  }
  return static_cast<UINT>(-1);
}

namespace {

using plat::ui::detail::ToQ;

// Flattens the tree to the commands that can be picked, in menu order, without separators and
// greyed lines.
void CollectItems(HMENU m, std::vector<std::pair<UINT, CString>>& out) {
  for (auto& i : m->items) {
    if (i.sub) {
      CollectItems(i.sub, out);
    } else if (!(i.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED))) {
      out.emplace_back(i.id, i.text);
    }
  }
}

// Lists each line, separators and greyed ones too, a parent before its children. A sub-menu "File"
// holding "Open" gives File with depth 0 and id 0, then Open with depth 1 and its own id.
void CollectEntries(HMENU m, int depth, std::vector<plat::ui::MenuEntry>& out) {
  for (auto& i : m->items) {
    plat::ui::MenuEntry e;
    e.id = i.sub ? 0 : i.id;
    e.text = i.text;
    e.flags = i.flags | (i.sub ? MF_POPUP : 0);
    e.depth = depth;
    e.data = i.data;
    out.push_back(e);
    if (i.sub) CollectEntries(i.sub, depth + 1, out);
  }
}

// The enabled command item `id` and the menu holding it, or null.
HMENU__::Item* FindCommand(HMENU m, UINT id, HMENU* holder) {
  for (auto& i : m->items) {
    if (i.sub) {
      if (auto* f = FindCommand(i.sub, id, holder)) return f;
    } else if (i.id == id && !(i.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED))) {
      *holder = m;
      return &i;
    }
  }
  return nullptr;
}

// Lets the owner prepare the menu and each sub-menu, as each would open.
// False when the owner went away meanwhile.
bool InitPopups(HMENU m, UINT index, HWND owner) {
  if (!::IsWindow(owner)) return false;
  ::SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m), MAKELPARAM(static_cast<WORD>(index), 0));
  // Walks by index and reads the size anew each round, because the owner adds and removes lines
  // while it handles the message. Sub-menus it has just added are visited too.
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (HMENU sub = m->items[i].sub) {
      if (!InitPopups(sub, static_cast<UINT>(i), owner)) return false;
    }
  }
  return ::IsWindow(owner);
}

// Ties a measured size to its item by address, so the items vectors must not change between
// MeasureItems and Fill.
struct OwnerDrawn {
  HMENU__::Item* item;
  QSize size;
};

// Asks the owner for the size of each owner-drawn item. False when the owner
// went away meanwhile (the menu may have gone with it).
bool MeasureItems(HMENU m, HWND owner, std::vector<OwnerDrawn>& out) {
  for (auto& i : m->items) {
    // Goes into sub-menus before the owner-draw test, since a plain sub-menu line may hold
    // owner-drawn ones.
    if (i.sub && !MeasureItems(i.sub, owner, out)) return false;
    if (!(i.flags & MF_OWNERDRAW)) continue;
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_MENU;
    mis.itemID = i.id;
    mis.itemData = i.data;
    if (owner) {
      ::SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      if (!::IsWindow(owner)) return false;
    }
    // A width or height of 0 becomes 1, so the line's widget has some area.
    out.push_back({&i, QSize(static_cast<int>(std::max<UINT>(mis.itemWidth, 1)),
                             static_cast<int>(std::max<UINT>(mis.itemHeight, 1)))});
  }
  return true;
}

// Closes a shown menu with its open sub-menus.
void CloseMenu(QMenu* menu) {
  // findChildren also returns nested sub-menus. The visible ones are closed before the top menu,
  // whose closing ends exec.
  for (QMenu* sub : menu->findChildren<QMenu*>()) {
    if (sub->isVisible()) sub->close();
  }
  menu->close();
}

// An owner-drawn line of a shown menu: the owner paints it through
// WM_DRAWITEM into a bitmap, which the line shows.
class OwnerDrawnLine : public QWidget {
 public:
  OwnerDrawnLine(HWND owner, const HMENU__::Item& item, QSize size, UINT* picked, QWidget* parent)
      : QWidget(parent), owner_(owner), item_(item), picked_(picked) {
    setFixedSize(size);
    setMouseTracking(true);
    // Makes Qt send the hover events on which event() repaints, so the selected look follows the
    // mouse.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, Render());
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return QWidget::event(e);
  }
  // The line takes the click itself (a widget line is no action Qt's menu
  // picks): it records the command and closes the menus.
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A click on a greyed line, or with another button, does nothing and leaves the menu open.
    if (e->button() != Qt::LeftButton || (item_.flags & (MF_GRAYED | MF_DISABLED))) return;
    // TrackPopupMenu reads this after exec returns; the pointer is to a local there, so the line
    // must not outlive that call.
    if (picked_) *picked_ = item_.id;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* m = qobject_cast<QMenu*>(w)) m->close();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

 private:
  QImage Render() {
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&mem, width(), height());
    CBitmap* old = mem.SelectObject(&bmp);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = item_.id;
    dis.itemAction = ODA_DRAWENTIRE;
    // The state is worked out at each paint: selection from the mouse, the rest from the item's
    // flags.
    if (underMouse()) dis.itemState |= ODS_SELECTED;
    if (item_.flags & MF_CHECKED) dis.itemState |= ODS_CHECKED;
    if (item_.flags & (MF_GRAYED | MF_DISABLED)) dis.itemState |= ODS_GRAYED | ODS_DISABLED;
    if (item_.flags & MF_DEFAULT) dis.itemState |= ODS_DEFAULT;
    dis.hDC = mem.m_hDC;
    dis.rcItem = CRect(0, 0, width(), height());
    dis.itemData = item_.data;
    if (::IsWindow(owner_)) ::SendMessage(owner_, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    // The bitmap is taken out of the DC before the DC is deleted and the image is read.
    mem.SelectObject(old);
    mem.DeleteDC();
    auto* h = static_cast<HBITMAP>(bmp.GetSafeHandle());
    return h ? h->image : QImage();
  }

  HWND owner_;
  // A copy, so painting and clicking do not depend on the menu's items vector staying as it is.
  HMENU__::Item item_;
  UINT* picked_;
};

// Mirrors the tree into Qt menus, level by level. `picked` is passed down to owner-drawn lines,
// whose clicks do not come back through exec.
void Fill(QMenu* q, HMENU m, HWND owner, const std::vector<OwnerDrawn>& drawn, UINT* picked) {
  for (auto& i : m->items) {
    if (i.flags & MF_SEPARATOR) {
      q->addSeparator();
      continue;
    }
    if (i.sub) {
      QMenu* sub = q->addMenu(ToQ(i.text));
      if (owner) {
        const UINT subFlags = i.flags | MF_POPUP;
        QObject::connect(sub, &QMenu::aboutToShow, [owner, m, subFlags] {
          ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, static_cast<WORD>(subFlags)), reinterpret_cast<LPARAM>(m));
        });
      }
      Fill(sub, i.sub, owner, drawn, picked);
      continue;
    }
    QAction* a = nullptr;
    if (i.flags & MF_OWNERDRAW) {
      QSize size(1, 1);
      for (const OwnerDrawn& d : drawn) {
        // The address is the key, so the items are walked by reference; a copy would match nothing
        // and leave the size at 1 by 1.
        if (d.item == &i) size = d.size;
      }
      auto* wa = new QWidgetAction(q);
      wa->setDefaultWidget(new OwnerDrawnLine(owner, i, size, picked, nullptr));
      q->addAction(wa);
      a = wa;
    } else {
      a = q->addAction(ToQ(i.text));
    }
    // The command id rides on the action, where TrackPopupMenu finds it once exec returns.
    a->setData(i.id);
    a->setEnabled(!(i.flags & (MF_GRAYED | MF_DISABLED)));
    a->setCheckable((i.flags & MF_CHECKED) != 0);
    a->setChecked((i.flags & MF_CHECKED) != 0);
    if (i.flags & MF_DEFAULT) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
    if (owner) {
      // Copied for the handler, which runs later, when this loop and its item reference are gone.
      const UINT id = i.id;
      const UINT flags = i.flags;
      QObject::connect(a, &QAction::hovered, [owner, m, id, flags] {
        ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(flags)),
                      reinterpret_cast<LPARAM>(m));
      });
    }
  }
}

}  // namespace

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT) {
  if (!m_hMenu) return FALSE;
  const HWND owner = pWnd ? pWnd->m_hWnd : nullptr;
  // The owner may be destroyed while its menu runs (by the user, a server's
  // notice, the end of the session), and this menu with it when it belongs
  // to the owner: from then on neither is touched, and nothing is chosen.
  const auto ownerGone = [owner] { return owner && !::IsWindow(owner); };
  // The owner ticks, greys and fills the menu before anybody sees it.
  if (owner && !InitPopups(m_hMenu, 0, owner)) return FALSE;
  std::vector<OwnerDrawn> drawn;
  // Comes after the owner has changed the menu, as the sizes are tied to the final items.
  if (!MeasureItems(m_hMenu, owner, drawn)) return FALSE;
  UINT chosen = 0;
  if (plat::ui::PromptAnswerer* a = plat::ui::GetPromptAnswerer()) {
    plat::ui::MenuRequest r;
    r.owner = owner;
    r.pt.x = x;
    r.pt.y = y;
    // The answerer gets both views: the pickable commands and the full layout.
    CollectItems(m_hMenu, r.items);
    CollectEntries(m_hMenu, 0, r.entries);
    chosen = a->AnswerPopupMenu(r);
    if (ownerGone()) return FALSE;
    HMENU holder = nullptr;
    // The answer is checked against the menu as it stands now, so a greyed or unknown command
    // counts as no choice.
    const HMENU__::Item* item = chosen ? FindCommand(m_hMenu, chosen, &holder) : nullptr;
    if (!item) {
      chosen = 0;  // nothing, or a line that cannot be picked
    } else if (::IsWindow(owner)) {
      ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(chosen), static_cast<WORD>(item->flags)),
                    reinterpret_cast<LPARAM>(holder));
      if (ownerGone()) return FALSE;
    }
  } else {
    // The shown menu has no parent widget: the owner's widget, deleted while
    // the menu runs, would take the menu with it under this call. It closes
    // as soon as its owner is destroyed instead.
    std::unique_ptr<QMenu> menu = std::make_unique<QMenu>();
    // Second way for a choice to come back: owner-drawn lines write here, while plain lines return
    // their action from exec.
    UINT picked = 0;
    Fill(menu.get(), m_hMenu, owner, drawn, &picked);
    QPoint at(x, y);
    const QSize size = menu->sizeHint();
    // The point is the menu's top left corner unless a flag moves it. At x 500 with a width of
    // 120, right alignment starts at 380 and centring at 440.
    if (nFlags & TPM_RIGHTALIGN) {
      at.rx() -= size.width();
    } else if (nFlags & TPM_CENTERALIGN) {
      at.rx() -= size.width() / 2;
    }
    if (nFlags & TPM_BOTTOMALIGN) {
      at.ry() -= size.height();
    } else if (nFlags & TPM_VCENTERALIGN) {
      at.ry() -= size.height() / 2;
    }
    QMenu* shown = menu.get();
    std::optional<plat::ui::detail::ReleaseWatch> watch;
    if (owner) watch.emplace(owner, [shown] { CloseMenu(shown); });
    QAction* act = menu->exec(at);
    // The watch holds a raw pointer to the menu, so it ends before the menu is freed.
    watch.reset();
    if (ownerGone()) return FALSE;
    if (act) chosen = act->data().toUInt();
    // Reached with 0 when nothing was picked or an owner-drawn line took the click; `picked` tells
    // the two apart.
    if (!chosen) chosen = picked;
  }
  // The menu closed.
  if (::IsWindow(owner)) {
    ::SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (ownerGone()) return FALSE;
  }
  // 0 here means that nothing was chosen, so a command with id 0 cannot be told from a cancelled
  // menu.
  if (nFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Posted and not sent, so the owner handles the command from its message queue. The id must fit
  // 16 bits: 70000 would arrive as 4464.
  if (chosen && owner && !(nFlags & TPM_NONOTIFY)) {
    ::PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  }
  return chosen != 0;
}

// Goes through the handle's cached wrapper, so nothing has to be freed here. A null menu gives
// FALSE.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT* prcRect) {
  CMenu* m = CMenu::FromHandle(hMenu);
  return m ? m->TrackPopupMenu(uFlags, x, y, CWnd::FromHandle(hWnd), prcRect) : FALSE;
}
