// A broadcast sent through a real room connection to the room server double,
// which hands it to every member of the room: the report the connection
// gives is handed to the broadcast pane the way the room window does, and
// the pane shows its sender and text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/chatroom/ChatConnection.h"
#include "platform/core/GbkText.h"
#include "plugins/chatroom/SystemBroadDlg.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "testing/common/WaitFor.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// One process for the engine's pages: the page starts much faster.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using chatviews_test::S;
using testing_support::WaitFor;

// A field of a printed report line: between "name=" and the next " key=".
std::string Field(const std::string& line, const std::string& name, const std::string& next) {
  const size_t from = line.find(" " + name + "=");
  if (from == std::string::npos) return {};
  const size_t start = from + name.size() + 2;
  const size_t end = next.empty() ? std::string::npos : line.find(" " + next + "=", start);
  std::string gbk;
  plat::Utf8ToGbk(line.substr(start, end == std::string::npos ? std::string::npos : end - start), gbk);
  return gbk;
}

TEST(BroadcastEndToEnd, ARoomBroadcastReachesThePane) {
  roomserver::RoomServerDouble server;
  ASSERT_TRUE(server.Start());
  roomserver::LogonReply reply;
  reply.roomType = 2;
  reply.ownName = "小王";
  server.SetLogonReply(reply);

  roomclient::Options options;
  options.host = "127.0.0.1";
  options.port = server.Port();
  options.room = 3001;
  options.type = 2;
  options.uin = 801;
  options.digest = "0123456789abcdef0123456789abcdef";
  options.nick = "小王";
  std::vector<std::string> lines;
  roomclient::RoomClient client(options, [&lines](const std::string& l) { lines.push_back(l); },
                                [](const std::string&) {});
  ASSERT_TRUE(client.Start());
  const auto find = [&lines](const std::string& prefix) {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return l;
    return std::string();
  };
  ASSERT_TRUE(WaitFor([&] { return !find("OnRcvLogonRoomReply").empty(); }, 10000));

  const char text[] = "大家好<b>[ROOM ID=567 TYPE=2]</b>";
  ASSERT_EQ(client.Connection()->SendGlobleMsg(0, 801, "小王", 3001, 0x0000FF, 0, 0, 0, 12 * 20, text),
            CHAT_RESULT_SENT);
  ASSERT_TRUE(WaitFor([&] { return !find("OnRcvGlobleMsg ").empty(); }, 10000));
  const std::string report = find("OnRcvGlobleMsg ");

  chatviews_test::ViewsHost host;
  host.SetRootDir(std::string(SALLIVO_PROGRAM_DIR) + "/");
  chatviews_test::PluginModule module(801);
  ASSERT_TRUE(module.Loaded());
  CWnd room;
  ASSERT_TRUE(room.CreateEx(0, nullptr, "room", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 200), nullptr, 0));
  IMPTPChat::CSystemBroadDlg pane;
  ASSERT_TRUE(pane.Create(&room));
  pane.m_dwRoomId = 3001;
  pane.MoveWindow(0, 0, 400, 200);
  pane.ShowWindow(SW_SHOW);
  ASSERT_TRUE(WaitFor([&] { return pane.m_view.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));

  // As the room window: sender, nickname, colour and FONTSIZE as the height.
  IMPTPChat::BroadcastRecord record;
  record.uin = static_cast<DWORD>(std::stoul(Field(report, "userId", "nick")));
  record.nickname = Field(report, "nick", "room").c_str();
  record.colour = static_cast<COLORREF>(std::stoul(Field(report, "colour", "actionType")));
  record.height = std::stol(Field(report, "fontSize", "message"));
  pane.AddBroadcast(Field(report, "message", "").c_str(), record);

  const std::string shown = S(pane.m_view.GetBlocksText());
  EXPECT_NE(shown.find("小王(801)"), std::string::npos) << report;
  EXPECT_NE(shown.find("大家好<b>进入该房间</b>"), std::string::npos) << report;
  const std::string html = S(pane.m_view.GetBlocksHtml());
  EXPECT_NE(html.find("font:12pt"), std::string::npos);
  EXPECT_NE(html.find("color:#ff0000"), std::string::npos) << html;
  pane.DestroyWindow();
  room.DestroyWindow();
}

}  // namespace
