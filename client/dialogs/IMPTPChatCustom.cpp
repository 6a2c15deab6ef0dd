#include "client/dialogs/IMPTPChatCustom.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/udpchannel/UDPChannel.h"
#include "platform/sys/Sync.h"
#include "platform/ui/Wnd.h"
#include "platform/xml/Markup.h"

namespace {

// The endpoints the factory made and nobody deleted yet, each with a number
// of its own so that a deletion posted for one never takes a later endpoint
// that got the same address.
struct Keeper {
  std::mutex lock;
  std::map<CIMPTPChatCustom*, uint64_t> alive;
  uint64_t next = 1;
};

Keeper& Endpoints() {
  static Keeper* keeper = new Keeper;  // outlives every endpoint, also at exit
  return *keeper;
}

void Forget(CIMPTPChatCustom* endpoint) {
  Keeper& k = Endpoints();
  std::lock_guard<std::mutex> hold(k.lock);
  k.alive.erase(endpoint);
}

// Deletes a factory-made endpoint later on the UI thread, never inside the
// report that ended its link.
void DeleteLater(CIMPTPChatCustom* endpoint) {
  Keeper& k = Endpoints();
  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(k.lock);
    auto it = k.alive.find(endpoint);
    if (it == k.alive.end()) return;
    id = it->second;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // left to DeleteEndpoints
  QMetaObject::invokeMethod(
      app,
      [endpoint, id] {
        Keeper& keeper = Endpoints();
        {
          std::lock_guard<std::mutex> hold(keeper.lock);
          auto it = keeper.alive.find(endpoint);
          if (it == keeper.alive.end() || it->second != id) return;
          keeper.alive.erase(it);
        }
        delete endpoint;
      },
      Qt::QueuedConnection);
}

bool IsEnding(WPARAM code) {
  return code == PTP_EVENT_CANCELLED || code == PTP_EVENT_REFUSED || code == PTP_EVENT_DISCONNECTED ||
         code == PTP_EVENT_FATAL;
}

// A child's text as a decimal number (0 for none).
int DecimalOf(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

// ---- Factory -------------------------------------------------------------------

CChannelCustom* CIMPTPChatCustomFactory::CreateCustom(unsigned int peerUin) {
  auto* endpoint = new (std::nothrow) CIMPTPChatCustom(peerUin, kAudioQuality);
  if (!endpoint) return nullptr;
  Keeper& k = Endpoints();
  std::lock_guard<std::mutex> hold(k.lock);
  k.alive[endpoint] = k.next++;
  return endpoint;
}

void CIMPTPChatCustomFactory::DeleteEndpoints() {
  std::vector<CIMPTPChatCustom*> left;
  {
    Keeper& k = Endpoints();
    std::lock_guard<std::mutex> hold(k.lock);
    for (const auto& entry : k.alive) left.push_back(entry.first);
    k.alive.clear();
  }
  for (CIMPTPChatCustom* endpoint : left) delete endpoint;
}

size_t CIMPTPChatCustomFactory::EndpointCount() {
  Keeper& k = Endpoints();
  std::lock_guard<std::mutex> hold(k.lock);
  return k.alive.size();
}

// ---- Endpoint ------------------------------------------------------------------

CIMPTPChatCustom::CIMPTPChatCustom(unsigned int peerUin, unsigned int audioQuality)
    : IAVIOCustomBase(peerUin),
      CChannelCustom(peerUin),
      m_audioQuality(audioQuality),
      m_sleep([](DWORD ms) { plat::Sleep(ms); }) {
  AVIOVideoPacket head;
  head.WriteHead(m_videoDatagram);
}

CIMPTPChatCustom::~CIMPTPChatCustom() {
  Forget(this);
  // The channel's threads report into this object's members: they stop first.
  ReleaseChannel();
  // A worker let go by OnDisconnect ends at its next quit check.
  m_worker.PostQuit();
  m_worker.Join();
  DestroyCodec();
}

std::string CIMPTPChatCustom::GetNote() const {
  std::lock_guard<std::mutex> hold(m_textLock);
  return m_note;
}

std::string CIMPTPChatCustom::GetStatusText() const {
  std::lock_guard<std::mutex> hold(m_textLock);
  return m_statusText;
}

void CIMPTPChatCustom::Notify(WPARAM code) {
  IMBase* host = IMBase::GetIMInstance();
  HWND window = host ? host->FindPluginWindow(CIMPTPChatCustomFactory::kServiceName, 0) : nullptr;
  if (window) {
    ::SendMessage(window, WM_AVIO_CHANNELEVENT, code, reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(this)));
    return;
  }
  // Nobody took the report: nobody else will delete an ended endpoint.
  if (IsEnding(code)) DeleteLater(this);
}

void CIMPTPChatCustom::AcceptPeer(unsigned long& seqOut, int autoLink) {
  CMarkup xml("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CMDID/>");
  xml.FindElem("CMDID");
  xml.AddChildElem("VIDEOSIZE", "1");
  xml.AddChildElem("AUTOLINK", autoLink);
  if (CUDPChannel* channel = GetChannel()) channel->Accept(xml, seqOut);
  m_linkState = kAnswered;
}

void CIMPTPChatCustom::OnCall(unsigned int peerUin, CMarkup& xml) {
  m_eventPeer = peerUin;
  xml.ResetPos();
  int autoLink = 0;
  if (xml.FindElem("CMDID")) {
    if (xml.FindChildElem("NOTE")) {
      std::lock_guard<std::mutex> hold(m_textLock);
      m_note = xml.GetChildData();
    }
    if (xml.FindChildElem("VIDEOSIZE")) m_CodecMgr.SetVideoSize(DecimalOf(xml.GetChildData()));
    if (xml.FindChildElem("AUTOLINK")) autoLink = DecimalOf(xml.GetChildData());
  }
  if (autoLink == 0) return;
  // Answering by itself opens the user's microphone and camera to the
  // caller: only a contact gets that.
  IMBase* host = IMBase::GetIMInstance();
  IMContact contact;
  if (host) host->GetContactInfo(peerUin, &contact);
  if (!contact.isValid()) return;
  unsigned long seq = 0;
  AcceptPeer(seq, 1);
  Notify(PTP_EVENT_ANSWERED);
}

void CIMPTPChatCustom::OnAccept(unsigned int peerUin, CMarkup& xml) {
  m_eventPeer = peerUin;
  xml.ResetPos();
  if (xml.FindElem("CMDID")) {
    if (xml.FindChildElem("VIDEOSIZE")) m_CodecMgr.SetVideoSize(DecimalOf(xml.GetChildData()));
    if (xml.FindChildElem("AUTOLINK")) (void)xml.GetChildData();
  }
}

void CIMPTPChatCustom::OnCancelCall(unsigned int peerUin) {
  m_eventPeer = peerUin;
  m_linkState = kEnded;
  Notify(PTP_EVENT_CANCELLED);
}

void CIMPTPChatCustom::OnRefuse(unsigned int peerUin) {
  m_eventPeer = peerUin;
  m_linkState = kEnded;
  Notify(PTP_EVENT_REFUSED);
}

void CIMPTPChatCustom::OnFatalStatus(unsigned int peerUin, const char* info) {
  m_eventPeer = peerUin;
  const std::string text = info ? info : "";
  {
    std::lock_guard<std::mutex> hold(m_textLock);
    m_statusText = text;
  }
  m_linkState = text == "NOTFRIEND" ? kNotFriend : kEnded;
  Notify(PTP_EVENT_FATAL);
}

void CIMPTPChatCustom::OnEstablished(unsigned int peerUin) {
  m_eventPeer = peerUin;
  m_linkState = kEstablished;
  m_CodecMgr.SetVideoSize(1);
  SetAudioCodec("SPEEXSTEREO", nullptr);
  InitCodec(m_audioQuality);
  Notify(PTP_EVENT_ESTABLISHED);
  if (m_worker.Running()) return;
  {
    std::lock_guard<std::mutex> hold(m_postLock);
    m_workerTaking = true;
  }
  if (!m_worker.Start([this] { WorkerLoop(); })) {
    std::lock_guard<std::mutex> hold(m_postLock);
    m_workerTaking = false;
  }
}

void CIMPTPChatCustom::OnDisconnect(unsigned int peerUin) {
  m_linkState = kEnded;
  if (m_worker.Running()) {
    bool ended = false;
    for (int attempt = 0; attempt < kQuitAttempts && !ended; ++attempt) {
      m_worker.PostQuit();
      ended = m_worker.Join(kQuitWaitMs);
    }
    // A worker still decoding is never killed: it closes the codecs itself
    // when it ends, and the destructor waits for it.
    if (!ended) m_workerClosesCodecs = true;
    if (ended) DestroyCodec();
  } else {
    DestroyCodec();
  }
  m_eventPeer = peerUin;
  Notify(PTP_EVENT_DISCONNECTED);
}

bool CIMPTPChatCustom::PostToWorker(UINT message, char* copy, unsigned int len) {
  std::lock_guard<std::mutex> hold(m_postLock);
  return m_workerTaking && m_worker.PostMessage(message, static_cast<WPARAM>(len), reinterpret_cast<LPARAM>(copy));
}

void CIMPTPChatCustom::OnReceiverData(unsigned int, char* data, unsigned int len) {
  if (!data || len == 0 || static_cast<int>(len) <= 0) return;
  UINT message = 0;
  const uint16_t type = AVIOPacketType(data, len);
  if (type == AVIOAudioPacket::kType) {
    if (m_audioReceive == 0 || !m_bAudioCodecOpened) return;
    message = WM_AVIO_RCVAUDIO;
  } else if (type == AVIOVideoPacket::kType) {
    if (!m_bVideoCodecOpened) return;
    message = WM_AVIO_RCVVIDEO;
  } else {
    return;
  }
  char* copy = new (std::nothrow) char[len];
  if (!copy) return;
  std::memcpy(copy, data, len);
  if (!PostToWorker(message, copy, len)) delete[] copy;
}

void CIMPTPChatCustom::FreeQueued(const plat::ThreadMessage& msg) {
  if (msg.message == WM_AVIO_RCVAUDIO || msg.message == WM_AVIO_RCVVIDEO)
    delete[] reinterpret_cast<char*>(msg.lParam);
}

void CIMPTPChatCustom::WorkerLoop() {
  try {
    plat::ThreadMessage msg;
    while (m_nStatus == 1 && plat::GetMessage(msg) != plat::kGetMessageQuit) {
      if (msg.message != WM_AVIO_RCVAUDIO && msg.message != WM_AVIO_RCVVIDEO) continue;
      std::unique_ptr<char[]> copy(reinterpret_cast<char*>(msg.lParam));
      const auto length = static_cast<size_t>(msg.wParam);
      if (msg.message == WM_AVIO_RCVAUDIO) {
        AVIOAudioPacket head;
        if (!AVIOAudioPacket::Read(copy.get(), length, head)) continue;
        OnReceiverAudioData(GetDestUin(), static_cast<unsigned int>(length), head.sequence,
                            copy.get() + AVIOAudioPacket::kHeadBytes, head.payloadLength, 1);
      } else {
        OnVideoDatagram(copy.get(), length);
      }
    }
  } catch (...) {
  }
  {
    // Nothing is posted from here on; what is still queued is freed.
    std::lock_guard<std::mutex> hold(m_postLock);
    m_workerTaking = false;
    plat::ThreadMessage msg;
    while (plat::PeekMessage(msg, true)) FreeQueued(msg);
  }
  if (m_workerClosesCodecs.exchange(false)) DestroyCodec();
}

void CIMPTPChatCustom::OnVideoDatagram(const char* data, size_t length) {
  RoomVideoChunkHead head;
  if (!CRoomFrameAssembler::ParseChunk(data, length, head)) return;
  // A chunk must lie inside the frame it names, and the frame inside what a
  // peer may send.
  const uint32_t end = static_cast<uint32_t>(head.offset) + head.chunkLength;
  if (end > head.frameLength || end > kMaxVideoPacket) return;
  m_assembler.AddChunk(head, data + AVIOVideoPacket::kHeadBytes, *this);
}

void CIMPTPChatCustom::OnAssembledFrame(uint8_t frameSequence, uint32_t frameLength, const char* data,
                                        uint32_t length) {
  // The decoder reads the frame and does not change it.
  OnReceiverVideoData(GetDestUin(), frameLength, frameSequence, const_cast<char*>(data), length);
}

// ---- Sending -------------------------------------------------------------------

void CIMPTPChatCustom::Transmit(char* data, unsigned int len) {
  if (CUDPChannel* channel = GetChannel()) channel->SendData(data, len);
}

int CIMPTPChatCustom::SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) {
  // Never past the datagram buffer, whatever the caller hands over.
  if (len > kMaxAudioPayload || (len > 0 && !data)) {
    sent = 0;
    return 0;
  }
  std::lock_guard<std::mutex> hold(m_audioSendLock);
  AVIOAudioPacket head;
  head.sequence = seq;
  head.payloadLength = static_cast<uint16_t>(len);
  head.WriteHead(m_audioDatagram);
  if (len > 0) std::memcpy(m_audioDatagram + AVIOAudioPacket::kHeadBytes, data, len);
  Transmit(m_audioDatagram, len + AVIOAudioPacket::kHeadBytes);
  sent = len + AVIOAudioPacket::kHeadBytes;
  return 1;
}

int CIMPTPChatCustom::SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                                    unsigned int len) {
  if (len == 0 || !data) {
    sent = 0;
    return 0;
  }
  std::lock_guard<std::mutex> hold(m_videoSendLock);
  for (unsigned int offset = 0; offset < len; offset += AVIOVideoPacket::kMaxChunk) {
    const unsigned int chunk = std::min(AVIOVideoPacket::kMaxChunk, len - offset);
    AVIOVideoPacket head;
    head.frameSequence = frameNo;
    head.keyFlag = static_cast<uint8_t>(keyFrame & 0xFF);
    head.offset = static_cast<uint16_t>(offset & 0xFFFF);
    head.frameLength = len;
    head.chunkLength = static_cast<uint16_t>(chunk);
    head.WriteHead(m_videoDatagram);
    std::memcpy(m_videoDatagram + AVIOVideoPacket::kHeadBytes, data + offset, chunk);
    Transmit(m_videoDatagram, chunk + AVIOVideoPacket::kHeadBytes);
    if (chunk == AVIOVideoPacket::kMaxChunk && m_sleep) m_sleep(kFullChunkPauseMs);
  }
  sent = len;
  return 1;
}
