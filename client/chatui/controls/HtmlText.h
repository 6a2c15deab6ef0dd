// Texts for the chat pages, without a window: colours as page colours,
// addresses as links, HTML escaping and URL decoding. GBK in and out; a byte
// 0x80 or above is part of a double-byte character. Any thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Six lower-case hexadecimal digits of a COLORREF 0x00BBGGRR, red first.
std::string HtmlColorHex(COLORREF color);
// & < > " ' as character references.
std::string HtmlEscape(const std::string& text);
// Anchors (style "color:#0000a8", href quoted, a new window) for the
// addresses that begin with `prefix` after a space, a double-byte character
// or at the start; they end at a space, a carriage return or a double-byte
// character. A prefix other than "http://" gets "http://" in the href.
// Tags and the content of anchors already in the text are left alone.
std::string HtmlUrlLinks(const std::string& text, const std::string& prefix);
// mailto anchors for the runs of printable ASCII non-space bytes around each
// "@" with such a byte on both sides; tags and anchors already there are left alone.
std::string HtmlMailLinks(const std::string& text);
