#include "plugins/call/AVIOCustom.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/udpchannel/UDPChannel.h"
#include "platform/xml/Markup.h"

namespace {

std::mutex g_hookLock;
CAVIOCustom::IncomingWindowHook g_incomingWindow;

}  // namespace

void CAVIOCustom::SetIncomingWindowHook(IncomingWindowHook hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_incomingWindow = std::move(hook);
}

CAVIOCustom::CAVIOCustom(unsigned int peerUin)
    : CPeerMediaLink(peerUin, kAudioParam), m_timer(this, kTimerGranularityMs) {
  // A call hands on every complete frame, key frame or not, and never lets a
  // repeated chunk fill the place of a lost one.
  Assembler().SetKeyFrameGate(false);
  Assembler().SetChunkChecks(true);
}

CAVIOCustom::~CAVIOCustom() {
  // The camera's and the microphone's threads hand frames to this object
  // while it is on the devices' list, and its parts go below.
  LeaveDevices();
  EndCall();
  std::lock_guard<std::mutex> hold(m_lock);
  m_audioCache.clear();
  m_inFlight.clear();
}

void CAVIOCustom::StopAudioCacheTimer() {
  std::lock_guard<std::mutex> hold(m_cacheTimerLock);
  m_cacheTimer.Kill();
}

void CAVIOCustom::EndCall() {
  BeginStopping();
  // The timers send and post through this object: they end first.
  StopAudioCacheTimer();
  m_timer.Stop();
  EndLink();
}

void CAVIOCustom::DeleteSelf() { delete this; }

HWND CAVIOCustom::ReportWindow() {
  IMBase* host = IMBase::GetIMInstance();
  return host ? host->FindPluginWindow(kServiceName, GetDestUin()) : nullptr;
}

void CAVIOCustom::EnableDevices(int on) { CAVIODevManager::getInstance().Enable(on); }

std::string CAVIOCustom::GetDstAudioEncode() const {
  std::lock_guard<std::mutex> hold(m_peerTextLock);
  return m_peerAudio;
}

std::string CAVIOCustom::GetDstVideoEncode() const {
  std::lock_guard<std::mutex> hold(m_peerTextLock);
  return m_peerVideo;
}

// ---- Signalling ------------------------------------------------------------------

void CAVIOCustom::StartCall(DWORD& seq) {
  CMarkup xml = NewDocument();
  xml.AddChildElem("NOTE", GetNote().c_str());
  xml.AddChildElem("VIDEOSIZE", GetVideoSize());
  xml.AddChildElem("QUALITY", m_qualityMode.load());
  xml.AddChildElem("VERSION", kVideoVersion);
  xml.AddChildElem("AUDIOENCODE", "SPEEXSTEREO");
  m_sender = 1;
  unsigned long out = 0;
  if (CUDPChannel* channel = GetChannel()) channel->Call(xml, out);
  seq = static_cast<DWORD>(out);
}

void CAVIOCustom::Accept(DWORD& seq) {
  CMarkup xml = NewDocument();
  xml.AddChildElem("VIDEOSIZE", GetVideoSize());
  xml.AddChildElem("VERSION", kVideoVersion);
  xml.AddChildElem("AUDIOENCODE", "SPEEXSTEREO");
  unsigned long out = 0;
  if (CUDPChannel* channel = GetChannel()) channel->Accept(xml, out);
  seq = static_cast<DWORD>(out);
}

void CAVIOCustom::CancelCall(DWORD& seq) {
  unsigned long out = 0;
  if (CUDPChannel* channel = GetChannel()) channel->CancelCall(out);
  seq = static_cast<DWORD>(out);
}

void CAVIOCustom::Refuse(DWORD& seq) {
  unsigned long out = 0;
  if (CUDPChannel* channel = GetChannel()) channel->Refuse(out);
  seq = static_cast<DWORD>(out);
}

void CAVIOCustom::Disconnect(DWORD& seq) {
  unsigned long out = 0;
  if (CUDPChannel* channel = GetChannel()) channel->Disconnect(out);
  seq = static_cast<DWORD>(out);
  m_linkState = kEnded;
  if (StopWorker(50, 10)) DestroyCodec();
  CAVIODevManager::getInstance().unRegisterAVIOCustom(GetDestUin());
}

void CAVIOCustom::ReadPeerChildren(CMarkup& xml, bool fromCall) {
  xml.ResetPos();
  if (!xml.FindElem("CMDID")) return;
  // Each child is looked for from the start: a peer may write them in any
  // order, and a missing one leaves the item as it was.
  const auto child = [&xml](const char* name, std::string& value) {
    xml.ResetChildPos();
    if (!xml.FindChildElem(name)) return false;
    value = xml.GetChildData();
    return true;
  };
  std::string value;
  if (fromCall && child("NOTE", value)) SetNote(value);
  // Its presence alone counts: the peer sends at the size the call window
  // shows.
  if (child("VIDEOSIZE", value)) m_CodecMgr.SetVideoSize(2);
  if (fromCall && child("QUALITY", value)) m_qualityMode = std::atoi(value.c_str());
  if (child("VERSION", value)) m_peerVersion = std::atoi(value.c_str());
  if (child("AUDIOENCODE", value)) {
    std::lock_guard<std::mutex> hold(m_peerTextLock);
    m_peerAudio = value;
  }
  if (child("AUDIOENCODEVER", value)) m_peerAudioVer = std::atoi(value.c_str());
  if (child("VEDIOENCODE", value)) {
    std::lock_guard<std::mutex> hold(m_peerTextLock);
    m_peerVideo = value;
  }
  if (child("VEDIOENCODEVER", value)) m_peerVideoVer = std::atoi(value.c_str());
}

void CAVIOCustom::OnCall(unsigned int peerUin, CMarkup& xml) {
  IMContact contact;
  if (IMBase* host = IMBase::GetIMInstance()) host->GetContactInfo(peerUin, &contact);
  if (!contact.isValid()) {
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(peerUin));
    contact.number = peerUin;
    contact.nickname = text;
  }
  if (CAVIODevManager::getInstance().GetStatus() == 1) {
    unsigned long seq = 0;
    if (CUDPChannel* channel = GetChannel()) channel->FatalStatus("ONBUSYING", seq);
    // A new endpoint nobody will own goes now, and its channel with it; one
    // that a window owns (the CALL came on its channel) stays the window's.
    if (!m_owner.load()) DeleteSelf();
    return;
  }
  ReadPeerChildren(xml, true);
  m_eventPeer = peerUin;
  if (ReportWindow()) {
    // The peer's window is there already; only an endpoint that window owns
    // stays.
    if (!m_owner.load()) DeleteSelf();
    return;
  }
  HWND window = nullptr;
  {
    IncomingWindowHook hook;
    {
      std::lock_guard<std::mutex> hold(g_hookLock);
      hook = g_incomingWindow;
    }
    if (hook) window = hook(this, contact);
  }
  if (!window) {
    DeleteSelf();
    return;
  }
  m_owner = window;
  Notify(CALL_EVENT_CALL);
}

void CAVIOCustom::OnAccept(unsigned int peerUin, CMarkup& xml) {
  m_eventPeer = peerUin;
  ReadPeerChildren(xml, false);
  Notify(CALL_EVENT_ACCEPT);
}

void CAVIOCustom::OnStatus(unsigned int peerUin, CMarkup&) {
  m_eventPeer = peerUin;
  Notify(CALL_EVENT_STATUS);
}

void CAVIOCustom::OnDisconnect(unsigned int peerUin) {
  m_linkState = kEnded;
  StopAudioCacheTimer();
  if (StopWorker(50, 10)) DestroyCodec();
  m_eventPeer = peerUin;
  Notify(CALL_EVENT_DISCONNECT);
}

void CAVIOCustom::OnEstablished(unsigned int) {
  if (m_established.exchange(true)) return;
  m_linkState = kEstablished;
  // The window registers the endpoint with the device library first.
  Notify(CALL_EVENT_ESTABLISHED);
  if (Stopping()) return;
  SetAudioCodec("SPEEXSTEREO", nullptr);
  InitCodec(kAudioParam);
  StartWorker();
  if (!WorkerRunning()) return;
  m_timer.Start();
  {
    std::lock_guard<std::mutex> hold(m_cacheTimerLock);
    if (!Stopping()) m_cacheTimer.Start(kCacheTickMs, [this] { UpdateTimer(); });
  }
  m_setupComplete = true;
}

// ---- Sending ---------------------------------------------------------------------

int CAVIOCustom::SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                               unsigned int len) {
  if (m_peerVersion < kVideoVersion) return 0;
  if (len == 0 || !data) {
    sent = 0;
    return 0;
  }
  std::lock_guard<std::mutex> sending(m_videoSendLock);
  const bool acknowledged = m_qualityMode == 0;
  if (acknowledged && !m_videoReady) {
    // A frame is still in flight: this one is dropped.
    sent = len;
    return 1;
  }
  std::vector<std::vector<char>> chunks;
  unsigned index = 0;
  for (unsigned int offset = 0; offset < len; offset += AVIOVideoPacket::kMaxChunk, ++index) {
    const unsigned int chunk = std::min(AVIOVideoPacket::kMaxChunk, len - offset);
    AVIOVideoPacket head;
    head.frameSequence = frameNo;
    head.chunkIndex = acknowledged ? static_cast<uint8_t>(index & 0xFF) : 0;
    head.keyFlag = static_cast<uint8_t>(keyFrame & 0xFF);
    // A frame of 64 KiB or more goes as it comes; receivers count it lost.
    head.offset = static_cast<uint16_t>(offset & 0xFFFF);
    head.frameLength = len;
    head.chunkLength = static_cast<uint16_t>(chunk);
    std::vector<char> datagram(AVIOVideoPacket::kHeadBytes + chunk);
    head.WriteHead(datagram.data());
    std::memcpy(datagram.data() + AVIOVideoPacket::kHeadBytes, data + offset, chunk);
    chunks.push_back(std::move(datagram));
  }
  if (acknowledged) {
    EnableDevices(0);
    m_videoReady = false;
    m_timer.KillTimer(kResendTimer);
    std::lock_guard<std::mutex> hold(m_lock);
    m_resendCount = 0;
    // All of the frame is in flight before its first chunk leaves, so an
    // early acknowledgement releases all of it.
    m_inFlight = chunks;
  }
  for (std::vector<char>& datagram : chunks) {
    Transmit(datagram.data(), static_cast<unsigned int>(datagram.size()));
    if (datagram.size() == AVIOVideoPacket::kHeadBytes + AVIOVideoPacket::kMaxChunk) Pause(kFullChunkPauseMs);
  }
  if (acknowledged) m_timer.SetTimer(kResendTimer, kResendPeriodMs);
  sent = len;
  return 1;
}

int CAVIOCustom::SendCommandData(char* data, unsigned int len) {
  if (!data || len == 0) return 0;
  Transmit(data, len);
  return 1;
}

void CAVIOCustom::OnTimer(unsigned int id) {
  if (id != kResendTimer) return;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_inFlight.empty()) return;
  if (m_resendCount < kResendPasses) {
    for (std::vector<char>& datagram : m_inFlight) {
      Transmit(datagram.data(), static_cast<unsigned int>(datagram.size()));
      if (datagram.size() == AVIOVideoPacket::kHeadBytes + AVIOVideoPacket::kMaxChunk) Pause(kFullChunkPauseMs);
    }
    ++m_resendCount;
    return;
  }
  // Never acknowledged: the frame is given up and capture goes on.
  m_inFlight.clear();
  m_resendCount = 0;
  EnableDevices(1);
  m_videoReady = true;
}

size_t CAVIOCustom::GetChunksInFlight() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_inFlight.size();
}

// ---- Receiving -------------------------------------------------------------------

void CAVIOCustom::OnReceiverData(unsigned int peerUin, char* data, unsigned int len) {
  if (!data || len == 0 || static_cast<int>(len) <= 0 || Stopping()) return;
  switch (AVIOPacketType(data, len)) {
    case AVIOAudioPacket::kType:
      OnAudioDatagram(data, len);
      break;
    case AVIOVideoPacket::kType:
      // Copied to the worker, which reassembles.
      CPeerMediaLink::OnReceiverData(peerUin, data, len);
      break;
    case AVIOCommandPacket::kType:
      OnReceiverCommandData(peerUin, data, len);
      break;
    case AVIOVideoAck::kType:
      OnAcknowledged();
      break;
    default:
      break;
  }
}

void CAVIOCustom::OnAcknowledged() {
  // Any acknowledgement releases the whole frame.
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_inFlight.clear();
  }
  EnableDevices(1);
  m_videoReady = true;
}

void CAVIOCustom::OnAudioDatagram(const char* data, unsigned int len) {
  if (!m_bAudioCodecOpened) return;
  AVIOAudioPacket head;
  if (len > kAudioPackBytes || !AVIOAudioPacket::Read(data, len, head)) return;
  if (!m_setupComplete || m_discardedAudio < kDiscardedAtStart) {
    // The first two seconds of a call are let go unheard, but they still go
    // through the decoder, in order before every later packet: the peer's
    // coder predicts each frame from all it coded before, and a decoder that
    // joins late never agrees with it again (on a steady tone the error
    // grows until the sound clips).
    ++m_discardedAudio;
    char* copy = new (std::nothrow) char[len];
    if (!copy) return;
    std::memcpy(copy, data, len);
    if (!PostToWorker(WM_AVIO_RCVAUDIO_UNHEARD, copy, len)) delete[] copy;
    return;
  }
  AudioPack pack;
  std::memcpy(pack.data, data, len);
  pack.length = len;
  std::lock_guard<std::mutex> hold(m_lock);
  m_audioCache.push_back(pack);
  // A peer that sends faster than this side plays would grow the delay
  // without end.
  while (m_audioCache.size() > kCacheBound) m_audioCache.pop_front();
}

void CAVIOCustom::UpdateTimer() {
  AudioPack pack;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_audioCache.size() <= kCacheDepth) return;
    pack = m_audioCache.front();
    m_audioCache.pop_front();
  }
  char* copy = new (std::nothrow) char[pack.length];
  if (!copy) return;
  std::memcpy(copy, pack.data, pack.length);
  if (!PostToWorker(WM_AVIO_RCVAUDIO, copy, pack.length)) delete[] copy;
}

size_t CAVIOCustom::GetCachedAudioCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_audioCache.size();
}

void CAVIOCustom::OnVideoChunk(const RoomVideoChunkHead& head, const char* chunk) {
  if (m_peerVersion < kVideoVersion) return;
  const bool acknowledged = m_qualityMode == 0;
  if (acknowledged) {
    // Every chunk is acknowledged, repeated and late ones too: the sender
    // waits for any of them.
    AVIOVideoAck ack;
    ack.echo = head.reserved;
    ack.chunkIndex = head.chunkIndex;
    char bytes[AVIOVideoAck::kBytes];
    ack.Write(bytes);
    Transmit(bytes, AVIOVideoAck::kBytes);
  }
  CRoomFrameAssembler& assembler = Assembler();
  const bool sameFrame = head.frameSequence == assembler.CurrentSequence();
  if (!sameFrame) m_nRcvFrameNo = assembler.CurrentSequence();
  if (acknowledged) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!sameFrame) {
      std::fill(m_takenIndices.begin(), m_takenIndices.end(), false);
    } else if (m_takenIndices[head.chunkIndex]) {
      return;
    }
  }
  if (AddFrameChunk(head, chunk) && acknowledged) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_takenIndices[head.chunkIndex] = true;
  }
}
