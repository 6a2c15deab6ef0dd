/*
 * Walks GBK text character by character, telling double-byte characters by their lead byte, so
 * that both the cut by characters and the cut by bytes end between two characters.
 */
#include "client/mainwnd/MenuTexts.h"

namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The length in bytes of the character at `i`.
size_t CharBytes(const std::string& text, size_t i) {
  // A lead byte that ends the string counts as one byte, so the walk stops exactly at size().
  return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::string AwayMenuCaption(const std::string& reply) {
  size_t i = 0;
  int chars = 0;
  while (i < reply.size() && chars < kAwayCaptionChars) {
    i += CharBytes(reply, i);
    ++chars;
  }
  if (i >= reply.size()) return reply;
  return reply.substr(0, i) + "...";
}

std::string CutGbkBytes(const std::string& text, size_t maxBytes) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = CharBytes(text, i);
    if (i + n > maxBytes) break;
    i += n;
  }
  return text.substr(0, i);
}

std::string TrayTipText(const char* brand, unsigned long uin) {
  std::string text = brand ? brand : "";
  text += " " + std::to_string(uin);
  return CutGbkBytes(text, kTrayTipBytes);
}
