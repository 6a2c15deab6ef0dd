// Arbitrary bytes as a WAVE file (a sound picked in the options, the test
// device's in.wav, a ring tone). The reader must accept only what it can play,
// never point past the bytes it was given, and name the step of the RIFF walk
// that failed consistently with what it accepts.
#include <cstdint>
#include <cstdlib>

#include "platform/media/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using plat::media::WavStep;
  plat::media::WavChunks chunks;
  const WavStep step = plat::media::WalkWav(data, size, chunks);
  if (chunks.formatBytes > sizeof chunks.format) std::abort();
  if (step == WavStep::kOk && (chunks.dataOffset > size || chunks.dataBytes > size - chunks.dataOffset)) std::abort();
  if ((step == WavStep::kNoWaveForm || step == WavStep::kNoFormatChunk) && chunks.formatBytes != 0) std::abort();

  plat::media::WavInfo info;
  WavStep parsedStep = WavStep::kNoWaveForm;
  const bool parsed = plat::media::ParseWav(data, size, info, &parsedStep);
  if (parsedStep != step) std::abort();
  if (!parsed) return 0;
  if (step != WavStep::kOk || chunks.dataOffset != info.dataOffset || info.dataBytes > chunks.dataBytes) std::abort();
  const plat::media::PcmFormat& f = info.format;
  if (f.channels < 1 || f.channels > 2 || (f.bits != 8 && f.bits != 16) || f.rate == 0) std::abort();
  if (info.dataOffset > size || info.dataBytes > size - info.dataOffset) std::abort();
  if (info.dataBytes % f.BlockAlign() != 0) std::abort();
  // Every sound byte is read, so a sanitizer sees any that lies outside.
  unsigned sum = 0;
  for (size_t i = 0; i < info.dataBytes; ++i) sum += data[info.dataOffset + i];
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
