/*
 * Checks player and desk records both as raw bytes and as rules. A wire record built by hand goes
 * through CRoomPlayer and is compared at its offsets in memory; experience, game counts and user
 * kinds are then turned into levels, rates and titles. The desk tests seat and unseat players and
 * check that chair number, desk pointer and desk lists change together, and that the last person
 * to leave clears the private data. Time comes from a test clock and message boxes go to a
 * recorder, so the throttle and refusal tests need no real waiting and no user.
 */
#include "game/lobby/PlayerRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/lobby/HallRoomInfo.h"
#include "platform/core/Tick.h"
#include "platform/ui/MessageBox.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first: 1000 (0x3E8) becomes E8 03 00 00. It writes in place and does not grow the
// vector, so at + 4 must lie within the size already set.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A wire record: fields laid at their wire offsets.
Bytes WireRecord() {
  Bytes w(kUserInfoWireSize, 0);
  PutU32(w, 0, 0x01020304);
  // Full names leave no room for a terminator on the wire, so the memory form has to add one after
  // each. That is where the shifts come from: the nickname moves by 1 (16 to 17), and what follows
  // it by 2 (28 to 30, 64 to 66).
  std::memcpy(&w[4], "ABCDEFGHIJKL", 12);    // name fills its 12 bytes
  std::memcpy(&w[16], "abcdefghijkl", 12);   // nickname fills its 12 bytes
  w[28] = 2;                                  // user kind
  w[29] = 7;                                  // welcome flag
  PutU32(w, 64, 1000);                        // experience (memory 66)
  w[72] = w[73] = w[74] = w[75] = 0xFF;       // never taken over
  PutU32(w, 76, static_cast<uint32_t>(-5));   // points (memory 78)
  w[96] = 1;                                  // ready (memory 98)
  w[98] = 0x02;                               // chair 0x0102 (memory 100)
  w[99] = 0x01;
  w[100] = 1;                                 // seated (memory 102)
  PutU32(w, 101, 0xA1B2C3D4);                 // chat state (memory 103)
  return w;
}

// Gives the record as bytes so that offsets can be checked apart from the field names. The pointer
// is good only while the player lives.
const uint8_t* Mem(const CRoomPlayer& p) { return reinterpret_cast<const uint8_t*>(&p.m_info); }

TEST(PlayerRecords, CopyRecordMovesWireFieldsToTheirMemoryPlaces) {
  const Bytes wire = WireRecord();
  CRoomPlayer p(1, nullptr);
  // A fill that is neither 0 nor 0xFF tells the three outcomes apart: bytes 74 to 77 must still
  // read 0x5A, neither cleared nor overwritten by the 0xFF at wire 72 to 75.
  std::memset(&p.m_info, 0x5A, sizeof p.m_info);  // what was there before
  p.CopyRecord(wire.data(), nullptr);
  const uint8_t* m = Mem(p);
  // The unary plus hands EXPECT_EQ a copy. The macro takes its arguments by reference, which does
  // not work for a packed field at an odd offset such as chatState at 103; it also makes byte
  // fields print as numbers.
  EXPECT_EQ(+p.m_info.uin, 0x01020304u);
  EXPECT_EQ(std::memcmp(m + 4, "ABCDEFGHIJKL", 12), 0);
  EXPECT_EQ(m[16], 0);
  EXPECT_EQ(std::memcmp(m + 17, "abcdefghijkl", 12), 0);
  EXPECT_EQ(m[29], 0);
  EXPECT_EQ(m[30], 2);
  EXPECT_EQ(m[31], 7);
  for (int i = 74; i < 78; ++i) EXPECT_EQ(m[i], 0x5A) << "memory " << i << " keeps its value";
  EXPECT_EQ(m[66] | m[67] << 8, 1000);
  EXPECT_EQ(+p.m_info.points, -5);
  EXPECT_EQ(m[98], 1) << "ready 96 -> 98";
  EXPECT_EQ(m[100], 0x02);
  EXPECT_EQ(m[101], 0x01);
  EXPECT_EQ(+p.m_info.chair, 0x0102);
  EXPECT_EQ(m[102], 1) << "seated 100 -> 102";
  EXPECT_EQ(+p.m_info.chatState, 0xA1B2C3D4u);
  EXPECT_EQ(GetPlayerName(&p), "abcdefghijkl");
  EXPECT_EQ(GetPlayerAccountName(&p), "ABCDEFGHIJKL");
}

TEST(PlayerRecords, ConstructorsZeroTheRecordAndTakeSettings) {
  const Bytes wire = WireRecord();
  Bytes settings(SettingsRecord::kSize);
  // Each byte holds its index plus 1, so a value names the offset it was read from: MaxFleeRate()
  // giving 19 means byte 18.
  for (size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<uint8_t>(i + 1);
  CRoomPlayer other(wire.data(), settings.data(), nullptr);
  // The wire has 0xFF in this field's place, so 0 here shows that the constructor cleared it and
  // the copy then left it alone.
  EXPECT_EQ(+other.m_info.kept74, 0u);
  EXPECT_EQ(other.m_settings.bytes[30], 31);
  EXPECT_EQ(other.m_settings.MaxFleeRate(), 19);

  CRoomPlayer own(10001, nullptr);
  EXPECT_EQ(+own.m_info.uin, 10001u);
  EXPECT_EQ(+own.m_info.experience, 0u);
  EXPECT_EQ(GetPlayerDeskIndex(&own), -1);
}

TEST(PlayerRecords, LevelFromExperience) {
  const struct {
    uint32_t experience;
    int level;
  } cases[] = {{0, 1},        {359, 1},       {360, 2},           {999, 2},        {1000, 3},
               {13941839, 99}, {13941840, 100}, {0x7FFFFFFF, 100}, {0x80000000u, 1}};
  // The pairs sit on both sides of a step: 359 is level 1 and 360 level 2, 999 is level 2 and 1000
  // level 3. Experience with the top bit set counts as level 1, not 100, as a negative number
  // would.
  for (const auto& c : cases) EXPECT_EQ(LevelOfExperience(c.experience), c.level) << c.experience;
}

TEST(PlayerRecords, RatesOverFinishedGames) {
  CRoomPlayer p(1, nullptr);
  SetPlayerStats(&p, 0, 0, 0, /*wins*/ 3, /*losses*/ 1, /*draws*/ 0, /*disconnects*/ 1, 9);
  EXPECT_EQ(+p.m_info.wins, 3u);
  EXPECT_EQ(+p.m_info.losses, 1u);
  EXPECT_EQ(p.m_tokens, 9);
  // Both rates divide by wins + losses + draws = 4, giving 3/4 and 1/4. Disconnects are not added
  // to the divisor; with them it would be 5 and the rates 60 and 20.
  EXPECT_FLOAT_EQ(GetPlayerWinRate(&p), 75.0f);
  EXPECT_FLOAT_EQ(GetPlayerFleeRate(&p), 25.0f);

  CRoomPlayer none(2, nullptr);
  // With no finished games the divisor would be zero, and the rate is defined as 0.
  EXPECT_EQ(GetPlayerWinRate(&none), 0.0f);
  EXPECT_EQ(GetPlayerFleeRate(&none), 0.0f);
}

TEST(PlayerRecords, VipType) {
  for (int kind = 0; kind < 40; ++kind) {
    CRoomPlayer p(1, nullptr);
    p.m_info.userKind = static_cast<uint8_t>(kind);
    const bool vip = kind == 2 || kind == 12 || kind == 22 || kind == 32;
    EXPECT_EQ(GetPlayerVipType(&p), vip ? kind : 0) << kind;
  }
}

TEST(PlayerRecords, LevelTitles) {
  const LevelTable table{{0, "A"}, {100, "B"}, {1000, "C"}};
  const struct {
    int64_t value;
    const char* title;
  } cases[] = {{-5, "A"}, {0, "A"}, {99, "A"}, {100, "B"}, {999, "B"}, {1000, "C"}, {5000, "C"}};
  // A value takes the title of the last row whose threshold it reaches, so 999 is still "B" and
  // 1000 is "C". Values below the first row get the first title.
  for (const auto& c : cases) EXPECT_EQ(LevelTitle(table, c.value), c.title) << c.value;
  // A table with a single row gives no title at all, even for values its row would cover.
  const LevelTable one{{0, "A"}};
  for (int64_t v : {-5, 0, 100}) EXPECT_EQ(LevelTitle(one, v), "");
}

TEST(PlayerRecords, RequestThrottleRunsOnTheTick) {
  plat::ScopedTestClock clock(100000);
  CRoomPlayer own(1, nullptr);
  EXPECT_TRUE(CRoomPlayer::IsRequestAllowed(own.m_invitationTimes, 42));
  own.StampInvitation(42);
  // 4999 ms after the stamp the request is still refused; at 105000, exactly 5000 ms after it, it
  // is allowed again. Stamps are kept per player and per kind of request.
  plat::TestClock::SetTick(104999);
  EXPECT_FALSE(CRoomPlayer::IsRequestAllowed(own.m_invitationTimes, 42));
  EXPECT_TRUE(CRoomPlayer::IsRequestAllowed(own.m_invitationTimes, 43)) << "another player";
  EXPECT_TRUE(CRoomPlayer::IsRequestAllowed(own.m_addFriendTimes, 42)) << "another kind of request";
  plat::TestClock::SetTick(105000);
  EXPECT_TRUE(CRoomPlayer::IsRequestAllowed(own.m_invitationTimes, 42));

  // The clock stands at 105000 here, so 109999 is again 4999 ms after the stamp.
  own.StampAddFriend(7);
  plat::TestClock::SetTick(109999);
  EXPECT_FALSE(CRoomPlayer::IsRequestAllowed(own.m_addFriendTimes, 7));
}

TEST(PlayerRecords, WelcomeRecordsDifferInFieldOrder) {
  user_full_info info{};
  info.uin = 0x11223344;
  info.welcomeFlag = 0xAA;
  std::memcpy(info.nickname, "nick", 4);
  // Five characters longer than the field, so the name fills bytes 18 to 57 without a terminator
  // and must not spill into the number at 58.
  const std::string longRoom(45, 'r');
  const Rank_Info rank = MakeRankInfo(info, 0x07, longRoom, 1, 9);
  const auto* r = reinterpret_cast<const uint8_t*>(&rank);
  EXPECT_EQ(r[0], 0x44);
  EXPECT_EQ(r[4], 0x07) << "game id first";
  EXPECT_EQ(r[5], 0xAA);
  EXPECT_EQ(std::memcmp(r + 6, "nick\0", 5), 0);
  EXPECT_EQ(r[18], 'r');
  EXPECT_EQ(r[57], 'r') << "40 bytes of room name";
  EXPECT_EQ(r[58], 1);
  EXPECT_EQ(r[62], 9);

  const RichWelcomeRecord rich = MakeRichWelcome(info, 0x07, "room", "dice", 2, 3);
  // This record swaps the two bytes at 4 and 5 and puts a 30-byte text at 58, which moves the two
  // numbers from 58 and 62 to 88 and 92.
  const auto* w = reinterpret_cast<const uint8_t*>(&rich);
  EXPECT_EQ(w[4], 0xAA) << "welcome flag first";
  EXPECT_EQ(w[5], 0x07);
  EXPECT_EQ(std::memcmp(w + 18, "room\0", 5), 0);
  EXPECT_EQ(std::memcmp(w + 58, "dice\0", 5), 0);
  EXPECT_EQ(w[88], 2);
  EXPECT_EQ(w[92], 3);
}

TEST(DeskInfo, SeatAndUnseat) {
  const struct {
    const char* what;
    bool bigDesk;
    BYTE seated;
  } cases[] = {{"seated", false, 1}, {"watching", false, 0}, {"big desk", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CHallRoomInfo room(1, nullptr);
    room.m_bigDesk = c.bigDesk ? 1 : 0;
    CHallDeskInfo desk(2, 4, &room);
    CRoomPlayer p(5, nullptr);
    desk.Seat(&p, 3, c.seated, 1);
    // The chair is numbered through the whole room: chairs per desk times desk index plus seat,
    // here 4 * 2 + 3 = 11.
    EXPECT_EQ(+p.m_info.chair, 4 * 2 + 3);
    EXPECT_EQ(+p.m_info.seated, c.seated);
    EXPECT_EQ(+p.m_info.ready, 1);
    EXPECT_EQ(p.m_pDesk, &desk);
    EXPECT_EQ(GetPlayerDeskIndex(&p), 2);
    ASSERT_EQ(desk.m_persons.size(), 1u);
    // A big desk lists the person in m_persons alone; the lists per chair stay empty for it.
    EXPECT_EQ(desk.m_seated[3], c.seated && !c.bigDesk ? &p : nullptr);
    EXPECT_EQ(desk.m_watchers[3].size(), !c.seated && !c.bigDesk ? 1u : 0u);

    desk.Unseat(&p);
    EXPECT_TRUE(desk.m_persons.empty());
    EXPECT_EQ(desk.m_seated[3], nullptr);
    EXPECT_TRUE(desk.m_watchers[3].empty());
    EXPECT_EQ(p.m_pDesk, nullptr);
    EXPECT_EQ(+p.m_info.seated, 0);
    EXPECT_EQ(+p.m_info.ready, 0);
    // 0xFFFF stands for no chair. 0 would not do, since it is the first chair of desk 0.
    EXPECT_EQ(+p.m_info.chair, 0xFFFF);
  }
}

TEST(DeskInfo, PrivateDataGoesWithTheLastPerson) {
  CHallDeskInfo desk(0, 4, nullptr);
  CRoomPlayer a(1, nullptr), b(2, nullptr);
  desk.Seat(&a, 0, 1, 0);
  desk.Seat(&b, 1, 0, 0);
  desk.m_private = 1;
  desk.m_privateName = "mine";
  desk.m_minRounds = 8;
  desk.m_chipValue = 3;
  // The remaining person, b, is only watching, yet still keeps the private data alive: what counts
  // is m_persons, not the occupied chairs.
  desk.Unseat(&a);
  EXPECT_EQ(desk.m_private, 1u) << "one of two keeps it";
  EXPECT_EQ(desk.m_privateName, "mine");
  desk.Unseat(&b);
  EXPECT_EQ(desk.m_private, 0u);
  EXPECT_EQ(desk.m_privateName, "");
  EXPECT_EQ(desk.m_minRounds, 0u);
  EXPECT_EQ(desk.m_chipValue, 0u);
}

TEST(DeskInfo, CountVipMembersCountsSeatedKindTwo) {
  CHallDeskInfo desk(0, 3, nullptr);
  CRoomPlayer a(1, nullptr), b(2, nullptr), c(3, nullptr);
  a.m_info.userKind = 2;
  b.m_info.userKind = 2;
  c.m_info.userKind = 12;
  desk.Seat(&a, 0, 1, 0);
  desk.Seat(&b, 1, 0, 0);  // watching
  desk.Seat(&c, 2, 1, 0);
  // Only a counts: b has the right kind but watches, and c is seated with kind 12, which
  // GetPlayerVipType accepts but this count does not.
  EXPECT_EQ(desk.CountVipMembers(), 1);
}

// Writes byte by byte because the limits lie at odd offsets (23 and 27). The cast to unsigned
// gives negative limits a defined bit pattern to shift.
void PutI32(SettingsRecord& s, int at, int32_t v) {
  for (int i = 0; i < 4; ++i) s.bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(DeskInfo, FilterAgainstTheOwnLimits) {
  const struct {
    const char* what;
    uint8_t rateLimit;
    uint32_t disconnects, games;
    int32_t points, minPoints;
    int64_t silver;
    int32_t minSilver;
    bool passes;
  } cases[] = {
      {"12.9 % against 13", 13, 129, 1000, 0, 0, 0, 0, true},
      {"13.0 % against 13", 13, 130, 1000, 0, 0, 0, 0, false},
      {"no rate limit", 0, 1000, 1000, 0, 0, 0, 0, true},
      {"300 % against 50", 50, 3, 1, 0, 0, 0, 0, false},
      {"points -5 against -4", 0, 0, 0, -5, -4, 0, 0, false},
      {"points -4 against -4", 0, 0, 0, -4, -4, 0, 0, true},
      {"silver -1 against -1", 0, 0, 0, 0, 0, -1, -1, true},
      {"silver -2 against -1", 0, 0, 0, 0, 0, -2, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CRoomPlayer own(1, nullptr);
    own.m_settings.bytes[18] = c.rateLimit;
    PutI32(own.m_settings, 23, c.minPoints);
    PutI32(own.m_settings, 27, c.minSilver);
    CRoomPlayer other(2, nullptr);
    other.m_info.disconnects = c.disconnects;
    // The games are entered as losses to make up the divisor: 129 of 1000 is 12.9 and passes a
    // limit of 13, while 130 gives exactly 13.0 and is refused. The lowest points and silver, in
    // contrast, may be met exactly.
    other.m_info.losses = c.games;
    other.m_info.points = c.points;
    other.m_info.silver = c.silver;
    CHallDeskInfo desk(0, 2, nullptr);
    desk.Seat(&own, 0, 1, 0);
    desk.Seat(&other, 1, 1, 0);
    EXPECT_EQ(desk.CheckDeskPlayers(FALSE, &own), c.passes ? TRUE : FALSE);
  }
}

TEST(DeskInfo, FilterSkipsTheOwnPlayerAndWatchersAndShowsTheReason) {
  plat::ui::RecordingAnswerer boxes;
  CRoomPlayer own(1, nullptr);
  PutI32(own.m_settings, 23, 100);  // lowest points 100
  CRoomPlayer watcher(2, nullptr);
  CHallDeskInfo desk(0, 2, nullptr);
  desk.Seat(&own, 0, 1, 0);
  desk.Seat(&watcher, 1, 0, 0);
  // Both players have 0 points against a lowest of 100, so the pass comes from who is checked and
  // not from the values.
  EXPECT_TRUE(desk.CheckDeskPlayers(TRUE, &own)) << "the own points and a watcher's are not checked";
  EXPECT_TRUE(boxes.MessageBoxes().empty());

  CRoomPlayer seated(3, nullptr);
  desk.Seat(&seated, 1, 1, 0);
  EXPECT_FALSE(desk.CheckDeskPlayers(TRUE, &own));
  ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(boxes.MessageBoxes()[0].text), kPointsRefused);
  EXPECT_EQ(boxes.MessageBoxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONQUESTION));
  EXPECT_FALSE(desk.CheckDeskPlayers(FALSE, &own));
  EXPECT_EQ(boxes.MessageBoxes().size(), 1u) << "no box without the flag";
}

}  // namespace
