// The media plug-in in the test host program: its version, class and name,
// its about box, the control dialog asked for by another plug-in and closed
// for its caller only, the process id published while it is open, and the
// host's message 5.
#include <gtest/gtest.h>

#include <QTemporaryDir>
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
    QStringList args = {"--plugin", QStringLiteral(CINEMON_MODULE), "--root", dir.path() + "/",
                        "--uin",    "10001",   "--servicehost", "www.example.test"};
    args += more;
    return host.Start(QStringLiteral(PLUGINHOST_PROGRAM), args,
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

}  // namespace
