/*
 * Fills the kit's string table from one list of ids and texts and reads it back. Each load
 * registers first, so callers need no set-up step, and call_once makes simultaneous first calls
 * wait for the full table.
 */
#include "plugins/chatroom/SallivoStrings.h"

#include <mutex>

#include "platform/ui/Resources.h"

namespace IMPTPChat {

namespace {

struct Entry {
  UINT id;
  const char* text;  // GBK: the suite compiles its literals to GB18030
};

// A new text needs its id in SallivoString and a row here; without the row it loads as "".
constexpr Entry kStrings[] = {
    {IDS_PLUGIN_NAME, "用户聊天室"},
    {IDS_ABOUT, "用户聊天室插件"},
    {IDS_NOT_LOGGED_IN, "您还没有登陆,请登陆服务器后进入聊天室."},
    {IDS_ASK_RESOLUTION, "运行聊天室时，建议使用1024x768分辨率显示，是否继续运行?"},
    {IDS_ROOM_MISSING, "请求的房间不存在！"},
    {IDS_ROOM_BUSY, "房间正繁忙，请稍后再试！"},
    {IDS_ROOM_LOGIN_FAILED, "登陆房间失败"},
    {IDS_LOW_RESOLUTION, "你设置的显示方式应该为1024*768或更高,否则将造成显示不正常!"},
};

}  // namespace

HINSTANCE SallivoModule() { return plat::ui::ModuleHandle("Sallivo"); }

void RegisterSallivoStrings() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const Entry& e : kStrings) plat::ui::RegisterString(SallivoModule(), e.id, e.text);
  });
}

std::string LoadSallivoString(UINT id) {
  RegisterSallivoStrings();
  std::string text;
  if (!plat::ui::LoadStringResource(SallivoModule(), id, text)) text.clear();
  return text;
}

}  // namespace IMPTPChat
