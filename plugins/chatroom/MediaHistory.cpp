/*
 * Stores addresses in a file as records of kRecordSize bytes padded with zeros. Open keeps the
 * existing records and OpenEmpty discards them; ReadAll and Append then work on the one open
 * handle, which Close releases.
 */
#include "plugins/chatroom/MediaHistory.h"

#include <cstring>

#include "platform/sys/Path.h"

namespace IMPTPChat {

bool MediaHistoryFile::OpenMode(const std::string& winPath, const char* mode) {
  // The previous file is closed first, so after a failed open no file is open at all.
  Close();
  std::string native;
  if (!plat::NativePath(winPath, native)) return false;
  const size_t slash = native.rfind('/');
  if (slash != std::string::npos && slash > 0) plat::CreateNativeDirectories(native.substr(0, slash));
  m_file = std::fopen(native.c_str(), mode);
  return m_file != nullptr;
}

bool MediaHistoryFile::Open(const std::string& winPath) { return OpenMode(winPath, "a+b"); }

bool MediaHistoryFile::OpenEmpty(const std::string& winPath) { return OpenMode(winPath, "w+b"); }

void MediaHistoryFile::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

std::vector<std::string> MediaHistoryFile::ReadAll() {
  std::vector<std::string> out;
  if (!m_file) return out;
  // C streams need a flush or a reposition between writing and reading.
  std::fflush(m_file);
  std::rewind(m_file);
  char record[kRecordSize];
  for (;;) {
    const size_t got = std::fread(record, 1, kRecordSize, m_file);
    if (got < kMinRead) break;
    // A record without a NUL is an address of the full record length.
    const void* nul = std::memchr(record, '\0', got);
    out.emplace_back(record, nul ? static_cast<const char*>(nul) - record : got);
    // A short last record is still returned, provided it has at least kMinRead bytes.
    if (got < kRecordSize) break;
  }
  return out;
}

bool MediaHistoryFile::Append(const std::string& address) {
  // An address of exactly kRecordSize bytes fits without a NUL, and ReadAll restores it in full.
  if (!m_file || address.size() > kRecordSize) return false;
  char record[kRecordSize] = {};
  std::memcpy(record, address.data(), address.size());
  // Appending files write at the end whatever the position; the emptied file
  // is positioned there explicitly.
  std::fseek(m_file, 0, SEEK_END);
  const bool ok = std::fwrite(record, 1, kRecordSize, m_file) == kRecordSize;
  std::fflush(m_file);
  return ok;
}

}  // namespace IMPTPChat
