// The reader of the video tap's shared memory "IMVIDEOSHAREMEM": it tells the
// tap the frame format it wants and takes one waiting frame at a time into a
// buffer of its own.
//
// One per running player video input, made and deleted by it on the UI
// thread; ReadFrame runs on the input's timer thread.
#pragma once

#include <vector>

#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

class CInputVideoData {
 public:
  // What ReadFrame found.
  enum Result {
    kNothing = 0,       // no frame waiting, the lock not got, or no memory
    kTaken = 1,         // a frame of the wanted format was taken
    kFormatChanged = 2  // the memory asked for another format: the wanted one was written
  };

  static constexpr int kFrameBufferBytes = 0x240000;

  CInputVideoData();
  ~CInputVideoData();
  CInputVideoData(const CInputVideoData&) = delete;
  CInputVideoData& operator=(const CInputVideoData&) = delete;

  void SetFrameSize(int width, int height, int bytesPerPixel);
  // Under the memory's lock. kTaken: *data points at the frame in this
  // reader's buffer, *length its bytes, *width and *height its size, and the
  // memory is free for the next frame. A size word other than the wanted
  // frame's bytes, or one beyond the memory, is dropped (the word is cleared)
  // and reported as kNothing. Otherwise the outputs are left as they were.
  Result ReadFrame(char** data, int* length, int* width, int* height);

  bool HasView() const { return m_pView != nullptr; }
  int LastLength() const { return m_nLastLength; }

 private:
  HANDLE m_hMapping = nullptr;
  BYTE* m_pView = nullptr;
  plat::NamedMutex m_lock;
  int m_nWidth = 352;
  int m_nHeight = 288;
  int m_nBytesPerPixel = 3;
  int m_nLastLength = 0;
  std::vector<char> m_frame;
};
