#include "platform/ui/KitInternal.h"

namespace plat::ui::detail {

bool RemotePost(const RemoteWindow&, UINT, WPARAM, LPARAM) { return false; }
bool RemoteSend(const RemoteWindow&, HWND, UINT, WPARAM, LPARAM, UINT, LRESULT* result) {
  *result = 0;
  return false;
}
bool RemoteIsWindow(const RemoteWindow&) { return false; }
void ClassWindowsChanged() {}

}  // namespace plat::ui::detail
