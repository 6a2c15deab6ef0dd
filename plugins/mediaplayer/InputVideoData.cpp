/*
 * Takes video frames out of a named shared memory guarded by a named mutex. The frame size word
 * doubles as the full flag: non-zero means a frame waits, and writing 0 frees the place for the
 * next one. Each read first compares the format words with the wanted format, and only a match
 * leads on to the frame itself.
 */
#include "plugins/mediaplayer/InputVideoData.h"

#include <cstring>

#include "platform/sys/FileMapping.h"
#include "plugins/taps/TapShared.h"

using namespace taps;

namespace {

// An abandoned mutex is owned by the waiter too, so it must count as held and be unlocked later.
bool Held(DWORD got) { return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED; }

}  // namespace

CInputVideoData::CInputVideoData() : m_lock(kVideoLockName), m_frame(kFrameBufferBytes, 0) {
  m_hMapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kVideoMemBytes, kVideoMemName);
  // A failure here or in the mapping below leaves m_pView null, and ReadFrame then answers
  // kNothing.
  if (!m_hMapping) return;
  m_pView = static_cast<BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, kVideoMemBytes));
  if (!m_pView) return;
  // A frame left over from an earlier reader is discarded.
  const bool held = Held(m_lock.Lock(kLockWaitMs));
  StoreU32(m_pView, kVideoFrameSizeOffset, 0);
  if (held) m_lock.Unlock();
}

CInputVideoData::~CInputVideoData() {
  if (m_pView) UnmapViewOfFile(m_pView);
  if (m_hMapping) plat::CloseFileMapping(m_hMapping);
}

void CInputVideoData::SetFrameSize(int width, int height, int bytesPerPixel) {
  // Sets members only; the next ReadFrame that gets the lock writes a changed format to the shared
  // memory.
  m_nWidth = width;
  m_nHeight = height;
  m_nBytesPerPixel = bytesPerPixel;
}

CInputVideoData::Result CInputVideoData::ReadFrame(char** data, int* length, int* width, int* height) {
  if (!m_pView) return kNothing;
  if (!Held(m_lock.Lock(kLockWaitMs))) return kNothing;
  Result result = kNothing;
  const DWORD w = LoadU32(m_pView, kVideoWantedWidthOffset);
  const DWORD h = LoadU32(m_pView, kVideoWantedHeightOffset);
  const DWORD bpp = LoadU32(m_pView, kVideoBytesPerPixelOffset);
  if (w == static_cast<DWORD>(m_nWidth) && h == static_cast<DWORD>(m_nHeight) &&
      bpp == static_cast<DWORD>(m_nBytesPerPixel)) {
    const DWORD size = LoadU32(m_pView, kVideoFrameSizeOffset);
    // Computed in 64 bits so that large format words cannot wrap round to a matching size. 352 x
    // 288 x 3 gives 304128.
    const unsigned long long wanted = static_cast<unsigned long long>(w) * h * bpp;
    if (size == 0) {
      m_nLastLength = 0;
      // This is the one kNothing case that changes an output.
      if (length) *length = 0;
    } else if (size != wanted || size > kVideoPixelBytes || size > static_cast<DWORD>(kFrameBufferBytes)) {
      // Not the frame asked for, or more than the memory holds: dropped, so
      // the tap can write the next one.
      StoreU32(m_pView, kVideoFrameSizeOffset, 0);
    } else {
      // Copied while the lock is held. The pointer handed out stays the same, and the next taken
      // frame overwrites its contents.
      std::memcpy(m_frame.data(), m_pView + kVideoPixelsOffset, size);
      m_nLastLength = static_cast<int>(size);
      if (length) *length = m_nLastLength;
      if (width) *width = static_cast<int>(w);
      if (height) *height = static_cast<int>(h);
      if (data) *data = m_frame.data();
      StoreU32(m_pView, kVideoFrameSizeOffset, 0);
      result = kTaken;
    }
  } else {
    // The size word is left alone: a waiting frame of another byte count is dropped by the next
    // call's size check.
    StoreU32(m_pView, kVideoWantedWidthOffset, static_cast<DWORD>(m_nWidth));
    StoreU32(m_pView, kVideoWantedHeightOffset, static_cast<DWORD>(m_nHeight));
    StoreU32(m_pView, kVideoBytesPerPixelOffset, static_cast<DWORD>(m_nBytesPerPixel));
    result = kFormatChanged;
  }
  m_lock.Unlock();
  return result;
}
