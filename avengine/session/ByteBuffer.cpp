/*
 * Moves bytes through one heap block with two offsets: writes copy in at m_end and reads copy out
 * at m_start. Each write ends in WriteBytes, which calls Reserve first. When the room runs out,
 * Resize moves the unread bytes to a new block and the start returns to 0. A pointer taken from
 * Data() must therefore not be used after a later write.
 */
#include "avengine/session/ByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace mevo {

ByteBuffer::ByteBuffer() : m_bytes(new char[kDefaultCapacity]), m_capacity(kDefaultCapacity) {}

// The whole block counts as written, so it can be read at once; null data gives n zero bytes.
ByteBuffer::ByteBuffer(const void* data, uint32_t n) : m_bytes(new char[n]), m_capacity(n), m_end(n) {
  if (n == 0) return;
  if (data) std::memcpy(m_bytes.get(), data, n);
  else std::memset(m_bytes.get(), 0, n);
}

bool ByteBuffer::ReadU8(uint8_t& out) {
  if (Length() < 1) return false;
  out = static_cast<uint8_t>(m_bytes[m_start]);
  m_start += 1;
  return true;
}

bool ByteBuffer::ReadU16(uint16_t& out) {
  if (Length() < 2) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(Data());
  out = static_cast<uint16_t>(p[0] << 8 | p[1]);
  m_start += 2;
  return true;
}

bool ByteBuffer::ReadU32(uint32_t& out) {
  if (Length() < 4) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(Data());
  // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
  out = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
  m_start += 4;
  return true;
}

bool ByteBuffer::ReadBytes(void* dest, uint32_t n) {
  if (Length() < n) return false;
  if (n > 0) std::memcpy(dest, Data(), n);
  m_start += n;
  return true;
}

bool ByteBuffer::ReadString(std::string& text, uint32_t n) {
  if (Length() < n) return false;
  text.append(Data(), n);
  m_start += n;
  return true;
}

void ByteBuffer::WriteU8(uint8_t value) { WriteBytes(&value, 1); }

void ByteBuffer::WriteU16(uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  WriteBytes(b, 2);
}

void ByteBuffer::WriteU32(uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  WriteBytes(b, 4);
}

void ByteBuffer::WriteBytes(const void* bytes, uint32_t n) {
  if (n == 0) return;
  // May free the current block, so the source bytes must not lie inside this buffer.
  Reserve(n);
  std::memcpy(m_bytes.get() + m_end, bytes, n);
  m_end += n;
}

void ByteBuffer::WriteString(const std::string& text) {
  WriteBytes(text.data(), static_cast<uint32_t>(text.size()));
}

void ByteBuffer::Reserve(uint32_t k) {
  // With capacity 4096, start 100 and end 4090, 10 more bytes need 4000 but only 3996 remain from
  // the start on, so Resize builds a block of 4000.
  if (m_capacity - m_start >= Length() + k) return;
  Resize(Length() + k);
}

void ByteBuffer::Resize(uint32_t needed) {
  uint32_t capacity = needed;
  if (m_capacity < needed) capacity = std::max(needed, static_cast<uint32_t>(static_cast<uint64_t>(m_capacity) * 3 / 2));
  const uint32_t kept = std::min(capacity, Length());
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (kept > 0) std::memcpy(bytes.get(), Data(), kept);
  m_bytes = std::move(bytes);
  m_capacity = capacity;
  m_start = 0;
  m_end = kept;
}

}  // namespace mevo
