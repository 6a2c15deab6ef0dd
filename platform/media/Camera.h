// The cameras: which ones the machine has, and a stream of frames from one.
//
// A camera is known by an index (N of /dev/videoN, 0 to 9) and a name (the
// driver's card name, GBK). Which cameras exist is chosen once per process by
// the environment variable TALVO_CAMERA: unset or "v4l2" for the machine's
// V4L2 capture devices, "pattern" for the synthetic test-pattern camera alone
// (index 0, "Test Pattern"), "none" for no camera. Tests put a table of their
// own in force with SetCameraTable.
//
// An open stream delivers frames on a capture thread of its own, always in
// the format asked for: 24-bit BGR, rows bottom-up, width × height × 3 bytes
// without padding. Any thread may list and open cameras.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace plat::media {

struct CameraInfo {
  int index = 0;
  std::string name;  // GBK
  bool operator==(const CameraInfo&) const = default;
};

// One camera of a test table.
struct CameraEntry {
  enum class Kind {
    kPattern,  // the synthetic test-pattern camera under the entry's name
    kFailing,  // listed, but every Open fails
  };
  int index = 0;
  Kind kind = Kind::kPattern;
  std::string name;
};

// Puts `entries` in force as the process's cameras (indexes 0 to 9, holes
// allowed; an index given twice keeps its last entry). Streams already open
// keep running.
void SetCameraTable(const std::vector<CameraEntry>& entries);

// Drops the table: the next use reads TALVO_CAMERA again, as at start-up.
void ForgetCameraTable();

// The cameras in ascending index order.
std::vector<CameraInfo> ListCameras();

// Receives one frame: `length` bytes at `data`, valid only during the call.
// Runs on the stream's capture thread.
using CameraFrameProc = void (*)(void* context, const BYTE* data, DWORD length);

enum class CameraResult {
  kOk,
  kNoCamera,     // no camera with that index
  kBadRequest,   // a size outside 1 ... 4096, a negative frame time or no procedure
  kOpenFailed,   // the device would not open or start
  kNoFormat,     // the device offers no picture format that can be converted
};

// The frames of one open camera. The opener owns it; destroying it closes it.
class CameraStream {
 public:
  virtual ~CameraStream() = default;
  // Stops capture and waits for the capture thread: once Close has returned,
  // the procedure is not called again. Called from the procedure itself it
  // stops the stream without waiting. A second call does nothing.
  virtual void Close() = 0;
};

// What an Open asks for. `frameTime` is the wished time between frames in
// 100-ns units; 0 leaves the camera's own pace (25 frames per second for the
// test pattern).
struct CameraRequest {
  int width = 0;
  int height = 0;
  LONGLONG frameTime = 0;
};

// Opens camera `index`; on success `stream` runs and `proc` receives frames.
CameraResult OpenCamera(int index, const CameraRequest& request, CameraFrameProc proc,
                        void* context, std::unique_ptr<CameraStream>& stream);

}  // namespace plat::media
