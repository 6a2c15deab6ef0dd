/*
 * Reads the numbers the taps take from the registry and falls back quietly when one is missing.
 * ReadHostNumber fetches a text from the host's key and has ParseDecimal convert it; the process
 * check and the volume gain are built on that pair. The scale factor takes its own path, as a
 * fixed-point DWORD under the current user's key.
 */
#include <unistd.h>

#include "platform/registry/WinReg.h"
#include "plugins/taps/TapShared.h"

namespace taps {

bool ParseDecimal(const char* text, size_t length, long long* value) {
  size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long v = 0;
  bool any = false;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    // At most twelve significant digits are taken in, so v ends no higher than 999,999,999,999;
    // further digits are passed over without failing the parse.
    if (v < 100000000000LL) v = v * 10 + (text[i] - '0');  // stays far from overflow; no real value is that long
    any = true;
  }
  if (!any) return false;
  *value = negative ? -v : v;
  return true;
}

bool ReadHostNumber(const char* valueName, long long* value) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kHostKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &key, &disposition) != ERROR_SUCCESS)
    return false;
  bool found = false;
  if (disposition == REG_OPENED_EXISTING_KEY) {
    char buffer[100];
    DWORD type = 0;
    // A value longer than the buffer makes the query fail and counts as not found.
    DWORD length = sizeof buffer;
    if (RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length) == ERROR_SUCCESS &&
        length <= sizeof buffer)
      found = ParseDecimal(buffer, length, value);
  }
  RegFlushKey(key);
  RegCloseKey(key);
  return found;
}

bool IsHostProcess() {
  long long pid = 0;
  return ReadHostNumber(kProcessIdValue, &pid) && pid == static_cast<long long>(::getpid());
}

double ReadVolumeGain() {
  long long volume = 0;
  // 75 gives 0.75 and 0 gives silence, while 101 falls through to 0.5.
  if (ReadHostNumber(kVolumeValue, &volume) && volume >= 0 && volume <= 100) return static_cast<double>(volume) / 100.0;
  return 0.5;
}

void ReadScaleFactor(const char* keyPath, double* factor) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD type = 0;
  DWORD value = 0;
  DWORD length = sizeof value;
  if (RegQueryValueEx(key, kScaleFactorValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &length) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && length == sizeof value)
    *factor = static_cast<double>(value) / 65536.0;
  RegCloseKey(key);
}

}  // namespace taps
