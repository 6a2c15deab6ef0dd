// The windowed layer: each side alone against packets built by hand, then a
// pair of layers with their engines over paths with their own threads, on the
// test clock.
#include "plugins/filetransfer/FTPReceiver.h"

#include <filesystem>

#include "plugins/filetransfer/tests/FTPLayerTestSupport.h"

namespace ftp_test {
namespace {

using testing_support::WaitFor;
using Strings = std::vector<std::string>;

// Little-endian u32.
void Put(Bytes& b, DWORD v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
Bytes Head(DWORD type, DWORD argument) {
  Bytes b;
  Put(b, type);
  Put(b, argument);
  return b;
}
Bytes Info(const std::string& name, DWORD size) {
  Bytes b = Head(2, size);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  return b;
}
Bytes Data(DWORD sequence, size_t n, unsigned char fill) {
  Bytes b = Head(3, sequence);
  b.insert(b.end(), n, fill);
  return b;
}
Bytes AckOf(DWORD sequence) { return Head(4, sequence); }
Bytes AckZero(DWORD offset) {
  Bytes b = Head(4, 0);
  Put(b, offset);
  return b;
}

void Peer(FTPReceiver& layer, const Bytes& b) {
  layer.OnPeerData(reinterpret_cast<const char*>(b.data()), static_cast<unsigned>(b.size()));
}
void FromEngine(FTPReceiver& layer, const Bytes& b) {
  layer.Receive(reinterpret_cast<const char*>(b.data()), static_cast<unsigned>(b.size()));
}

// ---- The receiving side alone ----------------------------------------------------

class ReceivingLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    layer.SetLowerReceiver(&peer);
    layer.SetUpperReceiver(&engine);
  }
  Wire peer, engine;
  Watcher watch;
  FTPReceiver layer{FTPReceiver::ROLE_RECEIVER, &watch, 0};
};

TEST_F(ReceivingLayer, AcknowledgesEveryBlockAtOnceAndDeliversThemInOrder) {
  Peer(layer, Info("f.bin", 3000));
  EXPECT_EQ(peer.Sent(), std::vector<Bytes>{AckZero(0)});
  EXPECT_EQ(engine.Sent(), std::vector<Bytes>{Info("f.bin", 3000)});

  const Bytes b1 = Data(1, 1024, 'a'), b2 = Data(2, 1024, 'b'), b3 = Data(3, 952, 'c');
  Peer(layer, b3);
  Peer(layer, b2);
  EXPECT_EQ(engine.Count(), 1u);
  Peer(layer, b1);
  EXPECT_EQ(peer.Sent(), (std::vector<Bytes>{AckZero(0), AckOf(3), AckOf(2), AckOf(1)}));
  EXPECT_EQ(engine.Sent(), (std::vector<Bytes>{Info("f.bin", 3000), b1, b2, b3}));
  EXPECT_EQ(watch.Calls(), (Strings{"progress 952 31", "progress 1976 65", "progress 3000 100"}));

  // A repeat below the next expected block: acknowledged again, nothing else.
  Peer(layer, b2);
  EXPECT_EQ(peer.Sent().back(), AckOf(2));
  EXPECT_EQ(peer.Count(), 5u);
  EXPECT_EQ(engine.Count(), 4u);
  EXPECT_EQ(watch.Calls().size(), 3u);
  EXPECT_EQ(layer.ByteCount(), 3000u);

  // Holding every byte is not the end: the engine has to write them first.
  EXPECT_FALSE(watch.Ended());
  layer.OnComplete();
  EXPECT_EQ(watch.Last(), "complete");
}

TEST_F(ReceivingLayer, ALateFileInformationAfterADeliveredBlockIsDropped) {
  Peer(layer, Info("f.bin", 2000));
  // Before any block the engine may have it again (it answers with its
  // acknowledgement 0 once more).
  Peer(layer, Info("f.bin", 2000));
  Peer(layer, Data(1, 1024, 'a'));
  Peer(layer, Info("f.bin", 2000));
  EXPECT_EQ(engine.Sent(), (std::vector<Bytes>{Info("f.bin", 2000), Info("f.bin", 2000), Data(1, 1024, 'a')}));
  EXPECT_EQ(peer.Sent(), (std::vector<Bytes>{AckZero(0), AckZero(0), AckOf(1)}));
}

TEST_F(ReceivingLayer, BlocksBeforeTheFileInformationWaitForIt) {
  Peer(layer, Data(1, 10, 'a'));
  EXPECT_EQ(engine.Count(), 0u);
  Peer(layer, Info("f.bin", 10));
  EXPECT_EQ(engine.Sent(), (std::vector<Bytes>{Info("f.bin", 10), Data(1, 10, 'a')}));
}

// The engine has written nothing yet: it is handed its backlog, and the rest
// of the blocks in order wait here. A stop hands it every block kept in
// order (all acknowledged to the peer already) and drops those behind a
// gap; after it nothing is taken, acknowledged or handed on.
TEST_F(ReceivingLayer, AStopHandsTheEngineEveryBlockKeptInOrderAndTakesNothingMore) {
  Peer(layer, Info("f.bin", 400 * 1024));
  std::vector<Bytes> inOrder;
  for (DWORD s = 1; s <= 300; ++s) {
    inOrder.push_back(Data(s, 1024, static_cast<unsigned char>(s)));
    Peer(layer, inOrder.back());
  }
  Peer(layer, Data(305, 1024, 'x'));
  Peer(layer, Data(306, 1024, 'y'));
  EXPECT_EQ(engine.Count(), 1u + FTPReceiver::ENGINE_BACKLOG);
  const size_t acks = peer.Count();
  EXPECT_EQ(acks, 1u + 300u + 2u);

  layer.Stop();
  std::vector<Bytes> handed{Info("f.bin", 400 * 1024)};
  handed.insert(handed.end(), inOrder.begin(), inOrder.end());
  EXPECT_EQ(engine.Sent(), handed);

  Peer(layer, Data(301, 1024, 'z'));
  Peer(layer, Info("f.bin", 400 * 1024));
  FromEngine(layer, AckOf(300));
  EXPECT_EQ(peer.Count(), acks);
  EXPECT_EQ(engine.Sent(), handed);
}

TEST(ReceivingLayerResume, CountsTheEnginesFirstAcknowledgementZeroOnly) {
  Wire peer, engine;
  Watcher watch;
  FTPReceiver layer(FTPReceiver::ROLE_RECEIVER, &watch, 300000);
  layer.SetLowerReceiver(&peer);
  layer.SetUpperReceiver(&engine);
  Peer(layer, Info("f.bin", 1000000));
  EXPECT_EQ(peer.Sent(), std::vector<Bytes>{AckZero(300000)});
  for (int i = 0; i < 4; ++i) FromEngine(layer, AckZero(300000));
  // The engine's acknowledgements never go to the peer.
  FromEngine(layer, AckOf(1));
  EXPECT_EQ(peer.Count(), 1u);
  EXPECT_EQ(layer.ByteCount(), 300000u);
  Peer(layer, Data(1, 1024, 'a'));
  EXPECT_EQ(watch.Calls(), Strings{"progress 301024 30"});
}

// ---- The sending side alone ------------------------------------------------------

class SendingLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    layer.SetLowerReceiver(&peer);
    layer.SetUpperReceiver(&engine);
  }
  void TearDown() override { layer.Stop(); }
  // File information of `size`, the peer's acknowledgement 0 with `offset`.
  void Begin(DWORD size, DWORD offset = 0) {
    FromEngine(layer, Info("f.bin", size));
    Peer(layer, AckZero(offset));
  }
  // The resend timer runs; the clock stands still for it.
  plat::ScopedTestClock clock{1000};
  Wire peer, engine;
  Watcher watch;
  FTPReceiver layer{FTPReceiver::ROLE_SENDER, &watch, 0};
};

TEST_F(SendingLayer, AcknowledgesTheEngineAtOnceAndCompletesOnThePeersAcknowledgements) {
  Begin(1500);
  EXPECT_EQ(peer.Sent(), std::vector<Bytes>{Info("f.bin", 1500)});
  EXPECT_EQ(engine.Sent(), std::vector<Bytes>{AckZero(0)});
  FromEngine(layer, Data(1, 1024, 'a'));
  FromEngine(layer, Data(2, 476, 'b'));
  // A repeat from the engine goes nowhere.
  FromEngine(layer, Data(2, 476, 'b'));
  EXPECT_EQ(peer.Sent(), (std::vector<Bytes>{Info("f.bin", 1500), Data(1, 1024, 'a'), Data(2, 476, 'b')}));
  EXPECT_EQ(engine.Sent(), (std::vector<Bytes>{AckZero(0), AckOf(1), AckOf(2)}));
  EXPECT_EQ(layer.Outstanding(), 2u);

  Peer(layer, AckOf(2));
  Peer(layer, AckOf(7));  // nothing of ours: progress only
  EXPECT_FALSE(watch.Ended());
  Peer(layer, AckOf(1));
  // A repeated acknowledgement after completion reports both again.
  Peer(layer, AckOf(1));
  EXPECT_EQ(watch.Calls(), (Strings{"progress 476 31", "progress 476 31", "progress 1500 100", "complete",
                                    "progress 1500 100", "complete"}));
  // Once the peer acknowledged a block, the engine's repeat of it stays here.
  FromEngine(layer, Data(2, 476, 'b'));
  EXPECT_EQ(peer.Count(), 3u);
  EXPECT_EQ(layer.Outstanding(), 0u);
}

TEST_F(SendingLayer, OnlyTheFirstAcknowledgementZeroCountsAndNeverBeyondTheFile) {
  Begin(1500, 5000);
  EXPECT_EQ(layer.ByteCount(), 1500u);
  // The engine hears every one of them.
  EXPECT_EQ(engine.Sent(), std::vector<Bytes>{AckZero(5000)});
  FromEngine(layer, Data(1, 0, 0));
  Peer(layer, AckOf(1));
  EXPECT_EQ(watch.Calls(), (Strings{"progress 1500 100", "complete"}));
}

TEST_F(SendingLayer, ALateAcknowledgementZeroLeavesTheCount) {
  Begin(4000);
  for (DWORD s = 1; s <= 3; ++s) FromEngine(layer, Data(s, 1024, 'x'));
  for (DWORD s = 1; s <= 3; ++s) Peer(layer, AckOf(s));
  Peer(layer, AckZero(0));
  Peer(layer, AckZero(2000));
  EXPECT_EQ(layer.ByteCount(), 3072u);
  FromEngine(layer, Data(4, 928, 'x'));
  Peer(layer, AckOf(4));
  EXPECT_EQ(watch.Last(), "complete");
}

TEST_F(SendingLayer, AFullWindowWithholdsTheEnginesAcknowledgementUntilThePeerMakesRoom) {
  Begin(200 * 1024);
  for (DWORD s = 1; s <= 128; ++s) FromEngine(layer, Data(s, 1024, 'x'));
  EXPECT_EQ(engine.Count(), 128u);  // acknowledgement 0 and blocks 1 to 127
  EXPECT_EQ(engine.Sent().back(), AckOf(127));
  EXPECT_EQ(layer.Outstanding(), 128u);
  // The engine's resend of the waiting block: neither sent nor answered.
  FromEngine(layer, Data(128, 1024, 'x'));
  EXPECT_EQ(peer.Count(), 129u);
  EXPECT_EQ(engine.Count(), 128u);

  Peer(layer, AckOf(5));
  EXPECT_EQ(engine.Sent().back(), AckOf(128));
  EXPECT_EQ(layer.Outstanding(), 127u);
  // The next block fills the window again.
  FromEngine(layer, Data(129, 1024, 'x'));
  EXPECT_EQ(engine.Count(), 129u);
  Peer(layer, AckOf(6));
  EXPECT_EQ(engine.Sent().back(), AckOf(129));
  EXPECT_FALSE(watch.Ended());
}

TEST_F(SendingLayer, AFileOfWholeBlocksCompletesOnlyOnceThePeerHasItsEmptyLastBlock) {
  Begin(2048);
  FromEngine(layer, Data(1, 1024, 'a'));
  FromEngine(layer, Data(2, 1024, 'b'));
  Peer(layer, AckOf(1));
  Peer(layer, AckOf(2));
  // Every byte is acknowledged, but the block that tells the peer the file
  // ends has not even gone yet.
  EXPECT_FALSE(watch.Ended());
  FromEngine(layer, Data(3, 0, 0));
  EXPECT_FALSE(watch.Ended());
  Peer(layer, AckOf(3));
  EXPECT_EQ(watch.Calls(), (Strings{"progress 1024 50", "progress 2048 100", "progress 2048 100", "complete"}));
}

TEST_F(SendingLayer, AStopForgetsTheKeptBlocks) {
  Begin(4000);
  FromEngine(layer, Data(1, 1024, 'x'));
  layer.Stop();
  Peer(layer, AckOf(1));
  EXPECT_EQ(layer.ByteCount(), 0u);
  EXPECT_EQ(watch.Calls(), Strings{"progress 0 0"});
}

// ---- A pair of layers with their engines -------------------------------------------

// Completes by looking at the file: it must be whole and closed by then.
class FileWatcher : public Watcher {
 public:
  void OnComplete() override {
    std::ifstream in(path, std::ios::binary);
    atCompletion = Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Watcher::OnComplete();
  }
  std::string path;
  Bytes atCompletion;
};

class LayerPair : public EngineTest {
 protected:
  void TearDown() override {
    if (sender) sender->ReleaseEnd();
    for (TestLayer* l : {sendLayer.get(), recvLayer.get()})
      if (l) l->Stop();
    toReceiver.Close();
    toSender.Close();
    EngineTest::TearDown();
  }

  void Connect(const std::string& source, const std::string& target, DWORD resume = 0) {
    recvWatch.path = target;
    sendLayer = std::make_unique<TestLayer>(FTPReceiver::ROLE_SENDER, &senderWatch, resume);
    recvLayer = std::make_unique<TestLayer>(FTPReceiver::ROLE_RECEIVER, &recvWatch, resume);
    sender = std::make_shared<TestEngine>(source, IMFTP::ROLE_SENDER, sendLayer.get(), resume);
    receiver = std::make_shared<TestEngine>(target, IMFTP::ROLE_RECEIVER, recvLayer.get(), resume);
    engines = {sender, receiver};
    sender->SetLowerReceiver(sendLayer.get());
    receiver->SetLowerReceiver(recvLayer.get());
    sendLayer->SetUpperReceiver(sender.get());
    recvLayer->SetUpperReceiver(receiver.get());
    sendLayer->SetLowerReceiver(&toReceiver);
    recvLayer->SetLowerReceiver(&toSender);
    toReceiver.SetTarget(recvLayer.get());
    toSender.SetTarget(sendLayer.get());
  }
  void StartBoth() {
    ASSERT_TRUE(receiver->Start());
    ASSERT_TRUE(sender->Start());
  }
  bool Ended() { return senderWatch.Ended() && recvWatch.Ended(); }

  // Moves the test clock by `ms` and waits for a pass of every running timer.
  void StepAll(DWORD ms) {
    std::vector<std::pair<TestEngine*, int>> engineMarks;
    std::vector<std::pair<TestLayer*, int>> layerMarks;
    for (auto& e : engines)
      if (e->GetState() == IMFTP::STATE_RUNNING) engineMarks.emplace_back(e.get(), e->Mark());
    for (TestLayer* l : {sendLayer.get(), recvLayer.get()})
      if (l->Running()) layerMarks.emplace_back(l, l->Mark());
    plat::TestClock::Advance(ms);
    for (auto& [e, before] : engineMarks)
      ASSERT_TRUE(WaitFor([e = e, before = before] { return e->PassedSince(before); }, 5000));
    for (auto& [l, before] : layerMarks)
      ASSERT_TRUE(WaitFor([l = l, before = before] { return l->PassedSince(before); }, 5000));
  }
  // Lets the paths carry what they hold, then steps the clock until both
  // sides have ended.
  void RunToEnd(int steps = 300) {
    for (int i = 0; i < steps && !Ended(); ++i) {
      WaitFor([&] { return Ended() || (toReceiver.Idle() && toSender.Idle()); }, 2000);
      if (!Ended()) StepAll(200);
    }
    ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  }
  static bool HasAbort(Watcher& w) {
    for (const auto& c : w.Calls())
      if (c.rfind("abort", 0) == 0) return true;
    return false;
  }

  FileWatcher recvWatch;
  std::unique_ptr<TestLayer> sendLayer, recvLayer;
  std::shared_ptr<TestEngine> sender, receiver;
  LossyPath toReceiver, toSender;
};

TEST_F(LayerPair, AnEmptyFileCompletesOnBothSides) {
  WriteFile(Path("empty.txt"), {});
  Connect(Path("empty.txt"), Path("got.txt"));
  StartBoth();
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_EQ(senderWatch.Calls(), (Strings{"progress 1 1", "complete"}));
  EXPECT_EQ(recvWatch.Calls(), (Strings{"progress 1 1", "complete"}));
  EXPECT_TRUE(std::filesystem::exists(Path("got.txt")));
  EXPECT_TRUE(recvWatch.atCompletion.empty());
}

TEST_F(LayerPair, ALossyReorderingPathCarriesARandomFileIntact) {
  Bytes source(300 * 1024 + 77);
  std::mt19937 rng(4242);
  for (auto& c : source) c = static_cast<unsigned char>(rng());
  WriteFile(Path("r.bin"), source);
  Connect(Path("r.bin"), Path("got.bin"));
  toReceiver.SetImpairments({0.10, 0.05, 0.05, 11});
  toSender.SetImpairments({0.10, 0.05, 0.05, 12});
  StartBoth();
  RunToEnd();
  EXPECT_FALSE(HasAbort(senderWatch));
  EXPECT_FALSE(HasAbort(recvWatch));
  EXPECT_EQ(recvWatch.Last(), "complete");
  EXPECT_EQ(recvWatch.atCompletion, source);
  EXPECT_EQ(ReadFile(Path("got.bin")), source);
  EXPECT_GT(toReceiver.dropped.load(), 0);
  EXPECT_GT(toReceiver.doubled.load(), 0);
  EXPECT_GT(toReceiver.held.load(), 0);
  // The sender's last figure is the whole file.
  const Strings calls = senderWatch.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "progress " + std::to_string(source.size()) + " 100");
}

TEST_F(LayerPair, AResumedTransferCountsFromTheOffsetOnBothSides) {
  const Bytes source = Pattern(1000000, 3);
  WriteFile(Path("s.bin"), source);
  WriteFile(Path("got.bin"), Bytes(source.begin(), source.begin() + 300000));
  Connect(Path("s.bin"), Path("got.bin"), 300000);
  // The sender sends block 1 only once the receiving side has counted the
  // offset, so both first figures can be known.
  toSender.Hold(true);
  StartBoth();
  ASSERT_TRUE(WaitFor([&] { return recvLayer->ByteCount() == 300000; }));
  // The engine's repeats of its acknowledgement 0 add nothing.
  for (int i = 0; i < 3; ++i) FromEngine(*recvLayer, AckZero(300000));
  EXPECT_EQ(recvLayer->ByteCount(), 300000u);
  toSender.Hold(false);
  // A path that loses nothing needs no resend.
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  const Strings sent = senderWatch.Calls(), got = recvWatch.Calls();
  ASSERT_FALSE(sent.empty());
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(sent.front(), "progress 301024 30");
  EXPECT_EQ(got.front(), "progress 301024 30");
  // Completion only once the offset and the data make the whole file.
  const auto done = std::find(sent.begin(), sent.end(), "complete");
  ASSERT_NE(done, sent.end());
  ASSERT_NE(done, sent.begin());
  EXPECT_EQ(*(done - 1), "progress 1000000 100");
  EXPECT_EQ(std::count(sent.begin(), done, "progress 1000000 100"), 1);
  EXPECT_EQ(got, [] {
    Strings expect;
    for (DWORD bytes = 301024; bytes < 1000000; bytes += 1024)
      expect.push_back("progress " + std::to_string(bytes) + " " +
                       std::to_string(static_cast<unsigned>(static_cast<double>(bytes) / 1000000 * 100.0)));
    expect.push_back("progress 1000000 100");
    expect.push_back("complete");
    return expect;
  }());
  EXPECT_EQ(recvWatch.atCompletion, source);
}

// Ends the way to the receiver the moment the sender reports completion, as
// a person who closes the sending window at once ends the channel.
class CuttingWatcher : public Watcher {
 public:
  void OnComplete() override {
    if (cut) cut->Close();
    Watcher::OnComplete();
  }
  LossyPath* cut = nullptr;
};

TEST_F(LayerPair, ASenderThatEndsTheMomentItCompletesLeavesTheReceiverTheWholeFile) {
  // Whole blocks: the file ends with an empty block, read after the last
  // data. The sending engine is held there until every byte before it is
  // acknowledged.
  const Bytes source = Pattern(128 * 1024, 6);
  WriteFile(Path("whole.bin"), source);
  Connect(Path("whole.bin"), Path("got.bin"));
  CuttingWatcher cutter;
  cutter.cut = &toReceiver;
  sendLayer = std::make_unique<TestLayer>(FTPReceiver::ROLE_SENDER, &cutter, 0);
  sender = std::make_shared<TestEngine>(Path("whole.bin"), IMFTP::ROLE_SENDER, sendLayer.get(), 0);
  engines = {sender, receiver};
  sender->SetLowerReceiver(sendLayer.get());
  sendLayer->SetUpperReceiver(sender.get());
  sendLayer->SetLowerReceiver(&toReceiver);
  toSender.SetTarget(sendLayer.get());
  sender->HoldEnd();
  StartBoth();
  ASSERT_TRUE(WaitFor([&] {
    return sender->AtHeldEnd() && sendLayer->Outstanding() == 0 && toReceiver.Idle() && toSender.Idle();
  }));
  sender->ReleaseEnd();
  ASSERT_TRUE(WaitFor([&] { return cutter.Ended(); }));
  EXPECT_EQ(cutter.Last(), "complete");
  // Nothing crosses any more; what the receiver took must be the whole file.
  ASSERT_TRUE(WaitFor([&] { return recvWatch.Ended(); }, 5000)) << ReadFile(Path("got.bin")).size();
  EXPECT_EQ(recvWatch.Last(), "complete");
  EXPECT_EQ(recvWatch.atCompletion, source);
}

TEST_F(LayerPair, AFullWindowGoesOnOnceHeldBackAcknowledgementsArrive) {
  const Bytes source = Pattern(1000 * 1024 - 100, 5);
  WriteFile(Path("w.bin"), source);
  Connect(Path("w.bin"), Path("got.bin"));
  // Acknowledgement 0 through, then every acknowledgement of the peer held
  // back for two seconds.
  toSender.Hold(true, 1);
  StartBoth();
  ASSERT_TRUE(WaitFor([&] { return sendLayer->Outstanding() == FTPReceiver::WINDOW; }))
      << sendLayer->Outstanding() << " " << toSender.Count();
  for (int i = 0; i < 10; ++i) StepAll(200);
  EXPECT_EQ(sendLayer->Outstanding(), FTPReceiver::WINDOW);
  EXPECT_GE(sendLayer->resendPasses.load(), 2);
  toSender.Hold(false);
  ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  EXPECT_FALSE(HasAbort(senderWatch));
  EXPECT_FALSE(HasAbort(recvWatch));
  EXPECT_EQ(senderWatch.Last(), "complete");
  EXPECT_EQ(recvWatch.Last(), "complete");
  EXPECT_EQ(recvWatch.atCompletion, source);
}

// The receiving side with its engine, the sender played by hand: a second
// file information after block 3 must not make the engine start over.
TEST_F(EngineTest, ASecondFileInformationAfterABlockChangesNothingOnDisk) {
  FileWatcher watch;
  watch.path = Path("got.bin");
  TestLayer layer(FTPReceiver::ROLE_RECEIVER, &watch, 0);
  Wire toPeer;
  layer.SetLowerReceiver(&toPeer);
  auto engine = std::make_shared<TestEngine>(Path("got.bin"), IMFTP::ROLE_RECEIVER, &layer, 0);
  engines.push_back(engine);
  engine->SetLowerReceiver(&layer);
  layer.SetUpperReceiver(engine.get());
  ASSERT_TRUE(engine->Start());

  const Bytes source = Pattern(3 * 1024 + 500, 9);
  auto block = [&](DWORD s) {
    const size_t from = (s - 1) * 1024, to = std::min(source.size(), from + 1024);
    return Block(s, Bytes(source.begin() + static_cast<long>(from), source.begin() + static_cast<long>(to)));
  };
  Peer(layer, Info("x.bin", static_cast<DWORD>(source.size())));
  for (DWORD s = 1; s <= 3; ++s) Peer(layer, block(s));
  ASSERT_TRUE(WaitFor([&] { return ReadFile(Path("got.bin")).size() == 3072; }));
  Peer(layer, Info("x.bin", static_cast<DWORD>(source.size())));
  Peer(layer, block(4));
  ASSERT_TRUE(WaitFor([&] { return watch.Ended(); }));
  EXPECT_EQ(watch.Last(), "complete");
  EXPECT_EQ(watch.atCompletion, source);
  EXPECT_EQ(ReadFile(Path("got.bin")), source);
  // One acknowledgement 0, then one for each block.
  EXPECT_EQ(toPeer.Sent(), (std::vector<Bytes>{AckZero(0), AckOf(1), AckOf(2), AckOf(3), AckOf(4)}));
  engine->Stop();
}

// A receiving layer whose engine stops taking blocks for a while, as one
// whose disk falls behind: its thread waits inside its first progress report
// until the gate opens.
class StalledEngineLayer : public TestLayer {
 public:
  using TestLayer::TestLayer;
  void OnProgress(unsigned bytes, unsigned percent) override {
    std::unique_lock<std::mutex> g(m_gateLock);
    m_waiting = true;
    m_gate.wait(g, [this] { return m_open; });
    m_waiting = false;
    TestLayer::OnProgress(bytes, percent);
  }
  bool Waiting() {
    std::lock_guard<std::mutex> g(m_gateLock);
    return m_waiting;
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
  bool m_waiting = false;
};

// The sender, played by hand, sends far more blocks than the engine's thread
// queue can hold while the engine is stalled, and sends again only what the
// layer has not acknowledged, as a sender does. Every block acknowledged must
// reach the file.
TEST_F(EngineTest, AnEngineThatFallsFarBehindLosesNoAcknowledgedBlock) {
  FileWatcher watch;
  watch.path = Path("got.bin");
  StalledEngineLayer layer(FTPReceiver::ROLE_RECEIVER, &watch, 0);
  Wire toPeer;
  layer.SetLowerReceiver(&toPeer);
  auto engine = std::make_shared<TestEngine>(Path("got.bin"), IMFTP::ROLE_RECEIVER, &layer, 0);
  engines.push_back(engine);
  engine->SetLowerReceiver(&layer);
  layer.SetUpperReceiver(engine.get());
  ASSERT_TRUE(engine->Start());

  constexpr DWORD kBlocks = 12000;
  const Bytes source = Pattern(kBlocks * 1024 - 300, 13);
  auto block = [&](DWORD s) {
    const size_t from = (s - 1) * 1024, to = std::min(source.size(), from + 1024);
    return Block(s, Bytes(source.begin() + static_cast<long>(from), source.begin() + static_cast<long>(to)));
  };
  auto acknowledged = [&] {
    std::vector<bool> acked(kBlocks + 1, false);
    for (const Bytes& a : toPeer.Sent()) {
      auto p = FTPPacket::Decode(reinterpret_cast<const char*>(a.data()), static_cast<unsigned>(a.size()));
      if (p && p->Type() == FTPPacket::TYPE_ACK && p->Sequence() >= 1 && p->Sequence() <= kBlocks)
        acked[p->Sequence()] = true;
    }
    return acked;
  };
  Peer(layer, Info("big.bin", static_cast<DWORD>(source.size())));
  for (DWORD s = 1; s <= kBlocks; ++s) Peer(layer, block(s));
  ASSERT_TRUE(WaitFor([&] { return layer.Waiting(); }));
  layer.Open();
  // Rounds of the sender's resends of what is not acknowledged yet.
  for (int round = 0; round < 200 && !watch.Ended(); ++round) {
    const std::vector<bool> acked = acknowledged();
    for (DWORD s = 1; s <= kBlocks; ++s)
      if (!acked[s]) Peer(layer, block(s));
    WaitFor([&] { return watch.Ended(); }, 100);
  }
  ASSERT_TRUE(WaitFor([&] { return watch.Ended(); })) << ReadFile(Path("got.bin")).size();
  EXPECT_EQ(watch.Last(), "complete");
  EXPECT_TRUE(watch.atCompletion == source) << watch.atCompletion.size();
  engine->Stop();
}

}  // namespace
}  // namespace ftp_test
