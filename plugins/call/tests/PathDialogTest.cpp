// The folder browser: its path rules, the questions and boxes of making a
// path, and the browser window used as a person uses it, through the window
// driver's real input.
#include "plugins/call/PathDialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QImage>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/FolderDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"

namespace {

using testing_support::WaitFor;

// The driver speaks UTF-8; narrow literals here are the program's own encoding.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pathdlg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;  // mode 0700
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

TEST(PathRules, PathsAreCheckedPartByPart) {
  struct Case {
    const char* path;
    int result;
  } cases[] = {
      {"", 1},          {"tmp/a", 1},    {"/", 0},         {"/x/a/", 1},   {"/x//a", 1},  {"/x/a./b", 1},
      {"/x/ a", 1},     {"/x/a?b", 1},   {"/x/a:b", 1},    {"/x/a|b", 1},  {"/x/.a", 1},  {"/x/a\tb", 0},
      {"/x/a b/c", 0},  {"/x/a.b", 0},   {"/x/\xca\xfd\xbe\xdd", 0},  // a name of two double-byte characters
      {"/x/\xd5\x5c", 0},  // a double-byte character whose second byte is '\'
      {"/x/\\", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CPathDialog::CheckOrCreatePath(c.path, true), c.result) << c.path;
  }
  EXPECT_EQ(CPathDialog::CheckOrCreatePath(nullptr, true), 1);
}

TEST(PathRules, APartIsAppendedWithItsSeparator) {
  struct Case {
    const char* path;
    const char* name;
    int result;
    const char* after;
  } cases[] = {
      {"/", "b", 0, "/b"}, {"/a", "b", 0, "/a/b"}, {"/a", nullptr, 0, "/a"}, {"", "b", 1, ""},
  };
  for (const Case& c : cases) {
    CString path(c.path);
    EXPECT_EQ(CPathDialog::AppendPathPart(&path, c.name), c.result) << c.path;
    EXPECT_EQ(path.str(), c.after) << c.path;
  }
  EXPECT_EQ(CPathDialog::AppendPathPart(nullptr, "b"), 1);
}

TEST(PathRules, AMissingPathIsMadeOnlyWithTheUsersConsent) {
  Scratch scratch;
  plat::ui::RecordingAnswerer boxes;
  CPathDialog dialog("caption", "title", nullptr, nullptr);
  const std::string path = scratch.dir() + "/new/sub";

  boxes.QueueAnswer(IDNO);
  EXPECT_EQ(dialog.EnsurePathExists(path.c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(scratch.dir() + "/new"));
  boxes.QueueAnswer(IDYES);
  EXPECT_EQ(dialog.EnsurePathExists(path.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(dialog.EnsurePathExists(path.c_str()), 0);  // there now: nothing asked
  auto shown = boxes.MessageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& box : shown) {
    EXPECT_EQ(box.text.str(), "The folder:\n\n" + path + "\n\ndoes not exist. Do you want the folder to be created?");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(box.caption.str(), "caption");
  }

  // Under a file nothing can be made.
  std::ofstream(scratch.dir() + "/file").put('x');
  const std::string underFile = scratch.dir() + "/file/sub";
  boxes.QueueAnswer(IDYES);
  EXPECT_EQ(dialog.EnsurePathExists(underFile.c_str()), 2);
  shown = boxes.MessageBoxes();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[3].text.str(), "The folder:\n\n" + underFile + "\n\ncan not be created. Please double check.");
  EXPECT_EQ(shown[3].type, static_cast<UINT>(MB_ICONWARNING | MB_OK));

  // An invalid path is said to be so, without a question.
  EXPECT_EQ(dialog.EnsurePathExists("/x/a/"), 1);
  shown = boxes.MessageBoxes();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[4].text.str(), "The folder:\n\n/x/a/\n\nis invalid. Please reenter.");
  EXPECT_EQ(shown[4].type, static_cast<UINT>(MB_ICONWARNING | MB_OK));
}

// The browser window driven through the window driver of this process: the
// person's side runs on a thread of its own while the dialog's loop runs here.
class PathBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.dir().empty());
    const std::string socket = scratch_.dir() + "/drv";
    ASSERT_TRUE(plat::ui::StartWindowDriver(socket));
    answers_ = std::make_unique<plat::ui::RecordingAnswerer>();  // after the driver's own
    ASSERT_TRUE(driver_.Connect(socket, 10000)) << driver_.LastError();
  }
  void TearDown() override {
    if (person_.joinable()) person_.join();
    driver_.Close();
    answers_.reset();
  }
  // The browser window, once shown; "" when it did not come.
  std::string Browser() {
    std::string found;
    WaitFor([&] { return !(found = driver_.FindWindow(U8(u8"目录选择"))).empty(); }, 10000);
    return found;
  }
  std::string FieldText(const std::string& browser) {
    std::string text;
    driver_.Text(browser + "/" + std::to_string(IDC_PATHDIALOG_PATH), &text);
    return text;
  }

  Scratch scratch_;
  std::unique_ptr<plat::ui::RecordingAnswerer> answers_;
  windriver::WinDriverClient driver_;
  std::thread person_;
  std::vector<std::string> failures_;  // of the person's thread, checked after the dialog
};

TEST_F(PathBrowser, AFolderChosenInTheChooserIsConfirmedWithOk) {
  const std::string folder = scratch_.dir() + "/chosen";
  std::filesystem::create_directories(folder);
  answers_->QueueFile(CString(folder));
  const std::string png = testing_support::ArtefactPath("duetto", "path-dialog.png");
  std::filesystem::remove(png);
  person_ = std::thread([&] {
    const std::string browser = Browser();
    if (browser.empty()) return failures_.push_back("no browser window");
    // What the person sees first: the title, the folder it starts in, the
    // buttons.
    if (!driver_.Render(browser, png)) failures_.push_back("render: " + driver_.LastError());
    if (!driver_.ClickItem(browser, IDC_PATHDIALOG_BROWSE)) failures_.push_back("browse: " + driver_.LastError());
    if (!WaitFor([&] { return FieldText(browser) == folder; }, 10000)) {
      failures_.push_back("field holds " + FieldText(browser));
    }
    if (!driver_.ClickItem(browser, IDOK)) failures_.push_back("ok: " + driver_.LastError());
  });
  CPathDialog dialog("目录选择", "选择导出主题的目录", scratch_.dir().c_str(), nullptr);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  person_.join();
  for (const std::string& f : failures_) ADD_FAILURE() << f;
  EXPECT_EQ(dialog.GetPathName().str(), folder);
  ASSERT_EQ(answers_->FileDialogs().size(), 1u);
  EXPECT_TRUE(answers_->FileDialogs()[0].flags & OFN_KIT_FOLDER);
  EXPECT_EQ(answers_->FileDialogs()[0].filter.str(), "选择导出主题的目录");
  EXPECT_TRUE(answers_->MessageBoxes().empty());

  const QImage shot(QString::fromStdString(png));
  ASSERT_FALSE(shot.isNull());
  ASSERT_GE(shot.width(), 300);
  ASSERT_GE(shot.height(), 100);
  // The title's text, the field's white face holding the folder it starts in
  // (selected, as the focus leaves it), and each button's caption: pixels
  // where a person reads them.
  const QRgb dark = qRgb(0, 0, 0);
  const QRgb white = qRgb(255, 255, 255);
  EXPECT_GT(testing_support::PixelsNear(shot, QRect(10, 10, 200, 15), dark, 90), 20) << "title";
  const QRect field(12, 34, 250, 16);
  EXPECT_GT(testing_support::PixelsNear(shot, QRect(field.right() - 40, 34, 40, 16), white, 8), 300) << "field face";
  EXPECT_GT(field.width() * field.height() - testing_support::PixelsNear(shot, field, white, 60), 300) << "path";
  const QRect buttons[] = {QRect(276, 33, 70, 17), QRect(195, 87, 70, 17), QRect(276, 87, 70, 17)};
  for (const QRect& button : buttons) {
    EXPECT_GT(testing_support::PixelsNear(shot, button, dark, 90), 15) << "caption at " << button.x() << "," << button.y();
  }
}

TEST_F(PathBrowser, ATypedPathIsCheckedAndTheBrowserStaysOpenUntilItIsGood) {
  const std::string start = scratch_.dir();
  const std::string made = scratch_.dir() + "/new/sub";
  answers_->QueueAnswer(IDOK);   // "is invalid"
  answers_->QueueAnswer(IDYES);  // "does not exist ... created?"
  std::atomic<bool> openAfterInvalid{false};
  person_ = std::thread([&] {
    const std::string browser = Browser();
    if (browser.empty()) return failures_.push_back("no browser window");
    if (FieldText(browser) != start) failures_.push_back("starts with " + FieldText(browser));
    const std::string field = browser + "/" + std::to_string(IDC_PATHDIALOG_PATH);
    // Emptied, the field leaves nothing to confirm.
    if (!driver_.Focus(browser, IDC_PATHDIALOG_PATH) || !driver_.Key(field, "{Ctrl+A}{Backspace}")) {
      failures_.push_back("empty: " + driver_.LastError());
    }
    WaitFor([&] { return FieldText(browser).empty(); }, 5000);
    if (driver_.ClickItem(browser, IDOK) || driver_.LastError().find("disabled") == std::string::npos) {
      failures_.push_back("OK on an empty field: " + driver_.LastError());
    }
    // A trailing '/' is no folder: the box, and the browser stays.
    if (!driver_.Key(field, "/x/a/")) failures_.push_back("type: " + driver_.LastError());
    WaitFor([&] { return FieldText(browser) == "/x/a/"; }, 5000);
    if (!driver_.ClickItem(browser, IDOK)) failures_.push_back("ok: " + driver_.LastError());
    WaitFor([&] { return answers_->MessageBoxes().size() == 1; }, 10000);
    openAfterInvalid = driver_.FindWindow(U8(u8"目录选择")) == browser;
    // A good path that is not there yet: asked, made, confirmed.
    if (!driver_.Key(field, "{Ctrl+A}" + made)) failures_.push_back("retype: " + driver_.LastError());
    WaitFor([&] { return FieldText(browser) == made; }, 5000);
    if (!driver_.ClickItem(browser, IDOK)) failures_.push_back("ok again: " + driver_.LastError());
  });
  CPathDialog dialog("目录选择", "选择导出主题的目录", start.c_str(), nullptr);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  person_.join();
  for (const std::string& f : failures_) ADD_FAILURE() << f;
  EXPECT_TRUE(openAfterInvalid.load());
  const auto shown = answers_->MessageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text.str(), "The folder:\n\n/x/a/\n\nis invalid. Please reenter.");
  EXPECT_EQ(shown[1].text.str(), "The folder:\n\n" + made + "\n\ndoes not exist. Do you want the folder to be created?");
  EXPECT_EQ(dialog.GetPathName().str(), made);
  EXPECT_TRUE(std::filesystem::is_directory(made));
}

TEST_F(PathBrowser, WithoutAnInitialPathItStartsInTheCurrentFolderAndCancelLeavesWithoutAPath) {
  const std::string here = std::filesystem::current_path().string();
  person_ = std::thread([&] {
    const std::string browser = Browser();
    if (browser.empty()) return failures_.push_back("no browser window");
    if (FieldText(browser) != here) failures_.push_back("starts with " + FieldText(browser));
    if (!driver_.ClickItem(browser, IDCANCEL)) failures_.push_back("cancel: " + driver_.LastError());
  });
  CPathDialog dialog("目录选择", nullptr, nullptr, nullptr);
  EXPECT_EQ(dialog.DoModal(), -1);
  person_.join();
  for (const std::string& f : failures_) ADD_FAILURE() << f;
}

}  // namespace
