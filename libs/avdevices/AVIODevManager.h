// The device manager: one per process. Session endpoints register with it
// under ids of their choosing; the first registration opens the codecs, the
// playback device, the microphone and the camera, the last unregistration
// closes everything again. Registration, settings and the two timers belong
// to the UI thread; capture, mixer and receive threads enter through the data
// entry points and take the named locks listed in AVIOLocks.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/avdevices/AudioRing.h"
#include "libs/avdevices/AVIOInputBases.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/AVIOLocks.h"
#include "libs/avdevices/CodecMgr.h"
#include "platform/media/Wave.h"
#include "platform/sys/Thread.h"
#include "platform/ui/WindowlessTimer.h"

class CAVIOAudioRec;

// A manager thread that is stopped cooperatively: it sees its stop flag
// within one bounded wait, and Stop joins it.
class CAVIOThread {
 public:
  CAVIOThread() = default;
  ~CAVIOThread() { Stop(); }
  CAVIOThread(const CAVIOThread&) = delete;
  CAVIOThread& operator=(const CAVIOThread&) = delete;

  // Runs `step` until stopped, waiting `periodMs` after each step that did
  // nothing (returned false); nothing when already running.
  void Start(std::function<bool()> step, unsigned periodMs,
             avio::ThreadPriority priority = avio::ThreadPriority::kNormal);
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }
  // Threads of every manager that have not ended yet.
  static int LiveThreads() { return s_live.load(); }

 private:
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = true;
  static std::atomic<int> s_live;
};

class CAVIODevManager : public IAVIOInterface {
 public:
  static CAVIODevManager& getInstance();
  // Deletes the singleton; a later getInstance makes a new one.
  static void Release();

  ~CAVIODevManager() override;
  CAVIODevManager(const CAVIODevManager&) = delete;
  CAVIODevManager& operator=(const CAVIODevManager&) = delete;

  // Slots 1 to 18.
  unsigned GetFps() override { return m_nFps; }
  unsigned GetFrameCount() override { return m_nFrameCount; }
  unsigned GetDataRcv() override { return m_nDataRcv; }
  unsigned GetDataSend() override { return m_nDataSend; }
  int GetStatus() override { return m_nStatus; }
  void AddRefWnd() override { ++m_nRefWnd; }
  void ReleaseRefWnd() override { --m_nRefWnd; }
  int GetRefWnd() override { return m_nRefWnd; }
  BITMAPINFO* GetBitampInfo() override { return m_codec.GetBitmapInfo(); }
  char* GetRemoteAudio(unsigned& len) override;
  char* GetRemoteVideo(unsigned& len) override;
  char* GetLocalAudio(unsigned& len) override;
  char* GetLocalVideo(unsigned& len) override;
  void SetRemoteAudioRcvWnd(HWND wnd) override { m_hRemoteAudioWnd = wnd; }
  void SetRemoteVideoRcvWnd(HWND wnd) override { m_hRemoteVideoWnd = wnd; }
  void SetLocalAudioRcvWnd(HWND wnd) override { m_hLocalAudioWnd = wnd; }
  void SetLocalVideoRcvWnd(HWND wnd) override { m_hLocalVideoWnd = wnd; }
  void SetMainWnd(HWND wnd) override { m_hMainWnd = wnd; }
  // Slot 19: 0 or 1; other values are ignored.
  virtual void SetStatus(int status);
  // The windows the setters above gave (null when none), so that a window
  // going away can take back only what still names it.
  HWND GetMainWnd() const { return m_hMainWnd; }
  HWND GetLocalVideoRcvWnd() const { return m_hLocalVideoWnd; }
  HWND GetLocalAudioRcvWnd() const { return m_hLocalAudioWnd; }
  HWND GetRemoteVideoRcvWnd() const { return m_hRemoteVideoWnd; }
  HWND GetRemoteAudioRcvWnd() const { return m_hRemoteAudioWnd; }

  // Endpoints.
  void RegisterAVIOCustom(unsigned long id, IAVIOCustomBase* endpoint, unsigned int, int startCapture,
                          int readSettings);
  void unRegisterAVIOCustom(unsigned long id);
  int FindRegisterAVIOCustom(unsigned long id);

  // Inputs and effects: ids 1 to 9, 0 when all nine are taken. Registration
  // is refused while no session runs.
  unsigned long GetVaildAudioInputBaseID();
  unsigned long GetVaildVideoInputBaseID();
  unsigned long GetVaildVideoProcessorBaseID();
  void RegisterAudioInputBase(unsigned long id, IAVIOAudioInputBase* input);
  void unRegisterAudioInputBase(unsigned long id);
  // Only when `id` is registered to `input` (the bases' destructors).
  void unRegisterAudioInputBase(unsigned long id, IAVIOAudioInputBase* input);
  int FindRegisterAudioInputBase(unsigned long id);
  void RegisterVideoInputBase(unsigned long id, IAVIOVideoInputBase* input);
  void unRegisterVideoInputBase(unsigned long id);
  void unRegisterVideoInputBase(unsigned long id, IAVIOVideoInputBase* input);
  int FindRegisterVideoInputBase(unsigned long id);
  void RegisterVideoProcessorBase(unsigned long id, IAVIOVideoProcessorBase* processor);
  void unRegisterVideoProcessorBase(unsigned long id);
  void unRegisterVideoProcessorBase(unsigned long id, IAVIOVideoProcessorBase* processor);

  // Settings; the codec ones apply only while no session runs.
  void SetAudioCodec(const char* name, WAVEFORMATEX* format);
  void SetVideoSize(int index);
  void SetAudioBitrate(int bitrate);
  void SetVideoFrame(int fps);
  void SetVideoQuality(unsigned int quality);
  void SetVideoIFrame(int interval);
  void SetVideoIFrameQuality(int min, int max);
  void VideoSend(int on) { m_bVideoSend = on; }
  int GetVideoSend() { return m_bVideoSend; }
  void SetAudioRec(int on) { m_bAudioSend = on; }
  int GetAudioSend() { return m_bAudioSend; }
  void SetAudioPlay(int on) { m_bAudioPlay = on; }
  int Enable(int on);
  int EnableBandAdjust(int on);
  int EnablePreview(int on);
  void InitVideoInput();
  void DestroyVideoInput();
  // Back to the microphone alone, then `mode`: 0 replace, else mix.
  void SetAudioInputMode(int mode);
  int GetAudioInputMode() { return m_nAudioInputMode; }
  // Back to the camera alone, then `mode`: 0 replace, 1 combine, 2 overlap,
  // 3 transparent.
  void SetVideoInputMode(int mode);
  int GetVideoInputMode() { return m_nVideoInputMode; }
  // Back to the camera alone: every extra video input is stopped and
  // forgotten, and the camera opened anew.
  void RestoreDefaultVideoInput();
  // Snapshots as bitmap files; 1 when written, 0 when nothing was (no local
  // picture yet, or the file cannot be made). The local one goes to
  // folder/<own user id>/<MMDDHHMMSS>.bmp, the remote ones to
  // folder/<endpoint id>/<MMDDHHMMSS>.bmp.
  int CaptureVideoToPicture(const char* path);
  int CaptureLocalVideoToPicture(const char* folder);
  int CaptureRemoteVideoToPicture(const char* folder);
  // Back to the microphone alone, in replace mode: every extra audio input is
  // stopped and forgotten, and a new microphone started.
  void RestoreDefaultAudioInput();

  // The device format for the next opening of microphone and playback.
  void SetAudioStereo();
  void SetAudioMono();
  void SetAudioFormat(WAVEFORMATEX format);
  const WAVEFORMATEX& GetAudioFormat() const { return m_wfx; }

  // Data entry points; they return at once for no data or no session.
  // Decoded audio of an endpoint: played, and its bytes counted in any case.
  void OnDecodeAudioData(unsigned long endpointId, int bytes, char* pcm, int len);
  // One frame of an audio input (F bytes), on its capture thread.
  void InputAudioData(unsigned long inputId, char* pcm, int len);
  // One frame of a primary video input: kept as the local frame when the
  // pace asks for one.
  void InputVideoData(unsigned long inputId, char* pixels, int len);
  // One pass of the session mixer on the caller's thread.
  void AVIOMixWaveData();
  void OnDecodeVideoData(unsigned long endpointId, int bytes, char* data, int len);
  int GetAudioFrameSize() { return m_codec.GetAudioFrameBytes(); }

  // For inputs: 1 when the lock was taken within `ms`.
  int Lock(void* mutex, unsigned long ms);
  int Unlock(void* mutex, unsigned long);

  // The manager's own lock handles, for inputs that share them.
  void* CustomToken() const { return m_hCustomToken; }
  void* SoundInToken() const { return m_hSoundInToken; }
  void* SoundOutToken() const { return m_hSoundOutToken; }
  void* VideoInToken() const { return m_hVideoInToken; }
  void* VideoOutToken() const { return m_hVideoOutToken; }

  // Process-wide video pace flag, set by timer 1001 and taken by the encoder.
  static std::atomic<int> s_bVideoPace;

  // Tests: makes the audio coder fail to open, as a missing coder would.
  static void FailAudioCodecForTest(bool fail) { s_failAudioCodec = fail; }

 protected:
  CAVIODevManager();

  int Init(unsigned int, int startCapture, int readSettings);
  void Destroy();
  int ReadParam(int readSettings);
  int InitVideoCodec();
  int InitAudioCodec();
  int InitAudioPlay();
  void DestroyAudioPlay();
  int InitAudioRec();
  void DestroyAudioRec();
  int InitCap();
  int DestroyCap();
  // Effects, encoding and delivery of one frame, on the delivering thread.
  void OnEncodeVideoData(char* pixels, int len);
  // True, with the pace flag lowered, when it was raised.
  static bool TakeVideoPace();
  void InitVideoMix();
  void DestroyVideoMix();
  // One pass of the video mixer; false, so it waits 10 ms before the next.
  bool AVIOVideoMixWaveThread();
  void VideoInputCombin();
  void VideoInputOverlap();
  void VideoInputTransparent();
  void CoverPixelsToRGBX(RGBX* dst, char* pixels, int len);
  void CoverRGBXToPixels(char* dst, RGBX* src, int len);
  int FillRGBX(RGBX* pixels, CSize size, unsigned long colour);
  // The frame size a producer must deliver.
  int VideoImageSize();
  void InitMix();
  void DestroyMix();
  void InitInputMix();
  void DestroyInputMix();
  // One frame encoded once and handed to every endpoint.
  void OnEncodeAudioData(char* pcm, int len);
  // One pass of each mixer; true when a frame was mixed.
  bool AVIOMixWaveThread();
  bool AVIOInputMixWaveThread();
  // Sums one frame of each ring that has one into `sum`; the number of rings
  // that gave a frame.
  int SumRings(std::map<uint32_t, std::unique_ptr<AudioRing>>& rings, std::vector<int32_t>& sum, int frame);
  // Hands a copy of `len` bytes to the playback thread while fewer than
  // `limit` are pending.
  void QueuePlayback(const char* pcm, int len, int limit);
  void AudioOutThreadProc();
  // From here on every frame offered to the playback thread is refused.
  void ClosePlayGate();
  // Frees the frames the device has handed back (all of them once it was
  // reset); a frame it still holds is kept for a later call.
  void FreePlaying();
  void CustomDropRateCounter();
  // Timer procedures, run on the UI thread.
  void OnStatsTimer();
  static void CapRateCounter();
  int IsSilentBuf(char*, int) { return 0; }

  void PostError(WPARAM code, const void* failed);
  // Empties the video-input registry under its lock and stops the inputs
  // after releasing it.
  void StopVideoInputs();
  void StartPace(unsigned ms);
  void RestoreDeviceFormat();

  static CAVIODevManager* instance;
  static std::atomic<CAVIODevManager*> s_live;
  static std::atomic<bool> s_failAudioCodec;

  void* m_hCustomToken;
  void* m_hSoundInToken;
  void* m_hSoundOutToken;
  void* m_hVideoInToken;
  void* m_hVideoOutToken;

  std::map<uint32_t, IAVIOCustomBase*> m_customs;
  std::map<uint32_t, IAVIOAudioInputBase*> m_audioInputs;
  std::map<uint32_t, IAVIOVideoInputBase*> m_videoInputs;
  std::map<uint32_t, IAVIOVideoProcessorBase*> m_processors;
  std::map<uint32_t, std::unique_ptr<AudioRing>> m_playRings;
  std::map<uint32_t, std::unique_ptr<AudioRing>> m_inputRings;

  WAVEFORMATEX m_wfx{};

  std::atomic<int> m_nStatus{0};
  std::atomic<int> m_bVideoSend{1};
  std::atomic<int> m_bAudioSend{1};
  std::atomic<int> m_bAudioPlay{1};
  std::atomic<int> m_bEnableVideo{1};
  std::atomic<int> m_bBandAdjust{1};
  std::atomic<int> m_bAutoFrameRate{1};
  std::atomic<int> m_nAudioInputMode{0};
  std::atomic<int> m_nVideoInputMode{0};
  std::atomic<int> m_nRefWnd{0};

  bool m_bCapOpened = false;
  bool m_bRecOpened = false;
  // Read by the receive threads as well.
  std::atomic<bool> m_bPlayOpened{false};
  bool m_bVideoCodecOpened = false;
  bool m_bAudioCodecOpened = false;

  std::atomic<HWND> m_hMainWnd{nullptr};
  std::atomic<HWND> m_hLocalVideoWnd{nullptr};
  std::atomic<HWND> m_hLocalAudioWnd{nullptr};
  std::atomic<HWND> m_hRemoteVideoWnd{nullptr};
  std::atomic<HWND> m_hRemoteAudioWnd{nullptr};

  int m_nWaveOutDevice = 0;
  int m_nVideoType = 0;
  int m_nVideoQualityMode = 0;
  int m_nVideoFrameRate = 0;
  int m_nVideoQuality = 85;

  std::atomic<unsigned> m_nDataSend{0};
  std::atomic<unsigned> m_nDataRcv{0};
  std::atomic<unsigned> m_nFrameCount{0};
  unsigned m_nLastFrameCount = 0;
  std::atomic<unsigned> m_nFps{0};
  unsigned char m_nVideoFrameNo = 0;

  // The device playback opened on (WAVE_MAPPER's -1 for the default).
  int m_nPlayDevice = -1;
  std::atomic<HWAVEOUT> m_hWaveOut{nullptr};

  CCodecMgr m_codec;

  // The microphone, while a session with capture runs.
  std::unique_ptr<CAVIOAudioRec> m_pAudioRec;
  // Endpoints registered, readable without the lock.
  std::atomic<size_t> m_nCustomCount{0};
  // The playback thread, the frames queued to the device and their headers
  // (freed by the thread when done, by DestroyAudioPlay for the rest).
  plat::Thread m_playThread;
  std::atomic<int> m_nPending{0};
  std::mutex m_playingLock;
  std::set<WAVEHDR*> m_playing;
  // Whether the playback thread takes frames. A frame is posted to it only
  // under this lock while open, so once it is closed nothing more reaches its
  // queue: what is in there can all be freed, and a later frame is refused.
  std::mutex m_playGateLock;
  bool m_bPlayGateOpen = false;
  // The audio sequence byte of the whole process.
  static std::atomic<unsigned char> s_nAudioSeq;

  // Fixed frame buffers: the largest frame of the size table (640 × 480,
  // 24-bit) fits. The local sound is handed out (GetLocalAudio) and read as
  // 16-bit samples: aligned for them whatever precedes it.
  static constexpr int kMaxVideoFrame = 640 * 480 * 3;
  char m_audioEncoded[4096] = {};
  alignas(8) char m_localAudio[16000] = {};
  char m_localVideo[kMaxVideoFrame] = {};
  // Whether a local picture has been taken since the manager was made: a
  // snapshot before it has nothing to save.
  std::atomic<bool> m_bLocalVideo{false};
  char m_videoEncoded[kMaxVideoFrame] = {};

  // Working buffers of the two mixers, each used by its thread alone.
  std::vector<int32_t> m_mixSum = std::vector<int32_t>(8000);
  std::vector<char> m_mixFrame = std::vector<char>(16000);
  std::vector<int32_t> m_inputSum = std::vector<int32_t>(8000);
  std::vector<char> m_inputFrame = std::vector<char>(16000);

  // The camera (owned) and the primary input whose frames are encoded: the
  // camera or an input registered in its place. UI thread.
  std::unique_ptr<IAVIOVideoInputBase> m_pCapture;
  IAVIOVideoInputBase* m_pPrimary = nullptr;
  // The primary input's latest frame while the video mixer runs.
  std::vector<char> m_mixBase = std::vector<char>(kMaxVideoFrame);
  CAVIOThread m_videoMixer;

  CAVIOThread m_playMixer;
  CAVIOThread m_inputMixer;
  plat::ui::CWindowlessTimer m_statsTimer;
  plat::ui::CWindowlessTimer m_paceTimer;

  friend class CAVIODevManagerProbe;
};
