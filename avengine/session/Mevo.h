// The session manager: the engine's one object behind MevoLibApiImpl. Made by
// GetMevoSessionManager, destroyed by FreeMevoSessionManager; the host calls
// it from its user-interface thread. SendSignal runs on the P2P worker thread,
// OnEncodedMedia on the pipeline's encoding threads, OnLocalMedia on its
// capture threads. The pipeline (senders, decode-plays, device tuning, sound
// effects) is reached through the pipeline seam; without it captures, tests
// and channels' decoders are missing and the operations answer accordingly.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "avengine/session/MevoLibApi.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/P2PSignalDispatcher.h"
#include "libs/avdevices/volume/Volume.h"

namespace mevo {

class CCaptureEnc;
class ChannelAVShow;
class P2PDispatcherPack;

// Posted (never sent) to the registered volume windows: wParam the new level
// of the master output line / the microphone line, lParam 0.
inline constexpr UINT WM_MEVO_SPEAKERVOLUME = 2024;
inline constexpr UINT WM_MEVO_MICVOLUME = 2025;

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
  // The channel of uin's session; null without one.
  P2PDispatcherPack* Channel(uint32_t uin);
  ChannelAVShow* Preview() const { return m_preview; }
  size_t SoundCount();

  // The pipeline's send callback: to every session.
  static void OnEncodedMedia(int mediaKind, int codecValue, const char* data, int length);
  // The preview callback: kind 3 a picture, kind 2 an audio level.
  static void OnLocalMedia(short* data, int size, int kind);

 private:
  int InitializeCommon(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw);
  void* Tuning();
  // Opens the volume object on wave device 0 unless it is available.
  static void OpenVolume(CVolumeLine& volume, bool input);
  static void OnSpeakerVolume(DWORD volume, DWORD_PTR self);
  static void OnMicVolume(DWORD volume, DWORD_PTR self);
  static void PostLevel(const std::list<HWND>& windows, UINT message, VolumeRange& range, int level);
  const VolumeRange* RegisterVolumeWindow(CVolumeLine& volume, bool input, VolumeRange& range,
                                          std::list<HWND>& windows, HWND window);
  int SetVolume(CVolumeLine& volume, bool input, int level);
  void StartSound(HWND window, const char* name, int loop, int volume);
  void EnsurePreview(HWND window, int width, int height);

  bool m_initialized = false;
  // The draw function this manager made the process's own; cleared with the
  // manager, since the host that gave it may be unloaded after.
  DrawShowCallback m_storedDraw = nullptr;
  std::atomic<IAVSignalSink*> m_sink{nullptr};
  std::atomic<SendAVSignalCallback> m_send{nullptr};
  VolumeRange m_micRange{};
  VolumeRange m_speakerRange{};
  // Sound handles by name, under the lock.
  std::map<std::string, void*> m_sounds;
  std::mutex m_soundLock;
  // Its worker runs for the object's whole life; its microphone-mute flag is
  // the engine's. Destroyed after the volume objects, before the sounds.
  P2PSessionManager m_p2p{talk_base::SocketAddress(), talk_base::SocketAddress()};
  CVolumeInXXX m_micVolume;
  CVolumeOutMaster m_speakerVolume;
  // Read by the capture threads' preview callback.
  std::atomic<ChannelAVShow*> m_preview{nullptr};
  CCaptureEnc* m_videoSender = nullptr;
  CCaptureEnc* m_audioSender = nullptr;
  void* m_tuning = nullptr;
  std::list<HWND> m_micWindows;
  std::list<HWND> m_speakerWindows;
  AVServerAddress m_stun;
  AVServerAddress m_relay;
};

// The session manager of the process, null when none exists.
Mevo* SessionManager();

// Calls the host's draw callback with (uin, dc, {0, 0, width, height}); false
// when no callback has been stored. Any thread.
bool InvokeDrawShowCallback(uint32_t uin, HDC dc, int width, int height);

// Whether received audio of every channel is muted (MuteAll).
bool AllReceivedAudioMuted();

}  // namespace mevo
