/*
 * Computes MD5 digests as defined in RFC 1321 and turns them into lower-case hex text. MD5Update
 * gathers input into 64-byte blocks and runs transform on each full one; MD5Final adds the padding
 * and the length, writes the digest and resets the context for another message. The input may
 * arrive in pieces of any size, since the context carries the partial block and the bit count
 * between calls. PasswordDigestText and CMD5 run the whole sequence for one text.
 */
#include "client/core/MD5.h"

#include <cstring>

namespace {

// n must lie between 1 and 31, as a shift by 32 is undefined for a 32-bit value; the steps use 4
// to 23.
inline DWORD rotl(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

// Bitwise choice: x picks y where its bit is 1 and z where it is 0. In G, z picks between x and y
// in the same way.
inline DWORD F(DWORD x, DWORD y, DWORD z) { return (x & y) | (~x & z); }
inline DWORD G(DWORD x, DWORD y, DWORD z) { return (x & z) | (y & ~z); }
inline DWORD H(DWORD x, DWORD y, DWORD z) { return x ^ y ^ z; }
inline DWORD I(DWORD x, DWORD y, DWORD z) { return y ^ (x | ~z); }

// Only a changes. The calls in transform rotate the order of the four variables instead of moving
// their values.
template <DWORD (*Fn)(DWORD, DWORD, DWORD)>
inline void step(DWORD& a, DWORD b, DWORD c, DWORD d, DWORD x, int s, DWORD t) {
  a = b + rotl(a + Fn(b, c, d) + x + t, s);
}

// Shifts make the result independent of the machine's byte order: 0x67452301 becomes 01 23 45 67.
void encodeLe(BYTE* out, const DWORD* in, UINT words) {
  for (UINT i = 0; i < words; ++i) {
    out[4 * i] = static_cast<BYTE>(in[i]);
    out[4 * i + 1] = static_cast<BYTE>(in[i] >> 8);
    out[4 * i + 2] = static_cast<BYTE>(in[i] >> 16);
    out[4 * i + 3] = static_cast<BYTE>(in[i] >> 24);
  }
}

}  // namespace

MD5_CTX::MD5_CTX() { init(); }

void MD5_CTX::init() {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
  // One 64-bit count of message bits, low word first.
  count[0] = count[1] = 0;
  std::memset(buffer, 0, sizeof buffer);
  std::memset(PADDING, 0, sizeof PADDING);
  // The padding is a single 1 bit followed by zeros.
  PADDING[0] = 0x80;
}

void MD5_CTX::MD5Update(const BYTE* input, UINT length) {
  if (!input || length == 0) return;
  // The count is in bits, so shifting by 3 gives bytes, and the low six bits of that tell how many
  // wait in the buffer.
  UINT index = (count[0] >> 3) & 0x3F;
  // The shift loses the top three bits of length, which are added to the high word below. A low
  // sum smaller than its addend means a carry. For 0x20000000 bytes, bitsLow is 0 and the high
  // word gains 1.
  const DWORD bitsLow = length << 3;
  count[0] += bitsLow;
  if (count[0] < bitsLow) ++count[1];
  count[1] += length >> 29;

  const UINT partLength = 64 - index;
  UINT i = 0;
  // With 60 bytes waiting and 100 arriving, 4 complete the buffer, the next 64 are transformed
  // straight from the input, and the last 32 are kept at the start of the buffer.
  if (length >= partLength) {
    std::memcpy(&buffer[index], input, partLength);
    transform(buffer);
    for (i = partLength; i + 63 < length; i += 64) transform(&input[i]);
    index = 0;
  }
  std::memcpy(&buffer[index], &input[i], length - i);
}

void MD5_CTX::MD5Final(BYTE digest[16]) {
  BYTE bits[8];
  // The length is saved first because the padding passes through MD5Update too and would be
  // counted.
  encodeLe(bits, count, 2);
  const UINT index = (count[0] >> 3) & 0x3F;
  // Pads to 56 bytes within a block, leaving 8 for the length, and always adds at least one byte:
  // index 55 needs 1, index 56 needs 64.
  const UINT padLength = index < 56 ? 56 - index : 120 - index;
  // PADDING is a member: copy it so the update cannot read the part of the
  // object it is rewriting.
  BYTE padding[64];
  std::memcpy(padding, PADDING, sizeof padding);
  MD5Update(padding, padLength);
  // These 8 bytes complete the last block and so trigger its transform; state holds the digest
  // only after that.
  MD5Update(bits, 8);
  encodeLe(digest, state, 4);
  // Nothing of the digested input stays behind in the object.
  std::memset(state, 0, sizeof state);
  std::memset(count, 0, sizeof count);
  std::memset(buffer, 0, sizeof buffer);
  init();
}

void MD5_CTX::transform(const BYTE block[64]) {
  DWORD x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = static_cast<DWORD>(block[4 * i]) | (static_cast<DWORD>(block[4 * i + 1]) << 8) |
           (static_cast<DWORD>(block[4 * i + 2]) << 16) | (static_cast<DWORD>(block[4 * i + 3]) << 24);
  }
  DWORD a = state[0], b = state[1], c = state[2], d = state[3];

  // Four rounds of sixteen steps follow, each using every message word once. A step depends on the
  // one before, so their order is part of the result. This round takes the words in sequence.
  step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
  step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
  step<F>(c, d, a, b, x[2], 17, 0x242070db);
  step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
  step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
  step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
  step<F>(c, d, a, b, x[6], 17, 0xa8304613);
  step<F>(b, c, d, a, x[7], 22, 0xfd469501);
  step<F>(a, b, c, d, x[8], 7, 0x698098d8);
  step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
  step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
  step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
  step<F>(a, b, c, d, x[12], 7, 0x6b901122);
  step<F>(d, a, b, c, x[13], 12, 0xfd987193);
  step<F>(c, d, a, b, x[14], 17, 0xa679438e);
  step<F>(b, c, d, a, x[15], 22, 0x49b40821);

  // The word index advances by 5 modulo 16, starting at 1: 1, 6, 11, 0.
  step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
  step<G>(d, a, b, c, x[6], 9, 0xc040b340);
  step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
  step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
  step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
  step<G>(d, a, b, c, x[10], 9, 0x02441453);
  step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
  step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
  step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
  step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
  step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
  step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
  step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
  step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
  step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
  step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

  // The word index advances by 3 modulo 16, starting at 5.
  step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
  step<H>(d, a, b, c, x[8], 11, 0x8771f681);
  step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
  step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
  step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
  step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
  step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
  step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
  step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
  step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
  step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
  step<H>(b, c, d, a, x[6], 23, 0x04881d05);
  step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
  step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
  step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
  step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

  // The word index advances by 7 modulo 16, starting at 0.
  step<I>(a, b, c, d, x[0], 6, 0xf4292244);
  step<I>(d, a, b, c, x[7], 10, 0x432aff97);
  step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
  step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
  step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
  step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
  step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
  step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
  step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
  step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
  step<I>(c, d, a, b, x[6], 15, 0xa3014314);
  step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
  step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
  step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
  step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
  step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

  // Adding to the old state, not replacing it, chains each block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

std::string MD5DigestText(const BYTE digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(MD5_TEXT_LENGTH, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return text;
}

std::string PasswordDigestText(const char* password) {
  // A null password is digested as empty input, and bytes past the maximum are ignored.
  const size_t length = password ? strnlen(password, PASSWORD_DIGEST_INPUT_MAX) : 0;
  MD5_CTX context;
  context.MD5Update(reinterpret_cast<const BYTE*>(password), static_cast<UINT>(length));
  BYTE digest[16];
  context.MD5Final(digest);
  return MD5DigestText(digest);
}

CMD5::CMD5(const char* text) : m_source(text) {
  // Null leaves m_computed unset, while an empty text is digested and counts as computed.
  if (!text) return;
  MD5_CTX context;
  context.MD5Update(reinterpret_cast<const BYTE*>(text), static_cast<UINT>(std::strlen(text)));
  context.MD5Final(m_digest);
  const std::string hex = MD5DigestText(m_digest);
  // The extra byte copies the terminating NUL.
  std::memcpy(m_text, hex.c_str(), MD5_TEXT_LENGTH + 1);
  m_computed = true;
}
