// Which sound devices the system has and which backend serves them.
//
// The backend is named by a short text: "alsa" (the default) or "alsa:NAME"
// for the machine's sound cards through ALSA, "null" for one silent input and
// one discarding output, "wav:DIR" for devices that read DIR/in.wav and write
// DIR/out-N.wav. The environment variable TALVO_SOUND gives it, read once at
// the first use; tests set it with plat::media::SetSoundBackend. Any thread.
#pragma once

#include <string>

#include "platform/media/Wave.h"

namespace plat {

// Overrides the device counts that waveInGetNumDevs/waveOutGetNumDevs report
// (the devices themselves still come from the backend). Tests of callers that
// only count devices use it.
void SetSoundDeviceCounts(UINT waveIn, UINT waveOut);
// Counts come from the backend again.
void ClearSoundDeviceCounts();

namespace media {

// Chooses the backend for devices opened from now on (open ones keep theirs).
// False, with the backend unchanged, for a text that names none.
bool SetSoundBackend(const std::string& setting);

}  // namespace media
}  // namespace plat
