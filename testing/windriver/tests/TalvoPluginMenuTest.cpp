// The plug-ins' entries in the windowed client's main menu, with a person's
// clicks only: Talvo, headless, with the media and call plug-ins from its
// plug-in folder and the pattern camera, signs in by itself to the IM server
// double; its menu button opens the main menu, which lists "视频特效" and
// "语音视频聊天" with the plug-ins' pictures. "视频特效" opens the title
// workshop "语音视频主题制作"; "语音视频聊天" opens the camera self-test "我的视频",
// which shows the camera's bars. The menu and both windows are kept as
// renders under test-artefacts/plugin-menu/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/CinemonSteps.h"
#include "testing/windriver/tests/TalvoFaces.h"
#include "testing/windriver/tests/TalvoSides.h"

using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The IM server double needs port 8000: an address of this run's own.
const std::string kAddressText =
    "127.93." + std::to_string((::getpid() / 254) % 256) + "." + std::to_string(1 + ::getpid() % 254);

constexpr int IDC_MAIN_MENU = 1130;
constexpr int IDC_MENU_SYSTEM = 1508;
constexpr int IDC_MENU_MESSAGES = 1515;
constexpr int ID_PLUGIN_MENU_FIRST = 62000;
// The self-test window's video view in its client area, and the client area
// in a render of the whole window (inside the 3-pixel frame, below the
// caption).
const QRect kVideo(QPoint(3, 22), QPoint(331, 270));
const QPoint kClientInRender(3, 22);
// Where a menu entry draws its picture: 6 pixels in, centred in its height.
constexpr int kPictureLeft = 6;

const char* const kOurPrograms[] = {"Talvo", "QtWebEngineProcess"};

class TalvoPluginMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-plugmenu-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    a_.driver.Close();
    a_.talvo.reset();
    for (const char* program : kOurPrograms)
      for (int pid : OurProcesses(program, a_.folder + "/data")) ::kill(pid, SIGKILL);
    im_.reset();
    std::filesystem::remove_all(scratch_);
  }

  // A person's click on the menu button; the shown main menu.
  std::string OpenMainMenu() {
    std::string menu;
    EXPECT_TRUE(a_.driver.ClickItem(a_.main, IDC_MAIN_MENU)) << a_.driver.LastError();
    EXPECT_TRUE(WaitFor(
        [&] {
          for (const windriver::Window& w : a_.driver.List())
            if (w.visible && w.id == IDC_MENU_SYSTEM) menu = w.parent;
          return !menu.empty();
        },
        10000));
    return menu;
  }
  // The menu's visible entry of that caption (UTF-8).
  const windriver::Window* Entry(const std::vector<windriver::Window>& all, const std::string& menu,
                                 const std::string& caption) {
    for (const windriver::Window& w : all)
      if (w.parent == menu && w.visible && w.title == caption) return &w;
    return nullptr;
  }
  // Where `child` lies in `top`'s render: their screen rectangles' offset.
  QPoint OffsetIn(const std::string& top, const std::string& child) {
    int l = 0, t = 0, r = 0, b = 0, cl = 0, ct = 0;
    EXPECT_TRUE(a_.driver.Rect(top, &l, &t, &r, &b)) << a_.driver.LastError();
    EXPECT_TRUE(a_.driver.Rect(child, &cl, &ct, &r, &b)) << a_.driver.LastError();
    return QPoint(cl - l, ct - t);
  }

  std::string scratch_;
  std::string bin_;
  std::unique_ptr<Program> im_;
  TalvoSide a_{"a"};
};

TEST_F(TalvoPluginMenuTest, TheMainMenusPluginEntriesOpenTheTitleWorkshopAndTheCameraSelfTest) {
  StartImServerDouble(bin_, scratch_, kAddressText, im_);
  if (HasFatalFailure()) return;
  SeedSide(bin_, scratch_, a_, "10001", "demo1", U8(u8"甲"), kAddressText, "10002", U8(u8"乙"));
  if (HasFatalFailure()) return;
  windriver_tests::StartSide(bin_, a_, {"TALVO_CAMERA=pattern"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(a_.driver.Screen(1024, 768)) << a_.driver.LastError();
  SignInSide(a_);
  if (HasFatalFailure()) return;

  // The menu lists both plug-ins' entries, in load order, each with its
  // picture: the media plug-in's film frame and the call plug-in's camera,
  // both dark on the left of the picture.
  const std::string effects = U8(u8"视频特效");
  const std::string call = U8(u8"语音视频聊天");
  std::string menu = OpenMainMenu();
  ASSERT_FALSE(menu.empty());
  std::vector<windriver::Window> all = a_.driver.List();
  const windriver::Window* effectsEntry = Entry(all, menu, effects);
  const windriver::Window* callEntry = Entry(all, menu, call);
  ASSERT_NE(effectsEntry, nullptr) << a_.talvo->Output();
  ASSERT_NE(callEntry, nullptr) << a_.talvo->Output();
  EXPECT_EQ(effectsEntry->id, ID_PLUGIN_MENU_FIRST);
  EXPECT_EQ(callEntry->id, ID_PLUGIN_MENU_FIRST + 1);
  const QImage menuShot = RenderSideWindow(a_, menu, "plugin-menu", "main-menu.png");
  ASSERT_FALSE(menuShot.isNull());
  struct {
    const windriver::Window* entry;
    QPoint inPicture;
    QRgb colour;
  } const pictures[] = {
      {effectsEntry, QPoint(3, 4), qRgb(50, 40, 30)},
      {callEntry, QPoint(3, 6), qRgb(30, 60, 120)},
  };
  for (const auto& p : pictures) {
    const QPoint at = OffsetIn(menu, p.entry->handle) +
                      QPoint(kPictureLeft, (p.entry->height - 16) / 2) + p.inPicture;
    const QRgb seen = menuShot.pixel(at);
    EXPECT_TRUE(Near(seen, p.colour, 24)) << p.entry->title << " shows " << ColourText(seen) << " at " << at.x()
                                          << "," << at.y();
  }
  // Above the menu's own left column.
  for (const windriver::Window& w : all) {
    if (w.parent == menu && w.id == IDC_MENU_MESSAGES) {
      EXPECT_LT(OffsetIn(menu, callEntry->handle).y() + callEntry->height, OffsetIn(menu, w.handle).y());
    }
  }

  // "视频特效": the menu goes and the title workshop comes.
  ASSERT_TRUE(a_.driver.ClickItem(menu, effectsEntry->id)) << a_.driver.LastError();
  std::string workshop;
  ASSERT_TRUE(WaitFor([&] { return !(workshop = TopLevelTitled(a_.driver, U8(u8"语音视频主题制作"))).empty(); }, 20000))
      << a_.talvo->Output();
  for (const windriver::Window& w : a_.driver.List()) {
    if (w.handle == menu) {
      EXPECT_FALSE(w.visible);
    }
  }
  const QImage workshopShot = RenderSideWindow(a_, workshop, "plugin-menu", "title-workshop.png");
  ASSERT_FALSE(workshopShot.isNull());
  // Drawn as a person sees it: the label "主题选择" dark on its light ground
  // below the caption, and its buttons for making and bringing in titles.
  const QRgb ground = workshopShot.pixel(4, workshopShot.height() * 3 / 4);
  EXPECT_GT(qGray(ground), 200) << ColourText(ground);
  int ink = 0;
  for (int y = 24; y < 42; ++y)
    for (int x = 4; x < 70; ++x) ink += qGray(workshopShot.pixel(x, y)) < 90;
  EXPECT_GT(ink, 20);
  for (const char8_t* button : {u8"添加", u8"导入"}) {
    bool shown = false;
    for (const windriver::Window& w : a_.driver.List()) shown |= w.parent == workshop && w.visible && w.title == U8(button);
    EXPECT_TRUE(shown) << U8(button);
  }
  // It stands at the main window's left, at its top, one main window's
  // width away.
  int ml = 0, mt = 0, mr = 0, mb = 0, wl = 0, wt = 0, wr = 0, wb = 0;
  ASSERT_TRUE(a_.driver.Rect(a_.main, &ml, &mt, &mr, &mb)) << a_.driver.LastError();
  ASSERT_TRUE(a_.driver.Rect(workshop, &wl, &wt, &wr, &wb)) << a_.driver.LastError();
  EXPECT_EQ(wl, ml - (mr - ml));
  EXPECT_EQ(wt, mt);

  // "语音视频聊天": the camera self-test with the pattern's bars.
  menu = OpenMainMenu();
  ASSERT_FALSE(menu.empty());
  ASSERT_TRUE(a_.driver.ClickItem(menu, ID_PLUGIN_MENU_FIRST + 1)) << a_.driver.LastError();
  std::string selfTest;
  ASSERT_TRUE(WaitFor([&] { return !(selfTest = TopLevelTitled(a_.driver, U8(u8"我的视频"))).empty(); }, 20000))
      << a_.talvo->Output();
  const std::string png = testing_support::ArtefactPath("plugin-menu", "self-test.png");
  std::string seen;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (!a_.driver.Render(selfTest, png)) return false;
        const QImage shot(QString::fromStdString(png));
        return !shot.isNull() && (seen = BarsMismatch(shot, kVideo.translated(kClientInRender))).empty();
      },
      30000))
      << "the self-test shows" << seen << "\n" << a_.talvo->Output();
  RenderSideWindow(a_, selfTest, "plugin-menu", "self-test.png");

  EndSideForUpdate(a_);
}

}  // namespace
