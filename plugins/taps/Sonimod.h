// The audio tap: a media object that passes the played audio on (scaled by
// its factor while enabled) and, inside the host process, converts the same
// audio to 16 kHz 16-bit stereo and offers it in 40 ms chunks to the audio
// shared memory.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/Dmo.h"
#include "platform/com/PropertyPages.h"
#include "plugins/taps/AudioOutput.h"

struct SwrContext;

namespace taps {

// The wave format blocks, laid out byte for byte as players hand them over.
#pragma pack(push, 1)
struct WaveFormatEx {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
struct WaveFormatExtensible {
  WaveFormatEx Format;
  WORD wValidBitsPerSample;
  DWORD dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18 && sizeof(WaveFormatExtensible) == 40);

inline constexpr WORD kWaveFormatPcm = 1;
inline constexpr WORD kWaveFormatFloat = 3;
inline constexpr WORD kWaveFormatExtensible = 0xFFFE;
inline constexpr GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = MEDIASUBTYPE_PCM;
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// {D246571F-CD3C-4EEB-A0F4-61B430B73493}
inline constexpr IID IID_ISonimod = {0xD246571F, 0xCD3C, 0x4EEB, {0xA0, 0xF4, 0x61, 0xB4, 0x30, 0xB7, 0x34, 0x93}};

struct ISonimod : IUnknown {
  virtual HRESULT GetScaleFactor(double* factor) = 0;
  virtual HRESULT SetScaleFactor(double factor) = 0;
};

// The tap's conversion to 16 kHz 16-bit stereo. One converter lives as long
// as the stream: its filter state carries across buffer boundaries, so the
// converted stream has no seams. Reset on a new type, a flush or a gap.
class CTapConverter {
 public:
  CTapConverter() = default;
  ~CTapConverter();
  CTapConverter(const CTapConverter&) = delete;
  CTapConverter& operator=(const CTapConverter&) = delete;

  // Sets the input format; false (and no conversion) when it cannot be read.
  bool SetInput(const WaveFormatEx* format, DWORD formatBytes);
  void Reset();
  // Converts n bytes of input; the converted bytes are appended to `out`
  // after it is cleared. False when nothing could be converted.
  bool Convert(const BYTE* input, DWORD n, std::vector<BYTE>* out);

 private:
  void Close();
  SwrContext* m_swr = nullptr;
  WORD m_channels = 0;
  WORD m_bits = 0;
  WORD m_blockAlign = 0;
  DWORD m_rate = 0;
  std::vector<int32_t> m_wide;  // 24-bit samples widened to 32 bits
};

class CSonimod final : public ISonimod, public IMediaObject, public IWMPPluginEnable, public ISpecifyPropertyPages {
 public:
  // A new tap object with one reference, host check and settings done.
  static CSonimod* Create();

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

  // ISonimod: the factor the passed-on audio is multiplied by while enabled.
  // ISpecifyPropertyPages: the tap's own page.
  HRESULT GetPages(CAUUID* pages) override;
  HRESULT GetScaleFactor(double* factor) override;
  HRESULT SetScaleFactor(double factor) override;

  bool HasOutput() const { return m_output != nullptr; }
  COutputData* Output() { return m_output.get(); }

  static HRESULT CheckMediaType(const DMO_MEDIA_TYPE* type, const DMO_MEDIA_TYPE* other);
  // Multiplies the samples of n bytes by `factor`; returns the bytes written
  // to `out` through *written. E_FAIL for a sample width it cannot scale.
  static HRESULT ScaleSamples(const WaveFormatEx& format, WORD validBits, double factor, const BYTE* in, BYTE* out,
                              DWORD n, DWORD* written);
  // Sets the process-wide buffer counter that paces the re-reading of Volume.
  static void SetBufferCounterForTest(DWORD value);

 private:
  CSonimod() = default;
  ~CSonimod();
  void FinalConstruct();
  HRESULT DoProcessOutput(BYTE* out, const BYTE* in, DWORD* n);
  void ConvertToTapFormat(const BYTE* in, DWORD n);
  void ReleaseHeldInput();
  const WaveFormatEx* InputFormat() const;

  plat::RefCount m_refs;
  DMO_MEDIA_TYPE m_inputType{};
  DMO_MEDIA_TYPE m_outputType{};
  IMediaBuffer* m_heldInput = nullptr;
  const BYTE* m_position = nullptr;
  DWORD m_count = 0;
  bool m_timestampValid = false;
  REFERENCE_TIME m_timestamp = 0;
  double m_scaleFactor = 1.0;
  bool m_enabled = true;
  bool m_inHost = false;
  std::unique_ptr<COutputData> m_output;
  CTapConverter m_converter;
  std::vector<BYTE> m_converted;
};

}  // namespace taps
