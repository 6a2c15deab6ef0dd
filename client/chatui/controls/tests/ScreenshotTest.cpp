// The screenshot tool headless: a synthetic 800 x 600 desktop stands for the
// screen, the user's mouse and keys are posted to the selection window as
// the window system would deliver them.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client/chatui/controls/ScreenGrab.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "testing/common/Artefacts.h"

// Runs the region selection and the JPEG writer without a real screen. A test first queues its
// whole script in User; once the modal view comes up, AnswerDialog posts the first step, and each
// step then posts its successor through the event loop until the view closes. The view writes the
// chosen rectangle straight into the CScreenGrab, and Owner cuts the bitmap from there when the
// confirmation reaches it. FramePixel supplies the desktop's pixels and also the expected values,
// so a cut can be checked by position alone. The last tests write pictures to disk and read them
// back with libjpeg.
void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Fixes both the size of the drawn frame and the screen rectangle set in SetUp, so screen
// coordinates and photograph pixels are the same numbers.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Compared exactly against rendered pixels, both at the handle centres and on the line around the
// selection.
const QColor kHandle(10, 100, 130);

// Bands of known colours: every pixel tells where it is.
QRgb FramePixel(int x, int y) { return qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, (40 * (x / 100) + 20 * (y / 100)) & 0xFF); }

// Serves as the desktop source of the fixture. As an example, pixel (300, 250) is red 2100 & 0xFF
// = 52, green 1250 & 0xFF = 226 and blue 120 + 40 = 160.
QImage Frame() {
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y) {
    // The cast holds because Format_RGB32 stores one 32-bit QRgb per pixel; another format would
    // need another row type.
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kWidth; ++x) row[x] = FramePixel(x, y);
  }
  return img;
}

// The window that owns the capture: counts the confirmations and cuts the
// selection the moment it hears of it, as a conversation window does.
class Owner : public CWnd {
 public:
  // The grab is read inside the handler, while the selection dialog may still be running, so it
  // has to outlive this window. The tests declare it first for that reason.
  explicit Owner(CScreenGrab* grab) : m_grab(grab) {
    OnMessage(WM_IM_SCREENSHOT_DONE, [this](WPARAM, LPARAM) -> LRESULT {
      ++done;
      // Copied at the moment of the notice, which lets a test tell whether the output was written
      // before the owner heard of it.
      selection = m_grab->m_rcSelect;
      // A second notice would otherwise leak the bitmap of the first.
      if (cut) DeleteObject(cut);
      cut = m_grab->CutSelection(nullptr);
      return 0;
    });
  }
  // The bitmap from CutSelection belongs to whoever asked for it, so it is released here.
  ~Owner() override {
    if (cut) DeleteObject(cut);
  }
  int done = 0;
  CRect selection;
  // Stays null when the selection had no area, which is how a test sees that nothing was cut.
  HBITMAP cut = nullptr;

 private:
  CScreenGrab* m_grab;
};

// Counts the tracker's change notices on their way in.
class CountingView : public CStationView {
 public:
  int changes = 0;
  // Counts first and then forwards, so the view still reacts to the notice as it does without the
  // counter.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_IM_TRACKCHANGED) ++changes;
    return CStationView::WindowProc(message, wParam, lParam);
  }
};

// Plays the user on the selection window once it is up. Each step queues
// the next one before it acts, so a step that starts a drag finds the rest of
// the drag waiting for the drag's own loop, and a step after the drag ended
// arrives after that loop has returned, as a later user action does.
class User : public plat::ui::PromptAnswerer {
 public:
  // Must be constructed before the dialog runs, or nobody answers it. The registration is a single
  // slot that the destructor empties, so two Users must not overlap.
  User() { plat::ui::SetPromptAnswerer(this); }
  ~User() override { plat::ui::SetPromptAnswerer(nullptr); }

  // Like the other input methods, this just appends to the script; nothing reaches the window
  // until the dialog is up.
  void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonPress, x, y, b); }
  void Release(int x, int y, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonRelease, x, y, b); }
  void Move(int x, int y) { Mouse(QEvent::MouseMove, x, y, Qt::NoButton); }
  void DoubleClick(int x, int y, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonDblClick, x, y, b); }
  // Makes two steps, so the release is a separate event that a drag loop started by the press can
  // pick up.
  void Click(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
    Press(x, y, b);
    Release(x, y, b);
  }
  // Goes through the midpoint so that the drag has an intermediate position: from (100, 100) to
  // (300, 250) the moves are at (200, 175) and (300, 250).
  void Drag(int x0, int y0, int x1, int y1) {
    Press(x0, y0);
    Move((x0 + x1) / 2, (y0 + y1) / 2);
    Move(x1, y1);
    Release(x1, y1);
  }
  // Press and release are sent within one step, unlike a mouse click, which takes two.
  void Key(int key) {
    steps_.push_back([key](QWidget* w) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &press);
      if (!w) return;
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &release);
    });
  }
  // Runs `check` at this point of the script.
  void Then(std::function<void()> check) {
    // Placed between a Press and its Release, the check runs inside the drag's own loop and sees
    // the view in mid-drag.
    steps_.push_back([check](QWidget*) { check(); });
  }

  // Answers at once, so that a message box cannot hold up the script.
  int AnswerMessageBox(const plat::ui::MessageBoxRequest&) override { return IDOK; }
  bool AnswerDialog(UINT id, CDialog* dialog) override {
    // Other dialogs are declined and leave the script untouched.
    if (id != CStationView::IDD) return false;
    target_ = dialog->GetWidget();
    // Step 0 is posted, not run, so this call returns before the first input arrives.
    Schedule(0);
    // A script that forgot to end the window must not hang the test.
    QPointer<QWidget> alive = target_;
    // The result -2 is neither IDOK nor IDCANCEL, so the checks on Run's result fail. The guard
    // keeps the timer from touching a dialog whose widget has gone.
    QTimer::singleShot(20000, dialog->GetWidget(), [dialog, alive] {
      if (alive) dialog->EndDialog(-2);
    });
    return true;
  }

 private:
  // Posts step i; past the end of the script the chain stops. For a drag, step 0 is the press, and
  // step 1, the first move, is already in the queue when the press enters the tracker's loop.
  void Schedule(size_t i) {
    if (i >= steps_.size()) return;
    QMetaObject::invokeMethod(
        qApp,
        [this, i] {
          // Once the window has closed, the remaining steps are dropped, since the QPointer has
          // become null.
          if (!target_) return;
          Schedule(i + 1);
          steps_[i](target_);
        },
        Qt::QueuedConnection);
  }
  // The event is made when its turn comes: events of one pointing device
  // share their position, so events made ahead would carry the last one's.
  void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button) {
    steps_.push_back([=](QWidget* w) {
      const QPointF local(x, y);
      // Follows Qt's rule that the held buttons leave out the one just released. A move reports
      // the left button even when no press came before it, so the moves that merely bring the
      // pointer near the panel carry it too.
      const Qt::MouseButtons held = type == QEvent::MouseMove            ? Qt::MouseButtons(Qt::LeftButton)
                                    : type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::NoButton)
                                                                         : Qt::MouseButtons(button);
      // The global position is derived from the local one, so code reading either of them sees the
      // same point.
      QMouseEvent e(type, local, QPointF(w->mapToGlobal(local.toPoint())), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &e);
    });
  }
  // Fill this before the dialog runs. Appending from inside a step could reallocate the vector and
  // move the function that is executing.
  std::vector<std::function<void(QWidget*)>> steps_;
  QPointer<QWidget> target_;
};

// Gives each test the synthetic desktop, a screen of the same size and the view's two resources.
struct ScreenshotTest : ::testing::Test {
  plat::ui::ScopedDesktopSource desktop{Frame};
  void SetUp() override {
    const RECT screen{0, 0, kWidth, kHeight};
    // The rectangle starts at (0, 0), so a point in the view is the same point in the photograph.
    plat::ui::SetScreenForTests(&screen, &screen);
    const std::string res = plat::ProgramFolder() + "/res/talvo/";
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, CStationView::IDB_SCREEN_PANEL,
                                   res + "bitmap564.bmp");
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Cursor, CStationView::IDC_SCREEN_ARROW,
                                   res + "cursor857.cur");
  }
  // Withdraws the test screen, so later tests in this program do not inherit its size.
  void TearDown() override { plat::ui::SetScreenForTests(nullptr, nullptr); }

  // The view as CScreenGrab runs it, with a photograph of the frame.
  INT_PTR Run(CStationView& view, CScreenGrab& grab, CWnd* owner) {
    // The photograph has to be taken before its handle is copied into the view on the next line; a
    // later capture would free the bitmap the view is showing.
    grab.CaptureScreen();
    view.m_hScreen = grab.m_hScreen;
    view.m_pOwner = owner;
    // The view writes into the grab itself, so Owner's call to CutSelection sees the new rectangle
    // during the notice, before DoModal returns.
    view.m_pOutput = &grab.m_rcSelect;
    return view.DoModal();
  }
};

// Expects a normalised rectangle, since its width and height are compared with the picture's size.
// A failed ASSERT leaves this helper but not the calling test.
void ExpectFramePixels(HBITMAP cut, const CRect& at) {
  ASSERT_NE(nullptr, cut);
  const QImage& img = cut->image;
  ASSERT_EQ(QSize(at.Width(), at.Height()), img.size());
  // Wrong pixels are counted and reported once, as one failure per pixel would flood the log. The
  // masks drop the alpha byte.
  int wrong = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != (FramePixel(at.left + x, at.top + y) & 0xFFFFFF)) ++wrong;
  EXPECT_EQ(0, wrong);
}

TEST_F(ScreenshotTest, ADraggedSelectionConfirmedByDoubleClickReachesTheOwnerOnce) {
  CScreenGrab grab;
  Owner owner(&grab);
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  User user;
  // The whole script is queued ahead; SelectRegion blocks until the double-click inside the
  // rectangle ends the dialog.
  user.Drag(100, 100, 300, 250);
  user.DoubleClick(200, 200);
  grab.SelectRegion(&owner);

  EXPECT_EQ(1, owner.done);
  EXPECT_EQ(CRect(100, 100, 300, 250), CRect(grab.m_rcSelect));
  EXPECT_EQ(CRect(100, 100, 300, 250), owner.selection) << "written before the owner was told";
  ExpectFramePixels(owner.cut, CRect(100, 100, 300, 250));
  // The photograph is still there, whole and unpainted, after the selection. (640, 480) lies well
  // outside the cut area.
  ASSERT_NE(nullptr, grab.m_hScreen);
  EXPECT_EQ(QSize(kWidth, kHeight), grab.m_hScreen->image.size());
  EXPECT_EQ(FramePixel(640, 480) & 0xFFFFFF, grab.m_hScreen->image.pixel(640, 480) & 0xFFFFFF);
  owner.DestroyWindow();
}

TEST_F(ScreenshotTest, ASelectionDraggedUpAndLeftStaysAsDraggedAndIsCutNormalised) {
  CScreenGrab grab;
  Owner owner(&grab);
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  CStationView view;
  User user;
  QImage shown;
  // Starts at the bottom right, so the stored rectangle has left 300 and right 100, a width of
  // -200, while the cut is 200 x 150.
  user.Drag(300, 250, 100, 100);
  // The picture has to be taken by a step, as the window is gone once Run returns.
  user.Then([&] { shown = plat::ui::RenderToImage(&view); });
  user.DoubleClick(200, 200);
  EXPECT_EQ(IDOK, Run(view, grab, &owner));

  EXPECT_EQ(1, owner.done);
  EXPECT_EQ(CRect(300, 250, 100, 100), CRect(grab.m_rcSelect));
  ExpectFramePixels(owner.cut, CRect(100, 100, 300, 250));
  // The label hangs right of the larger x and ends at the larger y.
  ASSERT_FALSE(shown.isNull());
  // Column 303 still shows the photograph and column 305 is already frame, which pins the label's
  // left edge to the larger x of 300, not to the 100 where the drag ended.
  EXPECT_EQ(QColor(0, 0, 0), shown.pixelColor(305, 230)) << "the label's frame";
  EXPECT_EQ(QColor(255, 255, 255), shown.pixelColor(395, 245)) << "the label's fill";
  EXPECT_EQ(QColor(FramePixel(303, 230)), shown.pixelColor(303, 230)) << "nothing left of it";
  owner.DestroyWindow();
}

TEST_F(ScreenshotTest, AClickWithoutDragLeavesAnEmptySelectionThatCutsToNothing) {
  CScreenGrab grab;
  Owner owner(&grab);
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  CStationView view;
  User user;
  QImage shown;
  CRect afterClick, afterPressElsewhere;
  user.Click(50, 60);
  user.Then([&] {
    // The rectangle has no area, yet HasNoSelection is false: a clicked point counts as a
    // selection and blocks a new drag.
    afterClick = view.Tracker().m_rect;
    EXPECT_FALSE(view.HasNoSelection());
  });
  // This whole drag is ignored. A right click would be needed first to start over.
  user.Drag(400, 400, 500, 450);
  user.Then([&] {
    afterPressElsewhere = view.Tracker().m_rect;
    // Taken while the empty selection stands. The point (55, 40) checked below is 5 right of and
    // 20 above the clicked point, as (305, 230) is to the corner (300, 250) in the test before.
    shown = plat::ui::RenderToImage(&view);
  });
  // Exactly on the clicked point, as a double-click outside a selection does not confirm it.
  user.DoubleClick(50, 60);
  EXPECT_EQ(IDOK, Run(view, grab, &owner));

  EXPECT_EQ(CRect(50, 60, 50, 60), afterClick);
  EXPECT_EQ(CRect(50, 60, 50, 60), afterPressElsewhere) << "a press elsewhere does nothing while a selection stands";
  ASSERT_FALSE(shown.isNull());
  // No label: where its frame would stand the photograph shows.
  EXPECT_EQ(QColor(FramePixel(55, 40)), shown.pixelColor(55, 40));
  EXPECT_EQ(QColor(FramePixel(100, 45)), shown.pixelColor(100, 45));
  EXPECT_EQ(1, owner.done);
  EXPECT_EQ(CRect(50, 60, 50, 60), owner.selection);
  // The owner was told and did try to cut, but a rectangle of no area yields no bitmap.
  EXPECT_EQ(nullptr, owner.cut);
  owner.DestroyWindow();
}

TEST_F(ScreenshotTest, ARightClickStartsOverAndTheWaysOutLeaveTheOutputAlone) {
  struct Case {
    const char* name;
    std::function<void(User&)> end;
    INT_PTR result;
  } cases[] = {
      {"right double-click", [](User& u) { u.DoubleClick(10, 10, Qt::RightButton); }, IDCANCEL},
      {"Escape", [](User& u) { u.Key(Qt::Key_Escape); }, IDCANCEL},
      {"Enter", [](User& u) { u.Key(Qt::Key_Return); }, IDOK},
  };
  // A new grab, owner, view and user for each way out, so no state carries over between the cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScreenGrab grab;
    // Recognisable values that no drag here produces; starting from zeros could not tell an
    // untouched output from a cleared one.
    grab.m_rcSelect = RECT{1, 2, 3, 4};
    Owner owner(&grab);
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    CStationView view;
    User user;
    CRect afterReset, afterNewDrag;
    user.Drag(100, 100, 300, 250);
    user.DoubleClick(600, 500);  // outside: nothing
    // Drops the selection, after which the drag below is accepted, in contrast to a drag made
    // while one stands.
    user.Click(400, 400, Qt::RightButton);
    user.Then([&] {
      afterReset = view.Tracker().m_rect;
      EXPECT_TRUE(view.HasNoSelection());
    });
    user.Drag(400, 400, 500, 450);
    user.Then([&] { afterNewDrag = view.Tracker().m_rect; });
    // Appended last, so the dialog ends after both rectangles were recorded.
    c.end(user);
    EXPECT_EQ(c.result, Run(view, grab, &owner));
    EXPECT_EQ(CRect(0, 0, 0, 0), afterReset);
    EXPECT_EQ(CRect(400, 400, 500, 450), afterNewDrag);
    // Enter returns IDOK and still sends no notice, so the result of DoModal alone does not mean
    // that a selection was confirmed.
    EXPECT_EQ(0, owner.done);
    EXPECT_EQ(CRect(1, 2, 3, 4), CRect(grab.m_rcSelect));
    owner.DestroyWindow();
  }
}

// The eight handles of the normalised (100, 100, 300, 250) with style 17.
const CPoint kHandleCentres[] = {{98, 98},   {302, 98},  {302, 252}, {98, 252},
                                 {200, 98},  {302, 175}, {200, 252}, {98, 175}};

TEST_F(ScreenshotTest, EveryMoveOfADragRepaintsAndEscapePutsTheRectangleBack) {
  CScreenGrab grab;
  Owner owner(&grab);
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  CountingView view;
  User user;
  // Starts below any real count, so the check that it is at least 1 also proves that the step ran.
  int before = -1;
  std::vector<int> counts;
  std::vector<QImage> frames;
  CRect afterEscape;
  user.Drag(100, 100, 300, 250);
  user.Then([&] { before = view.changes; });
  // No release follows: the drag is still open when the two pictures are taken and when Escape
  // arrives.
  user.Press(200, 200);  // inside: a move
  user.Move(220, 210);
  user.Then([&] {
    counts.push_back(view.changes);
    frames.push_back(plat::ui::RenderToImage(&view));
  });
  user.Move(260, 240);
  user.Then([&] {
    counts.push_back(view.changes);
    frames.push_back(plat::ui::RenderToImage(&view));
  });
  // During a drag Escape ends just the drag and restores the rectangle. The dialog stays up, so
  // the right double-click below has to close it.
  user.Key(Qt::Key_Escape);
  user.Then([&] { afterEscape = view.Tracker().m_rect; });
  user.DoubleClick(10, 10, Qt::RightButton);
  EXPECT_EQ(IDCANCEL, Run(view, grab, &owner));

  ASSERT_GE(before, 1);
  ASSERT_EQ(2u, counts.size());
  EXPECT_EQ(before + 1, counts[0]);
  EXPECT_EQ(before + 2, counts[1]);
  // Each paint shows the rectangle where the mouse took it.
  const CPoint offsets[] = {{20, 10}, {60, 40}};
  // The offsets are the mouse's distance from the press at (200, 200). The handle at (98, 98) is
  // therefore expected at (118, 108) in the first picture and at (158, 138) in the second.
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(frames[i].isNull());
    for (const CPoint& c : kHandleCentres) {
      EXPECT_EQ(kHandle, frames[i].pixelColor(c.x + offsets[i].x, c.y + offsets[i].y)) << i;
    }
  }
  EXPECT_EQ(CRect(100, 100, 300, 250), afterEscape);
  owner.DestroyWindow();
}

TEST_F(ScreenshotTest, TheViewMidSelectionShowsPhotographHandlesLabelAndPanel) {
  CScreenGrab grab;
  CStationView view;
  User user;
  QImage shown;
  CPoint panelRight, panelLeft, panelBack;
  bool topmost = false;
  CRect placed;
  user.Drag(100, 100, 300, 250);
  user.Then([&] {
    shown = plat::ui::RenderToImage(&view);
    panelRight = view.PanelPosition();
    topmost = view.IsTopmost() && view.IsWindowVisible();
    view.GetWindowRect(&placed);
  });
  // The drag is over, so this is a plain move. It comes near the panel at the right, which then
  // jumps to the left; the move to (50, 50) sends it back.
  user.Move(700, 50);
  user.Then([&] { panelLeft = view.PanelPosition(); });
  user.Move(50, 50);
  user.Then([&] { panelBack = view.PanelPosition(); });
  user.Key(Qt::Key_Escape);
  // No owner is needed, since the script cancels and nobody has to be told.
  EXPECT_EQ(IDCANCEL, Run(view, grab, nullptr));

  EXPECT_TRUE(topmost);
  EXPECT_EQ(CRect(0, 0, kWidth, kHeight), placed) << "over the whole screen";
  ASSERT_FALSE(shown.isNull());
  const std::string png = testing_support::ArtefactPath("chatcontrols", "screenshot-selection.png");
  ASSERT_FALSE(png.empty());
  EXPECT_TRUE(shown.save(QString::fromStdString(png)));
  // Points outside the selection and one at its centre, clear of handles, label and panel: the
  // photograph must show through unchanged in both areas.
  for (const CPoint& p : {CPoint(50, 500), CPoint(200, 175), CPoint(700, 400), CPoint(450, 300)}) {
    EXPECT_EQ(QColor(FramePixel(p.x, p.y)), shown.pixelColor(p.x, p.y)) << p.x << "," << p.y;
  }
  // The centres lie two pixels outside the rectangle, at 100 - 2 = 98, 300 + 2 = 302 and 250 + 2 =
  // 252; the side handles sit at the middles 200 and 175.
  for (const CPoint& c : kHandleCentres) EXPECT_EQ(kHandle, shown.pixelColor(c.x, c.y)) << c.x << "," << c.y;
  // The right edge is exclusive: column 299 is the last one selected and 300 the first outside.
  EXPECT_EQ(kHandle, shown.pixelColor(300, 180)) << "the line, one pixel outside";
  // Dark text from (x + 8, y - 35) on the white label.
  int dark = 0;
  // The text starts at (300 + 8, 250 - 35) = (308, 215). A few dark pixels are enough, as the
  // exact glyphs depend on the font.
  for (int y = 215; y < 229; ++y)
    for (int x = 308; x < 330; ++x)
      if (qGray(shown.pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 5);
  // The help panel stands at the top right until the pointer comes near.
  EXPECT_EQ(CPoint(kWidth - 183, 0), panelRight);
  EXPECT_EQ(CPoint(0, 0), panelLeft);
  EXPECT_EQ(CPoint(kWidth - 183, 0), panelBack);
  // The panel begins at x = 800 - 183 = 617, so the point (710, 10) lies on it.
  EXPECT_NE(QColor(FramePixel(kWidth - 90, 10)), shown.pixelColor(kWidth - 90, 10)) << "the panel is drawn";
}

TEST_F(ScreenshotTest, OverTheSelectionTheTrackerChoosesTheCursorElsewhereTheArrow) {
  CScreenGrab grab;
  CStationView view;
  User user;
  HCURSOR overHandle = nullptr, elsewhere = nullptr;
  user.Drag(100, 100, 300, 250);
  user.Then([&] {
    // WM_SETCURSOR carries a hit code and a message but no position, so the pointer itself has to
    // be moved before the message is sent.
    QCursor::setPos(view.GetWidget()->mapToGlobal(QPoint(302, 252)));
    view.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(view.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // SetCursor returns the cursor it replaces. Setting null both reads the view's choice and
    // clears it, so the second reading cannot be a leftover of the first.
    overHandle = ::SetCursor(nullptr);
    QCursor::setPos(view.GetWidget()->mapToGlobal(QPoint(600, 500)));
    view.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(view.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    elsewhere = ::SetCursor(nullptr);
  });
  user.Key(Qt::Key_Escape);
  EXPECT_EQ(IDCANCEL, Run(view, grab, nullptr));
  ASSERT_NE(nullptr, overHandle);
  // (302, 252) is the bottom-right handle, which sizes along the falling diagonal.
  EXPECT_EQ(LoadCursor(nullptr, IDC_SIZENWSE)->cursorShape, overHandle->cursorShape);
  ASSERT_NE(nullptr, elsewhere);
  EXPECT_EQ(-1, elsewhere->cursorShape) << "the program's own arrow, not a stock cursor";
  EXPECT_EQ(QPoint(0, 0), elsewhere->hotSpot);
}

TEST_F(ScreenshotTest, CuttingNeedsAPhotographAndAnArea) {
  CScreenGrab grab;
  EXPECT_EQ(nullptr, grab.m_hScreen);
  EXPECT_EQ(CRect(0, 0, 0, 0), CRect(grab.m_rcSelect));
  // A proper area of 40 x 40, so the missing photograph is the one reason left for the null.
  grab.m_rcSelect = RECT{10, 10, 50, 50};
  EXPECT_EQ(nullptr, grab.CutSelection(nullptr)) << "no photograph";

  HBITMAP first = grab.CaptureScreen();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, grab.m_hScreen);
  HBITMAP second = grab.CaptureScreen();  // the first is freed (the leak check sees it)
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(second, grab.m_hScreen);
  EXPECT_EQ(QSize(kWidth, kHeight), second->image.size());

  // One rectangle without width and one without height; either is enough to cut nothing.
  for (RECT r : {RECT{10, 10, 10, 50}, RECT{10, 30, 60, 30}}) {
    grab.m_rcSelect = r;
    EXPECT_EQ(nullptr, grab.CutSelection(nullptr));
  }
  CDC screen;
  screen.CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  // Reversed on both axes, and cut with a device context given instead of null: the result is the
  // normalised 20 x 30 area.
  grab.m_rcSelect = RECT{760, 590, 740, 560};
  HBITMAP cut = grab.CutSelection(&screen);
  ExpectFramePixels(cut, CRect(740, 560, 760, 590));
  DeleteObject(cut);
}

// Reads a JPEG file with libjpeg: components and pixels.
struct Jpeg {
  int width = 0, height = 0, components = 0;
  // Rows follow each other without padding, so component c of pixel (x, y) is at (y * width + x) *
  // components + c.
  std::vector<unsigned char> pixels;
};

// Returns false when the file cannot be opened. A fatal decoding error goes to libjpeg's standard
// handler, which ends the program.
bool ReadJpeg(const std::string& path, Jpeg& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  // The error handler has to be in place before the decompressor is created, because creating it
  // can already report errors.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // The output size and component count are settled by jpeg_start_decompress, so they are read
  // after it and before the buffer is sized.
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.components);
  // jpeg_read_scanlines advances output_scanline, which both ends the loop and picks the next
  // row's place in the buffer.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out.pixels[static_cast<size_t>(info.output_scanline) * out.width * out.components];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return true;
}

TEST(SaveImageAsJpegTest, AColourPictureIsWrittenWith24BitColourCloseToTheSource) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage source(200, 150, QImage::Format_ARGB32);
  // Integer division makes hard steps in red (0, 80, 160, 240) and green (0, 100, 200), while blue
  // falls smoothly. Pixel (120, 60) is (160, 100, 140).
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) source.setPixel(x, y, qRgb(x / 50 * 80, y / 50 * 100, 200 - x / 2));
  CCutImage image;
  image.CreateFromImage(source);
  // This folder does not exist yet, so the first save has to make it.
  const std::string folder = dir.path().toStdString() + "/ScreenBmp";
  const std::string path = folder + "/3001.jpg";
  EXPECT_EQ(1, SaveImageAsJpeg(image, path.c_str(), folder.c_str()));
  EXPECT_EQ(1, SaveImageAsJpeg(image, path.c_str(), folder.c_str())) << "the folder may exist already";

  Jpeg jpeg;
  ASSERT_TRUE(ReadJpeg(path, jpeg));
  EXPECT_EQ(200, jpeg.width);
  EXPECT_EQ(150, jpeg.height);
  ASSERT_EQ(3, jpeg.components);
  double total = 0;
  int worst = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const QRgb want = source.pixel(x, y);
      const unsigned char* got = &jpeg.pixels[(static_cast<size_t>(y) * 200 + x) * 3];
      for (int c = 0; c < 3; ++c) {
        const int w = c == 0 ? qRed(want) : (c == 1 ? qGreen(want) : qBlue(want));
        const int d = std::abs(w - got[c]);
        total += d;
        worst = std::max(worst, d);
      }
    }
  // The mean runs over 200 * 150 * 3 = 90000 samples, so a few strays at the steps hardly move it;
  // a wrong channel order would.
  EXPECT_LT(total / (200.0 * 150 * 3), 4.0);
  EXPECT_LT(worst, 80) << "only at the band edges may quality 70 stray";
}

TEST(SaveImageAsJpegTest, AGreyscalePictureStaysOneChannel) {
  QTemporaryDir dir;
  QImage source(64, 48, QImage::Format_Grayscale8);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) source.setPixel(x, y, qRgb(x * 4, x * 4, x * 4));
  CCutImage image;
  image.CreateFromImage(source);
  ASSERT_TRUE(image.IsGrayScale());
  const std::string path = dir.path().toStdString() + "/grey.jpg";
  EXPECT_EQ(1, SaveImageAsJpeg(image, path.c_str(), dir.path().toStdString().c_str()));
  Jpeg jpeg;
  ASSERT_TRUE(ReadJpeg(path, jpeg));
  EXPECT_EQ(1, jpeg.components);
  // Column 30 was written as 30 * 4 = 120, and with one channel its index in row 10 is 10 * 64 +
  // 30 = 670. The margin of 6 allows for lossy coding.
  EXPECT_NEAR(120, jpeg.pixels[static_cast<size_t>(10) * 64 + 30], 6);
}

TEST(SaveImageAsJpegTest, NothingWrittenIsReportedAsFailure) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  // A plain file where two of the cases below need a folder.
  QFile blocker(QString::fromStdString(base + "/file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QImage colour(20, 20, QImage::Format_RGB32);
  colour.fill(Qt::red);

  struct Case {
    const char* name;
    QImage picture;
    std::string folder, path;
  } cases[] = {
      {"no pixels", QImage(), base + "/a", base + "/a/1.jpg"},
      {"folder under a file", colour, base + "/file/sub", base + "/file/sub/1.jpg"},
      {"file where a folder stands", colour, base, base},
      {"file in a missing folder", colour, base + "/b", base + "/c/1.jpg"},
  };
  for (const Case& c : cases) {
    CCutImage image;
    // A null picture is not handed over, so the first case saves an image that was never given
    // pixels.
    if (!c.picture.isNull()) image.CreateFromImage(c.picture);
    EXPECT_EQ(0, SaveImageAsJpeg(image, c.path.c_str(), c.folder.c_str())) << c.name;
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "/a/1.jpg")));
  // This case names folder b but a path inside c, and c is not made on the way.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "/c/1.jpg")));
  EXPECT_FALSE(QDir(QString::fromStdString(base + "/a")).exists()) << "nothing to save: no folder made either";
}

}  // namespace
