#include "plugins/filetransfer/FTPReceiver.h"

#include <algorithm>
#include <iterator>
#include <vector>

FTPReceiver::FTPReceiver(int role, FTPObserver* observer, DWORD resumeOffset, int granularity)
    : m_role(role), m_observer(observer), m_resumeOffset(resumeOffset), m_timer(this, granularity) {}

FTPReceiver::~FTPReceiver() {
  StopTimer();
  std::lock_guard<std::mutex> g(m_lock);
  m_sent.clear();
  m_received.clear();
}

void FTPReceiver::Pass(Receiver* to, const char* data, unsigned length) {
  if (to) to->Receive(data, length);
}

DWORD FTPReceiver::ByteCount() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_byteCount;
}

DWORD FTPReceiver::FileSize() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_fileSize;
}

DWORD FTPReceiver::Outstanding() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_outstanding;
}

// ---- From the engine -----------------------------------------------------------

void FTPReceiver::Receive(const char* data, unsigned length) {
  std::unique_ptr<FTPPacket> packet = FTPPacket::Decode(data, length);
  if (!packet) return;
  if (m_role == ROLE_SENDER) {
    ForwardSenderPacket(*packet, data, length);
    return;
  }
  // The receiving engine's acknowledgements stay here; its first
  // acknowledgement 0 starts the byte count at the offset it resumes from.
  if (packet->Type() != FTPPacket::TYPE_ACK) return;
  std::lock_guard<std::mutex> g(m_lock);
  if (packet->Sequence() == 0) {
    if (!m_offsetCounted) {
      m_offsetCounted = true;
      m_byteCount += packet->ResumeOffset();
    }
    return;
  }
  // A block written: room for the next ones held back.
  m_engineWritten = std::max(m_engineWritten, packet->Sequence());
  DeliverInOrder();
}

void FTPReceiver::ForwardSenderPacket(const FTPPacket& packet, const char* data, unsigned length) {
  switch (packet.Type()) {
    case FTPPacket::TYPE_FILEINFO: {
      {
        std::lock_guard<std::mutex> g(m_lock);
        m_fileSize = packet.FileSize();
      }
      Pass(m_lower, data, length);
      {
        // The engine repeats its file information until acknowledgement 0
        // comes: one timer thread serves them all.
        std::lock_guard<std::mutex> t(m_timerLock);
        if (!m_timerStarted && !m_timerStopped) {
          m_timerStarted = true;
          m_timer.Start();
        }
      }
      m_timer.SetTimer(TIMER_RESEND, RESEND_PERIOD);
      break;
    }
    case FTPPacket::TYPE_DATA: {
      std::lock_guard<std::mutex> g(m_lock);
      const DWORD s = packet.Sequence();
      // The engine repeats its current block until it is acknowledged: a
      // block kept already (or acknowledged by the peer since) is neither
      // sent again nor acknowledged again; counting it twice would finish
      // the transfer early.
      if (s <= m_highestKept || m_sent.count(s) != 0) return;
      m_highestKept = s;
      // A short block is the file's last: until the peer has it, the
      // transfer is not over, even when every byte before it is acknowledged
      // (a file of whole blocks ends with an empty one).
      if (packet.DataLength() < FTPPacket::MAX_DATA) m_lastKept = true;
      m_sent[s] = FTPPacket::Decode(data, length);
      Pass(m_lower, data, length);
      ++m_outstanding;
      if (m_outstanding < WINDOW) {
        auto ack = FTPPacket::Ack(s);
        Pass(m_upper, ack->Bytes(), ack->Length());
      } else {
        // The window is full: the engine waits for this acknowledgement until
        // the peer's acknowledgements make room.
        m_withheld = s;
      }
      break;
    }
    default:
      break;
  }
}

// ---- From the peer ---------------------------------------------------------------

void FTPReceiver::OnPeerData(const char* data, unsigned length) {
  std::unique_ptr<FTPPacket> packet = FTPPacket::Decode(data, length);
  if (!packet) return;
  if (m_role == ROLE_SENDER) {
    if (packet->Type() == FTPPacket::TYPE_ACK) OnSenderAck(*packet, data, length);
  } else {
    AcceptDataPacket(*packet, data, length);
  }
}

void FTPReceiver::OnSenderAck(const FTPPacket& packet, const char* data, unsigned length) {
  const DWORD s = packet.Sequence();
  if (s == 0) {
    {
      std::lock_guard<std::mutex> g(m_lock);
      // Only the first counts: a late copy would set the count back, and an
      // offset beyond the file would show more than all of it.
      if (!m_ack0Counted) {
        m_ack0Counted = true;
        m_byteCount = std::min(packet.ResumeOffset(), m_fileSize);
      }
    }
    Pass(m_upper, data, length);
    return;
  }
  DWORD bytes = 0, size = 0;
  bool finished = false;
  {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_sent.find(s);
    if (it != m_sent.end() && it->second->Sequence() == s) {
      m_byteCount += it->second->DataLength();
      m_sent.erase(it);
      if (m_outstanding > 0) --m_outstanding;
    }
    if (m_withheld != 0 && m_outstanding < WINDOW) {
      auto ack = FTPPacket::Ack(m_withheld);
      m_withheld = 0;
      Pass(m_upper, ack->Bytes(), ack->Length());
    }
    bytes = m_byteCount;
    size = m_fileSize;
    finished = m_lastKept && m_byteCount >= m_fileSize && m_sent.empty();
  }
  ReportProgress(bytes, size);
  if (finished) Finish();
}

void FTPReceiver::AcceptDataPacket(const FTPPacket& packet, const char* data, unsigned length) {
  if (packet.Type() == FTPPacket::TYPE_FILEINFO) {
    {
      std::lock_guard<std::mutex> g(m_lock);
      // Stopped: nothing more is taken, so nothing more is answered.
      if (m_stopped) return;
      // A late copy (a resend that crossed acknowledgement 0, or one held
      // back on the way) would make the engine start the file over after it
      // has written blocks of it.
      if (m_blockDelivered) return;
      m_fileSize = packet.FileSize();
      m_nextExpected = 1;
      m_fileInfoPassed = true;
      Pass(m_upper, data, length);
      // Blocks that came before it can go now.
      DeliverInOrder();
    }
    auto ack0 = FTPPacket::Ack0(m_resumeOffset);
    Pass(m_lower, ack0->Bytes(), ack0->Length());
    return;
  }
  if (packet.Type() != FTPPacket::TYPE_DATA) return;
  const DWORD s = packet.Sequence();
  bool repeat = false;
  DWORD bytes = 0, size = 0;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Stopped: the block is neither taken nor acknowledged; the peer keeps
    // it for a resume.
    if (m_stopped) return;
    repeat = s < m_nextExpected;
    if (!repeat && m_received.count(s) == 0) {
      // Full: not taken and not acknowledged, so the sender keeps it and
      // sends it again. The block the engine waits for is always taken.
      if (s != m_nextExpected && m_received.size() >= HOLD_LIMIT) return;
      m_byteCount += packet.DataLength();
      m_received[s] = FTPPacket::Decode(data, length);
      if (packet.DataLength() < FTPPacket::MAX_DATA) m_lastSequence = s;
    }
    bytes = m_byteCount;
    size = m_fileSize;
  }
  if (!repeat) {
    // Reported before the block goes on: the engine may write the last one
    // and complete on its own thread before this one gets any further.
    ReportProgress(bytes, size);
    std::lock_guard<std::mutex> g(m_lock);
    DeliverInOrder();
  }
  // Every block is acknowledged, repeats and early ones too: the
  // acknowledgement of the first copy may have been lost. It goes once the
  // block is in the engine's hands or kept here, so the sender, done when
  // everything is acknowledged, never leaves a block behind that this side
  // has not taken yet (an end of the channel stops the engine only after
  // what was handed to it).
  auto ack = FTPPacket::Ack(s);
  Pass(m_lower, ack->Bytes(), ack->Length());
}

void FTPReceiver::DeliverInOrder() {
  // The engine drops blocks until it has the file open; once the layer has
  // stopped, it has had every block it will get.
  if (!m_fileInfoPassed || m_stopped) return;
  // Nor more than its backlog ahead of what it has written: a post to a full
  // thread queue is refused, and the block would be gone.
  for (auto it = m_received.find(m_nextExpected);
       it != m_received.end() && m_nextExpected - 1 - std::min(m_engineWritten, m_nextExpected - 1) < ENGINE_BACKLOG;
       it = m_received.find(m_nextExpected)) {
    Pass(m_upper, it->second->Bytes(), it->second->Length());
    m_blockDelivered = true;
    ++m_nextExpected;
    m_received.erase(it);
  }
}

// ---- Timer, ends and reports -------------------------------------------------------

void FTPReceiver::OnTimer(UINT id) {
  if (id != TIMER_RESEND) return;
  std::lock_guard<std::mutex> g(m_lock);
  for (const auto& [s, block] : m_sent) Pass(m_lower, block->Bytes(), block->Length());
}

void FTPReceiver::ReportProgress(DWORD bytes, DWORD size) {
  if (!m_observer) return;
  if (size == 0) {
    m_observer->OnProgress(1, 1);
    return;
  }
  double percent = static_cast<double>(bytes) / size * 100.0;
  // A peer that sends more than it announced must not overflow the figure.
  if (percent > 4294967295.0) percent = 4294967295.0;
  m_observer->OnProgress(bytes, static_cast<unsigned>(percent));
}

void FTPReceiver::Finish() {
  StopTimer();
  if (m_observer) m_observer->OnComplete();
}

void FTPReceiver::StopTimer() {
  std::lock_guard<std::mutex> t(m_timerLock);
  m_timerStopped = true;
  m_timer.Stop();
}

bool FTPReceiver::TimerRunning() {
  std::lock_guard<std::mutex> t(m_timerLock);
  return m_timerStarted && !m_timerStopped;
}

void FTPReceiver::Stop() {
  StopTimer();
  std::lock_guard<std::mutex> g(m_lock);
  if (m_role == ROLE_RECEIVER && !m_stopped && m_fileInfoPassed) {
    // Blocks kept here in order have been acknowledged, and the peer will
    // not send them again: they go to the engine ahead of its stop (which
    // follows them in its queue), so the file holds every byte acknowledged
    // in order and a resume starts right after them. Only the blocks behind
    // a gap are dropped. The engine's queue takes them all: with what it
    // holds already they are at most ENGINE_BACKLOG + HOLD_LIMIT packets.
    for (auto it = m_received.find(m_nextExpected); it != m_received.end(); it = m_received.find(m_nextExpected)) {
      Pass(m_upper, it->second->Bytes(), it->second->Length());
      ++m_nextExpected;
      m_received.erase(it);
    }
  }
  m_stopped = true;
  m_sent.clear();
  m_received.clear();
  m_withheld = 0;
}

bool FTPReceiver::HoldsWholeFile() {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_role != ROLE_RECEIVER || !m_fileInfoPassed || m_lastSequence == 0) return false;
  if (m_lastSequence < m_nextExpected) return true;
  // Every block from the next one the engine is to get to the last is kept.
  const auto end = m_received.upper_bound(m_lastSequence);
  const auto begin = m_received.lower_bound(m_nextExpected);
  return static_cast<DWORD>(std::distance(begin, end)) == m_lastSequence - m_nextExpected + 1;
}

void FTPReceiver::OnProgress(unsigned, unsigned) {}

void FTPReceiver::OnAbort(WORD reason) {
  Stop();
  if (m_observer) m_observer->OnAbort(reason);
}

void FTPReceiver::OnComplete() {
  // The sending engine completes as soon as the layer acknowledges its last
  // block; the peer may not hold it yet.
  if (m_role == ROLE_RECEIVER) Finish();
}
