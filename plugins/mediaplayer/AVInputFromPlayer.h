// The reader of the audio tap's shared memory "IMAUDIOSHAREMEM": it moves what
// the tap appended into a buffer of its own and hands it out frame by frame.
//
// One reader per process, shared by the player audio inputs through
// GetInstance/ReleaseInstance (counted, so one input stopping cannot pull the
// reader from under another). Poll and Read are called on the audio input's
// timer thread; the reader's own lock keeps two inputs' ticks apart.
#pragma once

#include <memory>
#include <mutex>

#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

class CAVInputFromPlayer {
 public:
  // Bytes the reader keeps between ticks; a chunk that would fill it is dropped.
  static constexpr int kBufferBytes = 12800;

  static CAVInputFromPlayer* GetInstance();
  static void ReleaseInstance();
  // How many holders the shared reader has (0: none exists).
  static int Users();

  CAVInputFromPlayer();
  ~CAVInputFromPlayer();
  CAVInputFromPlayer(const CAVInputFromPlayer&) = delete;
  CAVInputFromPlayer& operator=(const CAVInputFromPlayer&) = delete;

  // Takes what the tap wrote, under the memory's lock: nothing when the lock
  // is not got within its wait or the tap marks the memory busy.
  void Poll();
  // Zeroes `length` bytes of `destination`, copies up to `length` buffered
  // bytes there and reports their number in *got.
  void Read(char* destination, int length, int* got);

  bool HasView() const { return m_pView != nullptr; }
  int Buffered() const { return m_nFill; }

 private:
  HANDLE m_hMapping = nullptr;
  BYTE* m_pView = nullptr;
  plat::NamedMutex m_lock;
  std::mutex m_bufferLock;
  char m_buffer[kBufferBytes] = {};
  int m_nFill = 0;
};
