// The video tap's frame side: the process-wide frame buffers, the fitting of a
// converted frame into the size the reader wants, and the writer of the video
// shared memory.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

namespace taps {

// Frames larger than this pass untapped: the work buffers grow to the frames
// they hold, within this bound.
inline constexpr DWORD kMaxTapWidth = 3840;
inline constexpr DWORD kMaxTapHeight = 2160;

// The frame buffers shared by every video tap object of the process.
class CVideoParam {
 public:
  // The process-wide object, made on first use.
  static CVideoParam* Instance();
  // A tap object starts and stops using the buffers; the last one to stop
  // deletes them (the next use makes fresh ones).
  static void AddUser();
  static void Release();
  // Held around the tapping steps: tap objects share the buffers.
  static std::mutex& TapLock();

  // Grows both work buffers to at least `bytes`; false when that fails.
  bool Reserve(size_t bytes);
  // Zeroes the source fields and both work buffers.
  void ClearSource();

  DWORD targetWidth = 0;
  DWORD targetHeight = 0;
  bool topDown = false;
  bool flipAllowed = false;
  bool inHost = false;
  std::vector<BYTE> bufferA;  // converted frame at source size; then the fitted frame
  std::vector<BYTE> bufferB;  // scaled image before centring
  size_t capacity = 0;
  DWORD sourceWidth = 0;
  DWORD sourceHeight = 0;
  DWORD sourceBytes = 0;

 private:
  CVideoParam();
};

// Fits a 24-bit bottom-up frame into the target size of CVideoParam, keeping
// the aspect ratio and centring it on black, in buffer A.
class CIMImageResizer {
 public:
  virtual ~CIMImageResizer() = default;
  // `pixels` holds W × H × 3 bytes (buffer A of CVideoParam).
  virtual void Resize(const BYTE* pixels, DWORD bytes, DWORD width, DWORD height);

  // The scale and the scaled size, from the source and target sizes.
  void SetSizes(DWORD width, DWORD height, DWORD targetWidth, DWORD targetHeight);
  double Scale() const { return m_scale; }
  DWORD ScaledWidth() const { return m_w; }
  DWORD ScaledHeight() const { return m_h; }

 private:
  void Enlarge(const BYTE* src, BYTE* dst);
  void Reduce(const BYTE* src, BYTE* dst);

  double m_scale = 0.0;
  DWORD m_srcWidth = 0;
  DWORD m_srcHeight = 0;
  DWORD m_w = 0;
  DWORD m_h = 0;
};

// The writer of the video shared memory.
class COutput {
 public:
  COutput();
  ~COutput();
  COutput(const COutput&) = delete;
  COutput& operator=(const COutput&) = delete;

  // Creates or opens the memory, maps it and clears FrameSize.
  bool Open();
  // True when no frame waits and the wanted size is one that can be written;
  // copies the wanted size into CVideoParam either way.
  bool IsReaderReady();
  // Fits the frame (buffer A) to the target size and writes it.
  void PutFrame(const BYTE* pixels, DWORD bytes, DWORD width, DWORD height);
  // Writes buffer A at the target size, when the reader has taken the last frame.
  void WriteFrame();

  bool IsOpen() const { return m_view != nullptr; }

 private:
  HANDLE m_mapping = nullptr;
  BYTE* m_view = nullptr;
  const BYTE* m_frame = nullptr;
  DWORD m_frameBytes = 0;
  std::unique_ptr<CIMImageResizer> m_resizer;
  plat::NamedMutex m_lock;
};

}  // namespace taps
