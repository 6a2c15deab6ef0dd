// How many sound capture and playback devices the system has, under the names
// the client asks with. The sound layer proper sets the counts from the
// devices it finds; until then, and on machines without sound, they are 0.
// Tests set them by hand. Any thread.
#pragma once

#include "platform/wintypes.h"

UINT waveInGetNumDevs();
UINT waveOutGetNumDevs();

namespace plat {

void SetSoundDeviceCounts(UINT waveIn, UINT waveOut);

}  // namespace plat
