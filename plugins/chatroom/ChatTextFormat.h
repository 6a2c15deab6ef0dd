// One room chat message as it travels: a header of formatting and addressing
// keys between two delimiters, then the body. The sending pane writes it with
// FormatChatText, every receiving pane reads it back with ParseChatText; the
// room's logs draw the message from the record. Plain values, any thread.
#pragma once

#include "platform/ui/String.h"
#include "platform/wintypes.h"

namespace IMPTPChat {

// The two delimiters around the header (the closing one starts with one
// backslash).
extern const char* const kChatHeadOpen;   // "#<FMT_HEAD"
extern const char* const kChatHeadClose;  // "\FMT_END#>"

// What stands in the action field when there is no action.
extern const char* const kNoAction;  // "&无动作&"

// The text shown for a message whose header cannot be read (string 8149).
constexpr UINT IDS_CHAT_FORMAT_ERROR = 8149;

struct ChatTextFormat {
  CString text;          // the body, after the closing delimiter
  int bold = 0;
  int italic = 0;
  int underline = 0;
  CString face;          // as read: the writer's separating blank stays at its end
  DWORD size = 0;        // points
  COLORREF colour = 0;   // 0x00BBGGRR
  int isPrivate = 0;     // 1: a whisper to the receiver only
  DWORD sender = 0;
  CString senderName;    // never on the wire: the showing side fills it in
  DWORD receiver = 0;    // 0: everyone
  CString receiverName;  // never on the wire
  CString action;        // "" for none
};

// The wire text: opening delimiter, the ten keys, closing delimiter, body.
CString FormatChatText(const ChatTextFormat& record);

// The record of a wire text. Never fails and never reads past the text: a
// text without both delimiters, or with "SendUIN" missing or ahead of the
// face, gives a record whose body is string 8149 and whose other fields are
// empty. Keys out of order stop the reading there; fields not reached stay 0
// and the face "".
ChatTextFormat ParseChatText(const CString& wire);

}  // namespace IMPTPChat
