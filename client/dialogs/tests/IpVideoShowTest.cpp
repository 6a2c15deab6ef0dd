// The video picture window: its video area, its empty background, and frames
// sent to it by an endpoint's decoding thread.
#include "client/dialogs/IpVideoShow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "libs/avdevices/AVIOInterface.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"
#include "testing/common/DecodedVideo.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::PatternSender;
using testing_support::PlainEndpoint;

class IpVideoShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The codecs keep settings in the registry store: a scratch one.
    ASSERT_TRUE(scratch.isValid());
    plat::SetRegistryRoot(scratch.path().toStdString() + "/reg");
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 160), nullptr, 0));
  }
  void TearDown() override {
    parent.DestroyWindow();
    plat::SetRegistryRoot("");
  }

  QTemporaryDir scratch;
  CWnd parent;
};

bool Uniform(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFFu) != (colour & 0xFFFFFFu)) return false;
    }
  }
  return true;
}

TEST_F(IpVideoShowTest, TheBorderInsetsTheVideoArea) {
  CIpVideoShow show;
  show.m_bBorder = 1;
  show.m_nBorderWidth = 4;
  ASSERT_TRUE(show.Create(CRect(0, 0, 100, 100), &parent));
  EXPECT_FALSE(show.IsWindowVisible());
  EXPECT_EQ(show.GetDlgCtrlID(), 0);
  EXPECT_EQ(show.GetVideoRect(), CRect(4, 4, 96, 96));
  // A new size recomputes it (a hidden window learns its size when shown).
  show.MoveWindow(0, 0, 60, 40);
  show.ShowWindow(SW_SHOW);
  EXPECT_EQ(show.GetVideoRect(), CRect(4, 4, 56, 36));

  CIpVideoShow plain;
  ASSERT_TRUE(plain.Create(CRect(0, 0, 100, 100), &parent));
  EXPECT_EQ(plain.GetVideoRect(), CRect(0, 0, 100, 100));
}

TEST_F(IpVideoShowTest, WithoutABackgroundItIsGreyAllOver) {
  CIpVideoShow show;
  ASSERT_TRUE(show.Create(CRect(0, 0, 80, 60), &parent));
  const QImage shot = plat::ui::RenderToImage(&show);
  ASSERT_EQ(shot.size(), QSize(80, 60));
  EXPECT_TRUE(Uniform(shot, qRgb(192, 192, 192)));
}

TEST_F(IpVideoShowTest, TheBackgroundIsStretchedOverTheClientArea) {
  CBitmap background;
  std::vector<uint32_t> pixels(4 * 4, 0x00306090u);
  ASSERT_TRUE(background.CreateBitmap(4, 4, 1, 32, pixels.data()));
  CIpVideoShow show;
  show.m_pBackground = &background;
  ASSERT_TRUE(show.Create(CRect(0, 0, 50, 30), &parent));
  EXPECT_TRUE(Uniform(plat::ui::RenderToImage(&show), qRgb(0x30, 0x60, 0x90)));
}

TEST_F(IpVideoShowTest, NoFrameMeansNothingDrawn) {
  CIpVideoShow show;
  ASSERT_TRUE(show.Create(CRect(0, 0, 80, 60), &parent));
  PlainEndpoint endpoint(3);
  // No sender, and an endpoint that has decoded nothing yet.
  EXPECT_EQ(show.SendMessage(WM_AVIO_VIDEO, 9, 0), 0);
  EXPECT_EQ(show.SendMessage(WM_AVIO_VIDEO, 9, reinterpret_cast<LPARAM>(&endpoint)), 0);
  EXPECT_FALSE(show.IsWindowVisible());
  EXPECT_FALSE(show.HasFrame());
  EXPECT_TRUE(Uniform(plat::ui::RenderToImage(&show), qRgb(192, 192, 192)));
}

// Compares a pixel of the render with a colour of the test pattern's bars.
void ExpectNear(QRgb got, QRgb want) {
  EXPECT_NEAR(qRed(got), qRed(want), 24);
  EXPECT_NEAR(qGreen(got), qGreen(want), 24);
  EXPECT_NEAR(qBlue(got), qBlue(want), 24);
}

// The pattern's bars, left to right.
const QRgb kBars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

TEST_F(IpVideoShowTest, DecodedCameraFramesShowInTheVideoArea) {
  PatternSender sender;
  ASSERT_TRUE(sender.Ok());
  PlainEndpoint endpoint(3);
  CIpVideoShow show;
  show.m_bBorder = 1;
  show.m_nBorderWidth = 8;
  // The video area is 176 x 144, the frame's own size.
  ASSERT_TRUE(show.Create(CRect(0, 0, 192, 160), &parent));
  endpoint.SetRemoteVideoRcvWnd(show.GetSafeHwnd());
  std::vector<std::vector<char>> frames;
  for (unsigned n = 0; n < 3; ++n) frames.push_back(sender.Frame(n));
  // Frames reach the window from the decoding thread. A UI thread too busy
  // to take one within the sender's wait misses it; at least one gets through.
  EXPECT_GE(endpoint.DecodeOnThread(frames, 9), 1);
  // Hidden until the first frame.
  EXPECT_TRUE(show.IsWindowVisible());
  testing_support::PumpFor(30);
  const QImage shot = plat::ui::RenderToImage(&show);
  plat::ui::RenderToPng(&show, testing_support::ArtefactPath("talvo", "video-show.png").c_str());
  ASSERT_EQ(shot.size(), QSize(192, 160));
  // The border stays grey, the bars fill the video area.
  EXPECT_EQ(shot.pixel(2, 80) & 0xFFFFFFu, 0xC0C0C0u);
  EXPECT_EQ(shot.pixel(189, 157) & 0xFFFFFFu, 0xC0C0C0u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(shot.pixel(8 + i * 22 + 11, 8 + 100), kBars[i]);
  }
}

// The device manager's side of a local preview: a picture of the sender's
// size in its local buffer.
class PreviewSource : public IAVIOInterface {
 public:
  PreviewSource() {
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = 8;
    info.bmiHeader.biBitCount = 24;
    for (size_t i = 0; i + 2 < picture.size(); i += 3) {
      picture[i] = static_cast<char>(0x20);      // blue
      picture[i + 1] = static_cast<char>(0x80);  // green
      picture[i + 2] = static_cast<char>(0xE0);  // red
    }
  }
  unsigned GetFps() override { return 0; }
  unsigned GetFrameCount() override { return 0; }
  unsigned GetDataRcv() override { return 0; }
  unsigned GetDataSend() override { return 0; }
  int GetStatus() override { return 0; }
  void AddRefWnd() override {}
  void ReleaseRefWnd() override {}
  int GetRefWnd() override { return 0; }
  BITMAPINFO* GetBitampInfo() override { return &info; }
  char* GetRemoteAudio(unsigned& len) override { return Nothing(len); }
  char* GetRemoteVideo(unsigned& len) override { return Nothing(len); }
  char* GetLocalAudio(unsigned& len) override { return Nothing(len); }
  char* GetLocalVideo(unsigned& len) override {
    len = static_cast<unsigned>(picture.size());
    return picture.data();
  }
  void SetRemoteAudioRcvWnd(HWND) override {}
  void SetRemoteVideoRcvWnd(HWND) override {}
  void SetLocalAudioRcvWnd(HWND) override {}
  void SetLocalVideoRcvWnd(HWND) override {}
  void SetMainWnd(HWND) override {}

  BITMAPINFO info{};
  std::vector<char> picture = std::vector<char>(8 * 8 * 3);

 private:
  static char* Nothing(unsigned& len) {
    len = 0;
    return nullptr;
  }
};

TEST_F(IpVideoShowTest, APostedPreviewFrameShowsTheOwnCamera) {
  PreviewSource manager;
  CIpVideoShow show;
  ASSERT_TRUE(show.Create(CRect(0, 0, 40, 40), &parent));
  ASSERT_TRUE(show.PostMessage(WM_AVIO_VIDEO, 0, reinterpret_cast<LPARAM>(&manager)));
  ASSERT_TRUE(testing_support::WaitFor([&] { return show.HasFrame(); }));
  EXPECT_TRUE(show.IsWindowVisible());
  EXPECT_TRUE(Uniform(plat::ui::RenderToImage(&show), qRgb(0xE0, 0x80, 0x20)));
  // A preview source without a picture draws nothing.
  manager.picture.clear();
  EXPECT_EQ(show.SendMessage(WM_AVIO_VIDEO, 0, reinterpret_cast<LPARAM>(&manager)), 0);
}

}  // namespace
