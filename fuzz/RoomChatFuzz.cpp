// Arbitrary bytes through the room chat's incoming readers and text rules:
// the input as one message for the big-speaker and present readers (a copy
// of exactly its bytes, so a read past them is caught), and as text for the
// line-feed thinning, the whole-character cut, the face codes and the RTF
// filter. Each result keeps its rule: names within 12 bytes, texts within
// their limits, never half a character at a cut, never more than three line
// feeds kept, and a filtered RTF with balanced groups and no dropped group.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/lobby/RoomChatText.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool EndsWhole(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u >= 0x81 && u <= 0xFE) {
      if (i + 1 >= s.size()) return false;
      i += 2;
    } else {
      ++i;
    }
  }
  return true;
}

// Whether the group opening at `at` starts with exactly the control word `word`.
bool OpensWith(const std::string& s, size_t at, const std::string& word) {
  if (s.compare(at + 1, word.size(), word) != 0) return false;
  const size_t next = at + 1 + word.size();
  return next >= s.size() || !std::isalpha(static_cast<unsigned char>(s[next]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> msg(data, data + size);
  const int n = static_cast<int>(msg.size());
  roomchat::BigSpeaker big;
  if (roomchat::ReadBigSpeaker(msg.data(), n, big)) {
    Check(n >= 12);
    Check(big.nickname.size() <= roomchat::kNicknameMax);
    Check(big.text.size() <= roomchat::kBigSpeakerTextMax);
    const std::string thinned = roomchat::DeleteEnterChar(big.text);
    size_t feeds = 0;
    for (char c : thinned) feeds += c == '\n';
    Check(feeds <= 3);
    Check(thinned.size() <= big.text.size());
  }
  roomchat::PresentNotice present;
  if (roomchat::ReadPresentNotice(msg.data(), n, present)) {
    Check(n >= 28);
    Check(present.giverName.size() <= roomchat::kNicknameMax);
    Check(present.receiverName.size() <= roomchat::kNicknameMax);
  }

  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t max = size % 200;
  const std::string cut = roomchat::CutWhole(text, max);
  Check(cut.size() <= max || cut == text);
  if (EndsWhole(text)) Check(EndsWhole(cut));

  std::map<long, int> faces;
  for (size_t i = 0; i + 1 < size && faces.size() < 8; i += 2) faces[data[i] % 140] = 28209 + data[i + 1];
  const std::string coded = roomchat::InsertFaceCodes(text.substr(0, 130), faces, roomchat::kChatInputMax);
  Check(coded.size() <= static_cast<size_t>(roomchat::kChatInputMax));

  const std::string rtf = "{\\rtf1\\ansi\\" + text;
  const std::string filtered = roomchat::FilterServerRtf(rtf);
  int depth = 0;
  for (size_t i = 0; i < filtered.size(); ++i) {
    if (filtered[i] == '\\') {
      ++i;
      continue;
    }
    if (filtered[i] == '{') {
      ++depth;
      // No group that opens with a picture or an object is left.
      Check(!OpensWith(filtered, i, "\\pict") && !OpensWith(filtered, i, "\\object"));
    }
    if (filtered[i] == '}') --depth;
    Check(depth >= 0);
  }
  Check(depth == 0);
  return 0;
}
