#include "avengine/devices/AudioPlay.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "avengine/devices/Thread.h"
#include "avengine/session/CacheMem.h"
#include "platform/sys/Sync.h"

namespace mevo {
namespace {

// Bytes of the "fmt " chunk the player keeps: the format record with its size word.
constexpr uint32_t kFormatBytes = 18;
constexpr uint32_t kPcmFormatBytes = 16;
// Sample frames per block of a looped sound (125 ms at 8 kHz).
constexpr uint32_t kFramesPerFileBlock = 1000;

void ReleaseBlock(void* block) { delete static_cast<CCacheMemBase*>(block); }

// A block of a looped sound: its bytes in a heap buffer of their own, as the
// session layer's dynamic blocks keep them (that layer sits above this one).
class CFileBlock : public CCacheMemBase {
 public:
  explicit CFileBlock(uint32_t size) : m_buffer(new(std::nothrow) unsigned char[size + sizeof(int32_t)]()), m_size(size) {
    if (!m_buffer) return;
    const int32_t distance =
        static_cast<int32_t>(reinterpret_cast<intptr_t>(m_buffer.get()) - reinterpret_cast<intptr_t>(this));
    std::memcpy(m_buffer.get(), &distance, sizeof distance);
  }
  int GetSize() override { return m_buffer ? static_cast<int>(m_size) : 0; }
  int32_t* GetHeader() override { return reinterpret_cast<int32_t*>(m_buffer.get()); }
  unsigned char* GetData() override { return m_buffer ? m_buffer.get() + sizeof(int32_t) : nullptr; }

 private:
  std::unique_ptr<unsigned char[]> m_buffer;
  uint32_t m_size;
};

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
// The device's thread sets the flags while this one polls them.
DWORD FlagsOf(WAVEHDR* hdr) { return std::atomic_ref<DWORD>(hdr->dwFlags).load(std::memory_order_acquire); }

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Finds chunk `id` among the chunks in [pos, end); sets the body's start and
// its length cut to what lies before `end`, and the position after it.
bool FindChunk(const uint8_t* image, uint64_t& pos, uint64_t end, const char* id, uint64_t& body, uint64_t& length) {
  while (pos + 8 <= end) {
    const uint8_t* head = image + pos;
    const uint64_t declared = Le32(head + 4);
    body = pos + 8;
    length = std::min<uint64_t>(declared, end - body);
    pos = body + declared + (declared & 1);
    if (std::memcmp(head, id, 4) == 0) return true;
  }
  return false;
}

}  // namespace

bool CWaveOut::Open(const WAVEFORMATEX* format, int device) {
  WAVEFORMATEX fallback;
  if (!format) {
    fallback.wFormatTag = WAVE_FORMAT_PCM;
    fallback.nChannels = 1;
    fallback.nSamplesPerSec = 8000;
    fallback.wBitsPerSample = 16;
    fallback.nBlockAlign = 2;
    fallback.nAvgBytesPerSec = 16000;
    format = &fallback;
  }
  const UINT id = device < 0 ? WAVE_MAPPER : static_cast<UINT>(device);
  m_result = waveOutOpen(nullptr, id, format, 0, 0, WAVE_FORMAT_QUERY);
  if (m_result != MMSYSERR_NOERROR) return false;
  m_result = waveOutOpen(&m_device, id, format, 0, 0, CALLBACK_NULL);
  if (m_result != MMSYSERR_NOERROR) {
    m_device = nullptr;
    return false;
  }
  return true;
}

bool ParseWaveImage(const uint8_t* image, size_t size, WaveImageLayout& layout) {
  if (!image || size < 12) return false;
  if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return false;
  // The RIFF chunk as far as the image holds it.
  const uint64_t end = std::min<uint64_t>(8 + static_cast<uint64_t>(Le32(image + 4)), size);
  uint64_t pos = 12;
  uint64_t body = 0;
  uint64_t length = 0;
  if (!FindChunk(image, pos, end, "fmt ", body, length)) return false;
  const uint32_t kept = static_cast<uint32_t>(std::min<uint64_t>(length, kFormatBytes));
  if (kept < kPcmFormatBytes) return false;
  const uint8_t* f = image + body;
  WAVEFORMATEX format;
  format.wFormatTag = Le16(f);
  format.nChannels = Le16(f + 2);
  format.nSamplesPerSec = Le32(f + 4);
  format.nAvgBytesPerSec = Le32(f + 8);
  format.nBlockAlign = Le16(f + 12);
  format.wBitsPerSample = Le16(f + 14);
  format.cbSize = kept == kFormatBytes ? Le16(f + 16) : 0;
  if (!FindChunk(image, pos, end, "data", body, length)) return false;
  layout.format = format;
  layout.dataOffset = static_cast<uint32_t>(body);
  layout.dataSize = static_cast<uint32_t>(length);
  return true;
}

CAudioPlay::CAudioPlay() { m_format.wFormatTag = WAVE_FORMAT_PCM; }

CAudioPlay::~CAudioPlay() {
  Close();
  // Without a device nothing is queued; a sound may still be open.
  m_soundOpen = false;
  m_sound.clear();
}

bool CAudioPlay::Open(int device) {
  if (m_device) return true;
  return CWaveOut::Open(&m_format, device);
}

void CAudioPlay::Reclaim(DWORD flag) {
  for (auto it = m_headers.begin(); it != m_headers.end();) {
    WAVEHDR* hdr = *it;
    if (!(FlagsOf(hdr) & flag)) {
      ++it;
      continue;
    }
    waveOutUnprepareHeader(m_device, hdr, sizeof(WAVEHDR));
    ReleaseBlock(reinterpret_cast<void*>(hdr->dwUser));
    delete hdr;
    it = m_headers.erase(it);
  }
}

size_t CAudioPlay::CountFlagged(DWORD flag) const {
  size_t n = 0;
  for (WAVEHDR* hdr : m_headers) {
    if (FlagsOf(hdr) & flag) ++n;
  }
  return n;
}

bool CAudioPlay::Close() {
  if (!m_device) return false;
  m_result = waveOutReset(m_device);
  if (m_result != MMSYSERR_NOERROR) return false;
  Reclaim(WHDR_PREPARED);
  Reclaim(WHDR_DONE);
  // Whatever is left was never prepared: its block is still ours.
  for (WAVEHDR* hdr : m_headers) {
    ReleaseBlock(reinterpret_cast<void*>(hdr->dwUser));
    delete hdr;
  }
  m_headers.clear();
  m_result = waveOutClose(m_device);
  if (m_result != MMSYSERR_NOERROR) return false;
  m_device = nullptr;
  m_soundOpen = false;
  m_sound.clear();
  m_dataSize = 0;
  m_dataOffset = 0;
  return true;
}

int CAudioPlay::Play(void* block, int length) {
  if (!block) return 0;
  Reclaim(WHDR_DONE);
  if (m_dropping) {
    if (m_headers.size() > kResumeAt) {
      ReleaseBlock(block);
      return 0;
    }
    m_dropping = false;
  } else if (m_headers.size() > kDropAbove) {
    m_dropping = true;  // this block is still played
  }
  auto* media = static_cast<CCacheMemBase*>(block);
  // The device never reads past the block, whatever length it was handed with.
  const int bytes = std::min(length, media->GetSize());
  if (bytes <= 0 || !media->GetData()) {
    ReleaseBlock(block);
    return 0;
  }
  auto* hdr = new (std::nothrow) WAVEHDR;
  if (!hdr) {
    ReleaseBlock(block);
    return 0;
  }
  hdr->lpData = reinterpret_cast<LPSTR>(media->GetData());
  hdr->dwBufferLength = static_cast<DWORD>(bytes);
  hdr->dwUser = reinterpret_cast<DWORD_PTR>(block);
  m_headers.push_back(hdr);
  m_result = waveOutPrepareHeader(m_device, hdr, sizeof(WAVEHDR));
  if (m_result == MMSYSERR_NOERROR) m_result = waveOutWrite(m_device, hdr, sizeof(WAVEHDR));
  if (m_result == MMSYSERR_NOERROR) return 1;
  // Not queued: the header leaves the queue with its block.
  m_headers.pop_back();
  if (FlagsOf(hdr) & WHDR_PREPARED) waveOutUnprepareHeader(m_device, hdr, sizeof(WAVEHDR));
  ReleaseBlock(block);
  delete hdr;
  return 0;
}

int CAudioPlay::PlayFile(const CThread* thread) {
  if (!m_soundOpen) return 0;
  const auto stopping = [thread] { return thread && !thread->IsRunning(); };
  while (!m_headers.empty()) {
    Reclaim(WHDR_DONE);
    if (m_headers.empty() || stopping()) break;
    plat::Sleep(10);
  }
  if (stopping()) return 1;
  const uint32_t chunk = static_cast<uint32_t>(m_format.nBlockAlign) * kFramesPerFileBlock;
  if (chunk == 0) return 1;
  uint32_t left = m_dataSize;
  uint32_t at = m_dataOffset;
  while (left > 0) {
    const uint32_t n = std::min(left, chunk);
    auto* block = new (std::nothrow) CFileBlock(n);
    if (!block) break;
    if (!block->GetData()) {
      delete block;
      break;
    }
    std::memcpy(block->GetData(), m_sound.data() + at, n);
    Play(block, static_cast<int>(n));
    left -= n;
    at += n;
  }
  return 1;
}

bool CAudioPlay::OpenWaveFile(const PlayStartRecord* record) {
  if (m_device) return true;
  if (m_soundOpen || !record) return false;
  if (record->kind != 1 || !record->data || record->size <= 0) return false;
  const auto* image = static_cast<const uint8_t*>(record->data);
  WaveImageLayout layout;
  if (!ParseWaveImage(image, static_cast<size_t>(record->size), layout)) return false;
  m_sound.assign(image, image + static_cast<size_t>(record->size));
  m_format = layout.format;
  m_dataOffset = layout.dataOffset;
  m_dataSize = layout.dataSize;
  m_soundOpen = true;
  return true;
}

}  // namespace mevo
