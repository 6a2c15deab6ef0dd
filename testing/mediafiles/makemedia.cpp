// Makes a test media file, for tests that run the player in another process
// and for trying the player by hand.
//
//   makemedia avi FILE [--seconds S] [--colour R,G,B] [--tone HZ] [--level L]
//                      [--size WxH] [--fps N]
//   makemedia wav FILE [--seconds S] [--tone HZ] [--level L] [--rate R] [--channels C]
//
// Exit code 0 when the file was made, 1 when it could not be, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/mediafiles/MediaFiles.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makemedia avi|wav FILE [options]\n");
    return 2;
  }
  const std::string kind = argv[1], file = argv[2];
  mediafiles::AviClip avi;
  mediafiles::WavClip wav;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "makemedia: %s wants a value\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--seconds") avi.seconds = wav.seconds = std::atof(v);
    else if (a == "--tone") avi.toneHz = wav.toneHz = std::atoi(v);
    else if (a == "--level") avi.level = wav.level = std::atof(v);
    else if (a == "--rate") avi.rate = wav.rate = std::atoi(v);
    else if (a == "--channels") wav.channels = std::atoi(v);
    else if (a == "--fps") avi.fps = std::atoi(v);
    else if (a == "--colour") {
      if (std::sscanf(v, "%d,%d,%d", &avi.red, &avi.green, &avi.blue) != 3) return 2;
    } else if (a == "--size") {
      if (std::sscanf(v, "%dx%d", &avi.width, &avi.height) != 2) return 2;
    } else {
      std::fprintf(stderr, "makemedia: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (kind == "avi") return mediafiles::MakeTestAvi(file, avi) ? 0 : 1;
  if (kind == "wav") return mediafiles::MakeTestWav(file, wav) ? 0 : 1;
  std::fprintf(stderr, "makemedia: unknown kind %s\n", kind.c_str());
  return 2;
}
