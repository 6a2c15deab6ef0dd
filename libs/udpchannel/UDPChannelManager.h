// The channel library's single entry point in the process. Services register
// a factory under their name; the manager makes and deletes channels (one per
// service and peer), keeps the 255 session slots the NAT notices address, and
// routes what the client receives from the IM server to the right channel:
// signalling documents (HandleXMLMessage) and NAT notices (HandleNATMessage).
//
// One object per process, from the first getInstance to Release. The key and
// session tables are guarded by the machine-wide recursive named mutex
// "UDPChannelManager"; the factory table is filled at start-up, before any
// traffic, and is not locked. Received documents and notices come in on the
// client's UI thread; channels are made and deleted on the services' threads.
#pragma once

#include <map>
#include <string>

#include "platform/xml/Markup.h"
#include "platform/sys/Sync.h"

class CCustomFactory;
class CUDPChannel;
class IMUdpSocket;

class CUDPChannelManager {
 public:
  // Number of session slots; id 255 means "no session".
  static constexpr int SESSION_SLOTS = 255;
  static constexpr unsigned char NO_SESSION = 255;
  // IM message type that carries the signalling.
  static constexpr unsigned char SIGNAL_MSG_TYPE = 9;
  // Ports below this make the channel's socket search from m_nextport.
  static constexpr unsigned int LOWEST_RANGE_PORT = 1024;
  // The first port of the fallback port search.
  static const unsigned int m_nextport;

  // The singleton, made on the first call.
  static CUDPChannelManager& getInstance();
  // Deletes every registered factory and the singleton; a later getInstance
  // makes a new, empty manager. Waits first for the channels still being
  // deleted after their endpoint let go of them on one of their own threads.
  static void Release();

  virtual ~CUDPChannelManager();
  CUDPChannelManager(const CUDPChannelManager&) = delete;
  CUDPChannelManager& operator=(const CUDPChannelManager&) = delete;

  // Takes ownership of `factory` under `service`; an earlier factory of the
  // same name is deleted. Null arguments are ignored.
  void RegisterCustomFactory(const char* service, CCustomFactory* factory);

  // A new channel of `service` to `peerUin` with its endpoint attached (made
  // by the service's factory), its threads running, registered under its key
  // and session; null when the service has no factory, the factory gives no
  // endpoint, all 255 sessions are taken or no socket can be bound.
  CUDPChannel* creatUDPChannel(const char* service, unsigned int peerUin, unsigned char msgType);
  // Unregisters and deletes `channel`; null is ignored. Called on one of the
  // channel's own threads (an endpoint ending inside a report), the channel
  // stops reporting before this returns and is deleted on another thread once
  // its own threads have finished.
  void deleteUDPChannel(CUDPChannel* channel);

  // One received signalling document from `peerUin`: to the channel of its
  // service and sender, or, for a CALL without one, to a new channel.
  void HandleXMLMessage(unsigned long peerUin, CMarkup& xml);
  // One NAT notice of the IM server, to the channel of `sessionId`.
  void HandleNATMessage(unsigned long peerUin, unsigned char sessionId, unsigned long address,
                        unsigned short port, unsigned char code);
  // Starts the relay path of the channel of `sessionId`.
  void FixRelaySetting(unsigned long address, unsigned short port, unsigned char sessionId);

  // 1 and the lowest free session id, or 0 when all are taken.
  int GenSeesionID(unsigned char& id);
  // 1 after putting `channel` into the free slot `id`; 0 for 255 or a taken slot.
  int PutSessionHash(unsigned char id, CUDPChannel* channel);
  // The channel of slot `id` when in use, else null.
  CUDPChannel* GetSessionHash(unsigned char id);
  // Empties slot `id` (nothing for 255).
  void ClearSessionHash(unsigned char id);

  // The key of a channel: service name and peer uin as a signed decimal.
  static std::string MakeKey(const char* service, unsigned long peerUin);

  void SetPublicIP(unsigned long ip) { m_publicIP = ip; }
  unsigned long GetPublicIP() const { return m_publicIP; }
  // Host byte order.
  void SetInterIP(unsigned long ip) { m_interIP = ip; }
  unsigned long GetInterIP() const { return m_interIP; }
  void SetMyUin(unsigned int uin) { m_myUin = uin; }
  unsigned int GetMyUin() const { return m_myUin; }
  void SetMapIP(const char* ip) { m_mapIP = ip != nullptr ? ip : ""; }
  std::string GetMapIP() const { return m_mapIP; }
  void SetBeginPort(unsigned long port) { m_beginPort = port; }
  unsigned long GetBeginPort() const { return m_beginPort; }
  void SetEndPort(unsigned long port) { m_endPort = port; }
  unsigned long GetEndPort() const { return m_endPort; }

 private:
  friend struct UDPChannelTestPeer;

  CUDPChannelManager();

  // The channel registered under `key`, or null.
  CUDPChannel* FindChannel(const std::string& key);

  int Lock(unsigned long ms);
  int Unlock(unsigned long);

  struct SessionSlot {
    CUDPChannel* channel = nullptr;
    bool inUse = false;
  };

  // A bound socket for a new channel and its port, or null.
  IMUdpSocket* MakeChannelSocket(int& port);

  plat::NamedMutex m_mutex;
  std::map<std::string, CCustomFactory*> m_factories;
  unsigned long m_publicIP = 0;
  unsigned long m_interIP = 0;
  unsigned int m_myUin = 0;
  std::string m_mapIP;
  unsigned long m_beginPort = 0;
  unsigned long m_endPort = 0;
  std::map<std::string, CUDPChannel*> m_channels;
  SessionSlot m_sessions[SESSION_SLOTS];

  static CUDPChannelManager* instance;
};
