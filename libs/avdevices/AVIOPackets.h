// The media datagrams of the one-to-one call service, which the peer-to-peer
// video endpoints send and receive unchanged as the payloads of a UDP
// channel. Little-endian, written and read field by field.
#pragma once

#include <cstddef>
#include <cstdint>

// One encoded audio packet: 0 u16 type 0x3131, 2 u8 reserved, 3 u8 sequence,
// 4 u16 payload length, 6 the payload.
struct AVIOAudioPacket {
  static constexpr uint16_t kType = 0x3131;
  static constexpr unsigned kHeadBytes = 6;
  uint8_t sequence = 0;
  uint16_t payloadLength = 0;

  // Writes the head into `out` (at least 6 bytes); the reserved byte is 0.
  void WriteHead(char* out) const;
  // Reads the head of a datagram; false when it is shorter than the head, is
  // no audio packet or its payload runs past its end.
  static bool Read(const char* data, size_t length, AVIOAudioPacket& packet);
};

// One chunk of an encoded video frame: 0 u16 type 0x3132, 2 u8 reserved,
// 3 u8 frame sequence, 4 u8 chunk index, 5 u8 key flag, 6 u16 offset (low 16
// bits), 8 u32 frame length, 12 u16 chunk length, 14 the chunk (at most 800).
// The chunk index means something only to a receiver that acknowledges
// chunks; everyone else writes it 0.
struct AVIOVideoPacket {
  static constexpr uint16_t kType = 0x3132;
  static constexpr unsigned kHeadBytes = 14;
  static constexpr unsigned kMaxChunk = 800;
  uint8_t frameSequence = 0;
  uint8_t chunkIndex = 0;
  uint8_t keyFlag = 0;
  uint16_t offset = 0;
  uint32_t frameLength = 0;
  uint16_t chunkLength = 0;

  // Writes the head into `out` (at least 14 bytes); the reserved byte is 0.
  void WriteHead(char* out) const;
};

// A command between the device libraries of two peers (the loss report): 0
// u16 type 0x3133, then the command. Passed on whole, never taken apart here.
struct AVIOCommandPacket {
  static constexpr uint16_t kType = 0x3133;
};

// A type that is sent by no one any more and ignored on receipt.
constexpr uint16_t kAVIOUnusedType = 0x3134;

// The acknowledgement of one video chunk: 0 u16 type 0x3135, 2 u8 a copy of
// byte 2 of the chunk, 3 u8 its chunk index.
struct AVIOVideoAck {
  static constexpr uint16_t kType = 0x3135;
  static constexpr unsigned kBytes = 4;
  uint8_t echo = 0;
  uint8_t chunkIndex = 0;

  // Writes the 4 bytes into `out`.
  void Write(char* out) const;
};

// The type value at the start of a datagram; 0 when it is shorter than two
// bytes.
uint16_t AVIOPacketType(const char* data, size_t length);
