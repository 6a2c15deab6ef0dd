// A port whose candidate is the public address of its socket as the STUN
// server sees it, learnt with binding requests that go on until one is
// answered (never refreshed). The STUN transport makes one per adapter.
// Lives on the P2P worker; owned by its transport, destroyed with it.
#pragma once

#include <cstdint>

#include "avengine/session/StunRequest.h"
#include "avengine/session/UDPPort.h"

namespace mevo {

// Delays before asking the server again (ms), and how long one request may
// take before it gives up asking.
constexpr int kStunRetryAfterErrorMs = 10000;
constexpr int kStunRetryAfterTimeoutMs = 50;
constexpr uint32_t kStunRetryLimitMs = 50000;

class StunPort : public UDPPort {
 public:
  StunPort(P2PMessageQueue* queue, P2PSocketTable* sockets, Network* network, PortOwner* transport,
           const talk_base::SocketAddress& local, const talk_base::SocketAddress& server);
  // Closes its socket, then destroys the pending requests.
  ~StunPort() override;

  // Asks the server at once.
  void PrepareAddress() override;
  int SendTo(const void* data, size_t size, const talk_base::SocketAddress& address, bool payload) override;
  int LastError() override { return m_error; }
  // A reply to one of its requests, else a peer's datagram.
  void OnPacket(const char* data, size_t size, const talk_base::SocketAddress& address) override;

  const talk_base::SocketAddress& server() const { return m_server; }
  StunRequestManager& requests() { return m_requests; }
  int socket() const { return m_socket; }

 private:
  void OnSendRequest(const void* data, unsigned size, StunRequest* request);

  P2PSocketTable* m_sockets;
  int m_socket = -1;
  talk_base::SocketAddress m_server;
  StunRequestManager m_requests;
  int m_error = 0;
};

class StunPortBindingRequest : public StunRequest {
 public:
  StunPortBindingRequest(StunPort* port, bool retry, const talk_base::SocketAddress& server);
  void BuildRequest(StunMessage* message) override;
  void OnSuccessResponse(StunMessage* message) override;
  void OnErrorResponse(StunMessage* message) override;
  void OnTimedOut() override;

  const talk_base::SocketAddress& server() const { return m_server; }

 private:
  void Retry(int delayMs);

  StunPort* m_port;
  bool m_retry;
  talk_base::SocketAddress m_server;
  uint32_t m_start;
};

}  // namespace mevo
