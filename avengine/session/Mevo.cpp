#include "avengine/session/Mevo.h"

#include <new>

#include "avengine/session/MevoLog.h"
#include "avengine/session/PipelineSeam.h"

namespace mevo {
namespace {

std::atomic<Mevo*> g_manager{nullptr};
std::atomic<DrawShowCallback> g_draw{nullptr};
std::atomic<bool> g_allMuted{false};

// The device lists stay empty until the device layer is in.
AVDeviceList g_micDevices;
AVDeviceList g_speakerDevices;
AVDeviceList g_videoDevices;

void RemoveAll(std::list<HWND>& windows, HWND window) { windows.remove(window); }

}  // namespace

Mevo* SessionManager() { return g_manager.load(std::memory_order_acquire); }

bool InvokeDrawShowCallback(uint32_t uin, HDC dc, int width, int height) {
  const DrawShowCallback draw = g_draw.load(std::memory_order_acquire);
  if (!draw) return false;
  CRect rect(0, 0, width, height);
  draw(uin, dc, rect);
  return true;
}

bool AllReceivedAudioMuted() { return g_allMuted.load(std::memory_order_acquire); }

Mevo::Mevo() {
  g_manager.store(this, std::memory_order_release);
  m_p2p.SetSignalDispatcher(this);
  if (Pipeline().managerInstance) Pipeline().managerInstance();
}

Mevo::~Mevo() {
  if (Pipeline().uninitialize) Pipeline().uninitialize();
  m_micWindows.clear();
  m_speakerWindows.clear();
  Mevo* self = this;
  g_manager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

int Mevo::InitializeCommon(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw) {
  m_relay = relay ? *relay : AVServerAddress{};
  m_stun = stun ? *stun : AVServerAddress{};
  // Names are looked up here, once; sessions made before keep what they had.
  m_p2p.SetRelayServer(talk_base::SocketAddress(m_relay.host, m_relay.port, true));
  m_p2p.SetStunServer(talk_base::SocketAddress(m_stun.host, m_stun.port, true));
  g_draw.store(draw, std::memory_order_release);
  m_initialized = true;
  const PipelineSeam& pipeline = Pipeline();
  return pipeline.managerInstance && pipeline.managerInstance() ? 0 : -1;
}

int Mevo::Initialize(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw,
                     SendAVSignalCallback send) {
  // A second initialisation replaces the callbacks: the sink of an earlier
  // one must not win over the callback given now.
  m_sink.store(nullptr, std::memory_order_release);
  m_send.store(send, std::memory_order_release);
  return InitializeCommon(stun, relay, draw);
}

int Mevo::InitializeWithSink(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw,
                             IAVSignalSink* sink) {
  m_send.store(nullptr, std::memory_order_release);
  m_sink.store(sink, std::memory_order_release);
  return InitializeCommon(stun, relay, draw);
}

void Mevo::SendSignal(uint32_t uin, const char* data, int length) {
  if (IAVSignalSink* sink = m_sink.load(std::memory_order_acquire)) {
    sink->SendAVSignal(uin, data, length);
  } else if (SendAVSignalCallback send = m_send.load(std::memory_order_acquire)) {
    send(uin, data, length);
  }
}

bool Mevo::OnIncomingSignal(uint32_t, const char*, int) {
  if (MevoLogOn()) MevoLog("Mevo::OnIncomingSignal\n");
  return false;  // no session exists for any player
}

bool Mevo::IsVideoIdle(uint32_t) { return true; }

bool Mevo::CreateChannel(const ChannelCreateInfo* info, const char*, int) {
  if (!info || !m_initialized) return false;
  if (MevoLogOn()) MevoLog("create chnannel %lu\n", static_cast<unsigned long>(info->uin));
  return false;  // no session can be made without the peer-to-peer layer
}

void Mevo::CloseChannel(uint32_t) {}

bool Mevo::AttachVideoWindow(uint32_t, HWND, bool) { return false; }

bool Mevo::StartAudioCapture(HWND) { return false; }

int Mevo::StopAudioCapture() { return 0; }

bool Mevo::IsAudioCapturing() { return false; }

bool Mevo::StartVideoCapture(HWND, bool) {
  if (MevoLogOn()) MevoLog("StartVideoCapture\n");
  return false;
}

bool Mevo::StopVideoCapture() { return true; }

bool Mevo::IsVideoCapturing() { return false; }

int Mevo::MuteChannel(uint32_t uin, bool mute) {
  if (MevoLogOn()) MevoLog("mute channel  %lu %d\n", static_cast<unsigned long>(uin), mute ? 1 : 0);
  return -1;
}

bool Mevo::IsChannelMuted(uint32_t uin) { return uin == 0 ? m_p2p.mic_muted() : false; }

int Mevo::MuteAll(bool mute) {
  if (MevoLogOn()) MevoLog("muted\n");
  g_allMuted.store(mute, std::memory_order_release);
  return 0;
}

bool Mevo::IsAllMuted() { return AllReceivedAudioMuted(); }

int Mevo::MuteMic(bool mute) {
  if (MevoLogOn()) MevoLog("muted mic\n");
  m_p2p.set_mic_muted(mute);
  return 0;
}

bool Mevo::IsMicMuted() { return m_p2p.mic_muted(); }

const VolumeRange* Mevo::RegisterMicVolumeWindow(HWND window) {
  RemoveAll(m_micWindows, window);
  m_micWindows.push_back(window);
  return &m_micRange;
}

void Mevo::UnregisterMicVolumeWindow(HWND window) { RemoveAll(m_micWindows, window); }

int Mevo::SetMicVolume(int) { return -1; }

const VolumeRange* Mevo::RegisterSpeakerVolumeWindow(HWND window) {
  RemoveAll(m_speakerWindows, window);
  m_speakerWindows.push_back(window);
  return &m_speakerRange;
}

void Mevo::UnregisterSpeakerVolumeWindow(HWND window) { RemoveAll(m_speakerWindows, window); }

int Mevo::SetSpeakerVolume(int) { return -1; }

void Mevo::PlaySound(HWND, const char*, int) {}

void Mevo::PlaySoundEx(HWND, const char*, int, int) {}

void Mevo::StopSound(const char*) {}

bool Mevo::SelectMicRecordSource() { return false; }

const AVDeviceList* Mevo::GetMicDevices() { return &g_micDevices; }

const AVDeviceList* Mevo::GetSpeakerDevices() { return &g_speakerDevices; }

const AVDeviceList* Mevo::GetVideoDevices() { return &g_videoDevices; }

int Mevo::SelectMicDevice(int) { return 0; }

int Mevo::SelectSpeakerDevice(int) { return 0; }

int Mevo::SelectVideoDevice(int) { return 0; }

bool Mevo::StartSpeakerTest(HWND) { return false; }

bool Mevo::StopSpeakerTest() { return false; }

bool Mevo::StartMicTest(HWND) { return false; }

bool Mevo::StopMicTest() { return false; }

bool Mevo::StartVideoTest(HWND, HWND) { return false; }

bool Mevo::StopVideoTest() { return false; }

bool Mevo::ShowVideoDeviceProperties(HWND) { return false; }

bool Mevo::ReservedA() { return false; }

int Mevo::ReservedB(int) { return 0; }

}  // namespace mevo

MevoLibApiImpl* GetMevoSessionManager() {
  if (mevo::Mevo* manager = mevo::SessionManager()) return manager;
  return new (std::nothrow) mevo::Mevo;  // stores itself as the session manager
}

int FreeMevoSessionManager() {
  mevo::Mevo* manager = mevo::SessionManager();
  if (!manager) return 0;
  manager->StopMicTest();
  manager->StopSpeakerTest();
  manager->StopVideoTest();
  delete manager;  // clears the session manager pointer
  return 1;
}
