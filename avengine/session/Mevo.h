// The session manager: the engine's one object behind MevoLibApiImpl. Made by
// GetMevoSessionManager, destroyed by FreeMevoSessionManager; the host calls
// it from its user-interface thread. SendSignal runs on the P2P worker thread.
//
// The operations whose channels, captures, devices, tests and sounds are not
// in this engine yet answer as they do when those are missing: no channel is
// created, captures and tests fail, device lists are empty, volumes cannot be
// set.
#pragma once

#include <atomic>
#include <list>

#include "avengine/session/MevoLibApi.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/P2PSignalDispatcher.h"

namespace mevo {

class Mevo : public MevoLibApiImpl, public P2PSignalDispatcher {
 public:
  Mevo();
  ~Mevo() override;

  int Initialize(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw,
                 SendAVSignalCallback send) override;
  int InitializeWithSink(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw,
                         IAVSignalSink* sink) override;
  bool OnIncomingSignal(uint32_t uin, const char* data, int length) override;
  bool IsVideoIdle(uint32_t uin) override;
  bool CreateChannel(const ChannelCreateInfo* info, const char* signal, int length) override;
  void CloseChannel(uint32_t uin) override;
  bool AttachVideoWindow(uint32_t uin, HWND window, bool attach) override;
  bool StartAudioCapture(HWND window) override;
  int StopAudioCapture() override;
  bool IsAudioCapturing() override;
  bool StartVideoCapture(HWND window, bool small) override;
  bool StopVideoCapture() override;
  bool IsVideoCapturing() override;
  int MuteChannel(uint32_t uin, bool mute) override;
  bool IsChannelMuted(uint32_t uin) override;
  int MuteAll(bool mute) override;
  bool IsAllMuted() override;
  int MuteMic(bool mute) override;
  bool IsMicMuted() override;
  const VolumeRange* RegisterMicVolumeWindow(HWND window) override;
  void UnregisterMicVolumeWindow(HWND window) override;
  int SetMicVolume(int level) override;
  const VolumeRange* RegisterSpeakerVolumeWindow(HWND window) override;
  void UnregisterSpeakerVolumeWindow(HWND window) override;
  int SetSpeakerVolume(int level) override;
  void PlaySound(HWND window, const char* name, int loop) override;
  void PlaySoundEx(HWND window, const char* name, int volume, int loop) override;
  void StopSound(const char* name) override;
  bool SelectMicRecordSource() override;
  const AVDeviceList* GetMicDevices() override;
  const AVDeviceList* GetSpeakerDevices() override;
  const AVDeviceList* GetVideoDevices() override;
  int SelectMicDevice(int index) override;
  int SelectSpeakerDevice(int index) override;
  int SelectVideoDevice(int index) override;
  bool StartSpeakerTest(HWND levelWindow) override;
  bool StopSpeakerTest() override;
  bool StartMicTest(HWND levelWindow) override;
  bool StopMicTest() override;
  bool StartVideoTest(HWND window, HWND extraWindow) override;
  bool StopVideoTest() override;
  bool ShowVideoDeviceProperties(HWND parent) override;

  virtual bool ReservedA();
  virtual int ReservedB(int value);

  // To the host's sink when one is set, else to its callback, else dropped.
  void SendSignal(uint32_t uin, const char* data, int length) override;

  bool IsInitialized() const { return m_initialized; }
  const AVServerAddress& StunServer() const { return m_stun; }
  const AVServerAddress& RelayServer() const { return m_relay; }
  P2PSessionManager& P2P() { return m_p2p; }

 private:
  int InitializeCommon(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw);

  bool m_initialized = false;
  std::atomic<IAVSignalSink*> m_sink{nullptr};
  std::atomic<SendAVSignalCallback> m_send{nullptr};
  VolumeRange m_micRange{};
  VolumeRange m_speakerRange{};
  // Its worker runs for the object's whole life; its microphone-mute flag is
  // the engine's.
  P2PSessionManager m_p2p{talk_base::SocketAddress(), talk_base::SocketAddress()};
  AVServerAddress m_stun;
  AVServerAddress m_relay;
  std::list<HWND> m_micWindows;
  std::list<HWND> m_speakerWindows;
};

// The session manager of the process, null when none exists.
Mevo* SessionManager();

// Calls the host's draw callback with (uin, dc, {0, 0, width, height}); false
// when no callback has been stored. Any thread.
bool InvokeDrawShowCallback(uint32_t uin, HDC dc, int width, int height);

// Whether received audio of every channel is muted (MuteAll).
bool AllReceivedAudioMuted();

}  // namespace mevo
