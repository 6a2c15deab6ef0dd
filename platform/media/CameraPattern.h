// The synthetic test-pattern camera's picture, for machines and tests without
// a camera: eight vertical bars of equal width, left to right white, yellow,
// cyan, green, magenta, red, blue and black, with the frame number (its low
// 16 bits) as sixteen 8 × 8 squares along the top edge, most significant bit
// first from the left, white for 1 and black for 0. The squares are large
// enough to read back after H.264 coding.
#pragma once

#include <cstdint>

namespace plat::media {

// The name the test-pattern camera has when TALVO_CAMERA selects it.
inline constexpr const char kTestPatternName[] = "Test Pattern";

// Draws frame `number` into `out`: 24-bit BGR, rows bottom-up, width × height
// × 3 bytes.
void DrawTestPattern(uint8_t* out, int width, int height, unsigned number);

}  // namespace plat::media
