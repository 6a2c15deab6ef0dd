// A file transfer between two processes (transferpeer), each logged in to the
// IM server double, with the direct path blocked: the data goes through the
// relay double, which drops 10 %, doubles 5 % and holds back 5 % for 30 ms of
// what it forwards. A file of random bytes arrives identical, also when the
// receiver already holds its start and resumes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/imchannelhost/PeerTwoProcessFixture.h"

namespace {

using testing_support::WaitFor;

constexpr uint32_t kSender = 3301, kReceiver = 3302;
// Seven bytes over 1 MiB. The size is odd, so with blocks of any even size the last one is only
// partly filled.
constexpr size_t kFileSize = 1048583;

// A file that does not exist yet reads as empty, which lets the waiting code poll an output file
// from the start.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(ReadAll(path));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool HasLine(const std::string& path, const std::string& line) {
  for (const std::string& l : Lines(path))
    if (l == line) return true;
  return false;
}

class TransferTwoProcess : public peermedia::TwoPeersFixture {
 protected:
  TransferTwoProcess() : TwoPeersFixture({kSender, "sender-pw"}, {kReceiver, "receiver-pw"}) {}
  void SetUp() override {
    TwoPeersFixture::SetUp();
    server.Im().AddAccount({kSender, "sender-pw", "sender"});
    server.Im().AddAccount({kReceiver, "receiver-pw", "receiver"});
    relayserver::RelayImpairments impairments;
    impairments.loss = 0.10;
    impairments.duplicate = 0.05;
    impairments.holdFraction = 0.05;
    impairments.holdMs = 30;
    impairments.seed = 29;
    relay.SetImpairments(impairments);
    BlockDirectPath();
    ASSERT_TRUE(server.Start());
    source.resize(kFileSize);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 rng(kFileSize);
    for (char& c : source) c = static_cast<char>(rng());
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // a process opens it.
    std::ofstream(root + "/source.bin", std::ios::binary) << source;
  }

  // Starts transferpeer with `args`, its output going to `out`.
  pid_t Spawn(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> all = {TRANSFERPEER, "--server", "127.0.0.1:" + std::to_string(server.Im().Port())};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, which must therefore stay unchanged until the spawn;
    // the list ends with a null pointer.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to the file; standard error stays that of the test.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting errno; callers see any failure as
    // -1.
    if (posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Receiver first, once it knows its contacts the sender; both must complete.
  void Transfer(bool resume) {
    const std::string receiverOut = root + "/receiver.out", senderOut = root + "/sender.out";
    std::vector<std::string> receive = {"--uin",  std::to_string(kReceiver), "--password", "receiver-pw", "--peer",
                                        std::to_string(kSender), "--receive", root + "/got.bin"};
    if (resume) receive.push_back("--resume");
    calleePid = Spawn(receive, receiverOut);
    ASSERT_GT(calleePid, 0);
    // The receiver takes offers only from known contacts, so a sender started before this line
    // appears could be turned away.
    ASSERT_TRUE(WaitFor([&] {
      for (const std::string& l : Lines(receiverOut))
        if (l.rfind("contacts ", 0) == 0) return true;
      return false;
    }, 20000)) << ReadAll(receiverOut);
    callerPid = Spawn({"--uin", std::to_string(kSender), "--password", "sender-pw", "--peer",
                       std::to_string(kReceiver), "--send", root + "/source.bin", "--note", "random bytes"},
                      senderOut);
    ASSERT_GT(callerPid, 0);
    // Longer than transferpeer's own limit of 120 seconds, so a stuck receiver ends by itself with
    // code 3 and its output can still be shown.
    const int receiverCode = peermedia::Reap(calleePid, 150000);
    const int senderCode = peermedia::Reap(callerPid, 30000);
    // Both processes are reaped and the system may reuse their numbers, so they are forgotten
    // here.
    calleePid = callerPid = -1;
    EXPECT_EQ(receiverCode, 0) << ReadAll(receiverOut);
    EXPECT_EQ(senderCode, 0) << ReadAll(senderOut);
    EXPECT_TRUE(HasLine(receiverOut, "offer source.bin " + std::to_string(kFileSize))) << ReadAll(receiverOut);
    EXPECT_TRUE(HasLine(receiverOut, "complete"));
    EXPECT_TRUE(HasLine(senderOut, "complete"));
    const std::string got = ReadAll(root + "/got.bin");
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and the start of the log, not
    // a megabyte of random bytes.
    EXPECT_TRUE(got == source) << "the received file differs: " << got.size() << " bytes\n" << ReadAll(receiverOut).substr(0, 600);
    senderLines = Lines(senderOut);
    // The relay carried it all, and did its worst.
    EXPECT_GT(relay.Forwarded(), 1000u) << relay.Dropped() << " " << relay.PairedSessions();
    EXPECT_GT(relay.Dropped(), 0u);
    EXPECT_GT(relay.Duplicated(), 0u);
    EXPECT_GT(relay.Held(), 0u);
  }

  std::string source;
  std::vector<std::string> senderLines;
};

TEST_F(TransferTwoProcess, ARandomFileArrivesIdenticalThroughALossyRelay) { Transfer(false); }

TEST_F(TransferTwoProcess, AResumedTransferStartsFromWhatTheReceiverHolds) {
  // The receiver's file is a true prefix of the source, so the final comparison also proves that
  // the rest was joined at the right place.
  std::ofstream(root + "/got.bin", std::ios::binary) << source.substr(0, 300000);
  Transfer(true);
  // Only the first progress line counts: a transfer begun from zero would report fewer than 300000
  // bytes there. If no such line exists, 0 remains and the check fails.
  unsigned long first = 0;
  for (const std::string& line : senderLines) {
    if (line.rfind("progress ", 0) == 0) {
      first = std::stoul(line.substr(9));
      break;
    }
  }
  EXPECT_GE(first, 300000u);
}

}  // namespace
