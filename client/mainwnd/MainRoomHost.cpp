// The plug-in host: loading the plug-ins, the host messages they registered
// for, their commands, and the IMBase services they call.
#include "client/mainwnd/MainRoomEx.h"

#include "client/app/TalvoApp.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMMessage.h"
#include "platform/sys/Path.h"

// ---------------------------------------------------------------- loading and host messages

void CMainRoomEx::LoadPlugins() {
  // The application frees the modules when it exits, after this window and
  // with it the plug-in objects are gone.
  static std::list<HMODULE> s_ownModules;  // no application object (tests)
  CTalvoApp* app = GetTalvoApp();
  const std::string folder = app ? app->m_strPath : plat::ProgramFolder() + "\\";
  CPluginHost::LoadPlugins(this, folder, app ? app->m_pluginModules : s_ownModules, GetSafeHwnd());
}

void CMainRoomEx::DeletePlugins() { CPluginHost::DeletePlugins(); }

void CMainRoomEx::BroadcastHostMessage(IMMessage& msg) { CPluginHost::BroadcastHostMessage(msg); }

void CMainRoomEx::BroadcastHostMessage(UINT type, long p1, long p2, long p3) {
  IMMessage msg(type, p1, p2, p3, nullptr, nullptr, 0);
  CPluginHost::BroadcastHostMessage(msg);
}

int CMainRoomEx::GetChatPluginMode() {
  HostAddin* chat = FindPlugin(kChatPluginClass);
  return chat ? chat->GetPluginsMode() : 0;
}

LRESULT CMainRoomEx::OnStartPlugin(WPARAM wParam, LPARAM lParam) { return CPluginHost::OnStartPlugin(wParam, lParam); }

void CMainRoomEx::OnPluginCommand(UINT id) { CPluginHost::OnPluginCommand(id); }

void CMainRoomEx::OnPluginInfo() { OnAboutPlugins(GetSafeHwnd()); }

std::string CMainRoomEx::ContactMenuPluginClass(size_t index) {
  return index < m_ContactMenuPlugins.size() ? m_ContactMenuPlugins[index]->GetPluginClassName() : std::string();
}

void CMainRoomEx::RunContactMenuPlugin(size_t index, DWORD uin) {
  if (index < m_ContactMenuPlugins.size()) m_ContactMenuPlugins[index]->OnContactMenuCommand(uin);
}

// ---------------------------------------------------------------- IMBase

std::string CMainRoomEx::HomePageAddress() { return std::string(); }

void CMainRoomEx::ShowContactInfo(DWORD uin) {
  if (m_Openers.viewPerson) m_Openers.viewPerson(uin, this);
}

void CMainRoomEx::RegisterMessageHandler(WORD type, HostAddin* plugin) { AddMessageHandler(type, plugin); }

void CMainRoomEx::AddPluginMenuItem(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                                    COLORREF transparent) {
  if (AddPluginMenuEntry(caption, plugin, flag, bitmap, transparent)) ListPluginsInMenu();
}

HostAddin* CMainRoomEx::FindPluginByClass(const char* className) { return FindPlugin(className); }
