// Audio capture-encode-send: the microphone's blocks are measured, shown as
// a level and encoded and sent on one high-priority capture thread per
// sender.
//
// Road of one block: the wave device's notify thread -> the capture source
// -> PostAudioBlock, which copies the block into the newest sender's block
// store and posts it to that sender's capture thread -> OnCapturedData ->
// the encode sender -> the send callback.
//
// Locks: the audio send lock (registry, Init, Start, Release) before a
// sender's state lock (OnCapturedData, Release). PostAudioBlock takes only
// the holder lock, which is never held while a device or thread is stopped.
// A sender is deleted by its final Release, after its capture thread ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "avengine/devices/SectionLock.h"
#include "avengine/devices/Thread.h"
#include "avengine/pipeline/Capture.h"
#include "avengine/pipeline/CaptureEnc.h"
#include "avengine/pipeline/EncodeSender.h"

namespace mevo {

// The thread message that carries a captured block.
inline constexpr UINT kCapturedBlockMessage = 1025;

// (null, level, 2) for every captured block, on the capture thread.
typedef void (*AudioPreviewCallback)(short* data, int size, int kind);
void SetAudioPreviewCallback(AudioPreviewCallback callback);

// The level of a block of `length` bytes: its largest sample (from 0, so an
// all-negative block gives 0) * 100 / 32767. 16 bits only; 8 bits gives 0,
// any other depth -1.
int CalcAudioLevel(const short* data, unsigned length, unsigned bitsPerSample, int* peak);
int CalcAudioLevel(const short* data, unsigned length, unsigned bitsPerSample);

// One captured block.
class CAudioBufMem {
 public:
  static constexpr int kPayloadBytes = 960;
  virtual ~CAudioBufMem() = default;

  uint8_t payload[kPayloadBytes];
  int length = 0;
  uint8_t kind = 2;
  int aux = 0;
};

// The capture thread's blocks: ten made at start; when all are in flight a
// new one is made (and kept until the store goes), so taking never fails.
class CAudioBufQueue {
 public:
  static constexpr int kBlocks = 10;
  CAudioBufQueue();
  ~CAudioBufQueue();
  CAudioBufQueue(const CAudioBufQueue&) = delete;
  CAudioBufQueue& operator=(const CAudioBufQueue&) = delete;

  // The most recently given back block; null only when memory ran out.
  CAudioBufMem* Take();
  void Give(CAudioBufMem* block);
  // Blocks made beyond the first ten.
  size_t ExtraCount();

 private:
  CSectionLock m_lock;
  CAudioBufMem* m_blocks;
  std::vector<CAudioBufMem*> m_free;
  std::vector<CAudioBufMem*> m_extra;
};

class CAudioCapThread : public CThread {
 public:
  explicit CAudioCapThread(CCaptureEnc* owner);
  ~CAudioCapThread() override;

  CAudioBufQueue& Blocks() { return m_blocks; }
  // Capture threads alive in the process (diagnostics and tests).
  static int LiveCount();

 protected:
  void Run() override;

 private:
  CCaptureEnc* m_owner;
  CAudioBufQueue m_blocks;
};

class CAudioCaptureEncodeSender : public CCaptureEnc {
 public:
  explicit CAudioCaptureEncodeSender(const AVIOMediaDesc* desc);
  ~CAudioCaptureEncodeSender() override;

  uint8_t GetMediaKind() override { return m_mediaKind; }
  // Counts the user and starts the capture on the device (null: the
  // default). The capture's result; 1 without a capture.
  int Start(const int* deviceIndex) override;
  // Drops a user; the last one deletes the sender. 0.
  int Release() override;
  int AddRef() override;
  int DecRef() override;
  int InitDevice(const AVIOMediaDesc*, const uint8_t*) override { return 1; }
  // Makes what is missing: encode sender, capture thread, process manager
  // and the audio capture. 0; 1 when a step fails (what was made stays, the
  // caller releases the sender).
  int Init(const AVIOMediaDesc* desc, const void* format, CCaptureInitData* initData, int argument) override;
  void ReservedA() override {}
  int ReservedB() override { return -1; }
  CCaptureBufferProcessManager* GetProcessManager() override { return m_processManager; }
  // Level, preview and encoding of one block; on the capture thread. 1 once
  // the sender stopped.
  int OnCapturedData(const void* data, int length, int aux, uint8_t kind, int reserved) override;

  CEncodeSender* Encoder() const { return m_encoder; }
  CAudioCapThread* CaptureThread() const { return m_thread; }

 private:
  uint8_t m_mediaKind = 13;
  uint8_t m_descMedia;
  CEncodeSender* m_encoder = nullptr;
  CSectionLock m_stateLock;
  CCaptureBufferProcessManager* m_processManager = nullptr;
  AVIOMediaDesc m_desc;
  int m_frameBytes = 0;
  CodecMediaType* m_captureFormat = nullptr;
  const void* m_codecFormat = nullptr;
  CCapture2* m_capture = nullptr;
  CAudioCapThread* m_thread = nullptr;
  bool m_stopped = true;
};

// The registered sender with an equal descriptor, or a new one.
CAudioCaptureEncodeSender* CreateAudioSender(const AVIOMediaDesc* desc);
// The capture sources' audio-block function: queues the block to the newest
// sender's capture thread. Always 0.
int PostAudioBlock(const void* data, int length, int aux, uint8_t kind, int reserved);
// Registered senders (diagnostics and tests).
size_t AudioSenderCount();

}  // namespace mevo
