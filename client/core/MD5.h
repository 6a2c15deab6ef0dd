// MD5 (RFC 1321) for password digests: the client keeps and sends the digest
// text, never the typed password, and the body-cipher key is cut from that
// text. One implementation behind two front ends: MD5_CTX (incremental) and
// CMD5 (one-shot over a C string). Plain values, any thread, no sharing.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The typed password is digested over at most this many bytes.
constexpr UINT PASSWORD_DIGEST_INPUT_MAX = 20;
// 32 lowercase hexadecimal digits.
constexpr UINT MD5_TEXT_LENGTH = 32;

class MD5_CTX {
 public:
  MD5_CTX();
  virtual ~MD5_CTX() = default;

  void MD5Update(const BYTE* input, UINT length);
  // Writes the digest, then returns the object to its initial state so it can
  // digest a new input at once.
  void MD5Final(BYTE digest[16]);

 private:
  void init();
  void transform(const BYTE block[64]);

  DWORD state[4];
  DWORD count[2];  // bits digested, low word first
  BYTE buffer[64];
  BYTE PADDING[64];
};

class CMD5 {
 public:
  // Digests strlen(text) bytes at once. A null text digests nothing and
  // GetMD5String then gives null.
  explicit CMD5(const char* text);
  virtual ~CMD5() = default;

  // The digest text, or null when nothing was digested.
  const char* GetMD5String() const { return m_computed ? m_text : nullptr; }

 private:
  bool m_computed = false;
  BYTE m_digest[16] = {};
  char m_text[MD5_TEXT_LENGTH + 1] = {};
  const char* m_source;  // not owned
};

// The 16 digest bytes as 32 lowercase hexadecimal digits.
std::string MD5DigestText(const BYTE digest[16]);

// The password digest text of the log-in and sign-up windows: the password cut
// to its first 20 bytes, digested over its bytes without a terminator.
std::string PasswordDigestText(const char* password);
