#include "client/core/FieldText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

TextOutStream::TextOutStream() : m_pos(m_buffer) { m_buffer[0] = '\0'; }

// The position points into the object's own buffer, so a copy must re-seat it.
TextOutStream::TextOutStream(const TextOutStream& other) { *this = other; }

TextOutStream& TextOutStream::operator=(const TextOutStream& other) {
  if (this != &other) {
    std::memcpy(m_buffer, other.m_buffer, sizeof m_buffer);
    m_pos = m_buffer + (other.m_pos - other.m_buffer);
  }
  return *this;
}

TextOutStream& TextOutStream::operator<<(unsigned number) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%u", number);
  append(digits, static_cast<size_t>(n));
  return *this;
}

TextOutStream& TextOutStream::operator<<(const char* text) {
  if (!text) text = "";
  append(text, std::strlen(text));
  return *this;
}

void TextOutStream::append(const char* bytes, size_t length) {
  size_t used = static_cast<size_t>(m_pos - m_buffer);
  if (used + length + 1 > sizeof m_buffer) return;
  // Checked before the previous terminator becomes a separator, so a dropped
  // value leaves a properly ended text.
  if (m_pos != m_buffer) m_pos[-1] = kSeparator;
  std::memcpy(m_pos, bytes, length);
  m_pos[length] = '\0';
  m_pos += length + 1;
}

TextInStream::TextInStream(const char* text) : m_pos(m_buffer) {
  size_t n = text ? strnlen(text, sizeof m_buffer - 1) : 0;
  std::memcpy(m_buffer, text ? text : "", n);
  m_buffer[n] = '\0';
}

TextInStream::TextInStream(const TextInStream& other) { *this = other; }

TextInStream& TextInStream::operator=(const TextInStream& other) {
  if (this != &other) {
    std::memcpy(m_buffer, other.m_buffer, sizeof m_buffer);
    m_pos = m_buffer + (other.m_pos - other.m_buffer);
  }
  return *this;
}

TextInStream& TextInStream::readField(std::string& out) {
  if (*m_pos == '\0') {
    out.clear();
    return *this;
  }
  const char* end = m_pos;
  while (*end != '\0' && *end != TextOutStream::kSeparator) ++end;
  out.assign(m_pos, end);
  // Past a separator, but never past the terminator.
  m_pos = (*end == '\0') ? end : end + 1;
  return *this;
}

uint32_t TextInStream::readNumber() {
  std::string field;
  readField(field);
  // Leading number as the C library reads it; not a number gives 0. Wider
  // values keep their low bits in the target.
  return static_cast<uint32_t>(std::strtoll(field.c_str(), nullptr, 10));
}

TextInStream& TextInStream::operator>>(uint8_t& value) {
  value = static_cast<uint8_t>(readNumber());
  return *this;
}

TextInStream& TextInStream::operator>>(uint16_t& value) {
  value = static_cast<uint16_t>(readNumber());
  return *this;
}

TextInStream& TextInStream::operator>>(uint32_t& value) {
  value = readNumber();
  return *this;
}
