/*
 * Turns room notices and chat lines into strings of bounded length. The two message readers first
 * check that the fixed part fits, then hold a claimed name length to the bytes that are left, and
 * pass their strings through CutWhole. The line-feed and face-code functions rework a line piece
 * by piece, and the latter ends in the same cut. No state is kept between calls.
 */
#include "game/lobby/RoomChatText.h"

#include <vector>

#include "include/tavolex/GameMessage.h"
#include <algorithm>
#include <cstring>

#include "platform/sys/PrivateProfile.h"
#include "platform/ui/ServerRtf.h"

namespace roomchat {
namespace {

// A GBK trail byte can fall in this range too, so the answer only holds when the scan began at a
// character boundary.
bool Lead(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x81 && u <= 0xFE;
}

}  // namespace

std::string CutWhole(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  size_t at = 0;
  while (at < max) {
    const size_t width = Lead(text[at]) && at + 1 < text.size() ? 2 : 1;
    // With max 3 and two double-byte characters, at stops at 2, since the second pair would end at
    // 4.
    if (at + width > max) break;
    at += width;
  }
  return text.substr(0, at);
}

bool ReadBigSpeaker(const void* msg, int size, BigSpeaker& out) {
  tavolex::MsgReader r(msg, size);
  if (!r.Fits(0, 12)) return false;
  out.uin = r.U32(4);
  const int nameLength = r.U16(8);
  // A claimed length of 50 with 20 bytes after the fixed part gives 20, which leaves nothing for
  // the text.
  const int width = std::min<int>(nameLength, r.Length() - 12);
  out.nickname = CutWhole(r.Text(12, width), kNicknameMax);
  out.text = CutWhole(r.Rest(12 + width), kBigSpeakerTextMax);
  return true;
}

bool ReadPresentNotice(const void* msg, int size, PresentNotice& out) {
  tavolex::MsgReader r(msg, size);
  if (!r.Fits(0, 28)) return false;
  out.giver = r.U32(4);
  out.receiver = r.U32(8);
  out.kind = r.U32(12);
  out.count = r.U32(16);
  const uint32_t giverLength = r.U32(20);
  const int rest = r.Length() - 28;
  // Compared unsigned, since a length of 0x80000000 or more would turn negative as an int.
  const int width = giverLength > static_cast<uint32_t>(rest) ? rest : static_cast<int>(giverLength);
  out.giverName = CutWhole(r.Text(28, width), kNicknameMax);
  out.receiverName = CutWhole(r.Rest(28 + width), kNicknameMax);
  return true;
}

std::string DeleteEnterChar(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  int feeds = 0;
  for (char c : text) {
    if (c == '\n') {
      if (++feeds > 3) {
        if (!out.empty() && out.back() == '\r') out.pop_back();
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::string InsertFaceCodes(const std::string& text, const std::map<long, int>& faces, int limit) {
  std::string out = text;
  long shift = 0;
  for (const auto& [position, face] : faces) {
    // Positions refer to the original line. Face 5 puts the 9 bytes "//fs5//fd" in place of one,
    // so later positions move by 8.
    const long at = position + shift;
    if (at < 0) continue;
    if (at > limit - 14) {
      out = CutWhole(out, static_cast<size_t>(std::min<long>(at, static_cast<long>(out.size()))));
      break;
    }
    const std::string code = "//fs" + std::to_string(face) + "//fd";
    if (static_cast<size_t>(at) >= out.size()) {
      out += code;
    } else {
      out.replace(static_cast<size_t>(at), 1, code);
    }
    shift += static_cast<long>(code.size()) - 1;
  }
  return CutWhole(out, static_cast<size_t>(limit));
}

bool IsServerRtf(const std::string& text) { return text.compare(0, 12, "{\\rtf1\\ansi\\") == 0; }

std::string FilterServerRtf(const std::string& rtf) { return plat::ui::FilterServerRtf(rtf); }

std::string RoseTemplate(uint32_t count) {
  char value[256] = {};
  ::GetPrivateProfileString("rose_chat", std::to_string(count).c_str(), "", value, 255, "lobby/chat.ini");
  return std::string(value, std::min<size_t>(std::strlen(value), 254));
}

}  // namespace roomchat
