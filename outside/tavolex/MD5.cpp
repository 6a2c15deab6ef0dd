/*
 * Collects input in memory and hashes it all at once when the digest is first asked for, keeping
 * the result until more data arrives.
 */
#include "include/tavolex/MD5.h"

#include <openssl/evp.h>

MD5::MD5() = default;
MD5::MD5(const std::string& text) : m_data(text) {}
MD5::MD5(const void* data, size_t length) { update(data, length); }

void MD5::update(const void* data, size_t length) {
  if (data && length) m_data.append(static_cast<const char*>(data), length);
  // A later digest covers everything added since construction, not just the new part.
  m_done = false;
}

const uint8_t* MD5::digest() const {
  if (!m_done) {
    unsigned int len = 0;
    EVP_Digest(m_data.data(), m_data.size(), m_digest, &len, EVP_md5(), nullptr);
    m_done = true;
  }
  return m_digest;
}

std::string MD5::toString() const {
  static const char kHex[] = "0123456789abcdef";
  const uint8_t* d = digest();
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    // High half first: byte 0x3f becomes "3f".
    out[2 * i] = kHex[d[i] >> 4];
    out[2 * i + 1] = kHex[d[i] & 15];
  }
  return out;
}
