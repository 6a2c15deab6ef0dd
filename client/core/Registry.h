// CRegistry: registry access by textual key path ("HKLM\Software\Talvo"), over
// the registry store of platform/registry. Every call opens what it needs and
// closes it again (roots are never closed); results are TRUE on success.
// Holds no state but its path parser; any thread. Owned by whoever makes it.
#pragma once

#include <string>

#include "client/core/Path.h"
#include "platform/wintypes.h"

class CRegistry {
 public:
  CRegistry() = default;
  virtual ~CRegistry() = default;

  // The key can be opened for reading; a root name alone always exists.
  BOOL KeyExists(const char* keyPath);

  // The value must exist and be a REG_SZ; its text up to the first NUL goes to
  // *out. FALSE leaves *out unchanged.
  BOOL GetStringValue(const char* keyPath, const char* valueName, std::string* out);

  // Creates the key (and missing parents) or opens it when present.
  BOOL CreateKey(const char* keyPath);

  // Writes `text` as a REG_SZ, the size counting the terminating NUL. The key
  // must exist already.
  BOOL SetStringValue(const char* keyPath, const char* valueName, const char* text);

 private:
  // Opens the key named by keyPath with `sam`; *isRoot tells whether the handle
  // is a root (not to be closed).
  BOOL Open(const char* keyPath, REGSAM sam, HKEY* key, bool* isRoot);

  CPath m_path;
};
