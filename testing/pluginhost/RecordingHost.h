// A host for plug-in modules in tests: an IMBase with a settable own user,
// contacts, log-in state and ROOTDIR, which records every service call with
// its arguments as one line and hands host messages to the plug-ins that
// registered for them. Registers itself as the process's host while alive.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"

class RecordingHost : public IMBase {
 public:
  RecordingHost();
  ~RecordingHost() override;
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // What the host answers.
  void SetMyInfo(const IMContact& me) { m_me = me; }
  void AddContact(const IMContact& contact) { m_contacts[contact.number] = contact; }
  void SetLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }
  void SetRootDir(const std::string& root) { m_rootDir = root; }
  // The host GetServiceHost answers for every kind ("" until set).
  void SetServiceHost(const std::string& host) { m_serviceHost = host; }
  // The window GetMainWnd answers (none until set; the test owns it).
  void SetMainWnd(HWND main) { m_main = main; }
  const IMContact& MyInfo() const { return m_me; }
  bool LoggedIn() const { return m_loggedIn; }
  const std::string& RootDir() const { return m_rootDir; }

  // Every call line so far, in order ("RegisterMessageHandler 18" ...).
  std::vector<std::string> Calls() const;
  void ClearCalls();
  // Also hands each line to `sink` as it is recorded (the program prints it).
  void SetSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }

  // A host message of `type` to every registration for it, in order.
  void BroadcastHostMessage(UINT type, long p1 = 0, long p2 = 0, long p3 = 0);
  // Plug-ins known to FindPluginByClass.
  void AddPlugin(HostAddin* plugin) { m_plugins.push_back(plugin); }
  // The host's own lookup of a plug-in by class (not recorded), from any thread.
  HostAddin* PluginOfClass(const char* className) const;
  // The face icon GetContactFaceIcon answers for a state (the test keeps it).
  void SetFaceIcon(int state, HICON icon) { m_faces[state] = icon; }
  // Called after ExitRoom and CloseRoom are recorded, with the room id.
  void SetRoomLeaver(std::function<void(DWORD)> leave) { m_leave = std::move(leave); }

  WORD SendTextMessage(BYTE type, DWORD uin, const char* text) override;
  const char* GetServerAddress() override;
  WORD GetLoginInfoWord() override;
  void GetContactInfo(DWORD uin, IMContact* out) override;
  void RegisterMessageHandler(WORD type, HostAddin* plugin) override;
  void AddPluginMenuItem(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                         COLORREF transparent) override;
  HostAddin* FindPluginByClass(const char* className) override;
  // The window slots walk the process's plug-in window list as the client does.
  HWND FindPluginWindow(std::string className, DWORD id) override;
  void CloseAllPluginWindows() override;
  bool GetConfigString(std::string key, std::string* value) override;
  CString GetServiceHost(CString kind) override;
  HWND GetMainWnd() override;
  HICON GetContactFaceIcon(DWORD uin, int face, int state) override;
  void ShowContactInfo(DWORD uin) override;
  void OpenChatWindow(DWORD uin) override;
  void GetMyInfo(IMContact* out) override;
  bool IsLoggedIn() override;
  void ExitRoom(DWORD roomId) override;
  void CloseRoom(DWORD roomId) override;
  void ReplayRoomCalls() override;
  // A call window went: the call plug-in forgets it, as the client tells it.
  void CloseCallWindow() override;

  // The play list services over a stored list kept here, ordered by id.
  void AddPlayListItem(DWORD index, DWORD value, CString path) override;
  void DeletePlayListItem(DWORD index) override;
  std::list<NuqMediaList*> GetPlayList() override;
  // The stored play list as (id, kind, path), without a call line.
  struct PlayListEntry {
    DWORD id = 0;
    DWORD kind = 0;
    std::string path;
    bool operator==(const PlayListEntry&) const = default;
  };
  std::vector<PlayListEntry> StoredPlayList() const;

  void Record(const std::string& line);

 private:
  mutable std::mutex m_mu;
  std::vector<std::string> m_calls;
  std::function<void(const std::string&)> m_sink;
  IMContact m_me;
  std::map<DWORD, IMContact> m_contacts;
  bool m_loggedIn = true;
  std::string m_rootDir;
  std::string m_serviceHost;
  HWND m_main = nullptr;
  std::map<int, HICON> m_faces;
  std::vector<std::pair<WORD, HostAddin*>> m_handlers;
  std::vector<HostAddin*> m_plugins;
  std::function<void(DWORD)> m_leave;
  std::map<DWORD, PlayListEntry> m_playList;
};
