// Real Qt input reaching windows as their messages, the frame's commands,
// and the keyboard, mouse and screen state the windows ask for.
#include <gtest/gtest.h>

// Mouse events through the window system, as a user's would come.
#define QTEST_QPA_MOUSE_HANDLING
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWindow>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::PumpFor;
using testing_support::WaitFor;

// One recorded message. The parameters are kept as raw numbers, so an lParam that pointed to a
// structure, as with WM_GETMINMAXINFO, must not be followed after the message has been handled.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A window that records what reaches it and what passes its
// PreTranslateMessage; `skip` lists messages it handles without the default.
class RecWnd : public CWnd {
 public:
  // With a parent this makes a visible 100 x 80 child at (10, 10) and ignores `style`. Without one
  // it makes a 300 x 200 window at (100, 100). Tests rely on these sizes for their click
  // positions, and on top-level windows covering the same place.
  BOOL Make(CWnd* parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW) {
    const DWORD s = parent ? (WS_CHILD | WS_VISIBLE) : style;
    if (!CreateEx(0, nullptr, "rec", s, parent ? CRect(10, 10, 110, 90) : CRect(100, 100, 400, 300), parent, 7)) {
      return FALSE;
    }
    ShowWindow(SW_SHOW);
    return TRUE;
  }
  // Recording comes first, so a message shows up in `got` even when `hitTest` or `skip` then keeps
  // it from the default. Creation and showing are recorded too, which is why many tests clear
  // `got` before the step they measure.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    got.push_back({message, wParam, lParam});
    // Zero means no override, so the default answers the hit test.
    if (message == WM_NCHITTEST && hitTest) return hitTest;
    for (UINT m : skip) {
      if (m == message) return 0;
    }
    // The Shift state has to be sampled while the key is being handled; by the time the test
    // looks, the key is up again. Entries line up with the WM_KEYDOWN records as long as that
    // message is not in `skip`.
    if (message == WM_KEYDOWN) shiftDown.push_back(GetKeyState(VK_SHIFT) < 0);
    // A non-zero x switches the override on. It is written into the caller's structure before the
    // default handler runs.
    if (message == WM_GETMINMAXINFO && minTrack.x) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = minTrack;
    if (message == WM_SIZING) sizingEdges.push_back(static_cast<UINT>(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // Returning FALSE lets the message go on to its window, so watching here does not change
  // delivery.
  BOOL PreTranslateMessage(MSG* pMsg) override {
    pre.push_back({pMsg->message, pMsg->wParam, pMsg->lParam});
    return FALSE;
  }
  // Picks messages by number, both ends included, in order of arrival. Anything numbered between
  // the two ends is returned as well, so comparing the result with an exact list also proves that
  // nothing else in the range arrived.
  std::vector<UINT> Messages(UINT lo, UINT hi) const {
    std::vector<UINT> out;
    for (const Seen& s : got) {
      if (s.message >= lo && s.message <= hi) out.push_back(s.message);
    }
    return out;
  }
  // The wParam of each record of one message, in order of arrival; the size of the result doubles
  // as a count.
  std::vector<WPARAM> Params(UINT message) const {
    std::vector<WPARAM> out;
    for (const Seen& s : got) {
      if (s.message == message) out.push_back(s.wParam);
    }
    return out;
  }
  bool Pre(UINT message) const {
    for (const Seen& s : pre) {
      if (s.message == message) return true;
    }
    return false;
  }
  std::vector<Seen> got;
  std::vector<Seen> pre;
  std::vector<UINT> skip;
  std::vector<bool> shiftDown;
  std::vector<UINT> sizingEdges;
  LRESULT hitTest = 0;
  POINT minTrack{0, 0};
};

TEST(InputTest, TypedTextArrivesAsKeysAndCharacters) {
  RecWnd w;
  ASSERT_TRUE(w.Make());
  QTest::keyClicks(w.GetWidget(), "ab");
  // A character with no key behind it: it adds two WM_CHAR messages, one per byte, but no
  // WM_KEYDOWN or WM_KEYUP.
  QTest::sendKeyEvent(QTest::Click, w.GetWidget(), Qt::Key_unknown, QString::fromUtf16(u"中"), Qt::NoModifier);
  EXPECT_EQ((std::vector<WPARAM>{'a', 'b', 0xD6, 0xD0}), w.Params(WM_CHAR));  // 中 as its GBK bytes
  // Key messages carry the virtual key, which is the capital letter whatever was typed, while
  // WM_CHAR carries the character itself: 'a' gives 'A' here and 'a' above.
  EXPECT_EQ((std::vector<WPARAM>{'A', 'B'}), w.Params(WM_KEYDOWN));
  EXPECT_EQ((std::vector<WPARAM>{'A', 'B'}), w.Params(WM_KEYUP));
  // Shift is a key of its own, and down while the next key is handled.
  QTest::keyClick(w.GetWidget(), Qt::Key_A, Qt::ShiftModifier);
  // Records pile up over the whole test, so the first two entries are still those of "ab". The
  // Shift press is the third key down and the letter the fourth, which is why shiftDown[3] is the
  // one that must be true.
  EXPECT_EQ((std::vector<WPARAM>{'A', 'B', VK_SHIFT, 'A'}), w.Params(WM_KEYDOWN));
  ASSERT_EQ(4u, w.shiftDown.size());
  EXPECT_FALSE(w.shiftDown[0]);
  EXPECT_TRUE(w.shiftDown[3]);
  // GetKeyState sets the top bit while a key is down, which makes the result negative; zero or
  // more means it is up.
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // up again
  EXPECT_TRUE(w.Pre(WM_KEYDOWN));
  EXPECT_TRUE(w.Pre(WM_CHAR));
  // Keys of a child reach the parent's PreTranslateMessage too.
  RecWnd child;
  ASSERT_TRUE(child.Make(&w));
  // Emptied so that a WM_CHAR found in it afterwards can only come from the child's key.
  w.pre.clear();
  QTest::keyClicks(child.GetWidget(), "x");
  EXPECT_EQ((std::vector<WPARAM>{'x'}), child.Params(WM_CHAR));
  EXPECT_TRUE(w.Pre(WM_CHAR));
  // Two letters, two bytes of the Chinese character and the shifted letter make five; a sixth
  // would mean the child's "x" had been delivered to the parent as well.
  EXPECT_EQ(5u, w.Params(WM_CHAR).size());  // the child's own key is not the parent's message
}

// Keys that Qt tells apart only by the keypad modifier must become different virtual keys: minus
// is VK_OEM_MINUS on the main block and VK_SUBTRACT on the keypad.
TEST(InputTest, KeysBecomeTheirVirtualKeys) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    UINT vk;
  } cases[] = {
      {Qt::Key_Comma, Qt::NoModifier, VK_OEM_COMMA},     {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS},
      {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},  {Qt::Key_5, Qt::KeypadModifier, VK_NUMPAD0 + 5},
      {Qt::Key_5, Qt::NoModifier, '5'},                  {Qt::Key_F5, Qt::NoModifier, VK_F5},
      {Qt::Key_Delete, Qt::NoModifier, VK_DELETE},       {Qt::Key_Return, Qt::NoModifier, VK_RETURN},
      {Qt::Key_BracketLeft, Qt::NoModifier, VK_OEM_4},   {Qt::Key_Period, Qt::NoModifier, VK_OEM_PERIOD},
  };
  for (const auto& c : cases) {
    // A new window for each case keeps the count at exactly one key down.
    RecWnd w;
    ASSERT_TRUE(w.Make());
    QTest::keyClick(w.GetWidget(), c.key, c.mods);
    ASSERT_EQ(1u, w.Params(WM_KEYDOWN).size()) << c.vk;
    EXPECT_EQ(c.vk, w.Params(WM_KEYDOWN)[0]);
  }
}

// An edit that refuses digits by not passing WM_CHAR on.
class CNoDigitsEdit : public CEdit {
 protected:
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override {
    // Returning without the base call is what drops the character, as the edit inserts text only
    // in its default handling. Typing "a1b2" therefore leaves "ab".
    if (nChar >= '0' && nChar <= '9') return;
    CEdit::OnChar(nChar, nRepCnt, nFlags);
  }
};

TEST(InputTest, HandledCharactersNeverReachTheControl) {
  RecWnd w;
  ASSERT_TRUE(w.Make());
  CNoDigitsEdit edit;
  ASSERT_TRUE(edit.Create("Edit", "", WS_CHILD | WS_VISIBLE, CRect(5, 5, 150, 30), &w, 11));
  QTest::keyClicks(edit.GetWidget(), "a1b2");
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(CString("ab"), text);
  EXPECT_TRUE(w.Pre(WM_CHAR));  // the parent saw them first
}

TEST(InputTest, MouseArrivesAsMessagesAndPassesPreTranslate) {
  RecWnd w;
  ASSERT_TRUE(w.Make());
  RecWnd child;
  ASSERT_TRUE(child.Make(&w));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetWidget()));
  QTest::mouseMove(child.GetWidget(), QPoint(20, 15));
  QTest::mouseClick(child.GetWidget(), Qt::RightButton, Qt::NoModifier, QPoint(30, 25));
  // The context menu message is waited for because it may come after the click call has returned.
  // Once it is there, the move and button messages before it have been recorded.
  ASSERT_TRUE(WaitFor([&] { return !child.Params(WM_CONTEXTMENU).empty(); }, 2000));
  EXPECT_EQ(reinterpret_cast<WPARAM>(child.m_hWnd), child.Params(WM_CONTEXTMENU)[0]);
  const auto mouse = child.Messages(WM_MOUSEMOVE, WM_RBUTTONUP);
  EXPECT_NE(mouse.end(), std::find(mouse.begin(), mouse.end(), static_cast<UINT>(WM_MOUSEMOVE)));
  EXPECT_NE(mouse.end(), std::find(mouse.begin(), mouse.end(), static_cast<UINT>(WM_RBUTTONDOWN)));
  EXPECT_NE(mouse.end(), std::find(mouse.begin(), mouse.end(), static_cast<UINT>(WM_RBUTTONUP)));
  for (const Seen& s : child.got) {
    // Only the first move is compared, since the click at (30, 25) may bring a further move with
    // other coordinates. The position is packed as two signed 16-bit halves of lParam, x in the
    // low one and y in the high one.
    if (s.message == WM_MOUSEMOVE) {
      EXPECT_EQ(20, static_cast<int16_t>(LOWORD(static_cast<DWORD_PTR>(s.lParam))));
      EXPECT_EQ(15, static_cast<int16_t>(HIWORD(static_cast<DWORD_PTR>(s.lParam))));
      break;
    }
  }
  // The child's unhandled context menu goes on to its parent.
  EXPECT_EQ(1u, w.Params(WM_CONTEXTMENU).size());
  // Both windows must have seen the child's messages in PreTranslateMessage, the parent included,
  // although the messages themselves are addressed to the child.
  for (RecWnd* r : {&child, &w}) {
    EXPECT_TRUE(r->Pre(WM_MOUSEMOVE));
    EXPECT_TRUE(r->Pre(WM_RBUTTONDOWN));
    EXPECT_TRUE(r->Pre(WM_RBUTTONUP));
  }
  // Each mouse message is asked for its hit and cursor first.
  EXPECT_FALSE(child.Params(WM_NCHITTEST).empty());
  EXPECT_FALSE(child.Params(WM_SETCURSOR).empty());
  // The wheel.
  QWheelEvent wheel(QPointF(5, 5), child.GetWidget()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(child.GetWidget(), &wheel);
  ASSERT_EQ(1u, child.Params(WM_MOUSEWHEEL).size());
  // The high word of wParam is the signed wheel distance; without the cast to int16_t, -120 would
  // read as 65416.
  EXPECT_EQ(-120, static_cast<int16_t>(HIWORD(child.Params(WM_MOUSEWHEEL)[0])));
}

TEST(InputTest, AMouseMessageGoesToOneWindowOnly) {
  RecWnd w;
  ASSERT_TRUE(w.Make());
  RecWnd child;
  ASSERT_TRUE(child.Make(&w));
  CStatic label;
  ASSERT_TRUE(label.Create(nullptr, "label", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(150, 10, 250, 40), &w, 31));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetWidget()));
  auto count = [](const RecWnd& r, UINT message) { return r.Params(message).size(); };
  // The child leaves the click to its default; its parent hears nothing of it.
  w.got.clear();
  // UserClick has to return an empty string before the counts below mean anything, so this is an
  // ASSERT.
  ASSERT_EQ("", plat::ui::UserClick(&child, 30, 25));
  EXPECT_EQ(1u, count(child, WM_LBUTTONDOWN));
  EXPECT_EQ(1u, count(child, WM_LBUTTONUP));
  EXPECT_EQ(0u, count(w, WM_LBUTTONDOWN) + count(w, WM_LBUTTONUP) + count(w, WM_MOUSEMOVE));
  // A widget inside the child, not a window of its own, is the child's: the
  // child hears a click on it once.
  auto* inner = new QWidget(child.GetWidget());
  inner->setGeometry(0, 0, 20, 20);
  inner->show();
  child.got.clear();
  ASSERT_EQ("", plat::ui::UserClick(&child, 5, 5));
  EXPECT_EQ(1u, count(child, WM_LBUTTONDOWN));
  EXPECT_EQ(1u, count(child, WM_LBUTTONUP));
  EXPECT_EQ(0u, count(w, WM_LBUTTONDOWN) + count(w, WM_LBUTTONUP));
  // A clicked label tells its parent once.
  w.got.clear();
  ASSERT_EQ("", plat::ui::UserClick(&label, 10, 10));
  size_t clicked = 0;
  // Each comparison adds 0 or 1. Both the control id and the notification code have to match, so
  // other commands are not counted.
  for (const Seen& s : w.got) clicked += s.message == WM_COMMAND && s.wParam == MAKEWPARAM(31, STN_CLICKED);
  EXPECT_EQ(1u, clicked);
  EXPECT_EQ(0u, count(w, WM_LBUTTONUP));
  // A label that does not notify is transparent to the mouse: its parent
  // hears the click, once.
  CStatic quiet;
  // Created without SS_NOTIFY, the one style that sets it apart from the label above.
  ASSERT_TRUE(quiet.Create(nullptr, "quiet", WS_CHILD | WS_VISIBLE, CRect(150, 50, 250, 80), &w, 32));
  w.got.clear();
  ASSERT_EQ("", plat::ui::UserClick(&quiet, 10, 10));
  EXPECT_EQ(1u, count(w, WM_LBUTTONDOWN));
  EXPECT_EQ(1u, count(w, WM_LBUTTONUP));
  // The window holding the capture gets each move once, over itself too.
  child.got.clear();
  child.SetCapture();
  ASSERT_EQ("", plat::ui::UserMove(&child, 40, 30));
  // The point (280, 150) of the parent lies outside the child, which ends at (110, 90), so this
  // move reaches the child only through the capture. The move before it was over the child itself,
  // which makes two in total.
  ASSERT_EQ("", plat::ui::UserMove(&w, 280, 150));
  EXPECT_EQ(2u, count(child, WM_MOUSEMOVE));
  ::ReleaseCapture();
}

TEST(InputTest, FrameButtonsAreSystemCommandsThatOnlyTheDefaultCarriesOut) {
  // `press` acts on the native window handle, as the frame's own buttons would, and not through
  // the CWnd. `carriedOut` tells whether the command took effect, and `startMaximized` prepares
  // the window for the restore case.
  struct Case {
    const char* what;
    std::function<void(QWidget*)> press;
    UINT command;
    std::function<bool(CWnd*)> carriedOut;
    bool startMaximized;
  } cases[] = {
      {"close box", [](QWidget* w) { w->windowHandle()->close(); }, SC_CLOSE,
       [](CWnd* w) { return w->m_hWnd == nullptr; }, false},
      {"maximise", [](QWidget* w) { w->windowHandle()->setWindowStates(Qt::WindowMaximized); }, SC_MAXIMIZE,
       [](CWnd* w) { return w->GetWidget() && w->GetWidget()->isMaximized(); }, false},
      {"restore", [](QWidget* w) { w->windowHandle()->setWindowStates(Qt::WindowNoState); }, SC_RESTORE,
       [](CWnd* w) { return w->GetWidget() && !w->GetWidget()->isMaximized(); }, true},
  };
  for (const Case& c : cases) {
    // Each button is tried twice. With WM_SYSCOMMAND skipped the window must stay as it was; with
    // the default left in place the command must be carried out.
    for (bool skipDefault : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (skipDefault ? ", skipped" : ", default"));
      RecWnd w;
      ASSERT_TRUE(w.Make());
      if (c.startMaximized) {
        w.ShowWindow(SW_SHOWMAXIMIZED);
        ASSERT_TRUE(WaitFor([&] { return w.GetWidget()->isMaximized(); }, 2000));
      }
      // Lets the events left over from showing or maximising arrive before the geometry is noted
      // and the records are cleared.
      PumpFor(20);
      if (skipDefault) w.skip = {WM_SYSCOMMAND};
      const QRect before = w.GetWidget()->geometry();
      w.got.clear();
      c.press(w.GetWidget());
      ASSERT_TRUE(WaitFor([&] { return !w.Params(WM_SYSCOMMAND).empty(); }, 2000));
      // Extra time after the command has arrived, so that a change wrongly made in the skipped
      // case would have happened before it is checked for.
      PumpFor(50);
      // The low four bits of a system command are reserved for the system and must be masked off
      // before comparing.
      EXPECT_EQ(c.command, w.Params(WM_SYSCOMMAND)[0] & 0xFFF0);
      if (skipDefault) {
        EXPECT_FALSE(c.carriedOut(&w));
        // Has to hold before the next lines use the widget, since a window that had closed would
        // have none.
        ASSERT_NE(nullptr, w.GetWidget());
        EXPECT_EQ(c.startMaximized, w.GetWidget()->isMaximized());
        EXPECT_EQ(before, w.GetWidget()->geometry());
        // WM_CLOSE is sent by the default handling of SC_CLOSE, so a skipped command must not
        // produce it.
        EXPECT_TRUE(w.Params(WM_CLOSE).empty());
      } else {
        EXPECT_TRUE(WaitFor([&] { return c.carriedOut(&w); }, 2000));
      }
    }
  }
}

TEST(InputTest, CaptionAndEdgeHitsDragTheWindow) {
  RecWnd w;
  ASSERT_TRUE(w.Make(nullptr, WS_POPUP | WS_VISIBLE));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetWidget()));
  const QPoint start = w.GetWidget()->pos();
  const QSize startSize = w.GetWidget()->size();
  w.hitTest = HTCAPTION;
  QTest::mousePress(w.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // The pointer goes from (10, 10) to (40, 30), so the window follows by (30, 20). Window
  // coordinates then shift under the still pointer, and the same spot is (10, 10) again for the
  // release.
  QTest::mouseMove(w.GetWidget(), QPoint(40, 30));
  QTest::mouseRelease(w.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));  // where the mouse is now
  EXPECT_EQ(start + QPoint(30, 20), w.GetWidget()->pos());
  EXPECT_EQ(startSize, w.GetWidget()->size());
  EXPECT_FALSE(w.Params(WM_NCLBUTTONDOWN).empty());
  EXPECT_TRUE(w.Params(WM_LBUTTONDOWN).empty());  // a caption press is no client click
  // The bottom-right edge sizes it, within the window's own minimum.
  w.hitTest = HTBOTTOMRIGHT;
  w.minTrack = CPoint(250, 180);
  const QPoint moved = w.GetWidget()->pos();
  QTest::mousePress(w.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(295, 195));
  // Dragging by (-100, -100) asks for 200 x 100 from a 300 x 200 window. Both sides stop at the
  // minimum of 250 x 180, and the top left corner stays where it was.
  QTest::mouseMove(w.GetWidget(), QPoint(195, 95));
  QTest::mouseRelease(w.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(195, 95));
  EXPECT_EQ(moved, w.GetWidget()->pos());
  EXPECT_EQ(QSize(250, 180), w.GetWidget()->size());
  ASSERT_FALSE(w.sizingEdges.empty());
  EXPECT_EQ(static_cast<UINT>(WMSZ_BOTTOMRIGHT), w.sizingEdges[0]);
}

TEST(InputTest, CaptureTrackingAndHotKeys) {
  RecWnd a, b;
  ASSERT_TRUE(a.Make());
  ASSERT_TRUE(b.Make());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(b.GetWidget()));
  // The capturing window gets the mouse over another window.
  EXPECT_EQ(nullptr, ::SetCapture(a.m_hWnd));
  EXPECT_EQ(a.m_hWnd, ::GetCapture());
  a.got.clear();
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), b.GetWidget()->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  // Sent straight to b's widget, so the result does not depend on where the real pointer is. The
  // capture has to redirect it to a.
  QApplication::sendEvent(b.GetWidget(), &move);
  EXPECT_EQ(1u, a.Params(WM_MOUSEMOVE).size());
  EXPECT_TRUE(b.Params(WM_MOUSEMOVE).empty());
  EXPECT_TRUE(::ReleaseCapture());
  EXPECT_EQ(1u, a.Params(WM_CAPTURECHANGED).size());
  EXPECT_EQ(nullptr, ::GetCapture());
  // WM_MOUSELEAVE only when asked for, and once.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(b.GetWidget(), &leave);
  EXPECT_TRUE(b.Params(WM_MOUSELEAVE).empty());
  TRACKMOUSEEVENT t;
  t.dwFlags = TME_LEAVE;
  t.hwndTrack = b.m_hWnd;
  // One request covers one leave. The two leave events sent below must therefore give a single
  // WM_MOUSELEAVE.
  EXPECT_TRUE(::TrackMouseEvent(&t));
  PumpFor(10);
  b.got.clear();
  QApplication::sendEvent(b.GetWidget(), &leave);
  QApplication::sendEvent(b.GetWidget(), &leave);
  PumpFor(10);
  EXPECT_EQ(1u, b.Params(WM_MOUSELEAVE).size());
  // A hot key is posted to its window instead of acting as a key.
  EXPECT_TRUE(::RegisterHotKey(a.m_hWnd, 7, MOD_CONTROL | MOD_ALT, 'K'));
  // A key combination belongs to one window at a time, so the second registration fails even with
  // another window and id.
  EXPECT_FALSE(::RegisterHotKey(b.m_hWnd, 8, MOD_CONTROL | MOD_ALT, 'K'));
  b.got.clear();
  QTest::keyClick(b.GetWidget(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return !a.Params(WM_HOTKEY).empty(); }, 2000));
  EXPECT_EQ(7u, a.Params(WM_HOTKEY)[0]);
  // With Alt held a key can arrive as WM_SYSKEYDOWN instead of WM_KEYDOWN, so both are searched.
  auto sawK = [&b] {
    for (UINT m : {WM_KEYDOWN, WM_SYSKEYDOWN}) {
      for (WPARAM k : b.Params(m)) {
        if (k == 'K') return true;
      }
    }
    return false;
  };
  EXPECT_FALSE(sawK());
  EXPECT_TRUE(::UnregisterHotKey(a.m_hWnd, 7));
  QTest::keyClick(b.GetWidget(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  // Once unregistered, the same keys are ordinary input to b. The earlier check found no 'K', so
  // one found now comes from this press.
  EXPECT_TRUE(sawK());
}

TEST(InputTest, AClickOnAChildHoldingTheCaptureReachesItOnce) {
  RecWnd parent, child;
  ASSERT_TRUE(parent.Make());
  ASSERT_TRUE(child.Make(&parent));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.GetWidget()));
  child.SetCapture();
  ASSERT_EQ(plat::ui::UserClick(&child, 20, 20), "");
  // The child's widget leaves the click to the default, so the toolkit
  // offers it to the parent too; it is the child's alone.
  EXPECT_EQ(child.Messages(WM_LBUTTONDOWN, WM_LBUTTONUP), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_TRUE(parent.Messages(WM_LBUTTONDOWN, WM_LBUTTONUP).empty());
  ::ReleaseCapture();
}

TEST(InputTest, AWindowDestroyedHoldingTheCaptureGivesTheMouseBack) {
  {
    RecWnd parent, child;
    ASSERT_TRUE(parent.Make());
    ASSERT_TRUE(child.Make(&parent));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.GetWidget()));
    child.SetCapture();
    // Destroys the child along with its parent while the child holds the capture; the capture must
    // not be left with a dead window.
    parent.DestroyWindow();
  }
  EXPECT_EQ(nullptr, ::GetCapture());
  // A new window where the old one was takes the next click, before the
  // old widgets are deleted.
  RecWnd next;
  ASSERT_TRUE(next.Make());
  ASSERT_EQ(plat::ui::UserClick(&next, 20, 20), "");
  EXPECT_EQ(next.Messages(WM_LBUTTONDOWN, WM_LBUTTONUP), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST(InputTest, ActivationTellsTheFrameThenTheWindow) {
  RecWnd a, b;
  ASSERT_TRUE(a.Make());
  ASSERT_TRUE(b.Make());
  // Makes a active first, so that activating b has a window to take the activation from. The
  // records are cleared only after that has been seen.
  a.SetForegroundWindow();
  ASSERT_TRUE(WaitFor([&] { return !a.Params(WM_ACTIVATE).empty(); }, 2000));
  b.got.clear();
  a.got.clear();
  b.SetForegroundWindow();
  ASSERT_TRUE(WaitFor([&] { return !b.Params(WM_ACTIVATE).empty() && !a.Params(WM_ACTIVATE).empty(); }, 2000));
  // The range runs from 0x0006 to 0x0086, so this also requires that no other message numbered
  // between them, such as WM_PAINT, has arrived by now.
  EXPECT_EQ((std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE}), b.Messages(WM_ACTIVATE, WM_NCACTIVATE));
  EXPECT_EQ(static_cast<WPARAM>(TRUE), b.Params(WM_NCACTIVATE)[0]);
  // The activation state is in the low word of wParam; the high word tells whether the window is
  // minimised and is masked off.
  EXPECT_EQ(static_cast<WPARAM>(WA_ACTIVE), b.Params(WM_ACTIVATE)[0] & 0xFFFF);
  EXPECT_EQ(static_cast<WPARAM>(WA_INACTIVE), a.Params(WM_ACTIVATE)[0] & 0xFFFF);
  EXPECT_EQ(b.m_hWnd, ::GetActiveWindow());
}

TEST(InputTest, CaretAndFlashing) {
  RecWnd w;
  ASSERT_TRUE(w.Make());
  w.CreateSolidCaret(2, 14);
  CWnd::SetCaretPos(CPoint(5, 6));
  EXPECT_FALSE(plat::ui::CaretShownForTests());  // a new caret starts hidden
  w.ShowCaret();
  EXPECT_TRUE(plat::ui::CaretShownForTests());
  EXPECT_EQ(CPoint(5, 6), CWnd::GetCaretPos());
  w.HideCaret();
  EXPECT_FALSE(plat::ui::CaretShownForTests());
  EXPECT_TRUE(::DestroyCaret());
  // The second call fails because the first one already removed the caret.
  EXPECT_FALSE(::DestroyCaret());
  w.FlashWindow(TRUE);
  const auto flashed = plat::ui::FlashedWindowsForTests();
  ASSERT_FALSE(flashed.empty());
  EXPECT_EQ(w.m_hWnd, flashed.back());
}

TEST(InputTest, SystemMetricsColoursAndWorkArea) {
  const struct {
    int index;
    int value;
  } fixed[] = {{SM_CXFRAME, 4},  {SM_CYFRAME, 4},  {SM_CXDLGFRAME, 3},  {SM_CYDLGFRAME, 3},
               {SM_CYSIZE, 18},  {SM_CYCAPTION, 19}, {SM_CXICON, 32}, {SM_CYICON, 32},
               {SM_CXSMICON, 16}, {SM_CXVSCROLL, 16}};
  // These sizes are fixed values and must not follow the desktop the test runs on.
  for (const auto& m : fixed) EXPECT_EQ(m.value, GetSystemMetrics(m.index)) << m.index;
  const RECT screen = CRect(0, 0, 1280, 800);
  const RECT work = CRect(0, 0, 1280, 770);
  plat::ui::SetScreenForTests(&screen, &work);
  EXPECT_EQ(1280, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(800, GetSystemMetrics(SM_CYSCREEN));
  RECT got{};
  EXPECT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &got, 0));
  EXPECT_EQ(CRect(work), CRect(got));
  // Passing null for both goes back to the real screen. Its size differs between machines, so only
  // a positive width is expected.
  plat::ui::SetScreenForTests(nullptr, nullptr);
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  EXPECT_EQ(RGB(255, 255, 255), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(RGB(212, 208, 200), GetSysColor(COLOR_BTNFACE));
  EXPECT_NE(nullptr, GetSysColorBrush(COLOR_BTNFACE));
  // Two names for the same system colour must give the same brush handle.
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_3DFACE));
}

}  // namespace

TEST(InputTest, AnEditCopiesItsSelectionEvenWhenReadOnly) {
  RecWnd w;
  ASSERT_TRUE(w.Make());
  CEdit edit;
  ASSERT_TRUE(edit.Create("Edit", "secret-7", WS_CHILD | WS_VISIBLE | ES_READONLY, CRect(5, 5, 150, 30), &w, 12));
  // A known text to start from, so that "secret" can only have come from the copy. Selecting 0 to
  // 6 of "secret-7" takes the first six characters.
  QGuiApplication::clipboard()->setText("before");
  edit.SendMessage(EM_SETSEL, 0, 6);
  edit.SendMessage(0x0301 /* WM_COPY */, 0, 0);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "secret");
  // Nothing selected: the clipboard keeps what it had.
  edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), 0);
  edit.SendMessage(0x0301, 0, 0);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "secret");
  EXPECT_EQ(edit.SendMessage(0x00B7 /* EM_SCROLLCARET */, 0, 0), TRUE);
}
