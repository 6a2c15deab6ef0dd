// The HTML of one conversation message, without a window: the message's text
// made safe for the page (escaped; only picture references to web addresses,
// or to local files of this program in the user's own messages, become
// pictures), emoticon codes as numbered picture elements, addresses as links,
// and the message's font around it. GBK. Any thread.
#pragma once

#include <string>
#include <vector>

#include "client/core/NuqMsg.h"

struct ChatHtmlContext {
  // The file of each emoticon picture placed so far; entry N belongs to the
  // element "image" + N. Grows with every emoticon converted.
  std::vector<std::string> imageFiles;
  // Web and mail addresses become links.
  bool makeLinks = false;
  // The folder of the standard emoticons' animated files ("...\face\Emotion").
  std::string emotionFolder;
};

// Emoticon codes to " </FONT1><img id=imageN><FONT>" (their files added to
// the context), then links when the context asks. Tags in `text` are kept.
std::string ConvertChatText(const std::string& text, ChatHtmlContext& context);
// The whole message: font, effects, text, "<br>". Every "<USE SRC" of the
// record's text becomes "<IMG SRC", in the record too.
std::string FormatChatMessageHtml(NuqMsg& message, ChatHtmlContext& context);
// The font face as it may stand in the page's style: no quotes, backslash,
// ";", "<", ">", "{" or "}", at most 31 bytes.
std::string SafeFontFace(const std::string& face);
// The message text escaped for the page, its allowed picture references as
// `<IMG SRC="...">` elements.
std::string SafeMessageText(const std::string& text, bool ownMessage);
