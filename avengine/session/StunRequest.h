// STUN transactions: every request the engine sends (connectivity checks,
// binding requests to the STUN server, allocate requests to the relay) is a
// StunRequest held by its owner's StunRequestManager. A request builds its
// message once, retransmits it on its own schedule through timer messages
// (id 1) on the P2P worker's queue, and learns of the matching success or
// error response, or of its time-out, through its virtual operations; it is
// destroyed right after that. The manager keeps the pending requests by
// transaction id, matches replies to them and hands every outgoing packet,
// synchronously, to its owner through SignalSendPacket.
//
// Everything runs on the P2P worker, except that a manager (and with it its
// pending requests) is destroyed with its owner on the thread that destroys
// the session. The queue's own lock is the only lock involved.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "avengine/session/MessageHandler.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/Sigslot.h"
#include "avengine/session/StunMessage.h"

namespace mevo {

class StunRequestManager;

// The id of a request's retransmission timer message.
constexpr uint32_t kStunRequestTimerId = 1;
// Transmissions before the base schedule gives up.
constexpr uint32_t kStunMaxSends = 9;

class StunRequest : public talk_base::MessageHandler {
 public:
  // A fresh random transaction id; the message is built on first sending.
  StunRequest();
  // Takes a prepared message and uses its transaction id.
  explicit StunRequest(StunMessage* request);
  // Leaves its manager's table and clears its timers.
  ~StunRequest() override;
  StunRequest(const StunRequest&) = delete;
  StunRequest& operator=(const StunRequest&) = delete;

  // The retransmission timer.
  void OnMessage(Message* message) override;
  std::string Name() override { return "StunRequest"; }

  virtual void BuildRequest(StunMessage*) {}
  virtual void OnSuccessResponse(StunMessage*) {}
  virtual void OnErrorResponse(StunMessage*) {}
  virtual void OnTimedOut() {}
  // 100, 200, 400, 800, then 1,600 ms; the ninth call marks the time-out.
  virtual int NextRetransmitDelay();

  const std::string& id() const { return m_id; }
  // The type of its message; 0 before the message exists.
  int type() const { return m_msg ? m_msg->type() : 0; }
  uint32_t MillisecondsSinceSend() const;
  StunRequestManager* manager() const { return m_manager; }
  uint32_t send_count() const { return m_count; }
  bool timed_out() const { return m_timeout; }

 protected:
  uint32_t m_count = 0;
  bool m_timeout = false;

 private:
  friend class StunRequestManager;

  StunRequestManager* m_manager = nullptr;
  std::string m_id;
  std::unique_ptr<StunMessage> m_msg;
  uint32_t m_tstamp = 0;
};

class StunRequestManager {
 public:
  explicit StunRequestManager(P2PMessageQueue* queue) : m_queue(queue) {}
  // Destroys the requests still pending.
  ~StunRequestManager();
  StunRequestManager(const StunRequestManager&) = delete;
  StunRequestManager& operator=(const StunRequestManager&) = delete;

  // Takes the request; its first transmission is when the worker next
  // drains the queue (after `delayMs`).
  void Send(StunRequest* request) { SendAfter(request, 0); }
  void SendAfter(StunRequest* request, int delayMs);

  bool HasTransaction(const std::string& id) const { return m_requests.count(id) != 0; }
  // Takes the request out of the table and clears its timers, when it is
  // the one entered under its id.
  void Remove(StunRequest* request);
  // Lets go of every pending request without destroying it: none of them
  // transmits or is matched any more.
  void ForgetAll();

  // Hands a reply to its pending request, which is then destroyed. False
  // when no request has its id, or the type answers neither its success nor
  // its error (the request goes on).
  bool HandleReply(StunMessage* message);
  // The same for a raw datagram: false below 20 bytes, for an unknown id
  // (the table is asked before anything is parsed) or when it does not parse.
  bool HandleReply(const char* data, size_t size);

  P2PMessageQueue* queue() const { return m_queue; }

  // Every transmission of every request: (bytes, count, request).
  sigslot::signal3<const void*, unsigned, StunRequest*> SignalSendPacket;

 private:
  P2PMessageQueue* m_queue;
  std::map<std::string, StunRequest*> m_requests;
};

}  // namespace mevo
