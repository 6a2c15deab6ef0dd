/*
 * Opens a wave-input device, queues ten zeroed buffers on it and starts recording into them. Open
 * must come first; Start then queues the buffers itself through PrepareBuffers. The device holds
 * the buffers while it records, so Reset frees them only after the device has let go of them.
 */
#include "libs/avdevices/waverec/AudioRec.h"

#include <new>

CAudioRec::~CAudioRec() {
  Close();
  // A close that failed leaves the device open; the buffers must not outlive
  // this object either way.
  ReleaseBuffers();
}

int CAudioRec::Open(const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance, DWORD flags,
                    DWORD bytesPerBuffer, UINT device) {
  if (m_handle != nullptr) return 1;
  WAVEFORMATEX fallback;
  if (format == nullptr) {
    fallback.wFormatTag = WAVE_FORMAT_PCM;
    fallback.nChannels = 1;
    fallback.nSamplesPerSec = 8000;
    fallback.wBitsPerSample = 16;
    fallback.nBlockAlign = 2;
    fallback.nAvgBytesPerSec = 16000;
    fallback.cbSize = 0;
    format = &fallback;
  }
  // The query only asks whether the device takes the format; it opens nothing and needs no handle.
  m_result = waveInOpen(nullptr, device, format, 0, 0, WAVE_FORMAT_QUERY);
  if (m_result != MMSYSERR_NOERROR) return 0;
  HWAVEIN handle = nullptr;
  m_result = waveInOpen(&handle, device, format, callback, instance, flags);
  if (m_result != MMSYSERR_NOERROR) return 0;
  m_handle = handle;
  m_bytesPerBuffer = bytesPerBuffer;
  return 1;
}

int CAudioRec::PrepareBuffers() {
  if (m_headers == nullptr) {
    m_headers = new (std::nothrow) WAVEHDR[kBufferCount]();
    if (m_headers == nullptr) return 0;
    for (int i = 0; i < kBufferCount; ++i) {
      m_headers[i].lpData = new (std::nothrow) char[m_bytesPerBuffer]();
      if (m_headers[i].lpData == nullptr) {
        // The array starts zeroed, so the buffers not yet made are null and deleting them does
        // nothing.
        ReleaseBuffers();
        return 0;
      }
      m_headers[i].dwBufferLength = m_bytesPerBuffer;
    }
  }
  for (int i = 0; i < kBufferCount; ++i) {
    m_result = waveInPrepareHeader(m_handle, &m_headers[i], sizeof(WAVEHDR));
    if (m_result != MMSYSERR_NOERROR) return 0;
    m_result = waveInAddBuffer(m_handle, &m_headers[i], sizeof(WAVEHDR));
    if (m_result != MMSYSERR_NOERROR) return 0;
  }
  return 1;
}

int CAudioRec::Start() {
  if (m_handle == nullptr) return 0;
  if (!PrepareBuffers()) return 0;
  m_result = waveInStart(m_handle);
  return m_result == MMSYSERR_NOERROR ? 1 : 0;
}

int CAudioRec::Reset() {
  if (m_handle == nullptr) return 1;
  m_result = waveInReset(m_handle);
  // After a failed reset the device may still write into the buffers, so they are kept.
  if (m_result == MMSYSERR_NOERROR) ReleaseBuffers();
  return 1;
}

int CAudioRec::ReleaseBuffers() {
  if (m_headers == nullptr) return 0;
  for (int i = 0; i < kBufferCount; ++i) {
    // Unpreparing must come before the memory is freed, and it needs an open device.
    if (m_handle != nullptr) waveInUnprepareHeader(m_handle, &m_headers[i], sizeof(WAVEHDR));
    delete[] m_headers[i].lpData;
  }
  delete[] m_headers;
  m_headers = nullptr;
  return 1;
}

int CAudioRec::Close() {
  if (m_handle == nullptr) return 0;
  m_result = waveInReset(m_handle);
  // A failure keeps the handle, so Close can be called again.
  if (m_result != MMSYSERR_NOERROR) return 0;
  m_result = waveInClose(m_handle);
  if (m_result != MMSYSERR_NOERROR) return 0;
  m_handle = nullptr;
  return 1;
}
