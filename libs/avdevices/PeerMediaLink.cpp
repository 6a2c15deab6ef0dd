/*
 * Carries one peer's encoded audio and video both ways. Outgoing frames are wrapped in datagrams
 * built in member buffers and handed to the UDP channel. Incoming datagrams are filtered on the
 * channel's thread, copied to the heap and posted to a worker, which passes audio to the endpoint
 * base and video chunks through the frame assembler first. Handlers that end the link record its
 * state before they report to the window. Shutdown raises the stopping flag, releases the channel
 * and only then joins the worker.
 */
#include "libs/avdevices/PeerMediaLink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "libs/udpchannel/UDPChannel.h"
#include "platform/sys/Sync.h"
#include "platform/ui/SendFlags.h"
#include "platform/ui/Wnd.h"
#include "platform/xml/Markup.h"

namespace {

// How long one try of a report from another thread waits before it looks
// whether the link is being stopped.
constexpr UINT kReportTryMs = 50;

}  // namespace

CPeerMediaLink::CPeerMediaLink(unsigned int peerUin, unsigned int audioQuality)
    : IAVIOCustomBase(peerUin),
      CChannelCustom(peerUin),
      m_audioQuality(audioQuality),
      m_sleep([](DWORD ms) { plat::Sleep(ms); }) {
  AVIOVideoPacket head;
  head.WriteHead(m_videoDatagram);
}

CPeerMediaLink::~CPeerMediaLink() {
  EndLink();
  // Only after EndLink has joined the worker, which decodes with these codecs.
  DestroyCodec();
}

void CPeerMediaLink::EndLink() {
  // Must come first. A thread waiting in Notify stops retrying once it sees the flag; otherwise
  // the waits below, run on the UI thread, could wait for a thread that is itself waiting for the
  // UI thread.
  m_stopping = true;
  // The channel's threads report into this object: they stop first.
  ReleaseChannel();
  // A worker let go of earlier ends at its next quit check.
  m_worker.PostQuit();
  // This wait has no limit, so even a worker that StopWorker gave up on ends before the members it
  // uses are destroyed.
  m_worker.Join();
}

std::string CPeerMediaLink::GetNote() const {
  std::lock_guard<std::mutex> hold(m_textLock);
  return m_note;
}

std::string CPeerMediaLink::GetStatusText() const {
  std::lock_guard<std::mutex> hold(m_textLock);
  return m_statusText;
}

void CPeerMediaLink::SetNote(const std::string& note) {
  std::lock_guard<std::mutex> hold(m_textLock);
  m_note = note;
}

void CPeerMediaLink::Notify(WPARAM code) {
  // While stopping, only the UI thread still reports, because it does not have to wait for another
  // thread to take the message.
  if (m_stopping && !::IsUiThread()) return;
  HWND window = ReportWindow();
  if (!window) {
    // Reached only when there is no window at all; a report withdrawn by stopping, or by the
    // window's destruction, does not come here.
    OnUnreported(code);
    return;
  }
  // The cast to the base comes first: with several bases its address can differ from `this`, and
  // the receiver gets only the bare number to turn back into an IAVIOCustomBase pointer.
  const auto self = reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(this));
  if (::IsUiThread()) {
    ::SendMessage(window, WM_AVIO_CHANNELEVENT, code, self);
    return;
  }
  // The UI thread may be stopping this link and waiting for this thread: a
  // report not yet taken is withdrawn then, one under way is waited for.
  DWORD_PTR result = 0;
  // A try that times out returns 0 and is repeated, so a busy UI thread delays the report but does
  // not lose it.
  while (!m_stopping && ::IsWindow(window)) {
    if (::SendMessageTimeout(window, WM_AVIO_CHANNELEVENT, code, self, SMTO_WAITIFSTARTED, kReportTryMs, &result))
      return;
  }
}

CMarkup CPeerMediaLink::NewDocument() {
  CMarkup xml("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CMDID/>");
  xml.FindElem("CMDID");
  return xml;
}

// The searches only move forward, so the order NOTE, VIDEOSIZE, ROOMID, AUTOLINK matters: if
// VIDEOSIZE stands before NOTE, finding NOTE passes it and hasVideoSize stays false.
CPeerMediaLink::CallChildren CPeerMediaLink::ReadCall(CMarkup& xml, bool withRoomId) {
  CallChildren out;
  xml.ResetPos();
  if (!xml.FindElem("CMDID")) return out;
  if (xml.FindChildElem("NOTE")) out.note = xml.GetChildData();
  if (xml.FindChildElem("VIDEOSIZE")) {
    out.hasVideoSize = true;
    // Text that is not a number reads as 0, which OnAccept then takes as size index 0, 160 × 120.
    out.videoSize = std::atoi(xml.GetChildData().c_str());
  }
  if (withRoomId && xml.FindChildElem("ROOMID")) {
    out.hasRoomId = true;
    out.roomId = static_cast<unsigned>(std::strtoul(xml.GetChildData().c_str(), nullptr, 10));
  }
  if (xml.FindChildElem("AUTOLINK")) out.autoLink = std::atoi(xml.GetChildData().c_str());
  return out;
}

void CPeerMediaLink::OnAccept(unsigned int peerUin, CMarkup& xml) {
  m_eventPeer = peerUin;
  // AUTOLINK is read and not used.
  const CallChildren children = ReadCall(xml, false);
  // An index outside 0 ... 4 leaves the size as it was. InitCodecV reads the size when it opens
  // the codec, so a later change does not reach a codec already open.
  if (children.hasVideoSize) m_CodecMgr.SetVideoSize(children.videoSize);
}

void CPeerMediaLink::OnCancelCall(unsigned int peerUin) {
  m_eventPeer = peerUin;
  // Set before Notify, so that the window's handler already sees the new state.
  m_linkState = kEnded;
  Notify(PTP_EVENT_CANCELLED);
}

void CPeerMediaLink::OnRefuse(unsigned int peerUin) {
  m_eventPeer = peerUin;
  m_linkState = kEnded;
  Notify(PTP_EVENT_REFUSED);
}

void CPeerMediaLink::OnFatalStatus(unsigned int peerUin, const char* info) {
  m_eventPeer = peerUin;
  const std::string text = info ? info : "";
  {
    // Released before Notify: the handler may call GetStatusText on the UI thread, which would
    // block on this lock while the report waits for the handler.
    std::lock_guard<std::mutex> hold(m_textLock);
    m_statusText = text;
  }
  m_linkState = text == "NOTFRIEND" ? kNotFriend : kEnded;
  Notify(PTP_EVENT_FATAL);
}

void CPeerMediaLink::OnDisconnect(unsigned int peerUin) {
  m_linkState = kEnded;
  // Waits about 250 ms at most (50 tries of 5 ms). The codecs may be closed here only when the
  // worker has ended, as it could be in the middle of a decode.
  if (StopWorker(50, 5)) DestroyCodec();
  m_eventPeer = peerUin;
  Notify(PTP_EVENT_DISCONNECTED);
}

// ---- Worker --------------------------------------------------------------------

void CPeerMediaLink::StartWorker() {
  if (m_worker.Running()) return;
  {
    std::lock_guard<std::mutex> hold(m_postLock);
    // Raised before the thread starts: a worker that ended at once would otherwise clear the flag
    // first, and posts would then be accepted with nobody left to free them.
    m_workerTaking = true;
  }
  if (!m_worker.Start([this] { WorkerLoop(); })) {
    std::lock_guard<std::mutex> hold(m_postLock);
    m_workerTaking = false;
  }
}

bool CPeerMediaLink::StopWorker(int attempts, DWORD waitMs) {
  if (!m_worker.Running()) return true;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    m_worker.PostQuit();
    if (m_worker.Join(waitMs)) return true;
  }
  // Never killed: a worker still decoding closes the codecs itself.
  m_workerClosesCodecs = true;
  return false;
}

bool CPeerMediaLink::PostToWorker(UINT message, char* copy, unsigned int len) {
  // Checking and posting under one lock means a copy is either queued before the worker's final
  // drain, which frees it, or refused and left to the caller.
  std::lock_guard<std::mutex> hold(m_postLock);
  return m_workerTaking && m_worker.PostMessage(message, static_cast<WPARAM>(len), reinterpret_cast<LPARAM>(copy));
}

void CPeerMediaLink::OnReceiverData(unsigned int, char* data, unsigned int len) {
  // A length above the int range turns negative in the cast and is dropped too.
  if (!data || len == 0 || static_cast<int>(len) <= 0 || m_stopping) return;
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
  // A successful post passes ownership to the worker.
  if (!PostToWorker(message, copy, len)) delete[] copy;
}

void CPeerMediaLink::FreeQueued(const plat::ThreadMessage& msg) {
  // Only these messages carry a heap pointer in lParam. A new message that does so must be added
  // here and in WorkerLoop.
  if (msg.message == WM_AVIO_RCVAUDIO || msg.message == WM_AVIO_RCVAUDIO_UNHEARD || msg.message == WM_AVIO_RCVVIDEO)
    delete[] reinterpret_cast<char*>(msg.lParam);
}

void CPeerMediaLink::WorkerLoop() {
  try {
    plat::ThreadMessage msg;
    // m_nStatus must be 1 before StartWorker is called, or the loop ends at once.
    while (m_nStatus == 1 && plat::GetMessage(msg) != plat::kGetMessageQuit) {
      const bool audio = msg.message == WM_AVIO_RCVAUDIO || msg.message == WM_AVIO_RCVAUDIO_UNHEARD;
      if (!audio && msg.message != WM_AVIO_RCVVIDEO) continue;
      // Owns the copy from here, so each `continue` and an exception free it.
      std::unique_ptr<char[]> copy(reinterpret_cast<char*>(msg.lParam));
      const auto length = static_cast<size_t>(msg.wParam);
      if (audio) {
        AVIOAudioPacket head;
        if (!AVIOAudioPacket::Read(copy.get(), length, head)) continue;
        if (msg.message == WM_AVIO_RCVAUDIO_UNHEARD) {
          OnUnheardAudio(copy.get() + AVIOAudioPacket::kHeadBytes, head.payloadLength);
          continue;
        }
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
  // The exchange clears the request as it reads it, so a worker started later does not close the
  // codecs because of an old one.
  if (m_workerClosesCodecs.exchange(false)) DestroyCodec();
}

void CPeerMediaLink::OnUnheardAudio(char* data, unsigned int len) {
  // A silent frame (no payload) was not coded by the peer either.
  if (!data || len == 0 || len > kMaxAudioPayload) return;
  std::vector<char> pcm(kAudioBufferBytes);
  int outLen = 0;
  m_CodecMgr.DecodeAudioData(data, static_cast<int>(len), pcm.data(), &outLen);
}

void CPeerMediaLink::OnVideoDatagram(const char* data, size_t length) {
  RoomVideoChunkHead head;
  if (!CRoomFrameAssembler::ParseChunk(data, length, head)) return;
  // A chunk must lie inside the frame it names, and the frame inside what a
  // peer may send.
  const uint32_t end = static_cast<uint32_t>(head.offset) + head.chunkLength;
  // With offset 1000 and chunkLength 500, end is 1500: a frameLength of 1500 passes and 1499 drops
  // the chunk.
  if (end > head.frameLength || end > kMaxVideoPacket) return;
  OnVideoChunk(head, data + AVIOVideoPacket::kHeadBytes);
}

void CPeerMediaLink::OnVideoChunk(const RoomVideoChunkHead& head, const char* chunk) { AddFrameChunk(head, chunk); }

bool CPeerMediaLink::AddFrameChunk(const RoomVideoChunkHead& head, const char* chunk) {
  return m_assembler.AddChunk(head, chunk, *this);
}

void CPeerMediaLink::OnAssembledFrame(uint8_t frameSequence, uint32_t frameLength, const char* data,
                                      uint32_t length) {
  // The decoder reads the frame and does not change it.
  OnReceiverVideoData(GetDestUin(), frameLength, frameSequence, const_cast<char*>(data), length);
}

// ---- Sending -------------------------------------------------------------------

void CPeerMediaLink::Transmit(char* data, unsigned int len) {
  // Without a channel the datagram is dropped; the senders still return 1, which therefore does
  // not mean delivered.
  if (CUDPChannel* channel = GetChannel()) channel->SendData(data, len);
}

int CPeerMediaLink::SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) {
  // Never past the datagram buffer, whatever the caller hands over.
  if (len > kMaxAudioPayload || (len > 0 && !data)) {
    sent = 0;
    return 0;
  }
  // Held through Transmit, because the datagram is sent straight from the shared member buffer.
  std::lock_guard<std::mutex> hold(m_audioSendLock);
  AVIOAudioPacket head;
  head.sequence = seq;
  head.payloadLength = static_cast<uint16_t>(len);
  head.WriteHead(m_audioDatagram);
  if (len > 0) std::memcpy(m_audioDatagram + AVIOAudioPacket::kHeadBytes, data, len);
  Transmit(m_audioDatagram, len + AVIOAudioPacket::kHeadBytes);
  // Counts the head as well, unlike SendVideoData, which reports the frame's bytes alone. A silent
  // frame thus gives kHeadBytes.
  sent = len + AVIOAudioPacket::kHeadBytes;
  return 1;
}

int CPeerMediaLink::SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                                  unsigned int len) {
  if (len == 0 || !data) {
    sent = 0;
    return 0;
  }
  // Held for the whole frame, pauses included, so chunks of two frames never mix. Audio has its
  // own lock and does not wait for this.
  std::lock_guard<std::mutex> hold(m_videoSendLock);
  for (unsigned int offset = 0; offset < len; offset += AVIOVideoPacket::kMaxChunk) {
    // A frame of 2 * kMaxChunk + 10 bytes goes out as two full chunks, each followed by a pause,
    // and one of 10 bytes without.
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
