// The gift table: ids and indexes of the three kinds, prices, the built-in
// names, the host's names and the service page addresses.
#include <gtest/gtest.h>

#include <string>

#include "plugins/chatroom/GiftModel.h"
#include "plugins/chatroom/GiftStage.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

using namespace IMPTPChat;

// Built from pointer and length, so a failed comparison prints readable text and nothing is cut at
// a null character.
std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// A host that notes each name lookup, so a test can tell an empty answer from the host apart from
// one given without asking it. Creating the object is enough to make it the current host.
class NamingHost : public RecordingHost {
 public:
  CString GetListItemText(int code) override {
    Record("GetListItemText " + std::to_string(code));
    CString name;
    name.Format("gift%d", code);
    return name;
  }
  // Answers for one kind alone, so a page address that asked for another kind would come out
  // without a host name.
  CString GetServiceHost(CString kind) override { return S(kind) == "www" ? "www.example.test" : ""; }
};

// An id is kind * 1000000 + position + 1, an index (kind - 1) * 10 + position. Kind 2 at position
// 9 gives id 2000010 and index 19. The cases are the first and last position of each kind, where
// an error of one would show.
TEST(GiftModel, KindsPositionsIdsAndIndexes) {
  struct Case {
    int kind, position, index;
    DWORD id;
  };
  for (const Case& c : {Case{1, 0, 0, 1000001}, Case{1, 9, 9, 1000010}, Case{2, 0, 10, 2000001},
                        Case{2, 9, 19, 2000010}, Case{3, 0, 20, 3000001}, Case{3, 9, 29, 3000010}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(GiftIndexOf(c.kind, c.position), c.index);
    EXPECT_EQ(GiftIdOf(c.kind, c.position), c.id);
    EXPECT_EQ(GiftIndexOfId(c.id), c.index);
  }
}

// Positions in an id count from 1 to 10, so 1000000 and 1000011 lie just outside the first kind.
// 4000001 is well formed but belongs to a fourth kind, which does not exist.
TEST(GiftModel, IdsOutsideTheKindsHaveNoIndex) {
  for (DWORD id : {0u, 1000000u, 1000011u, 1999999u, 2000000u, 2000011u, 3000000u, 3000011u, 3999999u, 4000000u,
                   4000001u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(GiftIndexOfId(id), -1);
  }
}

// Index 17 costs the same as index 7, 100000. The function is checked beside the table because it
// also has to answer 0 for an index outside it, where a plain table read would run past the end.
TEST(GiftModel, PricesRepeatForEveryKind) {
  const uint64_t ten[10] = {1000, 1000, 1000, 1000, 1000, 10000, 10000, 100000, 1000000, 1000000};
  for (int i = 0; i < kGiftCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GiftPriceTable[i], ten[i % 10]);
    EXPECT_EQ(GiftPriceOf(i), ten[i % 10]);
  }
  EXPECT_EQ(GiftPriceOf(-1), 0u);
  EXPECT_EQ(GiftPriceOf(30), 0u);
}

TEST(GiftModel, BuiltInNamesByIndex) {
  EXPECT_STREQ(TenGiftNames[0], "鼓掌");
  EXPECT_STREQ(TenGiftNames[9], "花篮");
  EXPECT_STREQ(TenGiftNames[10], "奖杯");
  EXPECT_STREQ(TenGiftNames[20], "玫瑰");
  EXPECT_STREQ(TenGiftNames[29], "游轮");
}

// The order matters: the first three checks need that no host exists yet, so the host is created
// only after them. Without one the address keeps its form but has an empty host part, hence the
// three slashes.
TEST(GiftModel, HostNamesAndPagesNeedAHost) {
  EXPECT_EQ(S(GetHostListText(3)), "");
  EXPECT_EQ(S(GetBankPayPageAddress()), "http:///pay/bankpay.aspx");
  EXPECT_EQ(S(GetCurrencyName()), "虚拟币");
  NamingHost host;
  EXPECT_EQ(S(GetHostListText(20)), "gift20");
  // An index without a gift never reaches the host.
  host.ClearCalls();
  EXPECT_EQ(S(GetHostListText(-1)), "");
  EXPECT_EQ(S(GetHostListText(30)), "");
  EXPECT_TRUE(host.Calls().empty());
  EXPECT_EQ(S(GetBankPayPageAddress()), "http://www.example.test/pay/bankpay.aspx");
  EXPECT_EQ(S(GetServicePageAddress("/coowork/index-2.htm")), "http://www.example.test/coowork/index-2.htm");
}

// ---- The stage's steps ----

TEST(GiftStageSteps, PicturesPerRow) {
  struct Case {
    int stage;
    bool hasSize;
    int width, perRow;
  };
  // The rule is (stage - 80) / (width + 12), rounded down and raised to at least 1. 380 and 138
  // divide exactly, 300 / 150 = 2; a stage of 50 goes below zero and still gets 1. Without a size
  // the answer is 0, which means no rows.
  for (const Case& c : {Case{400, true, 30, 7}, Case{400, true, 130, 2}, Case{380, true, 138, 2},
                        Case{300, true, 1000, 1}, Case{50, true, 30, 1}, Case{400, false, 30, 0}}) {
    SCOPED_TRACE(std::to_string(c.stage) + " " + std::to_string(c.width));
    EXPECT_EQ(StagePicturesPerRow(c.stage, c.hasSize, c.width), c.perRow);
  }
}

// Planning also moves the gift on: remaining drops from 1 to 0 in the same call. The running
// figure of a row is the count reached at its end.
TEST(GiftStageSteps, OnePictureIsHeadingRowAndClosingInOneStep) {
  PendingGift g;
  g.remaining = g.total = 1;
  const StageStep s = PlanStageStep(g, 7);
  EXPECT_TRUE(s.heading);
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.rows[0].pictures, 1);
  EXPECT_EQ(s.rows[0].running, 1u);
  EXPECT_TRUE(s.closing);
  EXPECT_EQ(g.remaining, 0u);
}

// A step ends at 40 pictures even if its last row is not full: 16 + 16 + 8. The next step starts a
// new row instead of filling that one up.
TEST(GiftStageSteps, AHundredPlaysInStepsOfFortyFortyTwenty) {
  PendingGift g;
  g.remaining = g.total = 100;
  struct Expect {
    bool heading, closing;
    std::vector<std::pair<int, uint32_t>> rows;
  };
  const Expect steps[] = {
      {true, false, {{16, 16}, {16, 32}, {8, 40}}},
      {false, false, {{16, 56}, {16, 72}, {8, 80}}},
      {false, true, {{16, 96}, {4, 100}}},
  };
  for (const Expect& e : steps) {
    // The same gift goes in each time; what is left and what was shown are carried in it from step
    // to step.
    const StageStep s = PlanStageStep(g, 16);
    EXPECT_EQ(s.heading, e.heading);
    EXPECT_EQ(s.closing, e.closing);
    ASSERT_EQ(s.rows.size(), e.rows.size());
    for (size_t i = 0; i < e.rows.size(); ++i) {
      EXPECT_EQ(s.rows[i].pictures, e.rows[i].first);
      EXPECT_EQ(s.rows[i].running, e.rows[i].second);
    }
  }
  EXPECT_EQ(g.remaining, 0u);
  EXPECT_EQ(g.shown, 100u);
}

// A row size of 0 must neither divide nor loop: the gift closes in its first step although none of
// its three pictures is shown.
TEST(GiftStageSteps, NoSizeEntryGivesHeadingAndClosingOnly) {
  PendingGift g;
  g.remaining = g.total = 3;
  const StageStep s = PlanStageStep(g, 0);
  EXPECT_TRUE(s.heading);
  EXPECT_TRUE(s.rows.empty());
  EXPECT_TRUE(s.closing);
}

}  // namespace
