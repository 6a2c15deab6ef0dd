// The registry, kept in files: one file per hive (HKLM, HKCU, HKCR) under a
// configurable root folder, with the Windows function names, handles, value
// types and error codes, so that the code that keeps its settings there reads
// the same as on Windows.
//
// Keys and value names are GBK texts as the system writes them; they are
// compared without regard to ASCII case (the trail byte of a double-byte
// character is never folded), and a trail byte 0x5C is not a separator. Every
// call reads the hive file under a file lock and every change writes it back
// before returning, so values survive a reopen and other processes see them.
// Functions are thread-safe; handles may be used from any thread and are closed
// by whoever opened them. Value data is stored exactly as given (a REG_SZ keeps
// or omits its terminating NUL as the writer chose).
#pragma once

#include <string>

#include "platform/wintypes.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

// Predefined roots. Only HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE have a hive here; the others are known names whose use
// fails with ERROR_INVALID_HANDLE.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)0x80000004u)
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)0x80000005u)
#define HKEY_DYN_DATA ((HKEY)(ULONG_PTR)0x80000006u)

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_BADDB
#define ERROR_BADDB 1009L        // the hive file cannot be parsed; it is left untouched
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012L     // the hive file or its lock cannot be read
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013L    // the hive file cannot be written
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L  // the key behind an open handle was deleted
#endif

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Opens an existing key below `hKey` (a root or an open key). An empty or null
// subKey opens `hKey` itself again. ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR subKey, DWORD options, REGSAM samDesired, PHKEY result);

// Opens the key, creating it and any missing parents first. `disposition`
// (optional) receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
// `reserved`, `className` and `security` are accepted and ignored.
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                        REGSAM samDesired, void* security, PHKEY result, LPDWORD disposition);

// Reads a value (null or "" = the key's default value); needs KEY_QUERY_VALUE.
// `type` and `data` are optional. With data null, *cbData receives the size.
// With a buffer that is too small: ERROR_MORE_DATA and *cbData = the size.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD cbData);

// Writes a value of any type (REG_SZ, REG_EXPAND_SZ, REG_DWORD ...); needs
// KEY_SET_VALUE.
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD cbData);

// Removes a value; needs KEY_SET_VALUE.
LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR valueName);

// Removes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some),
// with its values. A root cannot be removed.
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR subKey);

// The name of subkey number `index` of `hKey` (subkeys in the order of their
// names, without regard to ASCII case), as its creator spelled it; needs
// KEY_ENUMERATE_SUB_KEYS. *cchName holds the buffer's size in bytes and
// receives the name's length without the terminating zero. ERROR_NO_MORE_ITEMS
// past the last one; ERROR_MORE_DATA when the buffer is too small. The other
// parameters are accepted and ignored.
LSTATUS RegEnumKeyExA(HKEY hKey, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR className,
                      LPDWORD cchClass, void* lastWriteTime);

// Closes an open key; closing a predefined root does nothing and succeeds.
LSTATUS RegCloseKey(HKEY hKey);

// Every change is already on disk when its call returns; kept for callers that
// flush a key after writing it.
LSTATUS RegFlushKey(HKEY hKey);

// The names without the A suffix, as the callers write them.
inline LSTATUS RegOpenKeyEx(HKEY k, LPCSTR s, DWORD o, REGSAM sam, PHKEY r) { return RegOpenKeyExA(k, s, o, sam, r); }
inline LSTATUS RegCreateKeyEx(HKEY k, LPCSTR s, DWORD res, LPSTR c, DWORD o, REGSAM sam, void* sec, PHKEY r,
                              LPDWORD d) {
  return RegCreateKeyExA(k, s, res, c, o, sam, sec, r, d);
}
inline LSTATUS RegQueryValueEx(HKEY k, LPCSTR n, LPDWORD res, LPDWORD t, LPBYTE d, LPDWORD cb) {
  return RegQueryValueExA(k, n, res, t, d, cb);
}
inline LSTATUS RegSetValueEx(HKEY k, LPCSTR n, DWORD res, DWORD t, const BYTE* d, DWORD cb) {
  return RegSetValueExA(k, n, res, t, d, cb);
}
inline LSTATUS RegDeleteValue(HKEY k, LPCSTR n) { return RegDeleteValueA(k, n); }
inline LSTATUS RegDeleteKey(HKEY k, LPCSTR s) { return RegDeleteKeyA(k, s); }
inline LSTATUS RegEnumKeyEx(HKEY k, DWORD i, LPSTR n, LPDWORD cn, LPDWORD r, LPSTR c, LPDWORD cc, void* t) {
  return RegEnumKeyExA(k, i, n, cn, r, c, cc, t);
}

namespace plat {

// The folder that holds the hive files ("HKLM.reg", "HKCU.reg", "HKCR.reg"),
// native UTF-8. By default $TALVO_REGISTRY_ROOT when set, else
// $XDG_CONFIG_HOME/talvo/registry, else $HOME/.config/talvo/registry.
std::string RegistryRoot();

// Moves the store (tests point it at a temporary folder). An empty text
// restores the default. Handles opened before keep naming the same key, now in
// the new store.
void SetRegistryRoot(const std::string& nativeFolder);

}  // namespace plat
