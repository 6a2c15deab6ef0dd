/*
 * Ties inputs and effects to the device manager for as long as they live and gives them default
 * behaviour. A video frame enters through InputVideoData on a capture thread and either goes
 * straight to the manager or is copied into the input's own buffer, which is read through
 * GetVideoData. One lock shared by the video inputs guards these buffers, so a reader has to hold
 * it between Lock and Unlock.
 */
#include "libs/avdevices/AVIOInputBases.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "libs/avdevices/AVIODevManager.h"

// ---- Audio inputs ----

IAVIOAudioInputBase::IAVIOAudioInputBase(CAVIODevManager* manager, HWND window)
    : m_pAVIODevManager(manager), m_hWnd(window) {
  if (!manager) return;
  m_nFrameSize = manager->GetAudioFrameSize();
  m_nID = manager->GetVaildAudioInputBaseID();
  manager->RegisterAudioInputBase(m_nID, this);
}

IAVIOAudioInputBase::~IAVIOAudioInputBase() {
  // Only this input's own entry: a refused input sharing id 0 with a
  // registered one must not take that one with it.
  if (m_pAVIODevManager) m_pAVIODevManager->unRegisterAudioInputBase(m_nID, this);
}

// ---- Video inputs ----

IAVIOVideoInputBase::IAVIOVideoInputBase(CAVIODevManager* manager, int type, HWND window)
    : m_hMutex(avio::OpenNamedLock("VideoInputBase")), m_pAVIODevManager(manager), m_hWnd(window), m_nType(type) {
  if (!manager) return;
  m_pBitmapInfo = manager->GetBitampInfo();
  m_nFrameSize = static_cast<int>(m_pBitmapInfo->bmiHeader.biSizeImage);
  m_nID = manager->GetVaildVideoInputBaseID();
  if (type == 1) m_pFrame = new char[static_cast<size_t>(m_nFrameSize)]();
  // Registration comes last, once size, id and overlay buffer are set, because the manager can
  // reach the object from here on.
  manager->RegisterVideoInputBase(m_nID, this);
}

IAVIOVideoInputBase::~IAVIOVideoInputBase() {
  if (m_pAVIODevManager) m_pAVIODevManager->unRegisterVideoInputBase(m_nID, this);
  // The buffer is freed under the shared lock, so a mixer that holds the lock while reading the
  // picture does not lose it midway.
  avio::LockHold hold(m_hMutex);
  delete[] m_pFrame;
  m_pFrame = nullptr;
}

void IAVIOVideoInputBase::SetVideoInputType(int type) {
  if (!m_pAVIODevManager) return;
  m_nType = type;
  avio::LockHold hold(m_hMutex);
  // A change from one nonzero type to another keeps the buffer and the picture in it.
  if (type != 0 && !m_pFrame) {
    m_pFrame = new char[static_cast<size_t>(m_nFrameSize)]();
  } else if (type == 0) {
    delete[] m_pFrame;
    m_pFrame = nullptr;
  }
}

void IAVIOVideoInputBase::InputVideoData(char* pixels, int len) {
  if (!m_pAVIODevManager) return;
  if (m_nType == 0) {
    m_pAVIODevManager->InputVideoData(m_nID, pixels, len);
    return;
  }
  avio::LockHold hold(m_hMutex);
  // The buffer is tested under the lock because SetVideoInputType may have freed it since the type
  // was read. A frame of another length is dropped and the previous picture stays.
  if (m_pFrame && pixels && len == m_nFrameSize) std::memcpy(m_pFrame, pixels, static_cast<size_t>(len));
}

int IAVIOVideoInputBase::Lock(unsigned long ms) {
  // The lock is recursive: a thread may take it again, but owes one Unlock for each call that
  // returned 1.
  return m_hMutex->try_lock_for(std::chrono::milliseconds(ms)) ? 1 : 0;
}

int IAVIOVideoInputBase::Unlock(unsigned long) {
  m_hMutex->unlock();
  return 1;
}

// ---- Effects ----

IAVIOVideoProcessorBase::IAVIOVideoProcessorBase(CAVIODevManager* manager, int reserved)
    : m_nReserved(reserved), m_pAVIODevManager(manager) {
  if (!manager) return;
  m_nID = manager->GetVaildVideoProcessorBaseID();
  m_pBitmapInfo = manager->GetBitampInfo();
  manager->RegisterVideoProcessorBase(m_nID, this);
}

IAVIOVideoProcessorBase::~IAVIOVideoProcessorBase() {
  if (m_pAVIODevManager) m_pAVIODevManager->unRegisterVideoProcessorBase(m_nID, this);
}

CSize IAVIOVideoProcessorBase::CalcDestSize(CSize in) { return in; }

int IAVIOVideoProcessorBase::ProcessPixels(RGBX* src, CSize, RGBX* dst, CSize dstSize) {
  if (!src || !dst || dstSize.cx <= 0 || dstSize.cy <= 0) return 1;
  // The byte count comes from dstSize alone, so src must hold at least that many pixels.
  std::memcpy(dst, src, static_cast<size_t>(dstSize.cx) * static_cast<size_t>(dstSize.cy) * sizeof(RGBX));
  return 1;
}

RGBX IAVIOVideoProcessorBase::CalcWeightedColor(RGBX* pixels, CSize size, double x, double y) {
  RGBX result;
  if (!pixels || size.cx <= 0 || size.cy <= 0) return result;
  // Kept inside the picture: a point beyond its edge takes the edge pixel.
  auto at = [&](int col, int row) -> const RGBX& {
    col = std::clamp(col, 0, static_cast<int>(size.cx) - 1);
    row = std::clamp(row, 0, static_cast<int>(size.cy) - 1);
    return pixels[static_cast<size_t>(row) * static_cast<size_t>(size.cx) + static_cast<size_t>(col)];
  };
  // Left of or above the picture nothing is interpolated: (-0.5, 3.7) gives pixel (0, 3).
  if (x < 0 || y < 0) {
    result = at(std::max(0, static_cast<int>(x)), std::max(0, static_cast<int>(y)));
    return result;
  }
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const double fx = x - ix, fy = y - iy;
  const RGBX& here = at(ix, iy);
  const RGBX& right = at(std::min(ix + 1, static_cast<int>(size.cx) - 1), iy);
  const RGBX& down = at(ix, std::min(iy + 1, static_cast<int>(size.cy) - 1));
  auto mix = [&](BYTE h, BYTE r, BYTE d) {
    // The four weights add up to 2, hence the half, which keeps the result within a byte. With fx
    // 0.25, fy 0.5, here 100, right 200 and down 60 the sum is 205, and 102.5 is cut to 102.
    return static_cast<BYTE>(static_cast<int>((fx * r + (1 - fx) * h + (1 - fy) * h + fy * d) * 0.5));
  };
  result.red = mix(here.red, right.red, down.red);
  result.green = mix(here.green, right.green, down.green);
  result.blue = mix(here.blue, right.blue, down.blue);
  result.spare = 0;
  return result;
}

// ---- Windows ----

IAVIOWindow::IAVIOWindow() { CAVIODevManager::getInstance().AddRefWnd(); }

IAVIOWindow::~IAVIOWindow() { CAVIODevManager::getInstance().ReleaseRefWnd(); }
