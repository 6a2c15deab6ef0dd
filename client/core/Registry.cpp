/*
 * Opens, creates, reads and writes registry keys named by text. CPath splits the name into root
 * and subkey, and Open turns that into a handle plus a flag for a bare root; KeyCloser takes both
 * and closes the handle on every return, except a root's. CreateKey does its own split and close,
 * because Open fails for a key that does not exist yet.
 */
#include "client/core/Registry.h"

#include <cstring>
#include <vector>

#include "platform/registry/WinReg.h"

namespace {

// Closes the key at the end of a call unless it is a root.
class KeyCloser {
 public:
  KeyCloser(HKEY key, bool isRoot) : key_(key), isRoot_(isRoot) {}
  ~KeyCloser() {
    if (key_ && !isRoot_) RegCloseKey(key_);
  }

 private:
  HKEY key_;
  bool isRoot_;
};

}  // namespace

BOOL CRegistry::Open(const char* keyPath, REGSAM sam, HKEY* key, bool* isRoot) {
  HKEY root = nullptr;
  std::string subKey;
  if (!m_path.SplitKeyPath(keyPath, &root, &subKey)) return FALSE;
  // A bare root needs no opening, so `sam` plays no part here.
  if (subKey.empty()) {
    *key = root;
    *isRoot = true;
    return TRUE;
  }
  *isRoot = false;
  return RegOpenKeyEx(root, subKey.c_str(), 0, sam, key) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegistry::KeyExists(const char* keyPath) {
  HKEY key = nullptr;
  bool isRoot = false;
  if (!Open(keyPath, KEY_READ, &key, &isRoot)) return FALSE;
  KeyCloser closer(key, isRoot);
  return TRUE;
}

BOOL CRegistry::GetStringValue(const char* keyPath, const char* valueName, std::string* out) {
  HKEY key = nullptr;
  bool isRoot = false;
  if (!Open(keyPath, KEY_READ, &key, &isRoot)) return FALSE;
  KeyCloser closer(key, isRoot);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
    return FALSE;
  }
  // One byte more than stored, zeroed, so a text stored without its NUL ends.
  std::vector<BYTE> buf(size + 1, 0);
  // The call is told the size without the spare byte, so that last byte stays zero. The value may
  // have changed since the first query, which is why the type is tested again.
  DWORD got = size;
  if (RegQueryValueEx(key, valueName, nullptr, &type, buf.data(), &got) != ERROR_SUCCESS || type != REG_SZ) {
    return FALSE;
  }
  if (out) *out = reinterpret_cast<const char*>(buf.data());
  return TRUE;
}

BOOL CRegistry::CreateKey(const char* keyPath) {
  HKEY root = nullptr;
  std::string subKey;
  if (!m_path.SplitKeyPath(keyPath, &root, &subKey)) return FALSE;
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  // A handle equal to the root must stay open, as elsewhere in this class.
  if (key != root) RegCloseKey(key);
  return TRUE;
}

BOOL CRegistry::SetStringValue(const char* keyPath, const char* valueName, const char* text) {
  HKEY key = nullptr;
  bool isRoot = false;
  if (!Open(keyPath, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key, &isRoot)) return FALSE;
  KeyCloser closer(key, isRoot);
  // A null text is stored as an empty string, one NUL byte; "abc" takes four bytes.
  const char* t = text ? text : "";
  return RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(t),
                       static_cast<DWORD>(std::strlen(t) + 1)) == ERROR_SUCCESS
             ? TRUE
             : FALSE;
}
