// A stand-in for the engine's session layer, for exercising the media
// pipeline end to end in one process: the send callback writes the media
// kind into byte 0 of each packet and sends it over a loopback UDP socket
// pair; a receive thread hands datagrams whose first byte is 2 to the audio
// decode-play, 3 to the video one, and drops the rest.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace mevopipe {

struct Options {
  int seconds = 3;
  // Holds the device settings of the run and its summary.
  std::string out;
  bool audio = true;
  bool video = true;
  // Video size: true 320 x 240, false (--size small) 160 x 120.
  bool large = true;
};

// Parses the program's arguments; false (with the reason in `error`) for
// arguments it does not know or values it cannot use.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

struct Result {
  int audioPacketsSent = 0;
  int audioPacketsReceived = 0;
  int videoPacketsSent = 0;
  int videoPacketsReceived = 0;
  // Pictures the channel's painter put on the window.
  int videoPicturesShown = 0;
  // Threads still running after the teardown beyond those of before the run.
  int threadsLeft = 0;
  // What could not be made, one name each.
  std::vector<std::string> missing;
};

// Runs the pipeline for the given time, then releases everything and runs
// the pipeline's unload step. Names what could not be made on `err`. With
// video, the received pictures are painted on an off-screen kit window of
// the video's size, which is written to OUT/show.png at the end: the caller
// runs it on the window kit's thread (a QApplication exists).
Result Run(const Options& options, std::ostream& err);

// The "key value" lines of a result.
std::string Summary(const Result& result);

}  // namespace mevopipe
