// FTPReader: reads a transfer packet field by field, little-endian. Nothing is
// ever read beyond the datagram: a field that is not all there reads as 0 /
// empty and turns ok() false, and the decoder then drops the packet instead
// of acting on half of it.
//
// Lives on the stack of the decoder, on whichever thread decodes.
#pragma once

#include <cstring>
#include <string>

#include "platform/wintypes.h"

class FTPReader {
 public:
  FTPReader(const char* data, unsigned length) : m_data(data), m_length(length) {}

  // False once a field ran past the end of the datagram.
  bool ok() const { return m_ok; }
  unsigned remaining() const { return m_length - m_pos; }
  // Offset of the next unread byte.
  unsigned position() const { return m_pos; }

  DWORD Dword() {
    if (!Need(4)) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(m_data + m_pos);
    m_pos += 4;
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
  }

  // A text that ends with a NUL inside the rest of the datagram; the reader
  // moves past the NUL. Without one the reader fails.
  std::string Text() {
    if (!m_ok) return std::string();
    const void* nul = std::memchr(m_data + m_pos, 0, remaining());
    if (!nul) {
      m_ok = false;
      return std::string();
    }
    const unsigned n = static_cast<unsigned>(static_cast<const char*>(nul) - (m_data + m_pos));
    std::string text(m_data + m_pos, n);
    m_pos += n + 1;
    return text;
  }

 private:
  bool Need(unsigned n) {
    if (m_ok && n > remaining()) m_ok = false;
    return m_ok;
  }

  const char* m_data;
  unsigned m_length;
  unsigned m_pos = 0;
  bool m_ok = true;
};
