// A reader of the video shared memory, as the media plug-in reads it: it makes
// or opens the memory, clears FrameSize, asks for 352 × 288 and then for the
// size it was given, and takes each waiting frame under the memory's lock. It
// takes a frame only when FrameSize is exactly the wanted width × height × 3
// and fits the memory; one of another size is dropped so the writer can go on.
// The last frame taken is saved as raw bytes.
//
//   tapreader --width W --height H [--frames N] [--timeout MS] [--out FILE] [--never-take]
//
// Prints "ready" once the memory is set up, "frames N" at the end. Exit code 0
// when N frames were taken (or, with --never-take, when one is waiting), 1 on
// time-out, 2 on bad arguments or when the memory cannot be made.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/FileMapping.h"
#include "platform/sys/Sync.h"
#include "plugins/taps/TapShared.h"

using namespace taps;

int main(int argc, char** argv) {
  DWORD width = 0, height = 0, frames = 1, timeoutMs = 20000;
  std::string out;
  bool neverTake = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--width") width = static_cast<DWORD>(std::atol(next()));
    else if (a == "--height") height = static_cast<DWORD>(std::atol(next()));
    else if (a == "--frames") frames = static_cast<DWORD>(std::atol(next()));
    else if (a == "--timeout") timeoutMs = static_cast<DWORD>(std::atol(next()));
    else if (a == "--out") out = next();
    else if (a == "--never-take") neverTake = true;
    else {
      std::fprintf(stderr, "tapreader: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (width == 0 || height == 0) {
    std::fprintf(stderr, "tapreader: --width and --height are needed\n");
    return 2;
  }
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kVideoMemBytes, kVideoMemName);
  BYTE* view = mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kVideoMemBytes)) : nullptr;
  if (!view) {
    std::fprintf(stderr, "tapreader: cannot map the video memory\n");
    return 2;
  }
  plat::NamedMutex lock(kVideoLockName);
  StoreU32(view, kVideoFrameSizeOffset, 0);
  // It starts with its default size, then takes the one from its settings.
  DWORD wantW = kReaderDefaultWidth, wantH = kReaderDefaultHeight;
  StoreU32(view, kVideoWantedWidthOffset, wantW);
  StoreU32(view, kVideoWantedHeightOffset, wantH);
  StoreU32(view, kVideoBytesPerPixelOffset, 3);
  wantW = width;
  wantH = height;
  std::printf("ready\n");
  std::fflush(stdout);

  std::vector<BYTE> frame(2359296);
  DWORD taken = 0;
  bool waiting = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline && taken < frames && !waiting) {
    const DWORD got = lock.Lock(kLockWaitMs);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
      if (LoadU32(view, kVideoWantedWidthOffset) == wantW && LoadU32(view, kVideoWantedHeightOffset) == wantH &&
          LoadU32(view, kVideoBytesPerPixelOffset) == 3) {
        const DWORD size = LoadU32(view, kVideoFrameSizeOffset);
        const size_t expected = static_cast<size_t>(wantW) * wantH * 3;
        if (size != 0 && neverTake) {
          waiting = true;
        } else if (size != 0) {
          if (size == expected && size <= kVideoPixelBytes && size <= frame.size()) {
            std::memcpy(frame.data(), view + kVideoPixelsOffset, size);
            ++taken;
            if (!out.empty()) {
              std::ofstream f(out, std::ios::binary | std::ios::trunc);
              f.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(size));
            }
          }
          StoreU32(view, kVideoFrameSizeOffset, 0);
        }
      } else {
        StoreU32(view, kVideoWantedWidthOffset, wantW);
        StoreU32(view, kVideoWantedHeightOffset, wantH);
        StoreU32(view, kVideoBytesPerPixelOffset, 3);
      }
      lock.Unlock();
    }
    plat::Sleep(5);
  }
  std::printf("frames %u\n", taken);
  std::fflush(stdout);
  UnmapViewOfFile(view);
  plat::CloseFileMapping(mapping);
  return (taken >= frames || waiting) ? 0 : 1;
}
