// Writes the camera-shutter sound the photo windows play: two short decaying
// clicks of noise, PCM 22,050 Hz mono 16-bit, as a plain RIFF/WAVE file
// (44-byte header).
//   MakeShutterSound OUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr int kClickSamples = kRate * 6 / 100;  // 60 ms per click
constexpr int kGapSamples = kRate * 4 / 100;    // 40 ms between them

void Le16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Le32(std::vector<uint8_t>& v, unsigned x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

// A fixed noise sequence, so that every build writes the same bytes.
uint32_t g_seed = 0x2545F491u;
double Noise() {
  g_seed = g_seed * 1664525u + 1013904223u;
  return static_cast<double>(g_seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
}

void Click(std::vector<uint8_t>& pcm, double loudness) {
  for (int i = 0; i < kClickSamples; ++i) {
    const double envelope = std::exp(-static_cast<double>(i) / (kClickSamples / 6.0));
    const double value = 14000.0 * loudness * envelope * Noise();
    Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(value))));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeShutterSound OUT.wav\n");
    return 2;
  }
  std::vector<uint8_t> pcm;
  Click(pcm, 1.0);
  for (int i = 0; i < kGapSamples; ++i) Le16(pcm, 0);
  Click(pcm, 0.7);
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
