// What the audio/video panel tests share: the default skin in the shared
// tables, a fake mixer card with a speaker line (master and wave-out) and a
// recording line (microphone), a recording plug-in host that also keeps the
// favourites asked for, the plug-in object as the module's plug-in, and a
// room window that records what the panels send and post it and the lines
// they add to its text chat.
#pragma once

#include <gtest/gtest.h>

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/Mixer.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/SliderNotify.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/RoomAVSetDlg.h"
#include "plugins/chatroom/SlotWindows.h"
#include "plugins/chatroom/VideoAdjust.h"
#include "testing/pluginhost/RecordingHost.h"

namespace avpanel_test {

using plat::media::FakeMixer;
using plat::media::MixerDestinationData;

// Ids of the fake card's controls.
constexpr DWORD kMasterVolume = 1, kMasterMute = 2, kWaveVolume = 3, kWaveMute = 4, kRecSelect = 5, kMicVolume = 6;
constexpr LONG kMax = 65535;

// Builds a new card on each call, so a test can change its layout or values without touching
// another's. The channel counts (2 for speakers and wave, 1 for the microphone) match the number
// of values SetUp stores for each volume.
inline std::shared_ptr<FakeMixer> Card() {
  auto fake = std::make_shared<FakeMixer>();
  MixerDestinationData speakers;
  speakers.line = {0x100, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Speakers",
                   {{kMasterVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, kMax, kMax, "Volume"},
                    {kMasterMute, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, 0, 0, 1, 1, "Mute"}}};
  speakers.sources.push_back({0x101,
                              MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
                              2,
                              "Wave",
                              {{kWaveVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, kMax, kMax, "Wave"},
                               {kWaveMute, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 0, 0, 1, 1, "Mute"}}});
  MixerDestinationData rec;
  // The recording line itself carries only the source selector; the input volume belongs to the
  // microphone source below it.
  rec.line = {0x200, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Recording",
              {{kRecSelect, MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE,
                1, 0, 1, 1, "Recording Source"}}};
  rec.sources = {{0x201, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Microphone",
                  {{kMicVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, kMax, kMax, "Mic"}}}};
  fake->layout = {speakers, rec};
  return fake;
}

// A host that also keeps the favourites and answers the device settings.
class PanelHost : public RecordingHost {
 public:
  // Room 7 of type 1 named "test room" is recorded as "AddFavoriteRoom 7 1 test room", so a test
  // can compare the whole call as one string.
  void AddFavoriteRoom(DWORD roomId, int roomType, CString name) override {
    Record("AddFavoriteRoom " + std::to_string(roomId) + " " + std::to_string(roomType) + " " +
           std::string(name.GetString()));
  }
  // Every key reads as 0 and counts as found, so code under test never falls back to a default for
  // a missing setting.
  bool GetConfigInt(std::string key, int* value) override {
    Record("GetConfigInt " + key);
    if (value) *value = 0;
    return true;
  }
};

// A media player plug-in that records what the panel asks of it.
class FakePlayer : public HostAddin {
 public:
  // Shares the constant with the panel's header, so the two cannot drift apart.
  std::string GetPluginClassName() override { return IMPTPChat::kPlayerPluginClass; }
  // Opens nothing and returns null; a test checks the recorded caller window and fid instead.
  HWND InvokeFromFidPlugin(HWND caller, DWORD fid) override {
    invoked.push_back({caller, fid});
    return nullptr;
  }
  DWORD Destroyfid(DWORD fid) override {
    destroyed.push_back(fid);
    return 0;
  }
  std::vector<std::pair<HWND, DWORD>> invoked;
  std::vector<DWORD> destroyed;
};

struct Received {
  UINT message;
  WPARAM wParam;
  IMPTPChat::AVSwitchParam avSwitch;  // for WM_ROOM_AVSETTING
};

// The room window the panels report to.
class RecordingRoom : public CDialog, public IMPTPChat::IRoomWindow {
 public:
  RecordingRoom(DWORD roomId, WORD roomType) : CDialog(9301), m_roomId(roomId), m_roomType(roomType) {
    using namespace IMPTPChat;
    for (UINT m : {WM_ROOM_AVSETTING, WM_ROOM_TAKEMIC, WM_ROOM_VIDEOCHAT, WM_ROOM_PHOTO}) {
      // m is captured by value because the loop variable is gone when the message comes. The
      // handlers also hold this, so the room must stay where it was built.
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        Received r{m, w, {}};
        // The sender's structure may be gone after the call, so its content is copied, not the
        // pointer. For the other messages avSwitch stays zeroed.
        if (m == WM_ROOM_AVSETTING && l) r.avSwitch = *reinterpret_cast<AVSwitchParam*>(l);
        received.push_back(r);
        return 0;
      });
    }
  }
  ~RecordingRoom() override {
    // Closes the window while this object, with the handlers' targets, is still whole.
    if (GetSafeHwnd()) DestroyWindow();
  }
  bool Open(int width, int height) {
    static const DlgTemplate t = [] {
      DlgTemplate d;
      d.id = 9301;
      d.caption = "room";
      d.cx = 300;
      d.cy = 300;
      d.style = WS_POPUP | WS_CLIPCHILDREN;
      return d;
    }();
    if (!CreateIndirect(t, nullptr)) return false;
    // Template sizes are dialog units, so the exact pixel size the test asked for is set
    // afterwards.
    MoveWindow(0, 0, width, height);
    ShowWindow(SW_SHOW);
    return true;
  }
  // Keeps the order of arrival, so one comparison checks both which messages came and their
  // sequence.
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const Received& r : received) out.push_back(r.message);
    return out;
  }

  DWORD GetRoomId() const override { return m_roomId; }
  WORD GetRoomType() const override { return m_roomType; }
  CString GetRoomName() const override { return "test room"; }
  DWORD GetMyUin() const override { return 1000; }
  // This room has no members: lookups give null, flags are 0 and the actions do nothing. Only the
  // chat lines and the video switch calls are kept for the test.
  IMPTPChat::CChatUserInfo* FindMember(DWORD) override { return nullptr; }
  int GetMemberInfo(DWORD, IMPTPChat::CChatUserInfo** out) override {
    *out = nullptr;
    return 0;
  }
  void GetMemberName(DWORD uin, CString& out) override { out.Format("%d", static_cast<int>(uin)); }
  WORD GetMemberFlags(DWORD) override { return 0; }
  WORD GetMyMemberFlags() override { return 0; }
  void ConfirmBlacklist(DWORD) override {}
  void ConfirmForbidChat(DWORD) override {}
  void ConfirmKickOutOfRoom(DWORD, DWORD) override {}
  ChatConnection* GetConnection() override { return nullptr; }
  bool IsMicHolder(DWORD) override { return false; }
  void SetMicCommandTarget(DWORD) override {}
  bool GetPublicScreenFlag() override { return false; }
  bool GetEnterLeaveFlag() override { return false; }
  CWnd* GetStageLog() override { return nullptr; }
  CWnd* GetGiftChooser() override { return nullptr; }
  bool IsMemberHidden(DWORD) override { return false; }
  void OnGiftShown(DWORD, DWORD, int) override {}
  void AddChatSystemLine(const CString& text) override { lines.emplace_back(text.GetString()); }
  void OnVideoSwitch() override { ++videoSwitches; }

  std::vector<Received> received;
  std::vector<std::string> lines;
  int videoSwitches = 0;

 private:
  DWORD m_roomId;
  WORD m_roomType;
};

class AVPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.isValid());
    // The registry goes to the scratch folder first, so nothing the later steps or the test write
    // outlasts the test. The skin is loaded before the picture tables are filled, and each ASSERT
    // ends SetUp at the step that failed.
    plat::SetRegistryRoot(scratch.path().toStdString() + "/reg");
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::InstallMixerBackend(fake);
    // Both output volumes start at 65535 / 4 = 16383 on two channels and the microphone at 32767
    // on its single one, away from both ends, so a change in either direction shows.
    for (DWORD id : {kMasterVolume, kWaveVolume}) fake->Values(id) = {kMax / 4, kMax / 4};
    fake->Values(kMicVolume) = {kMax / 2};
    previousPlugin = IMPTPChat::g_pPlugin;
    IMPTPChat::g_pPlugin = &plugin;
  }
  void TearDown() override {
    // Puts the previous plug-in back before the fixture's own one is destroyed, so the global
    // never points to a dead object.
    IMPTPChat::g_pPlugin = previousPlugin;
    plat::media::InstallMixerBackend(nullptr);
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    plat::SetRegistryRoot("");
  }
  // A person drags slider `id` of `wnd` by its thumb towards position
  // `wanted` and lets go (the release is what the panels act on). A short
  // slider has fewer pixels than positions: the pointer stops on the pixel
  // whose position is nearest to `wanted`, and `got` says which it was.
  static void DragTo(CWnd& wnd, int id, int wanted, int* got = nullptr) {
    CSliderCtrl* slider = Slider(wnd, id);
    // A failed ASSERT in this helper leaves only the helper; the calling test goes on with the
    // failure recorded.
    ASSERT_NE(nullptr, slider) << id;
    auto* qs = qobject_cast<QSlider*>(slider->GetWidget());
    ASSERT_NE(nullptr, qs) << id;
    const bool across = qs->orientation() == Qt::Horizontal;
    QStyleOptionSlider opt;
    opt.initFrom(qs);
    opt.orientation = qs->orientation();
    opt.minimum = qs->minimum();
    opt.maximum = qs->maximum();
    // A horizontal slider is upside down only when its appearance is inverted, a vertical one only
    // when it is not, because a vertical slider normally has its minimum at the bottom.
    opt.upsideDown = qs->invertedAppearance() != !across;
    opt.sliderPosition = qs->sliderPosition();
    opt.sliderValue = qs->value();
    const QRect groove = qs->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, qs);
    const QRect thumb = qs->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, qs);
    const int length = across ? thumb.width() : thumb.height();
    const int first = across ? groove.x() : groove.y();
    // The number of pixels the thumb's leading edge can travel: a groove from 0 to 99 with a thumb
    // 10 long gives 90.
    const int span = (across ? groove.right() : groove.bottom()) - length + 1 - first;
    ASSERT_GT(span, 0) << id;
    const auto valueAt = [&](int at) {
      return QStyle::sliderValueFromPosition(opt.minimum, opt.maximum, at, span, opt.upsideDown);
    };
    // Tries every pixel and keeps the first of equally near ones. With 100 positions on a span of
    // 50, wanting 31 stops at pixel 15, position 30, although pixel 16 (32) is just as near.
    int best = 0;
    for (int at = 1; at <= span; ++at)
      if (std::abs(valueAt(at) - wanted) < std::abs(valueAt(best) - wanted)) best = at;
    const QPoint from = thumb.center();
    // The pointer takes the thumb by its centre, so the pointer moves by the same distance as the
    // edge: from edge 10 to a best pixel of 40 with the groove at 0 is 30.
    const int shift = first + best - (across ? thumb.x() : thumb.y());
    const QPoint to = from + (across ? QPoint(shift, 0) : QPoint(0, shift));
    ASSERT_EQ("", plat::ui::UserDrag(slider, from.x(), from.y(), to.x(), to.y())) << id;
    EXPECT_EQ(valueAt(best), slider->GetPos()) << id;  // the thumb followed the pointer
    if (got) *got = slider->GetPos();
  }
  // A person's click on control `id` of `wnd`.
  static void Click(CWnd& wnd, int id) { EXPECT_EQ("", plat::ui::UserClickItem(&wnd, id)) << id; }
  // The cast is unchecked, so id must name a slider; an id that is not there stays null, which
  // DragTo tests for.
  static CSliderCtrl* Slider(CWnd& wnd, int id) { return static_cast<CSliderCtrl*>(wnd.GetDlgItem(id)); }

  // Declared first and so destroyed last: the folder outlives the plug-in, the host and the card
  // below it.
  QTemporaryDir scratch;
  std::shared_ptr<FakeMixer> fake = Card();
  PanelHost host;
  IMPTPChat::IMPTPChatPlugin plugin;
  IMPTPChat::IMPTPChatPlugin* previousPlugin = nullptr;
};

}  // namespace avpanel_test
