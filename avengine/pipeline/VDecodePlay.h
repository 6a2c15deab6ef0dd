// The video member of the decode-play family, and the deferred stopper.
//
// CVDecodePlay takes a channel's video datagrams, lets the pack buffer put
// the Xvid frames back together, decodes each into a pooled picture block
// and hands it to the video play device, which paints it on the channel's
// window painter before Play returns. One process-wide lock, the video
// decode-play lock, covers every operation of every video decode-play and
// their registry: datagrams arrive on the receiving thread, frames come back
// on the pack buffer's notify thread.
//
// Teardown is as for audio: the object is marked closing and its stream
// stopped under the lock; the pack buffer (whose notify thread takes the
// lock) is released outside it; then player, codec and header reader go.
// Deleting an object directly also removes its registry entry.
//
// CStopDecPlayThread stops and deletes released decode-plays on its own
// thread, one every 100 ms, so whoever releases one never waits for its
// player. One per process, made on first use; the pipeline's unload step
// stops and deletes what is still queued, then the thread.
#pragma once

#include <cstdint>
#include <deque>

#include "avengine/devices/AVPlayBase.h"
#include "avengine/devices/CodecBase.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "avengine/devices/SectionLock.h"
#include "avengine/devices/Thread.h"
#include "avengine/pipeline/DecodePlay.h"
#include "avengine/pipeline/CaptureData.h"
#include "avengine/pipeline/MediaDesc.h"

namespace mevo {

class ChannelAVShowBase;

// Picture blocks: up to this many bytes a 160 x 120 block, up to the other a
// 320 x 240 one.
inline constexpr int kSmallPictureBytes = 160 * 120 * 3;
inline constexpr int kLargePictureBytes = 320 * 240 * 3;

class CVDecodePlay : public CDecodePlay {
 public:
  explicit CVDecodePlay(const AVIOMediaDesc& desc);
  ~CVDecodePlay() override;

  uint8_t GetMediaKind() override { return 3; }
  // Reads the header and hands the datagram to the pack buffer. Datagrams
  // shorter than the header are dropped. 0.
  int OnReceivedData(uint8_t* packet, int length) override;
  // Makes what is missing (codec with its decoder, pack buffer playing every
  // complete frame, header reader), then Open(show). 0; 1 when a piece
  // cannot be made (what was made stays).
  int Init(const AVIOMediaDesc* desc, ChannelAVShowBase* show);
  // Makes the player when there is none, gives it the painter and opens it.
  // 0; 1 without a player.
  int Open(ChannelAVShowBase* show);
  // Starts painting for this object. 0.
  int Start(const int* deviceIndex);
  // Stops painting for this object. 0.
  int Stop() override;

  // The pack buffer's frame callback: decodes one frame and paints it. 0; 1
  // for a picture larger than 320 x 240 or no block.
  int OnPackedFrame(const uint8_t* frame, int length);

  int Owner() const { return m_owner; }
  const AVIOMediaDesc& Desc() const { return m_desc; }
  // For tests and the fuzz target.
  IPackBufferBase* PackBuffer() const { return m_pack; }
  ICodecBase* Codec() const { return m_codec; }
  IAVPlayBase* Player() const { return m_player; }

 private:
  friend int ReleaseVideoDecodePlay(CDecodePlay* play);
  static void FrameReady(const uint8_t* frame, int length, void* user);

  AVIOMediaDesc m_desc;
  ICodecBase* m_codec = nullptr;
  IAVPlayBase* m_player = nullptr;
  IRtpBase* m_header = nullptr;
  IPackBufferBase* m_pack = nullptr;
  const int m_owner;
  bool m_closing = false;
};

class CStopDecPlayThread : public CThread {
 public:
  // How long the thread waits between two objects.
  static constexpr int kPeriodMs = 100;

  CStopDecPlayThread();
  // Stops and deletes whatever is still queued.
  ~CStopDecPlayThread() override;

  // Queues an object; the thread owns it from now on.
  void Add(CDecodePlay* play);
  size_t Queued();
  // Stops and deletes every queued object on the caller's thread.
  void StopQueued();

  // The process-wide stopper, made and started on first use; null only when
  // it cannot be made.
  static CStopDecPlayThread* Instance();
  // Stops and deletes what is queued, then stops and deletes the stopper
  // (the pipeline's unload step). Safe to call more than once.
  static void Shutdown();
  // True while the process-wide stopper exists (tests).
  static bool Exists();

 protected:
  void Run() override;

 private:
  // Takes the first queued object, or null.
  CDecodePlay* TakeFirst();

  CSectionLock m_queueLock;
  std::deque<CDecodePlay*> m_queue;
};

// Stops and deletes one decode-play (the stopper's work for one object).
void StopAndDeleteDecodePlay(CDecodePlay* play);

// A new, registered video decode-play.
CVDecodePlay* CreateVideoDecodePlay(const AVIOMediaDesc* desc);
// Takes a registered video decode-play off the registry, ends its painting
// and queues it to the stopper: 0; 1 when the registry does not hold it or
// it is not video.
int ReleaseVideoDecodePlay(CDecodePlay* play);
// Registered video decode-plays (diagnostics and tests).
size_t VideoDecodePlayCount();

}  // namespace mevo
