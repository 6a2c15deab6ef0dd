// The data tools' sounds: 16-bit mono PCM samples, written as a plain
// RIFF/WAVE file with the 44-byte header every reader of the suite takes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace data_tools {

// One sample, rounded and cut to 16 bits, little-endian.
inline void AppendSample(std::vector<uint8_t>& pcm, double value) {
  const unsigned x = static_cast<unsigned>(static_cast<int16_t>(std::lround(value)));
  pcm.push_back(static_cast<uint8_t>(x));
  pcm.push_back(static_cast<uint8_t>(x >> 8));
}

// Writes `pcm` at `rate` samples a second to `path`; false (with the reason
// on stderr when the file cannot be made) when it is not written whole.
inline bool WriteMonoWav(const char* path, unsigned rate, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> file;
  auto le16 = [&](unsigned x) {
    file.push_back(static_cast<uint8_t>(x));
    file.push_back(static_cast<uint8_t>(x >> 8));
  };
  auto le32 = [&](unsigned x) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  auto tag = [&](const char* t) { file.insert(file.end(), t, t + 4); };
  tag("RIFF");
  le32(36 + static_cast<unsigned>(pcm.size()));
  tag("WAVE");
  tag("fmt ");
  le32(16);
  le16(1);  // PCM
  le16(1);  // mono
  le32(rate);
  le32(rate * 2);
  le16(2);
  le16(16);
  tag("data");
  le32(static_cast<unsigned>(pcm.size()));
  file.insert(file.end(), pcm.begin(), pcm.end());

  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::perror(path);
    return false;
  }
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && ok;
}

}  // namespace data_tools
