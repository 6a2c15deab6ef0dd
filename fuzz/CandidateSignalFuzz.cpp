// Candidate signals as a peer's host may hand them over: the reader stays
// within the packet, what it reads survives a write and a second read field
// for field, and a manager with one session takes the bytes as an incoming
// signal (its worker hands what it queues to the session).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "avengine/session/CandidateSignal.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/P2PSignalDispatcher.h"
#include "avengine/session/Packet.h"

namespace {

struct Drop : mevo::P2PSignalDispatcher {
  void SendSignal(uint32_t, const char*, int) override {}
};

struct Rig {
  Rig() {
    manager.networks().SetAdapters({});  // transports made here open no sockets
    manager.SetSignalDispatcher(&drop);
  }
  Drop drop;
  mevo::P2PSessionManager manager{mevo::talk_base::SocketAddress(), mevo::talk_base::SocketAddress()};
};

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const mevo::Candidate& a, const mevo::Candidate& b) {
  return a.protocol() == b.protocol() && a.name() == b.name() && a.username() == b.username() &&
         a.password() == b.password() && a.address() == b.address() && a.preference() == b.preference() &&
         a.generation() == b.generation();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mevo::P2PInPacket packet;
  packet.Assign(data, size);
  mevo::Candidate first;
  const bool read = mevo::ReadCandidateSignal(&packet, &first);
  Check(packet.CursorOffset() <= static_cast<size_t>(packet.Length()));
  if (read) {
    mevo::OutPacket out;
    Check(mevo::WriteCandidateSignal(&out, first));
    mevo::P2PInPacket back;
    back.Assign(out.Data(), out.Length());
    mevo::Candidate second;
    Check(mevo::ReadCandidateSignal(&back, &second));
    Check(back.CursorOffset() == out.Length());
    Check(Same(first, second));
  } else {
    Check(Same(first, mevo::Candidate()));
  }

  static Rig* rig = new Rig();  // one manager for the whole run
  mevo::P2PSessionManager& m = rig->manager;
  if (!m.LookupSession(1)) {
    mevo::P2PSignalMessage seed(1, reinterpret_cast<const char*>(data), static_cast<int>(size));
    mevo::P2PSession* s = m.CreateSession(1, nullptr, &seed);
    Check(s != nullptr);
    s->Start();
  }
  m.PostSignal(new mevo::P2PSignalMessage(1, reinterpret_cast<const char*>(data), static_cast<int>(size)));
  return 0;
}
