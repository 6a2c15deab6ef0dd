// The room's media payloads, relayed by the room server as commands 770
// (audio) and 771 (video). Written and read field by field, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace IMPTPChat {

// One encoded audio packet: 0 u16 tag 0x3131, 2 u8 reserved, 3 u8 sequence,
// 4 u16 payload length, 6 the payload.
struct RoomAudioFrame {
  static constexpr unsigned kHeadBytes = 6;
  static constexpr uint16_t kTag = 0x3131;
  uint8_t sequence = 0;
  uint16_t payloadLength = 0;

  // Writes the head into `out` (at least 6 bytes).
  void WriteHead(char* out) const;
  // Reads the head; false when fewer than 6 bytes are there.
  static bool ReadHead(const char* data, size_t length, RoomAudioFrame& frame);
};

// One chunk of an encoded video frame: 0 u16 reserved, 2 u8 reserved,
// 3 u8 frame sequence, 4 u8 reserved, 5 u8 key flag, 6 u16 offset (low 16
// bits), 8 u32 frame length, 12 u16 chunk length, 14 the chunk.
struct RoomVideoChunk {
  static constexpr unsigned kHeadBytes = 14;
  static constexpr unsigned kMaxChunk = 800;
  uint8_t frameSequence = 0;
  uint8_t keyFlag = 0;
  uint16_t offset = 0;
  uint32_t frameLength = 0;
  uint16_t chunkLength = 0;

  // Writes the fields the sender sets; the reserved bytes are left as they are.
  void WriteHead(char* out) const;
};

}  // namespace IMPTPChat
