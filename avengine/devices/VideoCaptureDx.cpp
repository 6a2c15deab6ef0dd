/*
 * Captures camera frames through a stream object that the capture object owns. SetFormat picks the
 * camera and builds a bitmap header in the stream, Start opens the camera, and each frame then
 * goes from FrameProc through OnFrame to the callback. Stop deletes the stream, so the object
 * cannot be started again afterwards. GetMediaType and GetSampleSize answer from the header and
 * fail until a camera was chosen. The factory at the end creates capture objects and describes
 * itself to the module registry.
 */
#include "avengine/devices/VideoCaptureDx.h"

#include <cstring>
#include <new>
#include <vector>

namespace mevo {
namespace {

CVideoCaptureDxFactory g_videoCaptureFactory;

AVDeviceListBlock g_cameraDevices;

// Writes the lowest byte first whatever the machine's byte order: 40 becomes 28 00 00 00 in hex.
void PutLe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// ---- stream ----

CVideoCaptureDxStream::~CVideoCaptureDxStream() { Close(); }

int CVideoCaptureDxStream::SetFormat(const CodecFormatSide& format, const uint8_t* device) {
  // Succeeds with m_hasCamera still false, which makes Run return 0 without opening anything.
  if (device != nullptr && *device == kNoCameraDevice) return 1;
  // Null and 255 both select position 0; another value is used directly as a position in the list.
  const size_t position = (device == nullptr || *device == kDefaultCameraDevice) ? 0 : *device;
  const std::vector<plat::media::CameraInfo> cameras = plat::media::ListCameras();
  if (position >= cameras.size()) return 0;

  const uint32_t bytesPerPixel = format.bitsPerSample == 16 ? 2 : 3;
  // Header fields not written below stay 0, among them the compression field at offset 16, where 0
  // means BI_RGB.
  std::memset(m_header, 0, sizeof m_header);
  PutLe32(m_header + 0, 40);
  PutLe32(m_header + 4, format.width);
  PutLe32(m_header + 8, format.height);
  PutLe16(m_header + 12, 1);
  PutLe16(m_header + 14, format.bitsPerSample);
  PutLe32(m_header + 20, format.width * bytesPerPixel * format.height);
  m_mediaType.majorKind = 3;
  m_mediaType.formatKind = kFormatKindBitmap;
  m_mediaType.formatSize = kBitmapFormatSize;
  // The media type points into this object's own header bytes, so it is valid only as long as the
  // stream lives.
  m_mediaType.format = m_header;
  // The list position and the platform's own camera index may differ; OpenCamera takes the latter.
  m_cameraIndex = cameras[position].index;
  m_width = static_cast<int>(format.width);
  m_height = static_cast<int>(format.height);
  m_hasCamera = true;
  return 1;
}

int CVideoCaptureDxStream::Run() {
  if (!m_hasCamera) return 0;
  // A camera that is already open is kept, so a repeated Run does not open it twice.
  if (m_camera) return 0;
  plat::media::CameraRequest request;
  request.width = m_width;
  request.height = m_height;
  std::unique_ptr<plat::media::CameraStream> camera;
  if (plat::media::OpenCamera(m_cameraIndex, request, &FrameProc, this, camera) != plat::media::CameraResult::kOk) {
    return 1;
  }
  // Stored only after a successful open, so a failed Run can be tried again.
  m_camera = std::move(camera);
  return 0;
}

void CVideoCaptureDxStream::Close() {
  if (m_camera) {
    m_camera->Close();
    m_camera.reset();
  }
}

void CVideoCaptureDxStream::SetCallback(AVCaptureDataCallback callback, void* user) {
  m_callback = callback;
  m_user = user;
}

void CVideoCaptureDxStream::OnFrame(const char* data, int length) {
  if (m_callback != nullptr) m_callback(data, length, m_user, 3, 0);
}

void CVideoCaptureDxStream::FrameProc(void* context, const BYTE* data, DWORD length) {
  // A callback without data is dropped here and never reaches the user's callback.
  if (data == nullptr) return;
  static_cast<CVideoCaptureDxStream*>(context)->OnFrame(reinterpret_cast<const char*>(data),
                                                        static_cast<int>(length));
}

// ---- capture object ----

CVideoCaptureDx::CVideoCaptureDx() : m_stream(new CVideoCaptureDxStream) {}

CVideoCaptureDx::~CVideoCaptureDx() { delete m_stream; }

int CVideoCaptureDx::SetFormat(const void* format, const uint8_t* device) {
  // The first accepted format stays: later calls return 0 without looking at their arguments. A
  // refused one leaves the flag clear, so another can be tried.
  if (m_formatSet) return 0;
  if (m_stream == nullptr || format == nullptr) return 1;
  const auto& f = *static_cast<const CodecFormatSide*>(format);
  // The cameras deliver 24-bit pictures only.
  if (f.bitsPerSample != 24) return 1;
  if (!m_stream->SetFormat(f, device)) return 1;
  m_formatSet = true;
  return 0;
}

int CVideoCaptureDx::Start(const int32_t*) {
  if (m_started) return 0;
  if (m_stream == nullptr || m_stream->Run() != 0) return 1;
  m_started = true;
  return 0;
}

int CVideoCaptureDx::Stop() {
  // The stream's destructor closes the camera before its fields go away, as FrameProc works on the
  // stream through its context pointer. Media type pointers handed out earlier end here too.
  delete m_stream;
  m_stream = nullptr;
  m_started = false;
  return 0;
}

void CVideoCaptureDx::SetDataCallback(AVCaptureDataCallback callback, void* user) {
  if (m_stream != nullptr) m_stream->SetCallback(callback, user);
}

AVDeviceListBlock* CVideoCaptureDx::EnumDevices() {
  // One block serves the whole process, so each call overwrites the list an earlier call returned.
  AVDeviceListBlock& block = g_cameraDevices;
  std::memset(block.names, 0, sizeof block.names);
  const std::vector<plat::media::CameraInfo> cameras = plat::media::ListCameras();
  const size_t shown = cameras.size() < kDeviceListSlots ? cameras.size() : kDeviceListSlots;
  block.count = static_cast<int32_t>(shown);
  for (size_t i = 0; i < shown; ++i) {
    // Copies at most one byte less than the slot; the cleared last byte keeps a cut name
    // terminated.
    std::strncpy(block.names[i], cameras[i].name.c_str(), kDeviceNameSlotSize - 1);
  }
  return shown == 0 ? nullptr : &block;
}

int CVideoCaptureDx::GetMediaType(int32_t, CodecMediaType** out) {
  CodecMediaType* type = m_stream != nullptr ? m_stream->MediaType() : nullptr;
  if (type == nullptr || out == nullptr) return 1;
  *out = type;
  return 0;
}

int CVideoCaptureDx::GetSampleSize(int32_t, uint32_t* out) {
  CodecMediaType* type = m_stream != nullptr ? m_stream->MediaType() : nullptr;
  if (type == nullptr || out == nullptr) return 1;
  // Offset 20 holds the image size SetFormat wrote. For 640 x 480 at 24 bits the bytes 00 10 0E 00
  // give 921,600.
  const uint8_t* size = type->format + 20;
  *out = size[0] | size[1] << 8 | size[2] << 16 | static_cast<uint32_t>(size[3]) << 24;
  return 0;
}

// ---- factory ----

IAVCaptureBase* CVideoCaptureDxFactory::CreateInstance(int) { return new (std::nothrow) CVideoCaptureDx; }

int CVideoCaptureDxFactory::GetInfo(AVIOModule* module) {
  if (!module) return 1;
  module->key[0] = 3;
  module->key[1] = 1;
  module->key[2] = 2;
  module->revision = 2;
  module->factory = this;
  module->extra = nullptr;
  module->name = "video Capture";
  return 0;
}

int VideoCaptureDxModuleInit(AVIOModule* module) { return g_videoCaptureFactory.GetInfo(module); }

}  // namespace mevo
