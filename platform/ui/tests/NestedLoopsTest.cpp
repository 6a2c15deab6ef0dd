// Nested loops whose owner goes while they run: pop-up menus, message boxes,
// the file, folder, font and colour pickers and modal dialogs each end when
// their owner is destroyed, return their "nothing chosen" answer and touch
// nothing of the window afterwards (the owners' objects are deleted with
// their windows, so the sanitizer sees any use). The pickers are modal to
// their owner alone, speak Chinese, open in the folder used last (else home,
// or the downloads for saving) and ask about an existing file only when the
// caller wants it. Real dialogs need a display: the program runs on a
// virtual X display of its own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <qpa/qwindowsysteminterface.h>
#include <string>
#include <vector>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FolderDialog.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/RectTracker.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

constexpr UINT IDD_LOOP = 9401;
constexpr UINT IDD_OTHER = 9402;
constexpr int IDC_PRESS = 1101;
constexpr UINT ID_ITEM = 40101;
constexpr UINT WM_RUN_LOOP = WM_APP + 41;
constexpr int kWaitMs = 20000;

void RegisterTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  DlgTemplate loop;
  loop.id = IDD_LOOP;
  loop.caption = "loop";
  loop.cx = 120;
  loop.cy = 60;
  loop.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  loop.items = {{IDOK, "Button", "OK", 7, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, loop);
  DlgTemplate other;
  other.id = IDD_OTHER;
  other.caption = "other";
  other.cx = 120;
  other.cy = 60;
  other.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  other.items = {{IDC_PRESS, "Button", "press", 7, 7, 60, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, other);
}

// What outlives an owner: whether any message reached it after WM_DESTROY.
struct OwnerRecord {
  bool destroyed = false;
  int messagesAfter = 0;
};

// A top-level window whose object is deleted with its window, as the
// program's windows are; it runs the loop under test in its own handler.
class OwnerWnd : public CWnd {
 public:
  OwnerWnd(OwnerRecord* record, std::function<void(CWnd*)> run) : record_(record), run_(std::move(run)) {
    m_bAutoDelete = true;
    OnMessage(WM_RUN_LOOP, [this](WPARAM, LPARAM) -> LRESULT {
      // Nothing of the window is touched once the loop is back.
      std::function<void(CWnd*)> run = run_;
      run(this);
      return 0;
    });
  }
  BOOL Make() {
    if (!CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(40, 40, 360, 260), nullptr, 0)) return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
  }
  CMenu menu;                       // a menu that belongs to the window
  CDialog dialog{IDD_LOOP, this};   // a dialog that belongs to the window
  CRectTracker tracker;             // a tracker that belongs to the window

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (record_->destroyed) ++record_->messagesAfter;
    if (message == WM_DESTROY) record_->destroyed = true;
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  OwnerRecord* record_;
  std::function<void(CWnd*)> run_;
};

// Another top-level window with a button that counts its presses.
class OtherDlg : public CDialog {
 public:
  OtherDlg() { OnCommand(IDC_PRESS, &OtherDlg::OnPress); }
  void OnPress() { ++presses; }
  int presses = 0;
};

// The visible windows of the program other than those named.
std::vector<QWidget*> OtherWindows(const std::vector<QWidget*>& known) {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (std::find(known.begin(), known.end(), w) != known.end()) continue;
    out.push_back(w);
  }
  return out;
}

template <typename T>
T* Shown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  }
  return nullptr;
}

// A person's key into a window of the toolkit's own (not a kit window),
// through the window system's input path.
void Key(QWidget* window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWindow* w = window->window()->windowHandle();
  ASSERT_NE(w, nullptr);
  // The characters the key types, as the keyboard gives them.
  QString text;
  if (key == Qt::Key_Return) text = QStringLiteral("\r");
  if (key == Qt::Key_Escape) text = QStringLiteral("\x1b");
  if (mods & Qt::ControlModifier) text.clear();
  QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, QEvent::KeyPress, key, mods, text);
  QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, QEvent::KeyRelease, key, mods, text);
}

// A person's click with the left button on a widget of a toolkit window,
// at its centre, through the window system's input path.
void Click(QWidget* target) {
  QWindow* w = target->window()->windowHandle();
  ASSERT_NE(w, nullptr);
  const QPoint local = target->mapTo(target->window(), target->rect().center());
  const QPoint global = target->mapToGlobal(target->rect().center());
  using Sync = QWindowSystemInterface::SynchronousDelivery;
  QWindowSystemInterface::handleMouseEvent<Sync>(w, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
  QWindowSystemInterface::handleMouseEvent<Sync>(w, local, global, Qt::LeftButton, Qt::LeftButton,
                                                 QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<Sync>(w, local, global, Qt::NoButton, Qt::LeftButton,
                                                 QEvent::MouseButtonRelease);
}

// The dialog's button of that role (its texts are translated).
QPushButton* Button(QFileDialog* d, QDialogButtonBox::StandardButton which) {
  auto* box = d->findChild<QDialogButtonBox*>();
  return box ? box->button(which) : nullptr;
}

// The key once the step that gives it is over: a key that opens a loop of
// its own (the toolkit's question) leaves the next steps free to run in it.
void KeySoon(int key) {
  QTimer::singleShot(0, qApp, [key] {
    if (QFileDialog* d = Shown<QFileDialog>()) Key(d, key);
  });
}

// Steps run from a timer while a nested loop runs: each waits for its
// condition, then acts. Finished() tells whether every step ran; a script
// that has not finished in time closes what is up, so the run never hangs.
class Script {
 public:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, [this] {
      timer_.stop();
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) m->close();
      }
    });
    deadline_.start(kWaitMs * testing_support::kWaitScale);
  }
  bool Finished() const { return next_ == steps_.size(); }

 private:
  void Tick() {
    if (running_ || next_ >= steps_.size()) return;
    if (!steps_[next_].ready()) return;
    running_ = true;
    Step step = steps_[next_++];
    if (next_ == steps_.size()) timer_.stop();
    step.act();  // may run a nested loop of its own
    running_ = false;
  }
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool running_ = false;
  QTimer timer_;
  QTimer deadline_;
};

class NestedLoopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "runs on a display";
    RegisterTemplates();
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOWNLOAD_DIR");
    plat::ui::detail::RememberPickerFolder(QString());  // nothing used yet
  }
  void TearDown() override {
    // The run goes on: nothing of the loops is left up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(WaitFor([] { return AllKit(); }, kWaitMs));
  }
  static bool AllKit() {
    for (QWidget* w : OtherWindows({}))
      if (!w->property("talvoHwnd").isValid()) return false;
    return true;
  }
  QTemporaryDir home;
};

// ---------------------------------------------------------------------------
// The owner destroyed while its loop runs

struct LoopRow {
  const char* name;
  std::function<long(CWnd* owner)> run;  // runs the loop, its answer
  long nothing;                          // the answer when nothing was chosen
  bool windowless = false;               // the loop shows no window of its own
};

std::vector<LoopRow> LoopRows() {
  return {
      {"a menu of the caller's",
       [](CWnd* owner) {
         CMenu menu;
         menu.CreatePopupMenu();
         menu.AppendMenu(MF_STRING, ID_ITEM, "打开");
         return static_cast<long>(menu.TrackPopupMenu(TPM_LEFTALIGN, 60, 60, owner));
       },
       0},
      {"a menu of the window's own, returning the command",
       [](CWnd* owner) {
         CMenu& menu = static_cast<OwnerWnd*>(owner)->menu;
         menu.CreatePopupMenu();
         menu.AppendMenu(MF_STRING, ID_ITEM, "打开");
         return static_cast<long>(menu.TrackPopupMenu(TPM_RETURNCMD, 60, 60, owner));
       },
       0},
      {"a message box",
       [](CWnd* owner) { return static_cast<long>(::MessageBox(owner->m_hWnd, "继续?", "问题", MB_YESNO)); },
       IDNO},
      {"the open file picker",
       [](CWnd* owner) {
         CFileDialog d(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "All (*.*)|*.*||", owner);
         return static_cast<long>(d.DoModal());
       },
       IDCANCEL},
      {"the save file picker",
       [](CWnd* owner) {
         CFileDialog d(FALSE, "txt", "a.txt", OFN_HIDEREADONLY, nullptr, owner);
         return static_cast<long>(d.DoModal());
       },
       IDCANCEL},
      {"the folder picker",
       [](CWnd* owner) {
         char name[MAX_PATH] = {};
         BROWSEINFO bi;
         bi.hwndOwner = owner->m_hWnd;
         bi.pszDisplayName = name;
         bi.lpszTitle = "选择目录";
         LPITEMIDLIST got = SHBrowseForFolder(&bi);
         if (got) ILFree(got);
         return got ? 1L : 0L;
       },
       0},
      {"the font picker",
       [](CWnd* owner) {
         CFontDialog d(nullptr, CF_EFFECTS | CF_SCREENFONTS, nullptr, owner);
         return static_cast<long>(d.DoModal());
       },
       IDCANCEL},
      {"the colour picker",
       [](CWnd* owner) {
         CColorDialog d(RGB(10, 20, 30), CC_RGBINIT, owner);
         return static_cast<long>(d.DoModal());
       },
       IDCANCEL},
      {"a modal dialog of the caller's",
       [](CWnd* owner) {
         CDialog d(IDD_LOOP, owner);
         return static_cast<long>(d.DoModal());
       },
       -1},
      {"a modal dialog of the window's own",
       [](CWnd* owner) { return static_cast<long>(static_cast<OwnerWnd*>(owner)->dialog.DoModal()); },
       -1},
      {"a rubber band of the window's own tracker",
       [](CWnd* owner) {
         return static_cast<long>(static_cast<OwnerWnd*>(owner)->tracker.TrackRubberBand(owner, CPoint(10, 10), TRUE));
       },
       FALSE, true},
  };
}

TEST_F(NestedLoopsTest, EachLoopEndsWhenItsOwnerIsDestroyedAndTouchesNothingOfIt) {
  for (const LoopRow& row : LoopRows()) {
    SCOPED_TRACE(row.name);
    OwnerRecord record;
    long answer = 12345;
    bool returned = false;
    auto* owner = new OwnerWnd(&record, [&](CWnd* w) {
      answer = row.run(w);
      returned = true;
    });
    ASSERT_TRUE(owner->Make());
    const HWND h = owner->m_hWnd;
    QWidget* ownerWidget = owner->GetWidget();
    // A timer's tick comes from inside the loop once it runs.
    Script script({{[&] { return row.windowless || !OtherWindows({ownerWidget}).empty(); },
                    [&] {
                      // The loop's window is up: its owner goes, as when a
                      // server's notice or the session's end closes it.
                      if (CWnd* w = CWnd::FromHandle(h)) w->DestroyWindow();
                    }}});
    ::SendMessage(h, WM_RUN_LOOP, 0, 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(returned);
    EXPECT_EQ(answer, row.nothing);
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_TRUE(record.destroyed);
    EXPECT_EQ(record.messagesAfter, 0);
    // The loop's window went with its owner.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(WaitFor([] { return OtherWindows({}).empty(); }, kWaitMs));
  }
  // The program goes on: a new window takes a person's click.
  OtherDlg other;
  ASSERT_TRUE(other.Create(IDD_OTHER, nullptr));
  EXPECT_EQ(plat::ui::UserClickItem(&other, IDC_PRESS), "");
  EXPECT_EQ(other.presses, 1);
  other.DestroyWindow();
}

TEST_F(NestedLoopsTest, AnOwnerlessBoxOutlivesTheWindowThatRaisedItAndIsStillAnswered) {
  OwnerRecord record;
  int answer = 0;
  auto* owner = new OwnerWnd(&record, [&](CWnd*) { answer = AfxMessageBox("保存吗?", MB_OKCANCEL); });
  ASSERT_TRUE(owner->Make());
  const HWND h = owner->m_hWnd;
  Script script({{[] { return Shown<QMessageBox>() != nullptr; },
                  [&] {
                    if (CWnd* w = CWnd::FromHandle(h)) w->DestroyWindow();
                  }},
                 {[&] { return !::IsWindow(h) && Shown<QMessageBox>() != nullptr; },
                  [] { Key(Shown<QMessageBox>(), Qt::Key_Return); }}});
  ::SendMessage(h, WM_RUN_LOOP, 0, 0);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(record.messagesAfter, 0);
}

// ---------------------------------------------------------------------------
// The pickers hold their owner only

struct PickerRow {
  const char* name;
  std::function<long(CWnd* owner)> run;
  std::function<QDialog*()> shown;
};

std::vector<PickerRow> PickerRows() {
  const auto fileShown = [] { return static_cast<QDialog*>(Shown<QFileDialog>()); };
  return {
      {"open file", [](CWnd* o) { return static_cast<long>(CFileDialog(TRUE, nullptr, nullptr, 0, nullptr, o).DoModal()); },
       fileShown},
      {"folder",
       [](CWnd* o) {
         BROWSEINFO bi;
         bi.hwndOwner = o->m_hWnd;
         LPITEMIDLIST got = SHBrowseForFolder(&bi);
         if (got) ILFree(got);
         return got ? 1L : 0L;
       },
       fileShown},
      {"font", [](CWnd* o) { return static_cast<long>(CFontDialog(nullptr, CF_SCREENFONTS, nullptr, o).DoModal()); },
       [] { return static_cast<QDialog*>(Shown<QFontDialog>()); }},
      {"colour", [](CWnd* o) { return static_cast<long>(CColorDialog(0, 0, o).DoModal()); },
       [] { return static_cast<QDialog*>(Shown<QColorDialog>()); }},
  };
}

TEST_F(NestedLoopsTest, APickerHoldsItsOwnerAloneAndOtherWindowsTakeInput) {
  OtherDlg other;
  ASSERT_TRUE(other.Create(IDD_OTHER, nullptr));
  other.MoveWindow(720, 560, 200, 100);  // clear of the pickers over the owner
  for (const PickerRow& row : PickerRows()) {
    SCOPED_TRACE(row.name);
    OwnerRecord record;
    long answer = 12345;
    auto* owner = new OwnerWnd(&record, [&](CWnd* w) { answer = row.run(w); });
    ASSERT_TRUE(owner->Make());
    const int pressesBefore = other.presses;
    std::string ownerClick = "?";
    std::string otherClick = "?";
    bool appModal = true;
    Script script({{[&] { return row.shown() != nullptr; },
                    [&] {
                      appModal = QApplication::activeModalWidget() != nullptr;
                      ownerClick = plat::ui::UserClick(owner, 20, 20);
                      otherClick = plat::ui::UserClickItem(&other, IDC_PRESS);
                      Key(row.shown(), Qt::Key_Escape);
                    }}});
    ::SendMessage(owner->m_hWnd, WM_RUN_LOOP, 0, 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(appModal);
    EXPECT_EQ(ownerClick, "blocked");
    EXPECT_EQ(otherClick, "");
    EXPECT_EQ(other.presses, pressesBefore + 1);
    EXPECT_EQ(answer, row.name == std::string("folder") ? 0 : IDCANCEL);
    // The owner takes input again.
    EXPECT_EQ(plat::ui::UserClick(owner, 20, 20), "");
    owner->DestroyWindow();
  }
  other.DestroyWindow();
}

// ---------------------------------------------------------------------------
// Texts, start folder and the overwrite question

bool HasChinese(const QString& s) {
  for (QChar c : s)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  return false;
}

TEST_F(NestedLoopsTest, TheSaveDialogSpeaksChineseAndOpensInHomeThenDownloadsThenTheFolderUsedLast) {
  OtherDlg owner;
  ASSERT_TRUE(owner.Create(IDD_OTHER, nullptr));
  struct Seen {
    QString folder;
    QString labels;
    QImage picture;
  };
  // Runs a save dialog for a bare name, notes what it shows and cancels it.
  const auto look = [&](const char* name) {
    Seen seen;
    Script script({{[] { return Shown<QFileDialog>() != nullptr; },
                    [&] {
                      QFileDialog* d = Shown<QFileDialog>();
                      seen.folder = d->directory().absolutePath();
                      for (QLabel* l : d->findChildren<QLabel*>()) seen.labels += l->text() + QLatin1Char('|');
                      for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                        seen.labels += b->text() + QLatin1Char('|');
                      seen.picture = d->grab().toImage();
                      Key(d, Qt::Key_Escape);
                    }}});
    CFileDialog save(FALSE, nullptr, name, OFN_HIDEREADONLY, "*.*|*.*||", &owner);
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    EXPECT_TRUE(script.Finished());
    return seen;
  };
  const QString homePath = QDir(home.path()).absolutePath();
  Seen first = look("received.bin");
  EXPECT_EQ(first.folder, homePath);
  EXPECT_TRUE(HasChinese(first.labels)) << first.labels.toStdString();
  EXPECT_FALSE(first.labels.contains(QStringLiteral("File name"))) << first.labels.toStdString();
  EXPECT_FALSE(first.labels.contains(QStringLiteral("Look in"))) << first.labels.toStdString();
  ASSERT_FALSE(first.picture.isNull());
  first.picture.save(QDir::current().filePath(QStringLiteral("save_dialog_zh.png")));
  // Text is drawn: dark pixels on the dialog's light face.
  int dark = 0;
  for (int y = 0; y < first.picture.height(); ++y)
    for (int x = 0; x < first.picture.width(); ++x)
      if (qGray(first.picture.pixel(x, y)) < 80) ++dark;
  EXPECT_GT(dark, 200);

  // A received file goes to the downloads folder once there is one.
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Downloads")));
  EXPECT_EQ(look("received.bin").folder, homePath + QStringLiteral("/Downloads"));

  // A file picked in another folder makes that folder the next start.
  const QString picked = homePath + QStringLiteral("/work");
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("work")));
  // The person puts the whole path over the name given, at once as an input
  // method or a paste gives it (typed a character at a time, the toolkit's
  // completion selects each folder on the way), and clicks Save.
  Script choose({{[] { return Shown<QFileDialog>() != nullptr; },
                  [&] {
                    QFileDialog* d = Shown<QFileDialog>();
                    Key(d, Qt::Key_A, Qt::ControlModifier);
                    QWidget* field = d->focusWidget();
                    ASSERT_NE(field, nullptr);
                    QInputMethodEvent commit;
                    commit.setCommitString(picked + QStringLiteral("/kept.txt"));
                    QCoreApplication::sendEvent(field, &commit);
                    QPushButton* save = Button(d, QDialogButtonBox::Save);
                    ASSERT_NE(save, nullptr);
                    Click(save);
                  }}});
  CFileDialog save(FALSE, nullptr, "kept.txt", OFN_HIDEREADONLY, nullptr, &owner);
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_TRUE(choose.Finished());
  EXPECT_EQ(plat::ui::detail::ToQ(save.GetPathName()), picked + QStringLiteral("/kept.txt"));
  EXPECT_EQ(look("received.bin").folder, picked);
  owner.DestroyWindow();
}

TEST_F(NestedLoopsTest, TheSaveDialogAsksAboutAnExistingFileOnlyWhenTheCallerWantsIt) {
  OtherDlg owner;
  ASSERT_TRUE(owner.Create(IDD_OTHER, nullptr));
  const QString path = QDir(home.path()).filePath(QStringLiteral("there.txt"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  const std::string gbkPath = plat::ui::detail::FromQ(path).GetString();
  struct Case {
    DWORD flags;
    bool asks;
  } cases[] = {{OFN_HIDEREADONLY, false}, {OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    bool asked = false;
    QString question;
    std::vector<Script::Step> steps = {{[] { return Shown<QFileDialog>() != nullptr; },
                                        [] { KeySoon(Qt::Key_Return); }}};
    if (c.asks) {
      // The toolkit's question, in Chinese; "no" goes back to the dialog,
      // which the person then leaves.
      steps.push_back({[] { return Shown<QMessageBox>() != nullptr; },
                       [&] {
                         asked = true;
                         question = Shown<QMessageBox>()->text();
                         Key(Shown<QMessageBox>(), Qt::Key_Escape);
                       }});
      steps.push_back({[] { return Shown<QMessageBox>() == nullptr && Shown<QFileDialog>() != nullptr; },
                       [] { Key(Shown<QFileDialog>(), Qt::Key_Escape); }});
    }
    Script script(steps);
    CFileDialog save(FALSE, nullptr, gbkPath.c_str(), c.flags, nullptr, &owner);
    const INT_PTR got = save.DoModal();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(asked, c.asks);
    if (c.asks) {
      EXPECT_EQ(got, IDCANCEL);
      EXPECT_TRUE(HasChinese(question)) << question.toStdString();
    } else {
      EXPECT_EQ(got, IDOK);
      EXPECT_EQ(plat::ui::detail::ToQ(save.GetPathName()), path);
    }
  }
  owner.DestroyWindow();
}

}  // namespace
