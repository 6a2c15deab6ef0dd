/*
 * Cuts GBK text on character boundaries and uses that to fit the member list's title around its
 * counters.
 */
#include "plugins/chatroom/RoomMembers.h"

namespace IMPTPChat {

std::string CutGbk(const std::string& text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size()) {
    const auto c = static_cast<unsigned char>(text[end]);
    const size_t width = (c >= 0x81 && c <= 0xFE && end + 1 < text.size()) ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return text.substr(0, end);
}

std::string BuildUserListTitle(const std::string& counts) {
  static const std::string label = "  用户列表   ";
  // Counts of 20 bytes leave 8 for the label; from 28 on the label vanishes and the counts stay
  // whole.
  const size_t room = counts.size() >= 28 ? 0 : 28 - counts.size();
  return CutGbk(label, room) + counts + "  ";
}

}  // namespace IMPTPChat
