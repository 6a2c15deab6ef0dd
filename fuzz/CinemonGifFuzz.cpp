// Arbitrary bytes as the animation input's GIF: the block walk stays inside
// the data, and every frame it cuts out is the data's header and colour table
// (with the frame's own size), blocks of the data and a trailer, itself a GIF
// of exactly one frame at 0, 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/mediaplayer/AnimationVideoInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so any read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  CGifWalk header(nullptr, 0);
  std::vector<CGifWalk::Frame> frames;
  const bool parsed = CGifWalk::Parse(bytes.data(), bytes.size(), &header, &frames);
  if (parsed != !frames.empty()) std::abort();
  if (!parsed) return 0;
  const size_t first = header.FirstBlock();
  if (first > size) std::abort();
  for (const CGifWalk::Frame& frame : frames) {
    const std::vector<uint8_t>& gif = frame.gif;
    if (gif.size() < first + 2 || gif.back() != 0x3B) std::abort();
    // The header apart from the screen size, and the global table, unchanged.
    if (std::memcmp(gif.data(), bytes.data(), 6) != 0 || std::memcmp(gif.data() + 10, bytes.data() + 10, first - 10) != 0)
      std::abort();
    if ((gif[6] | (gif[7] << 8)) != frame.width || (gif[8] | (gif[9] << 8)) != frame.height) std::abort();
    if (frame.delay < -1 || frame.delay > 0xFFFF || frame.disposal < 0 || frame.disposal > 7) std::abort();
    std::vector<uint8_t> copy(gif);
    std::vector<CGifWalk::Frame> again;
    if (!CGifWalk::Parse(copy.data(), copy.size(), nullptr, &again) || again.size() != 1) std::abort();
    if (again[0].left != 0 || again[0].top != 0 || again[0].width != frame.width) std::abort();
  }
  return 0;
}
