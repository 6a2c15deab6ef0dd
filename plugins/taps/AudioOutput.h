// The writer side of the audio shared memory: chunks of 40 ms offered to the
// reader, at most four waiting at once.
#pragma once

#include <mutex>

#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

namespace taps {

// The tap's ring of converted audio: 12,800 bytes, a read index (-1 = empty)
// and a write index (-1 = full). Chunks of 2,560 bytes are taken out of it.
// The ring is private to its tap object, so a lock of its own guards it.
class CSoundBuf {
 public:
  static constexpr int kSize = 12800;
  static constexpr int kChunk = 2560;

  // Stores what fits of `length` bytes; the rest is dropped.
  void Put(const BYTE* bytes, DWORD length);
  // Takes whole chunks, at most four, into `buffer` (kSize bytes); returns
  // the bytes taken.
  DWORD Get(BYTE* buffer);

  int ReadIndex() const { return m_read; }
  int WriteIndex() const { return m_write; }
  // For tests: puts the indexes into any state, damaged ones included.
  void SetIndexesForTest(int read, int write) { m_read = read, m_write = write; }

 private:
  void ResetIfDamaged();
  std::mutex m_lock;
  BYTE m_ring[kSize] = {};
  int m_read = -1;
  int m_write = 0;
};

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

  // Converted audio (16 kHz 16-bit stereo) through the ring; every whole
  // chunk taken out is multiplied by the gain and offered to the memory.
  void Write(const BYTE* bytes, DWORD length);
  void SetGain(double gain) { m_gain = gain; }
  double Gain() const { return m_gain; }
  CSoundBuf& Ring() { return m_ring; }

  // The format of what is written.
  static constexpr DWORD kChannels = 2;
  static constexpr DWORD kSampleRate = 16000;
  static constexpr DWORD kBitsPerSample = 16;

 private:
  HANDLE m_mapping = nullptr;
  BYTE* m_view = nullptr;
  plat::NamedMutex m_lock;
  double m_gain = 0.5;
  CSoundBuf m_ring;
  BYTE m_taken[CSoundBuf::kSize] = {};
};

}  // namespace taps
