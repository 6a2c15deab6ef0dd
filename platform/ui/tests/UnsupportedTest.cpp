// A message or code a kit control does not implement is said out loud, with
// the control's class and the number, and the test helper turns it into a
// failure of the test that sent it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Diagnostics.h"
#include "platform/ui/ListViews.h"
#include "testing/common/KitDiagnostics.h"

namespace {

// Numbers of messages and codes the kit leaves out.
constexpr UINT kButtonSetImage = 0x00F7;
constexpr UINT kEditGetLineCount = 0x00BA;
constexpr UINT kListSetHoverTime = 0x1047;
constexpr UINT kTreeSetInsertMark = 0x111A;
constexpr UINT kTreeNextDropHilite = 0x0008;

// Both texts must occur in the same diagnostic; a class in one entry and a number in another do
// not count. Callers pass the class with its quotation marks, so a longer class name that merely
// contains it cannot match.
bool Reported(const std::string& a, const std::string& b) {
  for (const std::string& d : plat::ui::KitDiagnostics()) {
    if (d.find(a) != std::string::npos && d.find(b) != std::string::npos) return true;
  }
  return false;
}

class Unsupported : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP, CRect(0, 0, 200, 150), nullptr, 0));
    ASSERT_TRUE(button.Create(nullptr, "b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 40, 20), &parent, 1));
    ASSERT_TRUE(edit.Create(nullptr, "e", WS_CHILD | WS_VISIBLE, CRect(0, 30, 80, 50), &parent, 2));
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 60, 100, 100), &parent, 3));
    ASSERT_TRUE(tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(100, 60, 200, 150), &parent, 4));
    // Creating the controls may itself leave diagnostics, so the list is emptied last and each
    // test starts from nothing.
    plat::ui::ClearKitDiagnostics();
  }
  CWnd parent;
  CButton button;
  CEdit edit;
  CListCtrl list;
  CTreeCtrl tree;
};

TEST_F(Unsupported, MessagesAControlDoesNotAnswerAreReportedWithClassAndNumber) {
  const struct {
    CWnd* wnd;
    UINT message;
    const char* className;
    const char* number;
  } cases[] = {{&button, kButtonSetImage, "\"Button\"", "0x00F7"},
               {&edit, kEditGetLineCount, "\"Edit\"", "0x00BA"},
               {&list, kListSetHoverTime, "\"SysListView32\"", "0x1047"},
               {&tree, kTreeSetInsertMark, "\"SysTreeView32\"", "0x111A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    ::testing::internal::CaptureStderr();
    // An unsupported message still returns 0, so the caller gets a plain answer and the report is
    // the only sign.
    EXPECT_EQ(c.wnd->SendMessage(c.message, 0, 0), 0);
    // Ends the capture begun before the send. gtest allows one stderr capture at a time, so this
    // must happen before the next round starts another.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The report has to appear in two places, the recorded list and stderr, each with class and
    // number.
    EXPECT_TRUE(Reported(c.className, c.number));
    EXPECT_NE(err.find(c.className), std::string::npos) << err;
    EXPECT_NE(err.find(c.number), std::string::npos) << err;
  }
  // Messages the controls answer, and a window's own, are not reports.
  plat::ui::ClearKitDiagnostics();
  button.SendMessage(BM_SETCHECK, BST_CHECKED, 0);
  tree.SendMessage(TVM_GETITEMHEIGHT, 0, 0);
  parent.SendMessage(WM_APP + 5, 0, 0);
  EXPECT_TRUE(plat::ui::KitDiagnostics().empty());
}

TEST_F(Unsupported, TreeAndListCodesTheKitLacksAreReportedNotJustNull) {
  tree.InsertItem("root");
  // Null is also the normal answer when there is no such item; the diagnostic is what tells the
  // two apart.
  EXPECT_EQ(tree.GetNextItem(tree.GetRootItem(), kTreeNextDropHilite), nullptr);
  EXPECT_TRUE(Reported("\"SysTreeView32\"", "0x0008"));
  EXPECT_EQ(tree.SetImageList(nullptr, 2), nullptr);
  EXPECT_TRUE(Reported("\"SysTreeView32\"", "image list type 2"));
  EXPECT_EQ(list.SetImageList(nullptr, 2), nullptr);
  EXPECT_TRUE(Reported("\"SysListView32\"", "image list type 2"));
}

TEST_F(Unsupported, TheHelperFailsTheTestThatSentIt) {
  // The helper is created and destroyed within the block, so a failure it raises as late as its
  // destructor is still caught. The macro expects exactly one non-fatal failure, with the message
  // number in its text.
  EXPECT_NONFATAL_FAILURE(
      {
        testing_support::FailOnKitDiagnostics kitChecked;
        list.SendMessage(kListSetHoverTime, 0, 0);
      },
      "0x1047");
  // Supported messages pass under it.
  testing_support::FailOnKitDiagnostics kitChecked;
  // This helper lives until the test ends, so a report from either call would fail the test for
  // real.
  button.SendMessage(BM_GETCHECK, 0, 0);
  EXPECT_GT(tree.SendMessage(TVM_GETITEMHEIGHT, 0, 0), 0);
}

}  // namespace
