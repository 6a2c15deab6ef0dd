// The call plug-in object: loaded from the module as the host loads it, and
// in process for the contact menu, the host's "dial" and window-closed
// documents, the loop-back entry and the end of the plug-in, with a real
// channel manager on loopback, the pattern camera and the null sound device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "include/hostadd/HostAddin.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "libs/udpchannel/UDPChannel.h"
#include "libs/udpchannel/UDPChannelManager.h"
#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/WindowIpc.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/ui/Resources.h"
#include "platform/xml/Markup.h"
#include "plugins/call/AVIOCallDlg.h"
#include "plugins/call/AVIOCustom.h"
#include "plugins/call/AVIODemoCustom.h"
#include "plugins/call/AVIODlg.h"
#include "plugins/call/DuettoPlugin.h"
#include "plugins/call/tests/CallTestWorld.h"
#include "testing/pluginhost/PluginModule.h"

namespace {

using testing_support::WaitFor;

// None of these uins is the peer, which is 10002 and comes from CallWorld. kStranger is never
// added to the host's contacts, so it stands for a uin the host cannot look up.
constexpr DWORD kOwn = 10001;
constexpr DWORD kOther = 10003;
constexpr DWORD kStranger = 30003;
// Compared byte for byte with the recorded box texts, so a change in wording or in this file's
// encoding breaks the tests.
constexpr const char* kOffline = "状态为隐身或不在线时，无法呼叫";
constexpr const char* kBusy = "视频设备正在使用!";

// Answers 1 with index 0 for the two wave devices and the camera. For any other key it returns 0
// and leaves *value as the caller set it.
class Settings : public IAVIOHost {
 public:
  int GetConfigInt(const char* key, int* value) override {
    const std::string k = key;
    if (k != "WAVEDEVIN" && k != "WAVEDEVOUT" && k != "VIDEOINDEX") return 0;
    *value = 0;
    return 1;
  }
};

// Fixture with an in-process plug-in already initialised, two online contacts (10002 and 10003)
// and idle devices. A test then needs to change only the one condition it is about.
class DuettoWorld : public calltest::CallWorld {
 protected:
  void SetUp() override {
    CallWorld::SetUp();
    me.number = kOwn;
    me.nickname = "甲";
    me.status = 0;
    me.setValid(true);
    host.SetMyInfo(me);
    peer.status = 0;
    host.AddContact(peer);
    other.number = kOther;
    other.nickname = "丙";
    other.status = 0;
    other.setValid(true);
    host.AddContact(other);
    SetAVIOHost(&settings_);
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Cam"}});
    calltest::FreshChannelManager(kOwn);
    // An ASSERT inside the helper returns only from the helper, so SetUp has to look for the
    // failure itself and stop before building a plug-in on a broken manager.
    if (HasFatalFailure()) return;
    // The refusals depend on this status, so each test starts from 0, not busy.
    CAVIODevManager::getInstance().SetStatus(0);
    plugin = std::make_unique<CDuettoPlugin>();
    // Being known to the host is what lets the plug-in hear of a closed window;
    // AClosedWindowIsForgottenThroughTheHost relies on it.
    host.AddPlugin(plugin.get());
    plugin->InitPlugin();
    // InitPlugin's own menu registration is dropped here, so a test that expects exactly one
    // AddPluginMenuItem counts only what it caused itself.
    host.ClearCalls();
  }
  // Goes from users to used: the windows are destroyed first, while the plug-in, channels and
  // devices behind them still exist, then the plug-in, then the two managers.
  void TearDown() override {
    CAVIODlg::InstallIncomingWindowHook(false);
    for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
      if (CWnd* w = CWnd::FromHandle(e.hwnd)) w->DestroyWindow();
    }
    CloseBoxes();
    plugin.reset();
    CUDPChannelManager::Release();
    CAVIODevManager::Release();
    plat::media::ForgetCameraTable();
    // settings_ dies with the fixture, so the global pointer to it is cleared, and only after the
    // device manager that may read it has been released.
    SetAVIOHost(nullptr);
    CallWorld::TearDown();
  }

  // Tests that expect no call window at all pass uin 0, the same lookup ExitPlugin makes.
  HWND Find(DWORD uin) { return host.FindPluginWindow("IPVOICE", uin); }
  // Null when there is no such window or when it is not a CAVIODlg, so callers assert on the
  // result before using it.
  CAVIODlg* Window(DWORD uin) { return dynamic_cast<CAVIODlg*>(CWnd::FromHandle(Find(uin))); }
  // Stops timers 1 to 3 of the ringing dialog, so that none of them changes the call while a test
  // pumps messages in WaitFor. It accepts null, so it can be called before the window has been
  // asserted.
  static void Hold(CAVIODlg* dlg) {
    if (dlg && dlg->GetCallDlg()) {
      for (UINT_PTR id = 1; id <= 3; ++id) dlg->GetCallDlg()->CWnd::KillTimer(id);
    }
  }
  std::vector<std::string> Docs(DWORD uin, const std::string& type) {
    std::vector<std::string> out;
    // The trailing space ends the uin: the prefix for 10003 does not match a line sent to 100030.
    const std::string head = "SendTextMessage 9 " + std::to_string(uin) + " ";
    for (const std::string& line : host.Calls()) {
      // rfind with position 0 matches only at the start of the line, so a uin quoted inside a
      // document does not count.
      if (line.rfind(head, 0) == 0 && line.find("<TYPE>" + type + "</TYPE>") != std::string::npos) out.push_back(line);
    }
    return out;
  }
  // The texts of the boxes shown since the last mark.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    const auto boxes = answers.MessageBoxes();
    for (size_t i = boxMark_; i < boxes.size(); ++i) out.emplace_back(boxes[i].text);
    return out;
  }
  // Recorded boxes are not removed, only skipped. After one box the mark becomes 1 and BoxTexts is
  // empty; a second box is then returned alone, from index 1.
  void Mark() { boxMark_ = answers.MessageBoxes().size(); }
  // 乙's CALL as this client's own endpoint writes it, handed to the manager
  // as coming from 乙.
  CAVIODlg* Incoming() {
    // Kept outside the block because the text must outlive the scratch endpoint that produced it.
    std::string call;
    {
      CUDPChannel* c = CUDPChannelManager::getInstance().creatUDPChannel("IPVOICE", calltest::kPeer, 9);
      // The cast succeeds only if a factory that makes CAVIOCustom is registered for IPVOICE, so
      // Incoming depends on an initialised plug-in, in process or from the module.
      auto* scratch = c ? dynamic_cast<CAVIOCustom*>(c->getChannelCustom()) : nullptr;
      EXPECT_NE(scratch, nullptr);
      // ASSERT cannot be used in a function that returns a value, so each EXPECT is followed by a
      // plain return of null, which the caller asserts on.
      if (!scratch) return nullptr;
      DWORD seq = 0;
      scratch->StartCall(seq);
      // The endpoint is gone before the document is handed in, so the incoming CALL does not meet
      // a channel to the same peer that is already in use.
      delete scratch;
      const std::vector<std::string> sent = Docs(calltest::kPeer, "CALL");
      EXPECT_FALSE(sent.empty());
      if (sent.empty()) return nullptr;
      // Cuts the 24 characters in front of the XML. The uin is spelled out here, so this literal
      // must change along with kPeer.
      call = sent.back().substr(std::string("SendTextMessage 9 10002 ").size());
    }
    // Removes the CALL the scratch endpoint sent, which a later Docs(kPeer, "CALL") would
    // otherwise count as a call placed by the test.
    host.ClearCalls();
    CMarkup xml;
    EXPECT_TRUE(xml.SetDoc(call)) << call;
    CUDPChannelManager::getInstance().HandleXMLMessage(calltest::kPeer, xml);
    // Looked up without waiting: the window must already be open when HandleXMLMessage returns.
    CAVIODlg* dlg = Window(calltest::kPeer);
    Hold(dlg);
    return dlg;
  }
  // The modeless boxes the call windows raised, closed.
  static void CloseBoxes() {
    // Each caption is searched again until no box has it, as several can be open at once.
    // SendMessage returns after the box has handled IDOK, so the next search does not find the
    // same one.
    for (const char* caption : {"提示", "温馨提示"}) {
      while (const HWND h = ::FindWindow(nullptr, caption)) ::SendMessage(h, WM_COMMAND, IDOK, 0);
    }
  }
  // Takes the whole element, not a number, so that a test can leave the UIN out by passing an
  // empty string.
  static std::string Dial(const std::string& uinElement) {
    return "<CMDID><CommandType>DIAL</CommandType>" + uinElement + "</CMDID>";
  }

  ScratchRegistry registry_;
  Settings settings_;
  size_t boxMark_ = 0;
  IMContact me;
  IMContact other;
  std::unique_ptr<CDuettoPlugin> plugin;
};

// ---------------------------------------------------------------- the module

TEST_F(DuettoWorld, TheModuleLoadsAddsItsMenuEntryAndTakesIncomingCalls) {
  // The fixture's in-process plug-in has already set itself up. A new manager and a removed hook
  // clear that away, so only the loaded module can answer the CALL below.
  calltest::FreshChannelManager(kOwn);
  if (HasFatalFailure()) return;
  CAVIODlg::InstallIncomingWindowHook(false);

  LoadedPlugin loaded = LoadPluginModule(DUETTO_MODULE);
  ASSERT_NE(loaded.plugin, nullptr) << loaded.error;
  EXPECT_NE(std::string(DUETTO_MODULE).find("/plugins/libimDuetto.so"), std::string::npos);
  EXPECT_EQ(loaded.version, "PTPDUETTO Ver2.0");
  EXPECT_EQ(loaded.className, "CLASS_IM_DUETTOPLUGIN_8/30/2006/23:39:12");
  EXPECT_EQ(loaded.name, "单人语音视频插件");
  const std::vector<std::string> calls = host.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "AddPluginMenuItem 语音视频聊天 1 192,192,192 bitmap");

  // The factory and the window hook are the module's now.
  CAVIODlg* dlg = Incoming();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->GetState(), CALLSTATE_INCOMING);
  EXPECT_NE(dlg->GetCallEndpoint(), nullptr);
  EXPECT_TRUE(dlg->GetCallDlg()->IsWindowVisible());

  // The window runs code from the module, so ExitPlugin has to close it before the module is
  // unloaded.
  loaded.plugin->ExitPlugin();
  EXPECT_EQ(Find(0), nullptr);
  UnloadPluginModule(loaded);
}

TEST_F(DuettoWorld, AboutAndReloadedStrings) {
  plugin->ShowAbout();
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), "Talvo单人语音视频插件\nVersion 1.3 build 1203");
  // Emptied first, so the name checked below can only come from ReloadStrings.
  plugin->m_PluginName.clear();
  plugin->ReloadStrings(0);
  EXPECT_EQ(plugin->GetPluginName(), "单人语音视频插件");
  ASSERT_EQ(host.Calls().size(), 1u);
  EXPECT_EQ(host.Calls()[0], "AddPluginMenuItem 语音视频聊天 1 192,192,192 bitmap");
  EXPECT_EQ(plugin->m_pCallWnd, nullptr);
  // The menu picture: 16 x 16, a dark camera on the transparent grey.
  const QImage picture = plat::ui::LoadResourceImage(DuettoModule(), plat::ui::ResourceType::Bitmap,
                                                     MAKEINTRESOURCE(IDB_DUETTO_MENU));
  ASSERT_EQ(picture.size(), QSize(16, 16));
  // The mask drops the alpha byte of the QRgb. 0xC0 is 192, so the corners match the 192,192,192
  // passed with the menu item as its transparent colour.
  EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFFu, 0xC0C0C0u);
  EXPECT_EQ(picture.pixel(15, 15) & 0xFFFFFFu, 0xC0C0C0u);
  EXPECT_EQ(picture.pixel(3, 11) & 0xFFFFFFu, 0x1E3C78u);
}

// Uses no fixture, so no host is set up here. Both names must still be there, and InitPlugin and
// ExitPlugin must return normally.
TEST(DuettoPluginAlone, WithoutHostInitDoesNothing) {
  CDuettoPlugin plugin;
  plugin.InitPlugin();
  EXPECT_EQ(plugin.GetPluginClassName(), "CLASS_IM_DUETTOPLUGIN_8/30/2006/23:39:12");
  EXPECT_EQ(plugin.GetPluginName(), "单人语音视频插件");
  plugin.ExitPlugin();
}

// ---------------------------------------------------------------- the contact menu

TEST_F(DuettoWorld, OfflineOrInvisibleOnEitherSideRefusesTheCall) {
  // Status 0 on both sides is what allows a call. Each pair breaks that on one side only, so a
  // check that looks at just one side fails here.
  const struct {
    DWORD own;
    DWORD contact;
  } cases[] = {{3, 0}, {1, 0}, {0, 1}, {0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.own) + "/" + std::to_string(c.contact));
    me.status = c.own;
    host.SetMyInfo(me);
    peer.status = c.contact;
    host.AddContact(peer);
    Mark();
    plugin->OnContactMenuCommand(calltest::kPeer);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kOffline});
    EXPECT_EQ(Find(0), nullptr);
    EXPECT_TRUE(IMBase::GetPluginWindowList().empty());
  }
}

// Unlike a dial to the same uin, which places a call, the contact menu needs a contact and
// otherwise stays silent, without even the offline box.
TEST_F(DuettoWorld, ANonContactGetsNothingAtAll) {
  plugin->OnContactMenuCommand(kStranger);
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_EQ(Find(0), nullptr);
  EXPECT_EQ(plugin->m_pCallWnd, nullptr);
}

TEST_F(DuettoWorld, AnOnlineContactGetsOneChannelAndTheRingingDialog) {
  plugin->OnContactMenuCommand(calltest::kPeer);
  CAVIODlg* dlg = Window(calltest::kPeer);
  ASSERT_NE(dlg, nullptr);
  Hold(dlg);
  EXPECT_EQ(plugin->m_pCallWnd, dlg);
  EXPECT_EQ(dlg->GetState(), CALLSTATE_IDLE);
  ASSERT_NE(dlg->GetCallEndpoint(), nullptr);
  EXPECT_EQ(dlg->GetCallEndpoint()->GetDestUin(), calltest::kPeer);
  CAVIOCallDlg* ring = dlg->GetCallDlg();
  ASSERT_TRUE(ring->IsWindowVisible());
  CString title;
  ring->GetWindowText(title);
  EXPECT_EQ(std::string(title), "语音视频请求");
  EXPECT_EQ(Text(ring, IDC_CALL_NICK), "乙");
  EXPECT_EQ(Text(ring, IDC_CALL_UIN), "10002");
  EXPECT_TRUE(Docs(calltest::kPeer, "CALL").empty());  // the person places it

  // With the ringing dialog hidden, a second command must bring back the same window, not open a
  // second channel to the same peer.
  ring->ShowWindow(SW_HIDE);
  plugin->OnContactMenuCommand(calltest::kPeer);
  EXPECT_EQ(Window(calltest::kPeer), dlg);
  EXPECT_EQ(plugin->m_pCallWnd, dlg);
  EXPECT_EQ(IMBase::GetPluginWindowList().size(), 1u);
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_TRUE(answers.MessageBoxes().empty());
}

TEST_F(DuettoWorld, BusyDevicesWithACallWindowOpenRefuse) {
  plugin->OnContactMenuCommand(calltest::kPeer);
  ASSERT_NE(Window(calltest::kPeer), nullptr);
  // Set by hand, so the devices count as busy although the open window is an ordinary call and not
  // the loop-back. In that state dial refuses just as the menu does.
  CAVIODevManager::getInstance().SetStatus(1);
  plugin->OnContactMenuCommand(kOther);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kBusy});
  EXPECT_EQ(Find(kOther), nullptr);
  Mark();
  plugin->OnRcvXMLMessage(Dial("<UIN>10003</UIN>").c_str());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kBusy});
  EXPECT_EQ(Find(kOther), nullptr);
  CAVIODevManager::getInstance().SetStatus(0);
}

TEST_F(DuettoWorld, WithTheLoopBackRunningTheMenuRefusesAndDialClosesItAndCalls) {
  plugin->OnMenuCommand();
  // The loop-back window is filed under the user's own uin, which keeps it apart from the windows
  // of peers.
  CAVIODlg* loop = Window(kOwn);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(plugin->m_pCallWnd, loop);
  EXPECT_EQ(loop->GetMode(), 0);
  CString title;
  loop->GetWindowText(title);
  EXPECT_EQ(std::string(title), "我的视频");
  // The loop-back is still starting when OnMenuCommand returns. The refusals below depend on the
  // device status, so the test waits for that as well as for the window's own flag.
  ASSERT_TRUE(WaitFor([&] { return loop->IsLoopbackRunning() && CAVIODevManager::getInstance().GetStatus() == 1; },
                      30000));

  plugin->OnMenuCommand();  // in use: the box, nothing new
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kBusy});
  Mark();
  plugin->OnContactMenuCommand(calltest::kPeer);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kBusy});
  EXPECT_EQ(Find(calltest::kPeer), nullptr);
  Mark();

  // The handle is saved because dial destroys the window, after which loop must not be used;
  // IsWindow needs only the handle.
  const HWND loopHandle = loop->GetSafeHwnd();
  plugin->OnRcvXMLMessage(Dial("<UIN>10002</UIN>").c_str());
  EXPECT_FALSE(::IsWindow(loopHandle));
  CAVIODlg* dlg = Window(calltest::kPeer);
  ASSERT_NE(dlg, nullptr);
  Hold(dlg);
  EXPECT_EQ(plugin->m_pCallWnd, dlg);
  EXPECT_TRUE(BoxTexts().empty());
  ASSERT_TRUE(WaitFor([&] { return Docs(calltest::kPeer, "CALL").size() == 1; }));
}

// ---------------------------------------------------------------- "dial"

TEST_F(DuettoWorld, DialingANonContactCallsAtOnceWithTheUinAsNickname) {
  plugin->OnRcvXMLMessage(Dial("<UIN>30003</UIN>").c_str());
  CAVIODlg* dlg = Window(kStranger);
  ASSERT_NE(dlg, nullptr);
  Hold(dlg);
  // A dialed call is quiet: it goes out without a click on the ringing dialog, and its end raises
  // no box.
  EXPECT_EQ(dlg->IsQuiet(), 1);
  ASSERT_TRUE(WaitFor([&] { return Docs(kStranger, "CALL").size() == 1; }));
  EXPECT_EQ(dlg->GetState(), CALLSTATE_CALLING);
  EXPECT_EQ(Text(dlg->GetCallDlg(), IDC_CALL_NICK), "30003");
  EXPECT_EQ(Text(dlg->GetCallDlg(), IDC_CALL_UIN), "30003");

  // The peer ends the call (or the network does): no box, the window stays.
  for (WPARAM notice : {AVIO_NOTICE_PEER_ENDED, AVIO_NOTICE_NETWORK_LOST}) {
    dlg->SendMessage(WM_AVIO_NOTICE, notice, 0);
  }
  // Gives messages posted by the notices time to run, so a box that appears late would still be
  // caught by the checks below.
  testing_support::PumpFor(100);
  EXPECT_EQ(Find(kStranger), dlg->GetSafeHwnd());
  EXPECT_TRUE(answers.MessageBoxes().empty());
  const HWND box = ::FindWindow(nullptr, "提示");
  EXPECT_EQ(box, nullptr);
}

TEST_F(DuettoWorld, DialReadsItsCommandWithoutCaseAndAMissingUinAsZero) {
  const std::string lower = "<CMDID><CommandType>dial</CommandType><UIN>10003</UIN></CMDID>";
  plugin->OnRcvXMLMessage(lower.c_str());
  ASSERT_NE(Window(kOther), nullptr);
  Hold(Window(kOther));
  ASSERT_TRUE(WaitFor([&] { return Docs(kOther, "CALL").size() == 1; }));
  // No UIN: the uin 0, which no channel takes; nothing else happens.
  const size_t windows = IMBase::GetPluginWindowList().size();
  plugin->OnRcvXMLMessage(Dial("").c_str());
  EXPECT_EQ(IMBase::GetPluginWindowList().size(), windows);
  // Other commands and other roots: ignored.
  plugin->OnRcvXMLMessage("<CMDID><CommandType>HANGUP</CommandType><UIN>10002</UIN></CMDID>");
  plugin->OnRcvXMLMessage("<OTHER><CommandType>DIAL</CommandType><UIN>10002</UIN></OTHER>");
  plugin->OnRcvXMLMessage("not a document");
  EXPECT_EQ(Find(calltest::kPeer), nullptr);
}

// ---------------------------------------------------------------- the current window

TEST_F(DuettoWorld, AFoundWindowThatIsNotTheCurrentOneIsOnlyShown) {
  // This window is opened by the incoming hook, not by a plug-in command, so it is not what
  // m_pCallWnd points to once the call to 10003 has been started.
  CAVIODlg* in = Incoming();
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->GetState(), CALLSTATE_INCOMING);
  plugin->OnContactMenuCommand(kOther);
  CAVIODlg* out = Window(kOther);
  ASSERT_NE(out, nullptr);
  Hold(out);
  ASSERT_EQ(plugin->m_pCallWnd, out);
  Click(out->GetCallDlg(), IDOK);
  ASSERT_TRUE(WaitFor([&] { return out->GetState() == CALLSTATE_CALLING; }));

  in->ShowWindow(SW_HIDE);
  plugin->OnContactMenuCommand(calltest::kPeer);
  // Showing the hidden window is the only effect allowed: both calls keep their window, peer and
  // state.
  EXPECT_TRUE(in->IsWindowVisible());
  EXPECT_EQ(Find(kOther), out->GetSafeHwnd());
  EXPECT_EQ(out->GetPeerUin(), kOther);
  EXPECT_EQ(out->GetState(), CALLSTATE_CALLING);
  EXPECT_EQ(Find(calltest::kPeer), in->GetSafeHwnd());
  EXPECT_EQ(in->GetState(), CALLSTATE_INCOMING);
}

TEST_F(DuettoWorld, AClosedWindowIsForgottenThroughTheHost) {
  plugin->OnContactMenuCommand(calltest::kPeer);
  CAVIODlg* dlg = Window(calltest::kPeer);
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(plugin->m_pCallWnd, dlg);
  // Saved before DestroyWindow, since dlg is not to be used afterwards. It later proves that the
  // second command built a new window.
  const HWND first = dlg->GetSafeHwnd();
  dlg->DestroyWindow();
  EXPECT_EQ(Find(calltest::kPeer), nullptr);
  EXPECT_EQ(plugin->m_pCallWnd, nullptr);

  plugin->OnContactMenuCommand(calltest::kPeer);
  CAVIODlg* again = Window(calltest::kPeer);
  ASSERT_NE(again, nullptr);
  Hold(again);
  EXPECT_EQ(plugin->m_pCallWnd, again);
  EXPECT_NE(again->GetSafeHwnd(), first);
  EXPECT_TRUE(again->GetCallDlg()->IsWindowVisible());
}

TEST_F(DuettoWorld, ExitPluginClosesEveryCallWindow) {
  host.ClearCalls();
  plugin->ExitPlugin();
  // With nothing open, a single lookup with uin 0 is enough: it finds no window and ExitPlugin has
  // nothing to close.
  EXPECT_EQ(host.Calls(), std::vector<std::string>{"FindPluginWindow IPVOICE 0"});
  // Two windows are opened because m_pCallWnd can hold only one. Closing just the current window
  // would leave the other behind.
  plugin->OnContactMenuCommand(calltest::kPeer);
  plugin->OnContactMenuCommand(kOther);
  ASSERT_NE(Find(calltest::kPeer), nullptr);
  ASSERT_NE(Find(kOther), nullptr);
  plugin->ExitPlugin();
  EXPECT_EQ(Find(0), nullptr);
  EXPECT_TRUE(IMBase::GetPluginWindowList().empty());
}

}  // namespace
