// Shared by the camera and H.264 tests: reading the test pattern back out of a
// frame (24-bit BGR, rows bottom-up), written here from the picture's own
// description rather than from the code that draws it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace video_test {

struct Bgr {
  int b, g, r;
};

// The bars left to right: white, yellow, cyan, green, magenta, red, blue, black.
inline const Bgr kBars[8] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                             {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};

// The pixel at picture column x, picture row y (0 = top).
inline Bgr PixelAt(const std::vector<uint8_t>& frame, int width, int height, int x, int y) {
  const size_t at = (static_cast<size_t>(height - 1 - y) * width + x) * 3;
  return Bgr{frame[at], frame[at + 1], frame[at + 2]};
}

inline int Difference(const Bgr& a, const Bgr& b) {
  const int db = std::abs(a.b - b.b), dg = std::abs(a.g - b.g), dr = std::abs(a.r - b.r);
  return db > dg ? (db > dr ? db : dr) : (dg > dr ? dg : dr);
}

// The largest difference of the bars' centres at half height from the colours.
inline int BarError(const std::vector<uint8_t>& frame, int width, int height) {
  int worst = 0;
  for (int bar = 0; bar < 8; ++bar) {
    const int x = (2 * bar + 1) * width / 16;
    const int d = Difference(PixelAt(frame, width, height, x, height / 2), kBars[bar]);
    if (d > worst) worst = d;
  }
  return worst;
}

// The 16-bit frame number from the squares along the top edge: the centre of
// square k (8 × 8 at column 8k) is light for a 1, most significant first.
inline int ReadSquares(const std::vector<uint8_t>& frame, int width, int height) {
  int number = 0;
  for (int k = 0; k < 16; ++k) {
    const Bgr p = PixelAt(frame, width, height, 8 * k + 4, 4);
    const int level = (p.b + p.g + p.r) / 3;
    if (level > 200) {
      number = number << 1 | 1;
    } else if (level < 55) {
      number <<= 1;
    } else {
      return -1;  // neither: unreadable
    }
  }
  return number;
}

}  // namespace video_test
