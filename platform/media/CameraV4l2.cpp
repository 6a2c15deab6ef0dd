// Cameras through V4L2: capture nodes among /dev/video0 ... /dev/video9,
// streamed through memory-mapped buffers and converted to the frame format
// asked for.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/core/GbkText.h"
#include "platform/media/CameraConvert.h"
#include "platform/media/CameraStreams.h"
#include "platform/media/VideoLog.h"

namespace plat::media {
namespace {

constexpr int kCameraSlots = 10;
// The driver may grant another number, so MapBuffers goes by the count that comes back.
constexpr unsigned kBuffers = 4;

// Repeats a call that a signal interrupted, so a negative result is a real failure and errno still
// tells the caller why.
int Xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

std::string DevicePath(int index) { return "/dev/video" + std::to_string(index); }

// The card name as the system's text: GBK, non-GBK characters as '?'.
std::string CardName(const v4l2_capability& cap) {
  const char* card = reinterpret_cast<const char*>(cap.card);
  // The card name sits in a fixed-size byte array; strnlen keeps the read inside it even without a
  // terminator.
  std::string utf8(card, strnlen(card, sizeof cap.card));
  std::string gbk;
  if (plat::Utf8ToGbk(utf8, gbk)) return gbk;
  for (char& c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return utf8;
}

// True for a node that captures video by streaming (metadata and output
// nodes of the same camera are not).
bool IsCaptureNode(int fd, v4l2_capability& cap) {
  std::memset(&cap, 0, sizeof cap);
  if (Xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) return false;
  // `capabilities` covers the whole device and `device_caps` just the opened node. Without this
  // choice a camera's metadata node would pass as a capture node.
  const __u32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// Decides which formats are usable, both when SetFormat enumerates them and when it checks the
// driver's answer. On false, `source` is left unset.
bool SourceOf(__u32 pixelFormat, CameraConverter::Source& source) {
  switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV: source = CameraConverter::Source::kYuyv; return true;
    case V4L2_PIX_FMT_BGR24: source = CameraConverter::Source::kBgr24; return true;
    case V4L2_PIX_FMT_RGB24: source = CameraConverter::Source::kRgb24; return true;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: source = CameraConverter::Source::kMjpeg; return true;
    default: return false;
  }
}

// Lower is better: raw formats need no decoding.
int Preference(__u32 pixelFormat) {
  switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV: return 0;
    case V4L2_PIX_FMT_BGR24: return 1;
    case V4L2_PIX_FMT_RGB24: return 2;
    default: return 3;
  }
}

long Distance(__u32 w, __u32 h, int width, int height) {
  // The casts to signed long come before the subtraction, so a smaller device size does not wrap.
  // 640 x 480 against 800 x 600 gives 160 + 120 = 280.
  return std::labs(static_cast<long>(w) - width) + std::labs(static_cast<long>(h) - height);
}

__u32 Clamp(int want, __u32 min, __u32 max, __u32 step) {
  __u32 v = want < 0 ? 0 : static_cast<__u32>(want);
  if (v < min) v = min;
  if (v > max) v = max;
  // Steps count from `min` and round down: 650 wanted with min 160 and step 16 gives 160 + 490 /
  // 16 * 16 = 640. A step of 0 never reaches the division.
  if (step > 1) v = min + (v - min) / step * step;
  return v;
}

// The size the device offers nearest to width × height in `pixelFormat`.
void NearestSize(int fd, __u32 pixelFormat, int width, int height, __u32& bestW, __u32& bestH) {
  // The requested size stands if the device enumerates no sizes; SetFormat later takes whatever
  // the driver makes of it.
  bestW = static_cast<__u32>(width);
  bestH = static_cast<__u32>(height);
  long best = LONG_MAX;
  for (__u32 i = 0;; ++i) {
    v4l2_frmsizeenum size{};
    size.index = i;
    size.pixel_format = pixelFormat;
    if (Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
    if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      const long d = Distance(size.discrete.width, size.discrete.height, width, height);
      // Strictly less, so the first listed of equally near sizes wins.
      if (d < best) {
        best = d;
        bestW = size.discrete.width;
        bestH = size.discrete.height;
      }
      continue;
    }
    // Any other type describes one range for the whole format, so this single entry settles the
    // answer.
    const v4l2_frmsize_stepwise& sw = size.stepwise;
    bestW = Clamp(width, sw.min_width, sw.max_width, sw.step_width);
    bestH = Clamp(height, sw.min_height, sw.max_height, sw.step_height);
    break;
  }
}

// Open does all the setup before a capture thread exists; Run then works on that thread, and Wake
// may come from another. Open can fail at any step and leaves the cleanup to the destructor, which
// frees just what was acquired.
class V4l2Core : public CaptureCore {
 public:
  V4l2Core(CameraFrameProc proc, void* context) : CaptureCore(proc, context) {}

  ~V4l2Core() override {
    // Streaming stops first, so the driver no longer fills the buffers when they are unmapped and
    // the device is closed.
    if (m_streaming) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Xioctl(m_fd, VIDIOC_STREAMOFF, &type);
    }
    for (const Mapping& m : m_maps) munmap(m.start, m.length);
    if (m_fd >= 0) close(m_fd);
    if (m_wake >= 0) close(m_wake);
  }

  CameraResult Open(int index, const CameraRequest& request) {
    const std::string path = DevicePath(index);
    // Non-blocking, so that taking a buffer when none is ready returns EAGAIN instead of holding
    // up the thread where Wake cannot reach it.
    m_fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
      // A missing node means there is no such camera; other errors, such as lack of permission,
      // are logged and reported as a failed open.
      if (errno == ENOENT) return CameraResult::kNoCamera;
      VideoLog(path + ": " + std::strerror(errno));
      return CameraResult::kOpenFailed;
    }
    // Metadata and output nodes are no cameras, as in the list.
    v4l2_capability cap;
    if (!IsCaptureNode(m_fd, cap)) return CameraResult::kNoCamera;
    m_path = path;
    // Capture polls this descriptor beside the camera, which lets Wake end a wait for a frame.
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0) return CameraResult::kOpenFailed;
    // The format comes before the buffers: the driver sizes them for the format in force and may
    // refuse to change it once they are allocated.
    const CameraResult format = SetFormat(request);
    if (format != CameraResult::kOk) return format;
    if (request.frameTime > 0) SetFrameTime(request.frameTime);
    if (!MapBuffers()) return CameraResult::kOpenFailed;
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(m_fd, VIDIOC_STREAMON, &type) < 0) {
      VideoLog(path + ": streaming does not start: " + std::strerror(errno));
      return CameraResult::kOpenFailed;
    }
    // Set only after STREAMON succeeded, as the destructor stops the stream by this flag.
    m_streaming = true;
    m_frame.resize(m_converter.FrameBytes());
    return CameraResult::kOk;
  }

  void Wake() override {
    // An eventfd takes 8-byte values and adds them to its counter. Capture never reads it back, so
    // it stays readable and later polls return at once, which suits a stop that is final.
    const uint64_t one = 1;
    if (write(m_wake, &one, sizeof one) < 0) {
      // The counter is full only if it was woken already.
    }
  }

  void Run() override {
    // A stop that was asked for is not logged, even if the device failed at the same moment.
    if (!Capture() && !Stopping()) VideoLog(m_path + ": the camera went away");
  }

 private:
  // One mapped driver buffer; its position in m_maps is the driver's buffer index.
  struct Mapping {
    void* start;
    size_t length;
  };

  // Hands on frames until stopped (true) or until the device fails (false).
  bool Capture() {
    while (!Stopping()) {
      pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
      // Waits at most a second before looking at Stopping() again. A timeout is no failure: a
      // camera that is merely slow keeps its stream.
      const int r = poll(fds, 2, 1000);
      if (r < 0 && errno != EINTR) return false;
      if (Stopping()) break;
      // Covers the timeout and an interrupted poll; after the latter `revents` says nothing.
      if (r <= 0) continue;
      // Unplugged: the stream ends without frames or notices.
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      if (!(fds[0].revents & POLLIN)) continue;
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      if (Xioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) {
        // The device looked readable but has no filled buffer yet, so wait again.
        if (errno == EAGAIN) continue;
        return false;
      }
      // A damaged buffer is not converted, but it still goes back to the driver below.
      if (buf.index < m_maps.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
        const Mapping& m = m_maps[buf.index];
        // Limits the driver's byte count to the mapping, so Convert is never told of more bytes
        // than are mapped.
        const size_t used = buf.bytesused < m.length ? buf.bytesused : m.length;
        // A picture that does not convert is dropped and the stream goes on.
        if (m_converter.Convert(static_cast<const uint8_t*>(m.start), used, m_frame.data())) {
          Deliver(m_frame.data(), static_cast<DWORD>(m_frame.size()));
        }
      }
      // Queued again only after the conversion, because the driver may overwrite the buffer from
      // here on. Without this step the driver would run out of buffers and frames would stop.
      if (Xioctl(m_fd, VIDIOC_QBUF, &buf) < 0) return false;
    }
    return true;
  }

  CameraResult SetFormat(const CameraRequest& request) {
    // Of the formats that can be converted, the one with the size nearest
    // the request; raw ones first when equally near.
    bool found = false;
    __u32 bestFormat = 0, bestW = 0, bestH = 0;
    long bestDistance = LONG_MAX;
    // The driver numbers its formats from 0; the first index it refuses ends the list.
    for (__u32 i = 0;; ++i) {
      v4l2_fmtdesc desc{};
      desc.index = i;
      desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (Xioctl(m_fd, VIDIOC_ENUM_FMT, &desc) < 0) break;
      CameraConverter::Source source;
      if (!SourceOf(desc.pixelformat, source)) continue;
      __u32 w, h;
      NearestSize(m_fd, desc.pixelformat, request.width, request.height, w, h);
      const long d = Distance(w, h, request.width, request.height);
      // For a 640 x 480 request, MJPEG at exactly that size (distance 0) beats YUYV at 320 x 240
      // (distance 560). With both at 640 x 480, YUYV wins by preference 0 against 3.
      if (!found || d < bestDistance ||
          (d == bestDistance && Preference(desc.pixelformat) < Preference(bestFormat))) {
        found = true;
        bestFormat = desc.pixelformat;
        bestW = w;
        bestH = h;
        bestDistance = d;
      }
    }
    if (!found) {
      VideoLog("camera offers no picture format that can be converted");
      return CameraResult::kNoFormat;
    }
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = bestW;
    fmt.fmt.pix.height = bestH;
    fmt.fmt.pix.pixelformat = bestFormat;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (Xioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0) {
      VideoLog(std::string("camera refuses its own format: ") + std::strerror(errno));
      return CameraResult::kOpenFailed;
    }
    // The driver may have changed any of it: what it answered holds.
    CameraConverter::Source source;
    if (!SourceOf(fmt.fmt.pix.pixelformat, source)) return CameraResult::kNoFormat;
    // The limits keep the int casts below lossless; even 16384 x 16384 x 3 = 805,306,368 bytes
    // still fits an int.
    const __u32 maxSide = 16384;
    if (fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0 || fmt.fmt.pix.width > maxSide ||
        fmt.fmt.pix.height > maxSide || fmt.fmt.pix.bytesperline > INT_MAX) {
      return CameraResult::kNoFormat;
    }
    // The source side takes the size and row length the driver answered, the output side the
    // request. Frames therefore come out in the requested size even if the camera settled on
    // another.
    if (!m_converter.Setup(source, static_cast<int>(fmt.fmt.pix.width),
                           static_cast<int>(fmt.fmt.pix.height),
                           static_cast<int>(fmt.fmt.pix.bytesperline), request.width,
                           request.height)) {
      return CameraResult::kNoFormat;
    }
    return CameraResult::kOk;
  }

  // A wish only: a camera without frame-time control keeps its own pace.
  void SetFrameTime(LONGLONG frameTime) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Reads the current parameters first, so that S_PARM sends them back with just the frame time
    // changed.
    if (Xioctl(m_fd, VIDIOC_G_PARM, &parm) < 0 ||
        !(parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
      return;
    }
    // frameTime / 10,000,000 s, reduced to fit 32-bit terms.
    unsigned long long num = static_cast<unsigned long long>(frameTime);
    unsigned long long den = 10000000;
    // For 400000 the divisor is 400000, which gives 1/25 s. Open calls this only for a positive
    // frame time.
    const unsigned long long g = std::gcd(num, den);
    num /= g;
    den /= g;
    // Halving both terms roughly keeps the ratio, and the denominator never drops to 0.
    while (num > UINT32_MAX) {
      num /= 2;
      den = den / 2 ? den / 2 : 1;
    }
    parm.parm.capture.timeperframe.numerator = static_cast<__u32>(num);
    parm.parm.capture.timeperframe.denominator = static_cast<__u32>(den);
    if (Xioctl(m_fd, VIDIOC_S_PARM, &parm) < 0) {
      VideoLog(std::string("camera keeps its frame time: ") + std::strerror(errno));
    }
  }

  bool MapBuffers() {
    v4l2_requestbuffers req{};
    req.count = kBuffers;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(m_fd, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) {
      VideoLog(std::string("camera gives no buffers: ") + std::strerror(errno));
      return false;
    }
    // Runs to the granted count, which REQBUFS wrote back into `req`.
    for (__u32 i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (Xioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0) return false;
      void* start = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
      if (start == MAP_FAILED) return false;
      // Recorded before queueing, so the destructor unmaps it even if QBUF fails.
      m_maps.push_back(Mapping{start, buf.length});
      // Each buffer is handed to the driver before streaming starts, so it has somewhere to put
      // the first frames.
      if (Xioctl(m_fd, VIDIOC_QBUF, &buf) < 0) return false;
    }
    return true;
  }

  std::string m_path;
  // -1 marks a descriptor that was never opened; the destructor relies on it.
  int m_fd = -1;
  int m_wake = -1;
  bool m_streaming = false;
  std::vector<Mapping> m_maps;
  CameraConverter m_converter;
  // Reused for every frame: the bytes passed to Deliver are overwritten by the next conversion.
  std::vector<BYTE> m_frame;
};

}  // namespace

std::vector<CameraInfo> ListV4l2Cameras() {
  std::vector<CameraInfo> list;
  for (int index = 0; index < kCameraSlots; ++index) {
    const int fd = open(DevicePath(index).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // A node that is absent or cannot be opened is left out without a log line.
    if (fd < 0) continue;
    v4l2_capability cap;
    // Keeps the node number, not the position in the list: with video0 and video2 present the
    // entries carry 0 and 2, which is what OpenV4l2Camera takes.
    if (IsCaptureNode(fd, cap)) list.push_back(CameraInfo{index, CardName(cap)});
    close(fd);
  }
  return list;
}

CameraResult OpenV4l2Camera(int index, const CameraRequest& request, CameraFrameProc proc,
                            void* context, std::unique_ptr<CameraStream>& stream) {
  auto core = std::make_shared<V4l2Core>(proc, context);
  // The thread starts only once the device streams. On failure `stream` is untouched, and dropping
  // `core` releases whatever Open had acquired.
  const CameraResult result = core->Open(index, request);
  if (result != CameraResult::kOk) return result;
  stream = StartCapture(std::move(core));
  return CameraResult::kOk;
}

}  // namespace plat::media
