/*
 * Turns 16-bit PCM speech into iLBC frames and back. A codec object copies one descriptor out of a
 * shared, lock-guarded table, the Init calls pass its duration to the encoder or decoder, and
 * Encode and Decode move samples through a float block. The order is SelectFormat, then Init, then
 * coding: until an Init succeeds, the matching coding call yields length 0. The factory at the end
 * makes codecs and describes itself in a module record.
 */
#include "avengine/devices/CodecILBC.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "avengine/devices/ilbc/IlbcDecoder.h"
#include "avengine/devices/ilbc/IlbcEncoder.h"
#include "avengine/devices/ilbc/IlbcTables.h"

namespace mevo {

// Both flags start false and take the result of the matching Init call.
struct ILBCState {
  ilbc::EncoderState encoder;
  ilbc::IlbcDecoder decoder;
  bool encoderReady = false;
  bool decoderReady = false;
};

namespace {

// Guards the pointer and the list behind it. It is not recursive, so a holder must not call
// BuildFormatTable.
std::mutex g_tableLock;
std::vector<CodecFormat*>* g_formats = nullptr;

CodecFormatSide AudioSide(uint32_t inBytes, uint32_t outBytes, uint32_t milliseconds) {
  CodecFormatSide side{};
  side.channels = 1;
  side.samplesPerSec = 8000;
  side.bitsPerSample = 16;
  side.inBytes = inBytes;
  side.outBytes = outBytes;
  side.milliseconds = milliseconds;
  return side;
}

void BuildFormatTable() {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (g_formats) return;
  auto* list = new std::vector<CodecFormat*>;
  // 30 ms first, then 20 ms.
  const uint32_t rows[2][3] = {{480, 50, 30}, {320, 38, 20}};
  // A row holds raw bytes, coded bytes and milliseconds. At 8 samples per millisecond, 30 ms is
  // 240 samples or 480 raw bytes, and 20 ms is 160 samples or 320.
  for (const auto& row : rows) {
    auto* f = new CodecFormat{};
    f->encode = AudioSide(row[0], row[1], row[2]);
    f->decode = AudioSide(row[1], row[0], row[2]);
    f->flag = 0;
    list->push_back(f);
  }
  // Set only once the list is full, so an allocation that throws leaves the table unbuilt for the
  // next constructor to try.
  g_formats = list;
}

// Writes the low 16 bits and ignores the rest, which PutLe32 relies on: 8000 (0x1F40) becomes 40
// 1F 00 00.
void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

uint32_t GetLe16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t GetLe32(const uint8_t* p) { return GetLe16(p) | GetLe16(p + 2) << 16; }

// The wave format (WAVEFORMATEX layout) of a format's encode side.
void FillWaveFormat(const CodecFormatSide& side, uint8_t* w) {
  // Mono 16-bit gives 1 * 2 = 2 bytes per block and 16,000 bytes per second.
  const uint32_t blockAlign = side.channels * (side.bitsPerSample / 8u);
  PutLe16(w + 0, 1);  // PCM
  PutLe16(w + 2, side.channels);
  PutLe32(w + 4, side.samplesPerSec);
  PutLe32(w + 8, blockAlign * side.samplesPerSec);
  PutLe16(w + 12, blockAlign);
  PutLe16(w + 14, side.bitsPerSample);
  PutLe16(w + 16, 0);
}

}  // namespace

// Ends the life of every pointer GetFormatAt returned; the copies inside codecs stay valid. The
// null pointer lets the next constructor build again.
void FreeILBCFormatTable() {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (!g_formats) return;
  for (CodecFormat* f : *g_formats) delete f;
  delete g_formats;
  g_formats = nullptr;
}

CCodecILBC::CCodecILBC() : m_state(new ILBCState), m_current(nullptr), m_waveFormat(nullptr) {
  std::memset(&m_state->encoder, 0, sizeof m_state->encoder);
  BuildFormatTable();
  std::lock_guard<std::mutex> hold(g_tableLock);
  // Entry 1 makes 20 ms the starting format: 320 raw bytes, 38 coded.
  m_format = *g_formats->at(1);
  m_current = &m_format;
}

CCodecILBC::~CCodecILBC() {
  delete[] m_waveFormat;
  delete m_state;
}

// Changes only the descriptor. A running encoder or decoder keeps its old duration until its Init
// is called again.
int CCodecILBC::SelectFormat(uint32_t index) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (!g_formats || index >= g_formats->size()) return 1;
  m_format = *(*g_formats)[index];
  m_current = &m_format;
  return 0;
}

int CCodecILBC::GetFormatCount() {
  std::lock_guard<std::mutex> hold(g_tableLock);
  return g_formats ? static_cast<int>(g_formats->size()) : -1;
}

// Returns the shared table's own entry, not a copy, so it is valid only until FreeILBCFormatTable.
CodecFormat* CCodecILBC::GetFormatAt(uint32_t index) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (!g_formats || index >= g_formats->size()) return nullptr;
  return (*g_formats)[index];
}

int CCodecILBC::GetEncodedFrameSize() { return m_current ? static_cast<int>(m_current->encode.outBytes) : 1024; }

int CCodecILBC::GetRawFrameSize() { return m_current ? static_cast<int>(m_current->encode.inBytes) : 480; }

int CCodecILBC::InitEncoder() {
  if (!m_current) return 1;
  // The instance is cleared whole before its initialisation.
  std::memset(&m_state->encoder, 0, sizeof m_state->encoder);
  // The encoder's verdict is kept in the flag for Encode; the return value only tells whether a
  // format is selected.
  m_state->encoderReady = ilbc::EncoderInit(&m_state->encoder, static_cast<int>(m_current->encode.milliseconds));
  return 0;
}

int CCodecILBC::InitDecoder() {
  if (!m_current) return 1;
  m_state->decoderReady = m_state->decoder.Open(static_cast<int>(m_current->encode.milliseconds));
  return 0;
}

int CCodecILBC::Encode(const uint8_t* in, int, uint8_t* out, int* outLength, int*) {
  if (!m_state->encoderReady) {
    if (outLength) *outLength = 0;
    return 0;
  }
  // The length comes from the encoder, not from the selected format, so `in` must hold the block
  // it was initialised for: 20 ms reads 160 samples, 320 bytes.
  const int samples = m_state->encoder.milliseconds * 8;
  float block[ilbc::kMaxBlock];
  for (int i = 0; i < samples; ++i) {
    int16_t s;
    // Copied bytewise because `in` need not be aligned for 16-bit access.
    std::memcpy(&s, in + 2 * i, sizeof s);
    block[i] = SampleToFloat(s);
  }
  const int bytes = ilbc::EncodeFrame(&m_state->encoder, block, out);
  if (outLength) *outLength = bytes;
  return 0;
}

int CCodecILBC::Decode(const uint8_t* in, int inLength, uint8_t* out, int* outLength) {
  if (!m_state->decoderReady) {
    if (outLength) *outLength = 0;
    return 0;
  }
  const int samples = m_state->decoder.BlockSamples();
  float block[ilbc::kMaxBlock];
  // A null pointer or a length of zero or less counts as no bytes at all.
  const size_t available = (in && inLength > 0) ? static_cast<size_t>(inLength) : 0;
  if (!m_state->decoder.Decode(in, available, block)) {
    // A frame the decoder refuses plays as silence of a frame's length.
    for (int i = 0; i < samples; ++i) block[i] = 0.0f;
  }
  for (int i = 0; i < samples; ++i) {
    const int16_t s = FloatToSample(block[i]);
    std::memcpy(out + 2 * i, &s, sizeof s);
  }
  if (outLength) *outLength = samples * 2;
  return 0;
}

// The block is allocated once and refilled on later calls. The record and its block belong to the
// codec and end with it.
int CCodecILBC::GetMediaType(CodecMediaType** out) {
  if (!m_current) return 1;
  if (!m_waveFormat) m_waveFormat = new uint8_t[kWaveFormatSize];
  FillWaveFormat(m_current->encode, m_waveFormat);
  m_mediaType.majorKind = 2;
  m_mediaType.formatKind = kFormatKindWave;
  m_mediaType.formatSize = kWaveFormatSize;
  m_mediaType.format = m_waveFormat;
  if (out) *out = &m_mediaType;
  return 0;
}

int CCodecILBC::CompareMediaType(const CodecMediaType* other) {
  // The last field compared ends at byte 16, so a shorter block cannot be read.
  if (!m_current || !other || !other->format || other->formatSize < 16) return 1;
  uint8_t own[kWaveFormatSize];
  FillWaveFormat(m_current->encode, own);
  const uint8_t* theirs = other->format;
  // Compares channels, sample rate and sample width. Frame duration is not part of the record, so
  // 20 ms and 30 ms formats compare equal.
  const bool same = GetLe16(own + 2) == GetLe16(theirs + 2) && GetLe32(own + 4) == GetLe32(theirs + 4) &&
                    GetLe16(own + 14) == GetLe16(theirs + 14);
  return same ? 0 : 1;
}

ICodecBase* CCodecILBCFactory::CreateInstance(int) {
  // Also covers allocations made inside the constructor, such as the format table.
  try {
    return new CCodecILBC;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int CCodecILBCFactory::GetInfo(AVIOModule* module) {
  module->key[0] = 12;
  module->key[1] = 3;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  // The record borrows this pointer and the factory's; both last as long as the static factory.
  module->extra = m_descriptor;
  module->name = "Codec ILBC";
  return 0;
}

CCodecILBCFactory& CCodecILBCFactory::Instance() {
  static CCodecILBCFactory factory;
  return factory;
}

int CodecILBCModuleInit(AVIOModule* module) { return CCodecILBCFactory::Instance().GetInfo(module); }

}  // namespace mevo
