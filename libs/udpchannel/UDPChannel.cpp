// The channel object, its signalling operations and the handling of the
// peer's signalling documents.
#include "libs/udpchannel/UDPChannel.h"

#include "include/hostadd/IMBase.h"
#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/IMUdpSocket.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "platform/net/Net.h"

namespace sx = ChannelSignalXml;

namespace {

// Holds the channel lock for a scope.
class ChannelLock {
 public:
  explicit ChannelLock(plat::TimedMutex& lock) : m_lock(lock) { m_lock.Lock(INFINITE); }
  ~ChannelLock() { m_lock.Unlock(); }
  ChannelLock(const ChannelLock&) = delete;
  ChannelLock& operator=(const ChannelLock&) = delete;

 private:
  plat::TimedMutex& m_lock;
};

}  // namespace

CUDPChannel::CUDPChannel(CUDPChannelManager* manager, const char* service, int port,
                         IMUdpSocket* socket, CChannelCustom* custom, unsigned int peerUin,
                         unsigned char sessionId, unsigned char msgType)
    : m_manager(manager),
      m_port(port),
      m_socket(socket),
      m_custom(custom),
      m_destUin(peerUin),
      m_myUin(manager != nullptr ? manager->GetMyUin() : 0),
      m_service(service != nullptr ? service : ""),
      m_sessionId(sessionId),
      m_msgType(msgType),
      m_timer(new GenTimer(this, TIMER_GRANULARITY)) {
  m_keepAliveHead.kind = PackageHead::KIND_KEEPALIVE;
  m_keepAliveHead.sender = m_myUin;
  m_keepAliveHead.receiver = m_destUin;
  m_dataHead = m_keepAliveHead;
  m_dataHead.kind = PackageHead::KIND_DATA;
  // The IM server takes the NAT commands on its own address, at the port the
  // login reply named. The reply's field is decoded big-endian already, so it
  // is the port number as it stands.
  if (IMBase* host = IMBase::GetIMInstance()) {
    const char* server = host->GetServerAddress();
    const WORD natPort = host->GetLoginInfoWord();
    m_natHelpAddr = plat::net::MakeAddr(static_cast<uint32_t>(IMUdpSocket::Name2Inet(server)), natPort);
  }
}

CUDPChannel::~CUDPChannel() {
  // A thread handing over a document or notice may still be inside the
  // channel after the report in which its endpoint let go of it: nothing here
  // is taken away before that pass has ended.
  {
    std::unique_lock<std::mutex> lock(m_reportLock);
    m_reportDone.wait(lock, [this] { return m_passes == 0; });
  }
  Destroy();
  m_timer->Stop();
  delete m_timer;
  delete m_socket;
  // A channel let go of from inside a signalling report is deleted on
  // another thread while that report is still returning through the channel.
  std::unique_lock<std::mutex> lock(m_reportLock);
  m_reportDone.wait(lock, [this] { return m_reporting == 0; });
}

int CUDPChannel::Start() {
  m_timer->Start();
  return m_recvThread.Start([this] { SocketReceiveEntry(); }) ? 1 : 0;
}

void CUDPChannel::Destroy() {
  KillTimer(TIMER_KEEPALIVE);
  KillTimer(TIMER_LINKTIMEOUT);
  m_socket->Destroy();
  // On the receive thread itself (the relay's failure) there is nothing to
  // wait for: the loop ends when this call returns.
  if (m_recvThread.Id() != 0 && m_recvThread.Id() == plat::GetCurrentThreadId()) return;
  // Closing the socket wakes the receive at once. The thread is never ended
  // by force (it may be inside the endpoint), so the wait has no limit.
  std::lock_guard<std::mutex> guard(m_destroyLock);
  m_recvThread.Join(INFINITE);
}

const CUDPChannel*& CUDPChannel::ReportingThread() {
  thread_local const CUDPChannel* reporting = nullptr;
  return reporting;
}

bool CUDPChannel::ReportingHere() const { return ReportingThread() == this; }

CUDPChannel::Pass::Pass(CUDPChannel* channel) : m_channel(channel) {
  std::lock_guard<std::mutex> g(m_channel->m_reportLock);
  ++m_channel->m_passes;
}

CUDPChannel::Pass::~Pass() {
  // The last touch of the channel: once the count is down and the lock
  // released, a waiting destructor may free it.
  std::lock_guard<std::mutex> g(m_channel->m_reportLock);
  --m_channel->m_passes;
  m_channel->m_reportDone.notify_all();
}

bool CUDPChannel::EndConnected() {
  ChannelLock lock(m_lock);
  if (m_state != STATE_CONNECTED) return false;
  m_state = STATE_ENDED;
  return true;
}

bool CUDPChannel::OnOwnThread() const {
  const DWORD self = plat::GetCurrentThreadId();
  return self == m_recvThread.Id() || self == m_timer->ThreadId();
}

void CUDPChannel::DetachEndpoint() {
  std::unique_lock<std::mutex> lock(m_reportLock);
  m_custom = nullptr;
  // The endpoint lets go from inside a report on this thread: that one stays
  // under way until this returns. Any other must have returned.
  m_reportDone.wait(lock, [this] { return m_reporting <= 1; });
}

void CUDPChannel::ResetForCall() {
  ChannelLock lock(m_lock);
  m_crossed = m_state == STATE_CALLING;
  m_state = STATE_IDLE;
}

int CUDPChannel::Lock(unsigned long ms) { return m_lock.Lock(static_cast<DWORD>(ms)) ? 1 : 0; }

int CUDPChannel::Unlock(unsigned long) { return m_lock.Unlock() ? 1 : 0; }

void CUDPChannel::SetTimer(unsigned int id, unsigned int ms) { m_timer->SetTimer(id, ms); }

void CUDPChannel::KillTimer(unsigned int id) { m_timer->KillTimer(id); }

std::string CUDPChannel::AnnouncedAddress() const {
  if (m_manager == nullptr) return "0.0.0.0";
  const std::string mapped = m_manager->GetMapIP();
  if (mapped.size() >= 8) return mapped;
  in_addr inter{};
  inter.s_addr = htonl(static_cast<uint32_t>(m_manager->GetInterIP()));
  return plat::net::inet_ntoa(inter);
}

sx::Fields CUDPChannel::OwnFields(const char* type) const {
  sx::Fields fields;
  fields.service = m_service.c_str();
  fields.type = type;
  fields.port = m_port;
  fields.session = m_sessionId;
  return fields;
}

void CUDPChannel::SendSignal(const std::string& text, unsigned long& seq) {
  IMBase* host = IMBase::GetIMInstance();
  seq = host != nullptr ? host->SendTextMessage(m_msgType, m_destUin, text.c_str()) : 0;
}

// ---- signalling operations of the endpoint ----

void CUDPChannel::Call(CMarkup& xml, unsigned long& seq) {
  ChannelLock lock(m_lock);
  if (m_state != STATE_IDLE) return;
  m_caller = 1;
  const std::string ip = AnnouncedAddress();
  sx::Fields fields = OwnFields(sx::kCall);
  fields.ip = ip.c_str();
  sx::AppendChannelPart(xml, fields);
  SendSignal(xml.GetDoc(), seq);
  m_state = STATE_CALLING;
}

void CUDPChannel::Accept(CMarkup& xml, unsigned long& seq) {
  ChannelLock lock(m_lock);
  if (m_state != STATE_CALLED) return;
  const std::string ip = AnnouncedAddress();
  sx::Fields fields = OwnFields(sx::kAccept);
  fields.ip = ip.c_str();
  sx::AppendChannelPart(xml, fields);
  SendSignal(xml.GetDoc(), seq);
  m_state = STATE_ACCEPTED;
}

void CUDPChannel::Status(CMarkup& xml, unsigned long& seq) {
  ChannelLock lock(m_lock);
  sx::AppendChannelPart(xml, OwnFields(sx::kStatus));
  SendSignal(xml.GetDoc(), seq);
}

void CUDPChannel::FatalStatus(const char* info, unsigned long& seq) {
  ChannelLock lock(m_lock);
  sx::Fields fields = OwnFields(sx::kFatalStatus);
  fields.info = info != nullptr ? info : "";
  SendSignal(sx::BuildOwnDocument(fields), seq);
}

void CUDPChannel::CancelCall(unsigned long& seq) {
  {
    ChannelLock lock(m_lock);
    if (m_state != STATE_CALLING) return;
    SendSignal(sx::BuildOwnDocument(OwnFields(sx::kCancelCall)), seq);
    m_state = STATE_ENDED;
  }
  Destroy();
}

void CUDPChannel::Refuse(unsigned long& seq) {
  {
    ChannelLock lock(m_lock);
    if (m_state != STATE_CALLED) return;
    SendSignal(sx::BuildOwnDocument(OwnFields(sx::kRefuse)), seq);
    m_state = STATE_ENDED;
  }
  Destroy();
}

void CUDPChannel::Disconnect(unsigned long& seq) {
  if (m_state != STATE_CONNECTED) return;
  KillTimer(TIMER_KEEPALIVE);
  KillTimer(TIMER_LINKTIMEOUT);
  {
    ChannelLock lock(m_lock);
    if (m_state != STATE_CONNECTED) return;
    if (m_relayMode) SendRelayDestroyCmd();
    m_state = STATE_DISCONNECTING;
    SendSignal(sx::BuildOwnDocument(OwnFields(sx::kDisconnect)), seq);
  }
  Destroy();
}

// ---- the peer's documents ----

void CUDPChannel::HandleXMLMessage(unsigned int peerUin, CMarkup& xml) {
  // Only the peer may end, redirect or accept this channel.
  if (peerUin != m_destUin) return;
  Pass pass(this);
  std::string type;
  if (!sx::FindType(xml, type)) return;

  if (type == sx::kCall) {
    OnCall(xml);
  } else if (type == sx::kCancelCall) {
    OnCancelCall();
  } else if (type == sx::kAccept) {
    OnAccept(xml);
  } else if (type == sx::kRefuse) {
    OnRefuse();
  } else if (type == "DISCONNECT") {
    OnDisconnect();
  } else if (type == sx::kStatus) {
    OnStatus(xml);
  } else if (type == sx::kFatalStatus) {
    xml.ResetChildPos();
    OnFatalStatus(xml.FindChildElem(sx::kInfo) ? xml.GetChildData() : std::string());
  } else if (type == sx::kConnect) {
    ConnectToRemote();
  }
}

void CUDPChannel::OnCall(CMarkup& xml) {
  int port = m_peerPort;
  uint32_t address = m_peerAddress;
  unsigned char session = m_peerSessionId;
  sx::ReadPeerFields(xml, port, address, session);
  m_peerPort = port;
  m_peerAddress = address;
  m_peerSessionId = session;
  {
    ChannelLock lock(m_lock);
    if (m_state != STATE_IDLE) return;
    m_caller = 0;
    m_state = STATE_CALLED;
  }
  Tell([&](CChannelCustom* endpoint) { endpoint->OnCall(m_destUin, xml); });
}

// The endpoint's report comes last in each of the endings below: it may
// delete the endpoint, and with it this channel.

void CUDPChannel::OnCancelCall() {
  {
    ChannelLock lock(m_lock);
    if (m_state != STATE_CALLED) return;
    m_state = STATE_ENDED;
  }
  Destroy();
  Tell([&](CChannelCustom* endpoint) { endpoint->OnCancelCall(m_destUin); });
}

void CUDPChannel::OnAccept(CMarkup& xml) {
  int port = m_peerPort;
  uint32_t address = m_peerAddress;
  unsigned char session = m_peerSessionId;
  sx::ReadPeerFields(xml, port, address, session);
  m_peerPort = port;
  m_peerAddress = address;
  m_peerSessionId = session;

  ChannelLock lock(m_lock);
  if (m_state == STATE_ACCEPTED && m_crossed && m_myUin < m_destUin) {
    // Both sides called at once, each took the other's call and answered,
    // and each now hears the other's answer. The side with the smaller uin
    // carries on as the caller, the other waits for its CONNECT as any
    // callee: both decide it the same way, without another message. Its
    // endpoint has answered a call, so it is not told of an answer.
    m_crossed = false;
    m_caller = 1;
    unsigned long seq = 0;
    SendSignal(sx::BuildOwnDocument(OwnFields(sx::kConnect)), seq);
    ConnectToRemote();
    return;
  }
  if (m_state != STATE_CALLING) return;
  m_state = STATE_ACCEPTED;
  Tell([&](CChannelCustom* endpoint) { endpoint->OnAccept(m_destUin, xml); });
  // An endpoint that let go of the channel in its report has ended the call:
  // the peer is not asked to open a path to a channel on its way out.
  if (m_custom.load() == nullptr) return;
  unsigned long seq = 0;
  SendSignal(sx::BuildOwnDocument(OwnFields(sx::kConnect)), seq);
  ConnectToRemote();
}

void CUDPChannel::OnRefuse() {
  {
    ChannelLock lock(m_lock);
    if (m_state != STATE_CALLING) return;
    m_state = STATE_ENDED;
  }
  Destroy();
  Tell([&](CChannelCustom* endpoint) { endpoint->OnRefuse(m_destUin); });
}

void CUDPChannel::OnDisconnect() {
  if (!EndConnected()) return;
  if (m_relayMode) SendRelayDestroyCmd();
  Destroy();
  Tell([&](CChannelCustom* endpoint) { endpoint->OnDisconnect(m_destUin); });
}

void CUDPChannel::OnStatus(CMarkup& xml) {
  Tell([&](CChannelCustom* endpoint) { endpoint->OnStatus(m_destUin, xml); });
}

void CUDPChannel::OnFatalStatus(const std::string& info) {
  {
    ChannelLock lock(m_lock);
    m_state = STATE_ENDED;
  }
  Destroy();
  Tell([&](CChannelCustom* endpoint) { endpoint->OnFatalStatus(m_destUin, info.c_str()); });
}
