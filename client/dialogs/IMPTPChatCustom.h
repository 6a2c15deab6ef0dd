// The client's peer-to-peer audio/video service "SALLIVO" on the UDP channel
// library. When a peer calls for the service the channel library asks the
// factory for one endpoint per peer. The endpoint answers by itself when the
// caller asks for it (and is a contact), carries Speex audio and video frames
// as channel datagrams, decodes what arrives on a worker thread of its own and
// reports every channel event to the plug-in window registered with the host
// as "SALLIVO" (message 1424, sent: the reporter waits). It never calls.
//
// Threads: OnCall, OnCancelCall, OnRefuse, OnAccept and the reports of
// received DISCONNECT and FATALSTATUS run on the UI thread; OnEstablished and
// OnReceiverData on the channel's receive thread; SendAudioData and
// SendVideoData on the device library's encoding threads. Decoding and frame
// reassembly happen only on the worker thread.
//
// Ownership: whoever takes the endpoint from a 1424 report and ends the link
// deletes it. An endpoint whose link ended while no window took the report is
// deleted by the factory on the UI thread; those left at exit go with
// CIMPTPChatCustomFactory::DeleteEndpoints.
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
#include "libs/udpchannel/CustomFactory.h"
#include "platform/sys/Thread.h"

// Channel events, reported to the "SALLIVO" window: wParam the code below,
// lParam the endpoint's IAVIOCustomBase part.
constexpr UINT WM_AVIO_CHANNELEVENT = 1424;
// Worker-thread messages: wParam the datagram's length, lParam a heap copy of
// it that the worker frees.
constexpr UINT WM_AVIO_RCVAUDIO = 1075;
constexpr UINT WM_AVIO_RCVVIDEO = 1076;

enum PtpChannelEvent : WPARAM {
  PTP_EVENT_ANSWERED = 1,
  PTP_EVENT_CANCELLED = 2,
  PTP_EVENT_REFUSED = 3,
  PTP_EVENT_ESTABLISHED = 5,
  PTP_EVENT_DISCONNECTED = 6,
  PTP_EVENT_FATAL = 8,
};

class CIMPTPChatCustom : public IAVIOCustomBase, public CChannelCustom, private IRoomFrameSink {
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
  // OnDisconnect asks the worker to quit this many times, 5 ms apart.
  static constexpr int kQuitAttempts = 50;
  static constexpr DWORD kQuitWaitMs = 5;

  CIMPTPChatCustom(unsigned int peerUin, unsigned int audioQuality);
  ~CIMPTPChatCustom() override;

  // Sends the answer document with the channel's Accept; link state 1.
  void AcceptPeer(unsigned long& seqOut, int autoLink);

  int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) override;
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                    unsigned int len) override;

  void OnCall(unsigned int peerUin, CMarkup& xml) override;
  void OnCancelCall(unsigned int peerUin) override;
  void OnRefuse(unsigned int peerUin) override;
  void OnAccept(unsigned int peerUin, CMarkup& xml) override;
  void OnEstablished(unsigned int peerUin) override;
  void OnReceiverData(unsigned int peerUin, char* data, unsigned int len) override;
  void OnDisconnect(unsigned int peerUin) override;
  void OnStatus(unsigned int, CMarkup&) override {}
  void OnFatalStatus(unsigned int peerUin, const char* info) override;

  // Received audio is dropped while the switch is off (on at construction).
  void SetAudioReceive(bool on) { m_audioReceive = on ? 1u : 0u; }
  // The pause after each full video chunk; tests record it instead.
  void SetSleepHook(std::function<void(DWORD)> hook) { m_sleep = std::move(hook); }

  int GetLinkState() const { return m_linkState.load(); }
  std::string GetNote() const;
  std::string GetStatusText() const;
  unsigned int GetEventPeer() const { return m_eventPeer.load(); }
  bool WorkerRunning() const { return m_worker.Running(); }

 protected:
  // One datagram to the peer through the channel.
  virtual void Transmit(char* data, unsigned int len);

 private:
  void Notify(WPARAM code);
  void WorkerLoop();
  void OnVideoDatagram(const char* data, size_t length);
  void OnAssembledFrame(uint8_t frameSequence, uint32_t frameLength, const char* data,
                        uint32_t length) override;
  bool PostToWorker(UINT message, char* copy, unsigned int len);
  static void FreeQueued(const plat::ThreadMessage& msg);

  const unsigned int m_audioQuality;
  std::atomic<uint8_t> m_linkState{kNew};
  std::atomic<unsigned int> m_eventPeer{0};
  std::atomic<unsigned int> m_audioReceive{1};
  mutable std::mutex m_textLock;
  std::string m_note;
  std::string m_statusText;

  plat::Thread m_worker;
  std::mutex m_postLock;
  bool m_workerTaking = false;
  // A worker that did not end in time closes the codecs itself as it ends.
  std::atomic<bool> m_workerClosesCodecs{false};
  CRoomFrameAssembler m_assembler;

  std::function<void(DWORD)> m_sleep;
  std::mutex m_audioSendLock;
  char m_audioDatagram[AVIOAudioPacket::kHeadBytes + kMaxAudioPayload] = {};
  std::mutex m_videoSendLock;
  char m_videoDatagram[AVIOVideoPacket::kHeadBytes + AVIOVideoPacket::kMaxChunk] = {};
};

class CIMPTPChatCustomFactory : public CCustomFactory {
 public:
  static constexpr const char* kServiceName = "SALLIVO";
  static constexpr unsigned int kAudioQuality = 9;

  CChannelCustom* CreateCustom(unsigned int peerUin) override;
  const char* getFactoryName() override { return kServiceName; }

  // Deletes every endpoint the factory made that nobody deleted yet (at exit,
  // before the channel manager goes).
  static void DeleteEndpoints();
  // Endpoints made by the factory and still alive.
  static size_t EndpointCount();
};
