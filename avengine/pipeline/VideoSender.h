// Video capture-encode-send. The camera writes every picture into a buffer
// pool that keeps only the latest one; one process-wide compositor pulls that
// picture five times a second on its push thread, runs the video effect over
// it, shows it in the local preview and hands it to the encode sender of
// every video sender, which packs it and calls the send callback.
//
// Road of one picture: the camera's thread -> the capture source's pool ->
// (every 200 ms) CVSourcePushThread -> CVideoCombinPush::Push ->
// CVMediaCombin::Mix (the latest picture, or a black one) -> OnMixedVideo ->
// effect, preview, CEncodeSender::Encode of each sender -> send callback.
//
// Locks: the video send lock (sender registry, the compositor holder, Init,
// Start, Release, and the encoding in OnMixedVideo) before a sender's state
// lock. The push thread takes the send lock in OnMixedVideo, so the push
// thread is never stopped with it held: the last Release of the compositor
// takes it off the holder under the lock and stops and deletes it after the
// lock is left.
//
// Ownership: senders are reference counted; the last Release deletes a
// sender. The compositor lives while any video sender is started (each Start
// counts it once, each Release drops that count again).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "avengine/devices/SectionLock.h"
#include "avengine/devices/Thread.h"
#include "avengine/pipeline/Capture.h"
#include "avengine/pipeline/CaptureEnc.h"
#include "avengine/pipeline/EncodeSender.h"
#include "avengine/pipeline/MediaEffectBase.h"

namespace mevo {

// (picture, byte count, 3) for every composed picture, on the push thread.
typedef void (*VideoPreviewCallback)(short* data, int size, int kind);
void SetVideoPreviewCallback(VideoPreviewCallback callback);

// The pacing token: a thread that sets its ready flag at the end of every
// period; the consumer clears the flag once it has used the token. Started by
// its owner right after construction, stopped by it before the owner goes.
class CRateControlThread : public CThread {
 public:
  explicit CRateControlThread(int periodMs);

  bool IsReady() const { return m_ready.load(std::memory_order_acquire) != 0; }
  void ClearReady() { m_ready.store(0, std::memory_order_release); }
  int PeriodMs() const { return m_periodMs; }

 protected:
  void Run() override;

 private:
  const int m_periodMs;
  // The first period counts from construction (the owner starts the thread
  // right after), not from whenever the new thread first looks at the clock.
  const DWORD m_createdAt;
  std::atomic<int> m_ready{1};
};

// The base of the engine's pacing threads.
class ISourcePushThread : public CThread {
 public:
  using CThread::CThread;
};

// Polls its rate thread every `pollMs` and calls the owner's Push once per
// token. Owned by the compositor; stopped (and its rate thread with it)
// before the compositor goes.
class CVSourcePushThread : public ISourcePushThread {
 public:
  CVSourcePushThread(CCaptureEnc* owner, int rate, int pollMs = 5);
  ~CVSourcePushThread() override;

  // Starts the rate thread and this thread, waiting until both run.
  bool Begin();
  bool InPush() const { return m_inPush.load(std::memory_order_acquire); }
  // Push threads alive in the process (tests).
  static int LiveCount();

 protected:
  void Run() override;

 private:
  const int m_pollMs;
  CCaptureEnc* m_owner;
  std::atomic<bool> m_inPush{false};
  CRateControlThread* m_rate;
};

// The compositor's output: (picture, byte count, owner, kind, 0).
typedef int (*MediaCombinCallback)(const void* data, int length, CCaptureEnc* owner, uint8_t kind, int reserved);

class IMediaCombin {
 public:
  virtual ~IMediaCombin() = default;
  virtual int Setup(const AVIOMediaDesc* desc, const void* format, const CodecMediaType* captureFormat,
                    int reserved, MediaCombinCallback callback, CCaptureEnc* owner) = 0;
  virtual CCaptureEnc* GetOwner() = 0;
  virtual int Mix(int count, int flag) = 0;
  virtual bool IsKind(uint8_t kind) = 0;
};

// Reads the camera node's pool through the owner's process manager and hands
// the picture on; a black picture of the capture format while the camera has
// given none. Used on the push thread only.
class CVMediaCombin : public IMediaCombin {
 public:
  CVMediaCombin() = default;
  int Setup(const AVIOMediaDesc* desc, const void* format, const CodecMediaType* captureFormat, int reserved,
            MediaCombinCallback callback, CCaptureEnc* owner) override;
  CCaptureEnc* GetOwner() override { return m_owner; }
  // The callback's result; 1 without callback, process manager or picture.
  int Mix(int count, int flag) override;
  bool IsKind(uint8_t kind) override { return m_mediaKind == kind; }

 private:
  CCaptureEnc* m_owner = nullptr;
  uint8_t m_mediaKind = 13;
  const CodecMediaType* m_pictureFormat = nullptr;
  std::unique_ptr<uint8_t[]> m_black;
  int m_blackSize = 0;
  MediaCombinCallback m_callback = nullptr;
};

class CVideoCombinPush : public CCaptureEnc {
 public:
  // The process-wide compositor, made on first use; the video send lock is
  // held by the caller.
  static CVideoCombinPush* Acquire();
  // The current one, or null (tests).
  static CVideoCombinPush* Current();

  uint8_t GetMediaKind() override { return m_mediaKind; }
  // Counts a started sender: 0.
  int Start(const int* deviceIndex) override;
  // Drops a started sender; the last one tears the compositor down. Only for
  // callers that do not hold the video send lock. 0.
  int Release() override;
  int InitDevice(const AVIOMediaDesc*, const uint8_t*) override { return 1; }
  int Init(const AVIOMediaDesc*, const void*, CCaptureInitData*, int) override { return 1; }
  void ReservedA() override {}
  int ReservedB() override { return 0; }
  CCaptureBufferProcessManager* GetProcessManager() override { return m_processManager; }
  // One composed picture through the combiner: its result; 1 without
  // combiner or process manager.
  int Push() override;

  // Push thread, process manager, combiner and effect, each made when
  // missing. 0; 1 when the combiner cannot be set up.
  int Init(const AVIOMediaDesc* desc, const void* format, CCaptureInitData* initData, int argument,
           const CodecMediaType* captureFormat);

  // Under the video send lock: drops one count; at 0 the compositor leaves
  // the holder and true is returned: the caller then calls Destroy after
  // leaving the lock.
  bool DropLocked();
  // Under the video send lock, for a compositor that no sender started: it
  // leaves the holder; true when the caller must Destroy it.
  bool DropUnusedLocked();
  // Stops the push thread and deletes everything, then the compositor. Never
  // with the video send lock held.
  void Destroy();

  IMediaEffectBase* Effect() const { return m_effect; }
  // Its push thread, or null (tests).
  const CVSourcePushThread* PushThread() const { return m_pushThread; }

 private:
  CVideoCombinPush() = default;
  ~CVideoCombinPush() override;

  uint8_t m_mediaKind = 13;
  CVSourcePushThread* m_pushThread = nullptr;
  CVMediaCombin* m_combiner = nullptr;
  CSectionLock m_stateLock;
  CCaptureBufferProcessManager* m_processManager = nullptr;
  AVIOMediaDesc m_desc;
  // A copy of the first sender's capture format record.
  std::vector<uint8_t> m_formatBytes;
  CodecMediaType m_ownFormat;
  const CodecMediaType* m_captureFormat = nullptr;
  IMediaEffectBase* m_effect = nullptr;
};

class CVideoCaptureEncodeSender : public CCaptureEnc {
 public:
  explicit CVideoCaptureEncodeSender(const AVIOMediaDesc* desc);
  ~CVideoCaptureEncodeSender() override;

  uint8_t GetMediaKind() override { return m_mediaKind; }
  // Counts the user, starts the capture on the device (null: the default),
  // then counts this sender at the compositor. The capture's result; 1
  // without a capture.
  int Start(const int* deviceIndex) override;
  // Drops a user; the last one deletes the sender. 0.
  int Release() override;
  int AddRef() override;
  int DecRef() override;
  int InitDevice(const AVIOMediaDesc*, const uint8_t*) override { return 1; }
  // Makes what is missing: encode sender, compositor, capture. 0; 1 when a
  // step fails (the caller releases the sender).
  int Init(const AVIOMediaDesc* desc, const void* format, CCaptureInitData* initData, int argument) override;
  void ReservedA() override {}
  // QueryDevice with three zeroed locations.
  int ReservedB() override;
  // The capture device's second query, with `value`; 1 without capture.
  int ReservedC(int value) override;
  // The compositor's process manager: every pool the capture framework makes
  // for a video sender is read by the compositor. Null without one.
  CCaptureBufferProcessManager* GetProcessManager() override;
  int Push() override { return 0; }
  int OnCapturedData(const void*, int, int, uint8_t, int) override { return 0; }
  // The capture device's first query: the camera source's answer; -1
  // without capture.
  int QueryDevice(int* first, int* second, int* third) override;

  // Encodes one composed picture when it has this sender's frame size and
  // was started; under the video send lock, on the push thread.
  void EncodePicture(const void* picture, int length);

  // Under the video send lock: a compositor or union that is going.
  void ForgetCompositor(const CVideoCombinPush* compositor);
  void ForgetCapture(const CCapture2* captureUnion);

  CEncodeSender* Encoder() const { return m_encoder; }
  int FrameBytes() const { return m_frameBytes; }
  const AVIOMediaDesc& Desc() const { return m_desc; }

 private:
  int InitLocked(const AVIOMediaDesc* desc, const void* format, CCaptureInitData* initData, int argument,
                 CVideoCombinPush** unused);
  void DropCompositorLocked(CVideoCombinPush** unused);

  uint8_t m_mediaKind = 13;
  uint8_t m_descMedia;
  CEncodeSender* m_encoder = nullptr;
  CVideoCombinPush* m_compositor = nullptr;
  // Starts of this sender the compositor counted and not yet given back.
  int m_compositorStarts = 0;
  CSectionLock m_stateLock;
  AVIOMediaDesc m_desc;
  int m_frameBytes = 0;
  CodecMediaType* m_captureFormat = nullptr;
  const void* m_codecFormat = nullptr;
  CCapture2* m_capture = nullptr;
  // Starts of this sender the union counted and not yet given back.
  int m_captureStarts = 0;
};

// The registered sender with an equal descriptor, or a new one.
CVideoCaptureEncodeSender* CreateVideoSender(const AVIOMediaDesc* desc);
// The compositor's output: effect, preview, then every video sender's encode
// sender. On the push thread.
int OnMixedVideo(const void* picture, int length, CCaptureEnc* compositor, uint8_t kind, int reserved);
// Registered video senders (diagnostics and tests).
size_t VideoSenderCount();

}  // namespace mevo
