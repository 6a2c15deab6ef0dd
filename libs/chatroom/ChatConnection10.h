// CChatConnection10: the connection to a room of type 1. Such rooms carry
// text only: no media channel, a log-on reply without media servers and a
// shorter chat-text layout without the source room.
//
// Made by ConnectionManager::CreateNewConnection and owned as any
// ChatConnection; threads as there.
#pragma once

#include "libs/chatroom/ChatConnection.h"

class CChatConnection10 : public ChatConnection {
 public:
  explicit CChatConnection10(DWORD roomId);
  ~CChatConnection10() override;

  // The type-1 body: type, destination user, public, message. The echo
  // carries source room 0 and no sender nick.
  int SendChatText(int echo, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, const char* message,
                   DWORD srcRoom) override;
  // In the room only: type, source and destination user, public, time,
  // message; reported with source room 0 and no sender nick.
  void OnRcvChatText(UdpInPacket& packet) override;
  void OnRcvLogonRoomReply(UdpInPacket& packet) override;
};
