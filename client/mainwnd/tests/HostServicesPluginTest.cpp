// The host services as a loaded plug-in meets them: the client signed in to
// the IM server double, the test plug-in loaded from the program folder by
// the main window, each service called from inside the module through the
// host object it was handed. One table of calls and answers, then what the
// server heard.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/app/tests/TalvoFixture.h"
#include "client/chatui/MsgDlg.h"
#include "client/core/UdpSession.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "include/hostadd/IMWindow.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "testing/common/WaitFor.h"

namespace fs = std::filesystem;

namespace {

using HostCall = std::string (*)(const std::string&);

// A plug-in window that, as the room windows do, takes itself off the
// host's list while it closes.
class SelfRemovingWindow : public CWnd, public IMWindow {
 public:
  explicit SelfRemovingWindow(DWORD id) : IMWindow("IMPTPCHAT", id) {}
  bool Open() {
    if (!CreateEx(0, nullptr, "plug-in window", WS_OVERLAPPED, CRect(0, 0, 80, 60), nullptr, 0)) return false;
    AddToPlugWinList(GetSafeHwnd());
    return true;
  }
  bool closed = false;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) {
      RemoveFromPlugWinList();
      closed = true;
      DestroyWindow();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class HostServicesPluginTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    StartWorld("127.0.77.1");
    imserver::Account me(kOwnUin, "svc-pw", "own");
    server_->AddAccount(me);
    UseProgramFolderWithTestPlugin();
  }
  void TearDown() override {
    plat::SetProgramFolder("");
    TalvoFixture::TearDown();
  }
  // The built program folder, but its plug-ins folder holds only the test
  // plug-in, under the name the loader looks for.
  void UseProgramFolderWithTestPlugin() {
    const std::string prog = scratch_ + "/prog";
    talvo_test::BuildProgramFolder(prog, {"plugins"});
    fs::create_directories(prog + "/plugins");
    fs::copy_file(fs::path(TESTPLUGIN_DIR) / "libtestplugin_chat.so", prog + "/plugins/libimTest.so");
    plugin_ = prog + "/plugins/libimTest.so";
    plat::SetProgramFolder(prog);
  }
  // The service caller of the module the main window loaded; null before.
  HostCall Caller() const {
    void* module = ::dlopen(plugin_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module) return nullptr;
    auto call = reinterpret_cast<HostCall>(::dlsym(module, "hostCall"));
    ::dlclose(module);  // the main window's own reference keeps it loaded
    return call;
  }

  static constexpr DWORD kOwnUin = 10001;
  std::string plugin_;
};

struct Row {
  const char* call;
  const char* expected;  // null: checked after the table
};

TEST_F(HostServicesPluginTest, APluginSignedInReachesEveryServiceAsTheHostPromises) {
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  talvo_test::LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "svc-pw")); });

  struct Outcome {
    std::string call, got, expected;
  };
  std::vector<Outcome> outcomes;
  std::string stockIcon, contactIcon, giftsFirst, giftsThird, giftsOf0, giftsOf3;
  int noticesBefore = 0, noticesAfterFirst = 0, noticesAfterSecond = 0;
  bool windowsClosed = false;
  std::string windowRows;
  int phase = 0;
  talvo_test::SessionWatch watch(app, [&] {
    if (!g_pMainRoom || !g_pMainRoom->IsLoggedIn()) return false;
    const HostCall call = Caller();
    if (!call) return false;
    if (phase == 0) {
      // The settings file rewritten between two questions is read again.
      std::ofstream(root_ + "/config/sys.cfg", std::ios::binary) << "[Video]\r\nSize=2\r\n";
      const std::string before = call("GetConfigInt VIDEOSIZE");
      std::ofstream(root_ + "/config/sys.cfg", std::ios::binary) << "[Video]\r\nSize=3\r\n";
      g_pMainRoom->balance = 10;
      GetTalvoApp()->m_giftList.m_secondGiftNames = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
      // An entered entertainment room: its record names its type.
      auto* entered = new RoomRecord;
      entered->roomId = 4243;
      entered->roomType = 2;
      if (!g_pMainRoom->addRoomRecord(entered)) delete entered;
      const Row rows[] = {
          {"GetConfigString ROOTDIR", nullptr},
          {"GetConfigString rootdir", "0 untouched"},
          {"GetConfigInt LANGUAGEID", "0 -7"},
          {"GetConfigInt VIDEOSIZE", "1 3"},
          {"UpdateMyInfo 10002 17", nullptr},  // another user: nothing changes
          {"UpdateMyInfo 10001 90", "83"},
          {"GetListItemText 12", "b2"},
          {"GetListItemText 35", ""},
          {"GetListItemText -1", ""},
          {"SetOptionFlag 19 1", "set"},
          {"GetOptionFlag 19", nullptr},
          {"SetOptionFlag 6 1", "set"},
          {"GetOptionFlag 6", "1 1"},
          {"GetContactFaceBitmap 10002", "(nil)"},
          {"GetRoomType 4242", "0"},
          {"GetRoomType 4243", "2"},
          {"AdjustMyMoney 11 0", "0"},
          {"OpenURL file:///etc/passwd", "0"},
          {"OpenURL http://example.com/", "1"},
      };
      for (const Row& row : rows) outcomes.push_back({row.call, call(row.call), row.expected ? row.expected : "?"});
      if (RoomRecord* left = g_pMainRoom->removeRoomRecord(4243)) {
        left->clear();
        delete left;
      }
      outcomes.push_back({"GetConfigInt VIDEOSIZE (first)", before, "1 2"});

      stockIcon = call("GetFaceIcon 5 2");
      contactIcon = call("GetContactFaceIcon 99999 5 2");
      giftsFirst = call("GetGiftImageList 1");
      giftsThird = call("GetGiftImageList 2");
      giftsOf0 = call("GetGiftImageList 0");
      giftsOf3 = call("GetGiftImageList 3");

      // Plug-in windows: by class and room, then all closed though each
      // takes itself off the list on the way.
      std::vector<std::unique_ptr<SelfRemovingWindow>> windows;
      for (DWORD id : {7001u, 7002u, 7003u}) {
        windows.push_back(std::make_unique<SelfRemovingWindow>(id));
        if (!windows.back()->Open()) return true;
      }
      char first[32], second[32];
      std::snprintf(first, sizeof first, "%p", static_cast<void*>(windows[0]->GetSafeHwnd()));
      std::snprintf(second, sizeof second, "%p", static_cast<void*>(windows[1]->GetSafeHwnd()));
      windowRows = call("FindPluginWindow IMPTPCHAT 0") + "|" + first + " " +
                   call("FindPluginWindow IMPTPCHAT 7002") + "|" + second + " " +
                   call("FindPluginWindow imptpchat 0") + " " + call("FindPluginWindow IMPTPCHAT 7099");
      call("CloseAllPluginWindows");
      windowsClosed = true;
      for (const auto& w : windows) windowsClosed = windowsClosed && w->closed;
      windowsClosed = windowsClosed && call("FindPluginWindow IMPTPCHAT 0") == "(nil)";

      call("SendLongTextMessage 17 61101,61102,61103");
      call("SendLongTextMessage 16 61101,61102,61103");
      call("SendLongTextMessage3 0 61101,61102,61103");

      noticesBefore = CMsgDlg::LiveCount();
      call("AddFavoriteRoom 70123 2 大厅");
      noticesAfterFirst = CMsgDlg::LiveCount();
      call("AddFavoriteRoom 70123 2 again");
      noticesAfterSecond = CMsgDlg::LiveCount();
      phase = 1;
      return false;
    }
    // The server has heard the profile, the three messages and the room.
    return !RequestsOf(UDP_UPDATE_MY_INFO).empty() && RequestsOf(UDP_SEND_MSG).size() >= 3 &&
           !RequestsOf(UDP_ADD_FAVORITE_ROOM).empty();
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut()) << "phase " << phase;

  for (const Outcome& o : outcomes) {
    if (o.expected != "?") {
      EXPECT_EQ(o.got, o.expected) << o.call;
    }
  }
  auto got = [&](const std::string& call) {
    for (const Outcome& o : outcomes) {
      if (o.call == call) return o.got;
    }
    return std::string("(not called)");
  };
  // The data root the test set, with a separator at its end.
  const std::string rootDir = got("GetConfigString ROOTDIR");
  ASSERT_GE(rootDir.size(), 3u);
  EXPECT_EQ(rootDir.substr(0, 2), "1 ");
  EXPECT_EQ(rootDir.substr(2, root_.size()), root_);
  EXPECT_TRUE(rootDir.back() == '\\' || rootDir.back() == '/') << rootDir;
  EXPECT_EQ(got("UpdateMyInfo 10002 17"), "0") << "another user's profile changed the own face";
  // Bit 19 is refused and never stored.
  EXPECT_EQ(got("GetOptionFlag 19").substr(2), "0");

  // A stranger's face is the stock face of that face and state.
  EXPECT_NE(stockIcon, "(nil)");
  EXPECT_EQ(contactIcon, stockIcon);
  // Class 0 and class 3 both get the third list.
  EXPECT_EQ(giftsOf0, giftsOf3);
  EXPECT_NE(giftsOf0, giftsFirst);
  EXPECT_NE(giftsOf0, giftsThird);

  // Windows: first of the class, the room's own, none by another spelling
  // or room.
  std::vector<std::string> parts;
  for (size_t at = 0, next; at <= windowRows.size(); at = next + 1) {
    next = windowRows.find(' ', at);
    if (next == std::string::npos) next = windowRows.size();
    parts.push_back(windowRows.substr(at, next - at));
  }
  ASSERT_EQ(parts.size(), 4u) << windowRows;
  for (int i = 0; i < 2; ++i) {
    const size_t bar = parts[i].find('|');
    EXPECT_EQ(parts[i].substr(0, bar), parts[i].substr(bar + 1)) << i;
  }
  EXPECT_EQ(parts[2], "(nil)");
  EXPECT_EQ(parts[3], "(nil)");
  EXPECT_TRUE(windowsClosed);

  // Besides the game lobby the signed-in client starts when the program is
  // there, the shell saw only the web address, maximised.
  std::vector<plat::ui::ShellRequest> pages;
  for (const plat::ui::ShellRequest& r : shell.Requests())
    if (r.kind == plat::ui::ShellRequest::Url) pages.push_back(r);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].show, SW_SHOWMAXIMIZED);

  // The own profile went out once, with face 83 first and no digest.
  const auto updates = RequestsOf(UDP_UPDATE_MY_INFO);
  ASSERT_EQ(updates.size(), 1u);
  ASSERT_FALSE(updates[0].body.empty());
  EXPECT_EQ(updates[0].body[0], 83);

  // Three messages: type 17, then 15 twice; the lines joined by new lines,
  // the three receivers after the text.
  const auto sent = RequestsOf(UDP_SEND_MSG);
  ASSERT_EQ(sent.size(), 3u);
  const BYTE types[] = {17, 15, 15};
  const char* texts[] = {"CLASS\n名称\n<OPENROOM/>", "CLASS\n名称\n<OPENROOM/>",
                         "CLASS_IM_PTP_CHAT_5/1/2006 1:01\nTestPlugin\n<OPENROOM/>"};
  for (size_t i = 0; i < sent.size(); ++i) {
    const auto& b = sent[i].body;
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b[0], types[i]) << i;
    const size_t length = size_t(b[1]) << 8 | b[2];
    ASSERT_GE(b.size(), 3 + length + 12) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[3]), length - 1), texts[i]) << i;
    const DWORD receivers[] = {61101, 61102, 61103};
    for (size_t r = 0; r < 3; ++r) {
      const size_t at = 3 + length + 4 * r;
      const DWORD uin = DWORD(b[at]) << 24 | DWORD(b[at + 1]) << 16 | DWORD(b[at + 2]) << 8 | DWORD(b[at + 3]);
      EXPECT_EQ(uin, receivers[r]) << i << " " << r;
    }
  }

  // The favourite room: asked twice, heard once; each asking shows a notice
  // (added, then already kept).
  const auto rooms = RequestsOf(UDP_ADD_FAVORITE_ROOM);
  ASSERT_EQ(rooms.size(), 1u);
  ASSERT_GE(rooms[0].body.size(), 4u);
  EXPECT_EQ(DWORD(rooms[0].body[0]) << 24 | DWORD(rooms[0].body[1]) << 16 | DWORD(rooms[0].body[2]) << 8 |
                DWORD(rooms[0].body[3]),
            70123u);
  EXPECT_EQ(noticesAfterFirst, noticesBefore + 1);
  EXPECT_EQ(noticesAfterSecond, noticesAfterFirst + 1);

  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "message box: " << box.text.str();
}

}  // namespace
