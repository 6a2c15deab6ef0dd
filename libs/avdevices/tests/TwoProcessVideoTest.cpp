/*
 * Sends the camera test pattern from this process to a second one and checks the picture and frame
 * numbers that arrive there. The peer prints its port first, then lines with the numbers it read,
 * and leaves its window's picture in remote.png. On this side a local window counts its video
 * notices, which must match the frames the endpoint sent.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "libs/avdevices/tests/UdpVideoEndpoint.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace {

class LocalVideoWnd : public CWnd {
 public:
  LocalVideoWnd() {
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM) -> LRESULT {
      ++notices;
      return 0;
    });
  }
  int notices = 0;
};

TEST(TwoProcessVideo, TheTestPatternCrossesToThePeersRemoteWindow) {
  ScratchRegistry scratch;
  // B's picture stays under the build folder to be looked at.
  const std::string b = (QCoreApplication::applicationDirPath() + "/twoprocess-video").toStdString();
  std::filesystem::create_directories(b);
  // This folder outlives the run, so a picture left from an earlier one would otherwise pass the
  // checks below.
  std::filesystem::remove(b + "/remote.png");

  QProcess peer;
  peer.start(QCoreApplication::applicationDirPath() + "/camvox_video_peer",
             {QString::fromStdString(b), QStringLiteral("4")});
  ASSERT_TRUE(peer.waitForStarted(10000));
  ASSERT_TRUE(testing_support::WaitFor([&] { return peer.canReadLine(); }, 20000));
  // toUInt gives 0 for text that is no number, so the check below also stops a peer that printed
  // something else.
  const unsigned short port = static_cast<unsigned short>(peer.readLine().trimmed().toUInt());
  ASSERT_NE(port, 0);

  plat::media::SetSoundBackend("null");
  plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Test Pattern"}});
  CAVIODevManager& m = CAVIODevManager::getInstance();
  m.SetVideoSize(1);
  LocalVideoWnd local;
  ASSERT_TRUE(local.CreateEx(0, nullptr, "local", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  m.SetLocalVideoRcvWnd(local.GetSafeHwnd());
  int sent = 0;
  size_t largest = 0;
  {
    UdpVideoEndpoint endpoint(1);
    endpoint.SetPeer(port);
    m.RegisterAVIOCustom(1, &endpoint, 9, 1, 1);
    ASSERT_TRUE(testing_support::WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 30000));
    m.unRegisterAVIOCustom(1);
    // The counters are read after unregistering, and before the block destroys the endpoint that
    // holds them.
    sent = endpoint.FramesSent();
    largest = endpoint.LargestDatagram();
  }
  // Lets notices still waiting in the queue reach the local window, because their count must equal
  // the frames sent exactly.
  testing_support::PumpFor(50);
  CAVIODevManager::Release();
  plat::media::ForgetCameraTable();
  EXPECT_EQ(peer.exitCode(), 0);
  const std::string said = peer.readAll().toStdString();

  EXPECT_GE(sent, 5) << said;
  EXPECT_LE(largest, UdpVideoEndpoint::kDatagram);
  EXPECT_EQ(local.notices, sent);

  // The frame numbers B read grow.
  std::istringstream lines(said);
  std::string line;
  std::vector<unsigned> numbers;
  while (std::getline(lines, line)) {
    // rfind from position 0 matches only at the start of the line; the 7 below skips the word
    // itself.
    if (line.rfind("numbers", 0) != 0) continue;
    std::istringstream values(line.substr(7));
    unsigned n;
    while (values >> n) numbers.push_back(n);
  }
  ASSERT_GE(numbers.size(), 3u) << said;
  // Gaps are allowed but repeats are not: 3, 5, 9 passes, while 3, 3 fails.
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]) << said;

  // The bars, left to right, within 24 of their colours.
  QImage shot(QString::fromStdString(b + "/remote.png"));
  ASSERT_FALSE(shot.isNull()) << said;
  ASSERT_GE(shot.width(), 176);
  ASSERT_GE(shot.height(), 144);
  const QRgb bars[] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                       qRgb(255, 0, 255),   qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 0, 0)};
  for (int i = 0; i < 8; ++i) {
    // Eight bars over 176 pixels are 22 wide, so 11 more is a bar's middle, from x = 11 to 165,
    // away from edges that coding blurs.
    const QRgb got = shot.pixel(i * 22 + 11, 100);
    EXPECT_NEAR(qRed(got), qRed(bars[i]), 24) << i;
    EXPECT_NEAR(qGreen(got), qGreen(bars[i]), 24) << i;
    EXPECT_NEAR(qBlue(got), qBlue(bars[i]), 24) << i;
  }
}

}  // namespace
