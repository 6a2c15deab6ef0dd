// The game lobby bridge of the main window: the lobby's reports as bytes
// built by hand, the start document the lobby gets, and the game-room
// favourites kept in "gameroom.db" and shown in the game list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/core/UserDB.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/GameLobbyMessage.h"
#include "client/mainwnd/MainRoomEx.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/WindowIpc.h"
#include "platform/xml/Markup.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

// ---------------------------------------------------------------- the reader

TEST(GameLobbyMessageTest, ReadsTheFieldsTheMainWindowUses) {
  // The row with the embedded zero needs its explicit length of 30: 23 bytes of document, the
  // zero, 5 bytes of junk and the literal's own terminator. Without the length, std::string would
  // stop at byte 23 and the row would test nothing.
  const struct Case {
    const char* name;
    std::string text;
    bool read;
    DWORD command, dest;
    const char* param1;
    const char* param2;
  } cases[] = {
      {"all fields", "<MSG ver=\"1\"><CMD>8</CMD><FROMUIN>10001</FROMUIN><DESTUIN>10002</DESTUIN>"
                     "<PARAM1>12</PARAM1><PARAM2>A</PARAM2></MSG>",
       true, 8, 10002, "12", "A"},
      {"with a declaration", "<?xml version=\"1.0\"?>\r\n<MSG><CMD>1</CMD><PARAM1>0</PARAM1></MSG>", true, 1, 0, "0",
       ""},
      {"no command reads as 0", "<MSG><DESTUIN>5</DESTUIN></MSG>", true, 0, 5, "", ""},
      {"the text ends at its zero", std::string("<MSG><CMD>3</CMD></MSG>\0<junk", 30), true, 3, 0, "", ""},
      {"another root", "<GAMEINVITE><CMD>1</CMD></GAMEINVITE>", false, 0, 0, "", ""},
      {"not well-formed", "<MSG><CMD>1</CMD>", false, 0, 0, "", ""},
      {"empty", "", false, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameLobbyMessage m;
    // No row expects 99, so a reader that writes to the output of a refused text is caught below.
    m.command = 99;
    ASSERT_EQ(c.read, ReadGameLobbyMessage(c.text.data(), c.text.size(), &m));
    if (!c.read) {
      EXPECT_EQ(99u, m.command);  // left as it was
      continue;
    }
    EXPECT_EQ(c.command, m.command);
    EXPECT_EQ(c.dest, m.destUin);
    EXPECT_EQ(c.param1, m.param1);
    EXPECT_EQ(c.param2, m.param2);
  }
  // A text cut short is never read past its end.
  const char cut[] = {'<', 'M', 'S', 'G', '>', '<', 'C'};
  // The array has no terminator, and sizeof gives exactly its 7 bytes, so the length is the only
  // thing that tells the reader where to stop.
  GameLobbyMessage m;
  EXPECT_FALSE(ReadGameLobbyMessage(cut, sizeof cut, &m));
}

TEST(GameLobbyMessageTest, HandlesAreDecimalNumbersOfSixtyFourBits) {
  // Leading blanks are skipped, and reading stops at the first character that is no digit.
  // 17179869188 is 2^34 + 4, so a value cut to 32 bits would come out as 4. 2^64 - 1 is the
  // largest number that fits; one more reads as 0 and does not stick at the maximum.
  EXPECT_EQ(0u, LobbyHandleValue(""));
  EXPECT_EQ(0u, LobbyHandleValue("x12"));
  EXPECT_EQ(65536u, LobbyHandleValue(" 65536"));
  EXPECT_EQ(17179869188u, LobbyHandleValue("17179869188abc"));
  EXPECT_EQ(18446744073709551615u, LobbyHandleValue("18446744073709551615"));
  EXPECT_EQ(0u, LobbyHandleValue("18446744073709551616"));  // does not fit
}

// ---------------------------------------------------------------- the main window

// The main window with the services other areas give recorded.
class LobbyRoom : public CMainRoomEx {
 public:
  static constexpr UINT kMarker = WM_APP + 77;
  // The handler only raises the flag. Posted messages are taken in order, so a raised flag tells
  // that the messages posted earlier have been taken from the queue.
  LobbyRoom() {
    OnMessage(kMarker, [this](WPARAM, LPARAM) -> LRESULT {
      marker = true;
      return 0;
    });
  }
  bool marker = false;
  // These overrides write a line of text where the real services would act. All but the broadcast
  // share one vector, so a test can check the order of calls across services as well as their
  // arguments.
  void ShowContactInfo(DWORD uin) override { calls.push_back("profile " + std::to_string(uin)); }
  void AddFriend(DWORD uin, int flag) override {
    calls.push_back("friend " + std::to_string(uin) + " " + std::to_string(flag));
  }
  void OpenChatWindow(DWORD uin) override { calls.push_back("chat " + std::to_string(uin)); }
  void CheckForUpdate(int visible) override { calls.push_back("update " + std::to_string(visible)); }
  // Keeps the message type alone; the three values are dropped.
  void BroadcastHostMessage(UINT type, long, long, long) override { host.push_back(type); }
  std::vector<std::string> calls;
  std::vector<UINT> host;
};

class GameLobbyTest : public talvo_test::TalvoFixture {
 protected:
  // The world and the skin come first, then the application object, whose data root and program
  // folder are pointed at the test's own directories.
  void SetUp() override {
    StartWorld(nullptr);
    LoadSkinAndResources();
    app_ = std::make_unique<CTalvoApp>();
    app_->m_strDataRoot = root_ + "\\";
    // Ends in a slash because file names are appended to it directly.
    program_ = scratch_ + "/program/";
    std::filesystem::create_directories(program_);
    app_->m_strPath = program_;
  }
  // Undoes SetUp in reverse: the windows go while the application object still exists, and the
  // base fixture's world goes last.
  void TearDown() override {
    CloseRoom();
    CloseNotices();
    app_.reset();
    TalvoFixture::TearDown();
  }

  // May be called with nothing open, as OpenRoom and TearDown both do. The room goes before the
  // host window that is its parent, and its window is destroyed before the C++ object so that
  // closing messages still find their handlers.
  void CloseRoom() {
    if (room_) {
      room_->DestroyWindow();
      room_.reset();
    }
    if (host_.m_hWnd) host_.DestroyWindow();
  }

  // A main window of user 10001, signed in, its store open and its game
  // list set up as before a log-in.
  LobbyRoom& OpenRoom() {
    // Lets a test call OpenRoom a second time to play a new sign-in with an empty window and the
    // same files on disk.
    CloseRoom();
    EXPECT_TRUE(host_.CreateEx(0, nullptr, "host", WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0));
    host_.ShowWindow(SW_SHOW);
    room_ = std::make_unique<LobbyRoom>();
    EXPECT_TRUE(room_->Create(IDD_MAINROOM, &host_));
    room_->SetWindowPos(nullptr, 0, 0, 300, 600, SWP_NOZORDER);
    room_->ShowWindow(SW_SHOW);
    // The account folder has to exist before the record files are opened in it; SetDataFolder then
    // gets the same folder with its closing separator.
    std::filesystem::create_directories(root_ + "/10001");
    SetDataFolder((root_ + "\\10001\\").c_str());
    room_->ownUser.uin = 10001;
    room_->ownUser.status = STATUS_ONLINE;
    room_->InitNewAccountDefaults();
    return *room_;
  }

  // Hands `text` (and its zero) to the window as the lobby does, and waits
  // until the window has handled it.
  static void Report(LobbyRoom& room, const std::string& text) {
    std::vector<char> data(text.begin(), text.end());
    // The zero is added before the sizes are taken, so cbData counts it: a text of 10 bytes is
    // sent as 11.
    data.push_back('\0');
    COPYDATASTRUCT cds{};
    cds.dwData = data.size();
    cds.cbData = static_cast<DWORD>(data.size());
    cds.lpData = data.data();
    EXPECT_EQ(0, room.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    // The report is handled from the window's queue; a marker posted after
    // it arrives after it.
    room.marker = false;
    room.PostMessage(LobbyRoom::kMarker, 0, 0);
    // An ASSERT leaves only the function it stands in. After a timeout the test is marked as
    // failed, but the caller goes on with its next line.
    ASSERT_TRUE(WaitFor([&] { return room.marker; }, 5000));
  }
  static std::string Msg(const std::string& fields) { return "<MSG ver=\"1\">" + fields + "</MSG>"; }

  // The texts of the notice boxes open now, each closed once read.
  static std::vector<std::string> TakeNotices() {
    // Boxes are found by their caption, one at a time. Each must be destroyed inside the loop, or
    // FindWindow would return the same box for ever. Reading also empties: a second call returns
    // only notices that came up since.
    std::vector<std::string> texts;
    while (HWND h = ::FindWindow(nullptr, GetBrandCaption())) {
      CWnd* box = CWnd::FromHandle(h);
      CString text;
      box->GetDlgItemText(990, text);
      texts.push_back(text.str());
      box->DestroyWindow();
    }
    return texts;
  }
  static void CloseNotices() { TakeNotices(); }

  std::unique_ptr<CTalvoApp> app_;
  std::string program_;
  CWnd host_;
  // Declared last and so destroyed first, before host_ and app_, even when TearDown did not reset
  // it.
  std::unique_ptr<LobbyRoom> room_;
};

// Reads the ids back from the record file and not from the window's memory, so it shows what was
// really saved, in the order the loader gives.
std::vector<DWORD> StoredRooms() {
  RecordList<NuqGameRoomInfo> records;
  LoadGameRoomRecords(records);
  std::vector<DWORD> ids;
  for (const auto& r : records) ids.push_back(r->id);
  return ids;
}

TEST_F(GameLobbyTest, TheLobbyStartsWithItsDocumentInItsEnvironment) {
  LobbyRoom& room = OpenRoom();
  room.ownUser.passwordDigest = "0123456789abcdef0123456789abcdef";
  room.memberLevel = 3;
  app_->m_nVideoDevices = 1;
  app_->m_nAudioDevices = 0;
  // Collects what StartGameHall asks of the shell, so the test can look at each request and at the
  // absence of one.
  plat::ui::RecordingShell shell;

  room.StartGameHall(0);
  EXPECT_TRUE(shell.Requests().empty()) << "no lobby program in the folder";

  const std::string lobby = program_ + "Ludora";
  // The temporary stream closes at the end of this statement, so the script is written out before
  // its mode is changed to executable.
  std::ofstream(lobby) << "#!/bin/sh\n";
  ::chmod(lobby.c_str(), 0700);
  // The program is in place now, so only the offline status can be the reason for the second
  // refusal.
  room.ownUser.status = STATUS_OFFLINE;
  room.StartGameHall(0);
  EXPECT_TRUE(shell.Requests().empty()) << "offline";

  room.ownUser.status = STATUS_ONLINE;
  // The argument 1 comes back as ROOMTYPE in the document below.
  room.StartGameHall(1);
  ASSERT_EQ(1u, shell.Requests().size());
  const plat::ui::ShellRequest r = shell.Requests()[0];
  EXPECT_EQ(plat::ui::ShellRequest::Program, r.kind);
  EXPECT_EQ(lobby, r.target);
  EXPECT_EQ(program_, r.directory.str());
  EXPECT_EQ(SW_SHOW, r.show);
  // The document holds the password digest: it travels in the environment,
  // never on the command line every local user can read.
  EXPECT_TRUE(r.args.empty());
  ASSERT_EQ(1u, r.environment.size());
  const std::string prefix = "LUDORA_START=";
  // Checked with ASSERT because the next line cuts the entry at the prefix's length: the document
  // starts at index 13.
  ASSERT_EQ(prefix, r.environment[0].substr(0, prefix.size()));
  const std::string doc = r.environment[0].substr(prefix.size());
  const std::string declaration = "<?xml version=\"1.0\"?>";
  EXPECT_EQ(declaration, doc.substr(0, declaration.size()));
  CMarkup xml;
  ASSERT_TRUE(xml.SetDoc(doc));
  ASSERT_TRUE(xml.FindElem("MSG"));
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(room.m_hWnd));
  // The values trace back to what was set above: VIDEO and AUDIO to the device counts 1 and 0,
  // USERTYPE to memberLevel 3, UIN to OpenRoom. HANDLE is the window handle written as a decimal
  // number.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"CMD", "GAMESTART"}, {"HANDLE", handle}, {"UIN", "10001"},  {"PWD", "0123456789abcdef0123456789abcdef"},
      {"VIDEO", "1"},       {"AUDIO", "0"},     {"ROOMTYPE", "1"}, {"USERTYPE", "3"}};
  // All children are gathered in document order, so an extra, missing or moved element fails the
  // comparison just as a wrong value does.
  std::vector<std::pair<std::string, std::string>> children;
  while (xml.FindChildElem()) children.emplace_back(xml.GetChildTagName(), xml.GetChildData());
  EXPECT_EQ(expected, children);
}

// The lobby stands apart: a second program (the kit's test peer) sends its
// report to the number the start document gave, as the lobby does.
int SendFromAnotherProgram(const std::string& handle, const std::string& text) {
  // The text travels as hex so that its brackets, quotes and closing zero survive the command
  // line: "<M" becomes 3c4d, and 00 ends it. The unsigned char matters for Chinese text, since a
  // negative char would print as eight digits.
  QString hex;
  for (unsigned char c : text) hex += QString::asprintf("%02x", c);
  hex += "00";
  QProcess peer;
  peer.start(QCoreApplication::applicationDirPath() + "/plat_ui_peer",
             {"sendto", QString::fromStdString(handle), hex});
  if (!peer.waitForStarted(5000)) return -1;
  // Polls the state instead of blocking in waitForFinished: the window the peer sends to belongs
  // to this thread, which must stay free to answer.
  if (!WaitFor([&] { return peer.state() == QProcess::NotRunning; }, 20000)) {
    peer.kill();
    peer.waitForFinished(2000);
    return -2;
  }
  // The peer's own exit code, with 0 taken as success by the callers. The negative results tell
  // the failures apart: -1 did not start, -2 ran past 20 seconds and was killed, -3 crashed.
  return peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -3;
}

TEST_F(GameLobbyTest, TheLobbyReachesTheMainWindowByTheNumberInHandle) {
  // The process id keeps the class names of test runs side by side apart.
  const std::string cls = "GameLobbyTest" + std::to_string(::getpid());
  ASSERT_NE(0, RegisterWindowClass(cls.c_str()));
  LobbyRoom& room = OpenRoom();
  CMarkup start;
  ASSERT_TRUE(start.SetDoc(room.GameStartDocument(0)));
  ASSERT_TRUE(start.FindElem("MSG"));
  ASSERT_TRUE(start.FindChildElem("HANDLE"));
  const std::string handle = start.GetChildData();

  // Sets a lobby window first, so that the null found at the end proves the peer's report arrived;
  // without this line it would be null from the start.
  Report(room, Msg("<CMD>1</CMD><PARAM1>4660</PARAM1>"));
  ASSERT_EQ(0, SendFromAnotherProgram(handle, Msg("<CMD>1</CMD><PARAM1>0</PARAM1>")));
  ASSERT_EQ(0, SendFromAnotherProgram(handle, Msg("<CMD>8</CMD><PARAM1>12</PARAM1><PARAM2>A</PARAM2>")));
  // The peer may have exited while its reports still wait in the window's queue, so a fresh marker
  // is posted behind them before anything is checked.
  room.marker = false;
  room.PostMessage(LobbyRoom::kMarker, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return room.marker; }, 5000));
  EXPECT_EQ(nullptr, room.GameLobbyWindow());
  EXPECT_EQ(std::vector<std::string>{"房间收藏成功!"}, TakeNotices());
  EXPECT_EQ(std::vector<DWORD>{12}, StoredRooms());
  EXPECT_TRUE(UnregisterClass(cls.c_str()));
}

TEST_F(GameLobbyTest, ReportsReachTheServicesTheyName) {
  LobbyRoom& room = OpenRoom();
  // With command 1, PARAM1 is the lobby's window as a number, and 0 means none. 4660 need not be a
  // real window here, as only the stored value is compared.
  Report(room, Msg("<CMD>1</CMD><PARAM1>0</PARAM1>"));
  EXPECT_EQ(nullptr, room.GameLobbyWindow());
  Report(room, Msg("<CMD>1</CMD><PARAM1>4660</PARAM1>"));
  EXPECT_EQ(reinterpret_cast<HWND>(static_cast<uintptr_t>(4660)), room.GameLobbyWindow());
  Report(room, Msg("<CMD>3</CMD><DESTUIN>10002</DESTUIN>"));
  Report(room, Msg("<CMD>4</CMD><DESTUIN>10003</DESTUIN>"));
  Report(room, Msg("<CMD>5</CMD><DESTUIN>10004</DESTUIN>"));
  Report(room, Msg("<CMD>7</CMD>"));
  // Changes nothing, as neither an unknown command nor a text without MSG do.
  Report(room, Msg("<CMD>6</CMD><DESTUIN>10002</DESTUIN>"));
  Report(room, Msg("<CMD>99</CMD><DESTUIN>10002</DESTUIN>"));
  Report(room, "<GAME><CMD>3</CMD><DESTUIN>10002</DESTUIN></GAME>");
  Report(room, "not a document");
  // The whole vector is compared, so a call made by one of the last four reports would show up as
  // a fifth entry.
  EXPECT_EQ((std::vector<std::string>{"profile 10002", "friend 10003 0", "chat 10004", "update 1"}), room.calls);
  EXPECT_EQ(reinterpret_cast<HWND>(static_cast<uintptr_t>(4660)), room.GameLobbyWindow());
  EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(GameLobbyTest, KeptRoomsAreStoredListedAndTippedAndComeBackAtTheNextSignIn) {
  LobbyRoom& room = OpenRoom();
  // A room number of 0 is answered with a failure notice, unlike the empty or absent PARAM1 below,
  // which brings no notice at all.
  Report(room, Msg("<CMD>8</CMD><PARAM1>0</PARAM1><PARAM2>zero</PARAM2>"));
  EXPECT_EQ(std::vector<std::string>{"游戏房间收藏失败!"}, TakeNotices());
  // The lobby's enemy report: command 8 without PARAM1, or with it empty.
  Report(room, Msg("<CMD>8</CMD><FROMUIN>10001</FROMUIN><DESTUIN>10002</DESTUIN><PARAM1></PARAM1>"));
  Report(room, Msg("<CMD>8</CMD><FROMUIN>10001</FROMUIN><DESTUIN>10002</DESTUIN>"));
  EXPECT_TRUE(TakeNotices().empty());
  Report(room, Msg("<CMD>8</CMD><PARAM1>12</PARAM1><PARAM2>A</PARAM2>"));
  EXPECT_EQ(std::vector<std::string>{"房间收藏成功!"}, TakeNotices());
  // The number alone decides what counts as a duplicate. The new name is dropped too: room 12 is
  // still called A after the next sign-in.
  Report(room, Msg("<CMD>8</CMD><PARAM1>12</PARAM1><PARAM2>A again</PARAM2>"));
  EXPECT_EQ(std::vector<std::string>{"已经收藏过此房间!"}, TakeNotices());
  Report(room, Msg("<CMD>8</CMD><PARAM1>34</PARAM1><PARAM2>B</PARAM2>"));
  EXPECT_EQ(std::vector<std::string>{"房间收藏成功!"}, TakeNotices());
  EXPECT_EQ((std::vector<DWORD>{12, 34}), StoredRooms());
  ASSERT_EQ(2, room.m_GameList.GetFolderItemCount(0));

  // Hovering room A.
  room.SelectTab(3);
  CGameCtrl& list = room.m_GameList;
  const CRect a = list.GetItemRect(0);
  ASSERT_EQ("", plat::ui::UserMove(&list, a.CenterPoint().x, a.top + 12));
  // The tip is put together from the room's name and number, here A and 12.
  EXPECT_EQ(std::string("Xolva游戏房间A(12)"), std::string(list.Tip().GetToolText(&list)));
  EXPECT_EQ(RGB(0, 0, 0), list.Tip().GetTipTextColor());
  EXPECT_TRUE(list.Tip().IsActive());
  // The picture is saved for people to look at; the test checks that saving works, not what the
  // pixels show.
  const QImage image = plat::ui::RenderToImage(&room);
  EXPECT_TRUE(image.save(QString::fromStdString(testing_support::ArtefactPath("game-lobby", "game-rooms.png"))));

  // Signed out and in again: the rooms come from the store.
  CloseRoom();
  LobbyRoom& again = OpenRoom();
  // Drops the broadcasts recorded while the window opened, so the check below sees only what
  // LoadGameRoomList sends.
  again.host.clear();
  again.LoadGameRoomList();
  ASSERT_EQ(2, again.m_GameList.GetFolderItemCount(0));
  EXPECT_EQ(std::string("A"), again.m_GameList.ItemAt(0, 0)->name);
  EXPECT_EQ(std::string("B"), again.m_GameList.ItemAt(0, 1)->name);
  EXPECT_EQ(2u, again.gameRooms.size());
  EXPECT_EQ(0, again.m_GameList.m_bLargeIcon);
  EXPECT_EQ(std::vector<UINT>{HOSTMSG_SMALL_ICONS}, again.host);

  // "删除游戏" of the room's right-click menu takes it out of all three.
  again.SelectTab(3);
  // Index 1 is room B, number 34, the one that must be gone afterwards.
  const CRect b = again.m_GameList.GetItemRect(1);
  plat::ui::RecordingAnswerer menus;
  // The answer has to be queued before the click, because the menu opens and asks for its choice
  // while the click is being handled.
  menus.QueueMenuCommand(ID_GAME_DELETE);
  ASSERT_EQ("", plat::ui::UserClick(&again.m_GameList, b.CenterPoint().x, b.top + 12, true));
  ASSERT_EQ(1u, menus.Menus().size());
  // The line's command comes posted.
  ASSERT_TRUE(WaitFor([&] { return again.m_GameList.GetFolderItemCount(0) == 1; }));
  EXPECT_EQ(std::vector<DWORD>{12}, StoredRooms());
  EXPECT_EQ(1, again.m_GameList.GetFolderItemCount(0));
  EXPECT_EQ(nullptr, again.findGameRoom(34));
}

TEST_F(GameLobbyTest, AFullFolderTakesNoMoreRooms) {
  LobbyRoom& room = OpenRoom();
  // Fills memory only and writes no file, so the empty store at the end proves that the refused
  // room was not saved. The number 500 used below must stay above kMaxGameRooms, or it would name
  // a room already in the list.
  for (DWORD id = 1; id <= static_cast<DWORD>(CMainRoomEx::kMaxGameRooms); ++id) {
    // The room's collection and its list get the same pointer, and the test does not delete it.
    auto* r = new NuqGameRoomInfo;
    r->id = id;
    room.gameRooms.push_back(r);
    room.m_GameList.AddRoom(0, r, false);
  }
  Report(room, Msg("<CMD>8</CMD><PARAM1>500</PARAM1><PARAM2>late</PARAM2>"));
  EXPECT_EQ(std::vector<std::string>{"房间收藏数已经超过最大限制!"}, TakeNotices());
  EXPECT_EQ(nullptr, room.findGameRoom(500));
  EXPECT_TRUE(StoredRooms().empty());
}

}  // namespace
