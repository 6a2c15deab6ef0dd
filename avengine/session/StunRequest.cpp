/*
 * Runs each STUN transaction on a timer message: SendAfter enters the request and posts the timer,
 * and each firing transmits and posts the next. A transaction ends in HandleReply on a matching
 * reply or in OnMessage after the time-out; both call the virtual handler first and then delete
 * the request, whose destructor takes it out of the table. Requests must therefore be heap
 * objects, and the queue must outlive them.
 */
#include "avengine/session/StunRequest.h"

#include <algorithm>

#include "avengine/session/Random.h"
#include "platform/core/Tick.h"

namespace mevo {

namespace {

constexpr int kRetransmitBaseMs = 100;
constexpr int kRetransmitMaxFactor = 16;

}  // namespace

StunRequest::StunRequest() : m_id(CreateRandomString(kStunTransactionIdLength)) {}

StunRequest::StunRequest(StunMessage* request) : m_id(request->transaction_id()), m_msg(request) {}

StunRequest::~StunRequest() {
  if (m_manager) {
    m_manager->Remove(this);
    // Also when another request took its place in the table.
    m_manager->queue()->Clear(this);
  }
}

uint32_t StunRequest::MillisecondsSinceSend() const { return GetTickCount() - m_tstamp; }

// The waits add up to 1,500 + 5 × 1,600 = 9,500 ms. The ninth call still returns 1,600, so the
// last transmission gets its full wait before OnMessage acts on m_timeout.
int StunRequest::NextRetransmitDelay() {
  const int factor = m_count < 4 ? 1 << m_count : kRetransmitMaxFactor;
  ++m_count;
  if (m_count >= kStunMaxSends) m_timeout = true;
  return std::min(factor, kRetransmitMaxFactor) * kRetransmitBaseMs;
}

void StunRequest::OnMessage(Message*) {
  if (!m_manager) return;  // only a manager's requests have timers
  if (!m_msg) {
    m_msg = std::make_unique<StunMessage>();
    m_msg->SetTransactionID(m_id);
    BuildRequest(m_msg.get());
  }
  if (m_timeout) {
    OnTimedOut();
    delete this;
    return;
  }
  m_tstamp = GetTickCount();
  ByteBuffer buf;
  m_msg->Write(&buf);
  // The slot runs inside this call: buf lives only until OnMessage returns, and the slot must not
  // destroy the request, which is used again below.
  m_manager->SignalSendPacket(buf.Data(), buf.Length(), this);
  m_manager->queue()->PostDelayed(static_cast<uint32_t>(NextRetransmitDelay()), this, kStunRequestTimerId);
}

// Each delete erases its own entry through Remove, which is why the loop starts again from begin()
// and comes to an end.
StunRequestManager::~StunRequestManager() {
  while (!m_requests.empty()) delete m_requests.begin()->second;
}

void StunRequestManager::SendAfter(StunRequest* request, int delayMs) {
  request->m_manager = this;
  // Not operator[]: see P2PSocketTable::Open.
  auto [it, fresh] = m_requests.insert({request->id(), request});
  // With a repeated id the newer request takes the entry, and replies no longer reach the older
  // one.
  if (!fresh) it->second = request;
  m_queue->PostDelayed(static_cast<uint32_t>(std::max(delayMs, 0)), request, kStunRequestTimerId);
}

void StunRequestManager::Remove(StunRequest* request) {
  auto it = m_requests.find(request->id());
  if (it == m_requests.end() || it->second != request) return;
  m_requests.erase(it);
  m_queue->Clear(request);
}

// Clearing the queue is what stops the retransmissions; emptying the table alone would leave the
// timers running.
void StunRequestManager::ForgetAll() {
  for (auto& [id, request] : m_requests) m_queue->Clear(request);
  m_requests.clear();
}

bool StunRequestManager::HandleReply(StunMessage* message) {
  auto it = m_requests.find(message->transaction_id());
  if (it == m_requests.end()) return false;
  StunRequest* request = it->second;
  if (message->type() == GetStunResponseType(request->type())) {
    request->OnSuccessResponse(message);
  } else if (message->type() == GetStunErrorResponseType(request->type())) {
    request->OnErrorResponse(message);
  } else {
    return false;
  }
  delete request;
  return true;
}

bool StunRequestManager::HandleReply(const char* data, size_t size) {
  if (size < kStunHeaderSize) return false;
  // The id starts at byte 4, behind the 16-bit type and the 16-bit length.
  if (!HasTransaction(std::string(data + 4, kStunTransactionIdLength))) return false;
  ByteBuffer buf(data, static_cast<uint32_t>(std::min<size_t>(size, 0xFFFFFFFFu)));
  StunMessage message;
  if (!message.Read(&buf)) return false;
  return HandleReply(&message);
}

}  // namespace mevo
