/*
 * Links the host to the channel library and the transfer windows. InitPlugin prepares what later
 * calls rely on: the texts, the factory for transfer endpoints and the hook that opens a window
 * for an incoming offer. OnStartPlugin takes the outgoing path: it checks both users' status,
 * looks for an open window, then makes a channel and hands its endpoint to a new window.
 * ExitPlugin finds the windows again through the host's list, since no pointer to them is kept
 * here.
 */
#include "plugins/filetransfer/FerrovoPlugin.h"

#include <mutex>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"
#include "plugins/filetransfer/FerrovoStrings.h"
#include "plugins/filetransfer/UDPSendFileCustomFactory.h"
#include "plugins/filetransfer/UDPSendFileDlg.h"
#include "plugins/filetransfer/UDPSendFileProxy.h"

using namespace ferrovo;

namespace {

constexpr DWORD kStatusOffline = 1;
constexpr DWORD kStatusInvisible = 3;

// Applies to either side of a transfer: an invisible user (3) is refused just like an offline one
// (1).
bool Unreachable(DWORD status) { return status == kStatusOffline || status == kStatusInvisible; }

}  // namespace

CFerrovoPlugin::CFerrovoPlugin()
    : m_strName("文件传输插件"), m_strClassId(kClassName), m_strVersion("Version 1.3 build 0305") {}

CFerrovoPlugin::~CFerrovoPlugin() = default;

std::string CFerrovoPlugin::GetPluginName() { return m_strName; }

std::string CFerrovoPlugin::GetPluginClassName() { return m_strClassId; }

void CFerrovoPlugin::ShowAbout() {
  // The loaded text ends in a newline, so the version stands on a line of its own.
  const std::string text = LoadFerrovoString(IDS_FT_ABOUT) + m_strVersion;
  AfxMessageBox(text.c_str(), MB_OK);
}

void CFerrovoPlugin::InitPlugin() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  // Read as every plug-in does; the transfer has no texts per language.
  int language = 0;
  host->GetConfigInt("LANGUAGEID", &language);
  std::string languageDir = ".\\language";
  host->GetConfigString("LANGUAGEDIR", &languageDir);
  RegisterFerrovoStrings();
  // The factory lives as long as the process, and is registered once even
  // when the plug-in is made again.
  static std::once_flag registered;
  std::call_once(registered, [] {
    CUDPChannelManager::getInstance().RegisterCustomFactory(CUDPSendFileCustomFactory::factoryName,
                                                            new CUDPSendFileCustomFactory);
  });
  // The lambda captures nothing, so the hook does not depend on this plug-in object staying alive.
  // It passes true for an incoming offer, where OnStartPlugin passes false.
  CUDPSendFileProxy::SetIncomingWindowHook([](CUDPSendFileProxy* endpoint, const IMContact& contact) -> HWND {
    auto* window = new CUDPSendFileDlg(kWindowName, contact, endpoint, true);
    const HWND handle = window->GetSafeHwnd();
    // The endpoint deletes itself when no window takes it.
    if (!handle) delete window;
    return handle;
  });
  // Replaces the name set by the constructor; a failed load would leave it empty.
  m_strName = LoadFerrovoString(IDS_FT_PLUGIN_NAME);
}

void CFerrovoPlugin::ExitPlugin() {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  // Each window closed leaves the list, so the next look finds the next one.
  while (HWND window = host->FindPluginWindow(kWindowName, 0)) {
    ::SendMessage(window, WM_CLOSE, 0, 0);
    ::SendMessage(window, WM_DESTROY, 0, 0);
    // Still finding the same window means that both messages failed to remove it; without this
    // exit the loop would never end.
    if (host->FindPluginWindow(kWindowName, 0) == window) break;
  }
}

void CFerrovoPlugin::OnStartPlugin(DWORD uin) {
  IMBase* host = IMBase::GetIMInstance();
  if (!host) return;
  IMContact me;
  host->GetMyInfo(&me);
  if (Unreachable(me.status)) {
    AfxMessageBox(LoadFerrovoString(IDS_FT_STATUS_HIDDEN).c_str(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  IMContact contact;
  host->GetContactInfo(uin, &contact);
  if (!contact.isValid()) return;
  if (Unreachable(contact.status)) {
    AfxMessageBox(LoadFerrovoString(IDS_FT_STATUS_HIDDEN).c_str(), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // One window per contact: a second start brings up the existing one before another channel is
  // made.
  if (HWND open = host->FindPluginWindow(kWindowName, contact.number)) {
    ::ShowWindow(open, SW_SHOW);
    return;
  }
  CUDPChannel* channel = CUDPChannelManager::getInstance().creatUDPChannel(kWindowName, uin, 9);
  if (!channel) return;
  // Gives null when the channel has no custom object or one of another type, and no window is
  // opened then.
  auto* endpoint = dynamic_cast<CUDPSendFileProxy*>(channel->getChannelCustom());
  if (!endpoint) return;
  auto* window = new CUDPSendFileDlg(kWindowName, contact, endpoint, false);
  if (!window->GetSafeHwnd()) {
    // Nobody owns the endpoint then: deleting it ends its channel.
    delete window;
    delete endpoint;
    return;
  }
  window->ShowWindow(SW_SHOW);
}
