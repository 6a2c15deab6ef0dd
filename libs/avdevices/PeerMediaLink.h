// One peer-to-peer audio/video link over a UDP channel: the shared part of the
// client's "SALLIVO" endpoint and the chat-room plug-in's "IMPTPCHAT" link.
// It carries encoded audio and video frames as the one-to-one call service's
// datagrams, decodes what arrives on a worker thread of its own through the
// session endpoint base, and reports channel events to a window with message
// 1424. The derived service says which window, how a call is answered and
// what establishing the link starts.
//
// Threads: signalling reports (OnCall, OnCancelCall, OnRefuse, OnAccept and
// those of a received DISCONNECT or FATALSTATUS) run on the UI thread;
// OnEstablished and OnReceiverData on the channel's receive thread;
// SendAudioData and SendVideoData on the device library's encoding threads.
// Decoding and frame reassembly happen only on the worker thread. A report
// from another thread waits for the UI thread, but gives up once the link is
// being stopped or deleted, so stopping on the UI thread never waits for a
// report that waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/avdevices/AVIOPackets.h"
#include "libs/avdevices/RoomFrameAssembly.h"
#include "libs/udpchannel/ChannelCustom.h"
#include "platform/sys/Thread.h"

class CMarkup;

// Channel events, reported to the service's window: wParam the code below,
// lParam the link's IAVIOCustomBase part.
constexpr UINT WM_AVIO_CHANNELEVENT = 1424;
// Worker-thread messages: wParam the datagram's length, lParam a heap copy of
// it that the worker frees. An unheard audio datagram is decoded and not
// played: the decoder follows the peer's encoder from its first frame, even
// where the sound is let go.
constexpr UINT WM_AVIO_RCVAUDIO = 1075;
constexpr UINT WM_AVIO_RCVVIDEO = 1076;
constexpr UINT WM_AVIO_RCVAUDIO_UNHEARD = 1077;

enum PtpChannelEvent : WPARAM {
  PTP_EVENT_ANSWERED = 1,
  PTP_EVENT_CANCELLED = 2,
  PTP_EVENT_REFUSED = 3,
  PTP_EVENT_ESTABLISHED = 5,
  PTP_EVENT_DISCONNECTED = 6,
  PTP_EVENT_FATAL = 8,
};

class CPeerMediaLink : public IAVIOCustomBase, public CChannelCustom, private IRoomFrameSink {
 public:
  enum LinkState : uint8_t {
    kNew = 0,
    kAnswered = 1,
    kEstablished = 2,
    kEnded = 3,
    kNotFriend = 4,
  };
  // Payload room of one audio datagram.
  static constexpr unsigned kMaxAudioPayload = 4090;
  static constexpr DWORD kFullChunkPauseMs = 3;

  CPeerMediaLink(unsigned int peerUin, unsigned int audioQuality);
  // EndLink, then closes the codecs.
  ~CPeerMediaLink() override;

  int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) override;
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                    unsigned int len) override;

  void OnCancelCall(unsigned int peerUin) override;
  void OnRefuse(unsigned int peerUin) override;
  void OnAccept(unsigned int peerUin, CMarkup& xml) override;
  void OnReceiverData(unsigned int peerUin, char* data, unsigned int len) override;
  // Asks the worker to quit (50 times, 5 ms apart), closes the codecs, code 6.
  void OnDisconnect(unsigned int peerUin) override;
  void OnStatus(unsigned int, CMarkup&) override {}
  void OnFatalStatus(unsigned int peerUin, const char* info) override;

  // Received audio is dropped while the switch is off (on at construction).
  void SetAudioReceive(bool on) { m_audioReceive = on ? 1u : 0u; }
  bool GetAudioReceive() const { return m_audioReceive != 0; }
  // The pause after each full video chunk; tests record it instead.
  void SetSleepHook(std::function<void(DWORD)> hook) { m_sleep = std::move(hook); }

  int GetLinkState() const { return m_linkState.load(); }
  std::string GetNote() const;
  std::string GetStatusText() const;
  unsigned int GetEventPeer() const { return m_eventPeer.load(); }
  bool WorkerRunning() const { return m_worker.Running(); }

 protected:
  // The window the link reports to; null when there is none.
  virtual HWND ReportWindow() = 0;
  // A report that no window took.
  virtual void OnUnreported(WPARAM) {}
  // One datagram to the peer through the channel.
  virtual void Transmit(char* data, unsigned int len);
  // One well-formed video chunk on the worker thread (its head read, the
  // chunk inside the frame it names); by default straight to the assembler.
  virtual void OnVideoChunk(const RoomVideoChunkHead& head, const char* chunk);
  // Hands a chunk to the assembler, which may hand a frame on to the
  // decoder; false when it dropped the chunk. Worker thread.
  bool AddFrameChunk(const RoomVideoChunkHead& head, const char* chunk);
  // The worker's assembler: set up before the worker starts, otherwise read
  // on the worker thread only.
  CRoomFrameAssembler& Assembler() { return m_assembler; }
  // The pause after a full video chunk (the sleep hook).
  void Pause(DWORD ms) {
    if (m_sleep) m_sleep(ms);
  }

  // Sends `code` to ReportWindow() and waits for it to be handled (from
  // another thread: until the link is being stopped).
  void Notify(WPARAM code);
  // A new signalling document: the declaration, CR LF, an empty CMDID, with
  // the position on CMDID for AddChildElem.
  static CMarkup NewDocument();
  // The CALL's children read in order, each search starting after the child
  // found last; an absent child is skipped.
  struct CallChildren {
    std::string note;
    bool hasVideoSize = false;
    int videoSize = 0;
    bool hasRoomId = false;
    unsigned roomId = 0;
    int autoLink = 0;
  };
  CallChildren ReadCall(CMarkup& xml, bool withRoomId);

  void StartWorker();
  // Asks the worker to quit up to `attempts` times, `waitMs` apart. True when
  // it ended (or none ran); otherwise it is let go: it closes the codecs
  // itself when it ends, and the destructor waits for it.
  bool StopWorker(int attempts, DWORD waitMs);
  // Posts a heap copy to the worker; false (the copy stays the caller's) when
  // no worker takes messages.
  bool PostToWorker(UINT message, char* copy, unsigned int len);

  void SetNote(const std::string& note);
  // Stops reporting, ends the channel and waits for the worker. A derived
  // link calls it first in its destructor: the channel's threads and the
  // worker call its overrides until then.
  void EndLink();
  // Reports give up waiting, and the link takes nothing more from its peer.
  void BeginStopping() { m_stopping = true; }
  bool Stopping() const { return m_stopping; }

  // An audio payload of the peer that is not to be heard: decoded only, so
  // that the decoder's state stays the one the peer's encoder predicts from.
  // Worker thread.
  virtual void OnUnheardAudio(char* data, unsigned int len);

  const unsigned int m_audioQuality;
  std::atomic<uint8_t> m_linkState{kNew};
  std::atomic<unsigned int> m_eventPeer{0};
  std::atomic<unsigned int> m_audioReceive{1};

 private:
  void WorkerLoop();
  void OnVideoDatagram(const char* data, size_t length);
  void OnAssembledFrame(uint8_t frameSequence, uint32_t frameLength, const char* data,
                        uint32_t length) override;
  static void FreeQueued(const plat::ThreadMessage& msg);

  mutable std::mutex m_textLock;
  std::string m_note;
  std::string m_statusText;
  std::atomic<bool> m_stopping{false};

  plat::Thread m_worker;
  std::mutex m_postLock;
  bool m_workerTaking = false;
  std::atomic<bool> m_workerClosesCodecs{false};
  CRoomFrameAssembler m_assembler;

  std::function<void(DWORD)> m_sleep;
  std::mutex m_audioSendLock;
  char m_audioDatagram[AVIOAudioPacket::kHeadBytes + kMaxAudioPayload] = {};
  std::mutex m_videoSendLock;
  char m_videoDatagram[AVIOVideoPacket::kHeadBytes + AVIOVideoPacket::kMaxChunk] = {};
};
