#include "platform/media/CameraPattern.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/media/CameraStreams.h"

namespace plat::media {
namespace {

constexpr LONGLONG kDefaultFrameTime = 400000;  // 25 frames per second, in 100 ns
constexpr int kSquare = 8;
constexpr int kBits = 16;

// BGR of the bars, left to right.
constexpr uint8_t kBars[8][3] = {
    {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
    {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0},
};

// Frames every `frameTime` of the platform tick, frame n when (n + 1) frame
// times have passed since Open: none while a test clock stands.
class PatternCore : public CaptureCore {
 public:
  PatternCore(const CameraRequest& request, CameraFrameProc proc, void* context)
      : CaptureCore(proc, context),
        m_width(request.width),
        m_height(request.height),
        m_frameTime(request.frameTime > 0 ? request.frameTime : kDefaultFrameTime),
        m_frame(static_cast<size_t>(request.width) * request.height * 3),
        m_last(plat::TickCount()) {}

  void Wake() override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_wake.notify_all();
  }

  void Run() override {
    // One second of frames at most is caught up after a stall; older ones
    // are skipped, as a real camera drops them.
    const uint64_t maxLag = std::max<uint64_t>(1, 10000000 / m_frameTime);
    uint64_t elapsedMs = 0;  // 64 bits of the tick's u32 steps: no wrap
    uint64_t sent = 0;
    while (!Stopping()) {
      const DWORD now = plat::TickCount();
      elapsedMs += plat::TickElapsed(m_last, now);
      m_last = now;
      const uint64_t due = elapsedMs * 10000 / static_cast<uint64_t>(m_frameTime);
      if (due > sent + maxLag) sent = due - 1;
      if (sent < due) {
        DrawTestPattern(m_frame.data(), m_width, m_height, static_cast<unsigned>(sent));
        Deliver(m_frame.data(), static_cast<DWORD>(m_frame.size()));
        ++sent;
        continue;
      }
      // Under a test clock time moves in jumps: look again soon.
      const uint64_t nextMs = ((sent + 1) * static_cast<uint64_t>(m_frameTime) + 9999) / 10000;
      uint64_t waitMs = nextMs > elapsedMs ? nextMs - elapsedMs : 1;
      if (plat::TestClock::Installed()) waitMs = 2;
      waitMs = std::min<uint64_t>(waitMs, 100);
      std::unique_lock<std::mutex> lock(m_lock);
      m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return Stopping(); });
    }
  }

 private:
  const int m_width;
  const int m_height;
  const LONGLONG m_frameTime;
  std::vector<BYTE> m_frame;
  DWORD m_last;
  std::mutex m_lock;
  std::condition_variable m_wake;
};

}  // namespace

void DrawTestPattern(uint8_t* out, int width, int height, unsigned number) {
  const size_t row = static_cast<size_t>(width) * 3;
  // Bars: one picture row, repeated.
  for (int x = 0; x < width; ++x) {
    const uint8_t* c = kBars[static_cast<size_t>(x) * 8 / width];
    std::copy(c, c + 3, out + static_cast<size_t>(x) * 3);
  }
  for (int y = 1; y < height; ++y) std::copy(out, out + row, out + y * row);
  // Squares: the picture's top rows are the last rows in memory.
  for (int bit = 0; bit < kBits; ++bit) {
    const uint8_t level = (number >> (kBits - 1 - bit)) & 1 ? 255 : 0;
    const int x0 = bit * kSquare;
    if (x0 >= width) break;
    const int x1 = std::min(width, x0 + kSquare);
    for (int y = 0; y < kSquare && y < height; ++y) {
      uint8_t* line = out + static_cast<size_t>(height - 1 - y) * row;
      std::fill(line + x0 * 3, line + x1 * 3, level);
    }
  }
}

CameraResult OpenPatternCamera(const CameraRequest& request, CameraFrameProc proc, void* context,
                               std::unique_ptr<CameraStream>& stream) {
  stream = StartCapture(std::make_shared<PatternCore>(request, proc, context));
  return CameraResult::kOk;
}

}  // namespace plat::media
