// Splits a received byte stream into whole game messages by the size field of
// their header. Bytes are appended as they come, in pieces cut anywhere; each
// whole message is taken off the stream (into aligned storage of its own)
// before the caller hands it on, so a nested reader never sees it again. A
// size field below 4 breaks the stream for good: no message can be found
// after it. A plain value on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "include/tavolex/GameMessage.h"

namespace tavolex {

class FrameSplitter {
 public:
  enum class Next { kMessage, kNeedMore, kBroken };

  void Append(const char* data, size_t len) {
    if (len) m_in.append(data, len);
  }
  // Takes the next whole message into `frame` (its size in *size).
  Next Take(std::vector<uint32_t>& frame, int* size) {
    const size_t avail = m_in.size() - m_pos;
    if (avail < 2) return Compact(), Next::kNeedMore;
    const auto* p = reinterpret_cast<const unsigned char*>(m_in.data() + m_pos);
    const size_t n = static_cast<size_t>(p[0]) | (static_cast<size_t>(p[1]) << 8);
    if (n < static_cast<size_t>(kMsgHeaderSize)) return Next::kBroken;
    if (avail < n) return Compact(), Next::kNeedMore;
    frame.assign((n + 3) / 4, 0);
    std::memcpy(frame.data(), p, n);
    m_pos += n;
    *size = static_cast<int>(n);
    return Next::kMessage;
  }
  // Bytes received that do not yet make up a whole message.
  size_t Pending() const { return m_in.size() - m_pos; }
  void Clear() {
    m_in.clear();
    m_pos = 0;
  }

 private:
  void Compact() {
    if (m_pos == m_in.size()) {
      Clear();
    } else if (m_pos >= (1u << 16)) {
      m_in.erase(0, m_pos);
      m_pos = 0;
    }
  }

  std::string m_in;
  size_t m_pos = 0;
};

}  // namespace tavolex
