// RoomReader: reads a room notice's body field by field. A body may end early:
// a server leaves off trailing fields it has nothing for, and every field from
// the end of the datagram on reads as 0 / empty. What the reader refuses is a
// length or a count inside the body that points past its end: a text whose
// length runs past the datagram, or a count whose items cannot all be there
// (checked with Fits before anything is reserved or looped over). Then ok()
// turns false and the parsers drop the notice instead of reporting half of it.
// Nothing is ever read beyond the datagram.
//
// Lives on the stack of one parser, on the client's UI thread.
#pragma once

#include <cstring>
#include <string>

#include "client/core/Packet.h"
#include "platform/wintypes.h"

class RoomReader {
 public:
  explicit RoomReader(InPacket& packet) : m_packet(packet) {}

  // False once a length or a count pointed past the end of the body.
  bool ok() const { return m_ok; }
  // True once a field ran past the end of the body (it and every later field
  // read as 0 / empty). Inside a counted item this means the count pointed
  // past the end.
  bool ended() const { return m_ended; }
  UINT remaining() const { return m_ended ? 0 : m_packet.remaining(); }
  bool AtEnd() const { return remaining() == 0; }
  // True when `count` items of at least `each` bytes can still be in the
  // datagram; otherwise the count points past the end and the reader fails.
  bool Fits(UINT count, UINT each) {
    if (!m_ok) return false;
    if (each != 0 && count > remaining() / each) m_ok = false;
    return m_ok;
  }
  // For a counted item that ran past the end: the count pointed past it.
  void FailIfEnded() {
    if (m_ended) m_ok = false;
  }

  BYTE Byte() {
    BYTE b = 0;
    if (Need(1)) m_packet >> b;
    return b;
  }
  WORD Word() { return Need(2) ? m_packet.readWord() : 0; }
  DWORD Dword() { return Need(4) ? m_packet.readDword() : 0; }
  // Eight bytes as they stand (little-endian on the wire).
  ULONGLONG Raw64() {
    BYTE bytes[8] = {};
    if (!Need(8)) return 0;
    m_packet.readData(bytes, 8);
    ULONGLONG value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
  }
  void Raw(void* out, WORD n) {
    if (Need(n)) {
      m_packet.readData(out, n);
    } else {
      std::memset(out, 0, n);
    }
  }
  void Skip(UINT n) {
    if (!Need(n)) return;
    BYTE sink[64];
    while (n > 0) {
      const WORD part = static_cast<WORD>(n > sizeof(sink) ? sizeof(sink) : n);
      m_packet.readData(sink, part);
      n -= part;
    }
  }
  // A u16 length counting the closing NUL, then the bytes. The text ends at
  // the first NUL within them. A body that ends before the length reads as an
  // empty text; a length that runs past the end fails the reader.
  std::string Text() {
    if (!Need(2)) return std::string();
    const WORD length = m_packet.readWord();
    if (length == 0) return std::string();
    if (length > m_packet.remaining()) {
      m_ok = false;
      m_ended = true;
      return std::string();
    }
    const char* start = reinterpret_cast<const char*>(m_packet.getCursor());
    const size_t n = strnlen(start, length);
    std::string text(start, n);
    Skip(length);
    return text;
  }

 private:
  // True when `n` more bytes are there; otherwise the body has ended here.
  bool Need(UINT n) {
    if (!m_ok || m_ended) return false;
    if (n > m_packet.remaining()) m_ended = true;
    return !m_ended;
  }

  InPacket& m_packet;
  bool m_ok = true;
  bool m_ended = false;
};
