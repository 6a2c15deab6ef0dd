// Writes the call plug-in's four ring tones into a folder: dial.wav (400 Hz,
// 1.0 s), ringin.wav (660 Hz, 2.0 s), ringout.wav (440 Hz, 1.0 s) and
// busy.wav (480 Hz, 0.5 s), each a sine with 10 ms fades so that it starts and
// ends without a click, PCM 22,050 Hz mono 16-bit in a plain RIFF/WAVE file
// (44-byte header).
//   MakeRingTones OUTDIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/tools/MonoWav.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

bool WriteTone(const std::string& path, double hertz, int milliseconds) {
  const int samples = kRate * milliseconds / 1000;
  const int fade = kRate / 100;
  std::vector<uint8_t> pcm;
  pcm.reserve(static_cast<size_t>(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    double gain = 1.0;
    if (i < fade) gain = static_cast<double>(i) / fade;
    if (samples - 1 - i < fade) gain = static_cast<double>(samples - 1 - i) / fade;
    const double value = 12000.0 * gain * std::sin(2.0 * kPi * hertz * i / kRate);
    data_tools::AppendSample(pcm, value);
  }
  return data_tools::WriteMonoWav(path.c_str(), kRate, pcm);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeRingTones OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = WriteTone(dir + "/dial.wav", 400, 1000) && WriteTone(dir + "/ringin.wav", 660, 2000) &&
                  WriteTone(dir + "/ringout.wav", 440, 1000) && WriteTone(dir + "/busy.wav", 480, 500);
  return ok ? 0 : 1;
}
