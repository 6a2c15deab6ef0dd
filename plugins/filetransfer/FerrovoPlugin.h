// The file-transfer plug-in object: registers the transfer service with the
// channel library, opens a sending transfer window when the user starts a
// transfer to a contact, and closes every transfer window when the host asks.
// Incoming offers need no call of it: the channel library makes their
// endpoints through the registered factory, and the endpoint opens the
// receiving window through the hook set here.
//
// The host makes it with getPlugin, calls it on its UI thread and deletes it.
// It keeps no list of transfers: the host's plug-in window list, by the name
// "UDPSendFile" and the contact's uin, is the only one.
#pragma once

#include <string>

#include "include/hostadd/HostAddin.h"

class CFerrovoPlugin : public HostAddin {
 public:
  static constexpr const char* kClassName = "CLASS_IM_TRANSFILEPLUGIN_9/1/2006/10:17:12";
  static constexpr const char* kWindowName = "UDPSendFile";

  CFerrovoPlugin();
  ~CFerrovoPlugin() override;

  std::string GetPluginName() override;
  std::string GetPluginClassName() override;
  void ShowAbout() override;
  void InitPlugin() override;
  void ExitPlugin() override;
  void OnStartPlugin(DWORD uin) override;

 private:
  std::string m_strName;
  std::string m_strClassId;
  std::string m_strVersion;
};
