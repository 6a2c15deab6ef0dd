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

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void Le16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Le32(std::vector<uint8_t>& v, unsigned x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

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
    Le16(pcm, static_cast<unsigned>(static_cast<int16_t>(std::lround(value))));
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

  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && ok;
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
