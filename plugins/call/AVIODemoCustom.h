// The loop-back test endpoint: shows the user their own camera and lets them
// hear their own microphone through the whole coding chain, without a peer.
// It registers with the device library under the fixed id 10010, takes the
// encoded audio and video the library hands every endpoint, and feeds them
// straight back as if a peer had sent them, so that they are decoded, played
// and shown in the receive windows.
//
// Threads: Start, Stop and the destructor on the UI thread. SendAudioData
// and SendVideoData run on the device library's mixing threads and only copy
// and post (1075 / 1076, wParam the length, lParam a heap copy that the
// receiver frees). Decoding runs on the endpoint's own message thread. Its
// stop is cooperative: up to 50 quits of 10 ms each, then it is let go
// (never killed) and the destructor waits for it.
//
// Ownership: the call window that shows it owns it and deletes it when it
// goes; Stop comes first.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "libs/avdevices/AVIOCustomBase.h"
#include "platform/sys/Thread.h"

class CAVIODemoCustom : public IAVIOCustomBase {
 public:
  // The id under which the loop-back registers and reports all its data.
  static constexpr unsigned long kLoopBackId = 10010;
  static constexpr unsigned int kAudioParam = 9;
  static constexpr int kVideoSizeIndex = 2;  // 320 × 240
  static constexpr int kQuitTries = 50;
  static constexpr DWORD kQuitWaitMs = 10;

  // A base endpoint for `uin`; the own uin is read from the host.
  explicit CAVIODemoCustom(unsigned int uin);
  ~CAVIODemoCustom() override;

  // Which codecs Start sets: the endpoint's and the device manager's (the
  // call window's loop-back), or the endpoint's alone, leaving the manager's
  // audio codec and video size as its owner set them (the media plug-in's
  // preview).
  enum class Codecs { kEndpointAndManager, kEndpointOnly };
  // Codecs, registration (10010) and the thread.
  void Start(Codecs codecs = Codecs::kEndpointAndManager);
  // Thread, codecs and registration undone; also on a never-started endpoint.
  void Stop();
  int IsRunning() const { return m_bRunning.load(); }
  unsigned int GetOwnUin() const { return m_nOwnUin; }
  // Whether its thread exists (one that did not end in time stays).
  bool HasThread() const { return m_pThread != nullptr; }

  int SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) override;
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data, unsigned int len) override;

 private:
  void ThreadProc();
  // A heap copy of `len` bytes to the thread as `message`; freed when the
  // post fails.
  void Post(UINT message, const char* data, unsigned int len);

  std::unique_ptr<plat::Thread> m_pThread;
  std::atomic<DWORD> m_threadId{0};
  unsigned int m_nOwnUin = 0;
  std::atomic<unsigned char> m_nAudioSeq{0};
  std::atomic<unsigned char> m_nVideoSeq{0};
  std::atomic<int> m_bRunning{0};
  // The base's codec-ready flags as the mixing threads may read them.
  std::atomic<bool> m_audioReady{false};
  std::atomic<bool> m_videoReady{false};
  // Whether the thread still takes posted copies: cleared by the thread,
  // under the lock, before it frees what is left in its queue, so a copy
  // posted by a capture thread afterwards is freed by the poster.
  std::mutex m_postLock;
  bool m_taking = false;
};
