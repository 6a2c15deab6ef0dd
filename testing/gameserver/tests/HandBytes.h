// Messages the tests build by hand, byte by byte from the message layouts,
// without the doubles' own helpers, so that a mistake shared with the double
// cannot hide.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gameserver_test {

typedef std::vector<uint8_t> Raw;

inline void Le(Raw& b, size_t offset, uint64_t v, int width) {
  if (b.size() < offset + static_cast<size_t>(width)) b.resize(offset + static_cast<size_t>(width), 0);
  for (int i = 0; i < width; ++i) b[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t Rd(const Raw& b, size_t offset, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width && offset + static_cast<size_t>(i) < b.size(); ++i)
    v |= static_cast<uint64_t>(b[offset + static_cast<size_t>(i)]) << (8 * i);
  return v;
}
inline void Text(Raw& b, size_t offset, const std::string& t) {
  if (b.size() < offset + t.size()) b.resize(offset + t.size(), 0);
  for (size_t i = 0; i < t.size(); ++i) b[offset + i] = static_cast<uint8_t>(t[i]);
}
// A message of `size` bytes with its header and zeros after it.
inline Raw Msg(uint16_t id, size_t size) {
  Raw m(size, 0);
  Le(m, 0, size, 2);
  Le(m, 2, id, 2);
  return m;
}
inline uint16_t IdOf(const Raw& m) { return static_cast<uint16_t>(Rd(m, 2, 2)); }
inline uint16_t SizeOf(const Raw& m) { return static_cast<uint16_t>(Rd(m, 0, 2)); }

// The 80-byte main-server login.
inline Raw MainLogin(uint32_t uin, const std::string& password) {
  Raw m = Msg(0x0002, 80);
  Le(m, 4, uin, 4);
  Text(m, 17, password.substr(0, 32));
  return m;
}

// The 23-byte room login.
inline Raw RoomLogin(uint32_t uin, uint8_t game, uint8_t room, uint32_t key) {
  Raw m = Msg(0x2101, 23);
  Le(m, 4, uin, 4);
  m[17] = game;
  m[18] = room;
  Le(m, 19, key, 4);
  return m;
}

// The sit request: 7 bytes, or 23 with a desk password.
inline Raw SitRequest(uint16_t chair, uint8_t seated, const std::string* password = nullptr) {
  Raw m = Msg(0x2105, password ? 23 : 7);
  Le(m, 4, chair, 2);
  m[6] = seated;
  if (password) Text(m, 7, password->substr(0, 16));
  return m;
}

}  // namespace gameserver_test
