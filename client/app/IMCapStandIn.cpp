/*
 * Fills the caller's lists with the names of the cameras and wave inputs the platform reports,
 * leaving one virtual device out of both.
 */
#include "client/app/IMCapStandIn.h"

#include <cstring>

#include "platform/media/Camera.h"
#include "platform/media/Wave.h"

namespace {
// A virtual device of another product, never a camera of this user's.
constexpr const char* kHiddenDevice = "Pellam Capture";
}  // namespace

void CIMCap::EnumCaptureDevices(CStringArray* video, CStringArray* audio) {
  if (video) {
    video->clear();
    for (const plat::media::CameraInfo& camera : plat::media::ListCameras()) {
      if (camera.name != kHiddenDevice) video->push_back(CString(camera.name));
    }
  }
  if (audio) {
    audio->clear();
    const UINT count = waveInGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
      WAVEINCAPS caps;
      // An input whose query fails is skipped, so positions in the list need not match device
      // numbers.
      if (waveInGetDevCaps(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
      if (std::strcmp(caps.szPname, kHiddenDevice) != 0) audio->push_back(CString(caps.szPname));
    }
  }
}
