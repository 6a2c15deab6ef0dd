/*
 * Drives the engine's session manager through its public interface, without devices and mostly
 * without a media pipeline. The manager is a single object for the process: getting it creates it
 * on first use, and freeing or deleting it must also drop the stored draw function. The draw and
 * signal callbacks are plain functions, so they record into globals that setup clears and the
 * tests then compare. The last test stands apart from the fixture and checks what the engine did
 * when it was loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avengine/session/Mevo.h"
#include "avengine/session/PipelineSeam.h"
#include "avengine/session/Random.h"
#include "avengine/session/Startup.h"
#include "platform/ui/Gdi.h"

namespace {

struct Drawn {
  uint32_t uin;
  HDC dc;
  CRect rect;
};
// The draw callback carries no context pointer, so what it records has to live in a global.
std::vector<Drawn> g_drawn;
void RecordDraw(uint32_t uin, HDC dc, CRect& rect) { g_drawn.push_back({uin, dc, rect}); }

std::vector<std::string> g_sent;
void RecordSend(uint32_t uin, const char* data, int length) {
  g_sent.push_back("callback " + std::to_string(uin) + " " + std::string(data, static_cast<size_t>(length)));
}

class RecordingSink : public IAVSignalSink {
 public:
  // The words "sink" and "callback" at the head of each record tell which route a signal took, as
  // both routes share one list.
  void SendAVSignal(uint32_t uin, const char* data, int length) override {
    g_sent.push_back("sink " + std::to_string(uin) + " " + std::string(data, static_cast<size_t>(length)));
  }
};

int g_managerAsked = 0;
int g_dummyManager = 0;
// Any non-null address stands for a present pipeline manager; the counter shows that the engine
// really asked for it.
void* PresentManager() {
  ++g_managerAsked;
  return &g_dummyManager;
}

class MevoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_drawn.clear();
    g_sent.clear();
    g_managerAsked = 0;
  }
  // The manager goes first, while a bound pipeline is still in place for its destructor; unbinding
  // afterwards keeps the next test from finding it.
  void TearDown() override {
    FreeMevoSessionManager();
    mevo::BindPipeline(nullptr);
  }
  AVServerAddress stun_{"127.0.0.1", 3478};
  AVServerAddress relay_{"relay.example", 3479};
};

TEST_F(MevoTest, OneManagerUntilFreed) {
  // Zero means there was nothing to free, non-zero that a manager was destroyed.
  EXPECT_EQ(FreeMevoSessionManager(), 0);
  MevoLibApiImpl* first = GetMevoSessionManager();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetMevoSessionManager(), first);
  // The internal accessor only looks: it returns null after the free below, where
  // GetMevoSessionManager would make a new manager.
  EXPECT_EQ(mevo::SessionManager(), first);
  // Sets state on the first manager so that the second can be seen not to inherit it.
  first->MuteMic(true);
  EXPECT_NE(FreeMevoSessionManager(), 0);
  EXPECT_EQ(mevo::SessionManager(), nullptr);
  EXPECT_EQ(FreeMevoSessionManager(), 0);
  MevoLibApiImpl* second = GetMevoSessionManager();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->IsMicMuted()) << "a new manager starts afresh";
}

TEST_F(MevoTest, DeletingThroughTheInterfaceClearsThePointer) {
  MevoLibApiImpl* manager = GetMevoSessionManager();
  // The destructor itself resets the shared pointer, so the free that follows, and the one in
  // teardown, find nothing and do not delete twice.
  delete manager;
  EXPECT_EQ(mevo::SessionManager(), nullptr);
  EXPECT_EQ(FreeMevoSessionManager(), 0);
}

TEST_F(MevoTest, InitializeWithoutPipelineStoresAndReturnsMinusOne) {
  MevoLibApiImpl* manager = GetMevoSessionManager();
  ChannelCreateInfo info;
  info.uin = 5;
  EXPECT_FALSE(manager->CreateChannel(&info, nullptr, 0)) << "before Initialize";
  // Here -1 reports only that no pipeline is bound. The manager still counts as initialized, and
  // keeps the servers and callbacks it was given.
  EXPECT_EQ(manager->Initialize(&stun_, &relay_, RecordDraw, RecordSend), -1);
  auto* mevo = mevo::SessionManager();
  EXPECT_TRUE(mevo->IsInitialized());
  EXPECT_EQ(mevo->StunServer().host, "127.0.0.1");
  EXPECT_EQ(mevo->StunServer().port, 3478);
  EXPECT_EQ(mevo->RelayServer().host, "relay.example");
  EXPECT_EQ(mevo->RelayServer().port, 3479);
  // The callbacks are stored all the same.
  mevo->SendSignal(9, "abc", 3);
  EXPECT_EQ(g_sent, std::vector<std::string>{"callback 9 abc"});
  EXPECT_TRUE(mevo::InvokeDrawShowCallback(1, nullptr, 2, 3));
  EXPECT_TRUE(manager->CreateChannel(&info, nullptr, 0)) << "a channel works without the pipeline's decoders";
  EXPECT_FALSE(manager->IsChannelMuted(5));
  EXPECT_EQ(manager->MuteChannel(5, true), 0);
  EXPECT_TRUE(manager->IsChannelMuted(5));
  manager->CloseChannel(5);
  // Closing forgets the uin, so muting it now gives -1 as for a channel that never existed.
  EXPECT_EQ(manager->MuteChannel(5, true), -1);
  EXPECT_FALSE(manager->CreateChannel(nullptr, nullptr, 0));
}

TEST_F(MevoTest, InitializeReturnsZeroOnceThePipelineIsBound) {
  // Outlives the manager, whose destruction still goes through it.
  static mevo::PipelineSeam seam;
  seam.managerInstance = PresentManager;
  mevo::BindPipeline(&seam);
  MevoLibApiImpl* manager = GetMevoSessionManager();
  EXPECT_EQ(manager->Initialize(&stun_, &relay_, RecordDraw, RecordSend), 0);
  RecordingSink sink;
  // Initializing the same manager again is allowed, and succeeds with a sink in place of the
  // callback.
  EXPECT_EQ(manager->InitializeWithSink(&stun_, &relay_, RecordDraw, &sink), 0);
  // One question for each of the two initializations is the least expected; further ones do no
  // harm.
  EXPECT_GE(g_managerAsked, 2);
}

TEST_F(MevoTest, DrawCallbackIsCalledOnlyOnceStored) {
  EXPECT_FALSE(mevo::InvokeDrawShowCallback(0, nullptr, 160, 120));
  MevoLibApiImpl* manager = GetMevoSessionManager();
  EXPECT_FALSE(mevo::InvokeDrawShowCallback(0, nullptr, 160, 120)) << "a manager alone stores nothing";
  manager->Initialize(&stun_, &relay_, RecordDraw, RecordSend);
  // A made-up handle serves here because the callback only records it and nothing draws on it.
  HDC dc = reinterpret_cast<HDC>(0x1234);
  EXPECT_TRUE(mevo::InvokeDrawShowCallback(77, dc, 320, 240));
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0].uin, 77u);
  EXPECT_EQ(g_drawn[0].dc, dc);
  // The width and height passed in become a rectangle from the origin: 320 and 240 give (0, 0,
  // 320, 240).
  EXPECT_EQ(g_drawn[0].rect, CRect(0, 0, 320, 240));
}

// The host that gave the draw function may be unloaded with its manager; a
// manager made later in the process must not call it.
TEST_F(MevoTest, AManagerMadeLaterGetsNoCallOfTheEarlierHostsDrawFunction) {
  GetMevoSessionManager()->Initialize(&stun_, &relay_, RecordDraw, RecordSend);
  ASSERT_NE(FreeMevoSessionManager(), 0);
  EXPECT_FALSE(mevo::InvokeDrawShowCallback(3, nullptr, 160, 120));
  MevoLibApiImpl* later = GetMevoSessionManager();
  EXPECT_FALSE(mevo::InvokeDrawShowCallback(3, nullptr, 160, 120));
  EXPECT_TRUE(g_drawn.empty());
  // The later manager draws only after its own Initialize, so the record holds uin 4 alone and
  // nothing from the two calls with uin 3.
  later->Initialize(&stun_, &relay_, RecordDraw, RecordSend);
  EXPECT_TRUE(mevo::InvokeDrawShowCallback(4, nullptr, 160, 120));
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0].uin, 4u);
  // Deleting through the interface clears it too.
  delete later;
  EXPECT_FALSE(mevo::InvokeDrawShowCallback(5, nullptr, 160, 120));
  EXPECT_EQ(g_drawn.size(), 1u);
}

// Sink and callback replace each other, so a signal goes to one of them and never to both. Signal
// 2 reaches the sink, signal 3 the callback given after it, and signals 1 and 4 reach nobody.
TEST_F(MevoTest, SignalsGoToTheLastGivenSinkOrCallback) {
  MevoLibApiImpl* manager = GetMevoSessionManager();
  auto* mevo = mevo::SessionManager();
  mevo->SendSignal(1, "dropped", 7);  // nothing stored: dropped
  RecordingSink sink;
  manager->InitializeWithSink(&stun_, &relay_, RecordDraw, &sink);
  mevo->SendSignal(2, "xy", 2);
  manager->Initialize(&stun_, &relay_, RecordDraw, RecordSend);
  mevo->SendSignal(3, "z", 1);
  // A null callback is stored like any other, which removes the earlier one instead of leaving it
  // in force.
  manager->Initialize(&stun_, &relay_, RecordDraw, nullptr);
  mevo->SendSignal(4, "gone", 4);
  EXPECT_EQ(g_sent, (std::vector<std::string>{"sink 2 xy", "callback 3 z"}));
}

// Pins the result of each call when there is nothing to act on. Starting, attaching and setting a
// volume fail, while stopping something that never ran succeeds, so a host may stop without
// checking first.
TEST_F(MevoTest, OperationsWithoutChannelsOrDevicesFailAsTheyShould) {
  MevoLibApiImpl* manager = GetMevoSessionManager();
  manager->Initialize(&stun_, &relay_, RecordDraw, RecordSend);
  EXPECT_FALSE(manager->OnIncomingSignal(5, "x", 1));
  // A uin without a channel counts as idle, not as an error; the same holds for uin 0.
  EXPECT_TRUE(manager->IsVideoIdle(5));
  EXPECT_TRUE(manager->IsVideoIdle(0));
  EXPECT_FALSE(manager->AttachVideoWindow(5, nullptr, true));
  EXPECT_EQ(manager->MuteChannel(5, true), -1);
  EXPECT_EQ(manager->MuteChannel(0, true), -1);
  EXPECT_FALSE(manager->IsChannelMuted(5));
  EXPECT_FALSE(manager->StartAudioCapture(nullptr));
  EXPECT_FALSE(manager->IsAudioCapturing());
  EXPECT_EQ(manager->StopAudioCapture(), 0);
  EXPECT_FALSE(manager->StartVideoCapture(nullptr, false));
  EXPECT_FALSE(manager->IsVideoCapturing());
  EXPECT_TRUE(manager->StopVideoCapture());
  EXPECT_EQ(manager->SetMicVolume(10), -1);
  EXPECT_EQ(manager->SetSpeakerVolume(10), -1);
  // The device getters hand back an empty list, not null, so callers may use the result directly.
  EXPECT_TRUE(manager->GetMicDevices()->empty());
  EXPECT_TRUE(manager->GetSpeakerDevices()->empty());
  EXPECT_TRUE(manager->GetVideoDevices()->empty());
  EXPECT_FALSE(manager->StartMicTest(nullptr));
  EXPECT_FALSE(manager->StartSpeakerTest(nullptr));
  EXPECT_FALSE(manager->StartVideoTest(nullptr, nullptr));
  EXPECT_FALSE(manager->ShowVideoDeviceProperties(nullptr));
  EXPECT_FALSE(manager->SelectMicRecordSource());
  EXPECT_FALSE(mevo::SessionManager()->ReservedA());
  EXPECT_EQ(mevo::SessionManager()->ReservedB(9), 0);
}

TEST_F(MevoTest, MuteFlags) {
  MevoLibApiImpl* manager = GetMevoSessionManager();
  EXPECT_FALSE(manager->IsAllMuted());
  EXPECT_EQ(manager->MuteAll(true), 0);
  EXPECT_TRUE(manager->IsAllMuted());
  // The same flag is readable without the manager, through this free function.
  EXPECT_TRUE(mevo::AllReceivedAudioMuted());
  EXPECT_EQ(manager->MuteAll(false), 0);
  EXPECT_FALSE(manager->IsAllMuted());
  EXPECT_EQ(manager->MuteMic(true), 0);
  EXPECT_TRUE(manager->IsMicMuted());
  EXPECT_TRUE(manager->IsChannelMuted(0)) << "uin 0 is the microphone";
}

TEST_F(MevoTest, VolumeWindowsAreRegisteredOnce) {
  MevoLibApiImpl* manager = GetMevoSessionManager();
  HWND a = reinterpret_cast<HWND>(0x10);
  const VolumeRange* mic = manager->RegisterMicVolumeWindow(a);
  ASSERT_NE(mic, nullptr);
  // Registering a window again returns the same range object, so a caller's earlier pointer stays
  // the current one.
  EXPECT_EQ(manager->RegisterMicVolumeWindow(a), mic);
  EXPECT_EQ(mic->max, 0);
  EXPECT_EQ(mic->reserved, 0);
  const VolumeRange* speaker = manager->RegisterSpeakerVolumeWindow(a);
  // The microphone and the speaker keep separate ranges even for the same window handle.
  EXPECT_NE(speaker, mic);
  manager->UnregisterMicVolumeWindow(a);
  manager->UnregisterSpeakerVolumeWindow(a);
}

// Uses no fixture and calls nothing first, as the random seed and the icon must already be there
// from loading.
TEST(EngineStartup, RanAtLoadWithItsIcon) {
  EXPECT_TRUE(mevo::RandomSeeded());
  HICON icon = mevo::EngineIcon();
  ASSERT_NE(icon, nullptr) << "the icon is drawn into the program folder at build time";
  const QImage image = plat::ui::QImageOf(icon);
  EXPECT_EQ(image.width(), 16);
  EXPECT_EQ(image.height(), 16);
  // Our picture: opaque body in the middle, transparent corner.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  // Column 5, row 8 lies within the opaque body of the 16 × 16 picture.
  EXPECT_EQ(qAlpha(image.pixel(5, 8)), 255);
  // The same icon is resource 102 of the engine's table.
  HICON again = LoadIcon(mevo::EngineModule(), MAKEINTRESOURCE(102));
  ASSERT_NE(again, nullptr);
  DestroyIcon(again);
  // Comparing the handle afterwards shows that the second call did not load a new icon over the
  // old one.
  mevo::EngineStartup();  // a second call changes nothing
  EXPECT_EQ(mevo::EngineIcon(), icon);
}

}  // namespace
