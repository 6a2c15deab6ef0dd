// Arbitrary bytes as a message received from a peer: the first byte gives the
// font effects and whether links are made, the bytes up to the first line feed
// the font face, the rest the text. The HTML made of it may hold no element
// but FONT, B, I, U, BR, IMG and A, no attribute but style, id, src, href and
// target, and every src must be a web address (an href also a mail address).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/chatui/ChatHtml.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool NameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

bool Web(const std::string& value) {
  const std::string v = Lower(value);
  return v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
}

// Checks the tag that starts at `i` ("<"); returns the index after its ">".
size_t CheckTag(const std::string& html, size_t i) {
  size_t p = i + 1;
  if (p < html.size() && html[p] == '/') ++p;
  const size_t nameStart = p;
  while (p < html.size() && NameChar(html[p])) ++p;
  const std::string name = Lower(html.substr(nameStart, p - nameStart));
  if (name != "font" && name != "b" && name != "i" && name != "u" && name != "br" && name != "img" && name != "a")
    std::abort();
  for (;;) {
    while (p < html.size() && Space(html[p])) ++p;
    if (p >= html.size()) std::abort();  // a tag left open
    if (html[p] == '>') return p + 1;
    const size_t attrStart = p;
    while (p < html.size() && NameChar(html[p])) ++p;
    if (p == attrStart) std::abort();
    const std::string attr = Lower(html.substr(attrStart, p - attrStart));
    if (attr != "style" && attr != "id" && attr != "src" && attr != "href" && attr != "target") std::abort();
    std::string value;
    if (p < html.size() && html[p] == '=') {
      ++p;
      if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
        const char quote = html[p];
        const size_t end = html.find(quote, p + 1);
        if (end == std::string::npos) std::abort();
        value = html.substr(p + 1, end - p - 1);
        p = end + 1;
      } else {
        const size_t valueStart = p;
        while (p < html.size() && !Space(html[p]) && html[p] != '>') {
          const char c = html[p];
          if (c == '"' || c == '\'' || c == '<' || c == '=' || c == '`') std::abort();
          ++p;
        }
        value = html.substr(valueStart, p - valueStart);
      }
    }
    if (attr == "src" && !Web(value)) std::abort();
    if (attr == "href" && !Web(value) && Lower(value).rfind("mailto:", 0) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = input.find('\n');
  NuqMsg message;
  message.direction = MSG_DIR_RECEIVED;
  message.fontStyle = static_cast<BYTE>(data[0] & 7);
  message.fontSize = 9;
  message.fontColor = 0x00123456;
  message.fontFace = cut == std::string::npos ? std::string() : input.substr(0, cut);
  message.text = cut == std::string::npos ? input : input.substr(cut + 1);
  ChatHtmlContext context;
  context.makeLinks = (data[0] & 8) != 0;
  context.emotionFolder = "/prog\\face\\Emotion";
  const std::string html = FormatChatMessageHtml(message, context);
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      i = CheckTag(html, i);
    } else {
      ++i;
    }
  }
  return 0;
}
