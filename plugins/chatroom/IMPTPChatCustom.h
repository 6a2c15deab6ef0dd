// The room's peer-to-peer audio/video link "IMPTPCHAT": two members of a
// ten-person video room exchange audio and video directly over a UDP channel.
// The shared peer link carries the media, decodes on its worker and reports;
// here links are placed as well as answered, every document and report
// carries the room id, the codecs start only while the room's window is
// there, a link can be stopped from this side, and a link is also the playout
// path of the member's room audio, paced by a 20 ms timer.
//
// The room window is found through the host by ("IMPTPCHAT", room id) and
// asked, through IRoomLinkWindow, whether a caller is a member of the room and
// whether a member's flag bit 2 is set.
//
// Threads: QueueAudioPacket on the thread that hands room audio over; the
// playout ticks on the timer's own thread; the rest as the shared link says.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "libs/avdevices/PeerMediaLink.h"
#include "libs/udpchannel/CustomFactory.h"
#include "platform/sys/RoomMediaTimer.h"

namespace IMPTPChat {

// What a link asks of its room window. UI thread.
class IRoomLinkWindow {
 public:
  // Whether `uin` is a member of the window's room.
  virtual bool IsRoomMember(DWORD uin) = 0;
  // Bit 2 (value 4) of the member's flags.
  virtual bool GetMemberFlagBit2(DWORD uin) = 0;

 protected:
  ~IRoomLinkWindow() = default;
};

class CIMPTPChatCustom : public CPeerMediaLink {
 public:
  // One room audio packet: the 6-byte head and an 88-byte Speex packet.
  static constexpr unsigned kRoomAudioBytes = 94;
  // One second of room audio; at the bound the oldest packet goes.
  static constexpr size_t kMaxQueuedAudio = 50;
  static constexpr unsigned kPlayoutPeriodMs = 20;

  CIMPTPChatCustom(unsigned int peerUin, unsigned int audioQuality);
  ~CIMPTPChatCustom() override;

  // Calls the peer for `roomId` (NOTE, VIDEOSIZE "0", ROOMID, AUTOLINK "1");
  // link state 1.
  void CallPeer(unsigned roomId, unsigned long& seqOut);
  // Answers with VIDEOSIZE "0", ROOMID, AUTOLINK "1"; link state 1.
  void AcceptPeer(unsigned long& seqOut, unsigned roomId);
  // Ends the link from this side: playout, channel, worker, codecs, and the
  // device manager's registration.
  void StopLink(unsigned long& seqOut);
  // One room audio packet of the peer for playout; fewer than 94 bytes are
  // dropped.
  void QueueAudioPacket(const BYTE* packet, unsigned length);
  // One playout tick: the oldest queued packet goes to the worker.
  void OnPlayoutTick();

  void OnCall(unsigned int peerUin, CMarkup& xml) override;
  void OnEstablished(unsigned int peerUin) override;
  void OnDisconnect(unsigned int peerUin) override;

  unsigned GetRoomId() const { return m_roomId.load(); }
  // Set by the room window when it registers the link with the device manager.
  void SetRegistered(bool registered) { m_registered = registered ? 1u : 0u; }
  bool IsRegistered() const { return m_registered != 0; }
  bool IsPlayoutRunning() const { return m_playout.Running(); }
  size_t GetQueuedAudioCount();

 protected:
  HWND ReportWindow() override;

 private:
  struct AudioPack {
    BYTE data[114] = {};
    unsigned length = 114;
  };
  IRoomLinkWindow* RoomWindow();
  void StopPlayout();
  void ClearQueue();

  std::atomic<unsigned> m_roomId{0};
  std::atomic<unsigned> m_registered{0};
  std::mutex m_queueLock;
  std::deque<std::unique_ptr<AudioPack>> m_queue;
  std::mutex m_playoutLock;  // starts and stops of the timer
  plat::CRoomMediaTimer m_playout;
};

// The channel library's factory of the room's links.
class CIMPTPChatCustomFactory : public CCustomFactory {
 public:
  static constexpr const char* factoryName = "IMPTPCHAT";
  CChannelCustom* CreateCustom(unsigned int peerUin) override;
  const char* getFactoryName() override { return factoryName; }
  // The audio quality of links made afterwards (9 at start).
  static void SetAudioQuality(unsigned quality) { m_AudioQuality = quality; }
  static unsigned GetAudioQuality() { return m_AudioQuality; }

 private:
  static inline std::atomic<unsigned> m_AudioQuality{9};
};

}  // namespace IMPTPChat
