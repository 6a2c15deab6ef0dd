// WaveFileReader: reads the sound of a RIFF WAVE file, or of a wave resource
// of the program, for the players and the WAV-file audio input. Files and
// resources come from others, so everything is checked against the bytes that
// are there: a chunk or data size that runs past the end is cut to what
// exists, a format chunk too short for what it claims is refused, and nothing
// is ever read outside the file.
//
// One thread at a time; the owner deletes it (which closes it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/media/Wave.h"

// Open's mode: reading is the one there is.
constexpr int kWaveReadMode = 1;

class WaveFileReader {
 public:
  WaveFileReader() = default;
  ~WaveFileReader();
  WaveFileReader(const WaveFileReader&) = delete;
  WaveFileReader& operator=(const WaveFileReader&) = delete;

  // Opens `name` (a GBK path as the program names its files) for reading;
  // when there is no such file, the program's wave resource of that name
  // (type "WAVE": the resource table's sound entries; then type "WAV": its
  // other entries), copied into memory. Then reads the format and finds the
  // data. `format` is not used for reading. A null name: E_INVALIDARG; any
  // other mode than kWaveReadMode, no file and no resource, or no readable
  // format: E_FAIL. An open reader is closed first.
  HRESULT Open(const char* name, const WAVEFORMATEX* format, int mode);
  // The same over an image in memory (copied), as a resource is read.
  HRESULT OpenMemory(const uint8_t* data, size_t size);

  // The format; for any tag but PCM its cbSize extra bytes follow in Extra().
  const WAVEFORMATEX& GetFormat() const { return m_format; }
  const std::vector<uint8_t>& Extra() const { return m_extra; }
  // The data chunk's size in bytes as far as it exists; 0 without data.
  DWORD GetSize() const { return m_dataSize; }

  // Reading starts again at the first byte of the data.
  HRESULT ResetFile();
  // Copies at most `count` bytes of the data left into `buffer` and says
  // how many in `*read` (fewer at the end, 0 there).
  HRESULT Read(uint8_t* buffer, DWORD count, DWORD* read);
  HRESULT Close();
  bool IsOpen() const { return m_file != nullptr || m_memoryOpen; }

 private:
  // Reads `n` bytes at `offset` of the file or image; false when they are not all there.
  bool ReadAt(uint64_t offset, void* out, size_t n);
  HRESULT ParseChunks();

  std::FILE* m_file = nullptr;
  std::vector<uint8_t> m_memory;  // a resource's copy
  bool m_memoryOpen = false;
  uint64_t m_totalSize = 0;
  WAVEFORMATEX m_format;
  std::vector<uint8_t> m_extra;
  uint64_t m_dataOffset = 0;
  DWORD m_dataSize = 0;
  DWORD m_position = 0;  // into the data
};
