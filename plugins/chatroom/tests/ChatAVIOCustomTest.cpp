// The room media sender end to end: two members of one big room, each logged
// on through its own room server double, both with one media server double.
// What one member's sender puts out reaches the other connection; the frames
// are compared with bytes laid out by hand.
#include <gtest/gtest.h>

#include <mutex>

#include "libs/chatroom/tests/MediaTestSupport.h"
#include "plugins/chatroom/ChatAVIOCustom.h"

namespace {

using namespace mediatest;
using IMPTPChat::CChatAVIOCustom;

constexpr DWORD kRoom = 7102;
constexpr DWORD kUserA = 60021;
constexpr DWORD kUserB = 60022;

Bytes Payload(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

// The room window's part the sender uses.
class RoomWnd : public IMPTPChat::IRoomMediaWnd {
 public:
  explicit RoomWnd(ChatConnection* connection) : m_connection(connection) {}
  ChatConnection* GetChatConnection() override { return m_connection; }
  ChatConnection* m_connection;
};

// 0 u16 0, 2 u8 0, 3 seq, 4 u8 0, 5 key, 6 u16 offset, 8 u32 frame length,
// 12 u16 chunk length, then the chunk.
Bytes Chunk(uint8_t seq, uint8_t key, uint16_t offset, uint32_t frameLength, const Bytes& chunk) {
  Bytes b{0, 0, 0, seq, 0, key, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
          static_cast<uint8_t>(frameLength), static_cast<uint8_t>(frameLength >> 8),
          static_cast<uint8_t>(frameLength >> 16), static_cast<uint8_t>(frameLength >> 24),
          static_cast<uint8_t>(chunk.size()), static_cast<uint8_t>(chunk.size() >> 8)};
  for (uint8_t c : chunk) b.push_back(c);
  return b;
}

class ChatAVIOCustomTest : public MediaFixture {
 protected:
  void SetUp() override {
    MediaFixture::SetUp();
    ASSERT_TRUE(media.Start(0, "127.0.0.23"));
    a = Join(kUserA);
    b = Join(kUserB);
    ASSERT_TRUE(WaitFor([&] { return media.Members().size() == 2; }));
    wnd = std::make_unique<RoomWnd>(a->connection.get());
    sender = std::make_unique<CChatAVIOCustom>(kUserA, wnd.get());
    sender->SetSleepHook([this](DWORD ms) {
      std::lock_guard<std::mutex> lock(m_pauseMutex);
      pauses.push_back(ms);
    });
  }
  void TearDown() override {
    sender.reset();
    b.reset();
    a.reset();
    MediaFixture::TearDown();
  }
  std::unique_ptr<RoomClient> Join(DWORD user) {
    auto client = std::make_unique<RoomClient>(2, kRoom, user);
    EXPECT_TRUE(client->Open(2));
    const size_t before = media.ProbesReceived();
    EXPECT_TRUE(client->Deliver(CHAT_CMD_LOGON_ROOM, LogonReply(2, 1, media.Port(), {{media.Address(), 0}})));
    EXPECT_TRUE(client->FinishProbe(media, before));
    return client;
  }
  // What b received from a, once `n` frames are there.
  std::vector<Frame> Received(size_t n) {
    EXPECT_TRUE(WaitFor([&] { return listener.From(kUserA).size() >= n; }));
    return listener.From(kUserA);
  }
  // Sends one audio packet after a case that must send nothing and checks it
  // is the next thing b hears.
  void ExpectNothingBefore(size_t heard) {
    const Bytes marker = Payload(10, 0xEE);
    unsigned sent = 0;
    sender->SendAudioData(sent, 0xEE, reinterpret_cast<char*>(const_cast<uint8_t*>(marker.data())), 10);
    const std::vector<Frame> got = Received(heard + 1);
    ASSERT_EQ(heard + 1, got.size());
    EXPECT_FALSE(got.back().video);
    EXPECT_EQ(0xEE, got.back().data[3]);
  }

  mediaserver::MediaServerDouble media;
  std::unique_ptr<RoomClient> a, b;
  std::unique_ptr<RoomWnd> wnd;
  std::unique_ptr<CChatAVIOCustom> sender;
  std::mutex m_pauseMutex;
  std::vector<DWORD> pauses;
};

TEST_F(ChatAVIOCustomTest, AudioPacketGoesOutAsOneFrame) {
  const Bytes payload = Payload(88, 3);
  unsigned sent = 0;
  sender->SendAudioData(sent, 7, reinterpret_cast<char*>(const_cast<uint8_t*>(payload.data())), 88);
  EXPECT_EQ(94u, sent);
  const std::vector<Frame> got = Received(1);
  ASSERT_EQ(1u, got.size());
  EXPECT_FALSE(got[0].video);
  EXPECT_EQ(Cat(Bytes{0x31, 0x31, 0x00, 0x07, 0x58, 0x00}, payload), got[0].data);
  EXPECT_TRUE(pauses.empty());
}

TEST_F(ChatAVIOCustomTest, VideoFrameGoesOutInChunksWithAPauseAfterEachFullOne) {
  const Bytes frame = Payload(1700, 5);
  unsigned sent = 0;
  sender->SendVideoData(sent, 42, 1, reinterpret_cast<char*>(const_cast<uint8_t*>(frame.data())), 1700);
  EXPECT_EQ(1700u, sent);
  const std::vector<Frame> got = Received(3);
  ASSERT_EQ(3u, got.size());
  const std::vector<Bytes> expected = {
      Chunk(42, 1, 0, 1700, Bytes(frame.begin(), frame.begin() + 800)),
      Chunk(42, 1, 800, 1700, Bytes(frame.begin() + 800, frame.begin() + 1600)),
      Chunk(42, 1, 1600, 1700, Bytes(frame.begin() + 1600, frame.end())),
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(got[i].video);
    EXPECT_EQ(expected[i], got[i].data) << i;
  }
  EXPECT_EQ((std::vector<DWORD>{3, 3}), pauses);

  pauses.clear();
  const Bytes even = Payload(1600, 6);
  sender->SendVideoData(sent, 43, 0, reinterpret_cast<char*>(const_cast<uint8_t*>(even.data())), 1600);
  EXPECT_EQ(1600u, sent);
  const std::vector<Frame> more = Received(5);
  ASSERT_EQ(5u, more.size());
  EXPECT_EQ(Chunk(43, 0, 800, 1600, Bytes(even.begin() + 800, even.end())), more[4].data);
  EXPECT_EQ((std::vector<DWORD>{3, 3}), pauses);
}

TEST_F(ChatAVIOCustomTest, OffsetsOfAVeryLargeFrameKeepTheirLow16Bits) {
  const Bytes frame = Payload(70000, 9);
  unsigned sent = 0;
  sender->SendVideoData(sent, 1, 1, reinterpret_cast<char*>(const_cast<uint8_t*>(frame.data())), 70000);
  EXPECT_EQ(70000u, sent);
  const std::vector<Frame> got = Received(88);
  ASSERT_EQ(88u, got.size());
  auto offsetOf = [](const Frame& f) { return f.data[6] | f.data[7] << 8; };
  EXPECT_EQ(64800, offsetOf(got[81]));
  EXPECT_EQ(64, offsetOf(got[82]));  // 65,600 is past 16 bits already
  EXPECT_EQ(864, offsetOf(got[83]));
  EXPECT_EQ(Chunk(1, 1, 864, 70000, Bytes(frame.begin() + 66400, frame.begin() + 67200)), got[83].data);
  EXPECT_EQ(14u + 70000 - 87 * 800, got[87].data.size());
  EXPECT_EQ(87u, pauses.size());
}

TEST_F(ChatAVIOCustomTest, NothingGoesOut) {
  char data[1500] = {};
  unsigned sent = 77;
  sender->m_nMode = 1;
  sender->SendAudioData(sent, 1, data, 88);
  sender->SendVideoData(sent, 1, 1, data, 1000);
  EXPECT_EQ(77u, sent);  // left as it was
  sender->m_nMode = 2;
  sender->SendVideoData(sent, 2, 1, data, 0);
  EXPECT_EQ(0u, sent);
  sent = 77;
  sender->SendAudioData(sent, 3, data, CChatAVIOCustom::kMaxAudioPayload + 1);
  EXPECT_EQ(0u, sent);  // too large for the buffer: not sent, and not reported as sent
  ExpectNothingBefore(0);
  EXPECT_TRUE(pauses.empty());
}

TEST_F(ChatAVIOCustomTest, TheConnectionIsAskedForAtEverySendAndTheMediaIndexTravels) {
  const Bytes payload = Payload(20, 1);
  unsigned sent = 0;
  wnd->m_connection = nullptr;  // the room is reconnecting
  sender->SendAudioData(sent, 1, reinterpret_cast<char*>(const_cast<uint8_t*>(payload.data())), 20);
  EXPECT_EQ(26u, sent);
  wnd->m_connection = a->connection.get();
  sender->m_nMediaIndex = 1;
  const size_t before = media.MediaReceived().size();
  sender->SendAudioData(sent, 2, reinterpret_cast<char*>(const_cast<uint8_t*>(payload.data())), 20);
  ASSERT_TRUE(WaitFor([&] { return media.MediaReceived().size() > before; }));
  const Bytes datagram = media.MediaReceived()[before];
  // Head: the index byte (index + 1 for audio) closes the 20-byte head.
  ASSERT_GE(datagram.size(), 20u);
  EXPECT_EQ(2, datagram[19]);
  const std::vector<Frame> got = Received(1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(2, got[0].data[3]);
}

}  // namespace
