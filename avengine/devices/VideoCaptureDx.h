// Camera capture: opens one of the platform's cameras at the wanted size in
// 24-bit bottom-up BGR and hands every frame to the data callback on the
// camera's own thread. The camera is chosen by its position in the platform's
// camera list; position 254 means no camera at all (the capture then runs
// without frames).
#pragma once

#include <cstdint>
#include <memory>

#include "avengine/devices/AVCaptureBase.h"
#include "avengine/pipeline/FactoryBase.h"
#include "platform/media/Camera.h"

namespace mevo {

// The device byte that asks for no camera, and the one that means "the first".
inline constexpr uint8_t kNoCameraDevice = 254;
inline constexpr uint8_t kDefaultCameraDevice = 255;

class CVideoCaptureDxStream {
 public:
  CVideoCaptureDxStream() = default;
  virtual ~CVideoCaptureDxStream();
  CVideoCaptureDxStream(const CVideoCaptureDxStream&) = delete;
  CVideoCaptureDxStream& operator=(const CVideoCaptureDxStream&) = delete;

  // 1 when the camera was found (or none was asked for), 0 otherwise.
  int SetFormat(const CodecFormatSide& format, const uint8_t* device);
  // 0 when frames flow (or no camera was asked for).
  int Run();
  // Closes the camera: once it returned, no frame comes any more.
  void Close();
  void SetCallback(AVCaptureDataCallback callback, void* user);
  void OnFrame(const char* data, int length);
  // Null until a camera was chosen.
  CodecMediaType* MediaType() { return m_hasCamera ? &m_mediaType : nullptr; }

 private:
  static void FrameProc(void* context, const BYTE* data, DWORD length);

  AVCaptureDataCallback m_callback = nullptr;
  void* m_user = nullptr;
  uint8_t m_header[kBitmapFormatSize] = {};
  CodecMediaType m_mediaType;
  bool m_hasCamera = false;
  int m_cameraIndex = -1;
  int m_width = 0;
  int m_height = 0;
  std::unique_ptr<plat::media::CameraStream> m_camera;
};

class CVideoCaptureDx : public IAVCaptureBase {
 public:
  CVideoCaptureDx();
  ~CVideoCaptureDx() override;

  const char* GetName() override { return "CVideoCaptureDx"; }
  // `format` is the video codec's raw side (width, height, bits per pixel);
  // only 24 bits can be captured. 0 when taken, 1 otherwise.
  int SetFormat(const void* format, const uint8_t* device) override;
  // The first successful call opens the camera; 0 when running.
  int Start(const int32_t* device) override;
  int Stop() override;
  void SetDataCallback(AVCaptureDataCallback callback, void* user) override;
  AVDeviceListBlock* EnumDevices() override;
  // The platform cameras offer no settings pages: 0.
  int ShowProperties(HWND) override { return 0; }
  int GetMediaType(int32_t ignored, CodecMediaType** out) override;
  int GetSampleSize(int32_t ignored, uint32_t* out) override;

 private:
  CVideoCaptureDxStream* m_stream = nullptr;
  bool m_started = false;
  bool m_formatSet = false;
};

class CVideoCaptureDxFactory : public IVideoCaptureFactoryBase {
 public:
  const char* GetName() override { return "CVideoCaptureDxFactory"; }
  IAVCaptureBase* CreateInstance(int arg) override;
  // Key 3, 1, 2, revision 2, no extra, "video Capture".
  int GetInfo(AVIOModule* module) override;
};

int VideoCaptureDxModuleInit(AVIOModule* module);

}  // namespace mevo
