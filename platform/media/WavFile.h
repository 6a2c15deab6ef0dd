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

// Reads the image `data` of `size` bytes. False when it is not a RIFF WAVE
// file of PCM sound as above.
bool ParseWav(const BYTE* data, size_t size, WavInfo& info);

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
