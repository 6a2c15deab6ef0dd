// The connection registry: room types, one connection per room, destruction.
#include <gtest/gtest.h>

#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/tests/RecordingListener.h"

namespace {

class ManagerTest : public ::testing::Test {
 protected:
  // The manager is shared by the whole process, so connections or listeners left behind would show
  // up in the counts of the next test. Going through Instance() also reaches the manager that is
  // current after a test has replaced it.
  void TearDown() override {
    ConnectionManager::Instance()->ClearConnections();
    ConnectionManager::Instance()->UnRegistAllListen();
  }
  ConnectionManager* manager = ConnectionManager::Instance();
};

TEST_F(ManagerTest, UnknownRoomTypeMakesNothing) {
  EXPECT_EQ(manager->CreateNewConnection(5, 3), nullptr);
  EXPECT_EQ(manager->CreateNewConnection(5, 0), nullptr);
  EXPECT_EQ(manager->GetConnetion(5), nullptr);
  EXPECT_FALSE(manager->DestroyConnection(5));
}

TEST_F(ManagerTest, SecondCreateForARoomLeavesNothingUnregistered) {
  ChatConnection* first = manager->CreateNewConnection(11, 1);
  ASSERT_NE(first, nullptr);
  ChatConnection* other = manager->CreateNewConnection(12, 2);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(manager->CreateNewConnection(11, 1), first);
  // The same room with the same type returns the existing connection, but with another type it
  // returns null. Neither call adds an entry, so the count below stays at 2.
  EXPECT_EQ(manager->CreateNewConnection(11, 2), nullptr);
  EXPECT_EQ(manager->GetConnetion(11), first);
  EXPECT_EQ(manager->GetConnectionCount(), 2u);
  EXPECT_TRUE(manager->DestroyConnection(11));
  EXPECT_EQ(manager->GetConnetion(11), nullptr);
  EXPECT_FALSE(manager->DestroyConnection(11));
  manager->ClearConnections();
  EXPECT_EQ(manager->GetConnectionCount(), 0u);
}

TEST_F(ManagerTest, RealseForgetsTheManager) {
  roomtest::PureOnlyListener listener;
  manager->RegistListen(&listener);
  ConnectionManager* old = manager;
  // This detaches the current manager without deleting it, so Instance() builds a new one and the
  // test has to delete the old one itself.
  ConnectionManager::realse();
  ConnectionManager* fresh = ConnectionManager::Instance();
  EXPECT_TRUE(fresh->GetListenArray().empty());
  old->UnRegistAllListen();
  delete old;
  // The fixture's pointer would otherwise still refer to the deleted manager.
  manager = fresh;
}

}  // namespace
