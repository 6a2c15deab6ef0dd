// Volume of one mixer line each: the speakers' master volume, the wave-out
// volume and a source of the recording input (the microphone by default).
// Each reads the line's range, gets and sets its volume, mutes and unmutes
// (or selects the recording source), and reports changes made anywhere in the
// system to a callback through a hidden window of its own.
//
// Lives on the UI thread: notices arrive through its message loop. Every
// initialised object hears them, each once through its own window. The
// creator owns each object; destruction closes it.
#pragma once

#include <memory>

#include "platform/media/Mixer.h"
#include "platform/wintypes.h"

class CWnd;

// The mixer's control-change notice, as the hidden window receives it:
// lParam is the id of the changed control.
constexpr UINT WM_VOLUME_CONTROL_CHANGE = MM_MIXM_CONTROL_CHANGE;

// Called with the new volume and the value given at registration.
typedef void (*VOLUME_NOTIFICATION)(DWORD volume, DWORD_PTR user);

class IVolume {
 public:
  virtual ~IVolume() = default;
  virtual bool IsAvailable() = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  virtual int GetVolumeMetric() = 0;
  virtual int GetMinimalVolume() = 0;
  virtual int GetMaximalVolume() = 0;
  virtual int GetCurrentVolume() = 0;
  virtual void SetCurrentVolume(DWORD value) = 0;
  virtual void RegisterNotificationSink(VOLUME_NOTIFICATION callback, DWORD_PTR user) = 0;
};

// The common part: one line of a mixer opened with a notification window.
class CVolumeLine : public IVolume {
 public:
  ~CVolumeLine() override;
  CVolumeLine(const CVolumeLine&) = delete;
  CVolumeLine& operator=(const CVolumeLine&) = delete;

  bool IsAvailable() override { return m_bAvailable; }
  int GetVolumeMetric() override;
  int GetMinimalVolume() override;
  int GetMaximalVolume() override;
  int GetCurrentVolume() override;
  void SetCurrentVolume(DWORD value) override;
  void RegisterNotificationSink(VOLUME_NOTIFICATION callback, DWORD_PTR user) override;
  void Done();

  // The hidden window, for tests and for the window procedure.
  HWND GetNotifyWindow() const;
  DWORD GetControlId() const { return m_dwControlId; }

 protected:
  enum class Kind { kMaster, kWave, kInput };
  explicit CVolumeLine(Kind kind);
  // Opens the mixer and reads the line; the input class passes its source.
  bool InitLine(UINT deviceId, UINT source);
  // Unmutes (on) or mutes the line and writes its list controls.
  void SwitchOutput(bool on);
  // Selects the chosen recording source.
  void SelectInput();

  HMIXER m_hMixer = nullptr;
  DWORD m_dwLineId = 0;
  UINT m_nSource = 0;         // input: the source line read
  UINT m_nMicrophone = 0;     // input: the microphone among the recording sources

 private:
  class NotifyWnd;
  bool Open();
  bool ReadLine();
  void Close();
  static void MixerNotice(HMIXER h, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2);

  const Kind m_kind;
  bool m_bOpen = false;
  bool m_bInitialised = false;
  bool m_bAvailable = false;
  UINT m_nMixerId = 0;
  UINT m_nDeviceId = WAVE_MAPPER;
  DWORD m_dwControlId = 0;
  DWORD m_dwChannels = 0;
  int m_nMinimum = -1;
  int m_nMaximum = -1;
  int m_nSteps = -1;
  std::unique_ptr<NotifyWnd> m_pWnd;
  VOLUME_NOTIFICATION m_pCallback = nullptr;
  DWORD_PTR m_dwUser = 0;
};

class CVolumeOutMaster : public CVolumeLine {
 public:
  CVolumeOutMaster() : CVolumeLine(Kind::kMaster) {}
  void Enable() override { SwitchOutput(true); }
  void Disable() override { SwitchOutput(false); }
  bool Init(UINT deviceId = WAVE_MAPPER) { return InitLine(deviceId, 0); }
};

class CVolumeOutWave : public CVolumeLine {
 public:
  CVolumeOutWave() : CVolumeLine(Kind::kWave) {}
  void Enable() override { SwitchOutput(true); }
  void Disable() override { SwitchOutput(false); }
  bool Init(UINT deviceId = WAVE_MAPPER) { return InitLine(deviceId, 0); }
};

class CVolumeInXXX : public CVolumeLine {
 public:
  CVolumeInXXX() : CVolumeLine(Kind::kInput) {}
  void Enable() override { SelectInput(); }
  // The recording selection stays as it is.
  void Disable() override {}
  // The microphone source of the default recording input.
  bool Init(UINT deviceId = WAVE_MAPPER);
  bool Init(UINT source, UINT deviceId);
  UINT GetSelectedSource() const { return m_nSource; }
  UINT GetMicrophoneSource() const { return m_nMicrophone; }
};
