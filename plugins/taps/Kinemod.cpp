/*
 * A pass-through video media object that also feeds a shared-memory reader. The host negotiates an
 * input type and then a matching output type, and from then on frames move in strict pairs:
 * ProcessInput keeps one buffer, ProcessOutput copies its bytes to the output buffer and lets it
 * go. During that copy an object living in the host process may also convert the frame to 24-bit
 * blue, green, red and hand it to COutput. The conversion buffer and the source fields belong to
 * the process-wide CVideoParam, so that step runs under TapLock. A frame that cannot be tapped is
 * still passed on with success.
 */
#include "plugins/taps/Kinemod.h"

#include "plugins/taps/TapServer.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "plugins/taps/TapShared.h"

namespace taps {

namespace {

// The input types offered, in this order.
const GUID* const kSubtypes[] = {&MEDIASUBTYPE_YV12,  &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,  &MEDIASUBTYPE_RGB32,
                                 &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555};
constexpr DWORD kSubtypeCount = sizeof kSubtypes / sizeof kSubtypes[0];

// The bitmap header and source rectangle of a video format block; null when
// the block is of another kind or too short to hold one.
const BITMAPINFOHEADER* BitmapOf(const DMO_MEDIA_TYPE* type, const RECT** source = nullptr) {
  // The pointers returned lie inside the type's own format block, so they last only as long as
  // that block. On a null result `source` is left as it was.
  if (!type || !type->pbFormat) return nullptr;
  if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    if (source) *source = &vih->rcSource;
    return &vih->bmiHeader;
  }
  if (type->formattype == FORMAT_VideoInfo2 && type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat);
    if (source) *source = &vih->rcSource;
    return &vih->bmiHeader;
  }
  return nullptr;
}

// Rows are rounded up to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, giving (120 +
// 31) / 32 = 4 words, or 16 bytes. Zero marks dimensions that cannot be used. INT32_MIN is refused
// because its magnitude does not fit in 32 bits, which the later calls of std::labs may be limited
// to.
uint64_t FrameBytes(const BITMAPINFOHEADER& bmi) {
  if (bmi.biWidth <= 0 || bmi.biHeight == 0 || bmi.biHeight == INT32_MIN) return 0;
  const uint64_t row = ((static_cast<uint64_t>(bmi.biWidth) * bmi.biBitCount + 31) / 32) * 4;
  return row * static_cast<uint64_t>(std::llabs(bmi.biHeight));
}

// The byte count is multiplied in 32 bits. The converters call this only after comparing the same
// product, taken in size_t, with the buffer's capacity.
void SetSource(CVideoParam* p, DWORD width, DWORD height) {
  p->sourceWidth = width;
  p->sourceHeight = height;
  p->sourceBytes = width * height * 3;
}

// Reads three planes laid end to end: W × H luma bytes, then V, then U, each chroma plane a
// quarter of the luma size. Rows are read from the top down whatever the sign of biHeight and
// stored last row first, so the result is already bottom-up.
bool ConvertYV12(const BYTE* data, DWORD length, const BITMAPINFOHEADER& bmi, const RECT* rc, CVideoParam* p) {
  const size_t W = static_cast<size_t>(bmi.biWidth);
  const size_t H = static_cast<size_t>(std::labs(bmi.biHeight));
  // Planes and rows follow the real width, whatever width the output is cut to.
  const size_t cw = W / 2;
  const size_t ch = H / 2;
  // All three planes must be present. For 320 × 240 that is 76800 + 2 × 160 × 120 = 115200 bytes.
  if (cw == 0 || ch == 0 || W * H + 2 * cw * ch > length) return false;
  size_t x0 = 0, y0 = 0, width = W, height = H;
  // An empty or absent rectangle means the whole frame. One that reaches outside the bitmap is
  // refused, as the plane indexes below are built from it without further checks.
  if (rc && rc->right > rc->left && rc->bottom > rc->top) {
    if (rc->left < 0 || rc->top < 0 || static_cast<size_t>(rc->right) > W || static_cast<size_t>(rc->bottom) > H)
      return false;
    x0 = rc->left;
    y0 = rc->top;
    width = rc->right - rc->left;
    height = rc->bottom - rc->top;
  }
  // The output width is cut down to a multiple of 8, so 100 pixels become 96 and fewer than 8 give
  // no picture. Only the output shrinks; the source is still indexed with W and cw.
  const size_t outW = (width / 8) * 8;
  if (outW == 0 || outW * height * 3 > p->capacity) return false;
  const BYTE* yPlane = data;
  const BYTE* vPlane = data + W * H;
  const BYTE* uPlane = vPlane + cw * ch;
  BYTE* a = p->bufferA.data();
  for (size_t i = 0; i < height; ++i) {
    const size_t sy = y0 + i;
    // With an odd height the last luma row has no chroma row of its own. For H = 5 there are 2
    // chroma rows, and row 4 would ask for index 2, so it is held at 1. Columns are treated the
    // same way.
    const size_t crow = std::min(sy / 2, ch - 1);
    BYTE* out = a + (height - 1 - i) * outW * 3;
    for (size_t j = 0; j < outW; ++j) {
      const size_t sx = x0 + j;
      const size_t ccol = std::min(sx / 2, cw - 1);
      CKinemod::YUVToRGB(yPlane[sy * W + sx], uPlane[crow * cw + ccol], vPlane[crow * cw + ccol], out + j * 3);
    }
  }
  // The rows were turned over while being written, so they must not be turned again.
  p->flipAllowed = false;
  SetSource(p, static_cast<DWORD>(outW), static_cast<DWORD>(height));
  return true;
}

// YUY2 (y0 = 0, u = 1, y1 = 2, v = 3) and UYVY (u = 0, y0 = 1, v = 2, y1 = 3).
bool ConvertPackedYuv(const FrameLayout& l, int y0, int u, int y1, int v, CVideoParam* p) {
  // Two bytes per pixel on average: each four-byte group holds two luma samples that share one u
  // and one v.
  const DWORD width = l.rowBytes / 2;
  if (width == 0 || static_cast<size_t>(width) * l.height * 3 > p->capacity) return false;
  BYTE* a = p->bufferA.data();
  for (DWORD i = 0; i < l.height; ++i) {
    const BYTE* row = l.first + i * l.stride;
    BYTE* out = a + static_cast<size_t>(l.height - 1 - i) * width * 3;
    // Takes whole pairs only. The test on j + 1 keeps an odd last pixel out of this loop: width 5
    // handles pixels 0 to 3 here and pixel 4 below.
    for (DWORD j = 0; j + 1 < width; j += 2) {
      const BYTE* q = row + j * 2;
      CKinemod::YUVToRGB(q[y0], q[u], q[v], out + j * 3);
      CKinemod::YUVToRGB(q[y1], q[u], q[v], out + (j + 1) * 3);
    }
    if (width % 2) {
      // A lone last pixel: its pair's chroma would lie past the row, so it
      // borrows the previous pair's.
      const BYTE* q = row + (width - 1) * 2;
      // For width 5 the previous group starts at byte (5 - 3) × 2 = 4, which holds pixels 2 and 3.
      // A row of a single pixel has no earlier group and takes 128, the neutral chroma, so it
      // comes out grey.
      const BYTE* c = width >= 3 ? row + (width - 3) * 2 : nullptr;
      CKinemod::YUVToRGB(q[y0], c ? c[u] : 128, c ? c[v] : 128, out + (width - 1) * 3);
    }
  }
  p->flipAllowed = false;
  SetSource(p, width, l.height);
  return true;
}

}  // namespace

// Construction is in two steps, and FinalConstruct must run before the object is handed out: it
// decides whether there is an output and loads the scale factor.
CKinemod* CKinemod::Create() {
  auto* k = new CKinemod;
  k->FinalConstruct();
  return k;
}

// Each live tap keeps its module loaded (DllCanUnloadNow).
CKinemod::CKinemod() {
  ++g_moduleLocks;
  CVideoParam::AddUser();
}

// Reached through Release when the last reference goes. The output is destroyed explicitly so that
// it is gone before this object gives up its use of CVideoParam; left to member destruction, it
// would go only after this body.
CKinemod::~CKinemod() {
  --g_moduleLocks;
  ClearType(&m_inputType);
  ClearType(&m_outputType);
  m_output.reset();
  CVideoParam::Release();
  ReleaseHeldInput();
}

void CKinemod::FinalConstruct() {
  const bool inHost = IsHostProcess();
  {
    // The flag is shared by the taps of the process, so it is written under the lock. The scope
    // ends before the output is created and the settings are read.
    std::lock_guard<std::mutex> lock(CVideoParam::TapLock());
    CVideoParam::Instance()->inHost = inHost;
  }
  // Outside the host m_output stays null, and DoProcessOutput then does nothing beyond the copy.
  if (inHost) m_output = std::make_unique<COutput>();
  ReadScaleFactor(kKinemodKey, &m_scaleFactor);
}

// Every interface base carries its own IUnknown, so each answer needs its own cast. IUnknown
// itself is always answered through IMediaObject, because COM clients compare that pointer to tell
// whether two interfaces belong to one object.
HRESULT CKinemod::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMediaObject)
    *object = static_cast<IMediaObject*>(this);
  else if (riid == IID_IWMPPluginEnable)
    *object = static_cast<IWMPPluginEnable*>(this);
  else if (riid == IID_ISpecifyPropertyPages)
    *object = static_cast<ISpecifyPropertyPages*>(this);
  else if (riid == IID_IPropertyBag)
    *object = static_cast<IPropertyBag*>(this);
  else if (riid == IID_IKinemod)
    *object = static_cast<IKinemod*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

extern const unsigned char kKinemodIconJpeg[];
extern const size_t kKinemodIconJpegSize;

bool FindTapResource(unsigned id, const char* type, const void** data, size_t* size) {
  // The type is matched without regard to case. On false the output arguments are not touched; on
  // true they refer to the module's static data, which the caller must not free.
  if (id != IDR_PLUGIN_ICON || !type || strcasecmp(type, "JPG") != 0) return false;
  *data = kKinemodIconJpeg;
  *size = kKinemodIconJpegSize;
  return true;
}

HRESULT CKinemod::Read(const char* name, VARIANT* value, IErrorLog*) {
  if (!name || strcasecmp(name, "IconStreams") != 0) return S_OK;
  if (!value) return E_POINTER;
  IUnknown* stream = nullptr;
  HRESULT hr = GetIconStream(&stream);
  if (FAILED(hr)) return hr;
  // The old value is cleared only once the stream exists, so a failure leaves the caller's variant
  // as it was. The stream's single reference then passes to the variant, with no further AddRef.
  VariantClear(value);
  value->vt = VT_UNKNOWN;
  value->punkVal = stream;
  return S_OK;
}

HRESULT CKinemod::Write(const char*, VARIANT*) { return S_OK; }

// Copies the icon into a movable global block and wraps that block in a stream. The result is null
// on each failure path after the argument check.
HRESULT CKinemod::GetIconStream(IUnknown** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  const void* data = nullptr;
  size_t size = 0;
  if (!FindTapResource(IDR_PLUGIN_ICON, "JPG", &data, &size) || !data || size == 0) return E_HANDLE;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!block) return E_HANDLE;
  void* bytes = GlobalLock(block);
  if (!bytes) {
    GlobalFree(block);
    return E_POINTER;
  }
  std::memcpy(bytes, data, size);
  GlobalUnlock(block);
  IStream* s = nullptr;
  // TRUE makes the stream the owner of the block, freed with its last release. Until this call
  // succeeds the block must be freed here; afterwards only the stream may be released, or the
  // block would be freed twice.
  HRESULT hr = CreateStreamOnHGlobal(block, TRUE, &s);
  if (FAILED(hr)) {
    GlobalFree(block);
    return hr;
  }
  // A global block can be larger than was asked for, so the stream is cut to the exact length of
  // the image.
  hr = s->SetSize(size);
  if (FAILED(hr)) {
    s->Release();
    return hr;
  }
  *stream = s;
  return S_OK;
}

HRESULT CKinemod::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  // The count is zeroed first so that a failed allocation leaves an empty list. The array comes
  // from the COM task allocator and is the caller's to free.
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->cElems = 1;
  pages->pElems[0] = CLSID_KinemodPropPage;
  return S_OK;
}

ULONG CKinemod::AddRef() { return m_refs.Add(); }

ULONG CKinemod::Release() {
  // The count is kept in a local because m_refs no longer exists after the delete.
  const ULONG n = m_refs.Drop();
  if (n == 0) delete this;
  return n;
}

// A null major type is the sole mark of an unset type, and ClearType restores it by zeroing the
// structure.
bool CKinemod::IsTypeSet(const DMO_MEDIA_TYPE& type) { return type.majortype != GUID_NULL; }

void CKinemod::ClearType(DMO_MEDIA_TYPE* type) {
  MoFreeMediaType(type);
  // Also drops the pointer to the format block just freed, so clearing again finds nothing to
  // free.
  std::memset(type, 0, sizeof *type);
}

// Empties the single input slot, which lets ProcessInput accept again, and forgets the time stamps
// that belonged to the frame. It may be called with nothing held.
void CKinemod::ReleaseHeldInput() {
  if (m_heldInput) m_heldInput->Release();
  m_heldInput = nullptr;
  m_timestampValid = m_timelengthValid = false;
  m_timestamp = m_timelength = 0;
}

DWORD CKinemod::FrameSizeOf(const DMO_MEDIA_TYPE* type) {
  const BITMAPINFOHEADER* bmi = BitmapOf(type);
  if (!bmi) return 0;
  const uint64_t bytes = FrameBytes(*bmi);
  return bytes <= UINT32_MAX ? static_cast<DWORD>(bytes) : 0;
}

// Accepts a type that can be walked and, if `other` is set, has the same dimensions as it.
// SetInputType passes the output type and SetOutputType the input type, so neither side can be
// changed out of step with the other.
HRESULT CKinemod::CheckMediaType(const DMO_MEDIA_TYPE* type, const DMO_MEDIA_TYPE* other) {
  if (!type || type->majortype != MEDIATYPE_Video) return DMO_E_TYPE_NOT_ACCEPTED;
  const RECT* rc = nullptr;
  const BITMAPINFOHEADER* bmi = BitmapOf(type, &rc);
  if (!bmi) return DMO_E_TYPE_NOT_ACCEPTED;
  if (std::none_of(std::begin(kSubtypes), std::end(kSubtypes), [&](const GUID* g) { return *g == type->subtype; }))
    return DMO_E_TYPE_NOT_ACCEPTED;
  // The frame size is computed from biBitCount, so a YV12 type with another depth would give a
  // size that does not match its planes.
  if (type->subtype == MEDIASUBTYPE_YV12 && bmi->biBitCount != 12) return DMO_E_TYPE_NOT_ACCEPTED;
  if (bmi->biSize != 40 || bmi->biWidth == 0 || bmi->biHeight == 0) return DMO_E_TYPE_NOT_ACCEPTED;
  // A negative width or a frame too large to count in 32 bits cannot be walked.
  const uint64_t bytes = FrameBytes(*bmi);
  if (bytes == 0 || bytes > UINT32_MAX) return DMO_E_TYPE_NOT_ACCEPTED;
  const int64_t absHeight = std::llabs(bmi->biHeight);
  // Compares only the size of the source rectangle, widened to 64 bits so the subtraction cannot
  // overflow. Its position is checked for each tapped frame: in a 320-wide bitmap a rectangle from
  // 10 to 330 passes here, but GetFrameLayout refuses it and the frame goes on untapped.
  if (bmi->biWidth < static_cast<int64_t>(rc->right) - rc->left || absHeight < static_cast<int64_t>(rc->bottom) - rc->top)
    return DMO_E_TYPE_NOT_ACCEPTED;
  if (other && IsTypeSet(*other)) {
    const BITMAPINFOHEADER* o = BitmapOf(other);
    // Heights are compared by magnitude, since the sign only tells the row order: 240 and -240
    // agree.
    if (!o || o->biWidth != bmi->biWidth || std::llabs(o->biHeight) != absHeight) return DMO_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

// ---- IMediaObject

HRESULT CKinemod::GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) {
  if (!inputStreams || !outputStreams) return E_POINTER;
  *inputStreams = 1;
  *outputStreams = 1;
  return S_OK;
}

HRESULT CKinemod::GetInputStreamInfo(DWORD stream, DWORD* flags) {
  // The flags describe what the processing calls rely on: one whole frame of fixed size per
  // buffer, with the buffer kept by reference between ProcessInput and ProcessOutput.
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!flags) return E_POINTER;
  *flags = DMO_INPUT_STREAMF_WHOLE_SAMPLES | DMO_INPUT_STREAMF_SINGLE_SAMPLE_PER_BUFFER |
           DMO_INPUT_STREAMF_FIXED_SAMPLE_SIZE | DMO_INPUT_STREAMF_HOLDS_BUFFERS;
  return S_OK;
}

HRESULT CKinemod::GetOutputStreamInfo(DWORD stream, DWORD* flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!flags) return E_POINTER;
  *flags = 0;
  return S_OK;
}

HRESULT CKinemod::GetInputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* type) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (typeIndex >= kSubtypeCount) return DMO_E_NO_MORE_ITEMS;
  // A null type only asks whether the index exists. Otherwise just the major type and subtype are
  // filled in, with no format block, so the caller must add the dimensions before setting the
  // type.
  if (!type) return S_OK;
  HRESULT hr = MoInitMediaType(type, 0);
  if (FAILED(hr)) return hr;
  type->majortype = MEDIATYPE_Video;
  type->subtype = *kSubtypes[typeIndex];
  return S_OK;
}

HRESULT CKinemod::GetOutputType(DWORD stream, DWORD typeIndex, DMO_MEDIA_TYPE* type) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (typeIndex >= kSubtypeCount) return DMO_E_NO_MORE_ITEMS;
  if (!type) return S_OK;
  // The output is a copy of the input, so once an input type is set each valid index offers
  // exactly that type.
  if (IsTypeSet(m_inputType)) return MoCopyMediaType(type, &m_inputType);
  return GetInputType(stream, typeIndex, type);
}

// Clearing is handled before `type` is looked at, so it may then be null. A test-only call reports
// S_OK or S_FALSE and changes nothing.
HRESULT CKinemod::SetInputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (flags & DMO_SET_TYPEF_CLEAR) {
    ClearType(&m_inputType);
    m_frameSize = 0;
    return S_OK;
  }
  if (!type) return E_POINTER;
  if (FAILED(CheckMediaType(type, &m_outputType)))
    return (flags & DMO_SET_TYPEF_TEST_ONLY) ? S_FALSE : DMO_E_TYPE_NOT_ACCEPTED;
  if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
  DMO_MEDIA_TYPE copy;
  // The copy is made before the old type is cleared, so running out of memory leaves the current
  // type in force. The plain assignment below hands over the copied format block, which is why the
  // local is not freed.
  HRESULT hr = MoCopyMediaType(&copy, type);
  if (FAILED(hr)) return hr;
  ClearType(&m_inputType);
  m_inputType = copy;
  // Both size queries, the length checks and the pass-through copy use this value, so it must
  // change together with the input type.
  m_frameSize = FrameSizeOf(&m_inputType);
  return S_OK;
}

HRESULT CKinemod::SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* type, DWORD flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (flags & DMO_SET_TYPEF_CLEAR) {
    ClearType(&m_outputType);
    return S_OK;
  }
  if (!type) return E_POINTER;
  // The input type has to be set first, because the output is accepted only by comparison with it.
  if (!IsTypeSet(m_inputType) || FAILED(CheckMediaType(type, &m_inputType)))
    return (flags & DMO_SET_TYPEF_TEST_ONLY) ? S_FALSE : DMO_E_TYPE_NOT_ACCEPTED;
  if (flags & DMO_SET_TYPEF_TEST_ONLY) return S_OK;
  DMO_MEDIA_TYPE copy;
  HRESULT hr = MoCopyMediaType(&copy, type);
  if (FAILED(hr)) return hr;
  ClearType(&m_outputType);
  m_outputType = copy;
  return S_OK;
}

HRESULT CKinemod::GetInputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!type) return E_POINTER;
  if (!IsTypeSet(m_inputType)) return DMO_E_TYPE_NOT_SET;
  return MoCopyMediaType(type, &m_inputType);
}

HRESULT CKinemod::GetOutputCurrentType(DWORD stream, DMO_MEDIA_TYPE* type) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!type) return E_POINTER;
  if (!IsTypeSet(m_outputType)) return DMO_E_TYPE_NOT_SET;
  return MoCopyMediaType(type, &m_outputType);
}

HRESULT CKinemod::GetInputSizeInfo(DWORD stream, DWORD* size, DWORD* maxLookahead, DWORD* alignment) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!size || !maxLookahead || !alignment) return E_POINTER;
  if (!IsTypeSet(m_inputType)) return DMO_E_TYPE_NOT_SET;
  *size = m_frameSize;
  *maxLookahead = 0;
  *alignment = 1;
  return S_OK;
}

HRESULT CKinemod::GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!size || !alignment) return E_POINTER;
  // The output type decides only whether there is an answer; the size reported is that of the
  // input frame, which is passed on byte for byte.
  if (!IsTypeSet(m_outputType)) return DMO_E_TYPE_NOT_SET;
  *size = m_frameSize;
  *alignment = 1;
  return S_OK;
}

HRESULT CKinemod::GetInputMaxLatency(DWORD, REFERENCE_TIME*) { return E_NOTIMPL; }
HRESULT CKinemod::SetInputMaxLatency(DWORD, REFERENCE_TIME) { return E_NOTIMPL; }

HRESULT CKinemod::Flush() {
  ReleaseHeldInput();
  return S_OK;
}

HRESULT CKinemod::Discontinuity(DWORD stream) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  return S_OK;
}

// Nothing to prepare: the conversion buffer is reserved frame by frame in DoProcessOutput, under
// the shared lock.
HRESULT CKinemod::AllocateStreamingResources() { return S_OK; }

HRESULT CKinemod::FreeStreamingResources() {
  ReleaseHeldInput();
  return S_OK;
}

// There is room for one frame, so data is accepted exactly when none is held.
HRESULT CKinemod::GetInputStatus(DWORD stream, DWORD* flags) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!flags) return E_POINTER;
  *flags = m_heldInput ? DWORD{0} : DWORD{DMO_INPUT_STATUSF_ACCEPT_DATA};
  return S_OK;
}

HRESULT CKinemod::ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags, REFERENCE_TIME timestamp,
                               REFERENCE_TIME timelength) {
  if (stream != 0) return DMO_E_INVALIDSTREAMINDEX;
  if (!buffer) return E_POINTER;
  if (!IsTypeSet(m_inputType)) return DMO_E_TYPE_NOT_SET;
  if (m_heldInput) return DMO_E_NOTACCEPTING;
  BYTE* data = nullptr;
  DWORD length = 0;
  // The pointer and length are not kept. The call only turns away a buffer that cannot be read
  // before a reference is taken; ProcessOutput asks again.
  HRESULT hr = buffer->GetBufferAndLength(&data, &length);
  if (FAILED(hr)) return hr;
  // Balanced by ReleaseHeldInput, through ProcessOutput, Flush, FreeStreamingResources or the
  // destructor.
  buffer->AddRef();
  m_heldInput = buffer;
  m_timestampValid = (flags & DMO_INPUT_DATA_BUFFERF_TIME) != 0;
  m_timestamp = m_timestampValid ? timestamp : 0;
  m_timelengthValid = (flags & DMO_INPUT_DATA_BUFFERF_TIMELENGTH) != 0;
  m_timelength = m_timelengthValid ? timelength : 0;
  return S_OK;
}

HRESULT CKinemod::ProcessOutput(DWORD /*flags*/, DWORD outputBufferCount, DMO_OUTPUT_DATA_BUFFER* outputBuffers,
                                DWORD* status) {
  if (!outputBuffers) return E_POINTER;
  if (outputBufferCount != 1) return E_INVALIDARG;
  if (!IsTypeSet(m_inputType)) return DMO_E_TYPE_NOT_SET;
  if (status) *status = 0;
  DMO_OUTPUT_DATA_BUFFER& ob = outputBuffers[0];
  ob.dwStatus = 0;
  // With no frame waiting, the answer is S_FALSE and an empty buffer, which is not an error.
  if (!m_heldInput) {
    if (ob.pBuffer) ob.pBuffer->SetLength(0);
    return S_FALSE;
  }
  if (!ob.pBuffer) return E_POINTER;
  // The length is set before the buffer is queried, so that the length read back below can be
  // compared with the input's.
  if (FAILED(ob.pBuffer->SetLength(m_frameSize))) return E_INVALIDARG;
  if (m_timestampValid) {
    ob.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIME;
    ob.rtTimestamp = m_timestamp;
  }
  if (m_timelengthValid) {
    ob.dwStatus |= DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH;
    ob.rtTimelength = m_timelength;
  }
  BYTE* out = nullptr;
  DWORD outLength = 0;
  BYTE* in = nullptr;
  DWORD inLength = 0;
  HRESULT hr = ob.pBuffer->GetBufferAndLength(&out, &outLength);
  if (FAILED(hr)) return hr;
  hr = m_heldInput->GetBufferAndLength(&in, &inLength);
  if (FAILED(hr)) return hr;
  // The copy moves m_frameSize bytes and the converters are told that same length, so both buffers
  // must match it exactly. At 320 × 240 and 24 bits each must be 230400 bytes.
  if (outLength != inLength || inLength != m_frameSize) return E_INVALIDARG;
  DoProcessOutput(out, in);
  // Reached only on success. After the error returns above the frame stays held, and ProcessInput
  // refuses new data until a later call or a flush lets it go.
  ReleaseHeldInput();
  return S_OK;
}

// Nonzero enters the section and zero leaves it, so calls must come in pairs. The other methods do
// not enter it themselves.
HRESULT CKinemod::Lock(LONG lock) {
  if (lock)
    m_section.Lock();
  else
    m_section.Unlock();
  return S_OK;
}

HRESULT CKinemod::DoProcessOutput(BYTE* out, const BYTE* in) {
  // The pass-through. One memory for both sides (a chain that runs in place)
  // needs no copy, and the frame is then never written.
  if (out != in) std::memcpy(out, in, m_frameSize);
  // From here on each early return is S_OK, because a skipped tap must not disturb playback.
  if (!m_output) return S_OK;
  const BITMAPINFOHEADER* bmi = BitmapOf(&m_inputType);
  if (!bmi) return S_OK;
  const DWORD width = static_cast<DWORD>(bmi->biWidth);
  const DWORD height = static_cast<DWORD>(std::labs(bmi->biHeight));
  // Held until the frame has been handed over, since the buffer, its capacity and the source
  // fields are shared with other users of CVideoParam.
  std::lock_guard<std::mutex> lock(CVideoParam::TapLock());
  CVideoParam* p = CVideoParam::Instance();
  // Asked before any conversion, so a frame the reader is not ready for costs no more than the
  // copy.
  if (!m_output->IsReaderReady()) return S_OK;
  if (width > kMaxTapWidth || height > kMaxTapHeight) return S_OK;  // too large to tap
  const size_t source = static_cast<size_t>(width) * height * 3;
  const size_t target = static_cast<size_t>(p->targetWidth) * p->targetHeight * 3;
  // Reserves for the larger of the two pictures. A 320 × 240 source needs 230400 bytes and a 640 ×
  // 480 target 921600, so 921600 are reserved. The converters only check the capacity; they never
  // enlarge it.
  if (!p->Reserve(std::max(source, target))) return S_OK;
  p->ClearSource();
  if (!ConvertFrame(in, m_frameSize, &m_inputType, p)) return S_OK;
  if (p->sourceBytes > 0) m_output->PutFrame(p->bufferA.data(), p->sourceBytes, p->sourceWidth, p->sourceHeight);
  return S_OK;
}

// ---- Conversions

void CKinemod::YUVToRGB(BYTE y, BYTE u, BYTE v, BYTE* out) {
  // Luma 16 is black and chroma 128 is neutral. With neutral chroma, 235 gives 219 × 1.164 =
  // 254.9, cut to 254, while 255 gives 278.2 and is clamped to 255. Clamping comes before the
  // narrowing to a byte, which would otherwise wrap.
  const double d = (y - 16) * 1.164;
  const double uu = u - 128;
  const double vv = v - 128;
  const double red = d + 1.596 * vv;
  const double blue = d + 2.018 * uu;
  const double green = d - 0.813 * vv - 0.391 * uu;
  auto clampByte = [](double x) { return static_cast<BYTE>(std::clamp(static_cast<int>(x), 0, 255)); };
  out[0] = clampByte(blue);
  out[1] = clampByte(green);
  out[2] = clampByte(red);
}

bool CKinemod::GetFrameLayout(const BYTE* data, DWORD length, const DMO_MEDIA_TYPE* type, CVideoParam* p,
                              FrameLayout* l) {
  const RECT* rc = nullptr;
  const BITMAPINFOHEADER* bmi = BitmapOf(type, &rc);
  if (!bmi || !data || bmi->biWidth <= 0 || bmi->biHeight == 0 || bmi->biHeight == INT32_MIN) return false;
  p->topDown = bmi->biHeight < 0;
  const size_t width = static_cast<size_t>(bmi->biWidth);
  const size_t height = static_cast<size_t>(std::labs(bmi->biHeight));
  const size_t bits = bmi->biBitCount;
  // The distance between rows includes padding, while rowBytes below does not: 5 pixels at 24 bits
  // give a stride of 16 and 15 row bytes.
  l->stride = ((width * bits + 31) / 32) * 4;
  size_t offset = 0;
  if (rc->right > rc->left && rc->bottom > rc->top) {
    // A source rectangle reaching outside the bitmap cannot be walked.
    if (rc->left < 0 || rc->top < 0 || static_cast<size_t>(rc->right) > width ||
        static_cast<size_t>(rc->bottom) > height)
      return false;
    l->rowBytes = static_cast<DWORD>(bits * (rc->right - rc->left) / 8);
    l->height = static_cast<DWORD>(rc->bottom - rc->top);
    // Top counts rows in memory order from the start of the buffer. For 24 bits and a width of
    // 320, left 10 and top 2 give 2 × 960 + 10 × 24 / 8 = 1950.
    offset = rc->top * l->stride + rc->left * bits / 8;
  } else {
    l->rowBytes = static_cast<DWORD>(bits * width / 8);
    l->height = static_cast<DWORD>(height);
  }
  // The last row needs only its pixel bytes, not a full stride, so a rectangle ending short of the
  // right edge is not charged for the rest of that row.
  if (l->height == 0 || offset + (l->height - 1) * l->stride + l->rowBytes > length) return false;
  l->first = data + offset;
  return true;
}

bool CKinemod::ConvertFrame(const BYTE* data, DWORD length, const DMO_MEDIA_TYPE* type, CVideoParam* p) {
  FrameLayout l;
  // Also needed for YV12, although its converter ignores the layout: this call records the row
  // order and proves that the bitmap header, dereferenced below, exists.
  if (!GetFrameLayout(data, length, type, p, &l)) return false;
  const GUID& sub = type->subtype;
  if (sub == MEDIASUBTYPE_YV12) {
    const RECT* rc = nullptr;
    const BITMAPINFOHEADER* bmi = BitmapOf(type, &rc);
    return ConvertYV12(data, length, *bmi, rc, p);
  }
  if (sub == MEDIASUBTYPE_YUY2) return ConvertPackedYuv(l, 0, 1, 2, 3, p);
  if (sub == MEDIASUBTYPE_UYVY) return ConvertPackedYuv(l, 1, 0, 3, 2, p);

  DWORD bytesPerPixel = 0;
  if (sub == MEDIASUBTYPE_RGB24)
    bytesPerPixel = 3;
  else if (sub == MEDIASUBTYPE_RGB32)
    bytesPerPixel = 4;
  else if (sub == MEDIASUBTYPE_RGB565 || sub == MEDIASUBTYPE_RGB555)
    bytesPerPixel = 2;
  else
    return false;
  const DWORD width = l.rowBytes / bytesPerPixel;
  if (width == 0 || static_cast<size_t>(width) * l.height * 3 > p->capacity) return false;
  BYTE* a = p->bufferA.data();
  const bool is565 = sub == MEDIASUBTYPE_RGB565;
  for (DWORD r = 0; r < l.height; ++r) {
    const BYTE* row = l.first + r * l.stride;
    BYTE* out = a + static_cast<size_t>(r) * width * 3;
    if (bytesPerPixel == 3) {
      std::memcpy(out, row, static_cast<size_t>(width) * 3);
    } else if (bytesPerPixel == 4) {
      // Keeps the first three bytes of each pixel and drops the fourth.
      for (DWORD x = 0; x < width; ++x) std::memcpy(out + x * 3, row + x * 4, 3);
    } else {
      for (DWORD x = 0; x < width; ++x) {
        // Pixels are little-endian 16-bit words with blue in the low five bits. Scaling by 8, or
        // by 4 for the six-bit green of 565, does not reach 255: 0xF81F in 565 gives blue 248,
        // green 0 and red 248. In 555 the top bit is ignored.
        const unsigned px = row[x * 2] | (row[x * 2 + 1] << 8);
        out[x * 3] = static_cast<BYTE>((px & 0x1F) * 8);
        if (is565) {
          out[x * 3 + 1] = static_cast<BYTE>(((px >> 5) & 0x3F) * 4);
          out[x * 3 + 2] = static_cast<BYTE>(((px >> 11) & 0x1F) * 8);
        } else {
          out[x * 3 + 1] = static_cast<BYTE>(((px >> 5) & 0x1F) * 8);
          out[x * 3 + 2] = static_cast<BYTE>(((px >> 10) & 0x1F) * 8);
        }
      }
    }
  }
  // Unlike the YUV paths, rows were copied in memory order, so the picture may still need turning
  // over; topDown holds the order found.
  p->flipAllowed = true;
  SetSource(p, width, l.height);
  return true;
}

// ---- IWMPPluginEnable and IKinemod

HRESULT CKinemod::SetEnable(BOOL enable) {
  // Any nonzero value counts as enabled, and GetEnable reports it back as exactly TRUE.
  m_enabled = enable != FALSE;
  return S_OK;
}

HRESULT CKinemod::GetEnable(BOOL* enable) {
  if (!enable) return E_POINTER;
  *enable = m_enabled ? TRUE : FALSE;
  return S_OK;
}

HRESULT CKinemod::GetScaleFactor(double* factor) {
  if (!factor) return E_POINTER;
  *factor = m_scaleFactor;
  return S_OK;
}

HRESULT CKinemod::SetScaleFactor(double factor) {
  // Changes this object only. The value is not written back to the settings, so a new tap starts
  // again from what FinalConstruct reads.
  m_scaleFactor = factor;
  return S_OK;
}

}  // namespace taps
