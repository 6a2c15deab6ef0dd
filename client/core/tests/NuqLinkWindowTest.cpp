// The packet queue's crossing through a real window of the window kit:
// packets queued on worker threads each announce themselves with one 2034 to
// the main window's handle, and the window's handler takes one per message on
// the UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/core/NuqLink.h"
#include "client/core/tests/NuqLinkRecording.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

using session_test::RecordingLink;

namespace {

class MainWindow : public CWnd {
 public:
  explicit MainWindow(NuqLink& link) : m_link(link) {
    OnMessage(WM_IM_PACKETQUEUED, &MainWindow::OnPacketQueued);
  }
  BOOL Make() { return CreateEx(0, nullptr, "main", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0); }

  LRESULT OnPacketQueued(WPARAM, LPARAM) {
    const size_t before = m_link.queuedPacketCount();
    if (theLink) theLink->processNextPacket();
    if (m_link.queuedPacketCount() + 1 != before) tookOtherThanOne = true;
    ++handled;
    return 0;
  }

  int handled = 0;
  bool tookOtherThanOne = false;

 private:
  NuqLink& m_link;
};

UdpInPacket* ServerPacket() {
  BYTE bytes[20] = {0, 1};
  auto* p = new UdpInPacket;
  p->setData(bytes, sizeof bytes);
  return p;
}

}  // namespace

TEST(NuqLinkWindow, PacketsQueuedOnOtherThreadsReachTheMainWindowOneMessageEach) {
  NuqLink::SetWindowPoster(&::PostMessage);
  RecordingLink link;
  MainWindow window(link);
  ASSERT_TRUE(window.Make());
  link.mainWindow = window.GetSafeHwnd();

  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&link] {
      for (int i = 0; i < kEach; ++i) link.queuePacket(ServerPacket());
    });
  for (std::thread& w : workers) w.join();

  ASSERT_TRUE(testing_support::WaitFor([&] { return window.handled == kThreads * kEach; }));
  testing_support::PumpFor(20);
  EXPECT_EQ(window.handled, kThreads * kEach);
  EXPECT_FALSE(window.tookOtherThanOne);
  EXPECT_EQ(link.queuedPacketCount(), 0u);
  EXPECT_EQ(RecordingLink::DrainPacketNotices(), 0);  // none went to the thread queue
  NuqLink::SetWindowPoster(nullptr);
}
