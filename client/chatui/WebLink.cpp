/*
 * Checks a link by its prefix and opens it through the shell, whose ShellExecute result means
 * success only above 32.
 */
#include "client/chatui/WebLink.h"

#include <strings.h>

#include "platform/ui/Shell.h"

bool IsWebAddress(LPCTSTR target) {
  return target && (strncasecmp(target, "http://", 7) == 0 || strncasecmp(target, "https://", 8) == 0);
}

bool OpenWebAddress(LPCTSTR target) {
  if (!IsWebAddress(target)) return false;
  return reinterpret_cast<intptr_t>(::ShellExecute(nullptr, "open", target, nullptr, nullptr, SW_SHOWMAXIMIZED)) > 32;
}
