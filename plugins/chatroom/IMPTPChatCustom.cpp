/*
 * Runs one peer link of a video room: it places and answers calls, starts the codecs and worker
 * once the link is up, and plays the member's room audio. Room packets enter through
 * QueueAudioPacket, wait in a bounded queue, and leave one per timer tick for the worker. The room
 * id is the key to the room window, so it has to be set before that window is asked anything. The
 * queue and the timer's starts and stops have separate locks, and BeginStopping comes before
 * StopPlayout so that a late packet cannot restart the timer.
 */
#include "plugins/chatroom/IMPTPChatCustom.h"

#include <cstring>
#include <new>
#include <string>

#include "include/hostadd/IMBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/udpchannel/UDPChannel.h"
#include "platform/ui/Wnd.h"
#include "platform/xml/Markup.h"

namespace IMPTPChat {

CChannelCustom* CIMPTPChatCustomFactory::CreateCustom(unsigned int peerUin) {
  return new (std::nothrow) CIMPTPChatCustom(peerUin, m_AudioQuality);
}

CIMPTPChatCustom::CIMPTPChatCustom(unsigned int peerUin, unsigned int audioQuality)
    : CPeerMediaLink(peerUin, audioQuality) {}

CIMPTPChatCustom::~CIMPTPChatCustom() {
  // Off the devices' list before its parts go: their threads hand it frames.
  LeaveDevices();
  // Nothing is taken from here on, and reports under way give up.
  BeginStopping();
  StopPlayout();
  EndLink();
  ClearQueue();
}

HWND CIMPTPChatCustom::ReportWindow() {
  IMBase* host = IMBase::GetIMInstance();
  return host ? host->FindPluginWindow(CIMPTPChatCustomFactory::factoryName, m_roomId.load()) : nullptr;
}

IRoomLinkWindow* CIMPTPChatCustom::RoomWindow() {
  HWND window = ReportWindow();
  // Null as well when the window found is not an IRoomLinkWindow, so callers have a single test to
  // make.
  return window ? dynamic_cast<IRoomLinkWindow*>(CWnd::FromHandle(window)) : nullptr;
}

void CIMPTPChatCustom::CallPeer(unsigned roomId, unsigned long& seqOut) {
  m_roomId = roomId;
  CMarkup xml = NewDocument();
  xml.AddChildElem("NOTE", GetNote().c_str());
  xml.AddChildElem("VIDEOSIZE", "0");
  xml.AddChildElem("ROOMID", std::to_string(roomId).c_str());
  xml.AddChildElem("AUTOLINK", "1");
  if (CUDPChannel* channel = GetChannel()) channel->Call(xml, seqOut);
  m_linkState = kAnswered;
}

void CIMPTPChatCustom::AcceptPeer(unsigned long& seqOut, unsigned roomId) {
  CMarkup xml = NewDocument();
  xml.AddChildElem("VIDEOSIZE", "0");
  xml.AddChildElem("ROOMID", std::to_string(roomId).c_str());
  xml.AddChildElem("AUTOLINK", "1");
  if (CUDPChannel* channel = GetChannel()) channel->Accept(xml, seqOut);
  m_linkState = kAnswered;
}

void CIMPTPChatCustom::OnCall(unsigned int peerUin, CMarkup& xml) {
  m_eventPeer = peerUin;
  const CallChildren call = ReadCall(xml, true);
  SetNote(call.note);
  if (call.hasVideoSize) m_CodecMgr.SetVideoSize(call.videoSize);
  // Stored before RoomWindow is called below, because the window is looked up by this id and must
  // be the one of the room named in the call.
  if (call.hasRoomId) m_roomId = call.roomId;
  if (call.autoLink == 0) return;
  // Answering by itself opens the user's microphone and camera to the
  // caller: only a member of the room gets that.
  IRoomLinkWindow* room = RoomWindow();
  if (!room || !room->IsRoomMember(peerUin)) return;
  unsigned long seq = 0;
  AcceptPeer(seq, m_roomId);
  Notify(PTP_EVENT_ANSWERED);
}

void CIMPTPChatCustom::OnEstablished(unsigned int peerUin) {
  m_eventPeer = peerUin;
  m_linkState = kEstablished;
  m_CodecMgr.SetVideoSize(0);
  SetAudioCodec("SPEEXSTEREO", nullptr);
  if (ReportWindow()) {
    // The codecs are set up before StartWorker, since the worker decodes with them.
    InitCodec(m_audioQuality);
    Notify(PTP_EVENT_ESTABLISHED);
  }
  // Without the window the run status stays 0 and the worker ends at once.
  StartWorker();
}

void CIMPTPChatCustom::OnDisconnect(unsigned int peerUin) {
  // The playout ends with the link; a later packet may start it again.
  StopPlayout();
  CPeerMediaLink::OnDisconnect(peerUin);
}

void CIMPTPChatCustom::StopLink(unsigned long& seqOut) {
  // Reports under way give up: this thread is about to wait for theirs.
  BeginStopping();
  StopPlayout();
  m_linkState = kEnded;
  if (CUDPChannel* channel = GetChannel()) channel->Disconnect(seqOut);
  // The codecs go only when StopWorker reports success; a worker still running could be using
  // them.
  if (StopWorker(50, 10)) DestroyCodec();
  CAVIODevManager::getInstance().unRegisterAVIOCustom(GetDestUin());
}

// ---- Room audio ----------------------------------------------------------------

void CIMPTPChatCustom::StopPlayout() {
  std::lock_guard<std::mutex> hold(m_playoutLock);
  m_playout.Kill();
}

void CIMPTPChatCustom::ClearQueue() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  m_queue.clear();
}

size_t CIMPTPChatCustom::GetQueuedAudioCount() {
  std::lock_guard<std::mutex> hold(m_queueLock);
  return m_queue.size();
}

void CIMPTPChatCustom::QueueAudioPacket(const BYTE* packet, unsigned length) {
  if (!packet || length < kRoomAudioBytes || m_audioReceive == 0 || Stopping()) return;
  if (!m_playout.Running()) {
    IRoomLinkWindow* room = RoomWindow();
    const bool speaks = room && room->GetMemberFlagBit2(GetDestUin());
    // Packets left from an earlier run are dropped, so a new playout does not begin with old
    // sound.
    if (room) ClearQueue();
    if (speaks) {
      std::lock_guard<std::mutex> hold(m_playoutLock);
      // Tested again under the lock: another call may have started the timer, or StopLink may have
      // begun. Either Stopping is seen here, or the start comes first and StopPlayout, waiting for
      // this lock, kills it.
      if (!Stopping() && !m_playout.Running()) m_playout.Start(kPlayoutPeriodMs, [this] { OnPlayoutTick(); });
    }
    if (!m_playout.Running()) return;
  }
  auto pack = std::unique_ptr<AudioPack>(new (std::nothrow) AudioPack);
  if (!pack) return;
  // Bytes past the first 94 are ignored.
  std::memcpy(pack->data, packet, kRoomAudioBytes);
  std::lock_guard<std::mutex> hold(m_queueLock);
  if (m_queue.size() >= kMaxQueuedAudio) m_queue.pop_front();
  m_queue.push_back(std::move(pack));
}

void CIMPTPChatCustom::OnPlayoutTick() {
  std::unique_ptr<AudioPack> pack;
  {
    std::lock_guard<std::mutex> hold(m_queueLock);
    // An empty queue just skips this tick; the timer keeps running for the next packet.
    if (m_queue.empty()) return;
    pack = std::move(m_queue.front());
    m_queue.pop_front();
  }
  // Copied and posted outside the queue lock, so the thread that delivers packets does not wait
  // for the worker's queue.
  char* copy = new (std::nothrow) char[kRoomAudioBytes];
  if (!copy) return;
  std::memcpy(copy, pack->data, kRoomAudioBytes);
  // A successful post hands the buffer over; after a failed one it is still owned here and must be
  // freed.
  if (!PostToWorker(WM_AVIO_RCVAUDIO, copy, kRoomAudioBytes)) delete[] copy;
}

}  // namespace IMPTPChat
