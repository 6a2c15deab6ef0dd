#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/sys/Sync.h"
#include "plugins/taps/Kinemod.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

using taps::CKinemod;
using taptest::MakeType;
using taptest::MemBuffer;
using taptest::ReaderView;

// The tap inside the host process, with the test as the reader.
class HandshakeTest : public ::testing::Test {
 protected:
  void SetUp() override { taptest::SetHostString("ProcessID", std::to_string(::getpid())); }
  void TearDown() override {
    if (tap_) tap_->Release();
  }
  void Start(DMO_MEDIA_TYPE type) {
    tap_ = CKinemod::Create();
    ASSERT_TRUE(tap_->HasOutput());
    ASSERT_EQ(tap_->SetInputType(0, &type, 0), S_OK);
    ASSERT_EQ(tap_->SetOutputType(0, &type, 0), S_OK);
    MoFreeMediaType(&type);
  }
  // Plays one frame through the tap; returns whether it passed unchanged.
  bool Play(const std::vector<BYTE>& frame) {
    MemBuffer* in = MemBuffer::Make(frame);
    MemBuffer* out = MemBuffer::Make(std::vector<BYTE>(frame.size(), 0));
    DMO_OUTPUT_DATA_BUFFER ob{out, 0, 0, 0};
    bool ok = tap_->ProcessInput(0, in, 0, 0, 0) == S_OK && tap_->ProcessOutput(0, 1, &ob, nullptr) == S_OK &&
              out->Bytes() == frame;
    in->Release();
    out->Release();
    return ok;
  }
  // An RGB24 bottom-up frame whose memory row r is all (r % 251).
  static std::vector<BYTE> Rows(DWORD w, DWORD h) {
    const DWORD stride = ((w * 24 + 31) / 32) * 4;
    std::vector<BYTE> f(static_cast<size_t>(stride) * h, 0);
    for (DWORD r = 0; r < h; ++r)
      for (DWORD x = 0; x < w * 3; ++x) f[static_cast<size_t>(r) * stride + x] = static_cast<BYTE>(r % 251);
    return f;
  }

  taptest::VideoMemoryTurn turn_;
  taptest::RegistryFolder reg_;
  CKinemod* tap_ = nullptr;
};

TEST_F(HandshakeTest, WantedSizeFrameWithTheBottomRowFirst) {
  ReaderView reader;
  ASSERT_TRUE(reader.Ok());
  reader.SetU32(0, 77);  // a stale frame from an earlier run
  Start(MakeType(MEDIASUBTYPE_RGB24, 320, 240, 24));
  EXPECT_EQ(reader.U32(0), 0u);  // cleared when the tap opened the memory
  reader.Want(320, 240);
  ASSERT_TRUE(Play(Rows(320, 240)));
  EXPECT_EQ(reader.U32(0), 230400u);
  // The sequence is the process's: earlier tests may have moved it, but a
  // frame written after the clear always carries one.
  EXPECT_NE(reader.U32(16), 0u);
  // Bottom-up source at scale 1: memory row r stays row r; row 0 is the
  // bottom image row.
  for (int i = 0; i < 960; ++i) ASSERT_EQ(reader.Pixels()[i], 0) << i;
  EXPECT_EQ(reader.Pixels()[960], 1);
  EXPECT_EQ(reader.Pixels()[230400 - 1], 239);
}

TEST_F(HandshakeTest, Yuy2AtTheSameSizeIsCopiedBottomRowFirst) {
  ReaderView reader;
  Start(MakeType(MEDIASUBTYPE_YUY2, 352, 288, 16));
  reader.Want(352, 288);
  // Top image row black (Y 16), all others Y 235.
  std::vector<BYTE> f(352 * 2 * 288);
  for (size_t i = 0; i < f.size(); i += 2) {
    f[i] = (i < 352 * 2) ? 16 : 235;
    f[i + 1] = 128;
  }
  ASSERT_TRUE(Play(f));
  ASSERT_EQ(reader.U32(0), 352u * 288 * 3);
  EXPECT_EQ(reader.Pixels()[0], 254);                         // bottom row first
  EXPECT_EQ(reader.Pixels()[352 * 3 * 287], 0);               // the top row last
  EXPECT_EQ(reader.Pixels()[352 * 3 * 288 - 1], 0);
}

TEST_F(HandshakeTest, AReaderThatNeverTakesGetsOneFrame) {
  ReaderView reader;
  Start(MakeType(MEDIASUBTYPE_RGB24, 320, 240, 24));
  reader.Want(320, 240);
  auto first = Rows(320, 240);
  auto later = first;
  std::fill(later.begin(), later.end(), 99);
  ASSERT_TRUE(Play(first));
  // The frame number is the process's: earlier tests may have moved it.
  const uint32_t number = reader.U32(16);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Play(later));
  EXPECT_EQ(reader.U32(16), number);
  EXPECT_EQ(reader.Pixels()[0], 0);  // still the first frame
  // Once taken, the next frame comes with the next number.
  reader.SetU32(0, 0);
  ASSERT_TRUE(Play(later));
  EXPECT_EQ(reader.U32(16), (number + 1) % 257);
  EXPECT_EQ(reader.Pixels()[0], 99);
}

TEST_F(HandshakeTest, WantedSizesThatCannotBeServedGetNothing) {
  ReaderView reader;
  Start(MakeType(MEDIASUBTYPE_RGB24, 320, 240, 24));
  const std::pair<uint32_t, uint32_t> sizes[] = {{0, 240}, {320, 0}, {2000, 240}, {320, 2000}, {1000, 1000}, {1999, 1999}};
  for (auto [w, h] : sizes) {
    reader.Want(w, h);
    ASSERT_TRUE(Play(Rows(320, 240))) << w << "x" << h;  // still plays
    EXPECT_EQ(reader.U32(0), 0u) << w << "x" << h;
    EXPECT_EQ(reader.U32(16), 0u) << w << "x" << h;
  }
  // The largest that fits: 983,016 bytes.
  reader.Want(1999, 163);  // 977,511 bytes
  ASSERT_TRUE(Play(Rows(320, 240)));
  EXPECT_EQ(reader.U32(0), 1999u * 163 * 3);
}

TEST_F(HandshakeTest, LargeSourcesAreFittedOrPassedWithoutOverrun) {
  ReaderView reader;
  Start(MakeType(MEDIASUBTYPE_RGB32, 1280, -720, 32));
  reader.Want(640, 480);
  std::vector<BYTE> f(1280 * 4 * 720, 200);
  ASSERT_TRUE(Play(f));
  ASSERT_EQ(reader.U32(0), 640u * 480 * 3);
  // 16:9 in 4:3: scale 0.5, 640 × 360, black bands of 60 rows.
  EXPECT_EQ(reader.Pixels()[0], 0);
  EXPECT_EQ(reader.Pixels()[640 * 3 * 60], 200);
  EXPECT_EQ(reader.Pixels()[640 * 3 * 420 - 1], 200);
  EXPECT_EQ(reader.Pixels()[640 * 3 * 420], 0);
}

TEST_F(HandshakeTest, SourcesAboveTheTapLimitPassUntapped) {
  ReaderView reader;
  Start(MakeType(MEDIASUBTYPE_RGB24, 3842, 2162, 24));
  reader.Want(320, 240);
  std::vector<BYTE> f(static_cast<size_t>(((3842 * 24 + 31) / 32) * 4) * 2162, 5);
  ASSERT_TRUE(Play(f));
  EXPECT_EQ(reader.U32(0), 0u);
}

TEST_F(HandshakeTest, ALockHeldByTheReaderSkipsTheFrame) {
  ReaderView reader;
  Start(MakeType(MEDIASUBTYPE_RGB24, 320, 240, 24));
  reader.Want(320, 240);
  plat::NamedMutex lock(taps::kVideoLockName);
  plat::Event held(true), done(true);
  std::thread holder([&] {
    lock.Lock();
    held.Set();
    done.Wait(10000);
    lock.Unlock();
  });
  ASSERT_EQ(held.Wait(10000), WAIT_OBJECT_0);
  ASSERT_TRUE(Play(Rows(320, 240)));
  EXPECT_EQ(reader.U32(0), 0u);
  done.Set();
  holder.join();
  ASSERT_TRUE(Play(Rows(320, 240)));
  EXPECT_EQ(reader.U32(0), 230400u);
}

TEST_F(HandshakeTest, OutsideTheHostNoMemoryIsMade) {
  taptest::SetHostString("ProcessID", "-1");
  tap_ = CKinemod::Create();
  EXPECT_FALSE(tap_->HasOutput());
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, taps::kVideoMemName), nullptr);
  DMO_MEDIA_TYPE t = MakeType(MEDIASUBTYPE_RGB24, 320, 240, 24);
  ASSERT_EQ(tap_->SetInputType(0, &t, 0), S_OK);
  MoFreeMediaType(&t);
  EXPECT_TRUE(Play(Rows(320, 240)));
  EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, taps::kVideoMemName), nullptr);
}

}  // namespace
