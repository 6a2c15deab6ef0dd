// The room's peer-to-peer link "IMPTPCHAT": its call and answer, what it
// starts without a room window, the playout of room audio and stopping it
// while a report waits for the UI thread.
#include "plugins/chatroom/IMPTPChatCustom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace {

using IMPTPChat::CIMPTPChatCustom;
using IMPTPChat::CIMPTPChatCustomFactory;
using testing_support::PumpFor;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

constexpr unsigned int kPeer = 5150;
// Both Host and the tests go by this id, and the expected texts spell it out
// ("<ROOMID>12</ROOMID>", "IMPTPCHAT 12"), so a new value has to be changed there too.
constexpr unsigned kRoom = 12;

// A room window: registered for its room, answers the link's two questions
// and keeps the codes it is sent.
class RoomWnd : public CWnd, public IMPTPChat::IRoomLinkWindow {
 public:
  // The handler takes the same lock as Codes(), so a test reads a whole list even when a report
  // arrives meanwhile.
  RoomWnd() {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM) -> LRESULT {
      std::lock_guard<std::mutex> hold(lock);
      codes.push_back(static_cast<int>(code));
      return 0;
    });
  }
  bool IsRoomMember(DWORD uin) override {
    std::lock_guard<std::mutex> hold(lock);
    return std::find(members.begin(), members.end(), uin) != members.end();
  }
  // The uin is ignored: one switch, speaks, answers for everybody. The question is counted before
  // it is answered, so a test can tell a packet that was refused by the member check from one that
  // was dropped before the link asked.
  bool GetMemberFlagBit2(DWORD) override {
    ++asked;
    return speaks.load();
  }
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> hold(lock);
    return codes;
  }
  std::mutex lock;
  std::vector<int> codes;
  std::vector<DWORD> members;
  std::atomic<bool> speaks{false};
  std::atomic<int> asked{0};
};

// The host: the room window of room 12 (and, for room id 0, the first one).
class Host : public chantest::TestHost {
 public:
  using TestHost::TestHost;
  // The lookup is noted before anything is checked, so Asked() also lists the ones that find no
  // window. A null room makes each lookup fail, which is how a test runs a link without its
  // window.
  HWND FindPluginWindow(std::string className, DWORD id) override {
    std::lock_guard<std::mutex> hold(m_findLock);
    asked.push_back(className + " " + std::to_string(id));
    if (className != "IMPTPCHAT" || !room) return nullptr;
    return id == kRoom || id == 0 ? room->GetSafeHwnd() : nullptr;
  }
  std::vector<std::string> Asked() {
    std::lock_guard<std::mutex> hold(m_findLock);
    return asked;
  }
  RoomWnd* room = nullptr;
  std::vector<std::string> asked;

 private:
  std::mutex m_findLock;
};

// A link whose decoded audio the test keeps (by sequence) instead of playing.
class Probe : public CIMPTPChatCustom {
 public:
  Probe() : CIMPTPChatCustom(kPeer, 9) {}
  // EndLink() is called here, while the override below and its lists still exist. By the time the
  // base destructor runs, the members of Probe are gone and a virtual call no longer reaches this
  // class.
  ~Probe() override { EndLink(); }
  // The three lists grow together under one lock, so the same index means the same packet in each.
  // The bytes argument goes to lengths, len to payloads; the audio itself is not looked at.
  int OnReceiverAudioData(unsigned long, unsigned bytes, unsigned char seq, char*, unsigned len, int) override {
    std::lock_guard<std::mutex> hold(lock);
    heard.push_back(seq);
    lengths.push_back(bytes);
    payloads.push_back(len);
    return 1;
  }
  std::vector<int> Heard() {
    std::lock_guard<std::mutex> hold(lock);
    return heard;
  }
  std::mutex lock;
  std::vector<int> heard;
  std::vector<unsigned> lengths, payloads;
};

// A room audio packet as the room relays it: "11", reserved, the sequence,
// length 88, 88 bytes.
Bytes RoomAudio(uint8_t seq) {
  // Six header bytes, the length with its low byte first, then 88 bytes that all repeat the
  // sequence number: 94 bytes in all.
  Bytes b = {0x31, 0x31, 0, seq, 88, 0};
  b.insert(b.end(), 88, seq);
  return b;
}

// Both ends of a call live in this one process under one channel manager. The calling link is
// filed under kUinB, the peer it calls, and the answering one under kUinA.
class PeerLinkAnswer : public chantest::ChannelFixture {
 protected:
  void SetUp() override {
    chantest::ChannelFixture::SetUp();
    // The base class has already made a host. It is destroyed first because make_unique builds the
    // new one before the assignment would drop the old, and two hosts would exist at once.
    host.reset();
    host = std::make_unique<Host>(chantest::kUinA, chantest::kUinB);
    host->loginWord = chantest::BoundPort(natHelp);
    ASSERT_TRUE(room.CreateEx(0, nullptr, "room 12", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    own()->room = &room;
    Manager().RegisterCustomFactory("IMPTPCHAT", new CIMPTPChatCustomFactory);
  }
  void TearDown() override {
    // Both channels are looked up before the first link is deleted. The links go before the base
    // class takes down its part, and while the room window still exists.
    for (CUDPChannel* c : {Find(chantest::kUinA), Find(chantest::kUinB)})
      if (c) delete c->getChannelCustom();
    chantest::ChannelFixture::TearDown();
  }
  // The cast holds only after SetUp() has put a Host in place of the base class's own.
  Host* own() { return static_cast<Host*>(host.get()); }
  static CUDPChannel* Find(unsigned int peer) {
    return UDPChannelTestPeer::Find(CUDPChannelManager::MakeKey("IMPTPCHAT", peer));
  }
  // Gives null for a missing channel as well as for a link of another class, so callers can check
  // the result once.
  static CIMPTPChatCustom* LinkOf(CUDPChannel* c) {
    return c ? dynamic_cast<CIMPTPChatCustom*>(c->getChannelCustom()) : nullptr;
  }
  RoomWnd room;
};

TEST_F(PeerLinkAnswer, CallPeerSendsTheRoomsCallAndAMemberIsAnsweredByItself) {
  // The called side asks about the caller, so it is the caller's number that has to be on the
  // list.
  room.members = {chantest::kUinA};
  CUDPChannel* channel = Manager().creatUDPChannel("IMPTPCHAT", chantest::kUinB, 9);
  ASSERT_NE(channel, nullptr);
  CIMPTPChatCustom* caller = LinkOf(channel);
  ASSERT_NE(caller, nullptr);
  unsigned long seq = 0;
  caller->CallPeer(kRoom, seq);
  EXPECT_EQ(caller->GetRoomId(), kRoom);
  // The caller counts as answered as soon as it has placed the call; nothing has been delivered
  // yet.
  EXPECT_EQ(caller->GetLinkState(), CIMPTPChatCustom::kAnswered);
  const std::string call = host->Last().text;
  const std::string callStart =
      "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n"
      "<CMDID VENDER=\"IMPTPCHAT\"><NOTE/><VIDEOSIZE>0</VIDEOSIZE><ROOMID>12</ROOMID><AUTOLINK>1</AUTOLINK>"
      "<TYPE>CALL</TYPE>";
  // Only the start is compared; whatever follows the type is left open and printed on failure.
  EXPECT_EQ(call.substr(0, callStart.size()), callStart) << call;

  // Taken before the delivery, so that sent[before] is the first text sent in response. The size
  // check below guards that index.
  const size_t before = host->SentCount();
  ASSERT_GE(host->Deliver(), 1);
  ASSERT_GT(host->sent.size(), before);
  CIMPTPChatCustom* callee = LinkOf(Find(chantest::kUinA));
  ASSERT_NE(callee, nullptr);
  const std::string answer = host->sent[before].text;
  const std::string answerStart =
      "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n"
      "<CMDID VENDER=\"IMPTPCHAT\"><VIDEOSIZE>0</VIDEOSIZE><ROOMID>12</ROOMID><AUTOLINK>1</AUTOLINK>"
      "<TYPE>ACCEPT</TYPE><PORT>" +
      std::to_string(callee->GetChannel()->getPort()) + "</PORT>";
  // Unlike the call, the answer has no NOTE element, and it names the port of the callee's own
  // channel.
  EXPECT_EQ(answer.substr(0, answerStart.size()), answerStart) << answer;
  EXPECT_EQ(callee->GetRoomId(), kRoom);
  const std::vector<int> codes = room.Codes();
  ASSERT_FALSE(codes.empty());
  // Only the first code is fixed; others may follow it.
  EXPECT_EQ(codes[0], PTP_EVENT_ANSWERED);
  const auto asked = own()->Asked();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "IMPTPCHAT 12"), asked.end());
}

TEST_F(PeerLinkAnswer, AStrangerToTheRoomIsNeitherAnsweredNorReported) {
  room.members = {4242};
  CUDPChannel* channel = Manager().creatUDPChannel("IMPTPCHAT", chantest::kUinB, 9);
  ASSERT_NE(channel, nullptr);
  unsigned long seq = 0;
  LinkOf(channel)->CallPeer(kRoom, seq);
  const size_t before = host->SentCount();
  ASSERT_EQ(host->Deliver(), 1);
  EXPECT_EQ(host->SentCount(), before);
  EXPECT_TRUE(room.Codes().empty());
  ASSERT_NE(LinkOf(Find(chantest::kUinA)), nullptr);
  // A link for the caller does exist after the delivery, but it has not left its first state.
  EXPECT_EQ(LinkOf(Find(chantest::kUinA))->GetLinkState(), CIMPTPChatCustom::kNew);
}

// ---- Without a room window ---------------------------------------------------

TEST(PeerLink, WithoutItsRoomWindowALinkStartsNoCodecAndReportsNothing) {
  Host host(1, 2);  // no room window at all
  Probe link;
  link.OnEstablished(kPeer);
  // The link state moves on even without a window, while the status stays 0.
  EXPECT_EQ(link.GetLinkState(), CIMPTPChatCustom::kEstablished);
  EXPECT_EQ(link.GetStatus(), 0);
  // The worker ended at once; a datagram finds nothing to take it.
  ASSERT_TRUE(WaitFor([&] { return !link.WorkerRunning(); }, 2000));
  Bytes audio = RoomAudio(1);
  link.OnReceiverData(kPeer, reinterpret_cast<char*>(audio.data()), static_cast<unsigned>(audio.size()));
  PumpFor(50);
  EXPECT_TRUE(link.Heard().empty());
}

// ---- Room audio --------------------------------------------------------------

class PeerLinkAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(room.CreateEx(0, nullptr, "room 12", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    host.room = &room;
    unsigned long seq = 0;
    link.CallPeer(kRoom, seq);  // no channel: only the room id is taken
    link.OnEstablished(kPeer);
    // Read without pumping: made on the window's own thread, the report has arrived by the time
    // OnEstablished() returns.
    ASSERT_EQ(room.Codes(), std::vector<int>{PTP_EVENT_ESTABLISHED});
    ASSERT_TRUE(link.WorkerRunning());
  }
  void TearDown() override {
    // A test that has already stopped the link leaves no worker, and then there is nothing to
    // disconnect.
    if (link.WorkerRunning()) link.OnDisconnect(kPeer);
  }
  void Queue(uint8_t seq) {
    const Bytes b = RoomAudio(seq);
    link.QueueAudioPacket(b.data(), static_cast<unsigned>(b.size()));
  }
  // Members are destroyed in reverse order, so the link ends while the window and the host it uses
  // are still there.
  Host host{1, 2};
  RoomWnd room;
  Probe link;
};

TEST_F(PeerLinkAudio, ASilentMembersPacketIsDroppedAndEveryLaterOneAsksAgain) {
  Queue(1);
  Queue(2);
  EXPECT_FALSE(link.IsPlayoutRunning());
  EXPECT_EQ(link.GetQueuedAudioCount(), 0u);
  // Each dropped packet asked once: a refusal is not remembered.
  EXPECT_EQ(room.asked.load(), 2);
  room.speaks = true;
  Queue(3);
  EXPECT_TRUE(link.IsPlayoutRunning());
  EXPECT_EQ(room.asked.load(), 3);
  Queue(4);
  Queue(5);
  EXPECT_EQ(room.asked.load(), 3);  // running: nobody is asked
  // Played in order, one a tick, through the worker.
  ASSERT_TRUE(WaitFor([&] { return link.Heard().size() == 3; }, 5000));
  EXPECT_EQ(link.Heard(), (std::vector<int>{3, 4, 5}));
  // 6 header bytes and 88 of audio; the payload below is counted without the header.
  EXPECT_EQ(link.lengths[0], 94u);
  EXPECT_EQ(link.payloads[0], 88u);
}

TEST_F(PeerLinkAudio, ShortPacketsAndPacketsWhileTheSwitchIsOffAreDropped) {
  room.speaks = true;
  Bytes shortOne = RoomAudio(1);
  // One byte less than the 94 of a full packet.
  shortOne.resize(93);
  link.QueueAudioPacket(shortOne.data(), 93);
  EXPECT_FALSE(link.IsPlayoutRunning());
  // The length is checked before the member is asked about.
  EXPECT_EQ(room.asked.load(), 0);
  // The member still speaks, so only this switch can be what drops the next packets.
  link.SetAudioReceive(false);
  Queue(2);
  EXPECT_FALSE(link.IsPlayoutRunning());
  // Received audio is dropped as well.
  Bytes audio = RoomAudio(3);
  link.OnReceiverData(kPeer, reinterpret_cast<char*>(audio.data()), static_cast<unsigned>(audio.size()));
  PumpFor(60);
  EXPECT_TRUE(link.Heard().empty());
}

TEST_F(PeerLinkAudio, TheQueueKeepsTheNewestSecond) {
  room.speaks = true;
  // Far faster than the 20 ms ticks: at most a tick or two take from it.
  for (int i = 0; i < 60; ++i) Queue(static_cast<uint8_t>(100 + i));
  // The sequences run from 100 to 159, within a byte. The last one must survive, so the oldest
  // have to give way when the queue is full.
  EXPECT_LE(link.GetQueuedAudioCount(), CIMPTPChatCustom::kMaxQueuedAudio);
  ASSERT_TRUE(WaitFor([&] { return !link.Heard().empty() && link.Heard().back() == 159; }, 5000));
  // The 2 allows for packets that ticks took while the loop was still queueing; those did not
  // count against the limit.
  EXPECT_LE(link.Heard().size(), CIMPTPChatCustom::kMaxQueuedAudio + 2);
}

TEST_F(PeerLinkAudio, ThePlayoutEndsWithTheLinkAndRestartingItDropsWhatWaited) {
  room.speaks = true;
  for (int i = 0; i < 10; ++i) Queue(static_cast<uint8_t>(i));
  link.OnDisconnect(kPeer);
  EXPECT_FALSE(link.IsPlayoutRunning());
  EXPECT_EQ(room.Codes().back(), PTP_EVENT_DISCONNECTED);
  const size_t heardBefore = link.Heard().size();
  // Disconnecting stops the playout but leaves the waiting packets in the queue; it is the restart
  // that discards them.
  EXPECT_GT(link.GetQueuedAudioCount(), 0u);
  // The link comes up again; the next packet starts the playout afresh.
  link.OnEstablished(kPeer);
  Queue(200);
  EXPECT_TRUE(link.IsPlayoutRunning());
  // The new packet is either still queued (1 + 0) or already heard (0 + 1). Any leftover of the
  // first ten would raise the sum.
  EXPECT_EQ(link.GetQueuedAudioCount() + (link.Heard().size() - heardBefore), 1u);
  ASSERT_TRUE(WaitFor([&] { return link.Heard().size() > heardBefore; }, 5000));
  // Gives an old packet time to turn up after the new one before the list is compared.
  PumpFor(60);
  const std::vector<int> heard = link.Heard();
  EXPECT_EQ(std::vector<int>(heard.begin() + static_cast<long>(heardBefore), heard.end()), std::vector<int>{200});
}

TEST_F(PeerLinkAudio, AnEmptyQueuePostsNothingAndAfterStopLinkNoTickRuns) {
  link.OnPlayoutTick();
  PumpFor(50);
  EXPECT_TRUE(link.Heard().empty());
  room.speaks = true;
  Queue(7);
  ASSERT_TRUE(link.IsPlayoutRunning());
  unsigned long seq = 0;
  link.StopLink(seq);
  // Checked without waiting: both the playout and the worker have ended when StopLink() returns.
  EXPECT_FALSE(link.IsPlayoutRunning());
  EXPECT_FALSE(link.WorkerRunning());
  EXPECT_EQ(link.GetStatus(), 0);
  EXPECT_EQ(link.GetLinkState(), CIMPTPChatCustom::kEnded);
  // Nothing is taken any more.
  Queue(8);
  EXPECT_FALSE(link.IsPlayoutRunning());
}

// ---- Stopping while a report waits -------------------------------------------

TEST(PeerLinkStop, StopLinkReturnsWhileAReportWaitsForTheUiThread) {
  RoomWnd room;
  ASSERT_TRUE(room.CreateEx(0, nullptr, "room 12", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  Host host(1, 2);
  host.room = &room;
  // How the two threads interleave differs from run to run, so the race is tried many times with a
  // new link.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    auto link = std::make_unique<Probe>();
    std::atomic<bool> reported{false};
    // The channel's receive thread reports the link up while the UI thread
    // (this one) is busy stopping the link.
    std::thread channelThread([&] {
      link->OnEstablished(kPeer);
      // Set only after OnEstablished() has returned, so it shows that the reporting thread came
      // free.
      reported = true;
    });
    // Waits for the state and not for the flag, so the report can still be under way when the link
    // is stopped.
    ASSERT_TRUE(WaitFor([&] { return link->GetLinkState() == CIMPTPChatCustom::kEstablished; }, 2000));
    unsigned long seq = 0;
    link->StopLink(seq);
    // Without pumping: the report gives up by itself (the bound only ends a
    // wait that would otherwise never end).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(15 * testing_support::kWaitScale);
    // A plain sleep handles no window messages, so the waiting report gets no help from this
    // thread.
    while (!reported && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(reported.load());
    // The thread uses the link through a reference, so it has to finish before the link is
    // deleted.
    channelThread.join();
    link.reset();
  }
}

}  // namespace
