// One engine at a time against a peer played by the test, packet by packet.
#include <sys/stat.h>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <cstdio>

#include "plugins/filetransfer/tests/FTPTestSupport.h"

namespace ftp_test {
namespace {

using testing_support::WaitFor;
using Strings = std::vector<std::string>;

// Drives one engine at a time through the block protocol, with the test as its peer. File
// information is answered by acknowledgement 0 with an offset, then each block by its own number,
// until a block shorter than 1024 bytes ends the file. Feed may return before the engine's thread
// has acted, so tests wait for a packet count or an end before they compare packets, observer
// calls and file content. Engines from Make are stopped in TearDown; those built by hand are
// stopped in the test, because they point to its local Wire and Watcher.
class SenderTest : public EngineTest {
 protected:
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning
  // the engine cannot do.
  std::shared_ptr<TestEngine> StartSender(const std::string& path) {
    auto e = Make(path, IMFTP::ROLE_SENDER, &senderWatch, &senderWire);
    EXPECT_TRUE(e->Start());
    return e;
  }
  // Feeds `datagram` and waits until the sender has passed on `count` packets in all.
  void FeedAndWait(IMFTP& e, const Bytes& datagram, size_t count) {
    Feed(e, datagram);
    // The count is a total since the start, not an increase. A failing ASSERT leaves only this
    // helper; the calling test runs on with the failure recorded.
    ASSERT_TRUE(WaitFor([&] { return senderWire.Count() >= count; })) << "sent " << senderWire.Count();
  }
};

TEST_F(SenderTest, AnswersTheAcknowledgementBeforeTheCurrentWithItsLastPacket) {
  const Bytes source = Pattern(1500);
  WriteFile(Path("a.txt"), source);
  auto e = StartSender(Path("a.txt"));
  ASSERT_TRUE(WaitFor([&] { return senderWire.Count() == 1; }));
  // The file information goes out on Start alone, before the peer has said anything.
  EXPECT_EQ(senderWire.Sent()[0], ToBytes(*FTPPacket::FileInfo("a.txt", 1500)));

  FeedAndWait(*e, ToBytes(*FTPPacket::Ack0(0)), 2);
  const Bytes block1 = Block(1, Bytes(source.begin(), source.begin() + 1024));
  EXPECT_EQ(senderWire.Sent()[1], block1);
  // Acknowledgement 0 again: block 1 went unanswered, so it goes again.
  FeedAndWait(*e, ToBytes(*FTPPacket::Ack0(0)), 3);
  EXPECT_EQ(senderWire.Sent()[2], block1);
  FeedAndWait(*e, ToBytes(*FTPPacket::Ack(1)), 4);
  // 1500 bytes make one full block of 1024 and one of 476. The second is short, so its
  // acknowledgement completes the transfer.
  const Bytes block2 = Block(2, Bytes(source.begin() + 1024, source.end()));
  EXPECT_EQ(senderWire.Sent()[3], block2);
  // Out of order: ignored.
  Feed(*e, ToBytes(*FTPPacket::Ack(7)));
  // Nothing can be waited for when a packet is ignored. An answer to acknowledgement 7 would show
  // up as the fifth packet or as a sixth in the final count.
  FeedAndWait(*e, ToBytes(*FTPPacket::Ack(1)), 5);
  EXPECT_EQ(senderWire.Sent()[4], block2);
  Feed(*e, ToBytes(*FTPPacket::Ack(2)));
  ASSERT_TRUE(WaitFor([&] { return senderWatch.Ended(); }));
  // 1024 of 1500 is 68.3 percent, rounded down. Both blocks went out twice, yet each is reported
  // once: a resend is no progress.
  EXPECT_EQ(senderWatch.Calls(), (Strings{"progress 1024 68", "progress 1500 100", "complete"}));
  // An exact count is possible because the test clock stands still here, so no timed resend adds
  // to it.
  EXPECT_EQ(senderWire.Count(), 5u);
  EXPECT_EQ(e->GetState(), IMFTP::STATE_ENDED);
}

TEST_F(SenderTest, ResumeOffsetBeyondTheFileStartsAtItsEnd) {
  WriteFile(Path("a.txt"), Pattern(1500));
  auto e = StartSender(Path("a.txt"));
  ASSERT_TRUE(WaitFor([&] { return senderWire.Count() == 1; }));
  FeedAndWait(*e, ToBytes(*FTPPacket::Ack0(5000)), 2);
  // The offset 5000 is cut to the file's 1500 bytes. Nothing is left to send, yet an empty block 1
  // still goes out, because a short block is what tells the receiver that the file has ended.
  // Numbering starts at 1 whatever the offset.
  EXPECT_EQ(senderWire.Sent()[1], Block(1, {}));
  Feed(*e, ToBytes(*FTPPacket::Ack(1)));
  ASSERT_TRUE(WaitFor([&] { return senderWatch.Ended(); }));
  // The bytes skipped by the offset count as done, hence 1500 and 100 percent for an empty block.
  EXPECT_EQ(senderWatch.Calls(), (Strings{"progress 1500 100", "complete"}));
}

TEST_F(SenderTest, AFileThatCannotBeSentEndsWithAbortThreeAndSendsNothing) {
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  // 4 GiB do not fit the size field (a sparse file: no space is taken).
  std::ofstream(Path("huge.bin")).close();
  // This is one more than 32 bits can hold. Cut to 32 bits the size would be 0, and the file would
  // pass for an empty one.
  std::filesystem::resize_file(Path("huge.bin"), 0x100000000ull);
  for (const std::string& path : {Path("missing.txt"), Path("folder"), std::string(), Path("huge.bin")}) {
    Watcher watch;
    Wire wire;
    auto e = std::make_shared<TestEngine>(path, IMFTP::ROLE_SENDER, &watch, 0);
    e->SetLowerReceiver(&wire);
    // Start succeeds even for these paths; the failure reaches the caller only through the
    // observer.
    ASSERT_TRUE(e->Start());
    ASSERT_TRUE(WaitFor([&] { return watch.Ended(); })) << path;
    EXPECT_EQ(watch.Calls(), Strings{"abort 3"}) << path;
    EXPECT_EQ(wire.Count(), 0u) << path;
    // This engine is not in the fixture's list, so TearDown does not stop it. It must be stopped
    // before the wire and the observer go out of scope.
    e->Stop();
  }
}

TEST_F(SenderTest, AFailedReadEndsWithAbortThreeAndNoLastBlock) {
  const Bytes source = Pattern(5000);
  WriteFile(Path("a.txt"), source);
  auto e = Make(Path("a.txt"), IMFTP::ROLE_SENDER, &senderWatch, &senderWire);
  // Set before Start, because the engine's thread reads it without a lock. Blocks 1 and 2 take the
  // first two reads, so acknowledgement 2 leads to the failing one.
  e->failRead = 3;
  ASSERT_TRUE(e->Start());
  ASSERT_TRUE(WaitFor([&] { return senderWire.Count() == 1; }));
  FeedAndWait(*e, ToBytes(*FTPPacket::Ack0(0)), 2);
  FeedAndWait(*e, ToBytes(*FTPPacket::Ack(1)), 3);
  Feed(*e, ToBytes(*FTPPacket::Ack(2)));
  ASSERT_TRUE(WaitFor([&] { return senderWatch.Ended(); }));
  EXPECT_EQ(senderWatch.Calls(), (Strings{"progress 1024 20", "progress 2048 40", "abort 3"}));
  const auto sent = senderWire.Sent();
  // File information and two blocks. A failed read must not go out as an empty block, which the
  // receiver would take for the end of the file and so complete a truncated copy.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], Block(2, Bytes(source.begin() + 1024, source.begin() + 2048)));
}

TEST_F(SenderTest, SendsTheBareGbkNameOfItsFile) {
  // "乗" is 81 5C in GBK: its second byte is no separator.
  const std::string gbkName = "文件乗.txt";
  // The file on disk has the UTF-8 name while the engine is given the GBK one, so it has to
  // convert the path to open the file but send the name in GBK.
  const std::string utf8Name = reinterpret_cast<const char*>(u8"文件乗.txt");
  WriteFile(Path(utf8Name), Pattern(10));
  // The backslash is a separator here. A search byte by byte for the last one would stop inside
  // "乗" and send just ".txt".
  auto e = StartSender(dir + "\\" + gbkName);
  ASSERT_TRUE(WaitFor([&] { return senderWire.Count() == 1; }));
  EXPECT_EQ(senderWire.Sent()[0], ToBytes(*FTPPacket::FileInfo(gbkName, 10)));
  // Two characters of two bytes each come before it, hence position 4. This makes sure that the
  // literal really is GBK and holds the 5C byte the test is about.
  EXPECT_EQ(gbkName.substr(4, 2), std::string("\x81\x5C"));
}

TEST_F(SenderTest, SilenceEndsItAfterFifteenSecondsWhileItResendsItsLastPacket) {
  WriteFile(Path("a.txt"), Pattern(100));
  auto e = StartSender(Path("a.txt"));
  ASSERT_TRUE(WaitFor([&] { return senderWire.Count() == 1; }));
  const DWORD sentAt = GetTickCount();
  // The check of the timer thread comes every 400 ms.
  // Stepping ends in the pass that fires the time-out, so every later timer
  // call belongs to an engine that has ended.
  for (int i = 0; i < 60 && e->Fired(IMFTP::TIMER_IDLE).empty(); ++i) Step(IMFTP::TIMER_GRANULARITY);
  ASSERT_TRUE(WaitFor([&] { return senderWatch.Ended(); }));
  EXPECT_EQ(senderWatch.Calls(), Strings{"abort 2"});

  const std::vector<DWORD> idle = e->Fired(IMFTP::TIMER_IDLE);
  ASSERT_EQ(idle.size(), 1u);
  // The clock moves in steps of 400 ms, and 37 steps make 14800. The first step past 15000 is the
  // 38th, at 15200.
  EXPECT_GT(idle[0] - sentAt, 15000u);
  EXPECT_LE(idle[0] - sentAt, 15400u);

  std::vector<DWORD> resends = e->Fired(IMFTP::TIMER_RESEND);
  ASSERT_GE(resends.size(), 12u);
  DWORD previous = sentAt;
  for (DWORD at : resends) {
    // At exactly 800 ms a resend is not yet due, so it comes with the next step, at 1200. Twelve
    // of these fit into the 15200 ms before the time-out.
    EXPECT_GT(at - previous, 800u);
    EXPECT_LE(at - previous, 1200u);
    previous = at;
  }
  // Each was the file information again.
  const auto sent = senderWire.Sent();
  // The one extra packet is the first sending.
  EXPECT_EQ(sent.size(), resends.size() + 1);
  for (const Bytes& b : sent) EXPECT_EQ(b, sent[0]);
}

class ReceiverTest : public EngineTest {
 protected:
  // A receiver sends nothing on Start; its first packet is the answer to the file information.
  // `resume` is the offset it was told to continue from.
  std::shared_ptr<TestEngine> StartReceiver(const std::string& path, DWORD resume = 0) {
    auto e = Make(path, IMFTP::ROLE_RECEIVER, &receiverWatch, &receiverWire, resume);
    EXPECT_TRUE(e->Start());
    return e;
  }
  void FeedAndWait(IMFTP& e, const Bytes& datagram, size_t count) {
    Feed(e, datagram);
    ASSERT_TRUE(WaitFor([&] { return receiverWire.Count() >= count; })) << "sent " << receiverWire.Count();
  }
};

TEST_F(ReceiverTest, ARepeatedBlockIsNotWrittenAgainAndGetsTheLastAcknowledgement) {
  auto e = StartReceiver(Path("got.bin"));
  FeedAndWait(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 1030)), 1);
  EXPECT_EQ(receiverWire.Sent()[0], ToBytes(*FTPPacket::Ack0(0)));
  const Bytes first(1024, 'a');
  FeedAndWait(*e, Block(1, first), 2);
  EXPECT_EQ(receiverWire.Sent()[1], ToBytes(*FTPPacket::Ack(1)));
  // The repeat carries other bytes than the first time, so writing it would show in the file.
  FeedAndWait(*e, Block(1, Bytes(1024, 'b')), 3);
  EXPECT_EQ(receiverWire.Sent()[2], ToBytes(*FTPPacket::Ack(1)));
  // Out of order: nothing written, nothing sent.
  Feed(*e, Block(3, Bytes(6, 'c')));
  // Three packets went out before. The short block 2 ends the file, and its acknowledgement goes
  // out five times, which makes eight. An ended engine drops what arrives, so it could not answer
  // if the peer missed a single one and repeated the block.
  FeedAndWait(*e, Block(2, Bytes(6, 'd')), 8);
  const auto sent = receiverWire.Sent();
  ASSERT_EQ(sent.size(), 8u);
  for (size_t i = 3; i < 8; ++i) EXPECT_EQ(sent[i], ToBytes(*FTPPacket::Ack(2)));
  ASSERT_TRUE(WaitFor([&] { return receiverWatch.Ended(); }));
  // 1024 of 1030 is 99.4 percent, rounded down. The repeated block 1 is not reported again.
  EXPECT_EQ(receiverWatch.Calls(), (Strings{"progress 1024 99", "progress 1030 100", "complete"}));
  Bytes expected = first;
  expected.insert(expected.end(), 6, 'd');
  EXPECT_EQ(ReadFile(Path("got.bin")), expected);
}

TEST_F(ReceiverTest, ASecondFileInformationStartsAgainWithTheFileCreatedAnew) {
  auto e = StartReceiver(Path("got.bin"));
  FeedAndWait(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 3000)), 1);
  FeedAndWait(*e, Block(1, Bytes(1024, 'a')), 2);
  FeedAndWait(*e, Block(2, Bytes(1024, 'b')), 3);
  FeedAndWait(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 10)), 4);
  EXPECT_EQ(receiverWire.Sent()[3], ToBytes(*FTPPacket::Ack0(0)));
  // The file is emptied before acknowledgement 0 goes out, so it can be checked as soon as that
  // packet is seen.
  EXPECT_TRUE(ReadFile(Path("got.bin")).empty());
  // Numbering starts again too, so block 1 is new and not a repeat. Four packets plus five final
  // acknowledgements make nine.
  FeedAndWait(*e, Block(1, Bytes(10, 'z')), 9);
  ASSERT_TRUE(WaitFor([&] { return receiverWatch.Ended(); }));
  EXPECT_EQ(receiverWire.Sent()[8], ToBytes(*FTPPacket::Ack(1)));
  // Progress falls back after the restart and is measured against the new size of 10.
  EXPECT_EQ(receiverWatch.Calls(), (Strings{"progress 1024 34", "progress 2048 68", "progress 10 100", "complete"}));
  EXPECT_EQ(ReadFile(Path("got.bin")), Bytes(10, 'z'));
}

TEST_F(ReceiverTest, APeerAbortEndsItWithThePeersReasonAndOtherTypesAreIgnored) {
  auto e = StartReceiver(Path("got.bin"));
  FeedAndWait(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 3000)), 1);
  // The first byte is the type, and 9 is none that the engine knows. The block fed next is
  // answered as usual.
  Feed(*e, {0x09, 0, 0, 0, 1, 0, 0, 0});
  FeedAndWait(*e, Block(1, Bytes(1024, 'a')), 2);
  // Type 5 is the peer's abort, with the reason in the bytes from the fifth on. The engine reports
  // it and sends no answer.
  Feed(*e, {0x05, 0, 0, 0, 0x07, 0, 0, 0});
  ASSERT_TRUE(WaitFor([&] { return receiverWatch.Ended(); }));
  EXPECT_EQ(receiverWatch.Calls(), (Strings{"progress 1024 34", "abort 7"}));
  EXPECT_EQ(receiverWire.Count(), 2u);
  // Ended: what comes later is dropped, and the partial file is kept.
  Feed(*e, Block(2, Bytes(1024, 'b')));
  EXPECT_EQ(ReadFile(Path("got.bin")), Bytes(1024, 'a'));
  EXPECT_EQ(receiverWatch.Calls().size(), 2u);
}

TEST_F(ReceiverTest, TheSenderIgnoresOtherTypesAndEndsOnAPeerAbortToo) {
  WriteFile(Path("a.txt"), Pattern(2000));
  auto e = Make(Path("a.txt"), IMFTP::ROLE_SENDER, &senderWatch, &senderWire);
  ASSERT_TRUE(e->Start());
  ASSERT_TRUE(WaitFor([&] { return senderWire.Count() == 1; }));
  Feed(*e, {0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Feed(*e, ToBytes(*FTPPacket::Ack0(0)));
  ASSERT_TRUE(WaitFor([&] { return senderWire.Count() == 2; }));
  // The reason is read low byte first: 0x09 + 0x01 * 256 = 265.
  Feed(*e, {0x05, 0, 0, 0, 0x09, 0x01, 0, 0});
  ASSERT_TRUE(WaitFor([&] { return senderWatch.Ended(); }));
  // Block 1 was never acknowledged and still counts: the sender reports progress when it sends a
  // block.
  EXPECT_EQ(senderWatch.Calls(), (Strings{"progress 1024 51", "abort 265"}));
  EXPECT_EQ(senderWire.Count(), 2u);
}

TEST_F(ReceiverTest, LocalFileFailuresEndWithAbortThree) {
  const struct {
    const char* what;
    std::string path;
    DWORD resume;
    size_t sent;  // packets sent before the end
  } cases[] = {
      {"folder missing", Path("none/got.bin"), 0, 0},
      {"resume of a missing file", Path("missing.bin"), 100, 0},
      {"the path is a folder", dir, 0, 0},
      {"write fails", "/dev/full", 0, 1},
  };
  for (const auto& c : cases) {
    // /dev/full opens normally but fails writes with "no space left". Where the system lacks it,
    // the case is skipped.
    if (c.path == "/dev/full" && ::access("/dev/full", W_OK) != 0) continue;
    Watcher watch;
    Wire wire;
    auto e = std::make_shared<TestEngine>(c.path, IMFTP::ROLE_RECEIVER, &watch, c.resume);
    e->SetLowerReceiver(&wire);
    ASSERT_TRUE(e->Start());
    // Both packets are fed without waiting between them, since in the first three cases no answer
    // comes that could be waited for.
    Feed(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 3000)));
    Feed(*e, Block(1, Bytes(1024, 'a')));
    ASSERT_TRUE(WaitFor([&] { return watch.Ended(); })) << c.what;
    EXPECT_EQ(watch.Calls(), Strings{"abort 3"}) << c.what;
    // For the failed write the one packet is acknowledgement 0. Block 1 is not acknowledged,
    // because its bytes never reached the file.
    EXPECT_EQ(wire.Count(), c.sent) << c.what;
    e->Stop();
  }
  EXPECT_FALSE(std::filesystem::exists(Path("none")));
  EXPECT_FALSE(std::filesystem::exists(Path("missing.bin")));
}

TEST_F(ReceiverTest, WithoutAPathNothingIsCreatedUnderThePeersName) {
  const std::filesystem::path work = Path("work");
  std::filesystem::create_directories(work);
  const std::filesystem::path before = std::filesystem::current_path();
  // With this as working folder, each of the three names would create its file somewhere under
  // `dir`, where the listing at the end finds it.
  std::filesystem::current_path(work);
  for (const std::string& name : {std::string("peer.txt"), std::string("../escaped.txt"), dir + "/absolute.txt"}) {
    Watcher watch;
    Wire wire;
    auto e = std::make_shared<TestEngine>("", IMFTP::ROLE_RECEIVER, &watch, 0);
    e->SetLowerReceiver(&wire);
    ASSERT_TRUE(e->Start());
    Feed(*e, ToBytes(*FTPPacket::FileInfo(name, 5)));
    Feed(*e, Block(1, Bytes(5, 'x')));
    ASSERT_TRUE(WaitFor([&] { return watch.Ended(); })) << name;
    EXPECT_EQ(watch.Calls(), Strings{"abort 3"}) << name;
    EXPECT_EQ(wire.Count(), 0u) << name;
    e->Stop();
  }
  // The working folder belongs to the whole process, so it is put back before TearDown removes the
  // scratch folder and other tests run.
  std::filesystem::current_path(before);
  // The scratch folder holds nothing but the empty working folder.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) found.push_back(entry.path().string());
  EXPECT_EQ(found, std::vector<std::string>{work.string()});
}

TEST_F(ReceiverTest, StopEndsARunningEngineSilentlyAndChangesNothingAfterCompletion) {
  auto e = StartReceiver(Path("got.bin"));
  FeedAndWait(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 3000)), 1);
  FeedAndWait(*e, Block(1, Bytes(1024, 'a')), 2);
  ASSERT_TRUE(plat::PostThreadMessage(e->ThreadId(), WM_FTP_STOP));
  // This stop is not reported to the observer, so the state is the only thing to wait for.
  ASSERT_TRUE(WaitFor([&] { return e->GetState() == IMFTP::STATE_ENDED; }));
  Feed(*e, Block(2, Bytes(10, 'b')));
  e->Stop();
  EXPECT_EQ(receiverWatch.Calls(), Strings{"progress 1024 34"});
  EXPECT_EQ(receiverWire.Count(), 2u);
  EXPECT_EQ(ReadFile(Path("got.bin")), Bytes(1024, 'a'));

  // A completed engine: the stop finds nothing to end.
  Watcher watch;
  Wire wire;
  auto done = std::make_shared<TestEngine>(Path("done.bin"), IMFTP::ROLE_RECEIVER, &watch, 0);
  done->SetLowerReceiver(&wire);
  ASSERT_TRUE(done->Start());
  Feed(*done, ToBytes(*FTPPacket::FileInfo("peer.bin", 3)));
  Feed(*done, Block(1, Bytes(3, 'c')));
  ASSERT_TRUE(WaitFor([&] { return watch.Ended(); }));
  // The result is not checked: the engine has completed, and its thread may already be gone.
  plat::PostThreadMessage(done->ThreadId(), WM_FTP_STOP);
  done->Stop();
  EXPECT_EQ(watch.Calls(), (Strings{"progress 3 100", "complete"}));
  // One acknowledgement 0 and five times the final acknowledgement 1.
  EXPECT_EQ(wire.Count(), 6u);
  EXPECT_EQ(ReadFile(Path("done.bin")), Bytes(3, 'c'));
  // An engine serves one transfer and cannot be started again.
  EXPECT_FALSE(done->Start());
}

// An observer whose progress reports wait while its gate is shut: an engine
// busy with one block while more are handed to it.
class GatedWatcher : public Watcher {
 public:
  // Runs on the engine's thread and so holds the engine here. The call is recorded first and
  // counted before the wait, so once Waits() returns 1 a test knows the engine is held and can
  // fill its queue. Once opened, the gate stays open and later reports pass straight through.
  void OnProgress(unsigned bytesDone, unsigned percent) override {
    Watcher::OnProgress(bytesDone, percent);
    std::unique_lock<std::mutex> g(m_gateLock);
    ++m_waits;
    m_gate.wait(g, [this] { return m_open; });
  }
  int Waits() {
    std::lock_guard<std::mutex> g(m_gateLock);
    return m_waits;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> g(m_gateLock);
      m_open = true;
    }
    m_gate.notify_all();
  }

 private:
  std::mutex m_gateLock;
  std::condition_variable m_gate;
  bool m_open = false;
  int m_waits = 0;
};

// The engine thread told to quit while blocks handed to it wait in its queue
// (the layer has acknowledged them to the peer): it writes them before it
// ends, and closes the file.
TEST_F(ReceiverTest, AQuitWritesTheBlocksHandedOverBeforeTheEngineEnds) {
  GatedWatcher gated;
  auto e = Make(Path("got.bin"), IMFTP::ROLE_RECEIVER, &gated, &receiverWire);
  ASSERT_TRUE(e->Start());
  // Thirty blocks are announced and only twenty come, so the transfer cannot complete by itself
  // and the end must be due to the quit.
  Feed(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 30 * 1024)));
  Feed(*e, Block(1, Bytes(1024, 1)));
  ASSERT_TRUE(WaitFor([&] { return gated.Waits() == 1; }));
  ASSERT_TRUE(plat::PostThreadMessage(e->ThreadId(), WM_QUIT));
  // The quit is already in the queue, so these blocks stand behind it. Each is filled with its own
  // number, so a lost or misplaced block shows in the file.
  for (unsigned char s = 2; s <= 20; ++s) Feed(*e, Block(s, Bytes(1024, s)));
  gated.Open();
  ASSERT_TRUE(WaitFor([&] { return e->GetState() == IMFTP::STATE_ENDED; }));
  e->Stop();
  Bytes expected;
  for (unsigned char s = 1; s <= 20; ++s) expected.insert(expected.end(), 1024, s);
  EXPECT_EQ(ReadFile(Path("got.bin")), expected);
  // A quit is neither a completion nor an abort, so the observer hears of no end.
  EXPECT_FALSE(gated.Ended());
}

// The idle time-out on its way while a block waits behind it: the block
// ends the silence, so it is written and the transfer goes on.
TEST_F(ReceiverTest, ATimeOutOvertakenByABlockIsNotAnEnd) {
  GatedWatcher gated;
  auto e = Make(Path("got.bin"), IMFTP::ROLE_RECEIVER, &gated, &receiverWire);
  ASSERT_TRUE(e->Start());
  Feed(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 3 * 1024)));
  Feed(*e, Block(1, Bytes(1024, 1)));
  ASSERT_TRUE(WaitFor([&] { return gated.Waits() == 1; }));
  // Posted while the engine is held in block 1, so the time-out is reached before block 2, which
  // is fed after it.
  ASSERT_TRUE(plat::PostThreadMessage(e->ThreadId(), WM_FTP_TIMEOUT, IMFTP::ABORT_TIMEOUT));
  Feed(*e, Block(2, Bytes(1024, 2)));
  gated.Open();
  // Acknowledgements 0, 1 and 2. The third shows that block 2 was handled after the time-out
  // message.
  ASSERT_TRUE(WaitFor([&] { return receiverWire.Count() >= 3; }));
  EXPECT_EQ(e->GetState(), IMFTP::STATE_RUNNING);
  EXPECT_EQ(gated.Calls(), (Strings{"progress 1024 33", "progress 2048 66"}));
  EXPECT_EQ(receiverWire.Sent()[2], ToBytes(*FTPPacket::Ack(2)));
  // A time-out with nothing behind it ends it.
  ASSERT_TRUE(plat::PostThreadMessage(e->ThreadId(), WM_FTP_TIMEOUT, IMFTP::ABORT_TIMEOUT));
  ASSERT_TRUE(WaitFor([&] { return gated.Ended(); }));
  EXPECT_EQ(gated.Last(), "abort 2");
}

}  // namespace
}  // namespace ftp_test
