// Test equipment shared by the Roomlink tests: a connection that opens its
// command channel straight to a given port of 127.0.0.1 and lets the test read
// its queue, and a builder of room datagrams byte by byte.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "libs/chatroom/ChatCmdChannel.h"
#include "libs/chatroom/ChatConnection.h"

namespace roomtest {

typedef std::vector<uint8_t> Bytes;

// The 20 header bytes, written out by hand in wire order.
inline Bytes Head(uint16_t version, uint32_t room, uint32_t user, uint32_t session, uint16_t command,
                  uint16_t sequence, uint16_t ack) {
  return Bytes{static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version),
               static_cast<uint8_t>(room >> 24),   static_cast<uint8_t>(room >> 16),
               static_cast<uint8_t>(room >> 8),    static_cast<uint8_t>(room),
               static_cast<uint8_t>(user >> 24),   static_cast<uint8_t>(user >> 16),
               static_cast<uint8_t>(user >> 8),    static_cast<uint8_t>(user),
               static_cast<uint8_t>(session >> 24), static_cast<uint8_t>(session >> 16),
               static_cast<uint8_t>(session >> 8), static_cast<uint8_t>(session),
               static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command),
               static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence),
               static_cast<uint8_t>(ack >> 8),     static_cast<uint8_t>(ack)};
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Be32(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
}

class TestConnection : public ChatConnection {
 public:
  explicit TestConnection(DWORD roomId, DWORD userId) : ChatConnection(roomId) {
    m_userId = userId;
    m_ownUserId = userId;
  }

  bool OpenCommandChannel(uint16_t port) {
    m_cmdChannel = static_cast<ChatCmdChannel*>(CreateChannel(1, "Cmd", port, "127.0.0.1"));
    return m_cmdChannel != nullptr;
  }
  ChatCmdChannel* Channel() { return m_cmdChannel; }
  using ChatConnection::CreateChannel;
  // Reads the result only: enough to log on with empty records.
  void OnRcvLogonRoomReply(UdpInPacket& packet) override { ChatConnection::OnRcvLogonRoomReply(packet); }
  using ChatConnection::DispatchPacket;
  void ForceStatus(CHAT_CONN_STATUS status) { m_status.store(status); }
  size_t WaitCmdCount() const { return m_waitCmds.size(); }

  // Whether a packet of this sequence waits in the queue.
  bool HasQueued(uint16_t sequence) {
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    for (UdpInPacket* packet : m_recvQueue)
      if (packet->getSeq() == sequence) return true;
    return false;
  }

  // Takes every queued packet: its command and its body.
  std::vector<std::pair<uint16_t, Bytes>> TakeQueued() {
    std::vector<std::pair<uint16_t, Bytes>> out;
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    for (UdpInPacket* packet : m_recvQueue) {
      const BYTE* body = packet->getData() + 20;
      const BYTE* end = packet->getData() + packet->getSize();
      out.emplace_back(packet->getCommand(), Bytes(body, end));
      delete packet;
    }
    m_recvQueue.clear();
    return out;
  }
};

}  // namespace roomtest
