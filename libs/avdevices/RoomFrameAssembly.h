// Reassembly of encoded video frames that arrive as numbered chunks of at most
// 800 bytes (the room's relayed video and the members' peer links use the same
// chunk layout). A frame is handed on only when the first chunk of the next
// frame arrives, only when every byte of it came, and only while no frame has
// been lost since the last key frame.
//
// One thread owns an assembler: the frame buffer is a member and is read by
// the sink while it is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The fields of one video chunk datagram (little-endian on the wire):
// 0 u16 reserved, 2 u8 reserved, 3 u8 frame sequence, 4 u8 chunk index (a
// one-to-one call's acknowledged mode; reserved elsewhere), 5 u8 key flag,
// 6 u16 offset (low 16 bits), 8 u32 frame length, 12 u16 chunk length,
// 14 the chunk.
struct RoomVideoChunkHead {
  uint8_t reserved = 0;  // byte 2, echoed by acknowledgements
  uint8_t frameSequence = 0;
  uint8_t chunkIndex = 0;
  uint8_t keyFlag = 0;
  uint16_t offset = 0;
  uint32_t frameLength = 0;
  uint16_t chunkLength = 0;
};

// Receives each complete frame; `data` is valid only during the call.
class IRoomFrameSink {
 public:
  virtual void OnAssembledFrame(uint8_t frameSequence, uint32_t frameLength, const char* data,
                                uint32_t length) = 0;

 protected:
  ~IRoomFrameSink() = default;
};

class CRoomFrameAssembler {
 public:
  static constexpr unsigned kHeadBytes = 14;
  static constexpr unsigned kMaxChunk = 800;
  // Chunks of frames claiming this many bytes or more are discarded.
  static constexpr uint32_t kFrameLengthLimit = 304128;
  // Offsets are 16 bits: a frame this long or longer cannot be put together.
  static constexpr uint32_t kLargestAssembled = 65535;
  // The largest 16-bit offset plus the largest chunk.
  static constexpr unsigned kBufferBytes = 65535 + kMaxChunk;

  CRoomFrameAssembler();
  ~CRoomFrameAssembler();
  CRoomFrameAssembler(const CRoomFrameAssembler&) = delete;
  CRoomFrameAssembler& operator=(const CRoomFrameAssembler&) = delete;

  // Reads the head of one datagram. False (nothing to assemble) when the
  // datagram is shorter than the head, the chunk length is 0 or above 800, or
  // the chunk reaches beyond the datagram.
  static bool ParseChunk(const char* datagram, size_t length, RoomVideoChunkHead& head);

  // Takes one chunk (`chunk` holds head.chunkLength bytes); may hand the
  // frame before it to `sink`. False when the chunk was dropped.
  bool AddChunk(const RoomVideoChunkHead& head, const char* chunk, IRoomFrameSink& sink);
  // ParseChunk and AddChunk; false when the datagram was dropped as malformed.
  bool AddDatagram(const char* datagram, size_t length, IRoomFrameSink& sink);

  // Back to a fresh state: no frame, previous frame 0, no key frame seen.
  void Reset();

  // On (the default): after a lost frame nothing is handed on until the
  // next key frame. A one-to-one call hands on every complete frame.
  void SetKeyFrameGate(bool on) { m_keyFrameGate = on; }
  // On: a chunk whose offset was already taken for its frame, or whose frame
  // length differs from that of the frame's first chunk, is dropped, so a
  // repeated chunk cannot stand in for a lost one. Off at construction.
  void SetChunkChecks(bool on);

  bool KeyFrameSeen() const { return m_keyFrameSeen; }
  uint8_t CurrentSequence() const { return m_current; }
  uint32_t BytesReceived() const { return m_received; }
  uint32_t CurrentLength() const { return m_length; }

 private:
  void Copy(const RoomVideoChunkHead& head, const char* chunk);
  // Whether the chunk checks let the chunk into the current frame.
  bool Admits(const RoomVideoChunkHead& head) const;

  uint8_t m_current = 0;
  uint32_t m_received = 0;
  uint32_t m_length = 0;
  uint32_t m_previous = 0;
  bool m_keyFrameSeen = false;
  bool m_keyFrameGate = true;
  bool m_chunkChecks = false;
  // With the chunk checks: the offsets taken for the current frame.
  std::vector<bool> m_taken;
  char* m_frame;
};
