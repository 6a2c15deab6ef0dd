// The user's chosen devices, kept as three values of the profile store with
// no file name: section "AVDEVICE", keys "DefaultVideoDev" (kind 1, camera),
// "DefaultSpeakersDev" (kind 2, speakers) and "DefaultMicDev" (kind 3,
// microphone). -1 means no device was chosen. The store's own functions
// serialise reads and writes across threads and processes.
#pragma once

#include <cstdint>

#include "avengine/devices/Ini.h"

namespace mevo {

class CConfig {
 public:
  // The one instance, made on first use (once even when two threads ask at
  // once).
  static CConfig* Instance();
  // Deletes the instance, if any.
  static void Release();

  virtual ~CConfig();

  // Reads the stored index of a kind (-1 when absent or empty) into *out and
  // returns 1; another kind or a null out returns 0 and leaves *out alone.
  int GetDefaultDevice(uint8_t kind, int* out);
  // Writes *value in decimal; the store's result, or 0 for another kind or a
  // null value, with nothing written.
  int SetDefaultDevice(uint8_t kind, const int* value);

 private:
  CConfig() = default;

  CIni m_ini;
};

}  // namespace mevo
