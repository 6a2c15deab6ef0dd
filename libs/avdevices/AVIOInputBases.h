// The base classes of extra audio and video inputs, of video effects and of
// windows that show audio or video. An input or effect given a manager
// registers itself in its constructor and unregisters in its destructor;
// derived classes never call the registration operations themselves. Without
// a manager, or without a free id, an object is never registered and its data
// go nowhere.
//
// Threads: constructors and destructors on the UI thread; inputs deliver on
// their own capture threads; effects run on the encoding thread under
// "VideoOutToken". The creator owns and deletes every object here.
#pragma once

#include "libs/avdevices/AVIOLocks.h"
#include "platform/bitmapinfo.h"
#include "platform/ui/Geometry.h"
#include "platform/wintypes.h"

class CAVIODevManager;

class IAVIOAudioInputBase {
 public:
  IAVIOAudioInputBase(CAVIODevManager* manager, HWND window);
  virtual ~IAVIOAudioInputBase();
  IAVIOAudioInputBase(const IAVIOAudioInputBase&) = delete;
  IAVIOAudioInputBase& operator=(const IAVIOAudioInputBase&) = delete;

  // Slot 1 starts the input's source, slot 2 stops it. The source delivers
  // frames of GetFrameSize() bytes with CAVIODevManager::InputAudioData.
  virtual int InitAudioInput() = 0;
  virtual int DestroyAudioInput() = 0;

  int GetAudioInputID() const { return static_cast<int>(m_nID); }
  int GetFrameSize() const { return m_nFrameSize; }

 protected:
  CAVIODevManager* m_pAVIODevManager;
  HWND m_hWnd;
  int m_nFrameSize = 0;
  unsigned long m_nID = 0;
};

class IAVIOVideoInputBase {
 public:
  // Type 0: a primary input, its frames go to the manager. Type 1: an overlay
  // input, its latest frame is kept here for the video mixer.
  IAVIOVideoInputBase(CAVIODevManager* manager, int type, HWND window);
  virtual ~IAVIOVideoInputBase();
  IAVIOVideoInputBase(const IAVIOVideoInputBase&) = delete;
  IAVIOVideoInputBase& operator=(const IAVIOVideoInputBase&) = delete;

  virtual int InitVideoInput() = 0;
  virtual int DestroyVideoInput() = 0;
  // Restarts the input's own pace with 1000 / fps ms.
  virtual int SetVideoInputFrame(int fps) = 0;

  void SetVideoInputType(int type);
  // One frame of the input, from its capture thread.
  void InputVideoData(char* pixels, int len);
  // The lock every video input shares; 1 when it was taken within `ms`.
  int Lock(unsigned long ms);
  int Unlock(unsigned long);

  int GetVideoInputID() const { return static_cast<int>(m_nID); }
  int GetVideoInputType() const { return m_nType; }
  char* GetVideoData() const { return m_pFrame; }
  void SetVideoInputPos(int pos) { m_nPos = pos; }
  int GetVideoInputPos() const { return m_nPos; }
  void SetVideoInputFactor(double factor) { m_dFactor = factor; }
  double GetVideoInputFactor() const { return m_dFactor; }
  void SetVideoInputMaskColor(unsigned int color) { m_nMaskColor = color; }
  unsigned int GetVideoInputMaskColor() const { return m_nMaskColor; }
  void SetVideoInputAlpha(int alpha) { m_nAlpha = alpha; }
  int GetVideoInputAlpha() const { return m_nAlpha; }

 protected:
  avio::NamedMutex* m_hMutex;
  CAVIODevManager* m_pAVIODevManager;
  HWND m_hWnd;
  BITMAPINFO* m_pBitmapInfo = nullptr;
  int m_nFrameSize = 0;
  char* m_pFrame = nullptr;
  int m_nType;
  unsigned long m_nID = 0;
  int m_nPos = 3;
  double m_dFactor = 0.5;
  unsigned int m_nMaskColor = 0;
  int m_nAlpha = 100;
};

// One pixel as the effects see it: red, green, blue and a byte without colour.
struct RGBX {
  BYTE red = 0;
  BYTE green = 0;
  BYTE blue = 0;
  BYTE spare = 0;
};

class IAVIOVideoProcessorBase {
 public:
  IAVIOVideoProcessorBase(CAVIODevManager* manager, int reserved);
  virtual ~IAVIOVideoProcessorBase();
  IAVIOVideoProcessorBase(const IAVIOVideoProcessorBase&) = delete;
  IAVIOVideoProcessorBase& operator=(const IAVIOVideoProcessorBase&) = delete;

  // An effect that changes the size is skipped by the encoder.
  virtual CSize CalcDestSize(CSize in);
  // Writes the processed picture to dst; nonzero when it did.
  virtual int ProcessPixels(RGBX* src, CSize srcSize, RGBX* dst, CSize dstSize);

  // The colour at (x, y) between pixels: the mean of the horizontal and the
  // vertical interpolation. Rows of size.cx pixels.
  static RGBX CalcWeightedColor(RGBX* pixels, CSize size, double x, double y);

  int GetVideoProcessorID() const { return static_cast<int>(m_nID); }

 protected:
  int m_nReserved;
  BITMAPINFO* m_pBitmapInfo = nullptr;
  CAVIODevManager* m_pAVIODevManager;
  unsigned long m_nID = 0;
};

// A window that shows audio or video: keeps the manager alive and counted.
class IAVIOWindow {
 public:
  IAVIOWindow();
  virtual ~IAVIOWindow();
};
