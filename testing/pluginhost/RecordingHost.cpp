/*
 * Stands in for the client when a plug-in calls its host: most services write a text line through
 * Record and then answer from values the test has set. Plug-ins reach it through the process-wide
 * IMBase instance, which the constructor sets. Registrations made by plug-ins are kept in order
 * and drive BroadcastHostMessage. One mutex guards the call lines and the play list, and Record
 * takes it itself, so it must not be called with that mutex held.
 */
#include "testing/pluginhost/RecordingHost.h"

#include "client/core/Records.h"

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMMessage.h"
#include "platform/ui/Wnd.h"

RecordingHost::RecordingHost() { IMBase::SetIMInstance(this); }

RecordingHost::~RecordingHost() {
  // If another host has been set since, it stays in place.
  if (IMBase::GetIMInstance() == this) IMBase::SetIMInstance(nullptr);
}

void RecordingHost::Record(const std::string& line) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_calls.push_back(line);
    sink = m_sink;
  }
  // Called on a copy after the lock is released, so a sink may itself use Calls or Record without
  // deadlocking.
  if (sink) sink(line);
}

std::vector<std::string> RecordingHost::Calls() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_calls;
}

void RecordingHost::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_calls.clear();
}

void RecordingHost::BroadcastHostMessage(UINT type, long p1, long p2, long p3) {
  // Index walk: a handler may register more while it is called.
  for (size_t i = 0; i < m_handlers.size(); ++i) {
    // Registrations hold a WORD, so a type above 65535 matches none.
    if (m_handlers[i].first != type) continue;
    // Each handler gets a fresh message, so what one writes into it does not reach the next.
    IMMessage msg(type, p1, p2, p3, nullptr, nullptr, 0);
    m_handlers[i].second->OnHostMessage(&msg);
  }
}

WORD RecordingHost::SendTextMessage(BYTE type, DWORD uin, const char* text) {
  Record("SendTextMessage " + std::to_string(type) + " " + std::to_string(uin) + " " +
         (text ? text : ""));
  return 0;
}

const char* RecordingHost::GetServerAddress() {
  Record("GetServerAddress");
  return "";
}

WORD RecordingHost::GetLoginInfoWord() {
  Record("GetLoginInfoWord");
  return 0;
}

void RecordingHost::GetContactInfo(DWORD uin, IMContact* out) {
  Record("GetContactInfo " + std::to_string(uin));
  auto it = m_contacts.find(uin);
  // For an unknown number the caller's record stays untouched; the request is recorded all the
  // same.
  if (out == nullptr || it == m_contacts.end()) return;
  *out = it->second;
  out->setValid(true);
}

void RecordingHost::RegisterMessageHandler(WORD type, HostAddin* plugin) {
  Record("RegisterMessageHandler " + std::to_string(type));
  // Duplicates are kept: a plug-in that registers twice for a type is called twice per broadcast.
  if (plugin != nullptr) m_handlers.emplace_back(type, plugin);
}

void RecordingHost::AddPluginMenuItem(const char* caption, HostAddin*, BYTE flag, CBitmap* bitmap,
                                      COLORREF transparent) {
  // The colour is written as red, green, blue: caption "Chat", flag 1 and RGB(255,0,255) with a
  // bitmap give "AddPluginMenuItem Chat 1 255,0,255 bitmap".
  Record(std::string("AddPluginMenuItem ") + (caption ? caption : "") + " " + std::to_string(flag) + " " +
         std::to_string(GetRValue(transparent)) + "," + std::to_string(GetGValue(transparent)) + "," +
         std::to_string(GetBValue(transparent)) + (bitmap != nullptr ? " bitmap" : ""));
}

HostAddin* RecordingHost::FindPluginByClass(const char* className) {
  Record(std::string("FindPluginByClass ") + (className ? className : ""));
  return PluginOfClass(className);
}

// The first plug-in added with the class wins; a null name finds none.
HostAddin* RecordingHost::PluginOfClass(const char* className) const {
  for (HostAddin* p : m_plugins) {
    if (className != nullptr && p->GetPluginClassName() == className) return p;
  }
  return nullptr;
}

HWND RecordingHost::FindPluginWindow(std::string className, DWORD id) {
  Record("FindPluginWindow " + className + " " + std::to_string(id));
  for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
    // With windows 7 and 9 listed in that order under one name, id 0 answers 7's handle and id 9
    // answers 9's.
    if (e.name == className && (id == 0 || e.id == id)) return e.hwnd;
  }
  return nullptr;
}

void RecordingHost::CloseAllPluginWindows() {
  Record("CloseAllPluginWindows");
  for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
    ::SendMessage(e.hwnd, WM_CLOSE, 0, 0);
  }
}

CString RecordingHost::GetServiceHost(CString) {
  // Not recorded: plug-ins ask for it while building texts and addresses.
  return CString(m_serviceHost.c_str());
}

bool RecordingHost::GetConfigString(std::string key, std::string* value) {
  Record("GetConfigString " + key);
  // ROOTDIR is the one key answered, even while the root is empty; otherwise the value is left as
  // it was.
  if (key != "ROOTDIR" || value == nullptr) return false;
  *value = m_rootDir;
  return true;
}

HICON RecordingHost::GetContactFaceIcon(DWORD uin, int face, int state) {
  Record("GetContactFaceIcon " + std::to_string(uin) + " " + std::to_string(face) + " " + std::to_string(state));
  const auto it = m_faces.find(state);
  return it == m_faces.end() ? nullptr : it->second;
}

void RecordingHost::ShowContactInfo(DWORD uin) { Record("ShowContactInfo " + std::to_string(uin)); }

void RecordingHost::OpenChatWindow(DWORD uin) { Record("OpenChatWindow " + std::to_string(uin)); }

HWND RecordingHost::GetMainWnd() {
  Record("GetMainWnd");
  return m_main;
}

void RecordingHost::GetMyInfo(IMContact* out) {
  Record("GetMyInfo");
  if (out != nullptr) *out = m_me;
}

bool RecordingHost::IsLoggedIn() {
  Record("IsLoggedIn");
  return m_loggedIn;
}

void RecordingHost::ExitRoom(DWORD roomId) {
  Record("ExitRoom " + std::to_string(roomId));
  // The leaver runs after the line is recorded, so anything it causes to be recorded follows the
  // request in the log.
  if (m_leave) m_leave(roomId);
}

void RecordingHost::CloseRoom(DWORD roomId) {
  Record("CloseRoom " + std::to_string(roomId));
  if (m_leave) m_leave(roomId);
}

void RecordingHost::ReplayRoomCalls() { Record("ReplayRoomCalls"); }

void RecordingHost::CloseCallWindow() {
  // Uses the unrecorded lookup, so this leaves no call line of its own; without a call plug-in
  // nothing happens.
  if (HostAddin* call = PluginOfClass("CLASS_IM_DUETTOPLUGIN_8/30/2006/23:39:12")) {
    call->OnRcvXMLMessage("<?xml version=\"1.0\"?>\r\n<CMDID><CommandType>CLOSEAVSINGLEWND</CommandType></CMDID>");
  }
}

void RecordingHost::AddPlayListItem(DWORD index, DWORD value, CString path) {
  // Recorded before the lock is taken, because Record locks the same non-recursive mutex.
  Record("AddPlayListItem " + std::to_string(index) + " " + std::to_string(value) + " " + path.str());
  std::lock_guard<std::mutex> lock(m_mu);
  // An index already in use has its entry replaced.
  m_playList[index] = PlayListEntry{index, value, path.str()};
}

void RecordingHost::DeletePlayListItem(DWORD index) {
  Record("DeletePlayListItem " + std::to_string(index));
  std::lock_guard<std::mutex> lock(m_mu);
  m_playList.erase(index);
}

std::list<NuqMediaList*> RecordingHost::GetPlayList() {
  Record("GetPlayList");
  std::list<NuqMediaList*> out;
  std::lock_guard<std::mutex> lock(m_mu);
  for (const auto& [id, entry] : m_playList) {
    // The host keeps no pointer to these records, so freeing them falls to the caller. Later
    // changes to the stored list do not alter them.
    auto* record = new NuqMediaList;
    record->id = entry.id;
    record->mediaValue = entry.kind;
    record->name = entry.path;
    out.push_back(record);
  }
  return out;
}

std::vector<RecordingHost::PlayListEntry> RecordingHost::StoredPlayList() const {
  std::lock_guard<std::mutex> lock(m_mu);
  std::vector<PlayListEntry> out;
  for (const auto& [id, entry] : m_playList) out.push_back(entry);
  return out;
}
