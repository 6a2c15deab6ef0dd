// The room media receiver: the audio pacer driven tick by tick, the bound of
// its list, the listening switch, video reassembled on the media thread,
// media packets, and malformed datagrams dropped without reading past them.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "plugins/chatroom/IMPTSChatCustom.h"
#include "testing/common/WaitFor.h"

namespace {

using IMPTPChat::CIMPTSChatCustom;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

// 0 u16 0x3131, 2 u8 0, 3 seq, 4 u16 payload length, then the payload.
Bytes Audio(uint8_t seq, uint16_t payloadLength = 88, size_t total = 94) {
  // Both 16-bit fields go low byte first. The defaults agree with each other: 6 header bytes plus
  // 88 of payload make 94.
  Bytes b{0x31, 0x31, 0, seq, static_cast<uint8_t>(payloadLength), static_cast<uint8_t>(payloadLength >> 8)};
  while (b.size() < total) b.push_back(static_cast<uint8_t>(seq + b.size()));
  // Matters only for a total below 6, where the header itself has to be cut short.
  b.resize(total);
  return b;
}

// 0 u16 0, 2 u8 0, 3 seq, 4 u8 0, 5 key, 6 u16 offset, 8 u32 frame length,
// 12 u16 chunk length, then the chunk.
Bytes Chunk(uint8_t seq, uint8_t key, uint16_t offset, uint32_t frameLength, size_t n, size_t declared = 0) {
  // Zero stands for "declare the real length", so a chunk that declares 0 bytes while carrying
  // some cannot be built here.
  if (!declared) declared = n;
  Bytes b{0, 0, 0, seq, 0, key, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
          static_cast<uint8_t>(frameLength), static_cast<uint8_t>(frameLength >> 8),
          static_cast<uint8_t>(frameLength >> 16), static_cast<uint8_t>(frameLength >> 24),
          static_cast<uint8_t>(declared), static_cast<uint8_t>(declared >> 8)};
  // Byte i is seq + i modulo 256, so a payload tells which frame it came from.
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(seq + i));
  return b;
}

// One call into an overridden decoder function, kept with its own copy of the payload so it can be
// examined after the call has returned.
struct Heard {
  unsigned long from;
  unsigned bytes;
  int seq;
  Bytes payload;
};

// Records what the media thread hands to the decoders instead of decoding.
class Receiver : public CIMPTSChatCustom {
 public:
  explicit Receiver(unsigned id) : CIMPTSChatCustom(id) {}
  // The media thread calls the two overrides below, which use m_mutex and the vectors. Those
  // members are destroyed before the base destructor runs, so the thread has to be stopped here
  // and not there.
  ~Receiver() override { StopMedia(); }  // before the recording part goes
  int OnReceiverAudioData(unsigned long from, unsigned bytes, unsigned char seq, char* data, unsigned len,
                          int) override {
    // This runs on the media thread while the test thread polls AudioHeard, hence the lock around
    // the append.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    m_audio.push_back({from, bytes, seq, Bytes(p, p + len)});
    return 1;
  }
  int OnReceiverVideoData(unsigned long from, unsigned bytes, unsigned char seq, char* data,
                          unsigned len) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    m_video.push_back({from, bytes, seq, Bytes(p, p + len)});
    return 1;
  }
  // Returns a copy made under the lock, so a test can index the result while the media thread goes
  // on appending.
  std::vector<Heard> AudioHeard() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audio;
  }
  // Takes no lock itself: AudioHeard locks m_mutex, and a std::mutex must not be locked twice by
  // the same thread.
  std::vector<int> AudioSequences() {
    std::vector<int> out;
    for (const Heard& h : AudioHeard()) out.push_back(h.seq);
    return out;
  }
  std::vector<Heard> VideoHeard() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_video;
  }
  // Hands one datagram to the receiver on the calling thread. The tests pass 770 for audio and 771
  // for video.
  void Feed(const Bytes& d, int command) {
    // An exact-size heap copy, so ASan sees any read past the end.
    std::unique_ptr<char[]> copy(new char[d.size()]);
    std::copy(d.begin(), d.end(), copy.get());
    OnRcvRoomMedia(copy.get(), static_cast<int>(d.size()), command);
  }

 private:
  // Guards both vectors below, which the media thread writes and the test thread reads.
  std::mutex m_mutex;
  std::vector<Heard> m_audio;
  std::vector<Heard> m_video;
};

class IMPTSChatCustomTest : public ::testing::Test {
 protected:
  // Starts the real media thread but stops the audio timer, so list and sequence numbers change
  // only when a test calls OnAudioTimer. Clearing after the kill gives each test empty queues.
  void SetUp() override {
    receiver.StartMedia();
    ASSERT_TRUE(receiver.IsMediaStarted());
    ASSERT_NE(0u, receiver.GetMediaThreadId());
    // The pacer is driven by hand from here on.
    receiver.KillAudioTimer();
    receiver.ClearQueues();
  }
  // The 2 given here comes back as the `from` value of whatever is handed on.
  Receiver receiver{2};
};

// In "one lost", the first tick hands on 10. The second expects 11 but finds 12, a small gap: it
// hands on 12, keeps it listed and leaves the expected number at 11. The third expects 12 and
// hands the same packet on again, so the repeat fills the lost packet's place. A jump from 10 to
// 20 is not bridged but followed at once, and 255 is followed by 0 because the number has 8 bits.
TEST_F(IMPTSChatCustomTest, PacerTable) {
  struct Case {
    const char* name;
    std::vector<int> arriving;
    int ticks;
    std::vector<int> handedOn;
    std::vector<int> expected;  // the expected sequence after each tick
  };
  const std::vector<Case> cases = {
      {"in time", {10, 11, 12}, 3, {10, 11, 12}, {10, 11, 12}},
      {"one lost", {10, 12}, 3, {10, 12, 12}, {10, 11, 12}},
      {"a jump", {10, 20}, 2, {10, 20}, {10, 20}},
      {"wrapping", {255, 0}, 2, {255, 0}, {255, 0}},
  };
  for (const Case& c : cases) {
    // Each row gets a new receiver, as the expected number and the playing state would otherwise
    // carry over from the row before.
    Receiver r(1);
    r.StartMedia();
    // Must come before the packets are fed; a timer tick in between would take one and shift every
    // expected number.
    r.KillAudioTimer();
    for (int s : c.arriving) r.Feed(Audio(static_cast<uint8_t>(s)), 770);
    std::vector<int> expected;
    for (int i = 0; i < c.ticks; ++i) {
      r.OnAudioTimer();
      // The expected number is settled within the tick and can be read at once, whereas the packet
      // itself passes through the media thread and has to be waited for below.
      expected.push_back(r.GetExpectedAudioSeq());
    }
    EXPECT_EQ(c.expected, expected) << c.name;
    ASSERT_TRUE(WaitFor([&] { return r.AudioHeard().size() >= c.handedOn.size(); })) << c.name;
    EXPECT_EQ(c.handedOn, r.AudioSequences()) << c.name;
  }
}

TEST_F(IMPTSChatCustomTest, AudioIsHandedOnAsEndpointBytesAndPayload) {
  const Bytes d = Audio(7);
  receiver.Feed(d, 770);
  receiver.OnAudioTimer();
  ASSERT_TRUE(WaitFor([&] { return receiver.AudioHeard().size() == 1; }));
  const Heard h = receiver.AudioHeard()[0];
  EXPECT_EQ(2u, h.from);
  // The byte count covers the whole datagram of 94, header included, while the payload handed over
  // is the 88 bytes behind the 6-byte header.
  EXPECT_EQ(94u, h.bytes);
  EXPECT_EQ(7, h.seq);
  EXPECT_EQ(Bytes(d.begin() + 6, d.end()), h.payload);
}

TEST_F(IMPTSChatCustomTest, EmptyListEndsPlayingAndTheNextPacketGoesWithoutComparison) {
  receiver.Feed(Audio(10), 770);
  receiver.OnAudioTimer();
  EXPECT_TRUE(receiver.IsPlaying());
  // With 10 already handed on the list is empty, and this tick ends playing.
  receiver.OnAudioTimer();
  EXPECT_FALSE(receiver.IsPlaying());
  receiver.Feed(Audio(12), 770);  // would be a small gap while playing
  receiver.OnAudioTimer();
  // Compared with 10, packet 12 would have left the expected number at 11, as in the "one lost"
  // row. Reading 12 shows that playing started afresh with it.
  EXPECT_EQ(12, receiver.GetExpectedAudioSeq());
  receiver.OnAudioTimer();  // not handed on twice
  ASSERT_TRUE(WaitFor([&] { return receiver.AudioHeard().size() >= 2; }));
  EXPECT_EQ((std::vector<int>{10, 12}), receiver.AudioSequences());
  EXPECT_EQ(0u, receiver.GetDecodeQueueCount());
}

// Switching off has two effects: packets already listed are dropped at once, and later ones are
// ignored on arrival, so the tick finds nothing to pass on.
TEST_F(IMPTSChatCustomTest, NotListeningIgnoresAudioAndEmptiesBothQueues) {
  receiver.Feed(Audio(1), 770);
  receiver.Feed(Audio(2), 770);
  // Makes sure there is something to empty; without it the zero after the switch would prove
  // nothing.
  ASSERT_EQ(2u, receiver.GetReceivedAudioCount());
  receiver.SetListening(false);
  EXPECT_EQ(0u, receiver.GetReceivedAudioCount());
  receiver.Feed(Audio(3), 770);
  receiver.OnAudioTimer();
  EXPECT_EQ(0u, receiver.GetReceivedAudioCount());
  EXPECT_EQ(0u, receiver.GetDecodeQueueCount());
  EXPECT_TRUE(receiver.AudioHeard().empty());
}

TEST_F(IMPTSChatCustomTest, ListKeepsTheNewestFiftyPackets) {
  for (int s = 0; s < 60; ++s) receiver.Feed(Audio(static_cast<uint8_t>(s)), 770);
  EXPECT_EQ(50u, receiver.GetReceivedAudioCount());
  receiver.OnAudioTimer();
  ASSERT_TRUE(WaitFor([&] { return receiver.AudioHeard().size() == 1; }));
  // Of the 60 packets 0 to 59 the ten oldest were pushed out, so the first one left to play is 10.
  EXPECT_EQ(10, receiver.AudioHeard()[0].seq);
}

// The first three packets each break one rule: 93 bytes is one short of the fixed 94, a declared
// 89 exceeds the 94 - 6 = 88 bytes available, and 769 is not the audio command. Extra length alone
// is accepted.
TEST_F(IMPTSChatCustomTest, MalformedAudioIsDropped) {
  receiver.Feed(Audio(1, 88, 93), 770);  // shorter than 94
  receiver.Feed(Audio(2, 89, 94), 770);  // payload beyond the copy
  receiver.Feed(Audio(3, 88, 94), 769);  // another command
  EXPECT_EQ(0u, receiver.GetReceivedAudioCount());
  receiver.Feed(Audio(4, 88, 200), 770);  // longer: the first 94 bytes are kept
  EXPECT_EQ(1u, receiver.GetReceivedAudioCount());
}

// Each frame of 1000 bytes arrives as its 200-byte tail at offset 800 and then its 800-byte head,
// so the chunks must be placed by offset and not by arrival.
TEST_F(IMPTSChatCustomTest, VideoIsReassembledOnTheMediaThread) {
  for (uint8_t seq : {1, 2}) {
    receiver.Feed(Chunk(seq, 1, 800, 1000, 200), 771);  // out of order
    receiver.Feed(Chunk(seq, 1, 0, 1000, 800), 771);
  }
  // Malformed chunks in between change nothing.
  receiver.Feed(Chunk(9, 1, 0, 1000, 10, 11), 771);
  // Carries 801 bytes, one more than the largest chunk of the good frames.
  receiver.Feed(Chunk(9, 1, 0, 1000, 801), 771);
  // At 13 bytes it is one short of the 14-byte chunk header, so the length field cannot be read
  // whole.
  receiver.Feed(Bytes(13, 9), 771);
  receiver.Feed(Chunk(3, 0, 0, 10, 10), 771);
  ASSERT_TRUE(WaitFor([&] { return receiver.VideoHeard().size() >= 2; }));
  const std::vector<Heard> v = receiver.VideoHeard();
  ASSERT_EQ(2u, v.size());
  EXPECT_EQ(1, v[0].seq);
  EXPECT_EQ(2u, v[0].from);
  EXPECT_EQ(1000u, v[0].bytes);
  ASSERT_EQ(1000u, v[0].payload.size());
  const Bytes head = Chunk(1, 1, 0, 1000, 800);
  // The expected head is rebuilt with the same helper and stripped of its 14 header bytes before
  // comparing.
  EXPECT_EQ(Bytes(head.begin() + 14, head.end()), Bytes(v[0].payload.begin(), v[0].payload.begin() + 800));
  EXPECT_EQ(1, v[0].payload[800]);  // first byte of the tail chunk: seq + 0
  EXPECT_EQ(2, v[1].seq);
}

// Frames 1 and 2 are dropped on arrival and leave no trace in the reassembly, so frame 3 is judged
// against the starting value 0.
TEST_F(IMPTSChatCustomTest, VideoSwitchedOffIsIgnored) {
  receiver.SetVideoAccepted(false);
  receiver.Feed(Chunk(1, 1, 0, 10, 10), 771);
  receiver.Feed(Chunk(2, 1, 0, 10, 10), 771);
  receiver.SetVideoAccepted(true);
  receiver.Feed(Chunk(3, 1, 0, 10, 10), 771);
  receiver.Feed(Chunk(4, 1, 0, 10, 10), 771);
  receiver.Feed(Chunk(5, 1, 0, 10, 10), 771);
  // 3 follows the previous frame 0 with a gap; 4 is the first delivered.
  ASSERT_TRUE(WaitFor([&] { return !receiver.VideoHeard().empty(); }));
  // Only the first entry is checked, so it does not matter whether frame 5 has arrived yet.
  EXPECT_EQ(4, receiver.VideoHeard()[0].seq);
}

// The pointer is passed by reference and set to null once the media side has taken the packet, so
// the test must not delete it. The length 6 leaves out the terminating NUL of the array.
TEST_F(IMPTSChatCustomTest, MediaPacketsGoToTheMediaThreadWhichOwnsThem) {
  char bytes[] = "abcdef";
  auto* packet = new MediaPacket(5, 6, 1, bytes, 6);
  EXPECT_TRUE(receiver.OnRcvMediaPacket(packet));
  EXPECT_EQ(nullptr, packet);
  ASSERT_TRUE(WaitFor([&] { return receiver.AudioHeard().size() == 1; }));
  EXPECT_EQ((Bytes{'a', 'b', 'c', 'd', 'e', 'f'}), receiver.AudioHeard()[0].payload);
}

TEST_F(IMPTSChatCustomTest, StoppedReceiverKeepsPacketsWithTheCallerAndFreesWhatWasQueued) {
  // Queues work just before the stop, so that StopMedia may find chunks the thread has not
  // reached.
  for (int i = 0; i < 20; ++i) receiver.Feed(Chunk(static_cast<uint8_t>(i), 1, 0, 10, 10), 771);
  receiver.StopMedia();
  EXPECT_FALSE(receiver.IsMediaStarted());
  char bytes[] = "x";
  auto* packet = new MediaPacket(5, 6, 1, bytes, 1);
  // A refused packet stays with the caller: the pointer is left as it was and has to be deleted
  // here.
  EXPECT_FALSE(receiver.OnRcvMediaPacket(packet));
  EXPECT_NE(nullptr, packet);
  delete packet;
}

// Uses a plain TEST because the fixture kills the timer that is wanted here. No tick is made by
// hand, so the three packets can only have been moved on by the timer.
TEST(IMPTSChatCustomTimer, TimerPacesOnePacketPerTickAndKillStopsIt) {
  Receiver r(1);
  r.StartMedia();
  for (uint8_t s : {1, 2, 3}) r.Feed(Audio(s), 770);
  ASSERT_TRUE(WaitFor([&] { return r.AudioHeard().size() == 3; }));
  r.KillAudioTimer();
  r.Feed(Audio(4), 770);
  EXPECT_EQ(1u, r.GetReceivedAudioCount());  // no tick after the kill
  EXPECT_EQ((std::vector<int>{1, 2, 3}), r.AudioSequences());
}

TEST(IMPTSChatCustomSend, SendsNothing) {
  CIMPTSChatCustom r(1);
  // Starts at 99 so that a send function which never writes the count would fail the check for 0.
  unsigned sent = 99;
  char data[4] = {};
  r.SendAudioData(sent, 1, data, 4);
  EXPECT_EQ(0u, sent);
  sent = 99;
  r.SendVideoData(sent, 1, 1, data, 4);
  EXPECT_EQ(0u, sent);
}

}  // namespace
