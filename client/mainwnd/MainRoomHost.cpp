// The plug-in host: loading the plug-ins, the host messages they registered
// for, their commands, and the IMBase services they call.
#include "client/mainwnd/MainRoomEx.h"

// ---------------------------------------------------------------- loading and host messages

void CMainRoomEx::LoadPlugins() {}

void CMainRoomEx::DeletePlugins() { m_Plugins.clear(); }

void CMainRoomEx::BroadcastHostMessage(IMMessage&) {}

void CMainRoomEx::BroadcastHostMessage(UINT, long, long, long) {}

int CMainRoomEx::GetChatPluginMode() { return 0; }

LRESULT CMainRoomEx::OnStartPlugin(WPARAM, LPARAM) { return 0; }

void CMainRoomEx::OnPluginCommand(UINT) {}

void CMainRoomEx::OnPluginInfo() {}

std::string CMainRoomEx::ContactMenuPluginClass(size_t) { return std::string(); }

void CMainRoomEx::RunContactMenuPlugin(size_t, DWORD) {}

// ---------------------------------------------------------------- IMBase

void CMainRoomEx::OpenUserWebPage(int) {}

void CMainRoomEx::OpenURL(const char*) {}

std::string CMainRoomEx::HomePageAddress() { return std::string(); }

void CMainRoomEx::ShowContactInfo(DWORD uin) {
  if (m_Openers.viewPerson) m_Openers.viewPerson(uin, this);
}

WORD CMainRoomEx::SendTextMessage(BYTE, DWORD, const char*) { return 0; }

const char* CMainRoomEx::GetServerAddress() { return ""; }

WORD CMainRoomEx::GetLoginInfoWord() { return loginReplyWord; }

void CMainRoomEx::GetContactInfo(DWORD, IMContact*) {}
