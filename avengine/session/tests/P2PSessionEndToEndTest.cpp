// Two engines in one process, each with its own session manager and worker:
// A sees only 127.0.0.2, B only 127.0.0.3. The test thread is both hosts: it
// carries the candidate signals between them the way hosts do, and makes
// every session call. The STUN and relay doubles run on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avengine/session/CandidateSignal.h"
#include "avengine/session/Connection.h"
#include "avengine/session/P2PDataDispatcher.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/P2PSignalDispatcher.h"
#include "avengine/session/Packet.h"
#include "avengine/session/Port.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"
#include "testing/stunrelay/RelayServerDouble.h"
#include "testing/stunrelay/StunServerDouble.h"

namespace {

using mevo::Candidate;
using mevo::Connection;
using mevo::P2PSession;
using mevo::P2PSessionManager;
using mevo::talk_base::SocketAddress;
using testing_support::WaitFor;

constexpr uint32_t kUinA = 100;
constexpr uint32_t kUinB = 200;

struct Channel : mevo::P2PDataDispatcher {
  void OnData(mevo::P2PInPacket* packet, uint32_t uin) override {
    std::lock_guard<std::mutex> g(lock);
    media.emplace_back(uin, std::string(packet->Data(), static_cast<size_t>(packet->Length())));
  }
  void SetAudioMode(bool on, uint32_t) override {
    std::lock_guard<std::mutex> g(lock);
    modes.push_back(on);
  }
  void OnClose(bool keep, uint32_t) override {
    std::lock_guard<std::mutex> g(lock);
    closes.push_back(keep);
  }
  std::vector<std::pair<uint32_t, std::string>> Media() {
    std::lock_guard<std::mutex> g(lock);
    return media;
  }
  std::vector<bool> Modes() {
    std::lock_guard<std::mutex> g(lock);
    return modes;
  }
  size_t CountKind(char kind) {
    size_t n = 0;
    for (auto& m : Media()) n += !m.second.empty() && m.second[0] == kind;
    return n;
  }
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::string>> media;
  std::vector<bool> modes;
  std::vector<bool> closes;
};

// The host side of one engine: what its engine wants sent, queued until the
// test thread carries it.
struct Host : mevo::P2PSignalDispatcher {
  void SendSignal(uint32_t uin, const char* data, int length) override {
    std::lock_guard<std::mutex> g(lock);
    pending.emplace_back(uin, std::string(data, static_cast<size_t>(length)));
  }
  std::vector<std::pair<uint32_t, std::string>> Take() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::pair<uint32_t, std::string>> out;
    out.swap(pending);
    return out;
  }
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::string>> pending;
};

struct Engine {
  Engine(uint32_t uin, const char* ip, const SocketAddress& stun, const SocketAddress& relay) : self(uin) {
    manager.networks().SetAdapters({{"eth0", false, ip, "127.0.0.1"}});
    manager.SetStunServer(stun);
    manager.SetRelayServer(relay);
    manager.SetSignalDispatcher(&host);
  }
  ~Engine() { manager.RemoveAllSessions(); }

  // What the engine's API does with a packet from `sender`.
  bool OnIncomingSignal(uint32_t sender, const std::string& bytes) {
    if (!manager.LookupSession(sender)) return false;
    return manager.PostSignal(new mevo::P2PSignalMessage(sender, bytes.data(), static_cast<int>(bytes.size())));
  }
  bool CreateChannel(uint32_t peer, const std::string* bytes) {
    mevo::P2PSignalMessage message(peer, bytes ? bytes->data() : nullptr,
                                   bytes ? static_cast<int>(bytes->size()) : 0);
    P2PSession* session = manager.CreateSession(peer, &channel, &message);
    if (!session) return false;
    session->Start();
    if (bytes && !bytes->empty()) OnIncomingSignal(peer, *bytes);
    return true;
  }
  // The best connection of the session with `peer`, read with the worker
  // held off: {writable, local protocol or port type, product}.
  struct Best {
    bool writable = false;
    std::string portType;
    std::string localProtocol;
    uint32_t product = 0;
  };
  Best BestWith(uint32_t peer) {
    std::lock_guard<std::mutex> pass(manager.pass_lock());
    Best out;
    P2PSession* s = manager.LookupSession(peer);
    Connection* c = s ? s->best() : nullptr;
    if (!c) return out;
    out.writable = c->write_state() == Connection::WRITE_WRITABLE;
    out.portType = c->port()->type();
    out.localProtocol = c->LocalCandidate().protocol();
    out.product = P2PSession::KeyOf(c).product;
    return out;
  }
  // The product of the session's UDP connection with `peer` whose remote
  // preference is still a guess (made by a ping that came before the peer's
  // candidate); 0 when there is none.
  uint32_t GuessedUdpProduct(uint32_t peer) {
    std::lock_guard<std::mutex> pass(manager.pass_lock());
    P2PSession* s = manager.LookupSession(peer);
    if (!s) return 0;
    for (Connection* c : s->connections())
      if (c->port()->type() == "local" && c->remote_preference_guessed()) return P2PSession::KeyOf(c).product;
    return 0;
  }
  // No message due and none being handled.
  bool Idle() {
    std::lock_guard<std::mutex> pass(manager.pass_lock());
    return manager.queue().DelayToNext() != 0;
  }

  uint32_t self;
  Host host;
  Channel channel;
  P2PSessionManager manager{SocketAddress(), SocketAddress()};
};

// Carries the packets each host has, as the hosts would, and notes every
// candidate by sender. `drop` names protocols the hosts lose.
struct Carrier {
  Engine& a;
  Engine& b;
  std::vector<std::string> drop;
  std::map<uint32_t, std::map<std::string, int32_t>> preferences;  // sender → protocol → preference
  std::map<uint32_t, int> carried;

  void Once() {
    Carry(a, b);
    Carry(b, a);
  }
  void Carry(Engine& from, Engine& to) {
    for (auto& [uin, bytes] : from.host.Take()) {
      EXPECT_EQ(uin, to.self);
      mevo::P2PInPacket packet;
      packet.Assign(bytes.data(), bytes.size());
      Candidate c;
      ASSERT_TRUE(mevo::ReadCandidateSignal(&packet, &c));
      preferences[from.self][c.protocol()] = c.preference();
      if (std::find(drop.begin(), drop.end(), c.protocol()) != drop.end()) continue;
      ++carried[from.self];
      if (!to.OnIncomingSignal(from.self, bytes)) to.CreateChannel(from.self, &bytes);
    }
  }
  bool SettleUntil(const std::function<bool()>& done, int timeoutMs) {
    return WaitFor(
        [&] {
          Once();
          return done();
        },
        timeoutMs);
  }
};

struct Doubles {
  Doubles() {
    EXPECT_TRUE(stun.Start("127.0.0.1"));
    EXPECT_TRUE(relay.Start("127.0.0.1"));
  }
  SocketAddress Stun() const { return SocketAddress(0x7F000001, stun.Port()); }
  SocketAddress Relay() const { return SocketAddress(0x7F000001, relay.Port()); }
  stunrelay::StunServerDouble stun;
  stunrelay::RelayServerDouble relay;
};

std::string MediaBytes(char fill, size_t n) {
  std::string s(n, fill);
  for (size_t i = 1; i < n; ++i) s[i] = static_cast<char>(fill + i);
  return s;
}

// Sends one packet of `kind` and gives back what the sender's buffer holds
// afterwards (the kind written into byte 0).
std::string Send(Engine& e, int kind, char fill, uint32_t uin = 0) {
  std::string buf = MediaBytes(fill, 200);
  e.manager.SendMedia(kind, buf.data(), static_cast<int>(buf.size()), uin);
  return buf;
}

bool Has(Channel& ch, uint32_t uin, const std::string& bytes) {
  for (auto& m : ch.Media())
    if (m.first == uin && m.second == bytes) return true;
  return false;
}

TEST(P2PSessionEndToEnd, OfferAndAnswerSettleOnUdpAndCarryMediaThenTheDeadPathGoes) {
  Doubles doubles;
  Engine a(kUinA, "127.0.0.2", doubles.Stun(), doubles.Relay());
  Engine b(kUinB, "127.0.0.3", doubles.Stun(), doubles.Relay());
  Carrier carrier{a, b, {}, {}, {}};

  ASSERT_TRUE(a.CreateChannel(kUinB, nullptr));  // A offers
  // The answer crosses the offer: B has A's candidates and pings A before
  // A's host has carried B's candidates to it. The connection that B's ping
  // makes at A can only guess B's preference: A's own, 11 × 11.
  ASSERT_TRUE(WaitFor([&] {
    carrier.Carry(a, b);
    return a.GuessedUdpProduct(kUinB) != 0;
  }));
  EXPECT_EQ(a.GuessedUdpProduct(kUinB), 121u);
  ASSERT_TRUE(carrier.SettleUntil(
      [&] {
        const auto ab = a.BestWith(kUinB), ba = b.BestWith(kUinA);
        return ab.writable && ab.localProtocol == "udp" && ba.writable && ba.localProtocol == "udp" &&
               carrier.preferences[kUinA].count("relayudp") && carrier.preferences[kUinB].size() == 2 &&
               ab.product == 110u;
      },
      10000))
      << a.BestWith(kUinB).product;

  // Both sides rank the direct path by both sides' preferences, 11 × 10,
  // whichever came first at A, B's ping or B's candidate.
  EXPECT_EQ(b.BestWith(kUinA).product, 110u);
  EXPECT_EQ(a.BestWith(kUinB).product, 110u);
  EXPECT_EQ(a.GuessedUdpProduct(kUinB), 0u);
  EXPECT_EQ(carrier.preferences[kUinA],
            (std::map<std::string, int32_t>{{"udp", 11}, {"stunudp", 10}, {"relayudp", 9}}));
  EXPECT_EQ(carrier.preferences[kUinB], (std::map<std::string, int32_t>{{"udp", 10}, {"stunudp", 9}}));
  ASSERT_TRUE(WaitFor([&] { return !a.channel.Modes().empty() && !b.channel.Modes().empty(); }, 5000));
  EXPECT_TRUE(a.channel.Modes().front());
  EXPECT_TRUE(b.channel.Modes().front());

  // Media both ways, byte-exact, with the sender's uin.
  const std::string audioAB = Send(a, 2, 'a');
  const std::string videoAB = Send(a, 3, 'v', kUinB);
  const std::string audioBA = Send(b, 2, 'b');
  const std::string videoBA = Send(b, 3, 'w');
  EXPECT_EQ(audioAB[0], 2);
  EXPECT_EQ(videoAB[0], 3);
  EXPECT_TRUE(WaitFor([&] { return Has(b.channel, kUinA, audioAB) && Has(b.channel, kUinA, videoAB); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return Has(a.channel, kUinB, audioBA) && Has(a.channel, kUinB, videoBA); }, 5000));

  // A muted microphone sends no audio; video still goes, and behind it no
  // audio arrived.
  a.manager.set_mic_muted(true);
  const size_t audioBefore = b.channel.CountKind(2);
  Send(a, 2, 'm');
  const std::string afterMute = Send(a, 3, 'n');
  EXPECT_TRUE(WaitFor([&] { return Has(b.channel, kUinA, afterMute); }, 5000));
  EXPECT_EQ(b.channel.CountKind(2), audioBefore);
  // A session that does not exist gets nothing, and nothing else does.
  const size_t videoBefore = b.channel.CountKind(3);
  Send(a, 3, 'z', 999);
  a.manager.set_mic_muted(false);

  // B closes. On the test clock, A's pings go unanswered: unreliable, then
  // write-timed-out, and deleted once its read state has timed out too,
  // 30 s after B's last ping.
  plat::TestClock::Install(plat::TickCount());
  const uint32_t closed = GetTickCount();
  b.manager.RemoveSession(kUinA);
  EXPECT_EQ(b.channel.closes.back(), false);
  bool sawTimeout = false;
  uint32_t lostAt = 0;
  for (int step = 0; step < 500 && lostAt == 0; ++step) {
    plat::TestClock::Advance(100);
    ASSERT_TRUE(WaitFor([&] { return a.Idle(); }, 5000));
    {
      std::lock_guard<std::mutex> pass(a.manager.pass_lock());
      P2PSession* s = a.manager.LookupSession(kUinB);
      ASSERT_NE(s, nullptr);  // the session stays until A's host closes it
      if (Connection* c = s->best(); c && c->write_state() == Connection::WRITE_TIMEOUT) sawTimeout = true;
      if (!s->best()) lostAt = GetTickCount();
    }
  }
  plat::TestClock::Uninstall();
  ASSERT_NE(lostAt, 0u);
  EXPECT_TRUE(sawTimeout);
  // B pinged A's best at least every 960 ms until it closed.
  EXPECT_GE(lostAt - closed, 30000u - 1000u);
  EXPECT_LE(lostAt - closed, 30000u + 600u);
  EXPECT_FALSE(a.channel.Modes().back());
  EXPECT_EQ(b.channel.CountKind(3), videoBefore);
}

TEST(P2PSessionEndToEnd, WithoutDirectCandidatesTheySettleThroughTheRelay) {
  Doubles doubles;
  Engine a(kUinA, "127.0.0.2", doubles.Stun(), doubles.Relay());
  Engine b(kUinB, "127.0.0.3", doubles.Stun(), doubles.Relay());
  Carrier carrier{a, b, {"udp", "stunudp"}, {}, {}};

  ASSERT_TRUE(a.CreateChannel(kUinB, nullptr));
  ASSERT_TRUE(carrier.SettleUntil(
      [&] {
        const auto ab = a.BestWith(kUinB), ba = b.BestWith(kUinA);
        return ab.writable && ab.portType == "relay" && ba.writable && ba.portType == "relay";
      },
      10000));
  EXPECT_EQ(carrier.carried[kUinB], 0);  // B has nothing but direct candidates

  auto relayedMedia = [&] {
    size_t n = 0;
    for (const auto& r : doubles.relay.Records()) n += r.media;
    return n;
  };
  const size_t before = relayedMedia();
  const std::string ab = Send(a, 3, 'r');
  const std::string ba = Send(b, 2, 's');
  EXPECT_TRUE(WaitFor([&] { return Has(b.channel, kUinA, ab) && Has(a.channel, kUinB, ba); }, 5000));
  EXPECT_EQ(relayedMedia(), before + 2);
}

TEST(P2PSessionEndToEnd, CreateMediaSignalsAndRemoveRoundsPassCleanly) {
  Doubles doubles;
  Engine a(kUinA, "127.0.0.2", doubles.Stun(), doubles.Relay());
  Engine b(kUinB, "127.0.0.3", doubles.Stun(), doubles.Relay());
  Carrier carrier{a, b, {}, {}, {}};
  std::atomic<bool> stop{false};
  auto media = [&](Engine& e, int kind) {
    while (!stop) {
      std::string buf = MediaBytes('q', 300);
      e.manager.SendMedia(kind, buf.data(), static_cast<int>(buf.size()), 0);
      std::this_thread::yield();
    }
  };
  std::thread ta(media, std::ref(a), 2), tb(media, std::ref(b), 3);
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(a.CreateChannel(kUinB, nullptr));
    if (round % 20 == 0) {
      // Now and then until media flows, so removal meets sends in progress.
      EXPECT_TRUE(carrier.SettleUntil([&] { return a.BestWith(kUinB).writable && b.BestWith(kUinA).writable; },
                                      20000))
          << round;
    } else {
      carrier.SettleUntil([&] { return b.manager.LookupSession(kUinA) != nullptr && carrier.carried[kUinB] > 0; },
                          50);
    }
    a.manager.RemoveSession(kUinB);
    b.manager.RemoveSession(kUinA);
    // What the old sessions still signal would replace the next ones.
    WaitFor([&] { return a.Idle() && b.Idle(); }, 5000);
    a.host.Take();
    b.host.Take();
    carrier.carried.clear();
  }
  stop = true;
  ta.join();
  tb.join();
  EXPECT_EQ(a.manager.SessionCount(), 0u);
  EXPECT_EQ(b.manager.SessionCount(), 0u);
}

}  // namespace
