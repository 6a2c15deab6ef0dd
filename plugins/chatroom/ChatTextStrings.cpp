/*
 * Registers the chat texts in the plug-in's string table on the first request, then answers that
 * request and later ones from the table.
 */
#include "plugins/chatroom/ChatTextStrings.h"

#include <mutex>

#include "platform/ui/Resources.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/SallivoStrings.h"

namespace IMPTPChat {

namespace {

struct Entry {
  UINT id;
  const char* text;  // GBK
};

constexpr Entry kChatStrings[] = {
    {IDS_CHAT_FORMAT_ERROR, "系统错误：字符串格式非法！"},
    {IDS_MEDIA_BLOCKED, "该媒体已屏蔽"},
    {IDS_CHAT_TO, "对"},
    {IDS_CHAT_SAYS, "说"},
    {IDS_CHAT_WHISPER, "悄悄话"},
};

}  // namespace

CString ChatTextString(UINT id) {
  static std::once_flag once;
  // Registration has to come before the load below; call_once makes simultaneous first callers
  // wait until it is done.
  std::call_once(once, [] {
    for (const Entry& e : kChatStrings) plat::ui::RegisterString(SallivoModule(), e.id, e.text);
  });
  return CString(LoadSallivoString(id));
}

}  // namespace IMPTPChat
