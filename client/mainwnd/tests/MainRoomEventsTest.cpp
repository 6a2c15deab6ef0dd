// The main window's handling of received messages, system messages, channel
// calls, invitations, money and room events: the link's slots called as the
// session calls them, with recording plug-ins, windows and openers; and a
// message end to end from a second client through the IM server double.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QTimer>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/chatui/NotifyWnd.h"
#include "client/core/ImageUpload.h"
#include "client/core/NuqWindow.h"
#include "client/core/TextModeFile.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "client/dialogs/LoginDlg.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/ProtocolEvents.h"
#include "client/mainwnd/ReceivedMessageSink.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMMessage.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/Artefacts.h"
#include "testing/common/PortHolder.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

using testing_support::WaitFor;

namespace {

// Kept at file scope because RecordSound is a plain function passed by address and has no object
// to write into. SetUp and OpenRoom empty it, so a test sees only sounds played since its last
// OpenRoom, or since its own clear.
std::vector<std::string> g_sounds;
void RecordSound(const std::string& file) { g_sounds.push_back(file); }

// Keeps only the first two arguments of a broadcast; the last two are dropped when it is recorded,
// so no test can check them without widening this.
struct HostMessage {
  UINT type;
  long p1;
};

// The main window with the work of other areas recorded instead of done.
class EventsRoom : public CMainRoomEx {
 public:
  // The refresh request is counted, not acted on. It reaches the window as a message, so the money
  // test waits for the count instead of reading it straight after the call.
  EventsRoom() {
    OnMessage(WM_IM_REFRESHOWNER, [this](WPARAM, LPARAM) -> LRESULT {
      ++refreshes;
      return 0;
    });
  }
  // None of these overrides calls its base. The lists below are therefore all that is left of the
  // call, in the order the calls were made.
  void BroadcastHostMessage(UINT type, long p1, long, long) override { host.push_back({type, p1}); }
  void StartGameHall(int) override {}
  void OpenRoomConnection(DWORD roomId, int flag) override { connections.push_back({roomId, flag}); }
  void HandChannelDocument(DWORD peer, const std::string& text) override { handed.push_back({peer, text}); }
  void ShowEventNotice(const std::string& text) override { notices.push_back(text); }

  // Each comparison adds 1 or 0, so the result is a count. A test can tell one broadcast from a
  // repeated one, not just from none.
  int HostCount(UINT type, long p1) const {
    int n = 0;
    for (const HostMessage& m : host) n += m.type == type && m.p1 == p1;
    return n;
  }
  // The messages the session sent of `command`.
  int Sent(WORD command) const {
    // Counts packets still in the send queue. OpenRoom empties that queue as it finishes, so the
    // number covers what the test caused; a test that sends the same command earlier has to
    // compare before and after.
    int n = 0;
    for (const UdpOutPacket* p : session->getSendQueue()) n += p->command == command;
    return n;
  }

  std::vector<HostMessage> host;
  std::vector<std::pair<DWORD, int>> connections;
  std::vector<std::pair<DWORD, std::string>> handed;
  std::vector<std::string> notices;
  int refreshes = 0;
};

// A plug-in as the host sees it: its class name, what it is handed.
class RecordingPlugin : public HostAddin {
 public:
  // With `takesMessages` set, the plug-in claims the messages it is offered; otherwise it only
  // looks at them and the room carries on as if it were not there.
  explicit RecordingPlugin(std::string className, bool takesMessages = false)
      : m_class(std::move(className)), m_takes(takesMessages) {}
  std::string GetPluginClassName() override { return m_class; }
  // Only type 10 is read, since only there are text, len and ptr used as a received message. The
  // text is copied by its length. Writing 1 through ptr tells the room that the message is taken;
  // a plug-in that declines leaves the int as it was.
  void OnHostMessage(IMMessage* msg) override {
    if (msg->type != 10) return;
    offers.push_back(std::string(msg->text, msg->len));
    if (m_takes) *static_cast<int*>(msg->ptr) = 1;
  }
  // The two lists grow together: invites[i] came from inviteSenders[i].
  void OnRcvInvite(NuqMsg* msg) override {
    invites.push_back(msg->text);
    inviteSenders.push_back(msg->peer);
  }
  void OnRcvXMLMessage(const char* xml) override { documents.push_back(xml); }

  std::vector<std::string> offers;
  std::vector<std::string> invites;
  std::vector<DWORD> inviteSenders;
  std::vector<std::string> documents;

 private:
  std::string m_class;
  bool m_takes;
};

// An open one-to-one message window of a contact.
struct MessageWindow : NuqWindow, IReceivedMessageSink {
  // The window is found by its type and number, and it is also a sink, so the room can hand it the
  // message directly. It keeps a copy of the text and not the pointer, so nothing here depends on
  // how long the message lives.
  explicit MessageWindow(DWORD uin) : NuqWindow(NW_SEND_MSG, uin) {}
  void OnRecvMessage(NuqMsg* msg) override { shown.push_back(msg->text); }
  std::vector<std::string> shown;
};

// A registered window of another kind (history, entry dialogs).
struct PlainWindow : CWnd, NuqWindow {
  // The WM_CLOSE handler counts and returns without destroying the window. The window stays
  // registered after it is told to close, and a second close would show up as 2.
  PlainWindow(DWORD type, DWORD uin) : NuqWindow(type, uin) {
    OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
      ++closes;
      return 0;
    });
    CreateEx(0, nullptr, "registered", WS_OVERLAPPED, CRect(0, 0, 20, 20), nullptr, 0);
  }
  // Destroyed in the destructor body, while the counter that the handler captured through `this`
  // still exists.
  ~PlainWindow() override { DestroyWindow(); }
  int closes = 0;
};

// An invitation dialog the opener made.
struct InviteDialog : CWnd {
  InviteDialog() { CreateEx(0, nullptr, "invite", WS_OVERLAPPED, CRect(0, 0, 20, 20), nullptr, 0); }
  ~InviteDialog() override { DestroyWindow(); }
};

// The message is made with new and given away: no test deletes it after passing it on, so the
// receiving side has to free or keep it. The time is fixed, so messages made here cannot be told
// apart or ordered by it.
NuqMsg* Message(BYTE type, DWORD peer, const std::string& text, BYTE direction = MSG_DIR_RECEIVED) {
  auto* msg = new NuqMsg;
  msg->type = type;
  msg->peer = peer;
  msg->direction = direction;
  msg->time = 1700000000;
  msg->text = text;
  return msg;
}

// Stored messages of a peer (0: system), newest first.
std::vector<std::string> Stored(DWORD uin) {
  // Reads the store of the folder last given to SetDataFolder. That is why the end-to-end test
  // sets the folder again before it calls this.
  RecordList<NuqMsg> records;
  LoadPeerMessageRecords(uin, records, 0);
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r->text);
  return out;
}

class MainRoomEventsTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    // The resources are loaded before the application object and before any window is created from
    // a template. The data root ends in a backslash because the client's paths are appended to it
    // as they stand.
    StartWorld(nullptr);
    LoadSkinAndResources();
    app_ = std::make_unique<CTalvoApp>();
    app_->m_strDataRoot = root_ + "\\";
    g_sounds.clear();
    NuqOption::SetSoundPlayer(&RecordSound);
  }
  void TearDown() override {
    // Undoes SetUp from the top down: the sound recorder is unhooked first, the windows go while
    // the application object still exists, and the base fixture ends last.
    NuqOption::SetSoundPlayer(nullptr);
    CloseRoom();
    app_.reset();
    TalvoFixture::TearDown();
  }

  void CloseRoom() {
    // Dialogs go first, then the room, then the host that is its parent. Each step copes with
    // nothing being there, so this can run before the first OpenRoom and again in TearDown.
    dialogs_.clear();
    if (room_) {
      room_->DestroyWindow();
      room_.reset();
    }
    if (host_.m_hWnd) host_.DestroyWindow();
  }

  // A fresh main window of the signed-in account `uin`, its store open, its
  // folders "我的好友", "同学", "陌生人", "黑名单", friend 20001 online and
  // friend 20002 offline in the first folder, sounds on.
  EventsRoom& OpenRoom(DWORD uin = 10001) {
    // Replaces the room of an earlier call. A reference or plug-in pointer obtained from that
    // earlier room must not be used after this line.
    CloseRoom();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a reference.
    EXPECT_TRUE(host_.CreateEx(0, nullptr, "host", WS_OVERLAPPED, CRect(0, 0, 700, 520), nullptr, 0));
    room_ = std::make_unique<EventsRoom>();
    EXPECT_TRUE(room_->Create(IDD_MAINROOM, &host_));
    EventsRoom& room = *room_;
    // The same folder is named in two ways: with slashes for std::filesystem here, and with
    // backslashes for the client below. The number is unsigned, so 3000000001 gives a folder of
    // exactly that name.
    const std::string folder = root_ + "/" + std::to_string(uin) + "/";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder + "msg.db");  // each window starts with no history
    SetDataFolder((root_ + "\\" + std::to_string(uin) + "\\").c_str());
    room.ownUser.uin = uin;
    room.ownUser.status = STATUS_ONLINE;
    IMCtrl& list = room.m_ContactList;
    // Emptied first so that the folder indexes are known: 0 我的好友, 1 同学, 2 陌生人, 3 黑名单. The tests
    // check folders by these numbers, so the order of the names matters.
    list.RemoveAllFolders();
    for (const char* name : {"我的好友", "同学", "陌生人", "黑名单"}) list.AddFolder(name);
    for (DWORD friendUin : {20001u, 20002u}) {
      auto* c = new NuqContact;
      c->uin = friendUin;
      c->nickname = std::to_string(friendUin);
      c->status = friendUin == 20001 ? STATUS_ONLINE : STATUS_OFFLINE;
      // The room's contact list and the list control share one object. A status changed through
      // findContact is therefore also the one the control holds.
      room.contacts.push_back(c);
      list.InsertContact(0, c);
    }
    // The two kinds of sound get different file names, so g_sounds tells which kind was played as
    // well as how often.
    room.options.flags |= OF_SOUNDS;
    room.options.soundFiles[SOUND_CONTACT_MESSAGE] = "msg.wav";
    room.options.soundFiles[SOUND_SYSTEM_MESSAGE] = "system.wav";
    // Done last, so that nothing queued or played while the room was being set up counts as the
    // test's own.
    room.session->clearSendQueue();
    g_sounds.clear();
    return room;
  }

  // `plugin` loaded into the room (the room deletes it), registered for
  // host message 10.
  RecordingPlugin* AddPlugin(RecordingPlugin* plugin, bool forMessages = false) {
    // The returned pointer is for looking at what was recorded and must not be deleted by the
    // test. Plug-ins that only need invitations or documents are added without `forMessages`.
    room_->m_Plugins.push_back(plugin);
    if (forMessages) room_->AddMessageHandler(10, plugin);
    return plugin;
  }

  static int FolderOf(EventsRoom& room, DWORD uin) {
    // FindContact fills in the folder only as an output, so -1 is returned explicitly for a number
    // that is in no folder.
    int folder = -1, index = -1;
    return room.m_ContactList.FindContact(uin, folder, index) ? folder : -1;
  }
  static bool Flashing(EventsRoom& room, DWORD uin) {
    for (const auto& f : room.m_ContactList.m_flashes)
      if (f.uin == uin) return true;
    return false;
  }
  // Says whether at least one such message waits, not how many; tests that care about the number
  // look at the size of pendingMessages.
  static bool Pending(EventsRoom& room, DWORD uin, BYTE type) {
    for (const NuqMsg* m : room.pendingMessages)
      if (m->peer == uin && m->type == type) return true;
    return false;
  }
  // The record is handed to the room and not deleted here. `reportedId` is separate from `id`:
  // records are looked up by `id`, while the gift float time document carries `reportedId`.
  static RoomRecord* AddRoomRecord(EventsRoom& room, DWORD id, WORD type, DWORD reportedId = 0) {
    auto* r = new RoomRecord;
    r->roomId = id;
    r->roomType = type;
    r->reportedRoomId = reportedId;
    r->entered = 1;  // as the entry reply makes them
    EXPECT_TRUE(room.addRoomRecord(r));
    return r;
  }

  std::unique_ptr<CTalvoApp> app_;
  CWnd host_;
  std::unique_ptr<EventsRoom> room_;
  // The invitation openers return a bare pointer to the room, so the dialog object has to outlive
  // the opener's call. It is held here until CloseRoom.
  std::vector<std::unique_ptr<CWnd>> dialogs_;
};

// ---------------------------------------------------------------- slot 4

TEST_F(MainRoomEventsTest, ReceivedMessagesEndAsTheirTypeAndSenderSay) {
  const struct Case {
    const char* name;
    DWORD ownUin;
    // Null when the fresh room is already right for the case. The loop checks for this, since
    // calling an empty std::function throws.
    std::function<void(EventsRoom&)> prepare;
    BYTE type;
    DWORD peer;
    BYTE direction;
    std::function<void(EventsRoom&)> check;
  } cases[] = {
      {"a stranger's text joins the strangers before it is stored", 10001, nullptr, 0, 30001, MSG_DIR_RECEIVED,
       [](EventsRoom& room) {
         // Index 2 is 陌生人. OpenRoom puts 30001 in no folder, so the message itself must have added
         // the contact.
         EXPECT_EQ(FolderOf(room, 30001), 2);
         EXPECT_EQ(room.findContact(30001, 0xFFFFFFFF)->listKind, CONTACT_STRANGER);
         EXPECT_EQ(Stored(30001), std::vector<std::string>{"text"});
         EXPECT_TRUE(Pending(room, 30001, 0));
         EXPECT_EQ(g_sounds, std::vector<std::string>{"msg.wav"});
       }},
      {"a new friend's notice adds it to my friends and is kept as a system message", 10001, nullptr, 2, 30002,
       MSG_DIR_RECEIVED,
       [](EventsRoom& room) {
         // Type 2 differs from a stranger's text in several ways: folder 0 and not 2, one request
         // for the sender's profile, storage under 0 instead of under 30002, and the system sound.
         EXPECT_EQ(FolderOf(room, 30002), 0);
         EXPECT_EQ(room.m_ContactList.GetFolderName(0), "我的好友");
         EXPECT_EQ(room.Sent(UDP_GET_USER_INFO), 1);
         EXPECT_EQ(Stored(0), std::vector<std::string>{"text"});
         // Asking with 0 finds a waiting system message although its own peer field is 30002.
         // Number 0 stands for system messages as a group, both here and in the store.
         EXPECT_EQ(room.getPendingMessage(0), room.pendingMessages.front());
         EXPECT_TRUE(Pending(room, 30002, 2));
         EXPECT_FALSE(Flashing(room, 30002));
         EXPECT_EQ(g_sounds, std::vector<std::string>{"system.wav"});
       }},
      {"type 6 is queued, not stored", 10001, nullptr, 6, 20001, MSG_DIR_RECEIVED,
       [](EventsRoom& room) {
         EXPECT_TRUE(Pending(room, 20001, 6));
         EXPECT_TRUE(Stored(20001).empty());
       }},
      {"a refused user's friend request is discarded", 10001,
       [](EventsRoom&) { ASSERT_TRUE(cfgfile::WriteBinary("\\10001\\regectuser.cfg", "20009\r\n30003\r\n")); }, 3,
       30003, MSG_DIR_RECEIVED,
       [](EventsRoom& room) {
         // The file holds 20009 and 30003 on separate lines and the sender is the second, so the
         // list has to be read beyond its first entry.
         EXPECT_TRUE(room.pendingMessages.empty());
         EXPECT_TRUE(Stored(0).empty());
         EXPECT_TRUE(g_sounds.empty());
       }},
      {"the refusals of a number above 2147483647 are its own folder's", 3000000001u,
       [](EventsRoom&) { ASSERT_TRUE(cfgfile::WriteBinary("\\3000000001\\regectuser.cfg", "30004\r\n")); }, 3,
       30004, MSG_DIR_RECEIVED, [](EventsRoom& room) { EXPECT_TRUE(room.pendingMessages.empty()); }},
      {"another user's friend request is kept", 10001, nullptr, 3, 30005, MSG_DIR_RECEIVED,
       [](EventsRoom& room) {
         EXPECT_TRUE(Pending(room, 30005, 3));
         EXPECT_EQ(Stored(0), std::vector<std::string>{"text"});
         EXPECT_EQ(FolderOf(room, 30005), -1);  // a request adds nobody
       }},
      {"a message from a friend shown offline shows it online", 10001, nullptr, 0, 20002, MSG_DIR_RECEIVED,
       [](EventsRoom& room) {
         // The contact goes from offline to online, and exactly one host broadcast of type 6 with
         // the friend's number tells the plug-ins about it.
         EXPECT_EQ(room.findContact(20002, 0xFFFFFFFF)->status, STATUS_ONLINE);
         EXPECT_EQ(room.HostCount(6, 20002), 1);
         EXPECT_TRUE(Pending(room, 20002, 0));
         EXPECT_EQ(room.pendingMessages.back()->direction, MSG_DIR_RECEIVED);
         RecordList<NuqMsg> stored;
         // The records are loaded directly and not through Stored, which returns only texts,
         // because the stored direction is checked too.
         LoadPeerMessageRecords(20002, stored, 0);
         ASSERT_EQ(stored.size(), 1u);
         EXPECT_EQ(stored[0]->direction, MSG_DIR_RECEIVED);
       }},
      {"a message from a friend shown online changes nothing", 10001,
       [](EventsRoom& room) { room.findContact(20002, 0xFFFFFFFF)->status = STATUS_AWAY; }, 0, 20002,
       MSG_DIR_RECEIVED,
       [](EventsRoom& room) {
         // Away already counts as shown online, so the status is not overwritten and no type 6
         // broadcast goes out. The sender is again 20002, so only the starting status differs from
         // the case above.
         EXPECT_EQ(room.findContact(20002, 0xFFFFFFFF)->status, STATUS_AWAY);
         EXPECT_EQ(room.HostCount(6, 20002), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new room for each case keeps stored messages, queue and sounds apart. The number matters
    // for the case with 3000000001: read as a signed 32-bit value it would be -1294967295, and the
    // refusals would be looked for in a folder of another name.
    EventsRoom& room = OpenRoom(c.ownUin);
    // An ASSERT that fails inside `prepare` leaves only that lambda. The message is still
    // delivered and `check` still runs, so the first reported failure is the one to read.
    if (c.prepare) c.prepare(room);
    room.onRecvMessage(Message(c.type, c.peer, "text", c.direction));
    c.check(room);
  }
}

TEST_F(MainRoomEventsTest, TheAutomaticReplyGoesOnlyWhileAwayWithATextAndNeverToAReply) {
  // The first row meets every condition and expects one reply. Each other row changes a single
  // thing from it: the type, the status, the flag or the text.
  const struct {
    DWORD status;
    DWORD flags;
    const char* text;
    BYTE type;
    int replies;
  } cases[] = {
      {STATUS_AWAY, OF_AUTO_REPLY, "back soon", 0, 1},  {STATUS_AWAY, OF_AUTO_REPLY, "back soon", 1, 0},
      {STATUS_ONLINE, OF_AUTO_REPLY, "back soon", 0, 0}, {STATUS_AWAY, 0, "back soon", 0, 0},
      {STATUS_AWAY, OF_AUTO_REPLY, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.text + " type " + std::to_string(c.type));
    EventsRoom& room = OpenRoom();
    room.ownUser.status = c.status;
    // The flag is added and never removed, so the row with flags 0 relies on a fresh room starting
    // without OF_AUTO_REPLY.
    room.options.flags |= c.flags;
    room.options.autoReplyText = c.text;
    room.onRecvMessage(Message(c.type, 20001, "hello"));
    EXPECT_EQ(room.Sent(UDP_SEND_MSG), c.replies);
    // The message waits in the queue in every row, whether or not a reply was sent.
    EXPECT_TRUE(Pending(room, 20001, c.type));
  }
}

TEST_F(MainRoomEventsTest, APlugInThatTakesTheMessageStopsShowingQueueingAndReplying) {
  EventsRoom& room = OpenRoom();
  RecordingPlugin* taker = AddPlugin(new RecordingPlugin("CLASS_TAKER", true), true);
  // Away, the flag and a text together would normally bring a reply, and an open window would
  // normally show the message. With both in place, the zeros below can only come from the
  // plug-in's claim.
  room.ownUser.status = STATUS_AWAY;
  room.options.flags |= OF_AUTO_REPLY;
  room.options.autoReplyText = "back soon";
  MessageWindow window(20001);
  room.onRecvMessage(Message(0, 20001, "for the plug-in"));
  EXPECT_EQ(taker->offers, std::vector<std::string>{"for the plug-in"});
  // The message is stored even though the plug-in took it; the claim stops only what comes after
  // storing.
  EXPECT_EQ(Stored(20001), std::vector<std::string>{"for the plug-in"});
  EXPECT_TRUE(room.pendingMessages.empty());
  EXPECT_TRUE(window.shown.empty());
  EXPECT_EQ(room.Sent(UDP_SEND_MSG), 0);
}

TEST_F(MainRoomEventsTest, TheMessageSoundPlaysForTheFirstUnreadOnlyAndNeverWithTheWindowOpen) {
  EventsRoom& room = OpenRoom();
  room.onRecvMessage(Message(0, 20001, "one"));
  // The first message of 20001 is still unread when this one arrives, so it is queued without a
  // second sound.
  room.onRecvMessage(Message(0, 20001, "two"));
  EXPECT_EQ(g_sounds, std::vector<std::string>{"msg.wav"});

  // A plug-in that does not take it leaves the message to the window.
  RecordingPlugin* reader = AddPlugin(new RecordingPlugin("CLASS_READER"), true);
  g_sounds.clear();
  {
    // The window lives only in this block. It has to be gone before the bare window below appears
    // with the same type and number, or the room could find this one instead.
    MessageWindow window(20002);
    room.onRecvMessage(Message(0, 20002, "shown"));
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_EQ(window.shown, std::vector<std::string>{"shown"});
    EXPECT_EQ(reader->offers, std::vector<std::string>{"shown"});
    EXPECT_FALSE(Pending(room, 20002, 0));
    EXPECT_EQ(Stored(20002), std::vector<std::string>{"shown"});
  }
  // Without a sink of its own an open window gets it through the opener.
  std::vector<std::string> delivered;
  // Records the text only and does not delete the message, unlike the system message openers in
  // the test further down, which receive it for good.
  room.Openers().deliverMessage = [&](NuqWindow*, NuqMsg* msg) { delivered.push_back(msg->text); };
  struct BareWindow : NuqWindow {
    BareWindow() : NuqWindow(NW_SEND_MSG, 20002) {}
  } bare;
  room.onRecvMessage(Message(0, 20002, "delivered"));
  EXPECT_EQ(delivered, std::vector<std::string>{"delivered"});
}

// ---------------------------------------------------------------- the unread queue

TEST_F(MainRoomEventsTest, TheFirstQueuedMessageStartsTheBlinkAndAnOrdinaryOneFlashesItsSender) {
  EventsRoom& room = OpenRoom();
  room.QueueUnreadMessage(Message(3, 30006, "request"));
  // KillTimer is true only if the timer was running, and it stops it. It therefore serves both as
  // the question and as a reset: if the next message started the blink again, the second KillTimer
  // would be true.
  EXPECT_TRUE(room.KillTimer(TIMER_TRAY_BLINK));
  EXPECT_FALSE(Flashing(room, 30006));
  // Already pending: a second message starts nothing new.
  room.QueueUnreadMessage(Message(0, 20001, "hello"));
  EXPECT_FALSE(room.KillTimer(TIMER_TRAY_BLINK));
  EXPECT_TRUE(Flashing(room, 20001));

  // The earlier room is closed by this call. The second half shows that an ordinary message also
  // starts the blink when it is the first in the queue.
  EventsRoom& fresh = OpenRoom();
  fresh.QueueUnreadMessage(Message(0, 20001, "hello"));
  EXPECT_TRUE(fresh.KillTimer(TIMER_TRAY_BLINK));
  EXPECT_TRUE(Flashing(fresh, 20001));
}

TEST_F(MainRoomEventsTest, OpeningTheNextSystemMessageUsesItsWindowOrTheHistory) {
  EventsRoom& room = OpenRoom();
  std::vector<std::string> opened;
  int histories = 0;
  // The opener receives the message for good and has to delete it; the room has already taken it
  // off its queue.
  room.Openers().systemMessage = [&](NuqMsg* msg, CWnd*) {
    opened.push_back("system " + msg->text);
    delete msg;
  };
  room.Openers().broadcastMessage = [&](NuqMsg* msg, CWnd*) {
    opened.push_back("broadcast " + msg->text);
    delete msg;
  };
  room.Openers().systemHistory = [&](CWnd*) { ++histories; };

  // Messages from onSystemMessage are opened as broadcasts, while the friend request of the second
  // room goes to the systemMessage opener.
  room.onSystemMessage(0, "t", "b", "s", 1234);
  room.onRecvMessage(Message(0, 20001, "ordinary"));
  room.OpenNextSystemMessage();
  EXPECT_EQ(opened, std::vector<std::string>{"broadcast t&b&s"});
  // An ordinary message still waits: the blink goes on.
  EXPECT_TRUE(room.KillTimer(TIMER_TRAY_BLINK));
  // The KillTimer check above stopped the blink, so the timer is started again to leave the room
  // as the next step expects it.
  room.SetTimer(TIMER_TRAY_BLINK, 400, nullptr);

  room.OpenNextSystemMessage();  // none left: the history
  EXPECT_EQ(histories, 1);
  // The ordinary message of 20001 is not a system message, so it stays in the queue while the
  // history is opened.
  EXPECT_EQ(room.pendingMessages.size(), 1u);

  // Openers belong to a room and are set anew here, but `opened` and `histories` run on across
  // both rooms. The count of 1 at the end still comes from the first room.
  EventsRoom& second = OpenRoom();
  second.Openers().systemMessage = [&](NuqMsg* msg, CWnd*) {
    opened.push_back("system " + msg->text);
    delete msg;
  };
  second.Openers().systemHistory = [&](CWnd*) { ++histories; };
  second.onRecvMessage(Message(3, 30007, "add me"));
  second.OpenNextSystemMessage();
  EXPECT_EQ(opened.back(), "system add me");
  EXPECT_TRUE(second.pendingMessages.empty());
  // The queue is empty now, so opening the last message has also stopped the blink.
  EXPECT_FALSE(second.KillTimer(TIMER_TRAY_BLINK));

  // An open history window is brought up instead of a new one.
  PlainWindow history(NW_SYS_HISTORY, 0);
  second.OpenNextSystemMessage();
  EXPECT_EQ(histories, 1);
}

// ---------------------------------------------------------------- slot 20

TEST_F(MainRoomEventsTest, SystemMessagesAreStoredAsBroadcastsWithTheirTextsJoined) {
  EventsRoom& room = OpenRoom();
  room.onSystemMessage(0, "title", "body", "signature", 1234);
  room.onSystemMessage(5, "x", "", "z", 99);
  RecordList<NuqMsg> stored;
  ASSERT_TRUE(LoadPeerMessageRecords(0, stored, 0));
  ASSERT_EQ(stored.size(), 2u);
  // The second call comes first although its time, 99, is earlier than 1234: the order is that of
  // arrival, not of the time field. An empty middle text still keeps both separators, giving x&&z.
  const struct {
    const char* text;
    DWORD time;
  } expected[] = {{"x&&z", 99}, {"title&body&signature", 1234}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(stored[i]->text, expected[i].text);
    EXPECT_EQ(stored[i]->peer, 10000u);
    EXPECT_EQ(stored[i]->type, 16);
    EXPECT_EQ(stored[i]->time, expected[i].time);
  }
  EXPECT_EQ(room.pendingMessages.size(), 2u);
  // Both play, although the first is still waiting when the second arrives. The rule of one sound
  // for the first unread message is for contacts only.
  EXPECT_EQ(g_sounds, (std::vector<std::string>{"system.wav", "system.wav"}));
}

// ---------------------------------------------------------------- slots 22-24

TEST_F(MainRoomEventsTest, ARoomCallWithoutItsWindowIsHeldOncePerSenderUntilTheSessionClears) {
  EventsRoom& room = OpenRoom();
  const std::string call = "<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>55</ROOMID><TYPE>call</TYPE></CMDID>";
  // Through the link, which frees what the window does not keep.
  room.onRecvPacketText(MSG_TYPE_CHANNEL_CALL, 20001, 1, call.c_str());
  room.onRecvPacketText(MSG_TYPE_CHANNEL_CALL, 20001, 2, call.c_str());
  room.onRecvPacketText(MSG_TYPE_CHANNEL_CALL, 20002, 3, call.c_str());
  // Three calls from two senders leave two entries. The second call of 20001 does not replace the
  // first, which is why the time kept is 1 and not 2.
  ASSERT_EQ(room.m_PendingRoomCalls.size(), 2u);
  EXPECT_EQ(room.m_PendingRoomCalls.front()->peer, 20001u);
  EXPECT_EQ(room.m_PendingRoomCalls.front()->time, 1u);
  EXPECT_TRUE(room.handed.empty());

  // Other signals of the room service without its window are dropped; other
  // services and signals without a room go to the channel library.
  const struct {
    const char* text;
    bool handed;
  } others[] = {
      {"<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>55</ROOMID><TYPE>ACCEPT</TYPE></CMDID>", false},
      {"<CMDID VENDER=\"IMPTPCHAT\"><ROOMID>55</ROOMID></CMDID>", false},
      {"<CMDID VENDER=\"IMPTPCHAT\"><TYPE>CALL</TYPE></CMDID>", true},
      {"<CMDID VENDER=\"P2PAV\"><TYPE>CALL</TYPE></CMDID>", true},
      {"<NOTCMDID/>", false},
      {"<CMDID", false},
  };
  for (const auto& o : others) {
    // Cleared for each row, so that index 0 is always what this row handed over.
    room.handed.clear();
    room.onRecvPacketText(MSG_TYPE_CHANNEL_CALL, 20003, 4, o.text);
    EXPECT_EQ(room.handed.size(), o.handed ? 1u : 0u) << o.text;
    if (o.handed) {
      EXPECT_EQ(room.handed[0], std::make_pair(DWORD{20003}, std::string(o.text)));
    }
  }
  // The ACCEPT signal for room 55 came from a new sender and was still not held; only calls are.
  EXPECT_EQ(room.m_PendingRoomCalls.size(), 2u);

  room.ClearSession();
  EXPECT_TRUE(room.m_PendingRoomCalls.empty());
  // After the clearing the same sender can be held again, so the rule of one call per sender does
  // not outlast the session.
  room.onRecvPacketText(MSG_TYPE_CHANNEL_CALL, 20001, 5, call.c_str());
  EXPECT_EQ(room.m_PendingRoomCalls.size(), 1u);
}

TEST_F(MainRoomEventsTest, ChannelSignalsGoToTheChannelLibraryOnlyAsSignalDocuments) {
  EventsRoom& room = OpenRoom();
  room.onRecvPacketText(MSG_TYPE_CHANNEL, 20001, 1, "<CMDID VENDER=\"P2PAV\"><TYPE>BYE</TYPE></CMDID>");
  room.onRecvPacketText(MSG_TYPE_CHANNEL, 20001, 2, "<OTHER/>");
  room.onRecvPacketText(MSG_TYPE_CHANNEL, 20001, 3, "not xml");
  // Only the first text has CMDID as its root. Another root and text that is not XML are both
  // dropped without a call.
  ASSERT_EQ(room.handed.size(), 1u);
  EXPECT_EQ(room.handed[0].second, "<CMDID VENDER=\"P2PAV\"><TYPE>BYE</TYPE></CMDID>");
}

// ---------------------------------------------------------------- slot 25

TEST_F(MainRoomEventsTest, InvitationsOpenOneDialogPerInviterAndReachTheirPlugIn) {
  EventsRoom& room = OpenRoom();
  RecordingPlugin* lobby = AddPlugin(new RecordingPlugin("GAME"));
  RecordingPlugin* roomTab = AddPlugin(new RecordingPlugin("CLASS_IM_ROOM_TAB_1/10/2006 12:00"));
  std::vector<std::string> opened;
  // The unnamed int argument is not recorded. The dialog is stored before its pointer is returned,
  // because the room receives only the bare pointer.
  room.Openers().roomInvite = [&](CWnd*, DWORD inviter, DWORD roomId, int, WORD face) -> CWnd* {
    opened.push_back("room " + std::to_string(inviter) + " " + std::to_string(roomId) + " " + std::to_string(face));
    dialogs_.push_back(std::make_unique<InviteDialog>());
    return dialogs_.back().get();
  };
  room.Openers().gameInvite = [&](DWORD inviter, CWnd*) -> CWnd* {
    opened.push_back("game " + std::to_string(inviter));
    dialogs_.push_back(std::make_unique<InviteDialog>());
    return dialogs_.back().get();
  };
  const std::string roomInvite = "CLASS_ROOMS\n房间\n<ROOMINVITE><ROOMID>700</ROOMID><FACEKIND>3</FACEKIND></ROOMINVITE>";
  const std::string gameInvite = "GAME\n游戏\n<GAMEINVITE/>";

  room.onRecvPacketText(MSG_TYPE_INVITATION, 20001, 1, roomInvite.c_str());
  ASSERT_EQ(opened, std::vector<std::string>{"room 20001 700 3"});
  // Open invitation dialogs are keyed by the inviter alone, not by room or kind, so one entry
  // blocks both kinds for 20001.
  EXPECT_EQ(room.m_InviteDialogs.count(20001), 1u);
  // A second invitation of that inviter: no second dialog, whatever its kind;
  // the lobby's invitation still reaches its plug-in.
  room.onRecvPacketText(MSG_TYPE_INVITATION, 20001, 2, roomInvite.c_str());
  room.onRecvPacketText(MSG_TYPE_INVITATION2, 20001, 3, gameInvite.c_str());
  EXPECT_EQ(opened.size(), 1u);
  // The plug-in receives the document without the first two lines.
  EXPECT_EQ(lobby->invites, std::vector<std::string>{"<GAMEINVITE/>"});
  EXPECT_EQ(lobby->inviteSenders, std::vector<DWORD>{20001});

  // An INVITE goes to the room tab with the server type of line 1.
  room.onRecvPacketText(MSG_TYPE_INVITATION, 20002, 4, "SRV3\nname\n<INVITE><ROOM>8</ROOM></INVITE>");
  ASSERT_EQ(roomTab->invites.size(), 1u);
  EXPECT_NE(roomTab->invites[0].find("<INVITE><ROOM>8</ROOM><ServerType>SRV3</ServerType></INVITE>"),
            std::string::npos)
      << roomTab->invites[0];

  // A refused inviter and a room already entered are dropped.
  ASSERT_TRUE(cfgfile::WriteBinary("\\10001\\regectinvit.cfg", "20003\r\n"));
  // Both message types are tried, since the refusal list covers room and game invitations alike
  // and also keeps the plug-in from getting the latter.
  room.onRecvPacketText(MSG_TYPE_INVITATION, 20003, 5, roomInvite.c_str());
  room.onRecvPacketText(MSG_TYPE_INVITATION2, 20003, 6, gameInvite.c_str());
  // Room 700 is now recorded. The next invitation comes from 20004, who is neither refused nor has
  // a dialog open, so only the record can be the reason it is dropped.
  AddRoomRecord(room, 700, 2);
  room.onRecvPacketText(MSG_TYPE_INVITATION, 20004, 7, roomInvite.c_str());
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(lobby->invites.size(), 1u);

  // A game invitation of a new inviter opens its dialog, then the hand-over.
  room.onRecvPacketText(MSG_TYPE_INVITATION2, 20005, 8, gameInvite.c_str());
  EXPECT_EQ(opened.back(), "game 20005");
  EXPECT_EQ(lobby->invites.size(), 2u);
  // A document that is not well-formed is dropped.
  room.onRecvPacketText(MSG_TYPE_INVITATION2, 20006, 9, "GAME\nname\n<GAMEINVITE>");
  // The closing tag is left out of the document. Inviter 20006 is new, so it is the parse and not
  // an open dialog that stops both the dialog and the hand-over.
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(lobby->invites.size(), 2u);

  // The dialog's end frees its inviter.
  room.RemoveGameInvite(20001);
  room.onRecvPacketText(MSG_TYPE_INVITATION, 20001, 10, "CLASS_ROOMS\nx\n<ROOMINVITE><ROOMID>701</ROOMID></ROOMINVITE>");
  EXPECT_EQ(opened.back(), "room 20001 701 0");
}

// ---------------------------------------------------------------- slot 17

class HeldPort {
 public:
  // Binds UDP port 63000 on all local addresses. The room rule reads a taken port as an
  // entertainment room already being open, so holding it stands for the first room. If the socket
  // or the bind fails, bound() is false and the test stops there.
  HeldPort() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(63000);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~HeldPort() { ::close(m_fd); }
  bool bound() const { return m_bound; }

 private:
  int m_fd = -1;
  bool m_bound = false;
};

// The refusal's box is modeless: the reply is read inside the session, which
// a modal box would let be ended under it (a close for update while the box
// is up), so the handler is over before the user answers.
TEST_F(MainRoomEventsTest, TheTwoRoomsRuleRefusesASecondEntertainmentRoomBelowTheRightLevel) {
  EventsRoom& room = OpenRoom();
  plat::ui::RecordingAnswerer answers;
  {
    // The port is held for this block only; the end of the block closes the socket, and the last
    // part of the test depends on the port being free again.
    HeldPort port;
    ASSERT_TRUE(port.bound()) << testing_support::UdpPortHolder(63000);
    PlainWindow entry(NW_ENTER_BIG_ROOM, 0);
    room.memberLevel = 0;
    room.partnerInfo.partnerBits = 0;
    room.onEnterRoomReply(900, 0x7F000001, 7000, 2);
    // A modal dialog would have been passed to the answerer and listed here. The list is empty and
    // the handler has returned, yet the box is found by its title just below.
    EXPECT_TRUE(answers.Dialogs().empty());
    const HWND box = ::FindWindow(nullptr, "提示");
    ASSERT_NE(box, nullptr);
    CWnd* boxWnd = CWnd::FromHandle(box);
    ASSERT_TRUE(boxWnd->IsWindowVisible());
    EXPECT_EQ(boxWnd->GetParent(), nullptr);
    CString text;
    boxWnd->GetDlgItem(CIMMsgDlg::kTextId)->GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "非中会以上用户不能同时进入2个娱乐房间");
    const QImage image = plat::ui::RenderToImage(boxWnd);
    image.save(QString::fromStdString(testing_support::ArtefactPath("mainroom-events", "two-rooms.png")));
    // The refusal also tells the entry window to close. The close is waited for, and neither a
    // record nor a connection is made for room 900.
    EXPECT_TRUE(WaitFor([&] { return entry.closes == 1; }, 5000));
    EXPECT_EQ(room.findRoomRecord(900), nullptr);
    EXPECT_TRUE(room.connections.empty());
    // Dismissed, the box goes by itself.
    EXPECT_EQ("", plat::ui::UserClickItem(boxWnd, IDOK));
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); }, 5000));

    // Level 2 with bit 5 may hold two.
    room.memberLevel = 2;
    // 1 << 5 is 32, so only bit 5 is set. The port is still held here, which shows that level and
    // bit alone make the difference to the refusal above.
    room.partnerInfo.partnerBits = 1 << 5;
    room.onEnterRoomReply(900, 0x7F000001, 7000, 2);
    ASSERT_NE(room.findRoomRecord(900), nullptr);
    EXPECT_EQ(room.connections, (std::vector<std::pair<DWORD, int>>{{900, 0}}));
    EXPECT_EQ(entry.closes, 1);
  }
  EXPECT_EQ(answers.MessageBoxes().size(), 0u);

  // The port free: the entry goes on whatever the level.
  PlainWindow entry(NW_ENTER_BIG_ROOM, 0);
  // Back to the values that were refused while the port was held, so the free port is the only
  // reason this entry goes through.
  room.memberLevel = 0;
  room.partnerInfo.partnerBits = 0;
  room.onEnterRoomReply(901, 0x7F000002, 7001, 2);
  // If this fails, some other process may hold the port, so the failure text names its holder.
  ASSERT_NE(room.findRoomRecord(901), nullptr) << testing_support::UdpPortHolder(63000);
  EXPECT_EQ(room.connections.back(), std::make_pair(DWORD{901}, 0));
}

TEST_F(MainRoomEventsTest, AnEnterRoomReplyMakesOrUpdatesTheRoomRecordWhileItsDialogIsOpen) {
  EventsRoom& room = OpenRoom();
  // No entry dialog: ignored.
  room.onEnterRoomReply(910, 1, 2, 1);
  room.onEnterRoomReply(911, 1, 2, 2);
  EXPECT_EQ(room.findRoomRecord(910), nullptr);
  EXPECT_EQ(room.findRoomRecord(911), nullptr);
  EXPECT_TRUE(room.connections.empty());

  // Address and port come as the session reads them (host order); the
  // record keeps them in network order.
  PlainWindow tenEntry(NW_ENTER_MINI_ROOM, 910);
  room.onEnterRoomReply(910, 0x7F000003, 7100, 1);
  RoomRecord* made = room.findRoomRecord(910);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->serverAddress, htonl(0x7F000003));
  // 7100 is 0x1BBC. In network order its bytes are 1B BC, which a little-endian machine reads as
  // 0xBC1B, so a port stored without conversion would not match.
  EXPECT_EQ(made->serverPort, htons(7100));
  EXPECT_EQ(made->roomType, 1);
  EXPECT_EQ(made->entered, 1);
  EXPECT_EQ(made->connected, 0);

  // Set by hand so that the second reply has something to reset. The same record is updated in
  // place, and a new connection is opened each time, hence two equal pairs.
  made->connected = 1;
  room.onEnterRoomReply(910, 0x7F000004, 7200, 1);
  EXPECT_EQ(room.findRoomRecord(910), made);
  EXPECT_EQ(made->serverAddress, htonl(0x7F000004));
  EXPECT_EQ(made->serverPort, htons(7200));
  EXPECT_EQ(made->connected, 0);
  EXPECT_EQ(room.connections, (std::vector<std::pair<DWORD, int>>{{910, 0}, {910, 0}}));
}

// ---------------------------------------------------------------- money

TEST_F(MainRoomEventsTest, MoneyRepliesSetTheBalanceAndTellTheUser) {
  EventsRoom& room = OpenRoom();
  room.balance = 100;
  // A result of 0 means success: the text that came with it is ignored and a notice is built from
  // the number, the amount and the fee. The new balance is 94, that is 100 less 5 less 1.
  room.onSendMoneyReply(0, "ignored", 10002, 5, 1, 94);
  EXPECT_EQ(room.balance, 94u);
  EXPECT_EQ(room.notices, std::vector<std::string>{"你向用户10002赠送5虚拟币成功,手续费为1!"});
  EXPECT_TRUE(WaitFor([&] { return room.refreshes == 1; }, 5000));

  // Any result but success shows the text as received and leaves the balance alone, although the
  // reply carries a balance of 0.
  room.onSendMoneyReply(3, "余额不足", 10002, 5, 1, 0);
  EXPECT_EQ(room.balance, 94u);
  EXPECT_EQ(room.notices.back(), "余额不足");

  // The upper half is filled beforehand to show that the whole value is replaced. 4000000000 is
  // 0xEE6B2800, so widening it as a signed number would set those upper bits again and the
  // comparison would fail.
  room.balance = 0xFFFFFFFF00000000ull;
  room.onRecvMoney(10003, 20, 4000000000u);
  EXPECT_EQ(room.balance, 4000000000ull);
  EXPECT_EQ(room.notices.back(), "你收到用户10003赠送20虚拟币");

  // 123456789012 does not fit in 32 bits, so the balance must pass through at full width.
  room.onMoneyUpdate(2, 123456789012ull, 77);
  EXPECT_EQ(room.balanceKind, 2);
  EXPECT_EQ(room.balance, 123456789012ull);
  EXPECT_EQ(room.balance2, 77u);
  // One refresh each for the successful gift, the money received and the update make 3; the
  // refused gift adds none.
  EXPECT_TRUE(WaitFor([&] { return room.refreshes == 3; }, 5000));
}

// ---------------------------------------------------------------- slot 27

TEST_F(MainRoomEventsTest, AWebKeyReplyStartsNoUpload) {
  webhost::WebHostDouble web;
  ASSERT_TRUE(web.Start(0, "127.0.80.2"));
  EventsRoom& room = OpenRoom();
  // Signed in with a key, so that the lack of an upload does not come merely from having no
  // session text.
  room.loginReplyText = "session-key";
  // Whatever the reply's number and text, nothing waits for a key.
  for (WORD seq : {WORD{0}, WORD{5}, WORD{7}}) room.onWebKey(web.HostPort(), seq);
  room.onWebKey(std::string(5000, 'k'), 6);
  // The two checks complement each other: no upload is under way, and none has already reached the
  // web server.
  EXPECT_EQ(RunningImageUploads(), 0);
  EXPECT_EQ(web.RequestCount(), 0u);
}

// ---------------------------------------------------------------- slots 19, 33, 34, 36

TEST_F(MainRoomEventsTest, TheRoomListAddsNewVideoAndEntertainmentRoomsOnly) {
  EventsRoom& room = OpenRoom();
  room.m_MiniRoomList.RemoveAllFolders();
  room.m_MiniRoomList.AddFolder("视聊娱乐房间");
  room.onRoomList({});
  // Each entry is id, type, name. Types 1 and 2 are kept, 3 and 0 are left out, and the second
  // entry with id 1 is ignored, which leaves one and two.
  room.onRoomList({{1, 1, "one"}, {2, 2, "two"}, {3, 3, "three"}, {1, 1, "again"}, {4, 0, "zero"}});
  // Id 2 is known from the earlier list, so the room keeps its first name; only five is new.
  room.onRoomList({{2, 2, "two again"}, {5, 2, "five"}});
  std::vector<std::string> names;
  for (const NuqMiniRoomInfo* r : room.miniRooms) names.push_back(r->name);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "five"}));
  ASSERT_EQ(room.m_MiniRoomList.GetFolderItemCount(0), 3);
  // Rooms are appended in the order they arrive, so the third item is id 5, and its item data is
  // the room's own information object.
  EXPECT_EQ(static_cast<NuqMiniRoomInfo*>(room.m_MiniRoomList.GetItemData(0, 2))->id, 5u);
}

TEST_F(MainRoomEventsTest, ClosingRoomsActsOnTheFirstMatchingRecordOnly) {
  EventsRoom& room = OpenRoom();
  RecordingPlugin* chat = AddPlugin(new RecordingPlugin(kChatPluginClass));
  // The types run 1, 2, 2, 1, so each type has two records and the first of each can be told from
  // the other.
  AddRoomRecord(room, 5, 1);
  AddRoomRecord(room, 6, 2);
  AddRoomRecord(room, 7, 2);
  AddRoomRecord(room, 8, 1);

  // Despite its name, this closes only the first record of type 2: 6 goes and 7 stays. The list
  // passed in is the room's own, so it shrinks during the call.
  room.closeAllRoomWindows(room.roomRecords);
  ASSERT_EQ(chat->documents.size(), 1u);
  EXPECT_NE(chat->documents[0].find("<CLOSEROOM><RoomID>6</RoomID></CLOSEROOM>"), std::string::npos);
  EXPECT_EQ(room.findRoomRecord(6), nullptr);
  EXPECT_NE(room.findRoomRecord(7), nullptr);

  room.m_PendingRoomCalls.push_back(Message(9, 20001, "<CMDID/>"));
  // The counterpart for type 1: 5 is the first such record and goes, 8 stays.
  room.closeRoomWindow(room.roomRecords);
  ASSERT_EQ(chat->documents.size(), 2u);
  EXPECT_NE(chat->documents[1].find("<CLOSEROOM><RoomID>5</RoomID></CLOSEROOM>"), std::string::npos);
  EXPECT_EQ(room.findRoomRecord(5), nullptr);
  EXPECT_NE(room.findRoomRecord(8), nullptr);
  EXPECT_TRUE(room.m_PendingRoomCalls.empty());  // leaving a ten-person room drops the held calls

  std::list<RoomRecord*> none;
  room.closeRoomWindow(none);
  EXPECT_EQ(chat->documents.size(), 2u);
}

TEST_F(MainRoomEventsTest, TheGiftFloatTimeGoesToEveryRecordedRoom) {
  EventsRoom& room = OpenRoom();
  RecordingPlugin* chat = AddPlugin(new RecordingPlugin(kChatPluginClass));
  // The record ids 5 and 6 differ from the reported ids 501 and 601 so that the documents show
  // which of the two is sent.
  AddRoomRecord(room, 5, 1, 501);
  AddRoomRecord(room, 6, 2, 601);
  room.sendGiftFloatTime(30);
  ASSERT_EQ(chat->documents.size(), 2u);
  EXPECT_NE(chat->documents[0].find("<GIFTFLOATTIME><RMID>501</RMID><TIME>30</TIME></GIFTFLOATTIME>"),
            std::string::npos)
      << chat->documents[0];
  EXPECT_NE(chat->documents[1].find("<RMID>601</RMID>"), std::string::npos);
}

TEST_F(MainRoomEventsTest, ACallRefusalPopsUpItsReason) {
  EventsRoom& room = OpenRoom();
  // The text received is a resource name, not the sentence shown to the user.
  room.onRecvPacketText(MSG_TYPE_CALL_REFUSED, 20001, 1, "IDS_CALL_NOTAUTH");
  CNotifyWnd* notice = CNotifyWnd::Current();
  ASSERT_NE(notice, nullptr);
  // Looked at once it has grown out.
  ASSERT_TRUE(WaitFor(
      [&] {
        // The notice grows step by step on a timer, so its height is read again on each try until
        // it is full; an earlier picture would show only part of it.
        CRect r;
        notice->GetWindowRect(&r);
        return r.Height() >= CNotifyWnd::kHeight;
      },
      5000));
  const QImage image = plat::ui::RenderToImage(notice);
  EXPECT_TRUE(image.save(QString::fromStdString(testing_support::ArtefactPath("mainroom-events", "refused.png"))));
  // Taken down here because the notice is reached through a static Current(), and one left open
  // would still be found by a later test.
  notice->DestroyWindow();
  EXPECT_EQ(CNotifyWnd::Current(), nullptr);
}

// ---------------------------------------------------------------- end to end

// Runs `step` every 20 ms on the UI thread until it returns true or the
// limit passes; then ends the session as the user would.
class SessionWatch {
 public:
  // InitInstance returns only when the session is over, so the test's steps have to run from a
  // timer inside the session's own message loop.
  SessionWatch(CTalvoApp& app, std::function<bool()> step, int limitMs = 60000) : m_app(app), m_step(std::move(step)) {
    m_deadline.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this, limitMs] {
      // The timer keeps ticking while the session shuts down. This stops `step` from running on a
      // room that is going away and keeps the exit from being posted twice.
      if (m_done) return;
      const bool finished = m_step();
      if (finished || m_deadline.elapsed() > limitMs) {
        m_done = true;
        // A step that succeeds on a tick past the limit still counts as finished, because the
        // result and not the clock decides.
        m_timedOut = !finished;
        // Before sign-in there is no main room, so the session frame is asked to close instead.
        // Both are posted, not sent, so the timer's handler has returned before anything is torn
        // down.
        if (g_pMainRoom)
          g_pMainRoom->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
        else if (m_app.m_pMainWnd)
          m_app.m_pMainWnd->PostMessage(WM_IM_CLOSESESSION, 0, 0);
      }
    });
    m_timer.start(20);
  }
  bool timedOut() const { return m_timedOut; }

 private:
  CTalvoApp& m_app;
  std::function<bool()> m_step;
  QTimer m_timer;
  QElapsedTimer m_deadline;
  bool m_done = false;
  bool m_timedOut = false;
};

// testing/imclient as its own process, commands on its standard input.
class OtherClient {
 public:
  OtherClient(const std::string& ip, uint32_t uin, const std::string& password, const std::string& dataDir) {
    // The program is looked for next to the test binary, so both have to be built into the same
    // directory.
    const std::string program = QCoreApplication::applicationDirPath().toStdString() + "/imclient";
    const QStringList args{"--server", QString::fromStdString(ip + ":8000"), "--uin", QString::number(uin),
                           "--password", QString::fromStdString(password), "--data", QString::fromStdString(dataDir)};
    m_process.start(QString::fromStdString(program), args);
  }
  ~OtherClient() {
    // Killed and waited for, up to 5 seconds, so that the process does not outlive the test and
    // its scratch folder.
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // `line` as UTF-8, as typed.
  void Command(const QString& line) { m_process.write((line + "\n").toUtf8()); }

 private:
  QProcess m_process;
};

// Uses the base fixture directly: here the application creates its own main window after a real
// sign-in, so EventsRoom and its recorders play no part.
class MessageEndToEndTest : public talvo_test::TalvoFixture {};

TEST_F(MessageEndToEndTest, AMessageFromAnotherClientIsStoredQueuedAndFlashesItsSender) {
  StartWorld("127.0.80.1");
  LoadSkinAndResources();
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  // Queued answers are used in order, one per dialog: this one for the session frame, the next for
  // the sign-in dialog. Swapping them would type the password into the wrong window.
  answers.QueueDialog([](CDialog*) {});  // the session frame runs
  // The number and the password typed into their boxes, OK clicked.
  answers.QueueDialog([](CDialog* dlg) {
    EXPECT_EQ("", plat::ui::UserFocus(dlg, IDC_LOGIN_ACCOUNT));
    // The box is emptied first because it may already hold a number. An empty string returned by
    // these driver calls means the input went through.
    EXPECT_EQ("", plat::ui::UserKey(dlg, "{Ctrl+A}{Backspace}10001"));
    EXPECT_EQ("", plat::ui::UserFocus(dlg, IDC_LOGIN_PASSWORD));
    EXPECT_EQ("", plat::ui::UserKey(dlg, "{Ctrl+A}{Backspace}demo1"));
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
  });
  std::unique_ptr<OtherClient> other;
  int phase = 0;
  // Each starts at the value that fails its check below, so a session that ends before the last
  // phase cannot pass by accident.
  bool blinking = false, flashing = false, windowOpen = true;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom) return false;
    // Looked up afresh on every tick rather than kept, since it is null until the friend list has
    // arrived.
    NuqContact* sender = g_pMainRoom->findContact(10002, 0xFFFFFFFF);
    switch (phase) {
      case 0:
        // Signed in with 10002 among the friends.
        if (!sender || g_pMainRoom->ownUser.status != STATUS_ONLINE || RequestsOf(imserver::kGetMyInfo).empty())
          return false;
        // The second client starts only now, so its sign-in is a change of status that the main
        // window receives while running.
        other = std::make_unique<OtherClient>("127.0.80.1", 10002, "demo2", scratch_ + "/other");
        phase = 1;
        return false;
      case 1:
        // Waiting until 10002 is shown online proves that the other client has signed in before
        // the command is written to it.
        if (sender->status != STATUS_ONLINE) return false;
        other->Command(QString::fromUtf16(u"msg 10001 你好"));
        phase = 2;
        return false;
      default: {
        if (!g_pMainRoom->getPendingMessage(10002)) return false;
        // Everything is read and the picture taken inside the step, because the main window no
        // longer exists once InitInstance has returned.
        windowOpen = g_pMainRoom->findWindow(NW_SEND_MSG, 10002, 0) != nullptr;
        for (const auto& f : g_pMainRoom->m_ContactList.m_flashes) flashing = flashing || f.uin == 10002;
        blinking = g_pMainRoom->KillTimer(TIMER_TRAY_BLINK) != FALSE;
        const QImage image = plat::ui::RenderToImage(g_pMainRoom);
        EXPECT_TRUE(image.save(
            QString::fromStdString(testing_support::ArtefactPath("mainroom-events", "message-waiting.png"))));
        return true;
      }
    }
  });
  // The whole session runs inside this call. It returns false when the session has ended, and
  // ExitInstance is then called by hand.
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut()) << "phase " << phase;
  // The test expects no message box, so any that appeared is reported with its text.
  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "message box: " << box.text.str();
  EXPECT_FALSE(windowOpen);
  EXPECT_TRUE(flashing);
  EXPECT_TRUE(blinking);
  SetDataFolder((root_ + "\\10001\\").c_str());
  EXPECT_EQ(Stored(10002), std::vector<std::string>{"你好"});
}

}  // namespace

// ---------------------------------------------------------------- slot 15

TEST_F(MainRoomEventsTest, AnAddFriendReplyGoesToTheWindowOfThatUserAndAnAddedFriendJoinsTheList) {
  EventsRoom& room = OpenRoom();
  std::vector<std::pair<NuqWindow*, int>> handed;
  // Records which window was chosen along with the result, since the choice between several open
  // windows is what is being tested.
  room.Openers().addFriendResult = [&](NuqWindow* window, BYTE result) { handed.emplace_back(window, result); };
  PlainWindow otherMessage(NW_SYS_MSG, 30001);
  PlainWindow form(NW_SYS_MSG2, 30005);

  // Another user's message window is not the one that asked.
  room.onAddFriendReply(30005, 1);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], (std::pair<NuqWindow*, int>(&form, 1)));
  // Result 1 only informs the window; no contact is added.
  EXPECT_EQ(FolderOf(room, 30005), -1);

  // The user's own message window comes before the form.
  PlainWindow message(NW_SYS_MSG, 30005);
  room.onAddFriendReply(30005, 2);
  EXPECT_EQ(handed.back(), (std::pair<NuqWindow*, int>(&message, 2)));

  // Added: the profile is asked for and the user joins the first folder.
  const int asked = room.Sent(UDP_GET_USER_INFO);
  room.onAddFriendReply(30005, 0);
  EXPECT_EQ(handed.back(), (std::pair<NuqWindow*, int>(&message, 0)));
  EXPECT_EQ(room.Sent(UDP_GET_USER_INFO), asked + 1);
  EXPECT_EQ(FolderOf(room, 30005), 0);

  // Nobody waiting for it: nothing is handed over.
  const size_t before = handed.size();
  room.onAddFriendReply(30009, 2);
  EXPECT_EQ(handed.size(), before);
}
