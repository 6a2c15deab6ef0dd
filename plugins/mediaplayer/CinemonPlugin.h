// The media plug-in object the host and the other plug-ins talk to. Its
// entry in the host's menu opens the title workshop; it opens the AV
// control dialog when another plug-in asks for it (a call window's
// effects button, a room's tool bar), keeps it, and closes it when the host
// broadcasts message 5 or the plug-in that opened it asks (Destroyfid). A
// module-wide pointer names the object, so that the dialog can ask it to
// close it when its window goes by other means.
// UI thread.
#pragma once

#include <string>

#include "include/hostadd/HostAddin.h"
#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"

class CAVControlDlg;

// The menu picture (held for the plug-in's life) and its colour the host
// leaves out.
inline constexpr UINT IDB_CINEMON_MENU = 7080;
inline constexpr COLORREF kCinemonMenuTransparent = RGB(192, 192, 192);
// The window key handed to the plug-in's windows.
inline constexpr DWORD kCinemonWindowKey = 10011;

class CinemonPlugin : public HostAddin {
 public:
  static constexpr const char* kClassName = "CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00";
  static constexpr const char* kVersionKey = "PTPPLAYER Ver2.0";

  CinemonPlugin();
  ~CinemonPlugin() override;

  std::string GetPluginName() override;
  std::string GetPluginClassName() override;
  void ShowAbout() override;
  void InitPlugin() override;
  void ExitPlugin() override;
  DWORD Destroyfid(DWORD fid) override;
  void OnRcvXMLMessage(const char* xml) override;
  void OnMenuCommand() override;
  void OnContactMenuCommand(DWORD uin) override;
  void OnStartPlugin(DWORD uin) override;
  void OnRcvInvite(NuqMsg* msg) override;
  void OnHostMessage(IMMessage* msg) override;
  void ReloadStrings(int language) override;
  HWND InvokeFromPlugin(HWND caller) override;
  HWND InvokeFromFidPlugin(HWND caller, DWORD fid) override;
  virtual void SetInstance(CinemonPlugin* plugin);

  // The object the module made last (or was told of).
  static CinemonPlugin* Instance();
  // Shuts the control dialog down and deletes it; the pointer is cleared
  // first, so the dialog's own end does not come back here.
  void CloseControlDlg();

  std::string m_PluginName = "视频特效";
  std::string m_ClassName = kClassName;
  std::string m_Version = "Version 1.0";
  CBitmap m_menuBitmap;
  DWORD m_nFid = 0;
  CAVControlDlg* m_pControlDlg = nullptr;

 private:
  // Closes the dialog and the plug-in's registered windows; the result of
  // the last WM_DESTROY sent, 0 when none went under the class id.
  DWORD CloseWindows();
};
