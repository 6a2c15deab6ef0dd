// What the media-player taps and the media plug-in that reads them share: the
// two named shared memories, their layout, the lock both sides hold while they
// touch a memory, and the registry values. Both sides include this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

namespace taps {

// ---- Video memory: one frame at a time, handed over by FrameSize.
inline constexpr char kVideoMemName[] = "IMVIDEOSHAREMEM";
inline constexpr char kVideoLockName[] = "IMVIDEOSHAREMEM_LOCK";
inline constexpr DWORD kVideoMemBytes = 983040;  // 0xF0000
inline constexpr size_t kVideoFrameSizeOffset = 0;
inline constexpr size_t kVideoWantedWidthOffset = 4;
inline constexpr size_t kVideoWantedHeightOffset = 8;
inline constexpr size_t kVideoBytesPerPixelOffset = 12;
inline constexpr size_t kVideoSequenceOffset = 16;
inline constexpr size_t kVideoPixelsOffset = 24;
inline constexpr DWORD kVideoPixelBytes = kVideoMemBytes - kVideoPixelsOffset;  // 983,016
inline constexpr DWORD kVideoMaxWanted = 1999;  // wanted width and height lie in 1..1999
inline constexpr DWORD kVideoSequenceWrap = 256;
inline constexpr DWORD kReaderDefaultWidth = 352;
inline constexpr DWORD kReaderDefaultHeight = 288;

// ---- Audio memory: 16 kHz 16-bit stereo in 40 ms chunks.
inline constexpr char kAudioMemName[] = "IMAUDIOSHAREMEM";
inline constexpr char kAudioLockName[] = "IMAUDIOSHAREMEM_LOCK";
inline constexpr DWORD kAudioMemBytes = 12288;  // 0x3000
inline constexpr size_t kAudioBusyOffset = 0;
inline constexpr size_t kAudioCountOffset = 4;
inline constexpr size_t kAudioChunkCounterOffset = 8;
inline constexpr size_t kAudioDataOffset = 16;
inline constexpr DWORD kAudioChunkBytes = 2560;
inline constexpr DWORD kAudioCountLimit = 12800;  // append only while Count + chunk < this

// Either side waits this long for a memory's lock; a writer that does not get
// it skips the frame or chunk.
inline constexpr DWORD kLockWaitMs = 50;

// ---- Registry.
inline constexpr char kHostKey[] = "software\\Talvo";  // under HKEY_LOCAL_MACHINE
inline constexpr char kProcessIdValue[] = "ProcessID";
inline constexpr char kVolumeValue[] = "Volume";
inline constexpr char kKinemodKey[] = "Software\\Kinemod\\DSP Plugin";  // under HKEY_CURRENT_USER
inline constexpr char kSonimodKey[] = "Software\\Sonimod\\DSP Plugin";
inline constexpr char kScaleFactorValue[] = "ScaleFactor";

// Parses at most `length` bytes as a decimal integer with an optional sign,
// stopping at the first non-digit. False when no digit was found.
bool ParseDecimal(const char* text, size_t length, long long* value);

// Reads a REG_SZ value of HKEY_LOCAL_MACHINE "software\Talvo" as a number, the
// way the taps do: the key is opened (made when missing) and the value read
// only when the key existed. False when there is no number to read.
bool ReadHostNumber(const char* valueName, long long* value);

// True when `ProcessID` names this process: the tap runs inside the host.
bool IsHostProcess();

// The audio gain from `Volume`: 0..100 percent, 0.5 when missing or outside.
double ReadVolumeGain();

// Reads `ScaleFactor` (REG_DWORD, factor × 65,536) under HKEY_CURRENT_USER
// `key`; leaves *factor as it was when the value is missing or not a DWORD.
void ReadScaleFactor(const char* key, double* factor);

// Little-endian 32-bit access to a shared memory.
inline uint32_t LoadU32(const void* base, size_t offset) {
  return __atomic_load_n(reinterpret_cast<const uint32_t*>(static_cast<const char*>(base) + offset), __ATOMIC_ACQUIRE);
}
inline void StoreU32(void* base, size_t offset, uint32_t value) {
  __atomic_store_n(reinterpret_cast<uint32_t*>(static_cast<char*>(base) + offset), value, __ATOMIC_RELEASE);
}

}  // namespace taps
