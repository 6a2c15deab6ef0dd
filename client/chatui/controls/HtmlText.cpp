#include "client/chatui/controls/HtmlText.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

const char kLinkStyle[] = "color:#0000a8";

bool High(char c) { return static_cast<unsigned char>(c) >= 0x80; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Whether `word` (lower case) stands at `at`, ASCII case ignored.
bool StartsAt(const std::string& s, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (at + n > s.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(s[at + i]) != word[i]) return false;
  return true;
}

// Runs `convert` on each piece of `html` that is neither a tag nor inside an
// anchor, and keeps the rest as it is: addresses written into a tag or an
// anchor the text already has must not become anchors of their own.
std::string OutsideMarkup(const std::string& html, const std::function<std::string(const std::string&)>& convert) {
  std::string out;
  size_t i = 0;
  size_t textStart = 0;
  auto flush = [&](size_t end) {
    if (end > textStart) out += convert(html.substr(textStart, end - textStart));
  };
  while (i < html.size()) {
    if (html[i] != '<') {
      ++i;
      continue;
    }
    flush(i);
    size_t end = html.find('>', i);
    end = end == std::string::npos ? html.size() : end + 1;
    // An anchor is kept whole, up to its end tag.
    if (StartsAt(html, i, "<a ") || StartsAt(html, i, "<a>")) {
      const size_t close = [&] {
        for (size_t k = end; k + 4 <= html.size(); ++k)
          if (StartsAt(html, k, "</a>")) return k + 4;
        return html.size();
      }();
      end = close;
    }
    out.append(html, i, end - i);
    i = end;
    textStart = end;
  }
  flush(html.size());
  return out;
}

std::string UrlLinksInText(const std::string& text, const std::string& prefix) {
  std::string out;
  if (prefix.empty()) return text;
  size_t start = 0;
  size_t p = text.find(prefix);
  while (p != std::string::npos) {
    const bool begins = p == 0 || High(text[p - 1]) || text[p - 1] == ' ';
    if (!begins) {
      out.append(text, start, p + 1 - start);
      start = p + 1;
      p = text.find(prefix, start);
      continue;
    }
    size_t end = p;
    while (end < text.size() && !High(text[end]) && text[end] != ' ' && text[end] != '\r') ++end;
    const std::string address = text.substr(p, end - p);
    out.append(text, start, p - start);
    out += "<a style=\"";
    out += kLinkStyle;
    out += prefix == "http://" ? "\" href=\"" : "\" href=\"http://";
    out += address;
    out += prefix == "http://" ? "\"  target=_blank>" : "\" target=_blank>";
    out += address;
    out += "</a>";
    start = end;
    p = text.find(prefix, end);
  }
  out.append(text, start, std::string::npos);
  return out;
}

// A line break or another control byte ends an address too: a mail link
// must not swallow the next line.
bool MailByte(char c) { return !High(c) && c != ' ' && static_cast<unsigned char>(c) >= 0x20; }

std::string MailLinksInText(const std::string& text) {
  std::string out;
  const size_t n = text.size();
  size_t start = 0;
  size_t p = text.find('@');
  while (p != std::string::npos) {
    if (p != 0 && p != n - 1 && MailByte(text[p - 1]) && MailByte(text[p + 1])) {
      size_t from = p;
      while (from > 0 && MailByte(text[from - 1])) --from;
      size_t to = p;
      while (to < n && MailByte(text[to])) ++to;
      // An earlier address may already have taken what lies before.
      if (from < start) from = start;
      const std::string address = text.substr(from, to - from);
      out.append(text, start, from - start);
      out += "<a style=\"";
      out += kLinkStyle;
      out += "\" href=\"mailto:" + address + "\" >" + address + "</a>";
      start = to;
      p = text.find('@', to);
    } else {
      out.append(text, start, p + 1 - start);
      start = p + 1;
      p = text.find('@', start);
    }
  }
  out.append(text, start, std::string::npos);
  return out;
}

}  // namespace

std::string HtmlColorHex(COLORREF color) {
  const unsigned value = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
  char text[16];
  std::snprintf(text, sizeof text, "%06x", value);
  return text;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HtmlUrlLinks(const std::string& text, const std::string& prefix) {
  return OutsideMarkup(text, [&](const std::string& piece) { return UrlLinksInText(piece, prefix); });
}

std::string HtmlMailLinks(const std::string& text) { return OutsideMarkup(text, MailLinksInText); }
