// The big room's media end to end: one member's sender (slot 2, media index
// 1) gets synthetic-camera frames and Speex stereo packets from the codec
// manager; the other member's connection hands what the room relays to its
// receiver 2, which decodes the sound in order and gives pictures of the
// codec's size to its remote video window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/CodecMgr.h"
#include "libs/chatroom/tests/MediaTestSupport.h"
#include "platform/media/CameraPattern.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/ChatAVIOCustom.h"
#include "plugins/chatroom/IMPTSChatCustom.h"

namespace {

using namespace mediatest;
using IMPTPChat::CChatAVIOCustom;
using IMPTPChat::CIMPTSChatCustom;

// The three ids tie the doubles together: both members join kRoom, and kUserA is the one whose
// media the listener passes on to the receiver.
constexpr DWORD kRoom = 7103;
constexpr DWORD kUserA = 60031;
constexpr DWORD kUserB = 60032;

// Lends the sender a room connection by plain pointer, without owning it, so nothing may be sent
// through the sender once that connection is destroyed.
class RoomWnd : public IMPTPChat::IRoomMediaWnd {
 public:
  explicit RoomWnd(ChatConnection* connection) : m_connection(connection) {}
  ChatConnection* GetChatConnection() override { return m_connection; }
  ChatConnection* m_connection;
};

// Receiver 2 that notes the audio sequences it decodes.
class Receiver : public CIMPTSChatCustom {
 public:
  Receiver() : CIMPTSChatCustom(2) {}
  // Stopping here, in the derived destructor, means the override, the mutex and the list still
  // exist while media work winds down; a stop left to the base class would come after they were
  // gone.
  ~Receiver() override { StopMedia(); }
  int OnReceiverAudioData(unsigned long from, unsigned bytes, unsigned char seq, char* data, unsigned len,
                          int play) override {
    // Decoding runs before the lock is taken, so a test thread polling Sequences() waits only for
    // the short list update. Only a result of 1 counts as decoded and is noted.
    const int decoded = CIMPTSChatCustom::OnReceiverAudioData(from, bytes, seq, data, len, play);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (decoded == 1) m_sequences.push_back(seq);
    return decoded;
  }
  std::vector<int> Sequences() {
    // Returns a copy made under the lock, because packets may still be adding to the list while
    // the caller looks at it.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sequences;
  }

 private:
  std::mutex m_mutex;
  std::vector<int> m_sequences;
};

// The other member's room window: relayed media of the member on slot 2
// goes to receiver 2.
class SlotListener : public MediaListener {
 public:
  void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    // The pointer is loaded once, so the null check and the call use the same value. While it is
    // null, or for another user's media, the packet is only recorded by the base listener. Sound
    // is handed over as 770, pictures as 771.
    if (Receiver* r = receiver.load(); r && userId == kUserA) r->OnRcvRoomMedia(data, static_cast<int>(length), 770);
    MediaListener::OnRcvChatAudio(roomId, userId, data, length);
  }
  void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    if (Receiver* r = receiver.load(); r && userId == kUserA) r->OnRcvRoomMedia(data, static_cast<int>(length), 771);
    MediaListener::OnRcvChatVideo(roomId, userId, data, length);
  }
  std::atomic<Receiver*> receiver{nullptr};
};

class RemoteVideoWnd : public CWnd {
 public:
  RemoteVideoWnd() {
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(l);
      unsigned len = 0;
      endpoint->GetRemoteVideo(len);
      lastBytes = len;
      const BITMAPINFOHEADER& h = endpoint->GetBitampInfo()->bmiHeader;
      width = h.biWidth;
      height = h.biHeight;
      // Counted last: the plain size fields are already written when a waiter sees the new count.
      ++frames;
      return 0;
    });
  }
  std::atomic<int> frames{0};
  unsigned lastBytes = 0;
  int width = 0, height = 0;
};

TEST(RoomMediaEndToEnd, CameraAndMicrophoneReachTheOtherMembersSlotTwo) {
  plat::ScopedTestClock clock{5000};
  SlotListener listener;
  ConnectionManager::Instance()->RegistListen(&listener);
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start(0, "127.0.0.24"));
  auto join = [&](DWORD user) {
    auto client = std::make_unique<RoomClient>(2, kRoom, user);
    EXPECT_TRUE(client->Open(2));
    // Read before the log-on reply is delivered, so probes set off by that reply are not in the
    // count. The server is shared, so when B joins the count can already hold A's probes.
    const size_t before = media.ProbesReceived();
    EXPECT_TRUE(client->Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(2, 1, media.Port(), {{media.Address(), 0}})));
    EXPECT_TRUE(client->FinishProbe(media, before));
    return client;
  };
  auto a = join(kUserA);
  auto b = join(kUserB);
  ASSERT_TRUE(WaitFor([&] { return media.Members().size() == 2; }));

  RemoteVideoWnd video;
  ASSERT_TRUE(video.CreateEx(0, nullptr, "slot 2", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  auto receiver = std::make_unique<Receiver>();
  receiver->SetRemoteVideoRcvWnd(video.GetSafeHwnd());
  receiver->StartMedia();
  // Published only after the window is set and media started, since relayed packets reach the
  // receiver as soon as this is non-null.
  listener.receiver = receiver.get();

  RoomWnd wnd(a->connection.get());
  CChatAVIOCustom sender(kUserA, &wnd);
  sender.m_nMediaIndex = 1;
  sender.SetSleepHook([](DWORD) {});

  // The device library's codecs on the sending side, as the receiver sets
  // its own up.
  CCodecMgr codec;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 16000;
  format.wBitsPerSample = 16;
  // Two channels of 2 bytes make 4 bytes per sample frame, and 16000 of those make 64000 bytes a
  // second.
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 64000;
  codec.SetAudioCodec("SPEEXSTEREO", &format);
  codec.SetVideoSize(2);
  ASSERT_EQ(1, codec.InitCodecA(9));
  ASSERT_EQ(1, codec.InitCodecV());

  constexpr int kFrames = 6;
  // A reference into the codec, read again in the checks after the loops, so the codec must stay
  // initialised until then.
  const BITMAPINFOHEADER& h = codec.GetBitmapInfo()->bmiHeader;
  std::vector<uint8_t> picture(static_cast<size_t>(codec.GetImageBytes()));
  std::vector<char> encoded(picture.size() + 1024);
  for (int n = 0; n < kFrames; ++n) {
    plat::media::DrawTestPattern(picture.data(), h.biWidth, h.biHeight, static_cast<unsigned>(n));
    int size = 0, key = 0;
    ASSERT_EQ(1, codec.EncodeVideoData(reinterpret_cast<char*>(picture.data()), static_cast<int>(picture.size()),
                                       encoded.data(), &size, &key));
    unsigned sent = 0;
    // Sequences run from 1 to 6, and the first frame is flagged as a key frame whatever the
    // encoder reported.
    sender.SendVideoData(sent, static_cast<unsigned char>(n + 1), n == 0 ? 1 : key, encoded.data(),
                         static_cast<unsigned>(size));
    EXPECT_EQ(static_cast<unsigned>(size), sent);
  }
  // A 440 Hz tone, 20 ms per packet.
  std::vector<char> pcm(static_cast<size_t>(codec.GetAudioFrameBytes()));
  std::vector<char> packet(4096);
  int sample = 0;
  for (int n = 0; n < 10; ++n) {
    // The sample counter runs on across packets, so the wave has no jump at a packet boundary.
    for (size_t i = 0; i + 3 < pcm.size(); i += 4, ++sample) {
      // Integer division counts half periods, giving a square wave: sample 18 gives 15840 / 16000
      // = 0, so -8000; sample 19 gives 16720 / 16000 = 1, so 8000.
      const int16_t s = static_cast<int16_t>(((sample * 440 * 2 / 16000) % 2) ? 8000 : -8000);
      std::memcpy(&pcm[i], &s, 2);
      std::memcpy(&pcm[i + 2], &s, 2);
    }
    int len = 0;
    ASSERT_EQ(1, codec.EncodeAudioData(pcm.data(), static_cast<int>(pcm.size()), packet.data(), &len));
    ASSERT_EQ(88, len);
    unsigned sent = 0;
    sender.SendAudioData(sent, static_cast<unsigned char>(100 + n), packet.data(), static_cast<unsigned>(len));
    // For sound the sent count covers the whole datagram, 6 bytes more than the 88 encoded ones,
    // whereas for video it equals the encoded size.
    EXPECT_EQ(94u, sent);
  }
  // Frames 1..5 are complete once the next one starts.
  ASSERT_TRUE(WaitFor([&] { return video.frames.load() >= kFrames - 1; }));
  EXPECT_EQ(codec.GetImageBytes(), static_cast<int>(video.lastBytes));
  EXPECT_EQ(h.biWidth, video.width);
  EXPECT_EQ(h.biHeight, video.height);
  ASSERT_TRUE(WaitFor([&] { return receiver->Sequences().size() >= 10; }));
  std::vector<int> expected;
  for (int n = 0; n < 10; ++n) expected.push_back(100 + n);
  const std::vector<int> heard = receiver->Sequences();
  // The wait above guarantees ten entries, so begin() + 10 is valid. Equality with 100 to 109
  // rules out a lost, repeated or reordered packet among them.
  EXPECT_EQ(expected, std::vector<int>(heard.begin(), heard.begin() + 10));

  // The connections (and their receive threads) go before the receiver.
  listener.receiver = nullptr;
  // Clearing the pointer stops new hand-overs but not a callback that has already loaded it, which
  // is why the receiver is freed only after both members.
  b.reset();
  a.reset();
  ConnectionManager::Instance()->UnRegistListen(&listener);
  receiver.reset();
  codec.DestroyCodecA();
  codec.DestroyCodecV();
}

}  // namespace
