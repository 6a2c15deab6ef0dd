/*
 * Keeps a table of notification icons keyed by window and icon id, and mirrors an entry into the
 * system tray when there is one. Shell_NotifyIcon merges the caller's flagged fields into the
 * stored copy, and Show then draws from that copy alone. A click goes back through ClickTrayIcon,
 * which looks the entry up by key and posts its callback message, so an icon that is not shown can
 * be clicked the same way.
 */
#include "platform/ui/TrayIcon.h"

#include <QSystemTrayIcon>
#include <cstring>
#include <map>
#include <memory>

#include "platform/ui/Gdi.h"
#include "platform/ui/KitInternal.h"

namespace {

struct Icon {
  NOTIFYICONDATA data;
  std::unique_ptr<QSystemTrayIcon> shown;  // only where a tray exists
};

std::map<std::pair<HWND, UINT>, Icon>& Icons() {
  static auto* icons = new std::map<std::pair<HWND, UINT>, Icon>;  // UI thread only
  return *icons;
}

// Fields without their flag keep the earlier value, and the flags add up: a later change with
// NIF_TIP alone leaves NIF_MESSAGE set, which ClickTrayIcon needs.
void Merge(NOTIFYICONDATA& into, const NOTIFYICONDATA& from) {
  if (from.uFlags & NIF_MESSAGE) into.uCallbackMessage = from.uCallbackMessage;
  if (from.uFlags & NIF_ICON) into.hIcon = from.hIcon;
  if (from.uFlags & NIF_TIP) std::memcpy(into.szTip, from.szTip, sizeof(into.szTip));
  // The tip is read later as a C string, so it must end even when the caller filled all 128 bytes.
  into.szTip[sizeof(into.szTip) - 1] = '\0';
  into.uFlags |= from.uFlags;
}

void Show(Icon& icon) {
  if (!icon.shown) return;
  if (icon.data.hIcon) icon.shown->setIcon(QIcon(QPixmap::fromImage(plat::ui::QImageOf(icon.data.hIcon))));
  icon.shown->setToolTip(plat::ui::detail::ToQ(icon.data.szTip));
  icon.shown->show();
}

}  // namespace

BOOL Shell_NotifyIcon(DWORD dwMessage, PNOTIFYICONDATA lpData) {
  if (!lpData || !IsUiThread()) return FALSE;
  const auto key = std::make_pair(lpData->hWnd, lpData->uID);
  auto& icons = Icons();
  auto it = icons.find(key);
  switch (dwMessage) {
    case NIM_ADD: {
      if (it != icons.end() || !CWnd::FromHandle(lpData->hWnd)) return FALSE;
      Icon& icon = icons[key];
      icon.data.hWnd = lpData->hWnd;
      icon.data.uID = lpData->uID;
      Merge(icon.data, *lpData);
      if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon.shown = std::make_unique<QSystemTrayIcon>();
        // The handler holds the key and no reference to the entry, and the connection ends with
        // the tray icon.
        QObject::connect(icon.shown.get(), &QSystemTrayIcon::activated, icon.shown.get(),
                         [key](QSystemTrayIcon::ActivationReason why) {
                           const UINT m = why == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                          : why == QSystemTrayIcon::Context   ? WM_RBUTTONUP
                                                                              : WM_LBUTTONUP;
                           plat::ui::ClickTrayIcon(key.first, key.second, m);
                         });
        Show(icon);
      }
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == icons.end()) return FALSE;
      Merge(it->second.data, *lpData);
      Show(it->second);
      return TRUE;
    case NIM_DELETE:
      if (it == icons.end()) return FALSE;
      icons.erase(it);
      return TRUE;
    default:
      return FALSE;
  }
}

namespace plat::ui {

bool GetTrayIcon(HWND hWnd, UINT uID, NOTIFYICONDATA* out) {
  auto it = Icons().find({hWnd, uID});
  if (it == Icons().end()) return false;
  if (out) *out = it->second.data;
  return true;
}

bool ClickTrayIcon(HWND hWnd, UINT uID, UINT mouseMessage) {
  auto it = Icons().find({hWnd, uID});
  if (it == Icons().end() || !(it->second.data.uFlags & NIF_MESSAGE)) return false;
  // Posting lets the tray icon's signal return before the window reacts, perhaps by deleting the
  // icon.
  return ::PostMessage(hWnd, it->second.data.uCallbackMessage, uID, static_cast<LPARAM>(mouseMessage)) != FALSE;
}

}  // namespace plat::ui
