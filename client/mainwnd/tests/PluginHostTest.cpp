// The plug-in host with the test plug-in module: copies of its build variants
// in a program folder of the test's own, loaded, called and deleted as the
// main window does it. Every call a copy receives is in the shared call log.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "client/mainwnd/HostRoomMessage.h"
#include "client/mainwnd/PluginHost.h"
#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMMessage.h"
#include "platform/sys/Module.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"
#include "testing/testplugin/PluginCallLog.h"

namespace fs = std::filesystem;

namespace {

// The host as the main window is one: host services answered by the plug-in
// host part.
class TestHost : public IMBase, public CPluginHost {
 public:
  // Objects go first, then modules, then the global pointer: a plug-in's destructor is code inside
  // its module, so freeing the module earlier would leave DeletePlugins calling unmapped code.
  ~TestHost() override {
    DeletePlugins();
    for (HMODULE m : modules) FreeLibrary(m);
    // Another host may have become the instance in the meantime; only a pointer to this one is
    // cleared, so that it does not outlive the object.
    if (IMBase::GetIMInstance() == this) IMBase::SetIMInstance(nullptr);
  }
  void RegisterMessageHandler(WORD type, HostAddin* plugin) override { AddMessageHandler(type, plugin); }
  void AddPluginMenuItem(const char* caption, HostAddin* plugin, BYTE flag, CBitmap* bitmap,
                         COLORREF transparent) override {
    AddPluginMenuEntry(caption, plugin, flag, bitmap, transparent);
  }
  HostAddin* FindPluginByClass(const char* className) override { return FindPlugin(className); }

  // LoadPlugins puts the handles it keeps into modules, and the destructor frees them from there.
  // The folder has to end in a separator, which is added here.
  void Load(const std::string& folder) { LoadPlugins(this, folder + "\\", modules, nullptr); }

  // Holds one handle per module still loaded. It can be longer than m_Plugins, since a module that
  // yields no object stays in it.
  std::list<HMODULE> modules;
};

// Gives each test a program folder of its own and an empty call log. A host local to a test body
// is destroyed before TearDown, so its modules are already released when the folder is removed.
class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testplugin::Clear();
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/pluginhostXXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    folder_ = tmpl;
    // Makes plugins on the way to sub; copy_file creates no folders, so Install depends on this.
    fs::create_directories(fs::path(folder_) / "plugins" / "sub");
  }
  void TearDown() override {
    // With an error code, remove_all reports a failure there and does not throw out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // Copies variant `variant` of the test plug-in to plugins/<name>.
  void Install(const std::string& variant, const std::string& name) {
    // Each copy is a separate file, so one variant installed under two names is loaded as two
    // modules, and the log lines can name the copy that was called.
    fs::copy_file(fs::path(TESTPLUGIN_DIR) / ("libtestplugin_" + variant + ".so"), fs::path(folder_) / "plugins" / name,
                  fs::copy_options::overwrite_existing);
  }
  std::string PluginPath(const std::string& name) const { return folder_ + "/plugins/" + name; }
  bool IsLoaded(const std::string& name) const {
    // RTLD_NOLOAD returns a handle only if the module is already in the process, but that handle
    // counts as one more reference. Without the dlclose the check itself would keep the module
    // loaded.
    void* h = ::dlopen(PluginPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  }
  static std::vector<std::string> Log() { return testplugin::Lines(); }
  static std::vector<std::string> LogOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : testplugin::Lines()) {
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
  }

  std::string folder_;
};

// The letter is compared with the character right after "libim", and other text may follow it, as
// in libimSallivo.so for S. In libim.so a dot stands in that place, and libimB.so.1 does not end
// in .so.
TEST(PluginFileNameTest, LetterAndLibraryNameDecideWithoutRegardToCase) {
  struct Case {
    const char* name;
    char letter;
    bool match;
  } cases[] = {
      {"libimB.so", 'B', true},    {"libimb.so", 'B', true},     {"LIBIMb.SO", 'B', true},
      {"libimA2.so", 'A', true},   {"libimB.so", 'A', false},    {"libother.so", 'O', false},
      {"imB.so", 'B', false},      {"libimB.so.1", 'B', false},  {"libim.so", 'S', false},
      {"libimSallivo.so", 'S', true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.match, IsPluginFileForLetter(c.name, c.letter)) << c.name;
}

TEST(PluginFileNameTest, OnlyTheSevenVersionTextsAreAccepted) {
  for (const char* v : {"PTPCHAT Ver2.0", "PTPRELAYFTP Ver2.0", "PTPDUETTO Ver2.0", "PTPTRANSFILE Ver2.0",
                        "PTPUPLOAD Ver2.0", "PTPPLAYER Ver2.0", "PTPMUSIC Ver2.0"}) {
    EXPECT_TRUE(IsAcceptedPluginVersion(v)) << v;
  }
  // A trailing NUL counts as a byte of its own.
  for (const std::string& v : {std::string("PTPCHAT Ver2.0 "), std::string("ptpchat Ver2.0"),
                               std::string("PTPCHAT Ver2."), std::string(), std::string("PTPCHAT Ver2.0\0", 15)}) {
    // The last text is built with length 15: the 14 characters of PTPCHAT Ver2.0 and the NUL.
    // Without the length, construction would stop at the NUL and give an accepted text.
    EXPECT_FALSE(IsAcceptedPluginVersion(v)) << v;
  }
}

TEST_F(PluginHostTest, LoadsTheLibrariesOfEachLetterInLetterOrderAndNothingElse) {
  // B is installed before A, so the order expected below cannot come from the order in which the
  // files were made.
  Install("chat", "libimB.so");
  Install("call", "libimA2.so");
  Install("file", "libother.so");
  Install("player", "sub/libimC.so");
  fs::create_directories(fs::path(folder_) / "plugins" / "libimD.so");  // a folder by a plug-in's name
  plat::ui::RecordingAnswerer answers;
  {
    // The host lives in an inner block so that what its destructor logs can be read after it.
    TestHost host;
    host.Load(folder_);
    EXPECT_EQ(&host, static_cast<TestHost*>(IMBase::GetIMInstance()));
    // One module goes through version, object and InitPlugin before the next is asked anything.
    EXPECT_EQ((std::vector<std::string>{"libimA2.so getPluginVer", "libimA2.so getPlugin",
                                        "libimA2.so InitPlugin handle=set", "libimB.so getPluginVer",
                                        "libimB.so getPlugin", "libimB.so InitPlugin handle=set"}),
              Log());
    ASSERT_EQ(2u, host.m_Plugins.size());
    EXPECT_EQ(kCallPluginClass, host.m_Plugins[0]->GetPluginClassName());
    EXPECT_EQ(kChatPluginClass, host.m_Plugins[1]->GetPluginClassName());
    EXPECT_EQ(2u, host.modules.size());
    EXPECT_FALSE(IsLoaded("libother.so"));
    EXPECT_FALSE(IsLoaded("sub/libimC.so"));
    EXPECT_TRUE(answers.MessageBoxes().empty());
    // Drops the loading calls, leaving just the destructor lines for the last check.
    testplugin::Clear();
  }
  // The objects go last-loaded first; the modules only after them.
  EXPECT_EQ((std::vector<std::string>{"libimB.so ~HostAddin", "libimA2.so ~HostAddin"}), Log());
}

// Three ways to fail: libimA.so reports a version that is not accepted, libimB.so offers none, and
// libimC.so passes the version check but returns a null object.
TEST_F(PluginHostTest, RefusedOrIncompleteModulesAreFreedAndOnlyARefusedVersionSaysSo) {
  Install("oldversion", "libimA.so");
  Install("noversion", "libimB.so");
  Install("noobject", "libimC.so");
  plat::ui::RecordingAnswerer answers;
  TestHost host;
  host.Load(folder_);

  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_STREQ("libimA.so当前版本过低,请重新安装Xolva程序,以便正常使用!", boxes[0].text);
  EXPECT_STREQ("提示", boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].type);

  // Checked while the host is alive, so it is the loading that released these two and not the
  // host's destructor.
  EXPECT_FALSE(IsLoaded("libimA.so"));
  EXPECT_FALSE(IsLoaded("libimB.so"));
  // No object, but the module stays loaded and recorded until the end.
  EXPECT_TRUE(IsLoaded("libimC.so"));
  EXPECT_TRUE(host.m_Plugins.empty());
  ASSERT_EQ(1u, host.modules.size());
  // After its version is refused libimA.so is not asked for an object, and libimB.so has no call
  // to log.
  EXPECT_EQ((std::vector<std::string>{"libimA.so getPluginVer", "libimC.so getPluginVer", "libimC.so getPlugin null"}),
            Log());
}

TEST_F(PluginHostTest, HostMessagesReachTheRegisteredPluginsOncePerRegistration) {
  // Set before Load, because the plug-in carries these out during InitPlugin. Type 6 is listed
  // twice and makes two entries, so one broadcast of 6 is heard twice.
  testplugin::SetInitActions({"register 11", "register 6", "register 6", "register 14"});
  Install("chat", "libimA.so");
  TestHost host;
  IMMessage early(11, 0, 0, 0, nullptr, nullptr, 0);
  host.BroadcastHostMessage(early);  // before loading: nobody hears it
  host.Load(folder_);
  testplugin::Clear();

  IMMessage eleven(11, 0, 0, 0, nullptr, nullptr, 0);
  host.BroadcastHostMessage(eleven);
  EXPECT_EQ((std::vector<std::string>{"libimA.so OnHostMessage 11"}), Log());

  testplugin::Clear();
  IMMessage six(6, 1234, 0, 0, nullptr, nullptr, 0);
  host.BroadcastHostMessage(six);
  EXPECT_EQ((std::vector<std::string>{"libimA.so OnHostMessage 6", "libimA.so OnHostMessage 6"}), Log());

  testplugin::Clear();
  IMMessage seven(7, 1234, 0, 0, nullptr, nullptr, 0);
  host.BroadcastHostMessage(seven);
  EXPECT_TRUE(Log().empty());

  // The plug-in registers again while it hears 14: the new entry is heard in
  // the same broadcast.
  testplugin::Clear();
  // Type 14 starts with one entry. Hearing it adds a second, which is reached by the same loop and
  // adds no more, hence two calls and a list of 2. The loop must therefore cope with a list that
  // grows under it.
  IMMessage fourteen(14, 0, 0, 0, nullptr, nullptr, 0);
  host.BroadcastHostMessage(fourteen);
  EXPECT_EQ((std::vector<std::string>{"libimA.so OnHostMessage 14", "libimA.so OnHostMessage 14"}), Log());
  EXPECT_EQ(2u, host.m_MsgTypeMap[14]->size());
}

// The second argument picks the plug-in, 1 for the call and 0 for the file transfer; the first is
// passed on to it. The result is 0 whether or not a plug-in was found.
TEST_F(PluginHostTest, StartPluginGoesToTheCallOrTheFileTransferPlugin) {
  Install("call", "libimA.so");
  TestHost host;
  EXPECT_EQ(0, host.OnStartPlugin(55, 1));  // nothing loaded yet
  host.Load(folder_);
  testplugin::Clear();
  EXPECT_EQ(0, host.OnStartPlugin(77, 1));
  EXPECT_EQ(0, host.OnStartPlugin(88, 0));  // no file-transfer plug-in
  EXPECT_EQ((std::vector<std::string>{"libimA.so OnStartPlugin 77"}), Log());
}

TEST_F(PluginHostTest, PluginCommandsReachTheEntryOfTheirIndexOnly) {
  // Each plug-in asks twice, as one does when its texts are reloaded.
  testplugin::SetInitActions({"menu 语音视频聊天", "menu 视频特效"});
  TestHost host;
  // The number's range alone decides the result: a command inside it counts as handled even when
  // no entry stands behind it.
  EXPECT_TRUE(host.OnPluginCommand(60000));  // no plug-in: nothing happens
  EXPECT_TRUE(host.OnPluginCommand(62000));
  EXPECT_TRUE(Log().empty());

  Install("call", "libimA.so");
  Install("chat", "libimB.so");
  host.Load(folder_);
  // Every request is a contact-menu item.
  ASSERT_EQ(4u, host.m_ContactMenuCaptions.size());
  EXPECT_STREQ("语音视频聊天", host.m_ContactMenuCaptions[0]);
  EXPECT_STREQ("视频特效", host.m_ContactMenuCaptions[1]);
  EXPECT_EQ(1, host.m_ContactMenuFlags[0]);
  EXPECT_EQ(4, host.m_ContactMenuImages.GetImageCount());
  // The main menu lists each plug-in once, with its first caption and picture.
  ASSERT_EQ(2u, host.m_MainMenuPlugins.size());
  EXPECT_EQ(host.m_Plugins[0], host.m_MainMenuPlugins[0]);
  EXPECT_EQ(host.m_Plugins[1], host.m_MainMenuPlugins[1]);
  ASSERT_EQ(2u, host.m_MainMenuCaptions.size());
  EXPECT_STREQ("语音视频聊天", host.m_MainMenuCaptions[0]);
  EXPECT_STREQ("语音视频聊天", host.m_MainMenuCaptions[1]);
  EXPECT_EQ(2, host.m_MainMenuImages.GetImageCount());
  testplugin::Clear();

  // The contact is read from this field when the command arrives, so it has to be set first; it
  // comes back as the argument of OnContactMenuCommand.
  host.m_ContactMenuUin = 424242;
  // The index is the distance from 60000, 62000 or 64000. 60001 and 62001 give index 1, libimB.so,
  // and 64003 gives contact entry 3, also libimB.so. 60002, 62002 and 64004 are one past the end
  // and reach nobody.
  EXPECT_TRUE(host.OnPluginCommand(60001));
  EXPECT_TRUE(host.OnPluginCommand(60002));
  EXPECT_TRUE(host.OnPluginCommand(62001));
  EXPECT_TRUE(host.OnPluginCommand(62002));
  EXPECT_TRUE(host.OnPluginCommand(63999));
  EXPECT_TRUE(host.OnPluginCommand(64003));
  EXPECT_TRUE(host.OnPluginCommand(64004));
  EXPECT_TRUE(host.OnPluginCommand(65999));
  EXPECT_FALSE(host.OnPluginCommand(59999));
  EXPECT_FALSE(host.OnPluginCommand(66000));
  EXPECT_EQ((std::vector<std::string>{"libimB.so ShowAbout", "libimB.so OnMenuCommand",
                                      "libimB.so OnContactMenuCommand 424242"}),
            Log());

  // Gone with the plug-ins.
  host.DeletePlugins();
  // The host's destructor calls DeletePlugins once more, so it also has to work on lists that are
  // already empty.
  EXPECT_TRUE(host.m_MainMenuPlugins.empty());
  EXPECT_TRUE(host.m_MainMenuCaptions.empty());
}

TEST_F(PluginHostTest, LookUpByClassTakesTheFirstInLoadOrder) {
  // Both copies are of the same class and B is installed first, so the match at m_Plugins[0] is
  // libimA.so, by letter order.
  Install("chat", "libimB.so");
  Install("chat", "libimA.so");
  TestHost host;
  host.Load(folder_);
  ASSERT_EQ(2u, host.m_Plugins.size());
  EXPECT_EQ(host.m_Plugins[0], host.FindPluginByClass(kChatPluginClass));
  EXPECT_EQ(nullptr, host.FindPluginByClass("class_im_ptp_chat_5/1/2006 1:01"));
  EXPECT_EQ(nullptr, host.FindPluginByClass(kPlayerPluginClass));
  // A null name is allowed and finds nothing.
  EXPECT_EQ(nullptr, host.FindPluginByClass(nullptr));
}

// A window that answers the room-document message as the main window does.
class RoomXmlWindow : public CWnd {
 public:
  // The handler keeps the bare host pointer, so the host must outlive the window. It looks up
  // nothing in advance, which lets plug-ins loaded later still be reached.
  explicit RoomXmlWindow(CPluginHost* host) {
    OnMessage(WM_IM_ROOMXML, [host](WPARAM w, LPARAM l) { return host->OnRoomXml(w, l); });
  }
};

TEST_F(PluginHostTest, RoomDocumentsReachTheChatPluginOrNobody) {
  TestHost host;
  RoomXmlWindow wnd(&host);
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "main", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));

  // Without the chat-room plug-in every document is dropped; one handed over
  // with wParam 1 is still freed.
  host.OnAboutPlugins(wnd.GetSafeHwnd());
  ::SendMessage(wnd.GetSafeHwnd(), WM_IM_ROOMXML, 1,
                reinterpret_cast<LPARAM>(new HostRoomMessage(RoomXml::LoginSuccess(5))));
  // SendMessage returns only after the handler has run, so the log can be read at once without
  // waiting.
  EXPECT_TRUE(Log().empty());

  Install("call", "libimA.so");
  Install("chat", "libimB.so");
  host.Load(folder_);
  testplugin::Clear();
  host.OnAboutPlugins(wnd.GetSafeHwnd());
  // A local object, so the receiver must not free it; the two sent with wParam 1 are made with new
  // because ownership passes to the handler.
  HostRoomMessage kept = RoomXml::CloseRoom(9);
  SendHostRoomMessage(wnd.GetSafeHwnd(), kept);
  ::SendMessage(wnd.GetSafeHwnd(), WM_IM_ROOMXML, 1,
                reinterpret_cast<LPARAM>(new HostRoomMessage(RoomXml::LoginSuccess(5))));
  EXPECT_EQ((std::vector<std::string>{
                "libimB.so OnRcvXMLMessage <?xml version=\"1.0\"?>\r\n<ABOUTPLUGINS/>",
                "libimB.so OnRcvXMLMessage <?xml version=\"1.0\"?>\r\n<CLOSEROOM><RoomID>9</RoomID></CLOSEROOM>",
                "libimB.so OnRcvXMLMessage <?xml version=\"1.0\"?>\r\n<LOGINSUCCESS><RoomID>5</RoomID></LOGINSUCCESS>"}),
            Log());
  // With wParam 0 the document is still the sender's.
  EXPECT_EQ("CLOSEROOM", kept.GetName());
  // The window goes while the host its handler points to still exists.
  wnd.DestroyWindow();
}

}  // namespace
