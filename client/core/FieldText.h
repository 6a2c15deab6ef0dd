// The field text: several values packed into one C string, separated by the
// byte 0xFF and ended by a NUL, at most 1,024 bytes with the terminator. It is
// the body of structured instant messages. Plain value classes; whoever makes
// one owns it, any thread may use its own instance.
#pragma once

#include <cstdint>
#include <string>

// Writes fields one after another. A value that would not fit with its
// terminator is dropped, and the text written so far stays as it was.
class TextOutStream {
 public:
  static constexpr int kBufferSize = 1024;
  static constexpr char kSeparator = static_cast<char>(0xFF);

  TextOutStream();
  TextOutStream(const TextOutStream& other);
  TextOutStream& operator=(const TextOutStream& other);

  TextOutStream& operator<<(unsigned number);
  TextOutStream& operator<<(const char* text);

  // The NUL-terminated field text.
  const char* text() const { return m_buffer; }

 private:
  void append(const char* bytes, size_t length);

  char m_buffer[kBufferSize];
  char* m_pos;  // just past the last field's terminator
};

// Reads fields in order. Reading past the last field yields empty fields and
// numbers of 0, so a short text never fails a reader.
class TextInStream {
 public:
  static constexpr int kBufferSize = 1024;

  explicit TextInStream(const char* text);
  TextInStream(const TextInStream& other);
  TextInStream& operator=(const TextInStream& other);

  TextInStream& readField(std::string& out);
  TextInStream& operator>>(uint8_t& value);
  TextInStream& operator>>(uint16_t& value);
  TextInStream& operator>>(uint32_t& value);

 private:
  uint32_t readNumber();

  char m_buffer[kBufferSize];
  const char* m_pos;
};
