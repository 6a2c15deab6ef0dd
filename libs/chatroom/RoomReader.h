// RoomReader: reads a room notice's body field by field and remembers whether
// every field was there. A field that the datagram does not hold in full, or a
// text whose length runs past the datagram, marks the reader failed and reads
// as 0 / empty; the parsers drop a notice whose reader failed instead of
// reporting half of it. Counts read from a notice are checked with Fits
// before anything is reserved or looped over.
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

  bool ok() const { return m_ok; }
  UINT remaining() const { return m_packet.remaining(); }
  bool AtEnd() const { return m_packet.remaining() == 0; }
  // True when `count` items of at least `each` bytes can still be in the
  // datagram; otherwise the reader fails.
  bool Fits(UINT count, UINT each) {
    if (!m_ok) return false;
    if (each != 0 && count > m_packet.remaining() / each) m_ok = false;
    return m_ok;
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
  // the first NUL within them.
  std::string Text() {
    if (!Need(2)) return std::string();
    const WORD length = m_packet.readWord();
    if (length == 0) return std::string();
    if (!Need(length)) return std::string();
    const char* start = reinterpret_cast<const char*>(m_packet.getCursor());
    const size_t n = strnlen(start, length);
    std::string text(start, n);
    Skip(length);
    return text;
  }

 private:
  bool Need(UINT n) {
    if (m_ok && n > m_packet.remaining()) m_ok = false;
    return m_ok;
  }

  InPacket& m_packet;
  bool m_ok = true;
};
