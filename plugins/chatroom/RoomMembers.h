// Texts of the room's member counters.
#pragma once

#include <string>

namespace IMPTPChat {

// The first `maxBytes` bytes of a GBK text, one byte fewer when the cut
// would split a double-byte character.
std::string CutGbk(const std::string& text, size_t maxBytes);

// The member list's title: the label "  用户列表   " shortened so that label
// and counts take at most 28 bytes, then the counts and two spaces.
std::string BuildUserListTitle(const std::string& counts);

}  // namespace IMPTPChat
