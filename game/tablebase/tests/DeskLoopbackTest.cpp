// A desk against the desk-server stand-in on loopback: what it sends arrives
// byte for byte, notices injected there reach its handling, and the desk
// server closing the connection ends the game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/tests/RecordingDeskWindow.h"
#include "testing/common/WaitFor.h"
#include "testing/deskhost/DeskHost.h"
#include "testing/deskhost/DeskState.h"

using testing_support::WaitFor;

namespace {

// A game module's desk: every notice it does not handle goes to the base.
class ModuleDesk : public CBaseGameDesk {
 public:
  using CBaseGameDesk::CBaseGameDesk;
  int ProcessSingleMessage(msg_header* msg) override { return CBaseGameDesk::ProcessSingleMessage(msg, msg->size); }
};

TEST(DeskLoopback, ReadySentAndTheGameEndsWhenTheDeskServerCloses) {
  deskhost::DeskHost host;
  ASSERT_TRUE(host.Listen("127.0.0.1"));
  deskhost::DeskDescription d;
  d.listenPort = host.Port();
  d.chairs.resize(2);
  d.self.userId = 100;
  d.self.nickname = "Me";
  d.self.seated = 1;
  d.self.ready = 0;
  d.chairs[0].seated = d.self;
  std::string state = deskhost::BuildDeskState(d);
  ModuleDesk desk(state.data(), static_cast<int>(state.size()));
  auto* window = new tablekit_test::RecordingDeskWindow;
  ASSERT_TRUE(desk.Initialize(window));
  ASSERT_TRUE(WaitFor([&] { return host.Connected() && desk.IsConnected(); }));

  desk.SendPlayerReady();
  ASSERT_TRUE(WaitFor([&] { return !host.Messages().empty(); }));
  EXPECT_EQ(host.Messages()[0], std::string("\x04\x00\x01\x22", 4));

  // The server's ready notice for chair 0 comes back through the socket.
  host.Inject(std::string("\x08\x00\x01\x32\x00\x00\x00\x00", 8));
  ASSERT_TRUE(WaitFor([&] { return desk.GetSelfInfo()->IsReady(); }));
  EXPECT_EQ(window->Of("Game").at(0).text, "Me已经准备。\n");

  host.CloseConnection();
  ASSERT_TRUE(WaitFor([&] { return desk.IsGameEnded(); }));
  EXPECT_EQ(window->Of("Destroy").size(), 1u);
}

}  // namespace
