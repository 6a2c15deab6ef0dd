// The history of media addresses sent from the media dialog, one file per
// media kind: records of exactly 120 bytes, no header, each one address
// padded with NUL bytes (an address of 120 bytes fills its record). One
// object holds at most one open file; the media dialog owns it. UI thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace IMPTPChat {

class MediaHistoryFile {
 public:
  static constexpr size_t kRecordSize = 120;
  // Reading stops at the first read that gives fewer bytes than this.
  static constexpr size_t kMinRead = 5;

  MediaHistoryFile() = default;
  ~MediaHistoryFile() { Close(); }
  MediaHistoryFile(const MediaHistoryFile&) = delete;
  MediaHistoryFile& operator=(const MediaHistoryFile&) = delete;

  // Opens `winPath` (a system path, mapped through the platform layer) for
  // reading and appending, creating the file and its folder when missing.
  bool Open(const std::string& winPath);
  // Opens `winPath` emptied, for reading and writing.
  bool OpenEmpty(const std::string& winPath);
  void Close();
  bool IsOpen() const { return m_file != nullptr; }

  // Every stored address from the start of the file, in order.
  std::vector<std::string> ReadAll();
  // Appends one record; false when no file is open or the address does not
  // fit a record.
  bool Append(const std::string& address);

 private:
  bool OpenMode(const std::string& winPath, const char* mode);
  std::FILE* m_file = nullptr;
};

}  // namespace IMPTPChat
