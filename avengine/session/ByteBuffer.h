// A growable byte buffer that STUN messages are written into and read from.
// Numbers go in and come out big-endian. Unread content is [start, end):
// writes append at the end, reads consume from the start. Reads that find too
// few bytes report false and consume nothing; writes always succeed.
//
// Belongs to the STUN message that owns it; no locking.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mevo {

class ByteBuffer {
 public:
  static constexpr uint32_t kDefaultCapacity = 4096;

  ByteBuffer();
  // Exactly `n` bytes of capacity, holding a copy of `data`.
  ByteBuffer(const void* data, uint32_t n);
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  bool ReadU8(uint8_t& out);
  bool ReadU16(uint16_t& out);
  bool ReadU32(uint32_t& out);
  bool ReadBytes(void* dest, uint32_t n);
  // Appends `n` bytes to `text`.
  bool ReadString(std::string& text, uint32_t n);

  void WriteU8(uint8_t value);
  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);
  void WriteBytes(const void* bytes, uint32_t n);
  // The text's bytes, without a length and without a NUL.
  void WriteString(const std::string& text);

  const char* Data() const { return m_bytes.get() + m_start; }
  uint32_t Length() const { return m_end - m_start; }
  uint32_t Capacity() const { return m_capacity; }

 private:
  // Room for `k` more bytes at the end: compacts the unread bytes to the
  // front of a new block of exactly what is needed when the old capacity
  // would have held it, else of at least half as much again.
  void Reserve(uint32_t k);
  void Resize(uint32_t needed);

  std::unique_ptr<char[]> m_bytes;
  uint32_t m_capacity;
  uint32_t m_start = 0;
  uint32_t m_end = 0;
};

}  // namespace mevo
