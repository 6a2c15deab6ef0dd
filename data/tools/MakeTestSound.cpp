// Writes the engine's speaker-test sound: three short rising notes, PCM
// 8 kHz mono 16-bit, as a plain RIFF/WAVE file (44-byte header).
//   MakeTestSound OUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kNoteSamples = kRate / 2;  // half a second per note
constexpr int kFadeSamples = 240;        // 30 ms: no click at either end
constexpr double kNotes[] = {523.25, 659.25, 783.99};

void Le16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Le32(std::vector<uint8_t>& v, unsigned x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeTestSound OUT.wav\n");
    return 2;
  }
  std::vector<uint8_t> pcm;
  for (double frequency : kNotes) {
    for (int i = 0; i < kNoteSamples; ++i) {
      double gain = 1.0;
      if (i < kFadeSamples) gain = static_cast<double>(i) / kFadeSamples;
      if (kNoteSamples - i < kFadeSamples) gain = static_cast<double>(kNoteSamples - i) / kFadeSamples;
      const double value = 12000.0 * gain * std::sin(2.0 * M_PI * frequency * i / kRate);
      Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(value))));
    }
  }
  std::vector<uint8_t> file;
  Tag(file, "RIFF");
  Le32(file, 36 + static_cast<unsigned>(pcm.size()));
  Tag(file, "WAVE");
  Tag(file, "fmt ");
  Le32(file, 16);
  Le16(file, 1);  // PCM
  Le16(file, 1);  // mono
  Le32(file, kRate);
  Le32(file, kRate * 2);
  Le16(file, 2);
  Le16(file, 16);
  Tag(file, "data");
  Le32(file, static_cast<unsigned>(pcm.size()));
  file.insert(file.end(), pcm.begin(), pcm.end());

  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
