// Arbitrary datagrams to a relay port of an offerer whose first entry has an
// Allocate pending, and which holds a connection to the sender. Selector bits
// of the first input byte write the relay cookie at offset 24 (so the
// datagram is taken for the server's) and the pending Allocate's transaction
// id (so it reaches the request's handlers). The port has no sockets: what
// it sends goes nowhere.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "avengine/session/Connection.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/RelayPort.h"

namespace {

using mevo::talk_base::SocketAddress;

const SocketAddress kPeer(0x7F000003, 5000);

struct Owner : mevo::PortOwner, mevo::ConnectionOwner {
  mevo::P2PSession session{7, nullptr, 1, true, nullptr, nullptr, nullptr};
  void OnCandidateReady(mevo::Port*, mevo::Candidate*) override {}
  mevo::P2PSession* Session() override { return &session; }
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

  mevo::RelayPort port(&queue, nullptr, nullptr, &owner, SocketAddress(0x7F000002, 0), "FUZZFUZZFUZZFUZZ",
                       "PASSPASSPASSPASS", "");
  port.AddServerAddress(SocketAddress(0x7F000001, 3478), mevo::kRelayProtoUdp);
  struct Catch : mevo::sigslot::has_slots {
    std::string id;
    void On(const void*, unsigned, mevo::StunRequest* r) { id = r->id(); }
  } caught;
  port.entries()[0]->requests().SignalSendPacket.connect(&caught, &Catch::On);
  port.PrepareAddress();
  Drain(queue);
  mevo::Candidate remote;
  remote.set_address(kPeer);
  remote.set_protocol("relayudp");
  remote.set_username("PEERPEERPEERPEER");
  std::unique_ptr<mevo::Connection> connection(port.CreateConnection(remote, mevo::kOriginOtherPort));
  connection->set_owner(&owner);

  if ((selector & 1) && datagram.size() >= 28) datagram.replace(24, 4, port.magic_cookie());
  if ((selector & 2) && datagram.size() >= 20 && caught.id.size() == 16) datagram.replace(4, 16, caught.id);
  port.OnPacket(datagram.data(), datagram.size(), kPeer);
  Drain(queue);
  connection.reset();
  return 0;
}
