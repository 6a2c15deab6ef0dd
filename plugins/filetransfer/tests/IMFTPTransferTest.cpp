// A sending and a receiving engine wired back to back, on the test clock.
#include <random>

#include "plugins/filetransfer/tests/FTPTestSupport.h"

namespace ftp_test {
namespace {

using testing_support::WaitFor;
using Strings = std::vector<std::string>;

// Two engines run against each other: what one hands to its wire goes to the other, and the
// watches record how each side ends. Run only starts the transfer, so a test calls WaitForBoth
// before it compares wires, watches and files.
class TransferTest : public EngineTest {
 protected:
  // Wires a sender of `source` to a receiver writing `target`, and starts both.
  void Run(const std::string& source, const std::string& target, DWORD resume = 0) {
    sender = Make(source, IMFTP::ROLE_SENDER, &senderWatch, &senderWire);
    receiver = Make(target, IMFTP::ROLE_RECEIVER, &receiverWatch, &receiverWire, resume);
    // The wires are crossed before either engine starts, and the receiver starts first, so the
    // sender's opening packet finds its peer in place and running.
    senderWire.peer = receiver.get();
    receiverWire.peer = sender.get();
    ASSERT_TRUE(receiver->Start());
    ASSERT_TRUE(sender->Start());
  }
  void WaitForBoth() {
    ASSERT_TRUE(WaitFor([&] { return senderWatch.Ended() && receiverWatch.Ended(); }));
  }
  std::vector<size_t> Lengths(Wire& wire) {
    std::vector<size_t> out;
    for (const Bytes& b : wire.Sent()) out.push_back(b.size());
    return out;
  }

  std::shared_ptr<TestEngine> sender, receiver;
};

TEST_F(TransferTest, AnEmptyFileGoesAsOneEmptyBlock) {
  WriteFile(Path("empty.txt"), {});
  Run(Path("empty.txt"), Path("got.txt"));
  WaitForBoth();
  EXPECT_EQ(senderWire.Sent(), (std::vector<Bytes>{ToBytes(*FTPPacket::FileInfo("empty.txt", 0)), Block(1, {})}));
  // The closing block is acknowledged five times over. A size of 0 gives no percentage to work
  // out, so both sides report 1 byte and 1 percent.
  const Bytes ack1 = ToBytes(*FTPPacket::Ack(1));
  EXPECT_EQ(receiverWire.Sent(), (std::vector<Bytes>{ToBytes(*FTPPacket::Ack0(0)), ack1, ack1, ack1, ack1, ack1}));
  EXPECT_EQ(senderWatch.Calls(), (Strings{"progress 1 1", "complete"}));
  EXPECT_EQ(receiverWatch.Calls(), (Strings{"progress 1 1", "complete"}));
  ASSERT_TRUE(std::filesystem::exists(Path("got.txt")));
  EXPECT_EQ(std::filesystem::file_size(Path("got.txt")), 0u);
}

TEST_F(TransferTest, AMultipleOfTheBlockSizeEndsWithAnEmptyBlock) {
  const Bytes source = Pattern(2048);
  WriteFile(Path("b.bin"), source);
  Run(Path("b.bin"), Path("got.bin"));
  WaitForBoth();
  // A block under 1024 bytes ends the file. 2048 bytes fill two blocks exactly (1024 + 8 header
  // bytes = 1032 each), so a bare header of 8 must follow. It is reported as progress too, hence
  // 2048 twice below.
  EXPECT_EQ(Lengths(senderWire), (std::vector<size_t>{8 + 6, 1032, 1032, 8}));
  EXPECT_EQ(senderWatch.Calls(), (Strings{"progress 1024 50", "progress 2048 100", "progress 2048 100", "complete"}));
  EXPECT_EQ(receiverWatch.Calls(), (Strings{"progress 1024 50", "progress 2048 100", "progress 2048 100", "complete"}));
  EXPECT_EQ(ReadFile(Path("got.bin")), source);
}

TEST_F(TransferTest, ResumesWhereTheReceiversFileEnds) {
  const Bytes source = Pattern(1500);
  WriteFile(Path("c.bin"), source);
  WriteFile(Path("got.bin"), Bytes(source.begin(), source.begin() + 1000));
  Run(Path("c.bin"), Path("got.bin"), 1000);
  WaitForBoth();
  // The resume offset closes the Ack0, low byte first: 1000 is 0x3E8, so E8 03 00 00.
  EXPECT_EQ(receiverWire.Sent()[0], (Bytes{0x04, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0}));
  const auto sent = senderWire.Sent();
  ASSERT_EQ(sent.size(), 2u);
  // Block numbers count from the resume point, so the first one sent is block 1. The 500 bytes
  // left fit in it, and being short it also ends the file.
  EXPECT_EQ(sent[1], Block(1, Bytes(source.begin() + 1000, source.end())));
  EXPECT_EQ(senderWatch.Calls(), (Strings{"progress 1500 100", "complete"}));
  EXPECT_EQ(receiverWatch.Calls(), (Strings{"progress 1500 100", "complete"}));
  EXPECT_EQ(ReadFile(Path("got.bin")), source);
}

TEST_F(TransferTest, ALossyPathCarriesARandomFileIntact) {
  Bytes source(20000);
  // The fixed seed gives the same bytes on each run.
  std::mt19937 rng(20000);
  for (auto& c : source) c = static_cast<unsigned char>(rng());
  WriteFile(Path("d.bin"), source);
  senderWire.lossy = true;
  receiverWire.lossy = true;
  Run(Path("d.bin"), Path("got.bin"));
  // Resends come from the test clock; the path itself is instant.
  for (int i = 0; i < 400 && !(senderWatch.Ended() && receiverWatch.Ended()); ++i) Step(200);
  WaitForBoth();
  EXPECT_EQ(senderWatch.Last(), "complete");
  EXPECT_EQ(receiverWatch.Last(), "complete");
  EXPECT_EQ(ReadFile(Path("got.bin")), source);
  // Losses were made good by resends.
  EXPECT_GT(senderWire.Count(), 21u);
}

}  // namespace
}  // namespace ftp_test

namespace ftp_test {
namespace {

// The engine's thread keeps it while it runs: its owner may let go first.
TEST_F(EngineTest, ARunningEngineOutlivesItsOwnerAndEndsItselfWhenDone) {
  auto owned = std::make_shared<TestEngine>(Path("got.bin"), IMFTP::ROLE_RECEIVER, &receiverWatch, 0);
  owned->SetLowerReceiver(&receiverWire);
  ASSERT_TRUE(owned->Start());
  std::weak_ptr<TestEngine> weak = owned;
  // From here the engine's own thread is its owner. Each lock below lasts for one Feed, so the
  // test does not keep the engine alive by itself.
  owned.reset();
  ASSERT_FALSE(weak.expired());
  // The offered name does not decide where the data goes: it lands in the path given at
  // construction.
  if (auto e = weak.lock()) Feed(*e, ToBytes(*FTPPacket::FileInfo("peer.bin", 2)));
  if (auto e = weak.lock()) Feed(*e, Block(1, Bytes(2, 'q')));
  ASSERT_TRUE(WaitFor([&] { return weak.expired(); }));
  EXPECT_EQ(receiverWatch.Calls(), (Strings{"progress 2 100", "complete"}));
  EXPECT_EQ(ReadFile(Path("got.bin")), Bytes(2, 'q'));
}

}  // namespace
}  // namespace ftp_test
