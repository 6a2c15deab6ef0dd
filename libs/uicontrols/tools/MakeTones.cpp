// Usage: MakeTones <folder>; writes Widgetry's three sounds there as short
// PCM WAVE files (8 kHz, mono, 16 bit): button_move.wav, system_msg.wav and
// warn.wav. Run at build time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}
void PutTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Tones of `ms` milliseconds each, one after another, with a short fade at
// both ends of each so they do not click.
bool WriteTones(const std::string& path, const std::vector<double>& freqs, int ms) {
  constexpr uint32_t kRate = 8000;
  const int per = static_cast<int>(kRate) * ms / 1000;
  std::vector<int16_t> samples;
  for (double f : freqs) {
    for (int i = 0; i < per; ++i) {
      const double fade = std::min(1.0, std::min(i, per - 1 - i) / 80.0);
      samples.push_back(static_cast<int16_t>(8000.0 * fade * std::sin(2 * M_PI * f * i / kRate)));
    }
  }
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<unsigned char> out;
  PutTag(out, "RIFF");
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeTones <folder>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const bool ok = WriteTones(dir + "button_move.wav", {1760}, 40) &&
                  WriteTones(dir + "system_msg.wav", {880, 1320}, 120) &&
                  WriteTones(dir + "warn.wav", {440, 330, 440}, 150);
  if (!ok) std::fprintf(stderr, "MakeTones: cannot write to %s\n", argv[1]);
  return ok ? 0 : 1;
}
