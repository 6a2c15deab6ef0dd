/*
 * Turns integers and texts into little-endian bytes in a heap buffer that grows in fixed steps,
 * and reads them back. When writing, each operator asks reserve for room for the whole field
 * before put copies anything, so a field is stored completely or not at all. Fields carry no type
 * mark, so a reader must extract the same types in the order they were written.
 */
#include "client/core/DBSerialize.h"

#include <cstdlib>
#include <cstring>

DBOutStream::DBOutStream() {
  buffer_ = static_cast<BYTE*>(std::malloc(kInitialSize));
  if (buffer_) {
    cursor_ = buffer_;
    capacity_ = kInitialSize;
  }
}

DBOutStream::~DBOutStream() { std::free(buffer_); }

// A null cursor_ means the constructor got no buffer; it stays null, so later writes are skipped
// too. Growing moves the buffer, which invalidates pointers taken from data() earlier. With 4095
// bytes used, a 4-byte field needs 4099, so the capacity goes from 4096 to 8192.
bool DBOutStream::reserve(size_t n) {
  if (!cursor_) return false;
  size_t used = static_cast<size_t>(cursor_ - buffer_);
  while (used + n > capacity_) {
    if (capacity_ > 0xFFFFFFFFu - step_) return false;
    DWORD grown = capacity_ + step_;
    BYTE* bigger = static_cast<BYTE*>(std::malloc(grown));
    if (!bigger) return false;
    std::memcpy(bigger, buffer_, capacity_);
    std::free(buffer_);
    buffer_ = bigger;
    capacity_ = grown;
    cursor_ = buffer_ + used;
  }
  return true;
}

void DBOutStream::put(const void* bytes, size_t n) {
  std::memcpy(cursor_, bytes, n);
  cursor_ += n;
}

namespace {
template <typename T>
void ToLittleEndian(T v, BYTE* out) {
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}
}  // namespace

DBOutStream& DBOutStream::operator<<(uint8_t v) {
  if (reserve(1)) put(&v, 1);
  return *this;
}

DBOutStream& DBOutStream::operator<<(uint16_t v) {
  BYTE b[2];
  ToLittleEndian(v, b);
  if (reserve(sizeof b)) put(b, sizeof b);
  return *this;
}

DBOutStream& DBOutStream::operator<<(uint32_t v) {
  BYTE b[4];
  ToLittleEndian(v, b);
  if (reserve(sizeof b)) put(b, sizeof b);
  return *this;
}

DBOutStream& DBOutStream::operator<<(uint64_t v) {
  BYTE b[8];
  ToLittleEndian(v, b);
  if (reserve(sizeof b)) put(b, sizeof b);
  return *this;
}

DBOutStream& DBOutStream::operator<<(const std::string& text) {
  size_t bytes = text.size() < kMaxTextBytes ? text.size() : kMaxTextBytes;
  // The longest text gives 0xFFFE + 1 = 0xFFFF, the largest u16; one byte more would wrap the
  // length to 0.
  uint16_t length = static_cast<uint16_t>(bytes + 1);
  if (!reserve(size_t{length} + 2)) return *this;
  BYTE b[2];
  ToLittleEndian(length, b);
  put(b, 2);
  put(text.data(), bytes);
  *cursor_++ = 0;
  return *this;
}

DBInStream::DBInStream(const void* data, DWORD size)
    : data_(static_cast<const BYTE*>(data)), cursor_(data_), size_(data ? size : 0) {}

template <typename T>
DBInStream& DBInStream::readInt(T& v) {
  if (remaining() < sizeof(T)) {
    v = 0;
    return *this;
  }
  T r = 0;
  for (size_t i = 0; i < sizeof(T); ++i) r = static_cast<T>(r | (static_cast<T>(cursor_[i]) << (8 * i)));
  cursor_ += sizeof(T);
  v = r;
  return *this;
}

DBInStream& DBInStream::operator>>(uint8_t& v) { return readInt(v); }
DBInStream& DBInStream::operator>>(uint16_t& v) { return readInt(v); }
DBInStream& DBInStream::operator>>(uint32_t& v) { return readInt(v); }
DBInStream& DBInStream::operator>>(uint64_t& v) { return readInt(v); }

DBInStream& DBInStream::operator>>(std::string& text) {
  uint16_t length = 0;
  readInt(length);
  if (length >= 1 && remaining() >= length && cursor_[length - 1] == 0) {
    text.assign(reinterpret_cast<const char*>(cursor_));  // up to the first NUL
    // Moves by the stored length, not the assigned one, so after a text with an inner NUL the next
    // field is still found.
    cursor_ += length;
  } else {
    text.clear();
  }
  return *this;
}
