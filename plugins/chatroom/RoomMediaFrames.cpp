/*
 * Packs and unpacks the heads of the room's audio and video payloads one byte at a time, low byte
 * first, so the layout depends on neither the machine's byte order nor struct padding.
 */
#include "plugins/chatroom/RoomMediaFrames.h"

namespace IMPTPChat {

namespace {

void Put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
uint16_t Get16(const char* p) {
  // The casts to unsigned char keep a byte of 0x80 or more from sign-extending: bytes 34 12 give
  // 0x1234.
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

}  // namespace

void RoomAudioFrame::WriteHead(char* out) const {
  Put16(out, kTag);
  out[2] = 0;
  out[3] = static_cast<char>(sequence);
  Put16(out + 4, payloadLength);
}

bool RoomAudioFrame::ReadHead(const char* data, size_t length, RoomAudioFrame& frame) {
  if (!data || length < kHeadBytes) return false;
  frame.sequence = static_cast<uint8_t>(data[3]);
  frame.payloadLength = Get16(data + 4);
  return true;
}

void RoomVideoChunk::WriteHead(char* out) const {
  out[3] = static_cast<char>(frameSequence);
  out[5] = static_cast<char>(keyFlag);
  Put16(out + 6, offset);
  Put32(out + 8, frameLength);
  Put16(out + 12, chunkLength);
}

}  // namespace IMPTPChat
