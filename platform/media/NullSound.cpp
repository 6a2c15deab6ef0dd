// The null backend: one input that records silence and one output that
// discards, both at the pace of the platform tick.
#include <cstring>

#include "platform/media/PacedStream.h"

namespace plat::media {
namespace {

class NullStream : public PacedStream {
 public:
  NullStream(Direction dir, const PcmFormat& format) : PacedStream(format), m_dir(dir) {}

 protected:
  bool Move(BYTE* data, size_t frames) override {
    // Silence is the middle value: 0 for signed 16-bit, 128 for unsigned 8-bit.
    if (m_dir == Direction::kIn) std::memset(data, m_format.bits == 8 ? 0x80 : 0, frames * m_format.BlockAlign());
    return true;
  }

 private:
  const Direction m_dir;
};

class NullBackend : public SoundBackend {
 public:
  UINT Count(Direction) override { return 1; }
  bool Name(Direction dir, UINT index, std::string& name) override {
    if (index != 0) return false;
    name = dir == Direction::kIn ? "Null input" : "Null output";
    return true;
  }
  MMRESULT Open(Direction dir, UINT, const PcmFormat& format, bool queryOnly,
                std::unique_ptr<SoundStream>& stream) override {
    if (!queryOnly) stream = std::make_unique<NullStream>(dir, format);
    return MMSYSERR_NOERROR;
  }
};

}  // namespace

std::shared_ptr<SoundBackend> MakeNullBackend() { return std::make_shared<NullBackend>(); }

}  // namespace plat::media
