/*
 * Loads a whole wave file into memory on construction and serves its samples from there, so later
 * reads touch no file. The chunk walk yields the format bytes, laid over the base class's
 * defaults, and the data range, which Read advances through. The mode gates reading: the
 * constructor sets it from the outcome of opening, and Close drops it back, after which Read
 * returns 0.
 */
#include "plugins/call/SoundFile.h"

#include <fstream>
#include <iterator>

#include "platform/media/WavFile.h"
#include "platform/sys/Path.h"

CSoundFile::CSoundFile(const char* path) : m_FileName(path != nullptr ? path : "") {
  m_Mode = OpenForReading() ? kReading : kFailed;
}

CSoundFile::~CSoundFile() { Close(); }

bool CSoundFile::OpenForReading() {
  std::string native;
  if (!plat::NativePath(m_FileName, native)) return false;
  std::ifstream in(native, std::ios::binary);
  if (!in) return false;
  m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    Close();
    return false;
  }
  plat::media::WavChunks chunks;
  const char* failed = nullptr;
  switch (plat::media::WalkWav(m_Bytes.data(), m_Bytes.size(), chunks)) {
    case plat::media::WavStep::kOk:
      break;
    case plat::media::WavStep::kNoWaveForm:
      failed = "Error descending into file";
      break;
    case plat::media::WavStep::kNoFormatChunk:
      failed = "Error descending in wave file";
      break;
    case plat::media::WavStep::kFormatChunkCut:
      failed = "Error ascending in File";
      break;
    case plat::media::WavStep::kNoDataChunk:
      failed = "error reading data chunk";
      break;
  }
  if (failed != nullptr) {
    Close();
    ShowSoundBox(failed, MB_OK);
    return false;
  }
  // The record's fields, as far as the chunk gives them; the rest keep the
  // defaults.
  const BYTE* f = chunks.format;
  const size_t n = chunks.formatBytes;
  auto word = [&](size_t at, WORD& field) {
    // Little-endian, and only when both bytes lie inside the chunk: a 16-byte chunk fills
    // everything up to wBitsPerSample, while cbSize would need 18 bytes and keeps its 0.
    if (at + 2 <= n) field = static_cast<WORD>(f[at] | f[at + 1] << 8);
  };
  auto dword = [&](size_t at, DWORD& field) {
    if (at + 4 <= n) {
      // Each byte is widened before the shift, as a top byte of 0x80 or more would not fit a
      // signed int after << 24.
      field = static_cast<DWORD>(f[at]) | static_cast<DWORD>(f[at + 1]) << 8 | static_cast<DWORD>(f[at + 2]) << 16 |
              static_cast<DWORD>(f[at + 3]) << 24;
    }
  };
  word(0, m_Format.wFormatTag);
  word(2, m_Format.nChannels);
  dword(4, m_Format.nSamplesPerSec);
  dword(8, m_Format.nAvgBytesPerSec);
  word(12, m_Format.nBlockAlign);
  word(14, m_Format.wBitsPerSample);
  word(16, m_Format.cbSize);
  m_Pos = chunks.dataOffset;
  m_End = chunks.dataOffset + chunks.dataBytes;
  return true;
}

int CSoundFile::Read(BYTE* out, int length) {
  if (m_Mode != kReading || out == nullptr || length <= 0) return 0;
  const size_t left = m_End - m_Pos;
  // With 300 bytes left a request for 1000 yields 300 and the next one 0; n is at most length, so
  // it fits the int returned.
  const size_t n = static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
  std::copy(m_Bytes.begin() + static_cast<long>(m_Pos), m_Bytes.begin() + static_cast<long>(m_Pos + n), out);
  m_Pos += n;
  return static_cast<int>(n);
}

void CSoundFile::Close() {
  m_Mode = kFailed;
  m_Bytes.clear();
  m_Bytes.shrink_to_fit();
  m_Pos = m_End = 0;
}
