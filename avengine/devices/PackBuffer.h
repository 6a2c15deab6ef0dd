// The pack buffers between a codec and the transport: CPackBufferILBC for
// audio, CPackBufferXvid for video. Sending, Pack cuts an encoded frame into
// packets, writing a 13-byte pack header in front of each chunk in place, and
// hands each packet to the pack callback. Receiving, Unpack passes a packet
// (already in pack-header form) to the buffer's receive frame buffer, whose
// notify thread hands each reassembled frame back through DeliverFrame to the
// frame callback.
//
// Pack runs on the sender's thread under the sender's lock; Unpack on the
// decode-play object's receiving thread; DeliverFrame and the frame callback
// on the receive buffer's notify thread. The pack buffer takes no lock of its
// own: callbacks are set before packets flow. Whoever got it from its factory
// ends it with Release, which ends the receive buffer (and its thread) first.
#pragma once

#include <cstdint>

#include "avengine/devices/ObjectBase.h"
#include "avengine/devices/ReceiveBuffer.h"
#include "avengine/pipeline/FactoryBase.h"

namespace mevo {

class CILBCBuffer;
class CXVIDBuffer;

// Gets every packet Pack builds. The packet is overwritten by the next one's
// header as soon as the callback returns: it must be sent or copied before.
typedef void (*PackCallback)(uint8_t* packet, int length, void* user);
// Gets every reassembled frame, valid for the length of the call.
typedef void (*FrameCallback)(const uint8_t* frame, int length, void* user);

class IPackBufferBase : public IObjectBase {
 public:
  // Nothing to prepare: 0.
  virtual int Prepare(void* arg) = 0;
  // `frame` starts with 13 free bytes, the encoded data follows; `length`
  // counts the encoded bytes only. Calls the pack callback once per packet.
  // 0; 1 for a frame no receiver could put back together (nothing is sent).
  virtual int Pack(uint8_t* frame, int length, int unused1, int unused2, const uint8_t* keyFlag) = 0;
  // Hands a received packet in pack-header form to the receive buffer: 0.
  virtual int Unpack(const uint8_t* packet, int length, int unused1, int unused2) = 0;
  // The frame callback with a reassembled frame: 0; 1 without a callback.
  virtual int DeliverFrame(const uint8_t* frame, int length) = 0;
  virtual int GetHeaderSize() = 0;
  virtual int GetMaxPacketSize() = 0;
  virtual int GetMaxPayloadSize() = 0;
  virtual void SetPackCallback(PackCallback callback, void* user) = 0;
  virtual void SetFrameCallback(FrameCallback callback, void* user) = 0;
  // The frame counter and the fragment count back to 0: 0.
  virtual int Reset() = 0;
  virtual void SetMaxPacketSize(int size) = 0;
  // Video: a value other than -1 sets the receive buffer's skip mode; the
  // current one goes to `out`. 0; 1 without a receive buffer. Audio: 1.
  virtual int SkipMode(int* out, int value) = 0;
};

// The sending half both pack buffers share.
class CPackBufferCommon : public IPackBufferBase {
 public:
  int Prepare(void*) override { return 0; }
  int Pack(uint8_t* frame, int length, int unused1, int unused2, const uint8_t* keyFlag) override;
  int DeliverFrame(const uint8_t* frame, int length) override;
  int GetHeaderSize() override { return m_headerSize; }
  int GetMaxPayloadSize() override { return GetMaxPacketSize() - GetHeaderSize(); }
  void SetPackCallback(PackCallback callback, void* user) override;
  void SetFrameCallback(FrameCallback callback, void* user) override;
  int Reset() override;

  // The fragments a receiver can reassemble, and the largest frame length
  // the header's 16-bit field can carry.
  static constexpr int kMaxFragments = 56;
  static constexpr int kMaxFrameLength = 65535;

 protected:
  // Video frames carry their whole length in every packet and pace their
  // packets; audio frames carry each chunk's offset.
  virtual bool IsVideo() const = 0;

  uint32_t m_frameCounter = 0;
  int m_headerSize = 13;
  int m_fragmentCount = 0;
  uint32_t m_timestamp = 0;
  // The timestamp of the last frame that went out, once one did.
  bool m_sentFrame = false;
  uint32_t m_lastFrameTimestamp = 0;
  PackCallback m_packCallback = nullptr;
  void* m_packUser = nullptr;
  FrameCallback m_frameCallback = nullptr;
  void* m_frameUser = nullptr;
  bool m_reportedUnsendable = false;
};

class CPackBufferILBC : public CPackBufferCommon {
 public:
  static constexpr int kMaxPacketSize = 512;

  CPackBufferILBC();
  // Test seam: the receive buffer is built without its notify thread.
  explicit CPackBufferILBC(NoNotifyThread);
  ~CPackBufferILBC() override;

  const char* GetName() override { return "CPackBufferILBC"; }
  int Unpack(const uint8_t* packet, int length, int unused1, int unused2) override;
  int GetMaxPacketSize() override { return kMaxPacketSize; }
  void SetMaxPacketSize(int) override {}
  int SkipMode(int*, int) override { return 1; }
  virtual uint8_t GetCodecId() { return 1; }

  CILBCBuffer* ReceiveBuffer() { return m_receive; }

 protected:
  bool IsVideo() const override { return false; }

 private:
  CILBCBuffer* m_receive;
};

class CPackBufferXvid : public CPackBufferCommon {
 public:
  static constexpr int kDefaultPacketSize = 1024;

  CPackBufferXvid();
  // Test seam: the receive buffer is built without its notify thread.
  explicit CPackBufferXvid(NoNotifyThread);
  ~CPackBufferXvid() override;

  const char* GetName() override { return "CPackBufferXvid"; }
  int Unpack(const uint8_t* packet, int length, int unused1, int unused2) override;
  // The process-wide video packet size, shared by every video pack buffer;
  // both peers must use the same, as receivers place fragments by it.
  int GetMaxPacketSize() override;
  // Sets the process-wide size. A size that leaves no room for a payload is
  // ignored.
  void SetMaxPacketSize(int size) override;
  int SkipMode(int* out, int value) override;
  virtual uint8_t GetCodecId() { return 2; }

  CXVIDBuffer* ReceiveBuffer() { return m_receive; }

 protected:
  bool IsVideo() const override { return true; }

 private:
  CXVIDBuffer* m_receive;
};

// One static instance each, registered with the factory table while the
// engine loads.
class CPackBufferILBCFactory : public IPackBufferFactoryBase {
 public:
  const char* GetName() override { return "CPackBufferILBCFactory"; }
  IPackBufferBase* CreateInstance(int arg) override;
  int GetCodecId() override { return 1; }
  // Fills a module record (key 6, 5, 1; revision 1; "ILBC Packbuffer"): 0.
  virtual int GetInfo(AVIOModule* module);

  static CPackBufferILBCFactory& Instance();
};

class CPackBufferXvidFactory : public IPackBufferFactoryBase {
 public:
  const char* GetName() override { return "CPackBufferXvidFactory"; }
  IPackBufferBase* CreateInstance(int arg) override;
  int GetCodecId() override { return 2; }
  // Fills a module record (key 6, 5, 1; revision 1; "Xvid Packbuffer"): 0.
  virtual int GetInfo(AVIOModule* module);

  static CPackBufferXvidFactory& Instance();
};

// The built-in modules' initialisation functions.
int PackBufferILBCModuleInit(AVIOModule* module);
int PackBufferXvidModuleInit(AVIOModule* module);

}  // namespace mevo
