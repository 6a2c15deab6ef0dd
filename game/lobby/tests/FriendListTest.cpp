/*
 * Checks the connection's friend records and enemy list, first in memory and then through the
 * settings file tmp/<uin>.dat. Loading fills the enemy list from the file's Enemy value; saving
 * writes both lists out and empties them. A connection destroyed while its own player has a uin
 * saves by itself, so tests that set a uin only to load put it back to 0 before the connection
 * goes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <list>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/tests/LobbyScratch.h"

namespace {

class FriendListTest : public LobbyScratch {};

FriendRecord Named(const std::string& name) {
  FriendRecord r;
  r.name = name;
  r.nameCopy = name;
  // Starts non-zero so that a test can see AddFriendToGroup reset it to 0.
  r.pending = 7;
  return r;
}

std::list<uint32_t> L(std::initializer_list<uint32_t> v) { return v; }

TEST_F(FriendListTest, EnemyValueLoadsNonZeroNumbersOnce) {
  // Zero and repeats are dropped, so "123|0|123|456" gives 123 and 456. Pieces that don't start as
  // a number ("abc", "x7") give nothing. 4294967295 is the largest 32-bit value and stays;
  // 4294967296 doesn't fit and is left out.
  const struct {
    const char* value;
    std::list<uint32_t> enemies;
  } cases[] = {
      {"123|0|123|456", L({123, 456})},
      {"", L({})},
      {"abc|9|x7|4294967295|4294967296", L({9, 4294967295u})},
      {"3000000000", L({3000000000u})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Write("tmp/10001.dat", std::string("[FriendSetting]\nEnemy=") + c.value + "\n");
    CCharServerConnection conn;
    conn.GetOwnPlayer()->m_info.uin = 10001;
    conn.SetEnemy(5);  // emptied first
    conn.LoadFriendSettings();
    EXPECT_EQ(conn.Enemies(), c.enemies);
    // Without this the destructor would write the lists back to the file.
    conn.GetOwnPlayer()->m_info.uin = 0;
  }
}

TEST_F(FriendListTest, MissingFileGivesNoEnemies) {
  CCharServerConnection conn;
  conn.GetOwnPlayer()->m_info.uin = 10001;
  conn.SetEnemy(5);
  conn.LoadFriendSettings();
  EXPECT_TRUE(conn.Enemies().empty());
  conn.GetOwnPlayer()->m_info.uin = 0;
}

TEST_F(FriendListTest, KindTwoMakesAnEnemyOnceAndAnotherKindUndoesIt) {
  CCharServerConnection conn;
  conn.AddFriendToGroup(42, Named("ann"), "我的好友", 2);
  conn.AddFriendToGroup(42, Named("ann"), "我的好友", 2);
  EXPECT_EQ(conn.Enemies(), L({42}));
  EXPECT_TRUE(conn.IsEnemy(42));
  ASSERT_NE(conn.FindFriend(42), nullptr);
  EXPECT_EQ(conn.FindFriend(42)->pending, 0u);
  EXPECT_EQ(conn.FindFriend(42)->kind, 2u);
  EXPECT_EQ(conn.Friends().size(), 1u);

  // The same id with another kind updates the record in place: it leaves the enemy list but stays
  // a friend.
  conn.AddFriendToGroup(42, Named("ann"), "我的好友", 1);
  EXPECT_TRUE(conn.Enemies().empty());
  EXPECT_FALSE(conn.IsEnemy(42));
  EXPECT_EQ(conn.FindFriend(42)->kind, 1u);
}

TEST_F(FriendListTest, RecordOperations) {
  CCharServerConnection conn;
  conn.AddFriendToGroup(7, Named("bob"), "work", 0);
  EXPECT_EQ(conn.GetFriendName(7), "bob");
  EXPECT_EQ(conn.GetFriendName(8), "");
  conn.SetFriendGroup(7, "home");
  // An unknown id is ignored and creates no record.
  conn.SetFriendGroup(8, "home");
  EXPECT_EQ(conn.FindFriend(7)->group, "home");
  EXPECT_EQ(conn.FindFriend(8), nullptr);
  conn.SetFriendFlag(7);
  EXPECT_EQ(conn.FindFriend(7)->online, 1u);
  conn.RemoveFriend(7);
  EXPECT_EQ(conn.FindFriend(7), nullptr);

  conn.SetEnemy(1);
  conn.SetEnemy(2);
  conn.SetEnemy(1);
  EXPECT_EQ(conn.EnemyCount(), 2u);
  conn.RemoveEnemy(1);
  EXPECT_EQ(conn.Enemies(), L({2}));
}

TEST_F(FriendListTest, MoveGroupMembers) {
  CCharServerConnection conn;
  conn.AddFriendToGroup(1, Named("a"), "old", 0);
  conn.AddFriendToGroup(2, Named("b"), "old", 0);
  conn.AddFriendToGroup(3, Named("c"), "other", 0);
  conn.MoveGroupMembers(1, "new", "old");
  EXPECT_EQ(conn.FindFriend(1)->group, "new");
  EXPECT_EQ(conn.FindFriend(2)->group, "new");
  EXPECT_EQ(conn.FindFriend(3)->group, "other");
  // The arguments are kind, new group, old group. Kind 2 disregards the new name, and only members
  // of the old group move.
  conn.MoveGroupMembers(2, "ignored", "new");
  EXPECT_EQ(conn.FindFriend(1)->group, "我的好友") << "kind 2 always moves to the default group";
  EXPECT_EQ(conn.FindFriend(3)->group, "other");
}

TEST_F(FriendListTest, SavingWritesAndEmptiesTheLists) {
  CCharServerConnection conn;
  // The uin is passed in, so the own player needs none here.
  conn.SaveEnemies(10001);
  conn.SaveFriendSettings(10001);
  EXPECT_EQ(Read("tmp/10001.dat"), "[FriendSetting]\r\nEnemy=\r\nBlock=\r\n") << "empty lists, empty values";

  conn.SetEnemy(9);
  conn.AddFriendToGroup(4, Named("d"), "x", 0);
  conn.SaveEnemies(10001);
  conn.SaveFriendSettings(10001);
  EXPECT_TRUE(conn.Enemies().empty());
  EXPECT_TRUE(conn.Friends().empty());
  EXPECT_EQ(Read("tmp/10001.dat"), "[FriendSetting]\r\nEnemy=9\r\nBlock=4\r\n");
}

TEST_F(FriendListTest, DestroyedConnectionKeepsTheListsInAFolderItMakes) {
  ASSERT_FALSE(std::filesystem::exists(root_ / "tmp"));
  {
    CCharServerConnection conn;
    conn.GetOwnPlayer()->m_info.uin = 10001;
    conn.SetEnemy(456);
    conn.SetEnemy(123);
    conn.AddFriendToGroup(30, Named("x"), "我的好友", 0);
    conn.AddFriendToGroup(20, Named("y"), "我的好友", 0);
  }
  // Enemies keep the order they were added in, 456 before 123, while friends come out by ascending
  // id although 30 went in first.
  EXPECT_EQ(Read("tmp/10001.dat"), "[FriendSetting]\r\nEnemy=456|123\r\nBlock=20|30\r\n");

  // And the next run reads the enemies back.
  CCharServerConnection next;
  next.GetOwnPlayer()->m_info.uin = 10001;
  next.LoadFriendSettings();
  EXPECT_EQ(next.Enemies(), L({456, 123}));
  next.GetOwnPlayer()->m_info.uin = 0;
}

TEST_F(FriendListTest, SignedOutConnectionWritesNothing) {
  { CCharServerConnection conn; }
  // With no uin set the destructor doesn't even make the folder.
  EXPECT_FALSE(std::filesystem::exists(root_ / "tmp"));
}

}  // namespace
