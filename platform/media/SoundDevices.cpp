/*
 * Answers the wave API's questions about sound devices, how many there are and what each is
 * called, from one process-wide backend. The backend is picked lazily: the first request that
 * needs it reads the environment variable, builds the backend and keeps it under a mutex, unless
 * one was installed before. Callers receive a shared pointer, so replacing the backend does not
 * destroy one still in use. Counts can be overridden through separate atomics, while capability
 * queries stay with the backend's own count.
 */
#include "platform/media/SoundDevices.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/media/SoundBackend.h"
#include "platform/media/SoundLog.h"

namespace plat::media {
namespace {

struct Selection {
  std::mutex lock;
  // True with a null backend after a bad setting, so the failure is logged once and not retried on
  // each request.
  bool chosen = false;
  std::shared_ptr<SoundBackend> backend;
};

Selection& TheSelection() {
  static auto* selection = new Selection;  // devices may still be closed during exit
  return *selection;
}

// Null for a text that names no backend.
std::shared_ptr<SoundBackend> MakeBackend(const std::string& setting) {
  if (setting == "alsa") return MakeAlsaBackend("default");
  if (setting.rfind("alsa:", 0) == 0 && setting.size() > 5) return MakeAlsaBackend(setting.substr(5));
  if (setting == "null") return MakeNullBackend();
  if (setting.rfind("wav:", 0) == 0 && setting.size() > 4) return MakeWavBackend(setting.substr(4));
  return nullptr;
}

std::atomic<bool> g_countsSet{false};
std::atomic<UINT> g_waveIn{0};
std::atomic<UINT> g_waveOut{0};

template <typename Caps>
MMRESULT GetCaps(Direction dir, UINT_PTR device, Caps* caps, UINT size) {
  if (caps == nullptr) return MMSYSERR_INVALPARAM;
  std::shared_ptr<SoundBackend> backend = CurrentSoundBackend();
  if (!backend) return MMSYSERR_NODRIVER;
  const bool mapper = device == WAVE_MAPPER || device == static_cast<UINT_PTR>(-1);
  // Refused before the cast to UINT, which on a 64-bit system would turn 0x100000001 into device
  // 1.
  if (!mapper && device >= 0xFFFFFFFFu) return MMSYSERR_BADDEVICEID;
  const UINT index = mapper ? 0 : static_cast<UINT>(device);
  std::string name;
  if (index >= backend->Count(dir) || !backend->Name(dir, index, name)) return MMSYSERR_BADDEVICEID;
  Caps full;
  // Cut to 31 bytes without splitting a double-byte character.
  size_t n = 0;
  while (n < name.size()) {
    const size_t width = static_cast<unsigned char>(name[n]) >= 0x81 ? 2 : 1;
    // With 30 bytes taken, a double-byte character would reach 32, past the limit of 31, so the
    // name ends at 30. A lead byte with nothing after it is dropped too.
    if (n + width > MAXPNAMELEN - 1 || n + width > name.size()) break;
    n += width;
  }
  std::memcpy(full.szPname, name.data(), n);
  full.wChannels = 2;
  // A smaller size gets only the leading part; a larger one leaves the caller's extra bytes
  // untouched.
  std::memcpy(caps, &full, size < sizeof(full) ? size : sizeof(full));
  return MMSYSERR_NOERROR;
}

}  // namespace

std::shared_ptr<SoundBackend> CurrentSoundBackend() {
  Selection& s = TheSelection();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.chosen) {
    s.chosen = true;
    const char* env = std::getenv("TALVO_SOUND");
    const std::string setting = env != nullptr && *env != '\0' ? env : "alsa";
    s.backend = MakeBackend(setting);
    // No quiet stand-in: a wrong setting leaves the client without devices, so
    // its own failure notices show.
    if (!s.backend) SoundLog("TALVO_SOUND names no sound backend: " + setting);
  }
  return s.backend;
}

void InstallSoundBackend(std::shared_ptr<SoundBackend> backend) {
  Selection& s = TheSelection();
  std::lock_guard<std::mutex> guard(s.lock);
  // Set even for a null backend, which then means no devices rather than a fresh look at the
  // environment.
  s.chosen = true;
  s.backend = std::move(backend);
}

void ForgetSoundBackend() {
  Selection& s = TheSelection();
  std::lock_guard<std::mutex> guard(s.lock);
  s.chosen = false;
  s.backend.reset();
}

bool SetSoundBackend(const std::string& setting) {
  std::shared_ptr<SoundBackend> backend = MakeBackend(setting);
  if (!backend) return false;
  InstallSoundBackend(std::move(backend));
  return true;
}

UINT DeviceCount(Direction dir) {
  if (g_countsSet.load()) return dir == Direction::kIn ? g_waveIn.load() : g_waveOut.load();
  std::shared_ptr<SoundBackend> backend = CurrentSoundBackend();
  return backend ? backend->Count(dir) : 0;
}

}  // namespace plat::media

namespace plat {

void SetSoundDeviceCounts(UINT waveIn, UINT waveOut) {
  // Both counts go in before the flag, so a thread that sees the flag set does not read the
  // initial zeros.
  media::g_waveIn.store(waveIn);
  media::g_waveOut.store(waveOut);
  media::g_countsSet.store(true);
}

void ClearSoundDeviceCounts() { media::g_countsSet.store(false); }

}  // namespace plat

UINT waveInGetNumDevs() { return plat::media::DeviceCount(plat::media::Direction::kIn); }
UINT waveOutGetNumDevs() { return plat::media::DeviceCount(plat::media::Direction::kOut); }

MMRESULT waveInGetDevCaps(UINT_PTR uDeviceID, LPWAVEINCAPS pwic, UINT cbwic) {
  return plat::media::GetCaps(plat::media::Direction::kIn, uDeviceID, pwic, cbwic);
}

MMRESULT waveOutGetDevCaps(UINT_PTR uDeviceID, LPWAVEOUTCAPS pwoc, UINT cbwoc) {
  return plat::media::GetCaps(plat::media::Direction::kOut, uDeviceID, pwoc, cbwoc);
}
