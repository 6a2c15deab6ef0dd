// Arbitrary datagrams from a peer: to a UDP port holding a connection to
// that peer (with a ping pending), and to a STUN port with a binding request
// pending. The first input byte picks the port and whether the transaction
// id of the pending request is written into the datagram, so that replies
// reach the matching code too. The ports have no sockets: what they answer
// goes nowhere.
#include <cstdint>
#include <cstring>
#include <string>

#include "avengine/session/Connection.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/StunPort.h"
#include "avengine/session/UDPPort.h"

namespace {

using mevo::talk_base::SocketAddress;

const SocketAddress kPeer(0x7F000003, 5000);

struct Owner : mevo::PortOwner, mevo::ConnectionOwner {
  void OnCandidateReady(mevo::Port*, mevo::Candidate*) override {}
  mevo::P2PSession* Session() override { return nullptr; }
  void OnReceiveUnknownAddress(mevo::Port*, const SocketAddress&, mevo::StunMessage* m, const std::string&) override {
    delete m;
  }
  void OnConnectionCreated(mevo::Connection*) override {}
  void DestroyConnection(mevo::Connection*) override {}
  void OnConnectionStateChange(mevo::Port*, mevo::Connection*) override {}
  void OnConnectionData(mevo::Connection*, const char*, size_t) override {}
};

void Drain(mevo::P2PMessageQueue& queue) {
  mevo::Message m;
  while (queue.Get(&m))
    if (m.handler) m.handler->OnMessage(&m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  mevo::P2PMessageQueue queue;
  Owner owner;
  const uint8_t selector = data[0];
  std::string datagram(reinterpret_cast<const char*>(data + 1), size - 1);

  if (selector & 1) {
    mevo::StunPort port(&queue, nullptr, nullptr, &owner, SocketAddress(0x7F000002, 0), kPeer);
    port.set_username_fragment("FUZZFUZZFUZZFUZZ");
    // The request's id sits where a reply carries it.
    struct Catch : mevo::sigslot::has_slots {
      std::string id;
      void On(const void*, unsigned, mevo::StunRequest* r) { id = r->id(); }
    } caught;
    port.requests().SignalSendPacket.connect(&caught, &Catch::On);
    port.PrepareAddress();
    Drain(queue);
    if ((selector & 2) && datagram.size() >= 20 && caught.id.size() == 16) datagram.replace(4, 16, caught.id);
    port.OnPacket(datagram.data(), datagram.size(), kPeer);
    Drain(queue);
  } else {
    mevo::UDPPort port(&queue, nullptr, &owner, SocketAddress(0x7F000002, 0), nullptr);
    port.set_username_fragment("FUZZFUZZFUZZFUZZ");
    mevo::Candidate remote;
    remote.set_address(kPeer);
    remote.set_protocol("udp");
    remote.set_username("PEERPEERPEERPEER");
    mevo::Connection* connection = port.CreateConnection(remote, mevo::kOriginOtherPort);
    connection->set_owner(&owner);
    struct Catch : mevo::sigslot::has_slots {
      std::string id;
      void On(const void*, unsigned, mevo::StunRequest* r) { id = r->id(); }
    } caught;
    connection->requests().SignalSendPacket.connect(&caught, &Catch::On);
    connection->SendPing(0);
    Drain(queue);
    if ((selector & 2) && datagram.size() >= 20 && caught.id.size() == 16) datagram.replace(4, 16, caught.id);
    port.OnPacket(datagram.data(), datagram.size(), kPeer);
    Drain(queue);
    connection->CheckTimeouts(1);
    delete connection;
  }
  return 0;
}
