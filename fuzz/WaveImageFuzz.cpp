// Arbitrary bytes as the WAV image of a looped sound. The walk must stay
// inside the image, report data only where the image has it, and the player
// must open exactly what the walk accepts.
#include <cstdint>
#include <cstdlib>

#include "avengine/devices/AudioPlay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mevo::WaveImageLayout layout;
  const bool ok = mevo::ParseWaveImage(data, size, layout);
  if (ok && (layout.dataOffset > size || layout.dataSize > size - layout.dataOffset)) std::abort();
  // The player copies the image; a checksum of the data touches every byte it reports.
  if (ok) {
    unsigned sum = 0;
    for (uint32_t i = 0; i < layout.dataSize; ++i) sum += data[layout.dataOffset + i];
    if (sum == 0xFFFFFFFFu) std::abort();
  }
  mevo::PlayStartRecord record;
  record.kind = 1;
  record.size = static_cast<int>(size);
  record.data = data;
  mevo::CAudioPlay player;
  if (player.OpenWaveFile(&record) != (ok && size > 0)) std::abort();
  if (player.HasSound() && player.PlayFile() != 1) std::abort();
  return 0;
}
