// canalyx_e2e_peer: one client of the two-process channel test. It runs the
// channel manager with a host whose IM messages and NAT notices travel
// through the test's hub on 127.0.0.1 (the stand-in for the IM session), takes
// a channel of the service "E2E" to its peer (calling or answering), and once
// the channel is established sends COUNT numbered datagrams and counts those
// of the peer. It reports to the hub and ends on the hub's word, or by itself
// after a minute and a half.
//
//   canalyx_e2e_peer UIN PEER caller|callee HUBPORT NATPORT COUNT
//
// Hub frames: 'R' uin (register), 'M' uin text (an IM message: to the uin on
// the way out, from it on the way in), 'N' notice body (a 0x0106 notice), 'D'
// uin text (the result), 'Q' (end).
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/ChannelDatagram.h"
#include "libs/udpchannel/CustomFactory.h"
#include "libs/udpchannel/Markup.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"

namespace {

int g_hub = -1;
sockaddr_in g_hubAddr{};

void SendFrame(char type, uint32_t uin, const std::string& text) {
  std::string frame(1, type);
  uint8_t number[4];
  channelwire::PutBE32(number, uin);
  frame.append(reinterpret_cast<char*>(number), 4);
  frame += text;
  ::sendto(g_hub, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&g_hubAddr), sizeof g_hubAddr);
}

class Host : public IMBase {
 public:
  explicit Host(uint16_t natPort) : m_natPort(natPort) {}
  WORD SendTextMessage(BYTE, DWORD uin, const char* text) override {
    SendFrame('M', uin, text != nullptr ? text : "");
    return ++m_seq;
  }
  const char* GetServerAddress() override { return "127.0.0.1"; }
  WORD GetLoginInfoWord() override { return m_natPort; }
  void GetContactInfo(DWORD, IMContact*) override {}

 private:
  uint16_t m_natPort;
  std::atomic<WORD> m_seq{0};
};

class Endpoint : public CChannelCustom {
 public:
  Endpoint(unsigned int peer, unsigned int count) : CChannelCustom(peer), seen(count, 0) {}
  void OnCall(unsigned int, CMarkup&) override { called = true; }
  void OnCancelCall(unsigned int) override {}
  void OnRefuse(unsigned int) override {}
  void OnAccept(unsigned int, CMarkup&) override {}
  void OnEstablished(unsigned int) override { established = true; }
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
  void OnDisconnect(unsigned int) override {}
  void OnStatus(unsigned int, CMarkup&) override {}
  void OnFatalStatus(unsigned int, const char* info) override {
    if (std::strcmp(info, "连接中转服务器成功") == 0) relayed = true;
  }

  std::atomic<bool> called{false}, established{false}, relayed{false};
  std::mutex lock;
  std::vector<int> seen;
  size_t distinct = 0, received = 0, stray = 0;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: canalyx_e2e_peer UIN PEER caller|callee HUBPORT NATPORT COUNT\n");
    return 2;
  }
  const uint32_t uin = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const uint32_t peer = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const bool caller = std::strcmp(argv[3], "caller") == 0;
  const uint16_t hubPort = static_cast<uint16_t>(std::atoi(argv[4]));
  const uint16_t natPort = static_cast<uint16_t>(std::atoi(argv[5]));
  g_count = static_cast<unsigned int>(std::atoi(argv[6]));

  g_hub = ::socket(AF_INET, SOCK_DGRAM, 0);
  int big = 1 << 20;
  ::setsockopt(g_hub, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  g_hubAddr.sin_family = AF_INET;
  g_hubAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  g_hubAddr.sin_port = htons(hubPort);
  SendFrame('R', uin, "");

  Host host(natPort);
  IMBase::SetIMInstance(&host);
  CUDPChannelManager& manager = CUDPChannelManager::getInstance();
  manager.SetMyUin(uin);
  manager.SetInterIP(0x7F000001);
  manager.RegisterCustomFactory("E2E", new Factory());

  if (caller) {
    CUDPChannel* channel = manager.creatUDPChannel("E2E", peer, 9);
    if (channel == nullptr) return 1;
    CMarkup xml("<CMDID/>");
    unsigned long seq = 0;
    channel->Call(xml, seq);
  }

  bool accepted = false, sent = false, reported = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p = {g_hub, POLLIN, 0};
    if (::poll(&p, 1, 20) == 1) {
      const ssize_t n = ::recv(g_hub, buffer, sizeof buffer, 0);
      if (n >= 1 && buffer[0] == 'Q') break;
      const uint8_t* b = reinterpret_cast<const uint8_t*>(buffer);
      if (n >= 5 && buffer[0] == 'M') {
        CMarkup xml(std::string(buffer + 5, static_cast<size_t>(n) - 5).c_str());
        manager.HandleXMLMessage(channelwire::GetBE32(b + 1), xml);
      } else if (n == 17 && buffer[0] == 'N') {
        manager.HandleNATMessage(channelwire::GetBE32(b + 1), b[15], channelwire::GetBE32(b + 9),
                                 channelwire::GetBE16(b + 13), b[16]);
      }
    }
    if (g_endpoint == nullptr) continue;
    CUDPChannel* channel = g_endpoint->GetChannel();
    if (!caller && !accepted && g_endpoint->called && channel != nullptr) {
      CMarkup xml("<CMDID/>");
      unsigned long seq = 0;
      channel->Accept(xml, seq);
      accepted = true;
    }
    if (g_endpoint->established && !sent && channel != nullptr) {
      char payload[100];
      std::memset(payload, 'p', sizeof payload);
      for (uint32_t i = 0; i < g_count; ++i) {
        channelwire::PutBE32(reinterpret_cast<uint8_t*>(payload), i);
        channel->SendData(payload, sizeof payload);
        // Paced a little, so neither the peer nor the relay overruns its buffer.
        if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      sent = true;
    }
    if (sent && !reported) {
      std::lock_guard<std::mutex> g(g_endpoint->lock);
      if (g_endpoint->distinct == g_count) {
        const std::string result = std::string(g_endpoint->relayed ? "relay" : "direct") +
                                   " received=" + std::to_string(g_endpoint->received) +
                                   " distinct=" + std::to_string(g_endpoint->distinct) +
                                   " stray=" + std::to_string(g_endpoint->stray);
        SendFrame('D', uin, result);
        reported = true;
      }
    }
  }
  // Late duplicates would show in the counts the hub reads now: report again
  // (and, after a failure, say how far it came).
  if (g_endpoint != nullptr) {
    std::lock_guard<std::mutex> g(g_endpoint->lock);
    SendFrame('D', uin, std::string("final received=") + std::to_string(g_endpoint->received) +
                            (reported ? "" : " distinct=" + std::to_string(g_endpoint->distinct) +
                                                 (g_endpoint->established ? " established" : "")));
  }
  delete g_endpoint;  // ends and deletes its channel
  CUDPChannelManager::Release();
  IMBase::SetIMInstance(nullptr);
  ::close(g_hub);
  return reported ? 0 : 1;
}
