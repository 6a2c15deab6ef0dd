// The sound effects player: short wave sounds the hosts play by name (a file
// path, else a "WAVE" or "WAV" resource of the program), once or looping, at
// a volume in hundredths of a decibel of attenuation (-10,000..0). Each sound
// is one wave output stream at the sound's own format, read once; a reaper
// thread deletes finished sounds now and then. The session API keeps one
// handle per sound name.
//
// The first Init of the process binds the player to that window and opens it
// on the system's default output; without an output device no sound loads.
#pragma once

#include "platform/wintypes.h"

namespace Mevo_Playsound {

class CDSoundPlay {
 public:
  CDSoundPlay();
  virtual ~CDSoundPlay();
  CDSoundPlay(const CDSoundPlay&) = delete;
  CDSoundPlay& operator=(const CDSoundPlay&) = delete;

  virtual const char* GetClassName() { return "CDSoundPlay"; }
  // Makes the process's player the first time, bound to `window` (which this
  // handle then keeps); later calls change nothing. 0.
  virtual int Init(HWND window);
  // Loads `name` as a new sound of `key` and plays the first sound of `key`,
  // looping when `loop` is not 0; 0 either way.
  virtual int Play(const char* name, int loop, CDSoundPlay* key, int volume);
  // Stops, rewinds and deletes this handle's sound: 0; 1 when it has none
  // (never loaded, reaped, or no player).
  virtual int Stop();
  // Looks the sound up and changes nothing; 1.
  virtual int SetVolume(int a, int b, int c);
  virtual void SetWindow(HWND window) { m_window = window; }
  virtual HWND GetWindow() { return m_window; }

 private:
  HWND m_window = nullptr;
};

// A new handle, initialised with `window`, playing `name` at full volume (or
// at `volume`). The handle is returned also when nothing could be loaded.
CDSoundPlay* CreateSound(HWND window, const char* name, int loop);
CDSoundPlay* CreateSoundEx(HWND window, const char* name, int loop, int volume);
// Stops the handle's sound and deletes the handle, also when it had no sound
// left (reaped, or never loaded); nothing for null.
void ReleaseSound(CDSoundPlay* handle);

// Stops and deletes every sound, looping ones included (the session's
// teardown, and the library's unload).
void StopAllSounds();

// The window the player is bound to; null before the first Init.
HWND BoundWindow();
// The sounds the player holds now.
int SoundCount();
// The handles that exist now (diagnostics: every handle made must be
// released).
int HandleCount();
// How often the reaper looks for finished sounds (10,000 ms); takes effect
// for a player made afterwards.
void SetReaperPeriod(DWORD ms);

}  // namespace Mevo_Playsound
