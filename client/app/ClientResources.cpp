// The client's resources by number: its string table, the icons and the tip
// window's cursor drawn at build time into the program folder's res\talvo,
// the pictures it is given, and its dialog templates.
#include "client/app/TalvoApp.h"
#include "client/chatui/ImTipWnd.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/StationView.h"
#include "client/core/AppImageLists.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/LoginFlow.h"
#include "platform/sys/Path.h"
#include "platform/ui/Resources.h"

namespace {

struct StringEntry {
  UINT id;
  const char* text;
};

// Two of the texts carry a %s where the accompanying message goes, so an edited wording has to
// keep that placeholder. The texts are string literals and need no freeing.
const StringEntry kStrings[] = {
    {IDS_ABOUTBOX, "关于 Talvo(&A)..."},
    {IDS_SOCKETS_INIT_FAILED, "Windows 套接字初始化失败。"},
    {IDS_AUTH_PASSED, "通过您的身份验证"},
    {IDS_AUTH_REFUSED, "拒绝您的身份验证\r\n\r\n附加消息:%s"},
    {IDS_AUTH_REQUEST, "请求你通过身份验证\r\n\r\n附加消息:%s"},
    {IDS_WRONG_PASSWORD_CAPTION, "错误"},
    {IDS_ADDED_YOU, "将你列入好友名单"},
    {IDS_WRONG_PASSWORD, "密码错误"},
};

// Each number listed here needs a PNG of the same number in res/talvo, because the loop below
// builds the file name from it.
const UINT kIcons[] = {IDI_APP, IDI_UNCHECKED, IDI_CHECKED, IDI_QUESTION, IDI_LINE_TELECOM, IDI_LINE_NETCOM, IDI_TRAY};

}  // namespace

void RegisterClientResources() {
  for (const StringEntry& s : kStrings) plat::ui::RegisterString(nullptr, s.id, s.text);
  RegisterSignInStrings();
  // Paths are built from the program's own folder, so they do not depend on the directory the
  // client is started from.
  const std::string folder = plat::ProgramFolder();
  for (UINT id : kIcons) {
    // The name is the decimal id: an id of 128, for instance, would give res/talvo/128.png.
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Icon, id,
                                   folder + "/res/talvo/" + std::to_string(id) + ".png");
  }
  // Unlike the icons, the cursors and bitmaps have their file names written out, so changing one
  // of these ids does not change the file that is used.
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Cursor, CImTipWnd::IDC_TIP_CURSOR,
                                 folder + "/res/talvo/cursor588.png");
  // This picture comes from the face folder, not from res/talvo like the others.
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, IDB_EMOTIONS, folder + "/face/emotions.bmp");
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, IDB_FORMAT_BAR,
                                 folder + "/res/talvo/bitmap577.bmp");
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, CStationView::IDB_SCREEN_PANEL,
                                 folder + "/res/talvo/bitmap564.bmp");
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Cursor, CStationView::IDC_SCREEN_ARROW,
                                 folder + "/res/talvo/cursor857.cur");
  talvo::RegisterClientTemplates();
}
