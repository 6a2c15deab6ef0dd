// The room caches: keys, one entry per key, the first entry kept, and a
// room's entries told apart from those of a room whose id begins the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/mainwnd/RoomCaches.h"

namespace {

// Exercises the member cache through its calls and the text of its keys. Entry builds a member
// from a number and a name; Uins reduces the returned pointers to numbers in the same order, so
// comparisons check order as well as content.
RoomMemberEntry Entry(DWORD uin, const char* name) {
  RoomMemberEntry e;
  e.uin = uin;
  e.name = name;
  return e;
}

std::vector<DWORD> Uins(const std::vector<const RoomMemberEntry*>& entries) {
  std::vector<DWORD> out;
  for (const RoomMemberEntry* e : entries) out.push_back(e->uin);
  return out;
}

TEST(RoomCacheKeyTest, NumbersAreSignedDecimals) {
  struct Case {
    DWORD room, uin;
    const char* key;
  } cases[] = {
      {5, 10001, "fid5uin10001"},
      {51, 7, "fid51uin7"},
      {0, 0, "fid0uin0"},
      {0x80000000u, 0xFFFFFFFFu, "fid-2147483648uin-1"},
  };
  // The numbers are unsigned, yet the key shows them as signed 32-bit values: 0x80000000 becomes
  // -2147483648 and 0xFFFFFFFF becomes -1.
  for (const Case& c : cases) EXPECT_EQ(c.key, RoomCacheKey(c.room, c.uin));
  EXPECT_EQ("fid5uin", RoomCachePrefix(5));
  EXPECT_EQ("fid-1uin", RoomCachePrefix(0xFFFFFFFFu));
}

TEST(RoomMemberCacheTest, AnInsertOfAPresentKeyKeepsTheFirstEntryAndReplaceOverwrites) {
  RoomMemberCache cache;
  EXPECT_EQ("first", cache.Insert(5, Entry(7, "first")).name);
  // Insert returns the entry the cache holds, not the one passed in, so the name is still the
  // first.
  EXPECT_EQ("first", cache.Insert(5, Entry(7, "second")).name);
  EXPECT_EQ(1u, cache.Size());
  cache.Replace(5, Entry(7, "third"));
  ASSERT_NE(nullptr, cache.Find(5, 7));
  EXPECT_EQ("third", cache.Find(5, 7)->name);
  EXPECT_EQ(nullptr, cache.Find(51, 7));
  EXPECT_FALSE(cache.Erase(51, 7));
  EXPECT_TRUE(cache.Erase(5, 7));
  EXPECT_EQ(0u, cache.Size());
}

TEST(RoomMemberCacheTest, ARoomsEntriesNeverIncludeThoseOfARoomWhoseIdBeginsTheSame) {
  RoomMemberCache cache;
  // 5 begins both 51 and 500, while 4 and 6 sort on either side of them, so a range running too
  // far either way would show.
  for (DWORD room : {5u, 51u, 500u, 4u, 6u}) {
    for (DWORD uin : {7u, 10001u, 3u}) cache.Insert(room, Entry(uin, ""));
  }
  // Key text order: fid5uin10001 < fid5uin3 < fid5uin7.
  EXPECT_EQ((std::vector<DWORD>{10001, 3, 7}), Uins(cache.RoomEntries(5)));
  EXPECT_EQ((std::vector<DWORD>{10001, 3, 7}), Uins(cache.RoomEntries(51)));
  EXPECT_TRUE(cache.RoomEntries(52).empty());

  cache.EraseRoom(5);
  EXPECT_TRUE(cache.RoomEntries(5).empty());
  // Five rooms of three members make 15 entries; erasing room 5 removes three.
  EXPECT_EQ(12u, cache.Size());
  for (DWORD room : {51u, 500u, 4u, 6u}) EXPECT_EQ(3u, cache.RoomEntries(room).size()) << room;
  const std::vector<std::string> keys = cache.Keys();
  EXPECT_EQ("fid4uin10001", keys.front());
  EXPECT_EQ("fid6uin7", keys.back());
}

}  // namespace
