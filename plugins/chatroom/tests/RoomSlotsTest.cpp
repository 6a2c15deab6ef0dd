// The room window's microphone slots and room media through the plug-in
// object: the big room's receivers and own sending, members on the slots,
// the sound switch, the host's media and the ten-person room's links.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "include/hostadd/IMBase.h"
#include "include/vernizo/Vernizo.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/core/Tick.h"
#include "platform/media/Camera.h"
#include "platform/media/PlaySound.h"
#include "platform/media/SoundDevices.h"
#include "platform/sys/Path.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/RoomMediaMessages.h"
#include "plugins/chatroom/RoomAVSetDlg.h"
#include "plugins/chatroom/RoomMembers.h"
#include "plugins/chatroom/VideoAdjust.h"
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
namespace media = IMPTPChat::media;

constexpr DWORD kMe = 10001;

class RoomSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Test Pattern"}});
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
    for (DWORD id : {5u, 6u})
      if (HWND h = host.FindPluginWindow("IMPTPCHAT", id)) ::SendMessage(h, WM_CLOSE, 0, 0);
    CAVIODevManager::Release();
    plat::SetDataRoot("");
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    IMPTPChat::g_pPlugin = nullptr;
    plat::ui::SetScreenForTests(nullptr, nullptr);
    if (module != nullptr) ::dlclose(module);
  }
  CIMPTPChatDlg* Open(WORD type, DWORD id) {
    plugin.OpenRoomWindow(type, id);
    return dynamic_cast<CIMPTPChatDlg*>(CWnd::FromHandle(host.FindPluginWindow("IMPTPCHAT", id)));
  }
  static void AddMember(CIMPTPChatDlg* room, DWORD uin, const char* name, WORD mode) {
    auto* info = new IMPTPChat::CChatUserInfoEx(uin, name, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    info->m_Mode = mode;
    room->AddMember(info);
  }
  static void Pump() { testing_support::PumpFor(50); }
  // A person's click on an icon of the strip under a member's slot in a
  // ten-person room, `dx` right of the strip's end; the room is shown first,
  // where a person sees it.
  static constexpr int kPhotoIcon = 37;  // while the room's video chat runs
  static constexpr int kMenuIcon = 133;  // the member's menu
  static std::string ClickSlotIcon(CIMPTPChatDlg* room, DWORD uin, int dx) {
    room->ShowWindow(SW_SHOW);
    IMPTPChat::CIpVideoShow* show = room->SlotShow(room->FindSlotByUin(uin));
    if (show == nullptr) return "not on a slot";
    const CRect strip = IMPTPChat::CIpVideoShow::IconStrip();
    return plat::ui::UserClick(show, strip.right + dx, strip.CenterPoint().y);
  }
  // The member's menu, opened by a click on his function icon, and the line
  // `command` chosen in it; the choice comes back to the room as a posted
  // command.
  static void Choose(CIMPTPChatDlg* room, DWORD uin, UINT command) {
    plat::ui::RecordingAnswerer answers;
    answers.QueueMenuCommand(command);
    ASSERT_EQ(ClickSlotIcon(room, uin, kMenuIcon), "");
    const std::vector<plat::ui::MenuRequest> menus = answers.Menus();
    ASSERT_EQ(menus.size(), 1u) << "no menu opened";
    bool offered = false;
    for (const auto& item : menus[0].items) offered = offered || item.first == command;
    ASSERT_TRUE(offered) << "the menu offers no line " << command;
    QCoreApplication::sendPostedEvents();
  }

  QTemporaryDir dir;
  RecordingHost host;
  IMPTPChatPlugin plugin;
  void* module = nullptr;
};

TEST_F(RoomSlotsTest, BigRoomRegistersItsReceiversAndStartsAndStopsOwnMediaOnce) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  CAVIODevManagerProbe probe(devices);
  ASSERT_EQ(room->m_SlotPanels.size(), 2u);
  EXPECT_EQ(probe.Endpoint(1), room->SlotReceiver(0));
  EXPECT_EQ(probe.Endpoint(2), room->SlotReceiver(1));
  ASSERT_NE(room->SlotReceiver(0), nullptr);
  EXPECT_TRUE(room->SlotReceiver(0)->IsMediaStarted());
  EXPECT_EQ(probe.Endpoint(0), nullptr);

  AddMember(room, kMe, "me", 2);
  ASSERT_TRUE(room->StartOwnMedia(1, 60));
  ASSERT_NE(room->Sender(), nullptr);
  EXPECT_EQ(probe.Endpoint(0), room->Sender());
  EXPECT_EQ(room->Sender()->m_nMediaIndex.load(), 0);
  EXPECT_EQ(room->Sender()->m_nMode.load(), 2u);
  IMPTPChat::RoomSettingsRecord settings;
  plugin.GetRoomSettings(5, &settings);
  EXPECT_EQ(devices.GetVideoSend(), settings.showCameraVideo);
  EXPECT_EQ(devices.GetAudioSend(), 0);
  EXPECT_EQ(devices.GetLocalVideoRcvWnd(),
            settings.showCameraVideo ? room->m_SlotPanels[0]->GetSafeHwnd() : nullptr);
  EXPECT_EQ(room->m_VideoOn, settings.showCameraVideo != 0);
  EXPECT_EQ(room->m_SlotPanels[0]->m_dwUin, kMe);
  EXPECT_EQ(room->m_SlotPanels[0]->m_nRemainSeconds, 60);
  EXPECT_TRUE(room->m_SenderRegistered);

  IAVIOCustomBase* sender = room->Sender();
  EXPECT_FALSE(room->StartOwnMedia(1, 60));
  EXPECT_EQ(room->Sender(), sender);
  EXPECT_EQ(probe.Endpoint(0), sender);

  room->StopOwnMedia();
  EXPECT_EQ(probe.Endpoint(0), nullptr);
  EXPECT_EQ(room->Sender(), nullptr);
  EXPECT_FALSE(room->m_MediaStarted);
  // Slot number 3 of a two-slot room.
  EXPECT_FALSE(room->StartOwnMedia(3, 60));
  EXPECT_EQ(probe.Endpoint(0), nullptr);
}

// Another endpoint of the session: keeps the length of the last encoded
// audio frame handed to it.
class AudioTap : public IAVIOCustomBase {
 public:
  explicit AudioTap(unsigned int id) : IAVIOCustomBase(id) {}
  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int len) override {
    sent = len;
    lastAudio = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  std::atomic<unsigned> lastAudio{0};
};

TEST_F(RoomSlotsTest, OwnMicrophoneIsEncodedThoughTheReceiversStartedTheDevicesFirst) {
  CAVIODevManager::Release();
  // A device library that nobody configured yet (no client start-up ran).
  ASSERT_EQ(CAVIODevManager::getInstance().GetAudioFrameSize(), 960);
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  EXPECT_EQ(devices.GetStatus(), 1);  // the receivers' registration ran the session
  AddMember(room, kMe, "me", 2);
  ASSERT_TRUE(room->StartOwnMedia(1, 60));
  // The stereo codec: 16,000 samples a second, two channels, 20 ms frames.
  EXPECT_EQ(devices.GetAudioFrameSize(), 1280);

  AudioTap tap(40);
  devices.RegisterAVIOCustom(40, &tap, 9, 0, 1);
  devices.SetAudioRec(1);
  std::vector<char> frame(static_cast<size_t>(devices.GetAudioFrameSize()));
  for (size_t i = 0; i + 1 < frame.size(); i += 2) {
    const int16_t v = static_cast<int16_t>(8000 * ((i / 2 / 20) % 2 == 0 ? 1 : -1));
    std::memcpy(frame.data() + i, &v, sizeof v);
  }
  devices.InputAudioData(0, frame.data(), static_cast<int>(frame.size()));
  EXPECT_GT(tap.lastAudio.load(), 0u);
  devices.SetAudioRec(0);
  devices.unRegisterAVIOCustom(40);
  room->StopOwnMedia();
}

TEST_F(RoomSlotsTest, MemberOnSlotTwoIsShownOnPanelOneAndBoundToReceiverTwo) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  AddMember(room, 777, "bob", 2);
  // No slot number and not on a slot: nothing.
  room->SetMemberMicState(777, 2, 1, 0, 30);
  EXPECT_EQ(room->FindSlotByUin(777), -1);
  // An unknown member: nothing.
  room->SetMemberMicState(4242, 2, 1, 2, 30);
  EXPECT_EQ(room->FindSlotByUin(4242), -1);

  room->SetMemberMicState(777, 2, 1, 2, 30);
  EXPECT_EQ(room->FindSlotByUin(777), 1);
  EXPECT_EQ(room->m_SlotPanels[1]->m_strName, "bob");
  EXPECT_TRUE(room->m_SlotPanels[1]->m_bOccupied);
  Pump();  // 1639 binds the receivers
  EXPECT_EQ(room->m_SlotReceivers[1].slot, 1);
  EXPECT_EQ(room->m_SlotReceivers[0].slot, -1);

  // Host media: his audio marks the panel once and reaches receiver 2.
  // The pacer stopped, so what arrives stays in the receiver's list.
  room->SlotReceiver(1)->KillAudioTimer();
  char audio[94] = {};
  room->OnRcvChatAudio(777, audio, sizeof audio);
  EXPECT_TRUE(room->m_SlotPanels[1]->m_bVideoArrived);
  EXPECT_EQ(room->SlotReceiver(1)->GetReceivedAudioCount(), 1u);
  room->OnRcvChatAudio(777, audio, sizeof audio);
  EXPECT_EQ(room->SlotReceiver(1)->GetReceivedAudioCount(), 2u);
  // A member on no slot: ignored.
  room->m_SlotPanels[0]->m_bVideoArrived = 0;
  room->OnRcvChatAudio(999, audio, sizeof audio);
  EXPECT_FALSE(room->m_SlotPanels[0]->m_bVideoArrived);

  // Leaving the slot empties the panel.
  room->SetMemberMicState(777, 0, 1, 2, 0);
  EXPECT_EQ(room->FindSlotByUin(777), -1);
  EXPECT_FALSE(room->m_SlotPanels[1]->m_bOccupied);
  EXPECT_EQ(room->m_SlotPanels[1]->m_strName, "");
}

TEST_F(RoomSlotsTest, OwnSoundAndVideoSwitchesFromTheSlotReachTheDevices) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  AddMember(room, kMe, "me", 2);
  ASSERT_TRUE(room->StartOwnMedia(1, 0));
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  const HWND panel = room->m_SlotPanels[0]->GetSafeHwnd();
  struct Case {
    UINT message;
    BYTE kind, on;
    int audio, video;
    HWND local;
  } cases[] = {
      {IMPTPChat::WM_ROOM_AVSWITCH, IMPTPChat::AVSWITCH_SOUND, 1, 1, -1, nullptr},
      {media::WM_ROOM_AVSETTING, IMPTPChat::AVSWITCH_SOUND, 0, 0, -1, nullptr},
      {IMPTPChat::WM_ROOM_AVSWITCH, IMPTPChat::AVSWITCH_VIDEO, 0, -1, 0, nullptr},
      {media::WM_ROOM_AVSETTING, IMPTPChat::AVSWITCH_VIDEO, 1, -1, 1, panel},
  };
  for (const Case& c : cases) {
    IMPTPChat::AVSwitchParam param{kMe, c.kind, c.on};
    room->SendMessage(c.message, 0, reinterpret_cast<LPARAM>(&param));
    if (c.audio >= 0) {
      EXPECT_EQ(devices.GetAudioSend(), c.audio) << c.message;
    }
    if (c.video >= 0) {
      EXPECT_EQ(devices.GetVideoSend(), c.video) << c.message;
      EXPECT_EQ(devices.GetLocalVideoRcvWnd(), c.local) << c.message;
    }
  }
  // A uin on no slot changes nothing.
  IMPTPChat::AVSwitchParam stranger{4242, IMPTPChat::AVSWITCH_SOUND, 1};
  room->SendMessage(IMPTPChat::WM_ROOM_AVSWITCH, 0, reinterpret_cast<LPARAM>(&stranger));
  EXPECT_EQ(devices.GetAudioSend(), 0);
}

TEST_F(RoomSlotsTest, HostMediaPacketsNeedSlotZeroOrOneWithAMember) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  struct Case {
    BYTE index;
    bool member;
    bool taken;
  } cases[] = {{2, true, false}, {7, true, false}, {0, false, false}, {0, true, true}};
  for (const Case& c : cases) {
    room->m_SlotPanels[0]->m_dwUin = c.member ? 777 : 0;
    if (room->m_SlotPanels.size() > 1) room->m_SlotPanels[1]->m_dwUin = c.member ? 778 : 0;
    char payload[4] = {};
    auto* packet = new MediaPacket(5, 777, 1, payload, sizeof payload);
    packet->micIndex = c.index;
    MediaPacket* handed = packet;
    room->OnRcvMediaPacket(handed);
    EXPECT_EQ(handed == nullptr, c.taken) << int(c.index) << " " << c.member;
    delete handed;
  }
  room->m_SlotPanels[0]->m_dwUin = 0;
  room->m_SlotPanels[1]->m_dwUin = 0;
}

TEST_F(RoomSlotsTest, SoundButtonTurnsOffAndEmptiesBothBoundReceivers) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  AddMember(room, 777, "bob", 2);
  AddMember(room, 778, "ann", 2);
  room->SetMemberMicState(777, 2, 1, 1, 0);
  room->SetMemberMicState(778, 2, 1, 2, 0);
  Pump();
  ASSERT_EQ(room->m_SlotReceivers[0].slot, 0);
  ASSERT_EQ(room->m_SlotReceivers[1].slot, 1);
  char audio[94] = {};
  room->SlotReceiver(0)->KillAudioTimer();
  room->SlotReceiver(1)->KillAudioTimer();
  for (int i = 0; i < 5; ++i) {
    room->OnRcvChatAudio(777, audio, sizeof audio);
    room->OnRcvChatAudio(778, audio, sizeof audio);
  }
  ASSERT_EQ(room->SlotReceiver(0)->GetReceivedAudioCount(), 5u);
  ASSERT_EQ(room->SlotReceiver(1)->GetReceivedAudioCount(), 5u);
  CWnd* button = room->GetDlgItem(media::IDC_ROOM_SOUND_BUTTON);
  ASSERT_NE(button, nullptr);
  CString caption;
  button->GetWindowText(caption);
  ASSERT_EQ(std::string(caption.GetString()), "关闭声音");
  ASSERT_EQ("", plat::ui::UserClickItem(room, media::IDC_ROOM_SOUND_BUTTON));
  button->GetWindowText(caption);
  EXPECT_EQ(std::string(caption.GetString()), "打开声音");
  Pump();
  EXPECT_FALSE(room->m_SoundOn);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(room->SlotReceiver(i)->GetReceivedAudioCount(), 0u) << i;
    EXPECT_EQ(room->SlotReceiver(i)->GetDecodeQueueCount(), 0u) << i;
  }
  ASSERT_EQ("", plat::ui::UserClickItem(room, media::IDC_ROOM_SOUND_BUTTON));
  button->GetWindowText(caption);
  EXPECT_EQ(std::string(caption.GetString()), "关闭声音");
  Pump();
  EXPECT_TRUE(room->m_SoundOn);
}

TEST_F(RoomSlotsTest, TenRoomShowsTenSlotsWithTheOwnCameraAndRendersToPng) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 6);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(room->m_SlotShows.size(), 10u);
  for (auto& show : room->m_SlotShows) EXPECT_NE(show->GetSafeHwnd(), nullptr);
  // The window started its own media on the first slot.
  EXPECT_TRUE(room->m_MediaStarted);
  EXPECT_EQ(room->FindSlotByUin(kMe), 0);
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  CAVIODevManagerProbe probe(devices);
  EXPECT_EQ(probe.Endpoint(0), room->Sender());
  // The camera on the own slot; the video switch of the own slot's menu
  // turns it off and on.
  if (!room->m_VideoOn) {
    Choose(room, kMe, media::ID_ROOM_VIDEOSWITCH);
  }
  ASSERT_TRUE(room->m_VideoOn);
  Choose(room, kMe, media::ID_ROOM_VIDEOSWITCH);
  EXPECT_FALSE(room->m_VideoOn);
  EXPECT_EQ(devices.GetLocalVideoRcvWnd(), nullptr);
  EXPECT_EQ(devices.GetVideoSend(), 0);
  Choose(room, kMe, media::ID_ROOM_VIDEOSWITCH);
  EXPECT_TRUE(room->m_VideoOn);
  EXPECT_EQ(devices.GetVideoSend(), 1);
  EXPECT_EQ(devices.GetLocalVideoRcvWnd(), room->m_SlotShows[0]->GetSafeHwnd());
  AddMember(room, 777, "bob", 2);
  room->PostMessage(media::WM_ROOM_MICREFRESH, 0, 0);
  Pump();
  EXPECT_EQ(room->FindSlotByUin(777), 1);

  CRect own;
  room->m_SlotShows[0]->GetWindowRect(&own);
  CRect window;
  room->GetWindowRect(&window);
  own.OffsetRect(-window.left, -window.top);
  // The picture's part of the slot: above the strip of name and buttons,
  // whose coloured dots are no camera, and inside the slot's dark frame.
  own.bottom = own.top + own.Height() * 2 / 3;
  own.DeflateRect(4, 4);
  const auto colourful = [&](const QImage& image) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(own.top)); y < std::min(image.height(), static_cast<int>(own.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(own.left)); x < std::min(image.width(), static_cast<int>(own.right)); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.saturation() > 120 && c.value() > 80) ++n;
      }
    return n;
  };
  QImage shot;
  const bool coloured = WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(room);
        return !shot.isNull() && colourful(shot) > 2000;
      },
      15000);
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  shot.save(QString::fromUtf8(SALLIVO_ARTEFACTS) + QStringLiteral("/room_window_ten_slots.png"));
  EXPECT_TRUE(coloured);

  // The own photo, taken by a click on the slot's photo icon while the
  // room's video chat runs: saved by the device manager under the photo
  // folder, then asked about; Yes opens it.
  room->m_ConfState = 2;
  {
    plat::TestClock::Install(0, std::time(nullptr));
    const std::string stamp = IMPTPChat::FormatPhotoTimestamp(plat::Now());
    plat::ui::RecordingAnswerer answers;
    answers.QueueAnswer(IDYES);
    std::vector<plat::ui::ShellRequest> opened;
    plat::ui::SetShellHook([&](const plat::ui::ShellRequest& r) {
      opened.push_back(r);
      return true;
    });
    const std::string clicked = ClickSlotIcon(room, kMe, kPhotoIcon);
    plat::ui::SetShellHook(nullptr);
    plat::TestClock::Uninstall();
    ASSERT_EQ(clicked, "");
    const std::string winPath = room->m_RootDir + "photo\\myphoto\\" + stamp + ".bmp";
    std::string native;
    ASSERT_TRUE(plat::NativePath(winPath, native));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(native))) << native;
    const auto boxes = answers.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(boxes[0].text), "照片已经保存到本地\n路径" + winPath + "\n您现在是否需要打开此照片?");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::string(opened[0].file.GetString()), winPath);
  }

  room->StopOwnMedia();
  EXPECT_EQ(probe.Endpoint(0), nullptr);
}

TEST_F(RoomSlotsTest, PhotoOfAMemberOnNoSlotOrWithoutATimeStampAsksNothing) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  plat::ui::RecordingAnswerer answers;
  std::vector<plat::ui::ShellRequest> opened;
  plat::ui::SetShellHook([&](const plat::ui::ShellRequest& r) {
    opened.push_back(r);
    return true;
  });
  room->SendMessage(IMPTPChat::WM_ROOM_SLOTPHOTO, 0, 777);
  EXPECT_EQ(room->m_SelectedUin, 777u);
  std::string native;
  ASSERT_TRUE(plat::NativePath(room->m_RootDir + "photo\\777", native));
  EXPECT_TRUE(QDir(QString::fromStdString(native)).isEmpty());
  // A clock whose time has no local date: no name, so nothing at all.
  plat::TestClock::Install(0, static_cast<std::time_t>(INT64_MAX));
  room->SendMessage(IMPTPChat::WM_ROOM_SLOTPHOTO, 0, kMe);
  plat::TestClock::Uninstall();
  plat::ui::SetShellHook(nullptr);
  ASSERT_TRUE(plat::NativePath(room->m_RootDir + "photo\\myphoto", native));
  EXPECT_TRUE(QDir(QString::fromStdString(native)).isEmpty());
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(RoomSlotsTest, TenRoomLinkEvents) {
  plugin.InitPlugin();  // the links' factory
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 6);
  ASSERT_NE(room, nullptr);
  AddMember(room, kMe + 5, "big", 2);
  AddMember(room, kMe - 5, "small", 2);
  {
    auto* info = room->FindMember(kMe - 5);
    info->m_Flag = 4;
  }
  room->PostMessage(media::WM_ROOM_MICREFRESH, 0, 0);
  Pump();
  ASSERT_GE(room->FindSlotByUin(kMe + 5), 0);
  ASSERT_GE(room->FindSlotByUin(kMe - 5), 0);

  // A 1424 without a link is ignored.
  room->SendMessage(WM_AVIO_CHANNELEVENT, 6, 0);
  EXPECT_TRUE(room->m_PeerLinks.empty());
  // Code 6 from a smaller uin: the peer calls, nothing here.
  IMPTPChat::CIMPTPChatCustom probe(kMe - 5, 9);
  room->SendMessage(WM_AVIO_CHANNELEVENT, 6, reinterpret_cast<LPARAM>(&probe));
  EXPECT_EQ(room->PeerLink(kMe - 5), nullptr);
  // From a larger uin: the own side calls with the room id.
  IMPTPChat::CIMPTPChatCustom request(kMe + 5, 9);
  room->SendMessage(WM_AVIO_CHANNELEVENT, 6, reinterpret_cast<LPARAM>(&request));
  IMPTPChat::CIMPTPChatCustom* called = room->PeerLink(kMe + 5);
  ASSERT_NE(called, nullptr);
  EXPECT_EQ(called->GetRoomId(), 6u);
  EXPECT_EQ(room->m_PeerLinks[kMe + 5].roomType, 1);
  Pump();  // 1639 binds the link to his slot
  EXPECT_EQ(room->m_PeerLinks[kMe + 5].slot, room->FindSlotByUin(kMe + 5));

  // Code 1 (an incoming link) stores it with his name and flag bit 2; code 5
  // registers it and lights his slot's audio indicator.
  auto* incoming = new IMPTPChat::CIMPTPChatCustom(kMe - 5, 9);
  room->SendMessage(WM_AVIO_CHANNELEVENT, 1, reinterpret_cast<LPARAM>(incoming));
  ASSERT_EQ(room->PeerLink(kMe - 5), incoming);
  EXPECT_EQ(std::string(room->m_PeerLinks[kMe - 5].name.GetString()), "small");
  EXPECT_TRUE(room->m_PeerLinks[kMe - 5].flagBit2);
  room->SendMessage(WM_AVIO_CHANNELEVENT, 5, reinterpret_cast<LPARAM>(incoming));
  EXPECT_TRUE(incoming->IsRegistered());
  CAVIODevManagerProbe devices(CAVIODevManager::getInstance());
  EXPECT_EQ(devices.Endpoint(kMe - 5), incoming);
  EXPECT_EQ(room->m_SlotShows[room->FindSlotByUin(kMe - 5)]->m_nAudioActivity, 1u);
  // The voice switch of the selected member.
  EXPECT_TRUE(room->IsPeerVoiceOn(kMe - 5));
  room->m_ConfState = 2;  // the menu offers it while the video chat runs
  Choose(room, kMe - 5, media::ID_ROOM_VOICESWITCH);
  EXPECT_EQ(room->m_SelectedUin, kMe - 5);
  EXPECT_FALSE(room->IsPeerVoiceOn(kMe - 5));

  // Leaving the slot ends his link.
  room->RemoveMemberMedia(kMe - 5);
  EXPECT_EQ(room->PeerLink(kMe - 5), nullptr);
  EXPECT_EQ(devices.Endpoint(kMe - 5), nullptr);
}

TEST_F(RoomSlotsTest, RelayedAudioOfAMemberWithoutALinkMakesOneOnTheUiThread) {
  plugin.InitPlugin();
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 6);
  ASSERT_NE(room, nullptr);
  AddMember(room, 777, "bob", 2);
  room->PostMessage(media::WM_ROOM_MICREFRESH, 0, 0);
  Pump();
  ASSERT_GE(room->FindSlotByUin(777), 0);
  char audio[94] = {};
  std::thread network([&] {
    std::lock_guard<std::recursive_mutex> lock(plugin.m_RoomLock);
    room->OnRcvPeerAudio(777, audio, sizeof audio);
    room->OnRcvPeerAudio(4242, audio, sizeof audio);  // on no slot
  });
  network.join();
  // Not made on the network thread: the window makes it when it runs.
  EXPECT_EQ(room->PeerLink(777), nullptr);
  ASSERT_TRUE(WaitFor([&] { return room->PeerLink(777) != nullptr; }, 5000));
  EXPECT_EQ(room->PeerLink(4242), nullptr);
}

}  // namespace

namespace {

std::string SwitchCaption(CIMPTPChatDlg* room) {
  CWnd* button = room->VideoBar() != nullptr ? room->VideoBar()->GetDlgItem(IMPTPChat::IDC_ADJUST_VIDEOSWITCH) : nullptr;
  if (button == nullptr) return "(none)";
  CString text;
  button->GetWindowText(text);
  return std::string(text.GetString());
}

TEST_F(RoomSlotsTest, VideoSwitchButtonOfTheAdjustBarNamesWhatPressingItDoes) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_TEN, 6);
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(room->m_MediaStarted);
  // Own media started with the window; the caption follows the camera setting.
  IMPTPChat::RoomSettingsRecord settings;
  plugin.GetRoomSettings(6, &settings);
  if (settings.showCameraVideo != 0) {
    EXPECT_EQ(SwitchCaption(room), "关闭视频");
  }
  if (!room->m_VideoOn) {
    ASSERT_EQ("", plat::ui::UserClickItem(room->VideoBar(), IMPTPChat::IDC_ADJUST_VIDEOSWITCH));
  }
  ASSERT_TRUE(room->m_VideoOn);
  EXPECT_EQ(SwitchCaption(room), "关闭视频");
  // Pressed on the bar itself: the video goes off and the button offers it.
  ASSERT_EQ("", plat::ui::UserClickItem(room->VideoBar(), IMPTPChat::IDC_ADJUST_VIDEOSWITCH));
  EXPECT_FALSE(room->m_VideoOn);
  EXPECT_EQ(SwitchCaption(room), "打开视频");
  ASSERT_EQ("", plat::ui::UserClickItem(room->VideoBar(), IMPTPChat::IDC_ADJUST_VIDEOSWITCH));
  EXPECT_TRUE(room->m_VideoOn);
  EXPECT_EQ(SwitchCaption(room), "关闭视频");
  room->StopOwnMedia();
}

TEST_F(RoomSlotsTest, SlotControlsShowTheSettingsWindowForTheOwnUserAndForAMemberOnASlot) {
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  ASSERT_NE(room->m_AVSetDlg, nullptr);
  IMPTPChat::CRoomAVSetDlg* dlg = room->m_AVSetDlg.get();
  ASSERT_NE(dlg->GetSafeHwnd(), nullptr);
  EXPECT_FALSE(dlg->IsWindowVisible());
  CAVIODevManager& devices = CAVIODevManager::getInstance();
  AddMember(room, kMe, "me", 2);
  AddMember(room, 777, "bob", 2);
  ASSERT_TRUE(room->StartOwnMedia(1, 60));
  room->SetMemberMicState(777, 2, 1, 2, 60);
  ASSERT_TRUE(WaitFor([&] { return room->m_SlotReceivers[1].slot == 1; }));

  const auto shown = [&](int id) {
    CWnd* control = dlg->GetDlgItem(id);
    return control != nullptr && control->IsWindowVisible();
  };
  // The own user, the cursor right of 800: 65 pixels further left, 199 wide,
  // with the device controls, showing what the devices send.
  ASSERT_TRUE(::SetCursorPos(900, 300));
  room->SendMessage(IMPTPChat::WM_ROOM_SLOTCONTROLS, 0, kMe);
  EXPECT_EQ(room->m_SelectedUin, kMe);
  ASSERT_TRUE(dlg->IsWindowVisible());
  CRect r;
  dlg->GetWindowRect(&r);
  EXPECT_EQ(r.left, 835);
  EXPECT_EQ(r.top, 300);
  // A borderless pop-up: the size set is that of its client area.
  CRect client;
  dlg->GetClientRect(&client);
  EXPECT_EQ(client.Width(), 199);
  EXPECT_EQ(client.Height(), dlg->FullHeight());
  EXPECT_GT(dlg->FullHeight(), 65);
  for (int id : {IMPTPChat::IDC_AVSET_SPEAKER, IMPTPChat::IDC_AVSET_OUTPUT, IMPTPChat::IDC_AVSET_MIC,
                 IMPTPChat::IDC_AVSET_INPUT})
    EXPECT_TRUE(shown(id)) << id;
  EXPECT_EQ(dlg->GetSoundOn() != 0, devices.GetAudioSend() != 0);
  EXPECT_EQ(dlg->GetVideoOn() != 0, devices.GetVideoSend() != 0);
  EXPECT_EQ(dlg->GetUserNumber(), kMe);
  QImage own = plat::ui::RenderToImage(dlg);
  ASSERT_FALSE(own.isNull());
  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  own.save(QString::fromUtf8(SALLIVO_ARTEFACTS) + QStringLiteral("/room_avset_own.png"));

  // The member on slot 2, whose sound is not taken: 182 x 65 at the cursor,
  // without the device controls, showing his receiver's flags.
  room->SlotReceiver(1)->SetListening(false);
  ASSERT_TRUE(::SetCursorPos(500, 200));
  room->SendMessage(IMPTPChat::WM_ROOM_SLOTCONTROLS, 0, 777);
  EXPECT_EQ(room->m_SelectedUin, 777u);
  ASSERT_TRUE(dlg->IsWindowVisible());
  dlg->GetWindowRect(&r);
  EXPECT_EQ(r.TopLeft(), CPoint(500, 200));
  dlg->GetClientRect(&client);
  EXPECT_EQ(client.Size(), CSize(182, 65));
  for (int id : {IMPTPChat::IDC_AVSET_SPEAKER, IMPTPChat::IDC_AVSET_OUTPUT, IMPTPChat::IDC_AVSET_MIC,
                 IMPTPChat::IDC_AVSET_INPUT})
    EXPECT_FALSE(shown(id)) << id;
  EXPECT_FALSE(dlg->GetSoundOn());
  EXPECT_TRUE(dlg->GetVideoOn());
  EXPECT_EQ(dlg->GetUserNumber(), 777u);
  QImage member = plat::ui::RenderToImage(dlg);
  ASSERT_FALSE(member.isNull());
  member.save(QString::fromUtf8(SALLIVO_ARTEFACTS) + QStringLiteral("/room_avset_member.png"));
  // Its sound switch turned on reaches his receiver.
  EXPECT_FALSE(room->SlotReceiver(1)->IsListening());
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IMPTPChat::IDC_AVSET_SOUND_ON));
  EXPECT_TRUE(dlg->GetSoundOn());
  EXPECT_TRUE(room->SlotReceiver(1)->IsListening());

  // Someone on no slot: nothing is shown.
  dlg->ShowWindow(SW_HIDE);
  room->SendMessage(IMPTPChat::WM_ROOM_SLOTCONTROLS, 0, 888);
  EXPECT_EQ(room->m_SelectedUin, 888u);
  EXPECT_FALSE(dlg->IsWindowVisible());
  room->StopOwnMedia();
}

TEST_F(RoomSlotsTest, ShutterSoundIsAGivenFileOfTheDataRootElseOfTheProgramFolder) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  plat::SetDataRoot(data.path().toStdString());
  host.SetRootDir(plat::DataRoot() + "/");
  const std::string given = plat::ProgramFolder() + "/sound/cap.wav";
  ASSERT_TRUE(QFile::exists(QString::fromStdString(given))) << "the generated shutter sound is missing";
  CIMPTPChatDlg* room = Open(IMPTPChat::ROOM_TYPE_LARGE, 5);
  ASSERT_NE(room, nullptr);
  plat::ui::RecordingAnswerer answers;
  plat::ui::RecordingShell shell;
  std::vector<plat::media::SoundRequest> sounds;
  {
    plat::media::RecordingSounds recorder;
    // A member on no slot: no picture, no question, but the shutter sounds,
    // from the program folder as the data root has no sound of its own.
    room->SendMessage(IMPTPChat::WM_ROOM_SLOTPHOTO, 0, 777);
    // The data root's own copy wins once it is there.
    ASSERT_TRUE(QDir().mkpath(data.path() + "/sound"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(given), data.path() + "/sound/cap.wav"));
    room->SendMessage(IMPTPChat::WM_ROOM_SLOTPHOTO, 0, 777);
    sounds = recorder.Requests();
  }
  plat::SetDataRoot("");
  ASSERT_EQ(sounds.size(), 2u);
  for (const auto& sound : sounds) {
    EXPECT_EQ(sound.flags, static_cast<DWORD>(SND_ASYNC | SND_FILENAME));
    EXPECT_FALSE(sound.stop);
  }
  EXPECT_EQ(sounds[0].target, given);
  EXPECT_EQ(sounds[1].target, data.path().toStdString() + "/sound/cap.wav");
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_TRUE(shell.Requests().empty());
}

}  // namespace
