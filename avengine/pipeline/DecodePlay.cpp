/*
 * Plays received audio: OnReceivedData runs a packet through the header object into the pack
 * buffer, whose callback leads to OnPackedFrame, where the frame is decoded, measured and given to
 * the player. PlayPcm joins at the last steps with samples that are already decoded. One
 * process-wide lock guards the registry and the members of every stream; Init holds it while
 * calling Open, which takes it again, so it has to be recursive. Init comes before Start and
 * before any packet, and streams from CreateAudioDecodePlay go back through
 * ReleaseAudioDecodePlay.
 */
#include "avengine/pipeline/DecodePlay.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/AudioSender.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/CacheMem.h"
#include "avengine/session/MevoLog.h"
#include "platform/ui/Wnd.h"

namespace mevo {
namespace {

struct Entry {
  AVIOMediaDesc desc;
  CADecodePlay* play;
};

// Never destroyed: objects torn down while the library unloads may still
// take the lock.
CSectionLock& DecodePlayLock() {
  static CSectionLock* lock = new CSectionLock;
  return *lock;
}

std::vector<Entry>& Registry() {
  static std::vector<Entry>* registry = new std::vector<Entry>;
  return *registry;
}

// Removes the entry of `play` under the lock already held; true when found.
bool Unregister(const CDecodePlay* play) {
  std::vector<Entry>& registry = Registry();
  for (auto it = registry.begin(); it != registry.end(); ++it) {
    if (it->play == play) {
      registry.erase(it);
      return true;
    }
  }
  return false;
}

// The player tells streams apart by an int; a pointer does not fit one.
int NextOwner() {
  static std::atomic<int> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

constexpr int kHeaderBytes = 13;

}  // namespace

CADecodePlay::CADecodePlay(const AVIOMediaDesc& desc) : m_desc(desc), m_owner(NextOwner()) {}

CADecodePlay::~CADecodePlay() {
  IPackBufferBase* pack = nullptr;
  {
    CSectionAutoLock hold(DecodePlayLock());
    // Finds nothing when ReleaseAudioDecodePlay has already taken the entry out; it matters for an
    // object deleted directly.
    Unregister(this);
    // From here on a frame the notify thread still hands over is dropped.
    m_closing = true;
    if (m_player != nullptr) m_player->Stop(m_owner);
    // Taken out of the member under the lock, so OnReceivedData finds null and leaves the buffer
    // alone while it is released below.
    pack = m_pack;
    m_pack = nullptr;
  }
  // The pack buffer's notify thread may be waiting for the lock in
  // OnPackedFrame: it is stopped without the lock held.
  if (pack != nullptr) pack->Release();
  // The codec and the player go only after the pack buffer, because its callback uses both.
  CSectionAutoLock hold(DecodePlayLock());
  if (m_player != nullptr) m_player->Release();
  if (m_codec != nullptr) m_codec->Release();
  if (m_header != nullptr) m_header->Release();
  m_player = nullptr;
  m_codec = nullptr;
  m_header = nullptr;
}

int CADecodePlay::OnReceivedData(uint8_t* packet, int length) {
  // The header is rewritten in place: nothing shorter than it is touched.
  if (packet == nullptr || length < kHeaderBytes) return 0;
  CSectionAutoLock hold(DecodePlayLock());
  if (m_closing || m_header == nullptr || m_pack == nullptr) return 0;
  int outLength = length;
  // The answer is 0 whether the packet is dropped or unpacked, so the caller cannot tell the two
  // apart.
  if (m_header->ReadHeader(packet, length, 0, &outLength) != 0) return 0;
  m_pack->Unpack(packet, length, 0, 0);
  return 0;
}

int CADecodePlay::Init(const AVIOMediaDesc* desc, ChannelAVShowBase* show, HWND levelWindow) {
  if (desc == nullptr) return 1;
  CSectionAutoLock hold(DecodePlayLock());
  m_show = show;
  m_levelWindow = levelWindow;
  CAVIOFactoryManager* factories = CAVIOFactoryManager::Instance();
  // Each part is made only while it is missing: a repeated Init keeps the existing codec, pack
  // buffer and header and renews the show, the window and the player's target.
  if (m_codec == nullptr) {
    m_codec = factories->CreateCodec(desc->codec, desc->source);
    if (m_codec == nullptr) return 1;
    if (m_codec->SelectFormat(desc->flag) != 0) return 1;
    if (m_codec->InitDecoder() != 0) return 1;
  }
  if (m_pack == nullptr) {
    m_pack = factories->CreatePackBuffer(desc->codec, desc->source);
    if (m_pack == nullptr) return 1;
    m_pack->SetFrameCallback(&CADecodePlay::FrameReady, this);
  }
  if (m_header == nullptr) {
    m_header = factories->CreateRtp(desc->codec, desc->source);
    if (m_header == nullptr) return 1;
  }
  return Open(0);
}

int CADecodePlay::Open(int option) {
  CSectionAutoLock hold(DecodePlayLock());
  if (m_player == nullptr) {
    m_player = CAVIOFactoryManager::Instance()->CreatePlayer(2);
    if (m_player == nullptr) return 1;
  }
  m_player->SetTarget(option);
  m_player->Open(nullptr);
  return 0;
}

int CADecodePlay::Start(const int* deviceIndex, const void* data, int size, uint8_t kind) {
  CSectionAutoLock hold(DecodePlayLock());
  if (m_player == nullptr) return 1;
  PlayStartRecord record;
  // Null and anything below -1 become -1: -5 gives -1, while 0 and 2 pass unchanged.
  record.device = (deviceIndex == nullptr || *deviceIndex < -1) ? -1 : *deviceIndex;
  if (kind == 1) {
    record.kind = 1;
    record.data = data;
    record.size = size;
  } else {
    // Any kind but 1 starts with the codec's current format; the caller's data and size are
    // ignored.
    record.kind = 3;
    record.data = m_codec != nullptr ? m_codec->GetCurrentFormat() : nullptr;
    record.size = 0;
  }
  return m_player->Start(&record, m_owner);
}

int CADecodePlay::Stop() {
  CSectionAutoLock hold(DecodePlayLock());
  if (m_player != nullptr) m_player->Stop(m_owner);
  return 0;
}

void CADecodePlay::FrameReady(const uint8_t* frame, int length, void* user) {
  static_cast<CADecodePlay*>(user)->OnPackedFrame(frame, length);
}

int CADecodePlay::OnPackedFrame(const uint8_t* frame, int length) {
  CSectionAutoLock hold(DecodePlayLock());
  if (m_closing || m_codec == nullptr) return 0;
  // Checked before decoding, since the block below holds only kDecodedBlockBytes.
  if (m_codec->GetRawFrameSize() > kDecodedBlockBytes) return 1;
  CAudioPlayMemILBC* block = new CAudioPlayMemILBC;
  if (block == nullptr) {
    if (MevoLogOn()) MevoLog("pCacheMem == NULL, %s   %d datalen = %d\n", ".\\ADecodePlay", 180, length);
    return 1;
  }
  int pcmLength = kDecodedBlockBytes;
  m_codec->Decode(frame, length < 0 ? 0 : length, block->GetData(), &pcmLength);
  // pcmLength went in as the block's capacity. A value outside the block counts as 0 bytes, so
  // neither the level calculation nor the player is given a length beyond it.
  if (pcmLength < 0 || pcmLength > kDecodedBlockBytes) pcmLength = 0;
  const int level =
      CalcAudioLevel(reinterpret_cast<const short*>(block->GetData()), static_cast<unsigned>(pcmLength), 16);
  if (m_show != nullptr) m_show->ShowAudioLevel(static_cast<uint16_t>(level < 0 ? 0 : level));
  if (m_player != nullptr) {
    // With a player the block is handed over and not touched here again; without one it is deleted
    // here.
    m_player->Play(block, pcmLength, m_owner);
  } else {
    delete block;
  }
  return 0;
}

void CADecodePlay::SetLevelWindow(HWND window) {
  CSectionAutoLock hold(DecodePlayLock());
  m_levelWindow = window;
}

int CADecodePlay::PlayPcm(const short* pcm, unsigned length) {
  CSectionAutoLock hold(DecodePlayLock());
  const int level = pcm != nullptr ? CalcAudioLevel(pcm, length, 16) : 0;
  // Posted rather than sent: the call does not wait for the window's thread, which matters because
  // the lock is held.
  if (m_levelWindow != nullptr) ::PostMessage(m_levelWindow, kPlayLevelMessage, 1, level);
  if (m_show != nullptr) m_show->ShowAudioLevel(static_cast<uint16_t>(level < 0 ? 0 : level));
  // Tested after the level went out: null input reports level 0 and an oversized block its real
  // level, yet both return 1 and nothing is played.
  if (pcm == nullptr || length > static_cast<unsigned>(kDecodedBlockBytes)) return 1;
  CAudioPlayMemILBC* block = new CAudioPlayMemILBC;
  if (block == nullptr) return 1;
  // The length counts bytes, not samples: 320 copies 160 samples of 16 bits.
  std::memcpy(block->GetData(), pcm, length);
  if (m_player != nullptr) {
    m_player->Play(block, static_cast<int>(length), m_owner);
  } else {
    delete block;
  }
  return 0;
}

CADecodePlay* CreateAudioDecodePlay(const AVIOMediaDesc* desc) {
  if (desc == nullptr) return nullptr;
  CSectionAutoLock hold(DecodePlayLock());
  CADecodePlay* play = new (std::nothrow) CADecodePlay(*desc);
  if (play == nullptr) return nullptr;
  // Entered under the same lock that ReleaseAudioDecodePlay searches with; only objects listed
  // here can be released through it.
  Registry().push_back({*desc, play});
  return play;
}

int ReleaseAudioDecodePlay(CDecodePlay* play) {
  if (play == nullptr) return 1;
  {
    // Taking the entry out decides who deletes: when two threads release the same stream, one
    // finds the entry and the other gets 1.
    CSectionAutoLock hold(DecodePlayLock());
    // Only pointers the registry holds are looked at, so a stranger is never
    // touched.
    if (!Unregister(play)) return 1;
  }
  // Deleted outside the lock: its pack buffer's thread takes it.
  delete play;
  return 0;
}

size_t AudioDecodePlayCount() {
  CSectionAutoLock hold(DecodePlayLock());
  return Registry().size();
}

}  // namespace mevo
