// The system settings dialog: the built-in pages and the plug-ins' pages.
#include <string>

#include "client/app/TalvoApp.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomEx.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMOptionDlg.h"
#include "platform/ui/Resources.h"

namespace {

// The captions of the settings, by their string-table numbers.
constexpr UINT IDS_SETTINGS_GENERAL = 326;
constexpr UINT IDS_SETTINGS_REPLIES = 328;
constexpr UINT IDS_SETTINGS_SOUNDS = 329;
constexpr UINT IDS_SETTINGS_AUDIO = 323;
constexpr UINT IDS_SETTINGS_VIDEO = 331;
constexpr UINT IDS_SETTINGS_CAPTION = 330;

std::string SettingsText(UINT id) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    const struct {
      UINT id;
      const char* text;
    } strings[] = {
        {IDS_SETTINGS_GENERAL, "参数设置"}, {IDS_SETTINGS_REPLIES, "回复设置"}, {IDS_SETTINGS_SOUNDS, "声音设置"},
        {IDS_SETTINGS_AUDIO, "音频设置"},   {IDS_SETTINGS_VIDEO, "视频设置"},   {IDS_SETTINGS_CAPTION, "系统设置"},
    };
    for (const auto& s : strings) plat::ui::RegisterString(nullptr, s.id, s.text);
  }
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return text;
}

}  // namespace

void CMainRoomEx::ShowSettingsDialog(int page) {
  SettingsDialogPages pages;
  for (UINT id : {IDS_SETTINGS_GENERAL, IDS_SETTINGS_REPLIES, IDS_SETTINGS_SOUNDS, IDS_SETTINGS_AUDIO,
                  IDS_SETTINGS_VIDEO})
    pages.builtInCaptions.push_back(SettingsText(id));
  for (HostAddin* plugin : m_Plugins) {
    IMOptionDlg* offered = nullptr;
    if (plugin) plugin->GetIMOptionDlg(&offered);
    if (offered) pages.pluginPages.push_back(offered);
  }
  // Without a version the dialog keeps its own title.
  CString version;
  if (GetClientVersion(&version)) pages.caption = SettingsText(IDS_SETTINGS_CAPTION) + "(程序版本:" + version.str() + ")";
  pages.heading = "设置";
  pages.startPage = page;

  const INT_PTR result = m_Openers.systemSettings ? m_Openers.systemSettings(pages) : IDCANCEL;
  if (result == IDOK) {
    SaveOptionRecord(options);
    if (CTalvoApp* app = GetTalvoApp()) app->m_sysConfig.SaveSysConfig();
  }
  // The plug-ins' pages are ours from the moment they were handed over.
  for (IMOptionDlg* offered : pages.pluginPages) delete offered;
}
