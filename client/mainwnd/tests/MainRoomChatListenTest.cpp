// The main window as the chat-room connections' listener: the slots called as
// the connection library calls them, with the test plug-in loaded as the
// chat-room plug-in recording the room documents it receives, and the room
// media handed to it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QProcess>

#include "client/app/TalvoApp.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/HostRoomMessage.h"
#include "client/mainwnd/MainRoomEx.h"
#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "testing/common/WaitFor.h"
#include "testing/mediaserver/MediaServerDouble.h"
#include "testing/roomserver/RoomServerDouble.h"
#include "testing/testplugin/PluginCallLog.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;

namespace {

// An entry dialog as the tests stand it in: made with new, it goes when its
// user does, as the real one closes itself.
struct EntryDialog : NuqWindow {
  using NuqWindow::NuqWindow;
  // The object frees itself here, so an instance must come from new; one on the stack or held by a
  // smart pointer would be freed a second time.
  void onUserGone() override { delete this; }
};

// Open gives this number to the main window as its own user. The chat filter cases use it as a
// destination and the kick-out test as the user thrown out.
constexpr DWORD kOwnUin = 10001;
constexpr UINT kSentinel = 0x7FF0;  // handled by nobody: marks the end of a run's posts
// The start of a log line for a room document that reached the plug-in installed as libimB.so. The
// file name is part of it, so a document delivered to libimA.so does not match and turns up in
// OtherCalls instead of Docs.
const std::string kChatLog = "libimB.so OnRcvXMLMessage <?xml version=\"1.0\"?>\r\n";

// The main window, recording what is posted to it of the room side's messages.
class RecordingMainRoom : public CMainRoomEx {
 public:
  // One recorded message. The comparison lets whole vectors be checked against an expected list,
  // order and number included.
  struct Post {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Post& o) const { return msg == o.msg && wParam == o.wParam && lParam == o.lParam; }
  };
  // Sorts messages three ways: the sentinel is counted, the watched room messages are recorded and
  // swallowed, and the rest goes to the real window procedure. That last path matters, because the
  // media and relay tests depend on the real handlers.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kSentinel) {
      ++sentinels;
      return 0;
    }
    for (UINT watched : {WM_IM_CONFINVITE, WM_IM_ROOMLOGON, WM_IM_ROOMLOGONFAIL, WM_IM_ENTERRESULT,
                         WM_IM_KICKOUTNOTI}) {
      // Recorded only: what the main window makes of them is tested with
      // room entry, and would leave the rooms these tests keep using.
      if (message == watched) {
        posts.push_back({message, wParam, lParam});
        return 0;
      }
    }
    return CMainRoomEx::WindowProc(message, wParam, lParam);
  }
  std::vector<Post> posts;
  // Counts upwards without being reset. Settle compares it with the value it read before posting,
  // so earlier sentinels cannot satisfy a later wait.
  int sentinels = 0;
};

// Runs the real main window on a scratch directory with test plug-ins. A test calls Install first,
// then Open, then AddRoom, and after that calls the listener slots directly. What comes out is
// read in two ways: Docs and OtherCalls read the plug-in log, TakePosts reads the messages the
// window posted to itself.
class MainRoomChatListenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plug-in log outlives a single fixture object, so lines of the previous test have to go
    // before this one starts.
    testplugin::Clear();
    std::string templ = (fs::temp_directory_path() / "mainroom-chatlisten-XXXXXX").string();
    // mkdtemp writes the generated name over the six X characters in place, which is why it gets
    // the string's own buffer and the path is taken from templ only afterwards. A failed assertion
    // here skips the test body, while TearDown still runs.
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    scratch_ = templ;
    fs::create_directories(scratch_ + "/data/config");
    fs::create_directories(scratch_ + "/program/plugins");
    plat::SetDataRoot(scratch_ + "/data");
    VernizoInit(AfxGetInstanceHandle(), 0, 0, 0);
    ASSERT_NE(0, VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()));
    CIMImageLink::InitCommResource(nullptr);
    CIMImageLink::InitPlaceResource(nullptr);
    RegisterClientResources();
  }
  void TearDown() override {
    // The window and the application go before the directory they were set up on is removed. After
    // a test that already called Close this does nothing more.
    Close();
    plat::SetDataRoot("");
    std::error_code ec;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not fail the test.
    fs::remove_all(scratch_, ec);
  }

  // Copies a built plug-in variant into the scratch program folder under the name the client gives
  // it: Install("chat", "libimB.so") copies libtestplugin_chat.so to plugins/libimB.so. The copy
  // throws if that name is already there, so a name can be installed once per test.
  void Install(const std::string& variant, const std::string& name) {
    fs::copy_file(fs::path(TESTPLUGIN_DIR) / ("libtestplugin_" + variant + ".so"),
                  fs::path(scratch_) / "program" / "plugins" / name);
  }

  // The main window with the plug-ins installed so far, signed in as kOwnUin.
  void Open() {
    app_ = std::make_unique<CTalvoApp>();
    // Points the application at the folder Install fills, and is set before the main window is
    // created. The path ends in a backslash because it is used as a prefix.
    app_->m_strPath = scratch_ + "/program\\";
    ASSERT_TRUE(top_.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0));
    main_ = new RecordingMainRoom;
    ASSERT_TRUE(main_->Create(IDD_MAINROOM, &top_));
    main_->ownUser.uin = kOwnUin;
    // Drops what the plug-ins logged while the window was being created. Docs and OtherCalls start
    // at index 0, so without this their first results would include start-up lines.
    testplugin::Clear();
  }
  // Takes everything down from the inside out: the main window, its parent, then the application.
  // Each step checks whether its object is still there, so a test may call this itself to look at
  // the shutdown and TearDown can call it again. The plug-in log is not cleared, so lines written
  // during shutdown can still be read.
  void Close() {
    if (main_) {
      main_->DestroyWindow();
      delete main_;
      main_ = nullptr;
    }
    if (top_.m_hWnd) top_.DestroyWindow();
    if (app_) app_->ExitInstance();
    app_.reset();
  }

  // Adds a room as if the log-on had already succeeded. Type 2 makes a big room and type 1 a
  // ten-person room, and many slots behave differently for the two. The record is allocated here
  // and left with the main window; the fixture does not delete it.
  void AddRoom(DWORD roomId, WORD roomType) {
    auto* record = new RoomRecord;
    record->roomId = roomId;
    record->roomType = roomType;
    // ExitRoom drops a record only when this is set, so the tests that leave a room rely on it.
    record->entered = 1;
    ASSERT_TRUE(main_->addRoomRecord(record));
  }

  // The room documents the chat-room plug-in received since the last call,
  // without the declaration.
  std::vector<std::string> Docs() {
    std::vector<std::string> docs;
    const std::vector<std::string> lines = testplugin::Lines();
    for (size_t i = seen_; i < lines.size(); ++i) {
      // Searching backwards from position 0 can match only at the very start, so this is a test
      // for a prefix. The prefix is then cut off, which leaves just the room document.
      if (lines[i].rfind(kChatLog, 0) == 0) docs.push_back(lines[i].substr(kChatLog.size()));
    }
    // The position is taken from the copy just searched, not from a fresh look at the log. A line
    // another thread adds in the meantime is therefore returned by the next call instead of being
    // lost.
    seen_ = lines.size();
    return docs;
  }
  // What the plug-ins logged since the last call other than room documents.
  std::vector<std::string> OtherCalls() {
    std::vector<std::string> calls;
    const std::vector<std::string> lines = testplugin::Lines();
    for (size_t i = seenOther_; i < lines.size(); ++i) {
      // Lines that mention PluginMsgMode are left out as well, so tests need not list them among
      // the expected calls.
      if (lines[i].rfind(kChatLog, 0) != 0 && lines[i].find("PluginMsgMode") == std::string::npos)
        calls.push_back(lines[i]);
    }
    // This position is separate from the one Docs uses. Reading documents does not use up other
    // calls, and the other way round.
    seenOther_ = lines.size();
    return calls;
  }
  // Everything posted to the window so far has been handled.
  void Settle() {
    // Read before the sentinel is posted, since the wait below is for a count higher than this
    // one.
    const int before = main_->sentinels;
    ::PostMessage(main_->GetSafeHwnd(), kSentinel, 0, 0);
    // Posted messages are handled in the order they were posted, so once the sentinel has arrived
    // the earlier ones are done. Messages posted while those were being handled may still be
    // waiting behind it. A timeout records a failure but returns only from this helper; the test
    // itself carries on.
    ASSERT_TRUE(WaitFor([&] { return main_->sentinels > before; }, 5000));
  }
  std::vector<RecordingMainRoom::Post> TakePosts() {
    Settle();
    // Hands over the recorded posts and leaves an empty list, so that each call reports only what
    // came since the one before.
    return std::exchange(main_->posts, {});
  }

  std::string scratch_;
  std::unique_ptr<CTalvoApp> app_;
  CWnd top_;
  RecordingMainRoom* main_ = nullptr;
  size_t seen_ = 0;
  size_t seenOther_ = 0;
};

// Builds the expected document for one member, with `top` as the outer element. Only room, number,
// name and mode vary; a mode other than 0 also turns FLAG from 3 into 7. With mode 2 the result
// therefore holds FLAG 7 and MODE 2, which is what a member of kind 7 produces.
std::string Member(const char* top, DWORD room, DWORD uin, const char* name, int mode = 0) {
  return std::string("<") + top + "><RoomID>" + std::to_string(room) + "</RoomID><UIN>" + std::to_string(uin) +
         "</UIN><STATUS>0</STATUS><NAME>" + name + "</NAME><FACE>0</FACE><RANK>0</RANK><FLAG>" +
         (mode ? "7" : "3") + "</FLAG><MODE>" + std::to_string(mode) +
         "</MODE><MONEY>0</MONEY><LEVEL>0</LEVEL><RECEIVED>0</RECEIVED><MICINFO>0</MICINFO><ISVIP>0</ISVIP>"
         "<CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>0</RICHERORDER></" +
         top + ">";
}

// Makes a list entry as the connection delivers it, with the remaining fields at their defaults.
// The kind comes out again as FLAG in the documents.
MemberUnit Unit(DWORD uin, const char* nick, BYTE kind = 3) {
  MemberUnit m;
  m.userId = uin;
  m.nick = nick;
  m.memberKind = kind;
  return m;
}

// Checks for each code whether it becomes a post, a document, both or nothing. The room's type and
// the presence of a record take part in the choice: code 11 gives message 1136 for ten-person room
// 6, message 1131 for big room 5, and nothing for room 9. Code 9 is posted even for room 9.
TEST_F(MainRoomChatListenTest, RoomMessagesAreRoutedByCode) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(5, 2);  // big room
  AddRoom(6, 1);  // ten-person room
  // Room 9 has no record.
  using P = RecordingMainRoom::Post;
  // An expected post is written as message, wParam, lParam. Here that is mostly the code followed
  // by the room, but code 1542 posts message 1130 with a wParam of 0 and writes a document too.
  struct Case {
    DWORD room;
    UINT code;
    std::vector<P> posts;
    std::vector<std::string> docs;
  } cases[] = {
      {5, 8, {{1131, 8, 5}}, {}},
      {9, 9, {{1131, 9, 9}}, {}},
      {6, 10, {{1131, 10, 6}}, {}},
      {5, 21, {{1131, 21, 5}}, {}},
      {6, 13, {{1136, 13, 6}}, {}},
      {6, 11, {{1136, 11, 6}}, {}},
      {5, 11, {{1131, 11, 5}}, {}},
      {9, 11, {}, {}},
      {6, 12, {{1136, 12, 6}}, {}},
      {5, 12, {{1131, 12, 5}}, {}},
      {5, 14, {{1131, 14, 5}}, {}},
      {9, 15, {}, {}},
      {5, 1291, {}, {"<LOGONROOMMSG><RoomID>5</RoomID><RESULT>1291</RESULT></LOGONROOMMSG>"}},
      {6, 1295, {}, {"<LOGONROOMMSG><RoomID>6</RoomID><RESULT>1295</RESULT></LOGONROOMMSG>"}},
      {9, 1291, {}, {}},
      {5, 1283, {}, {}},
      {5, 1541, {}, {}},
      {5, 1292, {}, {}},
      {5, 1293, {}, {}},
      {5, 1294, {}, {}},
      {5, 1542, {{1130, 0, 5}}, {"<ROOMMSG><RoomID>5</RoomID><RESULT>1542</RESULT></ROOMMSG>"}},
      {6, 1537, {}, {"<ROOMMSG><RoomID>6</RoomID><RESULT>1537</RESULT></ROOMMSG>"}},
      {9, 1542, {}, {}},
  };
  for (const Case& c : cases) {
    main_->OnRoomMessage(c.room, c.code, 0, 0, 0);
    // Both channels are emptied after each call, so output that should not be there is reported
    // for the case that caused it and not for the next one.
    EXPECT_EQ(c.posts, TakePosts()) << c.room << " " << c.code;
    EXPECT_EQ(c.docs, Docs()) << c.room << " " << c.code;
  }
}

TEST_F(MainRoomChatListenTest, ARoomMessageFromAnotherThreadIsHandledOnTheUiThread) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(5, 2);
  std::thread receiver([this] { main_->OnRoomMessage(5, 1542, 0, 0, 0); });
  // The UI thread stands still in this join and handles no messages. The slot must therefore hand
  // its work over without waiting for the result, or both threads would block each other.
  receiver.join();
  // Waiting for the post itself is necessary here. Message 1130 is posted only while the
  // handed-over call is being processed, so a sentinel sent right away could be queued ahead of it
  // and TakePosts would return too early.
  ASSERT_TRUE(WaitFor([&] { return !main_->posts.empty(); }, 5000));
  EXPECT_EQ((std::vector<RecordingMainRoom::Post>{{1130, 0, 5}}), TakePosts());
  EXPECT_EQ((std::vector<std::string>{"<ROOMMSG><RoomID>5</RoomID><RESULT>1542</RESULT></ROOMMSG>"}), Docs());
}

TEST_F(MainRoomChatListenTest, VisitorAndUserListsAreStoredAndForwarded) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(5, 2);
  AddRoom(6, 1);
  AddRoom(8, 2);

  // A big room: an empty nickname becomes the member's number.
  main_->OnRcvRoomVisitor(5, MemberList{Unit(20002, "", 7)});
  // Kind 7 appears as FLAG 7 and MODE 2. The order is fixed: the visitors, then result 1291 for
  // the end of the list, then the log-on.
  EXPECT_EQ((std::vector<std::string>{Member("ROOMVISITORLIST", 5, 20002, "20002", 2),
                                      "<LOGONROOMMSG><RoomID>5</RoomID><RESULT>1291</RESULT></LOGONROOMMSG>",
                                      "<LOGINSUCCESS><RoomID>5</RoomID></LOGINSUCCESS>"}),
            Docs());
  // The substitute name is stored with the entry and not just written into the document.
  ASSERT_NE(nullptr, main_->m_RoomVisitors.Find(5, 20002));
  EXPECT_EQ("20002", main_->m_RoomVisitors.Find(5, 20002)->name);

  // An empty big-room list: the log-on only.
  main_->OnRcvRoomVisitor(8, MemberList{});
  EXPECT_EQ((std::vector<std::string>{"<LOGINSUCCESS><RoomID>8</RoomID></LOGINSUCCESS>"}), Docs());

  // An empty ten-person list still completes the list.
  main_->OnRcvRoomVisitor(6, MemberList{});
  EXPECT_EQ((std::vector<std::string>{"<LOGONROOMMSG><RoomID>6</RoomID><RESULT>1291</RESULT></LOGONROOMMSG>",
                                      "<LOGINSUCCESS><RoomID>6</RoomID></LOGINSUCCESS>"}),
            Docs());

  // A ten-person list keeps the nickname as it is and goes out as users.
  main_->OnRcvRoomVisitor(6, MemberList{Unit(30003, "")});
  // The empty nickname stays empty and is written as an empty NAME element. A ten-person user also
  // has no MODE, MICINFO or ISVIP element, so Member cannot build this text.
  EXPECT_EQ((std::vector<std::string>{
                "<ADDTENROOMUSER><RoomID>6</RoomID><UIN>30003</UIN><STATUS>0</STATUS><NAME/><FACE>0</FACE>"
                "<RANK>0</RANK><FLAG>3</FLAG><MONEY>0</MONEY><LEVEL>0</LEVEL><RECEIVED>0</RECEIVED>"
                "<CUSTOMFACE>0</CUSTOMFACE><RICHERORDER>0</RICHERORDER></ADDTENROOMUSER>",
                "<LOGONROOMMSG><RoomID>6</RoomID><RESULT>1291</RESULT></LOGONROOMMSG>",
                "<LOGINSUCCESS><RoomID>6</RoomID></LOGINSUCCESS>"}),
            Docs());

  // No record: nothing.
  main_->OnRcvRoomVisitor(9, MemberList{Unit(1, "x")});
  EXPECT_TRUE(Docs().empty());
  EXPECT_EQ(nullptr, main_->m_RoomVisitors.Find(9, 1));
}

TEST_F(MainRoomChatListenTest, AVisitorWhoComesInTwiceKeepsTheEntryStoredFirst) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(5, 2);
  main_->OnRcvUserOnline(5, 20002, 0, "first", 0, 0, 7, 0, 0, 0, 0, 0);
  main_->OnRcvUserOnline(5, 20002, 0, "second", 0, 0, 3, 0, 0, 0, 0, 0);
  // Both calls must give this same text, with the name "first" and flag 7, although the second
  // call passed "second" and flag 3. The document is built from the stored entry, not from the
  // arguments.
  const std::string entered = "<VISITORENTERROOM><RoomID>5</RoomID><UIN>20002</UIN><STATUS>0</STATUS><NAME>first"
                              "</NAME><FACE>0</FACE><RANK>0</RANK><FLAG>7</FLAG><MODE>2</MODE><MONEY>0</MONEY>"
                              "<LEVEL>0</LEVEL><RECEIVED>0</RECEIVED><ISVIP>0</ISVIP><CUSTOMFACE>0</CUSTOMFACE>"
                              "<RICHERORDER>0</RICHERORDER></VISITORENTERROOM>";
  EXPECT_EQ((std::vector<std::string>{entered, entered}), Docs());

  // A registered member coming in is a status change, not a visitor.
  RoomMemberEntry member;
  member.uin = 40004;
  member.name = "old";
  // Inserted straight into the member table, because membership is what decides how the next call
  // is treated.
  main_->m_RoomMembers.Insert(5, member);
  // Most of the numbers differ, so swapped arguments would show: face 2, rank 3, flag 3, money 9,
  // level 4, received 5, custom face 6 and richer order 1. The name "new" from the call appears in
  // the document, not the stored "old".
  main_->OnRcvUserOnline(5, 40004, 0, "new", 2, 3, 3, 9, 4, 5, 6, 1);
  EXPECT_EQ((std::vector<std::string>{"<STATUSCHANGE><RoomID>5</RoomID><UIN>40004</UIN><STATUS>0</STATUS>"
                                      "<NAME>new</NAME><FACE>2</FACE><RANK>3</RANK><FLAG>3</FLAG><MONEY>9</MONEY>"
                                      "<LEVEL>4</LEVEL><RECEIVED>5</RECEIVED><ISVIP>0</ISVIP>"
                                      "<CUSTOMFACE>6</CUSTOMFACE><RICHERORDER>1</RICHERORDER></STATUSCHANGE>"}),
            Docs());
  EXPECT_EQ(nullptr, main_->m_RoomVisitors.Find(5, 40004));

  // The visitor leaves: the entry goes with the notice.
  main_->OnRcvUserOffline(5, 20002);
  EXPECT_EQ((std::vector<std::string>{"<VISITOROUTROOM><RoomID>5</RoomID><UIN>20002</UIN></VISITOROUTROOM>"}),
            Docs());
  EXPECT_EQ(nullptr, main_->m_RoomVisitors.Find(5, 20002));
}

// Sets the mode the plug-in reports and checks which texts still reach it. Mode 0 lets text for
// user 123 through. Mode 1 keeps text to the own user and drops text to 0. Mode 2 drops both of
// these for type 0, yet keeps type 1. Mode 3 keeps text to 0 and to the own user, but drops text
// between others.
TEST_F(MainRoomChatListenTest, ChatTextIsFilteredByTheRoomsMessageMode) {
  Install("chat", "libimB.so");
  Open();
  // The expected document for type 0. The message is sent as "hi <b>" and must arrive escaped, or
  // its brackets would break the document.
  auto text = [](DWORD des) {
    return "<RCVTXT><RoomID>5</RoomID><TYPE>0</TYPE><SRC>20002</SRC><DES>" + std::to_string(des) +
           "</DES><PUBLIC>1</PUBLIC><MSGTIME>99</MSGTIME><MSG>hi &lt;b&gt;</MSG><SRCROOMID>5</SRCROOMID>"
           "<SENDERNICKNAME>bob</SENDERNICKNAME></RCVTXT>";
  };
  struct Case {
    unsigned mode;
    BYTE type;
    DWORD des;
    bool kept;
  } cases[] = {
      {3, 0, 123, false}, {3, 0, 0, true},     {3, 0, kOwnUin, true}, {3, 4, 123, false},
      {2, 0, 0, false},   {2, 0, kOwnUin, false}, {1, 0, 0, false},  {1, 0, kOwnUin, true},
      {0, 0, 123, true},  {2, 1, 123, true},
  };
  for (const Case& c : cases) {
    // The mode changes between calls while the window stays open, so the filter has to ask for it
    // again with every text.
    testplugin::SetMsgMode(c.mode);
    main_->OnRcvChatText(5, c.type, 20002, c.des, 1, 99, "hi <b>", 5, "bob");
    std::vector<std::string> docs = Docs();
    if (!c.kept) {
      EXPECT_TRUE(docs.empty()) << c.mode << " " << int(c.type) << " " << c.des;
      continue;
    }
    ASSERT_EQ(1u, docs.size()) << c.mode << " " << int(c.type) << " " << c.des;
    std::string expected = text(c.des);
    // Replaces the seven characters of "<TYPE>0" with the type of this case; for type 1 they
    // become "<TYPE>1".
    if (c.type != 0) expected.replace(expected.find("<TYPE>0"), 7, "<TYPE>" + std::to_string(c.type));
    EXPECT_EQ(expected, docs[0]);
  }
}

// Entries are kept under text keys such as "fid5uin7" and "fid51uin7". Both begin with "fid5", so
// picking a room's entries by that much of the key would also catch room 51. Each operation on
// room 5 is checked against that mistake.
TEST_F(MainRoomChatListenTest, AnotherRoomWhoseIdBeginsTheSameIsLeftAlone) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(5, 2);
  AddRoom(51, 2);
  for (DWORD room : {5u, 51u}) {
    main_->OnRcvRoomVisitor(room, MemberList{Unit(7, "v")});
    main_->OnRcvBlackList(room, UinList{7, 8});
    RoomMemberEntry member;
    member.uin = 7;
    main_->m_RoomMembers.Insert(room, member);
  }
  // Throws away the documents caused by filling the lists, so that the count below covers the
  // three notifications alone.
  Docs();

  // Room 5's lists carry room 5's entries only.
  main_->NotifyRoomVisitorList(5);
  main_->NotifyRoomBlackList(5);
  main_->NotifyRoomList(5);
  const std::vector<std::string> docs = Docs();
  // One visitor, two black-list users and one member make four. The assertion stops the test
  // before the indexing below could run past the end.
  ASSERT_EQ(4u, docs.size());
  EXPECT_EQ(Member("ROOMVISITORLIST", 5, 7, "v"), docs[0]);
  EXPECT_EQ("<ROOMBLACKLIST><RoomID>5</RoomID><UIN>7</UIN></ROOMBLACKLIST>", docs[1]);
  EXPECT_EQ("<ROOMBLACKLIST><RoomID>5</RoomID><UIN>8</UIN></ROOMBLACKLIST>", docs[2]);
  EXPECT_EQ(0u, docs[3].find("<ROOMLIST><RoomID>5</RoomID><UIN>7</UIN>"));

  // Freeing room 5's whole black list (user 0) touches neither room 51's
  // black list nor anybody's member entries.
  main_->OnRcvFreeBlackList(5, 0);
  EXPECT_EQ((std::vector<std::string>{"<ROOMREEBLACKLIST><RoomID>5</RoomID><UIN>0</UIN></ROOMREEBLACKLIST>"}), Docs());
  // Keys come in text order, and the character 1 sorts before u, so room 51's key stands ahead of
  // room 5's.
  EXPECT_EQ((std::vector<std::string>{"fid51uin7", "fid51uin8"}), main_->m_RoomBlackList.Keys());
  EXPECT_EQ((std::vector<std::string>{"fid51uin7", "fid5uin7"}), main_->m_RoomMembers.Keys());

  // Leaving room 5 forgets its members and visitors, not room 51's.
  main_->ExitRoom(5);
  EXPECT_EQ((std::vector<std::string>{"fid51uin7"}), main_->m_RoomMembers.Keys());
  EXPECT_EQ((std::vector<std::string>{"fid51uin7"}), main_->m_RoomVisitors.Keys());
  EXPECT_EQ(nullptr, main_->findRoomRecord(5));
}

TEST_F(MainRoomChatListenTest, TenPersonBlackListFreedByUserZeroKeepsOtherRoomsEntries) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(6, 1);
  AddRoom(61, 1);
  main_->OnRcvBlackList(6, UinList{1, 2});
  main_->OnRcvBlackList(61, UinList{1});
  EXPECT_EQ((std::vector<std::string>{"<TENROOMBLACKLIST><RoomID>6</RoomID><UIN>1</UIN></TENROOMBLACKLIST>",
                                      "<TENROOMBLACKLIST><RoomID>6</RoomID><UIN>2</UIN></TENROOMBLACKLIST>",
                                      "<TENROOMBLACKLIST><RoomID>61</RoomID><UIN>1</UIN></TENROOMBLACKLIST>"}),
            Docs());
  main_->OnRcvFreeBlackList(6, 2);
  // Freeing a single user takes away only that entry: user 1 of room 6 is still listed, after room
  // 61's key in text order.
  EXPECT_EQ((std::vector<std::string>{"fid61uin1", "fid6uin1"}), main_->m_TenRoomBlackList.Keys());
  main_->OnRcvFreeBlackList(6, 0);
  EXPECT_EQ((std::vector<std::string>{"fid61uin1"}), main_->m_TenRoomBlackList.Keys());
}

TEST_F(MainRoomChatListenTest, WaitListsAndMediaServerNames) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(5, 2);
  main_->OnRcvCfWaitList(5, UinList{3, 4});
  std::vector<std::string> docs = Docs();
  ASSERT_EQ(1u, docs.size());  // 1293 writes nothing
  EXPECT_EQ("<BIGROOMMIC><RoomID>5</RoomID><SIZE>2</SIZE><UIN>3</UIN><UIN>4</UIN></BIGROOMMIC>", docs[0]);
  EXPECT_EQ((std::list<DWORD>{3, 4}), main_->m_MicWaitList);

  // An empty list empties the wait list and says nothing.
  main_->OnRcvCfWaitList(5, UinList{});
  EXPECT_TRUE(main_->m_MicWaitList.empty());
  EXPECT_TRUE(Docs().empty());

  // This points at the window's own record, so the servers set on the next line are the ones the
  // slot looks through.
  RoomRecord* record = main_->findRoomRecord(5);
  record->mediaServers = {{0x0A000005, 1}, {0x0A000105, 0}};
  main_->OnAVServerConnected(5, "10.0.0.5");
  main_->OnAVServerConnected(5, "10.0.1.5");
  main_->OnAVServerConnected(5, "10.0.2.5");
  main_->OnAVServerConnected(9, "10.0.0.5");  // no record
  EXPECT_EQ((std::vector<std::string>{
                "<AVSERVERCONNECT><ROOMID>5</ROOMID><IP>10.0.0.5</IP><NAME>网通媒体5服务器</NAME></AVSERVERCONNECT>",
                "<AVSERVERCONNECT><ROOMID>5</ROOMID><IP>10.0.1.5</IP><NAME>电信媒体5服务器</NAME></AVSERVERCONNECT>",
                "<AVSERVERCONNECT><ROOMID>5</ROOMID><IP>10.0.2.5</IP><NAME/></AVSERVERCONNECT>"}),
            Docs());
}

TEST_F(MainRoomChatListenTest, ManagersMicrophonesAndRoomInformation) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(6, 1);
  main_->OnRcvManagerList(6, ManagerList{{11, 2}});
  main_->OnRcvManagerList(6, ManagerList{{11, 9}});  // present: kept as first stored
  main_->OnRcvConfMicList(6, UinList{12});
  // The second document still has rank 2 although the call passed 9, so it too is written from the
  // stored entry.
  EXPECT_EQ((std::vector<std::string>{"<TENROOMMANAGER><RoomID>6</RoomID><UIN>11</UIN><RANK>2</RANK></TENROOMMANAGER>",
                                      "<TENROOMMANAGER><RoomID>6</RoomID><UIN>11</UIN><RANK>2</RANK></TENROOMMANAGER>",
                                      "<TENROOMMIC><RoomID>6</RoomID><UIN>12</UIN></TENROOMMIC>"}),
            Docs());

  // A big room's microphone list is passed on, not kept.
  AddRoom(5, 2);
  main_->OnRcvConfMicList(5, UinList{13, 14});
  EXPECT_EQ((std::vector<std::string>{"<MICLIST><RoomID>5</RoomID><UIN>13</UIN></MICLIST>",
                                      "<MICLIST><RoomID>5</RoomID><UIN>14</UIN></MICLIST>"}),
            Docs());
  // The one entry is user 12 of room 6; users 13 and 14 of the big room were not added.
  EXPECT_EQ(1u, main_->m_TenRoomMics.Size());

  ChatRoomInfo info;
  // Deliberately different from the room number 5 in the call. In the document 777 appears as
  // PFID, while RoomID stays 5.
  info.roomId = 777;
  info.name = "hall";
  info.description = "d";
  info.advertisement = "a";
  info.maxMics = 3;
  info.confStatus = 1;
  info.mediaServers.push_back(MediaServerItem{0, 0x0A000005, 1, 0});
  main_->OnRcvRoomInfo(5, &info);
  EXPECT_TRUE(Docs().empty());  // the plug-in shows no window of the room
  main_->OnRcvConfStatus(5, 0, 4);
  // The status change writes out the whole stored room information. CONFSTATUS is 4 from this call
  // and no longer the 1 that came with the information; the other values are those set above.
  EXPECT_EQ((std::vector<std::string>{"<ROOMINFO><RoomID>5</RoomID><NAME>hall</NAME><DESCRIPT>d</DESCRIPT>"
                                      "<CONFSTATUS>4</CONFSTATUS><PUBLIC>0</PUBLIC><AGE>0</AGE><INCOME>0</INCOME>"
                                      "<AUTH>0</AUTH><ROOMSIZE>0</ROOMSIZE><MAXCONFUSER>0</MAXCONFUSER><MAXMIC>3"
                                      "</MAXMIC><MAXMANAGER>0</MAXMANAGER><ADV>a</ADV><PFID>777</PFID>"
                                      "<AUTOMIC>0</AUTOMIC></ROOMINFO>"}),
            Docs());
  ASSERT_EQ(1u, main_->findRoomRecord(5)->mediaServers.size());
  // The room information also fills the record's server list, including the line that
  // OnAVServerConnected uses to choose a name.
  EXPECT_EQ(1, main_->findRoomRecord(5)->mediaServers[0].line);
}

TEST_F(MainRoomChatListenTest, KickOutsAndInvitationsArePostedOrForwarded) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(5, 2);
  main_->OnRcvKickOut(5, 20002, 30003, 1, 0, 0);
  // Somebody else being thrown out is only news for the plug-in, so it goes out as a document.
  EXPECT_EQ((std::vector<std::string>{"<KICKOUTNOTI><RoomID>5</RoomID><DSTUIN>20002</DSTUIN><SRCUIN>30003</SRCUIN>"
                                      "<ACTION>1</ACTION></KICKOUTNOTI>"}),
            Docs());
  // The own user, but the room has no connection: nothing.
  main_->OnRcvKickOut(5, kOwnUin, 30003, 0, 0, 0);
  main_->OnRcvConfInvite(5, 30003, "come");
  // The invitation carries the room and the inviting user. As the list holds nothing else, this
  // also shows that the kick-out of the own user posted no message.
  EXPECT_EQ((std::vector<RecordingMainRoom::Post>{{WM_IM_CONFINVITE, 5, 30003}}), TakePosts());
  EXPECT_TRUE(Docs().empty());
  // No IM session: no server to move a room to, on any thread.
  EXPECT_EQ(0u, main_->GetServerHost());
  // Starts at 1 so that the 0 expected below must have come from the call.
  DWORD fromOther = 1;
  std::thread([&] { fromOther = main_->GetServerHost(); }).join();
  EXPECT_EQ(0u, fromOther);
}

// ---------------------------------------------------------------- media

TEST_F(MainRoomChatListenTest, AudioAndVideoReachThePluginOnTheCallingThread) {
  Install("chat", "libimB.so");
  Open();
  std::thread::id mediaThread;
  std::thread media([&] {
    mediaThread = std::this_thread::get_id();
    main_->OnRcvChatAudio(5, 7, "abcd", 4);
    main_->OnRcvChatVideo(5, 7, "vid", 3);
  });
  // No message loop runs between the calls and the check. The log is complete after the join only
  // because the slots call the plug-in directly on the media thread.
  media.join();
  // The first packet after start-up is delivered too.
  EXPECT_EQ((std::vector<std::string>{"libimB.so OnRcvChatAudio 5 7 abcd", "libimB.so OnRcvChatVideo 5 7 vid"}),
            OtherCalls());
  EXPECT_EQ(mediaThread, testplugin::MediaThread());
  EXPECT_NE(nullptr, main_->m_pChatPlugin.load());
}

TEST_F(MainRoomChatListenTest, AMediaPacketKeepsItsOwnCopyAndAKeptPacketIsNotFreedByTheHost) {
  Install("chat", "libimB.so");
  Open();
  std::thread media([&] {
    // The buffer is wiped and freed straight after the call, while the packet is still on its way
    // to the UI thread. Seeing "xyz" later shows that the slot took a copy.
    char* buffer = new char[3]{'x', 'y', 'z'};
    main_->OnRcvMediaData(3, 5, 7, buffer, 3);
    std::memset(buffer, 0, 3);
    delete[] buffer;
  });
  media.join();
  // Unlike chat audio and video, a media packet is delivered through the message queue, so the
  // test has to wait for it.
  ASSERT_TRUE(WaitFor([&] { return !testplugin::Lines().empty(); }, 5000));
  EXPECT_EQ((std::vector<std::string>{"libimB.so OnRcvMediaData 3 5 7 3 xyz"}), OtherCalls());

  // The plug-in keeps the next one; it is still whole when the plug-in frees
  // it at its end.
  testplugin::SetKeepMediaPackets(true);
  main_->OnRcvMediaData(4, 5, 8, "kept", 4);
  Settle();
  EXPECT_EQ((std::vector<std::string>{"libimB.so OnRcvMediaData 4 5 8 4 kept"}), OtherCalls());
  Close();
  // The plug-in reports its own end first and then the packet it kept, with the contents
  // unchanged. A host that had freed the packet after delivery would break this.
  EXPECT_EQ((std::vector<std::string>{"libimB.so ~HostAddin", "libimB.so freed kept 5 8 4 kept"}), OtherCalls());
}

TEST_F(MainRoomChatListenTest, WithoutAChatPluginMediaIsDroppedAndFreed) {
  Install("call", "libimA.so");
  Open();
  std::thread media([&] {
    main_->OnRcvChatAudio(5, 7, "abcd", 4);
    main_->OnRcvChatVideo(5, 7, "vid", 3);
    main_->OnRcvMediaData(3, 5, 7, "xyz", 3);
  });
  media.join();
  Settle();  // the packet was handled and freed (the sanitizer build checks)
  EXPECT_TRUE(OtherCalls().empty());
  EXPECT_EQ(nullptr, main_->m_pChatPlugin.load());

  // Buffers of 1253 and 1254: freed by the handler with wParam 1, also
  // without a plug-in; left to the poster with 0.
  auto buffer = [](const char* data) {
    // Builds a buffer as the two messages expect it: room, user and length as four-byte values
    // with the lowest byte first, then the data. For "aa" that is 5 0 0 0, 7 0 0 0, 2 0 0 0 and
    // the two letters, 14 bytes in all.
    const DWORD length = static_cast<DWORD>(std::strlen(data));
    auto* b = new unsigned char[12 + length];
    const DWORD fields[3] = {5, 7, length};
    for (int f = 0; f < 3; ++f) {
      for (int i = 0; i < 4; ++i) b[f * 4 + i] = static_cast<unsigned char>(fields[f] >> (8 * i));
    }
    std::memcpy(b + 12, data, length);
    return b;
  };
  ::SendMessage(main_->GetSafeHwnd(), WM_IM_CHATAUDIO, 1, reinterpret_cast<LPARAM>(buffer("aa")));
  unsigned char* kept = buffer("vv");
  ::SendMessage(main_->GetSafeHwnd(), WM_IM_CHATVIDEO, 0, reinterpret_cast<LPARAM>(kept));
  // Offset 12 is the first data byte after the three header values. Reading it is allowed because
  // wParam 0 left the buffer with the test, which frees it on the next line.
  EXPECT_EQ('v', kept[12]);
  delete[] kept;
  EXPECT_TRUE(OtherCalls().empty());
}

TEST_F(MainRoomChatListenTest, MediaBuffersAndRelayDocumentsReachTheirPlugins) {
  Install("relay", "libimA.so");
  Install("chat", "libimB.so");
  Open();
  // The user bytes 0x10 0x27 read as 0x2710, which is 10000. The buffer comes from new[] because
  // wParam 1 makes the handler free it.
  auto* b = new unsigned char[12 + 2]{5, 0, 0, 0, 0x10, 0x27, 0, 0, 2, 0, 0, 0, 'o', 'k'};
  ::SendMessage(main_->GetSafeHwnd(), WM_IM_CHATAUDIO, 1, reinterpret_cast<LPARAM>(b));
  // This one lies on the stack, so it may only be sent with wParam 0.
  unsigned char video[14] = {6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'v', 'w'};
  ::SendMessage(main_->GetSafeHwnd(), WM_IM_CHATVIDEO, 0, reinterpret_cast<LPARAM>(video));
  HostRoomMessage doc = RoomXml::WbDef(5);
  ::SendMessage(main_->GetSafeHwnd(), WM_IM_ROOMRELAY, 0, reinterpret_cast<LPARAM>(&doc));
  // The relayed document goes to libimA.so, the relay plug-in, and for that reason is found here
  // and not through Docs.
  EXPECT_EQ((std::vector<std::string>{"libimB.so OnRcvChatAudio 5 10000 ok", "libimB.so OnRcvChatVideo 6 1 vw",
                                      "libimA.so OnRcvXMLMessage <?xml version=\"1.0\"?>\r\n<WBDEF><RoomID>5</RoomID></WBDEF>"}),
            OtherCalls());
  EXPECT_EQ("WBDEF", doc.GetName());  // still the poster's
}

// ---------------------------------------------------------------- end to end

// The headless room client as its own process, in the same room.
class OtherRoomClient {
 public:
  OtherRoomClient(const std::string& host, uint16_t port, DWORD room, DWORD uin) {
    // The client program is looked for beside the test's own executable, so both have to be built
    // into the same directory.
    const std::string program = QCoreApplication::applicationDirPath().toStdString() + "/roomclient";
    m_process.start(QString::fromStdString(program),
                    {"--server", QString::fromStdString(host + ":" + std::to_string(port)), "--room",
                     QString::number(room), "--type", "2", "--uin", QString::number(uin), "--nick", "guest"});
  }
  // Asks the client to quit, gives it five seconds and then kills it. The last wait collects the
  // process in either case, so that the QProcess is not destroyed while it is still running.
  ~OtherRoomClient() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.write("quit\n");
      if (!m_process.waitForFinished(5000)) m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  void Command(const std::string& line) { m_process.write((line + "\n").c_str()); }
  // Whether a line of its listener output so far begins with `start`.
  bool Printed(const std::string& start) {
    m_out += m_process.readAllStandardOutput().toStdString();
    // A match counts only at the beginning of a line, that is after a line break or at the very
    // start of the output. The output is collected over all calls, since a line may arrive in
    // pieces.
    return m_out.find("\n" + start) != std::string::npos || m_out.rfind(start, 0) == 0;
  }

 private:
  QProcess m_process;
  std::string m_out;
};

// Connects the real room connection, media channels and a second client through local server
// doubles. The main window and the other client each have a room server of their own; chat is
// relayed from one to the other, and audio passes through the shared media server.
TEST_F(MainRoomChatListenTest, EndToEndTheRoomsListsTextAndAudioReachThePlugin) {
  const char* host = "127.0.0.34";
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start(0, host));
  roomserver::RoomServerDouble ownServer;   // the main window's connection
  roomserver::RoomServerDouble otherServer;  // the other client's
  ASSERT_TRUE(ownServer.Start(0, host));
  ASSERT_TRUE(otherServer.Start(0, host));
  roomserver::LogonReply reply;
  reply.roomType = 2;
  // The media double has to be started before this point, because the reply carries the port and
  // address it really uses.
  reply.mediaPort = media.Port();
  reply.mediaServers = {{media.Address(), 0}};
  ownServer.SetLogonReply(reply);
  otherServer.SetLogonReply(reply);
  roomserver::RoomScript script;
  // Listed with the higher number first, so the ascending order expected later must come from the
  // main window and not from the server.
  script.members = {roomserver::RoomServerDouble::MemberBytes(30003, ""),
                    roomserver::RoomServerDouble::MemberBytes(20002, "guest")};
  ownServer.SetRoomScript(script);
  otherServer.RelayChatTo(&ownServer);

  Install("chat", "libimB.so");
  Open();
  AddRoom(7, 2);
  // The room's entry dialog waits for the log-on, as when the user enters it.
  main_->Openers().closeEntryDialog = [](NuqWindow* window) { delete window; };
  // No pointer is kept: the dialog is deleted by the closing function set above or by itself when
  // its user goes.
  new EntryDialog(NW_ENTER_BIG_ROOM, 7);
  ConnectionManager* rooms = ConnectionManager::Instance();
  ChatConnection* connection = rooms->CreateNewConnection(7, 2);
  ASSERT_NE(nullptr, connection);
  // Set before Open, so that the connection knows its window by the time the first reply comes in.
  connection->SetMainHwnd(main_->GetSafeHwnd());
  // This result only says that the request went out. Whether the room was entered shows in the
  // connection status, which the next step waits for.
  ASSERT_EQ(CHAT_RESULT_SENT, connection->Open(1, ownServer.Port(), host, kOwnUin,
                                               "0123456789abcdef0123456789abcdef", "self", "", 0, 0, 0, 0, 0, 0, 0,
                                               0));
  ASSERT_TRUE(WaitFor([&] { return connection->GetConnectionStatus() == CHAT_CONN_IN_ROOM; }));
  // The log-on reply's own documents (the room window, own state, balances)
  // come first; the lists follow.
  ASSERT_TRUE(WaitFor([&] {
    // Each Docs call moves past everything it returned, so the log-on documents seen here are used
    // up and do not mix with the visitor list requested next.
    for (const std::string& doc : Docs()) {
      if (doc.rfind("<UPDATEMONEY>", 0) == 0) return true;
    }
    return false;
  }));

  // The visitor list, asked for as the room's entry does, comes back to the
  // plug-in in key order, then the list's end and the log-on's.
  ASSERT_GT(connection->RequestRoomVisitor(), 0);
  std::vector<std::string> docs;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& doc : Docs()) {
      // Media servers connect in their own time and may report in the middle of the list, so their
      // documents are left out to keep the comparison stable.
      if (doc.rfind("<AVSERVERCONNECT>", 0) != 0) docs.push_back(doc);
    }
    return !docs.empty() && docs.back().rfind("<LOGINSUCCESS>", 0) == 0;
  }));
  const auto visitor = [](DWORD uin, const char* name) {
    return "<ROOMVISITORLIST><RoomID>7</RoomID><UIN>" + std::to_string(uin) + "</UIN><STATUS>0</STATUS><NAME>" +
           name +
           "</NAME><FACE>1</FACE><RANK>0</RANK><FLAG>3</FLAG><MODE>0</MODE><MONEY>0</MONEY><LEVEL>1</LEVEL>"
           "<RECEIVED>0</RECEIVED><MICINFO>0</MICINFO><ISVIP>0</ISVIP><CUSTOMFACE>0</CUSTOMFACE>"
           "<RICHERORDER>0</RICHERORDER></ROOMVISITORLIST>";
  };
  EXPECT_EQ((std::vector<std::string>{visitor(20002, "guest"), visitor(30003, "30003"),
                                      "<LOGONROOMMSG><RoomID>7</RoomID><RESULT>1291</RESULT></LOGONROOMMSG>",
                                      "<LOGINSUCCESS><RoomID>7</RoomID></LOGINSUCCESS>"}),
            docs);

  // Another client in the room says something.
  OtherRoomClient other(host, otherServer.Port(), 7, 20002);
  // The other client must be in the room before it speaks, otherwise its text could be sent too
  // early to be relayed.
  ASSERT_TRUE(WaitFor([&] { return other.Printed("OnRcvLogonRoomReply"); }));
  other.Command("sendchattext 0 0 0 1 hello room");
  std::string text;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& doc : Docs()) {
      if (doc.rfind("<RCVTXT>", 0) == 0) text = doc;
    }
    return !text.empty();
  }));
  EXPECT_NE(std::string::npos, text.find("<SRC>20002</SRC><DES>0</DES>")) << text;
  EXPECT_NE(std::string::npos, text.find("<MSG>hello room</MSG>")) << text;

  // Its audio goes through the media server to the plug-in, on the media
  // thread. Frames are sent until one arrives: the media channels announce
  // themselves to the server in their own time.
  const std::string heard = "libimB.so OnRcvChatAudio 7 20002 voice";
  const auto arrived = [&] {
    // Searches the whole log on every try instead of calling OtherCalls, which would move its
    // position on and hide lines from a later look.
    for (const std::string& line : testplugin::Lines()) {
      if (line == heard) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitFor([&] {
    if (arrived()) return true;
    other.Command("sendchataudio 0 0 voice");
    testing_support::PumpFor(100);
    return arrived();
  }));
  EXPECT_NE(std::thread::id(), testplugin::MediaThread());
  EXPECT_NE(std::this_thread::get_id(), testplugin::MediaThread());
  // Closed here and not left to TearDown, because the server doubles and the other client are
  // local to this test and are destroyed before TearDown runs.
  Close();
}

// Leaving is for rooms the server let us into; another record stays.
TEST_F(MainRoomChatListenTest, ExitRoomLeavesOnlyARoomThatWasEntered) {
  Install("chat", "libimB.so");
  Open();
  AddRoom(9, 2);
  // Takes back the entered mark set by AddRoom, which gives a room that has a record but was not
  // let in.
  main_->findRoomRecord(9)->entered = 0;
  main_->ExitRoom(9);
  // Has to stop the test on failure, since the next line uses the record without checking it.
  ASSERT_NE(nullptr, main_->findRoomRecord(9));
  main_->findRoomRecord(9)->entered = 1;
  main_->ExitRoom(9);
  EXPECT_EQ(nullptr, main_->findRoomRecord(9));
}

}  // namespace
