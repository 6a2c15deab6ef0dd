/*
 * Builds two tables that turn a position in a device name list into the device's own number.
 * EnumCaptureDevices refills both tables while it appends the names, and VideoDevice and
 * AudioDevice look the numbers up later, with -1 for no device.
 */
#include "client/dialogs/IMCap.h"

#include <cstring>
#include <string>

#include "platform/media/Camera.h"
#include "platform/media/Wave.h"

namespace {
// A virtual device of another product, never a camera of this user's.
constexpr const char* kHiddenDevice = "Pellam Capture";
}  // namespace

CIMCap* CIMCap::s_pInstance = nullptr;

CIMCap::CIMCap() {
  for (int& slot : m_video) slot = -1;
  for (int& slot : m_audio) slot = -1;
  s_pInstance = this;
}

CIMCap::~CIMCap() {
  Teardown();
  // A newer instance may have taken the pointer over; it stays then.
  if (s_pInstance == this) s_pInstance = nullptr;
}

void CIMCap::Initialize() {
  CStringArray video;
  CStringArray audio;
  EnumCaptureDevices(video, audio);
}

void CIMCap::EnumCaptureDevices(CStringArray& videoNames, CStringArray& audioNames) {
  m_bEnumerated = true;
  m_nVideoCount = 0;
  for (int& slot : m_video) slot = -1;
  for (int& slot : m_audio) slot = -1;

  for (const plat::media::CameraInfo& camera : plat::media::ListCameras()) {
    if (m_nVideoCount >= static_cast<UINT>(kMaxDevices)) break;
    // An empty name is one the driver would not tell.
    if (camera.name.empty() || camera.name == kHiddenDevice) continue;
    videoNames.push_back(CString(camera.name));
    // With cameras 0 (no name), 1 and 2, slot 0 holds 1 and slot 1 holds 2. Names are appended, so
    // slots match list positions if the caller's array was empty.
    m_video[m_nVideoCount++] = camera.index;
  }

  int listed = 0;
  const UINT count = waveInGetNumDevs();
  for (UINT i = 0; i < count && listed < kMaxDevices; ++i) {
    WAVEINCAPS caps;
    if (waveInGetDevCaps(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    audioNames.push_back(CString(std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname))));
    m_audio[listed++] = static_cast<int>(i);
  }
}

int CIMCap::VideoDevice(int i) const {
  return i >= 0 && i < static_cast<int>(m_nVideoCount) ? m_video[i] : -1;
}

// Needs no count: slots past the last listed device hold -1.
int CIMCap::AudioDevice(int i) const { return i >= 0 && i < kMaxDevices ? m_audio[i] : -1; }
