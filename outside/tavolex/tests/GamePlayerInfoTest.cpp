// Player records at the table: the values read from the record and the level,
// rate and title rules.
#include "include/tavolex/GamePlayerInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "include/tavolex/BaseGameDeskClient.h"
#include "include/tavolex/HelperMisc.h"
#include "testing/deskhost/DeskState.h"

namespace {

// The chair count matters here: the seat at the table is worked out from the room-wide chair
// number and this 4.
std::string FourChairState() {
  deskhost::DeskDescription d;
  d.chairs.resize(4);
  return deskhost::BuildDeskState(d);
}

TEST(GamePlayerInfo, ReadsTheRecordsFields) {
  std::string state = FourChairState();
  CBaseGameDeskClient desk(state.data(), static_cast<int>(state.size()));
  deskhost::DeskPlayer p;
  p.userId = 0x01020304;
  p.nickname = "TwelveBytesX";  // fills the field: no terminator
  p.gender = 1;
  // Needs more than 32 bits, so a narrowed read would change the value.
  p.silver = -5000000000ll;
  p.ready = 1;
  // Chair 31 of the room: with four chairs to a desk, 31 % 4 = 3 is the seat at its own desk.
  p.roomChair = 4 * 7 + 3;
  p.seated = 1;
  p.wins = 3;
  p.draws = 1;
  p.losses = 4;
  p.disconnects = 2;
  p.experience = 1000;
  std::string record = deskhost::PlayerRecord(p);
  // The name field covers bytes 17 to 28 and is full, so a reader looking for a terminator would
  // take this 'Z' as a thirteenth letter.
  record[29] = 'Z';  // a byte after the field is not part of the name
  CGamePlayerInfo info(record.data(), &desk);
  EXPECT_EQ(info.GetUserId(), 0x01020304u);
  EXPECT_EQ(info.GetPlayerName(), "TwelveBytesX");
  EXPECT_EQ(info.GetGender(), 1);
  EXPECT_EQ(info.GetSilver(), -5000000000ll);
  EXPECT_TRUE(info.IsReady());
  EXPECT_TRUE(info.IsSeated());
  EXPECT_EQ(info.GetChairInDesk(), 3);
  // 3 wins out of 3 + 1 + 4 = 8 games is 37.5 percent. The 2 disconnects are not added to the
  // games, otherwise this would be 30; the flee rate is 2 of the same 8.
  EXPECT_FLOAT_EQ(info.CalcWinRate(), 37.5f);
  EXPECT_FLOAT_EQ(info.CalcFleeRate(), 25.0f);
  EXPECT_EQ(info.CalcPlayerExp(), 3);
  info.SetReady(FALSE);
  EXPECT_FALSE(info.IsReady());
  // SetReady changes the record held by the object, at byte 98, so code reading the raw bytes sees
  // the new state too.
  EXPECT_EQ(info.m_UserInfo[98], 0);
}

TEST(GamePlayerInfo, NoGamesNoRates) {
  // Without a record the counts read as zero, and the rates must come out as 0 instead of a
  // division by zero. Without a desk there is no chair count to divide by, so the seat is 0 as
  // well.
  CGamePlayerInfo info(nullptr, nullptr);
  EXPECT_EQ(info.CalcWinRate(), 0.0f);
  EXPECT_EQ(info.CalcFleeRate(), 0.0f);
  EXPECT_EQ(info.GetChairInDesk(), 0);
}

TEST(GamePlayerInfo, LevelOfExperience) {
  struct Case {
    int32_t exp;
    // The pairs sit on both sides of a step: 359 is still level 1 and 360 is level 2; 1999 is
    // level 3 and 2000 is level 4. Negative experience counts as level 1.
    int level;
  } cases[] = {{0, 1}, {359, 1}, {360, 2}, {1999, 3}, {2000, 4}, {13941839, 99}, {13941840, 100}, {-7, 1}};
  for (const Case& c : cases) EXPECT_EQ(tavolex::LevelOfExperience(c.exp), c.level) << c.exp;
}

TEST(GamePlayerInfo, LevelTitlesOfTheDefaultTables) {
  const LevelMapEntry* money = CHelperMisc::GetDefaultMoneyMap();
  const int size = CHelperMisc::GetDefaultMoneyMapSize();
  ASSERT_GE(size, 3);
  const UINT first = money[0].stringId;
  // Takes a step's title by counting up from the first string id, and insists it is not empty, so
  // that two missing titles cannot pass as equal.
  auto title = [&](UINT step) {
    const std::string t = CHelperMisc::GetDefaultLevelTitle(first + step);
    EXPECT_FALSE(t.empty());
    return t;
  };
  // A step begins exactly at its threshold: one below the second threshold still gives the first
  // title. Values under the first threshold also get the first title, and values past the last one
  // keep the last.
  struct Case {
    int64_t value;
    UINT step;
  } cases[] = {{money[0].threshold - 3, 0},
               {money[0].threshold, 0},
               {money[1].threshold - 1, 0},
               {money[1].threshold, 1},
               {money[2].threshold, 2},
               {money[size - 1].threshold, static_cast<UINT>(size - 1)},
               {int64_t(1) << 40, static_cast<UINT>(size - 1)}};
  for (const Case& c : cases) EXPECT_EQ(tavolex::LevelTitleOf(money, size, c.value), title(c.step)) << c.value;
  // Fewer than two steps: no title.
  EXPECT_EQ(tavolex::LevelTitleOf(money, 1, 5), "");
  // The player's silver and points go through the two default tables.
  deskhost::DeskPlayer p;
  // Exactly on the second threshold, so the second title is due; the negative points fall below
  // the bonus table and get its first title.
  p.silver = money[1].threshold;
  p.points = -50;
  const std::string record = deskhost::PlayerRecord(p);
  CGamePlayerInfo info(record.data(), nullptr);
  EXPECT_EQ(info.GetMoneyLevelString(), title(1));
  EXPECT_EQ(info.GetBonusLevelString(), CHelperMisc::GetDefaultLevelTitle(CHelperMisc::GetDefaultBonusMap()[0].stringId));
}

}  // namespace
