// Which cameras the process has (TALVO_CAMERA or a test table), opening them,
// and the capture thread every stream runs on.
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/media/Camera.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/CameraStreams.h"
#include "platform/media/VideoLog.h"

namespace plat::media {
namespace {

constexpr int kMaxIndex = 9;
constexpr int kMaxSide = 4096;

enum class Mode { kV4l2, kTable, kNone };

// `lock` guards the other members; `mode` and `table` count only while `chosen` is true.
struct Selection {
  std::mutex lock;
  bool chosen = false;
  Mode mode = Mode::kNone;
  std::map<int, CameraEntry> table;
};

Selection& TheSelection() {
  static auto* selection = new Selection;  // streams may still be closed during exit
  return *selection;
}

// Reads TALVO_CAMERA on first use. Called with the selection locked.
void Choose(Selection& s) {
  // A table set by SetCameraTable also counts as chosen, so the environment is not read until
  // ForgetCameraTable clears the flag.
  if (s.chosen) return;
  s.chosen = true;
  s.table.clear();
  const char* env = std::getenv("TALVO_CAMERA");
  const std::string setting = env != nullptr ? env : "";
  if (setting.empty() || setting == "v4l2") {
    s.mode = Mode::kV4l2;
  } else if (setting == "pattern") {
    s.mode = Mode::kTable;
    s.table[0] = CameraEntry{0, CameraEntry::Kind::kPattern, kTestPatternName};
  } else {
    // "none", and anything unknown: no camera rather than a guess.
    s.mode = Mode::kNone;
    if (setting != "none") VideoLog("TALVO_CAMERA names no camera choice: " + setting);
  }
}

// Runs a core on its own thread and ends it in two steps: Stop tells the core to finish, then the
// thread is joined, or detached when the stream is destroyed on that very thread.
class ThreadedCameraStream : public CameraStream {
 public:
  explicit ThreadedCameraStream(std::shared_ptr<CaptureCore> core) : m_core(std::move(core)) {
    // The lambda holds its own reference to the core and does not capture `this`, so the thread
    // can outlive the stream object.
    m_thread = std::thread([core = m_core] { core->Run(); });
    // Kept apart because a joined or detached std::thread no longer reports its id, and so that it
    // can be compared without taking the join lock.
    m_threadId = m_thread.get_id();
  }

  ~ThreadedCameraStream() override {
    m_core->Stop();
    if (std::this_thread::get_id() != m_threadId) {
      Close();
      return;
    }
    // Destroyed from its own procedure: the thread keeps its core and ends
    // once this frame is done.
    std::lock_guard<std::mutex> guard(m_joinLock);
    // Destroying a std::thread that is still joinable would terminate the process.
    if (m_thread.joinable()) m_thread.detach();
  }

  void Close() override {
    m_core->Stop();
    if (std::this_thread::get_id() == m_threadId) return;  // no waiting for ourselves
    // Of several threads closing at once, one joins and the others wait here until it has
    // finished, then find nothing left to join.
    std::lock_guard<std::mutex> guard(m_joinLock);
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::shared_ptr<CaptureCore> m_core;
  std::mutex m_joinLock;
  std::thread m_thread;
  std::thread::id m_threadId;
};

}  // namespace

// The thread is already running when this returns, so the core must be ready for Run beforehand.
std::unique_ptr<CameraStream> StartCapture(std::shared_ptr<CaptureCore> core) {
  return std::make_unique<ThreadedCameraStream>(std::move(core));
}

void SetCameraTable(const std::vector<CameraEntry>& entries) {
  Selection& s = TheSelection();
  std::lock_guard<std::mutex> guard(s.lock);
  s.chosen = true;
  s.mode = Mode::kTable;
  s.table.clear();
  for (const CameraEntry& e : entries) {
    // Entries with an index outside 0 to 9 are dropped silently.
    if (e.index >= 0 && e.index <= kMaxIndex) s.table[e.index] = e;
  }
}

void ForgetCameraTable() {
  Selection& s = TheSelection();
  std::lock_guard<std::mutex> guard(s.lock);
  s.chosen = false;
  s.table.clear();
}

std::vector<CameraInfo> ListCameras() {
  Selection& s = TheSelection();
  std::unique_lock<std::mutex> guard(s.lock);
  Choose(s);
  if (s.mode == Mode::kV4l2) {
    // The lock covers only the choice, so other callers need not wait while the devices are
    // listed.
    guard.unlock();
    return ListV4l2Cameras();
  }
  std::vector<CameraInfo> list;
  // The map yields ascending indexes. Failing entries are listed too, and with mode kNone the
  // table is empty, so the list is as well.
  for (const auto& [index, entry] : s.table) list.push_back(CameraInfo{index, entry.name});
  return list;
}

CameraResult OpenCamera(int index, const CameraRequest& request, CameraFrameProc proc,
                        void* context, std::unique_ptr<CameraStream>& stream) {
  // A stream still held by the caller is destroyed first, even if the request is then refused.
  stream.reset();
  // Checked before the index, so a zero width with index 12 gives kBadRequest, not kNoCamera.
  if (proc == nullptr || request.width <= 0 || request.height <= 0 ||
      request.width > kMaxSide || request.height > kMaxSide || request.frameTime < 0) {
    return CameraResult::kBadRequest;
  }
  if (index < 0 || index > kMaxIndex) return CameraResult::kNoCamera;
  Selection& s = TheSelection();
  std::unique_lock<std::mutex> guard(s.lock);
  Choose(s);
  switch (s.mode) {
    case Mode::kNone:
      return CameraResult::kNoCamera;
    case Mode::kV4l2:
      guard.unlock();
      return OpenV4l2Camera(index, request, proc, context, stream);
    case Mode::kTable:
      break;
  }
  const auto found = s.table.find(index);
  if (found == s.table.end()) return CameraResult::kNoCamera;
  // Copied because another thread may replace the table once the lock is released, which would
  // leave `found` dangling.
  const CameraEntry entry = found->second;
  guard.unlock();
  if (entry.kind == CameraEntry::Kind::kFailing) {
    VideoLog("camera " + std::to_string(index) + " failed to open");
    return CameraResult::kOpenFailed;
  }
  return OpenPatternCamera(request, proc, context, stream);
}

}  // namespace plat::media
