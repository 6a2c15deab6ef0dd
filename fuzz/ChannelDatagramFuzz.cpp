// Arbitrary bytes as datagrams received by a channel on the direct path and
// in relay mode (from the peer's and the relay's addresses, so the checks
// behind the source let them through), as NAT notices, and through the three
// wire layouts' readers.
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/ChannelDatagram.h"
#include "libs/udpchannel/CustomFactory.h"
#include "libs/udpchannel/IMUdpSocket.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/net/Net.h"

struct UDPChannelTestPeer {
  static void Feed(CUDPChannel* channel, char* data, int len, const sockaddr_in& from) {
    channel->m_lastSource = from;
    channel->OnDatagram(data, len);
  }
  static void Accept(CUDPChannel* channel) {
    channel->SetState(CUDPChannel::STATE_ACCEPTED);
    channel->m_caller = 1;
  }
};

namespace {

class Endpoint : public CChannelCustom {
 public:
  explicit Endpoint(unsigned int peer) : CChannelCustom(peer) {}
  void OnCall(unsigned int, CMarkup&) override {}
  void OnCancelCall(unsigned int) override {}
  void OnRefuse(unsigned int) override {}
  void OnAccept(unsigned int, CMarkup&) override {}
  void OnEstablished(unsigned int) override {}
  void OnReceiverData(unsigned int, char* data, unsigned int len) override {
    volatile char sink = 0;
    for (unsigned int i = 0; i < len; ++i) sink = sink ^ data[i];
  }
  void OnDisconnect(unsigned int) override {}
  void OnStatus(unsigned int, CMarkup&) override {}
  void OnFatalStatus(unsigned int, const char*) override {}
};

class Factory : public CCustomFactory {
 public:
  CChannelCustom* CreateCustom(unsigned int peer) override { return new Endpoint(peer); }
  const char* getFactoryName() override { return "FUZZ"; }
};

struct World {
  IMUdpSocket sink;  // where the relay's datagrams land
  uint16_t sinkPort = 0;
  CUDPChannel* direct = nullptr;
  CUDPChannel* relay = nullptr;
  sockaddr_in peerAddr{};
  sockaddr_in relayAddr{};

  World() {
    sink.Create(0, "127.0.0.1");
    sockaddr_in local{};
    int len = sizeof local;
    plat::net::getsockname(sink.GetSocket(), reinterpret_cast<sockaddr*>(&local), &len);
    sinkPort = ntohs(local.sin_port);
    CUDPChannelManager& m = CUDPChannelManager::getInstance();
    m.SetMyUin(100);
    m.RegisterCustomFactory("FUZZ", new Factory());
    direct = m.creatUDPChannel("FUZZ", 200, 9);
    relay = m.creatUDPChannel("FUZZ", 300, 9);
    UDPChannelTestPeer::Accept(direct);
    UDPChannelTestPeer::Accept(relay);
    relay->ConnectRelayServer(0x7F000001, sinkPort);
    // Everything the channels send lands on the sink.
    peerAddr = plat::net::MakeAddr(htonl(0x7F000001), sinkPort);
    relayAddr = plat::net::MakeAddr(htonl(0x7F000001), sinkPort);
  }
};

World& TheWorld() {
  static World* world = new World();  // lives for the whole run
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 4;
  std::vector<char> datagram(data + 1, data + size);
  if (datagram.size() > CUDPChannel::MAX_DATAGRAM) datagram.resize(CUDPChannel::MAX_DATAGRAM);
  const int len = static_cast<int>(datagram.size());

  PackageHead package;
  package.Read(data, size);
  RelayHead relayHead;
  relayHead.Read(data, size);
  NAT_CMD cmd;
  cmd.Read(data, size);

  switch (mode) {
    case 0:
      UDPChannelTestPeer::Feed(w.direct, datagram.data(), len, w.peerAddr);
      break;
    case 1:
      UDPChannelTestPeer::Feed(w.relay, datagram.data(), len, w.relayAddr);
      break;
    case 2:
      if (size >= 5) {
        // Notices that punch or report, never one that points a relay elsewhere.
        const uint8_t codes[] = {100, 201, 202, 211, 0, 255};
        CUDPChannelManager::getInstance().HandleNATMessage(200, data[3], 0x7F000001, w.sinkPort, codes[data[4] % 6]);
      }
      break;
    default: {
      char payload[CUDPChannel::MAX_DATAGRAM + 8];
      std::memset(payload, 0, sizeof payload);
      w.relay->SendData(payload, static_cast<unsigned int>(size * 7) % sizeof payload);
      w.direct->SendData(payload, static_cast<unsigned int>(size * 7) % sizeof payload);
      break;
    }
  }
  // Whatever reached the sink is read away so it never fills up.
  char drain[2048];
  while (plat::net::WaitReadable(w.sink.GetSocket(), 0) == 1) w.sink.RecvFrom(drain, sizeof drain, nullptr);
  return 0;
}
