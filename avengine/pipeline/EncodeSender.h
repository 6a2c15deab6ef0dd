// The encode sender: turns raw frames into packets and hands each packet to
// the engine's send callback. Every capture-encode-send object owns one and
// calls Encode on its one encoding thread (the audio capture thread, the
// video compositor's push thread); Encode is never called on two threads at
// once. Init, packet delivery and destruction run under one process-wide
// lock, the encode-sender lock; the send callback is called with it held and
// must not call back into Init.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "avengine/devices/CodecBase.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "avengine/pipeline/MediaDesc.h"

namespace mevo {

// (media kind, codec variant, packet with its media header, length); on the
// encoding thread, once per packet.
typedef void (*AVIOSendCallback)(int mediaKind, int codecValue, const char* data, int length);

// Audio that stays quiet this long after the last loud frame is not sent.
inline constexpr uint32_t kSilenceGateMs = 250;

class IEncodeSender {
 public:
  virtual ~IEncodeSender() = default;
  virtual uint8_t GetMediaKind() = 0;
  virtual uint8_t GetCodecMediaKind() = 0;
  virtual int Init(const AVIOMediaDesc* request) = 0;
  virtual void Reserved() = 0;
  virtual int Encode(const void* data, uint32_t length, int level) = 0;
  virtual void SetSendCallback(AVIOSendCallback callback) = 0;
  virtual int GetCaptureFormat(CodecMediaType** out) = 0;
  virtual int CompareFormat(const CodecMediaType* record) = 0;
  virtual CodecFormat* GetCodecFormat() = 0;
  virtual int GetFrameBytes(int* out) = 0;
};

class CEncodeSender : public IEncodeSender {
 public:
  explicit CEncodeSender(const AVIOMediaDesc* request);
  // Releases codec, header writer and pack buffer under the encode-sender
  // lock.
  ~CEncodeSender() override;
  CEncodeSender(const CEncodeSender&) = delete;
  CEncodeSender& operator=(const CEncodeSender&) = delete;

  uint8_t GetMediaKind() override { return m_mediaByte; }
  // The codec's media kind; 13 without a codec.
  uint8_t GetCodecMediaKind() override;
  // Makes what is still missing: the codec (request bytes 1 and 2, format
  // byte 3), the pack buffer and the header writer. 0; 1 when a piece
  // cannot be made (the pieces made so far stay).
  int Init(const AVIOMediaDesc* request) override;
  void Reserved() override {}
  // Cuts `data` into codec frames, encodes each and packs it; audio frames
  // are dropped after 250 ms without a loud one. A trailing part shorter
  // than a frame is not encoded. 0; 1 for missing pieces, no data or less
  // than one frame.
  int Encode(const void* data, uint32_t length, int level) override;
  // Sets the process-wide send callback (null stops delivery, not encoding).
  void SetSendCallback(AVIOSendCallback callback) override { SetProcessSendCallback(callback); }
  int GetCaptureFormat(CodecMediaType** out) override;
  int CompareFormat(const CodecMediaType* record) override;
  CodecFormat* GetCodecFormat() override;
  int GetFrameBytes(int* out) override;

  static void SetProcessSendCallback(AVIOSendCallback callback);
  static AVIOSendCallback ProcessSendCallback();

  ICodecBase* Codec() const { return m_codec; }

 private:
  static void PacketReady(uint8_t* packet, int length, void* user);

  ICodecBase* m_codec = nullptr;
  IRtpBase* m_header = nullptr;
  IPackBufferBase* m_pack = nullptr;
  uint8_t m_mediaByte;
  // Header room plus the codec's largest encoded frame; made by Init.
  std::unique_ptr<uint8_t[]> m_work;
  int m_workSize = 0;
  uint32_t m_lastActivity;
};

}  // namespace mevo
