// Arbitrary bytes as the WAV file input's file: the reader opens them (as a
// file image in memory), reads the data and the input converts it to the
// device format. Input byte 0 odd: the rest is the whole file. Even: a valid
// PCM header of channels byte 1 (1..8), sample rate from bytes 2-4, 8 or 16
// bits (byte 5), with the rest as its data chunk, so the converter is reached.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "libs/avdevices/wavereader/WaveFileReader.h"
#include "plugins/mediaplayer/WaveFileAuidoInput.h"

namespace {

void U16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
void Tag(std::vector<uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 256 * 1024) return 0;
  std::vector<uint8_t> file;
  if (data[0] & 1) {
    file.assign(data + 1, data + size);
  } else {
    const uint16_t channels = static_cast<uint16_t>(data[1] % 8 + 1);
    const uint32_t rate = static_cast<uint32_t>(data[2]) | static_cast<uint32_t>(data[3]) << 8 |
                          static_cast<uint32_t>(data[4]) << 16;
    const uint16_t bits = (data[5] & 1) ? 16 : 8;
    const uint32_t body = static_cast<uint32_t>(size - 6);
    Tag(file, "RIFF");
    U32(file, 36 + body);
    Tag(file, "WAVE");
    Tag(file, "fmt ");
    U32(file, 16);
    U16(file, 1);
    U16(file, channels);
    U32(file, rate);
    U32(file, rate * channels * bits / 8);
    U16(file, static_cast<uint16_t>(channels * bits / 8));
    U16(file, bits);
    Tag(file, "data");
    U32(file, body);
    file.insert(file.end(), data + 6, data + size);
  }
  WaveFileReader reader;
  if (FAILED(reader.OpenMemory(file.data(), file.size()))) return 0;
  if (reader.GetSize() > file.size()) std::abort();
  std::vector<uint8_t> pcm(reader.GetSize());
  DWORD read = 0;
  if (!pcm.empty() && FAILED(reader.Read(pcm.data(), static_cast<DWORD>(pcm.size()), &read))) return 0;
  if (read > pcm.size()) std::abort();
  std::vector<uint8_t> out;
  if (CWaveFileAuidoInput::ConvertPcm(reader.GetFormat(), pcm.data(), read, out) && out.size() % 4 != 0 &&
      !(reader.GetFormat().nChannels == 2 && reader.GetFormat().wBitsPerSample == 16 &&
        reader.GetFormat().nSamplesPerSec == 16000))
    std::abort();
  return 0;
}
