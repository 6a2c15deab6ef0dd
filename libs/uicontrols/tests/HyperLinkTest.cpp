// The hyperlink static: colours, a click that opens the address and marks
// it visited, and the messages for shell failures.
#include "libs/uicontrols/HyperLink.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Beep.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"

namespace {

// Each test gets a fresh popup host with the link as its child, control id 501. SS_NOTIFY matters:
// a Win32 static without it lets mouse hits fall through to its parent, so a click would not reach
// the link.
class HyperLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 60), nullptr, 0));
    ASSERT_TRUE(link.CreateEx(0, "Static", "home page", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(5, 5, 150, 25),
                              &host, 501));
  }
  // UserClick reports a problem as text, so an empty string means that the click was delivered.
  void Click() { EXPECT_EQ(plat::ui::UserClick(&link, 10, 10), ""); }
  CWnd host;
  CHyperLink link;
};

TEST_F(HyperLinkTest, ColoursAndTheirDefaults) {
  EXPECT_EQ(link.GetLinkColour(), RGB(0, 0, 238));
  EXPECT_EQ(link.GetVisitedColour(), RGB(85, 26, 139));
  // RGB leaves the top byte zero, so -1 (0xFFFFFFFF) can't be a real colour. It selects the system
  // highlight colour for hovering.
  link.SetColours(RGB(1, 2, 3), RGB(4, 5, 6), static_cast<COLORREF>(-1));
  EXPECT_EQ(link.GetLinkColour(), RGB(1, 2, 3));
  EXPECT_EQ(link.GetVisitedColour(), RGB(4, 5, 6));
  EXPECT_EQ(link.GetHoverColour(), GetSysColor(COLOR_HIGHLIGHT));
  link.SetColours(RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9));
  EXPECT_EQ(link.GetHoverColour(), RGB(7, 8, 9));
}

TEST_F(HyperLinkTest, ClickOpensTheAddressAndMarksItVisited) {
  plat::ui::RecordingShell shell;
  plat::ui::RecordingBeeper beeps;
  plat::ui::RecordingAnswerer answers;
  link.SetURL("http://talvo.test/home");
  EXPECT_FALSE(link.GetVisited());
  Click();
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(std::string(requests[0].verb), "open");
  EXPECT_EQ(requests[0].target, "http://talvo.test/home");
  EXPECT_TRUE(link.GetVisited());
  EXPECT_TRUE(beeps.Beeps().empty());
  EXPECT_TRUE(answers.MessageBoxes().empty());
}

TEST_F(HyperLinkTest, ShellFailureBeepsAndSaysWhy) {
  plat::ui::RecordingBeeper beeps;
  plat::ui::RecordingAnswerer answers;
  // No RecordingShell is in place here, so the click gets the platform shell's own failure and the
  // link must stay unvisited.
  link.SetURL("\\no such folder\\missing.htm");  // the shell answers "file not found" (2)
  Click();
  EXPECT_FALSE(link.GetVisited());
  EXPECT_EQ(beeps.Beeps(), std::vector<UINT>{MB_ICONEXCLAMATION});
  auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), "Unable to open hyperlink:\n\nThe specified file was not found.");
  EXPECT_EQ(std::string(boxes[0].caption), "提示");
  EXPECT_TRUE(boxes[0].type & MB_ICONEXCLAMATION);

  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "The operating system is out\nof memory or resources."},
      {31, "There is no application associated\nwith the given filename extension."},
      {99, "Unknown Error (99) occurred."},
  };
  // ReportError is called directly, without a click. A code with no text of its own, such as 99,
  // falls back to a message that quotes the number.
  for (const Case& c : cases) link.ReportError(c.code);
  // The list is a copy taken earlier, so it is fetched again. It now holds the click's box at
  // index 0 and the three cases after it, hence the size of 4 and the i + 1 below.
  boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(boxes[i + 1].text), std::string("Unable to open hyperlink:\n\n") + cases[i].text);
  }
}

}  // namespace
