// The "XVID" installable compressor behind Vfw.h: MPEG-4 video through
// libxvidcore, which is loaded when a session begins, so that a machine
// without it still runs and merely cannot compress or decompress.
//
// Its settings are fixed for live video at a few frames a second: a 5
// frames/s time base, no B-frames (each frame in gives one coded frame out at
// once), a key frame at least every kXvidMaxKeyInterval frames (a receiver that
// joins late or lost a key frame recovers within 5 s), single-pass rate control
// at kXvidBitrate bits/s, which keeps even frames of pure noise at 320 × 240
// well inside what a receiver reassembles.
#pragma once

#include <string>

namespace plat::media {

inline constexpr const char kXvidLibrary[] = "libxvidcore.so.4";
inline constexpr int kXvidFpsBase = 5;
inline constexpr int kXvidMaxKeyInterval = 25;
inline constexpr int kXvidBitrate = 200000;

// Tests name another file to load in place of kXvidLibrary (empty: the real
// one again). Sessions already begun keep the library they loaded. Any thread.
void SetXvidLibraryForTest(const std::string& file);

}  // namespace plat::media
