// The interface of the audio/video engine MevoDll as its hosts see it. A host
// loads the library at run time ("MevoDll.dll" through the platform's name
// mapping), looks up the two exported functions by name and reaches
// everything else through the one session manager object they hand out.
//
// The host calls every operation from one thread (its user-interface thread).
// The engine calls back on its own threads: the signal callback or sink on its
// peer-to-peer worker thread, the draw callback on the threads that paint
// channel windows. Nothing throws across this interface.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

#define MEVO_EXPORT __attribute__((visibility("default")))

// A STUN or relay server: a dotted IPv4 address or a host name, and the port.
struct AVServerAddress {
  std::string host;
  uint16_t port = 0;
};

// What CreateChannel needs to know about the remote player.
struct ChannelCreateInfo {
  uint32_t uin = 0;            // the remote player
  HWND videoWindow = nullptr;  // first window the channel's video is painted on
  uint8_t smallVideo = 0;      // non-zero: 160 x 120, zero: 320 x 240
};

// Range and level of a mixer line, owned by the engine.
struct VolumeRange {
  int32_t max = 0;
  int32_t min = 0;
  int32_t current = 0;
  int32_t reserved = 0;
};

// One entry of a device list, counted from 1.
struct AVDeviceInfo {
  int32_t index = 0;
  std::string name;
  bool isDefault = false;
};
typedef std::list<AVDeviceInfo> AVDeviceList;

// Draws the host's own picture into an idle channel window (uin 0: the local
// preview); `dc` is valid during the call only.
typedef void (*DrawShowCallback)(uint32_t uin, HDC dc, CRect& rect);
// Hands one signalling packet to the host for the engine of player `uin`; the
// bytes are valid during the call only.
typedef void (*SendAVSignalCallback)(uint32_t uin, const char* data, int length);

// A host object used instead of SendAVSignalCallback (InitializeWithSink).
class IAVSignalSink {
 public:
  virtual void SendAVSignal(uint32_t uin, const char* data, int length) = 0;

 protected:
  ~IAVSignalSink() = default;
};

// The session manager's interface: 42 operations in this order, then the
// destructor. The host never deletes the object; FreeMevoSessionManager does.
class MEVO_EXPORT MevoLibApiImpl {
 public:
  MevoLibApiImpl();
  MevoLibApiImpl(const MevoLibApiImpl& other);
  MevoLibApiImpl& operator=(const MevoLibApiImpl& other);

  virtual int Initialize(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw,
                         SendAVSignalCallback send) = 0;
  virtual int InitializeWithSink(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw,
                                 IAVSignalSink* sink) = 0;
  virtual bool OnIncomingSignal(uint32_t uin, const char* data, int length) = 0;
  virtual bool IsVideoIdle(uint32_t uin) = 0;
  virtual bool CreateChannel(const ChannelCreateInfo* info, const char* signal, int length) = 0;
  virtual void CloseChannel(uint32_t uin) = 0;
  virtual bool AttachVideoWindow(uint32_t uin, HWND window, bool attach) = 0;
  virtual bool StartAudioCapture(HWND window) = 0;
  virtual int StopAudioCapture() = 0;
  virtual bool IsAudioCapturing() = 0;
  virtual bool StartVideoCapture(HWND window, bool small) = 0;
  virtual bool StopVideoCapture() = 0;
  virtual bool IsVideoCapturing() = 0;
  virtual int MuteChannel(uint32_t uin, bool mute) = 0;
  virtual bool IsChannelMuted(uint32_t uin) = 0;
  virtual int MuteAll(bool mute) = 0;
  virtual bool IsAllMuted() = 0;
  virtual int MuteMic(bool mute) = 0;
  virtual bool IsMicMuted() = 0;
  virtual const VolumeRange* RegisterMicVolumeWindow(HWND window) = 0;
  virtual void UnregisterMicVolumeWindow(HWND window) = 0;
  virtual int SetMicVolume(int level) = 0;
  virtual const VolumeRange* RegisterSpeakerVolumeWindow(HWND window) = 0;
  virtual void UnregisterSpeakerVolumeWindow(HWND window) = 0;
  virtual int SetSpeakerVolume(int level) = 0;
  virtual void PlaySound(HWND window, const char* name, int loop) = 0;
  virtual void PlaySoundEx(HWND window, const char* name, int volume, int loop) = 0;
  virtual void StopSound(const char* name) = 0;
  virtual bool SelectMicRecordSource() = 0;
  virtual const AVDeviceList* GetMicDevices() = 0;
  virtual const AVDeviceList* GetSpeakerDevices() = 0;
  virtual const AVDeviceList* GetVideoDevices() = 0;
  virtual int SelectMicDevice(int index) = 0;
  virtual int SelectSpeakerDevice(int index) = 0;
  virtual int SelectVideoDevice(int index) = 0;
  virtual bool StartSpeakerTest(HWND levelWindow) = 0;
  virtual bool StopSpeakerTest() = 0;
  virtual bool StartMicTest(HWND levelWindow) = 0;
  virtual bool StopMicTest() = 0;
  virtual bool StartVideoTest(HWND window, HWND extraWindow) = 0;
  virtual bool StopVideoTest() = 0;
  virtual bool ShowVideoDeviceProperties(HWND parent) = 0;

  // Defined here, so the interface has no key function: a host that only
  // includes this header gets the class's type information in its own
  // objects (as run-time type checks ask for) without linking the library.
  virtual MEVO_EXPORT ~MevoLibApiImpl() {}
};

// The two exports. GetMevoSessionManager returns the process-wide session
// manager, creating it on the first call; FreeMevoSessionManager destroys it
// (non-zero) or returns 0 when there is none.
extern "C" {
MEVO_EXPORT MevoLibApiImpl* GetMevoSessionManager();
MEVO_EXPORT int FreeMevoSessionManager();
}

// Their types, for hosts that look them up by name.
typedef MevoLibApiImpl* (*GetMevoSessionManagerFunc)();
typedef int (*FreeMevoSessionManagerFunc)();
