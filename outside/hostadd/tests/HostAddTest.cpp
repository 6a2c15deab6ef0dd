// The framework classes host and plug-ins share: defaults of the plug-in
// slots, media packets with their own data, the plug-in window list and the
// option page.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMMessage.h"
#include "include/hostadd/IMOptionDlg.h"
#include "include/hostadd/IMWindow.h"
#include "include/hostadd/MediaPacket.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

// Turns a small number into a handle that stands for no real window. That is enough here, as the
// list only stores and copies handles and does not call the window system with them.
HWND FakeHandle(uintptr_t n) { return reinterpret_cast<HWND>(n); }

TEST(HostAddinTest, DefaultsAnswerNothingExceptAudioStatusAndAnEmptyPage) {
  HostAddin plugin;
  EXPECT_EQ("", plugin.GetPluginName());
  EXPECT_EQ("", plugin.GetPluginClassName());
  EXPECT_EQ(1, plugin.GetPluginsAudioStatus());
  EXPECT_EQ(0, plugin.GetPluginsMode());
  EXPECT_EQ(0u, plugin.PluginMsgMode(5));
  // Starts as a non-null junk pointer, so the null seen after the call proves that the slot wrote
  // it. It is not dereferenced.
  IMOptionDlg* page = reinterpret_cast<IMOptionDlg*>(&plugin);
  plugin.GetIMOptionDlg(&page);
  EXPECT_EQ(nullptr, page);
  // A null argument has to be tolerated; the check is simply that the test gets past this call.
  plugin.GetIMOptionDlg(nullptr);
  EXPECT_EQ(nullptr, plugin.InvokeFromPlugin(FakeHandle(4)));
  // Null data with length 0 makes a packet without a buffer, which is enough to see who owns the
  // packet object afterwards.
  MediaPacket* packet = new MediaPacket(1, 2, 1, nullptr, 0);
  plugin.OnRcvMediaData(packet);
  EXPECT_NE(nullptr, packet);  // not taken: still the caller's
  delete packet;
  EXPECT_EQ(nullptr, plugin.GetModuleHandleA());
  plugin.SetModulHandle(reinterpret_cast<HINSTANCE>(0x1234));
  EXPECT_EQ(reinterpret_cast<HINSTANCE>(0x1234), plugin.GetModuleHandleA());
}

TEST(IMMessageTest, KeepsWhatTheHostFilledWithoutCopying) {
  DWORD flag = 0;
  const char* text = "hello";
  IMMessage msg(10, 10001, 2, 3, &flag, text, 5);
  EXPECT_EQ(10u, msg.GetType());
  EXPECT_EQ(10001, msg.p1);
  EXPECT_EQ(&flag, msg.ptr);
  // Compares the addresses, not the characters: an equal text at another place would fail.
  EXPECT_EQ(text, msg.text);
  EXPECT_EQ(5u, msg.len);
}

// Frees the source buffer before looking at the packet, so the bytes compared below can only come
// from the packet's own copy.
TEST(MediaPacketTest, HoldsItsOwnCopyOfTheData) {
  auto source = std::make_unique<char[]>(4);
  std::memcpy(source.get(), "\x01\x02\x03\x04", 4);
  MediaPacket packet(7, 10001, 2, source.get(), 4);
  source.reset();  // the connection's buffer is gone
  EXPECT_EQ(7u, packet.roomId);
  EXPECT_EQ(10001u, packet.uin);
  EXPECT_EQ(2, packet.kind);
  ASSERT_EQ(4u, packet.length);
  EXPECT_EQ(0, std::memcmp(packet.data, "\x01\x02\x03\x04", 4));

  // The length of 99 is deliberately at odds with the null data: the constructor returns early, so
  // length stays 0 instead of promising bytes that do not exist.
  MediaPacket empty(7, 10001, 1, nullptr, 99);
  EXPECT_EQ(nullptr, empty.data);
  EXPECT_EQ(0u, empty.length);
}

TEST(PluginWindowListTest, WindowsListThemselvesInOrderAndLeaveWhenGone) {
  // The list is shared by the whole process, so a window left behind by an earlier test would
  // upset the indexes below. The list tests therefore end with their own windows taken off.
  ASSERT_TRUE(IMBase::GetPluginWindowList().empty());
  auto a = std::make_unique<IMWindow>("IMPTPCHAT", 5);
  IMWindow b("IMPTPCHAT", 6);
  IMWindow c("UDPSendFile", 0);
  c.AddToPlugWinList(FakeHandle(30));
  a->AddToPlugWinList(FakeHandle(10));
  b.AddToPlugWinList(FakeHandle(20));
  // The handle changes from 10 to 11 in the window itself, and the list, which points at the
  // window, shows it without a new entry: still three entries, with this one still at index 1.
  a->AddToPlugWinList(FakeHandle(11));  // listed already: keeps its place
  auto list = IMBase::GetPluginWindowList();
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ("UDPSendFile", list[0].name);
  EXPECT_EQ("IMPTPCHAT", list[1].name);
  EXPECT_EQ(5u, list[1].id);
  EXPECT_EQ(FakeHandle(11), list[1].hwnd);
  EXPECT_EQ(6u, list[2].id);

  b.RemoveFromPlugWinList();
  b.RemoveFromPlugWinList();  // not on it any more: nothing
  a.reset();                  // a window that goes takes itself off
  list = IMBase::GetPluginWindowList();
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(FakeHandle(30), list[0].hwnd);
  c.RemoveFromPlugWinList();
  EXPECT_TRUE(IMBase::GetPluginWindowList().empty());
}

// The id is changed through the window, not by listing it again, so the entry keeps index 0 and
// its handle while its id goes from 5 to 7.
TEST(PluginWindowListTest, AWindowTakesANewIdInItsPlace) {
  IMWindow a("IPVOICE", 5);
  IMWindow b("IPVOICE", 6);
  a.AddToPlugWinList(FakeHandle(10));
  b.AddToPlugWinList(FakeHandle(20));
  a.SetPlugWinId(7);
  EXPECT_EQ(7u, a.GetPlugWinId());
  const auto list = IMBase::GetPluginWindowList();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(7u, list[0].id);
  EXPECT_EQ(FakeHandle(10), list[0].hwnd);
  EXPECT_EQ(6u, list[1].id);
  a.RemoveFromPlugWinList();
  b.RemoveFromPlugWinList();
}

// Two threads list 32 different windows each. Without the lock, simultaneous insertions could
// overwrite one another and the count would fall short of 64. The order depends on scheduling, so
// only the count is checked.
TEST(PluginWindowListTest, ListingFromSeveralThreadsLosesNoWindow) {
  std::vector<std::unique_ptr<IMWindow>> windows;
  for (int i = 0; i < 64; ++i) windows.push_back(std::make_unique<IMWindow>("W", i));
  std::thread t1([&] { for (int i = 0; i < 32; ++i) windows[i]->AddToPlugWinList(FakeHandle(i + 1)); });
  std::thread t2([&] { for (int i = 32; i < 64; ++i) windows[i]->AddToPlugWinList(FakeHandle(i + 1)); });
  t1.join();
  t2.join();
  EXPECT_EQ(64u, IMBase::GetPluginWindowList().size());
  // Destroys all 64 windows without unlisting them by hand; each destructor must take its own
  // entry off.
  windows.clear();
  EXPECT_TRUE(IMBase::GetPluginWindowList().empty());
}

TEST(IMBaseTest, TheRegisteredHostIsFoundUntilWithdrawn) {
  // Overrides nothing, so this compiles only while every slot of IMBase has a default body to fall
  // back on.
  struct Host : IMBase {};
  Host host;
  EXPECT_EQ(nullptr, IMBase::GetIMInstance());
  IMBase::SetIMInstance(&host);
  EXPECT_EQ(&host, IMBase::GetIMInstance());
  EXPECT_EQ(nullptr, host.FindPluginByClass("x"));  // a partial host answers nothing
  // The host lives on this test's stack, so the registration has to be withdrawn before it goes,
  // or later lookups would get a dangling pointer.
  IMBase::SetIMInstance(nullptr);
  EXPECT_EQ(nullptr, IMBase::GetIMInstance());
}

constexpr UINT kPageTemplate = 4901;
constexpr UINT kHostTemplate = 4902;
constexpr int kEditId = 1001;

class TestPage : public IMOptionDlg {
 public:
  TestPage() : IMOptionDlg(kPageTemplate, "测试页", nullptr) {}
  void OnOK() override {
    okCalls++;
    // Goes on to the base on purpose: the test needs to see that the base's OnOK does not close
    // the page.
    IMOptionDlg::OnOK();
  }
  int okCalls = 0;
};

class PageHost : public CDialog {
 public:
  PageHost() : CDialog(kHostTemplate) {}
  // Counts without calling CDialog::OnOK, which would end the dialog, so the window is still there
  // for the checks that follow Enter.
  void OnOK() override { hostOk++; }
  int hostOk = 0;
};

TEST(IMOptionDlgTest, APageKeepsItsCaptionStaysOpenAndLeavesEnterToItsHost) {
  DlgTemplate host;
  host.id = kHostTemplate;
  host.caption = "host";
  host.cx = 220;
  host.cy = 120;
  host.style = WS_POPUP | WS_CAPTION;
  plat::ui::RegisterDialogTemplate(nullptr, host);
  DlgTemplate page;
  page.id = kPageTemplate;
  page.cx = 200;
  page.cy = 80;
  // A child style makes the page live inside the host dialog, which is passed as its parent at
  // creation.
  page.style = WS_CHILD;
  page.items = {{kEditId, "Edit", "值", 10, 10, 100, 14, WS_BORDER},
                {-1, "Static", "选项页", 10, 32, 100, 12, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, page);

  PageHost dlg;
  ASSERT_TRUE(dlg.Create(kHostTemplate, nullptr));
  TestPage p;
  ASSERT_TRUE(p.Create(kPageTemplate, &dlg));
  p.ShowWindow(SW_SHOW);
  EXPECT_STREQ("测试页", p.GetCaption());

  // The host's OnOK reaches the page; the page stays.
  p.OnOK();
  // Together with the OnOK call above, this tries both ways in which a plain dialog would close;
  // IsWindow then shows that neither did.
  p.OnCancel();
  EXPECT_EQ(1, p.okCalls);
  EXPECT_TRUE(::IsWindow(p.GetSafeHwnd()));

  // Enter typed inside the page is left to the host: its OK, not the page's.
  dlg.ShowWindow(SW_SHOW);
  ASSERT_EQ("", plat::ui::UserFocus(&p, kEditId));
  // The page's PreTranslateMessage answers FALSE for Enter, which leaves the key to the host
  // around it. hostOk goes from 0 to 1, while okCalls stays at the 1 from the direct call above.
  ASSERT_EQ("", plat::ui::UserKey(p.GetDlgItem(kEditId), "{Return}"));
  EXPECT_EQ(1, dlg.hostOk);
  EXPECT_EQ(1, p.okCalls);
  EXPECT_TRUE(p.IsWindowVisible());

  const QImage shot = plat::ui::RenderToImage(&p);
  ASSERT_FALSE(shot.isNull());
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  // Samples near the bottom right corner, clear of both controls: they end at 110 across and 44
  // down on a page of 200 by 80 dialog units. The pixel therefore shows the background painted by
  // the page.
  const QColor corner = shot.pixelColor(shot.width() - 2, shot.height() - 2);
  EXPECT_EQ(QColor(GetRValue(face), GetGValue(face), GetBValue(face)), corner);
  const std::string png = testing_support::ArtefactPath("hostadd", "option_page.png");
  // The picture is kept only for someone to look at; with an empty path it is skipped and no check
  // depends on it.
  if (!png.empty()) shot.save(QString::fromStdString(png));
  // The page goes before the host that is its parent, so it is still a live window when it is told
  // to close.
  p.DestroyWindow();
  dlg.DestroyWindow();
}

}  // namespace
