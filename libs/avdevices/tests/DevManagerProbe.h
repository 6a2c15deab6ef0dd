// Test access to the device manager's session state and timer procedures.
#pragma once

#include <cstring>

#include "libs/avdevices/AVIOAudioRec.h"
#include "libs/avdevices/AVIODevManager.h"

// Reaches the manager's session state and its timer procedures.
class CAVIODevManagerProbe {
 public:
  explicit CAVIODevManagerProbe(CAVIODevManager& m) : m(m) {}
  bool Cap() const { return m.m_bCapOpened; }
  bool Play() const { return m.m_bPlayOpened; }
  bool AudioCodec() const { return m.m_bAudioCodecOpened; }
  bool VideoCodec() const { return m.m_bVideoCodecOpened; }
  // The session's own coder, as the settings left it.
  const CCodecMgr& Codec() const { return m.m_codec; }
  int PlayDevice() const { return m.m_nPlayDevice; }
  bool StatsTimer() const { return m.m_statsTimer.IsActive(); }
  bool PaceTimer() const { return m.m_paceTimer.IsActive(); }
  unsigned PaceMs() const { return m.m_paceTimer.Interval(); }
  unsigned PaceRunningMs() const { return m.m_paceTimer.RunningInterval(); }
  int AutoRate() const { return m.m_bAutoFrameRate; }
  // The video quality as SetVideoQuality stored it (quality × 100).
  long SecondQuality() const { return m.m_codec.GetSecondCompressor().lQ; }
  const AudioRing* Ring(uint32_t id) const {
    auto it = m.m_playRings.find(id);
    return it == m.m_playRings.end() ? nullptr : it->second.get();
  }
  IAVIOCustomBase* Endpoint(uint32_t id) const {
    auto it = m.m_customs.find(id);
    return it == m.m_customs.end() ? nullptr : it->second;
  }
  void StatsTick() { m.OnStatsTimer(); }
  IAVIOVideoInputBase* VideoInput(uint32_t id) const {
    auto it = m.m_videoInputs.find(id);
    return it == m.m_videoInputs.end() ? nullptr : it->second;
  }
  // How many inputs and effects are registered now.
  size_t VideoInputCount() const { return m.m_videoInputs.size(); }
  size_t AudioInputCount() const { return m.m_audioInputs.size(); }
  size_t ProcessorCount() const { return m.m_processors.size(); }
  IAVIOVideoInputBase* Camera() const { return m.m_pCapture.get(); }
  IAVIOVideoInputBase* Primary() const { return m.m_pPrimary; }
  bool VideoMixer() const { return m.m_videoMixer.IsRunning(); }
  unsigned char VideoFrameNo() const { return m.m_nVideoFrameNo; }
  char* LocalVideo() { return m.m_localVideo; }
  char* MixBase() { return m.m_mixBase.data(); }
  void Combine() { m.VideoInputCombin(); }
  void Overlap() { m.VideoInputOverlap(); }
  void Transparent() { m.VideoInputTransparent(); }
  void Encode(char* pixels, int len) { m.OnEncodeVideoData(pixels, len); }
  bool MixOnceVideo() { return m.AVIOVideoMixWaveThread(); }
  // A session without any endpoint.
  int StartSession(int startCapture) { return m.Init(9, startCapture, 1); }
  int ReadParam(int readSettings) { return m.ReadParam(readSettings); }
  int WaveOut() const { return m.m_nWaveOutDevice; }
  bool Mixer() const { return m.m_playMixer.IsRunning(); }
  bool InputMixer() const { return m.m_inputMixer.IsRunning(); }
  int Pending() const { return m.m_nPending; }
  DWORD PlayThread() const { return m.m_playThread.Id(); }
  bool PlayThreadRunning() const { return m.m_playThread.Running(); }
  // Offers one frame to the playback thread, as the decoder and the mixers do.
  void QueueFrame(const char* pcm, int len, int limit) { m.QueuePlayback(pcm, len, limit); }
  // Starts or ends playback alone, the session staying up.
  void StartPlayback() { m.m_bPlayOpened = m.InitAudioPlay() != 0; }
  void EndPlayback() { m.DestroyAudioPlay(); }
  CAVIOAudioRec* Microphone() const { return m.m_pAudioRec.get(); }
  const AudioRing* InputRing(uint32_t id) const {
    auto it = m.m_inputRings.find(id);
    return it == m.m_inputRings.end() ? nullptr : it->second.get();
  }
  static void SetAudioSeq(unsigned char seq) { CAVIODevManager::s_nAudioSeq = seq; }
  void MixOnce() { m.AVIOMixWaveData(); }
  // Ends the mixing thread the second endpoint started, so that a test's
  // own mixing step is the only one.
  void StopMixer() { m.DestroyMix(); }
  int MixedSample(int i) const {
    int16_t v;
    std::memcpy(&v, m.m_mixFrame.data() + 2 * i, sizeof(v));
    return v;
  }

 private:
  CAVIODevManager& m;
};
