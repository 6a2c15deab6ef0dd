// Arbitrary bytes as a wave file image for the players' reader. It must
// refuse what it cannot read, report no data beyond the bytes given, and
// read every data byte it reports without touching anything else.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "libs/avdevices/wavereader/WaveFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WaveFileReader reader;
  if (FAILED(reader.OpenMemory(data, size))) {
    if (reader.IsOpen() || reader.GetSize() != 0) std::abort();
    return 0;
  }
  if (reader.GetSize() > size) std::abort();
  if (reader.GetFormat().wFormatTag != 1 && reader.Extra().size() != reader.GetFormat().cbSize) std::abort();
  std::vector<uint8_t> buf(997);
  uint64_t total = 0;
  DWORD got = 0;
  do {
    if (FAILED(reader.Read(buf.data(), static_cast<DWORD>(buf.size()), &got))) std::abort();
    total += got;
  } while (got > 0);
  if (total != reader.GetSize()) std::abort();
  reader.ResetFile();
  if (FAILED(reader.Read(buf.data(), 1, &got)) || got != (reader.GetSize() ? 1u : 0u)) std::abort();
  return 0;
}
