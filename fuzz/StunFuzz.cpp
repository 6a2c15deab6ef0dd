// Arbitrary bytes as STUN: the message reader (and a message that read must
// write back to bytes that read and write the same again), a port's
// datagram parsing and unknown-address handling with a recording owner, and
// a request manager's reply matching with pending requests whose ids the
// input can hit.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "avengine/session/ByteBuffer.h"
#include "avengine/session/Connection.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/Port.h"
#include "avengine/session/StunMessage.h"
#include "avengine/session/StunRequest.h"

namespace {

using mevo::talk_base::SocketAddress;

struct Owner : mevo::PortOwner {
  size_t heard = 0;
  void OnCandidateReady(mevo::Port*, mevo::Candidate*) override { ++heard; }
  mevo::P2PSession* Session() override { return nullptr; }
  void OnReceiveUnknownAddress(mevo::Port*, const SocketAddress&, mevo::StunMessage* m, const std::string&) override {
    ++heard;
    delete m;
  }
};

class FuzzPort : public mevo::Port {
 public:
  FuzzPort(Owner* owner, mevo::P2PMessageQueue* queue) : Port(mevo::LOCAL_PORT_TYPE, nullptr, owner, queue) {
    // A fixed fragment, so that inputs can address the port.
    set_username_fragment("FUZZFUZZFUZZFUZZ");
  }
  void PrepareAddress() override {}
  mevo::Connection* CreateConnection(const mevo::Candidate&, int) override { return nullptr; }
  int SendTo(const void*, size_t size, const SocketAddress&, bool) override { return static_cast<int>(size); }
  int LastError() override { return 0; }
};

struct Request : mevo::StunRequest {
  Request(const std::string& id, uint16_t type) : StunRequest(Make(id, type)) {}
  static mevo::StunMessage* Make(const std::string& id, uint16_t type) {
    auto* m = new mevo::StunMessage();
    m->SetTransactionID(id);
    m->SetType(type);
    return m;
  }
};

std::string Written(const mevo::StunMessage& m) {
  mevo::ByteBuffer buf;
  m.Write(&buf);
  return std::string(buf.Data(), buf.Length());
}

void ReadWriteRead(const char* data, size_t size) {
  mevo::ByteBuffer buf(data, static_cast<uint32_t>(size));
  mevo::StunMessage m;
  if (!m.Read(&buf)) return;
  const std::string once = Written(m);
  mevo::ByteBuffer again(once.data(), static_cast<uint32_t>(once.size()));
  mevo::StunMessage m2;
  if (!m2.Read(&again) || again.Length() != 0) std::abort();
  if (Written(m2) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 4096) return 0;
  const char* data = reinterpret_cast<const char*>(bytes);
  ReadWriteRead(data, size);

  static mevo::P2PMessageQueue queue;
  Owner owner;
  {
    FuzzPort port(&owner, &queue);
    const SocketAddress from(0x7F000001, 5000);
    mevo::StunMessage* out = nullptr;
    std::string remote;
    if (port.ParseStunPacket(data, size, from, &out, &remote)) delete out;
    port.OnPacket(data, size, from);
  }

  mevo::StunRequestManager manager(&queue);
  manager.Send(new Request("ABCDEFGHIJKLMNOP", mevo::STUN_BINDING_REQUEST));
  manager.Send(new Request("0000000000000000", mevo::STUN_ALLOCATE_REQUEST));
  if (size >= 20) {
    const std::string id(data + 4, 16);
    if (!manager.HasTransaction(id)) manager.Send(new Request(id, static_cast<uint16_t>(bytes[0] & 0x03)));
  }
  manager.HandleReply(data, size);
  return 0;
}
