// The radio buttons of the settings windows in a dialog: mouse, keys, the
// group, and what they draw.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <vector>

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/MacRadioButton.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

constexpr UINT IDD_RADIOS = 9851;
constexpr int IDC_NAME = 1850, IDC_FIRST = 1851, IDC_OK = 1859;

// WS_GROUP on the first radio button opens the group and WS_GROUP on OK closes it. The arrow tests
// need these bounds: without the one on OK, the push button would belong to the same group as the
// four radios.
void RegisterRadioDialog() {
  DlgTemplate t;
  t.id = IDD_RADIOS;
  t.caption = "radios";
  t.cx = 220;
  t.cy = 140;
  t.style = WS_POPUP | WS_CAPTION;
  t.items = {{IDC_NAME, "Edit", "", 10, 10, 100, 14, WS_TABSTOP | WS_GROUP, 0},
             {IDC_FIRST, "Button", "Audio", 10, 30, 80, 12, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
             {IDC_FIRST + 1, "Button", "Video", 10, 45, 80, 12, BS_AUTORADIOBUTTON, 0},
             {IDC_FIRST + 2, "Button", "Picture", 10, 60, 80, 12, BS_AUTORADIOBUTTON, 0},
             {IDC_FIRST + 3, "Button", "File", 10, 75, 80, 12, BS_AUTORADIOBUTTON, 0},
             {IDC_OK, "Button", "OK", 120, 100, 50, 14, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

class CRadioDlg : public CDialog {
 public:
  CRadioDlg() : CDialog(IDD_RADIOS) {}
  CMacRadioButton radio[4];
  // Holds wParam and lParam of each WM_COMMAND from the four radio buttons, in order of arrival,
  // so a doubled notification shows as an extra entry.
  std::vector<std::pair<WPARAM, LPARAM>> commands;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Has to follow the base call and needs the controls to exist; from here on the
    // CMacRadioButton objects handle the messages of the template's buttons.
    for (int i = 0; i < 4; ++i) radio[i].SubclassDlgItem(IDC_FIRST + i, this);
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) >= IDC_FIRST && LOWORD(wParam) < IDC_FIRST + 4) {
      commands.emplace_back(wParam, lParam);
      // Radio commands end here after being recorded; anything else goes on to CDialog.
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
};

class MacRadioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRadioDialog();
    ASSERT_TRUE(dlg_.Create(IDD_RADIOS));
    dlg_.ShowWindow(SW_SHOW);
    // The tests send mouse and keyboard input and check the focus, which needs a window that is
    // active and actually on screen.
    dlg_.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.GetWidget()));
  }
  // The window goes while dlg_ and its four subclassed button objects are still alive.
  void TearDown() override { dlg_.DestroyWindow(); }
  std::vector<int> Checks() {
    std::vector<int> out;
    for (auto& r : dlg_.radio) out.push_back(r.GetCheck());
    return out;
  }
  CRadioDlg dlg_;
};

TEST_F(MacRadioTest, AClickChecksOneAndTellsTheParentOnce) {
  // Checking the first button beforehand shows that the click also clears its neighbour. SetCheck
  // itself sends no command, as the count of one below confirms.
  dlg_.radio[0].SetCheck(1);
  ASSERT_EQ("", plat::ui::UserClick(&dlg_.radio[2], 6, 6));
  EXPECT_EQ((std::vector<int>{0, 0, 1, 0}), Checks());
  ASSERT_EQ(1u, dlg_.commands.size());
  // The low word of wParam is the control id, the high word the notification code; lParam is the
  // button's window handle.
  EXPECT_EQ(MAKEWPARAM(IDC_FIRST + 2, BN_CLICKED), dlg_.commands[0].first);
  EXPECT_EQ(reinterpret_cast<LPARAM>(dlg_.radio[2].m_hWnd), dlg_.commands[0].second);
  EXPECT_FALSE(dlg_.radio[2].IsPressed());
  EXPECT_EQ(nullptr, CWnd::GetCapture());
  // The template asked for BS_AUTORADIOBUTTON, but the subclassed button ends up owner-drawn, so
  // clearing the rest of the group is no longer done by the button style.
  EXPECT_EQ(static_cast<UINT>(BS_OWNERDRAW), dlg_.radio[2].GetStyle() & BS_TYPEMASK);
}

TEST_F(MacRadioTest, ReleasingOutsideChangesNothing) {
  dlg_.radio[1].SetCheck(1);
  QWidget* w = dlg_.radio[3].GetWidget();
  // Pressed on the button, the button held down to beyond its right edge
  // and let go there.
  bool pressed = false;
  // The pressed state exists only while the mouse button is down and is gone once the drag call
  // returns, so it is sampled in the middle of the gesture.
  sallivo_test::BeforeEvent held(
      [](const QEvent* e) {
        return e->type() == QEvent::MouseMove && (static_cast<const QMouseEvent*>(e)->buttons() & Qt::LeftButton);
      },
      [&] { pressed = dlg_.radio[3].IsPressed(); });
  ASSERT_EQ("", plat::ui::UserDragPath(&dlg_.radio[3], {{6, 6}, {w->width() + 30, 6}}));
  // Tells a button that was not pressed from a move event that never came.
  ASSERT_TRUE(held.Seen());
  EXPECT_TRUE(pressed);
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0}), Checks());
  EXPECT_TRUE(dlg_.commands.empty());
  EXPECT_FALSE(dlg_.radio[3].IsPressed());
}

TEST_F(MacRadioTest, DoubleClickCountsAsAPress) {
  // A person's double click: its second press comes as a double-click
  // message and presses the button as the first did, so each press and
  // release clicks it.
  ASSERT_EQ("", plat::ui::UserClick(&dlg_.radio[1], 6, 6, false, true));
  // A second click on a checked radio button leaves it checked, although it notifies the parent
  // again.
  EXPECT_EQ(1, dlg_.radio[1].GetCheck());
  EXPECT_FALSE(dlg_.radio[1].IsPressed());
  ASSERT_EQ(2u, dlg_.commands.size());
  for (const auto& command : dlg_.commands) EXPECT_EQ(MAKEWPARAM(IDC_FIRST + 1, BN_CLICKED), command.first);
}

TEST_F(MacRadioTest, SpaceBarChecks) {
  // No button of the group checked yet: Tab from the name reaches the
  // group's first button, which a person can reach unchecked only so.
  CWnd* name = dlg_.GetDlgItem(IDC_NAME);
  ASSERT_EQ("", plat::ui::UserFocus(&dlg_, IDC_NAME));
  // Focus may change only after the input call has returned, so it is polled for up to three
  // seconds and not read once.
  ASSERT_TRUE(WaitFor([&] { return CWnd::GetFocus() == name; }, 3000));
  ASSERT_EQ("", plat::ui::UserKey(name, "{Tab}"));
  ASSERT_TRUE(WaitFor([&] { return CWnd::GetFocus() == &dlg_.radio[0]; }, 3000));
  // Tab alone moves the focus and checks nothing; the check comes from the space bar.
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Checks());
  // Pressed while the key is down, let go when it comes up.
  bool pressed = false;
  // Samples the button as the key release arrives, the last moment at which it must still look
  // pressed.
  sallivo_test::BeforeEvent down(QEvent::KeyRelease, [&] { pressed = dlg_.radio[0].IsPressed(); });
  ASSERT_EQ("", plat::ui::UserKey(&dlg_.radio[0], "{Space}"));
  ASSERT_TRUE(down.Seen());
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(dlg_.radio[0].IsPressed());
  EXPECT_EQ((std::vector<int>{1, 0, 0, 0}), Checks());
  ASSERT_EQ(1u, dlg_.commands.size());
  EXPECT_EQ(MAKEWPARAM(IDC_FIRST, BN_CLICKED), dlg_.commands[0].first);
}

// With a checked button in the group, Tab goes to that one and not to the first. Arriving there is
// no click, so no command is sent and the checks stay as they were.
TEST_F(MacRadioTest, TabIntoTheGroupFocusesTheCheckedButton) {
  dlg_.radio[2].SetCheck(1);
  CWnd* name = dlg_.GetDlgItem(IDC_NAME);
  ASSERT_EQ("", plat::ui::UserFocus(&dlg_, IDC_NAME));
  ASSERT_TRUE(WaitFor([&] { return CWnd::GetFocus() == name; }, 3000));
  ASSERT_EQ("", plat::ui::UserKey(name, "{Tab}"));
  EXPECT_TRUE(WaitFor([&] { return CWnd::GetFocus() == &dlg_.radio[2]; }, 3000));
  EXPECT_TRUE(dlg_.commands.empty());
  EXPECT_EQ((std::vector<int>{0, 0, 1, 0}), Checks());
}

// Right from the last button wraps to the first and Left from the first to the last; the other two
// rows are plain steps. An arrow moves focus and check together and notifies once, for the button
// arrived at.
TEST_F(MacRadioTest, ArrowsMoveTheCheckAroundTheGroup) {
  struct Case {
    int from;
    const char* key;
    int to;
  } cases[] = {{3, "{Right}", 0}, {0, "{Left}", 3}, {1, "{Down}", 2}, {2, "{Up}", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // The row before left its target checked, so the group is reset before this row's start is
    // set.
    for (auto& r : dlg_.radio) r.SetCheck(0);
    dlg_.radio[c.from].SetCheck(1);
    ASSERT_EQ("", plat::ui::UserFocus(&dlg_, IDC_FIRST + c.from));
    // Cleared after the focus change, so that only what the arrow key causes is counted.
    dlg_.commands.clear();
    ASSERT_EQ("", plat::ui::UserKey(&dlg_.radio[c.from], c.key));
    std::vector<int> want(4, 0);
    want[c.to] = 1;
    EXPECT_EQ(want, Checks());
    ASSERT_EQ(1u, dlg_.commands.size());
    EXPECT_EQ(MAKEWPARAM(IDC_FIRST + c.to, BN_CLICKED), dlg_.commands[0].first);
    EXPECT_TRUE(WaitFor([&] { return CWnd::GetFocus() == &dlg_.radio[c.to]; }, 3000));
  }
}

// A checked and an unchecked button differ only in the indicator's dot.
TEST_F(MacRadioTest, TheCheckShowsOnlyInsideTheIndicator) {
  // A skin picture of our own under the buttons.
  QImage skin(16, 16, QImage::Format_RGB32);
  // Red and green fall from row to row, but blue is 240 in every pixel. The blue comparison at the
  // end of the test therefore holds whichever row of the picture lands at the sampled spot.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) skin.setPixelColor(x, y, QColor(200 - y * 4, 220 - y * 3, 240));
  const std::string path = sallivo_test::ArtefactPath("radio-back.png");
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  ASSERT_TRUE(skin.save(QString::fromStdString(path)));
  CIMImage& back = CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_RADIO_BACK];
  // The image belongs to a static resource table shared by all buttons, which is why it is
  // unloaded again at the end.
  back.SetLoadInfo(path.c_str(), true);

  CMacRadioButton& r = dlg_.radio[1];
  r.SetCheck(0);
  const QImage off = sallivo_test::RenderKept(&r, "mac-radio-unchecked");
  r.SetCheck(1);
  const QImage on = sallivo_test::RenderKept(&r, "mac-radio-checked");
  sallivo_test::RenderKept(&dlg_, "mac-radio-dialog");
  ASSERT_FALSE(off.isNull());
  // The loop below reads both pictures at the same coordinates, so they must be equally large.
  ASSERT_EQ(off.size(), on.size());
  const CRect ind = r.IndicatorRect();
  int inside = 0, outside = 0;
  for (int y = 0; y < off.height(); ++y)
    for (int x = 0; x < off.width(); ++x)
      if (off.pixel(x, y) != on.pixel(x, y)) (ind.PtInRect(CPoint(x, y)) ? inside : outside)++;
  // More than four differing pixels inside proves that a dot is drawn; a single one outside fails
  // the test.
  EXPECT_GT(inside, 4);
  EXPECT_EQ(0, outside);
  // The skin shows at the far right, past the caption.
  EXPECT_EQ(QColor(skin.pixel(15, 8)).blue(), QColor(off.pixel(off.width() - 2, off.height() / 2)).blue());
  back.SetUnLoadInfo();
}

}  // namespace
