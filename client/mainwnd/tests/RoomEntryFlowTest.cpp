// Entering a big room the way a user does: the whole client signed in to the
// IM server double, the test plug-in loaded as the chat-room plug-in, the
// entry request granted by the IM server double with the address of the room
// server double, the room connection logging on there. Both doubles on
// loopback addresses of their own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/app/tests/TalvoFixture.h"
#include "client/core/MD5.h"
#include "client/core/NuqWindow.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/WaitFor.h"
#include "testing/roomserver/RoomServerDouble.h"
#include "testing/testplugin/PluginCallLog.h"

namespace fs = std::filesystem;

namespace {

// An entry dialog as the tests stand it in: made with new, it goes when its
// user does, as the real one closes itself.
struct EntryDialog : NuqWindow {
  using NuqWindow::NuqWindow;
  void onUserGone() override { delete this; }
};

constexpr const char* kImServerIp = "127.0.35.1";
constexpr const char* kRoomServerIp = "127.0.35.2";
constexpr uint32_t kRoomServerHostOrder = 0x7F002302;  // 127.0.35.2
constexpr uint16_t kEnterRoom = 0x0015;
constexpr uint16_t kEnterRoomReply = 0x0015;
constexpr DWORD kOwnUin = 10001;
const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";

imserver::Bytes Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
imserver::Bytes Be16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
imserver::Bytes Cat(std::initializer_list<imserver::Bytes> parts) {
  imserver::Bytes out;
  for (const imserver::Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The room documents the test plug-in was handed, declaration cut off.
std::vector<std::string> RoomDocs() {
  const std::string marker = "OnRcvXMLMessage ";
  std::vector<std::string> docs;
  for (const std::string& line : testplugin::Lines()) {
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    std::string doc = line.substr(at + marker.size());
    if (doc.rfind(kDecl, 0) == 0) doc.erase(0, kDecl.size());
    docs.push_back(doc);
  }
  return docs;
}

// A stored record as its bytes.
struct RawRecord : DBSerialize {
  void save(DBOutStream&) override {}
  void load(DBInStream& in) override {
    while (in.remaining() > 0) {
      uint8_t b = 0;
      in >> b;
      bytes.push_back(b);
    }
  }
  std::vector<uint8_t> bytes;
};

size_t Count(const std::vector<std::string>& docs, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& d : docs)
    if (d.rfind(prefix, 0) == 0) ++n;
  return n;
}

class RoomEntryFlowTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    StartWorld(kImServerIp);
    const std::string prog = scratch_ + "/prog";
    talvo_test::BuildProgramFolder(prog, {"plugins"});
    fs::create_directories(prog + "/plugins");
    fs::copy_file(fs::path(TESTPLUGIN_DIR) / "libtestplugin_chat.so", prog + "/plugins/libimTest.so");
    plat::SetProgramFolder(prog);
    testplugin::Clear();

    ASSERT_TRUE(rooms_.Start(0, kRoomServerIp));
    roomserver::LogonReply reply;
    reply.roomType = 2;
    reply.money = 777;
    reply.received = 888;
    reply.ownByte1 = 4;
    rooms_.SetLogonReply(reply);

    // The IM server grants every entry on the room server double; the room
    // type travels in the result field.
    const uint16_t roomPort = rooms_.Port();
    server_->SetHandler(kEnterRoom, [this, roomPort](imserver::Exchange& x) {
      const imserver::Bytes& b = x.request().body;
      if (b.size() < 5) return;
      const uint32_t roomId = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
      {
        std::lock_guard<std::mutex> hold(lock_);
        asked_.emplace_back(roomId, b[4]);
      }
      x.Reply(kEnterRoomReply, Cat({Be32(roomId), Be16(b[4]), Be32(kRoomServerHostOrder), Be16(roomPort)}), true);
    });
  }
  void TearDown() override {
    rooms_.Stop();
    plat::SetProgramFolder("");
    TalvoFixture::TearDown();
  }
  std::vector<std::pair<uint32_t, uint8_t>> Asked() {
    std::lock_guard<std::mutex> hold(lock_);
    return asked_;
  }

  roomserver::RoomServerDouble rooms_;
  std::mutex lock_;
  std::vector<std::pair<uint32_t, uint8_t>> asked_;
};

TEST_F(RoomEntryFlowTest, ASignedInClientEntersABigRoomThroughTheImServer) {
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  talvo_test::LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  std::vector<std::string> entries, closed;
  std::vector<std::string> firstDocs, againDocs;
  std::vector<std::pair<uint32_t, uint8_t>> askedAfterAgain;
  std::string digest;
  BYTE optionByte = 0;
  ULONGLONG balance = 0, balance2 = 0;
  bool connected = false, dialogGone = false;
  int phase = 0;
  talvo_test::SessionWatch watch(app, [&] {
    CMainRoomEx* main = g_pMainRoom;
    if (!main || !main->IsLoggedIn()) return false;
    switch (phase) {
      case 0: {
        MainRoomOpeners& o = main->Openers();
        o.enterBigRoom = [&](DWORD roomId, int type, CWnd*) {
          entries.push_back("big " + std::to_string(roomId) + " " + std::to_string(type));
          new EntryDialog(NW_ENTER_BIG_ROOM, roomId);
        };
        o.closeEntryDialog = [&](NuqWindow* window) {
          closed.push_back(std::to_string(window->type) + " " + std::to_string(window->uin));
          delete window;
        };
        digest = main->ownUser.passwordDigest;
        optionByte = static_cast<BYTE>(main->options.flags & 0xFF);
        testplugin::Clear();
        main->EnterBigRoom(7, 2);
        phase = 1;
        return false;
      }
      case 1: {
        const RoomRecord* record = main->findRoomRecord(7);
        if (!record || record->connected != 1 || Count(RoomDocs(), "<UPDATEMONEY>") == 0) return false;
        connected = true;
        dialogGone = main->findWindow(NW_ENTER_BIG_ROOM, 7, 0) == nullptr;
        balance = main->balance;
        balance2 = main->balance2;
        firstDocs = RoomDocs();
        testplugin::Clear();
        // Entered already: no second request, the window asked for again.
        main->EnterBigRoom(7, 2);
        phase = 2;
        return false;
      }
      case 2: {
        const std::vector<std::string> docs = RoomDocs();
        if (Count(docs, "<OPENROOM>") == 0 || Count(docs, "<ROOMINFO>") == 0) return false;
        againDocs = RoomDocs();
        askedAfterAgain = Asked();
        // Whatever entry dialog is left goes before the session ends.
        while (NuqWindow* w = main->findWindow(NW_ENTER_BIG_ROOM, 0, 0)) delete w;
        return true;
      }
    }
    return false;
  }, 30000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut()) << "phase " << phase << " asked " << Asked().size() << " logons "
                                 << rooms_.CommandsOf(256).size();

  // The entry request: room 7 as a big room.
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint8_t>>{{7, 2}}), Asked());
  EXPECT_EQ(std::vector<std::string>{"big 7 2"}, entries);

  // The room server saw the own number and the log-on body: the password
  // digest, no room password, the machine id (raw, little-endian) and the
  // option byte.
  ASSERT_EQ(1u, rooms_.CommandsOf(256).size());
  EXPECT_EQ(kOwnUin, rooms_.Client().userId);
  EXPECT_EQ(PasswordDigestText("demo1"), digest);
  roomserver::Bytes body = {0x00, static_cast<uint8_t>(digest.size() + 1)};
  body.insert(body.end(), digest.begin(), digest.end());
  body.insert(body.end(), {0x00, 0x00, 0x01, 0x00});
  for (int i = 0; i < 8; ++i) {
    const uint32_t half = app.m_machineId[i / 4];
    body.push_back(static_cast<uint8_t>(half >> (8 * (i % 4))));
  }
  body.push_back(optionByte);
  EXPECT_EQ(body, rooms_.CommandsOf(256).front().body);

  // After the log-on reply: the window, the own state and the balances.
  EXPECT_TRUE(connected);
  EXPECT_TRUE(dialogGone);
  EXPECT_EQ(std::vector<std::string>{"22 7"}, closed);
  ASSERT_GE(firstDocs.size(), 3u);
  EXPECT_EQ("<OPENROOM><RoomID>7</RoomID><ROOMTYPE>2</ROOMTYPE></OPENROOM>", firstDocs[0]);
  EXPECT_EQ("<MYINFO><FID>7</FID><ACCOUNTSTATE>4</ACCOUNTSTATE></MYINFO>", firstDocs[1]);
  EXPECT_EQ(1u, Count(firstDocs, "<UPDATEMONEY><RMID>7</RMID><MONEY>777</MONEY><RECEIVED>888</RECEIVED>"));
  EXPECT_EQ(777u, balance);
  EXPECT_EQ(888u, balance2);

  // Entering again asked the server nothing; the plug-in had no window for
  // the room, so its lists came again after OPENROOM.
  EXPECT_EQ(1u, askedAfterAgain.size());
  ASSERT_FALSE(againDocs.empty());
  EXPECT_EQ("<OPENROOM><RoomID>7</RoomID><ROOMTYPE>2</ROOMTYPE></OPENROOM>", againDocs[0]);
  EXPECT_EQ(1u, Count(againDocs, "<ROOMINFO>"));
  EXPECT_EQ(std::vector<std::string>{"big 7 2"}, entries);
  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "message box: " << box.text.str();

  // The account was new here: with its contact list the favourite-room
  // list's layout was stored, the one default folder without rooms.
  SetDataFolder((root_ + "/10001/").c_str());
  RawRecord layout;
  ASSERT_TRUE(LoadRecord(MINIROOM_DB, KEY_LIST_LAYOUT, layout));
  const std::string folder = "视聊娱乐房间";
  std::vector<uint8_t> expected = {
      0x80, 0x80, 0xC0, 0x00,  // background colour, the list bar's default
      0x00, 0x00, 0x00, 0x00,  // text colour
      0x00,                    // small icons
      0x01, 0x00,              // one folder
      static_cast<uint8_t>(folder.size() + 1), 0x00};
  expected.insert(expected.end(), folder.begin(), folder.end());
  expected.insert(expected.end(), {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00});  // no room; the last value
  EXPECT_EQ(expected, layout.bytes);
}

// The entertainment-room port (UDP 63000) held as another program holding an
// entertainment room would hold it. When something else holds it already,
// it is held all the same.
class HeldEntertainmentPort {
 public:
  HeldEntertainmentPort() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(63000);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (m_fd >= 0) ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~HeldEntertainmentPort() {
    if (m_fd >= 0) ::close(m_fd);
  }

 private:
  int m_fd = -1;
};

// The two-rooms rule refuses the entry; the session then ends with the
// entry dialog still registered (a stand-in the refusal cannot close) and the
// refusal's box still up.
TEST_F(RoomEntryFlowTest, WithTheEntertainmentPortHeldTheEntryIsRefusedAndTheSessionEndsCleanly) {
  HeldEntertainmentPort port;
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  talvo_test::LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  bool refused = false, recordless = false, entryLeft = false;
  int phase = 0;
  talvo_test::SessionWatch watch(app, [&] {
    CMainRoomEx* main = g_pMainRoom;
    if (!main || !main->IsLoggedIn()) return false;
    if (phase == 0) {
      main->Openers().enterBigRoom = [](DWORD roomId, int, CWnd*) { new EntryDialog(NW_ENTER_BIG_ROOM, roomId); };
      main->EnterBigRoom(7, 2);
      phase = 1;
      return false;
    }
    const HWND box = ::FindWindow(nullptr, "提示");
    if (!box) return false;
    CWnd* text = CWnd::FromHandle(box)->GetDlgItem(CIMMsgDlg::kTextId);
    if (!text) return false;
    CString shown;
    text->GetWindowText(shown);
    refused = shown.str() == "非中会以上用户不能同时进入2个娱乐房间";
    recordless = main->findRoomRecord(7) == nullptr;
    entryLeft = main->findWindow(NW_ENTER_BIG_ROOM, 7, 0) != nullptr;
    return true;
  }, 30000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  // The box outlived the session; its OK clicked, it goes by itself.
  const HWND box = ::FindWindow(nullptr, "提示");
  EXPECT_NE(nullptr, box);
  if (box) {
    EXPECT_EQ("", plat::ui::UserClickItem(CWnd::FromHandle(box), IDOK));
    EXPECT_TRUE(testing_support::WaitFor([box] { return !::IsWindow(box); }, 5000));
  }
  ASSERT_FALSE(watch.timedOut()) << "phase " << phase << " asked " << Asked().size();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(recordless);
  EXPECT_TRUE(entryLeft);
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint8_t>>{{7, 2}}), Asked());
  EXPECT_TRUE(rooms_.CommandsOf(256).empty());
}

}  // namespace
