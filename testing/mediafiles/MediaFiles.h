// Media files for tests, made on the spot: a WAV file of a tone (written
// here, byte by byte) and an AVI file of one solid colour with a tone (I420
// picture and 16-bit PCM sound, through GStreamer's test sources and AVI
// muxer). Any thread; each call blocks until its file is complete.
#pragma once

#include <string>

namespace mediafiles {

struct WavClip {
  double seconds = 1.0;
  int rate = 44100;
  int channels = 2;
  int toneHz = 440;
  double level = 0.5;  // the tone's peak, 0 to 1 of full scale
};

// A 16-bit PCM WAV file (RIFF, "fmt " of 16 bytes, "data"); false when it
// cannot be written.
bool MakeTestWav(const std::string& path, const WavClip& clip = {});

struct AviClip {
  double seconds = 2.0;
  int red = 0, green = 0, blue = 0;
  int toneHz = 440;
  double level = 0.5;  // as above
  int width = 320, height = 240;
  int fps = 10;
  int rate = 44100;
};

// An AVI file; false (the reason on stderr) when it cannot be made.
bool MakeTestAvi(const std::string& path, const AviClip& clip = {});

}  // namespace mediafiles
