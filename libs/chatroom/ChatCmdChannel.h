// ChatCmdChannel: the command channel of a room connection (kind 1, thread
// "Cmd"). Every accepted command packet goes to the connection's queue for the
// client's UI thread. Created, opened, stopped and deleted by its
// ChatConnection on the UI thread.
#pragma once

#include "libs/chatroom/ChatChannel.h"

class ChatCmdChannel : public ChatChannel {
 public:
  explicit ChatCmdChannel(ChatConnection* connection);
  ~ChatCmdChannel() override;

  // Takes the packet: queued at the connection when accepted, deleted
  // otherwise.
  bool OnPacket(UdpInPacket* packet) override;
};
