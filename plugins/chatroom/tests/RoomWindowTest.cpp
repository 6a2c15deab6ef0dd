// The room window through the plug-in object, as the host opens and closes
// it: its listing, logon line, port, sizes, leave paths, the current window
// and its media, and the member lookups.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dlfcn.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <string>

#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Gdi.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/RoomMembers.h"
#include "plugins/chatroom/SystemBroadDlg.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/PortHolder.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/RecordingHost.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the room's logs frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using IMPTPChat::CIMPTPChatDlg;
using IMPTPChat::IMPTPChatPlugin;
using testing_support::WaitFor;

struct ScreenForTest {
  ScreenForTest(int w, int h, int workW, int workH) {
    const RECT screen{0, 0, w, h};
    const RECT work{0, 0, workW, workH};
    plat::ui::SetScreenForTests(&screen, &work);
  }
  ~ScreenForTest() { plat::ui::SetScreenForTests(nullptr, nullptr); }
};

bool PortFree(unsigned short port) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  ::close(s);
  return ok;
}

bool Has(const std::vector<std::string>& calls, const std::string& line) {
  return std::find(calls.begin(), calls.end(), line) != calls.end();
}

class RoomWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    host.SetRootDir(dir.path().toStdString() + "/");
    IMContact me;
    me.number = 10001;
    me.nickname = "me";
    host.SetMyInfo(me);
    // The panes' pages are named after the module's file.
    module = ::dlopen(SALLIVO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    plugin.SetModulHandle(static_cast<HINSTANCE>(module));
    plugin.m_MyUin = me.number;
    IMPTPChat::g_pPlugin = &plugin;
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    for (DWORD id : {5u, 6u, 7u})
      if (HWND h = host.FindPluginWindow("IMPTPCHAT", id)) ::SendMessage(h, WM_CLOSE, 0, 0);
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    IMPTPChat::g_pPlugin = nullptr;
    if (module != nullptr) ::dlclose(module);
  }
  CIMPTPChatDlg* Room(DWORD id) {
    return dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", id)));
  }
  // The person leaves the room with the caption's close box.
  static std::string ClickCloseBox(CIMPTPChatDlg* room) {
    room->ShowWindow(SW_SHOW);
    // The frame is drawn once the window is shown; its close box is known then.
    if (!WaitFor([&] { return !room->CloseRect().IsRectEmpty(); }, 10000)) return "no close box";
    const CPoint middle = room->CloseRect().CenterPoint();
    return plat::ui::UserClickFrame(room, middle.x, middle.y);
  }

  ScreenForTest screen{1280, 1024, 1280, 994};
  QTemporaryDir dir;
  RecordingHost host;
  IMPTPChatPlugin plugin;
  void* module = nullptr;
};

TEST_F(RoomWindowTest, OpenedLargeRoomIsListedShowsLogonLineAndHoldsThePort) {
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_LARGE, 5);
  CIMPTPChatDlg* room = Room(5);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(plugin.m_pCurRoomDlg, room);
  EXPECT_EQ(plugin.m_bRoomMediaReady, 1u);
  EXPECT_GE(room->m_UdpSocket, 0);
  EXPECT_FALSE(PortFree(IMPTPChat::kRoomUdpPort));
  ASSERT_NE(room->BroadcastPane(), nullptr);
  EXPECT_NE(room->BroadcastPane()->GetSafeHwnd(), nullptr);
  ASSERT_TRUE(WaitFor(
      [&] {
        return room->TextChatPane()->GetLogText(0).Find("登陆到Xolva成功,可以继续你的Xolva操作...") >= 0;
      },
      30000))
      << room->TextChatPane()->GetLogText(0).GetString();
  // The logon line is drawn: dark text pixels in the public log.
  CRect rect, logRect;
  room->GetWindowRect(&rect);
  room->TextChatPane()->m_PublicLog.GetWindowRect(&logRect);
  logRect.OffsetRect(-rect.left, -rect.top);
  const auto inked = [&](const QImage& image) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(logRect.top)); y < std::min(image.height(), static_cast<int>(logRect.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(logRect.left)); x < std::min(image.width(), static_cast<int>(logRect.right)); ++x)
        if (qGray(image.pixel(x, y)) < 110) ++n;
    return n;
  };
  QImage shot;
  WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(room);
        return !shot.isNull() && inked(shot) > 40;
      },
      10000);
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  shot.save(QString::fromStdString(sallivo_test::ArtefactPath("room_window_large.png")));
  EXPECT_EQ(shot.width(), rect.Width());
  EXPECT_EQ(shot.height(), rect.Height());
  EXPECT_GT(inked(shot), 40);

  host.ClearCalls();
  ASSERT_EQ(ClickCloseBox(room), "");
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", 5), nullptr);
  EXPECT_EQ(plugin.m_pCurRoomDlg, nullptr);
  EXPECT_EQ(plugin.m_bRoomMediaReady, 0u);
  EXPECT_TRUE(Has(host.Calls(), "ExitRoom 5"));
  EXPECT_FALSE(Has(host.Calls(), "CloseRoom 5"));
  EXPECT_TRUE(PortFree(IMPTPChat::kRoomUdpPort)) << testing_support::UdpPortHolder(IMPTPChat::kRoomUdpPort);
}

TEST_F(RoomWindowTest, TenRoomTakesNoPortAndClosesTheRoom) {
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 6);
  CIMPTPChatDlg* room = Room(6);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->m_UdpSocket, -1);
  EXPECT_EQ(room->m_ConfState, 2);
  EXPECT_EQ(room->m_SlotCount, 10);
  host.ClearCalls();
  ASSERT_EQ(ClickCloseBox(room), "");
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", 6), nullptr);
  EXPECT_TRUE(Has(host.Calls(), "CloseRoom 6"));
}

TEST_F(RoomWindowTest, TenRoomWindowAsksForTheKeptVideoCallsOnceItIsListed) {
  // The host hands over the room's kept calls only to a listed window: the
  // window must be in the list when it asks.
  int asked = 0;
  bool listedWhenAsked = false;
  host.SetSink([&](const std::string& line) {
    if (line != "ReplayRoomCalls") return;
    ++asked;
    for (const PluginWindowEntry& e : IMBase::GetPluginWindowList())
      listedWhenAsked = listedWhenAsked || (e.name == "IMPTPCHAT" && e.id == 6);
  });
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 6);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(listedWhenAsked);
  // A large room has no such calls to take.
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_LARGE, 5);
  EXPECT_EQ(asked, 1);
  host.SetSink(nullptr);
}

TEST_F(RoomWindowTest, ResolutionWarningOnlyWhenBothSidesOfTheWorkAreaAreSmall) {
  struct Case {
    int w, h;
    bool warned;
  } cases[] = {{1024, 700, false}, {1000, 700, true}, {1000, 734, false}};
  for (const Case& c : cases) {
    ScreenForTest small(1280, 1024, c.w, c.h);
    plat::ui::RecordingAnswerer answers;
    plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 7);
    const auto boxes = answers.MessageBoxes();
    const bool warned = std::any_of(boxes.begin(), boxes.end(), [](const plat::ui::MessageBoxRequest& b) {
      return std::string(b.text) == "你设置的显示方式应该为1024*768或更高,否则将造成显示不正常!";
    });
    EXPECT_EQ(warned, c.warned) << c.w << " x " << c.h;
    CIMPTPChatDlg* room = Room(7);
    ASSERT_NE(room, nullptr);
    CRect rect;
    room->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), GetSystemMetrics(SM_CXFULLSCREEN));
    EXPECT_EQ(rect.Height(), GetSystemMetrics(SM_CYMAXIMIZED) - 8);
    // Clean-up for the next size, as the host closes a room.
    room->SendMessage(WM_CLOSE, 0, 0);
  }
}

TEST_F(RoomWindowTest, ClosingOneRoomLeavesTheCurrentOtherAlone) {
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 6);
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_LARGE, 5);
  CIMPTPChatDlg* large = Room(5);
  ASSERT_NE(large, nullptr);
  ASSERT_EQ(ClickCloseBox(Room(6)), "");
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", 6), nullptr);
  EXPECT_EQ(Room(5), large);
  EXPECT_EQ(plugin.m_pCurRoomDlg, large);
  EXPECT_EQ(plugin.m_bRoomMediaReady, 1u);
}

// The person leaves with the caption's close box. A picture merely placed in
// the input is not an upload: no question. A sent picture message whose
// upload still waits is: Cancel keeps the room untouched, OK leaves.
TEST_F(RoomWindowTest, LeavingAsksOnlyWhileAPictureMessageWaitsForItsUpload) {
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_LARGE, 5);
  CIMPTPChatDlg* room = Room(5);
  ASSERT_NE(room, nullptr);
  room->ShowWindow(SW_SHOW);
  IMPTPChat::CTextChatDlg* pane = room->TextChatPane();
  const auto placePicture = [&](DWORD id) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    pane->AddPendingPicture(id, picture, ChatPictureKind::Screenshot);
    pane->m_Input.InsertBitmap(plat::ui::BitmapFromImage(picture), id, ChatPictureKind::Screenshot);
  };
  plat::ui::RecordingAnswerer answers;
  const auto closeBox = [&] {
    // The frame is drawn once the window is shown; its close box is known then.
    EXPECT_TRUE(WaitFor([&] { return !room->CloseRect().IsRectEmpty(); }, 10000));
    const CPoint middle = room->CloseRect().CenterPoint();
    return plat::ui::UserClickFrame(room, middle.x, middle.y);
  };

  // Placed, not sent: closing leaves at once.
  placePicture(1001);
  ASSERT_EQ(plat::ui::UserClick(&pane->m_Input, 4, 4), "");
  ASSERT_EQ(plat::ui::UserKey(&pane->m_Input, "look"), "");
  host.ClearCalls();
  ASSERT_EQ(closeBox(), "");
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", 5), nullptr);
  EXPECT_TRUE(Has(host.Calls(), "ExitRoom 5"));

  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_LARGE, 5);
  room = Room(5);
  ASSERT_NE(room, nullptr);
  room->ShowWindow(SW_SHOW);
  pane = room->TextChatPane();
  placePicture(1002);
  ASSERT_EQ(plat::ui::UserClick(&pane->m_Input, 4, 4), "");
  ASSERT_EQ(plat::ui::UserKey(&pane->m_Input, "look"), "");
  ASSERT_EQ(plat::ui::UserClickItem(pane, IMPTPChat::IDC_TEXTCHAT_SEND), "");
  ASSERT_FALSE(pane->m_WaitingUpload.empty()) << "the host never finishes the upload";

  answers.QueueAnswer(IDCANCEL);
  host.ClearCalls();
  ASSERT_EQ(closeBox(), "");
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), "正有图片正在上传中,关闭窗口将中止上传!");
  EXPECT_EQ(Room(5), room);
  EXPECT_EQ(plugin.m_pCurRoomDlg, room);
  EXPECT_EQ(plugin.m_bRoomMediaReady, 1u);
  EXPECT_FALSE(Has(host.Calls(), "ExitRoom 5"));
  answers.QueueAnswer(IDOK);
  ASSERT_EQ(closeBox(), "");
  EXPECT_EQ(answers.MessageBoxes().size(), 2u);
  EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", 5), nullptr);
  EXPECT_TRUE(Has(host.Calls(), "ExitRoom 5"));
}

// A lost connection's reset lets the port go; the room coming back takes it
// again, so one big room at a time still holds.
TEST_F(RoomWindowTest, LargeRoomHoldsThePortAgainAfterAReconnect) {
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_LARGE, 5);
  CIMPTPChatDlg* room = Room(5);
  ASSERT_NE(room, nullptr);
  ASSERT_FALSE(PortFree(IMPTPChat::kRoomUdpPort));
  room->OnRoomMsg(CHAT_MSG_CONNECTION_LOST);
  EXPECT_TRUE(PortFree(IMPTPChat::kRoomUdpPort)) << testing_support::UdpPortHolder(IMPTPChat::kRoomUdpPort);
  room->OnReconnectRoom();
  EXPECT_GE(room->m_UdpSocket, 0);
  EXPECT_FALSE(PortFree(IMPTPChat::kRoomUdpPort));
  // A second reconnect keeps the one socket.
  const int socket = room->m_UdpSocket;
  room->OnReconnectRoom();
  EXPECT_EQ(room->m_UdpSocket, socket);
  ASSERT_EQ(ClickCloseBox(room), "");
  EXPECT_TRUE(PortFree(IMPTPChat::kRoomUdpPort)) << testing_support::UdpPortHolder(IMPTPChat::kRoomUdpPort);
}

// The font the user chose in a room is the input's font the next time the
// room opens; a user without a settings file types in the default format.
TEST_F(RoomWindowTest, TheRoomsFontIsTheInputsFontAtOpening) {
  const auto inputFormat = [&](CIMPTPChatDlg* room) {
    CHARFORMAT cf;
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR;
    room->TextChatPane()->m_Input.GetSelectionCharFormat(cf);
    return cf;
  };
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 6);
  CIMPTPChatDlg* room = Room(6);
  ASSERT_NE(room, nullptr);
  room->ShowWindow(SW_SHOW);
  IMPTPChat::CTextChatDlg* pane = room->TextChatPane();
  CHARFORMAT first = inputFormat(room);
  EXPECT_EQ(first.yHeight, 240);
  EXPECT_EQ(std::string(first.szFaceName), "宋体");
  EXPECT_EQ(first.crTextColor, COLORREF(134));
  ASSERT_EQ(plat::ui::UserClick(&pane->m_Input, 4, 4), "");
  ASSERT_EQ(plat::ui::UserKey(&pane->m_Input, "hello"), "");
  IMPTPChat::ChatTextFormat line;
  pane->BuildChatTextFormat(line, "hello");
  EXPECT_EQ(line.size, 12u) << "what the first message says of its size";

  // What choosing a font in the room stores.
  IMPTPChat::RoomSettingsRecord record;
  plugin.GetRoomSettings(6, &record);
  std::snprintf(record.font.szFaceName, sizeof record.font.szFaceName, "%s", "Courier");
  record.font.yHeight = 320;
  record.font.crTextColor = RGB(0, 0, 200);
  plugin.SaveRoomSettings(6, record);
  const CHARFORMAT chosen = record.font;
  ASSERT_EQ(std::string(chosen.szFaceName), "Courier");
  ASSERT_EQ(ClickCloseBox(room), "");
  ASSERT_EQ(Room(6), nullptr);

  // Read back from the file as after a restart of the program.
  IMPTPChatPlugin restarted;
  restarted.SetModulHandle(static_cast<HINSTANCE>(module));
  restarted.m_MyUin = plugin.m_MyUin;
  IMPTPChat::g_pPlugin = &restarted;
  restarted.LoadRoomSettings();
  restarted.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 6);
  room = Room(6);
  ASSERT_NE(room, nullptr);
  const CHARFORMAT again = inputFormat(room);
  EXPECT_EQ(std::string(again.szFaceName), "Courier");
  EXPECT_EQ(again.yHeight, chosen.yHeight);
  EXPECT_EQ(again.crTextColor, RGB(0, 0, 200));
  ASSERT_EQ(ClickCloseBox(room), "");
  IMPTPChat::g_pPlugin = &plugin;
}

TEST_F(RoomWindowTest, HostCloseNeitherExitsNorClosesTheRoomAndClosesTheSideWindow) {
  for (WORD type : {IMPTPChat::ROOM_TYPE_TEN, IMPTPChat::ROOM_TYPE_LARGE}) {
    plugin.OpenRoomWindow(type, 5);
    CIMPTPChatDlg* room = Room(5);
    ASSERT_NE(room, nullptr);
    // Enter never closes a room: typed at the text pane's list of targets,
    // it goes on to the room as its default button.
    room->ShowWindow(SW_SHOW);
    ASSERT_EQ("", plat::ui::UserFocus(room, IMPTPChat::IDC_TEXTCHAT_TARGETS));
    ASSERT_EQ("", plat::ui::UserKey(room, "{Return}"));
    EXPECT_EQ(Room(5), room);
    EXPECT_TRUE(room->IsWindowVisible()) << type;
    struct SideWnd : CDialog {
      SideWnd() : CDialog(9002) {
        OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
          closed = true;
          return 0;
        });
      }
      bool closed = false;
    } side;
    DlgTemplate t;
    t.id = 9002;
    t.cx = 50;
    t.cy = 50;
    t.style = WS_POPUP;
    ASSERT_TRUE(side.CreateIndirect(t, nullptr));
    room->m_SideWnd = side.GetSafeHwnd();
    host.ClearCalls();
    // The host's close, the program's own message, not the close box.
    room->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(host.FindPluginWindow("IMPTPCHAT", 5), nullptr);
    EXPECT_FALSE(Has(host.Calls(), "ExitRoom 5"));
    EXPECT_FALSE(Has(host.Calls(), "CloseRoom 5"));
    EXPECT_TRUE(side.closed) << type;
    EXPECT_EQ(plugin.m_pCurRoomDlg, nullptr);
  }
}

TEST_F(RoomWindowTest, HostMediaReachesTheCurrentTenRoomAsPeerAudioOnly) {
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 6);
  CIMPTPChatDlg* room = Room(6);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(plugin.m_bRoomMediaReady, 0u);
  const char audio[17] = {};
  plugin.OnRcvChatAudio(0, 42, audio, sizeof audio);
  plugin.OnRcvChatVideo(0, 42, audio, sizeof audio);
  EXPECT_EQ(room->m_PeerAudioCount.load(), 1u);
  EXPECT_EQ(room->m_PeerAudioBytes.load(), 17u);
  EXPECT_EQ(room->m_ChatAudioCount.load(), 0u);
  EXPECT_EQ(room->m_ChatVideoCount.load(), 0u);
}

TEST_F(RoomWindowTest, MemberLookupsAndTitles) {
  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_TEN, 6);
  CIMPTPChatDlg* room = Room(6);
  ASSERT_NE(room, nullptr);
  CString name;
  room->GetMemberName(777, name);
  EXPECT_EQ(std::string(name), "777");
  room->AddMember(new IMPTPChat::CChatUserInfoEx(777, "小明", 2, 3, 4, 0, 1, 0, 0, 0, 0, 0, 0));
  room->AddMember(new IMPTPChat::CChatUserInfoEx(778, "b", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0));
  room->GetMemberName(777, name);
  EXPECT_EQ(std::string(name), "小明");
  EXPECT_EQ(room->GetMemberFlagBit2(777), 1);
  EXPECT_EQ(room->GetMemberFlagBit2(778), 0);
  EXPECT_EQ(room->GetMemberFlagBit2(1), 0);
  EXPECT_EQ(room->GetMemberFlags(777), 1);
  EXPECT_EQ(room->GetMyMemberFlags(), 0);
  room->CountMembers();
  EXPECT_EQ(room->m_OnlineCount, 1u);
  room->m_RoomSize = 50;
  room->UpdateUserListTitle();
  EXPECT_EQ(room->UserListTitle(), "  用户列表   (1/50)   ");
  room->DeleteMember(777);
  EXPECT_EQ(room->FindMember(777), nullptr);
  // 5024 with anything but 1 is ignored; with 1 for an unknown uin nothing breaks.
  room->SendMessage(IMPTPChat::WM_ROOM_AVATARREADY, 778, 1);
  room->SendMessage(IMPTPChat::WM_ROOM_AVATARREADY, 778, 2);
}

TEST(RoomMembersTitle, LongCountsNeverSplitACharacter) {
  EXPECT_EQ(IMPTPChat::BuildUserListTitle("(1000000000/10000) "), "  用户列(1000000000/10000)   ");
  EXPECT_EQ(IMPTPChat::BuildUserListTitle("(1/2) "), "  用户列表   (1/2)   ");
  EXPECT_EQ(IMPTPChat::CutGbk("用户", 3), "用");
  EXPECT_EQ(IMPTPChat::CutGbk("ab", 0), "");
}

}  // namespace
