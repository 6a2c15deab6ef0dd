// Hand-built packets in pack-header form (host order), as a receive frame
// buffer gets them after the wire header was read, and a frame recorder for
// the pack buffers' frame callback.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace mevo::testutil {

using Bytes = std::vector<uint8_t>;

struct Fragment {
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint8_t index = 0;
  uint8_t count = 1;
  uint16_t field = 0;  // audio: offset in the frame; video: frame length
  uint8_t key = 0;
};

inline Bytes PackPacket(const Fragment& f, const Bytes& payload) {
  Bytes b = {0,
             static_cast<uint8_t>(f.timestamp),
             static_cast<uint8_t>(f.timestamp >> 8),
             static_cast<uint8_t>(f.timestamp >> 16),
             static_cast<uint8_t>(f.timestamp >> 24),
             static_cast<uint8_t>(f.sequence),
             static_cast<uint8_t>(f.sequence >> 8),
             f.index,
             f.count,
             static_cast<uint8_t>(f.field),
             static_cast<uint8_t>(f.field >> 8),
             f.key,
             0};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// `length` bytes that tell frames apart.
inline Bytes FrameBytes(uint32_t tag, size_t length) {
  Bytes b(length);
  for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(tag * 31 + i);
  return b;
}

// Collects what the frame callback gets; any thread may deliver.
struct Frames {
  std::mutex mutex;
  std::vector<Bytes> frames;

  static void On(const uint8_t* frame, int length, void* user) {
    auto* self = static_cast<Frames*>(user);
    std::lock_guard<std::mutex> hold(self->mutex);
    self->frames.emplace_back(frame, frame + length);
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return frames.size();
  }
  std::vector<Bytes> Take() {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<Bytes> out;
    out.swap(frames);
    return out;
  }
};

}  // namespace mevo::testutil
