// The pairing of one local port with one remote candidate of the peer, and
// its read and write states. A connection is created by its port's
// CreateConnection, entered in the port's table, and owned by its session
// (through ConnectionOwner), which hears every change of state; its
// destructor takes it out of its port's table. Used on the P2P worker; a
// connection is destroyed there or with its session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "avengine/session/Candidate.h"
#include "avengine/session/MessageHandler.h"
#include "avengine/session/Sigslot.h"
#include "avengine/session/StunRequest.h"

namespace mevo {

class Connection;
class P2PMessageQueue;
class Port;

// Implemented by the session that owns the connections.
class ConnectionOwner {
 public:
  virtual void OnConnectionCreated(Connection* connection) = 0;
  // Removes the connection from the owner's lists and destroys it.
  virtual void DestroyConnection(Connection* connection) = 0;
  virtual void OnConnectionStateChange(Port* port, Connection* connection) = 0;
  // A datagram that is not STUN arrived on the connection.
  virtual void OnConnectionData(Connection* connection, const char* data, size_t size) = 0;

 protected:
  ~ConnectionOwner() = default;
};

// Time constants of the connectivity checks (ms).
constexpr uint32_t kReadTimeoutMs = 30000;
constexpr int kPingLifetimeMs = 5000;
constexpr size_t kPingsBeforeUnreliable = 5;
constexpr uint32_t kRttEstimateNoSampleMs = 3000;
constexpr uint32_t kRttEstimateMinMs = 100;
constexpr uint32_t kRttEstimateMaxMs = 3000;
constexpr uint32_t kUnreliableAfterMs = 5000;
constexpr uint32_t kWriteTimeoutAfterMs = 15000;

class Connection : public talk_base::MessageHandler, public sigslot::has_slots {
 public:
  enum ReadState { READ_READABLE = 0, READ_TIMEOUT = 1 };
  enum WriteState { WRITE_WRITABLE = 0, WRITE_UNRELIABLE = 1, WRITE_TIMEOUT = 2 };

  // Starts read-timed-out and write-unreliable.
  Connection(P2PMessageQueue* queue, Port* port, size_t localCandidateIndex, const Candidate& remote);
  // Leaves its port's table (and the queue).
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void OnMessage(Message*) override {}
  std::string Name() override { return "connection " + m_remote.address().ToString(); }
  // The port's candidate at the local index, or an empty one when the
  // index is outside the port's list.
  virtual const Candidate& LocalCandidate() const;
  virtual int Send(const void* data, size_t size) = 0;
  virtual int LastError() = 0;

  Port* port() const { return m_port; }
  P2PMessageQueue* queue() const { return m_queue; }
  const Candidate& remote_candidate() const { return m_remote; }
  // A connection made for an address that pinged before its candidate came
  // has no preference from the peer: the transport guesses one.
  void GuessRemotePreference(int32_t preference) {
    m_remote.set_preference(preference);
    m_preferenceGuessed = true;
  }
  bool remote_preference_guessed() const { return m_preferenceGuessed; }
  // The peer's own candidate for the address came after all: its preference
  // replaces the guess.
  void TakeRemotePreference(int32_t preference) {
    m_remote.set_preference(preference);
    m_preferenceGuessed = false;
  }
  ConnectionOwner* owner() const { return m_owner; }
  void set_owner(ConnectionOwner* owner) { m_owner = owner; }

  ReadState read_state() const { return m_readState; }
  WriteState write_state() const { return m_writeState; }
  // A change (only a change) is told to the owner.
  void set_read_state(ReadState state);
  void set_write_state(WriteState state);
  bool IsDead() const { return m_readState == READ_TIMEOUT && m_writeState == WRITE_TIMEOUT; }

  uint32_t last_ping_received() const { return m_lastPingReceived; }
  void set_last_ping_received(uint32_t tick) { m_lastPingReceived = tick; }
  uint32_t last_ping_sent() const { return m_lastPingSent; }
  uint32_t rtt() const { return m_rtt; }
  uint32_t rtt_samples() const { return m_rttSamples; }
  size_t pings_unanswered() const { return m_pingsSinceLastResponse.size(); }
  uint32_t bytes_received() const { return m_bytesReceived; }
  uint32_t bytes_sent() const { return m_bytesSent; }
  StunRequestManager& requests() { return m_requests; }

  // A connectivity check: one binding request to the remote candidate, sent
  // when the worker next drains its queue.
  void SendPing(uint32_t now);
  // Demotes the read and write states whose evidence has grown too old.
  void CheckTimeouts(uint32_t now);
  // A datagram from the remote candidate's address.
  void OnPacket(const char* data, size_t size);
  void OnPingResponse(StunMessage* message, uint32_t sample);
  void OnPingErrorResponse(StunMessage* message);

 protected:
  void AddBytesSent(uint32_t count) { m_bytesSent += count; }

 private:
  void OnSendStunPacket(const void* data, unsigned size, StunRequest* request);

  P2PMessageQueue* m_queue;
  Port* m_port;
  size_t m_localIndex;
  Candidate m_remote;
  bool m_preferenceGuessed = false;
  ReadState m_readState = READ_TIMEOUT;
  WriteState m_writeState = WRITE_UNRELIABLE;
  ConnectionOwner* m_owner = nullptr;
  uint32_t m_lastPingReceived = 0;
  uint32_t m_lastPingSent = 0;
  uint32_t m_rtt = 0;
  uint32_t m_rttSamples = 0;
  // Send ticks of the pings not yet answered, oldest first.
  std::list<uint32_t> m_pingsSinceLastResponse;
  uint32_t m_bytesReceived = 0;
  uint32_t m_bytesSent = 0;
  StunRequestManager m_requests;
};

// Sends through its port; the only kind of connection.
class ProxyConnection : public Connection {
 public:
  ProxyConnection(P2PMessageQueue* queue, Port* port, size_t localCandidateIndex, const Candidate& remote)
      : Connection(queue, port, localCandidateIndex, remote) {}
  // Payload to the remote candidate's address; on failure the port's error
  // is kept.
  int Send(const void* data, size_t size) override;
  int LastError() override { return m_error; }

 private:
  int m_error = 0;
};

// The STUN transaction of one ping: transmitted once, ended silently after
// its lifetime when unanswered.
class ConnectionRequest : public StunRequest {
 public:
  explicit ConnectionRequest(Connection* connection) : m_connection(connection) {}
  void BuildRequest(StunMessage* message) override;
  void OnSuccessResponse(StunMessage* message) override;
  void OnErrorResponse(StunMessage* message) override;
  void OnTimedOut() override {}
  int NextRetransmitDelay() override;

 private:
  Connection* m_connection;
};

}  // namespace mevo
