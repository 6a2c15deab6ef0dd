// A reader of the tap memories as the media plug-in reads them. Video: it makes
// or opens the memory, clears FrameSize, asks for 352 × 288 and then for the
// size it was given, and takes each waiting frame under the memory's lock. It
// takes a frame only when FrameSize is exactly the wanted width × height × 3
// and fits the memory; one of another size is dropped so the writer can go on.
// The last frame taken is saved as raw bytes.
//
//   tapreader --width W --height H [--frames N] [--timeout MS] [--out FILE] [--never-take]
//   tapreader --audio --bytes N [--timeout MS] [--out FILE]
//
// --audio reads the audio memory instead, on a 40 ms timer: while Busy is 0
// it takes the Count bytes waiting, clears them and Count, until N bytes were
// taken; all taken bytes are saved as raw 16 kHz 16-bit stereo. Prints
// "ready", then "bytes N"; exit code 0 when N bytes were taken, 1 on time-out.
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

namespace {

int ReadAudio(size_t wanted, DWORD timeoutMs, const std::string& out) {
  HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kAudioMemBytes, kAudioMemName);
  BYTE* view = mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kAudioMemBytes)) : nullptr;
  if (!view) {
    std::fprintf(stderr, "tapreader: cannot map the audio memory\n");
    return 2;
  }
  plat::NamedMutex lock(kAudioLockName);
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<BYTE> taken;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  auto tick = start;
  while (taken.size() < wanted && std::chrono::steady_clock::now() < deadline) {
    tick += std::chrono::milliseconds(40);
    const DWORD got = lock.Lock(kLockWaitMs);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
      if (view[kAudioBusyOffset] == 0) {
        const DWORD count = LoadU32(view, kAudioCountOffset);
        // Its own buffer holds 12,800 bytes and is emptied every tick; a Count
        // beyond the memory is not believed.
        if (count <= kAudioCountLimit && kAudioDataOffset + count <= kAudioMemBytes) {
          taken.insert(taken.end(), view + kAudioDataOffset, view + kAudioDataOffset + count);
          std::memset(view + kAudioDataOffset, 0, count);
        }
        StoreU32(view, kAudioCountOffset, 0);
      }
      lock.Unlock();
    }
    const auto now = std::chrono::steady_clock::now();
    if (tick > now) plat::Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(tick - now).count()));
  }
  if (!out.empty()) {
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(taken.data()), static_cast<std::streamsize>(taken.size()));
  }
  std::printf("bytes %zu\n", taken.size());
  std::fflush(stdout);
  UnmapViewOfFile(view);
  plat::CloseFileMapping(mapping);
  return taken.size() >= wanted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD width = 0, height = 0, frames = 1, timeoutMs = 20000;
  std::string out;
  bool neverTake = false, audio = false;
  size_t bytes = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--width") width = static_cast<DWORD>(std::atol(next()));
    else if (a == "--height") height = static_cast<DWORD>(std::atol(next()));
    else if (a == "--frames") frames = static_cast<DWORD>(std::atol(next()));
    else if (a == "--timeout") timeoutMs = static_cast<DWORD>(std::atol(next()));
    else if (a == "--out") out = next();
    else if (a == "--never-take") neverTake = true;
    else if (a == "--audio") audio = true;
    else if (a == "--bytes") bytes = static_cast<size_t>(std::atol(next()));
    else {
      std::fprintf(stderr, "tapreader: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (audio) {
    if (bytes == 0) {
      std::fprintf(stderr, "tapreader: --bytes is needed\n");
      return 2;
    }
    return ReadAudio(bytes, timeoutMs, out);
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
