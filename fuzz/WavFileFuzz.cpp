// Arbitrary bytes as a WAVE file (a sound picked in the options, the test
// device's in.wav). The reader must accept only what it can play and never
// point past the bytes it was given.
#include <cstdint>
#include <cstdlib>

#include "platform/media/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::media::WavInfo info;
  if (!plat::media::ParseWav(data, size, info)) return 0;
  const plat::media::PcmFormat& f = info.format;
  if (f.channels < 1 || f.channels > 2 || (f.bits != 8 && f.bits != 16) || f.rate == 0) std::abort();
  if (info.dataOffset > size || info.dataBytes > size - info.dataOffset) std::abort();
  if (info.dataBytes % f.BlockAlign() != 0) std::abort();
  // Every sound byte is read, so a sanitizer sees any that lies outside.
  unsigned sum = 0;
  for (size_t i = 0; i < info.dataBytes; ++i) sum += data[info.dataOffset + i];
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
