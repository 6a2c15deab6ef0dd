/*
 * Converts the 13-byte media header in place between host-order pack fields and the big-endian
 * wire layout. Two shared functions do the work; the audio and video classes only choose the
 * payload type and whether the 4-bit count travels. The factories create those converters and
 * describe themselves in module records, which the two init functions at the end fill.
 */
#include "avengine/devices/Rtp.h"

#include "avengine/devices/PackHeader.h"

namespace mevo {
namespace {

// The fields are all read before any is written: the two forms share the
// same bytes.
int WriteWireHeader(uint8_t* p, int length, uint8_t payloadType, bool video, int* outLength) {
  // Set before the check, so a refused packet still reports its length.
  if (outLength) *outLength = length;
  if (!p || length < kPackHeaderSize) return 1;
  const uint32_t timestamp = LoadHost32(p + kPackTimestampOffset);
  const uint16_t sequence = LoadHost16(p + kPackSequenceOffset);
  const uint8_t index = p[kPackIndexOffset];
  const uint8_t count = p[kPackCountOffset];
  const uint16_t field = LoadHost16(p + kPackFieldOffset);
  // Any nonzero flag becomes 1, since the word has a single bit for it.
  const uint32_t key = p[kPackKeyOffset] != 0 ? 1 : 0;
  const uint8_t extra = p[kPackExtraOffset];

  // The index keeps its low 7 bits: shifted left one with the key bit below,
  // it fills one byte.
  const uint32_t word =
      static_cast<uint32_t>(field) << 16 | ((static_cast<uint32_t>(index) << 1 | key) & 0xFF) << 8 | count;
  // Video with an extra of 5 gives 0x52; audio gives 0x02.
  p[kWireFlagsOffset] = static_cast<uint8_t>(kWireVersion | (video ? (extra & 0x0F) << 4 : 0));
  p[kWirePayloadTypeOffset] = static_cast<uint8_t>(payloadType << 1);
  StoreBig16(p + kWireSequenceOffset, sequence);
  StoreBig32(p + kWireTimestampOffset, timestamp);
  // Field 0x0140, index 3, key 1 and count 5 travel as 0x01400705. An index of 128 would arrive as
  // 0.
  StoreBig32(p + kWireWordOffset, word);
  return 0;
}

// Version and payload type are not checked: the media-kind byte has already
// routed the datagram.
int ReadWireHeader(uint8_t* p, int length, bool video, int* outLength) {
  if (outLength) *outLength = length;
  if (!p || length < kPackHeaderSize) return 1;
  // Needed last but read now: the timestamp stored below covers bytes 1 to 4, where the flags and
  // sequence lie.
  const uint8_t flags = p[kWireFlagsOffset];
  const uint16_t sequence = LoadBig16(p + kWireSequenceOffset);
  const uint32_t timestamp = LoadBig32(p + kWireTimestampOffset);
  const uint32_t word = LoadBig32(p + kWireWordOffset);

  StoreHost32(p + kPackTimestampOffset, timestamp);
  StoreHost16(p + kPackSequenceOffset, sequence);
  // Undoes the packing: 0x01400705 gives index 3 here, then count 5, field 0x0140 and key 1.
  p[kPackIndexOffset] = static_cast<uint8_t>(word >> 9 & 0x7F);
  p[kPackCountOffset] = static_cast<uint8_t>(word);
  StoreHost16(p + kPackFieldOffset, static_cast<uint16_t>(word >> 16));
  p[kPackKeyOffset] = static_cast<uint8_t>(word >> 8 & 1);
  // Audio leaves byte 12 alone: it still holds the count, the word's low byte.
  if (video) p[kPackExtraOffset] = static_cast<uint8_t>(flags >> 4);
  return 0;
}

}  // namespace

int CRtpILBC::WriteHeader(uint8_t* packet, int length, int, int* outLength) {
  return WriteWireHeader(packet, length, m_payloadType, false, outLength);
}

int CRtpILBC::ReadHeader(uint8_t* packet, int length, int, int* outLength) {
  return ReadWireHeader(packet, length, false, outLength);
}

int CRtpXvid::WriteHeader(uint8_t* packet, int length, int, int* outLength) {
  return WriteWireHeader(packet, length, m_payloadType, true, outLength);
}

int CRtpXvid::ReadHeader(uint8_t* packet, int length, int, int* outLength) {
  return ReadWireHeader(packet, length, true, outLength);
}

IRtpBase* CRtpILBCFactory::CreateInstance(int) { return new CRtpILBC; }

// Writes through `module` unchecked; RtpILBCModuleInit filters out null first.
int CRtpILBCFactory::GetInfo(AVIOModule* module) {
  module->key[0] = 5;
  module->key[1] = 4;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  module->extra = nullptr;
  module->name = "ILBC rtp";
  return 0;
}

CRtpILBCFactory& CRtpILBCFactory::Instance() {
  // Built on the first call and kept until program exit, so the pointer put in a module record
  // stays valid that long.
  static CRtpILBCFactory factory;
  return factory;
}

IRtpBase* CRtpXvidFactory::CreateInstance(int) { return new CRtpXvid; }

int CRtpXvidFactory::GetInfo(AVIOModule* module) {
  // Same key and revision as the audio record; the factory pointer and name tell them apart.
  module->key[0] = 5;
  module->key[1] = 4;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  module->extra = nullptr;
  module->name = "Xvid Rtp";
  return 0;
}

CRtpXvidFactory& CRtpXvidFactory::Instance() {
  static CRtpXvidFactory factory;
  return factory;
}

// A null record yields 1, otherwise GetInfo's 0.
int RtpILBCModuleInit(AVIOModule* module) { return module ? CRtpILBCFactory::Instance().GetInfo(module) : 1; }
int RtpXvidModuleInit(AVIOModule* module) { return module ? CRtpXvidFactory::Instance().GetInfo(module) : 1; }

}  // namespace mevo
