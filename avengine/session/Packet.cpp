/*
 * Moves bytes into and out of fixed packet buffers through a cursor. On the writing side the
 * methods ask Fits before touching the buffer, so the cursor cannot pass its end; on the reading
 * side Remaining plays the same part, bounded by the received length.
 */
#include "avengine/session/Packet.h"

#include <arpa/inet.h>

#include <cstring>

#include "avengine/session/MemPool.h"

namespace mevo {

static_assert(sizeof(P2PInPacket) <= kP2PPacketBlockBytes, "a received packet fits one block of the P2P pool");

// Zeroing matters for Skip: reserved bytes that the caller never fills read as 0.
OutPacket::OutPacket() : m_cursor(m_buffer) { std::memset(m_buffer, 0, sizeof m_buffer); }

void OutPacket::WriteU8(uint8_t value) {
  if (!Fits(1)) return;
  *m_cursor++ = value;
}

void OutPacket::WriteU16(uint16_t value) {
  if (!Fits(2)) return;
  std::memcpy(m_cursor, &value, 2);
  m_cursor += 2;
}

void OutPacket::WriteU32(uint32_t value) {
  if (!Fits(4)) return;
  std::memcpy(m_cursor, &value, 4);
  m_cursor += 4;
}

void OutPacket::WriteString(const char* text, uint16_t length) {
  if (!text) return;
  const uint16_t n = static_cast<uint16_t>(length + 1);
  // Checks count and text together, so a count never lands without its characters. "abc" with
  // length 3 gives n = 4 and takes 6 bytes.
  if (!Fits(2 + static_cast<size_t>(n))) return;
  WriteU16(htons(n));
  std::memcpy(m_cursor, text, n);
  m_cursor += n;
}

void OutPacket::WriteBytesZ(const void* bytes, uint32_t n) {
  if (!bytes || !Fits(static_cast<size_t>(n) + 1)) return;
  std::memcpy(m_cursor, bytes, n);
  m_cursor += n;
  *m_cursor++ = 0;
}

void OutPacket::WriteBytes(const void* bytes, uint32_t n) {
  if (!bytes || !Fits(n)) return;
  std::memcpy(m_cursor, bytes, n);
  m_cursor += n;
}

uint8_t* OutPacket::Skip(uint32_t n) {
  if (!Fits(n)) return nullptr;
  uint8_t* at = m_cursor;
  m_cursor += n;
  return at;
}

uint8_t* OutPacket::SetCursor(uint8_t* position) {
  // The end itself is allowed. Length follows the cursor, so moving back shortens the packet until
  // the returned position is restored.
  if (position < m_buffer || position > m_buffer + kPacketBytes) return nullptr;
  uint8_t* previous = m_cursor;
  m_cursor = position;
  return previous;
}

P2PInPacket::P2PInPacket() : m_cursor(m_data) { std::memset(m_data, 0, sizeof m_data); }

int P2PInPacket::ReceiveFrom(plat::net::SOCKET socket) {
  sockaddr_in from{};
  int fromLen = sizeof from;
  m_length = plat::net::recvfrom(socket, m_data, static_cast<int>(kPacketBytes), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
  m_fromAddress = from.sin_addr.s_addr;
  m_fromPort = from.sin_port;
  return m_length;
}

void P2PInPacket::Assign(const void* bytes, size_t n) {
  if (!bytes) n = 0;
  if (n > kPacketBytes) n = kPacketBytes;
  if (n > 0) std::memcpy(m_data, bytes, n);
  m_length = static_cast<int32_t>(n);
  m_cursor = m_data;
}

size_t P2PInPacket::Remaining() const {
  const size_t used = CursorOffset();
  // Tested before the cast, since a failed receive stores a negative length that would turn into a
  // huge size.
  if (m_length <= 0) return 0;
  // The length is never trusted past the buffer.
  const size_t end = static_cast<size_t>(m_length) < kPacketBytes ? static_cast<size_t>(m_length) : kPacketBytes;
  return end > used ? end - used : 0;
}

uint16_t P2PInPacket::ReadU16() {
  if (Remaining() < 2) return 0;
  uint16_t v;
  std::memcpy(&v, m_cursor, 2);
  m_cursor += 2;
  return v;
}

uint32_t P2PInPacket::ReadU32() {
  if (Remaining() < 4) return 0;
  uint32_t v;
  std::memcpy(&v, m_cursor, 4);
  m_cursor += 4;
  return v;
}

std::string_view P2PInPacket::ReadString() {
  const size_t n = ntohs(ReadU16());
  // The bound is checked before the byte at n - 1 is read. The returned view points into m_data
  // and holds only until the buffer is refilled.
  if (n == 0 || n > Remaining() || m_cursor[n - 1] != 0) return std::string_view("", 0);
  std::string_view text(m_cursor, n - 1);
  m_cursor += n;
  return text;
}

}  // namespace mevo
