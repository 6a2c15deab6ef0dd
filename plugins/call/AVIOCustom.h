// One call's endpoint on the "IPVOICE" channel: the device library's endpoint
// for the peer, the channel's service endpoint and a timer handler at once.
// It writes the CALL and ACCEPT documents and reads the peer's, hands every
// channel event to the call window (message 1424, found through the host by
// ("IPVOICE", peer uin)), sends the local audio and video as the call's
// media datagrams and takes the peer's apart: audio through a jitter cache
// paced by a 20 ms timer, video either acknowledged chunk by chunk and resent
// (quality mode 0) or sent once (any other mode). Decoding and reassembly run
// on the shared peer link's worker thread.
//
// Threads: signalling on the thread that hands IM messages to the channel
// manager (the UI thread); OnEstablished, OnReceiverData and acknowledgements
// on the channel's receive thread; SendAudioData, SendVideoData and
// SendCommandData on the device library's mixing threads; OnTimer on the
// endpoint's own timer thread; the cache tick on its periodic timer's thread.
// The endpoint lock guards the audio cache, the chunks in flight and the
// chunk indices taken; no other lock is taken while it is held.
//
// Ownership: the call window owns the endpoint and deletes it after
// Disconnect (the destructor waits for the worker). An endpoint that nobody
// will own deletes itself inside OnCall: when it answers "ONBUSYING", and
// when a window for the peer exists already or none could be made.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "include/hostadd/IMContact.h"
#include "libs/avdevices/PeerMediaLink.h"
#include "libs/udpchannel/GenTimer.h"
#include "libs/udpchannel/ITimerHandler.h"
#include "platform/sys/RoomMediaTimer.h"

// Channel events reported to the call window in wParam of 1424.
enum CallChannelEvent : WPARAM {
  CALL_EVENT_CALL = 1,
  CALL_EVENT_CANCELCALL = 2,
  CALL_EVENT_REFUSE = 3,
  CALL_EVENT_ACCEPT = 4,
  CALL_EVENT_ESTABLISHED = 5,
  CALL_EVENT_DISCONNECT = 6,
  CALL_EVENT_STATUS = 7,
  CALL_EVENT_FATALSTATUS = 8,
};

class CAVIOCustom : public CPeerMediaLink, public ITimerHandler {
 public:
  static constexpr const char* kServiceName = "IPVOICE";
  static constexpr unsigned int kAudioParam = 9;
  // Video resends in quality mode 0.
  static constexpr unsigned int kResendTimer = 3;
  static constexpr unsigned int kResendPeriodMs = 1000;
  static constexpr int kResendPasses = 3;
  static constexpr int kTimerGranularityMs = 30;
  // The audio cache: packets kept back, its bound, the tick, the largest
  // datagram it takes, and the datagrams let go while a call starts.
  static constexpr size_t kCacheDepth = 8;
  static constexpr size_t kCacheBound = 50;
  static constexpr unsigned kCacheTickMs = 20;
  static constexpr unsigned kAudioPackBytes = 116;
  static constexpr unsigned kDiscardedAtStart = 100;
  // The version this endpoint announces; a peer below it gets no video.
  static constexpr int kVideoVersion = 3;

  // Makes the call window of an incoming call for `endpoint` (which the
  // window then owns) and registers it with the host; null when none was
  // made. UI thread, from inside OnCall.
  using IncomingWindowHook = std::function<HWND(CAVIOCustom* endpoint, const IMContact& contact)>;
  static void SetIncomingWindowHook(IncomingWindowHook hook);

  explicit CAVIOCustom(unsigned int peerUin);
  ~CAVIOCustom() override;

  // Signalling, from the call window; `seq` gets the IM message's sequence.
  void StartCall(DWORD& seq);
  void Accept(DWORD& seq);
  void CancelCall(DWORD& seq);
  void Refuse(DWORD& seq);
  // Ends the channel, the worker (cooperatively, 50 × 10 ms) and the codecs,
  // and unregisters the endpoint from the device library.
  void Disconnect(DWORD& seq);

  void SetComment(const std::string& note) { SetNote(note); }
  std::string GetComment() const { return GetNote(); }
  void SetQualityMode(int mode) { m_qualityMode = mode; }
  int GetQualityMode() const { return m_qualityMode.load(); }
  int GetDefaultVideoQualityMode() const { return m_nVideoQualityMode; }
  int GetSender() const { return m_sender.load(); }
  std::string GetFatalInfo() const { return GetStatusText(); }
  unsigned int GetFromUin() const { return GetEventPeer(); }
  int GetDstVersion() const { return m_peerVersion.load(); }
  std::string GetDstAudioEncode() const;
  int GetDstAudioEncodeVer() const { return m_peerAudioVer.load(); }
  std::string GetDstVideoEncode() const;
  int GetDstVideoEncodeVer() const { return m_peerVideoVer.load(); }
  // The decoder's frame size index (a peer's VIDEOSIZE sets 2).
  int GetDecoderSizeIndex() const { return m_CodecMgr.GetVideoSizeIndex(); }
  // The window that owns this endpoint (the caller's window sets itself).
  void SetOwnerWindow(HWND window) { m_owner = window; }
  HWND GetOwnerWindow() const { return m_owner.load(); }

  // Device library slots.
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                    unsigned int len) override;
  int SendCommandData(char* data, unsigned int len) override;

  // Listener.
  void OnCall(unsigned int peerUin, CMarkup& xml) override;
  void OnAccept(unsigned int peerUin, CMarkup& xml) override;
  void OnEstablished(unsigned int peerUin) override;
  void OnReceiverData(unsigned int peerUin, char* data, unsigned int len) override;
  void OnDisconnect(unsigned int peerUin) override;
  void OnStatus(unsigned int peerUin, CMarkup& xml) override;

  // Timer 3: the resends of the frame in flight.
  void OnTimer(unsigned int id) override;

  // One tick of the audio cache: beyond kCacheDepth packets the oldest goes
  // to the worker.
  void UpdateTimer();
  size_t GetCachedAudioCount();
  bool IsSetupComplete() const { return m_setupComplete.load(); }
  bool IsVideoReady() const { return m_videoReady.load(); }
  size_t GetChunksInFlight();

 protected:
  HWND ReportWindow() override;
  void OnVideoChunk(const RoomVideoChunkHead& head, const char* chunk) override;
  // The device library's video switch (process-wide).
  virtual void EnableDevices(int on);
  // Stops the timers, the channel and the worker. A derived endpoint calls
  // it first in its destructor: until then they call its overrides.
  void EndCall();
  // Stops the audio cache's tick; a later OnEstablished does not restart it.
  void StopAudioCacheTimer();

 private:
  struct AudioPack {
    char data[kAudioPackBytes] = {};
    unsigned length = 0;
  };
  // The peer's CALL (withQuality) or ACCEPT children.
  void ReadPeerChildren(CMarkup& xml, bool fromCall);
  void OnAudioDatagram(const char* data, unsigned int len);
  void OnAcknowledged();
  // Deletes this endpoint; the caller returns at once.
  void DeleteSelf();

  std::atomic<int> m_qualityMode{0};
  std::atomic<int> m_peerVersion{1};
  std::atomic<int> m_peerAudioVer{0};
  std::atomic<int> m_peerVideoVer{0};
  std::atomic<int> m_sender{0};
  mutable std::mutex m_peerTextLock;
  std::string m_peerAudio;
  std::string m_peerVideo;
  std::atomic<HWND> m_owner{nullptr};
  std::atomic<bool> m_established{false};
  std::atomic<bool> m_setupComplete{false};

  std::mutex m_lock;  // the endpoint lock
  std::deque<AudioPack> m_audioCache;
  unsigned m_discardedAudio = 0;  // channel receive thread only
  std::vector<std::vector<char>> m_inFlight;
  std::vector<bool> m_takenIndices = std::vector<bool>(256, false);

  std::mutex m_videoSendLock;
  std::atomic<bool> m_videoReady{true};
  int m_resendCount = 0;  // under the endpoint lock

  GenTimer m_timer;
  std::mutex m_cacheTimerLock;
  plat::CRoomMediaTimer m_cacheTimer;
};
