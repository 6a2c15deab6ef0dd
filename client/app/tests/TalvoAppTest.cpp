/*
 * Drives the application object through start-up, session and shut-down against a server double,
 * then checks single pieces such as the machine id, the notice texts and the face icons on their
 * own. The session's dialogs are modal, so what a user would do is queued with the recording
 * answerer before InitInstance, which returns only once the session is over. While that call
 * blocks, a timer watch can look at the application and end it. The checks afterwards read what
 * the answerer, the recording shell and the server double collected.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <fstream>
#include <map>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/core/MachineId.h"
#include "client/core/NuqMsg.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "client/dialogs/LoginDlg.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

class TalvoAppTest : public talvo_test::TalvoFixture {};

// Types into the log-in dialog and clicks its OK button, as a person does.
void SignIn(CDialog* dlg, const char* number, const char* password) {
  EXPECT_EQ("", talvo_test::TypeSignIn(dlg, number, password));
}

// Clicks a dialog's cancel button.
void Cancel(CDialog* dlg) {
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL));
}

// The session frame is the first modal dialog: it runs as usual, so that the
// acts queued after this one reach the dialogs it opens.
void LetTheFrameRun(plat::ui::RecordingAnswerer& answers) {
  // Has to be the first act queued: acts are handed out in the order the dialogs open, and the
  // frame opens before the log-in dialog.
  answers.QueueDialog([](CDialog*) {});
}

// Pixels of `rect` that are not the rectangle's most common colour.
int InkPixels(const QImage& image, const CRect& rect) {
  // A 10 by 4 rectangle with 33 background and 7 text pixels gives 40 - 33 = 7; one of a single
  // colour, or an empty one, gives 0. The rectangle must lie inside the image.
  std::map<QRgb, int> counts;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) ++counts[image.pixel(x, y)];
  int most = 0;
  int total = 0;
  for (auto& [c, n] : counts) {
    most = std::max(most, n);
    total += n;
  }
  return total - most;
}

// Calls `step` on the UI thread every 20 ms while the application runs, until
// it returns true or `limitMs` passed; then ends the session if it still runs.
class SessionWatch {
 public:
  // Made after the application and before InitInstance: the ticks arrive through the event loop of
  // the modal session, and the reference must not outlive the application. The limit counts from
  // here, so it covers the start-up too.
  SessionWatch(CTalvoApp& app, std::function<bool()> step, int limitMs = 30000) : app_(app), step_(std::move(step)) {
    deadline_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this, limitMs] {
      // The timer goes on ticking after the end; this keeps `step_` from running again once it has
      // returned true or the time is up.
      if (done_) return;
      if (step_() || deadline_.elapsed() > limitMs) {
        done_ = true;
        // Set from the clock alone, so a step that succeeds only after the limit still counts as
        // timed out.
        timedOut_ = deadline_.elapsed() > limitMs;
        // Closing the frame lets the blocked InitInstance return, so a stuck session fails the
        // test instead of hanging it.
        if (timedOut_ && app_.m_pMainWnd) app_.m_pMainWnd->PostMessage(WM_IM_CLOSESESSION, 0, 0);
      }
    });
    timer_.start(20);
  }
  bool timedOut() const { return timedOut_; }

 private:
  CTalvoApp& app_;
  std::function<bool()> step_;
  QTimer timer_;
  QElapsedTimer deadline_;
  bool done_ = false;
  bool timedOut_ = false;
};

TEST_F(TalvoAppTest, SignsInWithTheTypedPasswordThenShowsTheFrame) {
  StartWorld("127.0.73.1");
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  std::string title;
  int ink = 0;
  LetTheFrameRun(answers);
  answers.QueueDialog([&](CDialog* dlg) {
    CString t;
    dlg->GetWindowText(t);
    title = t.str();
    const QImage image = plat::ui::RenderToImage(dlg);
    image.save(QString::fromStdString(testing_support::ArtefactPath("talvo", "login.png")));
    CRect label;
    dlg->GetDlgItem(IDC_LOGIN_ACCOUNT_LABEL)->GetWindowRect(&label);
    // GetWindowRect gives screen coordinates, while the picture is indexed from the dialog's own
    // corner.
    dlg->ScreenToClient(&label);
    ink = InkPixels(image, label);
    SignIn(dlg, "10001", "demo1");
  });
  bool frameShown = false;
  SessionWatch watch(app, [&] {
    // Waits for the contact list request as well as the visible frame, so that the session is not
    // closed before the log-in has led anywhere.
    if (!app.m_pMainWnd || !app.m_pMainWnd->IsWindowVisible() || RequestsOf(imserver::kGetContactList).empty()) {
      return false;
    }
    frameShown = true;
    app.m_pMainWnd->PostMessage(WM_IM_CLOSEFORUPDATE, 0, 0);  // the updater's request ends the session
    return true;
  });
  // Blocks for the whole session; FALSE is the result of a normal end as well as of a failed
  // start-up, so the checks below have to tell them apart.
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();

  EXPECT_FALSE(watch.timedOut());
  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "message box: " << box.text.str();
  EXPECT_EQ((std::vector<UINT>{IDD_IMPLACE, IDD_LOGIN}), answers.Dialogs());
  EXPECT_EQ("Xolva用户登录", title);
  EXPECT_GT(ink, 20) << "the account label shows no text";
  EXPECT_TRUE(frameShown);
  const auto all = server_->Requests();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(imserver::kLogin, all.front().command);
  // Only the start of the body is compared: two length bytes, the digest text of the password and
  // its NUL. What follows in the request is left open.
  const imserver::Bytes expected = LoginBodyStart("demo1");
  const auto& body = all.front().body;
  ASSERT_GE(body.size(), expected.size());
  EXPECT_EQ(expected, imserver::Bytes(body.begin(), body.begin() + static_cast<long>(expected.size())));
  bool contactsAfterLogin = false;
  for (size_t i = 1; i < all.size(); ++i) contactsAfterLogin |= all[i].command == imserver::kGetContactList;
  EXPECT_TRUE(contactsAfterLogin);
  // Polled, because the double may take in the log-out only after the client has already shut
  // down.
  EXPECT_TRUE(WaitFor([&] { return !RequestsOf(imserver::kLogout).empty(); }, 5000)) << "no log-out";
}

TEST_F(TalvoAppTest, AWrongPasswordIsToldAndTheDialogComesBack) {
  StartWorld("127.0.73.2");
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { SignIn(dlg, "10001", "wrong"); });
  bool again = false;
  answers.QueueDialog([&](CDialog* dlg) {
    again = true;
    Cancel(dlg);
  });
  // The step never succeeds, so this watch serves purely as a time limit.
  SessionWatch watch(app, [] { return false; }, 40000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();

  EXPECT_FALSE(watch.timedOut());
  // Exactly one log-in: the second dialog is cancelled and must not send another.
  ASSERT_EQ(1u, RequestsOf(imserver::kLogin).size());
  bool told = false;
  for (const auto& box : answers.MessageBoxes()) told |= box.text.str() == "密码错误";
  EXPECT_TRUE(told);
  EXPECT_TRUE(again);
  // A number not in the account list: no question about the remembered password.
  EXPECT_EQ((std::vector<UINT>{IDD_IMPLACE, IDD_LOGIN, IDD_LOGIN}), answers.Dialogs());
  EXPECT_TRUE(RequestsOf(imserver::kGetContactList).empty());
}

TEST_F(TalvoAppTest, CancelSendsNoLoginAndEndsTheProgram) {
  StartWorld("127.0.73.3");
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  answers.QueueDialog([](CDialog* dlg) { Cancel(dlg); });
  SessionWatch watch(app, [] { return false; }, 20000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  EXPECT_FALSE(watch.timedOut());
  EXPECT_TRUE(RequestsOf(imserver::kLogin).empty());
  // The frame is a local of RunSession, so the pointer has to be cleared when the modal run ends.
  EXPECT_EQ(nullptr, app.m_pMainWnd);
}

// A program folder of links to the built one, so that a test can add or leave
// out single files.
std::string ProgramFolderCopy(const std::string& scratch, bool withSkin) {
  // Read before the caller switches the program folder, so the links lead to the built one.
  const std::string bin = plat::ProgramFolder();
  const std::string prog = scratch + "/prog";
  std::filesystem::create_directories(prog);
  // Only the subfolders are links. A file put directly into `prog` stays in the scratch folder,
  // but one written below a linked folder would land in the built program.
  for (const char* sub : {"face", "Dat", "res"}) std::filesystem::create_directory_symlink(bin + "/" + sub, prog + "/" + sub);
  if (withSkin) std::filesystem::create_directory_symlink(bin + "/Vernizos", prog + "/Vernizos");
  return prog;
}

void Put(const std::string& path, const std::string& text) {
  // Makes folders such as down/ that the program copy lacks. An existing file is replaced, and the
  // whole string is written, NUL bytes included.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Used both with and without the updater in place, so the presence of that file alone decides the
// outcome of the two tests.
constexpr const char* kAllDownloaded =
    "<PROG VENDER=IM><SRVEDITION><MAINVER>1.00.002</MAINVER></SRVEDITION>"
    "<TYPE><FILENAME>Talvo.exe</FILENAME><FILEDATA>2</FILEDATA></TYPE></PROG>";

TEST_F(TalvoAppTest, ADownloadedUpdateStartsTheUpdaterWithoutAnyWindow) {
  StartWorld("127.0.73.4");
  const std::string prog = ProgramFolderCopy(scratch_, true);
  plat::SetProgramFolder(prog);
  // Start-up asks only whether the file exists, so any content will do.
  Put(prog + "/Patchling", "updater");
  Put(prog + "/down/haddownfileinfo.xml", kAllDownloaded);
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  {
    // Constructed after SetProgramFolder, as the constructor already hands the program folder to
    // its image, gift and data lists.
    CTalvoApp app;
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(nullptr, app.m_pMainWnd);
    EXPECT_EQ(0, app.Run());  // no window: the program ends at once
    app.ExitInstance();
  }
  // TearDown resets the data and registry roots but not this one; left alone, it would point the
  // next test at a deleted folder.
  plat::SetProgramFolder("");
  EXPECT_TRUE(answers.Dialogs().empty());
  ASSERT_EQ(1u, shell.Requests().size());
  EXPECT_NE(std::string::npos, shell.Requests()[0].target.find("Patchling"));
  EXPECT_NE(std::string::npos, shell.Requests()[0].parameters.str().find(",show"));
}

TEST_F(TalvoAppTest, WithoutTheUpdaterTheDownloadIsNotLookedAtAndTheSessionStarts) {
  StartWorld("127.0.73.5");
  const std::string prog = ProgramFolderCopy(scratch_, true);
  plat::SetProgramFolder(prog);
  // No updater beside it: the access check in StartUp fails first, so IsUpdateDownloaded is not
  // even called and RunSession follows.
  Put(prog + "/down/haddownfileinfo.xml", kAllDownloaded);
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  {
    CTalvoApp app;
    LetTheFrameRun(answers);
    answers.QueueDialog([](CDialog* dlg) { Cancel(dlg); });
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
  }
  plat::SetProgramFolder("");
  EXPECT_TRUE(shell.Requests().empty());
  EXPECT_EQ((std::vector<UINT>{IDD_IMPLACE, IDD_LOGIN}), answers.Dialogs());
}

TEST_F(TalvoAppTest, AMissingSkinIsToldAndEndsTheStartUp) {
  StartWorld("127.0.73.6");
  plat::SetProgramFolder(ProgramFolderCopy(scratch_, false));
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  {
    CTalvoApp app;
    // A cancelled session returns FALSE as well; the single message box and the absence of dialogs
    // show that start-up stopped at the skin.
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
  }
  plat::SetProgramFolder("");
  ASSERT_EQ(1u, answers.MessageBoxes().size());
  EXPECT_EQ("界面资源丢失,请重新安装!", answers.MessageBoxes()[0].text.str());
  EXPECT_TRUE(answers.Dialogs().empty());
}

TEST_F(TalvoAppTest, MachineIdOfZerosOrSpacesIsReplacedOthersKept) {
  StartWorld("127.0.73.7");
  CTalvoApp app;
  // The last two cases are near misses, seven zeros then a 1 and seven spaces then a "!": an id is
  // replaced only when all eight bytes match. The one with NULs gives its length, as a plain
  // literal would end at the first NUL.
  struct Case {
    std::string stored;
    bool kept;
  } cases[] = {
      {std::string(8, '\0'), false},
      {std::string(8, ' '), false},
      {"ABCDEFGH", true},
      {std::string("\0\0\0\0\0\0\0\1", 8), true},
      {"       !", true},
  };
  for (const Case& c : cases) {
    Put(scratch_ + "/xdg-config/talvo/system/config/pcmac.db", c.stored);
    app.InitMachineId();
    // Read back from the store, since a replaced id must be written there and not just held in
    // memory. For "ABCDEFGH" the first word is 0x44434241.
    uint8_t now[8] = {};
    ASSERT_TRUE(ReadMachineId(now, 8));
    const std::string file(reinterpret_cast<const char*>(now), 8);
    if (c.kept) {
      EXPECT_EQ(c.stored, file);
    } else {
      EXPECT_NE(c.stored, file);
    }
    // The words are the file's bytes, little-endian.
    EXPECT_EQ(static_cast<DWORD>(now[0] | now[1] << 8 | now[2] << 16 | static_cast<DWORD>(now[3]) << 24),
              app.m_machineId[0]);
  }
}

TEST_F(TalvoAppTest, NoticeTextsByType) {
  StartWorld("127.0.73.8");
  CTalvoApp app;
  // InitInstance, which normally registers the string table, is not run here, and types 2 to 5
  // take their texts from it.
  RegisterClientResources();
  // Type 3 splits its text at 0xFF and shows the third field only: number, "nick", "hello" gives
  // "hello". Types 0 and 7 take the default branch and pass unchanged.
  struct Case {
    BYTE type;
    std::string text;
    std::string shown;
  } cases[] = {
      {2, "x", "通过您的身份验证"},
      {3, "12345\xFF" "nick\xFF" "hello", "请求你通过身份验证\r\n\r\n附加消息:hello"},
      {3, "12345", "请求你通过身份验证\r\n\r\n附加消息:"},  // one field: no addendum
      {4, "no thanks", "拒绝您的身份验证\r\n\r\n附加消息:no thanks"},
      {5, "x", "将你列入好友名单"},
      {0, "plain", "plain"},
      {7, "other", "other"},
  };
  for (const Case& c : cases) {
    NuqMsg msg;
    msg.type = c.type;
    msg.text = c.text;
    CString out;
    FormatNoticeText(&msg, &out);
    // As a BYTE the type would print as a character; the cast makes a failure name its number.
    EXPECT_EQ(c.shown, out.str()) << int(c.type);
  }
}

TEST_F(TalvoAppTest, FaceIconsStopAtTheListsEnd) {
  CImageList list;
  list.Create(16, 16, ILC_COLOR24, 3, 0);
  CBitmap strip;
  // 48 pixels wide, room for three 16-pixel images; the test still reads the count back from the
  // list.
  strip.CreateBitmap(48, 16, 1, 32, nullptr);
  list.Add(&strip, static_cast<CBitmap*>(nullptr));
  FaceIconCache cache;
  EXPECT_EQ(nullptr, cache.GetFaceImage(0));  // nothing attached
  cache.Attach(&list);
  const int count = list.GetImageCount();
  ASSERT_GT(count, 0);
  EXPECT_EQ(nullptr, cache.GetFaceImage(count));
  EXPECT_EQ(nullptr, cache.GetFaceImage(-1));
  HICON first = cache.GetFaceImage(0);
  EXPECT_NE(nullptr, first);
  // The same handle again shows that the slot is reused and no second icon is extracted.
  EXPECT_EQ(first, cache.GetFaceImage(0));
}

// Replaces the freeing step, so the made-up handles below never reach FreeLibrary.
class RecordingFrees : public CTalvoApp {
 public:
  std::vector<HMODULE> freed;

 protected:
  void FreePluginModule(HMODULE module) override { freed.push_back(module); }
};

TEST_F(TalvoAppTest, ShutDownFreesThePluginModulesInListOrder) {
  RecordingFrees app;
  auto h = [](uintptr_t v) { return reinterpret_cast<HMODULE>(v); };
  // Neither ascending nor descending, so freeing in sorted order would fail the check, as would
  // reverse order. The null entry must be skipped.
  app.m_pluginModules = {h(3), nullptr, h(1), h(2)};
  app.ExitInstance();
  EXPECT_EQ((std::vector<HMODULE>{h(3), h(1), h(2)}), app.freed);
  EXPECT_TRUE(app.m_pluginModules.empty());
}

TEST_F(TalvoAppTest, UserFolderLivesUnderTheDataRoot) {
  StartWorld("127.0.73.9");
  CTalvoApp app;
  // StartUp, which normally sets the root, is not run. MakeUserDir simply appends the number, so
  // the closing backslash is needed here.
  app.m_strDataRoot = root_ + "\\";
  EXPECT_EQ(root_ + "\\12345\\", app.MakeUserDir(12345).str());
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/12345"));
}

}  // namespace
