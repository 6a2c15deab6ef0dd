// Video decode-play: picture blocks by the codec's frame size, failed
// decodes, the road from an encode sender to the painter, the AVIO entry for
// video, and the deferred stopper's pace and teardown.
#include "avengine/pipeline/VDecodePlay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/devices/CodecXvid.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/CacheMem.h"
#include "platform/media/CameraPattern.h"
#include "platform/registry/WinReg.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

namespace fs = std::filesystem;
using testing_support::WaitFor;

// ---- a codec whose frame size and decoding the test chooses ----

constexpr int kTestSelector = 7;

// Test knobs that TestCodec reads on each call, so a test can change the frame size or the outcome
// between two frames without making a new codec. SetUp puts both back to a whole small picture.
std::atomic<int> g_rawSize{kSmallPictureBytes};
// kFails returns 0 and leaves the block untouched; kShort fills the block but reports one byte
// less than the frame size, e.g. 230399 for 230400.
enum class Decoding { kWhole, kFails, kShort };
std::atomic<Decoding> g_decoding{Decoding::kWhole};
// Address of the block the last decode was given. Tests compare it and never read through it,
// since the block may be back in its pool by then. Null after a reset means that Decode was not
// reached.
std::atomic<uint8_t*> g_lastOut{nullptr};

// Stands in for a real codec: it ignores the input bytes and takes its sizes and result from the
// globals above, which is why the tests can pass frames of zeros.
class TestCodec : public ICodecBase {
 public:
  const char* GetName() override { return "TestCodec"; }
  const char* GetTag() override { return "TEST"; }
  uint8_t GetMediaKind() override { return 3; }
  int InitEncoder() override { return 0; }
  int InitDecoder() override { return 0; }
  uint8_t GetCodecId() override { return kTestSelector; }
  uint8_t GetCodecVariant() override { return 1; }
  CodecFormat* GetCurrentFormat() override { return &m_format; }
  int SelectFormat(uint32_t) override { return 0; }
  int GetFormatCount() override { return 1; }
  CodecFormat* GetFormatAt(uint32_t) override { return &m_format; }
  int GetEncodedFrameSize() override { return g_rawSize; }
  int GetRawFrameSize() override { return g_rawSize; }
  int GetMediaType(CodecMediaType**) override { return 1; }
  int CompareMediaType(const CodecMediaType*) override { return 1; }
  int Encode(const uint8_t*, int, uint8_t*, int*, int*) override { return 0; }
  // Fills the whole frame size, so a block too small for it shows up under
  // the address checker.
  int Decode(const uint8_t*, int, uint8_t* out, int* outLength) override {
    // Recorded before the failure check, so that a failed decode also tells which block has to
    // come back.
    g_lastOut = out;
    if (g_decoding == Decoding::kFails) return 0;
    std::memset(out, 0x5A, static_cast<size_t>(g_rawSize.load()));
    *outLength = g_decoding == Decoding::kShort ? g_rawSize - 1 : g_rawSize.load();
    return 1;
  }

 private:
  CodecFormat m_format{};
};

// Hands out a new TestCodec per call under selector 7. The pack and RTP factories below answer to
// the same number, so one descriptor finds all three.
class TestCodecFactory : public ICodecFactoryBase {
 public:
  const char* GetName() override { return "TestCodecFactory"; }
  ICodecBase* CreateInstance(int) override { return new TestCodec; }
  const char* GetTag() override { return "TEST"; }
  int GetCodecId() override { return kTestSelector; }
};
// Borrows the Xvid pack buffer and changes only the codec id it is found by; the RTP factory does
// the same.
class TestPackFactory : public IPackBufferFactoryBase {
 public:
  const char* GetName() override { return "TestPackFactory"; }
  IPackBufferBase* CreateInstance(int arg) override { return CPackBufferXvidFactory::Instance().CreateInstance(arg); }
  int GetCodecId() override { return kTestSelector; }
};
class TestRtpFactory : public IRtpFactoryBase {
 public:
  const char* GetName() override { return "TestRtpFactory"; }
  IRtpBase* CreateInstance(int arg) override { return CRtpXvidFactory::Instance().CreateInstance(arg); }
  int GetCodecId() override { return kTestSelector; }
};
// Fill stores plain pointers to these factories in the modules, so they have static lifetime and
// outlast any manager that holds them.
TestCodecFactory g_codecFactory;
TestPackFactory g_packFactory;
TestRtpFactory g_rtpFactory;

// Fills one module record: the first two key bytes come from the caller, while the third byte and
// the revision are fixed at 1. The 0 it returns becomes the result of the three init functions
// below.
int Fill(AVIOModule* m, uint8_t a, uint8_t b, IFactoryBase* factory, const char* name) {
  m->key[0] = a;
  m->key[1] = b;
  m->key[2] = 1;
  m->revision = 1;
  m->factory = factory;
  m->name = name;
  return 0;
}
int TestCodecInit(AVIOModule* m) { return Fill(m, 12, 3, &g_codecFactory, "Test codec"); }
int TestPackInit(AVIOModule* m) { return Fill(m, 6, 5, &g_packFactory, "Test Packbuffer"); }
int TestRtpInit(AVIOModule* m) { return Fill(m, 5, 4, &g_rtpFactory, "Test Rtp"); }

// Registers with the manager that exists at the time of the call. Once that manager is released
// the registration is gone too, so the last test calls this again.
void RegisterTestCodec() {
  CAVIOFactoryManager* manager = CAVIOFactoryManager::Instance();
  manager->RegisterModule(&TestCodecInit);
  manager->RegisterModule(&TestPackInit);
  manager->RegisterModule(&TestRtpInit);
}

// ---- a painter that keeps what it was shown ----

class Painter : public ChannelAVShowBase {
 public:
  void SetAudioMode(bool) override {}
  void ShowAudioLevel(uint16_t) override {}
  // Copies the bits, because the block they lie in goes back to its pool after the call. The count
  // rises last and is atomic: a test can poll it without the lock, then take the lock to read
  // lengths and last.
  void ShowVideoFrame(const void* bits, int byteCount) override {
    std::lock_guard<std::mutex> hold(lock);
    lengths.push_back(byteCount);
    last.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + byteCount);
    ++frames;
  }
  int SetVideoSize(int, int) override { return 0; }
  void AttachWindow(HWND, bool) override {}
  void DetachAllWindows() override {}
  bool IsIdle() override { return false; }
  void SetMicMuted(bool) override {}
  void PaintIdle() override {}

  std::mutex lock;
  std::vector<int> lengths;
  std::vector<uint8_t> last;
  std::atomic<int> frames{0};
};

class VDecodePlayTest : public ::testing::Test {
 protected:
  // The process id in the directory name keeps test processes running side by side apart. The
  // registry root moves before the config is released, so a config made later starts from the
  // empty directory.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mevo_vdecode_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::SetRegistryRoot(dir.string());
    CConfig::Release();
    g_rawSize = kSmallPictureBytes;
    g_decoding = Decoding::kWhole;
  }
  // The count is checked before the stopper is shut down: a released object leaves the count at
  // once, even while it still waits in the stopper's queue.
  void TearDown() override {
    EXPECT_EQ(VideoDecodePlayCount(), 0u);
    // Released objects do not outlive the test that made them.
    CStopDecPlayThread::Shutdown();
    CConfig::Release();
    plat::SetRegistryRoot("");
    fs::remove_all(dir);
  }

  fs::path dir;
};

// Walks the two block sizes at their edges: 57600 bytes is 160 x 120 x 3 and 230400 is 320 x 240 x
// 3. One byte over the small size takes the large block; one byte over the large size is refused.
TEST_F(VDecodePlayTest, PictureBlocksFollowTheCodecsFrameSize) {
  RegisterTestCodec();
  Painter painter;
  const AVIOMediaDesc desc{3, kTestSelector, 1, 0};
  CDecodePlay* made = AVIOCreateDecodePlay(3, kTestSelector, 1, 0, &painter);
  ASSERT_NE(made, nullptr);
  auto* play = static_cast<CVDecodePlay*>(made);
  EXPECT_EQ(play->Desc(), desc);
  const uint8_t frame[16] = {};

  // result is what OnPackedFrame returns, shown whether the painter gets a picture, and largeBlock
  // which pool the block must come from. A failed or short decode still returns 0; it just shows
  // nothing.
  struct Case {
    int raw;
    Decoding decoding;
    int result;
    bool shown;
    bool largeBlock;
  };
  // For example 57601 does not fit the small block, so it is decoded into a large one and painted
  // with length 57601, while 230401 fits neither and returns 1 before any decode.
  const Case cases[] = {
      {57600, Decoding::kWhole, 0, true, false},  {57601, Decoding::kWhole, 0, true, true},
      {230400, Decoding::kWhole, 0, true, true},  {230401, Decoding::kWhole, 1, false, false},
      {57600, Decoding::kFails, 0, false, false}, {230400, Decoding::kShort, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    g_rawSize = c.raw;
    g_decoding = c.decoding;
    // Cleared for each case, so the null check further down cannot be misled by the address an
    // earlier case left behind.
    g_lastOut = nullptr;
    const int before = painter.frames;
    EXPECT_EQ(play->OnPackedFrame(frame, sizeof frame), c.result);
    EXPECT_EQ(painter.frames - before, c.shown ? 1 : 0);
    if (c.shown) {
      std::lock_guard<std::mutex> hold(painter.lock);
      EXPECT_EQ(painter.lengths.back(), c.raw);
    }
    if (c.result != 0) {
      EXPECT_EQ(g_lastOut.load(), nullptr) << "nothing decoded";
      continue;
    }
    // The block went back: the next one of its pool is the same.
    if (c.largeBlock) {
      // This works only while nobody else takes a block from the same pool in between. Deleting it
      // again leaves the pool as it was for the next case.
      auto* again = new CVideoPlayMem320;
      EXPECT_EQ(again->GetData(), g_lastOut.load());
      delete again;
    } else {
      auto* again = new CVideoPlayMem160;
      EXPECT_EQ(again->GetData(), g_lastOut.load());
      delete again;
    }
  }
  EXPECT_EQ(AVIOReleaseDecodePlay(made), 0);
  EXPECT_EQ(VideoDecodePlayCount(), 0u);
}

// Kind 4 is asked for and an object of kind 3 comes back. Release goes by registration: the
// stranger is built directly, not through the entry, so it is refused with 1 although its type is
// right.
TEST_F(VDecodePlayTest, EveryKindButAudioIsVideoAndStrangersAreRefused) {
  Painter painter;
  CDecodePlay* play = AVIOCreateDecodePlay(4, 2, 1, 1, &painter);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->GetMediaKind(), 3);
  EXPECT_EQ(VideoDecodePlayCount(), 1u);
  CVDecodePlay stranger(AVIOMediaDesc{3, 2, 1, 0});
  EXPECT_EQ(AVIOReleaseDecodePlay(&stranger), 1);
  EXPECT_EQ(ReleaseVideoDecodePlay(nullptr), 1);
  EXPECT_EQ(AVIOReleaseDecodePlay(play), 0);
  EXPECT_EQ(VideoDecodePlayCount(), 0u);
  // The object may already be deleted by the stopper here, so the answer has to come from looking
  // up the address, not from reading the object.
  EXPECT_EQ(AVIOReleaseDecodePlay(play), 1) << "already released";
  // No codec: nothing stays registered.
  EXPECT_EQ(AVIOCreateDecodePlay(3, 9, 1, 0, &painter), nullptr);
  EXPECT_EQ(VideoDecodePlayCount(), 0u);
  // A short datagram is dropped before its header is touched.
  CVDecodePlay direct(AVIOMediaDesc{3, 2, 1, 0});
  // The first byte is compared afterwards because OnReceivedData takes writable memory and could
  // change the datagram in place. Dropping it still counts as success, 0.
  uint8_t shortPacket[12] = {0x80};
  EXPECT_EQ(direct.OnReceivedData(shortPacket, sizeof shortPacket), 0);
  EXPECT_EQ(shortPacket[0], 0x80);
}

// Pattern pictures through the Xvid encode sender, handed over in memory,
// come out of the painter with the pattern's bars.
CVDecodePlay* g_hopTarget = nullptr;
// OnReceivedData wants writable bytes while the sender hands over const ones, hence the copy. The
// target has to be set before this callback is installed and may be cleared only after it is
// removed.
void Hop(int, int, const char* data, int length) {
  std::vector<uint8_t> datagram(data, data + length);
  g_hopTarget->OnReceivedData(datagram.data(), length);
}

TEST_F(VDecodePlayTest, PicturesFromAnEncodeSenderArePainted) {
  constexpr uint8_t kBars[8][3] = {
      {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
      {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0},
  };
  // The flag picks the picture size: 0 gives 160 x 120, 1 gives 320 x 240. The same value goes
  // into the descriptors of both ends, so sender and receiver agree.
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    const int width = flag ? 320 : 160;
    const int height = flag ? 240 : 120;
    Painter painter;
    CDecodePlay* made = AVIOCreateDecodePlay(3, 2, 1, flag, &painter);
    ASSERT_NE(made, nullptr);
    g_hopTarget = static_cast<CVDecodePlay*>(made);
    const AVIOMediaDesc desc{3, 2, 1, static_cast<uint8_t>(flag)};
    CEncodeSender::SetProcessSendCallback(&Hop);
    {
      // The inner scope destroys the sender before the callback is taken away and the target
      // released, so no datagram can reach a player that has gone.
      CEncodeSender sender(&desc);
      ASSERT_EQ(sender.Init(&desc), 0);
      std::vector<uint8_t> picture(static_cast<size_t>(width * height * 3));
      for (unsigned n = 0; n < 5; ++n) {
        plat::media::DrawTestPattern(picture.data(), width, height, n);
        EXPECT_EQ(sender.Encode(picture.data(), static_cast<uint32_t>(picture.size()), 0), 0);
      }
    }
    CEncodeSender::SetProcessSendCallback(nullptr);
    // Four painted pictures out of the five encoded are enough, so the test does not hang on the
    // last one.
    EXPECT_TRUE(WaitFor([&] { return painter.frames >= 4; }, 3000)) << painter.frames;
    {
      std::lock_guard<std::mutex> hold(painter.lock);
      ASSERT_EQ(painter.last.size(), static_cast<size_t>(width * height * 3));
      // The bars run from top to bottom, so one row is enough. The middle one stays clear of the
      // frame number the pattern draws along the top edge.
      const size_t row = static_cast<size_t>(height / 2) * static_cast<size_t>(width) * 3;
      for (int bar = 0; bar < 8; ++bar) {
        // Samples the middle of each bar, away from edges the codec blurs. At width 160, bar 3 is
        // read at 3 * 20 + 10 = 70, which is byte 210 of the row.
        const uint8_t* p = painter.last.data() + row + static_cast<size_t>(bar * width / 8 + width / 16) * 3;
        // The codec is lossy and the colours pass through YUV, so each channel may be off by up to
        // 24.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], kBars[bar][c], 24) << "bar " << bar;
      }
    }
    EXPECT_EQ(AVIOReleaseDecodePlay(made), 0);
    g_hopTarget = nullptr;
  }
}

// ---- the deferred stopper ----

struct Timing {
  // What happened to one TimedPlay. It lives outside the object, since the test reads it after the
  // object has been deleted.
  bool stopped = false;
  bool deleted = false;
  bool stoppedFirst = false;
  DWORD thread = 0;
  int order = 0;
};
// Counts TimedPlay deletions across objects; the value after the increment is that object's place
// in the order, from 1.
std::atomic<int> g_order{0};

// A play object that reports its own end. The stopper deletes it, so it is made with new and never
// freed by the test, and its Timing has to outlive it.
class TimedPlay : public CDecodePlay {
 public:
  explicit TimedPlay(Timing* timing) : m_timing(timing) {}
  ~TimedPlay() override {
    // Takes the flag as it stands when deletion begins, so it is true only if Stop ran earlier.
    m_timing->stoppedFirst = m_timing->stopped;
    m_timing->deleted = true;
    m_timing->thread = plat::GetCurrentThreadId();
    m_timing->order = ++g_order;
  }
  uint8_t GetMediaKind() override { return 3; }
  int OnReceivedData(uint8_t*, int) override { return 0; }
  int Stop() override {
    m_timing->stopped = true;
    return 0;
  }

 private:
  Timing* m_timing;
};

// One object every tenth of a second of the engine's tick, in order, each
// stopped before it is deleted, on the stopper's thread.
TEST_F(VDecodePlayTest, TheStopperTakesOneObjectEveryTenthOfASecondInOrder) {
  CStopDecPlayThread* stopper = CStopDecPlayThread::Instance();
  ASSERT_NE(stopper, nullptr);
  EXPECT_EQ(CStopDecPlayThread::Instance(), stopper);
  // What earlier releases queued goes first.
  ASSERT_TRUE(WaitFor([&] { return stopper->Queued() == 0; }));
  // From here on time moves only when the test advances it. Starting at the present tick spares
  // the stopper a jump in time.
  plat::ScopedTestClock clock(plat::TickCount());
  g_order = 0;
  Timing timing[3];
  // The first goes at the stopper's next period, which the clock decides.
  stopper->Add(new TimedPlay(&timing[0]));
  // The stopper's phase is unknown, so the clock creeps by one tick per look until the first
  // object is gone, which keeps the overshoot small.
  ASSERT_TRUE(WaitFor([&] {
    if (g_order == 0) plat::TestClock::Advance(1);
    return g_order == 1;
  }));
  // Both are queued together, so only the stopper's pace can keep them apart.
  stopper->Add(new TimedPlay(&timing[1]));
  stopper->Add(new TimedPlay(&timing[2]));
  for (int next = 2; next <= 3; ++next) {
    SCOPED_TRACE(next);
    // Not before a tenth of a second has passed since the last one...
    plat::TestClock::Advance(98);
    // Gives the stopper's thread time to act too early. The 98 leaves room for the creep above:
    // one tick of overshoot makes 99, still short of 100, and the 2 that follow make 101.
    testing_support::PumpFor(20);
    EXPECT_EQ(g_order.load(), next - 1);
    // ... and then at once, one.
    plat::TestClock::Advance(2);
    ASSERT_TRUE(WaitFor([&] { return g_order == next; }));
    // A second look after the due deletion, to catch a stopper that empties its queue in one go.
    testing_support::PumpFor(20);
    EXPECT_EQ(g_order.load(), next);
  }
  EXPECT_EQ(stopper->Queued(), 0u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(timing[i].order, i + 1);
    EXPECT_TRUE(timing[i].stoppedFirst) << "stopped before deleted";
    EXPECT_NE(timing[i].thread, plat::GetCurrentThreadId()) << "on the stopper's thread";
  }
}

TEST_F(VDecodePlayTest, TheUnloadStepStopsAndDeletesWhatIsStillQueued) {
  // A real one, released through the entry, and a timed one behind it.
  Painter painter;
  CDecodePlay* play = AVIOCreateDecodePlay(3, 2, 1, 0, &painter);
  ASSERT_NE(play, nullptr);
  CStopDecPlayThread* stopper = CStopDecPlayThread::Instance();
  ASSERT_NE(stopper, nullptr);
  EXPECT_EQ(AVIOReleaseDecodePlay(play), 0);
  Timing timing;
  // Only TimedPlay raises this counter, so the expected 1 below stands for the timed object alone,
  // not for the real one queued ahead of it.
  g_order = 0;
  stopper->Add(new TimedPlay(&timing));
  CStopDecPlayThread::Shutdown();
  EXPECT_FALSE(CStopDecPlayThread::Exists());
  EXPECT_EQ(g_order, 1);
  EXPECT_TRUE(timing.stopped);
  // A second call finds no stopper and has to return quietly; TearDown depends on that too.
  CStopDecPlayThread::Shutdown();
}

// Runs last: the factory manager is emptied and made again.
TEST_F(VDecodePlayTest, ZzWithoutAPlayerEveryBlockGoesBack) {
  // The load's manager (with the built-ins) goes; the next one is empty.
  CAVIOFactoryManager::Instance();
  // After this the manager knows just the three test factories, so a codec can be found but no
  // play device.
  CAVIOFactoryManager::Release();
  RegisterTestCodec();
  const AVIOMediaDesc desc{3, kTestSelector, 1, 0};
  // Created and initialised in two steps, so the object stays at hand after its Init has failed.
  CVDecodePlay* play = CreateVideoDecodePlay(&desc);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->Init(&desc, nullptr), 1) << "no play device to be had";
  EXPECT_EQ(play->Player(), nullptr);
  // Collects the block addresses of 50 frames. A block kept back on the path without a player
  // would force a different address for the next frame and make the set grow.
  std::set<uint8_t*> blocks;
  const uint8_t frame[8] = {};
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(play->OnPackedFrame(frame, sizeof frame), 0);
    blocks.insert(g_lastOut.load());
  }
  EXPECT_EQ(blocks.size(), 1u) << "each block came back before the next frame";
  EXPECT_EQ(ReleaseVideoDecodePlay(play), 0);
  CStopDecPlayThread::Shutdown();
  // Brings back the state from load time, so that tests run later in this process do not meet the
  // nearly empty manager.
  CAVIOFactoryManager::RestoreLoadStateForTest();
}

}  // namespace
}  // namespace mevo
