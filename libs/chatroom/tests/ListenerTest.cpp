// Listener fan-out: registration order, the registry's answers, and what a
// connection being released still reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/tests/RecordingListener.h"
#include "libs/chatroom/tests/RoomTestSupport.h"

namespace {

// Implements only the mandatory slots, and notes who was called.
class OrderListener : public roomtest::PureOnlyListener {
 public:
  // The log is held by reference, so two listeners built on one vector leave a single sequence
  // that shows how their calls interleave. The vector must outlive the listener.
  OrderListener(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
  void OnConnectionStatus(CHAT_CONN_STATUS status) override {
    m_log.push_back(m_name + " status " + std::to_string(status));
  }
  void OnRoomMessage(DWORD roomId, UINT code, DWORD, DWORD, WORD) override {
    m_log.push_back(m_name + " message " + std::to_string(roomId) + " " + std::to_string(code));
  }
  DWORD GetServerHost() override {
    m_log.push_back(m_name + " host");
    return host;
  }
  DWORD host = 0;

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

class ListenerTest : public ::testing::Test {
 protected:
  // The manager outlives each test, while the listeners registered with it are members of the
  // fixture. Emptying the registry here, before those members are destroyed, keeps the next test
  // from reporting to dead objects.
  void TearDown() override { ConnectionManager::Instance()->UnRegistAllListen(); }
  // Declared ahead of the two listeners that refer to it, so it is destroyed after them.
  std::vector<std::string> log;
  OrderListener first{log, "A"};
  OrderListener second{log, "B"};
};

TEST_F(ListenerTest, ReportsGoToEveryListenerInRegistrationOrder) {
  ConnectionManager* manager = ConnectionManager::Instance();
  EXPECT_EQ(manager->RegistListen(&first), 1);
  EXPECT_EQ(manager->RegistListen(&second), 1);
  EXPECT_EQ(manager->RegistListen(&first), 1);  // already there: not twice
  // A null listener also gets the answer 1, but the size check below shows that nothing was added
  // for it.
  EXPECT_EQ(manager->RegistListen(nullptr), 1);
  ASSERT_EQ(manager->GetListenArray().size(), 2u);

  roomtest::TestConnection conn(7, 0);
  conn.SetConnectionStatus(CHAT_CONN_LOGGING_IN);
  conn.OnRoomMessage(CHAT_MSG_VERSION_MISMATCH, 0, 0, 0);
  // One report reaches A and then B before the next report starts. Status 1 is
  // CHAT_CONN_LOGGING_IN, 7 is the room of the connection, and 1537 is the value of
  // CHAT_MSG_VERSION_MISMATCH.
  EXPECT_EQ(log, (std::vector<std::string>{"A status 1", "B status 1", "A message 7 1537", "B message 7 1537"}));
}

TEST_F(ListenerTest, OnlyTheFirstListenerIsAskedForTheServer) {
  roomtest::TestConnection conn(7, 0);
  EXPECT_EQ(conn.GetServerHost(), 0u) << "no listener";
  first.host = 0x0900007F;
  second.host = 0x0800007F;
  ConnectionManager::Instance()->RegistListen(&first);
  ConnectionManager::Instance()->RegistListen(&second);
  EXPECT_EQ(conn.GetServerHost(), 0x0900007Fu);
  // B has a host of its own to offer, yet leaves no entry: the answer of the first listener ends
  // the search.
  EXPECT_EQ(log, (std::vector<std::string>{"A host"}));
}

TEST_F(ListenerTest, ReleasedConnectionStillReportsStatusButNoRoomMessages) {
  ConnectionManager::Instance()->RegistListen(&first);
  roomtest::TestConnection conn(7, 0);
  conn.Realse();
  conn.OnRoomMessage(CHAT_MSG_CONNECTION_LOST, 0, 0, 0);
  conn.SetConnectionStatus(CHAT_CONN_OFFLINE);
  // The single entry proves both halves: the room message after Realse() was dropped, and the
  // later change to CHAT_CONN_OFFLINE, value 0, still came through.
  EXPECT_EQ(log, (std::vector<std::string>{"A status 0"}));
}

TEST_F(ListenerTest, UnregisteringAnUnknownListenerIsRefused) {
  ConnectionManager* manager = ConnectionManager::Instance();
  manager->RegistListen(&first);
  // The refusal leaves the registry as it was, which is why removing the first listener still
  // succeeds on the next line.
  EXPECT_EQ(manager->UnRegistListen(&second), -1);
  EXPECT_EQ(manager->UnRegistListen(&first), 1);
  EXPECT_TRUE(manager->GetListenArray().empty());
}

}  // namespace
