// The main window's plug-in host: loads the plug-in modules from the program
// folder's "plugins" folder once, keeps the plug-in objects in load order,
// broadcasts host messages to the plug-ins registered per type, finds a
// plug-in by its class name, routes the plug-in commands and hands room
// documents to the chat-room plug-in. The main window derives from it and
// answers the host services of registration and look-up through it.
//
// UI thread only. The host owns the plug-in objects (deleted last-loaded
// first when it goes); the application object owns the modules and frees
// them when it exits, after the objects are gone.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "client/mainwnd/MainRoomIds.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/String.h"
#include "platform/wintypes.h"

class CBitmap;
class HostAddin;
class IMBase;
class IMMessage;

// The main window's message 4024, commands 32823 and 60000 to 65999, the
// default contact-menu picture and the call and relay plug-ins' class names
// are named with the window's other numbers (MainRoomIds.h).

// The key colour of the default contact-menu picture.
constexpr COLORREF PLUGIN_MENU_DEFAULT_MASK = 0xFFFFFF;

// Class names of the other plug-ins the host talks to or finds.
constexpr const char* kChatPluginClass = "CLASS_IM_PTP_CHAT_5/1/2006 1:01";
constexpr const char* kFilePluginClass = "CLASS_IM_TRANSFILEPLUGIN_9/1/2006/10:17:12";
constexpr const char* kPlayerPluginClass = "CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00";

// The version texts a plug-in module may answer, in the order they are tried.
constexpr const char* kPluginVersions[] = {
    "PTPCHAT Ver2.0",   "PTPRELAYFTP Ver2.0", "PTPDUETTO Ver2.0", "PTPTRANSFILE Ver2.0",
    "PTPUPLOAD Ver2.0", "PTPPLAYER Ver2.0",   "PTPMUSIC Ver2.0",
};

// True for one of the accepted version texts, compared byte for byte.
bool IsAcceptedPluginVersion(const std::string& version);

// Whether a file of the plug-in folder is a plug-in library for letter
// `letter` (A-Z): the loader's pattern "im" + letter + "*.dll",
// here "libim" + letter + "*.so", without regard to case.
bool IsPluginFileForLetter(const std::string& fileName, char letter);

class CPluginHost {
 public:
  CPluginHost();
  // Deletes the plug-in objects.
  virtual ~CPluginHost();
  CPluginHost(const CPluginHost&) = delete;
  CPluginHost& operator=(const CPluginHost&) = delete;

  // Registers `host` as the host of the process, then loads the plug-ins of
  // `programFolder` + "plugins\": letter by letter, the libraries named for
  // the letter, each checked by its version text. Accepted modules go to
  // `modules` (the application frees them at exit); a refused version shows
  // a box on `boxOwner`.
  void LoadPlugins(IMBase* host, const std::string& programFolder, std::list<HMODULE>& modules, HWND boxOwner);

  // Hands `msg` to every plug-in registered for its type, in registration
  // order; a plug-in may register more during the broadcast.
  void BroadcastHostMessage(IMMessage& msg);
  // The host services of registration and look-up.
  void AddMessageHandler(WORD type, HostAddin* plugin);
  void AddContactMenuItem(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                          COLORREF transparent);
  // A plug-in's menu item: a contact-menu item, and the plug-in's entry in
  // the main menu the first time it asks, with the same caption and
  // picture. True when the main menu gained an entry.
  bool AddPluginMenuEntry(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                          COLORREF transparent);
  HostAddin* FindPlugin(const char* className) const;

  // WM_COMMAND ids 60000 to 65999: true when `id` is one of them (handled,
  // whether or not an entry answered).
  bool OnPluginCommand(UINT id);
  // WM_IM_STARTPLUGIN.
  LRESULT OnStartPlugin(WPARAM wParam, LPARAM lParam);
  // WM_IM_ROOMXML: the text of the document in lParam to the chat-room
  // plug-in; with wParam non-zero the document is deleted here.
  LRESULT OnRoomXml(WPARAM wParam, LPARAM lParam);
  // Command 32823: the ABOUTPLUGINS document through WM_IM_ROOMXML to `self`.
  void OnAboutPlugins(HWND self);

  // Deletes the plug-in objects last-loaded first, empties the lists and
  // deletes the per-type arrays.
  void DeletePlugins();

  std::vector<HostAddin*> m_Plugins;  // in load order
  // Host-message type -> the plug-ins registered for it, in registration
  // order; each type's array is made on its first registration.
  std::map<WORD, std::vector<HostAddin*>*> m_MsgTypeMap;
  // The main menu's plug-in entries, one per plug-in, appended together;
  // index i is command 62000+i.
  std::vector<HostAddin*> m_MainMenuPlugins;
  std::vector<CString> m_MainMenuCaptions;
  CImageList m_MainMenuImages;
  // The contact-menu items, appended together.
  std::vector<HostAddin*> m_ContactMenuPlugins;
  std::vector<CString> m_ContactMenuCaptions;
  std::vector<BYTE> m_ContactMenuFlags;
  CImageList m_ContactMenuImages;
  // The contact on which the contact menu was opened.
  DWORD m_ContactMenuUin = 0;

 private:
  void LoadPluginFile(const std::string& nativePath, std::list<HMODULE>& modules, HWND boxOwner);
};
