/*
 * Cuts raw audio or video into codec frames and turns each one into a packet for the process-wide
 * send callback. Init must succeed first, because Encode refuses to run until codec, pack buffer,
 * header writer and work buffer all exist. Encode compresses into the work buffer behind room for
 * the header and passes it to the pack buffer, which delivers packets through PacketReady. There
 * the media header is written and the callback called. Init, PacketReady and the destructor share
 * one lock; Encode itself takes none.
 */
#include "avengine/pipeline/EncodeSender.h"

#include <new>

#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/FactoryManager.h"
#include "platform/core/Tick.h"

namespace mevo {
namespace {

// Never destroyed: senders may go while the library unloads.
CSectionLock& EncodeSenderLock() {
  static CSectionLock* lock = new CSectionLock;
  return *lock;
}

// Atomic because setting it takes no lock, while PacketReady may be reading it on an encoding
// thread.
std::atomic<AVIOSendCallback> g_sendCallback{nullptr};

}  // namespace

void CEncodeSender::SetProcessSendCallback(AVIOSendCallback callback) { g_sendCallback.store(callback); }

AVIOSendCallback CEncodeSender::ProcessSendCallback() { return g_sendCallback.load(); }

// The last activity lies a whole gate before construction: quiet audio is
// not sent before the first loud frame.
CEncodeSender::CEncodeSender(const AVIOMediaDesc* request)
    : m_mediaByte(request != nullptr ? request->media : 13), m_lastActivity(GetTickCount() - kSilenceGateMs) {}

CEncodeSender::~CEncodeSender() {
  // PacketReady uses the codec and header writer under this same lock, so a delivery in progress
  // finishes before they are released.
  CSectionAutoLock hold(EncodeSenderLock());
  if (m_codec != nullptr) m_codec->Release();
  if (m_header != nullptr) m_header->Release();
  if (m_pack != nullptr) m_pack->Release();
  m_codec = nullptr;
  m_header = nullptr;
  m_pack = nullptr;
}

uint8_t CEncodeSender::GetCodecMediaKind() { return m_codec != nullptr ? m_codec->GetMediaKind() : 13; }

int CEncodeSender::Init(const AVIOMediaDesc* request) {
  if (request == nullptr) return 1;
  CSectionAutoLock hold(EncodeSenderLock());
  m_mediaByte = request->media;
  CAVIOFactoryManager* factories = CAVIOFactoryManager::Instance();
  if (m_codec == nullptr) {
    m_codec = factories->CreateCodec(request->codec, request->source);
    if (m_codec == nullptr) return 1;
    if (m_codec->SelectFormat(request->flag) != 0) return 1;
    m_codec->InitEncoder();
  }
  if (m_pack == nullptr) {
    m_pack = factories->CreatePackBuffer(request->codec, request->source);
    if (m_pack == nullptr) return 1;
    // The pack buffer keeps this object's address as the callback's user value, and PacketReady
    // casts it back.
    m_pack->SetPackCallback(&CEncodeSender::PacketReady, this);
  }
  if (m_header == nullptr) {
    m_header = factories->CreateRtp(request->codec, request->source);
    if (m_header == nullptr) return 1;
  }
  if (!m_work) {
    // Room for the largest frame the codec can give behind the header.
    const int encoded = m_codec->GetEncodedFrameSize();
    const int header = m_pack->GetHeaderSize();
    if (encoded <= 0 || header < 0) return 1;
    m_workSize = header + encoded;
    m_work.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_workSize)]);
    // The nothrow allocation reports failure as null; the size goes back to 0 so that it never
    // describes a buffer that does not exist.
    if (!m_work) {
      m_workSize = 0;
      return 1;
    }
  }
  return 0;
}

int CEncodeSender::Encode(const void* data, uint32_t length, int level) {
  if (m_codec == nullptr || m_pack == nullptr || m_header == nullptr || !m_work) return 1;
  if (data == nullptr || length == 0) return 1;
  const int frame = m_codec->GetRawFrameSize();
  if (frame <= 0 || length < static_cast<uint32_t>(frame)) return 1;
  const int header = m_pack->GetHeaderSize();
  const int room = m_workSize - header;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The offset never passes the length, so the unsigned subtraction cannot wrap. With 480-byte
  // frames and 1000 bytes, frames start at 0 and 480 and the last 40 bytes are left out.
  for (uint32_t offset = 0; length - offset >= static_cast<uint32_t>(frame); offset += static_cast<uint32_t>(frame)) {
    int outLength = 0;
    int keyFrame = 0;
    // Encoding comes before the silence check, so the codec is also given the quiet frames that
    // are then dropped.
    const int result = m_codec->Encode(bytes + offset, frame, m_work.get() + header, &outLength, &keyFrame);
    const uint32_t now = GetTickCount();
    // A positive level always reopens the gate. Level 0 only lets it run out: after a loud frame
    // at tick 1000, a quiet one at 1249 is sent and one at 1250 is dropped. A negative level
    // extends a gate that is still open but cannot reopen a closed one. The unsigned difference
    // stays right when the tick count wraps.
    if (m_mediaByte == 2) {
      if (level > 0) {
        m_lastActivity = now;
      } else if (now - m_lastActivity >= kSilenceGateMs) {
        continue;
      } else if (level < 0) {
        m_lastActivity = now;
      }
    } else {
      if (level != 0) m_lastActivity = now;
      // The video codec reports a failed compression with 0; its output is
      // not a frame.
      if (result == 0) continue;
    }
    // Nothing encoded, or more than the codec promised: not a frame to send.
    if (outLength <= 0 || outLength > room) continue;
    const uint8_t key = keyFrame != 0 ? 1 : 0;
    // Pack gets the start of the buffer, header room included, but the length counts the encoded
    // bytes alone.
    m_pack->Pack(m_work.get(), outLength, 0, 0, &key);
  }
  return 0;
}

void CEncodeSender::PacketReady(uint8_t* packet, int length, void* user) {
  CSectionAutoLock hold(EncodeSenderLock());
  auto* self = static_cast<CEncodeSender*>(user);
  if (self == nullptr || self->m_header == nullptr || self->m_codec == nullptr) return;
  int written = 0;
  self->m_header->WriteHeader(packet, length, 0, &written);
  // Loaded once, so the null test and the call use the same pointer even if another thread changes
  // the callback in between.
  const AVIOSendCallback send = g_sendCallback.load();
  if (send != nullptr) {
    send(self->m_codec->GetMediaKind(), self->m_codec->GetCodecVariant(), reinterpret_cast<const char*>(packet),
         length);
  }
}

int CEncodeSender::GetCaptureFormat(CodecMediaType** out) { return m_codec != nullptr ? m_codec->GetMediaType(out) : 1; }

int CEncodeSender::CompareFormat(const CodecMediaType* record) {
  return m_codec != nullptr ? m_codec->CompareMediaType(record) : 1;
}

CodecFormat* CEncodeSender::GetCodecFormat() { return m_codec != nullptr ? m_codec->GetCurrentFormat() : nullptr; }

int CEncodeSender::GetFrameBytes(int* out) {
  if (m_codec == nullptr || out == nullptr) return 1;
  *out = m_codec->GetRawFrameSize();
  return 0;
}

}  // namespace mevo
