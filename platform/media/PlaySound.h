// PlaySound: plays a WAVE sound from a file or from memory on the first
// playback device, on a player thread of its own. One sound plays at a time:
// a new one stops the one playing, and a null sound stops it. Any thread.
// Tests install a recording player: calls are recorded and nothing plays.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"

#define SND_SYNC 0x0000u       // return once the sound has played
#define SND_ASYNC 0x0001u      // return at once
#define SND_NODEFAULT 0x0002u  // (no default sound is ever played here)
#define SND_MEMORY 0x0004u     // pszSound points at a WAVE image in memory
#define SND_LOOP 0x0008u       // repeat until stopped; only with SND_ASYNC
#define SND_NOSTOP 0x0010u     // fail rather than stop a sound that plays
#define SND_NOWAIT 0x00002000u
#define SND_ALIAS 0x00010000u
#define SND_FILENAME 0x00020000u  // pszSound is a file name (the default)
#define SND_RESOURCE 0x00040004u

// TRUE when the sound plays (SND_ASYNC) or has played (SND_SYNC); FALSE for a
// file that is missing or not a PCM WAVE file (8 or 16 bits, 1 or 2
// channels), when no playback device opens, for SND_LOOP without SND_ASYNC,
// and for aliases and resources, which are not kept here. File names are the
// system's Windows-style GBK paths (plat::NativePath). A memory image is
// copied before the call returns; its size is taken from its RIFF header.
BOOL PlaySound(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);

namespace plat::media {

// One PlaySound call as a hook sees it.
struct SoundRequest {
  std::string sound;   // the file name as given (GBK, Windows-style); empty for a memory image and a stop
  std::string target;  // the native path that name maps to (plat::NativePath), empty when none
  DWORD flags = 0;
  bool stop = false;   // a null sound: stop the one playing
};

// Installs a hook that gets every call instead of the player (null: play for
// real); the hook's result is PlaySound's.
void SetPlaySoundHook(std::function<BOOL(const SoundRequest&)> hook);

// Records every call for its lifetime; each succeeds.
class RecordingSounds {
 public:
  RecordingSounds();
  ~RecordingSounds();
  std::vector<SoundRequest> Requests() const;

 private:
  mutable std::mutex mu_;
  std::vector<SoundRequest> requests_;
};

}  // namespace plat::media
