// CMenu: pop-up menus and the system menu of a window. A menu is a list of
// items (command id, GBK text, flags, sub-menu) shown by TrackPopupMenu as a
// Qt menu; under tests the prompt answerer picks the command instead. Menus
// also come from menu resources registered by id (RegisterMenuTemplate,
// LoadMenu). Before a menu shows, its owner gets WM_INITMENUPOPUP for it and
// each sub-menu (to tick and grey items) and WM_MEASUREITEM for owner-drawn
// items; while it shows, WM_MENUSELECT and WM_DRAWITEM.
// UI thread. The CMenu object owns its handle unless detached.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/String.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

class CWnd;
class CMenu;

struct HMENU__ {
  struct Item {
    UINT id = 0;
    UINT flags = 0;
    CString text;
    HMENU sub = nullptr;     // owned by this menu
    ULONG_PTR data = 0;      // an owner-drawn item's value (WM_MEASUREITEM, WM_DRAWITEM)
  };
  std::vector<Item> items;
  CMenu* wrapper = nullptr;  // the non-owning object FromHandle hands out
  ~HMENU__();
};

// One line of a menu resource; a line with items of its own is a sub-menu.
struct MenuItemTemplate {
  UINT id = 0;
  const char* text = "";  // GBK
  UINT flags = 0;         // MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DEFAULT ...
  std::vector<MenuItemTemplate> items;
};

namespace plat::ui {
// Registers (or replaces) the menu resource `id` of a module (null: the
// program's): the lines of its top level. The texts are copied.
void RegisterMenuTemplate(HINSTANCE module, UINT id, const std::vector<MenuItemTemplate>& items);
}  // namespace plat::ui

class CMenu {
 public:
  CMenu() = default;
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }  // NOLINT
  BOOL CreatePopupMenu();
  BOOL CreateMenu() { return CreatePopupMenu(); }
  // Builds the menu from the resource `nIDResource` of the current resource
  // module (then the program's); FALSE when there is none.
  BOOL LoadMenu(UINT nIDResource);
  BOOL LoadMenu(LPCTSTR lpszResourceName);
  // A wrapper for a handle this object does not own; it lives as long as the
  // menu does.
  static CMenu* FromHandle(HMENU hMenu);
  BOOL DestroyMenu();
  BOOL Attach(HMENU h);
  HMENU Detach();

  // MF_POPUP items take the sub-menu handle as `nIDNewItem` and own it.
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL DeleteMenu(UINT nPosition, UINT nFlags);
  BOOL RemoveMenu(UINT nPosition, UINT nFlags) { return DeleteMenu(nPosition, nFlags); }
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  UINT GetMenuState(UINT nID, UINT nFlags) const;
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int nPos) const;
  int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
  CMenu* GetSubMenu(int nPos) const;
  // The default item (shown in bold; a double click on a tray icon picks it).
  BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
  // Its id (or position), -1 when none; a greyed default counts only with
  // GMDI_USEDISABLED.
  UINT GetDefaultItem(UINT gmdiFlags, BOOL fByPos = FALSE) const;

  // Shows the menu at screen point (x, y). With TPM_RETURNCMD the chosen
  // command is returned and nothing is posted; otherwise it is posted to
  // `pWnd` as WM_COMMAND (unless TPM_NONOTIFY) and the result is nonzero when
  // something was chosen. Only an enabled command item can be chosen.
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

 private:
  HMENU__::Item* Find(UINT nPosition, UINT nFlags) const;
};

HMENU LoadMenu(HINSTANCE hInstance, LPCTSTR lpMenuName);
BOOL DestroyMenu(HMENU hMenu);
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
