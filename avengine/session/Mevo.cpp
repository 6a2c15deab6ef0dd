/*
 * Joins the host's calls to peer-to-peer sessions, local capture, volume lines, sounds and device
 * tests. One manager registers itself in a process-wide pointer, through which the pipeline's
 * static media callbacks find it: encoded media goes out through the sessions, local media goes to
 * the preview. The pipeline is reached through a table of function pointers, most of which are
 * tested before use because an entry may be null. The host initializes first, then creates
 * channels; a player number of 0 stands for the local preview or microphone wherever a call
 * accepts it.
 */
#include "avengine/session/Mevo.h"

// Before any window header: the signal classes use a name the window
// library takes for a macro.
#include "avengine/session/P2PSession.h"

#include <cstring>
#include <new>

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/devices/DeviceListBlock.h"
#include "avengine/session/MevoLog.h"
#include "avengine/session/P2PDispatcherPack.h"
#include "avengine/session/PipelineSeam.h"
#include "avengine/session/Startup.h"
#include "platform/ui/Wnd.h"

namespace mevo {
namespace {

// OnEncodedMedia and OnLocalMedia are static and are handed no object, so they reach the manager
// through this pointer and do nothing while it is null.
std::atomic<Mevo*> g_manager{nullptr};
std::atomic<DrawShowCallback> g_draw{nullptr};
// Belongs to the process and not to a manager: the constructor does not reset it, so a manager
// made later starts with the last MuteAll setting.
std::atomic<bool> g_allMuted{false};

// Filled by the first request that finds devices of the kind, then kept.
AVDeviceList g_micDevices;
AVDeviceList g_speakerDevices;
AVDeviceList g_videoDevices;

// Takes out every entry equal to the window, and does nothing when there is none, so callers need
// not check first.
void RemoveAll(std::list<HWND>& windows, HWND window) { windows.remove(window); }

// Device kinds of the tuning and of the stored defaults.
constexpr int kCameraKind = 1;
constexpr int kSpeakerKind = 2;
constexpr int kMicKind = 3;

}  // namespace

Mevo* SessionManager() { return g_manager.load(std::memory_order_acquire); }

// The callback is loaded once into a local, so the pointer tested is the pointer called even if a
// manager replaces or clears it in between. False tells the caller that nothing was drawn.
bool InvokeDrawShowCallback(uint32_t uin, HDC dc, int width, int height) {
  const DrawShowCallback draw = g_draw.load(std::memory_order_acquire);
  if (!draw) return false;
  CRect rect(0, 0, width, height);
  draw(uin, dc, rect);
  return true;
}

bool AllReceivedAudioMuted() { return g_allMuted.load(std::memory_order_acquire); }

// The manager pointer is stored before the send callback is registered, so media delivered right
// after registration already finds a manager.
Mevo::Mevo() {
  g_manager.store(this, std::memory_order_release);
  m_p2p.SetSignalDispatcher(this);
  const PipelineSeam& pipeline = Pipeline();
  if (pipeline.managerInstance) pipeline.managerInstance();
  if (pipeline.setSendCallback) pipeline.setSendCallback(&Mevo::OnEncodedMedia);
  // The volume lines, unlike the pipeline, hand a value back with each notification. It carries
  // this object, which OnSpeakerVolume and OnMicVolume cast back.
  m_speakerVolume.RegisterNotificationSink(&Mevo::OnSpeakerVolume, reinterpret_cast<DWORD_PTR>(this));
  m_micVolume.RegisterNotificationSink(&Mevo::OnMicVolume, reinterpret_cast<DWORD_PTR>(this));
}

Mevo::~Mevo() {
  // Another manager may have stored its own meanwhile: only ours goes.
  DrawShowCallback stored = m_storedDraw;
  // The exchange works on a local copy because a failed compare writes the current value into its
  // first argument. A null copy is skipped, since this manager then has no callback to withdraw.
  if (stored) g_draw.compare_exchange_strong(stored, nullptr, std::memory_order_acq_rel);
  const PipelineSeam& pipeline = Pipeline();
  if (pipeline.tuningRelease) pipeline.tuningRelease();
  m_tuning = nullptr;
  if (pipeline.uninitialize) pipeline.uninitialize();
  if (m_videoSender) StopVideoCapture();
  if (m_audioSender) StopAudioCapture();
  m_micWindows.clear();
  m_speakerWindows.clear();
  Mevo* self = this;
  // Cleared before the preview is deleted: a local media callback that starts after this line
  // finds no manager and so does not reach for the preview.
  g_manager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  delete m_preview.exchange(nullptr);
  // A looping sound would otherwise play on with nobody left to stop it.
  std::lock_guard<std::mutex> lock(m_soundLock);
  // All playback is stopped before the single sound objects are deleted. The lock taken above is
  // the one StartSound, StopSound and SoundCount use for the map.
  if (pipeline.stopAllSounds) pipeline.stopAllSounds();
  for (auto& [name, sound] : m_sounds) {
    if (pipeline.deleteSound) pipeline.deleteSound(sound);
  }
  m_sounds.clear();
  // The volume objects, then the peer-to-peer sessions with their channels,
  // go with the members.
}

// A null server gives a value-initialized address, which also replaces one set by an earlier call.
// The result is 0 when the pipeline yields its manager instance and -1 otherwise; the addresses,
// the callback and the initialized flag are set in both cases, so CreateChannel does not depend on
// the result.
int Mevo::InitializeCommon(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw) {
  m_relay = relay ? *relay : AVServerAddress{};
  m_stun = stun ? *stun : AVServerAddress{};
  // Names are looked up here, once; sessions made before keep what they had.
  m_p2p.SetRelayServer(talk_base::SocketAddress(m_relay.host, m_relay.port, true));
  m_p2p.SetStunServer(talk_base::SocketAddress(m_stun.host, m_stun.port, true));
  g_draw.store(draw, std::memory_order_release);
  m_storedDraw = draw;
  m_initialized = true;
  const PipelineSeam& pipeline = Pipeline();
  return pipeline.managerInstance && pipeline.managerInstance() ? 0 : -1;
}

int Mevo::Initialize(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw,
                     SendAVSignalCallback send) {
  // A second initialisation replaces the callbacks: the sink of an earlier
  // one must not win over the callback given now.
  m_sink.store(nullptr, std::memory_order_release);
  // SendSignal looks at the sink first and falls back to this callback, which is why the sink is
  // emptied before the callback is stored.
  m_send.store(send, std::memory_order_release);
  return InitializeCommon(stun, relay, draw);
}

int Mevo::InitializeWithSink(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback draw,
                             IAVSignalSink* sink) {
  // The counterpart of Initialize: the plain callback is dropped, so at most one of the two routes
  // remains set once this call is done.
  m_send.store(nullptr, std::memory_order_release);
  m_sink.store(sink, std::memory_order_release);
  return InitializeCommon(stun, relay, draw);
}

// Each pointer is loaded once and used from a local. With neither a sink nor a callback set, the
// signal is dropped without a report.
void Mevo::SendSignal(uint32_t uin, const char* data, int length) {
  if (IAVSignalSink* sink = m_sink.load(std::memory_order_acquire)) {
    sink->SendAVSignal(uin, data, length);
  } else if (SendAVSignalCallback send = m_send.load(std::memory_order_acquire)) {
    send(uin, data, length);
  }
}

// Null covers three cases: no session for the player, a session without a channel, and a channel
// of another type, for which dynamic_cast gives null. Callers therefore need a single test.
P2PDispatcherPack* Mevo::Channel(uint32_t uin) {
  P2PSession* session = m_p2p.LookupSession(uin);
  return session ? dynamic_cast<P2PDispatcherPack*>(session->channel()) : nullptr;
}

// The session is looked up before the message is allocated, so a signal from an unknown player
// costs no allocation. CreateChannel calls this after making the session, which is what lets the
// first signal pass the same test.
bool Mevo::OnIncomingSignal(uint32_t uin, const char* data, int length) {
  if (MevoLogOn()) MevoLog("Mevo::OnIncomingSignal\n");
  if (!m_p2p.LookupSession(uin)) return false;  // the host answers with CreateChannel
  return m_p2p.PostSignal(new P2PSignalMessage(uin, data, length));
}

// A missing preview, channel or window counts as idle, so true does not prove that a window
// exists.
bool Mevo::IsVideoIdle(uint32_t uin) {
  if (uin == 0) {
    ChannelAVShow* preview = m_preview.load();
    return preview ? preview->IsIdle() : true;
  }
  P2PDispatcherPack* channel = Channel(uin);
  return channel && channel->window() ? channel->window()->IsIdle() : true;
}

// Refuses to work before initialization, because sessions need the server addresses set there.
// True means that the player has a session, whether it was made now or existed before; in the
// second case the window and size in info are not applied to the existing channel by this code.
bool Mevo::CreateChannel(const ChannelCreateInfo* info, const char* signal, int length) {
  if (!info || !m_initialized) return false;
  const uint32_t uin = info->uin;
  if (MevoLogOn()) MevoLog("create chnannel %lu\n", static_cast<unsigned long>(uin));
  const bool small = info->smallVideo != 0;
  auto* channel = new (std::nothrow)
      P2PDispatcherPack(info->videoWindow, small ? 160 : 320, small ? 120 : 240, EngineIcon(), uin);
  // This message lives on the stack and ends with the call. The signal is wrapped a second time,
  // on the heap, when OnIncomingSignal queues it below.
  P2PSignalMessage message(uin, signal, length);
  P2PSession* session = m_p2p.CreateSession(uin, channel, &message);
  if (channel && (!session || session->channel() != channel)) {
    // The player already had a session (it keeps its own channel), or none
    // could be made: the channel built here goes again.
    channel->OnClose(false, uin);
  }
  if (!session) return false;
  session->Start();
  // Only the low 16 bits of the length decide whether there is a signal: 0 and 65536 (0x10000)
  // both count as empty, while 20 is forwarded. The session is started first, and the result of
  // queuing does not change this function's result.
  if (signal && (length & 0xFFFF) != 0) OnIncomingSignal(uin, signal, length);
  return true;
}

// 0 names the local side, which has no session to remove.
void Mevo::CloseChannel(uint32_t uin) {
  if (uin == 0) return;
  m_p2p.RemoveSession(uin);
}

// With 0 the window goes to the preview, otherwise to the player's channel. False means there was
// nothing to attach to or detach from; this call does not create a preview.
bool Mevo::AttachVideoWindow(uint32_t uin, HWND window, bool attach) {
  ChannelAVShow* show = nullptr;
  if (uin == 0) {
    show = m_preview.load();
  } else if (P2PDispatcherPack* channel = Channel(uin)) {
    show = channel->window();
  }
  if (!show) return false;
  show->AttachWindow(window, attach);
  return true;
}

// Creates the preview at most once and leaves an existing one as it is, including its size and
// windows. The microphone's mute state is copied in because MuteMic can only tell a preview that
// exists at that time. If creation fails the pointer stays null and the next call tries again.
void Mevo::EnsurePreview(HWND window, int width, int height) {
  if (m_preview.load()) return;
  ChannelAVShow* preview = ChannelAVShow::Create(window, width, height, EngineIcon(), 0);
  if (preview) preview->SetMicMuted(m_p2p.mic_muted());
  m_preview.store(preview);
}

bool Mevo::StartAudioCapture(HWND window) {
  // Without a microphone nothing is started, and the result tells whether a sender from an earlier
  // call is still held.
  if (GetMicDevices()->empty()) return m_audioSender != nullptr;
  const PipelineSeam& pipeline = Pipeline();
  if (pipeline.setLocalPreviewCallback) pipeline.setLocalPreviewCallback(&Mevo::OnLocalMedia);
  if (!m_preview.load()) m_preview.store(ChannelAVShow::Create(window, 160, 120, EngineIcon(), 0));
  // Loaded again because the preview may have been created just above, and may still be null if
  // that failed. A preview made earlier for video is switched to audio mode too, but keeps its
  // size.
  if (ChannelAVShow* preview = m_preview.load()) {
    preview->SetAudioMode(true);
    preview->SetMicMuted(m_p2p.mic_muted());
  }
  // A sender that is already held is reused, so repeated calls do not create a second one that
  // nobody would release.
  if (!m_audioSender && pipeline.createCaptureSender) m_audioSender = pipeline.createCaptureSender(2, 1, 1, 0);
  return m_audioSender != nullptr;
}

// The preview object stays for later use and only leaves audio mode. Clearing the sender also
// matters to StopVideoCapture, which detaches the preview's windows only when no audio sender is
// held.
int Mevo::StopAudioCapture() {
  if (ChannelAVShow* preview = m_preview.load()) preview->SetAudioMode(false);
  if (m_audioSender) {
    if (const auto release = Pipeline().releaseSender) release(m_audioSender);
  }
  m_audioSender = nullptr;
  return 0;
}

bool Mevo::IsAudioCapturing() { return m_audioSender != nullptr; }

bool Mevo::StartVideoCapture(HWND window, bool small) {
  if (MevoLogOn()) MevoLog("StartVideoCapture\n");
  // A running camera test is ended before capture asks for a sender. This does nothing when no
  // tuning object has been made yet.
  StopVideoTest();
  const int width = small ? 160 : 320;
  const int height = small ? 120 : 240;
  if (ChannelAVShow* preview = m_preview.load()) {
    preview->SetVideoSize(width, height);
    preview->AttachWindow(window, true);
  } else {
    EnsurePreview(window, width, height);
  }
  // The preview is prepared before this check, so it exists and has its window even when there is
  // no camera and the result is false.
  if (GetVideoDevices()->empty()) return false;
  if (MevoLogOn()) MevoLog("StartVideoCapture2\n");
  const PipelineSeam& pipeline = Pipeline();
  // A held sender is kept with the settings it was created with. A different value of small then
  // resizes the preview alone; the sender gets it only after StopVideoCapture has cleared the old
  // one.
  if (!m_videoSender && pipeline.createCaptureSender) {
    m_videoSender = pipeline.createCaptureSender(3, 2, 1, small ? 0 : 1);
    if (m_videoSender && pipeline.setLocalPreviewCallback) pipeline.setLocalPreviewCallback(&Mevo::OnLocalMedia);
  }
  // True whenever the camera sender runs, small pictures or not: hosts read
  // the result as whether capture started.
  return m_videoSender != nullptr;
}

bool Mevo::StopVideoCapture() {
  if (m_videoSender) {
    if (const auto release = Pipeline().releaseSender) release(m_videoSender);
  }
  m_videoSender = nullptr;
  ChannelAVShow* preview = m_preview.load();
  // Audio capture uses the same preview to show its level, so the windows stay attached while an
  // audio sender is held.
  if (preview && !m_audioSender) preview->DetachAllWindows();
  return true;
}

bool Mevo::IsVideoCapturing() { return m_videoSender != nullptr; }

// Sets the mute on the channel and, if it has one, on its window. The local microphone is not
// reached from here: 0 gives -1, although IsChannelMuted accepts 0 and answers for the microphone.
int Mevo::MuteChannel(uint32_t uin, bool mute) {
  if (MevoLogOn()) MevoLog("mute channel  %lu %d\n", static_cast<unsigned long>(uin), mute ? 1 : 0);
  if (uin == 0) return -1;
  P2PDispatcherPack* channel = Channel(uin);
  if (!channel) return -1;
  channel->set_muted(mute);
  if (channel->window()) channel->window()->SetMicMuted(mute);
  return 0;
}

bool Mevo::IsChannelMuted(uint32_t uin) {
  if (uin == 0) return m_p2p.mic_muted();
  P2PDispatcherPack* channel = Channel(uin);
  return channel ? channel->muted() : false;
}

// Sets one flag and leaves the mute of each channel alone, so lifting it brings back the players'
// individual settings.
int Mevo::MuteAll(bool mute) {
  if (MevoLogOn()) MevoLog("muted\n");
  g_allMuted.store(mute, std::memory_order_release);
  return 0;
}

bool Mevo::IsAllMuted() { return AllReceivedAudioMuted(); }

int Mevo::MuteMic(bool mute) {
  if (MevoLogOn()) MevoLog("muted mic\n");
  m_p2p.set_mic_muted(mute);
  // The windows hear the line's level as it is: muting sends no audio but
  // leaves the mixer alone.
  const int level = m_micVolume.GetCurrentVolume();
  // A level of -1 is not passed on, so the windows and the stored range keep their last value.
  if (level != -1) PostLevel(m_micWindows, WM_MEVO_MICVOLUME, m_micRange, level);
  if (ChannelAVShow* preview = m_preview.load()) preview->SetMicMuted(mute);
  return 0;
}

bool Mevo::IsMicMuted() { return m_p2p.mic_muted(); }

// The flag must match the object, true for the microphone line and false for the speaker line,
// because static_cast does not check the type. A line that is still unavailable after Init is
// tried again on the next call.
void Mevo::OpenVolume(CVolumeLine& volume, bool input) {
  if (volume.IsAvailable()) return;
  if (input) {
    static_cast<CVolumeInXXX&>(volume).Init(0);
  } else {
    static_cast<CVolumeOutMaster&>(volume).Init(0);
  }
}

// The range is updated first, so a window that reads it through the pointer from its registration
// finds the level it is being told. PostMessage queues the message and returns without waiting for
// the window.
void Mevo::PostLevel(const std::list<HWND>& windows, UINT message, VolumeRange& range, int level) {
  range.current = level;
  for (HWND window : windows) ::PostMessage(window, message, static_cast<WPARAM>(level), range.reserved);
}

void Mevo::OnSpeakerVolume(DWORD volume, DWORD_PTR self) {
  auto* mevo = reinterpret_cast<Mevo*>(self);
  PostLevel(mevo->m_speakerWindows, WM_MEVO_SPEAKERVOLUME, mevo->m_speakerRange, static_cast<int>(volume));
}

void Mevo::OnMicVolume(DWORD volume, DWORD_PTR self) {
  auto* mevo = reinterpret_cast<Mevo*>(self);
  PostLevel(mevo->m_micWindows, WM_MEVO_MICVOLUME, mevo->m_micRange, static_cast<int>(volume));
}

const VolumeRange* Mevo::RegisterVolumeWindow(CVolumeLine& volume, bool input, VolumeRange& range,
                                              std::list<HWND>& windows, HWND window) {
  OpenVolume(volume, input);
  // A maximum of 0 marks limits not read yet. They are read once, when the line is available; if
  // it is not, a later registration tries again.
  if (range.max == 0 && volume.IsAvailable()) {
    range.current = volume.GetCurrentVolume();
    range.max = volume.GetMaximalVolume();
    range.min = volume.GetMinimalVolume();
  }
  // Removing before adding keeps one entry per window, so a window that registers twice still gets
  // one message per change. The pointer returned is to the manager's own range, so it must not be
  // used after the manager is deleted.
  RemoveAll(windows, window);
  windows.push_back(window);
  return &range;
}

const VolumeRange* Mevo::RegisterMicVolumeWindow(HWND window) {
  return RegisterVolumeWindow(m_micVolume, true, m_micRange, m_micWindows, window);
}

void Mevo::UnregisterMicVolumeWindow(HWND window) { RemoveAll(m_micWindows, window); }

// Opens the line on demand, so a level can be set before any window registers. The level is passed
// on without a range check here, and 0 means the line was available, not that the level was
// confirmed.
int Mevo::SetVolume(CVolumeLine& volume, bool input, int level) {
  OpenVolume(volume, input);
  if (!volume.IsAvailable()) return -1;
  volume.SetCurrentVolume(static_cast<DWORD>(level));
  return 0;
}

int Mevo::SetMicVolume(int level) { return SetVolume(m_micVolume, true, level); }

const VolumeRange* Mevo::RegisterSpeakerVolumeWindow(HWND window) {
  return RegisterVolumeWindow(m_speakerVolume, false, m_speakerRange, m_speakerWindows, window);
}

void Mevo::UnregisterSpeakerVolumeWindow(HWND window) { RemoveAll(m_speakerWindows, window); }

int Mevo::SetSpeakerVolume(int level) { return SetVolume(m_speakerVolume, false, level); }

void Mevo::StartSound(HWND window, const char* name, int loop, int volume) {
  const PipelineSeam& pipeline = Pipeline();
  if (!name || !pipeline.createSound) return;
  std::lock_guard<std::mutex> lock(m_soundLock);
  auto it = m_sounds.find(name);
  // A name holds one sound at a time, so starting it again releases the earlier one first. If the
  // new sound cannot be created, the name is left out of the map and the old sound is gone as
  // well.
  if (it != m_sounds.end()) {
    void* old = it->second;
    m_sounds.erase(it);
    if (pipeline.releaseSound) pipeline.releaseSound(old);
  }
  if (void* sound = pipeline.createSound(window, name, loop, volume)) m_sounds[name] = sound;
}

void Mevo::PlaySound(HWND window, const char* name, int loop) { StartSound(window, name, loop, 0); }

// This call takes volume before loop, while StartSound takes loop before volume. Both are int, so
// the compiler would not notice a swap.
void Mevo::PlaySoundEx(HWND window, const char* name, int volume, int loop) {
  StartSound(window, name, loop, volume);
}

void Mevo::StopSound(const char* name) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(m_soundLock);
  auto it = m_sounds.find(name);
  if (it == m_sounds.end()) return;
  void* sound = it->second;
  m_sounds.erase(it);
  if (const auto release = Pipeline().releaseSound) release(sound);
}

// Counts names held, not sounds heard: an entry leaves the map through StopSound or a restart, not
// because playback reached its end.
size_t Mevo::SoundCount() {
  std::lock_guard<std::mutex> lock(m_soundLock);
  return m_sounds.size();
}

bool Mevo::SelectMicRecordSource() {
  const auto select = Pipeline().selectMicRecordSource;
  return select ? select() : false;
}

// Made on first need and then kept. A null result is not remembered as final, so the next device
// operation asks again.
void* Mevo::Tuning() {
  if (!m_tuning) {
    if (const auto instance = Pipeline().tuningInstance) m_tuning = instance();
  }
  return m_tuning;
}

namespace {

// Fills an empty list from the tuning's block: one entry per named slot, in
// slot order, counted from 1.
const AVDeviceList* Devices(AVDeviceList& list, void* tuning, int kind) {
  const auto deviceList = Pipeline().tuningDeviceList;
  // Every way out returns the list's address, possibly of an empty list but never null, which is
  // why the capture functions can call empty() on the result directly. An empty list is looked up
  // again next time; a filled one is not refreshed.
  if (!list.empty() || !tuning || !deviceList) return &list;
  const AVDeviceListBlock* block = deviceList(tuning, kind);
  if (!block) return &list;
  for (int slot = 0; slot < block->count && slot < kDeviceListSlots; ++slot) {
    const char* name = block->names[slot];
    // The first empty name ends the list, even when count is larger. With count 3, names "A", "B"
    // and "" and a reserved value of 2, the result is A with index 1 and B with index 2, B being
    // the default.
    if (name[0] == '\0') break;
    AVDeviceInfo info;
    info.index = slot + 1;
    // The length is bounded by the slot size, so a name that fills its slot without a terminator
    // is not read past the end.
    info.name.assign(name, strnlen(name, kDeviceNameSlotSize));
    info.isDefault = block->reserved != -1 && info.index == block->reserved;
    list.push_back(info);
  }
  return &list;
}

}  // namespace

const AVDeviceList* Mevo::GetMicDevices() { return Devices(g_micDevices, Tuning(), kMicKind); }

const AVDeviceList* Mevo::GetSpeakerDevices() { return Devices(g_speakerDevices, Tuning(), kSpeakerKind); }

const AVDeviceList* Mevo::GetVideoDevices() { return Devices(g_videoDevices, Tuning(), kCameraKind); }

namespace {

// The tuning object must exist although it is not passed on. The result is 0 even when nothing was
// stored, so it cannot be used to detect failure.
int SelectDevice(void* tuning, int kind, int index) {
  const auto store = Pipeline().setDefaultDevice;
  if (tuning && store) store(kind, index);
  return 0;
}

}  // namespace

int Mevo::SelectMicDevice(int index) { return SelectDevice(Tuning(), kMicKind, index); }

int Mevo::SelectSpeakerDevice(int index) { return SelectDevice(Tuning(), kSpeakerKind, index); }

int Mevo::SelectVideoDevice(int index) { return SelectDevice(Tuning(), kCameraKind, index); }

bool Mevo::StartSpeakerTest(HWND levelWindow) {
  void* tuning = Tuning();
  const PipelineSeam& pipeline = Pipeline();
  // Both entries are checked before the test is started, so a test is not begun when there is no
  // way to play its sound.
  if (!tuning || !pipeline.tuningStartTest || !pipeline.tuningPlayTestSound) return false;
  if (pipeline.tuningStartTest(tuning, levelWindow, kSpeakerKind, 0) == 0) return false;
  return pipeline.tuningPlayTestSound(tuning) != 0;
}

bool Mevo::StopSpeakerTest() {
  // Nothing to stop before a device operation made the tuning object.
  void* tuning = m_tuning;
  const auto stop = Pipeline().tuningStopSpeakerTest;
  return tuning && stop ? stop(tuning) != 0 : false;
}

bool Mevo::StartMicTest(HWND levelWindow) {
  void* tuning = Tuning();
  const auto start = Pipeline().tuningStartTest;
  return tuning && start ? start(tuning, levelWindow, kMicKind, 1) != 0 : false;
}

bool Mevo::StopMicTest() {
  // Nothing to stop before a device operation made the tuning object.
  void* tuning = m_tuning;
  const auto stop = Pipeline().tuningStopTest;
  return tuning && stop ? stop(tuning, 0, kMicKind) != 0 : false;
}

bool Mevo::StartVideoTest(HWND window, HWND extraWindow) {
  void* tuning = Tuning();
  const PipelineSeam& pipeline = Pipeline();
  if (!tuning || !pipeline.tuningStartTest) return false;
  if (ChannelAVShow* preview = m_preview.load()) {
    preview->SetVideoSize(320, 240);
  } else {
    EnsurePreview(window, 320, 240);
  }
  ChannelAVShow* preview = m_preview.load();
  if (extraWindow && preview) preview->AttachWindow(extraWindow, true);
  // Registered before the test starts, so that its first pictures already have a way to the
  // preview.
  if (pipeline.setTestPreviewCallback) pipeline.setTestPreviewCallback(&Mevo::OnLocalMedia);
  if (pipeline.tuningStartTest(tuning, nullptr, kCameraKind, 0) != 0) return true;
  // After a failed start both windows are detached again, while the preview object is kept for the
  // next test or capture.
  if (preview) {
    preview->AttachWindow(window, false);
    preview->AttachWindow(extraWindow, false);
  }
  return false;
}

bool Mevo::StopVideoTest() {
  // Nothing to stop before a device operation made the tuning object.
  void* tuning = m_tuning;
  const auto stop = Pipeline().tuningStopTest;
  return tuning && stop ? stop(tuning, 0, kCameraKind) != 0 : false;
}

bool Mevo::ShowVideoDeviceProperties(HWND parent) {
  void* tuning = Tuning();
  const auto show = Pipeline().tuningShowVideoProperties;
  return tuning && show ? show(tuning, kCameraKind, parent) != 0 : false;
}

// Media that arrives while there is no manager is dropped.
void Mevo::OnEncodedMedia(int mediaKind, int, const char* data, int length) {
  if (Mevo* manager = SessionManager()) {
    // Byte 0 is the pipeline's room for the media kind.
    manager->m_p2p.SendMedia(mediaKind, const_cast<char*>(data), length, 0);
  }
}

void Mevo::OnLocalMedia(short* data, int size, int kind) {
  Mevo* manager = SessionManager();
  ChannelAVShow* preview = manager ? manager->m_preview.load() : nullptr;
  if (!preview) return;
  if (kind == 3) {
    preview->ShowVideoFrame(data, size);
  } else if (kind == 2) {
    // For this kind the size argument is the level itself and data is not used. The cast keeps the
    // low 16 bits, so 65537 would be shown as 1.
    preview->ShowAudioLevel(static_cast<uint16_t>(size));
  }
}

bool Mevo::ReservedA() { return false; }

int Mevo::ReservedB(int) { return 0; }

}  // namespace mevo

// Returns the existing manager or makes one, so repeated calls give the same object until it is
// freed. The result is null when memory for a new one cannot be had.
MevoLibApiImpl* GetMevoSessionManager() {
  if (mevo::Mevo* manager = mevo::SessionManager()) return manager;
  return new (std::nothrow) mevo::Mevo;  // stores itself as the session manager
}

int FreeMevoSessionManager() {
  mevo::Mevo* manager = mevo::SessionManager();
  if (!manager) return 0;
  // The tests are stopped while the manager still has its tuning object, which its destructor
  // releases. None of the three calls creates a tuning object if there was none.
  manager->StopMicTest();
  manager->StopSpeakerTest();
  manager->StopVideoTest();
  delete manager;  // clears the session manager pointer
  return 1;
}
