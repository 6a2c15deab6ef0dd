#include "plugins/call/SoundOut.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kQueuedAtStart = 3;
// A device that was reset hands its buffers back at once; these bound the
// waits for that (and for the thread's start) on a loaded machine.
constexpr auto kThreadStartWait = std::chrono::seconds(5);
constexpr auto kCloseWait = std::chrono::seconds(3);

}  // namespace

CSoundOut::CSoundOut() {
  m_thread.Start([this] { Run(); });
}

CSoundOut::~CSoundOut() {
  Stop();
  WaitClosed(3000);
  m_thread.PostQuit();
  m_thread.Join();
}

void CSoundOut::SetData(DataCallback callback, void* owner) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_callback = callback;
  m_owner = owner;
}

bool CSoundOut::WaitThreadId() {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_changed.wait_for(lock, kThreadStartWait, [this] { return m_threadId != 0; });
}

bool CSoundOut::Start(const WAVEFORMATEX* format, UINT device) {
  if (!WaitThreadId()) return false;
  std::unique_lock<std::mutex> lock(m_lock);
  if (m_bPlaying || m_callback == nullptr || m_owner == nullptr) return false;
  if (format != nullptr) m_Format = *format;
  if (!m_changed.wait_for(lock, kCloseWait, [this] { return m_hWaveOut == nullptr; })) return false;
  const MMRESULT opened = waveOutOpen(&m_hWaveOut, device, &m_Format, m_threadId, 0, CALLBACK_THREAD);
  if (opened != MMSYSERR_NOERROR) {
    m_hWaveOut = nullptr;
    Error(opened, "in start()");
    return false;
  }
  m_bPlaying = true;
  // The frame size follows from the format, whatever block alignment the
  // record claims: a buffer always holds whole frames.
  m_bufferBytes = m_Format.nChannels * (m_Format.wBitsPerSample / 8) * m_BufferSize;
  for (int i = 0; i < kQueuedAtStart; ++i) {
    CBuffer buffer(m_bufferBytes);
    buffer.m_bOwns = false;  // the device's header holds it from now on
    m_callback(&buffer, m_owner);
    if (!AddOutputBufferToQueue(&buffer)) delete[] buffer.ptr;
  }
  if (m_nQueued == 0) StopLocked();
  return true;
}

void CSoundOut::Stop() {
  std::lock_guard<std::mutex> hold(m_lock);
  StopLocked();
}

void CSoundOut::StopLocked() {
  if (!m_bPlaying) return;
  m_bPlaying = false;
  // Every queued buffer comes back now, each as MM_WOM_DONE to the thread.
  const MMRESULT reset = waveOutReset(m_hWaveOut);
  if (reset != MMSYSERR_NOERROR) Error(reset, "in stop()");
  // With nothing queued no buffer will come back to close the device.
  if (m_nQueued == 0) CloseLocked();
  m_changed.notify_all();
}

void CSoundOut::CloseLocked() {
  if (m_hWaveOut == nullptr) return;
  const MMRESULT closed = waveOutClose(m_hWaveOut);
  m_hWaveOut = nullptr;
  if (closed != MMSYSERR_NOERROR) Error(closed, "in stop()");
  m_changed.notify_all();
}

bool CSoundOut::IsPlaying() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bPlaying;
}

bool CSoundOut::IsOpen() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_hWaveOut != nullptr;
}

int CSoundOut::QueuedBuffers() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_nQueued;
}

DWORD CSoundOut::GetThreadId() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_threadId;
}

bool CSoundOut::WaitClosed(DWORD ms) {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_hWaveOut == nullptr; });
}

void CSoundOut::Run() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_threadId = plat::GetCurrentThreadId();
  }
  m_changed.notify_all();
  plat::ThreadMessage msg;
  // Every message before WM_QUIT is taken, so buffers handed back by a last
  // reset are freed and the device closed before the thread ends.
  while (plat::GetMessage(msg) == plat::kGetMessageOk) {
    if (msg.message == MM_WOM_DONE && msg.lParam != 0) OnWOM_DONE(reinterpret_cast<WAVEHDR*>(msg.lParam));
  }
}

void CSoundOut::OnWOM_DONE(WAVEHDR* header) {
  std::lock_guard<std::mutex> hold(m_lock);
  const MMRESULT unprepared = waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
  if (unprepared != MMSYSERR_NOERROR) {
    Error(unprepared, "in OnWOM_DONE()");
    return;
  }
  --m_nQueued;
  // A buffer without bytes (its allocation failed) has nothing to refill.
  if (m_bPlaying && header->lpData != nullptr) {
    CBuffer buffer(header->lpData, m_bufferBytes);
    m_callback(&buffer, m_owner);
    if (buffer.ByteLen > 0 && AddOutputBufferToQueue(&buffer)) {
      delete header;
      return;
    }
    // At the end of the data, or with a buffer the device refused: the
    // output stops, and closes once the last buffer is back.
    StopLocked();
  }
  delete[] reinterpret_cast<BYTE*>(header->lpData);
  delete header;
  if (m_nQueued == 0 && !m_bPlaying) CloseLocked();
}

bool CSoundOut::AddOutputBufferToQueue(CBuffer* buffer) {
  auto* header = new WAVEHDR;
  header->lpData = reinterpret_cast<LPSTR>(buffer->ptr);
  header->dwBufferLength = static_cast<DWORD>(buffer->ByteLen > 0 ? buffer->ByteLen : 0);
  header->dwFlags = 0;
  MMRESULT result = waveOutPrepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
  if (result != MMSYSERR_NOERROR) {
    Error(result, "in AddOutputBufferToQueue()");
    delete header;
    return false;
  }
  result = waveOutWrite(m_hWaveOut, header, sizeof(WAVEHDR));
  if (result != MMSYSERR_NOERROR) {
    Error(result, "in AddOutputBufferToQueue()");
    waveOutUnprepareHeader(m_hWaveOut, header, sizeof(WAVEHDR));
    delete header;
    return false;
  }
  ++m_nQueued;
  return true;
}

void CSoundOut::Error(MMRESULT result, const char* where) {
  char text[101] = {};
  waveOutGetErrorText(result, text, sizeof text);
  char message[200];
  std::snprintf(message, sizeof message, "WAVEOUT:%x:%s %s", result, text, where);
  PostSoundBox(message, MB_OK | MB_ICONWARNING);
}
