// The main window as plug-in host: its initialisation loads the test
// plug-in's copies from the program folder, its messages and commands reach
// them, and its end deletes them before the application frees the modules.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MenuWnd.h"
#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/testplugin/PluginCallLog.h"

namespace fs = std::filesystem;

namespace {

class MainRoomPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testplugin::Clear();
    std::string templ = (fs::temp_directory_path() / "mainroom-plugins-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(templ.data()));
    scratch_ = templ;
    fs::create_directories(scratch_ + "/data/config");
    fs::create_directories(scratch_ + "/program/plugins");
    plat::SetDataRoot(scratch_ + "/data");
    VernizoInit(AfxGetInstanceHandle(), 0, 0, 0);
    ASSERT_NE(0, VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()));
    CIMImageLink::InitCommResource(nullptr);
    CIMImageLink::InitPlaceResource(nullptr);
    RegisterClientResources();
  }
  void TearDown() override {
    plat::SetDataRoot("");
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  void Install(const std::string& variant, const std::string& name) {
    fs::copy_file(fs::path(TESTPLUGIN_DIR) / ("libtestplugin_" + variant + ".so"),
                  fs::path(scratch_) / "program" / "plugins" / name);
  }
  bool IsLoaded(const std::string& name) const {
    void* h = ::dlopen((scratch_ + "/program/plugins/" + name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  }
  static std::vector<std::string> Log() { return testplugin::Lines(); }

  std::string scratch_;
};

TEST_F(MainRoomPluginsTest, TheMainWindowHostsThePluginsFromItsStartToTheApplicationsEnd) {
  testplugin::SetInitActions({"register 11", "menu 发送文件"});
  Install("call", "libimA.so");
  Install("chat", "libimB.so");
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  app.m_strPath = scratch_ + "/program\\";

  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0));
  auto* main = new CMainRoomEx;
  ASSERT_TRUE(main->Create(IDD_MAINROOM, &top));
  EXPECT_EQ(static_cast<IMBase*>(main), IMBase::GetIMInstance());

  // Host message 11 of the initialisation went out before the plug-ins
  // loaded: the registration for it came too late.
  EXPECT_EQ((std::vector<std::string>{"libimA.so getPluginVer", "libimA.so getPlugin",
                                      "libimA.so InitPlugin handle=set", "libimB.so getPluginVer",
                                      "libimB.so getPlugin", "libimB.so InitPlugin handle=set"}),
            Log());
  ASSERT_EQ(2u, app.m_pluginModules.size());
  testplugin::Clear();

  // Later broadcasts of 11 reach both.
  main->BroadcastHostMessage(HOSTMSG_SMALL_ICONS);
  EXPECT_EQ((std::vector<std::string>{"libimA.so OnHostMessage 11", "libimB.so OnHostMessage 11"}), Log());
  testplugin::Clear();

  // The routing of the commands to the plug-ins that offer them. Sent, not
  // chosen: the start message is the program's own (its chat windows send
  // it), a plug-in's own command and the plug-ins' information have no
  // control; the main menu's entry is clicked by a person below, and the
  // contact menu's lines are checked where the menu is (MainRoomTest).
  const HWND hwnd = main->GetSafeHwnd();
  ::SendMessage(hwnd, WM_IM_STARTPLUGIN, 10002, 1);  // the call plug-in
  ::SendMessage(hwnd, WM_IM_STARTPLUGIN, 10003, 0);  // no file-transfer plug-in
  ::SendMessage(hwnd, WM_COMMAND, ID_PLUGIN_FIRST + 1, 0);
  ::SendMessage(hwnd, WM_COMMAND, ID_PLUGIN_MENU_FIRST, 0);
  main->m_ContactMenuUin = 10005;
  ::SendMessage(hwnd, WM_COMMAND, ID_CONTACT_MENU_FIRST, 0);
  ::SendMessage(hwnd, WM_COMMAND, ID_CONTACT_MENU_FIRST + 2, 0);
  ::SendMessage(hwnd, WM_COMMAND, ID_PLUGIN_INFO, 0);
  EXPECT_EQ((std::vector<std::string>{"libimA.so OnStartPlugin 10002", "libimB.so ShowAbout",
                                      "libimA.so OnMenuCommand", "libimA.so OnContactMenuCommand 10005",
                                      "libimB.so OnRcvXMLMessage <?xml version=\"1.0\"?>\r\n<ABOUTPLUGINS/>"}),
            Log());
  EXPECT_TRUE(answers.MessageBoxes().empty());
  testplugin::Clear();

  // The main menu made before the plug-ins loaded lists both entries, each
  // with its caption and picture; a click on the second hides the menu and
  // reaches the second plug-in.
  CMenuWnd* menu = main->MenuWnd();
  ASSERT_NE(nullptr, menu);
  ASSERT_EQ(2u, menu->PluginItemCount());
  for (size_t i = 0; i < 2; ++i) {
    CString caption;
    menu->PluginButton(i)->GetWindowText(caption);
    EXPECT_EQ("发送文件", caption.str());
    EXPECT_EQ(static_cast<int>(ID_PLUGIN_MENU_FIRST + i), menu->PluginButton(i)->GetDlgCtrlID());
  }
  main->ShowMainMenu();
  ASSERT_TRUE(menu->IsWindowVisible());
  EXPECT_EQ("", plat::ui::UserClickItem(menu, static_cast<int>(ID_PLUGIN_MENU_FIRST + 1)));
  EXPECT_FALSE(menu->IsWindowVisible());
  EXPECT_EQ((std::vector<std::string>{"libimB.so OnMenuCommand"}), Log());
  testplugin::Clear();

  // The window's end deletes the objects last-loaded first; the modules
  // stay until the application frees them.
  main->DestroyWindow();
  delete main;
  EXPECT_EQ((std::vector<std::string>{"libimB.so ~HostAddin", "libimA.so ~HostAddin"}), Log());
  EXPECT_EQ(nullptr, IMBase::GetIMInstance());
  EXPECT_TRUE(IsLoaded("libimA.so"));
  top.DestroyWindow();
  app.ExitInstance();
  EXPECT_FALSE(IsLoaded("libimA.so"));
  EXPECT_FALSE(IsLoaded("libimB.so"));
}

}  // namespace
