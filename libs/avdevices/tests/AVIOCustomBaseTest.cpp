/*
 * Tests how an endpoint counts, decodes and announces the audio, video and command packets it
 * receives. Peer makes real coded packets with a codec manager of its own, RecordingEndpoint takes
 * them in and notes the calls, and NoticeWnd or Callback collects what comes out. The fixture
 * gives each test a null sound backend, its own host settings and 176 x 144 pictures. Where a
 * window must get a frame, the packet is received on a second thread while the test thread pumps
 * messages, because the receiver waits for the window's handler.
 */
#include "libs/avdevices/AVIOCustomBase.h"

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

// Host settings held in a map. A key that is not there returns 0 and leaves *value as it was; a
// test changes a setting by writing to `values` before the endpoint reads it.
class TableHost : public IAVIOHost {
 public:
  int GetConfigInt(const char* key, int* value) override {
    auto it = values.find(key);
    if (it == values.end()) return 0;
    *value = it->second;
    return 1;
  }
  std::map<std::string, int> values;
};

// Keeps what reaches the receive slots and what goes out through slot 8.
class RecordingEndpoint : public IAVIOCustomBase {
 public:
  struct Call {
    int slot;
    unsigned long from;
    unsigned int bytes;
    unsigned int len;
  };

  // The picture size and the audio codec are chosen before InitCodec, so the codecs open with them
  // and the endpoint can decode as soon as it is built.
  explicit RecordingEndpoint(unsigned int id, int sizeIndex = 1) : IAVIOCustomBase(id) {
    m_CodecMgr.SetVideoSize(sizeIndex);
    SetAudioCodec("SPEEXSTEREO", nullptr);
    InitCodec(9);
  }
  // The endpoint leaves the manager before its codecs are destroyed. This also covers a test that
  // registered the endpoint and stopped early at a failed assertion.
  ~RecordingEndpoint() override {
    if (CAVIODevManager* m = GetAVIODevManager()) m->unRegisterAVIOCustom(GetID());
    DestroyCodec();
  }
  // Nothing is sent: the whole length is reported as gone out, and SendVideoData below does the
  // same.
  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  // Notes the call as slot 3 and then lets the base class do the real work; the video override
  // does the same as slot 4.
  int OnReceiverAudioData(unsigned long from, unsigned int bytes, unsigned char seq, char* data, unsigned int len,
                          int play) override {
    calls.push_back({3, from, bytes, len});
    return IAVIOCustomBase::OnReceiverAudioData(from, bytes, seq, data, len, play);
  }
  int OnReceiverVideoData(unsigned long from, unsigned int bytes, unsigned char frameNo, char* data,
                          unsigned int len) override {
    calls.push_back({4, from, bytes, len});
    return IAVIOCustomBase::OnReceiverVideoData(from, bytes, frameNo, data, len);
  }
  // The bytes are copied, so a test can compare a command after the sender's buffer is gone.
  int SendCommandData(char* data, unsigned int len) override {
    commands.emplace_back(data, data + len);
    return 1;
  }

  void Open() { InitCodec(9); }
  void Close() { DestroyCodec(); }
  int AudioOpened() const { return m_bAudioCodecOpened; }
  // With AddDecoded, this sets the two numbers a loss report is worked out from, so the report can
  // be tested without real video.
  void SetReceivedFrameNo(unsigned n) { m_nRcvFrameNo = n; }
  void AddDecoded(unsigned n) { m_nFrameCount += n; }
  int QualityMode() const { return m_nVideoQualityMode; }

  std::vector<Call> calls;
  std::vector<std::vector<char>> commands;
};

// Coded frames as a peer sends them.
struct Peer {
  // Lives as long as the peer, so successive calls of Video give successive frames of one coded
  // stream.
  CCodecMgr codec;
  // The settings mirror those of RecordingEndpoint, because the packets made here are decoded
  // there.
  explicit Peer(int sizeIndex = 1) {
    codec.SetVideoSize(sizeIndex);
    codec.SetAudioCodec("SPEEXSTEREO", nullptr);
    EXPECT_EQ(codec.InitCodecA(9), 1);
    EXPECT_EQ(codec.InitCodecV(), 1);
  }
  std::vector<char> Audio(int amplitude) {
    std::vector<char> pcm(static_cast<size_t>(codec.GetAudioFrameBytes()));
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
      // A square wave: i / 4 counts pairs of 16-bit stereo samples, so bytes 0 to 31 hold
      // +amplitude, bytes 32 to 63 hold -amplitude, and so on. Both channels get the same value.
      const int16_t s = static_cast<int16_t>(((i / 4) % 16 < 8) ? amplitude : -amplitude);
      std::memcpy(&pcm[i], &s, 2);
    }
    std::vector<char> out(4096);
    int len = 0;
    EXPECT_EQ(codec.EncodeAudioData(pcm.data(), static_cast<int>(pcm.size()), out.data(), &len), 1);
    out.resize(static_cast<size_t>(len));
    return out;
  }
  std::vector<char> Video(unsigned number) {
    const BITMAPINFOHEADER& h = codec.GetBitmapInfo()->bmiHeader;
    std::vector<uint8_t> picture(static_cast<size_t>(codec.GetImageBytes()));
    plat::media::DrawTestPattern(picture.data(), h.biWidth, h.biHeight, number);
    // The output buffer is as large as the uncompressed picture, as EncodeVideoData gets no
    // capacity to check; it is cut to the coded size afterwards.
    std::vector<char> out(picture.size());
    int size = 0, key = 0;
    EXPECT_EQ(codec.EncodeVideoData(reinterpret_cast<char*>(picture.data()), static_cast<int>(picture.size()),
                                    out.data(), &size, &key),
              1);
    out.resize(static_cast<size_t>(size));
    return out;
  }
};

// A window that keeps the notices it gets.
class NoticeWnd : public CWnd {
 public:
  NoticeWnd() {
    OnMessage(WM_AVIO_AUDIO, [this](WPARAM w, LPARAM l) -> LRESULT {
      audio.push_back({w, l});
      return 0;
    });
    // The notice is recorded first; onVideo then runs inside the handler, so a test can look at
    // the endpoint while the sender is still waiting.
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM w, LPARAM l) -> LRESULT {
      ++video;
      lastFrom = w;
      lastParam = l;
      if (onVideo) onVideo(w, l);
      return 0;
    });
  }
  bool Make() { return CreateEx(0, nullptr, "notices", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0) != FALSE; }
  std::vector<std::pair<WPARAM, LPARAM>> audio;
  std::atomic<int> video{0};
  WPARAM lastFrom = 0;
  LPARAM lastParam = 0;
  std::function<void(WPARAM, LPARAM)> onVideo;
};

// Keeps the pointers and not the pixels, so a test can check that the endpoint handed over its own
// buffer and format.
class Callback : public CMedieaInterFace {
 public:
  int OnVideoFrame(const void* pixels, BITMAPINFO* format) override {
    ++frames;
    lastPixels = pixels;
    lastFormat = format;
    return 0;
  }
  int frames = 0;
  const void* lastPixels = nullptr;
  BITMAPINFO* lastFormat = nullptr;
};

class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::media::SetSoundBackend("null");
    SetAVIOHost(&host);
    M().SetVideoSize(1);
    M().SetAudioCodec("SPEEXSTEREO", nullptr);
  }
  // The manager is released while the host still exists, and only then is the host pointer
  // cleared; the host itself is a member and goes last.
  void TearDown() override {
    CAVIODevManager::Release();
    SetAVIOHost(nullptr);
  }
  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }

  ScratchRegistry registry;
  TableHost host;
};

std::vector<unsigned char> Bytes(const std::vector<char>& v) { return {v.begin(), v.end()}; }

// Finds the largest positive sample. The search starts at 0, so negative samples never count and
// silence gives 0; the audio notice is expected to carry the same value.
int PeakOfBuffer(IAVIOCustomBase& e) {
  unsigned len = 0;
  const char* pcm = e.GetRemoteAudio(len);
  int peak = 0;
  for (unsigned i = 0; i + 1 < len; i += 2) {
    int16_t s;
    std::memcpy(&s, pcm + i, 2);
    peak = std::max<int>(peak, s);
  }
  return peak;
}

TEST_F(EndpointTest, AudioIsCountedDecodedAndAnnouncedOnlyForAPeer) {
  Peer peer;
  RecordingEndpoint e(5);
  M().RegisterAVIOCustom(5, &e, 9, 0, 1);
  NoticeWnd wnd;
  ASSERT_TRUE(wnd.Make());
  e.SetRemoteAudioRcvWnd(wnd.GetSafeHwnd());

  // A zero-length packet: the bytes count at both ends, nothing is decoded
  // or announced.
  unsigned len = 0;
  std::vector<char> before(e.GetRemoteAudio(len), e.GetRemoteAudio(len) + len);
  ASSERT_EQ(len, 1280u);
  EXPECT_EQ(e.OnReceiverAudioData(9, 40, 0, nullptr, 0, 1), 0);
  EXPECT_EQ(e.GetDataRcv(), 40u);
  EXPECT_EQ(M().GetDataRcv(), 40u);
  EXPECT_EQ(std::vector<char>(e.GetRemoteAudio(len), e.GetRemoteAudio(len) + len), before);

  // From sender 0: the manager gets the frame, the endpoint neither counts
  // it nor announces it.
  std::vector<char> packet = peer.Audio(12000);
  EXPECT_EQ(e.OnReceiverAudioData(0, 70, 0, packet.data(), static_cast<unsigned>(packet.size()), 1), 1);
  EXPECT_EQ(e.GetDataRcv(), 40u);
  // The two counts are separate: the manager has 40 + 70 = 110 here, while the endpoint stays at
  // 40 and reaches 110 only with the peer's packet below.
  EXPECT_EQ(M().GetDataRcv(), 110u);
  // Gives a wrongly posted notice time to arrive; without pumping, the check for no notices would
  // prove nothing.
  PumpFor(30);
  EXPECT_TRUE(wnd.audio.empty());

  // From a peer: 1075 carries the largest signed sample and the endpoint.
  packet = peer.Audio(12000);
  EXPECT_EQ(e.OnReceiverAudioData(9, 70, 0, packet.data(), static_cast<unsigned>(packet.size()), 1), 1);
  EXPECT_EQ(e.GetDataRcv(), 110u);
  ASSERT_TRUE(WaitFor([&] { return wnd.audio.size() == 1; }));
  EXPECT_EQ(wnd.audio[0].first, static_cast<WPARAM>(PeakOfBuffer(e)));
  // Rules out a match of two silent values: 0 would also equal the peak of an empty-sounding
  // buffer.
  EXPECT_GT(wnd.audio[0].first, 1000u);
  EXPECT_EQ(wnd.audio[0].second, reinterpret_cast<LPARAM>(&e));

}

TEST_F(EndpointTest, AMediaInterfaceTakesTheFrameInsteadOfTheWindow) {
  Peer peer;
  RecordingEndpoint e(5);
  NoticeWnd wnd;
  ASSERT_TRUE(wnd.Make());
  e.SetRemoteVideoRcvWnd(wnd.GetSafeHwnd());
  Callback media;
  e.SetRemoteMedieaInterFace(&media);
  std::vector<char> frame = peer.Video(0);
  std::thread receiver([&] { e.OnReceiverVideoData(9, 500, 0, frame.data(), static_cast<unsigned>(frame.size())); });
  // A plain join is enough here: with a media interface set, the receiver does not wait for a
  // window that needs this thread to pump.
  receiver.join();
  PumpFor(30);
  EXPECT_EQ(media.frames, 1);
  unsigned len = 0;
  EXPECT_EQ(media.lastPixels, e.GetRemoteVideo(len));
  EXPECT_EQ(media.lastFormat, e.GetBitampInfo());
  EXPECT_EQ(wnd.video.load(), 0);
  EXPECT_EQ(e.GetFrameCount(), 1u);
  EXPECT_EQ(e.GetDataRcv(), 500u);

  // Without it the window is told, with the sender and the endpoint.
  e.SetRemoteMedieaInterFace(nullptr);
  frame = peer.Video(1);
  std::atomic<bool> done{false};
  std::thread again([&] {
    e.OnReceiverVideoData(9, 300, 0, frame.data(), static_cast<unsigned>(frame.size()));
    done = true;
  });
  // The wait must come before the join, since it pumps the messages the receiver is waiting on.
  // Joining first would leave the window unserved and lose the frame.
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  again.join();
  EXPECT_EQ(wnd.video.load(), 1);
  EXPECT_EQ(wnd.lastFrom, 9u);
  EXPECT_EQ(wnd.lastParam, reinterpret_cast<LPARAM>(&e));
}

TEST_F(EndpointTest, VideoOutsideTheSizeLimitsIsCountedNotDecoded) {
  Peer peer;
  RecordingEndpoint e(5);
  Callback media;
  e.SetRemoteMedieaInterFace(&media);
  std::vector<char> frame = peer.Video(0);
  struct Case {
    unsigned bytes;
    bool decoded;
  };
  // The limits apply to the stated byte count and not to the packet's real length, so the same
  // coded frame serves all four cases. Accepted are 1 to 304127.
  const Case cases[] = {{0, false}, {304128, false}, {304127, true}, {1, true}};
  unsigned counted = 0;
  int frames = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    e.OnReceiverVideoData(9, c.bytes, 0, frame.data(), static_cast<unsigned>(frame.size()));
    // Refused frames are counted too, so the total ends at 0 + 304128 + 304127 + 1 = 608256.
    counted += c.bytes;
    if (c.decoded) ++frames;
    EXPECT_EQ(e.GetDataRcv(), counted);
    EXPECT_EQ(media.frames, frames);
    EXPECT_EQ(e.GetFrameCount(), static_cast<unsigned>(frames));
  }
}

TEST_F(EndpointTest, InitCodecTwiceKeepsTheFirstCodecsAndCounters) {
  Peer peer;
  RecordingEndpoint e(5);
  ASSERT_EQ(e.GetStatus(), 1);
  ASSERT_EQ(e.AudioOpened(), 1);
  std::vector<char> frame = peer.Video(0);
  e.OnReceiverVideoData(9, 100, 0, frame.data(), static_cast<unsigned>(frame.size()));
  ASSERT_EQ(e.GetFrameCount(), 1u);
  // A second InitCodec on an open endpoint must change nothing; if it opened the codecs anew, the
  // counters checked next would be back at 0.
  e.Open();
  EXPECT_EQ(e.GetFrameCount(), 1u);
  EXPECT_EQ(e.GetDataRcv(), 100u);
  // The decoder still holds the stream: the next frame of it decodes.
  frame = peer.Video(1);
  e.OnReceiverVideoData(9, 100, 0, frame.data(), static_cast<unsigned>(frame.size()));
  EXPECT_EQ(e.GetFrameCount(), 2u);
  // Closed and opened again, the counters start over.
  e.Close();
  EXPECT_EQ(e.GetStatus(), 0);
  e.Open();
  EXPECT_EQ(e.GetFrameCount(), 0u);
  EXPECT_EQ(e.GetDataRcv(), 0u);
}

TEST_F(EndpointTest, RoomPacketsReachTheSlotsAsTheEndpointsOwn) {
  Peer peer;
  RecordingEndpoint e(77);
  std::vector<char> audio = peer.Audio(8000);
  std::vector<char> video = peer.Video(0);
  struct Case {
    BYTE kind;
    std::vector<char>* data;
    bool empty;
    int slot;  // 0: none
  };
  // Has data but a kind that is neither audio nor video, which shows that the kind alone is enough
  // to keep a packet from the slots.
  std::vector<char> three(10, 1);
  const Case cases[] = {{1, &audio, false, 3}, {2, &video, false, 4}, {3, &three, false, 0},
                        {1, &audio, true, 0},  {2, &video, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    e.calls.clear();
    const DWORD length = c.empty ? 0 : static_cast<DWORD>(c.data->size());
    MediaPacket* packet = new MediaPacket(1, 12345, c.kind, c.empty ? nullptr : c.data->data(), length);
    e.OnReceiveMediaData(packet);
    ASSERT_NE(packet, nullptr);  // not taken: the caller deletes it
    delete packet;
    if (c.slot == 0) {
      EXPECT_TRUE(e.calls.empty());
      continue;
    }
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].slot, c.slot);
    // The sender is the endpoint's own id and not the 12345 the packet was made with.
    EXPECT_EQ(e.calls[0].from, 77u);
    EXPECT_EQ(e.calls[0].bytes, length);
    EXPECT_EQ(e.calls[0].len, length);
  }
  // Only one of the five packets was video with data, so exactly one frame was decoded.
  EXPECT_EQ(e.GetFrameCount(), 1u);
  MediaPacket* none = nullptr;
  e.OnReceiveMediaData(none);
  EXPECT_TRUE(e.calls.empty());
}

// The expected loss report: 27 bytes, with the loss in percent at index 6. Index 4 holds 0x15 =
// 21, which the receiving side checks to tell a loss report from other commands.
std::vector<unsigned char> Report(unsigned char loss) {
  std::vector<unsigned char> r = {0x33, 0x31, 0x00, 0x00, 0x15, 0x00, loss};
  r.resize(27, 0);
  return r;
}

TEST_F(EndpointTest, TheTickReportsTheLossOfTheLastSecond) {
  RecordingEndpoint e(5);
  // The number moved from 0 to 10 but only 5 frames were decoded, so 5 of 10 are lost: 50 percent.
  e.SetReceivedFrameNo(10);
  e.AddDecoded(5);
  e.DropRateCounter();
  ASSERT_EQ(e.commands.size(), 1u);
  EXPECT_EQ(Bytes(e.commands[0]), Report(50));
  EXPECT_EQ(e.GetFps(), 5u);
  // Nothing arrived since: the same report again.
  e.DropRateCounter();
  ASSERT_EQ(e.commands.size(), 2u);
  EXPECT_EQ(Bytes(e.commands[1]), Report(50));
  EXPECT_EQ(e.GetFps(), 0u);
  // More frames decoded than numbers advanced is no loss.
  e.SetReceivedFrameNo(20);
  e.AddDecoded(30);
  e.DropRateCounter();
  EXPECT_EQ(Bytes(e.commands[2]), Report(0));
  EXPECT_EQ(e.GetFps(), 30u);
  // Numbers wrap at 256: 250 to 4 is 10 numbers.
  e.SetReceivedFrameNo(250);
  // From 20 to 250 is 230 numbers, so decoding 230 frames makes this tick free of loss and leaves
  // a clean start for the wrap.
  e.AddDecoded(230);
  e.DropRateCounter();
  e.SetReceivedFrameNo(4);
  // 256 - 250 + 4 = 10 numbers with 9 frames decoded leaves 1 of 10 lost: 10 percent.
  e.AddDecoded(9);
  e.DropRateCounter();
  EXPECT_EQ(Bytes(e.commands[4]), Report(10));
  // Nothing was ever received: every tick counts as one without data.
  EXPECT_EQ(e.GetZeroCount(), 5u);
}

TEST_F(EndpointTest, APeersLossReportSlowsTheCameraPace) {
  RecordingEndpoint e(5);
  host.values["VIDEOQUALITYMODE"] = 0;
  M().RegisterAVIOCustom(5, &e, 9, 1, 1);
  PumpFor(20);
  CAVIODevManagerProbe probe(M());
  ASSERT_EQ(probe.PaceMs(), 125u);
  ASSERT_EQ(probe.AutoRate(), 1);
  char report[27];
  // A loss of 200 cannot be a percentage; the report is refused with 0 and neither the pace nor
  // the automatic rate changes.
  std::vector<unsigned char> bytes = Report(200);
  std::memcpy(report, bytes.data(), sizeof(report));
  EXPECT_EQ(e.OnReceiverCommandData(9, report, sizeof(report)), 0);
  EXPECT_EQ(probe.PaceMs(), 125u);
  EXPECT_EQ(probe.AutoRate(), 1);
  // Too short, or not a loss report: ignored.
  bytes = Report(30);
  std::memcpy(report, bytes.data(), sizeof(report));
  // Six bytes end just before the loss value at index 6, so there is nothing to read.
  EXPECT_EQ(e.OnReceiverCommandData(9, report, 6), 0);
  report[4] = 20;
  EXPECT_EQ(e.OnReceiverCommandData(9, report, sizeof(report)), 0);
  EXPECT_EQ(probe.PaceMs(), 125u);
  report[4] = 21;
  // Seven bytes are enough, as the loss value is the last one needed. At 30 percent the pace goes
  // from 125 ms to 500 ms a frame, from 8 frames a second to 2, and the automatic rate is switched
  // off.
  EXPECT_EQ(e.OnReceiverCommandData(9, report, 7), 1);
  EXPECT_EQ(probe.PaceMs(), 500u);
  EXPECT_EQ(probe.AutoRate(), 0);
  M().unRegisterAVIOCustom(5);
}

TEST_F(EndpointTest, TheQualityModeComesFromTheHost) {
  // Set before the endpoint is built, because its construction already reads the mode; later
  // changes are seen only after ReadParam.
  host.values["VIDEOQUALITYMODE"] = 3;
  RecordingEndpoint e(5);
  EXPECT_EQ(e.QualityMode(), 3);
  host.values["VIDEOQUALITYMODE"] = 0;
  EXPECT_EQ(e.ReadParam(), 1);
  EXPECT_EQ(e.QualityMode(), 0);
  EXPECT_EQ(e.InitShareMemory(nullptr, 1), 0);
  EXPECT_EQ(e.GetInitSMFlag(), 0);
}

TEST_F(EndpointTest, ABusyWindowLosesTheFrameAndTheReceiverGoesOn) {
  Peer peer;
  RecordingEndpoint e(5);
  NoticeWnd wnd;
  ASSERT_TRUE(wnd.Make());
  e.SetRemoteVideoRcvWnd(wnd.GetSafeHwnd());
  std::vector<char> lost = peer.Video(0);
  std::vector<char> next = peer.Video(1);
  std::promise<int> lostResult;
  std::future<int> lostDone = lostResult.get_future();
  std::thread receiver([&] {
    lostResult.set_value(e.OnReceiverVideoData(9, 100, 0, lost.data(), static_cast<unsigned>(lost.size())));
  });
  // The UI thread does not pump while it waits: a receiver that waited for the
  // window would never come back.
  const bool returned = lostDone.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Joined before the assertion, because leaving the test with an unjoined std::thread would end
  // the whole process.
  receiver.join();
  ASSERT_TRUE(returned) << "the receiver stayed blocked on a window that does not pump";
  EXPECT_EQ(lostDone.get(), 0);
  PumpFor(100);
  EXPECT_EQ(wnd.video.load(), 0) << "a lost frame must not be noticed late";
  // The frame was lost only to the window: it was decoded and counted before the notice was tried.
  EXPECT_EQ(e.GetFrameCount(), 1u);

  // With the UI thread pumping again, the next frame reaches the window.
  std::atomic<int> nextResult{-1};
  std::thread again([&] {
    nextResult = e.OnReceiverVideoData(9, 100, 1, next.data(), static_cast<unsigned>(next.size()));
  });
  ASSERT_TRUE(WaitFor([&] { return nextResult.load() != -1; }));
  again.join();
  EXPECT_EQ(nextResult.load(), 1);
  EXPECT_EQ(wnd.video.load(), 1);
  EXPECT_EQ(wnd.lastFrom, 9u);
  EXPECT_EQ(e.GetFrameCount(), 2u);
}

TEST_F(EndpointTest, EveryHandlerReadsTheFrameBeforeTheSendReturns) {
  Peer peer;
  RecordingEndpoint e(5);
  NoticeWnd wnd;
  ASSERT_TRUE(wnd.Make());
  e.SetRemoteVideoRcvWnd(wnd.GetSafeHwnd());
  std::vector<std::vector<char>> frames;
  for (unsigned n = 0; n < 100; ++n) frames.push_back(peer.Video(n));
  // Holds the number of the frame being sent and -1 between sends, so a handler that ran after its
  // send had returned would see -1.
  std::atomic<int> sending{-1};
  std::atomic<int> readInSend{0};
  std::atomic<bool> waitedFor{false};
  wnd.onVideo = [&](WPARAM, LPARAM l) {
    auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(l);
    unsigned len = 0;
    const char* pixels = endpoint->GetRemoteVideo(len);
    if (pixels && len == 176u * 144u * 3u && sending.load() >= 0) ++readInSend;
    // A slow handler, beyond the send's time-out, is still waited for.
    if (sending.load() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(350));
      // Still 0 after the sleep means that the first send has not returned, although the handler
      // took 350 ms.
      waitedFor = sending.load() == 0;
    }
  };
  std::atomic<bool> done{false};
  std::atomic<int> delivered{0};
  std::thread receiver([&] {
    for (int n = 0; n < 100; ++n) {
      sending = n;
      delivered += e.OnReceiverVideoData(9, 100, static_cast<unsigned char>(n), frames[static_cast<size_t>(n)].data(),
                                         static_cast<unsigned>(frames[static_cast<size_t>(n)].size()));
      sending = -1;
    }
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }, 60000));
  receiver.join();
  // Each call adds its result, 1 for a delivered frame, so 100 means that none was lost, not even
  // the slow first one.
  EXPECT_EQ(delivered.load(), 100);
  EXPECT_EQ(readInSend.load(), 100);
  EXPECT_TRUE(waitedFor.load());
  EXPECT_EQ(wnd.video.load(), 100);
}

// A remote video window as a plug-in draws it: the frame goes into the
// window's picture in the 1076 handler and the picture is painted.
class RemoteVideoWnd : public CWnd {
 public:
  RemoteVideoWnd() {
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(l);
      unsigned len = 0;
      const char* pixels = endpoint->GetRemoteVideo(len);
      BITMAPINFO* format = endpoint->GetBitampInfo();
      const int w = format->bmiHeader.biWidth, h = format->bmiHeader.biHeight;
      CDC mem;
      mem.CreateCompatibleDC(nullptr);
      // Made on the first frame, when the size is known, and reused for later ones. Its 32 bits
      // differ from the 24-bit frames, so StretchDIBits also converts them.
      if (!m_picture.GetSafeHandle()) m_picture.CreateBitmap(w, h, 1, 32, nullptr);
      CBitmap* old = mem.SelectObject(&m_picture);
      mem.StretchDIBits(0, 0, w, h, 0, 0, w, h, pixels, format, DIB_RGB_COLORS, SRCCOPY);
      // The old bitmap goes back in before the memory DC is destroyed, so m_picture is free to be
      // selected into another DC when painting.
      mem.SelectObject(old);
      ++frames;
      Invalidate();
      return 0;
    });
  }
  void OnPaint() override {
    CPaintDC dc(this);
    // A paint before the first frame has no picture to draw yet.
    if (!m_picture.GetSafeHandle()) return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(&m_picture);
    dc.BitBlt(0, 0, 176, 144, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
  }
  CBitmap m_picture;
  std::atomic<int> frames{0};
};

TEST_F(EndpointTest, DecodedCameraFramesAppearInTheRemoteVideoWindow) {
  Peer peer(1);
  RecordingEndpoint e(5, 1);
  RemoteVideoWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "remote video", WS_POPUP | WS_VISIBLE, CRect(0, 0, 176, 144), nullptr, 0));
  e.SetRemoteVideoRcvWnd(wnd.GetSafeHwnd());
  std::vector<std::vector<char>> frames;
  for (unsigned n = 0; n < 10; ++n) frames.push_back(peer.Video(n));
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    for (auto& f : frames) e.OnReceiverVideoData(9, static_cast<unsigned>(f.size()), 0, f.data(), static_cast<unsigned>(f.size()));
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  receiver.join();
  EXPECT_EQ(wnd.frames.load(), 10);
  // The handler only invalidates the window, so the painting itself needs another round of
  // messages.
  PumpFor(30);
  const QImage shot = plat::ui::RenderToImage(&wnd);
  plat::ui::RenderToPng(&wnd, testing_support::ArtefactPath("camvox", "remote-video.png").c_str());
  ASSERT_EQ(shot.width(), 176);
  // The bars, left to right, sampled in the middle of each and below the
  // frame-number squares.
  const QRgb bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // The eight bars are 176 / 8 = 22 pixels wide, so the samples lie at x = 11, 33 and so on up
    // to 165. The margin of 24 for each colour allows for what the lossy codec changes.
    const QRgb got = shot.pixel(i * 22 + 11, 100);
    EXPECT_NEAR(qRed(got), qRed(bars[i]), 24);
    EXPECT_NEAR(qGreen(got), qGreen(bars[i]), 24);
    EXPECT_NEAR(qBlue(got), qBlue(bars[i]), 24);
  }
}

// Reads a little-endian 32-bit number. The top byte is cast before its shift, because a value of
// 0x80 or more would not fit a signed int.
uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(EndpointTest, TheLastFrameIsSavedAsABitmapFile) {
  Peer peer(1);
  RecordingEndpoint e(5, 1);
  std::vector<char> frame = peer.Video(0);
  e.OnReceiverVideoData(9, 100, 0, frame.data(), static_cast<unsigned>(frame.size()));
  ASSERT_EQ(e.GetFrameCount(), 1u);
  const std::string path = registry.dir() + "/shot.bmp";
  ASSERT_EQ(e.CaptureVideoToPicture(path.c_str()), 1);
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 176 * 144 * 3 = 76032 bytes. The file adds a 14-byte file header and a 40-byte info header, 54
  // in all, which gives 76086.
  const uint32_t image = 176 * 144 * 3;
  ASSERT_EQ(file.size(), image + 54);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32(file, 2), image + 54);
  EXPECT_EQ(U32(file, 6), 0u);
  EXPECT_EQ(U32(file, 10), 54u);
  EXPECT_EQ(U32(file, 14), 40u);
  EXPECT_EQ(U32(file, 18), 176u);
  // A positive height marks the rows as bottom-up, the order in which the endpoint keeps them, so
  // the pixels can be compared byte for byte below.
  EXPECT_EQ(U32(file, 22), 144u);
  EXPECT_EQ(file[26] | (file[27] << 8), 1);
  EXPECT_EQ(file[28] | (file[29] << 8), 24);
  EXPECT_EQ(U32(file, 34), image);
  unsigned len = 0;
  const char* pixels = e.GetRemoteVideo(len);
  EXPECT_EQ(0, std::memcmp(file.data() + 54, pixels, image));
  // A folder that does not exist makes the capture fail with 0; unlike avphoto::Save, it does not
  // create the folder and try again.
  EXPECT_EQ(e.CaptureVideoToPicture((registry.dir() + "/missing/shot.bmp").c_str()), 0);
}

}  // namespace
