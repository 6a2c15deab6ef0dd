// Writes the table's sounds into a folder: call.wav, the call chime (880 Hz
// then 660 Hz, 250 ms each), and time_0.wav to time_9.wav, the count-down
// ticks (120 ms each, 500 Hz + 50 Hz x n, so the last seconds rise in pitch).
// Sines with 10 ms fades, PCM 22,050 Hz mono 16-bit in a plain RIFF/WAVE file.
//   MakeTableSounds OUTDIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "data/tools/MonoWav.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void AppendTone(std::vector<uint8_t>& pcm, double hertz, int milliseconds) {
  const int samples = kRate * milliseconds / 1000;
  const int fade = kRate / 100;
  for (int i = 0; i < samples; ++i) {
    double gain = 1.0;
    if (i < fade) gain = static_cast<double>(i) / fade;
    if (samples - 1 - i < fade) gain = static_cast<double>(samples - 1 - i) / fade;
    data_tools::AppendSample(pcm, 11000.0 * gain * std::sin(2.0 * kPi * hertz * i / kRate));
  }
}

bool WriteTones(const std::string& path, const std::vector<std::pair<double, int>>& tones) {
  std::vector<uint8_t> pcm;
  for (const auto& [hertz, ms] : tones) AppendTone(pcm, hertz, ms);
  return data_tools::WriteMonoWav(path.c_str(), kRate, pcm);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeTableSounds OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = WriteTones(dir + "/call.wav", {{880, 250}, {660, 250}});
  for (int n = 0; n < 10; ++n)
    ok = ok && WriteTones(dir + "/time_" + std::to_string(n) + ".wav", {{500.0 + 50.0 * n, 120}});
  return ok ? 0 : 1;
}
