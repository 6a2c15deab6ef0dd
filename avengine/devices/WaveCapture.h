// Wave capture: records PCM from a wave-input device in a ring of ten
// buffers and hands each full buffer to the data callback on a notify thread
// of its own (raised priority). The device returns buffers to that thread by
// thread message; a buffer that comes back part-filled (as at a reset) is
// dropped, every other one goes to the callback and back to the device.
#pragma once

#include <cstdint>

#include "avengine/devices/AVCaptureBase.h"
#include "avengine/devices/Thread.h"
#include "avengine/pipeline/FactoryBase.h"
#include "libs/avdevices/waverec/AudioRec.h"
#include "platform/media/Wave.h"

namespace mevo {

class CSoundCaptureStream;

class CSoundCaptureStreamNotify : public CThread {
 public:
  explicit CSoundCaptureStreamNotify(CSoundCaptureStream* stream)
      : CThread(kThreadPriorityHighest), m_stream(stream) {}

 protected:
  void Run() override;

 private:
  CSoundCaptureStream* m_stream;
};

class CSoundCaptureStream {
 public:
  CSoundCaptureStream() = default;
  ~CSoundCaptureStream();
  CSoundCaptureStream(const CSoundCaptureStream&) = delete;
  CSoundCaptureStream& operator=(const CSoundCaptureStream&) = delete;

  // Builds the PCM wave format and the media type record from the codec's
  // raw format side; 0.
  int SetFormat(const CodecFormatSide& format);
  // 0 when the device opened and started, 1 otherwise.
  int Start(const int32_t* device);
  void SetCallback(AVCaptureDataCallback callback, void* user);
  void Deliver(const char* data, int length);

  // Called on the notify thread for every buffer the device returned.
  void OnBufferDone(WAVEHDR* header);

  CodecMediaType* MediaType() const { return m_mediaType; }
  DWORD BytesPerBuffer() const { return m_bytesPerBuffer; }
  bool Capturing() const { return m_capturing; }
  // The device the last Start asked for (a device index or WAVE_MAPPER).
  UINT Device() const { return m_device; }

 private:
  WAVEFORMATEX m_format;
  DWORD m_minCallbackLength = 0;
  DWORD m_bytesPerBuffer = 0;
  CSoundCaptureStreamNotify* m_notify = nullptr;
  AVCaptureDataCallback m_callback = nullptr;
  void* m_user = nullptr;
  CAudioRec m_rec;
  bool m_capturing = false;
  CodecMediaType* m_mediaType = nullptr;
  DWORD m_expectedBytes = 0;
  UINT m_device = WAVE_MAPPER;
};

class CWaveCapture : public IAVCaptureBase {
 public:
  CWaveCapture();
  ~CWaveCapture() override;

  const char* GetName() override { return "CWaveCapture"; }
  // The first call sets the stream's format; later ones do nothing. 0.
  int SetFormat(const void* format, const uint8_t* device) override;
  // The first call starts the stream; later ones do nothing. 0 when started
  // (or already tried), 1 when the device could not be opened or started or
  // the stream was released by Stop.
  int Start(const int32_t* device) override;
  int Stop() override;
  void SetDataCallback(AVCaptureDataCallback callback, void* user) override;
  AVDeviceListBlock* EnumDevices() override;
  // The wave input has no settings dialog: 1.
  int ShowProperties(HWND) override { return 1; }
  int GetMediaType(int32_t ignored, CodecMediaType** out) override;
  int GetSampleSize(int32_t ignored, uint32_t* out) override;

  CSoundCaptureStream* Stream() const { return m_stream; }

 private:
  CSoundCaptureStream* m_stream = nullptr;
  bool m_started = false;
  bool m_formatSet = false;
};

class CWaveCaptureFactory : public IAudioCaptureFactoryBase {
 public:
  const char* GetName() override { return "CWaveCaptureFactory"; }
  IAVCaptureBase* CreateInstance(int arg) override;
  // Key 2, 1, 2, revision 2, no extra, "Wave Capture".
  int GetInfo(AVIOModule* module) override;
};

int WaveCaptureModuleInit(AVIOModule* module);

}  // namespace mevo
