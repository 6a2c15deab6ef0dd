/*
 * Runs the audio and video session that registered endpoints share: the first endpoint opens the
 * codecs, playback and, on request, capture, and removing the last one closes them. Outgoing sound
 * goes from an input to InputAudioData, through the input mixer when several are mixed, then is
 * encoded once and handed to the endpoints. Incoming sound goes from OnDecodeAudioData to the
 * playback thread, directly for one endpoint, through per-endpoint rings and a mixer thread for
 * more. The registries are guarded by named locks, and a thread must be joined only after the lock
 * it may be waiting for is released.
 */
#include "libs/avdevices/AVIODevManager.h"

#include <algorithm>
#include <cstring>

#include "libs/avdevices/AVIOAudioRec.h"
#include "libs/avdevices/AVIOHost.h"
#include "platform/ui/Wnd.h"

std::atomic<int> CAVIOThread::s_live{0};

void CAVIOThread::Start(std::function<bool()> step, unsigned periodMs, avio::ThreadPriority priority) {
  if (m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_stop = false;
  }
  // Counted before the thread exists, so LiveThreads includes it as soon as Start returns; the
  // thread takes itself off the count when its loop ends.
  ++s_live;
  m_thread = std::thread([this, step = std::move(step), periodMs, priority] {
    avio::SetThreadPriority(priority);
    std::unique_lock<std::mutex> hold(m_mutex);
    while (!m_stop) {
      // The step runs without the mutex, so Stop can set the flag during a long step. The flag is
      // read again under the mutex before the next one.
      hold.unlock();
      const bool worked = step();
      hold.lock();
      if (worked) continue;
      // Bounded, so a stop is seen within one period even without a wake.
      m_wake.wait_for(hold, std::chrono::milliseconds(periodMs), [this] { return m_stop; });
    }
    --s_live;
  });
}

// Waits for the step in progress to finish. The caller must not hold a lock that the step takes:
// the mixer steps take the sound locks, so joining them under one of those would hang.
void CAVIOThread::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  // A step that stops its own thread cannot join itself. The thread is detached instead and leaves
  // its loop when that step returns, since m_stop is already set.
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
std::atomic<unsigned char> CAVIODevManager::s_nAudioSeq{0};

// Creates the manager on first use. Creation is not synchronised, so the first call and Release
// must not overlap with other callers.
CAVIODevManager& CAVIODevManager::getInstance() {
  if (!instance) instance = new CAVIODevManager;
  return *instance;
}

// `instance` is cleared only after the delete, so a getInstance call made during teardown still
// gets this object and does not create a second one. Releasing twice is harmless, as deleting null
// does nothing.
void CAVIODevManager::Release() {
  delete instance;
  instance = nullptr;
}

// Only the locks, the two timer callbacks and the default wave format are set up here. The devices
// wait for Init, which the first endpoint registration calls.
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
  m_inputMixer.Stop();
  s_live = nullptr;
  m_codec.DestroyCodecA();
  m_codec.DestroyCodecV();
  // Destroy has already closed playback. This second pass lets FreePlaying release headers that
  // the device was still holding the first time.
  DestroyAudioPlay();
  {
    avio::LockHold hold(m_hCustomToken);
    // Endpoints are not owned: they outlive this object and are told to forget it, so that none
    // calls a deleted manager.
    for (auto& [id, endpoint] : m_customs) endpoint->SetAVIODevManager(nullptr);
    m_customs.clear();
    m_nCustomCount = 0;
  }
  avio::LockHold hold(m_hSoundOutToken);
  m_playRings.clear();
}

// Sets the default format: 2 channels of 16 bits give a block of 4 bytes. Destroy calls this too,
// so a format chosen by a setter lasts only until the session is closed.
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

// Hands out the manager's own buffer, not a copy, so the next local frame overwrites it. The
// length is the codec's frame size, not the byte count of the last frame stored.
char* CAVIODevManager::GetLocalAudio(unsigned& len) {
  len = static_cast<unsigned>(m_codec.GetAudioFrameBytes());
  return m_localAudio;
}

char* CAVIODevManager::GetLocalVideo(unsigned& len) {
  len = static_cast<unsigned>(m_codec.GetImageBytes());
  return m_localVideo;
}

// Changes the flag alone and opens or closes nothing. With status 1 set here, a later Init takes
// its short path for a running session.
void CAVIODevManager::SetStatus(int status) {
  if (status == 0 || status == 1) m_nStatus = status;
}

void CAVIODevManager::PostError(WPARAM code, const void* failed) {
  // Read once, so the window that is tested is the window posted to even if another thread changes
  // it in between.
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
    // An id already in use is taken over. The old endpoint loses its pointer to the manager,
    // unless it is the same object, which is given that pointer again just below.
    auto old = m_customs.find(key);
    if (old != m_customs.end()) {
      if (old->second != endpoint) old->second->SetAVIODevManager(nullptr);
      m_customs.erase(old);
    }
    m_customs[key] = endpoint;
    endpoint->SetAVIODevManager(this);
    count = m_customs.size();
    m_nCustomCount = count;
  }
  {
    avio::LockHold hold(m_hSoundOutToken);
    auto& ring = m_playRings[key];
    // A ring that already exists is kept, so registering an id again does not throw away sound
    // still waiting in it.
    if (!ring) ring = std::make_unique<AudioRing>();
  }
  // Called for each registration: with no session running it opens one, otherwise it can only add
  // capture. From the second endpoint on, decoded sound goes into the rings, so the mixer that
  // empties them must run.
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
    m_nCustomCount = count;
  }
  {
    avio::LockHold hold(m_hSoundOutToken);
    m_playRings.erase(key);
  }
  // Both calls come after the locks are released, because stopping the mixer joins a thread that
  // takes the sound-out lock. With one endpoint left, OnDecodeAudioData feeds playback directly
  // and needs no mixer.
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

// Finds the lowest unused id from 1 to 9: with 1, 2 and 4 taken it gives 3, with all nine taken 0.
// The id is not reserved, so two callers can get the same one until either registers. The caller
// holds the registry's lock.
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
  if (FindRegisterAudioInputBase(id)) return;
  CAVIOAudioRec* pause = nullptr;
  size_t count;
  // Read once, so that filing the input and starting the mixer below follow the same mode.
  const bool mix = m_nAudioInputMode != 0;
  {
    avio::LockHold hold(m_hSoundInToken);
    // Asked again because the check above has released the lock since, and another thread may have
    // registered the id meanwhile.
    if (m_audioInputs.count(key)) return;
    if (mix) {
      m_audioInputs[key] = input;
    } else if (m_audioInputs.size() < 2) {
      // Replace mode holds two entries at most, for instance the microphone and the input that
      // stands in for it. A further input is not entered.
      m_audioInputs[key] = input;
      // The new input replaces the microphone; the microphone's own
      // registration replaces nothing.
      if (m_pAudioRec && input != m_pAudioRec.get()) pause = m_pAudioRec.get();
    }
    auto& ring = m_inputRings[key];
    if (!ring) ring = std::make_unique<AudioRing>();
    count = m_audioInputs.size();
  }
  // Stopped outside the lock: its capture thread may be waiting for it.
  if (pause) pause->DestroyAudioInput();
  if (mix && count > 1) InitInputMix();
}

void CAVIODevManager::unRegisterAudioInputBase(unsigned long id) {
  const auto key = static_cast<uint32_t>(id);
  bool was = false;
  size_t count;
  {
    avio::LockHold hold(m_hSoundInToken);
    was = m_audioInputs.erase(key) != 0;
    m_inputRings.erase(key);
    count = m_audioInputs.size();
  }
  if (m_nAudioInputMode == 0) {
    // Only the end of an input that really replaced the microphone brings
    // the microphone back; a refused one never stopped it.
    if (was && m_pAudioRec && key != static_cast<uint32_t>(m_pAudioRec->GetAudioInputID())) {
      m_pAudioRec->InitAudioInput();
    }
  } else if (count < 2) {
    DestroyInputMix();
  }
}

void CAVIODevManager::unRegisterAudioInputBase(unsigned long id, IAVIOAudioInputBase* input) {
  {
    avio::LockHold hold(m_hSoundInToken);
    auto it = m_audioInputs.find(static_cast<uint32_t>(id));
    // The id alone is not enough: an input whose registration was refused may carry an id that
    // belongs to another, and must not remove that one.
    if (it == m_audioInputs.end() || it->second != input) return;
  }
  unRegisterAudioInputBase(id);
}

int CAVIODevManager::FindRegisterAudioInputBase(unsigned long id) {
  avio::LockHold hold(m_hSoundInToken);
  return m_audioInputs.count(static_cast<uint32_t>(id)) ? 1 : 0;
}

int CAVIODevManager::FindRegisterVideoInputBase(unsigned long id) {
  avio::LockHold hold(m_hVideoInToken);
  return m_videoInputs.count(static_cast<uint32_t>(id)) ? 1 : 0;
}

void CAVIODevManager::RegisterVideoProcessorBase(unsigned long id, IAVIOVideoProcessorBase* processor) {
  if (m_nStatus != 1 || !processor) return;
  const auto key = static_cast<uint32_t>(id);
  avio::LockHold hold(m_hVideoOutToken);
  // The first holder of an id keeps it; a second registration under the same id is ignored until
  // the first is removed.
  if (!m_processors.count(key)) m_processors[key] = processor;
}

void CAVIODevManager::unRegisterVideoProcessorBase(unsigned long id) {
  avio::LockHold hold(m_hVideoOutToken);
  m_processors.erase(static_cast<uint32_t>(id));
}

void CAVIODevManager::unRegisterVideoProcessorBase(unsigned long id, IAVIOVideoProcessorBase* processor) {
  avio::LockHold hold(m_hVideoOutToken);
  auto it = m_processors.find(static_cast<uint32_t>(id));
  if (it != m_processors.end() && it->second == processor) m_processors.erase(it);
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
  // The test for fps above 0 also protects the division below.
  if (m_nStatus != 1 || fps <= 0) return;
  {
    avio::LockHold hold(m_hVideoInToken);
    for (auto& [id, input] : m_videoInputs) input->SetVideoInputFrame(fps);
  }
  // Whole milliseconds between paced frames: 15 frames a second give 1000 / 15 = 66 ms, 2 give 500
  // ms. Clearing m_bAutoFrameRate afterwards keeps SetVideoQuality from lowering a rate that was
  // set explicitly.
  StartPace(static_cast<unsigned>(1000 / fps));
  m_bAutoFrameRate = 0;
}

void CAVIODevManager::SetVideoQuality(unsigned int quality) {
  // The codec takes the value in hundredths: 60 is passed on as 6000.
  m_codec.SetSecondQuality(static_cast<LONG>(quality * 100));
  // Below 75 the picture rate falls to 2 a second, provided both automatic flags are on.
  // SetVideoFrame then clears m_bAutoFrameRate, so this happens once; without a session it returns
  // early and the flag stays set.
  if (quality < 75 && m_bAutoFrameRate && m_bBandAdjust) {
    m_codec.ConfigureVideoIFrame(0);
    m_codec.ConfigureVideoIFrameQuality(5, 5);
    SetVideoFrame(2);
  }
}

void CAVIODevManager::SetVideoIFrame(int interval) { m_codec.ConfigureVideoIFrame(interval); }

void CAVIODevManager::SetVideoIFrameQuality(int min, int max) { m_codec.ConfigureVideoIFrameQuality(min, max); }

// Returns the value from before the call, as EnableBandAdjust does, so a caller can put it back
// later.
int CAVIODevManager::Enable(int on) { return m_bEnableVideo.exchange(on); }

int CAVIODevManager::EnableBandAdjust(int on) { return m_bBandAdjust.exchange(on); }

int CAVIODevManager::EnablePreview(int on) {
  // A running session has its own say over the camera, so preview requests then change nothing and
  // report success.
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

void CAVIODevManager::OnDecodeAudioData(unsigned long endpointId, int bytes, char* pcm, int len) {
  if (m_bPlayOpened && len > 0 && pcm && m_bAudioPlay) {
    // With several endpoints the sound goes into that endpoint's ring for the mixer, and is
    // dropped if the endpoint has no ring. A single endpoint skips the mixer and may have at most
    // 6 frames pending, against 12 for mixed sound.
    if (m_nCustomCount > 1) {
      avio::LockHold hold(m_hSoundOutToken);
      auto it = m_playRings.find(static_cast<uint32_t>(endpointId));
      if (it != m_playRings.end()) it->second->Write(pcm, len);
    } else {
      QueuePlayback(pcm, len, 6);
    }
  }
  m_nDataRcv += static_cast<unsigned>(bytes);
}

void CAVIODevManager::QueuePlayback(const char* pcm, int len, int limit) {
  // A full queue drops the frame without contending for the gate.
  if (m_nPending >= limit) return;
  // Held until the frame is in the thread's queue: playback that is ending
  // either finds it there and frees it, or this call sees the gate closed and
  // copies nothing.
  std::lock_guard<std::mutex> gate(m_playGateLock);
  if (!m_bPlayGateOpen || m_nPending >= limit) return;
  // Counted before posting, since the playback thread may finish the frame and count it down
  // before PostMessage returns. A failed post undoes both the count and the copy; after a
  // successful one the copy belongs to the playback side.
  ++m_nPending;
  // The message carries its own copy: the caller's buffer holds the next
  // frame (or is gone) before the playback thread gets to it.
  char* copy = new char[static_cast<size_t>(len)];
  std::memcpy(copy, pcm, static_cast<size_t>(len));
  if (!m_playThread.PostMessage(WM_AVIO_AUDIO, static_cast<WPARAM>(len), reinterpret_cast<LPARAM>(copy))) {
    delete[] copy;
    --m_nPending;
  }
}

void CAVIODevManager::InputAudioData(unsigned long inputId, char* pcm, int len) {
  if (m_nStatus != 1 || len <= 0 || !pcm) return;
  // More than one frame buffer holds is no frame: dropped whole.
  if (len > static_cast<int>(sizeof(m_localAudio))) return;
  // With two or more inputs in mix mode the frame only goes into its ring, and
  // AVIOInputMixWaveThread encodes the sum. A lone input has no mixer running, so its frame falls
  // through and is encoded on this thread.
  if (m_nAudioInputMode != 0) {
    avio::LockHold hold(m_hSoundInToken);
    if (m_audioInputs.size() > 1) {
      auto it = m_inputRings.find(static_cast<uint32_t>(inputId));
      if (it != m_inputRings.end()) it->second->Write(pcm, len);
      return;
    }
  }
  std::memcpy(m_localAudio, pcm, static_cast<size_t>(len));
  OnEncodeAudioData(m_localAudio, len);
}

void CAVIODevManager::OnEncodeAudioData(char* pcm, int len) {
  if (m_nStatus != 1) return;
  // One number serves all endpoints for this frame. It moves on even when sending is off or
  // encoding failed, and wraps from 255 to 0.
  const unsigned char seq = s_nAudioSeq.load();
  if (m_bAudioSend) {
    int encoded = 0;
    const bool ok = m_codec.EncodeAudioData(pcm, len, m_audioEncoded, &encoded) == 1;
    if (ok && m_nCustomCount > 0) {
      // Held for the whole round of sends: unregistering waits for it, so an endpoint is not
      // called after unRegisterAVIOCustom has returned.
      avio::LockHold hold(m_hCustomToken);
      for (auto& [id, endpoint] : m_customs) {
        // Each endpoint reports its own bytes, none of the one before.
        unsigned int sent = 0;
        endpoint->SendAudioData(sent, seq, m_audioEncoded, static_cast<unsigned>(encoded));
        m_nDataSend += sent;
      }
    }
    if (HWND wnd = m_hLocalAudioWnd) {
      int peak = 0;
      // Two bytes make a sample, so 640 bytes give 320. The cap keeps the loop inside
      // m_localAudio, which is what it reads, whatever `len` says.
      const int samples = std::min(len, static_cast<int>(sizeof(m_localAudio))) / 2;
      for (int i = 0; i < samples; ++i) {
        int16_t v;
        std::memcpy(&v, m_localAudio + 2 * i, sizeof(v));
        peak = std::max<int>(peak, v);
      }
      ::PostMessage(wnd, WM_AVIO_AUDIO, static_cast<WPARAM>(peak), reinterpret_cast<LPARAM>(this));
    }
  } else {
    // With sending off, endpoints still get a call with length 0 and the current sequence number.
    avio::LockHold hold(m_hCustomToken);
    for (auto& [id, endpoint] : m_customs) {
      unsigned int sent = 0;
      endpoint->SendAudioData(sent, seq, m_audioEncoded, 0);
      m_nDataSend += sent;
    }
  }
  s_nAudioSeq = static_cast<unsigned char>(seq + 1);
}

void CAVIODevManager::OnDecodeVideoData(unsigned long, int bytes, char*, int len) {
  if (len <= 0 || m_nStatus != 1) return;
  avio::LockHold hold(m_hVideoOutToken);
  m_nDataRcv += static_cast<unsigned>(bytes);
}

// Gives 0 for a null handle or when the time runs out, and then Unlock must not follow. The handle
// is cast unchecked, so it has to be one of the manager's lock tokens.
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
  // A running session can only gain capture: when it is asked for and the camera is not open, the
  // microphone is started anew and the camera tried. Settings, counters and codecs stay as they
  // are.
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
  // Set before anything is opened, because inputs that register while starting are refused unless
  // the status is 1.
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
  // One open codec is enough to keep the session; otherwise what was opened above is closed again.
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
  // Cleared first, so frames arriving during the teardown are turned away by InputAudioData and
  // OnEncodeAudioData.
  m_nStatus = 0;
  DestroyCap();
  m_bCapOpened = false;
  DestroyAudioRec();
  DestroyInputMix();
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
  // The registry is already empty, so an input that unregisters while stopping finds no entry and
  // brings no microphone back.
  for (auto& [id, input] : audioInputs) input->DestroyAudioInput();

  StopVideoInputs();

  avio::LockHold hold(m_hVideoOutToken);
  m_processors.clear();
}

int CAVIODevManager::ReadParam(int readSettings) {
  // Without stored settings only the output device is reset; the video values keep what they held.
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
  // Valid devices run from 0 to the count less one: with two devices a stored 2 becomes -1, which
  // InitAudioPlay turns into WAVE_MAPPER, the system default.
  if (m_nWaveOutDevice < 0 || static_cast<UINT>(m_nWaveOutDevice) >= waveOutGetNumDevs()) m_nWaveOutDevice = -1;
  return 1;
}

int CAVIODevManager::InitVideoCodec() {
  m_nVideoFrameNo = 0;
  m_nFrameCount = 0;
  // Zeroed together with m_nFrameCount: an old, larger value would make the next difference in
  // OnStatsTimer wrap to a huge rate.
  m_nLastFrameCount = 0;
  m_nFps = 0;
  m_codec.InitCodecV();
  m_codec.ConfigureVideoQuality(m_nVideoQualityMode ? m_nVideoQuality : 85);
  return 1;
}

int CAVIODevManager::InitAudioCodec() {
  if (!s_failAudioCodec && m_codec.InitCodecA(9)) {
    // The period of one second is what makes the frame difference in OnStatsTimer a rate per
    // second.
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
  m_nPending = 0;
  const UINT device = m_nWaveOutDevice < 0 ? WAVE_MAPPER : static_cast<UINT>(m_nWaveOutDevice);
  HWAVEOUT out = nullptr;
  // The thread starts first because the device is opened with its id and reports finished buffers
  // to it as messages. The query asks whether the format is supported without opening anything. A
  // failure at any of the three steps is undone by DestroyAudioPlay.
  if (!m_playThread.Start([this] { AudioOutThreadProc(); }) ||
      waveOutOpen(nullptr, device, &m_wfx, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR ||
      waveOutOpen(&out, device, &m_wfx, m_playThread.Id(), 0, CALLBACK_THREAD) != MMSYSERR_NOERROR) {
    PostError(AVIO_ERROR_PLAYBACK, this);
    DestroyAudioPlay();
    return 0;
  }
  m_hWaveOut = out;
  m_nPlayDevice = m_nWaveOutDevice;
  {
    std::lock_guard<std::mutex> gate(m_playGateLock);
    // Opened last, once the device handle is stored, so that no frame reaches the thread before
    // there is a device to play it.
    m_bPlayGateOpen = true;
  }
  return 1;
}

void CAVIODevManager::DestroyAudioPlay() {
  // In this order: no new frame from here on; the thread ends, freeing what
  // was still posted to it, so nothing can be written to the device any
  // more; the device hands back every buffer it holds and closes; only then
  // are those buffers freed. A device reset while the thread still ran could
  // take one more buffer after the reset, refuse to close and go on playing
  // it after it was freed.
  ClosePlayGate();
  m_playThread.PostQuit();
  m_playThread.Join();
  if (HWAVEOUT out = m_hWaveOut.exchange(nullptr)) {
    // A device that did not answer the reset in time still holds buffers and
    // refuses the close; it is asked once more before it is given up.
    MMRESULT closed = MMSYSERR_ERROR;
    for (int attempt = 0; attempt < 2 && closed != MMSYSERR_NOERROR; ++attempt) {
      waveOutReset(out);
      closed = waveOutClose(out);
    }
  }
  FreePlaying();
  m_bPlayOpened = false;
}

void CAVIODevManager::ClosePlayGate() {
  std::lock_guard<std::mutex> gate(m_playGateLock);
  m_bPlayGateOpen = false;
}

void CAVIODevManager::FreePlaying() {
  std::lock_guard<std::mutex> hold(m_playingLock);
  for (auto it = m_playing.begin(); it != m_playing.end();) {
    WAVEHDR* hdr = *it;
    // dwUser marks a frame no longer counted as pending.
    if (hdr->dwUser == 0) {
      hdr->dwUser = 1;
      --m_nPending;
    }
    // The device marks a buffer it has let go of by clearing this flag; one
    // it never let go of (a device that would not close) is not freed under
    // it, but kept until it is.
    if (std::atomic_ref<DWORD>(hdr->dwFlags).load(std::memory_order_acquire) & WHDR_INQUEUE) {
      ++it;
      continue;
    }
    delete[] hdr->lpData;
    delete hdr;
    it = m_playing.erase(it);
  }
}

// Plays posted frames and frees them when the device reports them done. A frame keeps its place in
// m_nPending from QueuePlayback until its buffer is freed here, which is what holds the queue to
// its limit.
void CAVIODevManager::AudioOutThreadProc() {
  avio::SetThreadPriority(avio::ThreadPriority::kTimeCritical);
  plat::ThreadMessage msg;
  auto drop = [this](char* copy) {
    delete[] copy;
    --m_nPending;
  };
  for (;;) {
    const int got = plat::GetMessage(msg, INFINITE);
    if (got == plat::kGetMessageQuit) break;
    if (got != plat::kGetMessageOk) continue;
    if (msg.message == WM_AVIO_AUDIO) {
      char* copy = reinterpret_cast<char*>(msg.lParam);
      HWAVEOUT out = m_hWaveOut;
      if (!copy) continue;
      if (!out) {
        drop(copy);
        continue;
      }
      auto* hdr = new WAVEHDR;
      hdr->lpData = copy;
      hdr->dwBufferLength = static_cast<DWORD>(msg.wParam);
      {
        // Entered before the device gets the header: the done message below frees only headers
        // found in this set, and FreePlaying finds the remaining ones through it.
        std::lock_guard<std::mutex> hold(m_playingLock);
        m_playing.insert(hdr);
      }
      if (waveOutPrepareHeader(out, hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
          waveOutWrite(out, hdr, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(out, hdr, sizeof(WAVEHDR));
        {
          std::lock_guard<std::mutex> hold(m_playingLock);
          m_playing.erase(hdr);
        }
        delete hdr;
        drop(copy);
      }
    } else if (msg.message == MM_WOM_DONE) {
      auto* hdr = reinterpret_cast<WAVEHDR*>(msg.lParam);
      {
        std::lock_guard<std::mutex> hold(m_playingLock);
        // Whoever takes the header out of the set frees it. A message for one that is no longer
        // there is ignored, so no buffer is freed twice.
        if (!m_playing.erase(hdr)) continue;
      }
      if (HWAVEOUT out = m_hWaveOut) waveOutUnprepareHeader(out, hdr, sizeof(WAVEHDR));
      delete[] hdr->lpData;
      delete hdr;
      --m_nPending;
    }
  }
  // Frames posted but not taken any more. The gate is closed first, so that
  // none arrives after the queue was seen empty and is lost with it.
  ClosePlayGate();
  while (plat::PeekMessage(msg, true)) {
    if (msg.message == WM_AVIO_AUDIO) drop(reinterpret_cast<char*>(msg.lParam));
  }
}

int CAVIODevManager::InitAudioRec() {
  DestroyAudioRec();
  // The old microphone is gone before the new one registers, so its
  // registration stops nothing.
  m_pAudioRec = std::make_unique<CAVIOAudioRec>(this, static_cast<HWND>(m_hMainWnd), &m_wfx);
  return m_pAudioRec->InitAudioInput();
}

void CAVIODevManager::DestroyAudioRec() {
  // Moved out first, leaving m_pAudioRec null, so an unregistration during the stop finds no
  // microphone to restart.
  std::unique_ptr<CAVIOAudioRec> rec = std::move(m_pAudioRec);
  if (rec) rec->DestroyAudioInput();
  rec.reset();
  m_bRecOpened = false;
}

void CAVIODevManager::StartPace(unsigned ms) { m_paceTimer.Start(ms); }

void CAVIODevManager::InitMix() {
  // Start does nothing while the thread runs, so a third endpoint leaves the mixer as it is. An
  // idle mixer looks again after 5 ms.
  m_playMixer.Start([this] { return AVIOMixWaveThread(); }, 5, avio::ThreadPriority::kTimeCritical);
}

void CAVIODevManager::DestroyMix() { m_playMixer.Stop(); }

void CAVIODevManager::InitInputMix() {
  m_inputMixer.Start([this] { return AVIOInputMixWaveThread(); }, 5);
}

void CAVIODevManager::DestroyInputMix() { m_inputMixer.Stop(); }

// Adds up one frame from each ring that can give a whole one; the others are left out of this
// pass. The mixer threads hold the rings' lock around the call.
int CAVIODevManager::SumRings(std::map<uint32_t, std::unique_ptr<AudioRing>>& rings, std::vector<int32_t>& sum,
                              int frame) {
  std::fill(sum.begin(), sum.end(), 0);
  bool ready = false;
  for (auto& [id, ring] : rings) {
    // Mixing waits until some ring reports more than one frame, which gives slower sources time to
    // deliver. Rings reporting 1 and 1 yield nothing yet; with 2 and 1 both are read.
    if (ring->Frames() > 1) ready = true;
  }
  // A sum of 8000 samples covers 16000 bytes, which is also the size of `scratch`, so this test
  // bounds both.
  if (!ready || frame <= 0 || frame > static_cast<int>(sum.size()) * 2) return 0;
  int contributors = 0;
  char scratch[16000];
  for (auto& [id, ring] : rings) {
    if (ring->Read(scratch, frame) != frame) continue;
    ++contributors;
    for (int i = 0; i < frame / 2; ++i) {
      int16_t v;
      std::memcpy(&v, scratch + 2 * i, sizeof(v));
      sum[static_cast<size_t>(i)] += v;
    }
  }
  return contributors;
}

namespace {

// Limits the sums to what 16 bits can hold: two samples of 20000 add up to 40000 and become 32767,
// where a plain cast would wrap to -25536.
void Clamp(const std::vector<int32_t>& sum, char* out, int frame, int32_t low, int32_t high) {
  for (int i = 0; i < frame / 2; ++i) {
    const auto v = static_cast<int16_t>(std::clamp(sum[static_cast<size_t>(i)], low, high));
    std::memcpy(out + 2 * i, &v, sizeof(v));
  }
}

}  // namespace

bool CAVIODevManager::AVIOMixWaveThread() {
  const int frame = m_codec.GetAudioFrameBytes();
  int contributors;
  {
    avio::LockHold hold(m_hSoundOutToken);
    contributors = SumRings(m_playRings, m_mixSum, frame);
  }
  // False makes the thread wait; true sends it straight into another pass, so a backlog is worked
  // off without pauses. The lock is already released, so receive threads can write while this
  // frame is clamped and queued.
  if (contributors == 0) return false;
  Clamp(m_mixSum, m_mixFrame.data(), frame, -32768, 32767);
  QueuePlayback(m_mixFrame.data(), frame, 12);
  return true;
}

// One mixing pass on the caller's thread. Unlike the mixer thread it does not wait for a second
// frame in some ring, and it clamps to 32000 either way, so a sum of 40000 becomes 32000.
void CAVIODevManager::AVIOMixWaveData() {
  const int frame = m_codec.GetAudioFrameBytes();
  if (frame <= 0 || frame > static_cast<int>(m_mixFrame.size())) return;
  std::fill(m_mixSum.begin(), m_mixSum.end(), 0);
  int contributors = 0;
  char scratch[16000];
  for (auto& [id, ring] : m_playRings) {
    if (ring->Read(scratch, frame) != frame) continue;
    ++contributors;
    for (int i = 0; i < frame / 2; ++i) {
      int16_t v;
      std::memcpy(&v, scratch + 2 * i, sizeof(v));
      m_mixSum[static_cast<size_t>(i)] += v;
    }
  }
  if (contributors == 0) return;
  Clamp(m_mixSum, m_mixFrame.data(), frame, -32000, 32000);
  QueuePlayback(m_mixFrame.data(), frame, 12);
}

bool CAVIODevManager::AVIOInputMixWaveThread() {
  const int frame = m_codec.GetAudioFrameBytes();
  int contributors;
  {
    avio::LockHold hold(m_hSoundInToken);
    contributors = SumRings(m_inputRings, m_inputSum, frame);
  }
  if (contributors == 0) return false;
  Clamp(m_inputSum, m_inputFrame.data(), frame, -32768, 32767);
  // Copied to the local buffer because OnEncodeAudioData takes the level from there and
  // GetLocalAudio hands it out.
  std::memcpy(m_localAudio, m_inputFrame.data(), static_cast<size_t>(frame));
  OnEncodeAudioData(m_localAudio, frame);
  return true;
}

void CAVIODevManager::SetAudioInputMode(int mode) {
  // Must come first: it resets the mode to 0, which would overwrite a mode stored before it.
  RestoreDefaultAudioInput();
  m_nAudioInputMode = mode;
}

void CAVIODevManager::RestoreDefaultAudioInput() {
  std::map<uint32_t, IAVIOAudioInputBase*> inputs;
  {
    avio::LockHold hold(m_hSoundInToken);
    m_nAudioInputMode = 0;
    inputs.swap(m_audioInputs);
    m_inputRings.clear();
  }
  // Stopped after the lock: a capture thread may be waiting for it.
  for (auto& [id, input] : inputs) input->DestroyAudioInput();
  // The microphone is replaced by a new one; a session that never opened
  // one (receivers only) gets none.
  if (m_nStatus == 1 && m_pAudioRec) m_bRecOpened = InitAudioRec() != 0;
}

void CAVIODevManager::SetAudioStereo() {
  m_wfx.wFormatTag = WAVE_FORMAT_PCM;
  m_wfx.nChannels = 2;
  m_wfx.nSamplesPerSec = 44100;
  m_wfx.nAvgBytesPerSec = 88200;
  m_wfx.nBlockAlign = 4;
  m_wfx.wBitsPerSample = 16;
  m_wfx.cbSize = 0;
}

// Puts back the default 16 kHz format, which has two channels.
void CAVIODevManager::SetAudioMono() { RestoreDeviceFormat(); }

void CAVIODevManager::SetAudioFormat(WAVEFORMATEX format) { m_wfx = format; }

void CAVIODevManager::CustomDropRateCounter() {
  avio::LockHold hold(m_hCustomToken);
  for (auto& [id, endpoint] : m_customs) endpoint->DropRateCounter();
}

void CAVIODevManager::OnStatsTimer() {
  // Taken from s_live, which the destructor clears, so a tick without a manager does nothing.
  CAVIODevManager* live = s_live;
  if (!live) return;
  live->CustomDropRateCounter();
  const unsigned frames = live->m_nFrameCount;
  // Frames since the last tick: 340 now and 325 before give 15. Unsigned subtraction stays right
  // when the counter wraps.
  live->m_nFps = frames - live->m_nLastFrameCount;
  live->m_nLastFrameCount = frames;
}

// Raises a flag and keeps no count, so ticks that pass without a frame do not add up to a burst
// later.
void CAVIODevManager::CapRateCounter() { s_bVideoPace = 1; }
