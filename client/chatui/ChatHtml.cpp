/*
 * Turns one message record into page HTML in steps that lean on each other. SafeMessageText
 * escapes the words first and leaves only permitted picture elements as real tags; ConvertChatText
 * then steps over those tags and puts a numbered, still empty picture element for each emoticon
 * code. The markers "<FONT>" and "</FONT1>" around such a picture are resolved last, by
 * FormatChatMessageHtml, which alone knows the font and effects. Nothing is kept here between
 * calls: picture files collect in the caller's context, so one context must serve all messages of
 * the same page.
 */
#include "client/chatui/ChatHtml.h"

#include <cstdio>
#include <filesystem>

#include "client/chatui/controls/Emotions.h"
#include "client/chatui/controls/HtmlText.h"
#include "platform/sys/Path.h"

namespace {

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again and the loop ends. An empty `from` would match everywhere and is turned away.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  size_t at = s.find(from);
  while (at != std::string::npos) {
    s.replace(at, from.size(), to);
    at = s.find(from, at + to.size());
  }
}

// ASCII letters only, byte by byte. The second byte of a GBK character may change too, so the
// result serves for comparing prefixes, not for use as an address.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The "/" after the folder must match too: with folder "/opt/app", "/opt/app/a.png" is inside,
// while "/opt/app2/a.png" and "/opt/app/" are not.
bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A local picture of the user's own message may be shown only from the
// program's folders: a path in a peer's words or outside them never is.
bool LocalPictureAllowed(const std::string& address) {
  // "%", "?" and "#" would change the path once the address is read as one.
  if (address.find_first_of("%?#") != std::string::npos) return false;
  std::string native;
  if (!plat::NativePath("/" + address.substr(8), native)) return false;
  return Inside(native, plat::DataRoot()) || Inside(native, plat::ProgramFolder());
}

bool PictureAllowed(const std::string& address, bool ownMessage) {
  const std::string lower = Lower(address);
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return address.size() > 8;
  if (ownMessage && address.rfind("file:///", 0) == 0) return LocalPictureAllowed(address);
  return false;
}

}  // namespace

std::string SafeFontFace(const std::string& face) {
  std::string out;
  for (size_t i = 0; i < face.size() && out.size() < 31; ++i) {
    const unsigned char c = static_cast<unsigned char>(face[i]);
    const unsigned char next = i + 1 < face.size() ? static_cast<unsigned char>(face[i + 1]) : 0;
    // Lead byte 0x81-0xFE and second byte 0x40-0xFE except 0x7F: the shape of a GBK pair.
    if (c >= 0x81 && c <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F) {
      // A double-byte character stays whole: its second byte may look like
      // "\" or "{", but it is part of the character.
      if (out.size() + 2 > 31) break;
      out.append(face, i, 2);
      ++i;
      continue;
    }
    // Drops control bytes and any high byte that did not form a pair above.
    if (c < 0x20 || c >= 0x7F) continue;
    switch (c) {
      case '\'': case '"': case '\\': case ';': case '<': case '>': case '{': case '}': break;
      default: out += static_cast<char>(c);
    }
  }
  return out;
}

std::string SafeMessageText(const std::string& text, bool ownMessage) {
  static const std::string kOpen = "<IMG SRC=";
  static const std::string kClose = "></IMG>";
  std::string out;
  // `start` is the first byte not yet written. A refused reference does not move it, so that
  // reference is later escaped along with the words around it.
  size_t start = 0;
  size_t at = text.find(kOpen);
  while (at != std::string::npos) {
    size_t addrStart = at + kOpen.size();
    size_t addrEnd;
    size_t after;
    bool ok = false;
    if (addrStart < text.size() && text[addrStart] == '"') {
      ++addrStart;
      addrEnd = text.find('"', addrStart);
      ok = addrEnd != std::string::npos && text.compare(addrEnd + 1, kClose.size(), kClose) == 0;
      after = ok ? addrEnd + 1 + kClose.size() : 0;
    } else {
      addrEnd = text.find(kClose, addrStart);
      ok = addrEnd != std::string::npos;
      after = ok ? addrEnd + kClose.size() : 0;
      // An unquoted address ends at the first ">" or blank.
      if (ok && text.find_first_of("> \r\n\t", addrStart) < addrEnd) ok = false;
    }
    if (ok) {
      const std::string address = text.substr(addrStart, addrEnd - addrStart);
      if (PictureAllowed(address, ownMessage)) {
        out += HtmlEscape(text.substr(start, at - start));
        out += "<IMG SRC=\"" + HtmlEscape(address) + "\">";
        start = after;
        at = text.find(kOpen, start);
        continue;
      }
    }
    // Looks on from the next byte, so a valid reference behind a refused one is still found.
    at = text.find(kOpen, at + 1);
  }
  out += HtmlEscape(text.substr(start));
  return out;
}

std::string ConvertChatText(const std::string& text, ChatHtmlContext& context) {
  std::string out;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // A tag already made (a picture) is no place for an emoticon.
      const size_t end = text.find('>', i);
      i = end == std::string::npos ? text.size() : end + 1;
      continue;
    }
    if (text[i] != '/') {
      ++i;
      continue;
    }
    const int code = FindEmotionCode(text.c_str() + i, static_cast<int>(text.size() - i));
    if (code < 0) {
      ++i;
      continue;
    }
    out.append(text, start, i - start);
    char file[32];
    // Codes count from 0 and files from 1: code 0 is "\Emotion001.gif".
    std::snprintf(file, sizeof file, "\\Emotion%03d.gif", code + 1);
    char element[64];
    // The number is the list's size before the file is added; pushing first would put every id one
    // off its file.
    std::snprintf(element, sizeof element, " </FONT1><img id=image%d><FONT>", static_cast<int>(context.imageFiles.size()));
    context.imageFiles.push_back(context.emotionFolder + file);
    out += element;
    i += std::char_traits<char>::length(EmotionCodes[code]);
    start = i;
  }
  out.append(text, start, std::string::npos);
  if (context.makeLinks) {
    out = HtmlUrlLinks(out, "http://");
    out = HtmlUrlLinks(out, "www");
    out = HtmlMailLinks(out);
  }
  return out;
}

std::string FormatChatMessageHtml(NuqMsg& message, ChatHtmlContext& context) {
  std::string text = message.text;
  // SafeMessageText knows only the "<IMG SRC=" form, so the change must come before it.
  if (text.find("<USE SRC") != std::string::npos) {
    ReplaceAll(text, "<USE SRC", "<IMG SRC");
    message.text = text;
  }
  const bool own = (message.direction & 1) == 0;
  text = ConvertChatText(SafeMessageText(text, own), context);
  // Only after escaping, or the "<br>" itself would be shown as text.
  ReplaceAll(text, "\r\n", "<br>");
  const BYTE effects = message.fontStyle;
  char open[160];
  std::snprintf(open, sizeof open, "<font style=\"font:%dpt '%s';color:#%s\">", static_cast<int>(message.fontSize),
                SafeFontFace(message.fontFace).c_str(), HtmlColorHex(message.fontColor).c_str());
  std::string openTag = open;
  if (effects & 1) openTag += "<b>";
  if (effects & 2) openTag += "<i>";
  if (effects & 4) openTag += "<u>";
  // Reopens the full font and effects behind each emoticon. Typed text cannot hit this marker, as
  // its "<" is already escaped.
  ReplaceAll(text, "<FONT>", openTag);
  std::string close = " ";
  if (effects & 1) close += "</b>";
  if (effects & 2) close += "</i>";
  if (effects & 4) close += "</u>";
  close += "</FONT>";
  std::string result = openTag + text + close + "<br>";
  // Closes the font and effects before each picture, so the picture stands outside them.
  ReplaceAll(result, "</FONT1>", close);
  return result;
}
