/*
 * Runs this machine's encoded audio and video back through the decoders. Start opens the codecs,
 * registers the endpoint and starts a message thread; the Send methods copy each frame and post it
 * there, and ThreadProc hands it to the base's receive methods. The thread id, the ready flags and
 * m_taking, which its lock guards, decide whether a frame is posted or dropped. Stop ends the
 * thread before it closes the codecs, since the thread decodes with them.
 */
#include "plugins/call/AVIODemoCustom.h"

#include <cstdio>
#include <cstring>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOInterface.h"

CAVIODemoCustom::CAVIODemoCustom(unsigned int uin) : IAVIOCustomBase(uin) {
  if (IMBase* host = IMBase::GetIMInstance()) {
    IMContact me;
    host->GetMyInfo(&me);
    m_nOwnUin = me.number;
  }
}

CAVIODemoCustom::~CAVIODemoCustom() {
  if (m_bRunning || GetAVIODevManager() != nullptr) Stop();
  if (m_pThread) {
    // A thread that did not end when stopped is waited for here: it decodes
    // into this object.
    m_pThread->RequestStop();
    m_pThread->PostQuit();
    m_pThread->Join();
    m_pThread.reset();
    DestroyCodec();
  }
}

void CAVIODemoCustom::Start(Codecs codecs) {
  m_CodecMgr.SetVideoSize(kVideoSizeIndex);
  SetAudioCodec("SPEEXSTEREO", nullptr);
  InitCodec(kAudioParam);
  m_audioReady = m_bAudioCodecOpened != 0;
  m_videoReady = m_bVideoCodecOpened != 0;
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  if (codecs == Codecs::kEndpointAndManager) {
    manager.SetAudioCodec("SPEEXSTEREO", nullptr);
    manager.SetVideoSize(kVideoSizeIndex);
  }
  // From here on frames may arrive, but Post drops them until m_threadId is set below.
  manager.RegisterAVIOCustom(kLoopBackId, this, kAudioParam, 1, 1);
  if (m_pThread) return;  // the last one never ended: it serves on
  auto thread = std::make_unique<plat::Thread>();
  {
    // Set before the thread runs. Set afterwards, it could overwrite the false that a thread
    // ending at once leaves behind, and copies would queue with nobody to free them.
    std::lock_guard<std::mutex> lock(m_postLock);
    m_taking = true;
  }
  if (!thread->Start([this] { ThreadProc(); })) return;
  m_threadId = thread->Id();
  m_pThread = std::move(thread);
  m_bRunning = 1;
}

void CAVIODemoCustom::Stop() {
  bool ended = true;
  if (m_pThread) {
    m_pThread->RequestStop();
    ended = false;
    // Waits about 50 × 10 ms, half a second, at most, so that a long decode does not hold up the
    // caller.
    for (int i = 0; i < kQuitTries && !ended; ++i) {
      m_pThread->PostQuit();
      ended = m_pThread->Join(kQuitWaitMs);
    }
    if (ended) {
      m_pThread.reset();
      m_threadId = 0;
    } else {
      std::fprintf(stderr, "loop-back endpoint: its thread did not end in time; left to end by itself\n");
    }
  }
  m_audioReady = false;
  m_videoReady = false;
  // A thread still running may be decoding: its codecs go with it.
  if (ended) DestroyCodec();
  CAVIODevManager::getInstance().unRegisterAVIOCustom(kLoopBackId);
  m_bRunning = 0;
}

int CAVIODemoCustom::SendAudioData(unsigned int& sent, unsigned char seq, char* data, unsigned int len) {
  m_nAudioSeq = seq;
  if (m_audioReady) Post(WM_AVIO_AUDIO, data, len);
  // The whole length counts as sent even when the frame was dropped.
  sent = len;
  return 1;
}

int CAVIODemoCustom::SendVideoData(unsigned int& sent, unsigned char frameNo, int, char* data, unsigned int len) {
  m_nVideoSeq = frameNo;
  if (m_videoReady) Post(WM_AVIO_VIDEO, data, len);
  sent = len;
  return 1;
}

void CAVIODemoCustom::Post(UINT message, const char* data, unsigned int len) {
  const DWORD thread = m_threadId;
  if (thread == 0 || (data == nullptr && len != 0)) return;
  // Held across the check and the post, so that the thread cannot clear m_taking and drain its
  // queue in between; a copy posted after the drain would leak.
  std::lock_guard<std::mutex> lock(m_postLock);
  if (!m_taking) return;
  char* copy = new char[len > 0 ? len : 1];
  if (len > 0) std::memcpy(copy, data, len);
  if (!plat::PostThreadMessage(thread, message, static_cast<WPARAM>(len), reinterpret_cast<LPARAM>(copy))) {
    delete[] copy;
  }
}

void CAVIODemoCustom::ThreadProc() {
  plat::ThreadMessage msg;
  while (m_nStatus == 1 && !plat::CurrentThreadStopRequested()) {
    if (plat::GetMessage(msg) != plat::kGetMessageOk) break;
    char* data = reinterpret_cast<char*>(msg.lParam);
    const auto len = static_cast<unsigned int>(msg.wParam);
    if (data != nullptr && msg.message == WM_AVIO_AUDIO) {
      OnReceiverAudioData(kLoopBackId, len, m_nAudioSeq, data, len, 1);
    } else if (data != nullptr && msg.message == WM_AVIO_VIDEO) {
      OnReceiverVideoData(kLoopBackId, len, m_nVideoSeq, data, len);
    }
    if (msg.message == WM_AVIO_AUDIO || msg.message == WM_AVIO_VIDEO) delete[] data;
  }
  // Copies still queued are freed; nothing takes them any more, nor is
  // anything posted from now on.
  {
    std::lock_guard<std::mutex> lock(m_postLock);
    m_taking = false;
  }
  while (plat::PeekMessage(msg)) {
    if (msg.message == WM_AVIO_AUDIO || msg.message == WM_AVIO_VIDEO) delete[] reinterpret_cast<char*>(msg.lParam);
  }
}
