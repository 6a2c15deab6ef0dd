// Byte helpers of the game server doubles: little-endian fields at fixed
// offsets and whole messages {u16 size, u16 id, body}. The doubles frame their
// messages themselves rather than through the game framework's sockets, so a
// framing mistake on the lobby's side shows up against them instead of being
// shared. Plain functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gameserver {

typedef std::vector<uint8_t> Bytes;

constexpr int kHeaderSize = 4;
constexpr size_t kMaxMessage = 0xFFFF;

// Reads a little-endian field; 0 when it is not wholly inside `b`.
inline uint64_t GetLe(const Bytes& b, size_t offset, size_t width) {
  if (offset > b.size() || width > b.size() - offset) return 0;
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(b[offset + i]) << (8 * i);
  return v;
}
inline uint8_t GetU8(const Bytes& b, size_t o) { return static_cast<uint8_t>(GetLe(b, o, 1)); }
inline uint16_t GetU16(const Bytes& b, size_t o) { return static_cast<uint16_t>(GetLe(b, o, 2)); }
inline uint32_t GetU32(const Bytes& b, size_t o) { return static_cast<uint32_t>(GetLe(b, o, 4)); }

// Writes a little-endian field, growing `b` when it is too short.
inline void PutLe(Bytes& b, size_t offset, uint64_t v, size_t width) {
  if (b.size() < offset + width) b.resize(offset + width, 0);
  for (size_t i = 0; i < width; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU8(Bytes& b, size_t o, uint8_t v) { PutLe(b, o, v, 1); }
inline void PutU16(Bytes& b, size_t o, uint16_t v) { PutLe(b, o, v, 2); }
inline void PutU32(Bytes& b, size_t o, uint32_t v) { PutLe(b, o, v, 4); }
inline void PutU64(Bytes& b, size_t o, uint64_t v) { PutLe(b, o, v, 8); }

// Copies `text` into a field of `width` bytes, cut or zero-padded.
inline void PutText(Bytes& b, size_t offset, const std::string& text, size_t width) {
  if (b.size() < offset + width) b.resize(offset + width, 0);
  const size_t n = text.size() < width ? text.size() : width;
  std::memcpy(b.data() + offset, text.data(), n);
  std::memset(b.data() + offset + n, 0, width - n);
}
inline void PutBytes(Bytes& b, size_t offset, const Bytes& src) {
  if (b.size() < offset + src.size()) b.resize(offset + src.size(), 0);
  if (!src.empty()) std::memcpy(b.data() + offset, src.data(), src.size());
}

// A whole message: the header and `body`. A body too long for the 16-bit
// size is cut, so the header never lies about the length.
inline Bytes Message(uint16_t id, const Bytes& body) {
  const size_t bodySize = body.size() > kMaxMessage - kHeaderSize ? kMaxMessage - kHeaderSize : body.size();
  Bytes m(kHeaderSize + bodySize);
  PutU16(m, 0, static_cast<uint16_t>(m.size()));
  PutU16(m, 2, id);
  if (bodySize) std::memcpy(m.data() + kHeaderSize, body.data(), bodySize);
  return m;
}

// A message of `size` bytes, zero-filled after its header, for filling field
// by field.
inline Bytes Blank(uint16_t id, size_t size) {
  Bytes m(size < kHeaderSize ? kHeaderSize : size, 0);
  PutU16(m, 0, static_cast<uint16_t>(m.size()));
  PutU16(m, 2, id);
  return m;
}

// Hex text ("0a ff", "0AFF"; blanks ignored) to bytes; false on anything else.
inline bool FromHex(const std::string& text, Bytes& out) {
  out.clear();
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return high < 0;
}

}  // namespace gameserver
