// Arbitrary bytes as a room chat message off the wire: the first byte picks
// the room's media blocking and whether the own user is the sender, the
// receiver or neither; the rest is the wire text. Both line formats of it may
// hold no element but DIV, FONT, B, I, U, BR, IMG and A, no "on..."
// attribute, and every href and src quoted, of a scheme the room uses.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/chatroom/ChatLineFormatter.h"
#include "plugins/chatroom/ChatTextFormat.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool StartsWith(const std::string& s, const char* p) { return Lower(s).rfind(p, 0) == 0; }

bool KnownScheme(const std::string& v) {
  for (const char* scheme : {"http://", "https://", "mms://", "rtsp://", "file://", "immchat://"})
    if (StartsWith(v, scheme)) return true;
  return false;
}

// Checks the tag that starts at `i` ("<"); returns the index after its ">".
size_t CheckTag(const std::string& html, size_t i) {
  size_t p = i + 1;
  if (p < html.size() && html[p] == '/') ++p;
  const size_t nameStart = p;
  while (p < html.size() && NameChar(html[p])) ++p;
  const std::string name = Lower(html.substr(nameStart, p - nameStart));
  if (name != "div" && name != "font" && name != "b" && name != "i" && name != "u" && name != "br" &&
      name != "img" && name != "a")
    std::abort();
  for (;;) {
    while (p < html.size() && Space(html[p])) ++p;
    if (p >= html.size()) std::abort();  // a tag left open
    if (html[p] == '>') return p + 1;
    const size_t attrStart = p;
    while (p < html.size() && NameChar(html[p])) ++p;
    if (p == attrStart) std::abort();
    const std::string attr = Lower(html.substr(attrStart, p - attrStart));
    if (attr.rfind("on", 0) == 0) std::abort();
    while (p < html.size() && Space(html[p])) ++p;
    if (p >= html.size() || html[p] != '=') continue;
    ++p;
    while (p < html.size() && Space(html[p])) ++p;
    if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
      const char quote = html[p];
      const size_t end = html.find(quote, p + 1);
      if (end == std::string::npos) std::abort();
      const std::string value = html.substr(p + 1, end - p - 1);
      if ((attr == "href" || attr == "src") && !KnownScheme(value)) std::abort();
      p = end + 1;
    } else {
      if (attr == "href" || attr == "src") std::abort();
      while (p < html.size() && !Space(html[p]) && html[p] != '>') {
        const char c = html[p];
        if (c == '"' || c == '\'' || c == '<' || c == '=' || c == '`') std::abort();
        ++p;
      }
    }
  }
}

void Scan(const std::string& html) {
  for (size_t i = 0; i < html.size();) i = html[i] == '<' ? CheckTag(html, i) : i + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const CString wire(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  IMPTPChat::ChatTextFormat msg = IMPTPChat::ParseChatText(wire);
  msg.senderName = "sender";
  msg.receiverName = "receiver";
  constexpr DWORD own = 801;
  switch (data[0] & 3) {
    case 1: msg.sender = own; break;
    case 2: msg.receiver = own; break;
    default: break;
  }
  std::vector<CString> sources;
  IMPTPChat::ChatLineFormatter formatter(own, "C:\\talvo\\", sources);
  IMPTPChat::RoomSettingsRecord settings;
  settings.blockPublicMedia = (data[0] & 4) ? 1 : 0;
  settings.blockPrivateMedia = (data[0] & 8) ? 1 : 0;
  formatter.SetRoomSettings(settings);
  Scan(static_cast<std::string>(formatter.FormatChatLine(msg, "12:00:00", data[0] >> 4)));
  Scan(static_cast<std::string>(formatter.FormatStageChatLine(msg, "12:00:00")));
  return 0;
}
