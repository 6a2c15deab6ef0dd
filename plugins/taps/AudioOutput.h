// The writer side of the audio shared memory: chunks of 40 ms offered to the
// reader, at most four waiting at once.
#pragma once

#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

namespace taps {

class COutputData {
 public:
  COutputData();
  ~COutputData();
  COutputData(const COutputData&) = delete;
  COutputData& operator=(const COutputData&) = delete;

  // Creates or opens the memory and maps it; the header is left as it is.
  bool Open();
  // Offers one chunk; it is dropped when the memory is busy or full.
  void WriteChunk(const BYTE* bytes, DWORD length);

  bool IsOpen() const { return m_view != nullptr; }

 private:
  HANDLE m_mapping = nullptr;
  BYTE* m_view = nullptr;
  plat::NamedMutex m_lock;
};

}  // namespace taps
