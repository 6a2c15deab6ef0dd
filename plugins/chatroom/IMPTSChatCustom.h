// Receives the audio and video the room server relays from the member on one
// microphone slot of a big room and hands them, decoded, to the device
// library. Audio goes through a 20 ms jitter pacer; video chunks are put back
// together into frames on the receiver's media thread.
//
// Threads: OnRcvRoomMedia runs on the room connection's media receive thread,
// OnAudioTimer on the timer thread, decoding and reassembly on the media
// thread, everything else on the room window's UI thread. The list lock
// guards the received-audio list, the queue lock the decode queue; they are
// never held together. Video chunks and media packets cross to the media
// thread only as posted heap copies; the post lock makes sure none is posted
// once the thread has stopped taking them, so every copy is freed.
#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include "include/hostadd/MediaPacket.h"
#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/avdevices/RoomFrameAssembly.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/sys/RoomMediaTimer.h"

namespace IMPTPChat {

constexpr UINT WM_MEDIA_AUDIOPACKET = 1075;
constexpr UINT WM_MEDIA_VIDEOCHUNK = 1076;
constexpr UINT WM_MEDIA_PACKET = 1080;

// One received audio datagram waiting for the pacer.
struct AudioPack {
  static constexpr unsigned kCapacity = 114;
  char buffer[kCapacity] = {};
  unsigned length = 0;
};

class CIMPTSChatCustom : public IAVIOCustomBase, private IRoomFrameSink {
 public:
  // A room audio datagram: the 6-byte head and one 88-byte Speex stereo packet.
  static constexpr unsigned kAudioDatagram = 94;
  static constexpr unsigned kMaxAudioPayload = 88;
  // One second of sound; at the bound the oldest packet goes.
  static constexpr size_t kMaxReceivedAudio = 50;
  static constexpr unsigned kDefaultPeriodMs = 20;

  explicit CIMPTSChatCustom(unsigned int id);
  ~CIMPTSChatCustom() override;

  int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) override;
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                    unsigned int len) override;

  // Relayed room media: 770 audio, 771 video; anything else is ignored.
  virtual void OnRcvRoomMedia(const char* data, int length, int command);
  // Hands a media packet to the media thread, which then owns it (the
  // caller's pointer becomes null). False when it could not be posted.
  virtual bool OnRcvMediaPacket(MediaPacket*& packet);

  // Configures the codecs and starts the media thread and the pacer's timer.
  void StartMedia();
  // Stops the timer and the media thread and closes the codecs.
  void StopMedia();
  void SetTimerPeriod(unsigned ms);
  // Stops the pacer's timer; returns once no tick runs any more.
  void KillAudioTimer();
  // Frees the received-audio list and the decode queue.
  void ClearQueues();

  // One tick of the pacer: hands at most one audio packet on.
  void OnAudioTimer();

  // Listening 0 also empties both audio queues.
  void SetListening(bool listening);
  void SetVideoAccepted(bool accepted) { m_bVideoAccepted = accepted; }
  bool IsListening() const { return m_bListening; }
  bool IsVideoAccepted() const { return m_bVideoAccepted; }
  void SetRoomWnd(void* wnd) { m_pRoomWnd = wnd; }

  bool IsMediaStarted() const { return m_bMediaStarted; }
  bool IsPlaying() const { return m_bPlaying; }
  unsigned char GetExpectedAudioSeq() const { return m_nExpectedSeq; }
  size_t GetReceivedAudioCount();
  size_t GetDecodeQueueCount();
  DWORD GetMediaThreadId() const { return m_thread.Id(); }

 private:
  void MediaThread();
  void OnAudioMessage();
  void OnAssembledFrame(uint8_t frameSequence, uint32_t frameLength, const char* data,
                        uint32_t length) override;
  bool PostToMediaThread(UINT message, WPARAM wParam, LPARAM lParam);
  static void FreeMessage(const plat::ThreadMessage& msg);

  void* m_pRoomWnd = nullptr;
  plat::Thread m_thread;
  plat::CRoomMediaTimer m_timer;
  unsigned m_nTimerPeriod = kDefaultPeriodMs;
  std::atomic<bool> m_bMediaStarted{false};
  std::atomic<bool> m_bClosing{false};
  std::atomic<bool> m_bListening{true};
  std::atomic<bool> m_bVideoAccepted{true};
  const bool m_bPaced = true;
  std::atomic<bool> m_bPlaying{false};
  std::atomic<unsigned char> m_nExpectedSeq{0};
  unsigned m_nAudioCounter = 0;

  plat::CriticalSection m_listLock;
  std::deque<std::unique_ptr<AudioPack>> m_received;
  plat::CriticalSection m_queueLock;
  std::deque<std::unique_ptr<char[]>> m_decodeQueue;
  // Held while posting a heap copy and while the media thread stops taking them.
  plat::CriticalSection m_postLock;
  bool m_bThreadTaking = false;

  CRoomFrameAssembler m_assembler;
};

}  // namespace IMPTPChat
