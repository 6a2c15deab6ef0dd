// The second process of the two-process video test: a device manager with one
// UDP video endpoint and a remote video window that shows every frame it is
// given. Prints its port, runs for the given seconds, then renders the window
// to FOLDER/remote.png, prints the frame numbers read from the pictures'
// squares and exits.
//   camvox_video_peer FOLDER SECONDS
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/tests/UdpVideoEndpoint.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"

namespace {

class RemoteVideoWnd : public CWnd {
 public:
  RemoteVideoWnd() {
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM from) -> LRESULT {
      auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(from);
      unsigned len = 0;
      const char* pixels = endpoint->GetRemoteVideo(len);
      m_info = *endpoint->GetBitampInfo();
      m_frame.assign(pixels, pixels + len);
      numbers.push_back(ReadNumber());
      Invalidate();
      return 1;
    });
  }
  void OnPaint() override {
    CPaintDC dc(this);
    if (m_frame.empty()) return;
    const int w = m_info.bmiHeader.biWidth, h = m_info.bmiHeader.biHeight;
    dc.StretchDIBits(0, 0, w, h, 0, 0, w, h, m_frame.data(), &m_info, DIB_RGB_COLORS, SRCCOPY);
  }
  std::vector<unsigned> numbers;

 private:
  // The sixteen squares along the top edge, most significant bit first.
  unsigned ReadNumber() const {
    const int w = m_info.bmiHeader.biWidth, h = m_info.bmiHeader.biHeight;
    if (m_frame.size() < static_cast<size_t>(w) * h * 3) return 0;
    unsigned number = 0;
    const int row = h - 4;  // rows are bottom-up
    for (int bit = 0; bit < 16; ++bit) {
      const size_t at = (static_cast<size_t>(row) * w + static_cast<size_t>(bit * 8 + 4)) * 3;
      const int grey = (static_cast<unsigned char>(m_frame[at]) + static_cast<unsigned char>(m_frame[at + 1]) +
                        static_cast<unsigned char>(m_frame[at + 2])) / 3;
      number = (number << 1) | (grey > 128 ? 1u : 0u);
    }
    return number;
  }
  BITMAPINFO m_info{};
  std::vector<char> m_frame;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string folder = argv[1];
  plat::SetRegistryRoot(folder + "/reg");
  plat::media::SetSoundBackend("null");
  CAVIODevManager& m = CAVIODevManager::getInstance();
  m.SetVideoSize(1);
  RemoteVideoWnd window;
  if (!window.CreateEx(0, nullptr, "remote video", WS_OVERLAPPED, CRect(0, 0, 176, 144), nullptr, 0)) return 3;
  int joined = 0;
  {
    UdpVideoEndpoint endpoint(1);
    endpoint.SetRemoteVideoRcvWnd(window.GetSafeHwnd());
    m.RegisterAVIOCustom(1, &endpoint, 9, 0, 1);
    std::printf("%u\n", static_cast<unsigned>(endpoint.Port()));
    std::fflush(stdout);
    QTimer::singleShot(std::atoi(argv[2]) * 1000, &app, [&] { app.quit(); });
    app.exec();
    joined = endpoint.FramesJoined();
    m.unRegisterAVIOCustom(1);
  }
  const bool saved = plat::ui::RenderToPng(&window, (folder + "/remote.png").c_str());
  CAVIODevManager::Release();
  std::printf("joined %d\nsaved %d\nnumbers", joined, saved ? 1 : 0);
  for (unsigned n : window.numbers) std::printf(" %u", n);
  std::printf("\n");
  return 0;
}
