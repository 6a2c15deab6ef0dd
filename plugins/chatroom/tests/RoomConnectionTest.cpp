// The room window and its room's connection, against the room server double
// on loopback: the requests it sends when it opens, when the host reports
// the room reconnected, and when it is left.
#include <memory>
#include <string>
#include <vector>

#include "libs/chatroom/ConnectionManager.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/tests/RoomEventsFixture.h"
#include "testing/common/WaitFor.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using namespace room_events_test;
using testing_support::WaitFor;

constexpr DWORD kRoom = 5150;
constexpr uint16_t kRequestVisitors = 259;
constexpr uint16_t kRequestWaitList = 598;
constexpr uint16_t kExitConference = 593;

class RoomConnectionTest : public RoomEventsFixture {
 public:
  void TearDown() override {
    RoomEventsFixture::TearDown();
    if (client) {
      client->Command("quit");
      client.reset();
    }
    server.Stop();
  }
  // The room's connection, logged on to the double as a room of `type`.
  void Connect(WORD type) {
    ASSERT_TRUE(server.Start(0, "127.0.0.1"));
    roomserver::LogonReply reply;
    reply.roomType = type;
    server.SetLogonReply(reply);
    roomclient::Options options;
    options.host = "127.0.0.1";
    options.port = server.Port();
    options.room = kRoom;
    options.type = type;
    options.uin = kMe;
    options.digest = "0123456789abcdef0123456789abcdef";
    options.nick = "me";
    client = std::make_unique<roomclient::RoomClient>(
        options, [this](const std::string& l) { lines.push_back(l); }, [](const std::string&) {});
    ASSERT_TRUE(client->Start());
    ASSERT_TRUE(WaitFor([&] { return ConnectionManager::Instance()->GetConnetion(kRoom) != nullptr && Printed(); },
                        10000));
  }
  bool Printed() const {
    for (const std::string& l : lines)
      if (l.rfind("OnRcvLogonRoomReply", 0) == 0) return true;
    return false;
  }
  size_t Sent(uint16_t command) { return server.CommandsOf(command).size(); }
  // The person leaves the room with the caption's close box.
  static std::string ClickCloseBox(CIMPTPChatDlg* room) {
    room->ShowWindow(SW_SHOW);
    // The frame is drawn once the window is shown; its close box is known then.
    if (!WaitFor([&] { return !room->CloseRect().IsRectEmpty(); }, 10000)) return "no close box";
    const CPoint middle = room->CloseRect().CenterPoint();
    return plat::ui::UserClickFrame(room, middle.x, middle.y);
  }

  roomserver::RoomServerDouble server;
  std::unique_ptr<roomclient::RoomClient> client;
  std::vector<std::string> lines;
};

TEST_F(RoomConnectionTest, OpeningAndReconnectingAskForVisitorsAndTheWaitList) {
  Connect(IMPTPChat::ROOM_TYPE_LARGE);
  Xml(Str("<?xml version=\"1.0\"?><OPENROOM><RoomID>%u</RoomID><ROOMTYPE>2</ROOMTYPE></OPENROOM>", kRoom));
  CIMPTPChatDlg* room = Room(kRoom);
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Sent(kRequestVisitors) == 1 && Sent(kRequestWaitList) == 1; }, 10000));

  // The host finds the room's logon done again: the window asks once more
  // and says it is logged on.
  IMPTPChat::CTextChatDlg* pane = room->TextChatPane();
  ASSERT_TRUE(WaitFor([&] { return pane->GetLogText(0).Find("登陆到Xolva成功") >= 0; }, 30000));
  room->TextChatPane()->ResetChat();
  ASSERT_TRUE(WaitFor([&] { return pane->GetLogText(0).Find("登陆到Xolva成功") < 0; }, 10000));
  Xml(Str("<?xml version=\"1.0\"?><RCONNECTROOM><RoomID>%u</RoomID><ROOMTYPE>2</ROOMTYPE></RCONNECTROOM>", kRoom));
  EXPECT_EQ(Room(kRoom), room);
  ASSERT_TRUE(WaitFor([&] { return Sent(kRequestVisitors) == 2 && Sent(kRequestWaitList) == 2; }, 10000));
  EXPECT_TRUE(WaitFor([&] { return pane->GetLogText(0).Find("登陆到Xolva成功,可以继续你的Xolva操作...") >= 0; },
                      30000));

  // Leaving a large room takes the user out of its conference.
  EXPECT_EQ(Sent(kExitConference), 0u);
  ASSERT_EQ(ClickCloseBox(room), "");
  EXPECT_EQ(Room(kRoom), nullptr);
  EXPECT_TRUE(WaitFor([&] { return Sent(kExitConference) == 1; }, 10000));
}

TEST_F(RoomConnectionTest, ATenPersonRoomAsksTooAndClosesTheRoomOnLeaving) {
  Connect(IMPTPChat::ROOM_TYPE_TEN);
  Xml(Str("<OPENROOM><RoomID>%u</RoomID><ROOMTYPE>1</ROOMTYPE></OPENROOM>", kRoom));
  CIMPTPChatDlg* room = Room(kRoom);
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Sent(kRequestVisitors) == 1 && Sent(kRequestWaitList) == 1; }, 10000));
  Xml(Str("<RCONNECTROOM><RoomID>%u</RoomID><ROOMTYPE>1</ROOMTYPE></RCONNECTROOM>", kRoom));
  ASSERT_TRUE(WaitFor([&] { return Sent(kRequestVisitors) == 2 && Sent(kRequestWaitList) == 2; }, 10000));
  host.ClearCalls();
  ASSERT_EQ(ClickCloseBox(room), "");
  bool closed = false;
  for (const std::string& c : host.Calls()) closed = closed || c == Str("CloseRoom %u", kRoom);
  EXPECT_TRUE(closed);
}

}  // namespace
