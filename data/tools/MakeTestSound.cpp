// Writes the engine's speaker-test sound: three short rising notes, PCM
// 8 kHz mono 16-bit, as a plain RIFF/WAVE file (44-byte header).
//   MakeTestSound OUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "data/tools/MonoWav.h"

namespace {

constexpr int kRate = 8000;
constexpr int kNoteSamples = kRate / 2;  // half a second per note
constexpr int kFadeSamples = 240;        // 30 ms: no click at either end
constexpr double kNotes[] = {523.25, 659.25, 783.99};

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
      data_tools::AppendSample(pcm, value);
    }
  }
  return data_tools::WriteMonoWav(argv[1], kRate, pcm) ? 0 : 1;
}
