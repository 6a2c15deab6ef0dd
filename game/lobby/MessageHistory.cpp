/*
 * Keeps a conversation's messages in one file per pair of ids. AppendMessageHistory cuts the
 * names, turns the record into bytes with Encode and writes them at the end under an exclusive
 * lock. ReadMessageHistory works backwards: a record's last four bytes tell where it starts,
 * ReadAt and DecodeHead load it, and the walk steps to the record before. The two sides share only
 * the file, so Encode and DecodeHead must change together.
 */
#include "game/lobby/MessageHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/lobby/HallGlobal.h"
#include "platform/core/Tick.h"
#include "platform/sys/Path.h"

namespace {

// Each offset is the sum of the field sizes before it, in the order Encode appends them: 4 + 32 =
// 36, 72 + 16 = 88.
constexpr size_t kSenderIdAt = 0;
constexpr size_t kSenderNameAt = 4;
constexpr size_t kPartnerIdAt = 36;
constexpr size_t kPartnerNameAt = 40;
constexpr size_t kTimeAt = 72;
constexpr size_t kLengthAt = 88;
constexpr size_t kTrailerBytes = 4;

// Shifting out the low byte first gives the same file on any host: 0x01020304 is stored as 04 03
// 02 01.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void PutName(std::string& out, const std::string& name) {
  std::string field = name.substr(0, kHistoryNameBytes);
  field.resize(kHistoryNameBytes, '\0');
  out += field;
}
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// A name field: up to its first zero, never past its 32 bytes.
std::string GetName(const unsigned char* p) {
  const void* zero = std::memchr(p, 0, kHistoryNameBytes);
  const size_t n = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - p) : kHistoryNameBytes;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Reads exactly `n` bytes at `offset`; false on anything less.
bool ReadAt(int fd, uint64_t offset, void* buf, size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

std::string MessageHistoryRecord::Encode() const {
  std::string out;
  PutU32(out, senderId);
  PutName(out, senderName);
  PutU32(out, partnerId);
  PutName(out, partnerName);
  for (uint16_t v : {time.year, time.month, time.dayOfWeek, time.day, time.hour, time.minute, time.second,
                     time.milliseconds})
    PutU16(out, v);
  // The length leaves out the added zero: for "hi" n is 2 and the record takes 92 + 2 + 1 + 4 = 99
  // bytes.
  const auto n = static_cast<uint32_t>(text.size());
  PutU32(out, n);
  out += text;
  out += '\0';
  PutU32(out, n);
  return out;
}

uint32_t MessageHistoryRecord::DecodeHead(const unsigned char* head, MessageHistoryRecord* out) {
  out->senderId = GetU32(head + kSenderIdAt);
  out->senderName = GetName(head + kSenderNameAt);
  out->partnerId = GetU32(head + kPartnerIdAt);
  out->partnerName = GetName(head + kPartnerNameAt);
  const unsigned char* t = head + kTimeAt;
  out->time = MessageHistoryTime{GetU16(t),      GetU16(t + 2),  GetU16(t + 4),  GetU16(t + 6),
                                 GetU16(t + 8),  GetU16(t + 10), GetU16(t + 12), GetU16(t + 14)};
  return GetU32(head + kLengthAt);
}

std::string MessageHistoryFile(uint32_t ownId, uint32_t partnerId) {
  char name[64];
  // The ids print as signed numbers, so 4294967295 appears as -1 in the name.
  std::snprintf(name, sizeof name, "msg/%d_%d.msg", static_cast<int>(ownId), static_cast<int>(partnerId));
  return name;
}

std::string MessageHistoryLine(const MessageHistoryRecord& record) {
  char when[96];
  std::snprintf(when, sizeof when, "(%u年%u月%u日,%02u:%02u:%02u)  ", unsigned{record.time.year},
                unsigned{record.time.month}, unsigned{record.time.day}, unsigned{record.time.hour},
                unsigned{record.time.minute}, unsigned{record.time.second});
  // The text as a C string: up to its first zero.
  const std::string text(record.text.c_str());
  return when + record.senderName + "\r\n" + text;
}

std::vector<MessageHistoryRecord> ReadMessageHistory(uint32_t ownId, uint32_t partnerId, size_t limit) {
  std::vector<MessageHistoryRecord> records;
  std::string native;
  if (!plat::NativeWritePath(MessageHistoryFile(ownId, partnerId), native)) return records;
  const int fd = ::open(native.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return records;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return records;
  }
  // end is the offset just past the record to read next. With texts of 5 and 3 bytes the file has
  // 202 bytes: the trailer at 198 gives 3, so the newer record starts at 202 - 97 - 3 = 102, which
  // becomes the end of the older one.
  uint64_t end = static_cast<uint64_t>(st.st_size);
  // At least 97 bytes must remain, which also keeps the unsigned end - 4 from wrapping.
  while (records.size() < limit && end >= kHistoryFixedBytes) {
    unsigned char trailer[kTrailerBytes];
    if (!ReadAt(fd, end - kTrailerBytes, trailer, sizeof trailer)) break;
    // Held in 64 bits so that adding 97 cannot wrap even for the largest 32-bit length.
    const uint64_t n = GetU32(trailer);
    // The whole record must lie in the bytes before the trailing length.
    if (n + kHistoryFixedBytes > end) break;
    const uint64_t start = end - kHistoryFixedBytes - n;
    unsigned char head[kHistoryHeadBytes];
    if (!ReadAt(fd, start, head, sizeof head)) break;
    MessageHistoryRecord record;
    if (MessageHistoryRecord::DecodeHead(head, &record) != n) break;
    // n has been checked against the file size by now, so a damaged length cannot ask for more
    // memory than the file has bytes.
    record.text.resize(static_cast<size_t>(n));
    if (n > 0 && !ReadAt(fd, start + kHistoryHeadBytes, record.text.data(), static_cast<size_t>(n))) break;
    records.push_back(std::move(record));
    end = start;
  }
  ::close(fd);
  return records;
}

std::vector<std::string> ReadMessageHistoryLines(uint32_t ownId, uint32_t partnerId, size_t limit) {
  std::vector<std::string> lines;
  for (const MessageHistoryRecord& r : ReadMessageHistory(ownId, partnerId, limit)) lines.push_back(MessageHistoryLine(r));
  return lines;
}

bool AppendMessageHistory(uint32_t ownId, uint32_t partnerId, const MessageHistoryRecord& record) {
  MessageHistoryRecord cut = record;
  // Cut before encoding, because PutName counts bytes and would split a two-byte character that
  // straddles byte 32.
  cut.senderName = CutGbk(record.senderName, kHistoryNameBytes);
  cut.partnerName = CutGbk(record.partnerName, kHistoryNameBytes);
  std::string native;
  if (!plat::NativeWritePath(MessageHistoryFile(ownId, partnerId), native)) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ec);
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // Other writers wait; a file that is not a plain file takes nothing.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return false;
  }
  const std::string bytes = cut.Encode();
  // The end is sought only once the lock is held; found earlier, it could be stale after another
  // writer's append, and this record would overwrite that one.
  bool ok = ::lseek(fd, 0, SEEK_END) >= 0;
  size_t done = 0;
  // write may take only part of the bytes, so done marks where the next call resumes.
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return ok;
}

MessageHistoryTime MessageHistoryNow() {
  const std::time_t now = plat::Now();
  std::tm local{};
  ::localtime_r(&now, &local);
  MessageHistoryTime t;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The weekday is
  // kept as it is, 0 for Sunday.
  t.year = static_cast<uint16_t>(local.tm_year + 1900);
  t.month = static_cast<uint16_t>(local.tm_mon + 1);
  t.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  t.day = static_cast<uint16_t>(local.tm_mday);
  t.hour = static_cast<uint16_t>(local.tm_hour);
  t.minute = static_cast<uint16_t>(local.tm_min);
  t.second = static_cast<uint16_t>(local.tm_sec);
  return t;
}
