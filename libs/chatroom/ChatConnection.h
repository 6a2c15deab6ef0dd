// ChatConnection: Roomlink's connection to one chat room. It owns the command
// channel, keeps the connection status, queues the command packets its
// channel accepts for the client's UI thread and dispatches them there, and
// reports status changes and room messages to the registered listeners.
//
// Created per room; deleted by its owner on the client's UI thread. Threads
// that enter it: the UI thread (ProcessPacket and the parsers), the command
// channel's receive thread (Push_RecvPacket, OnRoomMessage, OnFailComm) and
// the threads that send requests. The status is atomic because all of them
// read or write it; the lock guards only the received-packet queue and is
// never held while a listener is called.
#pragma once

#include <atomic>
#include <deque>

#include "client/core/Packet.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

class ChatChannel;
class ChatCmdChannel;

class ChatConnection {
 public:
  explicit ChatConnection(DWORD roomId);
  virtual ~ChatConnection();

  ChatConnection(const ChatConnection&) = delete;
  ChatConnection& operator=(const ChatConnection&) = delete;

  DWORD GetRoomId() const { return m_roomId; }
  // The own user number written into every header; 0 before the first log-on.
  DWORD GetUserId() const { return m_userId.load(); }

  // Stores the status and tells every listener.
  void SetConnectionStatus(CHAT_CONN_STATUS status);
  CHAT_CONN_STATUS GetConnectionStatus() const { return m_status.load(); }

  // A room message to every listener, unless the connection is being released.
  void OnRoomMessage(UINT code, DWORD value1, DWORD value2, WORD value3);

  // The command channel failed or went silent: status 0, and room message
  // 1541 when it happened while logging in, else 1542.
  void OnFailComm();

  // From the command channel's receive thread: queues an accepted packet
  // (taking it) for the UI thread. False, and the packet stays the caller's,
  // while the connection is being released.
  bool Push_RecvPacket(int kind, UdpInPacket* packet);
  // On the UI thread: takes the oldest queued command packet (kind 1), hands
  // it to its parser and deletes it. Other kinds do nothing.
  void ProcessPacket(int kind);
  size_t GetRecvQueueSize();

  // Refuses further packets and room messages; status changes still go out.
  void Realse();

 protected:
  // Makes and opens a channel towards the server: kind 1 a command channel.
  // Null for another kind or when it cannot be opened.
  virtual ChatChannel* CreateChannel(int kind, const char* name, unsigned port, const char* host);
  // Calls the parser of the packet's command; commands without one are
  // ignored.
  void DispatchPacket(UdpInPacket& packet);
  virtual void OnRcvKickOutReply(UdpInPacket& packet);

  std::atomic<CHAT_CONN_STATUS> m_status{CHAT_CONN_OFFLINE};
  const DWORD m_roomId;
  std::atomic<DWORD> m_userId{0};
  std::atomic<bool> m_releasing{false};
  plat::CriticalSection m_lock;
  std::deque<UdpInPacket*> m_recvQueue;
  ChatCmdChannel* m_cmdChannel = nullptr;
};
