// The windowed client in a room, end to end: Talvo, headless, seeded as
// 10001 甲 with automatic log-in, loads the chat-room plug-in from the
// build's plugins folder and signs in to imserverd, which names room 5 (an
// entertainment room) at the room server double. The double hosts room 5
// with its media at the media server double; roomclient B (10002 "bee") is
// already inside. Through the window driver, as a user would, A enters the
// room from the room tab, and B sees A come and go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/mediaserver/MediaServerDouble.h"
#include "testing/roomserver/RoomServerDouble.h"
#include "testing/windriver/tests/RoomMember.h"
#include "testing/windriver/tests/TalvoRoomSteps.h"

using testing_support::PixelsNear;
using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

const char kAddress[] = "127.0.69.2";
constexpr uint32_t kRoom = 5;
constexpr uint16_t kLogOn = 256;
constexpr uint16_t kLogOut = 257;
constexpr uint16_t kExitConference = 593;
// The caption's buttons sit at its right end, 6 pixels in: close, then
// maximise/restore left of it; points on their middles, from the window's
// right edge.
constexpr int kCloseFromRight = 16;
constexpr int kMaxRestoreFromRight = 38;
constexpr int kCaptionButtonY = 9;
constexpr int kMemberList = 213;
constexpr int kQueueList = 420;
constexpr int kChatLog = 340;
constexpr int kChatInput = 172;
constexpr int kChatSend = 204;
constexpr int kTakeMicrophone = 2005;
constexpr int kPanelVideoBox = 2000;  // the hidden video box of a slot panel

class TalvoEntersRoomTest : public TalvoRoomFixture {
 protected:
  // The room's window: the top-level window its title names room 5 in.
  std::string FindRoomWindow() {
    const std::string roomFive = U8(u8"(房间号:5)");
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.visible && w.title.find(roomFive) != std::string::npos) return w.handle;
    return "";
  }
  // The control of `id` anywhere under the room window.
  std::string Control(const std::string& room, int id) { return driver_.FindControl(room, id); }
  // The rows of a member list: name and number first.
  std::vector<std::vector<std::string>> Rows(const std::string& list) {
    std::vector<std::vector<std::string>> rows;
    if (!driver_.Items(list, &rows)) rows.clear();
    return rows;
  }
  // Whether a row of the list is the member `uin`, named `name` when that
  // is not empty.
  bool Lists(const std::string& list, const std::string& uin, const std::string& name = "") {
    for (const auto& row : Rows(list))
      if (row.size() >= 2 && row[1] == uin && (name.empty() || row[0] == name)) return true;
    return false;
  }
  // A button clicked by the person, on its centre.
  bool Click(const std::string& button) {
    for (const windriver::Window& w : driver_.List())
      if (w.handle == button) return driver_.ClickItem(w.parent, w.id);
    return false;
  }
};

TEST_F(TalvoEntersRoomTest, TalvoEntersRoomFiveChatsTakesTheMicrophoneAndLeaves) {
  // A type-2 room window holds this port; another one on the machine makes
  // the client refuse the room.
  if (!EntertainmentPortFreeWithin(60000))
    GTEST_SKIP() << "UDP port 63000 stays held by another program of this machine";
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start(0, "127.0.0.1"));
  // As roomserverd --ip 127.0.69.2 --room 5 --type 2 --media 127.0.0.1:PORT
  // runs it; in the test's own process, so that what reached it can be read.
  roomserver::RoomServerDouble rooms;
  roomserver::LogonReply reply;
  reply.roomType = 2;
  reply.mediaPort = media.Port();
  reply.mediaServers = {{media.Address(), 0}};
  rooms.SetLogonReply(reply);
  rooms.HostRoom(kRoom);
  ASSERT_TRUE(rooms.Start(0, kAddress));

  RoomMember bee(bin_ + "/roomclient", {"--server", QString("%1:%2").arg(kAddress).arg(rooms.Port()), "--room", "5",
                                        "--type", "2", "--uin", "10002", "--nick", "bee"});
  ASSERT_TRUE(bee.Started());
  ASSERT_TRUE(bee.Printed("OnRcvLogonRoomReply roomId=5 ownName=bee")) << bee.Output();

  ASSERT_NO_FATAL_FAILURE(StartImServer(kAddress, kAddress, rooms.Port()));
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kAddress));

  // A double-click on room 5's item: the entry request (5, 2) goes to the
  // IM server, the entry dialog shows and closes on the room's log-on reply.
  ASSERT_NO_FATAL_FAILURE(EnterRoomFromTheRoomTab());
  EXPECT_NE(im_->Output().find("uin 10001 room=5 type=2"), std::string::npos) << im_->Output();
  // The main window on its room tab, room 5's item drawn.
  const std::string mainPng = testing_support::ArtefactPath("talvo-room", "main-rooms.png");
  ASSERT_TRUE(driver_.Render(frame_, mainPng)) << driver_.LastError();
  const QImage mainImage(QString::fromStdString(mainPng));
  ASSERT_FALSE(mainImage.isNull()) << mainPng;
  for (const windriver::Window& w : driver_.List()) {
    if (w.handle == frame_) {
      EXPECT_EQ(mainImage.size(), QSize(w.width, w.height));
    }
  }
  EXPECT_TRUE(WaitFor([&] { return WindowGone(entryDialog_); }, 20000)) << talvo_->Output();
  std::string room;
  ASSERT_TRUE(WaitFor([&] { return !(room = FindRoomWindow()).empty(); }, 30000)) << talvo_->Output();
  EXPECT_TRUE(bee.Printed("OnRcvUserOnline roomId=5 userId=10001 ")) << bee.Output();
  EXPECT_FALSE(rooms.CommandsOf(kLogOn).empty());
  const std::string members = Control(room, kMemberList);
  ASSERT_FALSE(members.empty());
  // The room server knows A by number only: the client's log-on carries no
  // nickname (its second text is the room's password).
  EXPECT_TRUE(WaitFor([&] { return Lists(members, "10001") && Lists(members, "10002", "bee"); }, 20000))
      << testing::PrintToString(Rows(members));

  // B's greeting, in the room's chat format, shows in A's text pane under
  // B's name.
  bee.Command(U8(u8"chat $CHAT$#<FMT_HEAD Bold=0 Italic=0 Underline=0 FontColor=0 FontSize=0 FontName=宋体 "
                 u8"SendUIN=10002 ReceiveUIN=0 IsStealth=0 Action=&无动作&\\FMT_END#>你好"));
  const std::string log = Control(room, kChatLog);
  ASSERT_FALSE(log.empty());
  std::string html;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (!driver_.Document(log, &html)) return false;
        const size_t by = html.find("[bee]");
        return by != std::string::npos && html.find(U8(u8"你好"), by) != std::string::npos;
      },
      20000))
      << html;
  EXPECT_EQ(html.find("FMT_HEAD"), std::string::npos) << html;

  // A types into the pane and sends: B hears it from 10001.
  const std::string input = Control(room, kChatInput);
  const std::string send = Control(room, kChatSend);
  ASSERT_FALSE(input.empty());
  ASSERT_FALSE(send.empty());
  ASSERT_TRUE(driver_.Focus(room, kChatInput)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(input, U8(u8"hello 世界"))) << driver_.LastError();
  ASSERT_TRUE(Click(send)) << driver_.LastError();
  EXPECT_TRUE(bee.Printed("OnRcvChatText roomId=5 type=0 srcUser=10001 dstUser=0 isPublic=1 ",
                          U8(u8"FMT_END#>hello 世界 srcRoom=0")))
      << bee.Output();
  EXPECT_TRUE(bee.HasLine("OnRcvChatText roomId=5 type=0 srcUser=10001 ", " message=$CHAT$#<FMT_HEAD "));

  // B takes the first slot; A asks for the microphone and waits in the
  // queue; B's exit hands the slot to A, whose camera and microphone then
  // reach B through the media server.
  bee.Command("sendjoinconf 1");
  EXPECT_TRUE(bee.Printed("OnRcvConfJoin roomId=5 userId=10002 micIndex=1 ")) << bee.Output();
  // The first slot panel is the parent of the room's first video box.
  std::string panel;
  const std::string box = Control(room, kPanelVideoBox);
  for (const windriver::Window& w : driver_.List())
    if (w.handle == box) panel = w.parent;
  ASSERT_FALSE(panel.empty()) << box;
  // B shows on it: his name in black and his speaking time in red along the
  // panel's bottom strip.
  const std::string beePng = testing_support::ArtefactPath("talvo-room", "bee-on-first-panel.png");
  int black = 0, red = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (!driver_.Render(panel, beePng)) return false;
        const QImage shot(QString::fromStdString(beePng));
        const QRect strip(0, shot.height() - 24, shot.width(), 24);
        black = PixelsNear(shot, strip, qRgb(0, 0, 0), 40);
        red = PixelsNear(shot, strip, qRgb(255, 0, 0), 40);
        return black >= 10 && red >= 10;
      },
      20000))
      << "black " << black << " red " << red;
  const std::string take = Control(room, kTakeMicrophone);
  ASSERT_FALSE(take.empty());
  // The take button carries its skin picture with its caption.
  const std::string takePng = testing_support::ArtefactPath("talvo-room", "take-microphone.png");
  ASSERT_TRUE(driver_.Render(take, takePng)) << driver_.LastError();
  EXPECT_GE(testing_support::MarkPixels(QImage(QString::fromStdString(takePng))), 15);
  ASSERT_TRUE(driver_.ClickItem(room, kTakeMicrophone)) << driver_.LastError();
  EXPECT_TRUE(bee.Printed("OnRcvAddCfWait roomId=5 userId=10001")) << bee.Output();
  const std::string queue = Control(room, kQueueList);
  ASSERT_FALSE(queue.empty());
  EXPECT_TRUE(WaitFor([&] { return Lists(queue, "10001"); }, 20000)) << testing::PrintToString(Rows(queue));
  bee.Command("sendexitconf");
  EXPECT_TRUE(bee.Printed("OnRcvConfJoin roomId=5 userId=10001 micIndex=1 ")) << bee.Output();
  EXPECT_TRUE(bee.Printed("OnRcvChatVideo roomId=5 userId=10001 ", "", 30000)) << bee.Output();
  EXPECT_TRUE(bee.Printed("OnRcvChatAudio roomId=5 userId=10001 ", "", 30000)) << bee.Output();

  // The room window at its compact size while A holds the microphone: the
  // caption's maximise/restore button, left of the close button at its
  // right end.
  int roomWidth = 0;
  for (const windriver::Window& w : driver_.List())
    if (w.handle == room) roomWidth = w.width;
  ASSERT_TRUE(driver_.ClickFrame(room, roomWidth - kMaxRestoreFromRight, kCaptionButtonY)) << driver_.LastError();
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : driver_.List())
          if (w.handle == room) return w.width == 1024 && w.height == 734;
        return false;
      },
      10000));
  const std::string png = testing_support::ArtefactPath("talvo-room", "room-on-mic.png");
  ASSERT_TRUE(driver_.Render(room, png)) << driver_.LastError();
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << png;
  EXPECT_EQ(image.width(), 1024);
  EXPECT_EQ(image.height(), 734);
  // A's own camera on the first panel: the pattern's coloured bars above
  // the panel's strip.
  const std::string ownPng = testing_support::ArtefactPath("talvo-room", "own-camera-on-first-panel.png");
  ASSERT_TRUE(driver_.Render(panel, ownPng)) << driver_.LastError();
  const QImage own(QString::fromStdString(ownPng));
  ASSERT_FALSE(own.isNull()) << ownPng;
  const QRect above(0, 0, own.width(), own.height() - 24);
  const std::vector<std::pair<const char*, QRgb>> bars = {
      {"yellow", qRgb(255, 255, 0)}, {"cyan", qRgb(0, 255, 255)}, {"green", qRgb(0, 255, 0)},
      {"magenta", qRgb(255, 0, 255)}, {"red", qRgb(255, 0, 0)},   {"blue", qRgb(0, 0, 255)}};
  for (const auto& [name, colour] : bars) EXPECT_GE(PixelsNear(own, above, colour, 60), 300) << name;

  // A closes the room: the microphone and the room are given up at the
  // room's server, and B sees A go.
  const size_t exitsBefore = rooms.CommandsOf(kExitConference).size();
  // The caption's close button.
  for (const windriver::Window& w : driver_.List())
    if (w.handle == room) roomWidth = w.width;
  ASSERT_TRUE(driver_.ClickFrame(room, roomWidth - kCloseFromRight, kCaptionButtonY)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return rooms.CommandsOf(kExitConference).size() > exitsBefore; }, 20000));
  EXPECT_TRUE(WaitFor([&] { return !rooms.CommandsOf(kLogOut).empty(); }, 20000));
  EXPECT_TRUE(bee.Printed("OnRcvUserOffline roomId=5 userId=10001")) << bee.Output();
  EXPECT_TRUE(WaitFor([&] { return WindowGone(room); }, 10000));

  ASSERT_NO_FATAL_FAILURE(EndForUpdate());
}

}  // namespace
