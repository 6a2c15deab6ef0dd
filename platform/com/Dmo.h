// Media objects as a player's processing chain uses them: media types with
// their video format blocks, the media buffer and media object interfaces, and
// their result codes and flags. Written from what the system's media objects
// need; values are the ones the interfaces define.
#pragma once

#include "platform/com/Com.h"

typedef LONGLONG REFERENCE_TIME;  // 100-nanosecond units

// Result codes of media objects.
#define DMO_E_INVALIDSTREAMINDEX static_cast<HRESULT>(0x80040201u)
#define DMO_E_INVALIDTYPE static_cast<HRESULT>(0x80040202u)
#define DMO_E_TYPE_NOT_SET static_cast<HRESULT>(0x80040203u)
#define DMO_E_NOTACCEPTING static_cast<HRESULT>(0x80040204u)
#define DMO_E_TYPE_NOT_ACCEPTED static_cast<HRESULT>(0x80040205u)
// Ends an enumeration: callers raise typeIndex from 0 until GetInputType or GetOutputType returns
// this.
#define DMO_E_NO_MORE_ITEMS static_cast<HRESULT>(0x80040206u)

enum : DWORD {
  DMO_INPUT_STREAMF_WHOLE_SAMPLES = 0x1,
  DMO_INPUT_STREAMF_SINGLE_SAMPLE_PER_BUFFER = 0x2,
  DMO_INPUT_STREAMF_FIXED_SAMPLE_SIZE = 0x4,
  DMO_INPUT_STREAMF_HOLDS_BUFFERS = 0x8,
};
// TEST_ONLY asks whether a type would be accepted and leaves the current one as it is; CLEAR
// unsets the current type.
enum : DWORD {
  DMO_SET_TYPEF_TEST_ONLY = 0x1,
  DMO_SET_TYPEF_CLEAR = 0x2,
};
enum : DWORD { DMO_INPUT_STATUSF_ACCEPT_DATA = 0x1 };
// Without its TIME or TIMELENGTH bit, the matching argument of ProcessInput carries no meaning and
// must not be used as a time.
enum : DWORD {
  DMO_INPUT_DATA_BUFFERF_SYNCPOINT = 0x1,
  DMO_INPUT_DATA_BUFFERF_TIME = 0x2,
  DMO_INPUT_DATA_BUFFERF_TIMELENGTH = 0x4,
};
enum : DWORD {
  DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT = 0x1,
  DMO_OUTPUT_DATA_BUFFERF_TIME = 0x2,
  DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH = 0x4,
  // More output is waiting for this stream, so call ProcessOutput again before feeding new input.
  DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE = 0x01000000,
};

// Bitmap compression values of uncompressed RGB.
#define BI_RGB 0u
// Three DWORD colour masks follow the header, 12 bytes that a format block must have room for;
// RGB565 needs them, as plain BI_RGB at 16 bits means 555.
#define BI_BITFIELDS 3u

// Rows of uncompressed RGB are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes and are stored
// in 16.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows stored top row first
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  // May be 0 for BI_RGB, so work the size out from width, height and bit count instead; take the
  // absolute height, which can be negative.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // 25 frames a second give 400,000.
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

// The first five fields match VIDEOINFOHEADER, but bmiHeader comes after the added ones, so
// reading one block as the other picks up a wrong bitmap header. Check formattype and cbFormat
// before casting pbFormat.
struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  DWORD dwControlFlags;
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};

// Plain assignment copies pUnk and pbFormat as pointers, so two types would then free the same
// block; use MoCopyMediaType for a second owner.
struct DMO_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;  // cbFormat bytes from CoTaskMemAlloc
};

struct IMediaBuffer : IUnknown {
  virtual HRESULT SetLength(DWORD length) = 0;
  virtual HRESULT GetMaxLength(DWORD* maxLength) = 0;
  virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

// The caller sets pBuffer; ProcessOutput fills the rest, and the two times count only when
// dwStatus has their bits.
struct DMO_OUTPUT_DATA_BUFFER {
  IMediaBuffer* pBuffer;
  DWORD dwStatus;
  REFERENCE_TIME rtTimestamp;
  REFERENCE_TIME rtTimelength;
};

// The order of the methods fixes their vtable slots, so moving or inserting one breaks modules
// built against the old order. Types are set on the streams before data goes through ProcessInput
// and ProcessOutput.
struct IMediaObject : IUnknown {
  virtual HRESULT GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) = 0;
  virtual HRESULT GetInputStreamInfo(DWORD stream, DWORD* flags) = 0;
  virtual HRESULT GetOutputStreamInfo(DWORD stream, DWORD* flags) = 0;
  virtual HRESULT GetInputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetOutputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) = 0;
  virtual HRESULT SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) = 0;
  virtual HRESULT GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* maxLookahead, DWORD* alignment) = 0;
  virtual HRESULT GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) = 0;
  virtual HRESULT GetInputMaxLatency(DWORD stream, REFERENCE_TIME* latency) = 0;
  virtual HRESULT SetInputMaxLatency(DWORD stream, REFERENCE_TIME latency) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT Discontinuity(DWORD stream) = 0;
  virtual HRESULT AllocateStreamingResources() = 0;
  virtual HRESULT FreeStreamingResources() = 0;
  virtual HRESULT GetInputStatus(DWORD stream, DWORD* flags) = 0;
  virtual HRESULT ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags, REFERENCE_TIME timestamp,
                               REFERENCE_TIME timelength) = 0;
  virtual HRESULT ProcessOutput(DWORD flags, DWORD outputBufferCount, DMO_OUTPUT_DATA_BUFFER* outputBuffers,
                                DWORD* status) = 0;
  virtual HRESULT Lock(LONG lock) = 0;
};

// A player plug-in that can be switched on and off.
struct IWMPPluginEnable : IUnknown {
  virtual HRESULT SetEnable(BOOL enable) = 0;
  virtual HRESULT GetEnable(BOOL* enable) = 0;
};

// {D8AD0F58-5494-4102-97C5-EC798E59BCF4}
inline constexpr IID IID_IMediaObject = {0xD8AD0F58, 0x5494, 0x4102, {0x97, 0xC5, 0xEC, 0x79, 0x8E, 0x59, 0xBC, 0xF4}};
// {59EFF8B9-938C-4A26-82F2-95CB84CDC837}
inline constexpr IID IID_IMediaBuffer = {0x59EFF8B9, 0x938C, 0x4A26, {0x82, 0xF2, 0x95, 0xCB, 0x84, 0xCD, 0xC8, 0x37}};
// {5FCA444C-7AD1-479D-A4EF-40566A5309D6}
inline constexpr IID IID_IWMPPluginEnable = {0x5FCA444C, 0x7AD1, 0x479D, {0xA4, 0xEF, 0x40, 0x56, 0x6A, 0x53, 0x09, 0xD6}};

// Media type GUIDs. Video subtypes of four-character codes share one pattern.
constexpr GUID FourccGuid(DWORD fourcc) {
  // The code becomes Data1 and the rest is fixed, so a subtype's code can be read back from Data1.
  return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr DWORD MakeFourcc(char a, char b, char c, char d) {
  // Each char goes through BYTE first, since a signed char of 0x80 or above would otherwise spread
  // its sign over the higher bytes. The first letter lands lowest: 'Y', 'V', '1', '2' gives
  // 0x32315659.
  return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
         (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
inline constexpr GUID MEDIATYPE_Video = FourccGuid(MakeFourcc('v', 'i', 'd', 's'));
inline constexpr GUID MEDIASUBTYPE_YV12 = FourccGuid(MakeFourcc('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourccGuid(MakeFourcc('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_UYVY = FourccGuid(MakeFourcc('U', 'Y', 'V', 'Y'));
// The four RGB subtypes are not built from codes; they differ in Data1 alone, 0xE436EB7B to
// 0xE436EB7E.
inline constexpr GUID MEDIASUBTYPE_RGB565 = {0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555 = {0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo2 = {0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

// Media type helpers. MoInitMediaType gives an empty type with a zeroed format
// block of `formatBytes`; MoCopyMediaType makes a deep copy (format block and a
// reference to pUnk); MoFreeMediaType frees what a type owns and empties it.
HRESULT MoInitMediaType(DMO_MEDIA_TYPE* type, DWORD formatBytes);
// The structure itself stays with the caller.
HRESULT MoFreeMediaType(DMO_MEDIA_TYPE* type);
HRESULT MoCopyMediaType(DMO_MEDIA_TYPE* dest, const DMO_MEDIA_TYPE* src);
