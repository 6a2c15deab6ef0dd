// The call plug-in object the host talks to: it registers the call service
// with the channel library, so that incoming calls get endpoints and windows,
// opens call windows from a contact's menu, from the host's start command and
// from the host's "dial" document, and opens the loop-back test window from
// its own menu entry. It remembers the call window it opened last; the
// windows own themselves.
#pragma once

#include <string>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMContact.h"
#include "platform/wintypes.h"

class CAVIODlg;

// The plug-in's texts, by their string ids (the call window's own are in
// AVIODlg.h).
constexpr UINT IDS_DUETTO_OFFLINE = 3021;
constexpr UINT IDS_DUETTO_MENU = 3060;
constexpr UINT IDS_DUETTO_NAME = 3061;
constexpr UINT IDS_DUETTO_ABOUT = 3062;
constexpr UINT IDS_DUETTO_DEVICES_BUSY = 3063;
// The menu picture, 16 × 16 on the transparent colour.
constexpr UINT IDB_DUETTO_MENU = 3051;
constexpr COLORREF kDuettoMenuTransparent = RGB(192, 192, 192);

// Registers the plug-in's texts once per process.
void RegisterDuettoStrings();
std::string LoadDuettoString(UINT id);

class CDuettoPlugin : public HostAddin {
 public:
  static constexpr const char* kClassName = "CLASS_IM_DUETTOPLUGIN_8/30/2006/23:39:12";
  static constexpr const char* kVersionKey = "PTPDUETTO Ver2.0";

  CDuettoPlugin();
  ~CDuettoPlugin() override;

  std::string GetPluginName() override;
  std::string GetPluginClassName() override;
  void ShowAbout() override;
  void InitPlugin() override;
  void ExitPlugin() override;
  void OnRcvXMLMessage(const char* xml) override;
  void OnMenuCommand() override;
  void OnContactMenuCommand(DWORD uin) override;
  void OnStartPlugin(DWORD uin) override;
  void OnRcvInvite(NuqMsg* msg) override;
  void OnHostMessage(IMMessage* msg) override;
  void ReloadStrings(int language) override;

  CAVIODlg* m_pCallWnd = nullptr;
  std::string m_PluginName = "单人语音视频插件";
  std::string m_ClassName = kClassName;
  std::string m_Version = "Version 1.3 build 1203";

 private:
  void AddMenuEntry();
  // The devices are in use: true when the call may go on (the loop-back
  // window, closed here, was what held them).
  bool FreeDevices(bool closeLoopbackWhenOthers);
  // A window for `uin` is open already: shows it.
  bool ShowExisting(DWORD uin, const IMContact& contact);
  // A channel and its window for the contact; null when no channel.
  CAVIODlg* OpenCall(DWORD uin, const IMContact& contact);
};
