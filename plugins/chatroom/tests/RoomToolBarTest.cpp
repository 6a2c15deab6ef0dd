// The room's function bar and compact bar as children of a recording room
// window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QWindow>
#include <cstdlib>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMContact.h"
#include "platform/media/Mixer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/RoomAdjust.h"
#include "plugins/chatroom/tests/RoomExtrasFixture.h"
#include "testing/common/TreeTick.h"
#include "testing/common/WaitFor.h"

namespace {

using namespace IMPTPChat;
using namespace roomextras_test;
using plat::media::FakeMixer;
using plat::media::MixerControlData;
using plat::media::MixerDestinationData;
using plat::media::MixerLineData;

// Both numbers also appear as text in the expected host call and web address below, so changing
// either constant means changing those strings too.
constexpr DWORD kRoom = 4402;
constexpr DWORD kMe = 600;

// Plays the media plugin: it reports the class name kPlayerPluginClass and keeps the caller window
// and fid of each invocation, so a test can check which window asked and for which room.
class PlayerPlugin : public HostAddin {
 public:
  std::string GetPluginClassName() override { return kPlayerPluginClass; }
  HWND InvokeFromFidPlugin(HWND caller, DWORD fid) override {
    calls.push_back({caller, fid});
    return nullptr;
  }
  std::vector<std::pair<HWND, DWORD>> calls;
};

// A compact bar whose chat lines are kept.
class MiniBar : public CRoomMiniAdjust {
 public:
  std::vector<std::string> lines;

 protected:
  // Replaces the base version without calling it, so the text ends up in lines and a test can
  // compare it exactly.
  void AddRoomSystemLine(const CString& text) override { lines.push_back(text.str()); }
};

// PATH for the length of a test.
class ScopedPath {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // stop being valid once the variable changes. The null check covers an unset PATH, since a
  // std::string cannot be built from a null pointer.
  explicit ScopedPath(const std::string& value) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// Shared setup for both bars. Each test creates its bar as a local, so the bar is gone before
// TearDown closes the room. room_ is declared last and is therefore destroyed before the answerer,
// the plugin and the host.
class ToolBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IMContact me;
    me.number = kMe;
    host_.SetMyInfo(me);
    plugin_.m_MyUin = kMe;
    // The global points at a fixture member that lives for one test only, which is why TearDown
    // sets it back to null.
    g_pPlugin = &plugin_;
  }
  void TearDown() override {
    g_pPlugin = nullptr;
    if (room_) room_->Close();
  }
  // Adds the user as a member so that tests can set m_Rank through members[kMe]. The check is an
  // EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
  // that returns a reference.
  ExtrasRoomWindow& OpenRoom(WORD type) {
    room_ = std::make_unique<ExtrasRoomWindow>(kRoom, type, kMe);
    EXPECT_TRUE(room_->OpenBare(400, 300));
    room_->AddMember(kMe, "me");
    return *room_;
  }
  // The bar at the size the room gives it, shown where a person clicks.
  static void Show(CWnd& bar, int width, int height) {
    bar.MoveWindow(0, 0, width, height);
    bar.ShowWindow(SW_SHOW);
  }
  // Keeps the recorded calls that start with prefix: rfind with start position 0 can only match at
  // the very beginning, so a call holding the text further along is left out.
  std::vector<std::string> HostCalls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : host_.Calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  ExtrasHost host_;
  IMPTPChatPlugin plugin_;
  plat::ui::RecordingAnswerer answerer_;
  std::unique_ptr<ExtrasRoomWindow> room_;
};

TEST_F(ToolBarTest, FavouriteAndManagementDoNothingInATenPersonRoom) {
  OpenRoom(ROOM_TYPE_TEN);
  plat::ui::RecordingShell shell;
  CRoomAdjust bar;
  ASSERT_TRUE(bar.Create(room_.get()));
  Show(bar, 160, 90);
  Click(&bar, IDC_ADJUST_FAVORITE);
  Click(&bar, IDC_ADJUST_MANAGE);
  EXPECT_TRUE(HostCalls("AddFavoriteRoom").empty());
  EXPECT_TRUE(shell.Requests().empty());
}

TEST_F(ToolBarTest, InALargeRoomFavouriteStoresTheRoomAndManagementOpensItsPage) {
  ExtrasRoomWindow& room = OpenRoom(ROOM_TYPE_LARGE);
  // This value, not the room number 4402, is what the management address must carry as its fid.
  room.webId = 77;
  plat::ui::RecordingShell shell;
  CRoomAdjust bar;
  ASSERT_TRUE(bar.Create(&room));
  bar.MoveWindow(0, 0, 160, 90);
  bar.ShowWindow(SW_SHOW);
  SavePng(&room, "room_adjust.png");
  Click(&bar, IDC_ADJUST_FAVORITE);
  EXPECT_EQ(std::vector<std::string>{"AddFavoriteRoom 4402 2 test room"}, HostCalls("AddFavoriteRoom"));

  struct Case {
    WORD flags;
    const char* type;
  };
  // The same bar is clicked under both ranks, so the rank has to be read at click time: 0 gives
  // UserType=admin and 8 gives UserType=analyst.
  for (const Case& c : {Case{0, "admin"}, Case{8, "analyst"}}) {
    room.members[kMe]->m_Rank = c.flags;
    Click(&bar, IDC_ADJUST_MANAGE);
  }
  const auto requests = shell.Requests();
  ASSERT_EQ(2u, requests.size());
  for (size_t i = 0; i < 2; ++i) {
    const std::string expected = std::string("http://127.0.0.1:8088/stockadmin/login.asp?Action=mqlogin&UserType=") +
                                 (i == 0 ? "admin" : "analyst") + "&myuin=600&myskey=K3y0fS3ssion&fid=77";
    EXPECT_EQ(expected, requests[i].file.str());
    EXPECT_EQ("open", requests[i].verb.str());
    EXPECT_EQ(SW_SHOWMAXIMIZED, requests[i].show);
  }
}

TEST_F(ToolBarTest, EffectsCallTheMediaPluginOnlyWhenItIsLoaded) {
  OpenRoom(ROOM_TYPE_LARGE);
  CRoomAdjust bar;
  ASSERT_TRUE(bar.Create(room_.get()));
  Show(bar, 160, 90);
  Click(&bar, IDC_ADJUST_EFFECTS);
  PlayerPlugin player;
  // The plugin is added after the bar was created and clicked once, so the bar must look it up on
  // each click and not remember the first, empty result.
  host_.AddPlugin(&player);
  Click(&bar, IDC_ADJUST_EFFECTS);
  ASSERT_EQ(1u, player.calls.size());
  EXPECT_EQ(bar.GetSafeHwnd(), player.calls[0].first);
  EXPECT_EQ(kRoom, player.calls[0].second);
}

TEST_F(ToolBarTest, SoundSettingsStartTheVolumeControlOnlyWhenInstalled) {
  OpenRoom(ROOM_TYPE_LARGE);
  CRoomAdjust bar;
  ASSERT_TRUE(bar.Create(room_.get()));
  Show(bar, 160, 90);
  plat::ui::RecordingShell shell;
  const std::string empty = ScratchDir("path-empty");
  {
    // The changed PATH covers just the click, so the search for the program has to happen inside
    // the click handler.
    ScopedPath path(empty);
    Click(&bar, IDC_ADJUST_SOUND);
  }
  EXPECT_TRUE(shell.Requests().empty());
  const std::string bin = ScratchDir("path-bin");
  WriteFile(bin + "/pavucontrol", "#!/bin/sh\n");
  ::chmod((bin + "/pavucontrol").c_str(), 0755);
  {
    ScopedPath path(bin);
    Click(&bar, IDC_ADJUST_SOUND);
  }
  const auto requests = shell.Requests();
  ASSERT_EQ(1u, requests.size());
  // The target is the full path within the scratch directory, which shows the program was found
  // through PATH.
  EXPECT_EQ(bin + "/pavucontrol", requests[0].target);
  EXPECT_EQ(plat::ui::ShellRequest::Program, requests[0].kind);
}

TEST_F(ToolBarTest, InviteHandsTheTickedContactsToTheRoomInvitation) {
  OpenRoom(ROOM_TYPE_LARGE);
  IMContact c;
  c.number = 901;
  host_.AddContact(c);
  host_.groupContacts = {{901, "f901"}};
  std::vector<std::tuple<std::vector<DWORD>, int, DWORD>> invited;
  SetInviteContactsToRoom([&](const std::vector<DWORD>& uins, int kind, DWORD roomId) {
    invited.emplace_back(uins, kind, roomId);
  });
  CRoomAdjust bar;
  ASSERT_TRUE(bar.Create(room_.get()));
  Show(bar, 160, 90);
  // The answer is queued before the click because the dialog opens while the click is being
  // handled. It ticks the first row under the tree root, contact 901, and then confirms.
  answerer_.QueueDialog([](CDialog* d) {
    auto* dlg = static_cast<CInviteDlg*>(d);
    CTreeCtrl& tree = dlg->Tree();
    EXPECT_EQ("", testing_support::TickTreeRow(tree, tree.GetChildItem(tree.GetRootItem())));
    Click(dlg, IDOK);
  });
  Click(&bar, IDC_ADJUST_INVITE);
  // Closed by the close box of its frame: the window's close request goes
  // through the window system's platform window, as the box's does.
  answerer_.QueueDialog([](CDialog* d) {
    QWindow* frame = d->GetWidget()->window()->windowHandle();
    ASSERT_NE(frame, nullptr);
    frame->close();
  });
  Click(&bar, IDC_ADJUST_INVITE);
  // The callback captures the local vector by reference, so it is removed before that vector goes
  // away, and ahead of the ASSERT, which could leave the test early.
  SetInviteContactsToRoom(nullptr);
  // Two dialogs were opened but one invitation is recorded: closing the frame invites nobody.
  ASSERT_EQ(1u, invited.size());
  EXPECT_EQ(std::vector<DWORD>{901}, std::get<0>(invited[0]));
  EXPECT_EQ(2, std::get<1>(invited[0]));
  EXPECT_EQ(kRoom, std::get<2>(invited[0]));
}

TEST_F(ToolBarTest, SoundButtonTurnsTheRoomSoundOffAndOn) {
  ExtrasRoomWindow& room = OpenRoom(ROOM_TYPE_LARGE);
  MiniBar bar;
  ASSERT_TRUE(bar.Create(&room));
  bar.MoveWindow(0, 0, 150, 34);
  bar.ShowWindow(SW_SHOW);
  SavePng(&bar, "room_mini_adjust.png");
  CString caption;
  Click(&bar, IDC_MINI_SOUND);
  bar.m_btSound.GetWindowText(caption);
  // The caption names what the next click will do, so after sound is turned off it offers to turn
  // it on.
  EXPECT_EQ("    打开声音", caption.str());
  Click(&bar, IDC_MINI_SOUND);
  bar.m_btSound.GetWindowText(caption);
  EXPECT_EQ("    关闭声音", caption.str());
  // The room receives these as posted messages, so the test waits for both before reading them.
  // wParam is 0 for off and 1 for on.
  ASSERT_TRUE(testing_support::WaitFor([&] { return room.posted.size() >= 2; }, 5000));
  EXPECT_EQ(1676u, room.posted[0].message);
  EXPECT_EQ(0u, room.posted[0].wParam);
  EXPECT_EQ(1u, room.posted[1].wParam);
}

TEST_F(ToolBarTest, AskingForTheFloorIsRefusedWhileBusyElseSentOnce) {
  ExtrasRoomWindow& room = OpenRoom(ROOM_TYPE_LARGE);
  MiniBar bar;
  ASSERT_TRUE(bar.Create(&room));
  Show(bar, 150, 34);
  struct Case {
    DWORD state;
    DWORD pending;
    const char* text;
  };
  // Each case trips one refusal: state 2, state 3, or state 0 with a request already pending for
  // room 999. The texts all differ, so a box left over from the previous case cannot pass for the
  // current one.
  for (const Case& c : {Case{2, 0, "已经有Xolva正在视聊中，请退出当前视聊!"},
                        Case{3, 0, "已经在十人房间中，请退出当前十人房间!"},
                        Case{0, 999, "已经有Xolva正在申请视聊,请稍候..."}}) {
    plugin_.m_VideoChatState = c.state;
    plugin_.m_VideoRequestRoom = c.pending;
    Click(&bar, IDC_MINI_FLOOR);
    const auto boxes = answerer_.MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(c.text, boxes.back().text.str());
    EXPECT_EQ("注意", boxes.back().caption.str());
    EXPECT_TRUE(bar.m_btFloor.IsWindowEnabled());
  }
  // The last case left 999 pending, which would refuse this click as well.
  plugin_.m_VideoChatState = 0;
  plugin_.m_VideoRequestRoom = 0;
  Click(&bar, IDC_MINI_FLOOR);
  EXPECT_FALSE(bar.m_btFloor.IsWindowEnabled());
  EXPECT_EQ(kRoom, plugin_.m_VideoRequestRoom);
  ASSERT_TRUE(testing_support::WaitFor([&] { return !room.posted.empty(); }, 5000));
  // Exactly one message also proves that the three refused clicks posted nothing.
  ASSERT_EQ(1u, room.posted.size());
  EXPECT_EQ(1651u, room.posted[0].message);
  EXPECT_EQ(1u, room.posted[0].wParam);
  EXPECT_EQ(2, room.posted[0].lParam);
}

TEST_F(ToolBarTest, NoAnswerWithinTheTimeWritesTheMatchingLineAndReenablesTheButton) {
  ExtrasRoomWindow& room = OpenRoom(ROOM_TYPE_LARGE);
  MiniBar bar;
  ASSERT_TRUE(bar.Create(&room));
  Show(bar, 150, 34);
  struct Case {
    WORD flags;
    const char* line;
    DWORD pendingAfter;
  };
  // Rank 1 gets the delay line and its pending request is cleared to 0. Rank 8 gets the failure
  // line and the request stays at kRoom. The button is enabled again in both cases.
  for (const Case& c : {Case{1, "申请麦序延时", 0}, Case{8, "申请公屏失败", kRoom}}) {
    bar.lines.clear();
    room.members[kMe]->m_Rank = c.flags;
    // A request still pending from an earlier pass would make the click end in a refusal, and the
    // button would never be disabled.
    plugin_.m_VideoRequestRoom = 0;
    Click(&bar, IDC_MINI_FLOOR);
    ASSERT_FALSE(bar.m_btFloor.IsWindowEnabled());
    // The bar's own timer for the answer, ticked by the test.
    bar.SendMessage(WM_TIMER, TIMER_FLOOR_ANSWER, 0);
    EXPECT_EQ(std::vector<std::string>{c.line}, bar.lines);
    EXPECT_EQ(c.pendingAfter, plugin_.m_VideoRequestRoom);
    EXPECT_TRUE(bar.m_btFloor.IsWindowEnabled());
  }
}

TEST_F(ToolBarTest, RecordingSourceCommandsSelectOnTheMixer) {
  auto mixer = std::make_shared<FakeMixer>();
  MixerLineData mic{31, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Mic",
                    {MixerControlData{41, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, 0, 0, 1, 0, "Mute"}}};
  MixerLineData line{32, MIXERLINE_COMPONENTTYPE_SRC_LINE, 1, "Line", {}};
  MixerDestinationData speakers{{21, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 1, "Speakers", {}}, {mic}};
  // The capture selector, control 51, has two items matching its two sources in order: item 0 is
  // the line input and item 1 the microphone. Control 41 is the mute switch of the separate
  // microphone line under the speakers.
  MixerDestinationData wavein{
      {22, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1, "Capture",
       {MixerControlData{51, MIXERCONTROL_CONTROLTYPE_MUX,
                         MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE, 2, 0, 1, 0, "Source"}}},
      {line, MixerLineData{33, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Mic", {}}}};
  mixer->layout = {speakers, wavein};
  mixer->Values(51) = {1, 0};
  mixer->Values(41) = {0};
  // Installed before the bar is created, so the source count checked below comes from this layout.
  plat::media::InstallMixerBackend(mixer);

  OpenRoom(ROOM_TYPE_LARGE);
  CRoomAdjust bar;
  ASSERT_TRUE(bar.Create(room_.get()));
  Show(bar, 160, 90);
  EXPECT_EQ(2u, bar.m_nSourceItems);
  // No menu or button of the bar offers the source commands: whoever issues
  // them sends them to the bar.
  for (UINT beyond : {6002u, 6020u}) bar.SendMessage(WM_COMMAND, beyond, 0);
  EXPECT_EQ((std::vector<LONG>{1, 0}), mixer->Values(51));
  EXPECT_EQ(std::vector<LONG>{0}, mixer->Values(41));
  // Commands count from 6000, so 6001 selects item 1, the microphone, and the values go from {1,
  // 0} to {0, 1}. The speaker-side microphone is muted along with it, and 6000 undoes both. With
  // two items, 6002 is the first number out of range and changes nothing.
  bar.SendMessage(WM_COMMAND, 6001, 0);
  EXPECT_EQ((std::vector<LONG>{0, 1}), mixer->Values(51));
  EXPECT_EQ(std::vector<LONG>{1}, mixer->Values(41));
  bar.SendMessage(WM_COMMAND, 6000, 0);
  EXPECT_EQ((std::vector<LONG>{1, 0}), mixer->Values(51));
  EXPECT_EQ(std::vector<LONG>{0}, mixer->Values(41));
  EXPECT_EQ(0, mixer->opens);
  // The backend is shared beyond this test, so the ALSA one is put in place of the fake for
  // whatever runs next.
  plat::media::InstallMixerBackend(plat::media::MakeAlsaMixerBackend());
}

}  // namespace
