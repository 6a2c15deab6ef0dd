/*
 * Turns packet heads into bytes and back by shifts, so the layout does not depend on the byte
 * order or structure padding of the machine. Callers supply the buffers and place the payload
 * behind the head themselves.
 */
#include "libs/avdevices/AVIOPackets.h"

namespace {

void Put16(char* out, uint16_t v) {
  out[0] = static_cast<char>(v & 0xFF);
  out[1] = static_cast<char>(v >> 8);
}

void Put32(char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint16_t Get16(const char* in) {
  // Read as unsigned, since a plain char of 0x80 or more could be sign-extended and spoil the
  // upper byte.
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

void AVIOAudioPacket::WriteHead(char* out) const {
  Put16(out, kType);
  out[2] = 0;
  out[3] = static_cast<char>(sequence);
  Put16(out + 4, payloadLength);
}

bool AVIOAudioPacket::Read(const char* data, size_t length, AVIOAudioPacket& packet) {
  if (!data || length < kHeadBytes || Get16(data) != kType) return false;
  packet.sequence = static_cast<uint8_t>(data[3]);
  packet.payloadLength = Get16(data + 4);
  // The subtraction cannot wrap, as shorter datagrams were refused above. With 10 bytes a payload
  // length of 4 passes and 5 fails; surplus bytes are accepted.
  return packet.payloadLength <= length - kHeadBytes;
}

void AVIOVideoPacket::WriteHead(char* out) const {
  Put16(out, kType);
  out[2] = 0;
  out[3] = static_cast<char>(frameSequence);
  out[4] = static_cast<char>(chunkIndex);
  out[5] = static_cast<char>(keyFlag);
  Put16(out + 6, offset);
  Put32(out + 8, frameLength);
  Put16(out + 12, chunkLength);
}

void AVIOVideoAck::Write(char* out) const {
  Put16(out, kType);
  out[2] = static_cast<char>(echo);
  out[3] = static_cast<char>(chunkIndex);
}

uint16_t AVIOPacketType(const char* data, size_t length) {
  return data && length >= 2 ? Get16(data) : 0;
}
