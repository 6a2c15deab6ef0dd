// CChatConnection100: the connection to a room of type 2, the rooms with
// audio and video. Its log-on reply names the room's media servers; the
// connection then makes a media channel (CChatMediaChannel), which probes
// them and connects to the best. It can be moved to another media server by
// hand (ChangeServer) and tells its listeners which server it uses.
//
// Made by ConnectionManager::CreateNewConnection and owned as any
// ChatConnection. The log-on reply, ChangeServer and GetCurAVSer run on the
// client's UI thread; AVServerConnected runs on the media channel's probe
// thread (or on the UI thread after ChangeServer).
#pragma once

#include <string>
#include <vector>

#include "libs/chatroom/ChatConnection.h"

class CChatMediaChannel;

class CChatConnection100 : public ChatConnection {
 public:
  explicit CChatConnection100(DWORD roomId);
  ~CChatConnection100() override;

  void OnRcvLogonRoomReply(UdpInPacket& packet) override;
  // Kind 1: a command channel towards the first server; kind 2: a media
  // channel that probes them all. Null for another kind or a failed open.
  ChatChannel* CreateChannel(int kind, const char* name, const std::vector<MediaServerItem>& servers) override;
  // Moves the media channel to the given server; nothing without one.
  void ChangeServer(const char* address, WORD port) override;
  // The media server's dotted address; empty without a media channel or
  // before one was chosen.
  std::string GetCurAVSer() override;
  // Every listener's OnAVServerConnected.
  void AVServerConnected(const char* address) override;

  // The media channel, null until a log-on reply named a server.
  CChatMediaChannel* GetMediaChannel();
};
