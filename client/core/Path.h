// CPath: the parser of the textual registry key paths that CRegistry takes,
// "<root>\<subkey path>", with the root written long or short
// ("HKEY_LOCAL_MACHINE" or "HKLM", any case). Leading and trailing backslashes
// are ignored; a 0x5C that is the second byte of a double-byte character is not
// a backslash. Holds no state; any thread. Owned by whoever makes it.
#pragma once

#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"

class CPath {
 public:
  CPath() = default;
  virtual ~CPath() = default;

  // The root named by the first element of `path`; 0 when it is not a known
  // root or the path is empty.
  HKEY GetRootKey(const char* path) const;

  // Splits `path` into its root and the rest (without leading and trailing
  // backslashes; empty for a root alone). FALSE when the root is unknown.
  BOOL SplitKeyPath(const char* path, HKEY* root, std::string* subKey) const;

  // 0 for an empty path (after trimming backslashes), else 1 + the number of
  // backslashes.
  int CountElements(const char* path) const;

  // The first element; FALSE when there is none.
  BOOL GetFirstElement(const char* path, std::string* element) const;

  // Equal texts, with or without regard to ASCII case.
  BOOL CompareText(const char* a, const char* b, bool ignoreCase) const;
};
