// CFileVersion: reads the strings of a file's version block (the one that
// talvo_stamp_version puts into our programs and libraries, VersionStamp.h),
// e.g. "ProductVersion". One object per reader, on the calling thread; owned by
// whoever makes it.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CFileVersion {
 public:
  static constexpr size_t kBlockCapacity = 2000;

  CFileVersion();

  // Reads the version block of `filePath` (a native path, or a Windows-style
  // one that platform/sys maps) when its size is 1 to 2,000 bytes, and makes the
  // first entry of "\VarFileInfo\Translation" the current translation. False
  // when the file has no such block, it is too large, or it has no translation.
  bool Open(const char* filePath);

  // The value "\StringFileInfo\<translation as %08lx>\<name>" (translation 0 =
  // the current one): the text, or an empty text when absent. Also stored in
  // *out when out is not null.
  std::string QueryValue(std::string* out, const char* name, DWORD translation = 0);

  // Forgets the current translation.
  void Close();

 private:
  BYTE m_block[kBlockCapacity];
  size_t m_size;
  DWORD m_translation;  // language in the high word, code page in the low word
};
