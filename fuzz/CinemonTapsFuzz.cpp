// The two tap memories as whatever another process left in them: the media
// plug-in's readers take from them only what the memories hold and what their
// own buffers take. Input: 1 busy byte, u32 audio count, u32 read length,
// u32 video size word, u32 width, u32 height, u32 bytes per pixel, then the
// bytes for both data areas.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sys/FileMapping.h"
#include "plugins/mediaplayer/AVInputFromPlayer.h"
#include "plugins/mediaplayer/InputVideoData.h"
#include "plugins/taps/TapShared.h"

namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace taps;
  constexpr size_t kHeader = 25;
  if (size < kHeader) return 0;
  static CAVInputFromPlayer audio;
  static CInputVideoData video;
  static std::vector<BYTE*> views = [] {
    // The readers' own views are private; the fuzzer writes through its own.
    std::vector<BYTE*> v;
    // The names are the user's: leave none behind.
    std::atexit([] {
      plat::RemoveFileMapping(kAudioMemName);
      plat::RemoveFileMapping(kVideoMemName);
    });
    HANDLE a = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kAudioMemBytes, kAudioMemName);
    HANDLE b = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kVideoMemBytes, kVideoMemName);
    v.push_back(a ? static_cast<BYTE*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, kAudioMemBytes)) : nullptr);
    v.push_back(b ? static_cast<BYTE*>(MapViewOfFile(b, FILE_MAP_ALL_ACCESS, 0, 0, kVideoMemBytes)) : nullptr);
    return v;
  }();
  BYTE* a = views[0];
  BYTE* v = views[1];
  if (!a || !v) return 0;
  const uint8_t* body = data + kHeader;
  const size_t bodySize = size - kHeader;

  a[kAudioBusyOffset] = data[0] & 1 ? 1 : 0;
  std::memcpy(a + kAudioDataOffset, body, std::min<size_t>(bodySize, kAudioMemBytes - kAudioDataOffset));
  StoreU32(a, kAudioCountOffset, U32(data + 1));
  audio.Poll();
  const int readLength = static_cast<int>(U32(data + 5) % 20000);
  std::vector<char> frame(static_cast<size_t>(readLength) + 1);
  int got = 0;
  audio.Read(frame.data(), readLength, &got);
  if (got < 0 || got > readLength) __builtin_trap();

  std::memcpy(v + kVideoPixelsOffset, body, std::min<size_t>(bodySize, kVideoMemBytes - kVideoPixelsOffset));
  static const int kWanted[][2] = {{352, 288}, {320, 240}, {176, 144}, {640, 480}, {1, 1}};
  for (const auto& wanted : kWanted) {
    StoreU32(v, kVideoWantedWidthOffset, U32(data + 13));
    StoreU32(v, kVideoWantedHeightOffset, U32(data + 17));
    StoreU32(v, kVideoBytesPerPixelOffset, U32(data + 21));
    StoreU32(v, kVideoFrameSizeOffset, U32(data + 9));
    video.SetFrameSize(wanted[0], wanted[1], 3);
    for (int pass = 0; pass < 2; ++pass) {
      char* out = nullptr;
      int length = 0, w = 0, h = 0;
      if (video.ReadFrame(&out, &length, &w, &h) == CInputVideoData::kTaken &&
          (length != wanted[0] * wanted[1] * 3 || !out))
        __builtin_trap();
      // The second pass sees the wanted format the first one wrote.
      StoreU32(v, kVideoFrameSizeOffset, U32(data + 9));
    }
  }
  return 0;
}
