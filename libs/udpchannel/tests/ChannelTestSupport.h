// Test doubles for the channel library: a host that queues the IM messages the
// channels send and hands them, on request, to the manager as the other
// client's received messages; a service factory and an endpoint that record
// what the channel reports; and access to the channel's path seams.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/CustomFactory.h"
#include "libs/udpchannel/IMUdpSocket.h"
#include "platform/xml/Markup.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"

// Reaches what only the channel's data path and the manager's lookups use.
struct UDPChannelTestPeer {
  static void Establish(CUDPChannel* channel) { channel->OnPathEstablished(); }
  static sockaddr_in NatHelpAddr(CUDPChannel* channel) { return channel->m_natHelpAddr; }
  static void ConnectToRemote(CUDPChannel* channel) { channel->ConnectToRemote(); }
  static void Timer(CUDPChannel* channel, unsigned int id) { channel->OnTimer(id); }
  // Ends the channel's timer thread and waits for its pass to finish.
  static void StopTimer(CUDPChannel* channel) { channel->m_timer->Stop(); }
  static void SetState(CUDPChannel* channel, int state) { channel->SetState(state); }
  static void SetCaller(CUDPChannel* channel, int caller) { channel->m_caller = caller; }
  static void SetPeer(CUDPChannel* channel, uint32_t address, int port, unsigned char session) {
    channel->m_peerAddress = address;
    channel->m_peerPort = port;
    channel->m_peerSessionId = session;
  }
  static sockaddr_in PeerDataAddr(CUDPChannel* channel) { return channel->PeerDataAddr(); }
  static int RelayMode(CUDPChannel* channel) { return channel->m_relayMode; }
  static int Phase(CUDPChannel* channel) { return channel->m_phase; }
  static bool HasPending(CUDPChannel* channel, uint32_t key) {
    std::lock_guard<std::mutex> g(channel->m_pendingLock);
    for (const auto& c : channel->m_pending)
      if (c.key == key) return true;
    return false;
  }
  static CUDPChannel* Find(const std::string& key) {
    return CUDPChannelManager::getInstance().FindChannel(key);
  }
};

namespace chantest {

struct SentMessage {
  BYTE type = 0;
  DWORD to = 0;
  std::string text;
  WORD seq = 0;
};

// The host of both clients of a test: a message to one of the pair comes from
// the other. Messages wait in a queue until Deliver, as they would on the way
// through the IM server.
class TestHost : public IMBase {
 public:
  TestHost(DWORD a, DWORD b) : m_a(a), m_b(b) { IMBase::SetIMInstance(this); }
  ~TestHost() override { IMBase::SetIMInstance(nullptr); }

  WORD SendTextMessage(BYTE type, DWORD uin, const char* text) override {
    std::lock_guard<std::mutex> g(m_lock);
    SentMessage m{type, uin, text != nullptr ? text : "", ++m_seq};
    sent.push_back(m);
    m_queue.push_back(m);
    return m.seq;
  }
  const char* GetServerAddress() override { return serverAddress.c_str(); }
  WORD GetLoginInfoWord() override { return loginWord; }
  void GetContactInfo(DWORD uin, IMContact* out) override {
    std::lock_guard<std::mutex> g(m_lock);
    if (contactAddress == 0 || out == nullptr) return;
    out->number = uin;
    out->address = contactAddress;
    out->setValid(true);
  }

  // Hands every queued message (and those sent while handling them) to the
  // manager as received by its addressee; the manager's own uin is the
  // addressee's meanwhile, as in that client. Returns how many went.
  int Deliver() {
    int count = 0;
    while (true) {
      SentMessage m;
      {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_queue.empty()) break;
        m = m_queue.front();
        m_queue.pop_front();
      }
      CMarkup xml;
      EXPECT_TRUE(xml.SetDoc(m.text)) << m.text;
      CUDPChannelManager& manager = CUDPChannelManager::getInstance();
      const unsigned int own = manager.GetMyUin();
      manager.SetMyUin(m.to);
      manager.HandleXMLMessage(m.to == m_a ? m_b : m_a, xml);
      manager.SetMyUin(own);
      ++count;
    }
    return count;
  }
  void DropQueued() {
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.clear();
  }
  size_t SentCount() {
    std::lock_guard<std::mutex> g(m_lock);
    return sent.size();
  }
  SentMessage Last() {
    std::lock_guard<std::mutex> g(m_lock);
    return sent.empty() ? SentMessage() : sent.back();
  }

  std::vector<SentMessage> sent;
  std::string serverAddress = "127.0.0.1";
  WORD loginWord = 8000;
  DWORD contactAddress = 0;  // host order; 0: no contact record

 private:
  DWORD m_a, m_b;
  std::mutex m_lock;
  std::deque<SentMessage> m_queue;
  WORD m_seq = 0;
};

// Records each report of its channel as one line, e.g. "OnCall 200".
class RecordingEndpoint : public CChannelCustom {
 public:
  explicit RecordingEndpoint(unsigned int peer) : CChannelCustom(peer) {}
  ~RecordingEndpoint() override { ReleaseChannel(); }

  void OnCall(unsigned int peer, CMarkup& xml) override {
    Add("OnCall", peer, xml.GetDoc());
    if (!m_answerCalls || GetChannel() == nullptr) return;
    // Answered at once, as a service that links up by itself does.
    CMarkup answer("<CMDID/>");
    unsigned long seq = 0;
    GetChannel()->Accept(answer, seq);
  }
  void OnCancelCall(unsigned int peer) override { Add("OnCancelCall", peer); }
  void OnRefuse(unsigned int peer) override { Add("OnRefuse", peer); }
  void OnAccept(unsigned int peer, CMarkup& xml) override { Add("OnAccept", peer, xml.GetDoc()); }
  void OnEstablished(unsigned int peer) override { Add("OnEstablished", peer); }
  void OnReceiverData(unsigned int peer, char* data, unsigned int len) override {
    Add("OnReceiverData", peer, std::string(data, len));
  }
  void OnDisconnect(unsigned int peer) override { Add("OnDisconnect", peer); }
  void OnStatus(unsigned int peer, CMarkup& xml) override { Add("OnStatus", peer, xml.GetDoc()); }
  void OnFatalStatus(unsigned int peer, const char* info) override { Add("OnFatalStatus", peer, info); }

  // Makes the endpoint let go of its channel from inside the report `what`
  // ("OnDisconnect", or "OnFatalStatus <text>" for one text), as a real
  // endpoint does when its call or transfer ends there; "released" is
  // recorded once the channel is let go of. With `busyMs`, the endpoint then
  // goes on with work of its own for that long before the report returns, as
  // a real one tidying up its call does.
  void ReleaseOn(const std::string& what, int busyMs = 0) {
    std::lock_guard<std::mutex> g(m_lock);
    m_releaseOn = what;
    m_busyMs = busyMs;
  }

  // Makes the endpoint answer every call from inside its OnCall report.
  void AnswerCalls() { m_answerCalls = true; }

  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_reports;
  }
  std::string LastDoc() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_lastText;
  }

 private:
  void Add(const char* what, unsigned int peer, const std::string& text = std::string()) {
    bool release = false;
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_reports.push_back(std::string(what) + " " + std::to_string(peer));
      m_lastText = text;
      release = !m_releaseOn.empty() && (m_releaseOn == what || m_releaseOn == std::string(what) + " " + text);
    }
    if (!release) return;
    ReleaseChannel();
    int busyMs = 0;
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_releaseOn.clear();
      m_reports.push_back("released");
      busyMs = m_busyMs;
    }
    if (busyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
  }
  std::mutex m_lock;
  std::string m_releaseOn;
  int m_busyMs = 0;
  std::atomic<bool> m_answerCalls{false};
  std::vector<std::string> m_reports;
  std::string m_lastText;
};

// Makes RecordingEndpoints; the test (the "service") owns them. `alive`
// tells the test when the manager deleted the factory.
class TestFactory : public CCustomFactory {
 public:
  TestFactory(std::string name, std::vector<std::unique_ptr<RecordingEndpoint>>* endpoints,
              std::shared_ptr<bool> alive = nullptr)
      : m_name(std::move(name)), m_endpoints(endpoints), m_alive(std::move(alive)) {
    if (m_alive) *m_alive = true;
  }
  ~TestFactory() override {
    if (m_alive) *m_alive = false;
  }
  CChannelCustom* CreateCustom(unsigned int peer) override {
    ++made;
    if (refuse) return nullptr;
    auto* endpoint = new RecordingEndpoint(peer);
    if (m_endpoints != nullptr) m_endpoints->emplace_back(endpoint);
    return endpoint;
  }
  const char* getFactoryName() override { return m_name.c_str(); }

  int made = 0;
  bool refuse = false;

 private:
  std::string m_name;
  std::vector<std::unique_ptr<RecordingEndpoint>>* m_endpoints;
  std::shared_ptr<bool> m_alive;
};

// A port from which `count` ports up are free at the moment, so the tests of
// one run (and other programs) rarely meet on the fixed fallback ports.
inline unsigned int FreePortRun(unsigned int count) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const plat::net::SOCKET probe = plat::net::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = plat::net::MakeAddr(0, 0);
    int len = sizeof local;
    const bool bound = plat::net::bind(probe, reinterpret_cast<sockaddr*>(&local), len) == 0 &&
                       plat::net::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &len) == 0;
    plat::net::closesocket(probe);
    if (!bound) continue;
    const unsigned int base = ntohs(local.sin_port);
    if (base + count > 65535) continue;
    bool free = true;
    for (unsigned int p = base; p < base + count && free; ++p) {
      IMUdpSocket s;
      free = s.Create(p, nullptr) == 1;
    }
    if (free) return base;
  }
  return 0;
}

// The port a socket bound to port 0 got.
inline uint16_t BoundPort(IMUdpSocket& s) {
  sockaddr_in local{};
  int len = sizeof local;
  plat::net::getsockname(s.GetSocket(), reinterpret_cast<sockaddr*>(&local), &len);
  return ntohs(local.sin_port);
}

// The endpoint of `channel` as the test's recording type.
inline RecordingEndpoint* EndpointOf(CUDPChannel* channel) {
  return static_cast<RecordingEndpoint*>(channel->getChannelCustom());
}

}  // namespace chantest

namespace chantest {

constexpr unsigned int kUinA = 100;  // the caller's client
constexpr unsigned int kUinB = 200;  // the callee's client

// A fresh manager with the service "IPVOICE" registered, a host between the
// clients kUinA and kUinB, and a port range of its own.
class ChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CUDPChannelManager::Release();
    host = std::make_unique<TestHost>(kUinA, kUinB);
    CUDPChannelManager& m = CUDPChannelManager::getInstance();
    m.SetMyUin(kUinA);
    m.SetInterIP(0x7F000001);  // 127.0.0.1: the channels of one test reach each other
    // The NAT commands of the channels land on a socket of the test.
    ASSERT_EQ(natHelp.Create(0, "127.0.0.1"), 1);
    host->loginWord = BoundPort(natHelp);
    const unsigned int base = FreePortRun(16);
    ASSERT_NE(base, 0u);
    m.SetBeginPort(base);
    m.SetEndPort(base + 15);
    factory = new TestFactory("IPVOICE", &endpoints);
    m.RegisterCustomFactory("IPVOICE", factory);
  }
  void TearDown() override {
    endpoints.clear();  // the endpoints delete their channels
    CUDPChannelManager::Release();
    host.reset();
  }

  CUDPChannelManager& Manager() { return CUDPChannelManager::getInstance(); }

  // An outgoing channel of kUinA to kUinB.
  CUDPChannel* MakeCaller() { return Manager().creatUDPChannel("IPVOICE", kUinB, 9); }

  // The callee's channel, made by the manager when a CALL arrived.
  CUDPChannel* Callee() { return UDPChannelTestPeer::Find(CUDPChannelManager::MakeKey("IPVOICE", kUinA)); }

  std::unique_ptr<TestHost> host;
  std::vector<std::unique_ptr<RecordingEndpoint>> endpoints;
  TestFactory* factory = nullptr;
  IMUdpSocket natHelp;
};

}  // namespace chantest
