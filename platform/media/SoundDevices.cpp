#include "platform/media/SoundDevices.h"

#include <atomic>

namespace {

std::atomic<UINT> g_waveIn{0};
std::atomic<UINT> g_waveOut{0};

}  // namespace

UINT waveInGetNumDevs() { return g_waveIn.load(); }
UINT waveOutGetNumDevs() { return g_waveOut.load(); }

namespace plat {

void SetSoundDeviceCounts(UINT waveIn, UINT waveOut) {
  g_waveIn.store(waveIn);
  g_waveOut.store(waveOut);
}

}  // namespace plat
