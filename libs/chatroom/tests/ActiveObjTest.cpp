/*
 * Tests the start, naming and stopping of CActiveObj through a small subclass whose body counts
 * its passes until it is told to stop. A parameterised test covers the name length limit, and a
 * second one checks that the body really ends with Stop().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "libs/chatroom/ActiveObj.h"
#include "platform/sys/Sync.h"
#include "testing/common/WaitFor.h"

namespace {

class CountingObj : public CActiveObj {
 public:
  // Stops the thread while this class is still whole; later, Run() and passes would be gone under
  // it.
  ~CountingObj() override { Stop(); }
  void Run() override {
    while (!IsStopping()) {
      ++passes;
      plat::Sleep(1);
    }
  }
  std::atomic<int> passes{0};
};

struct NameCase {
  size_t length;
  bool kept;
};

class ActiveObjNameTest : public ::testing::TestWithParam<NameCase> {};

// A name of 63 characters is kept, while one of 64 is replaced as a whole by the default, not cut.
TEST_P(ActiveObjNameTest, KeepsNamesThatFitTheField) {
  const std::string name(GetParam().length, 'n');
  CountingObj obj;
  ASSERT_EQ(obj.Start(name.c_str()), 1);
  EXPECT_EQ(std::string(obj.GetName()), GetParam().kept ? name : std::string("active obj"));
  EXPECT_EQ(obj.Stop(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ActiveObjNameTest,
                         ::testing::Values(NameCase{0, true}, NameCase{3, true}, NameCase{63, true},
                                           NameCase{64, false}, NameCase{200, false}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                           return "Length" + std::to_string(info.param.length);
                         });

TEST(ActiveObjTest, RunsTheBodyUntilStopped) {
  CountingObj obj;
  ASSERT_EQ(obj.Start("Cmd"), 1);
  EXPECT_NE(obj.GetThreadId(), 0u);
  ASSERT_TRUE(testing_support::WaitFor([&] { return obj.passes.load() > 2; }));
  EXPECT_EQ(obj.Stop(), 1);
  const int after = obj.passes.load();
  // Gives a thread that was still running time to raise the counter.
  testing_support::PumpFor(20);
  EXPECT_EQ(obj.passes.load(), after);
}

}  // namespace
