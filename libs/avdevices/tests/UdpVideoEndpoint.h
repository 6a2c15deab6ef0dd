// A test endpoint that carries video to a peer over loopback UDP. Each coded
// frame from the manager is cut into datagrams of at most 1,400 bytes: a
// 4-byte head (frame number, key-frame flag, part index, part count) and up
// to 1,396 bytes of the frame. The receive thread joins the parts of one
// frame again and hands the whole frame to OnReceiverVideoData; a frame
// whose parts do not all arrive before the next frame starts is dropped.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"

class UdpVideoEndpoint : public IAVIOCustomBase {
 public:
  static constexpr size_t kDatagram = 1400;
  static constexpr size_t kHead = 4;

  // Frames of size index `size` (the manager's) are decoded.
  explicit UdpVideoEndpoint(unsigned int id, int size = 1) : IAVIOCustomBase(id) {
    m_CodecMgr.SetVideoSize(size);
    InitCodec(9);
    m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
    int bufferBytes = 4 << 20;
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    m_receiver = std::thread([this] { Receive(); });
  }
  ~UdpVideoEndpoint() override {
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
  int FramesSent() const { return m_sent; }
  int FramesJoined() const { return m_joined; }
  size_t LargestDatagram() const { return m_largest; }

  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int) override {
    sent = 0;
    return 0;
  }
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data, unsigned int len) override {
    std::lock_guard<std::mutex> hold(m_lock);
    sent = 0;
    if (!m_hasPeer || len == 0) return 0;
    const size_t room = kDatagram - kHead;
    const size_t parts = (len + room - 1) / room;
    if (parts > 255) return 0;
    std::vector<char> datagram(kDatagram);
    for (size_t i = 0; i < parts; ++i) {
      const size_t from = i * room, n = std::min<size_t>(room, len - from);
      datagram[0] = static_cast<char>(frameNo);
      datagram[1] = static_cast<char>(keyFrame ? 1 : 0);
      datagram[2] = static_cast<char>(i);
      datagram[3] = static_cast<char>(parts);
      std::memcpy(datagram.data() + kHead, data + from, n);
      const ssize_t out = ::sendto(m_socket, datagram.data(), kHead + n, 0, reinterpret_cast<sockaddr*>(&m_peer),
                                   sizeof m_peer);
      if (out > 0) sent += static_cast<unsigned int>(out);
      m_largest = std::max(m_largest.load(), kHead + n);
    }
    ++m_sent;
    return 1;
  }

 private:
  void Receive() {
    std::vector<char> buffer(2048), frame;
    int current = -1;
    size_t expected = 0, next = 0, bytes = 0;
    while (!m_stop) {
      pollfd p{m_socket, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const ssize_t n = ::recvfrom(m_socket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (n <= static_cast<ssize_t>(kHead)) continue;
      const int no = static_cast<unsigned char>(buffer[0]);
      const size_t part = static_cast<unsigned char>(buffer[2]), parts = static_cast<unsigned char>(buffer[3]);
      if (part == 0) {
        current = no;
        expected = parts;
        next = 0;
        bytes = 0;
        frame.clear();
      }
      // Chunks arrive in order on loopback; any gap drops the frame.
      if (no != current || part != next || parts != expected) {
        current = -1;
        continue;
      }
      frame.insert(frame.end(), buffer.data() + kHead, buffer.data() + n);
      bytes += static_cast<size_t>(n);
      if (++next < expected) continue;
      ++m_joined;
      OnReceiverVideoData(ntohs(from.sin_port), static_cast<unsigned>(bytes), static_cast<unsigned char>(no),
                          frame.data(), static_cast<unsigned>(frame.size()));
      current = -1;
    }
  }

  int m_socket = -1;
  std::thread m_receiver;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_sent{0};
  std::atomic<int> m_joined{0};
  std::atomic<size_t> m_largest{0};
  std::mutex m_lock;
  sockaddr_in m_peer{};
  bool m_hasPeer = false;
};
