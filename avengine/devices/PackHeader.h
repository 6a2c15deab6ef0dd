// The two forms of the 13 bytes in front of every media payload.
//
// The pack header is what a pack buffer writes in front of each chunk and what
// a receive frame buffer reads: the fields in the host's own byte order. The
// wire form (a media-kind byte followed by the 12-byte RtpStyleHeader) is
// big-endian; the header writers turn one into the other in place just before
// sending and just after receiving. Both forms are read and written field by
// field through the helpers below, never by casting a struct onto the bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace mevo {

// Bytes in front of every payload, in both forms.
constexpr int kPackHeaderSize = 13;

// Pack header, host order.
constexpr int kPackKindOffset = 0;       // 0 when packed; the media kind on sending
constexpr int kPackTimestampOffset = 1;  // u32
constexpr int kPackSequenceOffset = 5;   // u16
constexpr int kPackIndexOffset = 7;      // fragment index
constexpr int kPackCountOffset = 8;      // fragment count
constexpr int kPackFieldOffset = 9;      // u16: audio fragment offset, video frame length
constexpr int kPackKeyOffset = 11;       // key flag byte
constexpr int kPackExtraOffset = 12;     // video: the 4-bit count of the wire's byte 1

// Wire form, big-endian, behind the media-kind byte.
constexpr int kWireFlagsOffset = 1;        // 0x02 | (4-bit count << 4)
constexpr int kWirePayloadTypeOffset = 2;  // payload type << 1
constexpr int kWireSequenceOffset = 3;     // u16
constexpr int kWireTimestampOffset = 5;    // u32
constexpr int kWireWordOffset = 9;         // u32: field << 16 | index << 9 | key << 8 | count
constexpr uint8_t kWireVersion = 0x02;

// Payload types of the two media.
constexpr uint8_t kPayloadTypeILBC = 98;
constexpr uint8_t kPayloadTypeXvid = 99;

inline uint16_t LoadHost16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t LoadHost32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreHost16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void StoreHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

inline uint16_t LoadBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t LoadBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void StoreBig16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void StoreBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace mevo
