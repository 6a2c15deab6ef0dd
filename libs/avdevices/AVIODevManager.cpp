#include "libs/avdevices/AVIODevManager.h"

#include <cstring>

#include "libs/avdevices/AVIOHost.h"
#include "platform/ui/Wnd.h"

std::atomic<int> CAVIOThread::s_live{0};

void CAVIOThread::Start(std::function<void()> step, unsigned periodMs) {
  if (m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_stop = false;
  }
  ++s_live;
  m_thread = std::thread([this, step = std::move(step), periodMs] {
    std::unique_lock<std::mutex> hold(m_mutex);
    while (!m_stop) {
      hold.unlock();
      step();
      hold.lock();
      // Bounded, so a stop is seen within one period even without a wake.
      m_wake.wait_for(hold, std::chrono::milliseconds(periodMs), [this] { return m_stop; });
    }
    --s_live;
  });
}

void CAVIOThread::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

CAVIODevManager* CAVIODevManager::instance = nullptr;
std::atomic<CAVIODevManager*> CAVIODevManager::s_live{nullptr};
std::atomic<bool> CAVIODevManager::s_failAudioCodec{false};
std::atomic<int> CAVIODevManager::s_bVideoPace{0};

CAVIODevManager& CAVIODevManager::getInstance() {
  if (!instance) instance = new CAVIODevManager;
  return *instance;
}

void CAVIODevManager::Release() {
  delete instance;
  instance = nullptr;
}

CAVIODevManager::CAVIODevManager()
    : m_hCustomToken(avio::OpenNamedLock("CustomToken")),
      m_hSoundInToken(avio::OpenNamedLock("SoundInToken")),
      m_hSoundOutToken(avio::OpenNamedLock("SoundOutToken")),
      m_hVideoInToken(avio::OpenNamedLock("VideoInToken")),
      m_hVideoOutToken(avio::OpenNamedLock("VideoOutToken")),
      m_statsTimer([this] { OnStatsTimer(); }),
      m_paceTimer([] { CapRateCounter(); }) {
  s_live = this;
  RestoreDeviceFormat();
}

CAVIODevManager::~CAVIODevManager() {
  Destroy();
  m_playMixer.Stop();
  s_live = nullptr;
  m_codec.DestroyCodecA();
  m_codec.DestroyCodecV();
  DestroyAudioPlay();
  {
    avio::LockHold hold(m_hCustomToken);
    for (auto& [id, endpoint] : m_customs) endpoint->SetAVIODevManager(nullptr);
    m_customs.clear();
  }
  avio::LockHold hold(m_hSoundOutToken);
  m_playRings.clear();
}

void CAVIODevManager::RestoreDeviceFormat() {
  m_wfx.wFormatTag = WAVE_FORMAT_PCM;
  m_wfx.nChannels = 2;
  m_wfx.nSamplesPerSec = 16000;
  // As stored: the wave devices are opened with this value, not the 64,000
  // that rate and block size would give.
  m_wfx.nAvgBytesPerSec = 32000;
  m_wfx.nBlockAlign = 4;
  m_wfx.wBitsPerSample = 16;
  m_wfx.cbSize = 0;
}

char* CAVIODevManager::GetRemoteAudio(unsigned& len) {
  len = 0;
  return nullptr;
}

char* CAVIODevManager::GetRemoteVideo(unsigned& len) {
  len = 0;
  return nullptr;
}

char* CAVIODevManager::GetLocalAudio(unsigned& len) {
  len = static_cast<unsigned>(m_codec.GetAudioFrameBytes());
  return m_localAudio;
}

char* CAVIODevManager::GetLocalVideo(unsigned& len) {
  len = static_cast<unsigned>(m_codec.GetImageBytes());
  return m_localVideo;
}

void CAVIODevManager::SetStatus(int status) {
  if (status == 0 || status == 1) m_nStatus = status;
}

void CAVIODevManager::PostError(WPARAM code, const void* failed) {
  HWND main = m_hMainWnd;
  if (main) ::PostMessage(main, WM_AVIO_ERROR, code, reinterpret_cast<LPARAM>(failed));
}

// ---- Endpoints ----

void CAVIODevManager::RegisterAVIOCustom(unsigned long id, IAVIOCustomBase* endpoint, unsigned int,
                                         int startCapture, int readSettings) {
  if (!endpoint) return;
  const auto key = static_cast<uint32_t>(id);
  size_t count;
  {
    avio::LockHold hold(m_hCustomToken);
    auto old = m_customs.find(key);
    if (old != m_customs.end()) {
      if (old->second != endpoint) old->second->SetAVIODevManager(nullptr);
      m_customs.erase(old);
    }
    m_customs[key] = endpoint;
    endpoint->SetAVIODevManager(this);
    count = m_customs.size();
  }
  {
    avio::LockHold hold(m_hSoundOutToken);
    auto& ring = m_playRings[key];
    if (!ring) ring = std::make_unique<AudioRing>();
  }
  Init(9, startCapture, readSettings);
  if (count > 1) InitMix();
}

void CAVIODevManager::unRegisterAVIOCustom(unsigned long id) {
  const auto key = static_cast<uint32_t>(id);
  size_t count;
  {
    avio::LockHold hold(m_hCustomToken);
    auto it = m_customs.find(key);
    if (it != m_customs.end()) {
      it->second->SetAVIODevManager(nullptr);
      m_customs.erase(it);
    }
    count = m_customs.size();
  }
  {
    avio::LockHold hold(m_hSoundOutToken);
    m_playRings.erase(key);
  }
  if (count < 2) DestroyMix();
  if (count == 0) Destroy();
}

int CAVIODevManager::FindRegisterAVIOCustom(unsigned long id) {
  // Under the lock: a registration on another thread may be changing the map.
  avio::LockHold hold(m_hCustomToken);
  return m_customs.count(static_cast<uint32_t>(id)) ? 1 : 0;
}

// ---- Inputs and effects ----

namespace {

template <typename Map>
unsigned long FirstFreeId(const Map& registry) {
  for (uint32_t id = 1; id <= 9; ++id) {
    if (!registry.count(id)) return id;
  }
  return 0;
}

}  // namespace

unsigned long CAVIODevManager::GetVaildAudioInputBaseID() {
  avio::LockHold hold(m_hSoundInToken);
  return FirstFreeId(m_audioInputs);
}

unsigned long CAVIODevManager::GetVaildVideoInputBaseID() {
  avio::LockHold hold(m_hVideoInToken);
  return FirstFreeId(m_videoInputs);
}

unsigned long CAVIODevManager::GetVaildVideoProcessorBaseID() {
  avio::LockHold hold(m_hVideoOutToken);
  return FirstFreeId(m_processors);
}

void CAVIODevManager::RegisterAudioInputBase(unsigned long id, IAVIOAudioInputBase* input) {
  if (m_nStatus != 1 || !input) return;
  const auto key = static_cast<uint32_t>(id);
  avio::LockHold hold(m_hSoundInToken);
  if (m_audioInputs.count(key)) return;
  m_audioInputs[key] = input;
  auto& ring = m_inputRings[key];
  if (!ring) ring = std::make_unique<AudioRing>();
}

void CAVIODevManager::unRegisterAudioInputBase(unsigned long id) {
  const auto key = static_cast<uint32_t>(id);
  avio::LockHold hold(m_hSoundInToken);
  m_audioInputs.erase(key);
  m_inputRings.erase(key);
}

int CAVIODevManager::FindRegisterAudioInputBase(unsigned long id) {
  avio::LockHold hold(m_hSoundInToken);
  return m_audioInputs.count(static_cast<uint32_t>(id)) ? 1 : 0;
}

void CAVIODevManager::RegisterVideoInputBase(unsigned long id, IAVIOVideoInputBase* input) {
  if (m_nStatus != 1 || !input) return;
  const auto key = static_cast<uint32_t>(id);
  avio::LockHold hold(m_hVideoInToken);
  if (m_videoInputs.count(key)) return;
  m_videoInputs[key] = input;
}

void CAVIODevManager::unRegisterVideoInputBase(unsigned long id) {
  avio::LockHold hold(m_hVideoInToken);
  m_videoInputs.erase(static_cast<uint32_t>(id));
}

int CAVIODevManager::FindRegisterVideoInputBase(unsigned long id) {
  avio::LockHold hold(m_hVideoInToken);
  return m_videoInputs.count(static_cast<uint32_t>(id)) ? 1 : 0;
}

void CAVIODevManager::RegisterVideoProcessorBase(unsigned long id, IAVIOVideoProcessorBase* processor) {
  if (m_nStatus != 1 || !processor) return;
  const auto key = static_cast<uint32_t>(id);
  avio::LockHold hold(m_hVideoOutToken);
  if (!m_processors.count(key)) m_processors[key] = processor;
}

void CAVIODevManager::unRegisterVideoProcessorBase(unsigned long id) {
  avio::LockHold hold(m_hVideoOutToken);
  m_processors.erase(static_cast<uint32_t>(id));
}

// ---- Settings ----

void CAVIODevManager::SetAudioCodec(const char* name, WAVEFORMATEX* format) {
  if (m_nStatus == 1) return;
  m_codec.SetAudioCodec(name, format);
}

void CAVIODevManager::SetVideoSize(int index) {
  if (m_nStatus == 1) return;
  m_codec.SetVideoSize(index);
}

void CAVIODevManager::SetAudioBitrate(int bitrate) {
  if (m_nStatus == 1) return;
  m_codec.SetAudioBitrate(bitrate);
}

void CAVIODevManager::SetVideoFrame(int fps) {
  if (m_nStatus != 1 || fps <= 0) return;
  {
    avio::LockHold hold(m_hVideoInToken);
    for (auto& [id, input] : m_videoInputs) input->SetVideoInputFrame(fps);
  }
  StartPace(static_cast<unsigned>(1000 / fps));
  m_bAutoFrameRate = 0;
}

void CAVIODevManager::SetVideoQuality(unsigned int quality) {
  m_codec.SetSecondQuality(static_cast<LONG>(quality * 100));
  if (quality < 75 && m_bAutoFrameRate && m_bBandAdjust) {
    m_codec.ConfigureVideoIFrame(0);
    m_codec.ConfigureVideoIFrameQuality(5, 5);
    SetVideoFrame(2);
  }
}

void CAVIODevManager::SetVideoIFrame(int interval) { m_codec.ConfigureVideoIFrame(interval); }

void CAVIODevManager::SetVideoIFrameQuality(int min, int max) { m_codec.ConfigureVideoIFrameQuality(min, max); }

int CAVIODevManager::Enable(int on) { return m_bEnableVideo.exchange(on); }

int CAVIODevManager::EnableBandAdjust(int on) { return m_bBandAdjust.exchange(on); }

int CAVIODevManager::EnablePreview(int on) {
  if (m_nStatus == 1) return 1;
  if (on) return InitCap();
  DestroyCap();
  return 1;
}

void CAVIODevManager::InitVideoInput() { m_bCapOpened = InitCap() != 0; }

void CAVIODevManager::DestroyVideoInput() {
  DestroyCap();
  m_bCapOpened = false;
}

void CAVIODevManager::OnDecodeAudioData(unsigned long, int bytes, char*, int) {
  m_nDataRcv += static_cast<unsigned>(bytes);
}

void CAVIODevManager::OnDecodeVideoData(unsigned long, int bytes, char*, int len) {
  if (len <= 0 || m_nStatus != 1) return;
  avio::LockHold hold(m_hVideoOutToken);
  m_nDataRcv += static_cast<unsigned>(bytes);
}

int CAVIODevManager::Lock(void* mutex, unsigned long ms) {
  if (!mutex) return 0;
  return static_cast<avio::NamedMutex*>(mutex)->try_lock_for(std::chrono::milliseconds(ms)) ? 1 : 0;
}

int CAVIODevManager::Unlock(void* mutex, unsigned long) {
  if (!mutex) return 0;
  static_cast<avio::NamedMutex*>(mutex)->unlock();
  return 1;
}

// ---- Session ----

int CAVIODevManager::Init(unsigned int, int startCapture, int readSettings) {
  if (m_nStatus == 1) {
    if (!startCapture || m_bCapOpened) return 0;
    if (InitAudioRec()) m_bRecOpened = true;
    if (m_bVideoCodecOpened && InitCap()) m_bCapOpened = true;
    return 0;
  }
  ReadParam(readSettings);
  m_nAudioInputMode = 0;
  m_nVideoInputMode = 0;
  m_bEnableVideo = 1;
  m_nStatus = 1;
  m_bVideoSend = 1;
  m_bAudioSend = 1;
  m_bAudioPlay = 1;
  m_nDataRcv = 0;
  m_nDataSend = 0;
  m_bCapOpened = m_bRecOpened = m_bPlayOpened = m_bVideoCodecOpened = m_bAudioCodecOpened = false;

  m_bVideoCodecOpened = InitVideoCodec() != 0;
  m_bAudioCodecOpened = InitAudioCodec() != 0;
  m_bPlayOpened = InitAudioPlay() != 0;
  if (startCapture) {
    if (InitAudioRec()) m_bRecOpened = true;
    if (m_bVideoCodecOpened && InitCap()) m_bCapOpened = true;
  }
  if (m_bAudioCodecOpened || m_bVideoCodecOpened) return 1;
  DestroyCap();
  m_bCapOpened = false;
  DestroyAudioRec();
  DestroyAudioPlay();
  m_statsTimer.Stop();
  m_codec.DestroyCodecA();
  m_codec.DestroyCodecV();
  m_bAudioCodecOpened = m_bVideoCodecOpened = false;
  m_nStatus = 0;
  return 1;
}

void CAVIODevManager::Destroy() {
  m_nStatus = 0;
  DestroyCap();
  m_bCapOpened = false;
  DestroyAudioRec();
  DestroyAudioPlay();
  m_statsTimer.Stop();
  m_codec.DestroyCodecA();
  m_codec.DestroyCodecV();
  m_bAudioCodecOpened = m_bVideoCodecOpened = false;
  RestoreDeviceFormat();

  // Inputs are collected under their lock and stopped after releasing it: a
  // capture thread may be waiting for that lock to hand over its frame, and
  // stopping it joins that thread.
  std::map<uint32_t, IAVIOAudioInputBase*> audioInputs;
  {
    avio::LockHold hold(m_hSoundInToken);
    audioInputs.swap(m_audioInputs);
    m_inputRings.clear();
  }
  for (auto& [id, input] : audioInputs) input->DestroyAudioInput();

  StopVideoInputs();

  avio::LockHold hold(m_hVideoOutToken);
  m_processors.clear();
}

void CAVIODevManager::StopVideoInputs() {
  std::map<uint32_t, IAVIOVideoInputBase*> videoInputs;
  {
    avio::LockHold hold(m_hVideoInToken);
    videoInputs.swap(m_videoInputs);
  }
  for (auto& [id, input] : videoInputs) input->DestroyVideoInput();
}

void CAVIODevManager::RestoreDefaultVideoInput() {
  m_nVideoInputMode = 0;
  StopVideoInputs();
  // The video mixer comes with the video path; nothing else runs here.
  m_bCapOpened = InitCap() != 0;
}

int CAVIODevManager::ReadParam(int readSettings) {
  if (!readSettings) {
    m_nWaveOutDevice = -1;
    return 1;
  }
  if (IAVIOHost* host = GetAVIOHost()) {
    host->GetConfigInt("WAVEDEVOUT", &m_nWaveOutDevice);
    host->GetConfigInt("VIDEOTYPE", &m_nVideoType);
    host->GetConfigInt("VIDEOQUALITYMODE", &m_nVideoQualityMode);
    host->GetConfigInt("VIDEOFRAMERATE", &m_nVideoFrameRate);
    host->GetConfigInt("VIDEOQUALITY", &m_nVideoQuality);
  }
  if (m_nWaveOutDevice < 0 || static_cast<UINT>(m_nWaveOutDevice) >= waveOutGetNumDevs()) m_nWaveOutDevice = -1;
  return 1;
}

int CAVIODevManager::InitVideoCodec() {
  m_nVideoFrameNo = 0;
  m_nFrameCount = 0;
  m_nLastFrameCount = 0;
  m_nFps = 0;
  m_codec.InitCodecV();
  m_codec.ConfigureVideoQuality(m_nVideoQualityMode ? m_nVideoQuality : 85);
  return 1;
}

int CAVIODevManager::InitAudioCodec() {
  if (!s_failAudioCodec && m_codec.InitCodecA(9)) {
    m_statsTimer.Start(1000);
    return 1;
  }
  PostError(AVIO_ERROR_AUDIO_CODEC, this);
  m_statsTimer.Stop();
  m_codec.DestroyCodecA();
  return 0;
}

int CAVIODevManager::InitAudioPlay() {
  DestroyAudioPlay();
  const UINT device = m_nWaveOutDevice < 0 ? WAVE_MAPPER : static_cast<UINT>(m_nWaveOutDevice);
  HWAVEOUT out = nullptr;
  if (waveOutOpen(&out, device, &m_wfx, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    PostError(AVIO_ERROR_PLAYBACK, this);
    return 0;
  }
  m_hWaveOut = out;
  m_nPlayDevice = m_nWaveOutDevice;
  return 1;
}

void CAVIODevManager::DestroyAudioPlay() {
  if (m_hWaveOut) {
    waveOutReset(m_hWaveOut);
    waveOutClose(m_hWaveOut);
    m_hWaveOut = nullptr;
  }
  m_bPlayOpened = false;
}

int CAVIODevManager::InitAudioRec() {
  // No microphone input is built into this library yet: it fails as a
  // missing device does.
  PostError(AVIO_ERROR_MICROPHONE, this);
  return 0;
}

void CAVIODevManager::DestroyAudioRec() { m_bRecOpened = false; }

int CAVIODevManager::InitCap() {
  DestroyCap();
  // The pace comes first: it holds whether or not a camera opens.
  if (m_nVideoQualityMode) {
    StartPace(static_cast<unsigned>(1000 / (m_nVideoFrameRate > 0 ? m_nVideoFrameRate : 1)));
    m_bAutoFrameRate = 0;
  } else {
    StartPace(125);
    m_bAutoFrameRate = 1;
  }
  // No camera input is built into this library yet: it fails as a missing
  // camera does.
  PostError(AVIO_ERROR_CAMERA, this);
  return 0;
}

int CAVIODevManager::DestroyCap() {
  m_paceTimer.Stop();
  return 1;
}

void CAVIODevManager::StartPace(unsigned ms) { m_paceTimer.Start(ms); }

void CAVIODevManager::InitMix() {
  // The mixing step comes with the audio path; the thread's life is here.
  m_playMixer.Start([] {}, 10);
}

void CAVIODevManager::DestroyMix() { m_playMixer.Stop(); }

void CAVIODevManager::CustomDropRateCounter() {
  avio::LockHold hold(m_hCustomToken);
  for (auto& [id, endpoint] : m_customs) endpoint->DropRateCounter();
}

void CAVIODevManager::OnStatsTimer() {
  CAVIODevManager* live = s_live;
  if (!live) return;
  live->CustomDropRateCounter();
  const unsigned frames = live->m_nFrameCount;
  live->m_nFps = frames - live->m_nLastFrameCount;
  live->m_nLastFrameCount = frames;
}

void CAVIODevManager::CapRateCounter() { s_bVideoPace = 1; }
