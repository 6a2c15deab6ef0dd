/*
 * Copies a file's version block into a buffer inside the object and answers string lookups from
 * that copy. Open fills the block, its size and the default translation, and QueryValue builds its
 * lookup paths from these, so Open comes first.
 */
#include "client/core/FileVersion.h"

#include <cstdio>
#include <cstring>

#include "platform/sys/VersionStamp.h"
#include "platform/sys/Path.h"

CFileVersion::CFileVersion() : m_block{}, m_size(0), m_translation(0) {}

bool CFileVersion::Open(const char* filePath) {
  Close();
  m_size = 0;
  std::string native;
  if (!filePath || !plat::NativePath(filePath, native)) return false;
  size_t size = 0;
  if (!version_stamp::ReadBlock(native.c_str(), m_block, sizeof m_block, &size) || size == 0) return false;
  m_size = size;
  const BYTE* data = nullptr;
  size_t length = 0;
  if (!version_stamp::FindValue(m_block, m_size, "\\VarFileInfo\\Translation", &data, &length) || length < 4) {
    return false;
  }
  // Two little-endian 16-bit words, language first: bytes 09 04 B0 04 give 0x0409 and 0x04B0, so
  // the key text becomes 040904b0.
  const DWORD language = static_cast<DWORD>(data[0] | (data[1] << 8));
  const DWORD codePage = static_cast<DWORD>(data[2] | (data[3] << 8));
  m_translation = (language << 16) | codePage;
  return true;
}

std::string CFileVersion::QueryValue(std::string* out, const char* name, DWORD translation) {
  std::string text;
  if (name && m_size > 0) {
    char key[96 + 256];
    const int n = std::snprintf(key, sizeof key, "\\StringFileInfo\\%08lx\\%s",
                                static_cast<unsigned long>(translation ? translation : m_translation), name);
    const BYTE* data = nullptr;
    size_t length = 0;
    // A key that snprintf had to cut is not looked up, so an overlong name gives an empty text.
    if (n > 0 && static_cast<size_t>(n) < sizeof key &&
        version_stamp::FindValue(m_block, m_size, key, &data, &length)) {
      text.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), length));
    }
  }
  if (out) *out = text;
  return text;
}

void CFileVersion::Close() { m_translation = 0; }
