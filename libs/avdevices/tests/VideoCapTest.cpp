/*
 * Runs the two camera inputs, CAVIOVideoCap and CAVIOVideoCapDx, against a table of test cameras.
 * Some tests push samples straight into the static callbacks, others start a camera and wait for
 * its frames, which end in a VideoEndpoint behind the manager or in a KeepingDx. To reach an
 * endpoint a sample needs the camera's s_bPace and then the manager's s_bVideoPace raised, and a
 * frame that is taken lowers them again. These flags are static and outlive the cameras, so tests
 * that depend on a given state set it themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "libs/avdevices/AVIOVideoCap.h"
#include "libs/avdevices/tests/VideoFixture.h"

using plat::media::CameraEntry;
using testing_support::PumpFor;
using testing_support::WaitFor;
using video_test::VideoEndpoint;

namespace {

class CameraTest : public video_test::VideoFixture {};

// A Dx camera that keeps what it hands on instead of passing it to the manager.
class KeepingDx : public CAVIOVideoCapDx {
 public:
  KeepingDx() : CAVIOVideoCapDx(&CAVIODevManager::getInstance(), 0, nullptr) {}
  // BufferCB ends here for a sample it lets through. Both lists grow together, so one index names
  // the same sample in each, and the first byte is enough to tell the test's samples apart.
  void OnSample(char* data, int len) override {
    lengths.push_back(len);
    first.push_back(data[0]);
  }
  std::vector<int> lengths;
  std::vector<char> first;
};

// Both gates are worked by hand here. The camera gate opens at 0, 200, 400 ms and so on, 50 times
// in 10 s. The manager's opens at 0, 160, 280, 400 ms, the first frames at or after each multiple
// of 125, so it is open again whenever the camera lets a frame through. That gives about 50 frames
// out of 250, and the bounds leave two either way.
TEST_F(CameraTest, DefaultPacingBringsAboutFiveFramesASecondToTheEncoder) {
  plat::TestClock::Install(0);
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  ASSERT_TRUE(P().VideoCodec());
  struct Case {
    bool dx;
  } const cases[] = {{false}, {true}};
  // Both passes share the endpoint and the static flags, hence the count taken before each pass
  // and the flags cleared in it; a raise left over from the first pass could let an extra frame
  // through.
  for (const Case& c : cases) {
    const size_t before = a.Count();
    CAVIOVideoCap vfw(&M(), 0, nullptr);
    CAVIOVideoCapDx dx(&M(), 0, nullptr);
    CAVIOVideoCap::s_bPace = 0;
    CAVIOVideoCapDx::s_bPace = 0;
    CAVIODevManager::s_bVideoPace = 0;
    // 25 frames a second for 10 s; the camera ticks every 200 ms, the
    // manager every 125 ms.
    unsigned cameraTicks = ~0u, managerTicks = ~0u;
    for (unsigned t = 0; t < 10000; t += 40) {
      // The counters start at ~0u, which no quotient here equals, so the frame at t = 0 already
      // counts as a tick for both gates.
      if (t / 200 != cameraTicks) {
        cameraTicks = t / 200;
        (c.dx ? CAVIOVideoCapDx::CapRateCounter : CAVIOVideoCap::CapRateCounter)();
      }
      if (t / 125 != managerTicks) {
        managerTicks = t / 125;
        CAVIODevManager::s_bVideoPace = 1;
      }
      std::vector<char> frame = Pattern(t / 40);
      const auto* bytes = reinterpret_cast<const BYTE*>(frame.data());
      if (c.dx) {
        CAVIOVideoCapDx::BufferCB(&dx, bytes, kImage);
      } else {
        CAVIOVideoCap::VideoStreamCallbackProc(&vfw, bytes, kImage);
      }
      plat::TestClock::Advance(40);
    }
    const size_t sent = a.Count() - before;
    EXPECT_GE(sent, 48u) << c.dx;
    EXPECT_LE(sent, 52u) << c.dx;
  }
  M().unRegisterAVIOCustom(1);
}

// A rate of 0 cannot be turned into an interval by division, so this pins the result to 1000 ms.
// FrameTime gives 10,000,000 for that same second, which makes its unit 100 ns.
TEST_F(CameraTest, QualityModeWithRateZeroPacesOnceASecond) {
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam"}});
  host.values = {{"VIDEOQUALITYMODE", 1}, {"VIDEOFRAMERATE", 0}};
  CAVIOVideoCap vfw(&M(), 0, nullptr);
  ASSERT_EQ(vfw.InitVideoInput(), 1);
  EXPECT_EQ(vfw.TimerMs(), 1000u);
  EXPECT_EQ(vfw.DestroyVideoInput(), 1);
  EXPECT_EQ(vfw.TimerMs(), 0u);
  CAVIOVideoCapDx dx(&M(), 0, nullptr);
  ASSERT_EQ(dx.InitVideoInput(), 1);
  EXPECT_EQ(dx.TimerMs(), 1000u);
  EXPECT_EQ(dx.FrameTime(), 10000000);
  dx.DestroyVideoInput();
  // Without the quality mode: 200 ms and the camera's own pace.
  host.values.clear();
  CAVIOVideoCapDx plain(&M(), 0, nullptr);
  ASSERT_EQ(plain.InitVideoInput(), 1);
  EXPECT_EQ(plain.TimerMs(), 200u);
  EXPECT_EQ(plain.FrameTime(), 0);
}

// A rate of 10 must give 1000 / 10 = 100 ms even before the camera is opened. Pumping for 300 ms
// with the manager's gate open would let frames of a running camera show up.
TEST_F(CameraTest, ARateSetOnAStoppedCameraPacesItButFramesFlowOnlyOnceItRuns) {
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam"}});
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  for (bool dx : {false, true}) {
    const size_t before = a.Count();
    std::unique_ptr<IAVIOVideoInputBase> camera;
    if (dx) {
      camera = std::make_unique<CAVIOVideoCapDx>(&M(), 0, main.GetSafeHwnd());
    } else {
      camera = std::make_unique<CAVIOVideoCap>(&M(), 0, main.GetSafeHwnd());
    }
    EXPECT_EQ(camera->SetVideoInputFrame(10), 1);
    const unsigned ms = dx ? static_cast<CAVIOVideoCapDx*>(camera.get())->TimerMs()
                           : static_cast<CAVIOVideoCap*>(camera.get())->TimerMs();
    EXPECT_EQ(ms, 100u);
    CAVIODevManager::s_bVideoPace = 1;
    PumpFor(300);
    EXPECT_EQ(a.Count(), before) << dx;
    ASSERT_EQ(camera->InitVideoInput(), 1);
    // Each frame that is taken closes the manager's gate, so the condition raises it again on
    // every poll. Asking for two frames shows a flow and not a single leftover.
    EXPECT_TRUE(WaitFor([&] {
      CAVIODevManager::s_bVideoPace = 1;
      return a.Count() >= before + 2;
    })) << dx;
    camera->DestroyVideoInput();
    EXPECT_TRUE(main.errors.empty());
  }
  M().unRegisterAVIOCustom(1);
}

// The table names 5 before 2, yet the driver list must come out as 2, 5: it follows the driver
// numbers, not the table. Slots past the connected cameras hold -1.
TEST_F(CameraTest, TheDriverListHoldsTheCamerasInOrderAndTheFirstIsOpened) {
  plat::media::SetCameraTable({{5, CameraEntry::Kind::kPattern, "Five"}, {2, CameraEntry::Kind::kPattern, "Two"}});
  CAVIOVideoCap vfw(&M(), 0, main.GetSafeHwnd());
  ASSERT_EQ(vfw.InitVideoInput(), 1);
  EXPECT_TRUE(vfw.IsRunning());
  EXPECT_EQ(vfw.Capture().Driver(0), 2);
  EXPECT_EQ(vfw.Capture().Driver(1), 5);
  for (int i = 2; i < CVideoCapture::kDrivers; ++i) EXPECT_EQ(vfw.Capture().Driver(i), -1);
  EXPECT_EQ(vfw.Capture().m_nConnected, 2);
  vfw.DestroyVideoInput();
  EXPECT_FALSE(vfw.IsRunning());
  EXPECT_FALSE(vfw.Capture().IsOpen());
}

// Each failure must return 0 and post exactly one message with the camera's address as its sender.
// In the refused name case a usable second camera exists and the open still fails, so a refusal
// does not move on to the next one. An index of 3 over a single refused camera falls back to that
// camera and fails the same way.
TEST_F(CameraTest, OpenFailuresPostTheCameraErrorWithTheCamera) {
  struct Case {
    const char* what;
    std::vector<CameraEntry> table;
    int index;
    bool dx;
  } const cases[] = {
      {"no camera", {}, 0, false},
      {"failing driver", {{3, CameraEntry::Kind::kFailing, "Broken"}}, 0, false},
      {"refused name", {{0, CameraEntry::Kind::kPattern, "Pellam Capture"}, {1, CameraEntry::Kind::kPattern, "Ok"}}, 0, true},
      {"index beyond, refused first", {{0, CameraEntry::Kind::kPattern, "Pellam Capture"}}, 3, true},
      {"index 0 beyond", {}, 0, true},
      {"failing device", {{0, CameraEntry::Kind::kFailing, "Broken"}}, 0, true},
  };
  for (const Case& c : cases) {
    plat::media::SetCameraTable(c.table);
    host.values = {{"VIDEOINDEX", c.index}};
    main.errors.clear();
    std::unique_ptr<IAVIOVideoInputBase> camera;
    if (c.dx) {
      camera = std::make_unique<CAVIOVideoCapDx>(&M(), 0, main.GetSafeHwnd());
    } else {
      camera = std::make_unique<CAVIOVideoCap>(&M(), 0, main.GetSafeHwnd());
    }
    EXPECT_EQ(camera->InitVideoInput(), 0) << c.what;
    // The error is posted, not sent, so it reaches the window only once messages are pumped. The
    // camera stays alive until its address has been compared.
    Settle();
    ASSERT_EQ(main.errors.size(), 1u) << c.what;
    EXPECT_EQ(main.errors[0].first, AVIO_ERROR_CAMERA) << c.what;
    EXPECT_EQ(main.errors[0].second, reinterpret_cast<LPARAM>(camera.get())) << c.what;
  }
}

// VIDEOINDEX counts positions in the list, while OpenedDevice returns the device number. With one
// camera numbered 4, index 1 falls back to position 0 and opens 4; with cameras 0 and 3, index 1
// opens 3.
TEST_F(CameraTest, ADxIndexBeyondTheNamedCamerasFallsBackToTheFirst) {
  plat::media::SetCameraTable({{4, CameraEntry::Kind::kPattern, "Only"}});
  host.values = {{"VIDEOINDEX", 1}};
  CAVIOVideoCapDx dx(&M(), 0, main.GetSafeHwnd());
  ASSERT_EQ(dx.InitVideoInput(), 1);
  EXPECT_EQ(dx.OpenedDevice(), 4);
  dx.DestroyVideoInput();
  // Index 1 names the second camera when there is one.
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "A"}, {3, CameraEntry::Kind::kPattern, "B"}});
  CAVIOVideoCapDx second(&M(), 0, main.GetSafeHwnd());
  ASSERT_EQ(second.InitVideoInput(), 1);
  EXPECT_EQ(second.OpenedDevice(), 3);
  Settle();
  EXPECT_TRUE(main.errors.empty());
}

// The copy buffer grows but does not shrink: 1000 bytes, still 1000 after a sample of 400, then
// 1500. OnSample must get the sample's own length and not the buffer's. The 400 byte sample sent
// while the gate is closed leaves no entry, so 400 appears once in the list.
TEST_F(CameraTest, TheSampleCopyGrowsToTheLargestSampleAndSmallerOnesKeepTheirLength) {
  KeepingDx dx;
  std::vector<BYTE> big(1000, 7), small(400, 3);
  CAVIOVideoCapDx::s_bPace = 1;
  CAVIOVideoCapDx::BufferCB(&dx, big.data(), 1000);
  EXPECT_EQ(CAVIOVideoCapDx::CopyBufferSize(), 1000u);
  EXPECT_EQ(CAVIOVideoCapDx::s_bPace.load(), 0);
  // Between ticks a sample is dropped at once.
  CAVIOVideoCapDx::BufferCB(&dx, small.data(), 400);
  CAVIOVideoCapDx::s_bPace = 1;
  CAVIOVideoCapDx::BufferCB(&dx, small.data(), 400);
  EXPECT_EQ(CAVIOVideoCapDx::CopyBufferSize(), 1000u);
  CAVIOVideoCapDx::s_bPace = 1;
  std::vector<BYTE> bigger(1500, 9);
  CAVIOVideoCapDx::BufferCB(&dx, bigger.data(), 1500);
  EXPECT_EQ(CAVIOVideoCapDx::CopyBufferSize(), 1500u);
  EXPECT_EQ(dx.lengths, (std::vector<int>{1000, 400, 1500}));
  EXPECT_EQ(dx.first, (std::vector<char>{7, 3, 9}));
  // A null sample hands nothing on and keeps the pace.
  CAVIOVideoCapDx::s_bPace = 1;
  CAVIOVideoCapDx::BufferCB(&dx, nullptr, 10);
  EXPECT_EQ(dx.lengths.size(), 3u);
  EXPECT_EQ(CAVIOVideoCapDx::s_bPace.load(), 1);
}

// pCapDx points to the camera made last. Destroying an older one must leave it alone, and only the
// end of the camera it points to sets it to null.
TEST_F(CameraTest, TheLastDxCameraIsForgottenWhenItGoesAndNoFrameFollowsAClose) {
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam"}});
  auto first = std::make_unique<CAVIOVideoCapDx>(&M(), 0, nullptr);
  auto second = std::make_unique<KeepingDx>();
  EXPECT_EQ(CAVIOVideoCapDx::pCapDx, second.get());
  first.reset();
  EXPECT_EQ(CAVIOVideoCapDx::pCapDx, second.get());
  ASSERT_EQ(second->InitVideoInput(), 1);
  ASSERT_TRUE(WaitFor([&] {
    CAVIOVideoCapDx::s_bPace = 1;
    return second->lengths.size() >= 2;
  }));
  second->DestroyVideoInput();
  const size_t seen = second->lengths.size();
  // The gate is opened after the close, so a late sample would be let through and counted; with
  // the gate shut this check would pass for the wrong reason.
  CAVIOVideoCapDx::s_bPace = 1;
  PumpFor(200);
  EXPECT_EQ(second->lengths.size(), seen);
  EXPECT_EQ(second->lengths[0], kImage);
  second.reset();
  EXPECT_EQ(CAVIOVideoCapDx::pCapDx, nullptr);
}

// VIDEOTYPE 1 selects CAVIOVideoCap and 0 selects CAVIOVideoCapDx. No flag is raised by hand here,
// so the second frame can arrive only if the timers open the gates.
TEST_F(CameraTest, TheManagerOpensTheCameraTheSettingsChoose) {
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam"}});
  for (int type : {0, 1}) {
    host.values = {{"VIDEOTYPE", type}};
    VideoEndpoint a(1);
    M().RegisterAVIOCustom(1, &a, 9, 1, 1);
    ASSERT_TRUE(P().Cap()) << type;
    IAVIOVideoInputBase* camera = P().Camera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(dynamic_cast<CAVIOVideoCap*>(camera) != nullptr, type == 1);
    EXPECT_EQ(dynamic_cast<CAVIOVideoCapDx*>(camera) != nullptr, type == 0);
    EXPECT_EQ(P().Primary(), camera);
    EXPECT_EQ(P().VideoInput(static_cast<uint32_t>(camera->GetVideoInputID())), camera);
    EXPECT_EQ(P().PaceMs(), 125u);
    // Frames flow from the camera to the endpoint.
    EXPECT_TRUE(WaitFor([&] { return a.Count() >= 2; })) << type;
    M().unRegisterAVIOCustom(1);
    // When the only endpoint has left, the manager gives up its camera, so the pointer taken above
    // must not be used past this point.
    EXPECT_EQ(P().Camera(), nullptr);
  }
}

}  // namespace
