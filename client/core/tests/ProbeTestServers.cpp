#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "client/core/ServerProbe.h"
#include "client/core/UserDB.h"
#include "platform/net/Net.h"
#include "testing/udpresponder/UdpResponder.h"

using testing_support::ReceivedDatagram;
using testing_support::UdpResponder;

namespace {

const std::string kProbeBytes("IMD\0", 4);  // what every server must receive
const std::string kAnswer("IMD", 3);

DWORD Ip(const char* dotted) { return static_cast<DWORD>(plat::net::inet_addr(dotted)); }

// Responders on several loopback addresses sharing one port, the way the
// servers share port 8000; the probe is pointed at that port.
class ProbeTest : public ::testing::Test {
 protected:
  void TearDown() override { SetProbePort(IM_PROBE_PORT); }

  // Starts one responder per address, all on the same (ephemeral) port.
  void StartAll(std::initializer_list<const char*> addresses) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      responders.clear();
      uint16_t port = 0;
      bool ok = true;
      for (const char* a : addresses) {
        auto r = std::make_unique<UdpResponder>();
        if (!r->Start(a, port)) {
          ok = false;
          break;
        }
        port = r->Port();
        responders.push_back(std::move(r));
      }
      if (ok) {
        SetProbePort(port);
        return;
      }
    }
    FAIL() << "no common port";
  }

  UdpResponder& R(size_t i) { return *responders[i]; }

  // A handler that answers the first `count` probes, each after `delayMs`,
  // and the last one after `lastDelayMs`.
  static UdpResponder::Handler Answer(int count, std::string reply = kAnswer, int delayMs = 0, int lastDelayMs = 0) {
    auto seen = std::make_shared<std::atomic<int>>(0);
    return [=](const ReceivedDatagram&) -> std::vector<std::string> {
      int n = ++*seen;
      if (n > count) return {};
      int delay = n == count ? lastDelayMs : delayMs;
      if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      return {reply};
    };
  }

  static ProbeSettings Fast() {
    ProbeSettings s;
    SetProbeTimeout(&s, 20, 100);
    return s;
  }

  std::vector<std::unique_ptr<UdpResponder>> responders;
};

TEST_F(ProbeTest, SettingsFromPassesAndMilliseconds) {
  ProbeSettings s;
  SetProbeTimeout(&s, 20, 1000);
  EXPECT_EQ(s.passes, 20);
  EXPECT_EQ(s.waitMicroseconds, 1000000u);
  EXPECT_EQ(s.waitSeconds, 0u);
  EXPECT_EQ(GetProbePort(), IM_PROBE_PORT);
}

TEST_F(ProbeTest, MoreAnswersWinHoweverSlow) {
  // .2 answers only 19 times but at once; .3 answers all 20, slowly.
  StartAll({"127.0.0.2", "127.0.0.3"});
  R(0).SetHandler(Answer(19));
  R(1).SetHandler(Answer(20, kAnswer, 10));
  EXPECT_EQ(ProbeServers(Fast(), {Ip("127.0.0.2"), Ip("127.0.0.3")}), Ip("127.0.0.3"));
  // Every server got the 4-byte probe 20 times.
  for (size_t i = 0; i < 2; ++i) {
    auto got = R(i).Received();
    ASSERT_EQ(got.size(), 20u);
    for (const auto& d : got) EXPECT_EQ(d.data, kProbeBytes);
  }
}

TEST_F(ProbeTest, EqualCountsGoToTheEarlierLatestAnswer) {
  // Both answer 20 times; .2 (first in the list and in address order) gives
  // its last answer late.
  StartAll({"127.0.0.2", "127.0.0.3"});
  R(0).SetHandler(Answer(20, kAnswer, 0, 400));
  R(1).SetHandler(Answer(20));
  EXPECT_EQ(ProbeServers(Fast(), {Ip("127.0.0.2"), Ip("127.0.0.3")}), Ip("127.0.0.3"));
}

struct AnswerCase {
  const char* name;
  std::string reply;
  bool counts;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ProbeAnswerForm : public ProbeTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ProbeAnswerForm, CountsOnlyWellFormedAnswers) {
  StartAll({"127.0.0.5"});
  R(0).SetHandler(Answer(20, GetParam().reply));
  EXPECT_EQ(ProbeServerList(Fast(), Ip("127.0.0.5")), GetParam().counts ? Ip("127.0.0.5") : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ProbeAnswerForm,
    ::testing::Values(AnswerCase{"ThreeBytes", std::string("IMD", 3), true},
                      AnswerCase{"FourBytes", std::string("IMD\0", 4), true},
                      AnswerCase{"FifthByteZero", std::string("IMD\0\0\x07", 6), true},
                      AnswerCase{"TwoBytes", std::string("IM", 2), false},
                      AnswerCase{"FifthByteNotZero", std::string("IMD\0\x01", 5), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProbeTest, AnswersFromAnUnprobedAddressAreIgnored) {
  // .6 is probed and answers once; .7 was never probed but answers every
  // probe twice, from the port the servers use.
  StartAll({"127.0.0.6", "127.0.0.7"});
  UdpResponder& intruder = R(1);
  auto seen = std::make_shared<std::atomic<int>>(0);
  R(0).SetHandler([&intruder, seen](const ReceivedDatagram& d) -> std::vector<std::string> {
    intruder.SendTo(d.from, kAnswer);
    intruder.SendTo(d.from, kAnswer);
    return ++*seen == 1 ? std::vector<std::string>{kAnswer} : std::vector<std::string>{};
  });
  EXPECT_EQ(ProbeServers(Fast(), {Ip("127.0.0.6")}), Ip("127.0.0.6"));
  EXPECT_EQ(intruder.ReceivedCount(), 0u);

  // With the probed server silent, nobody is chosen.
  seen->store(100);
  EXPECT_EQ(ProbeServers(Fast(), {Ip("127.0.0.6")}), 0u);
}

TEST_F(ProbeTest, NothingToProbeChoosesNobodyAndSendsNothing) {
  StartAll({"127.0.0.8"});
  EXPECT_EQ(ProbeServers(Fast(), {}), 0u);
  EXPECT_EQ(ProbeServerList(Fast(), 0), 0u);
  EXPECT_EQ(R(0).ReceivedCount(), 0u);
}

// The detected-server list under a scratch program folder's "config" folder.
class DetectTest : public ProbeTest {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "probetest-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    ProbeTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void SaveList(const std::vector<DWORD>& servers) {
    std::filesystem::create_directories(root + "/config");
    SetDataFolder((root + "\\config\\").c_str());
    ASSERT_TRUE(SaveDetectedServers(servers));
    SetDataFolder("");
  }
  std::string root;
};

TEST_F(DetectTest, ProbesTheStoredListAndRestoresTheDataFolder) {
  StartAll({"127.0.0.9", "127.0.0.10"});
  R(1).SetHandler(Answer(20));
  SaveList({Ip("127.0.0.9"), Ip("127.0.0.10")});
  SetDataFolder("\\account\\");
  EXPECT_EQ(DetectBestServer((root + "/").c_str()), Ip("127.0.0.10"));
  EXPECT_EQ(GetDataFolder(), "\\account\\");
  EXPECT_EQ(R(0).ReceivedCount(), 20u);
  SetDataFolder("");
}

TEST_F(DetectTest, MissingOrEmptyListProbesNothing) {
  StartAll({"127.0.0.11"});
  EXPECT_EQ(DetectBestServer(root.c_str()), 0u);  // no config folder at all
  SaveList({});
  EXPECT_EQ(DetectBestServer(root.c_str()), 0u);
  EXPECT_EQ(R(0).ReceivedCount(), 0u);
}

}  // namespace
