// The capture framework: sources, unions and the capture manager between the
// capture devices and the senders.
//
// A capture source (CCapture) owns one device, one copy of its data node and
// the pools its device feeds. The device calls OnData on its own thread,
// without any framework lock: audio blocks go straight to the process-wide
// audio-block function, video pictures are written into the source's pools.
// A source therefore stops its device, and so ends every callback, before
// it lets go of anything the callback reaches; deleting a source, or the
// union that owns it, is safe while the device still delivers.
//
// A union (CCapture2) is the set of sources that one sender set up; the
// capture manager keeps one union per media kind, shared by every sender of
// that kind. Whoever drops the union's last reference takes it off the
// manager and deletes it. Lock order: the sender's lock, the capture
// manager's, a union's, then a buffer or process manager's.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "avengine/devices/AVCaptureBase.h"
#include "avengine/devices/CodecBase.h"
#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/CaptureBuffers.h"
#include "avengine/pipeline/CaptureData.h"
#include "avengine/pipeline/CaptureEnc.h"
#include "avengine/pipeline/MediaDesc.h"

namespace mevo {

// Where every capture source hands its audio blocks: (data, length, aux 0,
// kind 2, 0), on the device's thread. One for the whole process; the audio
// sender installs its own. Without one, audio blocks are dropped.
typedef int (*AudioBlockFunction)(const void* data, int length, int aux, uint8_t kind, int reserved);
void SetAudioBlockFunction(AudioBlockFunction function);
AudioBlockFunction GetAudioBlockFunction();

class ICapture {
 public:
  virtual ~ICapture() = default;
  virtual int OnData(const char* data, int size, int kind) = 0;
  virtual int Init(const AVIOMediaDesc* request, const void* format, const CodecMediaType* captureFormat,
                   CCaptureEnc* owner, int frameBytes, const CCaptureDataNode* node) = 0;
  virtual uint8_t GetMediaKind() = 0;
  virtual int Start(const int* deviceIndex) = 0;
  virtual int Stop() = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual int GetRefCount() = 0;
  virtual int GetMediaType(int kind, CodecMediaType** out) = 0;
  virtual int GetSampleSize(int kind, uint32_t* out) = 0;
  virtual CCaptureDataNode* GetNode() = 0;
  virtual int IsPaused() = 0;
  virtual void SetPaused(int paused) = 0;
  // Forwarded to the device's reserved operations.
  virtual int DeviceReserved1() = 0;
  virtual int DeviceReserved2(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual int DeviceReserved3() = 0;
  virtual int DeviceReserved4(int32_t a) = 0;
  virtual int DeviceReserved6(int32_t a, int32_t b, int32_t c, int32_t d) = 0;
  virtual int DeviceReserved8(int32_t a) = 0;
  virtual int DeviceReserved9(int32_t a) = 0;
  virtual int DeviceReserved10(int32_t a) = 0;
};

class CCapture2;

class CCapture : public ICapture {
 public:
  // `owningUnion` is null for a source of its own.
  explicit CCapture(CCapture2* owningUnion = nullptr);
  // Stops the device (no callback comes once that returned), then releases
  // it and deletes the pools and the node.
  ~CCapture() override;
  CCapture(const CCapture&) = delete;
  CCapture& operator=(const CCapture&) = delete;

  // 1 while paused or stopped. Kind 2 goes to the audio-block function,
  // anything else into this source's pools. On the device's thread.
  int OnData(const char* data, int size, int kind) override;
  // Copies the node, opens the device on the stored default device and sets
  // its format; video sources also get a pool for `owner`, registered with
  // the owner's process manager. 0, or 1 when no node was given, no device
  // can be made or it refuses the format.
  int Init(const AVIOMediaDesc* request, const void* format, const CodecMediaType* captureFormat,
           CCaptureEnc* owner, int frameBytes, const CCaptureDataNode* node) override;
  uint8_t GetMediaKind() override { return m_mediaKind; }
  // Starts the device and counts the user: 0. 1 without a device or when
  // the device did not start; such a source stays stopped and is never
  // started again (the device cannot tell a retry from a start that
  // worked), so its user releases it and opens the device afresh.
  int Start(const int* deviceIndex) override;
  // Drops a user; the last one stops the device. 0 while users remain or
  // the device stopped; 1 without a device.
  int Stop() override;
  int AddRef() override;
  int Release() override;
  int GetRefCount() override { return m_refCount; }
  int GetMediaType(int kind, CodecMediaType** out) override;
  int GetSampleSize(int kind, uint32_t* out) override;
  CCaptureDataNode* GetNode() override { return m_node; }
  int IsPaused() override { return m_paused; }
  void SetPaused(int paused) override { m_paused = paused; }
  int DeviceReserved1() override;
  int DeviceReserved2(int32_t a, int32_t b, int32_t c, int32_t d) override;
  int DeviceReserved3() override;
  int DeviceReserved4(int32_t a) override;
  int DeviceReserved6(int32_t a, int32_t b, int32_t c, int32_t d) override;
  int DeviceReserved8(int32_t a) override;
  int DeviceReserved9(int32_t a) override;
  int DeviceReserved10(int32_t a) override;

  IBufferPool* KeptPool() const { return m_keptPool; }
  // Pictures or blocks the device delivered and this source took
  // (diagnostics).
  int Delivered() const { return m_delivered.load(std::memory_order_acquire); }
  CCaptureBufferManager* Buffers() const { return m_buffers; }
  bool IsStopped() const { return m_stopped != 0; }

 private:
  static int DeviceData(const char* data, int length, void* user, int kind, int reserved);

  uint8_t m_mediaKind = kMediaNone;
  // Read on the device's thread.
  std::atomic<int> m_paused{0};
  CCaptureDataNode* m_node = nullptr;
  IAVCaptureBase* m_device = nullptr;
  CCapture2* m_union;
  std::atomic<int> m_stopped{1};
  std::atomic<int> m_delivered{0};
  bool m_deviceFailed = false;
  int m_refCount = 0;
  CCaptureBufferManager* m_buffers;
  IBufferPool* m_keptPool = nullptr;
};

class ICaptureUnion {
 public:
  virtual ~ICaptureUnion() = default;
  virtual int Reserved() { return 1; }
  virtual int AddSources(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                         const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes, int reserved) = 0;
  virtual uint8_t GetMediaKind() = 0;
  virtual int StartAll(const int* deviceIndex) = 0;
  virtual int StopAll() = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual int GetRefCount() = 0;
  virtual int GetSourceCount() = 0;
  // Replaces the sources by those of a new set-up (arguments as AddSources).
  virtual int Rebuild(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                      const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes, int reserved) = 0;
  virtual CCapture* FindSource(int index) = 0;
  // The same with the request and formats the union was set up with, for
  // `owner` (the sender whose readers take the new pools); the second form
  // starts the new sources of a running union on `deviceIndex` instead of
  // the device its last StartAll named.
  virtual int Rebuild(CCaptureInitData* initData, CCaptureEnc* owner) = 0;
  virtual int Rebuild(CCaptureInitData* initData, CCaptureEnc* owner, const int* deviceIndex) = 0;
};

class CCapture2 : public ICaptureUnion {
 public:
  explicit CCapture2(CCaptureEnc* owner) : m_owner(owner) {}
  // Deletes every source (each stops its device first).
  ~CCapture2() override;
  CCapture2(const CCapture2&) = delete;
  CCapture2& operator=(const CCapture2&) = delete;

  // One source per node of the set-up; those whose Init fails are dropped.
  // 0 when the union holds at least one source.
  int AddSources(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                 const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes, int reserved) override;
  uint8_t GetMediaKind() override { return m_mediaKind; }
  // Starts every source and counts the user: 0 when one source started.
  int StartAll(const int* deviceIndex) override;
  // Stops every source and drops the user: 0 when one stop answered 0.
  int StopAll() override;
  int AddRef() override;
  int Release() override;
  int GetRefCount() override;
  int GetSourceCount() override;
  // Under the lock: makes one source per node of `initData`, as AddSources
  // does. When none can be made, 1 and the union stays as it was. Otherwise
  // the new sources replace the old ones: a running union starts each new
  // source as often as it was started itself (on the device of its last
  // StartAll), the old sources' pools leave their readers and the old
  // sources stop and go. 0.
  int Rebuild(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
              const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes, int reserved) override;
  int Rebuild(CCaptureInitData* initData, CCaptureEnc* owner) override;
  int Rebuild(CCaptureInitData* initData, CCaptureEnc* owner, const int* deviceIndex) override;
  // -1: the first source whose node has its main flag; otherwise, below the
  // number of sources, the source whose node id is `index`; else null.
  CCapture* FindSource(int index) override;

  CCaptureEnc* Owner() const { return m_owner; }

 private:
  // New sources for every node of `initData` that can be set up.
  std::vector<CCapture*> MakeSources(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                                     const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes);
  int RebuildLocked(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                    const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes, const int* deviceIndex);

  uint8_t m_mediaKind = kMediaNone;
  CCaptureEnc* m_owner;
  // What the union was set up with, kept for a rebuild: the request, the
  // format and capture format records (copies: the sender that gave them
  // may go before the union does) and the frame size.
  AVIOMediaDesc m_request{};
  bool m_setUp = false;
  CodecFormat m_format{};
  bool m_hasFormat = false;
  std::vector<uint8_t> m_captureFormatBytes;
  CodecMediaType m_captureFormat{};
  bool m_hasCaptureFormat = false;
  int m_frameBytes = 0;
  // The device the last StartAll named (null: the stored default).
  int m_deviceIndex = -1;
  bool m_hasDeviceIndex = false;
  int m_refCount = 0;
  std::vector<CCapture*> m_sources;
  CSectionLock m_lock;
};

// The process-wide list of unions, one per media kind.
class CCaptureManager {
 public:
  static CCaptureManager* Instance();
  // Deletes the manager with every union still listed (the engine's
  // teardown).
  static void Release();

  virtual ~CCaptureManager();

  // The union of the request's media kind, set up for `owner` with
  // `initData` when there is none yet; null when no source could be set up.
  // The callback and the argument are not kept: audio reaches its sender
  // through the audio-block function.
  CCapture2* GetUnion(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                      const CodecMediaType* captureFormat, AudioBlockFunction callback, CCaptureEnc* owner,
                      int frameBytes, int argument);
  // Takes the union off the list; the caller deletes it.
  void RemoveUnion(CCapture2* captureUnion);

  size_t UnionCount();

 private:
  CCaptureManager() = default;

  CSectionLock m_lock;
  std::vector<CCapture2*> m_unions;
};

}  // namespace mevo
