// MD5 digests (RFC 1321) of the game framework: over a string or a buffer,
// with the 32-digit lowercase hexadecimal text form. A plain value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
 public:
  MD5();
  explicit MD5(const std::string& text);
  MD5(const void* data, size_t length);

  // Digests (more) bytes; the digest covers everything given so far.
  void update(const void* data, size_t length);
  void update(const std::string& text) { update(text.data(), text.size()); }

  // The 16 digest bytes.
  const uint8_t* digest() const;
  // 32 lowercase hexadecimal digits.
  std::string toString() const;

 private:
  std::string m_data;  // digested lazily, so update may follow
  mutable uint8_t m_digest[16] = {};
  mutable bool m_done = false;
};
