// A room connection against the room server double on 127.0.0.1, with a
// recording listener and a main window that takes message 2035 the way the
// client does: one ProcessPacket per message. Protocol timers run on the test
// clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/tests/RecordingListener.h"
#include "libs/chatroom/tests/RoomTestSupport.h"
#include "platform/core/Tick.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"
#include "testing/roomserver/RoomServerDouble.h"

namespace roomtest {

constexpr DWORD kRoom = 74565;
constexpr DWORD kUin = 100001;

// The client's main window as far as rooms go.
class PacketWindow : public CWnd {
 public:
  PacketWindow() {
    OnMessage(WM_IM_CHATPACKET, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
      ++messages;
      if (wParam != kRoom || lParam != 1) ++strange;
      if (target) target->ProcessPacket(static_cast<int>(lParam));
      return 0;
    });
  }
  bool Make() { return CreateEx(0, nullptr, "room", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0); }

  ChatConnection* target = nullptr;
  std::atomic<int> messages{0};
  std::atomic<int> strange{0};
};

class RoomFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TestClock::Install(7000000);
    ConnectionManager::Instance()->RegistListen(&listener);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(window.Make());
    conn = std::make_unique<TestConnection>(kRoom, 0);
    conn->SetMainHwnd(window.GetSafeHwnd());
    window.target = conn.get();
  }

  void TearDown() override {
    window.target = nullptr;
    conn.reset();
    server.Stop();
    window.DestroyWindow();
    ConnectionManager::Instance()->UnRegistAllListen();
    plat::TestClock::Uninstall();
  }

  int Open() {
    return conn->Open(1, server.Port(), "127.0.0.1", kUin, "0123456789abcdef0123456789abcdef", "nick", "", 0, 0, 0, 0,
                      0, 9, 0x0102030405060708ULL, 0);
  }

  // Opens and waits until the double has answered the log-on and the reply
  // was processed.
  void LogOn() {
    roomserver::LogonReply reply;
    reply.roomType = 1;
    server.SetLogonReply(reply);
    ASSERT_EQ(Open(), CHAT_RESULT_SENT);
    ASSERT_TRUE(testing_support::WaitFor([&] { return conn->GetConnectionStatus() == CHAT_CONN_IN_ROOM; }));
    listener.Clear();
  }

  // Lines of the listener starting with one of the prefixes, in order.
  std::vector<std::string> Lines(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : listener.Calls())
      for (const std::string& p : prefixes)
        if (line.compare(0, p.size(), p) == 0) {
          out.push_back(line);
          break;
        }
    return out;
  }

  // Sends a notice and waits until the client acknowledged it and the window
  // processed it. The client acknowledges before it queues, so the
  // acknowledgement alone does not say the packet was handed over.
  void Notice(uint16_t command, const Bytes& body) {
    const int before = window.messages.load();
    const uint16_t sequence = server.SendNotice(command, body);
    ASSERT_TRUE(testing_support::WaitFor([&] {
      const std::vector<uint16_t> acked = server.AcknowledgedNotices();
      return !acked.empty() && acked.back() == sequence && window.messages.load() > before &&
             conn->GetRecvQueueSize() == 0;
    }));
  }

  RecordingListener listener;
  roomserver::RoomServerDouble server;
  PacketWindow window;
  std::unique_ptr<TestConnection> conn;
};

}  // namespace roomtest
