/*
 * Exercises the default-device settings through the CConfig singleton while looking at the raw
 * win.ini text beside it, so what is written and what is accepted are both pinned to the byte. The
 * fixture gives each test a scratch directory as registry root and drops the singleton on both
 * sides of the test body. A helper process started on the same directory shows that values pass
 * between processes in both directions.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "avengine/pipeline/Config.h"
#include "platform/registry/WinReg.h"
#include "testing/common/WaitFor.h"

extern char** environ;

namespace fs = std::filesystem;

namespace mevo {
namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mevo_config_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left behind by a killed run with the same process id would otherwise feed its
    // values into this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    plat::SetRegistryRoot(dir_.string());
    // Dropped after the root is set, so the instance a test asks for is created with the new root
    // in force.
    CConfig::Release();
  }
  void TearDown() override {
    CConfig::Release();
    plat::SetRegistryRoot("");
    fs::remove_all(dir_);
  }

  fs::path Store() const { return dir_ / "win.ini"; }

  // Runs the helper on the same store; returns its exit code and output.
  int RunHelper(const std::vector<std::string>& args, std::string* out) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      // The 20 characters compared are the whole name with its equals sign. An inherited entry is
      // left out so the child sees only the one added below.
      if (std::strncmp(*e, "TALVO_REGISTRY_ROOT=", 20) != 0) env.emplace_back(*e);
    }
    env.push_back("TALVO_REGISTRY_ROOT=" + dir_.string());
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, since a further push_back could move the
    // strings and leave them dangling.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = MEVO_CONFIG_HELPER;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{program.data()};
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      return -1;
    }
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child still runs, so this polls until it ends. Output
    // is read only afterwards, so it has to fit in the pipe's buffer; the helper prints one short
    // line.
    const bool ended = testing_support::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    // Reading stops at end of file, which comes only because the parent has closed its own copy of
    // the write end.
    char buf[256];
    ssize_t n;
    out->clear();
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(ConfigTest, FreshStoreReadsMinusOneForEveryKind) {
  for (uint8_t kind : {1, 2, 3}) {
    int value = 99;
    EXPECT_EQ(CConfig::Instance()->GetDefaultDevice(kind, &value), 1);
    EXPECT_EQ(value, -1) << int(kind);
  }
  EXPECT_FALSE(fs::exists(Store())) << "reading writes nothing";
}

TEST_F(ConfigTest, WrittenValueIsReadBackHereAndByAnotherProcess) {
  const int two = 2;
  EXPECT_NE(CConfig::Instance()->SetDefaultDevice(3, &two), 0);
  EXPECT_EQ(Slurp(Store()), "[AVDEVICE]\r\nDefaultMicDev=2\r\n");
  int value = 0;
  ASSERT_EQ(CConfig::Instance()->GetDefaultDevice(3, &value), 1);
  EXPECT_EQ(value, 2);

  std::string out;
  ASSERT_EQ(RunHelper({}, &out), 0);
  EXPECT_EQ(out, "1 -1 2 -1 3 2\n");

  // And what another run chose is used here without a restart.
  ASSERT_EQ(RunHelper({"set", "2", "5"}, &out), 0);
  EXPECT_EQ(out, "1 -1 2 5 3 2\n");
  // The singleton has lived since before the helper wrote 5, so a value loaded at its creation
  // would still be -1 here.
  ASSERT_EQ(CConfig::Instance()->GetDefaultDevice(2, &value), 1);
  EXPECT_EQ(value, 5);
}

TEST_F(ConfigTest, MinusOneIsStoredAsItsText) {
  const int none = -1;
  EXPECT_NE(CConfig::Instance()->SetDefaultDevice(1, &none), 0);
  EXPECT_EQ(Slurp(Store()), "[AVDEVICE]\r\nDefaultVideoDev=-1\r\n");
  int value = 0;
  ASSERT_EQ(CConfig::Instance()->GetDefaultDevice(1, &value), 1);
  EXPECT_EQ(value, -1);
}

// The text is taken modulo 2^32 and then as a signed int: 4294967294 is 2^32 - 2 and reads as -2,
// while 2147483648 is 2^31 and reads as INT32_MIN.
TEST_F(ConfigTest, HandWrittenValuesAreReadAsUnsignedTakenAsSigned) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"", -1},
      {"4294967295", -1},
      {"-1", -1},
      {"0", 0},
      {"7", 7},
      {"4294967294", -2},
      {"2147483648", INT32_MIN},
  };
  for (const Case& c : cases) {
    Put(Store(), std::string("[AVDEVICE]\r\nDefaultSpeakersDev=") + c.text + "\r\n");
    int value = 99;
    ASSERT_EQ(CConfig::Instance()->GetDefaultDevice(2, &value), 1);
    EXPECT_EQ(value, c.expected) << "\"" << c.text << "\"";
  }
}

TEST_F(ConfigTest, OtherKindsAndNullPointersAreRefusedWithoutTouchingAnything) {
  const std::string before = "[AVDEVICE]\r\nDefaultVideoDev=3\r\n";
  Put(Store(), before);
  CConfig* config = CConfig::Instance();
  // Just below the valid kinds 1 to 3, just above them, and the largest uint8_t.
  for (uint8_t kind : {0, 4, 255}) {
    int value = 77;
    EXPECT_EQ(config->GetDefaultDevice(kind, &value), 0) << int(kind);
    EXPECT_EQ(value, 77);
    const int written = 9;
    EXPECT_EQ(config->SetDefaultDevice(kind, &written), 0) << int(kind);
  }
  EXPECT_EQ(config->GetDefaultDevice(1, nullptr), 0);
  EXPECT_EQ(config->SetDefaultDevice(1, nullptr), 0);
  EXPECT_EQ(Slurp(Store()), before);
}

// SetUp has released the instance, so the threads race to create it. Each one spins until all
// eight have arrived, which makes the calls overlap, and then writes its own slot of a vector
// sized beforehand, so no lock is needed.
TEST_F(ConfigTest, InstanceIsMadeOnceWhenThreadsAskAtOnce) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<CConfig*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      seen[i] = CConfig::Instance();
    });
  }
  for (auto& t : threads) t.join();
  for (CConfig* c : seen) EXPECT_EQ(c, seen[0]);
  EXPECT_EQ(CConfig::Instance(), seen[0]);
}

}  // namespace
}  // namespace mevo
