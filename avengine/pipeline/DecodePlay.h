// The receive side of one media stream of one channel: media datagrams in,
// the media header read, frames reassembled by the pack buffer, decoded and
// handed to a play device. CADecodePlay is the audio member (iLBC to the
// speaker).
//
// One process-wide lock, the decode-play lock, covers every operation of
// every audio decode-play and the registry of them. Datagrams arrive on the
// receiving thread; frames come back on the pack buffer's notify thread
// (OnPackedFrame), so decoding of all audio channels is serialised.
//
// Teardown: the object is marked closing and its stream stopped under the
// lock; the pack buffer (whose notify thread takes the lock) is released
// outside it; then player, codec and header reader go. Deleting an object
// directly also removes its registry entry.
#pragma once

#include <cstdint>

#include "avengine/devices/AVPlayBase.h"
#include "avengine/devices/CodecBase.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "avengine/pipeline/MediaDesc.h"
#include "platform/wintypes.h"

namespace mevo {

class ChannelAVShowBase;

// The message a level window gets for every block of test playback:
// wParam 1, lParam the level.
inline constexpr UINT kPlayLevelMessage = 1328;
// The largest decoded frame a block holds.
inline constexpr int kDecodedBlockBytes = 960;

class CDecodePlay {
 public:
  CDecodePlay() = default;
  CDecodePlay(const CDecodePlay&) = delete;
  CDecodePlay& operator=(const CDecodePlay&) = delete;
  virtual ~CDecodePlay() = default;
  virtual uint8_t GetMediaKind() = 0;
  // One received datagram; its header is rewritten in place.
  virtual int OnReceivedData(uint8_t* packet, int length) = 0;
  // Ends this object's stream at its player. 0.
  virtual int Stop() = 0;
};

class CADecodePlay : public CDecodePlay {
 public:
  explicit CADecodePlay(const AVIOMediaDesc& desc);
  ~CADecodePlay() override;

  uint8_t GetMediaKind() override { return 2; }
  // Reads the header and hands the datagram to the pack buffer. Datagrams
  // shorter than the header are dropped. 0.
  int OnReceivedData(uint8_t* packet, int length) override;
  // Makes what is missing (codec with its decoder, pack buffer, header
  // reader), then Open(0). 0; 1 when a piece cannot be made (what was made
  // stays).
  int Init(const AVIOMediaDesc* desc, ChannelAVShowBase* show, HWND levelWindow);
  // Makes the player when there is none, sets its target and opens it. 0;
  // 1 without a player.
  int Open(int option);
  // Starts this object's stream: kind 1 plays the WAV image `data` of
  // `size` bytes over and over, any other kind the decoded frames. A null
  // index or one below -1 means the default device. The player's result; 1
  // without a player.
  int Start(const int* deviceIndex, const void* data, int size, uint8_t kind);
  // Ends this object's stream at the player. 0.
  int Stop() override;
  // Test playback of raw PCM: level to the level window and display, then
  // the PCM to the player. 0; 1 for more than 960 bytes or no block.
  int PlayPcm(const short* pcm, unsigned length);

  // The pack buffer's frame callback: decodes one frame and plays it. 0; 1
  // for a frame too large for a block, or no block.
  int OnPackedFrame(const uint8_t* frame, int length);

  // This object's number at the player, unique in the process.
  int Owner() const { return m_owner; }
  const AVIOMediaDesc& Desc() const { return m_desc; }
  // For tests and the fuzz target.
  IPackBufferBase* PackBuffer() const { return m_pack; }
  ICodecBase* Codec() const { return m_codec; }

 private:
  static void FrameReady(const uint8_t* frame, int length, void* user);

  AVIOMediaDesc m_desc;
  ICodecBase* m_codec = nullptr;
  IRtpBase* m_header = nullptr;
  IPackBufferBase* m_pack = nullptr;
  ChannelAVShowBase* m_show = nullptr;
  HWND m_levelWindow = nullptr;
  IAVPlayBase* m_player = nullptr;
  const int m_owner;
  bool m_closing = false;
};

// A new, registered audio decode-play; never shared.
CADecodePlay* CreateAudioDecodePlay(const AVIOMediaDesc* desc);
// Takes a registered audio decode-play off the registry and deletes it: 0;
// 1 when the registry does not hold it (nothing is deleted).
int ReleaseAudioDecodePlay(CDecodePlay* play);
// Registered audio decode-plays (diagnostics and tests).
size_t AudioDecodePlayCount();

}  // namespace mevo
