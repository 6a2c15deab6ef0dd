// A desk against the desk-server stand-in on loopback: what it sends arrives
// byte for byte, notices injected there reach its handling, and the desk
// server closing the connection ends the game.
#include <gtest/gtest.h>

#include <QTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/PresentDialogs.h"
#include "game/tablebase/tests/TablekitTestUtil.h"
#include "include/tavolex/GameAskLookPopupDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowDriver.h"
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
  // The length handed to the base comes from the message's own size field, so a header whose size
  // is wrong would misstate the body to every handler behind it.
  int ProcessSingleMessage(msg_header* msg) override { return CBaseGameDesk::ProcessSingleMessage(msg, msg->size); }
};

TEST(DeskLoopback, ReadySentAndTheGameEndsWhenTheDeskServerCloses) {
  deskhost::DeskHost host;
  ASSERT_TRUE(host.Listen("127.0.0.1"));
  deskhost::DeskDescription d;
  // The port goes into the state the desk is built from, so the host has to be listening before
  // the description is filled in.
  d.listenPort = host.Port();
  d.chairs.resize(2);
  d.self.userId = 100;
  d.self.nickname = "Me";
  d.self.seated = 1;
  d.self.ready = 0;
  // A copy by value: fields of d.self changed after this line would not reach chair 0.
  d.chairs[0].seated = d.self;
  std::string state = deskhost::BuildDeskState(d);
  ModuleDesk desk(state.data(), static_cast<int>(state.size()));
  auto* window = new tablekit_test::RecordingDeskWindow;
  ASSERT_TRUE(desk.Initialize(window));
  ASSERT_TRUE(WaitFor([&] { return host.Connected() && desk.IsConnected(); }));

  desk.SendPlayerReady();
  ASSERT_TRUE(WaitFor([&] { return !host.Messages().empty(); }));
  // Little-endian header with no body: length 4, which counts the header itself, then id 0x2201.
  // The explicit 4 is needed because the bytes contain a zero, at which a plain literal would end.
  EXPECT_EQ(host.Messages()[0], std::string("\x04\x00\x01\x22", 4));

  // The server's ready notice for chair 0 comes back through the socket.
  host.Inject(std::string("\x08\x00\x01\x32\x00\x00\x00\x00", 8));
  // Inject gives nothing to check, so the test polls the own player's state until the notice has
  // been handled.
  ASSERT_TRUE(WaitFor([&] { return desk.GetSelfInfo()->IsReady(); }));
  EXPECT_EQ(window->Of("Game").at(0).text, "Me已经准备。\n");

  host.CloseConnection();
  ASSERT_TRUE(WaitFor([&] { return desk.IsGameEnded(); }));
  EXPECT_EQ(window->Of("Destroy").size(), 1u);
}

// Writes the low `width` bytes of v, lowest first, and drops the rest: Le(0x2204, 2) gives 04 22.
// A width above 8 would shift by 64 bits or more, which is undefined.
std::string Le(uint64_t v, int width) {
  std::string s(width, '\0');
  for (int i = 0; i < width; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

deskhost::DeskPlayer Player(uint32_t id, const std::string& name, uint16_t roomChair, uint8_t seated) {
  deskhost::DeskPlayer p;
  p.userId = id;
  p.nickname = name;
  p.roomChair = roomChair;
  p.seated = seated;
  return p;
}

// The own player (100) in chair 0, a receiver with a 13-byte name in chair 1,
// Wat (300) watching chair 0.
class PresentAndWatch : public ::testing::Test {
 protected:
  // A failed ASSERT here returns early, and googletest then skips the test body, so the tests can
  // count on a connected desk.
  void SetUp() override {
    ASSERT_TRUE(host_.Listen("127.0.0.1"));
    deskhost::DeskDescription d;
    d.listenPort = host_.Port();
    d.chairs.resize(2);
    d.self = Player(100, "Me", 4, 1);
    d.chairs[0].seated = d.self;
    d.chairs[1].seated = Player(200, "ThirteenBytes", 5, 1);
    d.chairs[0].watchers.push_back(Player(300, "Wat", 6, 0));
    state_ = deskhost::BuildDeskState(d);
    desk_ = std::make_unique<ModuleDesk>(state_.data(), static_cast<int>(state_.size()));
    window_ = new tablekit_test::RecordingDeskWindow;
    ASSERT_TRUE(desk_->Initialize(window_));
    ASSERT_TRUE(WaitFor([&] { return host_.Connected() && desk_->IsConnected(); }));
  }
  // A request sent after the step under test: the next message the desk
  // server gets must be this one.
  void SendMarker() {
    // A message sent late by the step before would arrive ahead of the marker, as the connection
    // keeps order, and would fail the comparison below.
    const size_t before = host_.Messages().size();
    desk_->SendAddFriend(200);
    ASSERT_TRUE(WaitFor([&] { return host_.Messages().size() == before + 1; }));
    EXPECT_EQ(host_.Messages().back(), Le(8, 2) + Le(0x2204, 2) + Le(200, 4));
  }
  // Queues the answer to one dialog, so it has to be called before the request that opens it, once
  // per dialog and in their order. With null keys it just clicks the button and ignores control.
  // The lambda runs after this method has returned and copies only the pointer, so keys must
  // outlive it, as literals do.
  void Answer(UINT okOrCancel, int control, const char* keys) {
    answers_.QueueDialog([=](CDialog* shown) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
      if (keys) {
        ASSERT_EQ(plat::ui::UserFocus(shown, control), "");
        ASSERT_EQ(plat::ui::UserKey(shown, keys), "");
      }
      EXPECT_EQ(plat::ui::UserClickItem(shown, okOrCancel), "");
    });
  }
  // Returns null if no popup turns up in time. Once found, it is given time to reach its rest
  // point, since a click aimed at a moving window could miss.
  CGameAskLookPopupDlg* WaitForAsk() {
    CGameAskLookPopupDlg* ask = nullptr;
    WaitFor([&] { return (ask = tablekit_test::FindWindowOf<CGameAskLookPopupDlg>()) != nullptr; });
    if (ask) {
      WaitFor([&] {
        CRect r;
        ask->GetWindowRect(&r);
        return r.TopLeft() == ask->GetRestPoint();
      });
    }
    return ask;
  }

  // Members are destroyed in reverse order, so the desk goes before the state bytes it was given
  // and before the host it is connected to.
  deskhost::DeskHost host_;
  std::string state_;
  std::unique_ptr<ModuleDesk> desk_;
  tablekit_test::RecordingDeskWindow* window_ = nullptr;
  plat::ui::RecordingAnswerer answers_;
};

TEST_F(PresentAndWatch, PresentReachesTheDeskServerAsTheRoomServerReadsIt) {
  tablekit_test::EnterProgramFolder();
  // Ctrl+A selects the count already in the field, so that 3 replaces it instead of joining it.
  Answer(IDOK, IDC_PRESENT_NUM, "{Ctrl+A}3");
  Answer(IDOK, IDC_PRESENT_PASSWORD, "AbC");
  desk_->SendPresentRose(200);
  ASSERT_TRUE(WaitFor([&] { return !host_.Messages().empty(); }));
  // 64 bytes in all: 4 of header, two 4-byte numbers, 32 of digest, 4 of receiver id and 16 of
  // name. The digest is the MD5 of "abc", so the typed "AbC" is lower-cased first. The 13-byte
  // name is cut to 12 and padded with zeros.
  const std::string expected = Le(64, 2) + Le(0x2143, 2) + Le(4, 4) + Le(3, 4) + "900150983cd24fb0d6963f7d28e17f72" +
                               Le(200, 4) + "ThirteenByte" + std::string(4, '\0');
  EXPECT_EQ(host_.Messages()[0], expected);

  // Cancel in the count, then in the password: nothing goes out.
  Answer(IDCANCEL, 0, nullptr);
  desk_->SendPresentEgg(200);
  Answer(IDOK, IDC_PRESENT_NUM, "{Ctrl+A}2");
  Answer(IDCANCEL, 0, nullptr);
  desk_->SendPresentEgg(200);
  SendMarker();
  // The one completed present and the marker.
  EXPECT_EQ(host_.Messages().size(), 2u);
}

TEST_F(PresentAndWatch, WatchRequestAcceptedSendsThePermissionRefusedSendsNothing) {
  desk_->SetInGameStart(TRUE);
  host_.Inject(Le(8, 2) + Le(0x3115, 2) + Le(300, 4));
  CGameAskLookPopupDlg* ask = WaitForAsk();
  ASSERT_NE(ask, nullptr);
  CString text;
  ask->GetDlgItem(IDC_ASK_LOOK_TEXT)->GetWindowText(text);
  EXPECT_NE(std::string(text).find("Wat"), std::string::npos);
  ASSERT_EQ(plat::ui::UserClickItem(ask, IDC_ASK_LOOK_ACCEPT), "");
  ASSERT_TRUE(WaitFor([&] { return !host_.Messages().empty(); }));
  EXPECT_EQ(host_.Messages()[0], Le(8, 2) + Le(0x2116, 2) + Le(300, 4));
  const auto lines = window_->Of("Game");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "玩家Wat想要旁观你的牌。\n");
  EXPECT_EQ(lines.back().text, "你已同意玩家 Wat 看牌。\n");
  // The first popup has to be gone, or the next search could find it instead of the new one.
  ASSERT_TRUE(WaitFor([&] { return tablekit_test::FindWindowOf<CGameAskLookPopupDlg>() == nullptr; }));

  host_.Inject(Le(8, 2) + Le(0x3115, 2) + Le(300, 4));
  ask = WaitForAsk();
  ASSERT_NE(ask, nullptr);
  ASSERT_EQ(plat::ui::UserClickItem(ask, IDC_ASK_LOOK_REFUSE), "");
  ASSERT_TRUE(WaitFor([&] { return tablekit_test::FindWindowOf<CGameAskLookPopupDlg>() == nullptr; }));
  // That nothing was sent cannot be waited for, so the marker shows it: the count is then the
  // earlier permission plus the marker.
  SendMarker();
  EXPECT_EQ(host_.Messages().size(), 2u);
}

}  // namespace
