// Arbitrary bytes as a game message stream, cut into pieces at points the
// input chooses, fed to the splitter of the game sockets. Every message handed
// out must be exactly the next bytes of the stream with the length its header
// says (at least a header); a stream is only ever declared broken at a size
// field below 4; nothing is lost or handed out twice. Each message is also
// read at every offset through the body reader, which must stay inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "include/tavolex/FrameSplitter.h"
#include "include/tavolex/GameMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: how many cut lengths follow (0-7); then the lengths.
  const size_t cuts = data[0] % 8;
  if (size < 1 + cuts) return 0;
  const uint8_t* lengths = data + 1;
  const char* stream = reinterpret_cast<const char*>(data + 1 + cuts);
  const size_t total = size - 1 - cuts;

  tavolex::FrameSplitter splitter;
  std::vector<uint32_t> frame;
  size_t fed = 0, delivered = 0, piece = 0;
  bool broken = false;
  while (fed < total && !broken) {
    size_t len = cuts ? static_cast<size_t>(lengths[piece++ % cuts]) + 1 : total;
    if (len > total - fed) len = total - fed;
    splitter.Append(stream + fed, len);
    fed += len;
    while (true) {
      int n = 0;
      const auto next = splitter.Take(frame, &n);
      if (next == tavolex::FrameSplitter::Next::kNeedMore) break;
      if (next == tavolex::FrameSplitter::Next::kBroken) {
        const auto* p = reinterpret_cast<const uint8_t*>(stream + delivered);
        if (fed - delivered < 2 || (p[0] | (p[1] << 8)) >= 4) std::abort();
        broken = true;
        break;
      }
      if (n < 4 || delivered + static_cast<size_t>(n) > fed) std::abort();
      if (std::memcmp(frame.data(), stream + delivered, static_cast<size_t>(n)) != 0) std::abort();
      tavolex::MsgReader r(frame.data(), n);
      if (r.Size() != n) std::abort();
      uint64_t sink = 0;
      for (int off = 0; off <= n; ++off) sink += r.U8(off) + r.U16(off) + r.U32(off) + r.U64(off) + r.Text(off, 40).size();
      if (r.U64(n - 7) != 0 || !r.Text(n - 3, 4).empty()) std::abort();
      (void)sink;
      delivered += static_cast<size_t>(n);
    }
    if (!broken && splitter.Pending() != fed - delivered) std::abort();
  }
  return 0;
}
