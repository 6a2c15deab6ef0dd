// The alert sound seam and the tool tip's messages.
#include <gtest/gtest.h>

#include "platform/ui/Beep.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/ToolTipConst.h"
#include "platform/ui/WinConst.h"

namespace {

TEST(MessageBeep, RecordedWhileARecorderLives) {
  {
    plat::ui::RecordingBeeper beeps;
    EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
    EXPECT_TRUE(MessageBeep(MB_OK));
    EXPECT_EQ(beeps.Beeps(), (std::vector<UINT>{MB_ICONEXCLAMATION, MB_OK}));
  }
  EXPECT_TRUE(MessageBeep(MB_OK));  // sounds for real, or nothing headless
}

TEST(ToolTip, MessagesRelayAndReplaceTheText) {
  CWnd tool;
  ASSERT_TRUE(tool.CreateEx(0, nullptr, "tool", WS_POPUP, CRect(0, 0, 50, 20), nullptr, 0));
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&tool));
  ASSERT_TRUE(tip.AddTool(&tool, "first", nullptr, 1));
  MSG msg{};
  msg.hwnd = tool.m_hWnd;
  msg.message = WM_MOUSEMOVE;
  EXPECT_EQ(tip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg)), 0);
  char text[] = "second";
  TOOLINFO info;
  info.hwnd = tool.m_hWnd;
  info.uId = 1;
  info.lpszText = text;
  tip.SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::string(tip.GetToolText(&tool)), "second");
  EXPECT_EQ(tool.GetWidget()->toolTip(), QStringLiteral("second"));
  tip.SendMessage(TTM_ACTIVATE, FALSE, 0);
  EXPECT_TRUE(tool.GetWidget()->toolTip().isEmpty());
  // A tool that is gone changes nothing.
  info.hwnd = nullptr;
  tip.SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::string(tip.GetToolText(&tool)), "second");
}

}  // namespace
