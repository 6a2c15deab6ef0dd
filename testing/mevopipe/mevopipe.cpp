// mevopipe --seconds N --out DIR [--no-audio] [--no-video] [--size small|large]
// Runs the engine's media pipeline against itself over loopback and prints
// what went through as "key value" lines.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "testing/mevopipe/MevoPipe.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The received video is painted on a kit window; Qt sees only the
  // program's name.
  // The window is never put on a screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  mevopipe::Options options;
  std::string error;
  if (!mevopipe::ParseArguments(args, &options, &error)) {
    std::cerr << "mevopipe: " << error << "\n"
              << "usage: mevopipe --seconds N --out DIR [--no-audio] [--no-video] [--size small|large]\n";
    return 2;
  }
  const mevopipe::Result result = mevopipe::Run(options, std::cerr);
  std::cout << mevopipe::Summary(result);
  return 0;
}
