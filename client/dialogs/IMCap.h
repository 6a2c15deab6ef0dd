// CIMCap: the client's list of video and audio capture devices. The
// application object holds the one instance (Instance() reaches it from
// anywhere); each enumeration lists the cameras of the camera layer and the
// capture devices of the sound layer, and remembers, per listed name, which
// device it stands for. UI thread only.
#pragma once

#include <vector>

#include "platform/ui/String.h"

typedef std::vector<CString> CStringArray;

class CIMCap {
 public:
  // At most this many devices of each kind are kept; further ones are left
  // out of the list, since no slot could hold them.
  static constexpr int kMaxDevices = 10;

  CIMCap();
  ~CIMCap();
  CIMCap(const CIMCap&) = delete;
  CIMCap& operator=(const CIMCap&) = delete;

  // The instance the latest constructor made, or null once it is gone.
  static CIMCap* Instance() { return s_pInstance; }

  // Enumerates once; the names are not kept.
  void Initialize();
  // Appends the video device names (GBK) to `videoNames` and the audio ones
  // to `audioNames`, after forgetting the devices of the last enumeration.
  // "Pellam Capture" (exact case) is a virtual camera of another product and
  // never listed. A device whose name cannot be read is left out, so every
  // listed name keeps the device it was read from.
  void EnumCaptureDevices(CStringArray& videoNames, CStringArray& audioNames);
  // Nothing to release: the client registers for no device-change notice
  // and builds no capture graph of its own.
  void Teardown() {}

  // The camera index behind video list entry `i`, or -1.
  int VideoDevice(int i) const;
  // The wave-in device behind audio list entry `i`, or -1.
  int AudioDevice(int i) const;
  UINT VideoDeviceCount() const { return m_nVideoCount; }
  bool Enumerated() const { return m_bEnumerated; }

 private:
  static CIMCap* s_pInstance;
  int m_video[kMaxDevices];
  int m_audio[kMaxDevices];
  UINT m_nVideoCount = 0;
  bool m_bEnumerated = false;
};
