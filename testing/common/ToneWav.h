// Sound files for tests of programs run with TALVO_SOUND=wav:DIR: the tone
// their microphone plays (DIR/in.wav, read over and over) and what they
// played (DIR/out-N.wav, one per playback stream), 8 kHz mono 16-bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr size_t kWavHeaderSize = 44;

namespace tone_detail {
inline void Le16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Le32(std::vector<uint8_t>& v, unsigned x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
}  // namespace tone_detail

// `seconds` of a tone of `hertz` and peak `amplitude`, 8 kHz mono 16-bit,
// with its 44-byte header. A whole number of periods in the file keeps the
// loop seamless.
inline void WriteTone(const std::filesystem::path& path, double hertz = 1000.0, int seconds = 30,
                      double amplitude = 8000.0) {
  using tone_detail::Le16;
  using tone_detail::Le32;
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 8000 * seconds; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * hertz * (i + 0.25) / 8000.0);
    Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(v))));
  }
  std::vector<uint8_t> file;
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  Le32(file, 36 + static_cast<unsigned>(pcm.size()));
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Le32(file, 16);
  Le16(file, 1);
  Le16(file, 1);
  Le32(file, 8000);
  Le32(file, 16000);
  Le16(file, 2);
  Le16(file, 16);
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  Le32(file, static_cast<unsigned>(pcm.size()));
  file.insert(file.end(), pcm.begin(), pcm.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// The sound bytes of DIR/out-N.wav, empty when there is none.
inline std::vector<uint8_t> PlayedSound(const std::filesystem::path& dir, int n) {
  std::ifstream in(dir / ("out-" + std::to_string(n) + ".wav"), std::ios::binary);
  if (!in) return {};
  std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (all.size() <= kWavHeaderSize) return {};
  return std::vector<uint8_t>(all.begin() + kWavHeaderSize, all.end());
}

// The sound bytes of the largest out-N.wav of a folder.
inline std::vector<uint8_t> LargestPlayed(const std::filesystem::path& dir) {
  std::vector<uint8_t> best;
  for (int n = 1; n < 20; ++n) {
    std::vector<uint8_t> pcm = PlayedSound(dir, n);
    if (pcm.size() > best.size()) best.swap(pcm);
  }
  return best;
}

// The number of the newest out-N.wav of a folder (the highest N), 0 when
// there is none.
inline int NewestPlayedNumber(const std::filesystem::path& dir) {
  int newest = 0;
  for (int n = 1; n < 100; ++n)
    if (std::filesystem::exists(dir / ("out-" + std::to_string(n) + ".wav"))) newest = n;
  return newest;
}

// Sign changes in the last 8,000 samples; -1 when there are fewer.
inline int ZeroCrossingsOfLastSecond(const std::vector<uint8_t>& pcm) {
  const size_t samples = pcm.size() / 2;
  if (samples < 8000) return -1;
  int crossings = 0;
  int16_t last = 0;
  for (size_t i = samples - 8000; i < samples; ++i) {
    int16_t v = 0;
    std::memcpy(&v, &pcm[i * 2], 2);
    if (i > samples - 8000 && ((last < 0 && v >= 0) || (last >= 0 && v < 0))) ++crossings;
    last = v;
  }
  return crossings;
}

}  // namespace testing_support
