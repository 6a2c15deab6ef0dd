#include "avengine/session/Connection.h"

#include "avengine/session/Port.h"

namespace mevo {

Connection::Connection(P2PMessageQueue* queue, Port* port, size_t localCandidateIndex, const Candidate& remote)
    : m_queue(queue), m_port(port), m_localIndex(localCandidateIndex), m_remote(remote) {}

Connection::~Connection() {
  if (m_port) m_port->ForgetConnection(this);
}

const Candidate& Connection::LocalCandidate() const {
  static const Candidate kNone;
  if (!m_port || m_localIndex >= m_port->candidates().size()) return kNone;
  return m_port->candidates()[m_localIndex];
}

void Connection::set_read_state(ReadState state) {
  if (state == m_readState) return;
  m_readState = state;
  if (m_owner) m_owner->OnConnectionStateChange(m_port, this);
}

void Connection::set_write_state(WriteState state) {
  if (state == m_writeState) return;
  m_writeState = state;
  if (m_owner) m_owner->OnConnectionStateChange(m_port, this);
}

}  // namespace mevo
