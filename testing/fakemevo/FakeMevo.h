// A recording stand-in for the audio/video engine library, for tests of its
// hosts. It is built under the engine's own library name into a folder of its
// own, so a host test placed in that folder loads it through the same name
// ("MevoDll.dll") as the real engine.
//
// It records every call of the session manager, and the library's unloading,
// one line each, appended to the file FAKEMEVO_LOG names (nothing without
// it). What it answers is chosen through the environment, read at each call:
//   FAKEMEVO_NO_MANAGER=1    GetMevoSessionManager returns null
//   FAKEMEVO_VIDEO_FAILS=1   camera capture does not start
//   FAKEMEVO_AUDIO_FAILS=1   microphone capture does not start
//   FAKEMEVO_INCOMING=1      OnIncomingSignal takes the signal (returns true)
//   FAKEMEVO_IDLE=0          IsVideoIdle returns false
//   FAKEMEVO_SPEAKER_VOLUME=n  the speakers' range (0-100) gives n as the
//                            current level (else 50)
//   FAKEMEVO_LOG_QUERIES=1   IsVideoCapturing is logged too
// The two callbacks the host gave to Initialize are called from a thread of
// the fake's own through the extra exports below, which a test looks up in
// the library it loaded under the same name.
//
// Line formats (numbers decimal, windows as the handle's value in hex, bytes
// in hex):
//   Initialize <stun host>:<port> <relay host>:<port>
//   CreateChannel <uin> <window> <small> <signal hex> <length>
//   OnIncomingSignal <uin> <hex> <length>
//   CloseChannel <uin> / MuteChannel <uin> <0|1> / MuteAll <0|1> / MuteMic <0|1>
//   StartVideoCapture <window> <small> / StopVideoCapture
//   StartAudioCapture <window> / StopAudioCapture
//   AttachVideoWindow <uin> <window> <0|1>
//   PlaySoundEx <window> <path> <volume> <loop>
//   SetSpeakerVolume <level>
//   FreeMevoSessionManager / unload
//   IsVideoCapturing <0|1>   (only with FAKEMEVO_LOG_QUERIES)
// Other queries (IsAudioCapturing, IsVideoIdle ...) are not logged.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// Calls the host's signal callback with (uin, data, length) on a thread of
// the fake's own and waits for it to return; false before Initialize.
typedef bool (*FakeMevoSendSignalFunc)(uint32_t uin, const char* data, int length);
// Calls the host's draw callback with (uin, dc, {0, 0, width, height}) on a
// thread of the fake's own and waits; false before Initialize.
typedef bool (*FakeMevoDrawShowFunc)(uint32_t uin, HDC dc, int width, int height);
// Called with each line just before it is logged, on the thread that called
// the engine (a test lines up what else it logs, such as the messages its
// host sent before); null removes it. Set by the export
// FakeMevoSetCallHook(FakeMevoCallHook).
typedef void (*FakeMevoCallHook)(const char* line);
typedef void (*FakeMevoSetCallHookFunc)(FakeMevoCallHook hook);

namespace fakemevo {

// The lines logged so far.
inline std::vector<std::string> ReadLog(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The logged lines that start with `word` followed by a space or the end.
inline std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& word) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l == word || l.rfind(word + " ", 0) == 0) out.push_back(l);
  return out;
}

// How a window appears in the log.
inline std::string WindowText(HWND window) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return buf;
}

}  // namespace fakemevo
