#include "libs/chatroom/ChatCmdChannel.h"

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ChatRoomCodes.h"

ChatCmdChannel::ChatCmdChannel(ChatConnection* connection) : ChatChannel(connection, CHAT_CHANNEL_CMD) {}

ChatCmdChannel::~ChatCmdChannel() {
  // The receive thread calls OnPacket of this class: it must be gone before
  // this part of the object is.
  Stop();
}

bool ChatCmdChannel::OnPacket(UdpInPacket* packet) {
  if (!ChatChannel::OnPacket(packet)) {
    delete packet;
    return false;
  }
  if (!m_connection || !m_connection->Push_RecvPacket(CHAT_CHANNEL_CMD, packet)) {
    delete packet;
    return false;
  }
  return true;
}
