// The room window's conference and microphone control: the requests its
// buttons and messages send (checked at the room server double on loopback,
// against bytes written out here), the server's answers as room documents,
// the queue pane, the timers, the automatic queue and the password prompt.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "libs/chatroom/ConnectionManager.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Snapshot.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/PersonManaDlg.h"
#include "plugins/chatroom/RoomConference.h"
#include "plugins/chatroom/VideoAdjust.h"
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
using namespace IMPTPChat::conference;
using IMPTPChat::CChatUserInfoEx;
using testing_support::WaitFor;
using Bytes = roomserver::Bytes;

constexpr DWORD kRoom = 6510;
// Request numbers as the double receives them. They are written out here and not taken from the
// client's headers, so a number changed in the client makes these tests fail.
constexpr uint16_t kJoinConf = 592;
constexpr uint16_t kExitConf = 593;
constexpr uint16_t kAutoMicStatus = 599;
constexpr uint16_t kAdjustWait = 600;

// A room window that keeps the lines it adds, then adds them.
class ConfRoom : public CIMPTPChatDlg {
 public:
  // The vector is borrowed, not owned, and the window writes to it as long as it lives, so it has
  // to outlive the room. The fixture's `lines` member serves for this.
  ConfRoom(std::vector<std::string>* lines, DWORD roomId, IMPTPChat::IMPTPChatPlugin* plugin, WORD type,
           const IMContact& self)
      : CIMPTPChatDlg(roomId, plugin, "IMPTPCHAT", type, false, nullptr, self), m_lines(lines) {}
  // The prefix records the `forced` flag too: "system! " for a forced line, "system " for one that
  // is not. A test that looks for "system! ..." therefore checks the flag along with the text. The
  // line is stored before the base class handles it.
  void SystemLine(const CString& text, bool forced) override {
    m_lines->push_back((forced ? "system! " : "system ") + std::string(text.GetString()));
    CIMPTPChatDlg::SystemLine(text, forced);
  }
  void NoticeLine(const CString& text) override {
    m_lines->push_back("notice " + std::string(text.GetString()));
    CIMPTPChatDlg::NoticeLine(text);
  }

 private:
  std::vector<std::string>* m_lines;
};

// Tests work in one of two ways. Those that call Connect() before Open() check the requests
// arriving at the double; the others have no connection and feed room documents through Xml() or
// call the room directly, then check its state and lines.
class RoomConferenceTest : public RoomEventsFixture {
 public:
  void SetUp() override {
    // The null sound backend and the pattern camera are in place before the base fixture sets up,
    // so opening devices needs no real hardware.
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Test Pattern"}});
    RoomEventsFixture::SetUp();
    plat::ui::SetPromptAnswerer(&answerer);
  }
  void TearDown() override {
    // The base fixture is torn down first, while the prompt answerer, the client and the double
    // still exist.
    RoomEventsFixture::TearDown();
    plat::ui::SetPromptAnswerer(nullptr);
    // The pointer is null in tests that never called Connect(). The client's callback appends to
    // `printed`, which is declared after `client` and so would be destroyed before it; resetting
    // the client here ends it while its target still lives. It also goes before the server it
    // talks to.
    if (client) {
      client->Command("quit");
      client.reset();
    }
    server.Stop();
    CAVIODevManager::Release();
  }

  // The room's connection, logged on to the double as a room of `type`.
  void Connect(WORD type) {
    // Port 0 leaves the choice of a free port to the system; the client gets the actual one from
    // server.Port() below.
    ASSERT_TRUE(server.Start(0, "127.0.0.65"));
    roomserver::LogonReply reply;
    reply.roomType = type;
    server.SetLogonReply(reply);
    roomclient::Options options;
    options.host = "127.0.0.65";
    options.port = server.Port();
    options.room = kRoom;
    options.type = type;
    options.uin = kMe;
    options.digest = "0123456789abcdef0123456789abcdef";
    options.nick = "me";
    client = std::make_unique<roomclient::RoomClient>(
        options, [this](const std::string& l) { printed.push_back(l); }, [](const std::string&) {});
    ASSERT_TRUE(client->Start());
    // Both conditions are needed before a room may be opened: the connection is registered under
    // the room's number, and the client has printed the logon reply. The rfind call with position
    // 0 tests whether a line starts with that name.
    ASSERT_TRUE(WaitFor(
        [&] {
          if (ConnectionManager::Instance()->GetConnetion(kRoom) == nullptr) return false;
          for (const std::string& l : printed)
            if (l.rfind("OnRcvLogonRoomReply", 0) == 0) return true;
          return false;
        },
        10000));
  }
  // The caller gets a plain pointer that the fixture neither keeps nor deletes. Once the window
  // has handled WM_CLOSE the pointer must not be used again.
  ConfRoom* Open(WORD type) {
    auto* room = new ConfRoom(&lines, kRoom, &plugin, type, me);
    room->ShowWindow(SW_SHOW);
    return room;
  }
  // Adds a record to the room and returns it, so that a test can change rank or flags afterwards.
  // Room documents about a uin without such a record are largely ignored, which some tests rely
  // on.
  static CChatUserInfoEx* Member(CIMPTPChatDlg* room, DWORD uin, const char* name, WORD rank = 0) {
    auto* info = new CChatUserInfoEx(uin, name, 0, 3, 0, 0, rank, 0, 0, 0, 0, 0, 0);
    room->AddMember(info);
    return info;
  }
  // The bodies of the numbered packets of `command` the double has heard.
  std::vector<Bytes> Bodies(uint16_t command) {
    std::vector<Bytes> out;
    for (const roomserver::ClientCommand& c : server.CommandsOf(command)) out.push_back(c.body);
    return out;
  }
  // Waits for at least `count` packets and then demands exactly that many. With a count of 1 and
  // two packets already there, the wait ends at once and the comparison fails, instead of the wait
  // running to its limit. The count is the total since the double started, not since the last
  // call.
  bool Heard(uint16_t command, size_t count) {
    return WaitFor([&] { return server.CommandsOf(command).size() >= count; }, 10000) &&
           server.CommandsOf(command).size() == count;
  }
  // Compares whole lines, prefix included, at any position; a test that cares about order has to
  // search `lines` itself.
  bool HasLine(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  static bool Visible(CWnd* room, UINT id) { return room->GetDlgItem(id)->IsWindowVisible() != FALSE; }
  static bool Enabled(CWnd* wnd, UINT id) { return wnd->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  // Which of the large room's microphone buttons show: take, give up, leave.
  static std::string MicButtons(CWnd* room) {
    // Each visible button adds its number and a space, so "2040 " means that give up shows and the
    // other two are hidden. Expected strings need the trailing space.
    std::string s;
    for (UINT id : {IDC_ROOM_TAKEMIC, IDC_ROOM_GIVEUPMIC, IDC_ROOM_LEAVEQUEUE})
      s += Visible(room, id) ? std::to_string(id) + " " : std::string();
    return s;
  }
  static std::vector<DWORD> Queue(CIMPTPChatDlg* room) {
    std::vector<DWORD> out;
    // A room without a pane gives an empty list, the same as a pane without rows.
    IMPTPChat::CMicListFrame* pane = room->MicListPane();
    for (int i = 0; pane != nullptr && i < pane->GetMemberCount(); ++i) out.push_back(pane->RowRecord(i)->m_Uin);
    return out;
  }
  // `micIndex` counts from 1 while the room's slots count from 0: index 1 lands in slot 0. When
  // `op` equals `uin` the member went on by himself, otherwise `op` carried him there.
  void JoinXml(DWORD uin, int micIndex, int seconds, DWORD op) {
    Xml(Str("<BIGROOMJOINCONF><RoomID>%u</RoomID><UIN>%u</UIN><MICINDEX>%d</MICINDEX><MAXMICTIME>%d</MAXMICTIME>"
            "<OPUIN>%u</OPUIN></BIGROOMJOINCONF>",
            kRoom, uin, micIndex, seconds, op));
  }

  roomserver::RoomServerDouble server;
  std::unique_ptr<roomclient::RoomClient> client;
  std::vector<std::string> printed;
  std::vector<std::string> lines;
  plat::ui::RecordingAnswerer answerer;
};

TEST_F(RoomConferenceTest, TakeButtonAsksForSlotOneOnlyWhileFreeAndTheOtherButtonsLeave) {
  Connect(IMPTPChat::ROOM_TYPE_LARGE);
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  ASSERT_EQ(room->m_SlotPanels.size(), 2u);
  ASSERT_EQ(room->m_MicState, 0u);

  // The driver returns an empty string when the click went through and a word such as "hidden" or
  // "disabled" when a person could not have made it.
  ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_ROOM_TAKEMIC));
  ASSERT_TRUE(Heard(kJoinConf, 1));
  EXPECT_EQ(Bodies(kJoinConf)[0], (Bytes{0x01}));  // slot 0 + 1
  // With the request out, take and give up are greyed and the tools of both panels are off. The
  // last check of the test confirms that only one join request was ever sent.
  EXPECT_FALSE(Enabled(room, IDC_ROOM_TAKEMIC));
  EXPECT_FALSE(Enabled(room, IDC_ROOM_GIVEUPMIC));
  for (auto& panel : room->m_SlotPanels) EXPECT_FALSE(panel->m_bToolEnabled);

  // Queued or on a microphone, 2040 and 2041 give up, clicked where they
  // show. The take button hides then, out of a person's reach; its command
  // gives up as well.
  struct Case {
    // State 0 is off the microphone, 1 is waiting in the queue, 2 is on the microphone.
    DWORD micState;
    UINT button;
    bool shown;
  } cases[] = {{1, IDC_ROOM_TAKEMIC, false},
               {2, IDC_ROOM_TAKEMIC, false},
               {2, IDC_ROOM_GIVEUPMIC, true},
               {1, IDC_ROOM_LEAVEQUEUE, true}};
  size_t exits = 0;
  for (const Case& c : cases) {
    room->SetMicState(c.micState, -1);
    if (c.shown) {
      ASSERT_EQ("", plat::ui::UserClickItem(room, c.button)) << c.button << " in state " << c.micState;
    } else {
      ASSERT_EQ("hidden", plat::ui::UserClickItem(room, c.button)) << c.button << " in state " << c.micState;
      // Sending the command directly passes by the hidden button and reaches the room's handler,
      // which must still give up and not ask to join.
      room->SendMessage(WM_COMMAND, c.button, 0);
    }
    // The double keeps every packet it heard, so the expected total grows by one per case, from 1
    // to 4.
    EXPECT_TRUE(Heard(kExitConf, ++exits)) << c.button << " in state " << c.micState;
  }
  for (const Bytes& body : Bodies(kExitConf)) EXPECT_TRUE(body.empty());
  EXPECT_EQ(server.CommandsOf(kJoinConf).size(), 1u);
}

TEST_F(RoomConferenceTest, LargeRoomWithoutVideoSeatsRefusesTheJoinLocally) {
  Connect(IMPTPChat::ROOM_TYPE_LARGE);
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  ASSERT_EQ(room->m_MaxConfUser, 0);
  plugin.m_VideoRequestRoom = kRoom;
  // Both messages are posted, so they are handled in this order once the wait below runs the
  // message loop. When the exit request has arrived, the join has already been dealt with, and
  // only then does the empty list of join requests prove anything.
  room->PostMessage(IMPTPChat::WM_ROOM_VIDEOCHAT, 1, 0);
  room->PostMessage(IMPTPChat::WM_ROOM_VIDEOCHAT, 0, 0);  // leaving still asks the server
  ASSERT_TRUE(Heard(kExitConf, 1));
  EXPECT_TRUE(server.CommandsOf(kJoinConf).empty());
  EXPECT_TRUE(HasLine("notice 此房间不是视频房间，升级后才可以使用视频功能"));
  EXPECT_EQ(plugin.m_VideoRequestRoom, 0u);

  // With seats the same message asks to join, for no particular slot.
  room->m_MaxConfUser = 8;
  room->PostMessage(IMPTPChat::WM_ROOM_VIDEOCHAT, 1, 0);
  ASSERT_TRUE(Heard(kJoinConf, 1));
  // The byte is the slot plus one, so zero names no slot, where the take button's request for slot
  // 0 carries 0x01.
  EXPECT_EQ(Bodies(kJoinConf)[0], (Bytes{0x00}));
}

TEST_F(RoomConferenceTest, TenRoomMicrophoneMessagesReachTheServer) {
  Connect(IMPTPChat::ROOM_TYPE_TEN);
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_TEN);
  // A ten room is already in the conference (state 2) when it opens; it is set back to 0 so that
  // the first button message has something to join.
  room->m_ConfState = 0;
  // A slot window's microphone button (1026), then the bar's take/give up
  // button (1643 with its on-microphone state).
  room->SendMessage(IMPTPChat::WM_ROOM_CONFBUTTON, 0, 0);
  // The state changes within the message itself, before the server has been heard to receive
  // anything.
  EXPECT_EQ(room->m_ConfState, 2);
  ASSERT_TRUE(Heard(kJoinConf, 1));
  room->SendMessage(IMPTPChat::WM_ROOM_CONFBUTTON, 1, 0);
  ASSERT_TRUE(Heard(kExitConf, 1));
  // The first parameter is the state the button is in, not the one wanted: 1 means on the
  // microphone and gives up, 0 means off and asks to join.
  room->SendMessage(IMPTPChat::WM_ROOM_TAKEMIC, 1, 0);
  ASSERT_TRUE(Heard(kExitConf, 2));
  room->SendMessage(IMPTPChat::WM_ROOM_TAKEMIC, 0, 0);
  ASSERT_TRUE(Heard(kJoinConf, 2));
  for (const Bytes& body : Bodies(kJoinConf)) EXPECT_EQ(body, (Bytes{0x00}));
}

TEST_F(RoomConferenceTest, OwnJoinOnAFreeSlotStartsMediaAndShowsGiveUpOnly) {
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  Member(room, kMe, "me");
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  CAVIODevManagerProbe probe(devices);
  // Index 1 is free and the operator is the own user, so this is a normal entry into slot 0: the
  // sender is registered as endpoint 0, sound and camera start, and only the first panel gets its
  // tools.
  JoinXml(kMe, 1, 60, kMe);
  EXPECT_TRUE(room->m_SenderRegistered);
  ASSERT_NE(room->Sender(), nullptr);
  EXPECT_EQ(probe.Endpoint(0), room->Sender());
  EXPECT_EQ(room->m_ConfState, 2);
  EXPECT_TRUE(HasLine("system! 你进入公屏"));
  EXPECT_EQ(devices.GetAudioSend(), 1);
  EXPECT_TRUE(probe.Cap());  // the camera input was opened
  EXPECT_EQ(MicButtons(room), "2040 ");
  EXPECT_EQ(room->m_MicState, 2u);
  EXPECT_EQ(room->m_SlotPanels[0]->m_nButtonState, 2);
  EXPECT_TRUE(room->m_SlotPanels[0]->m_bToolEnabled);
  EXPECT_FALSE(room->m_SlotPanels[1]->m_bToolEnabled);
}

TEST_F(RoomConferenceTest, OwnJoinWithoutAFreeSlotFailsAndOthersAreCarriedOntoTheirPanel) {
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  Member(room, kMe, "me");
  Member(room, 701, "bob");
  Member(room, 702, "ann", IMPTPChat::RANK_MANAGER);
  Member(room, 703, "cy");
  JoinXml(701, 1, 60, 702);  // carried by a manager
  EXPECT_TRUE(HasLine("system! 用户bob被ann(702)抱上公屏"));
  EXPECT_EQ(room->FindSlotByUin(701), 0);
  EXPECT_EQ(room->FindMember(701)->m_Mode, 2);
  JoinXml(703, 2, 60, 703);  // on his own
  EXPECT_TRUE(HasLine("system! 用户cy进入公屏"));
  EXPECT_EQ(room->FindSlotByUin(703), 1);

  // Slot 0 holds 701 and slot 1 holds 703, so the own join finds no place. The room has to end as
  // if it had never joined: state 0, no sender registered, and the take button showing again.
  JoinXml(kMe, 2, 60, kMe);
  EXPECT_TRUE(HasLine("notice 不好意思,要申请麦失败!"));
  EXPECT_EQ(room->m_ConfState, 0);
  EXPECT_FALSE(room->m_SenderRegistered);
  EXPECT_EQ(MicButtons(room), "2005 ");
  // A uin without a record changes nothing and shows nothing.
  lines.clear();
  JoinXml(4242, 1, 60, 10000);
  EXPECT_TRUE(lines.empty());
}

TEST_F(RoomConferenceTest, QueueListsKnownMembersInOrderAndShowsLeaveQueueForTheOwnUser) {
  // Set beforehand so that the end of the test can tell whose leaving clears it: another member's
  // must not, the own user's must.
  plugin.m_VideoRequestRoom = kRoom;
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  room->MoveWindow(0, 0, 1024, 734);
  Member(room, kMe, "me");
  Member(room, 701, "bob");
  Member(room, 702, "ann");
  Member(room, 704, "dee");
  Xml(Str("<BIGROOMMIC><RoomID>%u</RoomID><SIZE>4</SIZE><UIN>702</UIN><UIN>703</UIN><UIN>%u</UIN>"
          "<UIN>701</UIN></BIGROOMMIC>",
          kRoom, kMe));
  EXPECT_EQ(Queue(room), (std::vector<DWORD>{702, kMe, 701}));  // 703 has no record
  EXPECT_EQ(MicButtons(room), "2041 ");
  EXPECT_EQ(room->m_MicState, 1u);
  // Where the microphone buttons sit is the layout's business; for the
  // picture the shown one is only lifted above the panes.
  room->GetDlgItem(IDC_ROOM_LEAVEQUEUE)->SetWindowPos(nullptr, 400, 600, 70, 48, 0);
  // Gives the window time to paint before the picture is taken.
  testing_support::PumpFor(100);
  std::filesystem::create_directories(SALLIVO_ARTEFACTS);
  ASSERT_TRUE(plat::ui::RenderToPng(room, (std::string(SALLIVO_ARTEFACTS) + "/room_conference_queue.png").c_str()));

  // Status 1 appends a member and status 0 removes him. From 702, me, 701 the queue becomes 702,
  // me, 701, 704 and then me, 701, 704.
  Xml(Str("<BIGROOMMICSTATUS><RoomID>%u</RoomID><UIN>704</UIN><STATUS>1</STATUS></BIGROOMMICSTATUS>", kRoom));
  Xml(Str("<BIGROOMMICSTATUS><RoomID>%u</RoomID><UIN>702</UIN><STATUS>0</STATUS></BIGROOMMICSTATUS>", kRoom));
  EXPECT_EQ(Queue(room), (std::vector<DWORD>{kMe, 701, 704}));
  EXPECT_EQ(plugin.m_VideoRequestRoom, kRoom);
  Xml(Str("<BIGROOMMICSTATUS><RoomID>%u</RoomID><UIN>%u</UIN><STATUS>0</STATUS></BIGROOMMICSTATUS>", kRoom, kMe));
  EXPECT_EQ(Queue(room), (std::vector<DWORD>{701, 704}));
  EXPECT_EQ(plugin.m_VideoRequestRoom, 0u);
  EXPECT_EQ(MicButtons(room), "2005 ");
}

TEST_F(RoomConferenceTest, KickOutOfTheConferenceByTheSystemOrAManager) {
  struct Case {
    WORD type;
    const char* ownLeft;
    const char* ownLine;
    const char* otherLine;
  } cases[] = {
      {IMPTPChat::ROOM_TYPE_LARGE, "system! 你退出公屏", "system! 你被系统抱下公屏", "system! 用户bob被ann(702)抱下公屏"},
      {IMPTPChat::ROOM_TYPE_TEN, "system! 你退出视聊", "system! 你被系统踢出视聊房间",
       "system! 用户bob被ann(702)踢出视聊房间"},
  };
  for (const Case& c : cases) {
    lines.clear();
    ConfRoom* room = Open(c.type);
    Member(room, kMe, "me");
    Member(room, 701, "bob");
    Member(room, 702, "ann", IMPTPChat::RANK_MANAGER);
    // Bob is seated by hand, with no join document, so the same steps serve both room types.
    room->FindMember(701)->m_Mode = 2;
    room->SetMemberMicState(701, 2, 1, 2, 60);
    const int bobSlot = room->FindSlotByUin(701);
    ASSERT_GE(bobSlot, 0);
    // Only the large room needs a join to reach state 2; the ten room opens in it.
    if (c.type == IMPTPChat::ROOM_TYPE_LARGE) JoinXml(kMe, 1, 60, kMe);
    ASSERT_EQ(room->m_ConfState, 2);

    Xml(Str("<KICKOUTCONF><RoomID>%u</RoomID><UIN>701</UIN><OPUIN>702</OPUIN></KICKOUTCONF>", kRoom));
    EXPECT_TRUE(HasLine(c.otherLine)) << c.type;
    EXPECT_EQ(room->FindSlotByUin(701), -1);
    EXPECT_EQ(room->FindMember(701)->m_Mode, 0);

    // Operator 10000 stands for the system, and the line then names no member; any other operator
    // is looked up and shown by name and uin, as with 702 above.
    Xml(Str("<KICKOUTCONF><RoomID>%u</RoomID><UIN>%u</UIN><OPUIN>10000</OPUIN></KICKOUTCONF>", kRoom, kMe));
    EXPECT_EQ(room->m_ConfState, 0) << c.type;
    EXPECT_FALSE(room->m_MediaStarted);
    const auto left = std::find(lines.begin(), lines.end(), c.ownLeft);
    const auto kicked = std::find(lines.begin(), lines.end(), c.ownLine);
    ASSERT_NE(left, lines.end()) << c.type;
    EXPECT_LT(left, kicked) << c.type;  // left the conference first, then why
    // Both cases use the same room number, so this window has to go before the next one opens.
    room->SendMessage(WM_CLOSE, 0, 0);
  }
}

TEST_F(RoomConferenceTest, OwnMicrophoneStatusOutsideTheConferenceLeavesTheDevicesAlone) {
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  CChatUserInfoEx* own = Member(room, kMe, "me");
  // Bit 4 of the flags marks a member who has the microphone. The own user is made to look so,
  // flag and member set alike, although the room's conference state is 0. The document must clear
  // both records without touching the devices.
  own->m_Flag = 4;
  room->m_ConfMembers.insert(kMe);
  ASSERT_EQ(room->m_ConfState, 0);
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  CAVIODevManagerProbe probe(devices);
  devices.SetAudioRec(7);  // a value no call of the room would set
  Xml(Str("<CONFMICSTATUS><RoomID>%u</RoomID><UIN>%u</UIN><STATUS>0</STATUS></CONFMICSTATUS>", kRoom, kMe));
  EXPECT_EQ(room->m_ConfMembers.count(kMe), 0u);
  EXPECT_EQ(own->m_Flag & 4, 0);
  EXPECT_EQ(devices.GetAudioSend(), 7);
  EXPECT_FALSE(probe.Cap());
  EXPECT_TRUE(lines.empty());
}

TEST_F(RoomConferenceTest, TenRoomOwnMicrophoneGoesToTheBarAndTurnsRecordingOn) {
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_TEN);
  Member(room, kMe, "me");
  Member(room, 701, "bob");
  ASSERT_EQ(room->m_ConfState, 2);
  ASSERT_NE(room->VideoBar(), nullptr);
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  devices.SetAudioRec(0);
  Xml(Str("<CONFMICSTATUS><RoomID>%u</RoomID><UIN>%u</UIN><STATUS>1</STATUS></CONFMICSTATUS>", kRoom, kMe));
  EXPECT_TRUE(HasLine("system! 你得到麦"));
  EXPECT_EQ(devices.GetAudioSend(), 1);
  EXPECT_TRUE(room->IsConfMember(kMe));
  // Polled, since the bar need not show the new state by the time the document has been handled.
  EXPECT_TRUE(WaitFor([&] { return room->VideoBar()->m_bOnMic == 1; }, 5000));
  // Another member gets his line; losing it takes recording off for the own.
  Xml(Str("<CONFMICSTATUS><RoomID>%u</RoomID><UIN>701</UIN><STATUS>1</STATUS></CONFMICSTATUS>", kRoom));
  EXPECT_TRUE(HasLine("system! 用户bob得到麦"));
  EXPECT_EQ(room->FindMember(701)->m_Flag & 4, 4);
  Xml(Str("<CONFMICSTATUS><RoomID>%u</RoomID><UIN>%u</UIN><STATUS>0</STATUS></CONFMICSTATUS>", kRoom, kMe));
  EXPECT_TRUE(HasLine("system! 你失去麦"));
  EXPECT_EQ(devices.GetAudioSend(), 0);
  EXPECT_TRUE(WaitFor([&] { return room->VideoBar()->m_bOnMic == 0; }, 5000));
}

TEST_F(RoomConferenceTest, OnlyManagersSwitchTheAutomaticQueueAndMoveMembersUp) {
  Connect(IMPTPChat::ROOM_TYPE_LARGE);
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  // Rank 3 is below what the queue's commands ask for; the record is kept so that the rank can be
  // raised further down.
  CChatUserInfoEx* own = Member(room, kMe, "me", 3);
  room->m_SelectedUin = 701;
  // With the queue running, the button's request is to stop it, which is why the expected byte is
  // 0x00.
  room->m_AutoMic = true;
  // A member finds the queue's button greyed; the room refuses its command
  // as well. Moving a member up is on no menu of the room: its command is
  // sent as it is.
  room->UpdateRightsButtons(kMe);
  EXPECT_EQ("disabled", plat::ui::UserClickItem(room, IDC_ROOM_AUTOMIC));
  room->SendMessage(WM_COMMAND, IDC_ROOM_AUTOMIC, 0);
  room->SendMessage(WM_COMMAND, ID_ROOM_ADJUSTWAIT, 0);
  // Made a manager, as the server's notice of his rank does.
  own->m_Rank = IMPTPChat::RANK_MANAGER;
  room->UpdateRightsButtons(kMe);
  ASSERT_EQ("", plat::ui::UserClickItem(room, IDC_ROOM_AUTOMIC));
  room->SendMessage(WM_COMMAND, ID_ROOM_ADJUSTWAIT, 0);
  // The exact count covers the refused commands as well: had either of the member's attempts been
  // sent, the total would be 2.
  ASSERT_TRUE(Heard(kAutoMicStatus, 1));
  ASSERT_TRUE(Heard(kAdjustWait, 1));
  EXPECT_EQ(Bodies(kAutoMicStatus)[0], (Bytes{0x00}));  // the running queue is to stop
  // The selected uin goes out as four bytes, highest first: 0x02BD is 2 * 256 + 189 = 701.
  EXPECT_EQ(Bodies(kAdjustWait)[0], (Bytes{0x00, 0x00, 0x02, 0xBD}));  // 701
}

TEST_F(RoomConferenceTest, TimerThreeGivesTheSlotsBackAndTimerFourOnlyStops) {
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  room->SendMessage(IMPTPChat::WM_ROOM_MICREQUEST, 1, 1);  // no connection: nothing sent, nothing shown
  EXPECT_EQ(room->m_ChosenSlot, 1u);
  // A state other than 0, so that the reset by the later timer can be seen.
  room->m_SlotPanels[1]->SetButtonState(1);
  for (auto& panel : room->m_SlotPanels) ASSERT_FALSE(panel->m_bToolEnabled);
  // The timer messages are sent by hand, so nothing waits for real time. This one must leave the
  // panels disabled; the next one enables them and sets their buttons back to 0.
  room->SendMessage(WM_TIMER, TIMER_ROOM_LEAVEMIC, 0);
  for (auto& panel : room->m_SlotPanels) EXPECT_FALSE(panel->m_bToolEnabled);
  room->SendMessage(WM_TIMER, TIMER_ROOM_TAKEMIC, 0);
  for (auto& panel : room->m_SlotPanels) {
    EXPECT_TRUE(panel->m_bToolEnabled);
    EXPECT_EQ(panel->m_nButtonState, 0);
  }
  EXPECT_TRUE(lines.empty());
}

TEST_F(RoomConferenceTest, RoomResultsOfTheMicrophoneSetTheButtons) {
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  struct Case {
    WORD result;
    std::string buttons;
    // The room starts in state 0, so the case that leads to 1 comes first; otherwise the return to
    // 0 would pass without the room doing anything.
    DWORD state;
  } cases[] = {{4117, "2041 ", 1}, {4102, "2005 ", 0}};
  for (const Case& c : cases) {
    room->OnRoomMsg(c.result);
    EXPECT_EQ(MicButtons(room), c.buttons) << c.result;
    EXPECT_EQ(room->m_MicState, c.state) << c.result;
  }
  EXPECT_TRUE(HasLine("notice 没有多余麦克"));
}

TEST_F(RoomConferenceTest, PasswordPromptJoinsWithoutThePasswordOnTheWire) {
  Connect(IMPTPChat::ROOM_TYPE_TEN);
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_TEN);
  ASSERT_NE(room->VideoBar(), nullptr);
  bool modalKept = false;
  // Queued before the prompt opens, because OnRoomMsg() returns only after the dialog has closed.
  // The steps run while it is up, so what they see of the room's dialog pointer is kept in a
  // variable and checked afterwards.
  answerer.QueueDialog([&](CDialog* dlg) {
    modalKept = room->m_ModalDlg == dlg;
    ASSERT_EQ("", plat::ui::UserFocus(dlg, IMPTPChat::IDC_ROOM_PASSWORD));
    ASSERT_EQ("", plat::ui::UserKey(dlg->GetDlgItem(IMPTPChat::IDC_ROOM_PASSWORD), "s3cret"));
    ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
  });
  room->OnRoomMsg(4104);
  EXPECT_TRUE(modalKept);
  EXPECT_EQ(room->m_ModalDlg, nullptr);
  ASSERT_TRUE(Heard(kJoinConf, 1));
  // One zero byte is the whole body, the same as a join without a prompt, so the typed text is not
  // in it.
  EXPECT_EQ(Bodies(kJoinConf)[0], (Bytes{0x00}));
  EXPECT_FALSE(Enabled(room->VideoBar(), IMPTPChat::IDC_ADJUST_VIDEOCHAT));
}

TEST_F(RoomConferenceTest, ClosingTheRoomUnderThePasswordPromptSendsNoJoin) {
  Connect(IMPTPChat::ROOM_TYPE_LARGE);
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  // Taken now because the room object no longer exists after the prompt; the handle can still be
  // tested with IsWindow().
  const HWND hwnd = room->GetSafeHwnd();
  answerer.QueueDialog([&](CDialog* dlg) {
    ASSERT_EQ("", plat::ui::UserFocus(dlg, IMPTPChat::IDC_ROOM_PASSWORD));
    ASSERT_EQ("", plat::ui::UserKey(dlg->GetDlgItem(IMPTPChat::IDC_ROOM_PASSWORD), "s3cret"));
    // The host closes every plug-in window while the prompt waits.
    ::PostMessage(hwnd, WM_CLOSE, 0, 0);
  });
  room->OnRoomMsg(4104);  // the window is gone when this returns
  room = nullptr;
  EXPECT_EQ(Room(kRoom), nullptr);
  EXPECT_FALSE(::IsWindow(hwnd));
  // The close's exit request arrives; no join went before it.
  ASSERT_TRUE(Heard(kExitConf, 1));
  EXPECT_TRUE(server.CommandsOf(kJoinConf).empty());
}

TEST_F(RoomConferenceTest, InvitationIntoTheVideoChatIsRefusedWhileAnotherRuns) {
  Connect(IMPTPChat::ROOM_TYPE_TEN);
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_TEN);
  struct Case {
    // Either value alone is enough to refuse: a chat state of 2 or 3, each with its own text, or a
    // request pending for another room, here 77.
    DWORD videoChat, requestRoom;
    const char* text;
  } cases[] = {
      {2, 0, "已经有Xolva正在视聊中,请退出当前视聊!"},
      {3, 0, "已经在十人房间中视频,请先退出十人房间!"},
      {0, 77, "已经有Xolva正在申请视聊,请稍候..."},
  };
  for (const Case& c : cases) {
    plugin.m_VideoChatState = c.videoChat;
    plugin.m_VideoRequestRoom = c.requestRoom;
    room->OnInviteEnterConf();
    // The answerer keeps every box, so the newest one belongs to the current case.
    ASSERT_FALSE(answerer.MessageBoxes().empty());
    EXPECT_EQ(std::string(answerer.MessageBoxes().back().text.GetString()), c.text);
    EXPECT_EQ(std::string(answerer.MessageBoxes().back().caption.GetString()), "注意");
  }
  plugin.m_VideoChatState = 0;
  plugin.m_VideoRequestRoom = 0;
  room->OnInviteEnterConf();
  ASSERT_TRUE(Heard(kJoinConf, 1));
  EXPECT_FALSE(Enabled(room->VideoBar(), IMPTPChat::IDC_ADJUST_VIDEOCHAT));
  // Still three, one per refused case: the accepted invitation asks the server without showing a
  // box.
  EXPECT_EQ(answerer.MessageBoxes().size(), 3u);
}

TEST_F(RoomConferenceTest, AutomaticQueueSwitchAndItsRefusal) {
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_LARGE);
  Xml(Str("<AUTOMICSTATECHANGE><RMID>%u</RMID><AUTOMIC>1</AUTOMIC><SRCUIN>10000</SRCUIN></AUTOMICSTATECHANGE>",
          kRoom));
  CString caption;
  room->GetDlgItem(IDC_ROOM_AUTOMIC)->GetWindowText(caption);
  // The caption names what a click would do next, so a running queue offers to pause it.
  EXPECT_EQ(std::string(caption.GetString()), "暂停自动排麦");
  EXPECT_TRUE(room->m_AutoMic);
  EXPECT_TRUE(HasLine("notice 系统开启自动排麦"));
  Xml(Str("<AUTOMICSTATECHANGEREPLY><RMID>%u</RMID><CODESTATE>4613</CODESTATE></AUTOMICSTATECHANGEREPLY>", kRoom));
  EXPECT_TRUE(HasLine("notice 非系统许可人气时间段，暂停自动排麦"));
}

TEST_F(RoomConferenceTest, TenRoomJoinResultEntersTheVideoChat) {
  ConfRoom* room = Open(IMPTPChat::ROOM_TYPE_TEN);
  Member(room, kMe, "me");
  // The ten room opens inside the conference, and a join result can only be seen to work from
  // outside it.
  room->OnExitMeet();  // out of the conference first
  ASSERT_EQ(room->m_ConfState, 0);
  EXPECT_TRUE(HasLine("system! 你退出视聊"));
  // Result 4097 says that the chat is full and only adds a notice; result 1 is success and enters
  // the conference, with media started.
  room->OnJoinMeet(4097);
  EXPECT_TRUE(HasLine("notice 视聊房间已满员"));
  room->OnJoinMeet(1);
  EXPECT_EQ(room->m_ConfState, 2);
  EXPECT_TRUE(HasLine("system! 你进入视聊"));
  EXPECT_TRUE(room->m_MediaStarted);
  CString caption;
  EXPECT_TRUE(WaitFor(
      [&] {
        // The caption is read anew on each poll, as the bar may change it later than the room
        // changes its state.
        room->VideoBar()->GetDlgItemText(IMPTPChat::IDC_ADJUST_VIDEOCHAT, caption);
        return std::string(caption.GetString()) == "退出视聊";
      },
      5000));
}

}  // namespace
