/*
 * Packs numbers and strings into a fixed buffer and reads them back from a borrowed block, each
 * side moving one cursor that is checked against the end first. Strings go through the WORD
 * operators for their length. No call reports failure: a writer shows it only by an unchanged
 * getSize, a reader by zero or an empty string.
 */
#include "plugins/chatroom/PlgPacket.h"

#include <cstring>

PlgOutPacket::PlgOutPacket() : m_pCursor(m_Buffer) { std::memset(m_Buffer, 0, sizeof m_Buffer); }

PlgOutPacket::PlgOutPacket(const PlgOutPacket& other) : m_pCursor(m_Buffer) { *this = other; }

PlgOutPacket& PlgOutPacket::operator=(const PlgOutPacket& other) {
  if (this != &other) {
    std::memcpy(m_Buffer, other.m_Buffer, sizeof m_Buffer);
    // A copied pointer would aim into the other object's buffer, so only the offset is carried
    // over.
    m_pCursor = m_Buffer + other.getSize();
  }
  return *this;
}

PlgOutPacket& PlgOutPacket::operator<<(const char* text) {
  if (text == nullptr) text = "";
  // Null was turned into an empty string, so n is at least 1 and null is stored as 00 01 00.
  const size_t n = std::strlen(text) + 1;
  // The length word counts the NUL and must itself fit in a WORD.
  if (n > 0xFFFF || !Fits(static_cast<int>(2 + n))) return *this;
  *this << static_cast<WORD>(n);
  writeData(text, static_cast<int>(n));
  return *this;
}

PlgOutPacket& PlgOutPacket::operator<<(DWORD value) {
  if (!Fits(4)) return *this;
  *m_pCursor++ = static_cast<char>(value >> 24);
  *m_pCursor++ = static_cast<char>(value >> 16);
  *m_pCursor++ = static_cast<char>(value >> 8);
  *m_pCursor++ = static_cast<char>(value);
  return *this;
}

PlgOutPacket& PlgOutPacket::operator<<(WORD value) {
  if (!Fits(2)) return *this;
  *m_pCursor++ = static_cast<char>(value >> 8);
  *m_pCursor++ = static_cast<char>(value);
  return *this;
}

PlgOutPacket& PlgOutPacket::operator<<(BYTE value) {
  if (!Fits(1)) return *this;
  *m_pCursor++ = static_cast<char>(value);
  return *this;
}

void PlgOutPacket::writeData(const char* data, int length) {
  if (data == nullptr || !Fits(length)) return;
  std::memcpy(m_pCursor, data, static_cast<size_t>(length));
  m_pCursor += length;
}

PlgOutPacket& PlgOutPacket::operator<<(const std::string& text) { return *this << text.c_str(); }

int PlgOutPacket::setCursor(int offset) {
  const int previous = getSize();
  // getSize follows the cursor, so after patching an earlier field the caller must restore the
  // returned offset or the later bytes are left out.
  if (offset >= 0 && offset <= kCapacity) m_pCursor = m_Buffer + offset;
  return previous;
}

PlgInPacket::PlgInPacket(const char* data, int length)
    : m_pData(data), m_nLength(data != nullptr && length > 0 ? length : 0), m_pCursor(data) {}

PlgInPacket& PlgInPacket::operator>>(DWORD& value) {
  value = 0;
  if (Left() < 4) return *this;
  // Unsigned, because a signed 0xFF would widen to all ones and spoil the higher bytes.
  const auto* p = reinterpret_cast<const unsigned char*>(m_pCursor);
  value = (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
          (static_cast<DWORD>(p[2]) << 8) | p[3];
  m_pCursor += 4;
  return *this;
}

PlgInPacket& PlgInPacket::operator>>(WORD& value) {
  value = 0;
  if (Left() < 2) return *this;
  const auto* p = reinterpret_cast<const unsigned char*>(m_pCursor);
  value = static_cast<WORD>((p[0] << 8) | p[1]);
  m_pCursor += 2;
  return *this;
}

PlgInPacket& PlgInPacket::operator>>(BYTE& value) {
  value = 0;
  if (Left() < 1) return *this;
  value = static_cast<BYTE>(*m_pCursor);
  m_pCursor += 1;
  return *this;
}

PlgInPacket& PlgInPacket::operator>>(const char*& text) {
  text = "";
  WORD n = 0;
  *this >> n;
  // The order matters: n - 1 is a valid index only once n is neither 0 nor beyond the remaining
  // bytes.
  if (n == 0 || n > Left() || m_pCursor[n - 1] != '\0') return *this;
  text = m_pCursor;
  m_pCursor += n;
  return *this;
}

PlgInPacket& PlgInPacket::operator>>(std::string& text) {
  const char* p = nullptr;
  *this >> p;
  text = p;
  return *this;
}

const char* PlgInPacket::readData(int& length) {
  length = Left();
  return m_pCursor;
}
