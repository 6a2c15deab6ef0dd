// The WAV-file backend, for tests and for trying the client without sound
// hardware: capture plays DIR/in.wav over and over, converted to the format
// the device was opened with; every playback stream writes the file
// DIR/out-N.wav (N counts the opened streams from 1). Paced by the platform
// tick like the null backend.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/media/PacedStream.h"
#include "platform/media/SoundLog.h"
#include "platform/media/WavFile.h"

namespace plat::media {
namespace {

// Reads a PCM sound in a loop as frames of another rate, channel count and
// sample size (linear interpolation between neighbouring source frames).
class LoopConverter {
 public:
  // False for a sound without frames.
  bool Load(const std::vector<BYTE>& bytes, const WavInfo& info, const PcmFormat& out) {
    const PcmFormat& in = info.format;
    const size_t samples = info.dataBytes / (in.bits / 8);
    m_channels = in.channels;
    m_rate = in.rate;
    m_frames = samples / in.channels;
    if (m_frames == 0) return false;
    m_out = out;
    m_samples.resize(samples);
    const BYTE* p = bytes.data() + info.dataOffset;
    for (size_t i = 0; i < samples; ++i) {
      m_samples[i] = in.bits == 8 ? static_cast<int16_t>((p[i] - 128) * 256)
                                  : static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8);
    }
    m_period = static_cast<unsigned long long>(m_frames) * m_out.rate;
    return true;
  }

  void Fill(BYTE* data, size_t frames) {
    for (size_t f = 0; f < frames; ++f) {
      const size_t index = static_cast<size_t>(m_pos / m_out.rate);
      const long long frac = static_cast<long long>(m_pos % m_out.rate);
      const size_t next = index + 1 < m_frames ? index + 1 : 0;
      for (WORD c = 0; c < m_out.channels; ++c) {
        const long long a = Sample(index, c);
        const long long b = Sample(next, c);
        const int value = static_cast<int>(a + (b - a) * frac / static_cast<long long>(m_out.rate));
        if (m_out.bits == 8) {
          *data++ = static_cast<BYTE>((value >> 8) + 128);
        } else {
          *data++ = static_cast<BYTE>(value);
          *data++ = static_cast<BYTE>(value >> 8);
        }
      }
      m_pos += m_rate;
      if (m_pos >= m_period) m_pos -= m_period;
    }
  }

 private:
  // Channel `c` of the output at source frame `i`: mono spreads to both
  // sides, stereo folds to mono as the mean.
  int Sample(size_t i, WORD c) const {
    if (m_channels == 1) return m_samples[i];
    if (m_out.channels == 1) return (m_samples[2 * i] + m_samples[2 * i + 1]) / 2;
    return m_samples[2 * i + c];
  }

  std::vector<int16_t> m_samples;
  WORD m_channels = 0;
  DWORD m_rate = 0;
  size_t m_frames = 0;
  PcmFormat m_out;
  unsigned long long m_period = 0;  // the loop's length in units of 1/out.rate source frames
  unsigned long long m_pos = 0;     // the read position in the same units
};

class WavInStream : public PacedStream {
 public:
  WavInStream(const PcmFormat& format, LoopConverter converter)
      : PacedStream(format), m_converter(std::move(converter)) {}

 protected:
  bool Move(BYTE* data, size_t frames) override {
    m_converter.Fill(data, frames);
    return true;
  }

 private:
  LoopConverter m_converter;
};

class WavOutStream : public PacedStream {
 public:
  explicit WavOutStream(const PcmFormat& format) : PacedStream(format) {}
  bool Open(const std::string& path) { return m_writer.Open(path, m_format); }

 protected:
  bool Move(BYTE* data, size_t frames) override { return m_writer.Append(data, frames * m_format.BlockAlign()); }

 private:
  WavWriter m_writer;
};

class WavBackend : public SoundBackend {
 public:
  explicit WavBackend(std::string folder) : m_folder(std::move(folder)) {
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
  }

  UINT Count(Direction) override { return 1; }
  bool Name(Direction dir, UINT index, std::string& name) override {
    if (index != 0) return false;
    name = dir == Direction::kIn ? "WAV file input" : "WAV file output";
    return true;
  }

  MMRESULT Open(Direction dir, UINT, const PcmFormat& format, bool queryOnly,
                std::unique_ptr<SoundStream>& stream) override {
    if (dir == Direction::kIn) {
      std::vector<BYTE> bytes;
      WavInfo info;
      LoopConverter converter;
      if (!ReadWavFile(m_folder + "in.wav", bytes, info) || !converter.Load(bytes, info, format)) {
        SoundLog("WAV sound device: no usable " + m_folder + "in.wav");
        return MMSYSERR_NODRIVER;
      }
      if (!queryOnly) stream = std::make_unique<WavInStream>(format, std::move(converter));
      return MMSYSERR_NOERROR;
    }
    if (queryOnly) return MMSYSERR_NOERROR;
    const std::string path = m_folder + "out-" + std::to_string(m_next.fetch_add(1)) + ".wav";
    auto out = std::make_unique<WavOutStream>(format);
    if (!out->Open(path)) {
      SoundLog("WAV sound device: cannot write " + path);
      return MMSYSERR_NODRIVER;
    }
    stream = std::move(out);
    return MMSYSERR_NOERROR;
  }

 private:
  std::string m_folder;
  std::atomic<unsigned> m_next{1};
};

}  // namespace

std::shared_ptr<SoundBackend> MakeWavBackend(const std::string& folder) {
  return std::make_shared<WavBackend>(folder);
}

}  // namespace plat::media
