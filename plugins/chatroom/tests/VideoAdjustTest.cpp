// The room's audio/video management panel on a recording room window with a
// fake mixer and a recording host: both layouts, the video-chat and
// microphone requests with their guard timers, the room window's answers,
// the sliders, and the buttons that reach other plug-ins, the shell and the
// dialogs of other windows.
#include "plugins/chatroom/VideoAdjust.h"

#include <sys/stat.h>

#include <QFile>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/MsgEdit.h"
#include "plugins/chatroom/PersonManaDlg.h"
#include "plugins/chatroom/RoomDialogOpeners.h"
#include "plugins/chatroom/tests/AVPanelFixture.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

using namespace IMPTPChat;
using avpanel_test::kMasterVolume;
using avpanel_test::kMax;
using avpanel_test::kMicVolume;
using avpanel_test::kWaveVolume;
using testing_support::WaitFor;

// Room and panel are both created with this id. It is also written out as text in the expected
// AddFavoriteRoom call, so the two have to change together.
constexpr DWORD kRoomId = 4567;

// Holds one room window and one panel for the test. They are built by Make rather than in SetUp,
// because each test picks the room type, and the type decides which buttons show and where they
// sit.
class VideoAdjustTest : public avpanel_test::AVPanelTest {
 protected:
  // Builds the room first, then the panel inside it. It returns void because the ASSERT macros
  // need that; a failed one leaves Make, not the calling test.
  void Make(WORD type, int width = 200, int height = 320) {
    room = std::make_unique<avpanel_test::RecordingRoom>(kRoomId, type);
    // The panel is placed at (10, 10), so 20 extra pixels leave a margin of 10 on each side: a 200
    // x 320 panel sits in a 220 x 340 room.
    ASSERT_TRUE(room->Open(width + 20, height + 20));
    panel = std::make_unique<CVideoAdjust>();
    // Type and id go in before Create, and nothing is passed later, so the layout the tests see
    // right after Make rests on these two values.
    panel->m_RoomType = type;
    panel->m_dwRoomId = kRoomId;
    ASSERT_TRUE(panel->Create(room.get()));
    panel->MoveWindow(10, 10, width, height);
    panel->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The openers are static, so they outlive the panel and the test. Tests store lambdas here
    // that capture their own locals by reference, which would dangle in the next test if they
    // stayed.
    CVideoAdjust::s_OpenInviteMeetDlg = nullptr;
    CVideoAdjust::s_OpenInviteDlg = nullptr;
    CVideoAdjust::s_OpenPersonManaDlg = nullptr;
    panel.reset();
    room.reset();
    AVPanelTest::TearDown();
  }
  // Returning std::string copies the characters before the local CString that owns them goes away.
  std::string Text(int id) {
    CString text;
    panel->GetDlgItemText(id, text);
    return text.GetString();
  }
  bool Enabled(int id) { return panel->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  bool Visible(int id) { return panel->GetDlgItem(id)->IsWindowVisible() != FALSE; }
  // The window rectangle comes in screen coordinates. Converting it to the panel's client area
  // makes the result independent of where the room window stands, so it can be compared with fixed
  // layout numbers.
  CRect Place(int id) {
    CRect r;
    panel->GetDlgItem(id)->GetWindowRect(&r);
    panel->ScreenToClient(&r);
    return r;
  }
  // Waits for the posted messages to arrive.
  bool Received(size_t n) {
    // The wait ends as soon as n messages are there, and the second check then rejects a surplus.
    // The count runs from the creation of the room unless a test clears it, so later calls must
    // include the earlier messages.
    return WaitFor([&] { return room->received.size() >= n; }, 5000) && room->received.size() == n;
  }
  // Sends the timer message straight to the panel, so a guard's expiry can be tested without
  // waiting out its interval.
  void Timer(UINT_PTR id) { panel->SendMessage(WM_TIMER, id, 0); }

  // Declared before the panel, so the panel is destroyed first even when the members go by
  // default.
  std::unique_ptr<avpanel_test::RecordingRoom> room;
  std::unique_ptr<CVideoAdjust> panel;
};

TEST_F(VideoAdjustTest, BigRoomStartsWithTheMicrophoneButtonDisabled) {
  Make(ROOM_TYPE_LARGE, 200, 180);
  EXPECT_FALSE(Enabled(IDC_ADJUST_TAKEMIC));
  EXPECT_EQ("拿    麦", Text(IDC_ADJUST_TAKEMIC));
  EXPECT_EQ("进入视聊", Text(IDC_ADJUST_VIDEOCHAT));
  for (int id : {IDC_ADJUST_FAVORITE, IDC_ADJUST_EFFECTS, IDC_ADJUST_VIDEOSWITCH}) EXPECT_FALSE(Visible(id)) << id;
  for (int id : {IDC_ADJUST_VIDEOCHAT, IDC_ADJUST_INVITEMEET, IDC_ADJUST_PHOTO, IDC_ADJUST_INVITE})
    EXPECT_TRUE(Visible(id)) << id;
  // The device settings come from the host.
  const std::vector<std::string> calls = host.Calls();
  // Only the fact that both settings are asked for is checked, not their order or what the host
  // returns.
  EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "GetConfigInt WAVEDEVIN"));
  EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "GetConfigInt WAVEDEVOUT"));
}

TEST_F(VideoAdjustTest, TenPersonRoomHidesTheVideoChatButtons) {
  Make(ROOM_TYPE_TEN);
  EXPECT_TRUE(Enabled(IDC_ADJUST_TAKEMIC));
  EXPECT_EQ("邀请", Text(IDC_ADJUST_INVITE));
  EXPECT_EQ("房间管理", Text(IDC_ADJUST_GROUPMANAGE));
  for (int id : {IDC_ADJUST_INVITEMEET, IDC_ADJUST_ADDMEMBER, IDC_ADJUST_LEAVEGROUP, IDC_ADJUST_PHOTO,
                 IDC_ADJUST_VIDEOCHAT, IDC_ADJUST_GROUPBOX})
    EXPECT_FALSE(Visible(id)) << id;
  Click(*panel, IDC_ADJUST_VIDEOSWITCH);
  // Read without waiting: this button has to reach the room within the click, unlike the
  // video-chat request, which is posted.
  EXPECT_EQ(1, room->videoSwitches);
}

// Follows a full round: the click posts the request, notes the room in the plug-in and disables
// the button, and only the state message sent back enables it again and changes its text.
TEST_F(VideoAdjustTest, EnteringTheVideoChatPostsTheRequestAndWaitsForTheAnswer) {
  Make(ROOM_TYPE_LARGE, 200, 180);
  Click(*panel, IDC_ADJUST_VIDEOCHAT);
  ASSERT_TRUE(Received(1));
  EXPECT_EQ(WM_ROOM_VIDEOCHAT, room->received[0].message);
  EXPECT_EQ(1u, room->received[0].wParam);
  // The pending room is kept in the plug-in, not in the panel, so that panels of other rooms can
  // see that a request is under way.
  EXPECT_EQ(kRoomId, plugin.m_VideoRequestRoom);
  EXPECT_FALSE(Enabled(IDC_ADJUST_VIDEOCHAT));

  // The test plays the room window's part. A wParam of 1 means the user is now in the video chat,
  // 0 that he is out; the microphone and invite-meet buttons follow that state.
  panel->SendMessage(WM_ADJUST_VIDEOCHATSTATE, 1, 0);
  EXPECT_EQ("退出视聊", Text(IDC_ADJUST_VIDEOCHAT));
  for (int id : {IDC_ADJUST_VIDEOCHAT, IDC_ADJUST_TAKEMIC, IDC_ADJUST_INVITEMEET}) EXPECT_TRUE(Enabled(id)) << id;

  // Leaving asks the room window with wParam 0 and waits again.
  Click(*panel, IDC_ADJUST_VIDEOCHAT);
  ASSERT_TRUE(Received(2));
  EXPECT_EQ(WM_ROOM_VIDEOCHAT, room->received[1].message);
  EXPECT_EQ(0u, room->received[1].wParam);
  EXPECT_FALSE(Enabled(IDC_ADJUST_VIDEOCHAT));
  panel->SendMessage(WM_ADJUST_VIDEOCHATSTATE, 0, 0);
  EXPECT_EQ("进入视聊", Text(IDC_ADJUST_VIDEOCHAT));
  EXPECT_TRUE(Enabled(IDC_ADJUST_VIDEOCHAT));
  EXPECT_FALSE(Enabled(IDC_ADJUST_TAKEMIC));
  EXPECT_FALSE(Enabled(IDC_ADJUST_INVITEMEET));
  // Answers that arrive in time must leave no line in the room; the timeout text belongs to the
  // guard timer.
  EXPECT_TRUE(room->lines.empty());
}

// Each case sets up one reason for refusal: a request pending for room 999, state 3 for a
// ten-person room, and state 2 for a running video chat. Every one must give its own message box
// and change nothing else.
TEST_F(VideoAdjustTest, EnteringIsRefusedWhileAnotherVideoChatOrRequestHoldsTheUser) {
  struct Case {
    DWORD mode;
    DWORD pendingRoom;
    const char* box;
  } cases[] = {{0, 999, "已经有Xolva正在申请视聊,请稍候..."},
               {3, 0, "已经在十人房间中，请退出当前十人房间!"},
               {2, 0, "已经有Xolva正在视聊中，请退出当前视聊!"}};
  Make(ROOM_TYPE_LARGE, 200, 180);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    // Created anew in each pass, so the count of one message box covers this case alone.
    plat::ui::RecordingAnswerer answers;
    // Both values are set in each pass, because the plug-in object is shared by the cases and
    // would otherwise carry over the previous reason.
    plugin.m_VideoChatState = c.mode;
    plugin.m_VideoRequestRoom = c.pendingRoom;
    Click(*panel, IDC_ADJUST_VIDEOCHAT);
    ASSERT_EQ(1u, answers.MessageBoxes().size());
    EXPECT_EQ(c.box, std::string(answers.MessageBoxes()[0].text));
    EXPECT_EQ("注意", std::string(answers.MessageBoxes()[0].caption));
    // The low four bits hold the button set. Masking leaves the icon bits out of the comparison.
    EXPECT_EQ(static_cast<UINT>(MB_OK), answers.MessageBoxes()[0].type & 0xF);
    // A refusal must not take over or clear the request of the other room.
    EXPECT_EQ(c.pendingRoom, plugin.m_VideoRequestRoom);
    EXPECT_TRUE(Enabled(IDC_ADJUST_VIDEOCHAT));
  }
  // Requests are posted, so an empty list straight after the click would prove nothing. The short
  // wait lets the event loop deliver whatever was queued.
  QTest::qWait(50);
  EXPECT_TRUE(room->received.empty());
}

TEST_F(VideoAdjustTest, VideoChatGuardTimerGivesTheButtonBack) {
  Make(ROOM_TYPE_LARGE, 200, 180);
  Click(*panel, IDC_ADJUST_VIDEOCHAT);
  ASSERT_TRUE(Received(1));
  Timer(TIMER_ADJUST_VIDEOCHAT);
  EXPECT_EQ(std::vector<std::string>{"视聊操作延时"}, room->lines);
  // Zero means no request is pending. If the id stayed, the next attempt would be refused as
  // already in progress.
  EXPECT_EQ(0u, plugin.m_VideoRequestRoom);
  EXPECT_TRUE(Enabled(IDC_ADJUST_VIDEOCHAT));

  // Another room's request stays when this room's guard runs out.
  plugin.m_VideoRequestRoom = 999;
  // The pending id is 999 and this room is 4567, so the timer may clear nothing: the panel
  // releases a request only when it is its own.
  Timer(TIMER_ADJUST_VIDEOCHAT);
  EXPECT_EQ(999u, plugin.m_VideoRequestRoom);

  // A room asking for a password answers too.
  room->lines.clear();
  // Disabled by hand to stand for a waiting request, so that the check below shows the password
  // message itself enabling the button.
  panel->GetDlgItem(IDC_ADJUST_VIDEOCHAT)->EnableWindow(FALSE);
  panel->SendMessage(WM_ADJUST_VIDEOCHATPASSWORD, 4104, 0);
  EXPECT_EQ(std::vector<std::string>{"视聊需要密码!"}, room->lines);
  EXPECT_TRUE(Enabled(IDC_ADJUST_VIDEOCHAT));
}

TEST_F(VideoAdjustTest, MicrophoneRequestIsGuardedUntilTheRoomAnswers) {
  Make(ROOM_TYPE_LARGE, 200, 180);
  // In a large room the microphone button starts disabled, so the video chat has to be entered
  // before it can be clicked.
  panel->SendMessage(WM_ADJUST_VIDEOCHATSTATE, 1, 0);
  ASSERT_TRUE(Enabled(IDC_ADJUST_TAKEMIC));
  Click(*panel, IDC_ADJUST_TAKEMIC);
  EXPECT_FALSE(Enabled(IDC_ADJUST_TAKEMIC));
  ASSERT_TRUE(Received(1));
  EXPECT_EQ(WM_ROOM_TAKEMIC, room->received[0].message);
  // The wParam carries the present microphone state, not the wanted one: 0 when asking for the
  // microphone, 1 when giving it up.
  EXPECT_EQ(0u, room->received[0].wParam);

  Timer(TIMER_ADJUST_MIC);
  EXPECT_EQ(std::vector<std::string>{"麦克操作延时"}, room->lines);
  EXPECT_TRUE(Enabled(IDC_ADJUST_TAKEMIC));

  // The room window's answer: on the microphone now.
  Click(*panel, IDC_ADJUST_TAKEMIC);
  panel->SendMessage(WM_ADJUST_MICSTATE, 1, 0);
  EXPECT_EQ("放    麦", Text(IDC_ADJUST_TAKEMIC));
  EXPECT_TRUE(Enabled(IDC_ADJUST_TAKEMIC));
  EXPECT_EQ(1u, panel->m_bOnMic);
  // Giving it up posts the state the panel is in.
  Click(*panel, IDC_ADJUST_TAKEMIC);
  // Three in all: the request that timed out, the one that was answered, and this one, which is
  // therefore at index 2.
  ASSERT_TRUE(Received(3));
  EXPECT_EQ(1u, room->received[2].wParam);
  panel->SendMessage(WM_ADJUST_MICSTATE, 0, 0);
  EXPECT_EQ("拿    麦", Text(IDC_ADJUST_TAKEMIC));
}

TEST_F(VideoAdjustTest, ResetTurnsTheRoomsAudioVideoButtonsOff) {
  Make(ROOM_TYPE_LARGE, 200, 180);
  // Entering first gives the reset something to undo: the button text has changed and the
  // microphone button is enabled.
  panel->SendMessage(WM_ADJUST_VIDEOCHATSTATE, 1, 0);
  panel->ResetVideoChatButtons();
  EXPECT_EQ("进入视聊", Text(IDC_ADJUST_VIDEOCHAT));
  for (int id : {IDC_ADJUST_INVITE, IDC_ADJUST_VIDEOCHAT, IDC_ADJUST_GROUPMANAGE, IDC_ADJUST_TAKEMIC,
                 IDC_ADJUST_PERSONAL, IDC_ADJUST_INVITEMEET, IDC_ADJUST_SOUNDSET, IDC_ADJUST_PHOTO})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(VideoAdjustTest, SlidersSetTheMixerVolumes) {
  Make(ROOM_TYPE_LARGE, 200, 180);
  // The fake starts with the wave line at kMax / 4 and the microphone at kMax / 2. Rounding down
  // puts the sliders at 24 and 49 rather than 25 and 50.
  EXPECT_EQ(24, Slider(*panel, IDC_ADJUST_OUTPUT)->GetPos());
  EXPECT_EQ(49, Slider(*panel, IDC_ADJUST_INPUT)->GetPos());

  DragTo(*panel, IDC_ADJUST_OUTPUT, 0);
  // The bottom of the output slider is one percent of the range on both channels of both lines,
  // not silence. The microphone slider below does go down to 0.
  EXPECT_EQ((std::vector<LONG>{kMax / 100, kMax / 100}), fake->Values(kMasterVolume));
  EXPECT_EQ((std::vector<LONG>{kMax / 100, kMax / 100}), fake->Values(kWaveVolume));

  DragTo(*panel, IDC_ADJUST_INPUT, 0);
  EXPECT_EQ(std::vector<LONG>{0}, fake->Values(kMicVolume));
  EXPECT_FALSE(panel->m_bMicOn);  // the button shows the microphone off
  int got = 0;
  // A drag works in pixels and may land one step off, so it reports the position it reached. The
  // expected volume is computed from that: a position of 20 gives 20 * kMax / 100.
  DragTo(*panel, IDC_ADJUST_INPUT, 20, &got);
  EXPECT_NEAR(20, got, 1);
  EXPECT_EQ(std::vector<LONG>{got * kMax / 100}, fake->Values(kMicVolume));
  EXPECT_TRUE(panel->m_bMicOn);

  // The microphone button: off is volume 0, on is half the range.
  Click(*panel, IDC_ADJUST_SOUNDCTRL);
  EXPECT_EQ(std::vector<LONG>{0}, fake->Values(kMicVolume));
  // Switching on does not bring back the level from the drag, about 20 percent, but sets the
  // middle.
  Click(*panel, IDC_ADJUST_SOUNDCTRL);
  EXPECT_EQ(std::vector<LONG>{kMax / 2}, fake->Values(kMicVolume));
  // The speaker button mutes and unmutes both output lines.
  Click(*panel, IDC_ADJUST_SPEAKER);
  EXPECT_FALSE(panel->m_bSpeakerOn);
  EXPECT_EQ(1, fake->Values(avpanel_test::kMasterMute)[0]);
  Click(*panel, IDC_ADJUST_SPEAKER);
  EXPECT_EQ(0, fake->Values(avpanel_test::kMasterMute)[0]);

  // Volume changes elsewhere move the sliders.
  fake->Values(kWaveVolume) = {kMax, kMax};
  // Writing the values alone tells the panel nothing; Raise announces the change. The slider is
  // polled because it need not have moved by the time Raise returns.
  fake->Raise(kWaveVolume);
  EXPECT_TRUE(WaitFor([&] { return Slider(*panel, IDC_ADJUST_OUTPUT)->GetPos() == 100; }, 5000));
}

TEST_F(VideoAdjustTest, WithoutAMixerTheSlidersStayAtZeroAndSetNothing) {
  // Has to come before Make, so that the panel already finds no mixer when it is created. The fake
  // itself lives on and can still be inspected.
  plat::media::InstallMixerBackend(nullptr);
  Make(ROOM_TYPE_LARGE, 200, 180);
  EXPECT_EQ(0, Slider(*panel, IDC_ADJUST_OUTPUT)->GetPos());
  EXPECT_EQ(0, Slider(*panel, IDC_ADJUST_INPUT)->GetPos());
  for (int id : {IDC_ADJUST_OUTPUT, IDC_ADJUST_INPUT}) {
    DragTo(*panel, id, 70);
  }
  Click(*panel, IDC_ADJUST_SOUNDCTRL);
  Click(*panel, IDC_ADJUST_SOUNDCTRL);
  // No open at all, and both lines still at their starting values, shows that neither the drags
  // nor the button clicks reached the fake.
  EXPECT_EQ(0, fake->opens);
  EXPECT_EQ((std::vector<LONG>{kMax / 4, kMax / 4}), fake->Values(kWaveVolume));
  EXPECT_EQ(std::vector<LONG>{kMax / 2}, fake->Values(kMicVolume));
}

TEST_F(VideoAdjustTest, SoundSettingsStartTheDesktopVolumeControlWhenInstalled) {
  // The environment belongs to the whole process, so the old search path is kept to be put back;
  // tests that run later would otherwise inherit the scratch directory.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // An empty directory as the only search path hides a volume control that may be installed on the
  // machine running the test.
  const std::string bin = scratch.path().toStdString() + "/bin";
  ASSERT_EQ(0, ::mkdir(bin.c_str(), 0755));
  Make(ROOM_TYPE_LARGE, 200, 180);
  {
    // Records start requests instead of carrying them out, so no program is launched.
    plat::ui::RecordingShell shell;
    ::setenv("PATH", bin.c_str(), 1);
    Click(*panel, IDC_ADJUST_SOUNDSET);
    EXPECT_TRUE(shell.Requests().empty());

    const std::string program = bin + "/pavucontrol";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // mode is changed and the button is clicked.
    std::ofstream(program) << "#!/bin/sh\n";
    ASSERT_EQ(0, ::chmod(program.c_str(), 0755));
    Click(*panel, IDC_ADJUST_SOUNDSET);
    ::setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(1u, shell.Requests().size());
    EXPECT_EQ(plat::ui::ShellRequest::Program, shell.Requests()[0].kind);
    // The request must name the full path found in the search path, not just the program name.
    EXPECT_EQ(program, shell.Requests()[0].target);
    EXPECT_TRUE(shell.Requests()[0].args.empty());
  }
  ::setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(VideoAdjustTest, VideoEffectsAndDestructionReachTheMediaPlayerWhenThere) {
  Make(ROOM_TYPE_TEN);
  Click(*panel, IDC_ADJUST_EFFECTS);
  const std::string lookUp = std::string("FindPluginByClass ") + kPlayerPluginClass;
  std::vector<std::string> calls = host.Calls();
  // Exactly one lookup, made by the click: creating the panel asks for no player, and finding none
  // is not an error.
  EXPECT_EQ(1, std::count(calls.begin(), calls.end(), lookUp));

  avpanel_test::FakePlayer player;
  // Added after the panel was created and had already failed to find it, so the second click only
  // works if the player is looked up again each time.
  host.AddPlugin(&player);
  Click(*panel, IDC_ADJUST_EFFECTS);
  ASSERT_EQ(1u, player.invoked.size());
  EXPECT_EQ(panel->GetSafeHwnd(), player.invoked[0].first);
  EXPECT_EQ(kRoomId, player.invoked[0].second);
  EXPECT_TRUE(player.destroyed.empty());
  // Destroyed here by hand, while the local player still exists; TearDown would come only after it
  // has gone out of scope.
  panel->DestroyWindow();
  EXPECT_EQ(std::vector<DWORD>{kRoomId}, player.destroyed);
}

TEST_F(VideoAdjustTest, FavouritePhotoAndTheOtherDialogs) {
  Make(ROOM_TYPE_LARGE, 200, 180);
  Click(*panel, IDC_ADJUST_PHOTO);
  ASSERT_EQ(1u, room->received.size());  // sent: there at once
  EXPECT_EQ(WM_ROOM_PHOTO, room->received[0].message);

  // Without their dialogs the three buttons do nothing.
  for (int id : {IDC_ADJUST_INVITEMEET, IDC_ADJUST_INVITE, IDC_ADJUST_PERSONAL}) Click(*panel, id);
  std::vector<std::string> opened;
  CVideoAdjust::s_OpenInviteMeetDlg = [&](CVideoAdjust& p) {
    // The opener is handed the very panel whose button was clicked, so it can tell which room the
    // dialog is for.
    EXPECT_EQ(panel.get(), &p);
    opened.push_back("invite meet");
  };
  CVideoAdjust::s_OpenInviteDlg = [&](CVideoAdjust&) { opened.push_back("invite"); };
  CVideoAdjust::s_OpenPersonManaDlg = [&](CVideoAdjust&) { opened.push_back("personal"); };
  panel->SendMessage(WM_ADJUST_VIDEOCHATSTATE, 1, 0);
  for (int id : {IDC_ADJUST_INVITEMEET, IDC_ADJUST_INVITE, IDC_ADJUST_PERSONAL}) Click(*panel, id);
  EXPECT_EQ((std::vector<std::string>{"invite meet", "invite", "personal"}), opened);

  room.reset();
  panel.reset();
  // The favourite button is hidden in a large room, so this part needs a ten-person room and a
  // fresh panel.
  Make(ROOM_TYPE_TEN);
  // Drops the calls made while creating the panel, so that the whole list can be compared with the
  // single expected entry.
  host.ClearCalls();
  Click(*panel, IDC_ADJUST_FAVORITE);
  EXPECT_EQ(std::vector<std::string>{"AddFavoriteRoom 4567 0 test room"}, host.Calls());
}

TEST_F(VideoAdjustTest, ThePluginsOpenersRunItsOwnDialogsOverTheRoomWindow) {
  Make(ROOM_TYPE_LARGE, 200, 180);
  // Puts the plug-in's real openers in place of the test lambdas used above; TearDown clears them
  // again.
  InstallRoomDialogOpeners();
  std::vector<std::string> invited;
  // Stands in for the real invitation and notes the number of contacts, the kind and the room, so
  // that an unwanted call would show up in the list.
  SetInviteContactsToRoom([&](const std::vector<DWORD>& uins, int kind, DWORD roomId) {
    invited.push_back(std::to_string(uins.size()) + " " + std::to_string(kind) + " " + std::to_string(roomId));
  });
  plat::ui::RecordingAnswerer answerer;
  std::vector<std::string> shown;
  // Makes an answer that notes the dialog's name and clicks Cancel. A dialog of another class is
  // noted with a suffix, so the mix-up appears in the final comparison of names.
  const auto cancel = [&](const char* name, bool isIt) {
    return [&shown, name, isIt](CDialog* d) {
      shown.push_back(std::string(name) + (isIt ? "" : " (wrong class)"));
      EXPECT_EQ("", plat::ui::UserClickItem(d, IDCANCEL)) << name;
    };
  };
  // Queued before the click, because the dialog runs inside the click and needs its answer ready
  // by then. The cast tells whether the expected class was opened.
  answerer.QueueDialog([&](CDialog* d) { cancel("invite meet", dynamic_cast<CInviteMeetDlg*>(d) != nullptr)(d); });
  Click(*panel, IDC_ADJUST_INVITEMEET);
  answerer.QueueDialog([&](CDialog* d) { cancel("invite", dynamic_cast<CInviteDlg*>(d) != nullptr)(d); });
  Click(*panel, IDC_ADJUST_INVITE);
  answerer.QueueDialog([&](CDialog* d) { cancel("personal", dynamic_cast<CPersonManaDlg*>(d) != nullptr)(d); });
  Click(*panel, IDC_ADJUST_PERSONAL);
  EXPECT_EQ((std::vector<std::string>{"invite meet", "invite", "personal"}), shown);
  EXPECT_TRUE(invited.empty()) << "a cancelled invitation invites nobody";
  // The recorder refers to a local vector, so it has to be removed before the test returns.
  SetInviteContactsToRoom(nullptr);
  SetRoomMediaDialogRunner(nullptr);
}

TEST_F(VideoAdjustTest, BothLayoutsPutTheRowsWhereTheyBelong) {
  // A control and the expected distance of its upper edge from the top of the panel, in pixels.
  struct Row {
    int id;
    int top;
  };
  // One room type with its panel size, the name for the rendered picture and the controls that
  // must be visible. Controls that share a top form one row; in the large room the sliders sit 4
  // pixels below their buttons, 149 against 145.
  struct Layout {
    WORD type;
    int width, height;
    const char* png;
    std::vector<Row> rows;
  } layouts[] = {
      {ROOM_TYPE_TEN, 200, 320, "video-adjust-type1",
       {{IDC_ADJUST_AVCAPTION, 0}, {IDC_ADJUST_INVITE, 20}, {IDC_ADJUST_FAVORITE, 20}, {IDC_ADJUST_EFFECTS, 70},
        {IDC_ADJUST_VIDEOSWITCH, 70}, {IDC_ADJUST_GROUPMANAGE, 120}, {IDC_ADJUST_PERSONAL, 120},
        {IDC_ADJUST_MANAGECAPTION, 160}, {IDC_ADJUST_TAKEMIC, 205}, {IDC_ADJUST_SOUNDSET, 205},
        {IDC_ADJUST_SPEAKER, 250}, {IDC_ADJUST_OUTPUT, 250}, {IDC_ADJUST_SOUNDCTRL, 285}, {IDC_ADJUST_INPUT, 285}}},
      {ROOM_TYPE_LARGE, 200, 180, "video-adjust-type2",
       {{IDC_ADJUST_MANAGECAPTION, 0}, {IDC_ADJUST_INVITE, 25}, {IDC_ADJUST_PERSONAL, 25},
        {IDC_ADJUST_VIDEOCHAT, 50}, {IDC_ADJUST_GROUPMANAGE, 50}, {IDC_ADJUST_INVITEMEET, 85},
        {IDC_ADJUST_TAKEMIC, 85}, {IDC_ADJUST_SOUNDSET, 110}, {IDC_ADJUST_PHOTO, 110}, {IDC_ADJUST_SPEAKER, 145},
        {IDC_ADJUST_OUTPUT, 149}, {IDC_ADJUST_SOUNDCTRL, 145}, {IDC_ADJUST_INPUT, 149}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.png);
    // Make replaces the room before the panel, so the old panel is released here first and does
    // not outlast the window it was created in.
    panel.reset();
    room.reset();
    Make(l.type, l.width, l.height);
    const QImage shot = sallivo_test::RenderKept(panel.get(), l.png);
    ASSERT_FALSE(shot.isNull());
    // The picture must cover exactly the panel, which also confirms that the size given to Make
    // was applied.
    EXPECT_EQ(QSize(l.width, l.height), shot.size());
    for (const Row& r : l.rows) {
      SCOPED_TRACE(r.id);
      const CRect place = Place(r.id);
      EXPECT_EQ(r.top, place.top);
      EXPECT_TRUE(Visible(r.id));
      EXPECT_GE(place.left, 0);
      EXPECT_LE(place.right, l.width);
    }
    // Two columns 7 pixels inside the edges.
    EXPECT_EQ(7, Place(IDC_ADJUST_INVITE).left);
    // For the width of 200 used by both layouts, the right column ends at 193.
    EXPECT_EQ(l.width - 7, Place(IDC_ADJUST_PERSONAL).right);
  }
}

}  // namespace
