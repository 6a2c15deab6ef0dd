// A thin wrapper over a wave-input device: open it for a PCM format with a
// callback, queue a fixed ring of buffers, start, reset and close. Every
// multimedia call's result code is kept as the last result, so a caller that
// sees a failure can tell why. Used by one thread at a time.
#pragma once

#include "platform/media/Wave.h"

class CWaveIn {
 public:
  CWaveIn() = default;
  virtual ~CWaveIn() = default;
  CWaveIn(const CWaveIn&) = delete;
  CWaveIn& operator=(const CWaveIn&) = delete;

  MMRESULT LastResult() const { return m_result; }
  HWAVEIN Handle() const { return m_handle; }

 protected:
  MMRESULT m_result = MMSYSERR_NOERROR;
  HWAVEIN m_handle = nullptr;
};

class CAudioRec : public CWaveIn {
 public:
  static constexpr int kBufferCount = 10;

  CAudioRec() = default;
  ~CAudioRec() override;

  // 1 at once when a device is already open. Otherwise asks the device
  // whether it takes `format` (null: 8,000 Hz mono 16-bit), then opens it with
  // the callback, instance and flags; 1 on success, 0 on any failure.
  int Open(const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance, DWORD flags, DWORD bytesPerBuffer,
           UINT device);
  // Ten zeroed headers with buffers of the stored size, each prepared and
  // queued in turn; 1 when all are queued, 0 at the first failure (the ones
  // queued before it stay queued).
  int PrepareBuffers();
  // 0 with no device open or when the buffers cannot be queued; otherwise 1
  // when the device starts.
  int Start();
  // Drops what the device holds; when that worked, releases the buffers. 1.
  int Reset();
  // Unprepares and frees the ten headers and buffers; 0 when there are none.
  int ReleaseBuffers();
  // 0 when closed. Resets and closes; the handle is cleared (1) only when
  // both worked.
  int Close();

  WAVEHDR* Headers() const { return m_headers; }
  DWORD BytesPerBuffer() const { return m_bytesPerBuffer; }

 private:
  WAVEHDR* m_headers = nullptr;
  DWORD m_bytesPerBuffer = 0;
};
