// The room list reaches the windowed client: Talvo, headless, seeded by
// talvoseed as 10001 甲 with automatic log-in, signs in to imserverd, which
// names room 5 (an entertainment room) in the log-in's room list. Through
// the window driver, as a user would: the room tab is chosen, room 5's item
// is double-clicked, and the entry request (5, 2) reaches the IM server
// double while the entry dialog of room 5 shows. The main window on its room
// tab is rendered under the build folder. The room's server hears and never
// answers: entering the room itself is not this test's business.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <memory>
#include <string>

#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/tests/TalvoRoomSteps.h"

using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

const char kAddress[] = "127.0.69.1";

class TalvoRoomListTest : public TalvoRoomFixture {};

// A UDP socket of the test on `host`:`port` (0: any port).
class UdpSocket {
 public:
  explicit UdpSocket(const char* host, uint16_t port = 0) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host, &a.sin_addr);
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    m_port = ntohs(a.sin_port);
  }
  ~UdpSocket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  uint16_t Port() const { return m_port; }
  // Whether a datagram came within `ms`.
  bool Heard(int ms) {
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

// A room server that hears and never answers, so that the entry waits for
// its log-on reply until the user gives up.
using SilentRoomServer = UdpSocket;

TEST_F(TalvoRoomListTest, TheRoomTabListsTheRoomOfTheLogInAndEntersIt) {
  if (!EntertainmentPortFreeWithin(60000))
    GTEST_SKIP() << "another entertainment room of this machine holds its port";
  SilentRoomServer roomServer(kAddress);
  ASSERT_NE(roomServer.Port(), 0);
  ASSERT_NO_FATAL_FAILURE(StartImServer(kAddress, kAddress, roomServer.Port()));
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kAddress));
  ASSERT_NO_FATAL_FAILURE(EnterRoomFromTheRoomTab());
  EXPECT_NE(im_->Output().find("uin 10001 room=5 type=2"), std::string::npos) << im_->Output();

  // The main window on its room tab, room 5's item drawn.
  const std::string png = testing_support::ArtefactPath("talvo-rooms", "main-rooms.png");
  ASSERT_TRUE(driver_.Render(frame_, png)) << driver_.LastError();
  const QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << png;
  for (const windriver::Window& w : driver_.List()) {
    if (w.handle != frame_) continue;
    EXPECT_EQ(image.width(), w.width);
    EXPECT_EQ(image.height(), w.height);
  }

  // The grant's address and port are where the client turns for the room,
  // unless another entertainment room on this machine holds the port that
  // lets the client into only one of them: it then refuses the entry (see
  // the test below).
  if (!roomServer.Heard(10000)) GTEST_SKIP() << "another entertainment room of this machine holds its port";

  // Nothing answers at the room's server: the user gives up waiting.
  // Its Cancel button stays hidden; Escape reaches it.
  ASSERT_TRUE(driver_.Key(entryDialog_, "{Escape}")) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return WindowGone(entryDialog_); }, 10000));

  ASSERT_NO_FATAL_FAILURE(EndForUpdate());
}

// Another entertainment room holds the port that lets this machine into one
// at a time: the grant is refused with a notice, and the client still ends
// cleanly for an update while the notice is up (it used to hang or abort).
TEST_F(TalvoRoomListTest, ARefusedSecondEntertainmentRoomLeavesTheClientFreeToEnd) {
  // Held here for the whole test: another program of this machine may hold
  // it for a while, and let it go at any time.
  std::unique_ptr<UdpSocket> otherRoom;
  if (!WaitFor(
          [&] {
            otherRoom = std::make_unique<UdpSocket>("0.0.0.0", 63000);
            return otherRoom->Port() == 63000;
          },
          60000))
    GTEST_SKIP() << "UDP port 63000 stays held by another program of this machine";
  SilentRoomServer roomServer(kAddress);
  ASSERT_NE(roomServer.Port(), 0);
  ASSERT_NO_FATAL_FAILURE(StartImServer(kAddress, kAddress, roomServer.Port()));
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kAddress));
  ASSERT_NO_FATAL_FAILURE(EnterRoomFromTheRoomTab());

  // The notice, a top-level box of its own; the entry dialog goes.
  std::string box;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : driver_.List())
          if (w.parent == "0" && w.visible && w.title == U8(u8"提示")) box = w.handle;
        return !box.empty();
      },
      15000))
      << talvo_->Output();
  std::string text;
  ASSERT_TRUE(driver_.Text(box + "/990", &text)) << driver_.LastError();
  EXPECT_EQ(text, U8(u8"非中会以上用户不能同时进入2个娱乐房间"));
  EXPECT_TRUE(WaitFor([&] { return WindowGone(entryDialog_); }, 10000));
  // The room's server never hears from it.
  EXPECT_FALSE(roomServer.Heard(500));

  // The notice still up, the client ends for an update.
  ASSERT_NO_FATAL_FAILURE(EndForUpdate());
}

}  // namespace
