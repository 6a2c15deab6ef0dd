// CMenu: pop-up menus and the system menu of a window. A menu is a list of
// items (command id, GBK text, flags, sub-menu) shown by TrackPopupMenu as a
// Qt menu; under tests the prompt answerer picks the command instead.
// UI thread. The CMenu object owns its handle unless detached.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/String.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

class CWnd;

struct HMENU__ {
  struct Item {
    UINT id = 0;
    UINT flags = 0;
    CString text;
    HMENU sub = nullptr;  // owned by this menu
  };
  std::vector<Item> items;
  ~HMENU__();
};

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

  // Shows the menu at screen point (x, y). With TPM_RETURNCMD the chosen
  // command is returned; otherwise it is sent to `pWnd` as WM_COMMAND and
  // the result is nonzero when something was chosen.
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

 private:
  HMENU__::Item* Find(UINT nPosition, UINT nFlags) const;
  mutable std::vector<std::unique_ptr<CMenu>> subWrappers_;
};
