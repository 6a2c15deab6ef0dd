// The plug-in object: its module's exports, starting a transfer for a
// contact as the host does, and closing every transfer window on exit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "include/hostadd/PluginEntry.h"
#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "platform/ui/Resources.h"
#include "plugins/filetransfer/tests/TransferTestSupport.h"

namespace {

using fttest::kMe;
using fttest::kPeer;

// Tests the plug-in through the calls a host makes, and judges it by what those calls leave
// behind: message boxes, entries in the list of plug-in windows and channels in the channel
// manager. The fixture supplies the host, the plug-in and the peer contact. Tests set the
// contacts' status in the host before OnStartPlugin, because the outcome depends on both sides.
// The module's exports are tested without the fixture, on an object that the loaded module itself
// makes.
class FerrovoPluginTest : public fttest::TransferWorld {
 protected:
  // Status 0 counts as reachable in the start test (1 is offline there, 3 invisible), so
  // OnStartPlugin opens a window for such a contact.
  void AddOnline(DWORD uin, const char* nick) {
    IMContact c;
    c.number = uin;
    c.nickname = nick;
    c.status = 0;
    c.setValid(true);
    host.AddContact(c);
  }
};

TEST(FerrovoModule, ExportsItsObjectAndVersion) {
  // RTLD_NOW resolves the module's undefined symbols at once, so a missing one fails here with a
  // dlerror text and not at some later call.
  void* module = ::dlopen(FERROVO_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto getPlugin = reinterpret_cast<GetPluginProc>(::dlsym(module, kGetPluginProcName));
  auto getVersion = reinterpret_cast<GetPluginVerProc>(::dlsym(module, kGetPluginVerProcName));
  ASSERT_NE(getPlugin, nullptr);
  ASSERT_NE(getVersion, nullptr);
  EXPECT_EQ(getVersion(), "PTPTRANSFILE Ver2.0");
  std::unique_ptr<HostAddin> plugin(getPlugin());
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->GetPluginClassName(), "CLASS_IM_TRANSFILEPLUGIN_9/1/2006/10:17:12");
  EXPECT_EQ(plugin->GetPluginName(), "文件传输插件");
  // The object's destructor lives in the module, so the object must go before dlclose, which may
  // unmap that code.
  plugin.reset();
  ::dlclose(module);
}

TEST_F(FerrovoPluginTest, TheModulesTextsAreItsStringTable) {
  const HINSTANCE module = plat::ui::ModuleHandle("Ferrovo");
  struct Case {
    UINT id;
    const char* text;  // null: no such entry
  } cases[] = {
      {5001, "状态为隐身或不在线时，无法呼叫"}, {5002, "提示"}, {5008, "向您发送文件传输请求，是否接受?"},
      {5017, "的文件传输连接中断"}, {5019, "文件传输完毕"}, {5023, "打开文件失败"},
      {5024, "文件已经存在，是否使用启用断点续传?"}, {5028, "向你请求发送文件"}, {5029, nullptr},
      {5031, "Talvo文件传输插件\n"}, {5032, "文件传输"}, {5033, nullptr},
  };
  for (const Case& c : cases) {
    std::string text;
    // The load must succeed exactly when a text is given, so the null rows 5029 and 5033 check
    // that those ids are absent.
    EXPECT_EQ(plat::ui::LoadStringResource(module, c.id, text), c.text != nullptr) << c.id;
    if (c.text) {
      EXPECT_EQ(text, c.text) << c.id;
    }
  }
}

TEST_F(FerrovoPluginTest, InitialisedItNamesItselfAndTellsItsVersionInTheAboutBox) {
  EXPECT_EQ(plugin.GetPluginName(), "文件传输插件");
  plugin.ShowAbout();
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  // String 5031 ends in a newline, which is what puts the version on a line of its own.
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), "Talvo文件传输插件\nVersion 1.3 build 0305");
  // Initialising again registers nothing twice and keeps offers working.
  plugin.InitPlugin();
  FromPeer(Offer("<FILENAME>x.bin</FILENAME><SIZE>5</SIZE><VERSION>3</VERSION>"));
  CUDPSendFileDlg* dlg = Window();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsReceiver());
}

TEST_F(FerrovoPluginTest, StartingRefusesAnUnreachableSideAndIgnoresStrangers) {
  struct Case {
    DWORD myStatus;
    DWORD peerStatus;
    const char* why;
  } cases[] = {{3, 0, "own status invisible"}, {1, 0, "own status offline"}, {0, 1, "乙 offline"},
               {0, 3, "乙 invisible"}};
  for (const Case& c : cases) {
    IMContact me = host.MyInfo();
    me.status = c.myStatus;
    host.SetMyInfo(me);
    IMContact other = peer;
    other.status = c.peerStatus;
    host.AddContact(other);
    // The boxes of earlier rounds stay in the list, so each round counts from here.
    const size_t boxes = answers.MessageBoxes().size();
    plugin.OnStartPlugin(kPeer);
    ASSERT_EQ(answers.MessageBoxes().size(), boxes + 1) << c.why;
    const auto box = answers.MessageBoxes().back();
    EXPECT_EQ(std::string(box.text), "状态为隐身或不在线时，无法呼叫") << c.why;
    // The mask keeps only the icon bits, so the check does not depend on which buttons the box
    // has.
    EXPECT_EQ(box.type & 0xF0, static_cast<UINT>(MB_ICONINFORMATION)) << c.why;
    EXPECT_EQ(Window(), nullptr) << c.why;
  }
  IMContact me = host.MyInfo();
  me.status = 0;
  host.SetMyInfo(me);
  const size_t boxes = answers.MessageBoxes().size();
  // No contact has this number. Own status is 0 again, so the silence comes from the unknown
  // number and not from a refusal, which would show a box.
  plugin.OnStartPlugin(55555);
  EXPECT_EQ(answers.MessageBoxes().size(), boxes);
  EXPECT_EQ(host.FindPluginWindow("UDPSendFile", 0), nullptr);
}

TEST_F(FerrovoPluginTest, StartingOpensOneSendingWindowPerContact) {
  plugin.OnStartPlugin(kPeer);
  CUDPSendFileDlg* dlg = Window();
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(dlg->IsReceiver());
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CHOOSING);
  CString caption;
  dlg->GetWindowText(caption);
  EXPECT_EQ(std::string(caption), "文件收发");
  CUDPChannel* channel = dlg->Endpoint()->GetChannel();
  ASSERT_NE(channel, nullptr);
  // The channel is registered under the window name and the contact's number together, and must be
  // the very one the window's endpoint uses.
  EXPECT_EQ(UDPChannelTestPeer::Find(CUDPChannelManager::MakeKey("UDPSendFile", kPeer)),
            channel);

  // Again: the same window comes up, and no second channel is made.
  dlg->ShowWindow(SW_HIDE);
  // The window was hidden first, so its being visible afterwards proves that this call shows it.
  plugin.OnStartPlugin(kPeer);
  EXPECT_EQ(Window(), dlg);
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_EQ(dlg->Endpoint()->GetChannel(), channel);
  int listed = 0;
  // Finding the same window again would not reveal a second one in the list, so the entries are
  // counted.
  for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) listed += e.name == "UDPSendFile" ? 1 : 0;
  EXPECT_EQ(listed, 1);
}

TEST_F(FerrovoPluginTest, ExitClosesEveryTransferWindow) {
  AddOnline(10003, "丙");
  AddOnline(10004, "丁");
  for (DWORD uin : {kPeer, DWORD{10003}, DWORD{10004}}) plugin.OnStartPlugin(uin);
  int listed = 0;
  for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) listed += e.name == "UDPSendFile" ? 1 : 0;
  // Without three windows open at this point, the empty results after ExitPlugin would prove
  // nothing.
  ASSERT_EQ(listed, 3);
  plugin.ExitPlugin();
  EXPECT_EQ(host.FindPluginWindow("UDPSendFile", 0), nullptr);
  // A closed window could still leave its channel registered, so the manager is asked for each
  // contact too.
  for (DWORD uin : {kPeer, DWORD{10003}, DWORD{10004}})
    EXPECT_EQ(UDPChannelTestPeer::Find(CUDPChannelManager::MakeKey("UDPSendFile", uin)),
              nullptr);
  (void)kMe;
}

}  // namespace
