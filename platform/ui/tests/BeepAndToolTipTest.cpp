// The alert sound seam and the tool tip's messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Beep.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/ToolTipConst.h"
#include "platform/ui/WinConst.h"

namespace {

// While the recorder lives, beeps are kept in call order; after its scope ends the call must still
// succeed.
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
  // Window and id together name the tool; the id matches the 1 given to AddTool above.
  info.hwnd = tool.m_hWnd;
  info.uId = 1;
  info.lpszText = text;
  tip.SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::string(tip.GetToolText(&tool)), "second");
  EXPECT_EQ(tool.GetWidget()->toolTip(), QStringLiteral("second"));
  // Switching the tip off clears the widget's text only; the tool keeps "second", as the last
  // check shows.
  tip.SendMessage(TTM_ACTIVATE, FALSE, 0);
  EXPECT_TRUE(tool.GetWidget()->toolTip().isEmpty());
  // A tool that is gone changes nothing.
  info.hwnd = nullptr;
  tip.SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(std::string(tip.GetToolText(&tool)), "second");
}

// Two tools share one window here, so the relayed point alone decides which text is active.
TEST(ToolTip, RelayedMovesPickTheToolUnderThePointer) {
  CWnd tool;
  ASSERT_TRUE(tool.CreateEx(0, nullptr, "tool", WS_POPUP, CRect(0, 0, 200, 40), nullptr, 0));
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(nullptr));
  char leftText[] = "left";
  TOOLINFO left;
  left.hwnd = tool.m_hWnd;
  left.uId = 1;
  left.rect = RECT{0, 0, 100, 40};
  left.lpszText = leftText;
  EXPECT_TRUE(tip.SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&left)));
  const CRect rightRect(100, 0, 200, 40);
  ASSERT_TRUE(tip.AddTool(&tool, "right", &rightRect, 2));
  EXPECT_EQ(tip.GetToolCount(), 2);

  // Relays a move at a point in the tool window and returns the text then active; MAKELPARAM puts
  // x in the low word and y in the high one.
  auto moveTo = [&](int x, int y) {
    MSG msg{};
    msg.hwnd = tool.m_hWnd;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(x, y);
    tip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    return std::string(tip.GetActiveToolText());
  };
  const struct {
    int x, y;
    // Right edges are exclusive: x = 99 is still "left" and 100 is already "right". At 250 the
    // point is outside both, so no text is active.
    const char* text;
  } cases[] = {{10, 10, "left"}, {99, 39, "left"}, {100, 0, "right"}, {199, 20, "right"}, {250, 20, ""}};
  for (const auto& c : cases) EXPECT_EQ(moveTo(c.x, c.y), c.text) << c.x << "," << c.y;
  EXPECT_EQ(moveTo(150, 5), "right");
  EXPECT_EQ(tool.GetWidget()->toolTip(), QStringLiteral("right"));

  // A tool moved to another rectangle answers there; colour and width style the tip.
  left.rect = RECT{100, 0, 200, 20};
  // "left" now covers the upper half of "right". At (150, 5) both contain the point and "left",
  // added first, wins; at (150, 30) only "right" does. Its old place at (10, 10) answers nothing.
  tip.SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&left));
  EXPECT_EQ(moveTo(150, 5), "left");
  EXPECT_EQ(moveTo(10, 10), "");
  tip.SendMessage(TTM_SETTIPTEXTCOLOR, RGB(0, 64, 32), 0);
  EXPECT_EQ(tip.GetTipTextColor(), RGB(0, 64, 32));
  EXPECT_EQ(moveTo(150, 30), "right");
  // RGB(0, 64, 32) is 00, 40, 20 in hex. Once a colour is set the widget's text is markup around
  // the tool's text, so the checks look for parts of it.
  EXPECT_TRUE(tool.GetWidget()->toolTip().contains(QStringLiteral("color:#004020")));
  EXPECT_TRUE(tool.GetWidget()->toolTip().contains(QStringLiteral(">right<")));

  tip.SendMessage(TTM_ACTIVATE, FALSE, 0);
  EXPECT_FALSE(tip.IsActive());
  EXPECT_EQ(std::string(tip.GetActiveToolText()), "");
  EXPECT_TRUE(tool.GetWidget()->toolTip().isEmpty());
  tip.Activate(TRUE);
  // The tool picked before the tip was switched off is active again without another move.
  EXPECT_EQ(std::string(tip.GetActiveToolText()), "right");
}

}  // namespace
