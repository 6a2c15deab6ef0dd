/*
 * Turns a wave-input device into a series of PCM callbacks. CWaveCapture guards one
 * CSoundCaptureStream, which holds the wave format, the recorder and the notify thread. SetFormat
 * has to come before Start, because the device is opened with the stored format and buffer size.
 * Each full buffer travels from the notify thread's Run through OnBufferDone and Deliver to the
 * callback, then back into the device's queue. Stop deletes the stream, so a stopped object cannot
 * record again.
 */
#include "avengine/devices/WaveCapture.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/sys/Thread.h"

namespace mevo {
namespace {

CWaveCaptureFactory g_waveCaptureFactory;

AVDeviceListBlock g_waveInDevices;

}  // namespace

// ---- notify thread ----

void CSoundCaptureStreamNotify::Run() {
  plat::ThreadMessage msg;
  for (;;) {
    const int got = plat::GetMessage(msg);
    if (got == plat::kGetMessageQuit) break;
    if (got != plat::kGetMessageOk || msg.message != MM_WIM_DATA) continue;
    m_stream->OnBufferDone(reinterpret_cast<WAVEHDR*>(msg.lParam));
  }
}

// ---- stream ----

CSoundCaptureStream::~CSoundCaptureStream() {
  // The notify thread goes first, so no message about a buffer released below
  // is ever handled.
  if (m_notify != nullptr) StopAndDelete(m_notify, kThreadStopTimeoutMs);
  if (m_capturing) {
    m_rec.Reset();
    m_rec.Close();
    m_capturing = false;
  }
  delete m_mediaType;
  m_mediaType = nullptr;
}

int CSoundCaptureStream::SetFormat(const CodecFormatSide& format) {
  m_format.wFormatTag = WAVE_FORMAT_PCM;
  m_format.nChannels = format.channels;
  m_format.nSamplesPerSec = format.samplesPerSec;
  m_format.wBitsPerSample = format.bitsPerSample;
  // Bytes for one sample across all channels: 16-bit mono gives 1 * (16 / 8) = 2, which at 8000
  // samples a second makes 16000 bytes a second.
  m_format.nBlockAlign = static_cast<WORD>(format.channels * (format.bitsPerSample / 8));
  m_format.nAvgBytesPerSec = format.samplesPerSec * m_format.nBlockAlign;
  m_format.cbSize = 0;
  // One codec input block sets all three sizes, so a buffer that passes the full-length test in
  // OnBufferDone also meets Deliver's minimum.
  m_bytesPerBuffer = format.inBytes;
  m_expectedBytes = format.inBytes;
  m_minCallbackLength = format.inBytes;
  delete m_mediaType;
  m_mediaType = new CodecMediaType;
  m_mediaType->majorKind = 2;
  // The record points at the stream's own m_format, not at a copy, so what GetMediaType hands out
  // is valid only while the stream lives.
  m_mediaType->format = reinterpret_cast<uint8_t*>(&m_format);
  return 0;
}

int CSoundCaptureStream::Start(const int32_t* device) {
  const UINT count = waveInGetNumDevs();
  m_device = WAVE_MAPPER;
  // A null, negative or too large index falls back to WAVE_MAPPER: with two devices, 0 and 1 are
  // taken as they are, 2 is not.
  if (device != nullptr && *device >= 0 && static_cast<UINT>(*device) < count) m_device = static_cast<UINT>(*device);
  // The thread must run before the device opens, as Open needs its id as the target of the buffer
  // messages.
  if (m_notify == nullptr) {
    m_notify = new CSoundCaptureStreamNotify(this);
    m_notify->StartAndWait();
  }
  if (m_rec.Open(&m_format, m_notify->ThreadId(), reinterpret_cast<DWORD_PTR>(this), CALLBACK_THREAD,
                 m_bytesPerBuffer, m_device) &&
      m_rec.Start()) {
    m_capturing = true;
    return 0;
  }
  return 1;
}

void CSoundCaptureStream::SetCallback(AVCaptureDataCallback callback, void* user) {
  m_callback = callback;
  m_user = user;
}

void CSoundCaptureStream::Deliver(const char* data, int length) {
  if (m_callback != nullptr && length >= static_cast<int>(m_minCallbackLength)) {
    m_callback(data, length, m_user, 2, 0);
  }
}

void CSoundCaptureStream::OnBufferDone(WAVEHDR* header) {
  const HWAVEIN handle = m_rec.Handle();
  if (header == nullptr || handle == nullptr) return;
  waveInUnprepareHeader(handle, header, sizeof(WAVEHDR));
  // A part-filled buffer only comes back at a reset: it is neither delivered
  // nor queued again.
  if (header->dwBytesRecorded != m_expectedBytes) return;
  Deliver(header->lpData, static_cast<int>(header->dwBytesRecorded));
  // Queued again only after the callback has returned, since the device may overwrite the data
  // from then on; a callback that needs it longer must copy it. The header has to be prepared
  // again before it is added.
  waveInPrepareHeader(handle, header, sizeof(WAVEHDR));
  waveInAddBuffer(handle, header, sizeof(WAVEHDR));
}

// ---- capture object ----

CWaveCapture::CWaveCapture() : m_stream(new CSoundCaptureStream) {}

CWaveCapture::~CWaveCapture() { delete m_stream; }

int CWaveCapture::SetFormat(const void* format, const uint8_t*) {
  if (m_formatSet || m_stream == nullptr || format == nullptr) return 0;
  m_stream->SetFormat(*static_cast<const CodecFormatSide*>(format));
  m_formatSet = true;
  return 0;
}

int CWaveCapture::Start(const int32_t* device) {
  // After Stop the stream is gone: refused rather than touching it.
  if (m_stream == nullptr) return 1;
  if (m_started) return 0;
  m_started = true;
  // Reporting a device that never opened as started would leave the caller
  // waiting for data that cannot come.
  return m_stream->Start(device) == 0 ? 0 : 1;
}

int CWaveCapture::Stop() {
  // The stream's destructor ends the notify thread and closes a running device; a second Stop
  // deletes null, which does nothing.
  delete m_stream;
  m_stream = nullptr;
  m_started = false;
  return 0;
}

void CWaveCapture::SetDataCallback(AVCaptureDataCallback callback, void* user) {
  if (m_stream != nullptr) m_stream->SetCallback(callback, user);
}

AVDeviceListBlock* CWaveCapture::EnumDevices() {
  AVDeviceListBlock& block = g_waveInDevices;
  std::memset(block.names, 0, sizeof block.names);
  const UINT count = waveInGetNumDevs();
  // Beyond the block's room the count says how many names it holds.
  block.count = static_cast<int32_t>(count < kDeviceListSlots ? count : kDeviceListSlots);
  for (int i = 0; i < block.count; ++i) {
    WAVEINCAPS caps;
    // A device that cannot be queried keeps an empty name, so that slot numbers still match the
    // device indexes Start takes.
    if (waveInGetDevCaps(static_cast<UINT_PTR>(i), &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    std::strncpy(block.names[i], caps.szPname, kDeviceNameSlotSize - 1);
  }
  return count == 0 ? nullptr : &block;
}

int CWaveCapture::GetMediaType(int32_t, CodecMediaType** out) {
  if (!m_formatSet || m_stream == nullptr || out == nullptr) return 1;
  *out = m_stream->MediaType();
  return 0;
}

int CWaveCapture::GetSampleSize(int32_t, uint32_t* out) {
  if (!m_formatSet || m_stream == nullptr || out == nullptr) return 1;
  *out = m_stream->BytesPerBuffer();
  return 0;
}

// ---- factory ----

IAVCaptureBase* CWaveCaptureFactory::CreateInstance(int) { return new (std::nothrow) CWaveCapture; }

int CWaveCaptureFactory::GetInfo(AVIOModule* module) {
  if (!module) return 1;
  module->key[0] = 2;
  module->key[1] = 1;
  module->key[2] = 2;
  module->revision = 2;
  module->factory = this;
  module->extra = nullptr;
  module->name = "Wave Capture";
  return 0;
}

int WaveCaptureModuleInit(AVIOModule* module) { return g_waveCaptureFactory.GetInfo(module); }

}  // namespace mevo
