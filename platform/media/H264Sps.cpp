#include "platform/media/H264Sps.h"

#include <vector>

namespace plat::media {
namespace {

constexpr int kSpsType = 7;

// Exp-Golomb bit reader over an unescaped NAL payload; every read past the
// end fails.
class BitReader {
 public:
  BitReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

  bool Bit(uint32_t& v) {
    if (m_pos >= m_bytes.size() * 8) return false;
    v = (m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1;
    ++m_pos;
    return true;
  }
  bool Bits(int n, uint32_t& v) {
    v = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t b;
      if (!Bit(b)) return false;
      v = (v << 1) | b;
    }
    return true;
  }
  bool Ue(uint32_t& v) {
    int zeros = 0;
    uint32_t b = 0;
    while (Bit(b) && b == 0) {
      if (++zeros > 31) return false;
    }
    if (b != 1) return false;
    uint32_t rest;
    if (!Bits(zeros, rest)) return false;
    v = static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + rest);
    return true;
  }
  bool Se() {
    uint32_t v;
    return Ue(v);
  }
  bool Skip(int n) {
    uint32_t v;
    return Bits(n, v);
  }

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_pos = 0;
};

bool SkipScalingList(BitReader& r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size; ++j) {
    if (next != 0) {
      uint32_t code;
      if (!r.Ue(code)) return false;
      // se(v) from its ue(v) code
      const int64_t delta = code & 1 ? (static_cast<int64_t>(code) + 1) / 2
                                     : -static_cast<int64_t>(code) / 2;
      next = static_cast<int>(((last + delta) % 256 + 256) % 256);
    }
    last = next == 0 ? last : next;
  }
  return true;
}

// Profiles whose SPS carries the chroma and bit-depth fields.
bool HighProfile(uint32_t profile) {
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
      return true;
    default:
      return false;
  }
}

// Profiles that decoders disagree on: an SPS of one is not trusted.
bool DoubtfulProfile(uint32_t profile) {
  return profile == 134 || profile == 135 || profile == 139 || profile == 144;
}

}  // namespace

bool ReadSpsSize(const uint8_t* nal, size_t length, int& width, int& height) {
  if (nal == nullptr || length < 2 || (nal[0] & 0x1F) != kSpsType) return false;
  // The payload without its emulation-prevention bytes (00 00 03 -> 00 00).
  std::vector<uint8_t> rbsp;
  rbsp.reserve(length);
  int zeros = 0;
  for (size_t i = 1; i < length; ++i) {
    if (zeros >= 2 && nal[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = nal[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(nal[i]);
  }
  BitReader r(rbsp);
  uint32_t profile, v, flag;
  if (!r.Bits(8, profile) || !r.Skip(16) || !r.Ue(v)) return false;  // constraints, level, id
  if (DoubtfulProfile(profile)) return false;
  if (HighProfile(profile)) {
    uint32_t chroma;
    if (!r.Ue(chroma)) return false;
    if (chroma == 3 && !r.Skip(1)) return false;
    if (!r.Ue(v) || !r.Ue(v) || !r.Skip(1) || !r.Bit(flag)) return false;  // depths, bypass
    if (flag) {
      const int lists = chroma != 3 ? 8 : 12;
      for (int i = 0; i < lists; ++i) {
        uint32_t present;
        if (!r.Bit(present)) return false;
        if (present && !SkipScalingList(r, i < 6 ? 16 : 64)) return false;
      }
    }
  }
  uint32_t pocType;
  if (!r.Ue(v) || !r.Ue(pocType)) return false;  // log2 of the frame number's range
  if (pocType == 0) {
    if (!r.Ue(v)) return false;
  } else if (pocType == 1) {
    uint32_t cycle;
    if (!r.Skip(1) || !r.Se() || !r.Se() || !r.Ue(cycle) || cycle > 255) return false;
    for (uint32_t i = 0; i < cycle; ++i) {
      if (!r.Se()) return false;
    }
  } else if (pocType != 2) {
    return false;
  }
  uint32_t widthMbs, heightUnits, frameMbsOnly;
  if (!r.Ue(v) || !r.Skip(1) || !r.Ue(widthMbs) || !r.Ue(heightUnits) || !r.Bit(frameMbsOnly)) {
    return false;  // reference frames and frame-number gaps come first
  }
  const uint64_t w = (uint64_t{widthMbs} + 1) * 16;
  const uint64_t h = (uint64_t{heightUnits} + 1) * 16 * (frameMbsOnly ? 1 : 2);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool SpsSizesFit(const uint8_t* packet, size_t length, int maxWidth, int maxHeight) {
  // NAL units start after each 00 00 01 and end at the next 00 00 00, 00 00
  // 01 or 00 00 02: never later than where a decoder ends them, so the bits
  // read here are the same as the decoder's, or fail to parse.
  size_t i = 0;
  while (i + 3 <= length) {
    if (!(packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1)) {
      ++i;
      continue;
    }
    const size_t start = i + 3;
    size_t end = start;
    while (end + 3 <= length &&
           !(packet[end] == 0 && packet[end + 1] == 0 && packet[end + 2] <= 2)) {
      ++end;
    }
    if (end + 3 > length) end = length;
    if (start < length && (packet[start] & 0x1F) == kSpsType) {
      int w = 0, h = 0;
      if (!ReadSpsSize(packet + start, end - start, w, h) || w > maxWidth || h > maxHeight) {
        return false;
      }
    }
    i = end;
  }
  return true;
}

}  // namespace plat::media
