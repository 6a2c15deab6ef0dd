// ChatChannel: one UDP socket aimed at one chat-room (or media) server, with
// its receive thread. It writes the room header, numbers reliable packets and
// resends them until acknowledged (at most five resends), acknowledges every
// numbered packet received, drops repeats, sends keep-alives and, on the
// command channel, ends the connection after 180 s without an accepted
// datagram.
//
// Owned by its ChatConnection, which creates, opens, stops and deletes it on
// the client's UI thread. Sends come from the UI thread and plug-in threads;
// the receive thread (Run) runs the tick, so resends, keep-alives and the
// silence time-out happen there. The channel's lock guards the resend list,
// the sequence counter and the socket pointer, and is never held while the
// channel calls its connection.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <vector>

#include "client/core/Packet.h"
#include "libs/chatroom/ActiveObj.h"
#include "libs/chatroom/RoomRecords.h"
#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

class ChatConnection;
class IMUdpSocket;

class ChatChannel : public CActiveObj {
 public:
  // Timing of the reliable machinery, in milliseconds of the tick.
  static constexpr DWORD RESEND_INTERVAL = 1500;
  static constexpr DWORD RESEND_CHECK_INTERVAL = 3000;
  static constexpr DWORD MAX_RESENDS = 5;
  static constexpr DWORD KEEP_ALIVE_INTERVAL = 12000;
  static constexpr DWORD FIRST_KEEP_ALIVE_INTERVAL = 800;  // media, until the first reply
  static constexpr DWORD SILENCE_TIMEOUT = 180000;          // command channel
  static constexpr int RECV_BUFFER_SIZE = 1400;
  // The media channel takes the largest datagram a member may send (a whole
  // packet buffer), so no frame is cut on arrival.
  static constexpr int MEDIA_RECV_BUFFER_SIZE = PACKET_CAPACITY;
  static constexpr DWORD SELECT_TIMEOUT = 1000;

  ~ChatChannel() override;

  // The receive loop.
  void Run() override;
  // Stops the thread, deletes the socket and gives up every pending packet.
  int Stop() override;
  virtual void OnKeepAliveReply(UdpInPacket* packet);
  // Two operations without a use, kept so every channel class answers them.
  virtual void* GetReserved();
  virtual int GetReservedValue();
  // Opens towards the first server of the list; 0 for an empty list.
  virtual int OpenWithServers(const char* name, const std::vector<MediaServerItem>& servers,
                              WORD version);
  // 1, or -1 when the socket cannot be made or the thread not started.
  virtual int Open(const char* name, unsigned port, const char* host, WORD version);
  // True when the packet is new and to be delivered. The command channel
  // takes ownership of the packet, the media channel does not.
  virtual bool OnPacket(UdpInPacket* packet);

  // A packet holding the reliable header with the next sequence; the caller
  // appends the body and gives it to SendReliable.
  UdpOutPacket* NewCommandPacket(WORD command);
  // Takes the packet; sends and queues it for resending. Its sequence, or -1
  // when it could not be sent (the packet is then deleted).
  int SendReliable(UdpOutPacket* packet);
  // One acknowledgement; the bytes sent, or -1 without a connection.
  int SendAck(WORD sequence);
  // The unsequenced header (sequence 0).
  void WriteHeader(OutPacket& packet, WORD command, WORD ackSequence);
  // Gives up every packet waiting for its acknowledgement.
  void ClearResendList();

  DWORD GetKind() const { return m_kind; }
  WORD GetVersion() const { return m_version; }
  DWORD GetSession() const { return m_session; }
  size_t GetPendingCount();
  // The local port the socket is bound to (host order), 0 while closed.
  WORD GetLocalPort() const { return m_localPort; }
  sockaddr_in GetServerAddr();
  void SetServerAddr(const sockaddr_in& address);

 protected:
  ChatChannel(ChatConnection* connection, DWORD kind);

  // One pass of the timers after every wake-up of the loop; true when the
  // channel is to end (command channel silent too long).
  bool Tick();
  void CheckResend();
  // Open's work with a given number of hellos.
  int OpenSocket(const char* name, unsigned port, const char* host, WORD version, int hellos);
  // True the first time a sequence is seen; forgets the sequence 64 below it
  // so that numbers can come round again.
  bool IsNewSequence(WORD sequence);
  // Ends the command channel's connection from the receive thread.
  void ReportEnd();
  // Sends a datagram once, unsequenced and never resent (media); the result
  // of the send, -1 while the channel has no socket.
  int SendDatagram(const OutPacket& packet);

  ChatConnection* m_connection;

 private:
  int SendRaw(const OutPacket& packet);  // caller holds m_lock
  bool RemovePending(WORD sequence);
  void SendKeepAlive();
  void WakeReceiveLoop();

  plat::CriticalSection m_lock;
  std::list<std::unique_ptr<UdpOutPacket>> m_resendList;
  std::atomic<DWORD> m_lastReceive;
  const DWORD m_kind;
  WORD m_version = 0;
  WORD m_nextSequence = 0;
  DWORD m_session = 0;
  std::unique_ptr<std::array<BYTE, 65536>> m_seen;
  WORD m_port = 0;
  sockaddr_in m_serverAddr{};
  DWORD m_lastResendCheck;
  std::atomic<DWORD> m_lastKeepAlive;
  IMUdpSocket* m_socket = nullptr;
  std::atomic<bool> m_firstReply{false};
  WORD m_localPort = 0;
};
