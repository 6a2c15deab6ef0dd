// The big room's slots end to end on loopback: the own member (the room
// window's) and another member (a roomclient program) log on to one room of
// the room server double, which names the one media server double. The own
// sending on slot 1 reaches the other member as audio and video frames from
// the own number; the other member takes slot 2, and his frames, handed to the
// plug-in as the host does, reach receiver 2 and mark panel 1.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/chatroom/ChatConnection100.h"
#include "libs/chatroom/ChatMediaChannel.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/chatroom/tests/RecordingListener.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Wnd.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/RoomMembers.h"
#include "testing/common/WaitFor.h"
#include "testing/mediaserver/MediaServerDouble.h"
#include "testing/pluginhost/RecordingHost.h"
#include "testing/roomserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine of the room's panes frees some of its own objects through a
// base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using IMPTPChat::CIMPTPChatDlg;
using IMPTPChat::IMPTPChatPlugin;
using testing_support::WaitFor;

constexpr const char* kHost = "127.0.0.92";
constexpr DWORD kRoom = 5;
constexpr DWORD kMe = 10001;
constexpr DWORD kOther = 10002;

// The roomclient program beside the test program, and what it printed.
class OtherMember {
 public:
  OtherMember(uint16_t port) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVO_SOUND", "null");
    env.insert("TALVO_CAMERA", "pattern");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    m_process.setProcessEnvironment(env);
    m_process.start(QString::fromStdString(path.substr(0, path.rfind('/') + 1) + "roomclient"),
                    {"--server", QString("%1:%2").arg(kHost).arg(port), "--room", QString::number(kRoom), "--type",
                     "2", "--uin", QString::number(kOther), "--nick", "bee"});
  }
  ~OtherMember() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(2000);
    }
  }
  void Command(const std::string& line) { m_process.write((line + "\n").c_str()); }
  // Lines that begin with `head`.
  size_t Count(const std::string& head) {
    m_process.waitForReadyRead(5);
    m_out += m_process.readAllStandardOutput().toStdString();
    size_t n = 0;
    size_t start = 0;
    for (size_t end; (end = m_out.find('\n', start)) != std::string::npos; start = end + 1)
      n += m_out.compare(start, head.size(), head) == 0;
    return n;
  }
  const std::string& Output() const { return m_out; }

 private:
  QProcess m_process;
  std::string m_out;
};

// The client's side of the own connection: packets run on the UI thread
// (message 2035), room media and slot news go to the plug-in as the client
// hands them over.
class HostSide : public CWnd, public roomtest::RecordingListener {
 public:
  HostSide() {
    OnMessage(WM_IM_CHATPACKET, [](WPARAM roomId, LPARAM kind) -> LRESULT {
      if (ChatConnection* c = ConnectionManager::Instance()->GetConnetion(static_cast<DWORD>(roomId)))
        c->ProcessPacket(static_cast<int>(kind));
      return 0;
    });
  }
  void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    if (userId == kOther) ++otherAudio;
    if (IMPTPChatPlugin* p = plugin.load()) p->OnRcvChatAudio(roomId, userId, data, length);
  }
  void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    if (IMPTPChatPlugin* p = plugin.load()) p->OnRcvChatVideo(roomId, userId, data, length);
  }
  void OnRcvConfJoin(DWORD, DWORD userId, BYTE micIndex, WORD maxMicTime, DWORD) override {
    joins.push_back({userId, micIndex, maxMicTime});
  }
  struct Join {
    DWORD uin;
    BYTE slot;
    WORD seconds;
  };
  std::vector<Join> joins;  // UI thread
  std::atomic<IMPTPChatPlugin*> plugin{nullptr};
  std::atomic<int> otherAudio{0};
};

class RoomSlotsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TALVO_SOUND", "null", 1);
    setenv("TALVO_CAMERA", "pattern", 1);
    ASSERT_TRUE(dir.isValid());
    const RECT screen{0, 0, 1280, 1024};
    plat::ui::SetScreenForTests(&screen, &screen);
    host.SetRootDir(dir.path().toStdString() + "/");
    IMContact me;
    me.number = kMe;
    me.nickname = "me";
    host.SetMyInfo(me);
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
    side.plugin = nullptr;
    if (HWND h = host.FindPluginWindow("IMPTPCHAT", kRoom)) ::SendMessage(h, WM_CLOSE, 0, 0);
    ConnectionManager::Instance()->DestroyConnection(kRoom);
    ConnectionManager::Instance()->UnRegistListen(&side);
    side.DestroyWindow();
    CAVIODevManager::Release();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    IMPTPChat::g_pPlugin = nullptr;
    plat::ui::SetScreenForTests(nullptr, nullptr);
    if (module != nullptr) ::dlclose(module);
  }
  static void AddMember(CIMPTPChatDlg* room, DWORD uin, const char* name) {
    room->AddMember(new IMPTPChat::CChatUserInfoEx(uin, name, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  }

  QTemporaryDir dir;
  RecordingHost host;
  IMPTPChatPlugin plugin;
  HostSide side;
  void* module = nullptr;
};

TEST_F(RoomSlotsEndToEnd, OwnSendingReachesTheOtherAndHisSlotTwoReachesReceiverTwo) {
  mediaserver::MediaServerDouble media;
  ASSERT_TRUE(media.Start(0, kHost));
  roomserver::RoomServerDouble rooms;
  ASSERT_TRUE(rooms.Start(0, kHost));
  roomserver::LogonReply reply;
  reply.roomType = 2;
  reply.mediaPort = media.Port();
  reply.mediaServers = {{media.Address(), 0}};
  rooms.SetLogonReply(reply);
  rooms.HostRoom(kRoom);

  OtherMember other(rooms.Port());
  ASSERT_TRUE(WaitFor([&] { return other.Count("OnRcvLogonRoomReply roomId=5 ownName=bee") > 0; })) << other.Output();

  // The own member logs on as the client does for the room window.
  ASSERT_TRUE(side.CreateEx(0, nullptr, "host side", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  ConnectionManager* manager = ConnectionManager::Instance();
  manager->RegistListen(&side);
  ChatConnection* connection = manager->CreateNewConnection(kRoom, 2);
  ASSERT_NE(connection, nullptr);
  connection->SetMainHwnd(side.GetSafeHwnd());
  ASSERT_EQ(CHAT_RESULT_SENT, connection->Open(2, rooms.Port(), kHost, kMe, "0123456789abcdef0123456789abcdef", "me",
                                               "", 0, 0, 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(WaitFor([&] { return connection->GetConnectionStatus() == CHAT_CONN_IN_ROOM; }));
  EXPECT_TRUE(WaitFor([&] { return other.Count("OnRcvUserOnline roomId=5 userId=10001 status=0 nick=me ") > 0; }));

  plugin.OpenRoomWindow(IMPTPChat::ROOM_TYPE_LARGE, kRoom);
  auto* room = dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", kRoom)));
  ASSERT_NE(room, nullptr);
  AddMember(room, kMe, "me");
  AddMember(room, kOther, "bee");
  side.plugin = &plugin;

  // Both media channels finish their probe and announce themselves.
  auto* big = static_cast<CChatConnection100*>(connection);
  ASSERT_TRUE(WaitFor([&] { return big->GetMediaChannel() && big->GetMediaChannel()->IsReady(); }, 20000));
  ASSERT_TRUE(WaitFor([&] { return media.Members().size() == 2; }, 20000));

  // The own sending on slot 1, with the microphone and the camera on as the
  // slot's join turns them on.
  ASSERT_TRUE(room->StartOwnMedia(1, 60));
  CAVIODevManager::getInstance().SetAudioRec(1);
  CAVIODevManager::getInstance().InitVideoInput();
  EXPECT_TRUE(WaitFor([&] {
    return other.Count("OnRcvChatAudio roomId=5 userId=10001 ") > 0 &&
           other.Count("OnRcvChatVideo roomId=5 userId=10001 ") > 0;
  }, 30000)) << other.Output();

  // The other member takes slot 2; the room shows him on panel 1.
  other.Command("sendjoinconf 2");
  ASSERT_TRUE(WaitFor([&] { return !side.joins.empty(); }));
  EXPECT_EQ(side.joins.front().uin, kOther);
  EXPECT_EQ(side.joins.front().slot, 2);
  EXPECT_EQ(side.joins.front().seconds, 60);
  // As the room's join handler does: he is in the conference, then on his slot.
  ASSERT_NE(room->FindMember(kOther), nullptr);
  room->FindMember(kOther)->m_Mode = 2;
  room->SetMemberMicState(kOther, 2, 1, side.joins.front().slot, side.joins.front().seconds);
  ASSERT_TRUE(WaitFor([&] { return room->m_SlotReceivers[1].slot == 1; }));  // 1639 binds receiver 2
  EXPECT_EQ(room->FindSlotByUin(kOther), 1);
  EXPECT_FALSE(room->m_SlotPanels[1]->m_bVideoArrived);
  // The pacer stopped, so what arrives stays in the receiver's list.
  room->SlotReceiver(1)->KillAudioTimer();

  // His frames: 94-byte audio datagrams of media index 1 whose head says
  // sequence 1 and 88 bytes of payload (little-endian), sent until the media
  // server has passed one on.
  std::string frame(94 * 2, '0');
  frame.replace(0, 12, "313100015800");
  ASSERT_TRUE(WaitFor([&] {
    if (side.otherAudio.load() > 0) return true;
    other.Command("sendchataudiohex 0 1 " + frame);
    testing_support::PumpFor(100);
    return side.otherAudio.load() > 0;
  }, 20000)) << other.Output();
  EXPECT_TRUE(WaitFor([&] { return room->SlotReceiver(1)->GetReceivedAudioCount() > 0; }));
  EXPECT_TRUE(room->m_SlotPanels[1]->m_bVideoArrived);
  EXPECT_EQ(room->SlotReceiver(0)->GetReceivedAudioCount(), 0u);

  room->StopOwnMedia();
}

}  // namespace
