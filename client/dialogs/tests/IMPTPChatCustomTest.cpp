// The peer-to-peer video endpoint "SALLIVO": its answer, its datagrams, what
// it takes from its peer and what it reports.
#include "client/dialogs/IMPTPChatCustom.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/CodecMgr.h"
#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::PumpFor;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

// The id Feed() names as the sender and the one a Probe is built for by default, so fed datagrams
// come from the endpoint's own peer.
constexpr unsigned int kPeer = 4711;

// The window a plug-in registers as "SALLIVO": keeps the codes it is sent,
// each with the number of IM messages the host had sent by then.
class EventWnd : public CWnd {
 public:
  // What can change after the report is read inside the handler: the number of messages sent and
  // the link state. A test that looked at them later would see the values after the two sides had
  // gone on talking. Without a host the count is recorded as 0.
  explicit EventWnd(chantest::TestHost* host = nullptr) : m_host(host) {
    OnMessage(WM_AVIO_CHANNELEVENT, [this](WPARAM code, LPARAM endpoint) -> LRESULT {
      std::lock_guard<std::mutex> hold(lock);
      codes.push_back(static_cast<int>(code));
      sentBefore.push_back(m_host ? m_host->SentCount() : 0);
      last = reinterpret_cast<IAVIOCustomBase*>(endpoint);
      // The window receives a bare endpoint pointer in LPARAM; -1 is recorded as the state if it
      // is not a CIMPTPChatCustom.
      auto* ptp = dynamic_cast<CIMPTPChatCustom*>(last);
      states.push_back(ptp ? ptp->GetLinkState() : -1);
      endpoints.push_back(last);
      return 0;
    });
  }
  // Returns a copy made under the lock, so the caller can compare it while further reports come
  // in.
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> hold(lock);
    return codes;
  }
  std::mutex lock;
  std::vector<int> codes;
  std::vector<size_t> sentBefore;
  std::vector<int> states;
  std::vector<IAVIOCustomBase*> endpoints;
  IAVIOCustomBase* last = nullptr;

 private:
  chantest::TestHost* m_host;
};

// The host of both clients, with the plug-in window the endpoint reports to.
class Host : public chantest::TestHost {
 public:
  using TestHost::TestHost;
  // Records each lookup as class name, blank and id, such as "SALLIVO 0", before deciding. Other
  // class names find no window, and neither does SALLIVO while `window` is null.
  HWND FindPluginWindow(std::string className, DWORD id) override {
    findings.push_back(className + " " + std::to_string(id));
    return className == "SALLIVO" ? window : nullptr;
  }
  HWND window = nullptr;
  std::vector<std::string> findings;
};

// An endpoint whose datagrams, pauses and assembled frames the test keeps
// instead of sending or decoding them.
class Probe : public CIMPTPChatCustom {
 public:
  // The hook stands in for the real pause, so tests can check its length without waiting.
  // pausedAfter holds how many datagrams had gone out when the pause came, which fixes the order
  // of sends and pauses. The hook and Transmit() take the same non-recursive mutex, so one must
  // not run inside the other.
  explicit Probe(unsigned int peer = kPeer) : CIMPTPChatCustom(peer, 9) {
    SetSleepHook([this](DWORD ms) {
      std::lock_guard<std::mutex> hold(lock);
      pauses.push_back(ms);
      pausedAfter.push_back(datagrams.size());
    });
  }
  // The link is ended while this class's members and overrides still exist. Left to the base
  // destructor, a frame handed on by the worker meanwhile could meet a destroyed lock and vector.
  ~Probe() override { EndLink(); }
  // Copies the frame, as the buffer belongs to the caller. Both lengths are kept, the reported
  // `bytes` in its own field and `len` as the size of the string, so Delivered() can compare them.
  int OnReceiverVideoData(unsigned long from, unsigned int bytes, unsigned char frameNo, char* data,
                          unsigned int len) override {
    std::lock_guard<std::mutex> hold(lock);
    frames.push_back({from, bytes, frameNo, std::string(data, len)});
    return 1;
  }
  struct Frame {
    unsigned long from;
    unsigned int bytes;
    unsigned char sequence;
    std::string data;
  };
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> hold(lock);
    return frames;
  }
  std::vector<Bytes> Datagrams() {
    std::lock_guard<std::mutex> hold(lock);
    return datagrams;
  }
  int Status() const { return GetStatus(); }

  std::mutex lock;
  std::vector<DWORD> pauses;
  std::vector<size_t> pausedAfter;
  std::vector<Bytes> datagrams;
  std::vector<Frame> frames;

 protected:
  // Takes the place of the network send. The bytes are copied before returning, so the endpoint is
  // free to reuse its buffer for the next chunk.
  void Transmit(char* data, unsigned int len) override {
    std::lock_guard<std::mutex> hold(lock);
    datagrams.emplace_back(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + len);
  }
};

// A video datagram laid out by hand: type 32 31, reserved, sequence, chunk
// index, key flag, offset (LE16), frame length (LE32), chunk length (LE16),
// then the chunk (bytes of `fill`).
Bytes Chunk(uint8_t sequence, uint8_t key, uint16_t offset, uint32_t frameLength, uint16_t chunkLength,
            char fill = 'v', size_t actual = static_cast<size_t>(-1)) {
  // Multi-byte fields go low byte first: a frame length of 1600 (0x0640) becomes 40 06 00 00 and a
  // chunk length of 800 (0x0320) becomes 20 03. The chunk index is left at 0 even for a second
  // chunk, so the tests' split frames can be put together by offset alone.
  Bytes b = {0x32,
             0x31,
             0,
             sequence,
             0,
             key,
             static_cast<uint8_t>(offset & 0xFF),
             static_cast<uint8_t>(offset >> 8),
             static_cast<uint8_t>(frameLength & 0xFF),
             static_cast<uint8_t>((frameLength >> 8) & 0xFF),
             static_cast<uint8_t>((frameLength >> 16) & 0xFF),
             static_cast<uint8_t>(frameLength >> 24),
             static_cast<uint8_t>(chunkLength & 0xFF),
             static_cast<uint8_t>(chunkLength >> 8)};
  // By default the datagram carries as many bytes as its head claims. Passing `actual` makes the
  // head lie: 500 claimed with 100 present gives a chunk that runs past the end of the datagram.
  const size_t n = actual == static_cast<size_t>(-1) ? chunkLength : actual;
  b.insert(b.end(), n, static_cast<uint8_t>(fill));
  return b;
}

// A whole one-chunk frame.
Bytes Whole(uint8_t sequence, uint8_t key, uint16_t length = 10) {
  // Offset 0 and equal frame and chunk lengths make the frame complete with one datagram. The fill
  // letter follows the sequence, 'b' for frame 1 and 'c' for frame 2, so neighbouring frames
  // differ in content.
  return Chunk(sequence, key, 0, length, length, static_cast<char>('a' + sequence % 26));
}

// Takes the datagram by value because OnReceiverData() wants a writable buffer. The caller's copy
// stays as it was and can be fed again, as the audio test does with one packet.
void Feed(CIMPTPChatCustom& e, Bytes b) {
  e.OnReceiverData(kPeer, reinterpret_cast<char*>(b.data()), static_cast<unsigned>(b.size()));
}

// ---- The answer --------------------------------------------------------------

class AnswerTest : public chantest::ChannelFixture {
 protected:
  void SetUp() override {
    chantest::ChannelFixture::SetUp();
    // The fixture's host is replaced by one that knows the plug-in window.
    host.reset();
    // With the old host already reset, the two hosts do not exist at the same time; a plain
    // assignment would build the new one before destroying the old.
    host = std::make_unique<Host>(chantest::kUinA, chantest::kUinB);
    host->loginWord = chantest::BoundPort(natHelp);
    own()->window = nullptr;
    Manager().RegisterCustomFactory("SALLIVO", new CIMPTPChatCustomFactory);
  }
  // The endpoints are deleted first, while the fixture's host and channels are still there, and
  // the base class is torn down after them.
  void TearDown() override {
    CIMPTPChatCustomFactory::DeleteEndpoints();
    chantest::ChannelFixture::TearDown();
  }
  // The cast holds only after SetUp() has put a Host in place of the fixture's own host.
  Host* own() { return static_cast<Host*>(host.get()); }

  // kUinA calls kUinB for "SALLIVO" with the given children; the CALL is
  // handed to B's side.
  void Call(const std::string& children) {
    // Plays the caller's side up to the CALL message. The ASSERTs leave only this helper when they
    // fail, so the test calling it goes on after a failure.
    CUDPChannel* channel = Manager().creatUDPChannel("SALLIVO", chantest::kUinB, 9);
    ASSERT_NE(channel, nullptr);
    CMarkup xml(("<CMDID>" + children + "</CMDID>").c_str());
    unsigned long seq = 0;
    channel->Call(xml, seq);
    // Taken after the CALL went out and before it is delivered, so host->sent[callsSent] is the
    // first message sent in reply, and a count still equal to callsSent means there was none.
    callsSent = host->SentCount();
    // Hands on the CALL, and whatever the two sides answer each other.
    ASSERT_GE(host->Deliver(), 1);
  }
  // The callee's channel is filed under the caller's id. Null means that the channel is gone or
  // has no endpoint of this type, so tests also use it to see that a callee was removed.
  CIMPTPChatCustom* Callee() {
    CUDPChannel* c = UDPChannelTestPeer::Find(CUDPChannelManager::MakeKey("SALLIVO", chantest::kUinA));
    return c ? dynamic_cast<CIMPTPChatCustom*>(c->getChannelCustom()) : nullptr;
  }
  size_t callsSent = 0;
};

TEST_F(AnswerTest, AContactsAutomaticCallIsAnsweredWithTheDocumentThenReported) {
  EventWnd window(host.get());
  ASSERT_TRUE(window.CreateEx(0, nullptr, "SALLIVO", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  own()->window = window.GetSafeHwnd();
  // A nonzero address makes the caller a contact of the callee; 0, as in the test after this one,
  // makes it a stranger.
  host->contactAddress = 0x7F000001;
  Call("<NOTE>hello</NOTE><VIDEOSIZE>2</VIDEOSIZE><AUTOLINK>1</AUTOLINK>");

  ASSERT_GT(host->SentCount(), callsSent);
  const chantest::SentMessage answer = host->sent[callsSent];
  EXPECT_EQ(answer.to, chantest::kUinA);
  CIMPTPChatCustom* callee = Callee();
  ASSERT_NE(callee, nullptr);
  // The port is known only once the channel exists, so the expected text is put together from the
  // callee's own channel. The call asked for VIDEOSIZE 2 and the answer says 1: the value is not
  // echoed.
  const std::string port = std::to_string(callee->GetChannel()->getPort());
  const std::string expectedStart =
      "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n"
      "<CMDID VENDER=\"SALLIVO\"><VIDEOSIZE>1</VIDEOSIZE><AUTOLINK>1</AUTOLINK><TYPE>ACCEPT</TYPE><PORT>" +
      port + "</PORT>";
  // Only the start is compared, up to the closing PORT tag; what follows it is left open by this
  // test.
  EXPECT_EQ(answer.text.substr(0, expectedStart.size()), expectedStart) << answer.text;
  EXPECT_EQ(callee->GetNote(), "hello");
  EXPECT_EQ(callee->GetEventPeer(), chantest::kUinA);

  // Code 1 after the answer went out, naming the answered endpoint (the two
  // sides then go on to establish the link).
  const std::vector<int> codes = window.Codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes[0], PTP_EVENT_ANSWERED);
  // When the report came, exactly one message had followed the CALL: the answer. A report made
  // before the answer would have recorded callsSent.
  EXPECT_EQ(window.sentBefore[0], callsSent + 1);
  EXPECT_EQ(window.states[0], CIMPTPChatCustom::kAnswered);
  EXPECT_EQ(window.endpoints[0], static_cast<IAVIOCustomBase*>(callee));
  ASSERT_FALSE(own()->findings.empty());
  EXPECT_EQ(own()->findings.back(), "SALLIVO 0");
}

TEST_F(AnswerTest, NoAnswerAndNoReportUnlessAContactAsksForOne) {
  struct Case {
    const char* children;
    DWORD contactAddress;
  } cases[] = {
      {"<VIDEOSIZE>1</VIDEOSIZE>", 0x7F000001},                        // no AUTOLINK
      {"<VIDEOSIZE>1</VIDEOSIZE><AUTOLINK>0</AUTOLINK>", 0x7F000001},  // AUTOLINK 0
      {"<VIDEOSIZE>1</VIDEOSIZE><AUTOLINK>1</AUTOLINK>", 0},           // not a contact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children + std::string(c.contactAddress ? " contact" : " stranger"));
    EventWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "SALLIVO", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    own()->window = window.GetSafeHwnd();
    host->contactAddress = c.contactAddress;
    Call(c.children);
    // Each case lacks one of the conditions: AUTOLINK missing, AUTOLINK 0, or a caller who is no
    // contact. The callee endpoint is still made and stays in kNew, so a call that gets no answer
    // is not lost.
    EXPECT_EQ(host->SentCount(), callsSent);
    EXPECT_TRUE(window.Codes().empty());
    ASSERT_NE(Callee(), nullptr);
    EXPECT_EQ(Callee()->GetLinkState(), CIMPTPChatCustom::kNew);
    // The next case starts from a fresh pair of channels.
    CIMPTPChatCustomFactory::DeleteEndpoints();
  }
}

TEST_F(AnswerTest, AnEndedLinkThatNoWindowTookIsDeletedLaterOnTheUiThread) {
  host->contactAddress = 0x7F000001;
  Call("<AUTOLINK>0</AUTOLINK>");
  const size_t made = CIMPTPChatCustomFactory::EndpointCount();
  // Both ends of the call live in this process, so one call makes two endpoints.
  ASSERT_EQ(made, 2u);  // the caller's side and the callee's
  CIMPTPChatCustom* callee = Callee();
  ASSERT_NE(callee, nullptr);
  // The cancel runs in a method of the endpoint that is to go. Deleting it there would destroy the
  // object under its own running call, so the count must be unchanged on return and drops by one
  // only when the message loop runs in WaitFor().
  callee->OnCancelCall(chantest::kUinA);
  // Not inside the report that ended it.
  EXPECT_EQ(CIMPTPChatCustomFactory::EndpointCount(), made);
  ASSERT_TRUE(WaitFor([&] { return CIMPTPChatCustomFactory::EndpointCount() == made - 1; }, 5000));
  EXPECT_EQ(Callee(), nullptr);
}

// ---- Sending -----------------------------------------------------------------

TEST(PtpSend, AVideoFrameGoesOutIn800ByteChunksWithAPauseAfterEachFullOne) {
  Probe e;
  std::vector<char> frame(1600);
  // The pattern tells the two chunks apart: byte 0 is 0, while byte 800 is 5600 mod 256 = 224.
  // Sending the first 800 bytes twice would fail the comparison.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
  unsigned sent = 0;
  e.SendVideoData(sent, 9, 1, frame.data(), 1600);
  // For video the count covers the frame's bytes without the two 14-byte heads; the audio count
  // below includes its head.
  EXPECT_EQ(sent, 1600u);
  const auto d = e.Datagrams();
  ASSERT_EQ(d.size(), 2u);
  // Read from the fourth byte: sequence 9, chunk index 0, key flag 1, offset 0, frame length
  // 0x0640 = 1600, chunk length 0x0320 = 800. The second head differs only in its offset, 0x0320 =
  // 800.
  const Bytes head0 = {0x32, 0x31, 0, 9, 0, 1, 0x00, 0x00, 0x40, 0x06, 0, 0, 0x20, 0x03};
  const Bytes head1 = {0x32, 0x31, 0, 9, 0, 1, 0x20, 0x03, 0x40, 0x06, 0, 0, 0x20, 0x03};
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(d[i].size(), 814u);
    EXPECT_EQ(Bytes(d[i].begin(), d[i].begin() + 14), i == 0 ? head0 : head1);
    EXPECT_EQ(0, std::memcmp(d[i].data() + 14, frame.data() + 800 * i, 800));
  }
  EXPECT_EQ(e.pauses, (std::vector<DWORD>{3, 3}));
  // One datagram had gone out at the first pause and two at the second: the pause follows the
  // send. The last chunk gets one too here, because it is full.
  EXPECT_EQ(e.pausedAfter, (std::vector<size_t>{1, 2}));

  // A short last chunk has no pause after it; length 0 sends nothing.
  e.datagrams.clear();
  e.pauses.clear();
  // 900 bytes split into 800 and 100, so the second datagram is 14 + 100 = 114 bytes long and only
  // the first is followed by a pause.
  e.SendVideoData(sent, 10, 0, frame.data(), 900);
  ASSERT_EQ(e.Datagrams().size(), 2u);
  EXPECT_EQ(e.Datagrams()[1].size(), 114u);
  EXPECT_EQ(e.pauses.size(), 1u);
  e.datagrams.clear();
  e.SendVideoData(sent, 11, 0, frame.data(), 0);
  EXPECT_TRUE(e.Datagrams().empty());
  // The count is written even when nothing goes out; it does not keep the 900 of the call before.
  EXPECT_EQ(sent, 0u);
}

TEST(PtpSend, AnAudioPacketGoesOutBehindItsHead) {
  Probe e;
  char payload[88];
  for (int i = 0; i < 88; ++i) payload[i] = static_cast<char>(i);
  unsigned sent = 0;
  e.SendAudioData(sent, 7, payload, 88);
  // 6 bytes of head and 88 of payload. The head holds the type 31 31, a zero, the sequence 7 and
  // the payload length low byte first, 0x58 = 88.
  EXPECT_EQ(sent, 94u);
  const auto all = e.Datagrams();
  ASSERT_EQ(all.size(), 1u);
  const Bytes& d = all[0];
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 6), (Bytes{0x31, 0x31, 0x00, 0x07, 0x58, 0x00}));
  EXPECT_EQ(0, std::memcmp(d.data() + 6, payload, 88));
  // More than the datagram holds is not sent.
  std::vector<char> big(CIMPTPChatCustom::kMaxAudioPayload + 1);
  // One byte over the limit drops the whole packet instead of cutting it: the count goes to 0 and
  // the earlier datagram stays the only one.
  e.SendAudioData(sent, 8, big.data(), static_cast<unsigned>(big.size()));
  EXPECT_EQ(sent, 0u);
  EXPECT_EQ(e.Datagrams().size(), 1u);
}

// ---- Receiving ---------------------------------------------------------------

class LevelWnd : public CWnd {
 public:
  // Counts the WM_AVIO_AUDIO messages. The endpoint posts one for an accepted packet, which makes
  // this the tests' sign that audio was taken.
  LevelWnd() {
    OnMessage(WM_AVIO_AUDIO, [this](WPARAM, LPARAM) -> LRESULT {
      ++levels;
      return 0;
    });
  }
  std::atomic<int> levels{0};
};

// One Speex stereo packet of a tone, as the peer's encoder makes it.
Bytes AudioDatagram(uint8_t seq) {
  CCodecMgr codec;
  codec.SetAudioCodec("SPEEXSTEREO", nullptr);
  EXPECT_EQ(1, codec.InitCodecA(9));
  std::vector<char> pcm(static_cast<size_t>(codec.GetAudioFrameBytes()));
  // Writes 16-bit samples, two bytes a step. i / 16 changes every 8 samples, so the signal is a
  // square wave that switches between -6000 and 6000.
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    const int16_t s = (i / 16) % 2 ? 6000 : -6000;
    std::memcpy(&pcm[i], &s, 2);
  }
  std::vector<char> packet(4096);
  int len = 0;
  EXPECT_EQ(1, codec.EncodeAudioData(pcm.data(), static_cast<int>(pcm.size()), packet.data(), &len));
  codec.DestroyCodecA();
  // The length in the head is the encoder's output length, so the datagram is exactly len + 6
  // bytes long.
  Bytes b = {0x31, 0x31, 0, seq, static_cast<uint8_t>(len & 0xFF), static_cast<uint8_t>(len >> 8)};
  b.insert(b.end(), packet.begin(), packet.begin() + len);
  return b;
}

TEST(PtpReceive, AudioIsTakenOnlyOnceEstablishedAndWhileTheSwitchIsOn) {
  LevelWnd levels;
  ASSERT_TRUE(levels.CreateEx(0, nullptr, "levels", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  Probe e;
  e.SetRemoteAudioRcvWnd(levels.GetSafeHwnd());
  const Bytes packet = AudioDatagram(1);
  Feed(e, packet);  // before the link is established
  // That nothing was taken can be seen only by giving a wrongly accepted packet time to show up,
  // hence the fixed pumping here and a WaitFor() where a level is expected.
  PumpFor(100);
  EXPECT_EQ(levels.levels.load(), 0);

  // Called directly in place of a real link set-up. It moves the state to kEstablished and starts
  // the worker; the packet fed earlier was dropped, not kept, so the count is still 0 after this.
  e.OnEstablished(kPeer);
  EXPECT_EQ(e.GetLinkState(), CIMPTPChatCustom::kEstablished);
  ASSERT_TRUE(e.WorkerRunning());
  e.SetAudioReceive(false);
  Feed(e, packet);
  PumpFor(100);
  EXPECT_EQ(levels.levels.load(), 0);
  e.SetAudioReceive(true);
  Feed(e, packet);
  ASSERT_TRUE(WaitFor([&] { return levels.levels.load() == 1; }, 5000));

  // Heads that lie about their length, and strangers, are dropped.
  Bytes longer = packet;
  // The datagram is 6 bytes longer than its payload, so claiming its full size as payload length
  // points past its end. Of the next two, one has 5 bytes, too few for the 6-byte head, and one
  // starts with a type byte that is neither audio nor video.
  longer[4] = static_cast<uint8_t>(packet.size());  // payload claimed past the end
  Feed(e, longer);
  Feed(e, Bytes{0x31, 0x31, 0, 2, 0});
  Feed(e, Bytes{0x33, 0x31, 0, 2, 0, 0, 1});
  PumpFor(100);
  EXPECT_EQ(levels.levels.load(), 1);
}

// Each case runs on a fresh endpoint, which expects frame 1 first. `delivered` leaves out the
// frames of FeedEndMarker().
struct ReassemblyCase {
  const char* name;
  std::vector<Bytes> datagrams;
  std::vector<int> delivered;  // frame sequences handed on, in order
};

std::vector<ReassemblyCase> ReassemblyCases() {
  // Frame 1 in two parts, 800 bytes at offset 0 and 200 at offset 800, filled with different
  // letters.
  const Bytes split1a = Chunk(1, 1, 0, 1000, 800, 'x');
  const Bytes split1b = Chunk(1, 1, 800, 1000, 200, 'y');
  // A frame is handed on when the next one starts, and the frame that reveals a gap is lost even
  // if it is a key frame. In 5, 6, 7 the 5 shows the gap, 6 is a key frame in sequence and 7
  // follows it, giving 6 and 7. A frame length of 304,128 is refused, so a proper frame 2 can
  // still come; at 304,127 frame 2 is begun, stays incomplete, and frame 3 without a key flag does
  // not restart the stream.
  return {
      {"frames in order", {Whole(1, 1), Whole(2, 0)}, {1, 2}},
      {"a two-chunk frame", {split1a, split1b, Whole(2, 0)}, {1, 2}},
      {"chunks out of order within a frame", {split1b, split1a, Whole(2, 0)}, {1, 2}},
      {"a lost chunk stops everything until a key frame", {split1a, Whole(2, 0), Whole(3, 0), Whole(4, 1), Whole(5, 0)},
       {4, 5}},
      {"a lost frame stops everything until a key frame", {Whole(1, 1), Whole(3, 0), Whole(4, 0)}, {1}},
      {"255 then 0 is consecutive", {Whole(253, 1), Whole(254, 1), Whole(255, 0), Whole(0, 0), Whole(1, 0)},
       {254, 255, 0, 1}},
      {"a fresh endpoint's first frame not numbered 1 is lost", {Whole(5, 1), Whole(6, 1), Whole(7, 0)}, {6, 7}},
      {"a frame claiming 304,128 bytes is dropped", {Whole(1, 1), Chunk(2, 0, 0, 304128, 10), Whole(2, 0), Whole(3, 0)},
       {1, 2, 3}},
      {"304,127 bytes start a frame", {Whole(1, 1), Chunk(2, 0, 0, 304127, 10), Whole(3, 0)}, {1}},
  };
}

// After the datagrams of a case: a key frame after a gap, a key frame after
// it and one more. The second key frame is handed on last; by then the
// worker has handled everything before it.
void FeedEndMarker(Probe& e) {
  // Three frames are needed. The start of 100 lets go of a complete last frame of the case, but
  // 100 comes after a gap and is lost itself; 101 follows it as a key frame and restarts the
  // stream; the start of 102 hands on 101. Frame 102 stays with the endpoint, so a test must not
  // wait for it.
  Feed(e, Whole(100, 1));
  Feed(e, Whole(101, 1));
  Feed(e, Whole(102, 0));
}

bool MarkerSeen(Probe& e) {
  for (const auto& f : e.Frames())
    if (f.sequence == 101) return true;
  return false;
}

std::vector<int> Delivered(Probe& e) {
  std::vector<int> got;
  for (const auto& f : e.Frames()) {
    // Marker frames are skipped by number, so a case must not use the sequences 100 to 102 itself.
    if (f.sequence >= 100 && f.sequence <= 102) continue;
    got.push_back(f.sequence);
    EXPECT_EQ(f.from, kPeer);
    EXPECT_EQ(f.bytes, f.data.size());
  }
  return got;
}

TEST(PtpReceive, VideoChunksAreReassembledOnTheWorker) {
  for (const ReassemblyCase& c : ReassemblyCases()) {
    SCOPED_TRACE(c.name);
    Probe e;
    e.OnEstablished(kPeer);
    ASSERT_TRUE(e.WorkerRunning());
    for (const Bytes& d : c.datagrams) Feed(e, d);
    FeedEndMarker(e);
    // Feeding only hands the datagrams over; the worker puts them together later. Once 101 has
    // been seen the list of delivered frames is final and can be compared as a whole, with no
    // fixed delay.
    ASSERT_TRUE(WaitFor([&] { return MarkerSeen(e); }, 5000));
    EXPECT_EQ(Delivered(e), c.delivered);
  }
}

TEST(PtpReceive, AFrameIsHandedOnOnlyWhenTheNextStartsAndKeepsItsChunksInPlace) {
  Probe e;
  e.OnEstablished(kPeer);
  // The second part comes first. After both, the frame is complete but still held back, and only
  // the start of frame 2 releases it. The final comparison shows that the parts were placed by
  // offset and not by arrival.
  Feed(e, Chunk(1, 1, 800, 1000, 200, 'y'));
  Feed(e, Chunk(1, 1, 0, 1000, 800, 'x'));
  PumpFor(100);
  EXPECT_TRUE(e.Frames().empty());
  Feed(e, Whole(2, 0));
  ASSERT_TRUE(WaitFor([&] { return !e.Frames().empty(); }, 5000));
  const auto frames = e.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].sequence, 1);
  EXPECT_EQ(frames[0].data, std::string(800, 'x') + std::string(200, 'y'));
}

TEST(PtpReceive, MalformedVideoDatagramsDeliverNothing) {
  // Each would be a whole frame 2 if its head were believed, and frames 2, 3
  // and 4 would follow; dropped, frame 2 is missing and only frame 1 comes.
  const std::vector<std::pair<const char*, Bytes>> malformed = {
      {"shorter than the head", Bytes{0x32, 0x31, 0, 2, 0, 1}},
      {"chunk above 800", Chunk(2, 1, 0, 801, 801, 'm')},
      {"chunk past the datagram", Chunk(2, 1, 0, 500, 500, 'm', 100)},
      {"chunk past the frame's length", Chunk(2, 1, 5, 10, 10, 'm')},
      {"a frame of no bytes", Chunk(2, 1, 0, 0, 10, 'm')},
  };
  for (const auto& [name, bytes] : malformed) {
    SCOPED_TRACE(name);
    Probe e;
    e.OnEstablished(kPeer);
    // Frame 1 has to be there before the bad datagram, since it is what the start of frame 3
    // releases. Frame 3 then shows the gap, and neither 3 nor 4 is a key frame, so nothing more
    // comes before the marker. In the fourth case the offset 5 and 10 bytes reach 15, past the
    // frame's 10.
    Feed(e, Whole(1, 1));
    Feed(e, bytes);
    Feed(e, Whole(3, 0));
    Feed(e, Whole(4, 0));
    FeedEndMarker(e);
    ASSERT_TRUE(WaitFor([&] { return MarkerSeen(e); }, 5000));
    EXPECT_EQ(Delivered(e), std::vector<int>{1});
  }
}

// ---- Ending ------------------------------------------------------------------

TEST(PtpEvents, FatalStatusesAndTheEndOfTheLinkAreReported) {
  EventWnd window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "SALLIVO", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  // The host is not passed to any Probe; the endpoints find the report window through it, so it
  // must exist before the first one reports and outlive the last.
  Host host(1, 2);
  host.window = window.GetSafeHwnd();

  // The text is compared with its case: only "NOTFRIEND" leads to kNotFriend, other texts to
  // kEnded. The window gets code 8 for each of them, so it has to ask the endpoint for the state
  // or the text to tell them apart.
  struct Case {
    const char* text;
    int state;
  } cases[] = {{"NOTFRIEND", CIMPTPChatCustom::kNotFriend},
               {"notfriend", CIMPTPChatCustom::kEnded},
               {"连接失败", CIMPTPChatCustom::kEnded}};
  for (const Case& c : cases) {
    Probe e;
    e.OnFatalStatus(kPeer, c.text);
    EXPECT_EQ(e.GetLinkState(), c.state) << c.text;
    EXPECT_EQ(e.GetStatusText(), c.text);
    EXPECT_EQ(e.GetEventPeer(), kPeer);
  }
  // The three probes are already destroyed here, and their destructors end the link once more.
  // Three codes and no others show that ending a link that is already over reports nothing.
  EXPECT_EQ(window.Codes(), (std::vector<int>{8, 8, 8}));

  {
    Probe e;
    e.OnCancelCall(kPeer);
    EXPECT_EQ(e.GetLinkState(), CIMPTPChatCustom::kEnded);
    Probe f;
    f.OnRefuse(kPeer);
  }
  // 2 is the cancelled call and 3 the refused one; again the destructors add nothing.
  EXPECT_EQ(window.Codes(), (std::vector<int>{8, 8, 8, 2, 3}));

  Probe e;
  e.OnEstablished(kPeer);
  ASSERT_TRUE(e.WorkerRunning());
  EXPECT_EQ(e.Status(), 1);
  // The worker has to be stopped by the time this returns, as the next line checks at once without
  // waiting. The codes added are 5 for the established link and 6 for its end.
  e.OnDisconnect(kPeer);
  EXPECT_FALSE(e.WorkerRunning());
  EXPECT_EQ(e.Status(), 0);  // the codecs are closed
  EXPECT_EQ(e.GetLinkState(), CIMPTPChatCustom::kEnded);
  EXPECT_EQ(window.Codes(), (std::vector<int>{8, 8, 8, 2, 3, 5, 6}));
  EXPECT_EQ(window.last, static_cast<IAVIOCustomBase*>(&e));
}

}  // namespace
