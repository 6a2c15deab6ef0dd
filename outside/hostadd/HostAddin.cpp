// The framework's defaults for the slots a plug-in does not override.
#include "include/hostadd/HostAddin.h"

HostAddin::HostAddin() = default;
HostAddin::~HostAddin() = default;

std::string HostAddin::GetPluginName() { return {}; }
std::string HostAddin::GetPluginClassName() { return {}; }
void HostAddin::ShowAbout() {}
void HostAddin::InitPlugin() {}
void HostAddin::ExitPlugin() {}
// Echoes the fid instead of answering 0, so a caller gets back exactly the number it passed in.
DWORD HostAddin::Destroyfid(DWORD fid) { return fid; }
void HostAddin::OnRcvXMLMessage(const char*) {}
void HostAddin::OnMenuCommand() {}
void HostAddin::OnContactMenuCommand(DWORD) {}
void HostAddin::OnStartPlugin(DWORD) {}
unsigned HostAddin::PluginMsgMode(unsigned) { return 0; }
unsigned HostAddin::PluginMsgMedia(unsigned) { return 0; }
void HostAddin::OnRcvInvite(NuqMsg*) {}
void HostAddin::onRecvVsMessage(const char*, int) {}
BYTE HostAddin::GetPluginsMode() { return 0; }
// Answers 1 where the other numeric defaults answer 0; a plug-in that means 0 has to override the
// slot.
int HostAddin::GetPluginsAudioStatus() { return 1; }
void HostAddin::OnHostMessage(IMMessage*) {}
void HostAddin::ReloadStrings(int) {}
// Writes null through the pointer, so whatever the caller's variable held before cannot pass for a
// page. A null argument is accepted and nothing is written.
void HostAddin::GetIMOptionDlg(IMOptionDlg** page) {
  if (page) *page = nullptr;
}
HWND HostAddin::InvokeFromPlugin(HWND) { return nullptr; }
HWND HostAddin::InvokeFromFidPlugin(HWND, DWORD) { return nullptr; }
void HostAddin::OnRcvChatAudio(DWORD, DWORD, const char*, unsigned) {}
void HostAddin::OnRcvChatVideo(DWORD, DWORD, const char*, unsigned) {}
// The packet pointer comes by reference; leaving it unchanged tells the caller that the packet was
// not taken and is still its own to delete.
void HostAddin::OnRcvMediaData(MediaPacket*&) {}
void HostAddin::OnUpdateMoneyJF(ULONGLONG, ULONGLONG) {}
void HostAddin::OnUpdateSystemMessage(const char*) {}
