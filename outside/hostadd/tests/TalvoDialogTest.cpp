// The plug-ins' dialog base: listed with the host under its name and key
// from its initialisation until its window goes; the icon and the task bar
// switch it is given.
#include "outside/hostadd/TalvoDialog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <string>

#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "testing/pluginhost/RecordingHost.h"

namespace {

constexpr UINT kTemplate = 9411;
constexpr UINT kPluginIcon = 3017;

class TalvoDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without a
    // folder for its pictures.
    ASSERT_TRUE(dir_.isValid());
    // The program's icon red, the plug-in's blue.
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Icon, CMyDlg::kProgramIconId,
                                   Picture("program.png", QColor(255, 0, 0)));
    // Registered under the plug-in's own module handle, so finding it takes both the right module
    // and the right id. The two plain colours then tell which icon a window ended up with.
    plat::ui::RegisterResourceFile(Plugin(), plat::ui::ResourceType::Icon, kPluginIcon,
                                   Picture("plugin.png", QColor(0, 0, 255)));
    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "plug-in window";
    t.cx = 120;
    t.cy = 60;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  }
  // Resources are registered process-wide by module, so both modules are cleared to keep icons and
  // the template from reaching other tests.
  void TearDown() override {
    plat::ui::ClearResources(nullptr);
    plat::ui::ClearResources(Plugin());
  }
  static HINSTANCE Plugin() { return plat::ui::ModuleHandle("TalvoDialogTestPlugin"); }
  std::string Picture(const char* name, QColor colour) {
    const std::string path = dir_.path().toStdString() + "/" + name;
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  // Reads the centre pixel and masks off the alpha byte, so opaque red 0xFFFF0000 becomes
  // 0xFF0000. An icon without an image gives 0, which matches neither colour used here.
  static QRgb IconColour(HICON icon) {
    const QImage image = plat::ui::QImageOf(icon);
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFFu;
  }

  QTemporaryDir dir_;
  RecordingHost host;
};

TEST_F(TalvoDialogTest, TheHostFindsTheWindowFromItsInitialisationUntilItGoes) {
  TalvoDialog dlg(kTemplate, "AVIOCall", 10002);
  // Constructing the object is not enough: it lists itself in OnInitDialog, which runs during
  // Create below.
  EXPECT_EQ(host.FindPluginWindow("AVIOCall", 10002), nullptr);
  ASSERT_TRUE(dlg.Create(kTemplate));
  const HWND hwnd = dlg.GetSafeHwnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(host.FindPluginWindow("AVIOCall", 10002), hwnd);
  // Key 0 finds the window by name alone, although its own key is 10002; a wrong non-zero key, as
  // on the next line, finds nothing.
  EXPECT_EQ(host.FindPluginWindow("AVIOCall", 0), hwnd);
  EXPECT_EQ(host.FindPluginWindow("AVIOCall", 10003), nullptr);
  // Names are compared with their case.
  EXPECT_EQ(host.FindPluginWindow("avioCall", 10002), nullptr);
  // The slot for the window's last signalling number starts empty.
  EXPECT_EQ(dlg.m_dwSequence, 0u);

  dlg.DestroyWindow();
  // The object dlg is still alive here, so it is OnDestroy, not the destructor, that must have
  // taken the window off the list.
  EXPECT_EQ(host.FindPluginWindow("AVIOCall", 10002), nullptr);
  EXPECT_EQ(host.FindPluginWindow("AVIOCall", 0), nullptr);
}

TEST_F(TalvoDialogTest, ThePluginsIconAndTaskBarButtonAreOptionsTheDefaultIsTheProgramsIcon) {
  CMyDlg::Options options;
  options.iconModule = Plugin();
  options.iconId = kPluginIcon;
  options.appWindow = true;
  TalvoDialog own(kTemplate, "AVIOCall", 1, nullptr, options);
  ASSERT_TRUE(own.Create(kTemplate));
  EXPECT_TRUE(own.GetExStyle() & WS_EX_APPWINDOW);
  ASSERT_NE(own.GetIcon(TRUE), nullptr);
  // The large icon (TRUE) and the small one (FALSE) are expected to be the very same handle, so
  // the colour is checked only once.
  EXPECT_EQ(own.GetIcon(TRUE), own.ProgramIcon());
  EXPECT_EQ(own.GetIcon(FALSE), own.ProgramIcon());
  EXPECT_EQ(IconColour(own.GetIcon(TRUE)), 0x0000FFu);

  // Created without options while the first window is still open, so it also shows that one
  // window's icon and task bar choice do not carry over to another.
  TalvoDialog plain(kTemplate, "Other", 2);
  ASSERT_TRUE(plain.Create(kTemplate));
  EXPECT_FALSE(plain.GetExStyle() & WS_EX_APPWINDOW);
  ASSERT_NE(plain.GetIcon(TRUE), nullptr);
  EXPECT_EQ(IconColour(plain.GetIcon(TRUE)), 0xFF0000u);
  own.DestroyWindow();
  plain.DestroyWindow();
}

}  // namespace
