// The skinned message box: its size from the text, buttons and icons by
// type, the countdown, the game's own pictures, and the exported functions.
#include "game/skinui/MessageBoxDlg.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>

#include "game/skinui/tests/SkinTestUtil.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using skintest::Rgb;
using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

// The box, with its buttons in view and its deletions counted.
class Box : public CMessageBoxDlg {
 public:
  explicit Box(CWnd* parent = nullptr) : CMessageBoxDlg(parent) {}
  // Counting in the destructor lets a test see that a box allocated with new really was freed, and
  // freed only once. The counter is static because the box itself is gone by the time it is read.
  ~Box() override { ++deleted; }
  static int deleted;
  CBmpButton& Ok() { return m_btnOk; }
  CBmpButton& Cancel() { return m_btnCancle; }
  CBmpButton& Min() { return m_btnMin; }
  CBmpButton& Max() { return m_btnMax; }
};
int Box::deleted = 0;

// The visible top-level kit window other than `except`, or null.
CWnd* ShownTopLevel(CWnd* except = nullptr) {
  // Walks the Qt widgets rather than kit windows, since a box opened by an exported function hands
  // the test no pointer. A widget without the handle property belongs to plain Qt and is passed
  // over. The first match wins, so a test must have only the window it wants on screen.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    const QVariant v = w->property("talvoHwnd");
    if (!v.isValid()) continue;
    CWnd* wnd = CWnd::FromHandle(reinterpret_cast<HWND>(v.value<quintptr>()));
    if (wnd && wnd != except) return wnd;
  }
  return nullptr;
}

class MessageBoxTest : public ::testing::Test {
 protected:
  // Returns void because the ASSERT macros need it: on failure they leave the function with a
  // plain return. The text and type are set by the caller beforehand, as the box takes its size
  // and buttons from them.
  static void Open(Box& box) {
    ASSERT_TRUE(box.Create(2061));
    box.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.GetWidget()));
  }
};

TEST_F(MessageBoxTest, ThreeLettersMakeTheSmallestBoxWithOkOnly) {
  Box box;
  box.SetText("abc");
  Open(box);
  EXPECT_EQ(box.GetBoxWidth(), 200);
  EXPECT_GE(box.GetBoxHeight(), 150);
  CRect r;
  box.GetWindowRect(&r);
  // The size the box reports must also be the size of the real window, not just a computed figure.
  EXPECT_EQ(r.Size(), CSize(200, box.GetBoxHeight()));
  EXPECT_TRUE(box.Ok().IsWindowVisible());
  EXPECT_FALSE(box.Cancel().IsWindowVisible());
  EXPECT_FALSE(box.Min().IsWindowVisible());
  EXPECT_FALSE(box.Max().IsWindowVisible());
  EXPECT_FALSE(box.HasMessageIcon());
  EXPECT_TRUE(box.GetModuleName().IsEmpty());

  const QImage img = skintest::RenderAndKeep(&box, "messagebox_abc.png");
  // The OK button centred near the bottom, drawn from its strip.
  CRect ok;
  box.Ok().GetWindowRect(&ok);
  // GetWindowRect answers in screen coordinates, while the rendered picture and the expected
  // positions count from the box's own corner.
  box.ScreenToClient(&ok);
  // Equal margins on both sides: a button 60 wide, for example, would start at (200 - 60) / 2 =
  // 70.
  EXPECT_EQ(ok.left, (200 - ok.Width()) / 2);
  EXPECT_EQ(ok.bottom, box.GetBoxHeight() - 10);
  const QImage strip(QString::fromStdString(plat::ProgramFolder() + "/Lobby/Skins/Skin2/Btn_Ok.bmp"));
  ASSERT_FALSE(strip.isNull());
  // The same offset of (5, 5) in the button and in the strip compares the first frame. Rgb drops
  // the alpha byte, so the two image formats can't differ by that alone.
  EXPECT_EQ(Rgb(img.pixel(ok.left + 5, ok.top + 5)), Rgb(strip.pixel(5, 5)));
  // The title in white on the band, the text in black on the body.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(26, 3, 80, 16), 0xFFFFFFFF, 40), 5);
  EXPECT_GT(testing_support::PixelsNear(img, QRect(80, 40, 40, 50), 0xFF000000, 60), 3);
  box.DestroyWindow();
}

// The type is matched as one number, not as a set of flags. 32 gives Cancel and an icon and 1
// gives Cancel alone, yet 33, which is 32 + 1, gives Cancel without the icon. Testing bits instead
// would give 33 an icon and break this case.
TEST_F(MessageBoxTest, ButtonsAndIconsGoByTheWholeTypeValue) {
  struct Case {
    UINT type;
    bool cancel, icon;
  } cases[] = {{0, false, false}, {16, false, true}, {32, true, true}, {33, true, false},
               {48, true, true},  {64, false, true}, {1, true, false}};
  for (const Case& c : cases) {
    Box box;
    box.SetText("abc");
    box.SetType(c.type);
    Open(box);
    EXPECT_TRUE(box.Ok().IsWindowVisible()) << c.type;
    // IsWindowVisible answers a BOOL, so it is turned into a bool before it is compared with the
    // table.
    EXPECT_EQ(box.Cancel().IsWindowVisible() != 0, c.cancel) << c.type;
    EXPECT_EQ(box.HasMessageIcon(), c.icon) << c.type;
    if (c.type == 33) {
      const QImage img = skintest::RenderAndKeep(&box, "messagebox_type33.png");
      CRect ok, cancel;
      box.Ok().GetWindowRect(&ok);
      box.Cancel().GetWindowRect(&cancel);
      box.ScreenToClient(&ok);
      box.ScreenToClient(&cancel);
      // 100 is the middle of the 200 wide box, so OK lies wholly in the left half and Cancel
      // wholly in the right.
      EXPECT_LT(ok.right, 100);
      EXPECT_GT(cancel.left, 100);
      EXPECT_EQ(ok.left, 200 - cancel.right);  // placed symmetrically
    }
    box.DestroyWindow();
  }
}

TEST_F(MessageBoxTest, TabIsLaidOutAsFourSpaces) {
  Box box;
  box.SetText("a\tb\nsecond line");
  // The layout step is called directly, so this test needs no window.
  box.StrLogic();
  const auto lines = box.LinesInOrder();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::string(lines.front().first), "a    b");
  // The second member is the length after the tab is widened: one letter, four spaces and one
  // letter make 6.
  EXPECT_EQ(lines.front().second, 6);
  EXPECT_EQ(std::string(lines.back().first), "second line");
}

TEST_F(MessageBoxTest, CountdownShowsOnOkAndEndsAsCancel) {
  int result = -1, returned = -1;
  bool shown15 = false;
  // DefMessageBox does not return until the box is closed, so the steps that act on the box are
  // queued first and run from the box's own message loop. The locals captured by reference stay
  // alive, because the call below ends before they do.
  QTimer::singleShot(0, [&] {
    CWnd* box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = ShownTopLevel()) != nullptr; }));
    // The handle is kept because IsWindow can still be asked about it once the window is gone.
    const HWND h = box->m_hWnd;
    // Posted timer messages stand in for real seconds. The countdown starts at 20, so five ticks
    // bring it to 15. Fifteen more bring it to 0 with the box still open, and the 21st closes it.
    for (int i = 0; i < 5; ++i) ::PostMessage(h, WM_TIMER, 1, 0);
    CWnd* ok = box->GetDlgItem(IDC_BASE_BTN_OK);
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(WaitFor([&] { return static_cast<CBmpButton*>(ok)->GetBtnText() == CString("15"); }));
    shown15 = true;
    const QImage img = skintest::RenderAndKeep(box, "messagebox_countdown.png");
    // The number in black at the right end of the button.
    CRect r;
    ok->GetWindowRect(&r);
    box->ScreenToClient(&r);
    EXPECT_GT(testing_support::PixelsNear(img, QRect(r.right - 20, r.top, 20, r.Height()), 0xFF000000, 60), 3);
    for (int i = 0; i < 15; ++i) ::PostMessage(h, WM_TIMER, 1, 0);
    PumpFor(50);
    EXPECT_TRUE(::IsWindow(h));  // 20 ticks: still there
    ::PostMessage(h, WM_TIMER, 1, 0);
  });
  returned = DefMessageBox(nullptr, "abc", nullptr, 0, 20, &result);
  // A failed ASSERT inside the lambda leaves only the lambda, so this flag proves that the steps
  // got as far as seeing 15.
  EXPECT_TRUE(shown15);
  // The return value and the answer are separate: the function returns 0, and the button that
  // ended the box arrives through the pointer.
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(MessageBoxTest, ModalBoxAnswersOkWhenOkIsClicked) {
  int result = -1;
  QTimer::singleShot(0, [&] {
    CWnd* box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = ShownTopLevel()) != nullptr; }));
    // A click needs a window that is really on screen, so the test waits for exposure and not just
    // for visibility.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box->GetWidget()));
    CWnd* ok = box->GetDlgItem(IDC_BASE_BTN_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ("", plat::ui::UserClickItem(box, IDC_BASE_BTN_OK));
  });
  // Type 32 also shows Cancel, so IDOK has to come from the button that was clicked. The starting
  // value of -1 is neither answer, which shows that the result was written.
  EXPECT_EQ(DefMessageBox(nullptr, "question?", "title", 32, 0, &result), 0);
  EXPECT_EQ(result, IDOK);
}

// A modeless box owns itself: the test allocates it with new, never deletes it, and expects it to
// be freed after its window closes. The pointer must not be used after the click that closes it.
TEST_F(MessageBoxTest, ModelessBoxClosedByOkIsDeletedOnce) {
  Box::deleted = 0;
  auto* box = new Box;
  box->SetModeless(7);
  box->SetText("abc");
  ASSERT_TRUE(box->Create(2061));
  box->ShowWindow(SW_SHOWNORMAL);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box->GetWidget()));
  // Taken before the click, since the box object may be gone when the handle is checked.
  const HWND h = box->m_hWnd;
  ASSERT_EQ("", plat::ui::UserClickItem(box, IDC_BASE_BTN_OK));
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(h); }));
  // The object may be freed a little after its window, so the queue runs on for a moment. A second
  // deletion in that time would also show in the count.
  PumpFor(30);
  EXPECT_EQ(Box::deleted, 1);

  // Closed by its close button: the same.
  box = new Box;
  // The argument 0 makes the box modeless just as 7 did above; it too is freed by itself.
  box->SetModeless(0);
  box->SetText("abc");
  ASSERT_TRUE(box->Create(2061));
  box->ShowWindow(SW_SHOWNORMAL);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box->GetWidget()));
  const HWND h1 = box->m_hWnd;
  CWnd* close = box->GetDlgItem(IDC_BASE_BTN_CLOSE);
  ASSERT_NE(close, nullptr);
  ASSERT_EQ("", plat::ui::UserClickItem(box, IDC_BASE_BTN_CLOSE));
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(h1); }));
  PumpFor(30);
  // The counter was not reset in between, so 2 means one deletion for each of the two boxes.
  EXPECT_EQ(Box::deleted, 2);

  // The exported form shows one and it goes the same way.
  DefUnModleMessageBox(nullptr, "abc", nullptr, 0, 0, 0);
  CWnd* shown = nullptr;
  // Both earlier windows must be gone by now, or one of them could be found instead. This box is
  // not of the counting class, so only the end of its window is checked.
  ASSERT_TRUE(WaitFor([&] { return (shown = ShownTopLevel()) != nullptr; }));
  const HWND h2 = shown->m_hWnd;
  CWnd* ok = shown->GetDlgItem(IDC_BASE_BTN_OK);
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
  ASSERT_EQ("", plat::ui::UserClickItem(shown, IDC_BASE_BTN_OK));
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(h2); }));
}

TEST_F(MessageBoxTest, ExportsCarryTheNamesModulesLookUp) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process; otherwise it is
  // loaded now. Both ways take a reference, which the dlclose below gives back.
  void* lib = dlopen(TABLESKIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen(TABLESKIN_LIBRARY, RTLD_NOW);
  ASSERT_NE(lib, nullptr);
  // The name with the leading underscore must lead to the very function this test is linked
  // against, not to a second copy.
  EXPECT_EQ(dlsym(lib, "_DefMessageBox"), reinterpret_cast<void*>(&DefMessageBox));
  EXPECT_EQ(dlsym(lib, "_DefUnModleMessageBox"), reinterpret_cast<void*>(&DefUnModleMessageBox));
  dlclose(lib);
  // And in the dynamic symbol table, as nm -D lists it.
  FILE* nm = popen((std::string("nm -D --defined-only ") + TABLESKIN_LIBRARY).c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, nm)) out.append(buf, n);
  pclose(nm);
  // The T marks a global symbol in the code section, and the newline keeps a longer name with the
  // same beginning from matching.
  EXPECT_NE(out.find(" T _DefMessageBox\n"), std::string::npos);
  EXPECT_NE(out.find(" T _DefUnModleMessageBox\n"), std::string::npos);
}

// A parent titled after a game of Lobby/game.ini gets that game's pictures.
class GameSkinTest : public MessageBoxTest {
 protected:
  // Builds a data folder of its own, points the program at it, then loads the module and makes the
  // parent window. The files are complete before the data root changes, because each temporary
  // ofstream closes at the end of its statement. In game.ini, entry 1 ties the title Dice Party to
  // TestGameSkin, and entry 0 is another game that must not be chosen.
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    const std::string root = root_.path().toStdString();
    QDir().mkpath(QString::fromStdString(root + "/Lobby"));
    QDir().mkpath(QString::fromStdString(root + "/gameskin"));
    std::ofstream(root + "/Lobby/game.ini") << "[GameInfo]\r\n0=3,Card Duel,OtherGame,1,1\r\n"
                                               "1=7,Dice Party,TestGameSkin,2,1\r\n";
    std::ofstream(root + "/gameskin/Skin.ini") << "[MessageBox]\r\nbtnOkPic = okgreen.bmp\r\n";
    // A button strip holds five frames side by side, so 300 x 22 gives a button of 60 x 22.
    QImage green(300, 22, QImage::Format_RGB32);
    green.fill(QColor(20, 180, 40));
    ASSERT_TRUE(green.save(QString::fromStdString(root + "/gameskin/okgreen.bmp"), "BMP"));
    plat::SetDataRoot(root);
    module_ = LoadLibraryA("TestGameSkin.dll");
    ASSERT_NE(module_, nullptr) << plat::LastLoadError();
    setup_ = reinterpret_cast<void (*)(int, const char*, int)>(GetProcAddress(module_, "TestGameSkinSetup"));
    ASSERT_NE(setup_, nullptr);
    // The title only begins with the game's name; the table number after it must not stop the
    // match.
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "Dice Party - table 3", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
  }
  // Runs even when SetUp stopped early, hence the null check on the module. The data root outlives
  // the test, so it is put back for those that follow.
  void TearDown() override {
    parent_.DestroyWindow();
    if (module_) FreeLibrary(module_);
    plat::SetDataRoot("");
  }
  std::string Folder() const { return root_.path().toStdString() + "/gameskin/"; }

  QTemporaryDir root_;
  HMODULE module_ = nullptr;
  void (*setup_)(int, const char*, int) = nullptr;
  CWnd parent_;
};

TEST_F(GameSkinTest, BoxTakesTheGamesFrameAndOkPicture) {
  // The module is told its behaviour before the box is created: no failing piece, and the folder
  // as it is.
  setup_(0, Folder().c_str(), 0);
  Box box(&parent_);
  box.SetText("abc");
  ASSERT_TRUE(box.Create(2061, &parent_));
  box.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.GetWidget()));
  EXPECT_EQ(std::string(box.GetModuleName()), "TestGameSkin.dll");
  const QImage img = skintest::RenderAndKeep(&box, "messagebox_gameskin.png");
  // SetUp writes only a green picture, so red here can come only from the module's frame.
  EXPECT_EQ(Rgb(img.pixel(100, 20)), Rgb(qRgb(200, 30, 30)));
  CRect ok;
  box.Ok().GetWindowRect(&ok);
  box.ScreenToClient(&ok);
  EXPECT_EQ(ok.Size(), CSize(60, 22));
  EXPECT_EQ(Rgb(img.pixel(ok.left + 30, ok.top + 11)), Rgb(qRgb(20, 180, 40)));
  box.DestroyWindow();
}

// Frame and button fall back separately. With piece 5 failing, the frame is the standard one while
// OK stays green. With the overlong folder, the frame stays the game's red while OK comes from the
// standard strip.
TEST_F(GameSkinTest, FailingPieceOrOverlongFolderGivesTheStandardPictures) {
  const QImage top(QString::fromStdString(plat::ProgramFolder() + "/res/tableskin/2009.bmp"));
  const QImage okStrip(QString::fromStdString(plat::ProgramFolder() + "/Lobby/Skins/Skin2/Btn_Ok.bmp"));
  ASSERT_FALSE(top.isNull());
  struct Case {
    int failPiece;
    int fillWhole;
    bool greenOk;
  } cases[] = {{5, 0, true}, {0, 1, false}};
  for (const Case& c : cases) {
    setup_(c.failPiece, Folder().c_str(), c.fillWhole);
    Box box(&parent_);
    box.SetText("abc");
    ASSERT_TRUE(box.Create(2061, &parent_));
    box.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.GetWidget()));
    const QImage img = skintest::RenderAndKeep(&box, "messagebox_standard.png");
    if (c.failPiece) {
      EXPECT_EQ(Rgb(img.pixel(100, 5)), Rgb(top.pixel(0, 5)));
    } else {
      EXPECT_EQ(Rgb(img.pixel(100, 20)), Rgb(qRgb(200, 30, 30)));
    }
    CRect ok;
    box.Ok().GetWindowRect(&ok);
    box.ScreenToClient(&ok);
    const QRgb shown = Rgb(img.pixel(ok.left + 5, ok.top + 5));
    // The value printed on failure tells the cases apart: 5 for the failing piece, 0 for the
    // overlong folder.
    EXPECT_EQ(shown, c.greenOk ? Rgb(qRgb(20, 180, 40)) : Rgb(okStrip.pixel(5, 5))) << c.failPiece;
    box.DestroyWindow();
  }
}

// The game is found through the parent's title. Without a parent no module is named, even though
// the module is loaded and game.ini lists it.
TEST_F(GameSkinTest, NoParentMeansNoGame) {
  setup_(0, Folder().c_str(), 0);
  Box box(nullptr);
  box.SetText("abc");
  Open(box);
  EXPECT_TRUE(box.GetModuleName().IsEmpty());
  box.DestroyWindow();
}

}  // namespace
