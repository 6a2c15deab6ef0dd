/*
 * Finds the sound inside a RIFF WAVE image held in memory, and writes such files piece by piece.
 * For reading, ReadWavFile loads the bytes and hands them to ParseWav, which lets WalkWav locate
 * the chunks and then judges the format itself. The resulting offsets point into the caller's
 * bytes, so those must be kept beside the WavInfo. For writing, WavHeader builds the header that
 * WavWriter puts down first with a count of zero and lays over itself again as sound is appended.
 */
#include "platform/media/WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace plat::media {
namespace {

// Little-endian fields of a RIFF image, read with the bounds checked: a field
// that is not there in full fails the reader and reads as 0.
class RiffReader {
 public:
  RiffReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

  bool ok() const { return m_ok; }
  size_t remaining() const { return m_size - m_pos; }

  DWORD Dword() {
    if (!Need(4)) return 0;
    const BYTE* p = m_data + m_pos;
    m_pos += 4;
    // Widened before shifting, since a top byte of 0x80 or more would not fit a signed int after
    // << 24. Bytes 44 AC 00 00 give 0xAC44, or 44100.
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
  }
  WORD Word() {
    if (!Need(2)) return 0;
    const BYTE* p = m_data + m_pos;
    m_pos += 2;
    return static_cast<WORD>(p[0] | p[1] << 8);
  }
  // Moves past the four bytes even when they differ; a mismatch alone leaves ok() true.
  bool Tag(const char (&tag)[5]) {
    if (!Need(4)) return false;
    const bool same = std::memcmp(m_data + m_pos, tag, 4) == 0;
    m_pos += 4;
    return same;
  }

 private:
  // Failure sticks: after one short read all later ones fail too, so a run of reads needs a single
  // ok() at its end. m_pos never passes m_size, which keeps remaining() from wrapping.
  bool Need(size_t n) {
    if (m_ok && n > remaining()) m_ok = false;
    return m_ok;
  }
  const BYTE* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};

constexpr DWORD kMaxRate = 1000000;  // beyond any sound card; keeps rate arithmetic in range

void PutDword(std::vector<BYTE>& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void PutWord(std::vector<BYTE>& out, WORD v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}
void PutTag(std::vector<BYTE>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

WavStep WalkWav(const BYTE* data, size_t size, WavChunks& chunks) {
  chunks = WavChunks();
  if (data == nullptr) return WavStep::kNoWaveForm;
  RiffReader header(data, size);
  if (!header.Tag("RIFF")) return WavStep::kNoWaveForm;
  header.Dword();  // the RIFF size: often wrong in files written as a stream; the bytes present decide
  if (!header.Tag("WAVE") || !header.ok()) return WavStep::kNoWaveForm;

  // Moves `pos` through the chunks after it until one of id `want` starts
  // there; false at the end of the bytes.
  auto find = [&](size_t& pos, const char* want, DWORD& chunkSize) {
    // Relies on pos <= size, or the subtraction would wrap. A match leaves pos at the chunk's id,
    // so the caller adds 8 to reach the body.
    while (size - pos >= 8) {
      const BYTE* id = data + pos;
      RiffReader sizeField(data + pos + 4, 4);
      chunkSize = sizeField.Dword();
      if (std::memcmp(id, want, 4) == 0) return true;
      pos += 8;
      // Chunks are padded to an even length.
      const size_t padded = static_cast<size_t>(chunkSize) + (chunkSize & 1);
      // A chunk claiming more than is left puts pos exactly at size, which ends the loop.
      pos += padded < size - pos ? padded : size - pos;
    }
    return false;
  };

  // The three header fields just read take 12 bytes, so pos <= size holds from the start.
  size_t pos = 12;
  DWORD chunkSize = 0;
  if (!find(pos, "fmt ", chunkSize)) return WavStep::kNoFormatChunk;
  pos += 8;
  const size_t present = chunkSize < size - pos ? chunkSize : size - pos;
  // A 16-byte chunk gives 16 here, a 40-byte one gives 18. The copy comes before the cut check, so
  // the caller gets these bytes even with kFormatChunkCut.
  chunks.formatBytes = present < sizeof chunks.format ? present : sizeof chunks.format;
  std::memcpy(chunks.format, data + pos, chunks.formatBytes);
  if (chunkSize > size - pos) return WavStep::kFormatChunkCut;
  const size_t padded = static_cast<size_t>(chunkSize) + (chunkSize & 1);
  pos += padded < size - pos ? padded : size - pos;

  if (!find(pos, "data", chunkSize)) return WavStep::kNoDataChunk;
  pos += 8;
  chunks.dataOffset = pos;
  chunks.dataBytes = chunkSize < size - pos ? chunkSize : size - pos;
  return WavStep::kOk;
}

bool ParseWav(const BYTE* data, size_t size, WavInfo& info, WavStep* step) {
  info = WavInfo();
  WavChunks chunks;
  const WavStep walked = WalkWav(data, size, chunks);
  if (step != nullptr) *step = walked;
  // The six fields read below take 2+2+4+4+2+2 = 16 bytes.
  if (walked != WavStep::kOk || chunks.formatBytes < 16) return false;
  RiffReader fmt(chunks.format, chunks.formatBytes);
  const WORD tag = fmt.Word();
  const WORD channels = fmt.Word();
  const DWORD rate = fmt.Dword();
  fmt.Dword();  // average bytes per second: follows from the rest
  fmt.Word();   // block align: likewise
  const WORD bits = fmt.Word();
  if (!fmt.ok() || tag != WAVE_FORMAT_PCM || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate == 0 ||
      rate > kMaxRate) {
    return false;
  }
  info.format = PcmFormat{channels, rate, bits};
  const size_t block = info.format.BlockAlign();
  info.dataOffset = chunks.dataOffset;
  // Rounds down to whole frames: 1003 bytes in blocks of 4 become 1000.
  info.dataBytes = chunks.dataBytes / block * block;
  return true;
}

// When the file cannot be opened, `info` keeps its old values; use it only after true.
bool ReadWavFile(const std::string& nativePath, std::vector<BYTE>& bytes, WavInfo& info) {
  bytes.clear();
  std::ifstream in(nativePath, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  return ParseWav(bytes.data(), bytes.size(), info);
}

std::vector<BYTE> WavHeader(const PcmFormat& format, DWORD dataBytes) {
  std::vector<BYTE> out;
  out.reserve(44);
  PutTag(out, "RIFF");
  // Counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data chunk's
  // head, then the sound. 100 bytes of sound give 136, in a file of 144.
  PutDword(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutDword(out, 16);
  PutWord(out, WAVE_FORMAT_PCM);
  PutWord(out, format.channels);
  PutDword(out, format.rate);
  PutDword(out, format.rate * format.BlockAlign());
  PutWord(out, format.BlockAlign());
  PutWord(out, format.bits);
  PutTag(out, "data");
  PutDword(out, dataBytes);
  return out;
}

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& nativePath, const PcmFormat& format) {
  Close();
  m_file = std::fopen(nativePath.c_str(), "wb");
  if (m_file == nullptr) return false;
  m_format = format;
  m_dataBytes = 0;
  const std::vector<BYTE> header = WavHeader(m_format, 0);
  if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size() || std::fflush(m_file) != 0) {
    Close();
    return false;
  }
  return true;
}

bool WavWriter::Append(const BYTE* data, size_t bytes) {
  if (m_file == nullptr) return false;
  // Keeps 36 + m_dataBytes within 32 bits; subtracting on the right avoids overflowing a sum with
  // `bytes`.
  if (bytes > 0xFFFFFFFFull - 36 - m_dataBytes) return false;
  // The sound first, then the header that counts it: the header never claims
  // more than the file holds.
  if (std::fseek(m_file, 0, SEEK_END) != 0 || std::fwrite(data, 1, bytes, m_file) != bytes ||
      std::fflush(m_file) != 0) {
    return false;
  }
  m_dataBytes += static_cast<DWORD>(bytes);
  const std::vector<BYTE> header = WavHeader(m_format, m_dataBytes);
  // The header is 44 bytes each time, so it covers the old one without touching the sound. The
  // next Append seeks back to the end.
  return std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), m_file) == header.size() &&
         std::fflush(m_file) == 0;
}

// May be called repeatedly; the header needs no last update here.
void WavWriter::Close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
}

}  // namespace plat::media
