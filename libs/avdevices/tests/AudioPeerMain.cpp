// The second process of the two-process audio test: a device manager with one
// UDP endpoint, its sound devices the WAV files of a folder. Prints its port,
// runs for the given seconds, then ends its session (which closes its
// out-1.wav) and exits.
//   camvox_audio_peer FOLDER SECONDS
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/tests/UdpAudioEndpoint.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string folder = argv[1];
  plat::SetRegistryRoot(folder + "/reg");
  if (!plat::media::SetSoundBackend("wav:" + folder)) return 3;
  CAVIODevManager& m = CAVIODevManager::getInstance();
  m.SetAudioCodec("SPEEXSTEREO", nullptr);
  int received = 0;
  {
    UdpAudioEndpoint endpoint(1);
    m.RegisterAVIOCustom(1, &endpoint, 9, 0, 1);
    std::printf("%u\n", static_cast<unsigned>(endpoint.Port()));
    std::fflush(stdout);
    QTimer::singleShot(std::atoi(argv[2]) * 1000, &app, [&] { app.quit(); });
    app.exec();
    received = endpoint.Received();
    m.unRegisterAVIOCustom(1);
  }
  CAVIODevManager::Release();
  std::printf("received %d\n", received);
  return 0;
}
