// The desk-state reader against bytes laid out by hand.
#include "include/tavolex/DeskState.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/deskhost/DeskState.h"

namespace {

// Lowest byte first, cut to the width: Le(40001, 4) gives 41 9C 00 00. A negative argument turns
// into its two's complement, so Le(-2, 8) is FE followed by seven FF bytes.
std::string Le(uint64_t v, int width) {
  std::string s(width, '\0');
  for (int i = 0; i < width; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A player record is 107 bytes. Only the id at 0, a name at 17 and the seated byte at 102 are set;
// the rest stays zero.
std::string Record(uint32_t id, uint8_t seated) {
  std::string r(107, '\0');
  r.replace(0, 4, Le(id, 4));
  r.replace(17, 3, "abc");
  r[102] = static_cast<char>(seated);
  return r;
}

// A 40-byte room name without a NUL, no configuration path, four chairs:
// chair 2 seated, one watcher of chair 0; K = 0.
std::string HandState() {
  std::string s;
  s += Le(0x11223344, 4) + Le(0, 4);                     // lobby, reserved
  s += Le(9, 1) + Le(8, 1) + Le(2, 1);                   // game, room, scoring unit
  s += Le(1, 4) + Le(0, 4) + Le(1, 1) + Le(5, 4);        // quick start, big desk, match, special
  s += Le(4, 1) + Le(7, 4);                              // room kind, the u32 after it
  s += std::string(40, 'R');                             // room name
  // N is the byte length of the configuration path that would follow it. With 0 the next field
  // comes directly after, which keeps the offsets used by the tests below fixed: N at 69, the
  // chair count at 81.
  s += Le(0, 4);                                         // N
  s += Le(40001, 4) + Le(3, 4) + Le(4, 4) + Le(1, 4) + Le(8, 4);  // port, desk, C, private, rounds
  // The own record fills bytes 93 to 199, so the chairs start at offset 200.
  s += Record(10, 1);                                    // own record
  // A chair is a seated flag, then a record and eight token bytes only if the flag is 1, then a
  // watcher count and one record with tokens for each watcher. An empty chair without watchers is
  // thus eight bytes.
  s += Le(0, 4) + Le(1, 4) + Record(30, 0) + Le(-2, 8);  // chair 0: a watcher
  s += Le(0, 4) + Le(0, 4);                              // chair 1
  s += Le(1, 4) + Record(10, 1) + Le(77, 8) + Le(0, 4);  // chair 2: seated
  s += Le(0, 4) + Le(0, 4);                              // chair 3
  s += Le(0, 4);                                         // K
  return s;
}

TEST(DeskStateReader, ReadsAStateLaidOutByHand) {
  const std::string s = HandState();
  tavolex::DeskState d;
  ASSERT_TRUE(tavolex::ReadDeskState(s.data(), static_cast<int>(s.size()), &d));
  EXPECT_EQ(d.lobbyProcessId, 0x11223344u);
  EXPECT_EQ(d.gameId, 9);
  EXPECT_EQ(d.roomId, 8);
  EXPECT_EQ(d.scoringUnit, 2);
  EXPECT_EQ(d.quickStart, 1u);
  EXPECT_EQ(d.bigDesk, 0u);
  EXPECT_EQ(d.matchRoom, 1);
  EXPECT_EQ(d.specialDesk, 5u);
  EXPECT_EQ(d.roomKind, 4);
  EXPECT_EQ(d.loginExtra, 7u);
  // The name fills its field with no terminator, so the reader has to stop at the width and not
  // run into the path length behind it.
  EXPECT_EQ(d.roomName, std::string(40, 'R'));
  EXPECT_EQ(d.configPath, "");
  EXPECT_EQ(d.listenPort, 40001u);
  EXPECT_EQ(d.deskIndex, 3u);
  EXPECT_EQ(d.chairCount, 4u);
  EXPECT_EQ(d.privateDesk, 1u);
  EXPECT_EQ(d.minRounds, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.self), 107), Record(10, 1));
  ASSERT_EQ(d.chairs.size(), 4u);
  EXPECT_FALSE(d.chairs[0].seated);
  ASSERT_EQ(d.chairs[0].watchers.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.chairs[0].watchers[0].record), 107), Record(30, 0));
  EXPECT_EQ(d.chairs[0].watchers[0].tokens, -2);
  EXPECT_FALSE(d.chairs[1].seated);
  EXPECT_TRUE(d.chairs[2].seated);
  EXPECT_EQ(d.chairs[2].player.tokens, 77);
  EXPECT_TRUE(d.chairs[2].watchers.empty());
  EXPECT_EQ(d.commonCount, 0u);
}

TEST(DeskStateReader, RefusesEveryCutState) {
  const std::string s = HandState();
  tavolex::DeskState d;
  // Tries each length from 0 to one byte short of the full 466, so a cut inside any field, record
  // or count must be refused.
  for (size_t n = 0; n < s.size(); ++n)
    EXPECT_FALSE(tavolex::ReadDeskState(s.data(), static_cast<int>(n), &d)) << n;
  EXPECT_FALSE(tavolex::ReadDeskState(nullptr, 100, &d));
}

TEST(DeskStateReader, RefusesImpossibleCounts) {
  // Each case overwrites one four-byte count in an otherwise valid state, so the length stays the
  // same and only that count can cause the refusal.
  struct Case {
    // Offset 69 is the path length, 81 the chair count and 204 the watcher count of chair 0. A
    // path length of 0xFFFFFFFF added to the offset 73 behind it would wrap to 72 in 32 bits and
    // seem to fit. The watcher count would need about 30.9 billion bytes at 115 each.
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"chairs 0", 81, 0},
      {"chairs 7", 81, 7},
      {"path longer than the state", 69, 0x7FFFFFFF},
      {"path length wraps", 69, 0xFFFFFFFF},
      {"watchers beyond the bytes", 200 + 4, 0x10000000},
  };
  for (const Case& c : cases) {
    std::string s = HandState();
    s.replace(c.offset, 4, Le(c.value, 4));
    tavolex::DeskState d;
    EXPECT_FALSE(tavolex::ReadDeskState(s.data(), static_cast<int>(s.size()), &d)) << c.what;
  }
}

TEST(DeskStateReader, ReadsThePathAndTheCommonListOfABigDesk) {
  deskhost::DeskDescription desc;
  desc.bigDesk = 1;
  desc.configPath = "games\\dice.ini";
  desc.roomName = "short";
  desc.chairs.resize(2);
  deskhost::DeskPlayer a;
  a.userId = 5;
  a.tokens = 12;
  desc.common = {a, a};
  const std::string s = deskhost::BuildDeskState(desc);
  tavolex::DeskState d;
  ASSERT_TRUE(tavolex::ReadDeskState(s.data(), static_cast<int>(s.size()), &d));
  EXPECT_EQ(d.configPath, "games\\dice.ini");
  EXPECT_EQ(d.roomName, "short");
  ASSERT_EQ(d.common.size(), 2u);
  EXPECT_EQ(d.common[1].tokens, 12);
  // Without the big-desk flag the count has no entries behind it.
  std::string plain = s;
  // The big-desk flag lies at offset 15: two four-byte fields, three single bytes and the
  // four-byte quick start come before it.
  plain.replace(15, 4, Le(0, 4));
  // The common list ends the state, and each entry takes 115 bytes, a 107-byte record and eight
  // bytes of tokens. Dropping two entries leaves the count of 2 as the last field.
  plain.resize(plain.size() - 2 * 115);
  // The same d still holds the two entries of the previous read, so the empty list below also
  // shows that a read clears what was there.
  ASSERT_TRUE(tavolex::ReadDeskState(plain.data(), static_cast<int>(plain.size()), &d));
  EXPECT_EQ(d.commonCount, 2u);
  EXPECT_TRUE(d.common.empty());
}

// The writer lays out what the reader read, byte for byte: states laid out by
// hand come back unchanged through ReadDeskState and WriteDeskState.
TEST(DeskStateWriter, WritesBackWhatWasLaidOutByHand) {
  deskhost::DeskDescription big;
  big.bigDesk = 1;
  big.configPath = "Demo/Demo.ini";
  // Five characters longer than the 40-byte name field.
  big.roomName = std::string(45, 'N');
  big.chairs.resize(4);
  deskhost::DeskPlayer p;
  p.userId = 5;
  p.tokens = -12;
  big.common = {p, p, p};
  deskhost::DeskDescription plain;
  plain.chairs.resize(6);
  plain.chairs[5].seated = p;
  plain.chairs[0].watchers = {p, p};
  // Together the states cover a path and a common list, an empty chair with watchers, seated
  // chairs, negative tokens and a table of six chairs.
  const std::string states[] = {HandState(), deskhost::BuildDeskState(big), deskhost::BuildDeskState(plain)};
  for (const std::string& s : states) {
    tavolex::DeskState d;
    ASSERT_TRUE(tavolex::ReadDeskState(s.data(), static_cast<int>(s.size()), &d));
    const std::vector<uint8_t> back = tavolex::WriteDeskState(d);
    EXPECT_EQ(std::string(back.begin(), back.end()), s);
  }
}

}  // namespace
