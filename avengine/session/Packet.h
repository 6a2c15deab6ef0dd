// The engine's own packets: OutPacket writes the candidate signal that a
// session hands to the host, P2PInPacket holds each datagram the P2P worker
// receives and reads the candidate signal on the receiving side. Numbers are
// moved as they lie in memory, so callers convert to and from network order;
// only the u16 length of a string field is converted here. A string field is
// a u16 big-endian byte count that includes a closing NUL, the characters,
// then that NUL.
//
// Neither type locks. An OutPacket lives on the stack of the sending call; a
// P2PInPacket is used by one thread from allocation to release (the P2P
// worker's comes from the P2P packet pool and is kept for its whole life).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/Net.h"

namespace mevo {

constexpr size_t kPacketBytes = 1536;

class Packet {
 public:
  virtual ~Packet() = default;
};

// A fixed 1,536-byte writer. Every write is all or nothing: one that does not
// fit changes nothing and reports nothing; later writes that fit still land,
// so a caller that needs the whole packet compares Length with what it wrote.
class OutPacket : public Packet {
 public:
  OutPacket();
  OutPacket(const OutPacket&) = delete;
  OutPacket& operator=(const OutPacket&) = delete;

  virtual void WriteU8(uint8_t value);
  // Callers pass values already in network order.
  virtual void WriteU16(uint16_t value);
  virtual void WriteU32(uint32_t value);
  // A string field of `length` characters plus the byte behind them (callers
  // pass strlen, so that byte is the NUL); a null text writes nothing.
  virtual void WriteString(const char* text, uint16_t length);
  // `n` bytes and a zero byte; a null pointer writes nothing.
  virtual void WriteBytesZ(const void* bytes, uint32_t n);
  virtual void WriteBytes(const void* bytes, uint32_t n);
  // Reserves `n` bytes and returns where they start; null (and nothing moves)
  // when they would pass the end of the buffer.
  virtual uint8_t* Skip(uint32_t n);
  // Moves the write position and returns the previous one; null (and nothing
  // moves) for a position outside the buffer.
  virtual uint8_t* SetCursor(uint8_t* position);

  const uint8_t* Data() const { return m_buffer; }
  uint8_t* Buffer() { return m_buffer; }
  size_t Length() const { return static_cast<size_t>(m_cursor - m_buffer); }

 private:
  bool Fits(size_t n) const { return n <= kPacketBytes - Length(); }

  uint8_t m_buffer[kPacketBytes];
  uint8_t* m_cursor;
};

// One received datagram and its reader. Reads never pass the received
// length: a short or damaged datagram reads numbers as 0 and strings as empty.
// Fits one block of the P2P packet pool; placement-construct it there.
class P2PInPacket {
 public:
  // Zeroed data, cursor at the first byte, length 0.
  P2PInPacket();
  P2PInPacket(const P2PInPacket&) = delete;
  P2PInPacket& operator=(const P2PInPacket&) = delete;

  // One recvfrom of at most 1,536 bytes; keeps the sender's address and port
  // as they came (network order) and the call's result (the byte count, or
  // SOCKET_ERROR) as the length. The cursor does not move.
  int ReceiveFrom(plat::net::SOCKET socket);
  // Copies the first min(n, 1,536) bytes in, the length becomes that count
  // and the cursor goes to the first byte.
  void Assign(const void* bytes, size_t n);

  void Reset() { m_cursor = m_data; }

  // The bytes as they lie in memory (callers convert from network order); 0
  // with the cursor left where it is when fewer remain.
  uint16_t ReadU16();
  uint32_t ReadU32();
  // A string field: its characters without the NUL. Empty when the count is
  // 0, runs past the datagram or the last counted byte is not a NUL; then
  // the cursor stays just behind the count.
  std::string_view ReadString();

  const char* Data() const { return m_data; }
  char* Data() { return m_data; }
  int32_t Length() const { return m_length; }
  void SetLength(int32_t length) { m_length = length; }
  size_t CursorOffset() const { return static_cast<size_t>(m_cursor - m_data); }
  uint32_t FromAddress() const { return m_fromAddress; }  // network order
  uint16_t FromPort() const { return m_fromPort; }        // network order

 private:
  // How many received bytes are left from the cursor.
  size_t Remaining() const;

  char m_data[kPacketBytes];
  char* m_cursor;
  uint32_t m_fromAddress = 0;
  uint16_t m_fromPort = 0;
  int32_t m_length = 0;
};

}  // namespace mevo
