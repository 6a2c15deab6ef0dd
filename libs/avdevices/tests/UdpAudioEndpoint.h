// A test endpoint that carries its audio to a peer over loopback UDP: each
// frame from the manager goes out as one datagram (the sequence byte, then
// the coded frame), and a receive thread hands every datagram from the peer
// to OnReceiverAudioData. The first datagram received also names the peer
// when none was given. Used by the two-process audio test on both sides.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"

class UdpAudioEndpoint : public IAVIOCustomBase {
 public:
  explicit UdpAudioEndpoint(unsigned int id) : IAVIOCustomBase(id) {
    SetAudioCodec("SPEEXSTEREO", nullptr);
    InitCodec(9);
    m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
    m_receiver = std::thread([this] { Receive(); });
  }
  ~UdpAudioEndpoint() override {
    if (CAVIODevManager* m = GetAVIODevManager()) m->unRegisterAVIOCustom(GetID());
    m_stop = true;
    m_receiver.join();
    ::close(m_socket);
    DestroyCodec();
  }

  unsigned short Port() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
  }
  void SetPeer(unsigned short port) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_peer.sin_family = AF_INET;
    m_peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_peer.sin_port = htons(port);
    m_hasPeer = true;
  }
  int Received() const { return m_received; }

  int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_hasPeer || len == 0) return 0;
    std::vector<char> datagram(len + 1);
    datagram[0] = static_cast<char>(seq);
    std::memcpy(datagram.data() + 1, data, len);
    const ssize_t n = ::sendto(m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&m_peer),
                               sizeof m_peer);
    sent = n > 0 ? static_cast<unsigned int>(n) : 0;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int) override {
    sent = 0;
    return 0;
  }

 private:
  void Receive() {
    std::vector<char> buffer(2048);
    while (!m_stop) {
      pollfd p{m_socket, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const ssize_t n = ::recvfrom(m_socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (n < 2) continue;
      {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_hasPeer) {
          m_peer = from;
          m_hasPeer = true;
        }
      }
      ++m_received;
      OnReceiverAudioData(ntohs(from.sin_port), static_cast<unsigned>(n), static_cast<unsigned char>(buffer[0]),
                          buffer.data() + 1, static_cast<unsigned>(n - 1), 1);
    }
  }

  int m_socket = -1;
  std::thread m_receiver;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_received{0};
  std::mutex m_lock;
  sockaddr_in m_peer{};
  bool m_hasPeer = false;
};
