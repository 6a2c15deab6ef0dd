// The detached video window stepped through its sizes and full screen by its
// caption's buttons, its title and close, its snapshot; the waveform window
// drawing sound and falling back to its idle line; how both look.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

#include "libs/avdevices/tests/VideoFixture.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/core/Tick.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/call/IpVideoWnd.h"
#include "plugins/call/IpWaveShow.h"
#include "plugins/call/tests/CallTestWorld.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"

namespace {

using testing_support::WaitFor;

// Works the detached video window and the waveform window the way a user would, then checks sizes,
// messages, files and rendered pixels. Make creates a window that reports to `owner`, Press clicks
// its caption buttons, and Video and Place read the resulting geometry. SnapshotTest adds the
// device library and one camera picture on top of this fixture, while WaveWindowTest stands
// directly on the call world. The screen rectangles, the test clock and the device manager are
// shared beyond a single test, so the teardowns put them back.
class VideoWindowTest : public calltest::CallWorld {
 protected:
  void TearDown() override {
    // The screen override outlives the fixture object, so a later test would inherit it. The clock
    // is taken down only when a test put one in place.
    plat::ui::SetScreenForTests(nullptr, nullptr);
    if (plat::TestClock::Installed()) plat::TestClock::Uninstall();
    CallWorld::TearDown();
  }
  std::unique_ptr<CIpVideoWnd> Make(int remote) {
    auto wnd = std::make_unique<CIpVideoWnd>(&owner);
    // Set before Create: the title and the close message are both expected to follow this flag.
    wnd->m_bRemote = remote;
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
    // pointer cannot do.
    EXPECT_TRUE(wnd->Create(&owner));
    wnd->ShowWindow(SW_SHOW);
    return wnd;
  }
  // The video size the window's frame now holds: its size less the frame
  // and the strip below the video.
  static CSize Video(CIpVideoWnd* wnd) {
    CRect r;
    wnd->GetWindowRect(&r);
    // Taking off the frame and the strip lets the tests compare with plain video sizes such as 320
    // by 240, whatever the frame measures.
    return CSize(r.Width() - wnd->m_nFrameWidth, r.Height() - wnd->m_nFrameHeight - CIpVideoWnd::kStripHeight);
  }
  static CPoint Place(CIpVideoWnd* wnd) {
    CRect r;
    wnd->GetWindowRect(&r);
    return r.TopLeft();
  }
  static void Press(CIpVideoWnd* wnd, const CRect& button) {
    // An empty rectangle fails here, before its centre could be clicked. A fatal failure leaves
    // only this helper; the calling test goes on.
    ASSERT_FALSE(button.IsRectEmpty());
    ASSERT_EQ("", plat::ui::UserClickFrame(wnd, button.CenterPoint().x, button.CenterPoint().y));
    // Lets queued messages run, so the caller sees the click's full effect.
    QCoreApplication::processEvents();
  }
  // The rectangle is asked for again at each press, because the press before may have resized the
  // window.
  static void Minimise(CIpVideoWnd* wnd) { Press(wnd, wnd->MinRect()); }
  static void Maximise(CIpVideoWnd* wnd) { Press(wnd, wnd->MaxRect()); }
  // The name is month, day, hour, minute and second of the clock At20260304 sets: 03 04 05 06 07,
  // without the year.
  std::string Photo() { return root + "photo/myphoto/0304050607.bmp"; }
  static bool Exists(const std::string& path) {
    struct stat st{};
    // True for folders as well as files; the failed-snapshot test asks it about a folder.
    return ::stat(path.c_str(), &st) == 0;
  }
  // The test clock at 2026-03-04 05:06:07 local time.
  static void At20260304() {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 mean March 2026.
    when.tm_year = 126;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 7;
    // A negative value leaves daylight saving to mktime; a fixed 0 or 1 could shift the hour, and
    // with it the photo's name, in some time zones.
    when.tm_isdst = -1;
    plat::TestClock::Install(0, std::mktime(&when));
  }

  // Records the toggle messages the video windows send. As a fixture member it outlives the
  // windows, which are locals of the tests.
  calltest::CallWnd owner{{WM_AVIO_TOGGLEVIDEO}};
};

TEST_F(VideoWindowTest, MinimiseStepsDownToTheSmallSizeAndNoFurther) {
  auto wnd = Make(1);
  EXPECT_EQ(Video(wnd.get()), CSize(320, 240));
  const CPoint at = Place(wnd.get());
  Minimise(wnd.get());
  EXPECT_EQ(Video(wnd.get()), CSize(160, 120));
  // Two more presses at the smallest size must change nothing.
  for (int i = 0; i < 2; ++i) {
    Minimise(wnd.get());
    EXPECT_EQ(Video(wnd.get()), CSize(160, 120));
  }
  // The button steps through sizes in place: the corner stays, and the window is neither iconic
  // nor hidden.
  EXPECT_EQ(Place(wnd.get()), at);
  EXPECT_FALSE(wnd->IsIconic());
  EXPECT_TRUE(wnd->IsWindowVisible());
}

TEST_F(VideoWindowTest, MaximiseStepsUpToFullScreenAndMinimiseComesBackWhereItIs) {
  const RECT screen{0, 0, 1280, 800};
  // The work area differs from the screen by 30 rows at the top, so the two cannot be mistaken for
  // each other in the result.
  const RECT work{0, 30, 1280, 800};
  plat::ui::SetScreenForTests(&screen, &work);
  auto wnd = Make(1);
  const CPoint at = Place(wnd.get());
  Maximise(wnd.get());
  EXPECT_EQ(Video(wnd.get()), CSize(640, 480));
  EXPECT_EQ(Place(wnd.get()), at);
  Maximise(wnd.get());
  CRect r;
  wnd->GetWindowRect(&r);
  // The outer window, not the video, now measures the screen's 1280 by 800. Its top is at -30,
  // which puts its bottom at 770.
  EXPECT_EQ(r, CRect(0, -30, 1280, 770));
  Maximise(wnd.get());
  wnd->GetWindowRect(&r);
  EXPECT_EQ(r, CRect(0, -30, 1280, 770));
  EXPECT_FALSE(wnd->IsIconic());

  Minimise(wnd.get());
  EXPECT_EQ(Video(wnd.get()), CSize(640, 480));
  // Stepping down keeps the full-screen corner; the earlier place in `at` is not restored.
  EXPECT_EQ(Place(wnd.get()), CPoint(0, -30));
}

TEST_F(VideoWindowTest, TheTitleNamesWhoseVideoItIsAndClosingTellsTheCallWindow) {
  for (int remote : {1, 0}) {
    auto wnd = Make(remote);
    CString title;
    wnd->GetWindowText(title);
    EXPECT_EQ(std::string(title), remote ? "对方视频" : "本地视频");
    EXPECT_TRUE(wnd->GetExStyle() & WS_EX_APPWINDOW);
    // The owner keeps the messages of the first round, so each round counts from where it starts.
    const size_t before = owner.Got().size();
    Press(wnd.get(), wnd->CloseRect());
    ASSERT_EQ(owner.Got().size(), before + 1) << remote;
    // wParam carries the remote flag, which tells the call window which of its two videos was
    // closed.
    EXPECT_EQ(owner.Got().back(), std::make_tuple(static_cast<UINT>(WM_AVIO_TOGGLEVIDEO),
                                                  static_cast<WPARAM>(remote), LPARAM{0}));
    // Hidden, kept for the call window to show again.
    EXPECT_TRUE(wnd->IsWindow());
    EXPECT_FALSE(wnd->IsWindowVisible());
    // WM_CLOSE, as the system sends it, says the same.
    ::SendMessage(wnd->GetSafeHwnd(), WM_CLOSE, 0, 0);
    // The window is already hidden, yet it reports again. No events are pumped here, so the
    // message must arrive within the SendMessage call.
    ASSERT_EQ(owner.Got().size(), before + 2) << remote;
    EXPECT_EQ(std::get<1>(owner.Got().back()), static_cast<WPARAM>(remote));
  }
}

// ---------------------------------------------------------------- snapshots

class SnapshotTest : public VideoWindowTest {
 protected:
  void SetUp() override {
    VideoWindowTest::SetUp();
    plat::media::SetSoundBackend("null");
    // The host is set before the manager is used below.
    SetAVIOHost(&devices);
    CAVIODevManager::getInstance().SetVideoSize(1);
  }
  void TearDown() override {
    // Undone in reverse: the endpoint leaves the manager, the manager goes, then the host pointer
    // is cleared. `devices` and `endpoint` are fixture members and die after this, so nothing may
    // still point to them.
    CAVIODevManager::getInstance().unRegisterAVIOCustom(1);
    CAVIODevManager::Release();
    SetAVIOHost(nullptr);
    VideoWindowTest::TearDown();
  }
  // One camera picture reaches the device library.
  void LocalFrame() {
    CAVIODevManager::getInstance().RegisterAVIOCustom(1, &endpoint, 9, 0, 1);
    CAVIODevManager::getInstance().SetVideoSize(1);
    // 176 * 144 * 3 = 76,032 bytes: one picture at three bytes a pixel.
    std::vector<char> frame(176 * 144 * 3, 'x');
    CAVIODevManager::s_bVideoPace = 1;
    CAVIODevManager::getInstance().InputVideoData(1, frame.data(), static_cast<int>(frame.size()));
  }
  video_test::TableHost devices;
  video_test::VideoEndpoint endpoint{1};
};

TEST_F(SnapshotTest, TheLocalPictureIsSavedTheShutterSoundsAndYesOpensIt) {
  // The clock must be set before the click, since the file name is made from it.
  At20260304();
  LocalFrame();
  auto wnd = Make(1);
  // Queued ahead because the question comes up while the click is being handled.
  answers.QueueAnswer(IDYES);
  ASSERT_EQ("", plat::ui::UserClickItem(wnd.get(), IDC_VIDEO_SNAPSHOT));
  ASSERT_TRUE(Exists(Photo()));
  std::ifstream in(Photo(), std::ios::binary);
  char head[2] = {};
  in.read(head, 2);
  // A BMP file begins with these two letters.
  EXPECT_EQ(std::string(head, 2), "BM");
  // The same file as Photo(), spelled with the backslashes used in the message text and the shell
  // request.
  const std::string path = root + "photo\\myphoto\\0304050607.bmp";
  const auto played = sounds.Requests();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].sound, root + "sound\\cap.wav");
  EXPECT_TRUE(played[0].flags & SND_ASYNC);
  EXPECT_TRUE(played[0].flags & SND_FILENAME);
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].caption), "Xolva提示");
  EXPECT_EQ(std::string(boxes[0].text), "照片已经保存到本地\n路径" + path + "\n您现在是否需要打开此照片?");
  // The low four bits of a message box type hold its button set; masking leaves icon and other
  // flags out of the comparison.
  EXPECT_EQ(boxes[0].type & 0xF, static_cast<UINT>(MB_YESNO));
  const auto opened = shell.Requests();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::string(opened[0].file), path);
  EXPECT_EQ(std::string(opened[0].directory), root + "photo\\myphoto");
  EXPECT_EQ(opened[0].show, SW_SHOWNORMAL);

  // No leaves it at the saved picture.
  answers.QueueAnswer(IDNO);
  ASSERT_EQ("", plat::ui::UserClickItem(wnd.get(), IDC_VIDEO_SNAPSHOT));
  EXPECT_EQ(answers.MessageBoxes().size(), 2u);
  // Still the one request from the Yes above.
  EXPECT_EQ(shell.Requests().size(), 1u);
}

TEST_F(SnapshotTest, NothingSavedMeansNoShutterAndNoWordOfAPhoto) {
  At20260304();
  {
    // No camera picture yet.
    auto wnd = Make(1);
    // The click itself must succeed; only its outcome is empty.
    ASSERT_EQ("", plat::ui::UserClickItem(wnd.get(), IDC_VIDEO_SNAPSHOT));
    EXPECT_FALSE(Exists(Photo()));
  }
  LocalFrame();
  {
    // The photo folder cannot be made: a file stands in its place.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const std::string otherRoot = other.path().toStdString() + "/";
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // click.
    std::ofstream(otherRoot + "photo") << "not a folder";
    host.SetRootDir(otherRoot);
    auto wnd = Make(0);
    ASSERT_EQ("", plat::ui::UserClickItem(wnd.get(), IDC_VIDEO_SNAPSHOT));
    EXPECT_FALSE(Exists(otherRoot + "photo/myphoto"));
  }
  // Checked once after both blocks, as the recorders gather requests over the whole test.
  EXPECT_TRUE(sounds.Requests().empty());
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_TRUE(shell.Requests().empty());
}

// ---------------------------------------------------------------- the waveform

class WaveWindowTest : public calltest::CallWorld {
 protected:
  void SetUp() override {
    CallWorld::SetUp();
    parent.CreateEx(0, nullptr, "call", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 60), nullptr, 0);
    // The window is 100 by 40, which makes row 20 its middle; the rows expected below rest on
    // this.
    ASSERT_TRUE(wave.Create(CRect(10, 10, 110, 50), &parent));
  }
  // What the window shows now (a paint it asked for, if any).
  QImage Shown(const std::string& name) {
    const QImage image = plat::ui::RenderToImage(&wave);
    // Kept for a person to look at; a failed save does not fail the test.
    image.save(QString::fromStdString(testing_support::ArtefactPath("duetto", name)));
    return image;
  }
  // The rows of column x in the line's colour.
  static std::vector<int> LineRows(const QImage& image, int x) {
    // Comparing the whole list with a single row also proves the line is one pixel thick and drawn
    // once in that column.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
      if ((image.pixel(x, y) & 0xFFFFFFu) == 0x4178C1u) rows.push_back(y);
    return rows;
  }
  // Declared before `wave`, so the child window object is destroyed before its parent.
  CWnd parent;
  CIpWaveShow wave;
};

TEST_F(WaveWindowTest, StereoSamplesDrawTheirLineAndTheIdleLineComesBack) {
  // 16384 is half of the 16-bit range above zero: half of the 20 rows below the middle gives 20 +
  // 10 = row 30.
  std::vector<int16_t> samples(1600, 16384);  // 3,200 bytes
  CClientDC dc(&wave);
  EXPECT_EQ(wave.DrawWave(&dc, samples.data(), 3200), 0);
  const QImage data = Shown("wave_data.png");
  ASSERT_EQ(data.size(), QSize(100, 40));
  // Between the steps down from and back to the middle at either end.
  for (int x = 2; x <= 96; x += 7) {
    EXPECT_EQ(LineRows(data, x), std::vector<int>{30}) << x;
  }
  // The end columns may also hold the vertical step, so only row 30 is checked there.
  for (int x : {0, 98}) EXPECT_EQ(data.pixel(x, 30) & 0xFFFFFFu, 0x4178C1u) << x;
  // The ground around it.
  EXPECT_EQ(data.pixel(50, 5) & 0xFFFFFFu, 0xF1F6FDu);
  // Row 20 is bare: the idle line is not drawn beneath the data.
  EXPECT_EQ(data.pixel(50, 20) & 0xFFFFFFu, 0xF1F6FDu);

  // 150 ms after the last data: the idle line in the middle.
  ::PostMessage(wave.GetSafeHwnd(), WM_TIMER, CIpWaveShow::kIdleTimer, 0);
  QCoreApplication::sendPostedEvents();
  const QImage idle = Shown("wave_idle.png");
  for (int x = 0; x < 100; x += 9) {
    EXPECT_EQ(LineRows(idle, x), std::vector<int>{20}) << x;
  }
}

TEST_F(WaveWindowTest, ARepaintShowsTheIdleLineAndAnUnknownSampleSizeDrawsNothing) {
  std::vector<int16_t> samples(1600, 16384);
  EXPECT_EQ(wave.DrawWave(nullptr, samples.data(), 3200), 0);
  EXPECT_EQ(LineRows(Shown("wave_data2.png"), 40), std::vector<int>{30});
  // A paint the window did not ask for.
  EXPECT_EQ(LineRows(Shown("wave_repaint.png"), 40), std::vector<int>{20});

  CIpWaveShow::Format format = wave.GetFormat();
  format.wBitsPerSample = 12;
  wave.SetFormat(format);
  // Unsupported sample sizes still return 0; only the missing line shows that nothing was drawn.
  // Null data of length 0 returns 1.
  EXPECT_EQ(wave.DrawWave(nullptr, samples.data(), 3200), 0);
  EXPECT_EQ(LineRows(Shown("wave_12bit.png"), 40), std::vector<int>{20});
  EXPECT_EQ(wave.DrawWave(nullptr, nullptr, 0), 1);

  // Eight-bit mono: unsigned samples from the top.
  format.wBitsPerSample = 8;
  format.nChannels = 1;
  wave.SetFormat(format);
  // 192 of 256 is three quarters, and 40 * 3 / 4 = 30, the same row as the 16-bit samples.
  std::vector<uint8_t> bytes(400, 192);
  EXPECT_EQ(wave.DrawWave(nullptr, bytes.data(), 400), 0);
  EXPECT_EQ(LineRows(Shown("wave_8bit.png"), 40), std::vector<int>{30});
}

// ---------------------------------------------------------------- the look

TEST_F(VideoWindowTest, TheVideoWindowAsAPersonSeesIt) {
  auto wnd = Make(1);
  const QImage image = plat::ui::RenderToImage(wnd.get());
  image.save(QString::fromStdString(testing_support::ArtefactPath("duetto", "video_window.png")));
  CRect window, client;
  wnd->GetWindowRect(&window);
  wnd->GetClientRect(&client);
  CPoint at(0, 0);
  wnd->ClientToScreen(&at);
  // The picture includes the frame, so client coordinates need this offset before they address its
  // pixels.
  at = CPoint(at.x - window.left, at.y - window.top);
  // The skin's strip along the bottom, across the whole width.
  CIMImage& strip = CIMImageLink::m_VideoShowResource.m_Avio[CAFCVideoShowResource::IMG_AVIO_BOTTOM_VIEW];
  // Without a loaded skin image the colour checks on the strip would mean nothing.
  ASSERT_GT(strip.GetHeight(), 0);
  const int y = at.y + client.bottom - 2;
  const QRgb left = image.pixel(at.x + client.Width() - 3, y);
  // Near the right edge the pixel must be neither the ground nor the silver of the video area, so
  // the strip reaches that far.
  EXPECT_NE(left & 0xFFFFFFu, 0xD7EEFDu);
  EXPECT_NE(left & 0xFFFFFFu, 0xC0C0C0u);
  // The video area (silver while no picture came) above it, and the ground
  // at the top line between the caption and the video.
  EXPECT_EQ(image.pixel(at.x + client.Width() / 2, at.y + client.Height() / 3) & 0xFFFFFFu, 0xC0C0C0u);
  EXPECT_EQ(image.pixel(at.x + client.Width() / 2, at.y) & 0xFFFFFFu, 0xD7EEFDu);
  // The snapshot button inside the window, not covered, with its caption.
  CWnd* button = wnd->GetDlgItem(IDC_VIDEO_SNAPSHOT);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->IsWindowVisible());
  CRect b;
  button->GetWindowRect(&b);
  wnd->ScreenToClient(&b);
  // A button of 60 by 25, its top 42 rows above the client's bottom. The video ends 51 rows above
  // it, which leaves 9 rows between them.
  EXPECT_EQ(b, CRect(3, client.bottom - 42, 63, client.bottom - 17));
  CRect video;
  wnd->VideoArea().GetWindowRect(&video);
  wnd->ScreenToClient(&video);
  // Starting at row 1 leaves the single line of ground whose colour was checked above.
  EXPECT_EQ(video, CRect(0, 1, client.right, client.bottom - 51));
  CRect both;
  EXPECT_FALSE(both.IntersectRect(b, video));
  const QImage face = image.copy(QRect(at.x + b.left, at.y + b.top, b.Width(), b.Height()));
  EXPECT_GT(testing_support::MarkPixels(face), 5);
}

}  // namespace
