// The chat-room plug-in object: the one object the host reaches the plug-in
// through, and the state every room window of the process shares.
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "include/hostadd/HostAddin.h"
#include "platform/ui/RichEditConst.h"
#include "platform/wintypes.h"
#include "plugins/chatroom/PlgPacket.h"
#include "plugins/chatroom/RoomSettingsRecord.h"
#include "plugins/chatroom/IMPTPChatCustom.h"

namespace IMPTPChat {

class CIMPTPChatDlg;

class SALLIVO_EXPORT IMPTPChatPlugin : public HostAddin {
 public:
  IMPTPChatPlugin();
  ~IMPTPChatPlugin() override;

  std::string GetPluginName() override;
  std::string GetPluginClassName() override;
  void ShowAbout() override;
  void InitPlugin() override;
  void ExitPlugin() override;
  void OnRcvXMLMessage(const char* xml) override;
  void OnMenuCommand() override;
  void OnContactMenuCommand(DWORD uin) override;
  void OnStartPlugin(DWORD uin) override;
  unsigned PluginMsgMode(unsigned roomId) override;
  unsigned PluginMsgMedia(unsigned roomId) override;
  void OnRcvInvite(NuqMsg* msg) override;
  void onRecvVsMessage(const char* data, int length) override;
  BYTE GetPluginsMode() override;
  void OnHostMessage(IMMessage* msg) override;
  void ReloadStrings(int language) override;
  void GetIMOptionDlg(IMOptionDlg** page) override;
  // Media slots, on the host's media threads: each holds m_RoomLock for its
  // whole body, so the current room window cannot go away under it.
  void OnRcvChatAudio(DWORD roomId, DWORD uin, const char* data, unsigned length) override;
  void OnRcvChatVideo(DWORD roomId, DWORD uin, const char* data, unsigned length) override;
  void OnRcvMediaData(MediaPacket*& packet) override;
  // A small binary message whose flag and command come as arguments; only
  // flag 1 is acted on.
  virtual void OnRcvVsMessageEx(BYTE flag, WORD command, const char* data, int length);

  // A successful room-login reply: checks the login and the screen and keeps
  // the room as pending until the host opens it.
  void OpenRoomRequest(const std::string& roomName, WORD roomType, DWORD roomId,
                       const std::string& extra);
  // Makes, sizes and shows the window of an entered room; it becomes the
  // current room window (the one host media goes to).
  void OpenRoomWindow(WORD roomType, DWORD roomId);
  // Rereads the logged-in user's room settings from their "RoomSet.db".
  // Rooms already in the map keep their record; a reload for another user
  // than the one the map holds starts from an empty map.
  void LoadRoomSettings();
  // The room's settings: its record, or a new one when it has none (not
  // added to the map), with the shared font and option byte applied.
  void GetRoomSettings(DWORD roomId, RoomSettingsRecord* out);
  // Keeps the record in the map and rewrites the user's file with every
  // room's record; the record's font becomes the shared font.
  void SaveRoomSettings(DWORD roomId, RoomSettingsRecord record);

  CIMPTPChatDlg* m_pCurRoomDlg = nullptr;
  std::recursive_mutex m_RoomLock;
  DWORD m_bRoomMediaReady = 0;
  BYTE m_MyFace = 0;
  DWORD m_MyUin = 0;
  std::string m_MyName;
  std::string m_PendingRoomName;
  WORD m_PendingRoomType = 0;
  DWORD m_PendingRoomId = 0;
  BYTE m_VsOption = 0;
  DWORD m_VideoChatState = 0;
  DWORD m_VideoRequestRoom = 0;
  std::map<DWORD, RoomSettingsRecord> m_RoomSettings;
  BYTE m_SharedOption = 0;
  CHARFORMAT m_CurFont{};
  // The user whose rooms the settings map holds (0 before any reload or
  // save): saves go to that user's file.
  DWORD m_SettingsUin = 0;
  std::string m_PluginName;
  std::string m_ClassName;
  std::string m_Version;

 private:
  // Both message forms after their headers: the room-login reply.
  void OnRoomLoginReply(WORD result, PlgInPacket& in, bool fromEx);
  // ROOTDIR followed by "<uin>\RoomSet.db"; "" without a host.
  std::string RoomSettingsPath(DWORD uin) const;
};

// The module-wide plug-in object, set once by getPlugin.
extern IMPTPChatPlugin* g_pPlugin;

// `t` in local time as "%m%d%H%M%S"; "" when it cannot be converted.
std::string FormatPhotoTimestamp(time_t t);

}  // namespace IMPTPChat
