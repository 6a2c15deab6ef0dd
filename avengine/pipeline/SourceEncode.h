// The microphone test's encoder: captures the microphone outside the live
// senders, measures each block for the test preview, loops it back to the
// tuning's speaker and encodes it like a sender would. Encoded test packets
// stay local: they are never handed to the send callback, so a device test
// never reaches a peer (not even while the microphone is muted).
//
// Process-wide state (registry, shared wave-input device, process thread,
// started index and format, loopback callback) is guarded by one lock, the
// test lock. The device's thread posts copies of its blocks to
// CAudioProcessThread, which runs OnTestBlock under that lock. Devices and
// the thread are stopped with the lock released: their threads take it.
#pragma once

#include <cstdint>

#include "avengine/devices/CodecBase.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "avengine/devices/Thread.h"
#include "avengine/pipeline/CaptureEnc.h"

namespace mevo {

class IAVCaptureBase;

// (samples, byte count, 0, media kind 2, 0): every microphone test block,
// on the process thread, under the test lock.
typedef void (*TestLoopbackCallback)(int* samples, int length, int, int kind, int);

// Hands each posted test block (message 1025: wParam bytes, lParam a heap
// block) to CSourceEncode::OnTestBlock, which frees it.
class CAudioProcessThread : public CThread {
 public:
  CAudioProcessThread() : CThread(kThreadPriorityHighest) {}

 protected:
  void Run() override;
};

class CSourceEncode : public CCaptureEnc {
 public:
  explicit CSourceEncode(const AVIOMediaDesc& request) : m_request(request) {}
  ~CSourceEncode() override;

  uint8_t GetMediaKind() override { return 2; }
  // Counts the user, makes the process thread when there is none and starts
  // the shared device on the index (null: the default). The device's
  // result; 1 without a device.
  int Start(const int* deviceIndex) override;
  // DecRef. 0.
  int Release() override;
  // Count - 1 (not below 0); at 0 the encoder leaves the registry and is
  // deleted. The new count.
  int DecRef() override;
  // Codec, pack buffer and header reader as a sender's, then the shared
  // device (made when missing) with this codec's format. 0; 1 when one
  // cannot be made.
  int InitDevice(const AVIOMediaDesc* request, const uint8_t* deviceIndex) override;
  int Init(const AVIOMediaDesc*, const void*, CCaptureInitData*, int) override { return 1; }
  void ReservedA() override {}
  int ReservedB() override { return -1; }

  // The registered encoder for the request, or a new registered one (count
  // 0). Also makes the shared device, without a format, so that its devices
  // can be listed without opening one. Null when memory ran out.
  static CSourceEncode* Get(const AVIOMediaDesc& request);
  // The shared device; null before Get or after StopCapture.
  static IAVCaptureBase* Device();
  // The device's data callback: posts a copy of the block to the process
  // thread. 0; 1 when it could not be posted.
  static int PostTestBlock(const char* samples, int length, void* user, int kind, int reserved);
  // One block on the process thread: level to the test preview, samples to
  // the loopback, then every registered encoder encodes it. Frees the block.
  static void OnTestBlock(short* samples, int length);
  // Ends the shared device and the process thread. -2.
  static int StopCapture();
  // 1 with the started index and format while the device runs; else 0.
  static int GetStarted(int* index, int* format);
  static int Count();
  static void SetLoopbackCallback(TestLoopbackCallback callback);
  // Packets the test encoders made (and kept to themselves).
  static int PacketsMade();

 private:
  void EncodeBlock(const short* samples, int length);
  static void TestPacketReady(uint8_t* packet, int length, void* user);

  AVIOMediaDesc m_request;
  ICodecBase* m_codec = nullptr;
  IRtpBase* m_header = nullptr;
  IPackBufferBase* m_pack = nullptr;
};

}  // namespace mevo
