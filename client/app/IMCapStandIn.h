// CIMCap as the start-up uses it until the capture device list arrives: it
// prepares nothing and names the cameras and the sound inputs the platform
// layer sees. Owned by the application object; UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/String.h"

typedef std::vector<CString> CStringArray;

class CIMCap {
 public:
  // The capture file the object would record into.
  void Initialize() { m_strCapFile = "cap.avi"; }
  // The friendly names of the video and the audio capture devices, GBK; a
  // device named "Pellam Capture" is left out.
  void EnumCaptureDevices(CStringArray* video, CStringArray* audio);

  CString m_strCapFile;
};
