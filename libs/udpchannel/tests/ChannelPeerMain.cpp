// canalyx_e2e_peer: one client of the two-process channel tests. It logs in
// to the IM server double as a real client core does (ChannelHost: a link and
// its UDP session), so its signalling documents travel as type-9 IM messages
// and its NAT notices as the server's 0x0106 packets. It takes a channel of
// the service "E2E" to its peer (calling or answering) and, once the channel
// is established, sends COUNT numbered datagrams and counts those of the
// peer. It reports to the test's control socket and follows its word; it
// ends by itself after a minute and a half.
//
//   canalyx_e2e_peer SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT COUNT
//
// Control frames, each 'K' uin [text]: to the test 'R' (logged in), 'E'
// (established), 'G' (the channel reported its end), 'D' text (the
// datagram result), 'S' text (the end: the
// endpoint's reports in order, then the final count); from the test 'T'
// (send the datagrams: through a relay, what one side sends before the other
// side's relay channel is joined is lost), 'X' (disconnect the channel) and
// 'Q' (end).
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/ChannelDatagram.h"
#include "libs/udpchannel/CustomFactory.h"
#include "platform/xml/Markup.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "testing/imchannelhost/ChannelHost.h"

namespace {

int g_control = -1;
sockaddr_in g_controlAddr{};
uint32_t g_uin = 0;

void Report(char kind, const std::string& text = std::string()) {
  std::string frame(1, kind);
  uint8_t number[4];
  channelwire::PutBE32(number, g_uin);
  frame.append(reinterpret_cast<char*>(number), 4);
  frame += text;
  ::sendto(g_control, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&g_controlAddr),
           sizeof g_controlAddr);
}

// Records the order of its reports (data apart: those are counted).
class Endpoint : public CChannelCustom {
 public:
  Endpoint(unsigned int peer, unsigned int count) : CChannelCustom(peer), seen(count, 0) {}
  ~Endpoint() override { ReleaseChannel(); }
  void OnCall(unsigned int, CMarkup&) override { Note("OnCall", &called); }
  void OnCancelCall(unsigned int) override { Note("OnCancelCall"); }
  void OnRefuse(unsigned int) override { Note("OnRefuse"); }
  void OnAccept(unsigned int, CMarkup&) override { Note("OnAccept"); }
  void OnEstablished(unsigned int) override { Note("OnEstablished", &established); }
  void OnReceiverData(unsigned int, char* data, unsigned int len) override {
    if (len < 4) return;
    const uint32_t n = channelwire::GetBE32(reinterpret_cast<const uint8_t*>(data));
    std::lock_guard<std::mutex> g(lock);
    if (n < seen.size()) {
      if (seen[n]++ == 0) ++distinct;
    } else {
      ++stray;
    }
    ++received;
  }
  void OnDisconnect(unsigned int) override { Note("OnDisconnect", &disconnected); }
  void OnStatus(unsigned int, CMarkup&) override { Note("OnStatus"); }
  void OnFatalStatus(unsigned int, const char* info) override {
    // Progress texts of the data path; only the relay's success matters here.
    if (std::strcmp(info, "连接中转服务器成功") == 0) relayed = true;
  }

  std::string Reports() {
    std::lock_guard<std::mutex> g(lock);
    std::string all;
    for (const std::string& r : reports) all += (all.empty() ? "" : ",") + r;
    return all;
  }

  std::atomic<bool> called{false}, established{false}, relayed{false}, disconnected{false};
  std::mutex lock;
  std::vector<std::string> reports;
  std::vector<int> seen;
  size_t distinct = 0, received = 0, stray = 0;

 private:
  void Note(const char* what, std::atomic<bool>* flag = nullptr) {
    {
      std::lock_guard<std::mutex> g(lock);
      reports.push_back(what);
    }
    if (flag != nullptr) *flag = true;
  }
};

Endpoint* g_endpoint = nullptr;
unsigned int g_count = 0;

class Factory : public CCustomFactory {
 public:
  CChannelCustom* CreateCustom(unsigned int peer) override {
    g_endpoint = new Endpoint(peer, g_count);
    return g_endpoint;
  }
  const char* getFactoryName() override { return "E2E"; }
};

std::string Unsigned(size_t n) { return std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: canalyx_e2e_peer SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT COUNT\n");
    return 2;
  }
  const WORD serverPort = static_cast<WORD>(std::atoi(argv[1]));
  g_uin = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const std::string password = argv[3];
  const uint32_t peer = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  const bool caller = std::strcmp(argv[5], "caller") == 0;
  const uint16_t controlPort = static_cast<uint16_t>(std::atoi(argv[6]));
  g_count = static_cast<unsigned int>(std::atoi(argv[7]));

  g_control = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  g_controlAddr.sin_family = AF_INET;
  g_controlAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  g_controlAddr.sin_port = htons(controlPort);

  // A program folder of its own, so nothing of the client's lands elsewhere.
  char folder[] = "/tmp/canalyx_e2e_XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;

  QCoreApplication app(argc, argv);
  int code = 1;
  {
    ChannelHost host(std::string(folder) + "/", nullptr);
    CUDPChannelManager& manager = CUDPChannelManager::getInstance();
    manager.SetMyUin(g_uin);
    manager.SetInterIP(0x7F000001);  // both clients on this machine
    manager.RegisterCustomFactory("E2E", new Factory());

    bool accepted = false, sent = false, transmit = false, reported = false;
    bool toldEstablished = false, toldGone = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);

    host.LogIn(serverPort, g_uin, password, [&](int result) {
      if (result != 0) {
        std::fprintf(stderr, "canalyx_e2e_peer %u: log-in failed (%d)\n", g_uin, result);
        QCoreApplication::exit(1);
        return;
      }
      Report('R');
      if (!caller) return;
      CUDPChannel* channel = manager.creatUDPChannel("E2E", peer, 9);
      if (channel == nullptr) {
        QCoreApplication::exit(1);
        return;
      }
      CMarkup xml("<CMDID/>");
      unsigned long seq = 0;
      channel->Call(xml, seq);
    });

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      char buffer[256];
      const ssize_t n = ::recv(g_control, buffer, sizeof buffer, 0);
      if ((n >= 1 && buffer[0] == 'Q') || std::chrono::steady_clock::now() > deadline) {
        QCoreApplication::exit(reported || g_count == 0 ? 0 : 1);
        return;
      }
      if (g_endpoint == nullptr) return;
      CUDPChannel* channel = g_endpoint->GetChannel();
      if (n >= 1 && buffer[0] == 'T') transmit = true;
      if (n >= 1 && buffer[0] == 'X' && channel != nullptr) {
        unsigned long seq = 0;
        channel->Disconnect(seq);
      }
      if (!caller && !accepted && g_endpoint->called && channel != nullptr) {
        CMarkup xml("<CMDID/>");
        unsigned long seq = 0;
        channel->Accept(xml, seq);
        accepted = true;
      }
      if (g_endpoint->established && !toldEstablished) {
        Report('E');
        toldEstablished = true;
      }
      if (g_endpoint->disconnected && !toldGone) {
        Report('G');
        toldGone = true;
      }
      if (g_endpoint->established && transmit && !sent && channel != nullptr && g_count > 0) {
        char payload[100];
        std::memset(payload, 'p', sizeof payload);
        for (uint32_t i = 0; i < g_count; ++i) {
          channelwire::PutBE32(reinterpret_cast<uint8_t*>(payload), i);
          channel->SendData(payload, sizeof payload);
          // Paced, so a slow receiver (a loaded or instrumented build) never
          // finds its socket's default buffer full: UDP would drop the rest.
          if (i % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sent = true;
      }
      if (sent && !reported) {
        std::lock_guard<std::mutex> g(g_endpoint->lock);
        if (g_endpoint->distinct == g_count) {
          Report('D', std::string(g_endpoint->relayed ? "relay" : "direct") +
                          " received=" + Unsigned(g_endpoint->received) +
                          " distinct=" + Unsigned(g_endpoint->distinct) + " stray=" + Unsigned(g_endpoint->stray));
          reported = true;
        }
      }
    });
    tick.start(5);
    code = app.exec();
    tick.stop();

    // Late duplicates would show in the count the test reads now.
    if (g_endpoint != nullptr) {
      std::string received;
      {
        std::lock_guard<std::mutex> g(g_endpoint->lock);
        received = Unsigned(g_endpoint->received);
      }
      Report('S', g_endpoint->Reports() + " received=" + received);
    } else {
      Report('S', "no channel");
    }
    delete g_endpoint;  // ends and deletes its channel
    g_endpoint = nullptr;
    CUDPChannelManager::Release();
  }  // the host logs out and withdraws itself
  ::close(g_control);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return code;
}
