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
#include "libs/avdevices/AVIOInterface.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Wnd.h"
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

// A peer's window for the link's events and the peer's pictures and sound:
// counts the remote pictures of the expected size (in the pattern camera's
// order) and the audio levels, keeps the event codes, and reports 'F' once
// 20 pictures and a level came and Ready() holds.
class MediaWindow : public CWnd {
 public:
  MediaWindow(Reporter& reporter, int width, int height) : m_reporter(reporter), m_width(width), m_height(height) {
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM from) -> LRESULT {
      auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(from);
      unsigned len = 0;
      const char* pixels = endpoint->GetRemoteVideo(len);
      const BITMAPINFOHEADER& h = endpoint->GetBitampInfo()->bmiHeader;
      if (h.biWidth != m_width || h.biHeight != m_height ||
          len < static_cast<unsigned>(m_width) * static_cast<unsigned>(m_height) * 3u) {
        ++wrongSize;
        return 1;
      }
      const unsigned number = PatternNumber(pixels, h.biWidth, h.biHeight);
      if (frames > 0 && number <= lastNumber) ++outOfOrder;
      lastNumber = number;
      ++frames;
      Progress();
      return 1;
    });
    OnMessage(WM_AVIO_AUDIO, [this](WPARAM, LPARAM) -> LRESULT {
      ++levels;
      Progress();
      return 0;
    });
  }
  // An event code of the link: reported and kept.
  void NoteCode(WPARAM code) {
    m_reporter.Report('C', std::to_string(code));
    codes += (codes.empty() ? "" : ",") + std::to_string(code);
  }
  std::string Summary() const {
    return "codes=" + codes + " frames=" + std::to_string(frames) + " levels=" + std::to_string(levels > 0 ? 1 : 0) +
           " outOfOrder=" + std::to_string(outOfOrder) + " wrongSize=" + std::to_string(wrongSize);
  }

  std::string codes;
  int frames = 0, levels = 0, outOfOrder = 0, wrongSize = 0;
  unsigned lastNumber = 0;

 protected:
  virtual bool Ready() { return true; }
  void Progress() {
    if (!m_told && frames >= 20 && levels >= 1 && Ready()) {
      m_told = true;
      m_reporter.Report('F');
    }
  }

 private:
  Reporter& m_reporter;
  int m_width, m_height;
  bool m_told = false;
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
