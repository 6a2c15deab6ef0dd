// RIFF WAVE files of PCM sound: the one reader behind PlaySound and the WAV
// test device, and the writer of the WAV test device's output files.
//
// The reader takes files others wrote (sounds picked in the options) as they
// come: it accepts PCM with 8 or 16 bits and 1 or 2 channels at any rate, and
// refuses or cuts what lies: a chunk or a data size running past the end is
// cut to what is there (whole frames), a format chunk too short or of another
// kind is refused, and nothing is ever read past the bytes given.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/media/SoundBackend.h"
#include "platform/wintypes.h"

namespace plat::media {

struct WavInfo {
  PcmFormat format;
  size_t dataOffset = 0;  // of the first sample byte in the image
  size_t dataBytes = 0;   // whole frames only
};

// The steps of the RIFF walk, and the one that failed: the "WAVE" form, its
// "fmt " chunk, the move past that chunk, and the "data" chunk after it.
enum class WavStep { kOk, kNoWaveForm, kNoFormatChunk, kFormatChunkCut, kNoDataChunk };

// What the walk found, before any judgement of the format: the first bytes of
// the "fmt " chunk (at most the 18 of a WAVEFORMATEX record, fewer when the
// chunk is shorter) and the "data" chunk, cut to the bytes present.
struct WavChunks {
  BYTE format[18] = {};
  size_t formatBytes = 0;
  size_t dataOffset = 0;
  size_t dataBytes = 0;
};

// Walks the image `data` of `size` bytes as a RIFF "WAVE" form: finds its
// "fmt " chunk, moves past it (which fails when the chunk runs past the
// bytes), and finds the "data" chunk that follows. The form's own size is not
// trusted: the bytes present decide.
WavStep WalkWav(const BYTE* data, size_t size, WavChunks& chunks);

// Reads the image `data` of `size` bytes. False when it is not a RIFF WAVE
// file of PCM sound as above; `step` (when given) then tells which step of
// the walk failed, or kOk for a walk that went through to a format that is
// refused.
bool ParseWav(const BYTE* data, size_t size, WavInfo& info, WavStep* step = nullptr);

// Reads the file at the native path into `bytes` and parses it.
bool ReadWavFile(const std::string& nativePath, std::vector<BYTE>& bytes, WavInfo& info);

// The 44-byte header of a PCM WAVE file holding `dataBytes` bytes of sound.
std::vector<BYTE> WavHeader(const PcmFormat& format, DWORD dataBytes);

// Writes one PCM WAVE file. After every Append the header is rewritten to
// count what is in the file, so the file is whole at any moment a process may
// be stopped. Used by one thread at a time; the owner deletes it.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or empties) the file. False when it cannot be written.
  bool Open(const std::string& nativePath, const PcmFormat& format);
  // False when the bytes could not all be written, or the file would pass the
  // 4 GiB a WAVE header can count.
  bool Append(const BYTE* data, size_t bytes);
  void Close();

 private:
  std::FILE* m_file = nullptr;
  PcmFormat m_format;
  DWORD m_dataBytes = 0;
};

}  // namespace plat::media
