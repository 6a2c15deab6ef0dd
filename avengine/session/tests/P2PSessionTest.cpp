// The session's own rules, driven on the test thread: the test plays the
// worker (it drains the session's queue itself) on the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avengine/session/CandidateSignal.h"
#include "avengine/session/Connection.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PDataDispatcher.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/P2PSignalDispatcher.h"
#include "avengine/session/P2PTransport.h"
#include "avengine/session/Packet.h"
#include "avengine/session/RelayPort.h"
#include "avengine/session/tests/P2PPump.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace {

using mevo::Candidate;
using mevo::Connection;
using mevo::P2PSession;
using mevo::RankKey;
using mevo::talk_base::SocketAddress;
using testing_support::WaitFor;

constexpr auto W = Connection::WRITE_WRITABLE;
constexpr auto U = Connection::WRITE_UNRELIABLE;
constexpr auto T = Connection::WRITE_TIMEOUT;

struct Sent {
  uint32_t tick;
  SocketAddress to;
};

// A port with one candidate of a chosen preference that records what its
// connections send instead of sending it.
class FakePort : public mevo::Port, public mevo::PortOwner {
 public:
  FakePort(mevo::Network* network, mevo::P2PMessageQueue* queue, int32_t preference, uint16_t port)
      : Port("local", network, this, queue), m_preference(preference) {
    AddLocalCandidate(SocketAddress(0x7F000002, port), "udp", true);
  }
  void OnCandidateReady(mevo::Port*, Candidate* c) override { c->set_preference(m_preference); }
  P2PSession* Session() override { return nullptr; }
  void OnReceiveUnknownAddress(mevo::Port*, const SocketAddress&, mevo::StunMessage* m, const std::string&) override {
    delete m;
  }
  void PrepareAddress() override {}
  Connection* CreateConnection(const Candidate& remote, int) override {
    auto* c = new mevo::ProxyConnection(queue(), this, 0, remote);
    AddConnection(c);
    return c;
  }
  int SendTo(const void* data, size_t size, const SocketAddress& to, bool payload) override {
    if (payload) {
      media.emplace_back(static_cast<const char*>(data), size);
    } else {
      sent.push_back({GetTickCount(), to});
    }
    return static_cast<int>(size);
  }
  int LastError() override { return 0; }

  std::vector<Sent> sent;
  std::vector<std::string> media;

 private:
  int32_t m_preference;
};

Candidate Remote(uint16_t port, int32_t preference) {
  Candidate c;
  c.set_protocol("udp");
  c.set_address(SocketAddress(0x7F000003, port));
  c.set_preference(preference);
  return c;
}

// A session on its own queue, with no manager: the test thread is its worker.
struct Rig {
  plat::ScopedTestClock clock{1000};
  mevo::P2PMessageQueue queue;
  mevo::Network net1{"n1", 0x7F000002, 0x7F000001};
  mevo::Network net2{"n2", 0x7F000004, 0x7F000001};
  std::vector<std::unique_ptr<FakePort>> ports;
  std::unique_ptr<P2PSession> session =
      std::make_unique<P2PSession>(5, nullptr, 1, false, &queue, nullptr, nullptr);

  ~Rig() { session.reset(); }  // connections before their ports

  FakePort* Port(mevo::Network* n, int32_t preference) {
    ports.push_back(std::make_unique<FakePort>(n, &queue, preference, static_cast<uint16_t>(4000 + ports.size())));
    return ports.back().get();
  }
  Connection* Connect(FakePort* p, uint16_t remotePort, int32_t remotePreference) {
    Connection* c = p->CreateConnection(Remote(remotePort, remotePreference), 1);
    c->set_owner(session.get());
    session->OnConnectionCreated(c);
    return c;
  }
  void Drain() { p2p_test::DrainDue(queue); }
  void Advance(uint32_t ms) {
    plat::TestClock::Advance(ms);
    Drain();
  }
};

// Which remote port each STUN send went to, in order.
std::vector<uint16_t> PingTargets(const std::vector<std::unique_ptr<FakePort>>& ports, uint32_t from) {
  std::vector<Sent> all;
  for (auto& p : ports)
    for (const Sent& s : p->sent)
      if (s.tick >= from) all.push_back(s);
  std::stable_sort(all.begin(), all.end(), [](const Sent& a, const Sent& b) { return a.tick < b.tick; });
  std::vector<uint16_t> out;
  for (const Sent& s : all) out.push_back(s.to.port());
  return out;
}

TEST(P2PSessionRanking, WriteStateThenProductThenRoundTrip) {
  struct Case {
    RankKey a, b;
    bool aFirst;
  } cases[] = {
      {{W, 1, 900}, {U, 121, 1}, true},   // write state first
      {{U, 1, 0}, {T, 121, 0}, true},
      {{W, 110, 50}, {W, 100, 1}, true},  // then the product
      {{W, 0, 0}, {W, 1, 0}, false},      // 65,536 × 65,536 wraps to 0
      {{W, 100, 20}, {W, 100, 30}, true}, // then the round trip
      {{W, 100, 30}, {W, 100, 30}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(P2PSession::RanksBefore(c.a, c.b), c.aFirst) << c.a.product << " " << c.b.product;
  }
}

TEST(P2PSessionRanking, ProductsWrapAsUnsigned32AndEqualKeysKeepTheirOrder) {
  Rig rig;
  mevo::Network net{"n", 0x7F000002, 0x7F000001};
  FakePort* big = rig.Port(&net, 65536);
  FakePort* one = rig.Port(&net, 1);
  Connection* wrapped = rig.Connect(big, 1, 65536);
  Connection* small = rig.Connect(one, 2, 1);
  EXPECT_EQ(P2PSession::KeyOf(wrapped).product, 0u);
  EXPECT_EQ(P2PSession::KeyOf(small).product, 1u);
  EXPECT_TRUE(P2PSession::RanksBefore(P2PSession::KeyOf(small), P2PSession::KeyOf(wrapped)));

  // A stable sort with the ranking keeps equal keys in their order.
  std::vector<std::pair<RankKey, int>> keys = {
      {{U, 5, 1}, 0}, {{W, 5, 1}, 1}, {{U, 5, 1}, 2}, {{W, 5, 1}, 3}, {{U, 5, 1}, 4}};
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return P2PSession::RanksBefore(a.first, b.first); });
  std::vector<int> order;
  for (auto& k : keys) order.push_back(k.second);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2, 4}));
}

TEST(P2PSessionRanking, SwitchRuleAllowsTenMillisecondsOfRoundTrip) {
  struct Case {
    RankKey current, candidate;
    bool switches;
  } cases[] = {
      {{W, 100, 50}, {W, 100, 60}, true},
      {{W, 100, 50}, {W, 100, 61}, false},
      {{W, 100, 50}, {W, 100, 10}, true},
      {{W, 100, 50}, {W, 110, 900}, true},
      {{W, 110, 50}, {W, 100, 1}, false},
      {{U, 121, 1}, {W, 1, 900}, true},
      {{W, 1, 900}, {U, 121, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(P2PSession::ShouldSwitchKeys(c.current, c.candidate), c.switches)
        << c.current.rtt << " -> " << c.candidate.rtt;
  }
  Rig rig;
  Connection* a = rig.Connect(rig.Port(&rig.net1, 10), 1, 10);
  EXPECT_FALSE(rig.session->ShouldSwitch(a, a));
  EXPECT_TRUE(rig.session->ShouldSwitch(nullptr, a));
  EXPECT_TRUE(rig.session->ShouldSwitch(a, nullptr));
}

TEST(P2PSessionRanking, AWritableChosenConnectionDeletesTheNoHigherOnesOfItsNetwork) {
  Rig rig;
  FakePort* p1 = rig.Port(&rig.net1, 10);
  FakePort* p1b = rig.Port(&rig.net1, 10);
  FakePort* p2 = rig.Port(&rig.net2, 10);
  Connection* chosen = rig.Connect(p1, 1, 10);   // 100, writable
  Connection* equal = rig.Connect(p1b, 2, 10);   // 100
  Connection* lower = rig.Connect(p1, 3, 9);     // 90
  Connection* higher = rig.Connect(p1b, 4, 12);  // 120, but not writable
  Connection* other = rig.Connect(p2, 5, 1);     // another network
  rig.Drain();
  chosen->set_write_state(W);
  rig.Drain();

  EXPECT_EQ(rig.session->best(), chosen);
  EXPECT_EQ(rig.session->connections(), (std::vector<Connection*>{chosen, higher, other}));
  (void)equal;
  (void)lower;
}

TEST(P2PSessionPings, OneConnectionPerRoundAndAStaleWritableBestFirst) {
  Rig rig;
  FakePort* p1 = rig.Port(&rig.net1, 10);
  FakePort* p2 = rig.Port(&rig.net2, 10);
  rig.Connect(p1, 1, 10);
  rig.Drain();  // a new connection starts a round at once: 1000
  rig.Advance(480);
  rig.Advance(480);  // 1960
  EXPECT_EQ(PingTargets(rig.ports, 0), (std::vector<uint16_t>{1, 1, 1}));  // alone: every round

  Connection* c2 = rig.Connect(p2, 2, 10);
  rig.Connect(p1, 3, 10);
  rig.Drain();       // one round for both new ones: the never-pinged c2
  rig.Advance(479);  // not yet
  EXPECT_EQ(PingTargets(rig.ports, 0), (std::vector<uint16_t>{1, 1, 1, 2}));
  rig.Advance(1);    // 2440: c3
  rig.Advance(480);  // 2920: the oldest, c1 (1960, listed before c2)
  EXPECT_EQ(PingTargets(rig.ports, 0), (std::vector<uint16_t>{1, 1, 1, 2, 3, 1}));

  c2->set_write_state(W);  // the best now, last pinged 960 ms ago
  rig.Drain();
  ASSERT_EQ(rig.session->best(), c2);
  rig.Advance(480);  // 3400: c2 before c3 (pinged at 2440)
  rig.Advance(480);  // 3880: c2 is 480 ms fresh; the oldest, c3
  rig.Advance(480);  // 4360: c2 again at 960 ms
  EXPECT_EQ(PingTargets(rig.ports, 0), (std::vector<uint16_t>{1, 1, 1, 2, 3, 1, 2, 3, 2}));
}

TEST(P2PSessionPings, WriteTimedOutConnectionsAreSkipped) {
  Rig rig;
  Connection* dead = rig.Connect(rig.Port(&rig.net1, 10), 1, 10);
  Connection* live = rig.Connect(rig.Port(&rig.net1, 10), 2, 10);
  dead->set_write_state(T);
  EXPECT_EQ(rig.session->FindNextPingableConnection(GetTickCount()), live);
  live->set_write_state(T);
  EXPECT_EQ(rig.session->FindNextPingableConnection(GetTickCount()), nullptr);
  rig.Drain();
}

TEST(P2PSession, ADeadConnectionGoesOnceAndTheChannelLosesItsBest) {
  struct Channel : mevo::P2PDataDispatcher {
    void OnData(mevo::P2PInPacket*, uint32_t) override {}
    void SetAudioMode(bool on, uint32_t uin) override {
      modes.push_back(std::to_string(on) + "/" + std::to_string(uin));
    }
    void OnClose(bool keep, uint32_t) override { closes.push_back(keep); }
    std::vector<std::string> modes;
    std::vector<bool> closes;
  } channel;
  Rig rig;
  rig.session = std::make_unique<P2PSession>(8, nullptr, 1, false, &rig.queue, nullptr, &channel);
  EXPECT_EQ(channel.closes, (std::vector<bool>{true}));
  Connection* c = rig.Connect(rig.Port(&rig.net1, 10), 1, 10);
  c->set_write_state(W);
  rig.Drain();
  ASSERT_EQ(rig.session->best(), c);
  c->set_write_state(T);  // not dead yet: read has timed out since the start
  ASSERT_TRUE(c->IsDead());
  rig.session->OnConnectionStateChange(nullptr, c);  // asked twice, deleted once
  rig.Drain();
  EXPECT_TRUE(rig.session->connections().empty());
  EXPECT_EQ(rig.session->best(), nullptr);
  EXPECT_EQ(channel.modes, (std::vector<std::string>{"1/8", "0/8"}));
  rig.session.reset();
  EXPECT_EQ(channel.closes, (std::vector<bool>{true, false}));
}

// Signals a transport makes, as the host would get them.
struct Signals : mevo::P2PSignalDispatcher {
  void SendSignal(uint32_t uin, const char* data, int length) override {
    std::lock_guard<std::mutex> g(lock);
    out.emplace_back(uin, std::string(data, static_cast<size_t>(length)));
  }
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::string>> out;
};

// A session with real ports on 127.0.0.2 (its manager's only adapter) but
// its own queue and socket table, so the test thread is its worker.
struct TransportRig {
  explicit TransportRig(bool offerer) {
    manager.networks().SetAdapters({{"t0", false, "127.0.0.2", "127.0.0.1"}});
    manager.SetSignalDispatcher(&heard);
    session = std::make_unique<P2PSession>(9, &manager, 77, offerer, &queue, &sockets, nullptr);
  }
  ~TransportRig() { session.reset(); }
  Signals heard;
  mevo::P2PSessionManager manager{SocketAddress(), SocketAddress()};
  mevo::P2PMessageQueue queue;
  mevo::P2PSocketTable sockets;
  std::unique_ptr<P2PSession> session;
};

Candidate PeerCandidate(const char* protocol, uint16_t port, int32_t preference, const char* user = "peeruser") {
  Candidate c = Remote(port, preference);
  c.set_protocol(protocol);
  c.set_username(user);
  c.set_generation(77);
  return c;
}

mevo::StunMessage* BindingRequest(const std::string& username) {
  auto* m = new mevo::StunMessage();
  m->SetType(mevo::STUN_BINDING_REQUEST);
  m->SetTransactionID("0123456789ABCDEF");
  mevo::StunByteStringAttribute* u = mevo::StunAttribute::CreateByteString(mevo::STUN_ATTR_USERNAME);
  u->CopyBytes(username);
  m->AddAttribute(u);
  return m;
}

TEST(P2PTransport, ACandidateTwiceOrWithAnotherPreferenceConnectsOnce) {
  TransportRig rig(false);
  const Candidate remote = PeerCandidate("udp", 6000, 11);
  rig.session->ConnectTransport("udp", &remote);
  ASSERT_NE(rig.session->FindTransport("udp"), nullptr);
  EXPECT_EQ(rig.session->connections().size(), 1u);
  rig.session->ConnectTransport("udp", &remote);
  Candidate again = remote;
  again.set_preference(3);
  rig.session->ConnectTransport("udp", &again);
  EXPECT_EQ(rig.session->connections().size(), 1u);
  EXPECT_EQ(rig.session->FindTransport("udp")->remote_candidates().size(), 1u);
  EXPECT_EQ(rig.session->connections()[0]->remote_candidate().preference(), 11);
  rig.session->ConnectTransport("tcp", &remote);  // no such transport
  EXPECT_EQ(rig.session->transports().size(), 1u);
}

TEST(P2PTransport, ARelayCandidateConnectsAddresslessRelayPortsAndMakesTheTransport) {
  TransportRig rig(false);  // an answerer: its relay port never gets an address
  const Candidate remote = PeerCandidate("relayudp", 6001, 9);
  rig.session->ConnectTransport("relayudp", &remote);
  mevo::P2PTransport* relay = rig.session->FindTransport("relayudp");
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(relay->preference(), 8);
  ASSERT_EQ(relay->ports().size(), 1u);
  EXPECT_TRUE(relay->ports()[0]->candidates().empty());
  ASSERT_EQ(rig.session->connections().size(), 1u);
  EXPECT_EQ(rig.session->connections()[0]->port(), relay->ports()[0].get());
}

TEST(P2PTransport, AUdpPortWithoutAnAddressIsConnectedOnceItsCandidateIsReady) {
  TransportRig rig(true);
  mevo::P2PTransport* udp = rig.session->CreateTransport("udp");
  ASSERT_NE(udp, nullptr);
  EXPECT_EQ(udp->preference(), 11);  // an offerer's
  udp->OnRemoteCandidate(PeerCandidate("udp", 6002, 10));
  EXPECT_TRUE(rig.session->connections().empty());
  udp->PrepareAddresses();
  ASSERT_EQ(rig.session->connections().size(), 1u);
  const Candidate& local = udp->ports()[0]->candidates()[0];
  EXPECT_EQ(local.preference(), 11);
  EXPECT_EQ(local.type(), "local");
  EXPECT_EQ(local.name(), "rtp");
  EXPECT_EQ(local.network_name(), "0");
  EXPECT_EQ(local.generation(), 77u);
  EXPECT_EQ(local.address().ip(), 0x7F000002u);
}

TEST(P2PTransport, AnUnknownAddressIsAnsweredOnlyWhereTheBestIsNotPreferred) {
  TransportRig rig(false);
  const Candidate remote = PeerCandidate("udp", 6003, 10);
  rig.session->ConnectTransport("udp", &remote);
  rig.session->ConnectTransport("relayudp", nullptr);
  ASSERT_EQ(rig.session->connections().size(), 1u);
  Connection* best = rig.session->connections()[0];
  best->set_write_state(W);
  rig.session->SortConnections();
  ASSERT_EQ(rig.session->best(), best);

  mevo::P2PTransport* relay = rig.session->FindTransport("relayudp");
  mevo::P2PTransport* udp = rig.session->FindTransport("udp");
  const SocketAddress stranger(0x7F000003, 6100);
  relay->OnReceiveUnknownAddress(relay->ports()[0].get(), stranger, BindingRequest("x"), "peeruser");
  EXPECT_EQ(rig.session->connections().size(), 1u);  // 10 > 8: dropped
  EXPECT_FALSE(relay->Answered(stranger));

  udp->OnReceiveUnknownAddress(udp->ports()[0].get(), stranger, BindingRequest("x"), "peeruser");
  ASSERT_EQ(rig.session->connections().size(), 2u);
  Connection* made = rig.session->connections()[1];
  EXPECT_EQ(made->remote_candidate().address(), stranger);
  EXPECT_EQ(made->remote_candidate().preference(), 10);  // its local one
  EXPECT_EQ(made->remote_candidate().username(), "peeruser");
  EXPECT_EQ(made->read_state(), Connection::READ_READABLE);
  EXPECT_TRUE(udp->Answered(stranger));

  // Answered once, not again while its connection lives ...
  udp->OnReceiveUnknownAddress(udp->ports()[0].get(), stranger, BindingRequest("x"), "peeruser");
  EXPECT_EQ(rig.session->connections().size(), 2u);
  // ... but again once the connection is gone.
  rig.session->DestroyConnection(made);
  EXPECT_FALSE(udp->Answered(stranger));
  udp->OnReceiveUnknownAddress(udp->ports()[0].get(), stranger, BindingRequest("x"), "peeruser");
  EXPECT_EQ(rig.session->connections().size(), 2u);
}

// The peer's ping and the peer's candidate race each other (the candidate
// goes through both hosts, the ping straight over the network). Whichever
// comes first, the connection ends up ranked by the peer's own preference.
TEST(P2PTransport, APingBeforeItsCandidateIsRankedByTheCandidateOnceItComes) {
  TransportRig rig(false);  // an answerer: its UDP preference is 10
  rig.session->ConnectTransport("udp", nullptr);
  mevo::P2PTransport* udp = rig.session->FindTransport("udp");
  ASSERT_NE(udp, nullptr);
  mevo::Port* port = udp->ports()[0].get();
  const Candidate theirs = PeerCandidate("udp", 6200, 11);
  udp->OnReceiveUnknownAddress(port, theirs.address(), BindingRequest("x"), "peeruser");
  ASSERT_EQ(rig.session->connections().size(), 1u);
  Connection* made = rig.session->connections()[0];
  EXPECT_TRUE(made->remote_preference_guessed());
  EXPECT_EQ(P2PSession::KeyOf(made).product, 100u);  // its own 10 for the peer's

  // Another port of the peer's at the same address is not the one that
  // pinged: the guess stays.
  Candidate stranger = PeerCandidate("udp", 6200, 9, "otheruser");
  udp->OnRemoteCandidate(stranger);
  EXPECT_EQ(P2PSession::KeyOf(made).product, 100u);

  udp->OnRemoteCandidate(theirs);
  ASSERT_EQ(rig.session->connections().size(), 1u);
  EXPECT_EQ(rig.session->connections()[0], made);
  EXPECT_FALSE(made->remote_preference_guessed());
  EXPECT_EQ(P2PSession::KeyOf(made).product, 110u);
  // Ranked again with it: the connection is the best once it is writable.
  made->set_write_state(W);
  p2p_test::DrainDue(rig.queue);
  EXPECT_EQ(rig.session->best(), made);

  // A connection made from the candidate in the first place keeps what the
  // candidate said, whatever a later copy of it says.
  Candidate again = theirs;
  again.set_preference(3);
  udp->OnRemoteCandidate(again);
  EXPECT_EQ(P2PSession::KeyOf(made).product, 110u);
}

TEST(P2PTransport, AnOfferersRelayTransportAddsOneToTheRemotePreference) {
  TransportRig rig(true);
  rig.session->ConnectTransport("relayudp", nullptr);
  mevo::P2PTransport* relay = rig.session->FindTransport("relayudp");
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(relay->preference(), 9);
  // The offerer's relay port has its allocation's candidate (stamped 9).
  mevo::Port* port = relay->ports()[0].get();
  auto* rp = static_cast<mevo::RelayPort*>(port);
  rp->AddRelayCandidate(SocketAddress(0x7F000001, 7000));
  rp->SetReady();
  ASSERT_EQ(port->candidates().size(), 1u);
  relay->OnReceiveUnknownAddress(port, SocketAddress(0x7F000001, 7001), BindingRequest("x"), "u");
  ASSERT_EQ(rig.session->connections().size(), 1u);
  EXPECT_EQ(rig.session->connections()[0]->remote_candidate().preference(), 10);
}

// The manager's session operations, on a running worker.
struct ManagerRig {
  ManagerRig() {
    manager.networks().SetAdapters({});  // sessions started here bind nothing
    manager.SetSignalDispatcher(&heard);
  }
  ~ManagerRig() { manager.RemoveAllSessions(); }
  Signals heard;
  mevo::P2PSessionManager manager{SocketAddress(), SocketAddress()};
};

std::string SignalBytes(const Candidate& c) {
  mevo::OutPacket packet;
  EXPECT_TRUE(mevo::WriteCandidateSignal(&packet, c));
  return std::string(reinterpret_cast<const char*>(packet.Data()), packet.Length());
}

mevo::P2PSignalMessage* Message(uint32_t uin, const std::string& bytes) {
  return new mevo::P2PSignalMessage(uin, bytes.data(), static_cast<int>(bytes.size()));
}

TEST(P2PSessionManagerSessions, NothingWithoutASignalDispatcher) {
  mevo::P2PSessionManager manager{SocketAddress(), SocketAddress()};
  EXPECT_EQ(manager.FindSession(1, nullptr, nullptr), nullptr);
  mevo::P2PSignalMessage none(1, nullptr, 0);
  EXPECT_EQ(manager.CreateSession(1, nullptr, &none), nullptr);
  EXPECT_EQ(manager.SessionCount(), 0u);
}

TEST(P2PSessionManagerSessions, GenerationsDecideWhatASignalDoes) {
  ManagerRig rig;
  const Candidate first = PeerCandidate("udp", 6000, 11);  // generation 77
  const std::string bytes = SignalBytes(first);
  mevo::P2PSignalMessage m(5, bytes.data(), static_cast<int>(bytes.size()));
  P2PSession* s = rig.manager.CreateSession(5, nullptr, &m);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->offerer());
  EXPECT_EQ(s->generation(), 77u);

  // A known uin gives its session; the channel offered is not taken.
  struct Channel : mevo::P2PDataDispatcher {
    void OnData(mevo::P2PInPacket*, uint32_t) override {}
    void OnClose(bool, uint32_t) override { ++closes; }
    int closes = 0;
  } unused;
  EXPECT_EQ(rig.manager.CreateSession(5, &unused, &m), s);
  EXPECT_EQ(s->channel(), nullptr);
  EXPECT_EQ(unused.closes, 0);

  // Address 0: accepted, no effect.
  Candidate noAddress = first;
  noAddress.set_address(SocketAddress(0, 6000));
  EXPECT_TRUE(rig.manager.PostSignal(Message(5, SignalBytes(noAddress))));
  Candidate noPort = first;
  noPort.set_address(SocketAddress(0x7F000003, 0));
  EXPECT_TRUE(rig.manager.PostSignal(Message(5, SignalBytes(noPort))));
  EXPECT_EQ(rig.manager.LookupSession(5), s);
  // The right generation is queued for the session.
  EXPECT_TRUE(rig.manager.PostSignal(Message(5, bytes)));
  // An unknown uin: false.
  EXPECT_FALSE(rig.manager.PostSignal(Message(6, bytes)));

  // Another generation: false, and the session is gone ...
  Candidate next = first;
  next.set_generation(78);
  const std::string nextBytes = SignalBytes(next);
  EXPECT_FALSE(rig.manager.PostSignal(Message(5, nextBytes)));
  EXPECT_EQ(rig.manager.LookupSession(5), nullptr);
  // ... and the same bytes make the session of that generation.
  mevo::P2PSignalMessage again(5, nextBytes.data(), static_cast<int>(nextBytes.size()));
  P2PSession* renewed = rig.manager.CreateSession(5, nullptr, &again);
  ASSERT_NE(renewed, nullptr);
  EXPECT_EQ(renewed->generation(), 78u);
  EXPECT_TRUE(rig.manager.PostSignal(Message(5, nextBytes)));

  // A signal that cannot be read makes an answerer of generation 0.
  std::string broken = nextBytes;
  broken[2 + 2 + 3] = 'x';  // "udp" not zero-terminated
  mevo::P2PSignalMessage bad(9, broken.data(), static_cast<int>(broken.size()));
  P2PSession* zero = rig.manager.CreateSession(9, nullptr, &bad);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->generation(), 0u);
  EXPECT_FALSE(zero->offerer());
  EXPECT_TRUE(rig.manager.PostSignal(Message(9, broken)));  // reads as no address
}

TEST(P2PSessionManagerSessions, MediaGoesToOneSessionOrToEveryOneForUinZero) {
  ManagerRig rig;
  mevo::P2PMessageQueue queue;  // the fake ports' own
  mevo::Network net{"n", 0x7F000002, 0x7F000001};
  std::vector<std::unique_ptr<FakePort>> ports;
  std::vector<std::unique_ptr<Connection>> links;
  for (uint32_t uin : {3u, 1u, 2u}) {
    P2PSession* s = rig.manager.FindSession(uin, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->offerer());
    ports.push_back(std::make_unique<FakePort>(&net, &queue, 10, static_cast<uint16_t>(4000 + uin)));
    links.emplace_back(ports.back()->CreateConnection(Remote(static_cast<uint16_t>(uin), 10), 1));
    std::lock_guard<std::mutex> pass(rig.manager.pass_lock());
    s->SwitchBestConnectionTo(links.back().get());
  }
  char buf[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  rig.manager.SendMedia(3, buf, sizeof buf, 0);
  for (auto& p : ports) {
    ASSERT_EQ(p->media.size(), 1u);
    EXPECT_EQ(p->media[0], std::string("\x03\x01\x02\x03\x04\x05\x06\x07", 8));
  }
  rig.manager.SendMedia(2, buf, sizeof buf, 2);
  EXPECT_EQ(ports[2]->media.size(), 2u);
  EXPECT_EQ(ports[2]->media[1][0], 2);
  EXPECT_EQ(ports[0]->media.size(), 1u);
  rig.manager.set_mic_muted(true);
  rig.manager.SendMedia(2, buf, sizeof buf, 0);
  rig.manager.SendMedia(3, buf, sizeof buf, 1);
  EXPECT_EQ(ports[0]->media.size(), 1u);
  EXPECT_EQ(ports[1]->media.size(), 2u);
  EXPECT_EQ(ports[2]->media.size(), 2u);
  rig.manager.RemoveAllSessions();  // drops the best connections first
  links.clear();
}

TEST(P2PSessionManagerSessions, ASessionRemovedWithAStartPendingStartsNothing) {
  plat::ScopedTestClock clock(5000);
  ManagerRig rig;
  rig.manager.networks().SetAdapters({{"t0", false, "127.0.0.2", "127.0.0.1"}});
  const Candidate remote = PeerCandidate("udp", 6000, 11);
  P2PSession* s = rig.manager.FindSession(4, nullptr, &remote);
  ASSERT_NE(s, nullptr);
  s->OnRemoteCandidate(remote);  // due in 10 ms, which the clock does not reach
  EXPECT_EQ(rig.manager.queue().Size(), 1u);
  rig.manager.RemoveSession(4);
  EXPECT_EQ(rig.manager.queue().Size(), 0u);
  plat::TestClock::Advance(50);
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> pass(rig.manager.pass_lock());
    return rig.manager.queue().DelayToNext() != 0;
  }, 5000));
  EXPECT_EQ(rig.manager.sockets().Size(), 0u);
}

}  // namespace
