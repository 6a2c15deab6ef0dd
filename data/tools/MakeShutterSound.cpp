// Writes the camera-shutter sound the photo windows play: two short decaying
// clicks of noise, PCM 22,050 Hz mono 16-bit, as a plain RIFF/WAVE file
// (44-byte header).
//   MakeShutterSound OUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "data/tools/MonoWav.h"

namespace {

constexpr int kRate = 22050;
constexpr int kClickSamples = kRate * 6 / 100;  // 60 ms per click
constexpr int kGapSamples = kRate * 4 / 100;    // 40 ms between them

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
    data_tools::AppendSample(pcm, value);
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
  for (int i = 0; i < kGapSamples; ++i) data_tools::AppendSample(pcm, 0);
  Click(pcm, 0.7);
  return data_tools::WriteMonoWav(argv[1], kRate, pcm) ? 0 : 1;
}
