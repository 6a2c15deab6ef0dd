// The common part of the media-link peer programs of the two-process tests:
// their arguments, their media devices (registry, WAV-file sound, pattern
// camera, the device manager's codecs) and their event loop, which follows
// the test's words.
//
//   PROGRAM SERVERPORT UIN PASSWORD PEER caller|callee CONTROLPORT FOLDER
#pragma once

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "libs/avdevices/AVIODevManager.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"
#include "testing/imchannelhost/PeerMediaSupport.h"

namespace peermedia {

struct PeerArgs {
  WORD serverPort = 0;
  uint32_t uin = 0;
  std::string password;
  uint32_t peer = 0;
  bool caller = false;
  uint16_t controlPort = 0;
  std::string folder;

  bool Parse(int argc, char** argv) {
    if (argc != 8) return false;
    serverPort = static_cast<WORD>(std::atoi(argv[1]));
    uin = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    password = argv[3];
    peer = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    caller = std::strcmp(argv[5], "caller") == 0;
    controlPort = static_cast<uint16_t>(std::atoi(argv[6]));
    folder = argv[7];
    return true;
  }
};

// The registry under the folder, the folder's WAV files as sound devices
// (in.wav the microphone), the pattern camera, and the device manager's
// codecs at the given video size.
inline bool SetUpMedia(const std::string& folder, int videoSize) {
  plat::SetRegistryRoot(folder + "/reg");
  if (!plat::media::SetSoundBackend("wav:" + folder)) return false;
  plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Test Pattern"}});
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  devices.SetAudioCodec("SPEEXSTEREO", nullptr);
  devices.SetVideoSize(videoSize);
  return true;
}

inline void TearDownMedia() {
  CAVIODevManager::Release();
  plat::media::ForgetCameraTable();
}

// Runs the event loop; every 20 ms the test's word is read: 'Q' ends the
// loop (so does the two-minute limit), any other goes to `onWord`.
inline int RunPeerLoop(Reporter& reporter, const std::function<void(char)>& onWord) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const char word = reporter.Word();
    if (word == 'Q' || std::chrono::steady_clock::now() > deadline) {
      QCoreApplication::exit(0);
      return;
    }
    if (word != 0) onWord(word);
  });
  tick.start(20);
  const int code = QCoreApplication::exec();
  tick.stop();
  return code;
}

}  // namespace peermedia
