#include "platform/media/PlaySound.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/SoundLog.h"
#include "platform/media/Wave.h"
#include "platform/media/WavFile.h"
#include "platform/sys/Path.h"
#include "platform/sys/Thread.h"

namespace plat::media {
namespace {

constexpr UINT kGo = 0x0400 + 1;  // to the player: its device is open
constexpr int kHeaders = 4;       // buffers in flight, 100 ms each
constexpr DWORD kStopMs = 3000;

// One sound being played: its bytes, its device and the thread that feeds the
// device. Owned by the player slot (and by a synchronous caller while it
// waits); the thread ends before the sound is freed.
class Sound {
 public:
  Sound(std::vector<BYTE> bytes, const WavInfo& info, bool loop)
      : m_bytes(std::move(bytes)), m_info(info), m_loop(loop) {}

  ~Sound() { Stop(); }

  bool Begin() {
    if (!m_thread.Start([this] { Run(); })) return false;
    WAVEFORMATEX wfx;
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = m_info.format.channels;
    wfx.nSamplesPerSec = m_info.format.rate;
    wfx.wBitsPerSample = m_info.format.bits;
    wfx.nBlockAlign = m_info.format.BlockAlign();
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    if (waveOutOpen(&m_device, WAVE_MAPPER, &wfx, m_thread.Id(), 0, CALLBACK_THREAD) != MMSYSERR_NOERROR) {
      Stop();
      return false;
    }
    m_thread.PostMessage(kGo);
    return true;
  }

  // Stops the sound if it still plays; returns once the thread has ended.
  void Stop() {
    m_thread.RequestStop();
    m_thread.PostQuit();
    if (!m_thread.Join(kStopMs)) SoundLog("sound player did not stop in time");
  }

  bool Playing() {
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_finished;
  }

  void WaitFinished() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_done.wait(lock, [this] { return m_finished; });
  }

 private:
  void Run() {
    plat::ThreadMessage msg;
    bool go = false;
    while (!go) {
      const int got = plat::GetMessage(msg, 100);
      if (got == plat::kGetMessageQuit || plat::CurrentThreadStopRequested()) return Finish();
      go = got == plat::kGetMessageOk && msg.message == kGo;
    }
    const size_t block = m_info.format.BlockAlign();
    const size_t chunk = (m_info.format.rate / 10 > 0 ? m_info.format.rate / 10 : 1) * block;
    WAVEHDR headers[kHeaders];
    int inFlight = 0;
    size_t pos = 0;
    auto feed = [&](WAVEHDR& hdr) {
      if (pos >= m_info.dataBytes && m_loop && m_info.dataBytes > 0) pos = 0;
      if (pos >= m_info.dataBytes) return;
      const size_t n = m_info.dataBytes - pos < chunk ? m_info.dataBytes - pos : chunk;
      hdr = WAVEHDR();
      hdr.lpData = reinterpret_cast<LPSTR>(m_bytes.data() + m_info.dataOffset + pos);
      hdr.dwBufferLength = static_cast<DWORD>(n);
      pos += n;
      if (waveOutPrepareHeader(m_device, &hdr, sizeof(hdr)) == MMSYSERR_NOERROR &&
          waveOutWrite(m_device, &hdr, sizeof(hdr)) == MMSYSERR_NOERROR) {
        ++inFlight;
      }
    };
    for (WAVEHDR& hdr : headers) feed(hdr);
    while (inFlight > 0 && !plat::CurrentThreadStopRequested()) {
      const int got = plat::GetMessage(msg, 100);
      if (got == plat::kGetMessageQuit) break;
      if (got == plat::kGetMessageOk && msg.message == MM_WOM_DONE) {
        --inFlight;
        WAVEHDR* hdr = reinterpret_cast<WAVEHDR*>(msg.lParam);
        waveOutUnprepareHeader(m_device, hdr, sizeof(WAVEHDR));
        feed(*hdr);
      }
    }
    waveOutReset(m_device);
    waveOutClose(m_device);
    Finish();
  }

  void Finish() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_finished = true;
    m_done.notify_all();
  }

  std::vector<BYTE> m_bytes;
  const WavInfo m_info;
  const bool m_loop;
  HWAVEOUT m_device = nullptr;
  std::mutex m_lock;
  std::condition_variable m_done;
  bool m_finished = false;
  plat::Thread m_thread;
};

struct Player {
  std::mutex lock;  // one PlaySound call at a time
  std::shared_ptr<Sound> current;
};

Player& ThePlayer() {
  static auto* player = new Player;
  return *player;
}

// Player's lock held. A synchronous caller may still hold the sound: it is
// stopped here, not by its last owner.
void StopCurrent(Player& player) {
  if (player.current) player.current->Stop();
  player.current.reset();
}

// A memory image's length comes from its own RIFF header, as nothing else
// tells it.
bool CopyMemoryImage(const BYTE* image, std::vector<BYTE>& bytes) {
  if (std::memcmp(image, "RIFF", 4) != 0) return false;
  const size_t size = 8 + (static_cast<size_t>(image[4]) | static_cast<size_t>(image[5]) << 8 |
                           static_cast<size_t>(image[6]) << 16 | static_cast<size_t>(image[7]) << 24);
  bytes.assign(image, image + size);
  return true;
}

std::mutex gHookMu;
std::function<BOOL(const SoundRequest&)> gHook;

// The hook's answer when one is installed.
bool Hooked(LPCSTR pszSound, DWORD fdwSound, BOOL& result) {
  std::function<BOOL(const SoundRequest&)> hook;
  {
    std::lock_guard<std::mutex> lock(gHookMu);
    hook = gHook;
  }
  if (!hook) return false;
  SoundRequest request;
  request.flags = fdwSound;
  request.stop = pszSound == nullptr;
  if (pszSound != nullptr && !(fdwSound & SND_MEMORY)) {
    request.sound = pszSound;
    std::string path;
    if (plat::NativePath(pszSound, path)) request.target = path;
  }
  result = hook(request);
  return true;
}

}  // namespace

void SetPlaySoundHook(std::function<BOOL(const SoundRequest&)> hook) {
  std::lock_guard<std::mutex> lock(gHookMu);
  gHook = std::move(hook);
}

RecordingSounds::RecordingSounds() {
  SetPlaySoundHook([this](const SoundRequest& r) -> BOOL {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(r);
    return TRUE;
  });
}

RecordingSounds::~RecordingSounds() { SetPlaySoundHook(nullptr); }

std::vector<SoundRequest> RecordingSounds::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

}  // namespace plat::media

BOOL PlaySound(LPCSTR pszSound, HMODULE, DWORD fdwSound) {
  using namespace plat::media;
  if (BOOL hooked = FALSE; Hooked(pszSound, fdwSound, hooked)) return hooked;
  Player& player = ThePlayer();
  std::shared_ptr<Sound> sound;
  {
    std::lock_guard<std::mutex> guard(player.lock);
    if (pszSound == nullptr) {
      StopCurrent(player);
      return TRUE;
    }
    if ((fdwSound & SND_RESOURCE) == SND_RESOURCE || (fdwSound & SND_ALIAS)) return FALSE;
    const bool async = (fdwSound & SND_ASYNC) != 0;
    const bool loop = (fdwSound & SND_LOOP) != 0;
    if (loop && !async) return FALSE;  // would never return
    if ((fdwSound & SND_NOSTOP) && player.current && player.current->Playing()) return FALSE;

    std::vector<BYTE> bytes;
    WavInfo info;
    if (fdwSound & SND_MEMORY) {
      if (!CopyMemoryImage(reinterpret_cast<const BYTE*>(pszSound), bytes) ||
          !ParseWav(bytes.data(), bytes.size(), info)) {
        return FALSE;
      }
    } else {
      std::string path;
      if (!plat::NativePath(pszSound, path) || !ReadWavFile(path, bytes, info)) return FALSE;
    }
    StopCurrent(player);  // the new sound stops the one playing
    sound = std::make_shared<Sound>(std::move(bytes), info, loop);
    if (!sound->Begin()) return FALSE;
    player.current = sound;
    if (async) return TRUE;
  }
  // Waits without the player's lock, so another thread may stop the sound.
  sound->WaitFinished();
  return TRUE;
}
