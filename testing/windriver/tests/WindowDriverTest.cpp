// The window driver end to end: a small windowed program started with
// TALVO_WINDRIVER, driven from this process through the tests' client:
// listing, typing, prompts answered from the driver's queues, a text handed
// as a CString, the screen grab's frame, a render, and the refusals.
#include "testing/windriver/WinDriverClient.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;
using windriver::WinDriverClient;

namespace {

// The driver speaks UTF-8; narrow literals here are the program's own encoding.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }


class WindowDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "windriver-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);  // mode 0700
    scratch_ = templ;
    socket_ = scratch_ + "/drv";
  }
  void TearDown() override {
    if (peer_.state() != QProcess::NotRunning) {
      peer_.kill();
      peer_.waitForFinished(5000);
    }
    std::filesystem::remove_all(scratch_);
  }
  void StartPeer(const std::string& socketPath) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVO_WINDRIVER", QString::fromStdString(socketPath));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(scratch_));
    peer_.setProcessEnvironment(env);
    peer_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    peer_.start(QCoreApplication::applicationDirPath() + "/windriver_peer", {});
    ASSERT_TRUE(peer_.waitForStarted(10000));
  }
  // The edit's text once it equals `expected`, or what it held at the end.
  std::string EditBecomes(const std::string& expected) {
    std::string text;
    WaitFor([&] { return driver_.Text(dialog_ + "/1001", &text) && text == expected; }, 10000);
    return text;
  }

  std::string scratch_;
  std::string socket_;
  QProcess peer_;
  WinDriverClient driver_;
  std::string dialog_;
};

TEST_F(WindowDriverTest, DrivesAProgramsWindowsAsAUserWould) {
  StartPeer(socket_);
  ASSERT_TRUE(driver_.Connect(socket_, 15000)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !(dialog_ = driver_.FindWindow(U8(u8"驱动试验"))).empty(); }, 10000));
  const std::string edit = driver_.FindControl(dialog_, 1001);
  ASSERT_FALSE(edit.empty());
  EXPECT_FALSE(driver_.FindControl(dialog_, 1004).empty());
  bool shown = false;
  for (const windriver::Window& w : driver_.List()) shown |= w.handle == dialog_ && w.visible && w.width > 0;
  EXPECT_TRUE(shown);

  // Typed characters, the double-byte ones and a space among them.
  ASSERT_TRUE(driver_.Type(dialog_ + "/1001", U8(u8"ab 你好")));
  EXPECT_EQ(EditBecomes(U8(u8"ab 你好")), U8(u8"ab 你好"));
  std::string same;
  ASSERT_TRUE(driver_.Text(edit, &same));
  EXPECT_EQ(same, U8(u8"ab 你好"));

  // A list view's rows, column by column; an empty cell stays a cell.
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(driver_.Items(dialog_ + "/1005", &rows)) << driver_.LastError();
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{U8(u8"甲"), "10001"}, {"b e", ""}}));
  EXPECT_FALSE(driver_.Items(edit, &rows));
  EXPECT_EQ(driver_.LastError().rfind("not a list view", 0), 0u) << driver_.LastError();

  // Each prompt takes what was queued for its kind.
  ASSERT_TRUE(driver_.Command("answer box 7"));  // IDNO
  ASSERT_TRUE(driver_.Post(dialog_, 0x0111, 1002, 0));
  EXPECT_EQ(EditBecomes("no"), "no");
  std::vector<std::pair<std::string, std::string>> boxes;
  ASSERT_TRUE(driver_.Boxes(&boxes)) << driver_.LastError();
  EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{{U8(u8"试验"), U8(u8"继续吗?")}}));
  ASSERT_TRUE(driver_.Command(U8(u8"answer file /tmp/some folder/甲.gif")));
  ASSERT_TRUE(driver_.Post(dialog_, 0x0111, 1003, 0));
  EXPECT_EQ(EditBecomes(U8(u8"/tmp/some folder/甲.gif")), U8(u8"/tmp/some folder/甲.gif"));
  ASSERT_TRUE(driver_.Command(U8(u8"answer font 宋体 14 1")));
  ASSERT_TRUE(driver_.Post(dialog_, 0x0111, 1004, 0));
  EXPECT_EQ(EditBecomes(U8(u8"宋体 14 700")), U8(u8"宋体 14 700"));
  // Nothing queued: the dialog is cancelled rather than waited on.
  ASSERT_TRUE(driver_.Post(dialog_, 0x0111, 1003, 0));
  EXPECT_EQ(EditBecomes("cancelled"), "cancelled");

  // A text handed as a CString for the length of the call.
  std::string result;
  ASSERT_TRUE(driver_.Command("sendtext " + dialog_ + U8(u8" 2024 0 两行 of \\\\ text"), &result));
  EXPECT_EQ(result, "7");
  EXPECT_EQ(EditBecomes(U8(u8"两行 of \\ text")), U8(u8"两行 of \\ text"));

  // The screen grab shows the picture given.
  QImage frame(320, 240, QImage::Format_RGB32);
  frame.fill(QColor(0, 200, 255));
  const std::string framePath = scratch_ + "/frame.png";
  ASSERT_TRUE(frame.save(QString::fromStdString(framePath)));
  ASSERT_TRUE(driver_.Command("grab " + framePath));
  long long pixel = 0;
  ASSERT_TRUE(driver_.Send(dialog_, 0x0401, 0, 0, &pixel));
  EXPECT_EQ(pixel, 0x00C8FF);

  const std::string png = testing_support::ArtefactPath("windriver", "peer-dialog.png");
  ASSERT_TRUE(driver_.Render(dialog_, png)) << driver_.LastError();
  const QImage rendered(QString::fromStdString(png));
  ASSERT_FALSE(rendered.isNull());
  for (const windriver::Window& w : driver_.List()) {
    if (w.handle != dialog_) continue;
    EXPECT_EQ(rendered.width(), w.width);
    EXPECT_EQ(rendered.height(), w.height);
  }

  // The window a person works in is the active one.
  ASSERT_TRUE(driver_.Focus(dialog_, 1001)) << driver_.LastError();
  EXPECT_EQ(driver_.Active(), dialog_);

  // What cannot be done says so, and the connection goes on.
  const std::string refused[] = {"document 1/1001", "frobnicate", "post zz 1 2 3", U8(u8"answer font 宋体 x 1"),
                                 "grab /nonexistent.png"};
  for (const std::string& line : refused) EXPECT_FALSE(driver_.Command(line)) << line;
  EXPECT_FALSE(driver_.Command("document " + dialog_));
  EXPECT_TRUE(driver_.Command("list"));
}

// The person's own keys and clicks: through the toolkit, so that focus,
// modal loops, the disabled state and hit-testing apply.
TEST_F(WindowDriverTest, RealInputReachesWhatAPersonCouldReachAndNothingElse) {
  StartPeer(socket_);
  ASSERT_TRUE(driver_.Connect(socket_, 15000)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !(dialog_ = driver_.FindWindow(U8(u8"驱动试验"))).empty(); }, 10000));
  std::string side;
  ASSERT_TRUE(WaitFor([&] { return !(side = driver_.FindWindow(U8(u8"旁窗"))).empty(); }, 10000));
  const std::string edit = dialog_ + "/1001";
  // The reason of the last refusal, without the command it quotes.
  auto Why = [&] { return driver_.LastError().substr(0, driver_.LastError().find(" (")); };

  // Keys go where the focus is: a control without it is refused.
  ASSERT_TRUE(driver_.Focus(dialog_, 1001)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(edit, U8(u8"abX{Left}{Backspace}你好 ok")));
  EXPECT_EQ(EditBecomes(U8(u8"a你好 okX")), U8(u8"a你好 okX"));
  ASSERT_TRUE(driver_.Key(dialog_, "{Ctrl+A}{{}"));
  EXPECT_EQ(EditBecomes("{}"), "{}");
  EXPECT_FALSE(driver_.Key(dialog_ + "/1007", "x"));
  EXPECT_EQ(Why(), "not focused");
  // Enter and Escape go through the dialog's own key handling.
  ASSERT_TRUE(driver_.Key(edit, "{Return}"));
  EXPECT_EQ(EditBecomes("ok"), "ok");
  ASSERT_TRUE(driver_.Key(edit, "{Escape}"));
  EXPECT_EQ(EditBecomes("cancel"), "cancel");

  // Clicks: on a button's centre, at a point, twice, with the right button.
  ASSERT_TRUE(driver_.ClickItem(dialog_, 1007));
  EXPECT_EQ(EditBecomes("clicked 1"), "clicked 1");
  ASSERT_TRUE(driver_.ClickItem(dialog_, 1007));
  EXPECT_EQ(EditBecomes("clicked 2"), "clicked 2");
  ASSERT_TRUE(driver_.ClickItem(dialog_, 1010, false, true));
  EXPECT_EQ(EditBecomes("double"), "double");
  ASSERT_TRUE(driver_.Click(dialog_, 3, 200, true)) << driver_.LastError();
  EXPECT_EQ(EditBecomes("menu"), "menu");
  // A drag: the tracker the press starts takes the moves and the release.
  ASSERT_TRUE(driver_.Drag(dialog_, 3, 150, 60, 190)) << driver_.LastError();
  EXPECT_EQ(EditBecomes("drag 3 150 60 190"), "drag 3 150 60 190");
  ASSERT_TRUE(driver_.ClickItem(dialog_, 1007));  // input right behind the drag is not lost
  EXPECT_EQ(EditBecomes("clicked 3"), "clicked 3");
  EXPECT_FALSE(driver_.Drag(dialog_, 5000, 5, 5, 5));
  EXPECT_EQ(Why(), "outside");
  // A disabled button is refused, and nothing is pressed.
  EXPECT_FALSE(driver_.ClickItem(dialog_, 1008));
  EXPECT_EQ(Why(), "disabled");
  EXPECT_FALSE(driver_.Click(dialog_, 5000, 5));
  EXPECT_EQ(Why(), "outside");

  // Two radio groups on one dialog keep one checked button each.
  for (int id : {1012, 1021, 1011, 1022, 1022}) ASSERT_TRUE(driver_.ClickItem(dialog_, id)) << id;
  const std::pair<int, long long> checks[] = {{1011, 1}, {1012, 0}, {1021, 0}, {1022, 1}};
  for (auto [id, checked] : checks) {
    long long state = -1;
    ASSERT_TRUE(driver_.Send(dialog_ + "/" + std::to_string(id), 0x00F0 /* BM_GETCHECK */, 0, 0, &state));
    EXPECT_EQ(state, checked) << id;
  }

  // A modal dialog holds its owner and nothing else; the commands after the
  // click that opened it run while it is up.
  ASSERT_TRUE(driver_.ClickItem(dialog_, 1006));
  std::string modal;
  ASSERT_TRUE(WaitFor([&] { return !(modal = driver_.FindWindow(U8(u8"模态"))).empty(); }, 10000));
  EXPECT_FALSE(driver_.Click(dialog_, 10, 10));
  EXPECT_EQ(Why(), "blocked");
  EXPECT_FALSE(driver_.Key(dialog_, "x"));
  EXPECT_EQ(Why(), "blocked");
  EXPECT_FALSE(driver_.ClickItem(dialog_, 1007));
  EXPECT_EQ(Why(), "blocked");
  ASSERT_TRUE(driver_.Focus(side, 1201)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(side + "/1201", U8(u8"旁边 side")));
  std::string sideText;
  EXPECT_TRUE(WaitFor([&] { return driver_.Text(side + "/1201", &sideText) && sideText == U8(u8"旁边 side"); }, 10000))
      << sideText;
  ASSERT_TRUE(driver_.Focus(modal, 1101)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(modal + "/1101", U8(u8"模态 text{Return}")));
  EXPECT_EQ(EditBecomes(U8(u8"模态 text")), U8(u8"模态 text"));
  // Once it is gone, its owner takes input again.
  ASSERT_TRUE(driver_.ClickItem(dialog_, 1007));
  EXPECT_EQ(EditBecomes("clicked 4"), "clicked 4");
}

TEST_F(WindowDriverTest, ASocketFolderOthersCanReachStartsNoDriver) {
  const std::string open = scratch_ + "/open";
  std::filesystem::create_directories(open);
  ::chmod(open.c_str(), 0755);
  StartPeer(open + "/drv");
  // The program runs, but nobody may drive it.
  EXPECT_FALSE(driver_.Connect(open + "/drv", 3000));
  EXPECT_EQ(peer_.state(), QProcess::Running);
}

// A headless screen is small; the driver makes it the size a test needs,
// for the screen and its work area alike, and refuses sizes it cannot mean.
TEST_F(WindowDriverTest, SetsTheScreenSizeTheProgramsWindowsSee) {
  StartPeer(socket_);
  ASSERT_TRUE(driver_.Connect(socket_, 15000)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !(dialog_ = driver_.FindWindow(U8(u8"驱动试验"))).empty(); }, 10000));
  const struct {
    int width;
    int height;
  } sizes[] = {{1024, 768}, {1280, 1024}, {640, 480}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    ASSERT_TRUE(driver_.Screen(size.width, size.height)) << driver_.LastError();
    long long screen = 0, work = 0;
    ASSERT_TRUE(driver_.Send(dialog_, 0x0402, 0, 0, &screen));
    ASSERT_TRUE(driver_.Send(dialog_, 0x0403, 0, 0, &work));
    EXPECT_EQ(screen, static_cast<long long>(size.width) << 16 | size.height);
    EXPECT_EQ(work, screen);
  }

  // Where a window lies: the dialog at least as large as its render, its
  // control inside it.
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_TRUE(driver_.Rect(dialog_, &left, &top, &right, &bottom)) << driver_.LastError();
  for (const windriver::Window& w : driver_.List()) {
    if (w.handle != dialog_) continue;
    EXPECT_GE(right - left, w.width);
    EXPECT_GE(bottom - top, w.height);
  }
  int cl = 0, ct = 0, cr = 0, cb = 0;
  ASSERT_TRUE(driver_.Rect(dialog_ + "/1001", &cl, &ct, &cr, &cb)) << driver_.LastError();
  EXPECT_TRUE(cl >= left && ct >= top && cr <= right && cb <= bottom && cr > cl && cb > ct)
      << cl << "," << ct << "," << cr << "," << cb << " in " << left << "," << top << "," << right << "," << bottom;
  EXPECT_FALSE(driver_.Rect("0", &cl, &ct, &cr, &cb));

  const std::string refused[] = {"screen",         "screen 1024",  "screen 1024x", "screen x768",
                                 "screen 0x768",   "screen 1024x0", "screen -1x768", "screen 1024x768x2",
                                 "screen 99999x1", "screen 0x400x300"};
  for (const std::string& line : refused) EXPECT_FALSE(driver_.Command(line)) << line;
  // A refused size leaves the last one standing.
  long long screen = 0;
  ASSERT_TRUE(driver_.Send(dialog_, 0x0402, 0, 0, &screen));
  EXPECT_EQ(screen, 640LL << 16 | 480);
}

// The mouse verb's steps reach the window with their points, as a handler
// that reads the message's cursor position sees them; a "%p" in the socket's
// name is the program's; a tree lists the items shown with their labels'
// rectangles, and a double click at one of them lands on that item.
TEST_F(WindowDriverTest, MouseStepsCarryTheirPointsAndATreeListsItsItemsWhereTheyAre) {
  StartPeer(scratch_ + "/%p.sock");
  ASSERT_TRUE(driver_.Connect(scratch_ + "/windriver_peer.sock", 15000)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !(dialog_ = driver_.FindWindow(U8(u8"驱动试验"))).empty(); }, 10000));
  // A point of the bottom strip, in client coordinates: the OK button's
  // top lies as far below the edit's as on the screen, and the edit's top
  // is a few pixels (7 dialog units) below the client's.
  int et = 0, ot = 0, l = 0, r = 0, b = 0;
  ASSERT_TRUE(driver_.Rect(dialog_ + "/1001", &l, &et, &r, &b));
  ASSERT_TRUE(driver_.Rect(dialog_ + "/1", &l, &ot, &r, &b));
  const int stripY = ot - et + 20;
  const int x = 40;
  const struct {
    const char* kind;
    int dx;
    std::string shown;
  } steps[] = {
      {"down", 0, "down " + std::to_string(x) + " "},
      {"move", 7, "held " + std::to_string(x + 7) + " "},
      {"up", 9, "up " + std::to_string(x + 9) + " "},
      {"double", 3, "double " + std::to_string(x + 3) + " "},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.kind);
    ASSERT_TRUE(driver_.Mouse(dialog_, step.kind, x + step.dx, stripY)) << driver_.LastError();
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return driver_.Text(dialog_ + "/1001", &text) && text.rfind(step.shown, 0) == 0; },
                        10000))
        << text;
    EXPECT_EQ(text.substr(step.shown.size()), std::to_string(stripY));
  }
  const std::string refused[] = {"mouse " + dialog_ + " press 1 1", "mouse " + dialog_ + " down 1",
                                 "mouse " + dialog_ + " down 5000 5", "mouse " + dialog_ + "/1008 down 2 2"};
  for (const std::string& line : refused) EXPECT_FALSE(driver_.Command(line)) << line;

  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(driver_.Items(dialog_ + "/1030", &rows)) << driver_.LastError();
  ASSERT_EQ(rows.size(), 4u);
  const std::string texts[] = {U8(u8"甲组"), U8(u8"房间一"), U8(u8"房间二"), U8(u8"乙组")};
  int top = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], texts[i]);
    const int l = std::stoi(rows[i][1]), t = std::stoi(rows[i][2]), r = std::stoi(rows[i][3]),
              b = std::stoi(rows[i][4]);
    EXPECT_LT(l, r);
    EXPECT_LT(t, b);
    EXPECT_GT(t, top);
    top = t;
  }
  // The children sit further right than their group.
  EXPECT_GT(std::stoi(rows[1][1]), std::stoi(rows[0][1]));
  // A double click at the centre of the second room's label reaches it.
  const int rx = (std::stoi(rows[2][1]) + std::stoi(rows[2][3])) / 2;
  const int ry = (std::stoi(rows[2][2]) + std::stoi(rows[2][4])) / 2;
  ASSERT_TRUE(driver_.Mouse(dialog_ + "/1030", "double", rx, ry)) << driver_.LastError();
  EXPECT_EQ(EditBecomes(U8(u8"tree 房间二")), U8(u8"tree 房间二"));
}

// A second program started on the same socket (a second instance that will
// leave) does not take it from the first, which goes on answering.
TEST_F(WindowDriverTest, ASecondProgramOnTheSameSocketLeavesItToTheFirst) {
  StartPeer(socket_);
  ASSERT_TRUE(driver_.Connect(socket_, 15000)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !(dialog_ = driver_.FindWindow(U8(u8"驱动试验"))).empty(); }, 10000));
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TALVO_WINDRIVER", QString::fromStdString(socket_));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(scratch_));
  second.setProcessEnvironment(env);
  second.start(QCoreApplication::applicationDirPath() + "/windriver_peer", {});
  ASSERT_TRUE(second.waitForStarted(10000));
  std::string said;
  EXPECT_TRUE(WaitFor(
      [&] {
        second.waitForReadyRead(20);
        said += second.readAllStandardError().toStdString();
        return said.find("another program serves") != std::string::npos;
      },
      15000))
      << said;
  WinDriverClient again;
  ASSERT_TRUE(again.Connect(socket_, 5000)) << again.LastError();
  long long answer = 0;
  ASSERT_TRUE(again.Send(dialog_, 0x0402, 0, 0, &answer)) << again.LastError();
  EXPECT_GT(answer, 0);
  second.kill();
  second.waitForFinished(5000);
}

}  // namespace
