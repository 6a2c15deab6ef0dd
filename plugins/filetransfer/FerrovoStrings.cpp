/*
 * Keeps the plug-in's texts in one constant table and serves them through the platform's string
 * resources, under this module's handle. Loading a text registers the table first, so callers need
 * no set-up call of their own. Registration runs once per process, however many threads ask.
 */
#include "plugins/filetransfer/FerrovoStrings.h"

#include <mutex>

#include "platform/ui/Resources.h"

namespace ferrovo {

namespace {

struct Entry {
  UINT id;
  const char* text;  // GBK: the suite compiles its literals to GB18030
};

// Entries are matched by id, not by position, so gaps and order do not matter. An id added to the
// enum without an entry here loads as an empty string.
constexpr Entry kStrings[] = {
    {IDS_FT_STATUS_HIDDEN, "状态为隐身或不在线时，无法呼叫"},
    {IDS_FT_TIP, "提示"},
    {IDS_FT_ACCEPT, "接受"},
    {IDS_FT_REFUSE, "拒绝"},
    {IDS_FT_CANCEL, "取消"},
    {IDS_FT_CLOSE, "关闭"},
    {IDS_FT_TO, "正在向"},
    {IDS_FT_ASKS, "向您发送文件传输请求，是否接受?"},
    {IDS_FT_RECEIVE_FILE, "接受文件"},
    {IDS_FT_REQUESTING, "发送文件传输请求，请稍侯..."},
    {IDS_FT_SEND_REQUEST, "发送文件请求"},
    {IDS_FT_CONNECTING, "正在连接"},
    {IDS_FT_PEER_CANCELLED, "取消了文件发送"},
    {IDS_FT_PEER_REFUSED, "拒绝了您的文件发送请求"},
    {IDS_FT_CONNECTED, "连接建立成功，正在传输文件"},
    {IDS_FT_WITH, "同"},
    {IDS_FT_BROKEN, "的文件传输连接中断"},
    {IDS_FT_CONNECT_FAILED, "的文件传输连接建立失败"},
    {IDS_FT_COMPLETE, "文件传输完毕"},
    {IDS_FT_TOTAL, "文件总长度"},
    {IDS_FT_SENT_SIZE, "已发送文件大小"},
    {IDS_FT_RECEIVED_SIZE, "已接收文件大小"},
    {IDS_FT_OPEN_FAILED, "打开文件失败"},
    {IDS_FT_ASK_RESUME, "文件已经存在，是否使用启用断点续传?"},
    {IDS_FT_WRITE_FAILED, "文件禁止写入，打开文件失败!"},
    {IDS_FT_CREATE_FAILED, "创建文件失败!"},
    {IDS_FT_BYTES, "字节"},
    {IDS_FT_OFFERS, "向你请求发送文件"},
    {IDS_FT_PLUGIN_NAME, "文件传输插件"},
    {IDS_FT_ABOUT, "Talvo文件传输插件\n"},
    {IDS_FT_TRANSFER, "文件传输"},
};

}  // namespace

HINSTANCE FerrovoModule() { return plat::ui::ModuleHandle("Ferrovo"); }

void RegisterFerrovoStrings() {
  static std::once_flag once;
  // A thread that arrives during the first registration waits for it to end, so none looks up a
  // half-filled table.
  std::call_once(once, [] {
    for (const Entry& e : kStrings) plat::ui::RegisterString(FerrovoModule(), e.id, e.text);
  });
}

std::string LoadFerrovoString(UINT id) {
  RegisterFerrovoStrings();
  std::string text;
  if (!plat::ui::LoadStringResource(FerrovoModule(), id, text)) text.clear();
  return text;
}

}  // namespace ferrovo
