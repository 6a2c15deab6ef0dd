/*
 * Puts an installable video compressor behind the codec interface. A codec object copies a picture
 * size out of a shared, lock-guarded table and hands it to its CVfwCodec in the Init calls; Encode
 * and Decode then pass frames straight through to that object. SelectFormat therefore has to come
 * before the Init call it is meant for. The same descriptor also yields the bitmap header used to
 * describe and compare raw formats.
 */
#include "avengine/devices/CodecXvid.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace mevo {
namespace {

// Guards the table pointer and its list. BuildFormatTable takes it itself, so the constructor
// locks only after that call returns.
std::mutex g_tableLock;
std::vector<CodecFormat*>* g_formats = nullptr;

CodecFormatSide VideoSide(uint32_t width, uint32_t height) {
  CodecFormatSide side{};
  side.width = width;
  side.height = height;
  side.bitsPerSample = 24;
  // 160 x 120 x 3 is 57,600 bytes. Both table widths give rows of a multiple of four bytes (480
  // and 960), so the rows of a 24-bit bitmap need no padding here.
  side.inBytes = width * height * 3;
  // The output side is given a raw frame's size too; callers size their buffers for coded frames
  // by it.
  side.outBytes = width * height * 3;
  side.milliseconds = 0;
  return side;
}

void BuildFormatTable() {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (g_formats) return;
  auto* list = new std::vector<CodecFormat*>;
  const uint32_t rows[2][2] = {{160, 120}, {320, 240}};
  for (const auto& row : rows) {
    auto* f = new CodecFormat{};
    f->encode = VideoSide(row[0], row[1]);
    f->decode = VideoSide(row[0], row[1]);
    f->flag = 0;
    list->push_back(f);
  }
  g_formats = list;
}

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

// The bitmap header (BITMAPINFOHEADER layout and four zero bytes) of a
// format's encode side: uncompressed, rows bottom-up.
void FillBitmapHeader(const CodecFormatSide& side, uint8_t* h) {
  // Clears the fields not written below and the four bytes after the 40-byte header.
  std::memset(h, 0, kBitmapFormatSize);
  PutLe32(h + 0, 40);
  PutLe32(h + 4, side.width);
  // A positive height is what marks the rows as bottom-up in this layout.
  PutLe32(h + 8, side.height);
  PutLe16(h + 12, 1);
  PutLe16(h + 14, side.bitsPerSample);
  PutLe32(h + 16, 0);
  PutLe32(h + 20, side.width * side.height * 3);
}

}  // namespace

// Pointers handed out by GetFormatAt end here, while each codec goes on with its own copy.
void FreeXvidFormatTable() {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (!g_formats) return;
  for (CodecFormat* f : *g_formats) delete f;
  delete g_formats;
  g_formats = nullptr;
}

CCodecXvid::CCodecXvid() : m_vfw(new CVfwCodec), m_current(nullptr), m_bitmapHeader(nullptr) {
  BuildFormatTable();
  std::lock_guard<std::mutex> hold(g_tableLock);
  // Entry 0 makes 160 x 120 the starting format.
  m_format = *g_formats->at(0);
  m_current = &m_format;
}

CCodecXvid::~CCodecXvid() {
  delete[] m_bitmapHeader;
  delete m_vfw;
}

// Leaves the compressor object alone: a new picture size reaches it only through the next
// InitEncoder or InitDecoder. An index past the table keeps the old format.
int CCodecXvid::SelectFormat(uint32_t index) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (!g_formats || index >= g_formats->size()) return 1;
  m_format = *(*g_formats)[index];
  m_current = &m_format;
  return 0;
}

int CCodecXvid::GetFormatCount() {
  std::lock_guard<std::mutex> hold(g_tableLock);
  return g_formats ? static_cast<int>(g_formats->size()) : -1;
}

// The result points into the shared table and must not be used after FreeXvidFormatTable.
CodecFormat* CCodecXvid::GetFormatAt(uint32_t index) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (!g_formats || index >= g_formats->size()) return nullptr;
  return (*g_formats)[index];
}

int CCodecXvid::GetEncodedFrameSize() { return m_current ? static_cast<int>(m_current->encode.outBytes) : 0; }

int CCodecXvid::GetRawFrameSize() { return m_current ? static_cast<int>(m_current->encode.inBytes) : 0; }

int CCodecXvid::InitEncoder() {
  if (!m_current) return 1;
  const CodecFormatSide& side = m_current->encode;
  return m_vfw->InitEncoder(static_cast<int>(side.width), static_cast<int>(side.height), side.bitsPerSample);
}

int CCodecXvid::InitDecoder() {
  if (!m_current) return 1;
  // The encode side serves the decoder as well, since the table gives both sides the same size and
  // depth.
  const CodecFormatSide& side = m_current->encode;
  return m_vfw->InitDecoder(static_cast<int>(side.width), static_cast<int>(side.height), side.bitsPerSample);
}

int CCodecXvid::Encode(const uint8_t* in, int, uint8_t* out, int* outLength, int* keyFrame) {
  return m_vfw->Encode(in, out, outLength, keyFrame);
}

int CCodecXvid::Decode(const uint8_t* in, int inLength, uint8_t* out, int* outLength) {
  // CVfwCodec takes the input length first, unlike this interface.
  return m_vfw->Decode(inLength, in, out, outLength);
}

int CCodecXvid::GetMediaType(CodecMediaType** out) {
  if (!m_current) return 1;
  // Allocated on the first call and refilled later, so an earlier caller's record follows the
  // current format. The destructor frees it.
  if (!m_bitmapHeader) m_bitmapHeader = new uint8_t[kBitmapFormatSize];
  FillBitmapHeader(m_current->encode, m_bitmapHeader);
  m_mediaType.majorKind = 3;
  m_mediaType.formatKind = kFormatKindBitmap;
  m_mediaType.formatSize = kBitmapFormatSize;
  m_mediaType.format = m_bitmapHeader;
  if (out) *out = &m_mediaType;
  return 0;
}

int CCodecXvid::CompareMediaType(const CodecMediaType* other) {
  // 40 bytes is the bitmap header without the four trailing zero bytes, so a plain header is
  // accepted.
  if (!m_current || !other || !other->format || other->formatSize < 40) return 1;
  uint8_t own[kBitmapFormatSize];
  FillBitmapHeader(m_current->encode, own);
  const uint8_t* theirs = other->format;
  // Only depth, height and width count. Height is compared as raw bits, so a top-down picture of
  // height -120 differs from 120.
  const bool same = GetLe16(own + 14) == GetLe16(theirs + 14) && GetLe32(own + 8) == GetLe32(theirs + 8) &&
                    GetLe32(own + 4) == GetLe32(theirs + 4);
  return same ? 0 : 1;
}

ICodecBase* CCodecXvidFactory::CreateInstance(int) {
  // Running out of memory in the constructor, table included, becomes a null result.
  try {
    return new CCodecXvid;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int CCodecXvidFactory::GetInfo(AVIOModule* module) {
  module->key[0] = 12;
  module->key[1] = 3;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  // Points into the static factory, so the record can keep it without copying.
  module->extra = m_descriptor;
  module->name = "Codec Xvid";
  return 0;
}

CCodecXvidFactory& CCodecXvidFactory::Instance() {
  static CCodecXvidFactory factory;
  return factory;
}

int CodecXvidModuleInit(AVIOModule* module) { return CCodecXvidFactory::Instance().GetInfo(module); }

}  // namespace mevo
