// The ALSA backend. Device 0 (and the wave mapper) is the PCM named at
// selection ("default", which reaches PulseAudio or PipeWire where they run);
// the further devices are the cards' PCMs through "plughw", which converts
// any rate and format. ALSA's own diagnostics go to the sound debug log.
//
// Streams are opened non-blocking and wait with snd_pcm_wait for a bounded
// time; under- and overruns are recovered without a word. ALSA holds at most
// 100 ms of sound, and a playback buffer is done once ALSA has taken it.
#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/GbkText.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundLog.h"

namespace plat::media {
namespace {

constexpr unsigned kBufferUs = 100000;
constexpr unsigned kPeriodUs = 20000;
// A PCM without a clock of its own (ALSA's "null") would move sound as fast as
// it is asked; no stream runs more than this far ahead of the wall clock.
constexpr long long kLeadMs = 200;

void AlsaDiagnostic(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  char where[160];
  std::snprintf(where, sizeof(where), "ALSA %s:%d (%s)%s%s: ", file ? file : "?", line, function ? function : "?",
                err ? " " : "", err ? snd_strerror(err) : "");
  SoundLog(std::string(where) + text);
}

}  // namespace

void RouteAlsaDiagnostics() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&AlsaDiagnostic); });
}

namespace {

snd_pcm_stream_t StreamOf(Direction dir) {
  return dir == Direction::kIn ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

struct Device {
  std::string pcm;
  std::string label;  // GBK
};

std::string Label(const std::string& utf8) {
  std::string gbk;
  if (plat::Utf8ToGbk(utf8, gbk)) return gbk;
  std::string ascii;
  for (char c : utf8) ascii += (c & 0x80) ? '?' : c;
  return ascii;
}

class AlsaStream : public SoundStream {
 public:
  AlsaStream(Direction dir, snd_pcm_t* pcm, const PcmFormat& format) : m_dir(dir), m_pcm(pcm), m_format(format) {}
  ~AlsaStream() override { snd_pcm_close(m_pcm); }

  long Transfer(BYTE* data, size_t bytes, DWORD waitMs) override {
    const size_t block = m_format.BlockAlign();
    snd_pcm_uframes_t frames = bytes / block;
    const snd_pcm_uframes_t allowed = Allowance();
    if (allowed == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      return 0;
    }
    if (frames > allowed) frames = allowed;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const snd_pcm_sframes_t n = m_dir == Direction::kIn ? snd_pcm_readi(m_pcm, data, frames)
                                                          : snd_pcm_writei(m_pcm, data, frames);
      if (n > 0) {
        m_taken += n;
        return static_cast<long>(n * block);
      }
      if (n == 0 || n == -EAGAIN) {
        if (attempt > 0) return 0;
        snd_pcm_wait(m_pcm, static_cast<int>(waitMs));
        continue;
      }
      if (n == -EPIPE || n == -ESTRPIPE || n == -EINTR) {
        if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0) return -1;
        if (m_dir == Direction::kIn) snd_pcm_start(m_pcm);
        continue;
      }
      return -1;
    }
    return 0;
  }

  void Restart(DWORD) override {
    ResetLead();
    if (m_dir == Direction::kIn) {
      snd_pcm_drop(m_pcm);
      snd_pcm_prepare(m_pcm);
      snd_pcm_start(m_pcm);
    }
  }

  void Stop() override {
    snd_pcm_drop(m_pcm);
    snd_pcm_prepare(m_pcm);
    ResetLead();
  }

 private:
  void ResetLead() {
    m_since = std::chrono::steady_clock::now();
    m_taken = 0;
  }
  // Frames the stream may still move: one and a half times the wall clock's
  // pace plus the lead, so a real card (whose clock drifts a little) never
  // meets the limit.
  snd_pcm_uframes_t Allowance() const {
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_since).count();
    const long long due = (ms * 3 / 2 + kLeadMs) * m_format.rate / 1000;
    return due > m_taken ? static_cast<snd_pcm_uframes_t>(due - m_taken) : 0;
  }

  const Direction m_dir;
  snd_pcm_t* const m_pcm;
  const PcmFormat m_format;
  std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
  long long m_taken = 0;
};

bool Configure(snd_pcm_t* pcm, Direction dir, const PcmFormat& format) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
  snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
  if (snd_pcm_hw_params_set_format(pcm, hw, format.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE) < 0) {
    return false;
  }
  if (snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0) return false;
  if (snd_pcm_hw_params_set_rate(pcm, hw, format.rate, 0) < 0) return false;
  unsigned bufferUs = kBufferUs;
  int sub = 0;
  snd_pcm_hw_params_set_buffer_time_max(pcm, hw, &bufferUs, &sub);
  unsigned periodUs = kPeriodUs;
  sub = 0;
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, &sub);
  bufferUs = kBufferUs;
  sub = 0;
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, &sub);
  if (snd_pcm_hw_params(pcm, hw) < 0) return false;

  snd_pcm_uframes_t buffer = 0;
  snd_pcm_uframes_t period = 0;
  snd_pcm_get_params(pcm, &buffer, &period);
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
  if (period > 0) {
    snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    if (dir == Direction::kOut) snd_pcm_sw_params_set_start_threshold(pcm, sw, period);
  }
  return snd_pcm_sw_params(pcm, sw) >= 0;
}

class AlsaBackend : public SoundBackend {
 public:
  explicit AlsaBackend(std::string name) : m_name(std::move(name)) { RouteAlsaDiagnostics(); }

  UINT Count(Direction dir) override { return static_cast<UINT>(List(dir).size()); }

  bool Name(Direction dir, UINT index, std::string& name) override {
    std::vector<Device> devices = List(dir);
    if (index >= devices.size()) return false;
    name = devices[index].label;
    return true;
  }

  MMRESULT Open(Direction dir, UINT index, const PcmFormat& format, bool queryOnly,
                std::unique_ptr<SoundStream>& stream) override {
    std::vector<Device> devices = List(dir);
    if (index == WAVE_MAPPER) index = 0;
    if (index >= devices.size()) return MMSYSERR_BADDEVICEID;
    snd_pcm_t* pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, devices[index].pcm.c_str(), StreamOf(dir), SND_PCM_NONBLOCK);
    if (opened < 0) {
      SoundLog("ALSA cannot open " + devices[index].pcm + ": " + snd_strerror(opened));
      return opened == -EBUSY ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
    }
    if (!Configure(pcm, dir, format)) {
      snd_pcm_close(pcm);
      return WAVERR_BADFORMAT;
    }
    if (queryOnly) {
      snd_pcm_close(pcm);
      return MMSYSERR_NOERROR;
    }
    stream = std::make_unique<AlsaStream>(dir, pcm, format);
    return MMSYSERR_NOERROR;
  }

 private:
  // Asked afresh every time, so cards that come and go are seen.
  std::vector<Device> List(Direction dir) {
    std::vector<Device> cards;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
      char hw[32];
      std::snprintf(hw, sizeof(hw), "hw:%d", card);
      snd_ctl_t* ctl = nullptr;
      if (snd_ctl_open(&ctl, hw, SND_CTL_NONBLOCK) < 0) continue;
      snd_ctl_card_info_t* info = nullptr;
      snd_ctl_card_info_alloca(&info);
      const std::string cardName = snd_ctl_card_info(ctl, info) == 0 ? snd_ctl_card_info_get_name(info) : hw;
      int device = -1;
      while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
        snd_pcm_info_t* pcmInfo = nullptr;
        snd_pcm_info_alloca(&pcmInfo);
        snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(pcmInfo, 0);
        snd_pcm_info_set_stream(pcmInfo, StreamOf(dir));
        if (snd_ctl_pcm_info(ctl, pcmInfo) < 0) continue;
        char pcm[48];
        std::snprintf(pcm, sizeof(pcm), "plughw:%d,%d", card, device);
        cards.push_back(Device{pcm, Label(cardName + ": " + snd_pcm_info_get_name(pcmInfo))});
      }
      snd_ctl_close(ctl);
    }
    std::vector<Device> devices;
    // The named PCM counts when there is a card to reach, or when it opens
    // without one (a sound server, or ALSA's "null").
    if (!cards.empty() || Probe(dir)) devices.push_back(Device{m_name, Label(m_name)});
    devices.insert(devices.end(), cards.begin(), cards.end());
    return devices;
  }

  bool Probe(Direction dir) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, m_name.c_str(), StreamOf(dir), SND_PCM_NONBLOCK) < 0) return false;
    snd_pcm_close(pcm);
    return true;
  }

  const std::string m_name;
};

}  // namespace

std::shared_ptr<SoundBackend> MakeAlsaBackend(const std::string& pcmName) {
  return std::make_shared<AlsaBackend>(pcmName);
}

}  // namespace plat::media
