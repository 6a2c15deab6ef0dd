// The packet buffer family shared by the IM session and the chat-room
// connections: one fixed 1536-byte buffer inline in the object, big-endian
// numbers, length-prefixed strings and raw runs.
//
// Writers never fail loudly: a field that does not fit is left out and later,
// smaller fields may still go in. Readers never fail loudly either: an item
// that is not all there reads as 0 / empty / untouched and consumes nothing.
// Builders and parsers rely on both rules and never check.
//
// No locks: a packet belongs to one thread at a time. Whoever holds the
// pointer deletes it (the send queue, the link's receive queue, a room
// channel). No UI and no client state here: Roomlink links this too.
#pragma once

#include <cstddef>

#include "client/core/Cipher.h"
#include "platform/wintypes.h"

// Size of every packet's buffer, and so the largest datagram sent or kept.
constexpr UINT PACKET_CAPACITY = 1536;

// The IM header in front of every IM datagram, both directions, big-endian on
// the wire. Values here are host order; the wire form is always written and
// read field by field.
struct UDP_HEADER {
  WORD version = 0;
  DWORD reserved = 0;
  DWORD uin = 0;
  DWORD sessionId = 0;
  WORD command = 0;
  WORD seq = 0;
  WORD check = 0;
};
constexpr UINT UDP_HEADER_SIZE = 20;
constexpr UINT UDP_HEADER_CHECK_OFFSET = 18;
// The check field of a client header whose body is sent in clear.
constexpr WORD UDP_CHECK_PLAIN = 0x0100;
constexpr WORD UDP_VERSION = 1;

// A string read from a packet: a view into the packet's buffer (not owned,
// valid while the packet lives). `length` excludes the terminating NUL. The
// text is not guaranteed to be NUL-terminated within `length`; copy at most
// `length` bytes, stopping at the first NUL.
struct PacketString {
  const char* text = "";
  WORD length = 0;
};

class Packet {
 public:
  Packet();
  // A copy owns its own buffer: positions are carried over as offsets.
  Packet(const Packet& other);
  Packet& operator=(const Packet& other);
  virtual ~Packet() = default;

  BYTE* getData() { return m_start; }
  const BYTE* getData() const { return m_start; }
  BYTE* getCursor() { return m_cursor; }
  const BYTE* getCursor() const { return m_cursor; }
  UINT getCapacity() const { return m_capacity; }

 protected:
  // Bytes from the start to the cursor.
  UINT used() const { return static_cast<UINT>(m_cursor - m_start); }

  BYTE* m_start;
  BYTE* m_cursor;
  UINT m_capacity;
  BYTE m_buffer[PACKET_CAPACITY];
};

class OutPacket : public Packet {
 public:
  // The bytes to send are getData() .. getData() + getLength().
  UINT getLength() const { return used(); }

  virtual void writeByte(BYTE b);
  virtual void writeWord(WORD w);
  virtual void writeDword(DWORD dw);
  // Length-prefixed string; `length` excludes the NUL, which is written too
  // (the caller's storage must hold it: strlen or a std::string's size).
  virtual void writeString(const char* text, UINT length);
  // n bytes and a NUL, no prefix.
  virtual void writeText(const char* bytes, UINT n);
  virtual void writeData(const void* bytes, UINT n);
  // Reserves n bytes to be filled later through setCursor; returns where they
  // start. The caller keeps the cursor within the capacity.
  virtual BYTE* skip(UINT n);
  // Moves the cursor to a position obtained from skip or getCursor; returns
  // the previous cursor.
  virtual BYTE* setCursor(BYTE* position);

  OutPacket& operator<<(BYTE b) {
    writeByte(b);
    return *this;
  }

 protected:
  bool fits(UINT n) const { return n <= m_capacity - used(); }
};

class InPacket : public Packet {
 public:
  // Number of valid bytes in the buffer (never more than the capacity).
  UINT getSize() const { return m_size; }
  // Valid bytes after the cursor.
  UINT remaining() const { return m_size - used(); }

  InPacket& operator>>(BYTE& b);
  WORD readWord();
  DWORD readDword();
  void readData(void* destination, WORD n);
  InPacket& readString(PacketString& s);

 protected:
  bool available(UINT n) const { return used() <= m_size && n <= m_size - used(); }

  UINT m_size = 0;
};

// An IM packet to send, with the bookkeeping of the session's send queue.
// Built, enciphered and sent on the session's thread; the send queue owns it
// until it is acknowledged or given up.
class UdpOutPacket : public OutPacket {
 public:
  // Enciphers the body (the bytes after the 20-byte header) in place and
  // stores the check word in the header; call at most once, before the first
  // send. An empty body is left as it is. Returns false, with the packet
  // untouched, when the padded body would not fit the buffer (such a packet
  // must not be sent as if enciphered), or when the cipher table cannot be
  // built.
  bool encrypt(const DesKeySchedule& schedule);

  DWORD attempts = 0;  // resends so far
  DWORD expiry = 0;    // whole seconds of the system clock when the next resend is due
  WORD seq = 0;        // as written into the header
  WORD command = 0;    // as written into the header
};

// A received datagram with its parsed header. The receive path creates it;
// the link (or a room connection) deletes it after dispatch.
class UdpInPacket : public InPacket {
 public:
  // Receives one datagram from a UDP socket (a file descriptor) into the
  // buffer and parses its header. Returns the byte count, or -1 when the
  // receive fails or the datagram is longer than the buffer (errno then
  // EMSGSIZE); on failure the size is 0.
  virtual int receive(int socket);
  // Keeps the first min(n, capacity) bytes of data and parses the header
  // when n is at least 20. data may be the packet's own buffer.
  virtual void setData(const void* data, WORD n);

  // With n >= 20 reads the seven header fields and leaves the cursor on the
  // first body byte; otherwise leaves fields and cursor alone.
  void parseHeader(UINT n);

  const UDP_HEADER& header() const { return m_header; }
  WORD getVersion() const { return m_header.version; }
  DWORD getReserved() const { return m_header.reserved; }
  DWORD getUin() const { return m_header.uin; }
  DWORD getSessionId() const { return m_header.sessionId; }
  WORD getCommand() const { return m_header.command; }
  WORD getSeq() const { return m_header.seq; }
  WORD getCheck() const { return m_header.check; }

  // Sender of a datagram taken by receive(), host order; 0 otherwise.
  DWORD getFromIp() const { return m_fromIp; }
  WORD getFromPort() const { return m_fromPort; }

 private:
  // Empties the packet before new bytes are put in, so a reused packet keeps
  // nothing of its previous datagram.
  void reset();

  DWORD m_fromIp = 0;
  WORD m_fromPort = 0;
  UDP_HEADER m_header;
};
