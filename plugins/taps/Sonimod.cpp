/*
 * Passes PCM audio through a media object, scaled while enabled, and in the host process also
 * converts the unscaled input for the tap's output. SetInputType stores the format and prepares
 * the converter; ProcessInput then holds one buffer by reference, and ProcessOutput drains it over
 * one or more calls, feeding each piece to the tap before scaling it. The input and output types
 * constrain each other: once one is set, the other must match it. Flush drops both the held buffer
 * and the converter's state, while the counter that paces the volume reading is shared across the
 * process.
 */
#include "plugins/taps/Sonimod.h"

#include "plugins/taps/TapServer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <cmath>
#include <cstring>

#include "plugins/taps/TapShared.h"

namespace taps {

namespace {

// Counts the buffers of all audio taps of the process; Volume is read again
// whenever it has reached 32.
std::atomic<DWORD> g_bufferCounter{0};

// Relies on ClearType zeroing the struct: GUID_NULL as the major type is the mark of an unset
// type, and no separate flag is kept.
bool IsTypeSet(const DMO_MEDIA_TYPE& type) { return type.majortype != GUID_NULL; }

// Freeing releases the format block; zeroing afterwards leaves no stale pointer behind, so
// clearing twice does no harm.
void ClearType(DMO_MEDIA_TYPE* type) {
  MoFreeMediaType(type);
  std::memset(type, 0, sizeof *type);
}

// The result points into the type's own format block and dies with it. A block too short for the
// header gives null; the format tag is left to the caller to check.
const WaveFormatEx* FormatOf(const DMO_MEDIA_TYPE* type) {
  if (!type || !type->pbFormat || type->cbFormat < sizeof(WaveFormatEx)) return nullptr;
  return reinterpret_cast<const WaveFormatEx*>(type->pbFormat);
}

// The valid bits of a format: the container's unless the extensible block says.
WORD ValidBitsOf(const DMO_MEDIA_TYPE* type) {
  const WaveFormatEx* f = FormatOf(type);
  if (!f) return 0;
  // For example, 24 valid bits in a 32-bit container give 24 here, while a plain 16-bit format
  // gives its container width of 16.
  if (f->wFormatTag == kWaveFormatExtensible && type->cbFormat >= sizeof(WaveFormatExtensible))
    return reinterpret_cast<const WaveFormatExtensible*>(type->pbFormat)->wValidBitsPerSample;
  return f->wBitsPerSample;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Scales one signed sample, rounding toward zero and saturating at the range of `bits`. With 16
// bits, 30000 * 2.0 gives 32767 instead of wrapping, and -3 * 0.5 gives -1.
int64_t Scaled(int64_t sample, double factor, int bits) {
  const int64_t lo = -(int64_t{1} << (bits - 1));
  const int64_t hi = (int64_t{1} << (bits - 1)) - 1;
  double v = std::trunc(static_cast<double>(sample) * factor);
  // The limits are compared as doubles, before the cast, because converting a double that does not
  // fit into int64_t is undefined.
  if (v < static_cast<double>(lo)) return lo;
  if (v > static_cast<double>(hi)) return hi;
  return Clamp(static_cast<int64_t>(v), lo, hi);
}

}  // namespace

// ---- Conversion

CTapConverter::~CTapConverter() { Close(); }

// A null m_swr is the converter's state for "no usable format": Convert then returns false and
// Reset does nothing.
void CTapConverter::Close() {
  if (m_swr) swr_free(&m_swr);
  m_swr = nullptr;
}

// The old context goes first, so a refused format leaves no converter rather than the previous
// one. The demands are stricter than CheckMediaType's (at most 8 channels, no padding in a block),
// so an accepted stream may pass through without being tapped.
bool CTapConverter::SetInput(const WaveFormatEx* f, DWORD formatBytes) {
  Close();
  m_channels = m_bits = m_blockAlign = 0;
  m_rate = 0;
  if (!f || formatBytes < sizeof(WaveFormatEx) || f->nChannels < 1 || f->nChannels > 8 || f->nSamplesPerSec == 0)
    return false;
  AVSampleFormat fmt;
  switch (f->wBitsPerSample) {
    case 8: fmt = AV_SAMPLE_FMT_U8; break;
    case 16: fmt = AV_SAMPLE_FMT_S16; break;
    case 24:
    case 32: fmt = AV_SAMPLE_FMT_S32; break;  // valid bits sit at the top: taken as 32-bit samples
    default: return false;
  }
  // Convert reads the samples as one packed run, so a block must be exactly its channels' samples:
  // 6 bytes for 24-bit stereo.
  if (f->nBlockAlign != f->nChannels * (f->wBitsPerSample / 8)) return false;
  AVChannelLayout in{}, out{};
  av_channel_layout_default(&in, f->nChannels);
  av_channel_layout_default(&out, 2);
  const int rc = swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, COutputData::kSampleRate, &in, fmt,
                                     static_cast<int>(f->nSamplesPerSec), 0, nullptr);
  // The context keeps its own copies of the layouts, so these can go before the result is looked
  // at, on success and failure alike.
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  // Mono goes to both sides at its full level, as a mono sound is heard
  // (the default mix would lower it by 3 dB).
  static const double kMonoToStereo[2] = {1.0, 1.0};
  // A custom matrix has to be set between allocation and swr_init. If that fails, Close nulls
  // m_swr and the test below reports the failure.
  if (rc >= 0 && m_swr && f->nChannels == 1 && swr_set_matrix(m_swr, kMonoToStereo, 1) < 0) Close();
  if (rc < 0 || !m_swr || swr_init(m_swr) < 0) {
    Close();
    return false;
  }
  m_channels = f->nChannels;
  m_bits = f->wBitsPerSample;
  m_blockAlign = f->nBlockAlign;
  m_rate = f->nSamplesPerSec;
  return true;
}

// Closing drops the buffered samples and filter history but keeps the options, so the same format
// starts afresh. If reopening fails, conversion stays off until the next SetInput.
void CTapConverter::Reset() {
  if (!m_swr) return;
  swr_close(m_swr);
  if (swr_init(m_swr) < 0) Close();
}

// True with an empty `out` is a normal result: the input held no whole frame, or the resampler is
// still filling its filter.
bool CTapConverter::Convert(const BYTE* input, DWORD n, std::vector<BYTE>* out) {
  out->clear();
  if (!m_swr || !input) return false;
  // A trailing partial block is dropped. The divisor cannot be zero, since m_swr remains set only
  // after SetInput has stored a valid block size.
  const int frames = static_cast<int>(n / m_blockAlign);
  if (frames <= 0) return true;
  const uint8_t* src = input;
  if (m_bits == 24) {
    // Three bytes, little-endian: widened to the top of 32 bits.
    m_wide.resize(static_cast<size_t>(frames) * m_channels);
    for (size_t i = 0; i < m_wide.size(); ++i) {
      const BYTE* p = input + i * 3;
      // The bytes 01 02 03 become 0x03020100: the sample's sign bit lands in bit 31, so the value
      // reads as a signed 32-bit sample.
      m_wide[i] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24);
    }
    src = reinterpret_cast<const uint8_t*>(m_wide.data());
  }
  // An upper bound that also counts samples still buffered in the context, so one swr_convert call
  // has room for what is ready.
  const int room = swr_get_out_samples(m_swr, frames);
  if (room < 0) return false;
  // An output frame is two 16-bit samples, 4 bytes. The extra 4 keep the vector non-empty, so
  // data() is a real pointer even when room is 0.
  out->resize(static_cast<size_t>(room) * 4 + 4);
  uint8_t* dst = out->data();
  const int got = swr_convert(m_swr, &dst, room, &src, frames);
  if (got < 0) {
    out->clear();
    return false;
  }
  out->resize(static_cast<size_t>(got) * 4);
  return true;
}

// ---- The tap object

CSonimod* CSonimod::Create() {
  auto* s = new CSonimod;
  // Each live tap keeps its module loaded (DllCanUnloadNow).
  ++g_moduleLocks;
  s->FinalConstruct();
  return s;
}

// Private, and reached through Release. It gives back what the object owns: both format blocks,
// the output and the reference on a buffer still held.
CSonimod::~CSonimod() {
  --g_moduleLocks;
  ClearType(&m_inputType);
  ClearType(&m_outputType);
  m_output.reset();
  ReleaseHeldInput();
}

void CSonimod::FinalConstruct() {
  m_inHost = IsHostProcess();
  // Outside the host process m_output stays null, and that alone switches off the conversion in
  // SetInputType and DoProcessOutput; scaling works the same in both cases.
  if (m_inHost) {
    m_output = std::make_unique<COutputData>();
    m_output->Open();
  }
  ReadScaleFactor(kSonimodKey, &m_scaleFactor);
}

void CSonimod::SetBufferCounterForTest(DWORD value) { g_bufferCounter = value; }

// Each of the four bases brings its own IUnknown, so the cast must name one. IUnknown is answered
// through IMediaObject every time, because COM compares these pointers to tell whether two
// interfaces belong to one object.
HRESULT CSonimod::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaObject)
    *object = static_cast<IMediaObject*>(this);
  else if (riid == IID_IWMPPluginEnable)
    *object = static_cast<IWMPPluginEnable*>(this);
  else if (riid == IID_ISpecifyPropertyPages)
    *object = static_cast<ISpecifyPropertyPages*>(this);
  else if (riid == IID_ISonimod)
    *object = static_cast<ISonimod*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The caller frees the array with CoTaskMemFree. The count is zeroed before the allocation, so a
// failure leaves an empty list.
HRESULT CSonimod::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->cElems = 1;
  pages->pElems[0] = CLSID_SonimodPropPage;
  return S_OK;
}

ULONG CSonimod::AddRef() { return m_refs.Add(); }

ULONG CSonimod::Release() {
  // The count is kept in a local because the members are gone after the delete.
  const ULONG n = m_refs.Drop();
  if (n == 0) delete this;
  return n;
}

// The position points into the held buffer's memory, so both are dropped together. Clearing the
// timestamp keeps a later buffer without a time from inheriting this one's. Calling it with
// nothing held is harmless.
void CSonimod::ReleaseHeldInput() {
  if (m_heldInput) m_heldInput->Release();
  m_heldInput = nullptr;
  m_position = nullptr;
  m_count = 0;
  m_timestampValid = false;
  m_timestamp = 0;
}

const WaveFormatEx* CSonimod::InputFormat() const { return FormatOf(&m_inputType); }

// Accepts integer PCM only, then compares with the type of the other side, if that is set. Plain
// PCM may be 8 or 16 bits wide; 24 and 32 bits need the extensible block, which states the valid
// bits. Float formats end in the last refusal.
HRESULT CSonimod::CheckMediaType(const DMO_MEDIA_TYPE* type, const DMO_MEDIA_TYPE* other) {
  if (!type || type->majortype != MEDIATYPE_Audio) return DMO_E_TYPE_NOT_ACCEPTED;
  const WaveFormatEx* f = FormatOf(type);
  if (!f || type->formattype != FORMAT_WaveFormatEx) return DMO_E_TYPE_NOT_ACCEPTED;
  if (!f->nChannels || !f->nSamplesPerSec || !f->nAvgBytesPerSec || !f->nBlockAlign) return DMO_E_TYPE_NOT_ACCEPTED;
  const WORD bits = f->wBitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return DMO_E_TYPE_NOT_ACCEPTED;
  if (f->wFormatTag == kWaveFormatPcm) {
    if (bits != 8 && bits != 16) return DMO_E_TYPE_NOT_ACCEPTED;
  } else if (f->wFormatTag == kWaveFormatExtensible) {
    if (type->cbFormat < sizeof(WaveFormatExtensible)) return DMO_E_TYPE_NOT_ACCEPTED;
    const auto* x = reinterpret_cast<const WaveFormatExtensible*>(type->pbFormat);
    const WORD valid = x->wValidBitsPerSample;
    if (x->SubFormat != KSDATAFORMAT_SUBTYPE_PCM || valid == 0 || valid > bits) return DMO_E_TYPE_NOT_ACCEPTED;
    if ((bits == 8 || bits == 16) && valid != bits) return DMO_E_TYPE_NOT_ACCEPTED;
    // So 20 valid bits in a 24-bit container pass, while 12 in a 16-bit one were already refused
    // above.
    if ((bits == 24 || bits == 32) && valid != 16 && valid != 20 && valid != 24 && valid != 32)
      return DMO_E_TYPE_NOT_ACCEPTED;
  } else {
    return DMO_E_TYPE_NOT_ACCEPTED;
  }
  // A block must hold one sample of every channel: the scaling walks it so.
  if (f->nBlockAlign < static_cast<DWORD>(f->nChannels) * (bits / 8)) return DMO_E_TYPE_NOT_ACCEPTED;
  // Audio leaves in the format it came in, so the two sides must agree: with a 48000 Hz output
  // set, a 44100 Hz input is refused. Changing the format therefore means clearing the other side
  // first.
  if (other && IsTypeSet(*other)) {
    const WaveFormatEx* o = FormatOf(other);
    if (!o || other->majortype != type->majortype || other->subtype != type->subtype ||
        o->wFormatTag != f->wFormatTag || o->nChannels != f->nChannels || o->nSamplesPerSec != f->nSamplesPerSec ||
        o->nAvgBytesPerSec != f->nAvgBytesPerSec || o->nBlockAlign != f->nBlockAlign ||
        o->wBitsPerSample != f->wBitsPerSample)
      return DMO_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

// ---- IMediaObject

HRESULT CSonimod::GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) {
  if (!inputStreams || !outputStreams) return E_POINTER;
  *inputStreams = 1;
  *outputStreams = 1;
  return S_OK;
}

HRESULT CSonimod::GetInputStreamInfo(DWORD stream, DWORD* flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!flags) return E_POINTER;
  *flags = 0;
  return S_OK;
}

HRESULT CSonimod::GetOutputStreamInfo(DWORD stream, DWORD* flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!flags) return E_POINTER;
  *flags = 0;
  return S_OK;
}

HRESULT CSonimod::GetInputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* type) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (typeIndex != 0) return DMO_E_NO_MORE_ITEMS;
  if (!type) return E_POINTER;
  // Once the other side is set, its type is the one to offer. The copy has its own format block,
  // which the caller frees.
  if (IsTypeSet(m_outputType)) return MoCopyMediaType(type, &m_outputType);
  HRESULT hr = MoInitMediaType(type, 0);
  if (FAILED(hr)) return hr;
  // With nothing set, this is only a hint of the kind of audio: it has no format block, so
  // CheckMediaType would refuse it as it stands.
  type->majortype = MEDIATYPE_Audio;
  type->subtype = MEDIASUBTYPE_PCM;
  return S_OK;
}

HRESULT CSonimod::GetOutputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* type) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (typeIndex != 0) return DMO_E_NO_MORE_ITEMS;
  if (!type) return E_POINTER;
  if (IsTypeSet(m_inputType)) return MoCopyMediaType(type, &m_inputType);
  HRESULT hr = MoInitMediaType(type, 0);
  if (FAILED(hr)) return hr;
  type->majortype = MEDIATYPE_Audio;
  type->subtype = MEDIASUBTYPE_PCM;
  return S_OK;
}

HRESULT CSonimod::SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  // Handled before the null check, since a clear request needs no type.
  if (flags & DMO_SET_TYPEF_CLEAR) {
    ClearType(&m_inputType);
    m_converter.SetInput(nullptr, 0);
    return S_OK;
  }
  if (!type) return E_POINTER;
  // When only testing, a refusal is the answer S_FALSE rather than an error, and nothing is
  // changed either way.
  if (FAILED(CheckMediaType(type, &m_outputType)))
    return (flags & DMO_SET_TYPEF_TEST_ONLY) ? S_FALSE : DMO_E_TYPE_NOT_ACCEPTED;
  if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
  DMO_MEDIA_TYPE copy;
  // Copied before the old type is cleared, so a failed copy leaves the old one in force. The
  // member then takes over the copy's format block, which is why the local is not freed.
  HRESULT hr = MoCopyMediaType(&copy, type);
  if (FAILED(hr)) return hr;
  ClearType(&m_inputType);
  m_inputType = copy;
  // A new type starts a new conversion.
  if (m_output) m_converter.SetInput(InputFormat(), m_inputType.cbFormat);
  return S_OK;
}

// Mirrors SetInputType, but leaves the converter alone, because the conversion works from the
// input format.
HRESULT CSonimod::SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (flags & DMO_SET_TYPEF_CLEAR) {
    ClearType(&m_outputType);
    return S_OK;
  }
  if (!type) return E_POINTER;
  if (FAILED(CheckMediaType(type, &m_inputType)))
    return (flags & DMO_SET_TYPEF_TEST_ONLY) ? S_FALSE : DMO_E_TYPE_NOT_ACCEPTED;
  if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
  DMO_MEDIA_TYPE copy;
  HRESULT hr = MoCopyMediaType(&copy, type);
  if (FAILED(hr)) return hr;
  ClearType(&m_outputType);
  m_outputType = copy;
  return S_OK;
}

HRESULT CSonimod::GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!type) return E_POINTER;
  if (!IsTypeSet(m_inputType)) return DMO_E_TYPE_NOT_SET;
  return MoCopyMediaType(type, &m_inputType);
}

HRESULT CSonimod::GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!type) return E_POINTER;
  if (!IsTypeSet(m_outputType)) return DMO_E_TYPE_NOT_SET;
  return MoCopyMediaType(type, &m_outputType);
}

HRESULT CSonimod::GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* maxLookahead, DWORD* alignment) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!size || !maxLookahead || !alignment) return E_POINTER;
  const WaveFormatEx* f = InputFormat();
  if (!IsTypeSet(m_inputType) || !f) return DMO_E_TYPE_NOT_SET;
  *size = m_inputType.lSampleSize;
  *maxLookahead = 0;
  *alignment = f->nBlockAlign;
  return S_OK;
}

HRESULT CSonimod::GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!size || !alignment) return E_POINTER;
  const WaveFormatEx* f = FormatOf(&m_outputType);
  if (!IsTypeSet(m_outputType) || !f) return DMO_E_TYPE_NOT_SET;
  *size = m_outputType.lSampleSize;
  *alignment = f->nBlockAlign;
  return S_OK;
}

HRESULT CSonimod::GetInputMaxLatency(DWORD, REFERENCE_TIME*) { return E_NOTIMPL; }
HRESULT CSonimod::SetInputMaxLatency(DWORD, REFERENCE_TIME) { return E_NOTIMPL; }

// Both steps are needed: the held bytes belong to the old position, and so does the filter history
// in the converter.
HRESULT CSonimod::Flush() {
  ReleaseHeldInput();
  m_converter.Reset();
  return S_OK;
}

// Unlike Flush, this keeps the held buffer, so its remaining bytes still come out.
HRESULT CSonimod::Discontinuity(DWORD stream) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  // The audio after a gap does not continue the converter's state.
  m_converter.Reset();
  return S_OK;
}

HRESULT CSonimod::AllocateStreamingResources() { return S_OK; }

HRESULT CSonimod::FreeStreamingResources() {
  ReleaseHeldInput();
  return S_OK;
}

// Data is invited only while no buffer is held, so a caller who asks first does not replace one
// that is partly drained.
HRESULT CSonimod::GetInputStatus(DWORD stream, DWORD* flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!flags) return E_POINTER;
  *flags = m_heldInput ? DWORD{0} : static_cast<DWORD>(DMO_INPUT_STATUSF_ACCEPT_DATA);
  return S_OK;
}

HRESULT CSonimod::ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags, REFERENCE_TIME timestamp,
                               REFERENCE_TIME) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!buffer) return E_POINTER;
  if (!IsTypeSet(m_inputType)) return DMO_E_TYPE_NOT_SET;
  BYTE* data = nullptr;
  DWORD length = 0;
  HRESULT hr = buffer->GetBufferAndLength(&data, &length);
  if (FAILED(hr)) return hr;
  // The new reference is taken before the old one is released: if the caller hands in the same
  // buffer again, the release might otherwise free it. The reference also keeps `data` usable
  // across later ProcessOutput calls.
  buffer->AddRef();
  ReleaseHeldInput();  // a buffer still held is replaced, its rest discarded
  m_heldInput = buffer;
  m_position = data;
  m_count = length;
  // Must follow ReleaseHeldInput, which resets the timestamp.
  if (flags & DMO_INPUT_DATA_BUFFERF_TIME) {
    m_timestamp = timestamp;
    m_timestampValid = true;
  }
  return S_OK;
}

HRESULT CSonimod::ProcessOutput(DWORD, DWORD outputBufferCount, DMO_OUTPUT_DATA_BUFFER* outputBuffers,
                                DWORD* status) {
  if (!outputBuffers) return E_POINTER;
  if (outputBufferCount != 1) return E_INVALIDARG;
  if (!IsTypeSet(m_inputType)) return DMO_E_TYPE_NOT_SET;
  if (status) *status = 0;
  DMO_OUTPUT_DATA_BUFFER& ob = outputBuffers[0];
  ob.dwStatus = 0;
  // S_FALSE tells the caller there is nothing to produce until the next ProcessInput.
  if (!m_heldInput) {
    if (ob.pBuffer) ob.pBuffer->SetLength(0);
    return S_FALSE;
  }
  if (!ob.pBuffer) return E_POINTER;
  BYTE* out = nullptr;
  DWORD outLength = 0, maxLength = 0;
  HRESULT hr = ob.pBuffer->GetBufferAndLength(&out, &outLength);
  if (FAILED(hr)) return hr;
  hr = ob.pBuffer->GetMaxLength(&maxLength);
  if (FAILED(hr)) return hr;
  // A held buffer larger than the output is drained in pieces: 10000 bytes of 16-bit stereo into
  // 4096-byte buffers come out as 4096, 4096 and 1808, the first two marked incomplete.
  const bool finishes = m_count <= maxLength;
  DWORD n = finishes ? m_count : maxLength;
  // n comes back as the bytes written, which can be fewer than offered; the length, the duration
  // and the new position below all build on that value.
  hr = DoProcessOutput(out, m_position, &n);
  ob.pBuffer->SetLength(n);
  if (m_timestampValid) {
    const WaveFormatEx* f = FormatOf(&m_outputType);
    if (!f) f = InputFormat();
    // The duration is in 100 ns units, rounded to nearest: 4096 bytes at 176400 bytes per second
    // give 232200, about 23.2 ms. The fallback of 1 keeps the division valid.
    const uint64_t avg = f && f->nAvgBytesPerSec ? f->nAvgBytesPerSec : 1;
    // n < 2^32 and 10^7 < 2^24: the product stays well inside 64 bits.
    const REFERENCE_TIME duration = static_cast<REFERENCE_TIME>((uint64_t{n} * 10000000u + avg / 2) / avg);
    ob.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIME | DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
    ob.rtTimestamp = m_timestamp;
    ob.rtTimelength = duration;
    // The next piece of the same buffer starts where this one ends.
    m_timestamp += duration;
  }
  if (finishes) {
    ReleaseHeldInput();
  } else {
    ob.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE;
    m_position += n;
    m_count -= n;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CSonimod::Lock(LONG) { return S_OK; }

// ---- Processing

HRESULT CSonimod::DoProcessOutput(BYTE* out, const BYTE* in, DWORD* n) {
  // The tap is fed before the scaling, because `out` may be the same memory as `in`. It thus hears
  // the original level, and hears it while the plug-in is disabled too.
  if (m_output) {
    // With a single tap starting from 0, 32 calls count up and the 33rd reads the volume and
    // starts over, which spares a lookup on each piece.
    if (g_bufferCounter.load() == 32) {
      m_output->SetGain(ReadVolumeGain());
      g_bufferCounter = 0;
    } else {
      ++g_bufferCounter;
    }
    ConvertToTapFormat(in, *n);
  }
  // Disabled, the bytes go through untouched; memmove allows the two ranges to overlap.
  if (!m_enabled) {
    if (out != in) std::memmove(out, in, *n);
    return S_OK;
  }
  const WaveFormatEx* f = InputFormat();
  if (!f) {
    *n = 0;
    return E_FAIL;
  }
  return ScaleSamples(*f, ValidBitsOf(&m_inputType), m_scaleFactor, in, out, *n, n);
}

// Each sample is read before its result is written at the same offset, so scaling in place works.
// Only whole blocks are handled: 10 bytes of 16-bit stereo give 2 blocks, 4 samples and 8 bytes
// written.
HRESULT CSonimod::ScaleSamples(const WaveFormatEx& f, WORD validBits, double factor, const BYTE* in, BYTE* out,
                               DWORD n, DWORD* written) {
  *written = 0;
  if (!f.nBlockAlign || !f.nChannels) return E_FAIL;
  const DWORD width = f.wBitsPerSample / 8;
  // Samples are walked one block after another, a block's channels in turn.
  const DWORD blocks = n / f.nBlockAlign;
  const DWORD perBlock = f.nChannels;
  if (static_cast<DWORD>(perBlock) * width > f.nBlockAlign) return E_FAIL;
  switch (f.wBitsPerSample) {
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return E_FAIL;
  }
  // Valid bits that make no sense fall back to the full container, which also keeps the shift
  // below within range.
  if (validBits == 0 || validBits > f.wBitsPerSample) validBits = static_cast<WORD>(f.wBitsPerSample);
  const DWORD count = blocks * perBlock;
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* p = in + i * width;
    BYTE* q = out + i * width;
    if (width == 1) {
      // 8-bit PCM is unsigned with silence at 128, so it is scaled around that point: 200 at 0.5
      // becomes 72, 36 and then 164.
      q[0] = static_cast<BYTE>(Scaled(static_cast<int64_t>(p[0]) - 128, factor, 8) + 128);
    } else if (width == 2) {
      int16_t s;
      // Copied through memcpy because the buffer need not be aligned for a 16-bit read.
      std::memcpy(&s, p, 2);
      const int16_t o = static_cast<int16_t>(Scaled(s, factor, 16));
      std::memcpy(q, &o, 2);
    } else {
      // The valid bits sit at the top of the container, the bits below them zero.
      uint32_t raw = 0;
      // The sample's last byte goes to bits 24 to 31 for either width: three bytes shift by 8, 16
      // and 24, four by 0, 8, 16 and 24.
      for (DWORD b = 0; b < width; ++b) raw |= static_cast<uint32_t>(p[b]) << (8 * (4 - width + b));
      const int shift = 32 - validBits;
      // Brings the valid bits down with their sign, so Scaled clips at their true range. With 24
      // valid bits in 32, raw 0x40000000 becomes 0x400000, halves to 0x200000 and goes back as
      // 0x20000000.
      const int64_t s = static_cast<int32_t>(raw) >> shift;
      // Multiplying in 64 bits moves the value back up without shifting a negative number.
      const uint32_t o = static_cast<uint32_t>(static_cast<int32_t>(Scaled(s, factor, validBits)) * (int64_t{1} << shift));
      for (DWORD b = 0; b < width; ++b) q[b] = static_cast<BYTE>(o >> (8 * (4 - width + b)));
    }
  }
  *written = count * width;
  return S_OK;
}

// Called only with m_output set. m_converted is a member so its memory is reused from piece to
// piece.
void CSonimod::ConvertToTapFormat(const BYTE* in, DWORD n) {
  // Nothing converted, nothing tapped: the pass-through goes on regardless.
  if (!m_converter.Convert(in, n, &m_converted) || m_converted.empty()) {
    m_output->Write(nullptr, 0);
    return;
  }
  m_output->Write(m_converted.data(), static_cast<DWORD>(m_converted.size()));
}

// ---- IWMPPluginEnable, ISonimod

HRESULT CSonimod::SetEnable(BOOL enable) {
  m_enabled = enable != FALSE;
  return S_OK;
}

HRESULT CSonimod::GetEnable(BOOL* enable) {
  if (!enable) return E_POINTER;
  *enable = m_enabled ? TRUE : FALSE;
  return S_OK;
}

HRESULT CSonimod::GetScaleFactor(double* factor) {
  if (!factor) return E_POINTER;
  *factor = m_scaleFactor;
  return S_OK;
}

// Takes effect with the next piece of audio, for this object only. A factor above 1 amplifies, and
// Scaled clips the result.
HRESULT CSonimod::SetScaleFactor(double factor) {
  m_scaleFactor = factor;
  return S_OK;
}

}  // namespace taps
