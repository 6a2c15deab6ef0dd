// The media plug-in in the test host program: its version, class and name,
// its about box, the control dialog asked for by another plug-in and closed
// for its caller only, the process id published while it is open, and the
// host's message 5; the title panel from the menu entry, placed by the main
// window, running a title with the player on its preview, and its title
// exported and imported into a fresh root.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/registry/WinReg.h"
#include "plugins/taps/TapShared.h"
#include "testing/pluginhost/HostProcess.h"

namespace {

// The program reads and prints UTF-8; narrow literals here are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The line the program printed for `command`, without the command's name.
std::string Answer(pluginhost_test::HostProcess& host, const std::string& command) {
  const std::string out = host.Ask(command);
  const std::string head = command.substr(0, command.find(' ')) + " ";
  const size_t at = out.find(head);
  if (at == std::string::npos) return "<none>";
  const size_t end = out.find('\n', at);
  return out.substr(at + head.size(), end - at - head.size());
}

class CinemonHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    plat::SetRegistryRoot(dir.path().toStdString() + "/registry");
  }
  void TearDown() override { plat::SetRegistryRoot(""); }
  bool Start(const QStringList& more = {}) {
    QStringList args = {"--plugin", QString::fromUtf8(CINEMON_MODULE), "--root", dir.path() + "/",
                        "--uin",    "10001",   "--servicehost", "www.example.test"};
    args += more;
    return host.Start(QString::fromUtf8(PLUGINHOST_PROGRAM), args,
                      {{"TALVO_REGISTRY_ROOT", dir.path() + "/registry"}});
  }
  static std::string ProcessId() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, taps::kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[64] = {};
    DWORD size = sizeof buf - 1;
    DWORD type = 0;
    const LSTATUS rc =
        RegQueryValueEx(key, taps::kProcessIdValue, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<no value>";
  }
  QTemporaryDir dir;
  pluginhost_test::HostProcess host;
};

TEST_F(CinemonHost, TheControlDialogOpensOnceAndClosesForItsCaller) {
  ASSERT_TRUE(Start()) << host.Out();
  EXPECT_TRUE(host.Has("version PTPPLAYER Ver2.0")) << host.Out();
  EXPECT_TRUE(host.Has("class CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00")) << host.Out();
  EXPECT_TRUE(host.WaitFor(U8(u8"\nname 视频特效\n"))) << host.Out();
  EXPECT_NE(host.Out().find("call RegisterMessageHandler 5\n"), std::string::npos) << host.Out();
  EXPECT_NE(host.Ask("about").find(U8(u8"text=Talvo视频特效插件\nVersion 1.0")), std::string::npos) << host.Out();

  const std::string first = Answer(host, "invoke");
  ASSERT_NE(first, "0") << host.Out();
  EXPECT_EQ(Answer(host, "invoke 7"), first) << host.Out();
  const std::string windows = host.Ask("windows");
  EXPECT_NE(windows.find(U8(u8"window 视频特效 10011 语音视频控制面板\n")), std::string::npos) << host.Out();
  EXPECT_EQ(windows.find(U8(u8"window 视频特效"), windows.find(U8(u8"window 视频特效")) + 1), std::string::npos)
      << host.Out();
  EXPECT_EQ(ProcessId(), std::to_string(host.Pid()));

  EXPECT_EQ(Answer(host, "destroyfid 8"), "8") << host.Out();
  EXPECT_NE(host.Ask("windows").find(U8(u8"window 视频特效 10011")), std::string::npos) << host.Out();
  Answer(host, "destroyfid 7");
  EXPECT_EQ(host.Ask("windows").find(U8(u8"window 视频特效")), std::string::npos) << host.Out();
  EXPECT_EQ(ProcessId(), "-1");

  ASSERT_TRUE(host.Run("hostmsg 5")) << host.Out();
  EXPECT_EQ(host.Count("call CloseAllPluginWindows"), 1u) << host.Out();
  EXPECT_TRUE(host.Quit()) << host.Out();
}

TEST_F(CinemonHost, TheMenuOpensThePanelLeftOfTheMainWindowOnce) {
  // Without a main window the menu entry does nothing.
  ASSERT_TRUE(Start()) << host.Out();
  ASSERT_TRUE(host.Run("menu")) << host.Out();
  EXPECT_EQ(host.Ask("windows").find("window CLASS_IM_PLAYERPLUGIN"), std::string::npos) << host.Out();
  EXPECT_TRUE(host.Quit()) << host.Out();
}

TEST_F(CinemonHost, TheMenuPlacesThePanelByTheMainWindowAndShowsItAgain) {
  ASSERT_TRUE(Start({"--main", "800,100,300,600"})) << host.Out();
  ASSERT_TRUE(host.Run("menu")) << host.Out();
  // "rect X Y W H shown=N" of the panel, without "rect ".
  auto place = [&] {
    const std::string out = host.Ask("rectwin CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00 0");
    const size_t at = out.find("rect ");
    return at == std::string::npos ? std::string("<none>") : out.substr(at + 5, out.find('\n', at) - at - 5);
  };
  const std::string first = place();
  EXPECT_EQ(first.substr(0, 8), "500 100 ") << host.Out();
  EXPECT_NE(first.find("shown=1"), std::string::npos) << first;
  EXPECT_NE(host.Ask("windows").find(U8(u8"window CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00 10011 语音视频主题制作\n")),
            std::string::npos)
      << host.Out();
  EXPECT_EQ(ProcessId(), std::to_string(host.Pid()));
  ASSERT_TRUE(host.Run("menu")) << host.Out();
  const std::string windows = host.Ask("windows");
  size_t panels = 0;
  for (size_t at = windows.find("window CLASS_IM_PLAYERPLUGIN"); at != std::string::npos;
       at = windows.find("window CLASS_IM_PLAYERPLUGIN", at + 1))
    ++panels;
  EXPECT_EQ(panels, 1u) << windows;
  EXPECT_EQ(place(), first);
  EXPECT_TRUE(host.Quit()) << host.Out();
}

bool Near(QColor got, QColor want, int within) {
  return std::abs(got.red() - want.red()) <= within && std::abs(got.green() - want.green()) <= within &&
         std::abs(got.blue() - want.blue()) <= within;
}

// The video area of the panel's preview in a picture of the panel: the row
// and the left edge of the pattern camera's eight bars (each about 20 pixels
// wide), found anywhere in the picture; false when the bars are not shown.
bool FindBars(const QImage& img, QPoint* at) {
  if (img.isNull()) return false;
  const QColor bars[8] = {QColor(255, 255, 255), QColor(255, 255, 0), QColor(0, 255, 255), QColor(0, 255, 0),
                          QColor(255, 0, 255),   QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 0, 0)};
  for (int y = 0; y < img.height(); y += 2) {
    for (int x = 0; x + 162 <= img.width(); ++x) {
      bool all = true;
      for (int i = 0; i < 8 && all; ++i) all = Near(img.pixelColor(x + 10 + i * 162 / 8, y), bars[i], 50);
      if (all) {
        *at = QPoint(x, y);
        return true;
      }
    }
  }
  return false;
}

// A title "film" of category "其他主题" written by hand: the player's picture
// and sound from the clip, which lies in the title's folder.
void WriteFilmTitle(const std::string& root, const std::string& clip) {
  const std::string folder = root + "avtitle/film";
  QDir().mkpath(QString::fromStdString(folder));
  std::ofstream(folder + "/config.txt", std::ios::binary) << "$$  1000_说明:film*其他主题\r\n"
                                                              "$$  1010_视频输入\r\n"
                                                              "   &&  1013_媒体播放器\r\n"
                                                              "$$  1020_音频输入\r\n"
                                                              "   &&  1023_媒体播放器\r\n"
                                                              "$$  1030_文件输入\r\n"
                                                              "   &&  1031_媒体文件列表\r\n"
                                                              "      @@  clip.avi\r\n"
                                                              "$$  1040_视频效果\r\n"
                                                              "$$  1050_音频效果\r\n";
  QFile::copy(QString::fromStdString(clip), QString::fromStdString(folder + "/clip.avi"));
  std::ofstream(root + "avtitle/title.inf", std::ios::binary) << "[其他主题]\r\nfilm=\r\n\r\n";
}

TEST_F(CinemonHost, ATitleWithThePlayerRunsOnThePreviewStopsAndMovesToAFreshRoot) {
  const std::string clip = dir.path().toStdString() + "/clip.avi";
  {
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QString::fromUtf8(MAKEMEDIA), {"avi", QString::fromStdString(clip), "--seconds", "30", "--size",
                                           "320x240", "--colour", "255,128,0", "--tone", "1500", "--fps", "10"});
    ASSERT_TRUE(make.waitForFinished(180000));
    ASSERT_EQ(make.exitCode(), 0);
  }
  const std::string root = dir.path().toStdString() + "/";
  WriteFilmTitle(root, clip);
  const QString bin = QString::fromStdString(std::string(PLUGINHOST_PROGRAM)).section('/', 0, -2);
  ASSERT_TRUE(host.Start(QString::fromUtf8(PLUGINHOST_PROGRAM),
                         {"--plugin", QString::fromUtf8(CINEMON_MODULE), "--root", dir.path() + "/", "--uin", "10001",
                          "--main", "800,100,300,600"},
                         {{"TALVO_REGISTRY_ROOT", dir.path() + "/registry"},
                          {"GST_REGISTRY", dir.path() + "/gst-registry.bin"},
                          {"LD_LIBRARY_PATH", bin}}))
      << host.Out();
  ASSERT_TRUE(host.Run("menu")) << host.Out();
  const std::string panel = "CLASS_IM_PLAYERPLUGIN_1/10/2006/12:00:00 0";
  const std::string png = dir.path().toStdString() + "/panel.png";
  auto snap = [&] {
    EXPECT_TRUE(host.Run("snapwin " + panel + " " + png)) << host.Out();
    return QImage(QString::fromStdString(png));
  };
  ASSERT_TRUE(host.Run("clickwin " + panel + " 7137")) << host.Out();  // 预览>>
  EXPECT_EQ(host.Count("error "), 0u) << host.Out();
  QPoint bars;
  bool shown = false;
  for (int tries = 0; tries < 300 && !shown; ++tries) {
    shown = FindBars(snap(), &bars);
    if (!shown) host.WaitFor("\nnever printed\n", 100);
  }
  ASSERT_TRUE(shown) << host.Out();
  // The middle of the video area: the bars' row runs through it.
  const QPoint centre(bars.x() + 81, bars.y());

  ASSERT_TRUE(host.Run("clickwin " + panel + " 7086")) << host.Out();  // 开始
  EXPECT_NE(host.Ask("textwin " + panel + " 7086").find(U8(u8"text 7086 停 止")), std::string::npos) << host.Out();
  ASSERT_TRUE(host.Run("clickwin " + panel + " 7136")) << host.Out();  // the player shown
  EXPECT_NE(host.Ask("textwin " + panel + " 7136").find(U8(u8"text 7136 媒体播放>>")), std::string::npos)
      << host.Out();
  bool film = false;
  QColor last;
  for (int tries = 0; tries < 200 && !film; ++tries) {
    last = snap().pixelColor(centre);
    film = Near(last, QColor(255, 128, 0), 40);
    if (!film) host.WaitFor("\nnever printed\n", 100);
  }
  EXPECT_TRUE(film) << last.red() << "," << last.green() << "," << last.blue() << " " << host.Out();
  const QImage playing = snap();
  QDir().mkpath(QString::fromUtf8(PLUGINHOST_ARTEFACTS));
  playing.save(QString::fromUtf8(PLUGINHOST_ARTEFACTS) + "/cinemon_panel_film.png");

  ASSERT_TRUE(host.Run("clickwin " + panel + " 7086")) << host.Out();  // 停 止
  bool back = false;
  for (int tries = 0; tries < 300 && !back; ++tries) {
    QPoint again;
    back = FindBars(snap(), &again);
    if (!back) host.WaitFor("\nnever printed\n", 100);
  }
  EXPECT_TRUE(back) << host.Out();

  // Exported into a folder through the export dialog...
  const std::string out = dir.path().toStdString() + "/out";
  QDir().mkpath(QString::fromStdString(out));
  host.Send("clickwin " + panel + " 7097");
  ASSERT_TRUE(host.WaitFor("\ndialog 7095\n")) << host.Out();
  ASSERT_TRUE(host.Run("dlgkey 7160 " + out)) << host.Out();
  ASSERT_TRUE(host.Run("dlgrow 7162 0")) << host.Out();
  ASSERT_TRUE(host.Run("dlgclick 1")) << host.Out();
  ASSERT_TRUE(host.Run("dlgdone")) << host.Out();
  ASSERT_TRUE(host.Run("windows")) << host.Out();
  EXPECT_EQ(host.Count("\nerror "), 0u) << host.Out();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(out + "/film.tit"))) << host.Out();
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string exported = read(root + "avtitle/film/config.txt");
  ASSERT_FALSE(exported.empty());
  // The client signs off before it exits: the panel closes (packing the open
  // title away) and its preview's engine threads stop before the plug-in's
  // library goes.
  ASSERT_TRUE(host.Run("hostmsg 5")) << host.Out();
  EXPECT_TRUE(host.Quit()) << host.Out();

  // ... and imported into a fresh root, where it lists and opens with the
  // same settings and its film.
  const std::string fresh = dir.path().toStdString() + "/fresh/";
  QDir().mkpath(QString::fromStdString(fresh));
  pluginhost_test::HostProcess second;
  ASSERT_TRUE(second.Start(QString::fromUtf8(PLUGINHOST_PROGRAM),
                           {"--plugin", QString::fromUtf8(CINEMON_MODULE), "--root", QString::fromStdString(fresh),
                            "--uin", "10001", "--main", "800,100,300,600"},
                           {{"TALVO_REGISTRY_ROOT", dir.path() + "/registry"},
                            {"GST_REGISTRY", dir.path() + "/gst-registry.bin"},
                            {"LD_LIBRARY_PATH", bin}}))
      << second.Out();
  ASSERT_TRUE(second.Run("menu")) << second.Out();
  ASSERT_TRUE(second.Run("answerfile " + out + "/film.tit")) << second.Out();
  ASSERT_TRUE(second.Run("clickwin " + panel + " 7090")) << second.Out();
  EXPECT_EQ(second.Count("\nerror "), 0u) << second.Out();
  EXPECT_NE(second.Ask("textwin " + panel + " 7084").find("text 7084 film"), std::string::npos) << second.Out();
  EXPECT_EQ(read(fresh + "avtitle/film/config.txt"), exported);
  EXPECT_EQ(read(fresh + "avtitle/film/clip.avi"), read(clip));
  EXPECT_EQ(read(fresh + "avtitle/title.inf"), "[其他主题]\r\nfilm=\r\n\r\n");
  EXPECT_TRUE(second.Quit()) << second.Out();
}

}  // namespace
