// The Flash placeholder: a right click is kept from it and reported to the
// notification window; the program's folder for the movies.
#include "game/skinui/ShockwaveFlash.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "platform/sys/Path.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

// Stands in for the window that gets the reports. Both vectors grow together, so entries with the
// same index belong to one message.
class Notified : public CWnd {
 public:
  Notified() {
    OnMessage(WM_FLASH_NOTIFY, [this](WPARAM w, LPARAM l) -> LRESULT {
      messages.push_back(static_cast<UINT>(w));
      lParams.push_back(l);
      return 0;
    });
  }
  std::vector<UINT> messages;
  std::vector<LPARAM> lParams;
};

// The handlers count and do not call the base class, so the counters show exactly which presses
// got through to the control.
class Flash : public CShockwaveFlash {
 public:
  int rightDowns = 0;
  int leftDowns = 0;

 protected:
  void OnRButtonDown(UINT, CPoint) override { ++rightDowns; }
  void OnLButtonDown(UINT, CPoint) override { ++leftDowns; }
};

TEST(ShockwaveFlash, RightClickIsReportedAndSwallowed) {
  Notified host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 200, 150), nullptr, 0));
  Flash flash;
  // The control covers 160 x 120 pixels of the host, so a click at (50, 50) falls well inside it.
  ASSERT_TRUE(flash.Create(nullptr, "movie", WS_CHILD | WS_VISIBLE, CRect(10, 10, 170, 130), &host, 900, nullptr));
  EXPECT_EQ(flash.GetDlgCtrlID(), 900);
  // The host is named explicitly as the window to notify; being the parent is not enough, as the
  // next test shows.
  flash.SetHWnd(host.m_hWnd);
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.GetWidget()));

  ASSERT_EQ("", plat::ui::UserClick(&flash, 50, 50, true));
  // Searches all the messages received, so the right press need not be the first one reported.
  ASSERT_TRUE(WaitFor([&] {
    for (UINT m : host.messages)
      if (m == WM_RBUTTONDOWN) return true;
    return false;
  }));
  // Checked only after the report has arrived, when the press has already been dealt with.
  EXPECT_EQ(flash.rightDowns, 0);
  for (LPARAM l : host.lParams) EXPECT_EQ(l, 0);
  // Other messages pass on to the control.
  ASSERT_EQ("", plat::ui::UserClick(&flash, 50, 50));
  ASSERT_TRUE(WaitFor([&] { return flash.leftDowns == 1; }));
  host.DestroyWindow();
}

// SetHWnd is left out here. The right press must still be kept from the control, but nobody hears
// of it.
TEST(ShockwaveFlash, WithoutNotificationWindowNothingIsPosted) {
  Notified host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP, CRect(0, 0, 200, 150), nullptr, 0));
  Flash flash;
  ASSERT_TRUE(flash.Create(nullptr, "movie", WS_CHILD | WS_VISIBLE, CRect(10, 10, 170, 130), &host, 900, nullptr));
  host.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.GetWidget()));
  ASSERT_EQ("", plat::ui::UserClick(&flash, 50, 50, true));
  // There is no event to wait for when nothing should happen, so the queue runs for a fixed time
  // to let a stray message arrive.
  PumpFor(50);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(flash.rightDowns, 0);
  host.DestroyWindow();
}

TEST(ShockwaveFlash, MovieFolderIsTheProgramsWithItsSeparator) {
  CShockwaveFlash flash;
  // ProgramFolder comes without a trailing slash; the movie path adds it, so a file name can be
  // appended directly.
  EXPECT_EQ(std::string(flash.GetSwfFilePath()), plat::ProgramFolder() + "/");
  const CLSID id = CShockwaveFlash::GetClsid();
  EXPECT_EQ(id.Data1, 0xD27CDB6Eu);
  EXPECT_EQ(id.Data4[7], 0x00);
  EXPECT_EQ(id.Data4[0], 0x96);
}

}  // namespace
