#include "avengine/devices/SoundPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "avengine/devices/Thread.h"
#include "avengine/devices/TimedMessageLoop.h"
#include "libs/avdevices/wavereader/WaveFileReader.h"
#include "platform/media/Wave.h"

namespace Mevo_Playsound {
namespace {

std::atomic<DWORD> g_reaperPeriodMs{10000};
std::atomic<int> g_handles{0};

// The device's thread sets the flags while the reaper and the callers read them.
DWORD FlagsOf(const WAVEHDR& hdr) {
  return std::atomic_ref<DWORD>(const_cast<DWORD&>(hdr.dwFlags)).load(std::memory_order_acquire);
}

// A volume the way the sound API takes it: -10,000..0 hundredths of a dB; any
// other value is refused and the sound keeps full volume.
double GainOf(int volume) {
  if (volume > 0 || volume < -10000) return 1.0;
  return std::pow(10.0, volume / 2000.0);
}

}  // namespace

// One loaded sound on a wave output stream of its own. Two headers over the
// same samples: a looping sound keeps the next copy queued while one plays.
class CSound {
 public:
  ~CSound() { Close(); }

  // Reads the whole sound of `name` (8 or 16-bit PCM with data) and opens an
  // output for its format whose notices go to `thread`.
  bool Load(const char* name, DWORD thread) {
    m_reader = std::make_unique<WaveFileReader>();
    if (FAILED(m_reader->Open(name, nullptr, kWaveReadMode))) return false;
    m_format = m_reader->GetFormat();
    if (m_format.wFormatTag != WAVE_FORMAT_PCM || (m_format.wBitsPerSample != 8 && m_format.wBitsPerSample != 16) ||
        m_format.nChannels == 0) {
      return false;
    }
    const DWORD size = m_reader->GetSize();
    if (size == 0) return false;
    m_samples.resize(size);
    DWORD got = 0;
    m_reader->ResetFile();
    if (FAILED(m_reader->Read(m_samples.data(), size, &got)) || got == 0) return false;
    // Whole frames only.
    const DWORD align = static_cast<DWORD>(m_format.nChannels) * (m_format.wBitsPerSample / 8);
    got -= got % align;
    if (got == 0) return false;
    m_samples.resize(got);
    m_format.nBlockAlign = static_cast<WORD>(align);
    m_format.nAvgBytesPerSec = align * m_format.nSamplesPerSec;
    m_format.cbSize = 0;
    if (waveOutOpen(&m_device, WAVE_MAPPER, &m_format, thread, 0, CALLBACK_THREAD) != MMSYSERR_NOERROR) {
      m_device = nullptr;
      return false;
    }
    return true;
  }

  // Plays from the start at `volume`, or, when it plays already, only takes
  // the loop setting.
  void Start(int loop, int volume) {
    m_loop = loop != 0;
    if (InFlight()) {
      if (m_loop) QueueIdle();
      return;
    }
    Scale(volume);
    Queue(0);
    if (m_loop) Queue(1);
  }

  // A looping sound never finishes.
  bool IsPlaying() const { return (m_loop && m_device) || InFlight(); }

  bool InFlight() const {
    for (int i = 0; i < 2; ++i) {
      if (m_written[i] && !(FlagsOf(m_headers[i]) & WHDR_DONE)) return true;
    }
    return false;
  }

  bool Owns(HWAVEOUT device, const WAVEHDR* hdr) const {
    return m_device && device == m_device && (hdr == &m_headers[0] || hdr == &m_headers[1]);
  }

  // A header came back: a looping sound queues it again behind the other.
  void OnDone(WAVEHDR* hdr) {
    if (!m_loop || !(FlagsOf(*hdr) & WHDR_DONE)) return;
    Queue(static_cast<int>(hdr - m_headers));
  }

  void StopAndRewind() {
    m_loop = false;
    if (m_device) waveOutReset(m_device);
  }

 private:
  void QueueIdle() {
    for (int i = 0; i < 2; ++i) {
      if (!m_written[i] || (FlagsOf(m_headers[i]) & WHDR_DONE)) Queue(i);
    }
  }

  void Queue(int i) {
    if (m_playing.empty()) return;
    WAVEHDR& hdr = m_headers[i];
    if (!(hdr.dwFlags & WHDR_PREPARED)) {
      hdr = WAVEHDR{};
      hdr.lpData = reinterpret_cast<LPSTR>(m_playing.data());
      hdr.dwBufferLength = static_cast<DWORD>(m_playing.size());
      if (waveOutPrepareHeader(m_device, &hdr, sizeof hdr) != MMSYSERR_NOERROR) return;
    }
    m_written[i] = waveOutWrite(m_device, &hdr, sizeof hdr) == MMSYSERR_NOERROR;
  }

  // The samples at `volume`; 8-bit samples swing around 128.
  void Scale(int volume) {
    const double gain = GainOf(volume);
    if (!m_playing.empty() && gain == m_gain) return;
    m_gain = gain;
    m_playing = m_samples;
    if (gain == 1.0) return;
    if (m_format.wBitsPerSample == 8) {
      for (uint8_t& s : m_playing) {
        s = static_cast<uint8_t>(std::clamp<long>(std::lround(128 + (s - 128) * gain), 0, 255));
      }
    } else {
      for (size_t i = 0; i + 1 < m_playing.size(); i += 2) {
        const int16_t v = static_cast<int16_t>(m_playing[i] | m_playing[i + 1] << 8);
        const auto out = static_cast<int16_t>(std::clamp<long>(std::lround(v * gain), -32768, 32767));
        m_playing[i] = static_cast<uint8_t>(out);
        m_playing[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(out) >> 8);
      }
    }
    // New samples under prepared headers: prepare them again on next use.
    for (int i = 0; i < 2; ++i) {
      if (m_headers[i].dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(m_device, &m_headers[i], sizeof(WAVEHDR));
    }
  }

  void Close() {
    m_loop = false;
    if (!m_device) return;
    waveOutReset(m_device);
    for (WAVEHDR& hdr : m_headers) {
      if (hdr.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(m_device, &hdr, sizeof hdr);
    }
    waveOutClose(m_device);
    m_device = nullptr;
  }

  std::unique_ptr<WaveFileReader> m_reader;
  WAVEFORMATEX m_format;
  std::vector<uint8_t> m_samples;  // as read
  std::vector<uint8_t> m_playing;  // at the volume played
  double m_gain = 1.0;
  HWAVEOUT m_device = nullptr;
  WAVEHDR m_headers[2];
  bool m_written[2] = {false, false};
  bool m_loop = false;
};

class CSoundPlayStream {
 public:
  explicit CSoundPlayStream(std::unique_ptr<CSound> sound) : m_sound(std::move(sound)) {}
  CSound& Sound() { return *m_sound; }

 private:
  std::unique_ptr<CSound> m_sound;
};

// The output: present when the system has one.
class CSoundDevice {};

class CDSSoundManager;

class CSoundPlayStreamNotify : public mevo::CThread {
 public:
  CSoundPlayStreamNotify(CDSSoundManager& manager, DWORD periodMs) : m_manager(manager), m_periodMs(periodMs) {}

 protected:
  void Run() override;

 private:
  CDSSoundManager& m_manager;
  const DWORD m_periodMs;
};

class CDSSoundManager {
 public:
  void Init(HWND window) {
    m_window = window;
    if (!m_device && waveOutGetNumDevs() > 0) m_device = std::make_unique<CSoundDevice>();
    if (!m_reaper) {
      m_reaper = new (std::nothrow) CSoundPlayStreamNotify(*this, g_reaperPeriodMs.load());
      if (m_reaper) m_reaper->StartAndWait();
    }
  }

  bool HasDevice() const { return m_device != nullptr; }
  HWND Window() const { return m_window; }

  void Load(const char* name, CDSoundPlay* key) {
    if (!m_device || !m_reaper || !name) return;
    auto sound = std::make_unique<CSound>();
    if (!sound->Load(name, m_reaper->ThreadId())) return;
    auto stream = std::make_unique<CSoundPlayStream>(std::move(sound));
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_sounds.push_back({std::move(stream), key});
  }

  void Start(CDSoundPlay* key, int loop, int volume) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (Entry& e : m_sounds) {
      if (e.key != key) continue;
      e.stream->Sound().Start(loop, volume);
      return;
    }
  }

  bool Has(CDSoundPlay* key) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (Entry& e : m_sounds) {
      if (e.key == key) return true;
    }
    return false;
  }

  // 1 when `key` has no sound.
  int Stop(CDSoundPlay* key) {
    std::unique_ptr<CSoundPlayStream> gone;
    {
      std::lock_guard<std::recursive_mutex> hold(m_lock);
      auto it = std::find_if(m_sounds.begin(), m_sounds.end(), [key](const Entry& e) { return e.key == key; });
      if (it == m_sounds.end()) return 1;
      it->stream->Sound().StopAndRewind();
      gone = std::move(it->stream);
      m_sounds.erase(it);
      gone.reset();
    }
    return 0;
  }

  void StopAll() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (Entry& e : m_sounds) e.stream->Sound().StopAndRewind();
    m_sounds.clear();
  }

  int Count() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return static_cast<int>(m_sounds.size());
  }

  void OnDone(HWAVEOUT device, WAVEHDR* hdr) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (Entry& e : m_sounds) {
      // Only the pointers are compared: a header of a sound already gone is
      // never touched.
      if (e.stream->Sound().Owns(device, hdr)) {
        e.stream->Sound().OnDone(hdr);
        return;
      }
    }
  }

  // Deletes the first finished sound, if any.
  void ReapOne() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto it = m_sounds.begin(); it != m_sounds.end(); ++it) {
      if (it->stream->Sound().IsPlaying()) continue;
      m_sounds.erase(it);
      return;
    }
  }

  // The library is going away: no sound outlives it.
  void Shutdown() {
    StopAll();
    mevo::StopAndDelete(m_reaper);
  }

 private:
  struct Entry {
    std::unique_ptr<CSoundPlayStream> stream;
    CDSoundPlay* key;
  };

  CSoundPlayStreamNotify* m_reaper = nullptr;
  std::unique_ptr<CSoundDevice> m_device;
  std::list<Entry> m_sounds;
  std::recursive_mutex m_lock;
  HWND m_window = nullptr;
};

void CSoundPlayStreamNotify::Run() {
  mevo::RunTimedMessageLoop(
      *this, m_periodMs,
      [this](const plat::ThreadMessage& msg) {
        if (msg.message == MM_WOM_DONE) {
          m_manager.OnDone(reinterpret_cast<HWAVEOUT>(msg.wParam), reinterpret_cast<WAVEHDR*>(msg.lParam));
        }
      },
      [this] { m_manager.ReapOne(); });
}

namespace {

std::mutex g_managerLock;
CDSSoundManager* g_manager = nullptr;

CDSSoundManager* Manager() {
  std::lock_guard<std::mutex> hold(g_managerLock);
  return g_manager;
}

// Made after the sound layer is first used, so it is torn down before it.
struct Unloader {
  ~Unloader() {
    if (CDSSoundManager* manager = Manager()) manager->Shutdown();
  }
};

}  // namespace

CDSoundPlay::CDSoundPlay() { g_handles.fetch_add(1, std::memory_order_relaxed); }

CDSoundPlay::~CDSoundPlay() { g_handles.fetch_sub(1, std::memory_order_relaxed); }

int HandleCount() { return g_handles.load(std::memory_order_relaxed); }

int CDSoundPlay::Init(HWND window) {
  std::lock_guard<std::mutex> hold(g_managerLock);
  if (g_manager) return 0;
  m_window = window;
  waveOutGetNumDevs();
  g_manager = new CDSSoundManager;
  g_manager->Init(window);
  static Unloader unloader;
  return 0;
}

int CDSoundPlay::Play(const char* name, int loop, CDSoundPlay* key, int volume) {
  CDSSoundManager* manager = Manager();
  if (!manager) return 0;
  manager->Load(name, key);
  manager->Start(key, loop, volume);
  return 0;
}

int CDSoundPlay::Stop() {
  CDSSoundManager* manager = Manager();
  if (!manager) return 1;
  return manager->Stop(this);
}

int CDSoundPlay::SetVolume(int, int, int) {
  if (CDSSoundManager* manager = Manager()) manager->Has(this);
  return 1;
}

CDSoundPlay* CreateSound(HWND window, const char* name, int loop) { return CreateSoundEx(window, name, loop, 0); }

CDSoundPlay* CreateSoundEx(HWND window, const char* name, int loop, int volume) {
  auto* handle = new (std::nothrow) CDSoundPlay;
  if (!handle) return nullptr;
  handle->Init(window);
  handle->Play(name, loop, handle, volume);
  return handle;
}

void ReleaseSound(CDSoundPlay* handle) {
  if (!handle) return;
  // A sound the reaper already took, or one that never loaded, answers 1;
  // the caller lets go of the handle either way, so it goes here.
  handle->Stop();
  delete handle;
}

void StopAllSounds() {
  if (CDSSoundManager* manager = Manager()) manager->StopAll();
}

HWND BoundWindow() {
  CDSSoundManager* manager = Manager();
  return manager ? manager->Window() : nullptr;
}

int SoundCount() {
  CDSSoundManager* manager = Manager();
  return manager ? manager->Count() : 0;
}

void SetReaperPeriod(DWORD ms) { g_reaperPeriodMs.store(ms); }

}  // namespace Mevo_Playsound
