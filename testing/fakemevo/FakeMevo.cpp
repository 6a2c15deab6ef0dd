// The recording engine stand-in (see FakeMevo.h).
#include "testing/fakemevo/FakeMevo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "avengine/session/MevoLibApi.h"

// The class declares these without defining them, so these definitions are what lets FakeSession
// construct its base.
MevoLibApiImpl::MevoLibApiImpl() = default;
MevoLibApiImpl::MevoLibApiImpl(const MevoLibApiImpl&) = default;
MevoLibApiImpl& MevoLibApiImpl::operator=(const MevoLibApiImpl&) = default;

namespace {

std::mutex g_logLock;
std::atomic<FakeMevoCallHook> g_callHook{nullptr};

// Without a log path nothing happens, not even the hook. The path is read on each call, so a test
// can change it while the library stays loaded.
void Log(const std::string& line) {
  const char* path = std::getenv("FAKEMEVO_LOG");
  if (!path || !*path) return;
  // The hook runs before the lock is taken, so it may call functions that log themselves, and it
  // sees the line before the file has it.
  if (FakeMevoCallHook hook = g_callHook.load()) hook(line.c_str());
  std::lock_guard<std::mutex> lock(g_logLock);
  // Opening in append mode and closing again puts each line in the file at once, for a test that
  // reads it meanwhile.
  if (FILE* f = std::fopen(path, "a")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

// Unset and empty both give the fallback; otherwise only "0" is false, so "no" counts as true.
bool Env(const char* name, bool fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  return std::strcmp(v, "0") != 0;
}

std::string Hex(const char* data, int length) {
  std::string out;
  char buf[4];
  for (int i = 0; data && i < length; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
    out += buf;
  }
  // A dash stands for null or empty data and keeps the number of fields in a log line constant.
  return out.empty() ? "-" : out;
}

std::string W(HWND window) { return fakemevo::WindowText(window); }

class FakeSession : public MevoLibApiImpl {
 public:
  DrawShowCallback draw = nullptr;
  SendAVSignalCallback send = nullptr;
  VolumeRange volume{100, 0, 50, 0};
  VolumeRange speaker{100, 0, 50, 0};
  // One empty list answers all three device queries.
  AVDeviceList none;

  int Initialize(const AVServerAddress* stun, const AVServerAddress* relay, DrawShowCallback d,
                 SendAVSignalCallback s) override {
    draw = d;
    send = s;
    Log("Initialize " + (stun ? stun->host + ":" + std::to_string(stun->port) : "-") + " " +
        (relay ? relay->host + ":" + std::to_string(relay->port) : "-"));
    return 0;
  }
  // The sink isn't kept and send stays as it was, so after this call alone FakeMevoSendSignal
  // returns false.
  int InitializeWithSink(const AVServerAddress*, const AVServerAddress*, DrawShowCallback d, IAVSignalSink*) override {
    draw = d;
    Log("InitializeWithSink");
    return 0;
  }
  bool OnIncomingSignal(uint32_t uin, const char* data, int length) override {
    Log("OnIncomingSignal " + std::to_string(uin) + " " + Hex(data, length) + " " + std::to_string(length));
    // The answer is read from the environment per call, after logging; by default the signal is
    // not taken.
    return Env("FAKEMEVO_INCOMING", false);
  }
  bool IsVideoIdle(uint32_t) override { return Env("FAKEMEVO_IDLE", true); }
  bool CreateChannel(const ChannelCreateInfo* info, const char* signal, int length) override {
    // A null description fails without leaving a line in the log.
    if (!info) return false;
    Log("CreateChannel " + std::to_string(info->uin) + " " + W(info->videoWindow) + " " +
        std::to_string(info->smallVideo) + " " + Hex(signal, length) + " " + std::to_string(length));
    return true;
  }
  void CloseChannel(uint32_t uin) override { Log("CloseChannel " + std::to_string(uin)); }
  bool AttachVideoWindow(uint32_t uin, HWND window, bool attach) override {
    Log("AttachVideoWindow " + std::to_string(uin) + " " + W(window) + " " + (attach ? "1" : "0"));
    return true;
  }
  bool StartAudioCapture(HWND window) override {
    Log("StartAudioCapture " + W(window));
    // The state follows the returned result, so IsAudioCapturing agrees with it; a start made to
    // fail also ends a capture that was running.
    audio = !Env("FAKEMEVO_AUDIO_FAILS", false);
    return audio;
  }
  int StopAudioCapture() override {
    Log("StopAudioCapture");
    audio = false;
    return 0;
  }
  bool IsAudioCapturing() override { return audio; }
  bool StartVideoCapture(HWND window, bool small) override {
    Log("StartVideoCapture " + W(window) + " " + (small ? "1" : "0"));
    // Works as for audio, with a state and a failure switch of its own.
    video = !Env("FAKEMEVO_VIDEO_FAILS", false);
    return video;
  }
  bool StopVideoCapture() override {
    Log("StopVideoCapture");
    video = false;
    return true;
  }
  bool IsVideoCapturing() override {
    // Queries are logged on request alone, since a host that polls would otherwise fill the log
    // between the calls a test compares.
    if (Env("FAKEMEVO_LOG_QUERIES", false)) Log(std::string("IsVideoCapturing ") + (video ? "1" : "0"));
    return video;
  }
  int MuteChannel(uint32_t uin, bool mute) override {
    Log("MuteChannel " + std::to_string(uin) + " " + (mute ? "1" : "0"));
    return 0;
  }
  // Mute calls are logged but not remembered, so this stays false after MuteChannel; the other
  // mute queries behave alike.
  bool IsChannelMuted(uint32_t) override { return false; }
  int MuteAll(bool mute) override {
    Log(std::string("MuteAll ") + (mute ? "1" : "0"));
    return 0;
  }
  bool IsAllMuted() override { return false; }
  int MuteMic(bool mute) override {
    Log(std::string("MuteMic ") + (mute ? "1" : "0"));
    return 0;
  }
  bool IsMicMuted() override { return false; }
  // Points into the session, so it is valid until FreeMevoSessionManager deletes it.
  const VolumeRange* RegisterMicVolumeWindow(HWND) override { return &volume; }
  void UnregisterMicVolumeWindow(HWND) override {}
  int SetMicVolume(int) override { return 0; }
  const VolumeRange* RegisterSpeakerVolumeWindow(HWND) override {
    const char* level = std::getenv("FAKEMEVO_SPEAKER_VOLUME");
    // The level stays in the session even if the variable is later unset; text that is no number
    // gives 0.
    if (level && *level) speaker.current = std::atoi(level);
    return &speaker;
  }
  void UnregisterSpeakerVolumeWindow(HWND) override {}
  // Logged without changing the range handed out above, so a test sees the request but the current
  // level stays put.
  int SetSpeakerVolume(int level) override {
    Log("SetSpeakerVolume " + std::to_string(level));
    return 0;
  }
  void PlaySound(HWND window, const char* name, int loop) override {
    Log("PlaySound " + W(window) + " " + (name ? name : "-") + " " + std::to_string(loop));
  }
  void PlaySoundEx(HWND window, const char* name, int vol, int loop) override {
    Log("PlaySoundEx " + W(window) + " " + (name ? name : "-") + " " + std::to_string(vol) + " " +
        std::to_string(loop));
  }
  void StopSound(const char*) override {}
  bool SelectMicRecordSource() override { return false; }
  const AVDeviceList* GetMicDevices() override { return &none; }
  const AVDeviceList* GetSpeakerDevices() override { return &none; }
  const AVDeviceList* GetVideoDevices() override { return &none; }
  int SelectMicDevice(int) override { return 0; }
  int SelectSpeakerDevice(int) override { return 0; }
  int SelectVideoDevice(int) override { return 0; }
  bool StartSpeakerTest(HWND) override { return false; }
  bool StopSpeakerTest() override { return true; }
  bool StartMicTest(HWND) override { return false; }
  bool StopMicTest() override { return true; }
  bool StartVideoTest(HWND, HWND) override { return false; }
  bool StopVideoTest() override { return true; }
  bool ShowVideoDeviceProperties(HWND) override { return false; }

 private:
  bool audio = false;
  bool video = false;
};

// Guards the pointer, not the session's use: Current releases it on return, so nobody may free the
// session while a caller still works with it.
std::mutex g_sessionLock;
FakeSession* g_session = nullptr;

FakeSession* Current() {
  std::lock_guard<std::mutex> lock(g_sessionLock);
  return g_session;
}

// Runs when the library is unloaded or the process exits, so a test can tell from the log that the
// host let go of it.
__attribute__((destructor)) void Unloaded() { Log("unload"); }

}  // namespace

extern "C" {

// Creates the session on first use and returns the same one until it is freed. The switch is
// checked first, so it gives null even when a session exists.
MEVO_EXPORT MevoLibApiImpl* GetMevoSessionManager() {
  if (Env("FAKEMEVO_NO_MANAGER", false)) return nullptr;
  std::lock_guard<std::mutex> lock(g_sessionLock);
  if (!g_session) g_session = new FakeSession;
  return g_session;
}

MEVO_EXPORT int FreeMevoSessionManager() {
  // Logged before the lock is taken, so a hook may itself ask for the session; the line appears
  // even when there is nothing to free.
  Log("FreeMevoSessionManager");
  std::lock_guard<std::mutex> lock(g_sessionLock);
  if (!g_session) return 0;
  delete g_session;
  g_session = nullptr;
  return 1;
}

// Plays the engine's side of a signal: it returns false until Initialize has supplied a callback,
// and otherwise returns after the callback has finished. The data must hold length bytes.
MEVO_EXPORT bool FakeMevoSendSignal(uint32_t uin, const char* data, int length) {
  FakeSession* s = Current();
  if (!s || !s->send) return false;
  SendAVSignalCallback send = s->send;
  // The engine's worker hands the host bytes that live only during the call.
  std::string copy(data, length);
  // The callback runs off the caller's thread, as a host must expect. Capturing by reference is
  // sound because join waits here, but a callback that waits for the calling thread would never
  // return.
  std::thread worker([&] { send(uin, copy.data(), length); });
  worker.join();
  return true;
}

// Null removes the hook; the atomic lets this happen while other threads log.
MEVO_EXPORT void FakeMevoSetCallHook(FakeMevoCallHook hook) { g_callHook.store(hook); }

// Hands the draw callback a rectangle from 0, 0 to width, height on a separate thread and waits,
// so the picture is complete on return. Either way of initialising supplies the callback.
MEVO_EXPORT bool FakeMevoDrawShow(uint32_t uin, HDC dc, int width, int height) {
  FakeSession* s = Current();
  if (!s || !s->draw) return false;
  DrawShowCallback draw = s->draw;
  std::thread painter([&] {
    CRect rc(0, 0, width, height);
    draw(uin, dc, rc);
  });
  painter.join();
  return true;
}
}
