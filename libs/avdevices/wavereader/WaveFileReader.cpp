/*
 * Opens a RIFF WAVE image from disk or from memory, finds its format and sample data, and hands
 * the samples out in pieces. Both ways of opening record the total size and then run ParseChunks,
 * which fills in the format, the extra bytes and the place of the data. ReadAt is the one path to
 * the bytes for parsing and for Read, and it checks each range against the total size. A failed
 * parse closes the reader again.
 */
#include "libs/avdevices/wavereader/WaveFileReader.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

namespace {

// Casting each byte before the shift keeps a top byte of 0x80 or more out of signed arithmetic.
// The bytes 40 1F 00 00 give 0x1F40, which is 8000.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The whole file at a native path; false when it cannot be read.
bool ReadWhole(const std::string& nativePath, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(nativePath.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

WaveFileReader::~WaveFileReader() { Close(); }

// A null name leaves an open reader as it was, while a wrong mode is refused only after closing
// it. A file that opens but does not parse returns its error without a search of the resources.
HRESULT WaveFileReader::Open(const char* name, const WAVEFORMATEX*, int mode) {
  if (!name) return E_INVALIDARG;
  Close();
  if (mode != kWaveReadMode) return E_FAIL;
  std::string native;
  if (plat::NativePath(name, native)) m_file = std::fopen(native.c_str(), "rb");
  if (m_file) {
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
      const long end = std::ftell(m_file);
      m_totalSize = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    const HRESULT hr = ParseChunks();
    if (FAILED(hr)) Close();
    return hr;
  }
  // No file: a wave resource of the program.
  const HINSTANCE program = plat::ui::ModuleHandle(nullptr);
  for (const auto type : {plat::ui::ResourceType::Sound, plat::ui::ResourceType::Other}) {
    std::string path;
    std::string resourceNative;
    std::vector<uint8_t> bytes;
    if (!plat::ui::FindResourceFile(program, type, name, path)) continue;
    if (!plat::NativePath(path, resourceNative) || !ReadWhole(resourceNative, bytes)) continue;
    // A resource that was read but does not parse ends the search here; only one not found or not
    // readable lets the loop try the next type.
    return OpenMemory(bytes.data(), bytes.size());
  }
  return E_FAIL;
}

HRESULT WaveFileReader::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  if (!data && size) return E_INVALIDARG;
  m_memory.assign(data, data + size);
  m_memoryOpen = true;
  m_totalSize = size;
  const HRESULT hr = ParseChunks();
  if (FAILED(hr)) Close();
  return hr;
}

bool WaveFileReader::ReadAt(uint64_t offset, void* out, size_t n) {
  // Subtracting, instead of adding offset and n, keeps the test from overflowing: with 100 bytes
  // in all, 4 bytes at 98 are refused because only 2 are left.
  if (offset > m_totalSize || n > m_totalSize - offset) return false;
  if (m_memoryOpen) {
    if (n) std::memcpy(out, m_memory.data() + offset, n);
    return true;
  }
  if (!m_file || std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, m_file) == n;
}

HRESULT WaveFileReader::ParseChunks() {
  uint8_t head[12];
  if (!ReadAt(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    return E_FAIL;
  }
  // The RIFF chunk ends where it says or where the file does, whichever comes first.
  const uint64_t riffEnd = std::min<uint64_t>(m_totalSize, uint64_t{8} + Le32(head + 4));
  bool haveFormat = false;
  bool haveData = false;
  uint64_t at = 12;
  // This bound also keeps riffEnd - bodyAt below from wrapping under zero. The walk ends once both
  // chunks are found, so the first of each counts.
  while (at + 8 <= riffEnd && !(haveFormat && haveData)) {
    uint8_t chunk[8];
    if (!ReadAt(at, chunk, sizeof chunk)) break;
    const uint64_t bodyAt = at + 8;
    const uint64_t declared = Le32(chunk + 4);
    const uint64_t body = std::min<uint64_t>(declared, riffEnd - bodyAt);
    if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t f[18];
      if (body < 16 || !ReadAt(bodyAt, f, 16)) return E_FAIL;
      m_format = WAVEFORMATEX();
      m_format.wFormatTag = Le16(f);
      m_format.nChannels = Le16(f + 2);
      m_format.nSamplesPerSec = Le32(f + 4);
      m_format.nAvgBytesPerSec = Le32(f + 8);
      m_format.nBlockAlign = Le16(f + 12);
      m_format.wBitsPerSample = Le16(f + 14);
      m_extra.clear();
      if (m_format.wFormatTag != WAVE_FORMAT_PCM) {
        // Any other tag counts its extra bytes, which must be there.
        if (body < 18 || !ReadAt(bodyAt + 16, f + 16, 2)) return E_FAIL;
        m_format.cbSize = Le16(f + 16);
        // The check for 18 bytes above keeps this subtraction from wrapping.
        if (m_format.cbSize > body - 18) return E_FAIL;
        m_extra.resize(m_format.cbSize);
        if (!ReadAt(bodyAt + 18, m_extra.data(), m_extra.size())) return E_FAIL;
      }
      haveFormat = true;
    } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
      m_dataOffset = bodyAt;
      m_dataSize = static_cast<DWORD>(body);
      haveData = true;
    }
    // Steps by the declared size, not the cut one, so a chunk that claims too much ends the walk.
    // A body of 3 bytes takes up 4.
    at = bodyAt + declared + (declared & 1);  // chunks are word-aligned
  }
  if (!haveFormat) return E_FAIL;
  if (!haveData) {
    m_dataOffset = 0;
    m_dataSize = 0;
  }
  m_position = 0;
  return S_OK;
}

HRESULT WaveFileReader::ResetFile() {
  if (!IsOpen()) return E_FAIL;
  m_position = 0;
  return S_OK;
}

HRESULT WaveFileReader::Read(uint8_t* buffer, DWORD count, DWORD* read) {
  if (read) *read = 0;
  if (!IsOpen()) return E_FAIL;
  if (!buffer && count) return E_INVALIDARG;
  // m_position never passes m_dataSize, so this cannot wrap. With 8 bytes of data, reads of 5 give
  // 5, 3 and then 0.
  const DWORD n = std::min<DWORD>(count, m_dataSize - m_position);
  if (n && !ReadAt(m_dataOffset + m_position, buffer, n)) return E_FAIL;
  m_position += n;
  if (read) *read = n;
  return S_OK;
}

HRESULT WaveFileReader::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_memory.clear();
  m_memory.shrink_to_fit();
  m_memoryOpen = false;
  m_totalSize = 0;
  m_format = WAVEFORMATEX();
  m_extra.clear();
  m_dataOffset = 0;
  m_dataSize = 0;
  m_position = 0;
  return S_OK;
}
