// Shared by the sound tests: formats, scratch folders, hand-built WAVE files
// and a wait for thread messages.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/Wave.h"
#include "platform/sys/Thread.h"

namespace sound_test {

inline WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = 32000;  // as stored by the device library: never looked at
  return f;
}

inline void Le16(std::vector<BYTE>& v, unsigned x) {
  v.push_back(static_cast<BYTE>(x));
  v.push_back(static_cast<BYTE>(x >> 8));
}
inline void Le32(std::vector<BYTE>& v, unsigned x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}
inline void Tag(std::vector<BYTE>& v, const char* t) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(t[i]));
}
inline DWORD ReadLe32(const std::vector<BYTE>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<DWORD>(v[at + 3]) << 24;
}
inline WORD ReadLe16(const std::vector<BYTE>& v, size_t at) { return static_cast<WORD>(v[at] | v[at + 1] << 8); }

// A canonical 44-byte-header PCM file, field by field.
inline std::vector<BYTE> WaveFile(WORD tag, WORD channels, DWORD rate, WORD bits, const std::vector<BYTE>& data) {
  std::vector<BYTE> v;
  Tag(v, "RIFF");
  Le32(v, 36 + static_cast<unsigned>(data.size()));
  Tag(v, "WAVE");
  Tag(v, "fmt ");
  Le32(v, 16);
  Le16(v, tag);
  Le16(v, channels);
  Le32(v, rate);
  Le32(v, rate * channels * bits / 8);
  Le16(v, channels * bits / 8);
  Le16(v, bits);
  Tag(v, "data");
  Le32(v, static_cast<unsigned>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

inline std::vector<BYTE> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/talvo-sound-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The next message of the calling thread's queue other than the open and
// close notices; false when none came within `ms`.
inline bool NextData(plat::ThreadMessage& msg, DWORD ms) {
  for (;;) {
    if (plat::GetMessage(msg, ms) != plat::kGetMessageOk) return false;
    if (msg.message != MM_WIM_OPEN && msg.message != MM_WOM_OPEN && msg.message != MM_WIM_CLOSE &&
        msg.message != MM_WOM_CLOSE) {
      return true;
    }
  }
}

}  // namespace sound_test
