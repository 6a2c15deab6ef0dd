// Entering rooms and keeping their connections: the main window with a
// recording chat-room plug-in and recording entry dialogs and prompts, its
// room connections logging on to the room server double on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QLineEdit>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/core/NuqWindow.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/TenRoomPassDlg.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMWindow.h"
#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;

namespace {

// An entry dialog as the tests stand it in: made with new, it goes when its
// user does, as the real one closes itself.
struct EntryDialog : NuqWindow {
  using NuqWindow::NuqWindow;
  // The object is gone once this returns, so a test never keeps a pointer to a dialog past this
  // point. It asks main_->findWindow() again, which then returns null.
  void onUserGone() override { delete this; }
};

constexpr DWORD kOwnUin = 10001;
// Both the room server double and the address written by AddRoom use this, so a connection can
// only reach the double if the two stay the same.
constexpr const char* kHost = "127.0.0.35";
// 32 characters long, so its count in the log-on body, which includes the closing zero, is 33.
const std::string kDigest = "0123456789abcdef0123456789abcdef";
// Stripped from the front of received documents, so that expectations can start at the root
// element.
const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";

// The chat-room plug-in: keeps the room documents it is handed and answers
// the mode the test sets.
class RecordingChatPlugin : public HostAddin {
 public:
  std::string GetPluginClassName() override { return "CLASS_IM_PTP_CHAT_5/1/2006 1:01"; }
  // A null document is kept as an empty string, so the call still shows up in docs. Only a
  // declaration at position 0 is cut off; the rest of the text stays as it came, which lets tests
  // compare whole documents.
  void OnRcvXMLMessage(const char* xml) override {
    std::string doc = xml ? xml : "";
    if (doc.rfind(kDecl, 0) == 0) doc.erase(0, kDecl.size());
    docs.push_back(doc);
  }
  // Read anew on each call, so a test may change mode between two requests to the same window.
  BYTE GetPluginsMode() override { return mode; }
  std::vector<std::string> docs;
  BYTE mode = 0;
};

// The real main window with one thing replaced: its event notices are collected instead of shown.
// Room records, connections and the routing of documents to plug-ins run unchanged.
class RoomsMainRoom : public CMainRoomEx {
 public:
  // Empty texts are recorded too. Some refusals are expected as one empty notice, which is
  // different from no notice at all.
  void ShowEventNotice(const std::string& text) override { notices.push_back(text); }
  // Makes `plugin` the loaded chat-room plug-in; the window deletes it.
  void AddPlugin(HostAddin* plugin) { m_Plugins.push_back(plugin); }
  std::vector<std::string> notices;
};

// A plug-in room window as the chat-room plug-in lists it.
class PluginRoomWindow : public IMWindow {
 public:
  // Puts the handle on the plug-in window list under the class IMPTPCHAT and the room id. The
  // tests pass the main window's own handle, as they only need the room to count as having a
  // window.
  PluginRoomWindow(DWORD roomId, HWND hwnd) : IMWindow("IMPTPCHAT", roomId) { AddToPlugWinList(hwnd); }
};

// Builds a main window around recorders. SetUp makes a scratch data root, loads skin and
// resources, creates the application, a top window and the main window on it, then adds the
// recording plug-in and replaces the entry openers. A test grants rooms with AddRoom, drives main_
// by calls, messages or clicks, and reads the outcome from entries, closed, main_->notices and the
// plug-in's docs. The application must exist before the window and outlive it, so TearDown goes in
// the opposite order.
class MainRoomRoomsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "mainroom-rooms-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and templ holds the real
    // folder name only after this call.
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

    app_ = std::make_unique<CTalvoApp>();
    app_->m_strPath = scratch_ + "/program\\";
    // Every byte of the two words differs, so a swapped byte or word shows in the log-on body:
    // 0x05060708 must arrive as 08 07 06 05, followed by 04 03 02 01.
    app_->m_machineId[0] = 0x05060708;
    app_->m_machineId[1] = 0x01020304;
    ASSERT_TRUE(top_.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0));
    // Owned by the fixture through a plain pointer; TearDown destroys the window first and then
    // deletes the object.
    main_ = new RoomsMainRoom;
    ASSERT_TRUE(main_->Create(IDD_MAINROOM, &top_));
    main_->ownUser.uin = kOwnUin;
    main_->ownUser.passwordDigest = kDigest;
    main_->ownUser.nickname = "me";
    main_->ownUser.face = 3;
    // Only the low byte, 0x34, is expected at the end of the log-on body; see LogonBody.
    main_->options.flags = 0x1234;
    // Belongs to the window once added, so TearDown does not delete it and nothing may use chat_
    // after main_ is gone.
    chat_ = new RecordingChatPlugin;
    main_->AddPlugin(chat_);
    // Must be a reference: the assignments below have to change the window's own openers, not a
    // copy. The alias Openers is declared further down, which works because member function bodies
    // see the whole class.
    Openers& o = main_->Openers();
    // Logs "big", the room id and the room type, then leaves a dialog registered for the room.
    // That dialog is what findWindow() finds later, and it makes the room count as waited for when
    // its log-on reply arrives.
    o.enterBigRoom = [this](DWORD roomId, int type, CWnd*) {
      entries.push_back("big " + std::to_string(roomId) + " " + std::to_string(type));
      new EntryDialog(NW_ENTER_BIG_ROOM, roomId);
    };
    // Logs only the room id, since this opener is given no room type.
    o.enterMiniRoom = [this](DWORD roomId, CWnd*) {
      entries.push_back("mini " + std::to_string(roomId));
      new EntryDialog(NW_ENTER_MINI_ROOM, roomId);
    };
    // The log line is built before the delete because it reads the window's fields.
    // NW_ENTER_BIG_ROOM has the value 22, so closing the dialog of room 7 gives "22 7".
    o.closeEntryDialog = [this](NuqWindow* window) {
      closed.push_back(std::to_string(window->type) + " " + std::to_string(window->uin));
      delete window;
    };
  }
  using Openers = MainRoomOpeners;

  // GoogleTest calls this even when an ASSERT in SetUp stopped it half way, so main_, the handle
  // of top_ and app_ are each checked before use.
  void TearDown() override {
    if (main_) {
      // Entry dialogs still open go first, while the link still knows them.
      for (DWORD type : {NW_ENTER_BIG_ROOM, NW_ENTER_MINI_ROOM}) {
        while (NuqWindow* w = main_->findWindow(type, 0, 0)) delete w;
      }
      // The window goes before its object, and both before top_, its parent, and the application.
      main_->DestroyWindow();
      delete main_;
    }
    if (top_.m_hWnd) top_.DestroyWindow();
    if (app_) app_->ExitInstance();
    app_.reset();
    plat::SetDataRoot("");
    // With an error code remove_all reports a failure instead of throwing, so a leftover file
    // cannot end the test run.
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  // A granted room on the double `server` (or on no server).
  RoomRecord* AddRoom(DWORD roomId, WORD roomType, const roomserver::RoomServerDouble* server = nullptr) {
    // Passed to the window's list below and not freed by the tests. They look the room up again
    // with findRoomRecord() instead of keeping this pointer, since leaving the room takes the
    // record off the list.
    auto* record = new RoomRecord;
    record->roomId = roomId;
    record->roomType = roomType;
    // Marks the room as already granted. EnterBigRoom and JoinVideoRoom then take it for entered
    // and open no entry dialog.
    record->entered = 1;
    record->reportedRoomId = roomId;
    // Without a server the address and port keep the record's defaults; such rooms serve tests
    // that call the window directly and never connect.
    if (server) {
      in_addr address{};
      ::inet_pton(AF_INET, kHost, &address);
      // Both values are in network byte order: inet_pton already delivers the address that way,
      // and the port is converted by htons.
      record->serverAddress = address.s_addr;
      record->serverPort = htons(server->Port());
    }
    EXPECT_TRUE(main_->addRoomRecord(record));
    return record;
  }
  // Hands over the documents and leaves the list empty, so the next look sees only what arrived in
  // between.
  std::vector<std::string> TakeDocs() { return std::exchange(chat_->docs, {}); }
  // Matches the start of a document only, so a test can name the leading elements and ignore what
  // follows them.
  static bool Has(const std::vector<std::string>& docs, const std::string& prefix) {
    for (const std::string& d : docs)
      if (d.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // The log-on body the room server should see: digest, room password,
  // machine id (little-endian) and the option byte.
  static roomserver::Bytes LogonBody(const std::string& password) {
    // Each string is written as a zero byte, a count that includes the closing zero, the
    // characters and that zero. The digest starts with 00 21 (32 + 1), and an empty password is 00
    // 01 00. The count is a single byte here, so a password must stay below 255 characters.
    roomserver::Bytes b = {0x00, static_cast<uint8_t>(kDigest.size() + 1)};
    for (char c : kDigest) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    b.push_back(0x00);
    b.push_back(static_cast<uint8_t>(password.size() + 1));
    for (char c : password) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    // m_machineId[0] and then m_machineId[1] from SetUp, lowest byte first, followed by the low
    // byte of options.flags 0x1234.
    b.insert(b.end(), {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x34});
    return b;
  }
  void Settle() { testing_support::PumpFor(50); }

  std::string scratch_;
  std::unique_ptr<CTalvoApp> app_;
  CWnd top_;
  RoomsMainRoom* main_ = nullptr;
  RecordingChatPlugin* chat_ = nullptr;
  // Calls of the entry openers in order, as "big <room> <type>" or "mini <room>".
  std::vector<std::string> entries;
  // Dialogs closed through the opener, as "<window type> <room>". A dialog that a test deletes
  // itself does not appear here.
  std::vector<std::string> closed;
};

// Complete apart from the XML declaration, so it serves both for exact comparison and as a prefix
// for Has().
const char* kOpen7 = "<OPENROOM><RoomID>7</RoomID><ROOMTYPE>2</ROOMTYPE></OPENROOM>";

// Follows one log-on from the connection to the documents. The double's reply values are all
// different, so each expectation below shows which reply field ended up where.
TEST_F(MainRoomRoomsTest, ABigRoomLogsOnAndOpensItsWindow) {
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start(0, kHost));
  roomserver::LogonReply reply;
  reply.roomType = 2;
  reply.money = 777;
  reply.received = 888;
  reply.ownByte1 = 4;
  server.SetLogonReply(reply);

  AddRoom(7, 2, &server);
  // Without an open dialog the log-on reply would make the window leave the room again, as
  // ABigRoomNobodyWaitsForIsLeftOnItsLogonReply shows.
  new EntryDialog(NW_ENTER_BIG_ROOM, 7);  // the entry dialog, still open
  main_->OpenRoomConnection(7, 0);
  ASSERT_TRUE(WaitFor([&] { return server.CommandsOf(256).size() == 1; }));
  // The first log-on of a room carries an empty password.
  EXPECT_EQ(LogonBody(""), server.CommandsOf(256).front().body);
  EXPECT_EQ(kOwnUin, server.Client().userId);

  // The record is looked up on every poll and checked for null, because it can disappear while
  // messages are being pumped.
  ASSERT_TRUE(WaitFor([&] { return main_->findRoomRecord(7) && main_->findRoomRecord(7)->connected == 1; }));
  const std::vector<std::string> docs = TakeDocs();
  // Stops the test before docs[0] and docs[1] are read from a list that is too short.
  ASSERT_GE(docs.size(), 3u);
  // The order matters: the plug-in must be told to open the room's window before it receives data
  // for that room.
  EXPECT_EQ(kOpen7, docs[0]);
  // The account state is the reply's ownByte1, 4.
  EXPECT_EQ("<MYINFO><FID>7</FID><ACCOUNTSTATE>4</ACCOUNTSTATE></MYINFO>", docs[1]);
  EXPECT_TRUE(Has(docs, "<UPDATEMONEY><RMID>7</RMID><MONEY>777</MONEY><RECEIVED>888</RECEIVED>")) << docs.back();
  // The same reply also updates the window's own figures: money 777 goes to balance and received
  // 888 to balance2.
  EXPECT_EQ(777u, main_->balance);
  EXPECT_EQ(888u, main_->balance2);
  // The entry dialog is closed through the opener and exactly once.
  EXPECT_EQ(std::vector<std::string>{"22 7"}, closed);
  EXPECT_EQ(nullptr, main_->findWindow(NW_ENTER_BIG_ROOM, 7, 0));
}

TEST_F(MainRoomRoomsTest, ATenPersonRoomsMoneyNoticeNamesTheRoom) {
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start(0, kHost));
  roomserver::LogonReply reply;
  reply.roomType = 1;
  reply.money = 555;
  reply.received = 666;
  server.SetLogonReply(reply);

  AddRoom(8, 1, &server);
  new EntryDialog(NW_ENTER_MINI_ROOM, 8);  // the entry dialog, still open
  main_->OpenRoomConnection(8, 0);
  ASSERT_TRUE(WaitFor([&] { return main_->findRoomRecord(8) && main_->findRoomRecord(8)->connected == 1; }));
  const std::vector<std::string> docs = TakeDocs();
  EXPECT_TRUE(Has(docs, "<UPDATEMONEY><RMID>8</RMID><MONEY>555</MONEY><RECEIVED>666</RECEIVED>"))
      << (docs.empty() ? std::string() : docs.back());
  // The record still reports its own id after the reply; the money document above names the room
  // with the same number.
  EXPECT_EQ(8u, main_->findRoomRecord(8)->reportedRoomId);
}

TEST_F(MainRoomRoomsTest, ABigRoomNobodyWaitsForIsLeftOnItsLogonReply) {
  AddRoom(7, 2);
  ChatOwnUserInfo own;
  own.money = 5;
  // Called directly, without a server or an entry dialog, so the missing dialog is the only reason
  // for the room to be left.
  main_->OnRcvLogonRoomReply(7, &own, nullptr);
  EXPECT_EQ(nullptr, main_->findRoomRecord(7));
  // Other documents may arrive; only those naming room 7, in either of the two spellings, are
  // ruled out.
  for (const std::string& doc : TakeDocs()) {
    EXPECT_EQ(std::string::npos, doc.find("<RoomID>7</RoomID>")) << doc;
    EXPECT_EQ(std::string::npos, doc.find("<FID>7</FID>")) << doc;
  }
  EXPECT_EQ(nullptr, ConnectionManager::Instance()->GetConnetion(7));
}

// An entered room never leads to an entry dialog. A big room gets its plug-in window reopened,
// with the cached lists only if there was no window, while a ten-person room gives just a notice.
TEST_F(MainRoomRoomsTest, EnteringAnEnteredRoomReopensItsWindow) {
  AddRoom(7, 2);
  main_->EnterBigRoom(7, 2);
  std::vector<std::string> docs = TakeDocs();
  ASSERT_FALSE(docs.empty());
  EXPECT_EQ(kOpen7, docs[0]);
  // The plug-in had no window: the room's cached lists follow.
  EXPECT_TRUE(Has(docs, "<ROOMINFO>")) << docs.size();
  EXPECT_TRUE(entries.empty());

  // With the plug-in's window open, only the window is asked for.
  PluginRoomWindow window(7, main_->GetSafeHwnd());
  main_->EnterBigRoom(7, 2);
  // Exact comparison: one document and no room lists after it, since an open window already has
  // them.
  EXPECT_EQ(std::vector<std::string>{kOpen7}, TakeDocs());

  AddRoom(8, 1);
  main_->JoinVideoRoom(8);
  EXPECT_EQ(std::vector<std::string>{"已经在此视聊房间(8)了!"}, main_->notices);
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(TakeDocs().empty());
}

// Mode 2 refuses with a text, mode 1 refuses with an empty notice, and modes 0 and 3 let the entry
// dialog open.
TEST_F(MainRoomRoomsTest, TheChatPluginsModeDecidesWhetherATenPersonRoomIsEntered) {
  struct Case {
    BYTE mode;
    std::vector<std::string> notices;
    std::vector<std::string> entries;
  } cases[] = {
      {2, {"已经有正在视频中!"}, {}},
      {1, {""}, {}},
      {3, {}, {"mini 9"}},
      {0, {}, {"mini 9"}},
  };
  for (const Case& c : cases) {
    chat_->mode = c.mode;
    main_->notices.clear();
    entries.clear();
    main_->JoinVideoRoom(9);
    EXPECT_EQ(c.notices, main_->notices) << int(c.mode);
    EXPECT_EQ(c.entries, entries) << int(c.mode);
    // Otherwise the case for mode 0 would start with the dialog for room 9 from mode 3 still open
    // and would no longer be independent of it.
    if (NuqWindow* w = main_->findWindow(NW_ENTER_MINI_ROOM, 9, 0)) delete w;
  }
}

TEST_F(MainRoomRoomsTest, EnteringABigRoomClosesAnotherRoomsEntryDialog) {
  new EntryDialog(NW_ENTER_BIG_ROOM, 5);
  main_->EnterBigRoom(6, 2);
  // The dialog of room 5 goes through closeEntryDialog before the one for room 6 is opened, so at
  // most one big room is being entered at a time.
  EXPECT_EQ(std::vector<std::string>{"22 5"}, closed);
  EXPECT_EQ(std::vector<std::string>{"big 6 2"}, entries);
  // A second request for the same room while its dialog is open does nothing.
  main_->EnterBigRoom(6, 2);
  EXPECT_EQ(std::vector<std::string>{"big 6 2"}, entries);
}

// Every failure ends the same way: one notice, the entry dialog closed and the room record gone.
// Code 13 has no text of its own but still produces an empty notice.
TEST_F(MainRoomRoomsTest, BigRoomLogonFailuresShowTheirTextAndLeave) {
  struct Case {
    WPARAM code;
    std::string text;
  } cases[] = {
      {8, "房间(7)禁止游客参观!"}, {9, "保留错误"},           {10, "房间(7)游客已满!"},
      {11, "房间(7)是关闭的!"},     {14, "你是房间(7)黑名单用户!"}, {15, "你是房间(7)黑名单ip!"},
      {16, "该房间(7)不允许您进入!"}, {21, "向房间(7)缴费时,余额不足!"}, {13, ""},
  };
  for (const Case& c : cases) {
    main_->notices.clear();
    closed.clear();
    // The previous failure removed both the record and the dialog, so each round needs new ones.
    AddRoom(7, 2);
    new EntryDialog(NW_ENTER_BIG_ROOM, 7);
    // SendMessage returns only after the handler has run, so the results can be checked without
    // waiting.
    main_->SendMessage(WM_IM_ROOMLOGONFAIL, c.code, 7);
    EXPECT_EQ(std::vector<std::string>{c.text}, main_->notices) << c.code;
    EXPECT_EQ(std::vector<std::string>{"22 7"}, closed) << c.code;
    EXPECT_EQ(nullptr, main_->findRoomRecord(7)) << c.code;
  }
}

// The server keeps "secret" as the room's password, so each log-on without it is refused and leads
// to the prompt. Room 9 covers cancelling, room 7 a wrong and then a right answer.
TEST_F(MainRoomRoomsTest, ALockedBigRoomAsksForItsPasswordUntilTheServerTakesIt) {
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start(0, kHost));
  roomserver::LogonReply reply;
  reply.roomType = 2;
  reply.roomPassword = "secret";
  server.SetLogonReply(reply);

  // Cancelled: the room is left. (Another room than below: a new connection
  // to the same room within a second may draw the same session, which the
  // double takes for a repeat.)
  int cancelled = 0;
  main_->Openers().roomPassword = [&](int, CWnd*, std::string*) -> INT_PTR {
    ++cancelled;
    return IDCANCEL;
  };
  AddRoom(9, 2, &server);
  main_->OpenRoomConnection(9, 0);
  ASSERT_TRUE(WaitFor([&] { return cancelled == 1; }));
  EXPECT_EQ(nullptr, main_->findRoomRecord(9));
  EXPECT_EQ(nullptr, ConnectionManager::Instance()->GetConnetion(9));
  // Cancelling is the user's own choice, so the room is left without a notice.
  EXPECT_TRUE(main_->notices.empty());

  // A wrong password is refused again and asked for again; the right one
  // gets the room.
  std::vector<int> asked;
  // One answer for each expected prompt. A third prompt would make typed.at() throw instead of
  // reading past the end.
  std::vector<std::string> typed = {"wrong", "secret"};
  main_->Openers().roomPassword = [&](int roomType, CWnd*, std::string* password) -> INT_PTR {
    asked.push_back(roomType);
    *password = typed.at(asked.size() - 1);
    return IDOK;
  };
  AddRoom(7, 2, &server);
  new EntryDialog(NW_ENTER_BIG_ROOM, 7);
  main_->OpenRoomConnection(7, 0);
  ASSERT_TRUE(WaitFor([&] { return main_->findRoomRecord(7) && main_->findRoomRecord(7)->connected == 1; }));
  // Two prompts, each told that this is a room of type 2.
  EXPECT_EQ((std::vector<int>{2, 2}), asked);
  EXPECT_TRUE(main_->notices.empty());
  // Each retry goes through the entry opener again, so two typed passwords give two entries.
  EXPECT_EQ((std::vector<std::string>{"big 7 2", "big 7 2"}), entries);
  std::vector<roomserver::Bytes> bodies;
  for (const roomserver::ClientCommand& c : server.CommandsOf(256)) bodies.push_back(c.body);
  // The first body belongs to the cancelled room 9. Room 7 sends the other three: empty, refused
  // with "wrong", accepted with "secret".
  EXPECT_EQ((std::vector<roomserver::Bytes>{LogonBody(""), LogonBody(""), LogonBody("wrong"), LogonBody("secret")}),
            bodies);
  ASSERT_TRUE(WaitFor([&] { return Has(chat_->docs, kOpen7); }));
}

// These results arrive as WM_IM_ENTERRESULT and are only acted on while the entry dialog is open.
// With it, the text is shown and the room is left; without it, neither happens.
TEST_F(MainRoomRoomsTest, TenPersonLogonResultsShowTheirTextWhileTheEntryDialogIsOpen) {
  struct Case {
    WPARAM code;
    std::vector<std::string> notices;
  } cases[] = {
      {11, {"房间是关闭的!"}}, {13, {"房间已满!"}}, {14, {"你是房间8的黑名单用户!"}}, {15, {"你是房间8的黑名ip!"}},
  };
  for (const Case& c : cases) {
    main_->notices.clear();
    AddRoom(8, 1);
    new EntryDialog(NW_ENTER_MINI_ROOM, 8);
    main_->SendMessage(WM_IM_ENTERRESULT, c.code, 8);
    EXPECT_EQ(c.notices, main_->notices) << c.code;
    EXPECT_EQ(nullptr, main_->findRoomRecord(8)) << c.code;
  }
  // Without the dialog nothing is shown.
  main_->notices.clear();
  AddRoom(8, 1);
  main_->SendMessage(WM_IM_ENTERRESULT, 13, 8);
  EXPECT_TRUE(main_->notices.empty());
  // The record stays as well: the message was ignored completely, not just handled silently.
  EXPECT_NE(nullptr, main_->findRoomRecord(8));
}

// Here the roomPassword opener is left alone, so the real prompt appears and is operated through
// queued handlers, one for each dialog expected.
TEST_F(MainRoomRoomsTest, ALockedTenPersonRoomPromptsForItsPasswordAndEntersWithIt) {
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start(0, kHost));
  roomserver::LogonReply reply;
  reply.roomType = 1;
  reply.roomPassword = "ten-pass";
  server.SetLogonReply(reply);

  // Cancelled: the room is closed. (Another room than below, as for big rooms.)
  plat::ui::RecordingAnswerer answers;
  int prompts = 0;
  answers.QueueDialog([&](CDialog* d) {
    ++prompts;
    // The driver returns an empty string when the click worked and otherwise the reason why it did
    // not.
    EXPECT_EQ("", plat::ui::UserClickItem(d, IDCANCEL));
  });
  AddRoom(18, 1, &server);
  main_->OpenRoomConnection(18, 0);
  ASSERT_TRUE(WaitFor([&] { return prompts == 1; }));
  // Waited for separately, because the handler counts the prompt while it is still open and the
  // room is only closed afterwards.
  ASSERT_TRUE(WaitFor([&] { return main_->findRoomRecord(18) == nullptr; }));

  // Typed and confirmed: the retry carries it and the room opens.
  answers.QueueDialog([&](CDialog* d) {
    ++prompts;
    EXPECT_EQ("", plat::ui::UserFocus(d, IDC_TENROOM_PASS_EDIT));
    EXPECT_EQ("", plat::ui::UserKey(d->GetDlgItem(IDC_TENROOM_PASS_EDIT), "ten-pass"));
    EXPECT_EQ("", plat::ui::UserClickItem(d, IDOK));
  });
  AddRoom(8, 1, &server);
  new EntryDialog(NW_ENTER_MINI_ROOM, 8);
  main_->OpenRoomConnection(8, 0);
  ASSERT_TRUE(WaitFor([&] { return main_->findRoomRecord(8) && main_->findRoomRecord(8)->connected == 1; }));
  // One prompt for the cancelled room 18 and one for room 8, whose password was right the first
  // time.
  EXPECT_EQ(2, prompts);
  EXPECT_EQ(std::vector<std::string>{"mini 8"}, entries);
  EXPECT_TRUE(main_->notices.empty());
  const std::vector<roomserver::ClientCommand> logons = server.CommandsOf(256);
  ASSERT_FALSE(logons.empty());
  // Only the last log-on is compared; the earlier ones were sent before the password had been
  // typed.
  EXPECT_EQ(LogonBody("ten-pass"), logons.back().body);
}

// The loss is injected as a room message while the double keeps running, so the reconnection finds
// a server to log on to. The record must survive in between: it is marked reconnecting, gets a
// temporary name and becomes connected again.
TEST_F(MainRoomRoomsTest, ALostConnectionIsReopenedAfterTwoSecondsAndReconnectsTheWindow) {
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start(0, kHost));
  roomserver::LogonReply reply;
  reply.roomType = 2;
  server.SetLogonReply(reply);
  AddRoom(7, 2, &server);
  new EntryDialog(NW_ENTER_BIG_ROOM, 7);
  main_->OpenRoomConnection(7, 0);
  ASSERT_TRUE(WaitFor([&] { return main_->findRoomRecord(7) && main_->findRoomRecord(7)->connected == 1; }));
  // With a plug-in window open, the new log-on is announced as RCONNECTROOM. The check for
  // OPENROOM further down confirms that no second window is asked for.
  PluginRoomWindow window(7, main_->GetSafeHwnd());
  // Drops the documents of the first log-on, whose OPENROOM would otherwise be found by the check
  // at the end.
  TakeDocs();

  main_->OnRoomMessage(7, 1542, 0, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return main_->findRoomRecord(7) && main_->findRoomRecord(7)->reconnecting == 1; }));
  // The room id followed by a "logging on" text.
  EXPECT_EQ("7登陆中...", main_->findRoomRecord(7)->name);
  EXPECT_EQ(0, main_->findRoomRecord(7)->connected);
  // The long limit leaves time for the reconnection delay and a full new log-on.
  ASSERT_TRUE(WaitFor([&] { return Has(chat_->docs, "<RCONNECTROOM>"); }, 10000));
  EXPECT_TRUE(Has(chat_->docs, "<RCONNECTROOM><RoomID>7</RoomID><ROOMTYPE>2</ROOMTYPE></RCONNECTROOM>"));
  EXPECT_FALSE(Has(chat_->docs, "<OPENROOM>"));
  EXPECT_EQ(1, main_->findRoomRecord(7)->connected);
}

TEST_F(MainRoomRoomsTest, AKickOutClosesTheRoomAndForgetsOnlyItsVisitors) {
  AddRoom(7, 2);
  RoomMemberEntry entry;
  entry.uin = 20002;
  main_->m_RoomVisitors.Insert(7, entry);
  // Room 71 begins with the same digit as room 7, so a clean-up that compared ids as text prefixes
  // would remove its visitor too.
  main_->m_RoomVisitors.Insert(71, entry);
  main_->m_RoomMembers.Insert(7, entry);
  // With 1 as the first parameter the room closes without a notice; the second half of the test
  // sends 0 and expects one.
  main_->SendMessage(WM_IM_KICKOUTNOTI, 1, 7);
  EXPECT_TRUE(main_->notices.empty());
  EXPECT_EQ(nullptr, main_->findRoomRecord(7));
  EXPECT_EQ(nullptr, main_->m_RoomVisitors.Find(7, 20002));
  EXPECT_EQ(nullptr, main_->m_RoomMembers.Find(7, 20002));
  EXPECT_NE(nullptr, main_->m_RoomVisitors.Find(71, 20002));
  EXPECT_TRUE(Has(TakeDocs(), "<CLOSEROOM><RoomID>7</RoomID>"));

  AddRoom(8, 1);
  main_->SendMessage(WM_IM_KICKOUTNOTI, 0, 8);
  EXPECT_EQ(std::vector<std::string>{"你被踢出了8房间!"}, main_->notices);
  EXPECT_EQ(nullptr, main_->findRoomRecord(8));
}

// The list stores each room with its type, and that type chooses the opener: 2 leads to the
// big-room dialog, 1 to the ten-person one. The menu commands must act on the row under the mouse.
TEST_F(MainRoomRoomsTest, AFavouriteIsEnteredByItsTypeAndRemovedFromItsMenu) {
  MiniRoomCtrl& list = main_->m_MiniRoomList;
  list.RemoveAllFolders();
  list.AddFolder("视聊娱乐房间");
  // The link's favourite rooms (it frees them).
  for (auto [id, type, name] : {std::tuple<DWORD, DWORD, const char*>{7, 2, "big"}, {9, 1, "ten"}}) {
    auto* room = new NuqMiniRoomInfo;
    room->id = id;
    room->roomType = type;
    room->name = name;
    main_->miniRooms.push_back(room);
    list.AddRoom(0, room, false);
  }
  main_->SelectTab(2);
  main_->MoveWindow(0, 0, 260, 560);
  // On the desktop, where a person clicks.
  top_.ShowWindow(SW_SHOW);
  main_->ShowWindow(SW_SHOW);
  // Both rows must be fully visible, or the click on the second one would miss it.
  ASSERT_GT(list.GetItemArea().Height(), 2 * list.GetItemHeight());
  const QImage image = plat::ui::RenderToImage(main_);
  image.save(QString::fromStdString(testing_support::ArtefactPath("talvo", "favourite-rooms-tab.png")));

  // Clicks a little way in from the left edge of the row; the last two arguments ask for the left
  // button and a double click.
  auto doubleClick = [&](int index) {
    const CRect row = list.GetItemRect(index);
    EXPECT_EQ("", plat::ui::UserClick(&list, row.left + 30, row.CenterPoint().y, false, true)) << index;
  };
  doubleClick(0);
  EXPECT_EQ(std::vector<std::string>{"big 7 2"}, entries);
  doubleClick(1);
  EXPECT_EQ((std::vector<std::string>{"big 7 2", "mini 9"}), entries);
  // With its dialog still open, entering room 7 from the menu would do nothing and the third entry
  // would never come.
  for (NuqWindow* w : {main_->findWindow(NW_ENTER_BIG_ROOM, 7, 0), main_->findWindow(NW_ENTER_MINI_ROOM, 9, 0)})
    delete w;

  // The right-click menu's two commands act on the room clicked.
  plat::ui::RecordingAnswerer menus;
  auto choose = [&](int index, UINT command) {
    const CRect row = list.GetItemRect(index);
    // Must be queued before the click, because the click opens the menu and the answer is taken at
    // that moment.
    menus.QueueMenuCommand(command);
    EXPECT_EQ("", plat::ui::UserClick(&list, row.left + 30, row.CenterPoint().y, true)) << index;
  };
  choose(0, ID_ROOM_ENTER);
  // The menu's command takes effect only after messages have been pumped, so the result is waited
  // for.
  ASSERT_TRUE(WaitFor([&] { return entries.size() == 3; }));
  EXPECT_EQ((std::vector<std::string>{"big 7 2", "mini 9", "big 7 2"}), entries);
  choose(1, ID_ROOM_DELETE);
  ASSERT_TRUE(WaitFor([&] { return list.GetFolderItemCount(0) == 1; }));
  ASSERT_EQ(1, list.GetFolderItemCount(0));
  // The remaining row is room 7, so the delete hit the clicked row and not the first one.
  EXPECT_EQ(7u, list.ItemAt(0, 0)->Room()->id);
  // The room is gone from the link's favourites too, not only from the visible list.
  EXPECT_EQ(nullptr, main_->findMiniRoom(9));
  EXPECT_NE(nullptr, main_->findMiniRoom(7));
}

TEST_F(MainRoomRoomsTest, TheTenPersonPasswordPromptMasksItsInput) {
  // The dialog is run directly, without a room or a connection.
  CTenRoomPassDlg dlg(main_);
  plat::ui::RecordingAnswerer answers;
  bool masked = false;
  // Runs while DoModal() below is waiting; its click on OK is what lets DoModal() return.
  answers.QueueDialog([&](CDialog* d) {
    CWnd* edit = d->GetDlgItem(IDC_TENROOM_PASS_EDIT);
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ("", plat::ui::UserFocus(d, IDC_TENROOM_PASS_EDIT));
    EXPECT_EQ("", plat::ui::UserKey(edit, "abc123"));
    auto* line = qobject_cast<QLineEdit*>(edit->GetWidget());
    // Noted while the dialog is open, as its edit widget is not to be relied on after it closes.
    masked = line && line->echoMode() == QLineEdit::Password;
    const std::string png = testing_support::ArtefactPath("talvo", "tenroom_pass.png");
    EXPECT_TRUE(plat::ui::RenderToPng(d, png.c_str()));
    CString caption;
    d->GetWindowText(caption);
    EXPECT_EQ(std::string("输入视频房间密码"), std::string(caption));
    EXPECT_EQ("", plat::ui::UserClickItem(d, IDOK));
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(masked);
  // Read after the dialog has closed, so the text must have been copied out of the edit field on
  // OK.
  EXPECT_EQ(std::string("abc123"), std::string(dlg.Password()));
}

}  // namespace
