// The texts of the room's chat lines, kept in the plug-in's string table
// beside its other texts.
#pragma once

#include "platform/ui/String.h"
#include "platform/wintypes.h"

namespace IMPTPChat {

constexpr UINT IDS_MEDIA_BLOCKED = 8152;  // "该媒体已屏蔽"
constexpr UINT IDS_CHAT_TO = 8153;        // "对"
constexpr UINT IDS_CHAT_SAYS = 8154;      // "说"
constexpr UINT IDS_CHAT_WHISPER = 8155;   // "悄悄话"

// The text of `id` (the chat texts registered on first use); "" when missing.
CString ChatTextString(UINT id);

}  // namespace IMPTPChat
