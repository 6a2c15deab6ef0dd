// The chat-room plug-in object: loaded as the host loads it, and in process
// for the replies the host hands it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "include/hostadd/IMOptionDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/SallivoStrings.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/PluginModule.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

using IMPTPChat::IMPTPChatPlugin;


// Sets a w x h screen for the enclosing scope. The reset sits in the destructor, so it also
// happens when an ASSERT leaves the test early and the size does not carry over into the next
// test.
struct ScreenForTest {
  ScreenForTest(int w, int h) {
    const RECT r{0, 0, w, h};
    plat::ui::SetScreenForTests(&r, &r);
  }
  ~ScreenForTest() { plat::ui::SetScreenForTests(nullptr, nullptr); }
};

TEST(SallivoModule, LoadsFromThePluginsFolderAndSubscribes) {
  // Must exist before the module is loaded, since the subscriptions expected below are recorded
  // during loading.
  RecordingHost host;
  LoadedPlugin loaded = LoadPluginModule(SALLIVO_MODULE);
  ASSERT_NE(loaded.plugin, nullptr) << loaded.error;
  EXPECT_NE(std::string(SALLIVO_MODULE).find("/plugins/libimSallivo.so"), std::string::npos);
  EXPECT_EQ(loaded.version, "PTPCHAT Ver2.0");
  EXPECT_EQ(loaded.version.size(), 14u);
  EXPECT_EQ(loaded.className, "CLASS_IM_PTP_CHAT_5/1/2006 1:01");
  EXPECT_EQ(loaded.name, "用户聊天室");
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{"RegisterMessageHandler 18", "RegisterMessageHandler 4",
                                      "RegisterMessageHandler 5", "RegisterMessageHandler 8",
                                      "RegisterMessageHandler 9", "RegisterMessageHandler 17"}));
  host.ClearCalls();
  // These subscribed types cause no call back to the host. Type 5 is left out because it does: it
  // closes the plug-in windows, as LogOffClosesThroughTheHostAndExitFindsTheRoomWindow checks.
  for (UINT type : {4u, 8u, 9u}) host.BroadcastHostMessage(type);
  EXPECT_TRUE(host.Calls().empty());
  UnloadPluginModule(loaded);
  EXPECT_EQ(loaded.module, nullptr);
}

TEST(SallivoPlugin, WithoutHostInitDoesNothing) {
  IMPTPChatPlugin plugin;
  // No RecordingHost is created in this test, so InitPlugin has no host to work with and leaves
  // the name empty.
  plugin.InitPlugin();
  EXPECT_EQ(plugin.m_PluginName, "");
  plugin.ExitPlugin();  // no room window: nothing
}

TEST(SallivoPlugin, AboutShowsTextDirectlyFollowedByVersion) {
  plat::ui::RecordingAnswerer answers;
  IMPTPChatPlugin plugin;
  plugin.ShowAbout();
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text),
            "用户聊天室插件Version 1.24 build 2004.8.4");
  EXPECT_EQ(answers.MessageBoxes()[0].type & 0xF, static_cast<UINT>(MB_OK));
  // Starts as a non-null pointer of the wrong type, so that null afterwards proves GetIMOptionDlg
  // wrote to it. It must not be dereferenced.
  IMOptionDlg* page = reinterpret_cast<IMOptionDlg*>(&plugin);
  plugin.GetIMOptionDlg(&page);
  EXPECT_EQ(page, nullptr);
}

TEST(SallivoPlugin, ModesReadTheStateAndSettings) {
  IMPTPChatPlugin plugin;
  // The mode comes back as 3, so the 0x100 bit must not reach the result.
  plugin.m_VideoChatState = 0x103;
  plugin.m_RoomSettings[7].msgMode = 2;
  plugin.m_RoomSettings[7].mediaNotice = 1;
  EXPECT_EQ(plugin.GetPluginsMode(), 3);
  EXPECT_EQ(plugin.PluginMsgMode(7), 2u);
  EXPECT_EQ(plugin.PluginMsgMedia(7), 1u);
  // Room 8 has no settings entry here and reads as mode 0.
  EXPECT_EQ(plugin.PluginMsgMode(8), 0u);
}

// Command-4 replies: flag byte, result word, text, command word, reserved word.
std::string VsHeader(WORD result, WORD command) {
  // Built from a brace list so that zero bytes are kept. The empty text takes three bytes, length
  // word 1 and its NUL. Result 2 with command 4 gives 01 00 02 00 01 00 00 04 00 00, ten bytes in
  // all.
  return std::string{'\x01', static_cast<char>(result >> 8), static_cast<char>(result), '\x00',
                     '\x01', '\x00', static_cast<char>(command >> 8), static_cast<char>(command),
                     '\x00', '\x00'};
}

TEST(SallivoLoginReply, RefusalTextsByEntryPoint) {
  RecordingHost host;
  struct Case {
    WORD result;
    bool ex;
    BYTE flag;
    const char* text;  // null: no box
  } cases[] = {
      {2, false, 0, "房间正繁忙，请稍后再试！"},
      {3, false, 0, "请求的房间不存在！"},
      {4, false, 0, nullptr},
      {9, false, 0, nullptr},
      {2, true, 1, "房间正繁忙，请稍后再试！"},
      {3, true, 1, "请求的房间不存在！"},
      {4, true, 1, "登陆房间失败"},
      {4, true, 0, nullptr},
      {2, true, 0, nullptr},
  };
  // The two entry points differ in what they get and what they show. onRecvVsMessage parses the
  // whole header and stays silent for results other than 2 and 3 in this table. OnRcvVsMessageEx
  // gets flag and command as arguments and only the result word as data; flag 0 silences it, and
  // with flag 1 result 4 shows the general failure text.
  for (const Case& c : cases) {
    // A new answerer and plug-in for each case, so the box count belongs to that case alone.
    plat::ui::RecordingAnswerer answers;
    IMPTPChatPlugin plugin;
    if (c.ex) {
      const char data[] = {static_cast<char>(c.result >> 8), static_cast<char>(c.result)};
      plugin.OnRcvVsMessageEx(c.flag, 4, data, 2);
    } else {
      const std::string data = VsHeader(c.result, 4);
      plugin.onRecvVsMessage(data.data(), static_cast<int>(data.size()));
    }
    const auto boxes = answers.MessageBoxes();
    if (c.text == nullptr) {
      EXPECT_TRUE(boxes.empty()) << c.result << " ex " << c.ex;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.result << " ex " << c.ex;
      EXPECT_EQ(std::string(boxes[0].text), c.text);
    }
  }
}

TEST(SallivoLoginReply, OfflineResultZeroShowsErrorAndRecordsNothing) {
  RecordingHost host;
  host.SetLoggedIn(false);
  ScreenForTest screen(1024, 768);
  plat::ui::RecordingAnswerer answers;
  IMPTPChatPlugin plugin;
  // Behind the header: room id 42 in four bytes, the name "r" with length word 2, then type 2.
  std::string data = VsHeader(0, 4) + std::string("\x00\x00\x00\x2A\x00\x02" "r\x00\x00\x02", 10);
  plugin.onRecvVsMessage(data.data(), static_cast<int>(data.size()));
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text),
            "您还没有登陆,请登陆服务器后进入聊天室.");
  EXPECT_TRUE(answers.MessageBoxes()[0].type & MB_ICONERROR);
  // The reply carried room 42, but offline it must not be taken over.
  EXPECT_EQ(plugin.m_PendingRoomId, 0u);
}

// A result-0 reply for room 42 "r", type 2.
std::string RoomReply() {
  return VsHeader(0, 4) + std::string("\x00\x00\x00\x2A\x00\x02" "r\x00\x00\x02", 10);
}

// At 1024 wide the room is taken without a question. At 1000 the user is asked first: No leaves
// the pending room empty, Yes takes room 42.
TEST(SallivoLoginReply, LoggedInResolutionDecidesTheRoom) {
  RecordingHost host;
  struct Case {
    int width;
    int answer;  // 0: no box expected
    DWORD roomId;
  } cases[] = {
      {1024, 0, 42},
      {1000, IDNO, 0},
      {1000, IDYES, 42},
  };
  for (const Case& c : cases) {
    ScreenForTest screen(c.width, 768);
    plat::ui::RecordingAnswerer answers;
    // Queued before the reply is handed over, because the question is asked and answered inside
    // onRecvVsMessage.
    if (c.answer != 0) answers.QueueAnswer(c.answer);
    IMPTPChatPlugin plugin;
    const std::string data = RoomReply();
    plugin.onRecvVsMessage(data.data(), static_cast<int>(data.size()));
    const auto boxes = answers.MessageBoxes();
    if (c.answer == 0) {
      EXPECT_TRUE(boxes.empty()) << c.width;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.width;
      EXPECT_EQ(std::string(boxes[0].text), IMPTPChat::LoadSallivoString(IMPTPChat::IDS_ASK_RESOLUTION));
      EXPECT_EQ(boxes[0].type & 0xF, static_cast<UINT>(MB_YESNO));
    }
    EXPECT_EQ(plugin.m_PendingRoomId, c.roomId) << c.width;
    EXPECT_EQ(plugin.m_PendingRoomName, c.roomId ? "r" : "") << c.width;
    EXPECT_EQ(plugin.m_PendingRoomType, c.roomId ? 2 : 0) << c.width;
  }
  // The host is shared by all three cases, so this is the first call of the first one: the login
  // state is asked before anything else.
  EXPECT_EQ(host.Calls().front(), "IsLoggedIn");
}

TEST(SallivoLoginReply, TruncatedResultZeroTakesEmptyRoom) {
  RecordingHost host;
  ScreenForTest screen(1024, 768);
  plat::ui::RecordingAnswerer answers;
  IMPTPChatPlugin plugin;
  // Old values are set so that the zeros below prove an overwrite. The id needs four bytes and
  // only two are there, so it reads 0, and name and type come out empty as well; the reply is
  // still taken, without a box.
  plugin.m_PendingRoomId = 9;
  plugin.m_PendingRoomName = "old";
  plugin.m_PendingRoomType = 3;
  // Room id cut after two bytes: every later read finds nothing.
  const std::string data = VsHeader(0, 4) + std::string("\x00\x00", 2);
  plugin.onRecvVsMessage(data.data(), static_cast<int>(data.size()));
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_EQ(plugin.m_PendingRoomId, 0u);
  EXPECT_EQ(plugin.m_PendingRoomName, "");
  EXPECT_EQ(plugin.m_PendingRoomType, 0);
}

TEST(SallivoHostMessage, LogOffClosesThroughTheHostAndExitFindsTheRoomWindow) {
  RecordingHost host;
  IMPTPChatPlugin plugin;
  plugin.InitPlugin();
  // Drops the calls made by InitPlugin, so that only the reaction to message 5 is compared.
  host.ClearCalls();
  host.BroadcastHostMessage(5);
  EXPECT_EQ(host.Calls(), std::vector<std::string>{"CloseAllPluginWindows"});
  host.ClearCalls();
  plugin.ExitPlugin();
  EXPECT_EQ(host.Calls(), std::vector<std::string>{"FindPluginWindow IMPTPCHAT 0"});
}

TEST(SallivoVsMessage, OptionByteByEntryPoint) {
  IMPTPChatPlugin plugin;
  // onRecvVsMessage stores the option byte although the result is 5. OnRcvVsMessageEx is stricter:
  // the calls below show that it needs both a non-zero flag and result 0 before the 9 replaces the
  // 7.
  std::string data = VsHeader(5, 10) + "\x07";
  plugin.onRecvVsMessage(data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(plugin.m_VsOption, 7);

  const char refused[] = {'\x00', '\x05', '\x09'};
  plugin.OnRcvVsMessageEx(1, 10, refused, 3);
  EXPECT_EQ(plugin.m_VsOption, 7);
  const char taken[] = {'\x00', '\x00', '\x09'};
  plugin.OnRcvVsMessageEx(0, 10, taken, 3);
  EXPECT_EQ(plugin.m_VsOption, 7);
  plugin.OnRcvVsMessageEx(1, 10, taken, 3);
  EXPECT_EQ(plugin.m_VsOption, 9);

  // Command 11 instead of 10: the 5 must not be stored.
  std::string other = VsHeader(0, 11) + "\x05";
  plugin.onRecvVsMessage(other.data(), static_cast<int>(other.size()));
  EXPECT_EQ(plugin.m_VsOption, 9);
}

TEST(SallivoMedia, CallbackWaitsForTheRoomLock) {
  IMPTPChatPlugin plugin;
  std::atomic<bool> done{false};
  std::unique_lock<std::recursive_mutex> held(plugin.m_RoomLock);
  // The callback has to run on a second thread: the lock is recursive, so a call from this thread
  // would pass straight through.
  std::thread media([&] {
    plugin.OnRcvChatAudio(1, 2, "x", 1);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // Must come before the join, or the callback would wait for the lock while this thread waits for
  // the callback.
  held.unlock();
  EXPECT_TRUE(testing_support::WaitFor([&] { return done.load(); }, 5000));
  media.join();
}

TEST(SallivoPhotoTimestamp, FormatsLocalTimeAndRefusesBadTimes) {
  struct tm t {};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 5;
  t.tm_min = 6;
  t.tm_sec = 7;
  // Lets mktime work out daylight saving, so the hour survives the way back to local time in any
  // zone.
  t.tm_isdst = -1;
  // Month, day, hour, minute and second, two digits each and no year. tm_mon counts from 0, so 2
  // prints as 03.
  EXPECT_EQ(IMPTPChat::FormatPhotoTimestamp(mktime(&t)), "0304050607");
  // The year of this time does not fit into a struct tm, so there is no local time to format and
  // the text is empty.
  EXPECT_EQ(IMPTPChat::FormatPhotoTimestamp(static_cast<time_t>(INT64_MAX)), "");
}

}  // namespace

namespace {

// Counts destructor runs in an int that belongs to the test and must outlive the object.
struct CountingPlugin : IMPTPChat::IMPTPChatPlugin {
  explicit CountingPlugin(int* deleted) : m_deleted(deleted) {}
  ~CountingPlugin() override { ++*m_deleted; }
  int* m_deleted;
};

TEST(SallivoPlugin, HostDeletesThroughTheFrameworkBaseOnce) {
  int deleted = 0;
  HostAddin* plugin = new CountingPlugin(&deleted);
  // Deletes through the base pointer as the host does. The count reaches 1 only if HostAddin's
  // destructor is virtual, so that the derived destructor runs.
  delete plugin;
  EXPECT_EQ(deleted, 1);
}

}  // namespace
