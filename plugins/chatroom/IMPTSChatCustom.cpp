/*
 * Carries one room member's relayed audio and video from the network thread to the decoder, which
 * runs on a media thread of its own. Audio passes two queues: OnRcvRoomMedia fills m_received, a
 * timer tick moves at most one packet on to m_decodeQueue, and a posted message makes the media
 * thread decode it. Video is not paced: each datagram travels as a posted heap copy to the frame
 * assembler, which hands frames back through OnAssembledFrame. Nothing reaches the media thread
 * before StartMedia has run.
 */
#include "plugins/chatroom/IMPTSChatCustom.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>
#include <new>

#include "libs/chatroom/ChatRoomCodes.h"
#include "platform/media/Wave.h"
#include "plugins/chatroom/RoomMediaFrames.h"

namespace IMPTPChat {

namespace {

// A heap copy of one video datagram, as posted with 1076.
struct ChunkCopy {
  size_t length;
  std::unique_ptr<char[]> bytes;
};

// The highest priority the system grants this thread; an ordinary one when
// none is granted.
void RaiseCurrentThreadPriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_max(SCHED_FIFO);
  if (param.sched_priority > 0) pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace

CIMPTSChatCustom::CIMPTSChatCustom(unsigned int id) : IAVIOCustomBase(id) {}

// The order matters: m_bClosing turns new datagrams away, the timer stops feeding the thread, the
// thread is joined, and the queues are emptied last, when neither of them uses the queues any
// more.
CIMPTSChatCustom::~CIMPTSChatCustom() {
  m_bClosing = true;
  KillAudioTimer();
  StopMedia();
  ClearQueues();
}

int CIMPTSChatCustom::SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int) {
  sent = 0;
  return 0;
}

int CIMPTSChatCustom::SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int) {
  sent = 0;
  return 0;
}

void CIMPTSChatCustom::StartMedia() {
  m_bMediaStarted = true;
  // The codec reads rate, channels and bits; the stored average rate is never
  // used.
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 16000;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 32000;
  SetAudioCodec("SPEEXSTEREO", &format);
  m_CodecMgr.SetAudioBitrate(16000);
  m_CodecMgr.SetVideoSize(2);
  m_nVideoSize = 2;
  InitCodec(9);

  {
    plat::ScopedLock<plat::CriticalSection> lock(m_postLock);
    if (m_thread.Running()) return;
    // Set before Start because the thread clears the flag itself when it ends; set afterwards, it
    // could overwrite that and let posts through to a thread that takes none.
    m_bThreadTaking = true;
  }
  if (!m_thread.Start([this] { MediaThread(); })) {
    plat::ScopedLock<plat::CriticalSection> lock(m_postLock);
    m_bThreadTaking = false;
    return;
  }
  // The system's timer resolution needs no raising here: the timer thread
  // sleeps to absolute deadlines.
  if (m_bPaced) SetTimerPeriod(kDefaultPeriodMs);
}

void CIMPTSChatCustom::SetTimerPeriod(unsigned ms) {
  if (ms == m_nTimerPeriod && m_timer.Running()) return;
  m_nTimerPeriod = ms;
  m_timer.Start(ms, [this] { OnAudioTimer(); });
}

void CIMPTSChatCustom::KillAudioTimer() { m_timer.Kill(); }

// With the timer killed first, no tick feeds the thread while it winds down. The codecs are closed
// only after Join, since the media thread may decode with them until its last message.
void CIMPTSChatCustom::StopMedia() {
  if (m_bPaced) KillAudioTimer();
  if (!m_bMediaStarted) return;
  m_bMediaStarted = false;
  // The loop ends at WM_QUIT; a message being handled finishes first.
  m_thread.PostQuit();
  m_thread.Join();
  DestroyCodec();
}

void CIMPTSChatCustom::ClearQueues() {
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_listLock);
    m_received.clear();
  }
  plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
  m_decodeQueue.clear();
}

void CIMPTSChatCustom::SetListening(bool listening) {
  m_bListening = listening;
  if (!listening) ClearQueues();
}

size_t CIMPTSChatCustom::GetReceivedAudioCount() {
  plat::ScopedLock<plat::CriticalSection> lock(m_listLock);
  return m_received.size();
}

size_t CIMPTSChatCustom::GetDecodeQueueCount() {
  plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
  return m_decodeQueue.size();
}

bool CIMPTSChatCustom::PostToMediaThread(UINT message, WPARAM wParam, LPARAM lParam) {
  // Testing the flag and posting happen under one lock. Otherwise the media thread could finish
  // its final drain between the two, and a heap copy posted after that would never be freed.
  plat::ScopedLock<plat::CriticalSection> lock(m_postLock);
  return m_bThreadTaking && m_thread.PostMessage(message, wParam, lParam);
}

void CIMPTSChatCustom::OnRcvRoomMedia(const char* data, int length, int command) {
  if (length <= 0 || !data || m_bClosing) return;
  if (command == CHAT_CMD_CHAT_AUDIO) {
    if (!m_bListening || !m_bAudioCodecOpened) return;
    // Never read past the datagram nor past the part of it that is kept.
    RoomAudioFrame head;
    // The full 94 bytes are required, 6 of head and 88 of payload space; anything beyond is not
    // kept. OnAudioMessage relies on this payloadLength check and does not repeat it.
    if (static_cast<unsigned>(length) < kAudioDatagram ||
        !RoomAudioFrame::ReadHead(data, static_cast<size_t>(length), head) ||
        head.payloadLength > kMaxAudioPayload)
      return;
    auto pack = std::unique_ptr<AudioPack>(new (std::nothrow) AudioPack);
    if (!pack) return;
    std::memcpy(pack->buffer, data, kAudioDatagram);
    pack->length = kAudioDatagram;
    plat::ScopedLock<plat::CriticalSection> lock(m_listLock);
    if (m_received.size() >= kMaxReceivedAudio) m_received.pop_front();
    m_received.push_back(std::move(pack));
  } else if (command == CHAT_CMD_CHAT_VIDEO) {
    if (!m_bVideoCodecOpened || !m_bVideoAccepted) return;
    auto* copy = new (std::nothrow) ChunkCopy{static_cast<size_t>(length), nullptr};
    if (!copy) return;
    copy->bytes.reset(new (std::nothrow) char[static_cast<size_t>(length)]);
    if (!copy->bytes) {
      delete copy;
      return;
    }
    std::memcpy(copy->bytes.get(), data, static_cast<size_t>(length));
    // A successful post passes ownership to the media thread; after a failed one the copy is still
    // owned here.
    if (!PostToMediaThread(WM_MEDIA_VIDEOCHUNK, static_cast<WPARAM>(length), reinterpret_cast<LPARAM>(copy)))
      delete copy;
  }
}

bool CIMPTSChatCustom::OnRcvMediaPacket(MediaPacket*& packet) {
  // Once posted, the packet may already have been freed by the media thread, so only the caller's
  // pointer is touched afterwards.
  if (!PostToMediaThread(WM_MEDIA_PACKET, 0, reinterpret_cast<LPARAM>(packet))) return false;
  packet = nullptr;
  return true;
}

void CIMPTSChatCustom::OnAudioTimer() {
  if (!m_bListening) return;
  std::unique_ptr<AudioPack> pack;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_listLock);
    if (m_received.empty()) {
      // Running dry ends the run: the next packet sets the expected sequence anew instead of being
      // measured against the old one.
      m_bPlaying = false;
      return;
    }
    pack = std::move(m_received.front());
    m_received.pop_front();
  }
  const bool justStarted = !m_bPlaying;
  if (justStarted) {
    m_bPlaying = true;
  } else if (!m_bMediaStarted) {
    return;
  }
  std::unique_ptr<char[]> copy(new (std::nothrow) char[kAudioDatagram]);
  if (!copy) return;
  std::memcpy(copy.get(), pack->buffer, kAudioDatagram);
  const auto s = static_cast<unsigned char>(copy[3]);
  bool putBack = false;
  if (justStarted || m_nAudioCounter == 0) {
    m_nExpectedSeq = s;
  } else {
    // The difference is taken modulo 256, so 0 after 255 gives d = 1, in order. With
    // m_nExpectedSeq at 10, packet 12 gives d = 2: it is played, the counter moves to 11 and the
    // packet goes back; the next tick gets d = 1 and plays it for the last time. A d above 5
    // counts as a jump and is followed at once.
    const unsigned d = static_cast<unsigned char>(s - m_nExpectedSeq);
    if (d == 1 || d > 5) {
      m_nExpectedSeq = s;
    } else {
      // A small gap or a repeat: this packet stands in for the missing one
      // now and is played again at the next tick.
      m_nExpectedSeq = static_cast<unsigned char>(m_nExpectedSeq + 1);
      putBack = true;
    }
  }
  // The counter runs to 1000 and then returns to 0, which makes the next tick adopt its packet's
  // sequence number whatever the gap.
  if (++m_nAudioCounter > 1000) m_nAudioCounter = 0;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
    m_decodeQueue.push_back(std::move(copy));
  }
  // Posted after the copy is queued, so the thread finds it on waking. The message itself carries
  // no pointer.
  PostToMediaThread(WM_MEDIA_AUDIOPACKET, kAudioDatagram, 0);
  if (putBack) {
    plat::ScopedLock<plat::CriticalSection> lock(m_listLock);
    m_received.push_front(std::move(pack));
  }
}

void CIMPTSChatCustom::OnAudioMessage() {
  std::unique_ptr<char[]> copy;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
    // ClearQueues may have emptied the queue after the message was posted.
    if (m_decodeQueue.empty()) return;
    copy = std::move(m_decodeQueue.front());
    m_decodeQueue.pop_front();
  }
  RoomAudioFrame head;
  RoomAudioFrame::ReadHead(copy.get(), kAudioDatagram, head);
  OnReceiverAudioData(m_nID, kAudioDatagram, head.sequence, copy.get() + RoomAudioFrame::kHeadBytes,
                      head.payloadLength, 1);
}

void CIMPTSChatCustom::OnAssembledFrame(uint8_t frameSequence, uint32_t frameLength, const char* data,
                                        uint32_t length) {
  // The decoder reads the frame and does not change it.
  OnReceiverVideoData(m_nID, frameLength, frameSequence, const_cast<char*>(data), length);
}

// Audio messages need nothing here, because their data lies in m_decodeQueue.
void CIMPTSChatCustom::FreeMessage(const plat::ThreadMessage& msg) {
  if (msg.message == WM_MEDIA_VIDEOCHUNK)
    delete reinterpret_cast<ChunkCopy*>(msg.lParam);
  else if (msg.message == WM_MEDIA_PACKET)
    delete reinterpret_cast<MediaPacket*>(msg.lParam);
}

void CIMPTSChatCustom::MediaThread() {
  RaiseCurrentThreadPriority();
  plat::ThreadMessage msg;
  while (m_nStatus == 1 && plat::GetMessage(msg) != plat::kGetMessageQuit) {
    if (msg.message == WM_MEDIA_AUDIOPACKET) {
      OnAudioMessage();
    } else if (msg.message == WM_MEDIA_VIDEOCHUNK) {
      // The chunk is freed as soon as AddDatagram returns, so the assembler must not keep pointers
      // into it.
      std::unique_ptr<ChunkCopy> copy(reinterpret_cast<ChunkCopy*>(msg.lParam));
      if (copy) m_assembler.AddDatagram(copy->bytes.get(), copy->length, *this);
    } else if (msg.message == WM_MEDIA_PACKET) {
      auto* packet = reinterpret_cast<MediaPacket*>(msg.lParam);
      if (!packet) break;
      OnReceiveMediaData(packet);
      delete packet;
    }
  }
  // Nothing is posted from here on; what is still queued is freed.
  plat::ScopedLock<plat::CriticalSection> lock(m_postLock);
  // m_postLock stays held until the drain is done: a poster either came earlier and its copy is
  // freed below, or it sees false and keeps its copy.
  m_bThreadTaking = false;
  while (plat::PeekMessage(msg, true)) FreeMessage(msg);
}

}  // namespace IMPTPChat
