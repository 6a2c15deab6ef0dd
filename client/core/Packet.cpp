/*
 * Builds, enciphers, receives and parses packets in a fixed inline buffer. Every read and write
 * goes through one cursor: for outgoing packets its distance from the start is the length, for
 * incoming ones it is checked against m_size. An outgoing packet is filled first and then
 * enciphered once, while an incoming one is reset, given its size and only then has its header
 * parsed, which leaves the cursor on the body.
 */
#include "client/core/Packet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char kEmptyText[] = "";

}  // namespace

// ---- Packet ---------------------------------------------------------------

Packet::Packet() : m_start(m_buffer), m_cursor(m_buffer), m_capacity(PACKET_CAPACITY) {}

Packet::Packet(const Packet& other) : m_start(m_buffer), m_capacity(other.m_capacity) {
  std::memcpy(m_buffer, other.m_buffer, sizeof m_buffer);
  // Copying the pointer itself would leave it aimed into the other object's buffer. A cursor 20
  // bytes in becomes byte 20 of this buffer.
  m_cursor = m_start + (other.m_cursor - other.m_start);
}

Packet& Packet::operator=(const Packet& other) {
  if (this != &other) {
    std::memcpy(m_buffer, other.m_buffer, sizeof m_buffer);
    m_start = m_buffer;
    m_cursor = m_start + (other.m_cursor - other.m_start);
    m_capacity = other.m_capacity;
  }
  return *this;
}

// ---- OutPacket ------------------------------------------------------------
// "Fits" is tested as n <= capacity - used so that a huge n cannot wrap the
// sum around and pass.

void OutPacket::writeByte(BYTE b) {
  if (!fits(1)) return;
  *m_cursor++ = b;
}

void OutPacket::writeWord(WORD w) {
  if (!fits(2)) return;
  m_cursor[0] = static_cast<BYTE>(w >> 8);
  m_cursor[1] = static_cast<BYTE>(w);
  m_cursor += 2;
}

void OutPacket::writeDword(DWORD dw) {
  if (!fits(4)) return;
  m_cursor[0] = static_cast<BYTE>(dw >> 24);
  m_cursor[1] = static_cast<BYTE>(dw >> 16);
  m_cursor[2] = static_cast<BYTE>(dw >> 8);
  m_cursor[3] = static_cast<BYTE>(dw);
  m_cursor += 4;
}

void OutPacket::writeString(const char* text, UINT length) {
  if (!text) return;
  // The bound leaves room for the u16 length in front of the L bytes.
  const unsigned long long L = static_cast<unsigned long long>(length) + 1;
  // "hello" has length 5, so L is 6 and the field takes 8 bytes. With 1528 bytes used, 1528 + 6 =
  // 1534 just passes and fills the buffer exactly. The 64-bit L keeps the largest length from
  // wrapping to 0.
  if (used() + L > m_capacity - 2) return;
  writeWord(static_cast<WORD>(L));
  std::memcpy(m_cursor, text, static_cast<size_t>(L));
  m_cursor += L;
}

void OutPacket::writeText(const char* bytes, UINT n) {
  if (!bytes) return;
  // The first test keeps n + 1 from wrapping to 0 for the largest UINT, which fits would accept.
  if (n >= m_capacity || !fits(n + 1)) return;
  std::memcpy(m_cursor, bytes, n);
  m_cursor[n] = 0;
  m_cursor += n + 1;
}

void OutPacket::writeData(const void* bytes, UINT n) {
  if (!bytes || !fits(n)) return;
  std::memcpy(m_cursor, bytes, n);
  m_cursor += n;
}

BYTE* OutPacket::skip(UINT n) {
  BYTE* at = m_cursor;
  m_cursor += n;
  return at;
}

BYTE* OutPacket::setCursor(BYTE* position) {
  // Moving back also lowers getLength, so restore the returned position after filling a reserved
  // field.
  BYTE* old = m_cursor;
  m_cursor = position;
  return old;
}

// ---- InPacket -------------------------------------------------------------

InPacket& InPacket::operator>>(BYTE& b) {
  b = 0;
  if (available(1)) b = *m_cursor++;
  return *this;
}

WORD InPacket::readWord() {
  if (!available(2)) return 0;
  const WORD w = static_cast<WORD>((m_cursor[0] << 8) | m_cursor[1]);
  m_cursor += 2;
  return w;
}

DWORD InPacket::readDword() {
  if (!available(4)) return 0;
  // Without the casts each byte would be promoted to int, and a top byte of 0x80 or more would be
  // shifted into the sign bit.
  const DWORD dw = (static_cast<DWORD>(m_cursor[0]) << 24) | (static_cast<DWORD>(m_cursor[1]) << 16) |
                   (static_cast<DWORD>(m_cursor[2]) << 8) | static_cast<DWORD>(m_cursor[3]);
  m_cursor += 4;
  return dw;
}

void InPacket::readData(void* destination, WORD n) {
  if (!destination || !available(n)) return;
  std::memcpy(destination, m_cursor, n);
  m_cursor += n;
}

InPacket& InPacket::readString(PacketString& s) {
  s.text = kEmptyText;
  s.length = 0;
  const WORD L = readWord();
  if (L == 0 || !available(L)) return *this;
  s.text = reinterpret_cast<const char*>(m_cursor);
  // The prefix counts the NUL: L = 6 gives length 5, while the cursor moves past all 6 bytes.
  s.length = static_cast<WORD>(L - 1);
  m_cursor += L;
  return *this;
}

// ---- UdpOutPacket ---------------------------------------------------------

bool UdpOutPacket::encrypt(const DesKeySchedule& schedule) {
  const UINT length = getLength();
  if (length <= UDP_HEADER_SIZE) return true;  // no body: sent as it is
  const UINT n = length - UDP_HEADER_SIZE;
  // For n = 13 this is 8 - 5 = 3; for n = 16 the outer remainder turns 8 into 0, so no extra block
  // is added.
  const UINT padding = (8 - n % 8) % 8;
  // Refused before anything changes, so the caller still holds the plain
  // packet and can decide what to do with it.
  if (padding > m_capacity - length) return false;
  if (!desReady() && desInit() != 0) return false;

  BYTE* body = m_start + UDP_HEADER_SIZE;
  // The index has to fit one header byte and lie inside the unpadded body. n is at least 1 here
  // because an empty body returned earlier.
  const UINT r = static_cast<UINT>(std::rand() & 255) % n;
  m_start[UDP_HEADER_CHECK_OFFSET] = static_cast<BYTE>(r);
  // Taken before the loop below, which overwrites the body in place; afterwards the plain byte is
  // gone.
  m_start[UDP_HEADER_CHECK_OFFSET + 1] = body[r];

  // The buffer is not cleared on construction, so the padding must be written explicitly. Moving
  // the cursor makes getLength include it.
  std::memset(m_cursor, 0, padding);
  m_cursor += padding;
  for (UINT i = 0; i < n + padding; i += 8) desEncryptBlock(body + i, schedule);
  return true;
}

// ---- UdpInPacket ----------------------------------------------------------

void UdpInPacket::reset() {
  m_cursor = m_start;
  m_size = 0;
  m_header = UDP_HEADER{};
  m_fromIp = 0;
  m_fromPort = 0;
}

int UdpInPacket::receive(int socket) {
  reset();
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  // MSG_TRUNC makes the call report the datagram's real length, so one that
  // was cut to the buffer is seen and refused instead of parsed half.
  const ssize_t got = ::recvfrom(socket, m_buffer, sizeof m_buffer, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (got < 0) return -1;
  // The size is still 0 from the reset, so the cut bytes cannot be read as a packet.
  if (static_cast<size_t>(got) > sizeof m_buffer) {
    errno = EMSGSIZE;
    return -1;
  }
  if (from.sin_family == AF_INET) {
    m_fromIp = ntohl(from.sin_addr.s_addr);
    m_fromPort = ntohs(from.sin_port);
  }
  // Must precede parseHeader, which returns at once while m_size is below 20.
  m_size = static_cast<UINT>(got);
  parseHeader(m_size);
  return static_cast<int>(got);
}

void UdpInPacket::setData(const void* data, WORD n) {
  UINT size = n < m_capacity ? n : m_capacity;
  if (!data) size = 0;
  // The source may overlap the packet's own buffer, hence memmove. The reset below clears
  // positions and header but leaves the bytes alone.
  if (size && data != m_buffer) std::memmove(m_buffer, data, size);
  reset();
  m_size = size;
  parseHeader(size ? n : 0);
}

void UdpInPacket::parseHeader(UINT n) {
  if (n < UDP_HEADER_SIZE || m_size < UDP_HEADER_SIZE) return;
  m_cursor = m_start;
  // The order of reads is the wire layout: 2 + 4 + 4 + 4 + 2 + 2 + 2 = 20 bytes, which puts the
  // cursor on the body.
  m_header.version = readWord();
  m_header.reserved = readDword();
  m_header.uin = readDword();
  m_header.sessionId = readDword();
  m_header.command = readWord();
  m_header.seq = readWord();
  m_header.check = readWord();
}
