// The video tap: a media object that passes every frame on unchanged and,
// inside the host process, hands the frames the reader is ready for to the
// video shared memory as 24-bit bottom-up pictures of the wanted size.
#pragma once

#include <memory>

#include "platform/com/Dmo.h"
#include "platform/com/PropertyPages.h"
#include "platform/com/Stream.h"
#include "platform/sys/Sync.h"
#include "plugins/taps/VideoTap.h"

namespace taps {

// {E5623A07-E048-4856-B1E0-200D76839501}
inline constexpr IID IID_IKinemod = {0xE5623A07, 0xE048, 0x4856, {0xB1, 0xE0, 0x20, 0x0D, 0x76, 0x83, 0x95, 0x01}};

struct IKinemod : IUnknown {
  virtual HRESULT GetScaleFactor(double* factor) = 0;
  virtual HRESULT SetScaleFactor(double factor) = 0;
};

// The module's resource `id` of `type` ("JPG" 110 is the plug-in icon);
// false when the module has no such resource.
bool FindTapResource(unsigned id, const char* type, const void** data, size_t* size);
inline constexpr unsigned IDR_PLUGIN_ICON = 110;

// Where the rows of a frame lie in a buffer.
struct FrameLayout {
  const BYTE* first = nullptr;  // the first row walked
  size_t stride = 0;            // bytes from one row to the next
  DWORD rowBytes = 0;
  DWORD height = 0;
};

class CKinemod final : public IMediaObject, public IWMPPluginEnable, public ISpecifyPropertyPages, public IPropertyBag,
                       public IKinemod {
 public:
  // A new tap object with one reference, host check and settings done.
  static CKinemod* Create();

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IMediaObject
  HRESULT GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) override;
  HRESULT GetInputStreamInfo(DWORD stream, DWORD* flags) override;
  HRESULT GetOutputStreamInfo(DWORD stream, DWORD* flags) override;
  HRESULT GetInputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* type) override;
  HRESULT GetOutputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* type) override;
  HRESULT SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) override;
  HRESULT SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) override;
  HRESULT GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) override;
  HRESULT GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) override;
  HRESULT GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* maxLookahead, DWORD* alignment) override;
  HRESULT GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) override;
  HRESULT GetInputMaxLatency(DWORD stream, REFERENCE_TIME* latency) override;
  HRESULT SetInputMaxLatency(DWORD stream, REFERENCE_TIME latency) override;
  HRESULT Flush() override;
  HRESULT Discontinuity(DWORD stream) override;
  HRESULT AllocateStreamingResources() override;
  HRESULT FreeStreamingResources() override;
  HRESULT GetInputStatus(DWORD stream, DWORD* flags) override;
  HRESULT ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags, REFERENCE_TIME timestamp,
                       REFERENCE_TIME timelength) override;
  HRESULT ProcessOutput(DWORD flags, DWORD outputBufferCount, DMO_OUTPUT_DATA_BUFFER* outputBuffers,
                        DWORD* status) override;
  HRESULT Lock(LONG lock) override;

  // IWMPPluginEnable
  HRESULT SetEnable(BOOL enable) override;
  HRESULT GetEnable(BOOL* enable) override;

  // ISpecifyPropertyPages: the tap's own page.
  HRESULT GetPages(CAUUID* pages) override;
  // IPropertyBag: the player asks for the plug-in's icon as "IconStreams";
  // other names are answered with nothing, and nothing is stored.
  HRESULT Read(const char* name, VARIANT* value, IErrorLog* log) override;
  HRESULT Write(const char* name, VARIANT* value) override;
  // The icon (resource 110, a JPEG) as a memory stream with one reference.
  virtual HRESULT GetIconStream(IUnknown** stream);

  // IKinemod: stored and reported; video passes on unchanged whatever it is.
  HRESULT GetScaleFactor(double* factor) override;
  HRESULT SetScaleFactor(double factor) override;

  // Whether this object writes to the shared memory.
  bool HasOutput() const { return m_output != nullptr; }

  // Media-type checks and the frame size of a type.
  static HRESULT CheckMediaType(const DMO_MEDIA_TYPE* type, const DMO_MEDIA_TYPE* other);
  static DWORD FrameSizeOf(const DMO_MEDIA_TYPE* type);

  // Converts one frame of `type` into buffer A of CVideoParam as 24-bit
  // pixels and sets the source fields. The buffers must already hold the
  // frame's width × height × 3 bytes. False when nothing was converted.
  static bool ConvertFrame(const BYTE* data, DWORD length, const DMO_MEDIA_TYPE* type, CVideoParam* param);
  // BT.601 with the tap's constants; out receives blue, green, red.
  static void YUVToRGB(BYTE y, BYTE u, BYTE v, BYTE* out);
  // Where the rows lie; false when the frame's source rectangle or rows do not
  // lie inside the buffer. Records the row order in `param`.
  static bool GetFrameLayout(const BYTE* data, DWORD length, const DMO_MEDIA_TYPE* type, CVideoParam* param,
                             FrameLayout* layout);

 private:
  CKinemod();
  ~CKinemod();
  void FinalConstruct();
  HRESULT DoProcessOutput(BYTE* out, const BYTE* in);
  void ReleaseHeldInput();
  static void ClearType(DMO_MEDIA_TYPE* type);
  static bool IsTypeSet(const DMO_MEDIA_TYPE& type);

  plat::RefCount m_refs;
  plat::CriticalSection m_section;
  DMO_MEDIA_TYPE m_inputType{};
  DMO_MEDIA_TYPE m_outputType{};
  DWORD m_frameSize = 0;
  IMediaBuffer* m_heldInput = nullptr;
  REFERENCE_TIME m_timestamp = 0;
  bool m_timestampValid = false;
  REFERENCE_TIME m_timelength = 0;
  bool m_timelengthValid = false;
  double m_scaleFactor = 0.0;
  bool m_enabled = true;
  std::unique_ptr<COutput> m_output;
};

}  // namespace taps
