/*
 * Captures the microphone once for all registered test encoders and moves each block from the
 * device's thread to an encoding thread. The device calls PostTestBlock, which posts a copy;
 * CAudioProcessThread picks it up, and OnTestBlock measures it, offers it to the loopback and lets
 * the encoders encode it, their packets ending in TestPacketReady. A user calls Get, then
 * InitDevice, then Start, and ends with Release. StopCapture takes the device and the thread away
 * from all encoders at once but leaves the encoders registered.
 */
#include "avengine/pipeline/SourceEncode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "avengine/devices/AVCaptureBase.h"
#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/AudioSender.h"
#include "avengine/pipeline/FactoryManager.h"

namespace mevo {
namespace {

// Never destroyed: device threads may still post while the library unloads.
CSectionLock& TestLock() {
  static CSectionLock* lock = new CSectionLock;
  return *lock;
}

struct TestState {
  std::vector<CSourceEncode*> registry;
  IAVCaptureBase* device = nullptr;
  CAudioProcessThread* thread = nullptr;
  // -2 marks "nothing started". -1 cannot serve for that, because Start stores it for the default
  // device.
  int startedIndex = -2;
  int startedFormat = -2;
  TestLoopbackCallback loopback = nullptr;
};
TestState& State() {
  static auto* state = new TestState;
  return *state;
}

// Atomic because PacketsMade reads it without the test lock.
std::atomic<int> g_packetsMade{0};

// Makes the shared device when there is none; under the test lock.
void EnsureDevice() {
  TestState& s = State();
  if (s.device != nullptr) return;
  s.device = CAVIOFactoryManager::Instance()->CreateCapture(2);
  // No user data is passed: a block is meant for every registered encoder, so the callback needs
  // no particular one.
  if (s.device != nullptr) s.device->SetDataCallback(&CSourceEncode::PostTestBlock, nullptr);
}

}  // namespace

void CAudioProcessThread::Run() {
  while (IsRunning()) {
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(msg);
    if (got == plat::kGetMessageQuit) break;
    if (got != plat::kGetMessageOk || msg.message != kCapturedBlockMessage) continue;
    auto* block = reinterpret_cast<short*>(msg.lParam);
    if (block == nullptr) continue;
    // Asked again because a stop may have come in while GetMessage was waiting. The message
    // carries ownership of the block, so a block not handed on must be freed here.
    if (IsRunning()) {
      CSourceEncode::OnTestBlock(block, static_cast<int>(msg.wParam));
    } else {
      delete[] block;
    }
  }
  // Blocks still queued behind the quit are freed unplayed.
  plat::ThreadMessage msg;
  // A wait of 0 empties the queue without blocking; the first timeout means that nothing is left.
  while (plat::GetMessage(msg, 0) != plat::kGetMessageTimeout) {
    if (msg.message == kCapturedBlockMessage) delete[] reinterpret_cast<short*>(msg.lParam);
  }
}

CSourceEncode::~CSourceEncode() {
  // Each part is tested on its own, since InitDevice may have returned after making only some of
  // them.
  if (m_codec != nullptr) m_codec->Release();
  if (m_header != nullptr) m_header->Release();
  if (m_pack != nullptr) m_pack->Release();
}

CSourceEncode* CSourceEncode::Get(const AVIOMediaDesc& request) {
  CSectionAutoLock hold(TestLock());
  EnsureDevice();
  for (CSourceEncode* encoder : State().registry) {
    // The user count is not touched here. Start adds to it, and Release on an encoder that was
    // never started finds 0 and deletes it.
    if (encoder->m_request == request) return encoder;
  }
  auto* encoder = new (std::nothrow) CSourceEncode(request);
  if (encoder != nullptr) State().registry.push_back(encoder);
  return encoder;
}

IAVCaptureBase* CSourceEncode::Device() {
  CSectionAutoLock hold(TestLock());
  return State().device;
}

int CSourceEncode::InitDevice(const AVIOMediaDesc* request, const uint8_t* deviceIndex) {
  if (request == nullptr) return 1;
  CSectionAutoLock hold(TestLock());
  TestState& s = State();
  CAVIOFactoryManager* factories = CAVIOFactoryManager::Instance();
  if (m_codec == nullptr) {
    m_codec = factories->CreateCodec(request->codec, request->source);
    if (m_codec == nullptr) return 1;
    if (m_codec->SelectFormat(request->flag) != 0) return 1;
    m_codec->InitEncoder();
  }
  // The first encoder after the device was (re)made names its format.
  if (s.startedFormat == -2) s.startedFormat = request->flag;
  if (m_pack == nullptr) {
    m_pack = factories->CreatePackBuffer(request->codec, request->source);
    if (m_pack == nullptr) return 1;
    // The encoder passes itself as user data, through which the static TestPacketReady reaches its
    // header reader.
    m_pack->SetPackCallback(&CSourceEncode::TestPacketReady, this);
  }
  if (m_header == nullptr) {
    m_header = factories->CreateRtp(request->codec, request->source);
    if (m_header == nullptr) return 1;
  }
  // Get has made the device already, but a StopCapture in between drops it, so it may have to be
  // made again.
  EnsureDevice();
  if (s.device == nullptr) return 1;
  // A device that does not take the format fails at its start.
  s.device->SetFormat(m_codec->GetCurrentFormat(), deviceIndex);
  return 0;
}

int CSourceEncode::Start(const int* deviceIndex) {
  CSectionAutoLock hold(TestLock());
  TestState& s = State();
  // Counted before anything can fail, so even a Start that returns 1 has to be matched by a
  // Release.
  AddRef();
  // The thread comes before the device's start, so that the first captured block already finds a
  // queue to go to.
  if (s.thread == nullptr) {
    s.thread = new (std::nothrow) CAudioProcessThread;
    if (s.thread != nullptr && !s.thread->StartAndWait()) StopAndDelete(s.thread);
  }
  if (s.device == nullptr) return 1;
  const int result = s.device->Start(deviceIndex);
  s.startedIndex = deviceIndex != nullptr ? *deviceIndex : -1;
  return result;
}

int CSourceEncode::Release() {
  DecRef();
  return 0;
}

int CSourceEncode::DecRef() {
  CSectionAutoLock hold(TestLock());
  if (m_refCount > 0) --m_refCount;
  // Copied out because the object may be gone by the time the count is returned.
  const int count = m_refCount;
  if (count == 0) {
    auto& registry = State().registry;
    // Leaving the registry and being deleted happen under one hold of the lock, so Get cannot hand
    // out an encoder that is going.
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    delete this;
  }
  return count;
}

int CSourceEncode::PostTestBlock(const char* samples, int length, void*, int, int) {
  if (samples == nullptr || length <= 0) return 1;
  CSectionAutoLock hold(TestLock());
  CAudioProcessThread* thread = State().thread;
  // Without a process thread the block is dropped, and that counts as success.
  if (thread == nullptr) return 0;
  // Whole 16-bit samples only; an odd last byte is not a sample.
  const int count = length / 2;
  // 641 bytes give 320 samples and a posted length of 640. A single byte gives 0 samples; one
  // short is allocated all the same and the message says 0 bytes.
  auto* block = new (std::nothrow) short[static_cast<size_t>(count > 0 ? count : 1)];
  if (block == nullptr) return 1;
  std::memcpy(block, samples, static_cast<size_t>(count) * 2);
  // Once posted, the block belongs to the process thread; only after a failed post is it still to
  // be deleted here.
  if (!plat::PostThreadMessage(thread->ThreadId(), kCapturedBlockMessage, static_cast<WPARAM>(count * 2),
                               reinterpret_cast<LPARAM>(block))) {
    delete[] block;
    return 1;
  }
  return 0;
}

void CSourceEncode::OnTestBlock(short* samples, int length) {
  {
    CSectionAutoLock hold(TestLock());
    const unsigned bytes = length > 0 ? static_cast<unsigned>(length) : 0;
    const int level = CalcAudioLevel(samples, bytes, 16);
    if (const AVIOPreviewCallback preview = AVIOTestPreviewCallback()) preview(nullptr, level, 2);
    // The cast changes the pointer's type only: the data remain 16-bit samples and the length
    // remains in bytes.
    if (State().loopback != nullptr) State().loopback(reinterpret_cast<int*>(samples), length, 0, 2, 0);
    // A copy: an encoder may go (and leave the registry) from the callback.
    const std::vector<CSourceEncode*> encoders = State().registry;
    for (CSourceEncode* encoder : encoders) encoder->EncodeBlock(samples, length);
  }
  delete[] samples;
}

void CSourceEncode::EncodeBlock(const short* samples, int length) {
  if (m_codec == nullptr || m_pack == nullptr || samples == nullptr) return;
  const int frame = m_codec->GetRawFrameSize();
  if (frame <= 0 || length < frame) return;
  const int header = m_pack->GetHeaderSize();
  const int encoded = m_codec->GetEncodedFrameSize();
  if (header < 0 || encoded <= 0) return;
  // One buffer serves all frames of the block: room for the header first, the encoded bytes right
  // behind it.
  std::vector<uint8_t> buffer(static_cast<size_t>(header + encoded));
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
  // Only whole frames are encoded and the rest is not carried over. With a raw frame of 480 bytes,
  // a block of 1000 gives frames at 0 and 480, and the last 40 bytes are dropped.
  for (int offset = 0; length - offset >= frame; offset += frame) {
    int outLength = 0;
    int keyFrame = 0;
    m_codec->Encode(bytes + offset, frame, buffer.data() + header, &outLength, &keyFrame);
    // outLength starts at 0, so a frame for which the codec reports no output is skipped, as is
    // one longer than the room reserved for it.
    if (outLength <= 0 || outLength > encoded) continue;
    const uint8_t key = keyFrame != 0 ? 1 : 0;
    m_pack->Pack(buffer.data(), outLength, 0, 0, &key);
  }
}

void CSourceEncode::TestPacketReady(uint8_t* packet, int length, void* user) {
  // When Pack calls back from within EncodeBlock, this thread already holds the test lock, so the
  // lock must be one that its holder can take again.
  CSectionAutoLock hold(TestLock());
  auto* self = static_cast<CSourceEncode*>(user);
  if (self == nullptr || packet == nullptr) return;
  int written = 0;
  if (self->m_header != nullptr) self->m_header->WriteHeader(packet, length, 0, &written);
  // Test audio is the user's own: it stays on this machine.
  ++g_packetsMade;
}

int CSourceEncode::StopCapture() {
  IAVCaptureBase* device = nullptr;
  CAudioProcessThread* thread = nullptr;
  {
    CSectionAutoLock hold(TestLock());
    TestState& s = State();
    device = s.device;
    thread = s.thread;
    // Both pointers are taken and cleared under one hold of the lock. A second StopCapture then
    // finds null, and blocks that still arrive find no thread and are dropped.
    s.device = nullptr;
    s.thread = nullptr;
    s.startedIndex = -2;
    s.startedFormat = -2;
  }
  // The device's thread posts under the test lock and the process thread
  // runs under it: both end with the lock free. The device goes first, so
  // nothing is posted to a thread that is going.
  if (device != nullptr) {
    device->Stop();
    device->Release();
  }
  StopAndDelete(thread);
  return -2;
}

int CSourceEncode::GetStarted(int* index, int* format) {
  CSectionAutoLock hold(TestLock());
  const TestState& s = State();
  // After InitDevice but before Start the format is known while the index is still -2, so the
  // answer is 0 and neither output is written.
  if (s.device == nullptr || s.startedIndex == -2 || s.startedFormat == -2) return 0;
  if (index != nullptr) *index = s.startedIndex;
  if (format != nullptr) *format = s.startedFormat;
  return 1;
}

int CSourceEncode::Count() {
  CSectionAutoLock hold(TestLock());
  return static_cast<int>(State().registry.size());
}

void CSourceEncode::SetLoopbackCallback(TestLoopbackCallback callback) {
  CSectionAutoLock hold(TestLock());
  State().loopback = callback;
}

int CSourceEncode::PacketsMade() { return g_packetsMade.load(); }

}  // namespace mevo
