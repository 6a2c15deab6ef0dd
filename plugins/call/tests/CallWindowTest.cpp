// The call window played as a person and as the channel and the device
// library would drive it: placing, answering, refusing and withdrawing a
// call through a real endpoint on a channel (the documents the host was
// asked to send are what reached the peer), the peer's answers, the
// connection with its timer, the end of a call, the device notices, the
// volumes on a fake mixer, the buttons, the waveforms, the photo and the
// loop-back test as a person sees it.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "include/hostadd/HostAddin.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/core/Tick.h"
#include "platform/media/Camera.h"
#include "platform/media/Mixer.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "platform/sys/Path.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowIpc.h"
#include "platform/xml/Markup.h"
#include "plugins/call/AVIOCustom.h"
#include "plugins/call/AVIOCustomFactory.h"
#include "plugins/call/AVIODemoCustom.h"
#include "plugins/call/AVIODlg.h"
#include "plugins/call/tests/CallTestWorld.h"
#include "testing/common/Artefacts.h"

namespace {

using calltest::kPeer;
using plat::media::FakeMixer;
using plat::media::MixerDestinationData;
using testing_support::PumpFor;
using testing_support::WaitFor;

constexpr DWORD kOwn = 10001;
constexpr DWORD kMasterVolume = 1, kWaveVolume = 3, kRecSelect = 5, kMicVolume = 6;
constexpr LONG kHalf = 32767;

std::shared_ptr<FakeMixer> Card() {
  auto fake = std::make_shared<FakeMixer>();
  MixerDestinationData speakers;
  speakers.line = {0x100, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Speakers",
                   {{kMasterVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Volume"}}};
  speakers.sources.push_back({0x101,
                              MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
                              2,
                              "Wave",
                              {{kWaveVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Wave"}}});
  MixerDestinationData rec;
  rec.line = {0x200, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Recording",
              {{kRecSelect, MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE,
                1, 0, 1, 1, "Recording Source"}}};
  rec.sources = {{0x202, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Microphone",
                  {{kMicVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Mic"}}}};
  fake->layout = {speakers, rec};
  for (DWORD id : {kMasterVolume, kWaveVolume}) fake->values[id] = {kHalf, kHalf};
  fake->values[kMicVolume] = {kHalf};
  return fake;
}

class Settings : public IAVIOHost {
 public:
  int GetConfigInt(const char* key, int* value) override {
    const std::string k = key;
    if (k != "WAVEDEVIN" && k != "WAVEDEVOUT" && k != "VIDEOINDEX") return 0;
    *value = 0;
    return 1;
  }
};

// Answers message boxes as the recording answerer does, and tries to close
// the call window while a box is up.
class ClosingAnswerer : public plat::ui::RecordingAnswerer {
 public:
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& request) override {
    if (target) {
      // As the host's close comes while the box is up (a person's close box
      // is blocked by the box then).
      ::SendMessage(target, WM_CLOSE, 0, 0);
      stillThere = ::IsWindow(target);
    }
    return RecordingAnswerer::AnswerMessageBox(request);
  }
  HWND target = nullptr;
  bool stillThere = false;
};

class CallWindow : public calltest::CallWorld {
 protected:
  void SetUp() override {
    CallWorld::SetUp();
    IMContact me;
    me.number = kOwn;
    me.nickname = "甲";
    me.setValid(true);
    host.SetMyInfo(me);
    SetAVIOHost(&settings_);
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::InstallMixerBackend(mixer_);
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Cam"}});
    calltest::FreshChannelManager(kOwn);
    if (HasFatalFailure()) return;
    CUDPChannelManager::getInstance().RegisterCustomFactory("IPVOICE", new CAVIOCustomFactory);
    CAVIODlg::InstallIncomingWindowHook();
    CAVIODevManager::getInstance().SetStatus(0);
  }
  void TearDown() override {
    CAVIODlg::InstallIncomingWindowHook(false);
    for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
      if (CWnd* w = CWnd::FromHandle(e.hwnd)) w->DestroyWindow();
    }
    CloseBoxes();
    CUDPChannelManager::Release();
    CAVIODevManager::Release();
    plat::media::InstallMixerBackend(nullptr);
    plat::media::ForgetCameraTable();
    SetAVIOHost(nullptr);
    if (plat::TestClock::Installed()) plat::TestClock::Uninstall();
    CallWorld::TearDown();
  }

  static CAVIOCustom* NewEndpoint() {
    CUDPChannel* c = CUDPChannelManager::getInstance().creatUDPChannel("IPVOICE", kPeer, 9);
    return c ? dynamic_cast<CAVIOCustom*>(c->getChannelCustom()) : nullptr;
  }
  // A window placing a call to 乙, made as the plug-in makes it.
  CAVIODlg* Outgoing() {
    CAVIOCustom* endpoint = NewEndpoint();
    EXPECT_NE(endpoint, nullptr);
    auto* dlg = new CAVIODlg("IPVOICE", peer, endpoint, 0);
    dlg->InitCall(1, peer, endpoint);
    Hold(dlg);
    return dlg;
  }
  // The window the channel's CALL of 乙 made: the CALL is one this client's
  // own endpoint writes, handed to the manager as coming from 乙.
  CAVIODlg* Incoming(const std::string& note = "hey") {
    std::string call;
    {
      CAVIOCustom* scratch = NewEndpoint();
      EXPECT_NE(scratch, nullptr);
      if (!scratch) return nullptr;
      scratch->SetComment(note);
      DWORD seq = 0;
      scratch->StartCall(seq);
      delete scratch;
      const std::vector<std::string> sent = Docs("CALL");
      EXPECT_FALSE(sent.empty());
      if (sent.empty()) return nullptr;
      call = sent.back().substr(std::string("SendTextMessage 9 10002 ").size());
    }
    host.ClearCalls();
    CMarkup xml;
    EXPECT_TRUE(xml.SetDoc(call)) << call;
    CUDPChannelManager::getInstance().HandleXMLMessage(kPeer, xml);
    auto* dlg = dynamic_cast<CAVIODlg*>(CWnd::FromHandle(Find()));
    if (dlg) Hold(dlg);
    return dlg;
  }
  // Only the test's ticks run the timers.
  static void Hold(CAVIODlg* dlg) {
    if (dlg && dlg->GetCallDlg()) {
      for (UINT_PTR id = 1; id <= 3; ++id) dlg->GetCallDlg()->CWnd::KillTimer(id);
    }
  }
  HWND Find() { return host.FindPluginWindow("IPVOICE", kPeer); }
  // The documents the channel had the host send to 乙 since the last clear.
  std::vector<std::string> Docs(const std::string& type) {
    std::vector<std::string> out;
    const std::string head = "SendTextMessage 9 " + std::to_string(kPeer) + " ";
    for (const std::string& line : host.Calls()) {
      if (line.rfind(head, 0) == 0 && line.find("<TYPE>" + type + "</TYPE>") != std::string::npos) out.push_back(line);
    }
    return out;
  }
  size_t AllDocs() {
    size_t n = 0;
    for (const std::string& line : host.Calls()) n += line.rfind("SendTextMessage", 0) == 0 ? 1 : 0;
    return n;
  }
  // The text of the modeless box with `caption`, closed; "" when none.
  static std::string TakeBox(const char* caption) {
    const HWND h = ::FindWindow(nullptr, caption);
    if (!h) return "";
    CWnd* box = CWnd::FromHandle(h);
    std::string text = box ? Text(box, CIMMsgDlg::kTextId) : "";
    // Its OK button, clicked; a box a person cannot reach fails the case.
    const std::string why = box ? plat::ui::UserClickItem(box, IDOK) : "gone";
    EXPECT_EQ(why, "") << caption;
    if (!why.empty()) ::SendMessage(h, WM_CLOSE, 0, 0);  // clean-up of a box the check found unreachable
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(h); })) << caption;
    return text;
  }
  static void CloseBoxes() {
    for (const char* caption : {"提示", "温馨提示"}) {
      while (!TakeBox(caption).empty()) {
      }
    }
  }
  static CMarkup Doc(const std::string& text) {
    CMarkup xml;
    EXPECT_TRUE(xml.SetDoc(text));
    return xml;
  }
  // Places the call as a person: note "hi", speed first, OK.
  void Place(CAVIODlg* dlg) {
    CAVIOCallDlg* ring = dlg->GetCallDlg();
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(ring->IsWindowVisible());
    ASSERT_EQ("", plat::ui::UserFocus(ring, IDC_CALL_NOTE));
    ASSERT_EQ("", plat::ui::UserKey(ring->GetDlgItem(IDC_CALL_NOTE), "hi"));
    Click(ring, IDC_CALL_SPEED);
    Click(ring, IDOK);
    ASSERT_TRUE(WaitFor([&] { return dlg->GetState() == CALLSTATE_CALLING; }));
  }
  // A placed call that 乙 accepted with `version` and that then connected.
  CAVIODlg* Connected(int version = 3) {
    CAVIODlg* dlg = Outgoing();
    Place(dlg);
    CMarkup accept = Doc("<CMDID VENDER=\"IPVOICE\"><VERSION>" + std::to_string(version) +
                         "</VERSION><AUDIOENCODE>SPEEXSTEREO</AUDIOENCODE><TYPE>ACCEPT</TYPE></CMDID>");
    dlg->GetCallEndpoint()->OnAccept(kPeer, accept);
    EXPECT_EQ(dlg->GetState(), CALLSTATE_CONNECTING);
    dlg->GetCallEndpoint()->OnEstablished(kPeer);
    EXPECT_EQ(dlg->GetState(), CALLSTATE_CONNECTED);
    dlg->CWnd::KillTimer(CAVIODlg::TIMER_AVIO_CALL);
    return dlg;
  }
  static CAVIODevManagerProbe P() { return CAVIODevManagerProbe(CAVIODevManager::getInstance()); }
  static int Status() { return CAVIODevManager::getInstance().GetStatus(); }

  ScratchRegistry registry_;
  Settings settings_;
  std::shared_ptr<FakeMixer> mixer_ = Card();
};

// ---------------------------------------------------------------- placing, answering, withdrawing

TEST_F(CallWindow, PlacingACallCarriesTheNoteAndTheQualityAndCancelWithdrawsIt) {
  CAVIODlg* dlg = Outgoing();
  EXPECT_EQ(dlg->GetState(), CALLSTATE_IDLE);
  EXPECT_FALSE(dlg->IsWindowVisible());
  EXPECT_EQ(Find(), dlg->GetSafeHwnd());
  Place(dlg);
  const std::vector<std::string> calls = Docs("CALL");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("<NOTE>hi</NOTE>"), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find("<QUALITY>1</QUALITY>"), std::string::npos) << calls[0];

  Click(dlg->GetCallDlg(), IDCANCEL);
  ASSERT_TRUE(WaitFor([&] { return Find() == nullptr; }));
  EXPECT_EQ(Docs("CANCELCALL").size(), 1u);
  EXPECT_EQ(Docs("REFUSE").size(), 0u);
}

TEST_F(CallWindow, RefusingAnIncomingCallSendsOneRefuseAndTheWindowGoes) {
  CAVIODlg* dlg = Incoming("hey");
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->GetState(), CALLSTATE_INCOMING);
  EXPECT_TRUE(dlg->GetCallDlg()->IsWindowVisible());
  EXPECT_EQ(Text(dlg->GetCallDlg(), IDC_CALL_NOTE), "hey");
  host.ClearCalls();
  Click(dlg->GetCallDlg(), IDCANCEL);
  ASSERT_TRUE(WaitFor([&] { return Find() == nullptr; }));
  EXPECT_EQ(Docs("REFUSE").size(), 1u);
  EXPECT_EQ(Docs("CANCELCALL").size(), 0u);
}

TEST_F(CallWindow, APeerThatWithdrawsOrRefusesClosesTheWindowWithItsBoxAndNothingIsSent) {
  CAVIODlg* in = Incoming();
  ASSERT_NE(in, nullptr);
  host.ClearCalls();
  in->GetCallEndpoint()->OnCancelCall(kPeer);
  ASSERT_TRUE(WaitFor([&] { return Find() == nullptr; }));
  EXPECT_EQ(TakeBox("温馨提示"), "对方取消了请求！");
  EXPECT_EQ(AllDocs(), 0u);

  CAVIODlg* out = Outgoing();
  Place(out);
  host.ClearCalls();
  out->GetCallEndpoint()->OnRefuse(kPeer);
  ASSERT_TRUE(WaitFor([&] { return Find() == nullptr; }));
  EXPECT_EQ(TakeBox("提示"), "对方拒绝邀请");
  EXPECT_EQ(AllDocs(), 0u);
}

TEST_F(CallWindow, AnAcceptWhileCallingShowsTheCallWindowAndLateAnswersChangeNothing) {
  CAVIODlg* dlg = Outgoing();
  Place(dlg);
  // Events of no endpoint of this window, and codes beyond 8, do nothing.
  dlg->SendMessage(WM_AVIO_CHANNELEVENT, CALL_EVENT_ACCEPT, 0);
  dlg->SendMessage(WM_AVIO_CHANNELEVENT, CALL_EVENT_ACCEPT, 0x1234);
  dlg->SendMessage(WM_AVIO_CHANNELEVENT, 9,
                   reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(dlg->GetCallEndpoint())));
  EXPECT_EQ(dlg->GetState(), CALLSTATE_CALLING);
  CMarkup accept = Doc("<CMDID VENDER=\"IPVOICE\"><VERSION>3</VERSION><TYPE>ACCEPT</TYPE></CMDID>");
  dlg->GetCallEndpoint()->OnAccept(kPeer, accept);
  EXPECT_EQ(dlg->GetState(), CALLSTATE_CONNECTING);
  EXPECT_EQ(Text(dlg, IDC_AVIO_TIME), "等待连接,请稍候...");
  EXPECT_FALSE(dlg->GetCallDlg()->IsWindowVisible());
  EXPECT_TRUE(dlg->IsWindowVisible());
  // A refusal now is too late.
  dlg->GetCallEndpoint()->OnRefuse(kPeer);
  PumpFor(50);
  EXPECT_EQ(dlg->GetState(), CALLSTATE_CONNECTING);
  EXPECT_EQ(TakeBox("提示"), "");
  EXPECT_EQ(Find(), dlg->GetSafeHwnd());
  dlg->DestroyWindow();

  // An accept for a call that rings here changes nothing either.
  CAVIODlg* in = Incoming();
  ASSERT_NE(in, nullptr);
  in->GetCallEndpoint()->OnAccept(kPeer, accept);
  EXPECT_EQ(in->GetState(), CALLSTATE_INCOMING);
  EXPECT_TRUE(in->GetCallDlg()->IsWindowVisible());
  EXPECT_FALSE(in->IsWindowVisible());
}

TEST_F(CallWindow, AFatalStatusShowsInTheRingingDialogOrElseInTheStatusText) {
  CAVIODlg* dlg = Outgoing();
  Place(dlg);
  dlg->GetCallEndpoint()->OnFatalStatus(kPeer, "ONBUSYING");
  EXPECT_EQ(dlg->GetState(), CALLSTATE_FAILED);
  EXPECT_EQ(Text(dlg->GetCallDlg(), IDC_CALL_STATUS), "乙正在进行通话，请稍侯再拨.");
  dlg->DestroyWindow();

  dlg = Outgoing();
  Place(dlg);
  CMarkup accept = Doc("<CMDID VENDER=\"IPVOICE\"><VERSION>3</VERSION><TYPE>ACCEPT</TYPE></CMDID>");
  dlg->GetCallEndpoint()->OnAccept(kPeer, accept);
  dlg->GetCallEndpoint()->OnFatalStatus(kPeer, "ONBUSYING");
  EXPECT_EQ(dlg->GetState(), CALLSTATE_CONNECTING);
  EXPECT_EQ(Text(dlg, IDC_AVIO_TIME), "ONBUSYING");
}

// ---------------------------------------------------------------- connected

TEST_F(CallWindow, TheConnectionRegistersTheEndpointAndTheTimerShowsRateAndCallTime) {
  plat::TestClock::Install(100000);
  CAVIODlg* dlg = Connected(2);
  EXPECT_EQ(P().Endpoint(kPeer), static_cast<IAVIOCustomBase*>(dlg->GetCallEndpoint()));
  EXPECT_EQ(Text(dlg, IDC_AVIO_TIME), "语音视频通讯连结成功!");
  EXPECT_EQ(Status(), 1);
  EXPECT_TRUE(dlg->IsWindowVisible());
  // The version box comes after the channel's report returned.
  EXPECT_TRUE(answers.MessageBoxes().empty());
  ASSERT_TRUE(WaitFor([&] { return answers.MessageBoxes().size() == 1; }));
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].caption), "提示");
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), "对方版本太低，无法正确显示视频，请让对方升级!");

  plat::TestClock::Advance(1000);
  Tick(dlg, CAVIODlg::TIMER_AVIO_CALL, 1);
  const std::regex rate("[0-9]+\\.[0-9]kbps  00:00:01");
  ASSERT_TRUE(WaitFor([&] { return std::regex_match(Text(dlg, IDC_AVIO_TIME), rate); })) << Text(dlg, IDC_AVIO_TIME);
  EXPECT_EQ(Text(dlg, IDC_AVIO_FPS), "0fps");
}

TEST_F(CallWindow, TheStatusTextOfATimerRun) {
  struct Case {
    unsigned bytes;
    DWORD ms;
    int seconds;
    const char* text;
  };
  const Case cases[] = {{12800, 1000, 3725, "100.0kbps  01:02:05"},
                        {0, 1000, 1, "0.0kbps  00:00:01"},
                        {1280, 2000, 599, "5.0kbps  00:09:59"},
                        {256, 0, 36061, "2000.0kbps  10:01:01"}};
  for (const Case& c : cases) EXPECT_EQ(CAVIODlg::RateText(c.bytes, c.ms, c.seconds), c.text);
}

TEST_F(CallWindow, SixSilentSecondsEndTheCall) {
  plat::TestClock::Install(100000);
  CAVIODlg* dlg = Connected();
  const HWND h = dlg->GetSafeHwnd();
  for (int i = 0; i < 5; ++i) {
    plat::TestClock::Advance(1000);
    Tick(dlg, CAVIODlg::TIMER_AVIO_CALL, 1);
  }
  ASSERT_TRUE(WaitFor([&] { return Text(dlg, IDC_AVIO_TIME).find("00:00:05") != std::string::npos; }));
  EXPECT_TRUE(::IsWindow(h));
  plat::TestClock::Advance(1000);
  Tick(dlg, CAVIODlg::TIMER_AVIO_CALL, 1);
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(h); }));
  EXPECT_EQ(P().Endpoint(kPeer), nullptr);
  EXPECT_EQ(TakeBox("提示"), "网络不通,通话已经中断!");
  EXPECT_EQ(Find(), nullptr);
}

TEST_F(CallWindow, ThePeerEndingTheCallClosesTheWindowAndFreesTheDevices) {
  CAVIODlg* dlg = Connected();
  const HWND h = dlg->GetSafeHwnd();
  dlg->GetCallEndpoint()->OnDisconnect(kPeer);
  EXPECT_EQ(P().Endpoint(kPeer), nullptr);
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(h); }));
  EXPECT_EQ(TakeBox("提示"), "对方结束了通话");
  EXPECT_EQ(Status(), 0);
}

// A quiet window stays after the call, and frees the devices all the same:
// otherwise every later call and preview is refused as busy.
TEST_F(CallWindow, AQuietWindowStaysAfterTheCallWithTheDevicesFree) {
  CAVIODlg* dlg = Connected();
  dlg->ProceedQuietly();
  EXPECT_EQ(dlg->IsQuiet(), 1);
  dlg->GetCallEndpoint()->OnDisconnect(kPeer);
  ASSERT_TRUE(WaitFor([&] { return Status() == 0; }));
  PumpFor(50);
  EXPECT_TRUE(::IsWindow(dlg->GetSafeHwnd()));
  EXPECT_EQ(TakeBox("提示"), "");
  EXPECT_EQ(P().Endpoint(kPeer), nullptr);
}

TEST_F(CallWindow, DeviceNoticesShowTheirBoxes) {
  CAVIODlg* dlg = Outgoing();
  const struct {
    WPARAM code;
    const char* text;
  } cases[] = {{AVIO_NOTICE_SOCKET, "Socket发生错误!"},
               {AVIO_NOTICE_MICROPHONE, "音频输入设备初始化失败!"},
               {AVIO_NOTICE_PLAYBACK, "音频输出设备初始化失败!"},
               {AVIO_NOTICE_AUDIO_CODEC, "音频编码解码器初始化失败!"},
               {AVIO_NOTICE_VIDEO_CODEC, "视频编码解码器初始化失败!"},
               {0x40005, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    dlg->PostMessage(WM_AVIO_NOTICE, c.code, 0);
    PumpFor(30);
    EXPECT_EQ(TakeBox("提示"), c.text);
    EXPECT_EQ(Find(), dlg->GetSafeHwnd());
  }
}

// ---------------------------------------------------------------- volumes, buttons, waveforms

TEST_F(CallWindow, TheVolumeTrackbarsSetAndFollowTheMixer) {
  CAVIODlg* dlg = Outgoing();
  dlg->ShowWindow(SW_SHOW);
  auto* speaker = dynamic_cast<CSliderCtrl*>(dlg->GetDlgItem(IDC_AVIO_SPEAKER_VOLUME));
  auto* mic = dynamic_cast<CSliderCtrl*>(dlg->GetDlgItem(IDC_AVIO_MIC_VOLUME));
  ASSERT_NE(speaker, nullptr);
  ASSERT_NE(mic, nullptr);
  // 100 - 32767 * 100 / 65535
  EXPECT_EQ(speaker->GetPos(), 51);
  EXPECT_EQ(mic->GetPos(), 51);
  // Each thumb dragged to the top and let go.
  for (CSliderCtrl* bar : {speaker, mic}) {
    CRect r;
    bar->GetClientRect(&r);
    const int x = r.CenterPoint().x;
    ASSERT_EQ("", plat::ui::UserDrag(bar, x, r.CenterPoint().y, x, r.top + 1));
    EXPECT_EQ(bar->GetPos(), 0);
  }
  EXPECT_EQ(mixer_->Values(kMasterVolume)[0], 64879);
  EXPECT_EQ(mixer_->Values(kWaveVolume)[0], 64879);
  EXPECT_EQ(mixer_->Values(kMicVolume)[0], 65535);
  // A change made elsewhere moves the speaker's thumb.
  mixer_->Values(kWaveVolume) = {16384, 16384};
  mixer_->Raise(kWaveVolume);
  ASSERT_TRUE(WaitFor([&] { return speaker->GetPos() == 75; })) << speaker->GetPos();
}

TEST_F(CallWindow, TheButtonsSwitchVideoSoundPreviewAndOpenTheChat) {
  CAVIODlg* dlg = Outgoing();
  dlg->ShowWindow(SW_SHOW);
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  EXPECT_EQ(Text(dlg, IDC_AVIO_VIDEOSEND), "停止视频");
  Click(dlg, IDC_AVIO_VIDEOSEND);
  EXPECT_EQ(dlg->IsVideoSending(), 0);
  EXPECT_EQ(manager.GetVideoSend(), 0);
  EXPECT_EQ(Text(dlg, IDC_AVIO_VIDEOSEND), "传送视频");
  Click(dlg, IDC_AVIO_VIDEOSEND);
  EXPECT_EQ(manager.GetVideoSend(), 1);
  EXPECT_EQ(Text(dlg, IDC_AVIO_VIDEOSEND), "停止视频");

  for (UINT id : {IDC_AVIO_SPEAKER, IDC_AVIO_MIC}) {
    SCOPED_TRACE(id);
    CWnd* button = dlg->GetDlgItem(static_cast<int>(id));
    ASSERT_NE(button, nullptr);
    const QImage on = plat::ui::RenderToImage(button);
    Click(dlg, id);
    PumpFor(20);
    const QImage off = plat::ui::RenderToImage(button);
    EXPECT_NE(on, off);
    Click(dlg, id);
  }
  EXPECT_EQ(dlg->IsSpeakerOn(), 1);
  EXPECT_EQ(dlg->IsMicOn(), 1);
  Click(dlg, IDC_AVIO_MIC);
  EXPECT_EQ(dlg->IsMicOn(), 0);
  EXPECT_EQ(manager.GetAudioSend(), 0);
  Click(dlg, IDC_AVIO_SPEAKER);
  EXPECT_EQ(dlg->IsSpeakerOn(), 0);

  EXPECT_FALSE(dlg->GetLocalVideoWnd().IsWindowVisible());
  Click(dlg, IDC_AVIO_LOCALVIDEO);
  EXPECT_TRUE(dlg->GetLocalVideoWnd().IsWindowVisible());
  // The preview's own close comes back as 1379 with wParam 0.
  dlg->SendMessage(WM_AVIO_TOGGLEVIDEO, 0, 0);
  EXPECT_FALSE(dlg->GetLocalVideoWnd().IsWindowVisible());

  EXPECT_FALSE(Visible(dlg, IDC_AVIO_REMOTEVIDEO));
  EXPECT_FALSE(Visible(dlg, IDC_AVIO_EFFECTS));
  EXPECT_FALSE(Visible(dlg, IDC_AVIO_CLOSE));
  host.ClearCalls();
  Click(dlg, IDC_AVIO_CHAT);
  const auto calls = host.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "OpenChatWindow 10002"), calls.end());
}

// Pixels of `a` and `b` inside `area` that differ by more than a shade: the
// three channels together by over 150, as dark ink on a light face does.
static int ClearlyDifferent(const QImage& a, const QImage& b, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 150;
    }
  }
  return n;
}

// Sound and microphone are told apart at a glance: each button's off face is
// its on face crossed out, not a shade of it, and the two buttons' faces
// differ from each other in either state.
TEST_F(CallWindow, TheSpeakerAndMicrophoneButtonsShowWhatTheyAreAndWhetherTheyAreOff) {
  CAVIODlg* dlg = Outgoing();
  dlg->ShowWindow(SW_SHOW);
  struct Faces {
    QImage on, off;
  };
  auto faces = [&](UINT id) {
    CWnd* button = dlg->GetDlgItem(static_cast<int>(id));
    Faces f;
    if (!button) return f;
    // Both faces are taken after a click, so the pointer rests on the
    // button alike for the two.
    Click(dlg, id);
    PumpFor(20);
    f.off = plat::ui::RenderToImage(button);
    Click(dlg, id);
    PumpFor(20);
    f.on = plat::ui::RenderToImage(button);
    return f;
  };
  const Faces speaker = faces(IDC_AVIO_SPEAKER);
  const Faces mic = faces(IDC_AVIO_MIC);
  EXPECT_EQ(dlg->IsSpeakerOn(), 1);
  EXPECT_EQ(dlg->IsMicOn(), 1);
  for (const QImage* face : {&speaker.on, &speaker.off, &mic.on, &mic.off}) {
    ASSERT_FALSE(face->isNull());
    ASSERT_EQ(face->size(), speaker.on.size());
  }
  speaker.on.save(QString::fromStdString(testing_support::ArtefactPath("duetto", "avio_speaker_on.png")));
  speaker.off.save(QString::fromStdString(testing_support::ArtefactPath("duetto", "avio_speaker_off.png")));
  mic.on.save(QString::fromStdString(testing_support::ArtefactPath("duetto", "avio_mic_on.png")));
  mic.off.save(QString::fromStdString(testing_support::ArtefactPath("duetto", "avio_mic_off.png")));

  // "Many pixels" is a tenth of the face: a mark, not an edge or a shade.
  const QRect all = speaker.on.rect();
  const int many = all.width() * all.height() / 10;
  const struct {
    const char* what;
    const QImage& a;
    const QImage& b;
  } pairs[] = {{"speaker on/off", speaker.on, speaker.off}, {"mic on/off", mic.on, mic.off},
               {"speaker/mic on", speaker.on, mic.on},      {"speaker/mic off", speaker.off, mic.off},
               {"speaker on/mic off", speaker.on, mic.off}, {"speaker off/mic on", speaker.off, mic.on}};
  for (const auto& pair : pairs) {
    const int n = ClearlyDifferent(pair.a, pair.b, all);
    EXPECT_GE(n, many) << pair.what << ": " << n;
  }
  // The off faces carry red, the cross; the on faces none.
  auto reds = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        n += qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90;
      }
    return n;
  };
  EXPECT_GE(reds(speaker.off), 15);
  EXPECT_GE(reds(mic.off), 15);
  EXPECT_EQ(reds(speaker.on), 0);
  EXPECT_EQ(reds(mic.on), 0);
}

// The level message says who sent it by lParam only: silence from the peer
// (wParam 0) lands in the left window, a sounding microphone (the manager,
// wParam its peak) in the right one.
TEST_F(CallWindow, SoundLevelsDrawIntoTheirOwnWaveWindows) {
  // A microphone that plays a tone over and over.
  const std::string folder = root + "mic/";
  std::filesystem::create_directories(folder);
  std::vector<BYTE> pcm;
  for (int i = 0; i < 16000; ++i) {
    const auto v = static_cast<int16_t>(std::lround(20000.0 * std::sin(2 * 3.14159265358979 * 300 * i / 16000)));
    pcm.push_back(static_cast<BYTE>(v));
    pcm.push_back(static_cast<BYTE>(static_cast<uint16_t>(v) >> 8));
  }
  plat::media::WavWriter writer;
  ASSERT_TRUE(writer.Open(folder + "in.wav", plat::media::PcmFormat{1, 16000, 16}));
  ASSERT_TRUE(writer.Append(pcm.data(), pcm.size()));
  writer.Close();
  plat::media::InstallSoundBackend(plat::media::MakeWavBackend(folder));

  CAVIODlg* dlg = Connected();
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  const auto sounding = [&] {
    unsigned len = 0;
    const char* data = manager.GetLocalAudio(len);
    if (!data) return false;
    int loud = 0;
    for (unsigned i = 0; i + 1 < len; i += 2) {
      const int v = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(data[i]) |
                                                               (static_cast<uint8_t>(data[i + 1]) << 8)));
      loud += std::abs(v) > 4000;
    }
    return loud > 10;
  };
  ASSERT_TRUE(WaitFor(sounding, 30000));
  const auto endpoint = reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(dlg->GetCallEndpoint()));
  const auto fromManager = reinterpret_cast<LPARAM>(static_cast<IAVIOInterface*>(&manager));
  dlg->SendMessage(WM_AVIO_LEVEL, 0, endpoint);
  dlg->SendMessage(WM_AVIO_LEVEL, 16384, fromManager);
  // Nobody's: nothing.
  dlg->SendMessage(WM_AVIO_LEVEL, 0, 0x1234);
  // Rendered at once: no event runs in between, so the idle line (150 ms
  // after the data) cannot come first.
  // Rows holding the line colour, over the whole window.
  const auto lineRows = [](CIpWaveShow& wave) {
    const QImage image = plat::ui::RenderToImage(&wave);
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
      bool line = false;
      for (int x = 0; x < image.width() && !line; ++x) line = (image.pixel(x, y) & 0xFFFFFFu) == 0x4178C1u;
      rows += line;
    }
    return rows;
  };
  EXPECT_EQ(lineRows(dlg->GetRemoteWave()), 1);
  EXPECT_GT(lineRows(dlg->GetLocalWave()), 4);
  plat::media::SetSoundBackend("null");
}

// A window made for one contact that goes on to call 乙 is found under 乙.
TEST_F(CallWindow, InitCallMovesTheWindowToThePeersId) {
  IMContact other;
  other.number = 10003;
  other.nickname = "丙";
  auto* dlg = new CAVIODlg("IPVOICE", other, nullptr, 0);
  EXPECT_EQ(host.FindPluginWindow("IPVOICE", 10003), dlg->GetSafeHwnd());
  CAVIOCustom* endpoint = NewEndpoint();
  ASSERT_NE(endpoint, nullptr);
  dlg->InitCall(1, peer, endpoint);
  Hold(dlg);
  EXPECT_EQ(host.FindPluginWindow("IPVOICE", 10003), nullptr);
  EXPECT_EQ(Find(), dlg->GetSafeHwnd());
  EXPECT_EQ(dlg->GetPeerUin(), kPeer);
  EXPECT_EQ(Text(dlg->GetCallDlg(), IDC_CALL_NICK), "乙");
  CString title;
  dlg->GetWindowText(title);
  EXPECT_EQ(std::string(title), "语音视频聊天");
  Place(dlg);
  EXPECT_EQ(Docs("CALL").size(), 1u);
}

// Closing the call window ends a connected call and lets the devices go.
TEST_F(CallWindow, ClosingTheWindowEndsTheCall) {
  CAVIODlg* dlg = Connected();
  const HWND h = dlg->GetSafeHwnd();
  const CRect box = dlg->CloseRect();
  ASSERT_FALSE(box.IsRectEmpty());
  ASSERT_EQ("", plat::ui::UserClickFrame(dlg, box.CenterPoint().x, box.CenterPoint().y));
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(h); }));
  EXPECT_EQ(P().Endpoint(kPeer), nullptr);
  EXPECT_EQ(Find(), nullptr);
  EXPECT_EQ(TakeBox("提示"), "");
}

// The hidden effects button's command (from the plug-in's menu) opens the
// media plug-in's panel and closes it again.
class MediaPlugin : public HostAddin {
 public:
  std::string GetPluginClassName() override { return CAVIODlg::kEffectsPluginClass; }
  HWND InvokeFromPlugin(HWND caller) override {
    callers.push_back(caller);
    return panel.GetSafeHwnd();
  }
  std::vector<HWND> callers;
  calltest::CallWnd panel{{WM_CLOSE, WM_DESTROY}};
};

TEST_F(CallWindow, TheEffectsCommandOpensAndClosesTheMediaPluginsPanel) {
  MediaPlugin media;
  host.AddPlugin(&media);
  // The call window goes while the host still knows the media plug-in: its
  // end asks the host for the call plug-in by class.
  struct CloseWindowsFirst {
    ~CloseWindowsFirst() {
      for (const PluginWindowEntry& e : IMBase::GetPluginWindowList()) {
        if (CWnd* w = CWnd::FromHandle(e.hwnd)) w->DestroyWindow();
      }
    }
  } closeFirst;
  CAVIODlg* dlg = Outgoing();
  // The button is hidden in the call window: no person clicks it, so the
  // command comes as the plug-in's menu sends it.
  EXPECT_EQ("hidden", plat::ui::UserClickItem(dlg, IDC_AVIO_EFFECTS));
  dlg->SendMessage(WM_COMMAND, IDC_AVIO_EFFECTS, 0);
  ASSERT_EQ(media.callers.size(), 1u);
  EXPECT_EQ(media.callers[0], dlg->GetSafeHwnd());
  EXPECT_EQ(dlg->GetEffectsWnd(), media.panel.GetSafeHwnd());
  dlg->SendMessage(WM_COMMAND, IDC_AVIO_EFFECTS, 0);
  EXPECT_EQ(dlg->GetEffectsWnd(), nullptr);
  const auto got = media.panel.Got();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<0>(got[0]), static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(std::get<0>(got[1]), static_cast<UINT>(WM_DESTROY));
}

// ---------------------------------------------------------------- photo

TEST_F(CallWindow, ThePhotoIsSavedOnlyInACallAndOnlyWhenWritten) {
  plat::TestClock::Install(1000, 1700000000);
  // Loop-back: the own picture, nothing to take.
  IMContact me = host.MyInfo();
  auto* loop = new CAVIODlg("IPVOICE", me, nullptr, 0);
  loop->InitCall(0, me, nullptr);
  loop->ShowWindow(SW_SHOW);
  Click(loop, IDC_AVIO_PHOTO);
  EXPECT_FALSE(std::filesystem::exists(root + "photo"));
  loop->DestroyWindow();

  CAVIODlg* dlg = Connected();
  const std::time_t now = plat::Now();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%m%d%H%M%S", &local);
  const std::string file = root + "photo/10002/" + stamp + ".bmp";
  // Nothing can be written where the file goes: no shutter, no box.
  std::filesystem::create_directories(file);
  Click(dlg, IDC_AVIO_PHOTO);
  EXPECT_TRUE(sounds.Requests().empty());
  EXPECT_TRUE(answers.MessageBoxes().empty());
  std::filesystem::remove(file);

  ClosingAnswerer closer;
  closer.target = dlg->GetSafeHwnd();
  closer.QueueAnswer(IDNO);
  Click(dlg, IDC_AVIO_PHOTO);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  ASSERT_EQ(sounds.Requests().size(), 1u);
  ASSERT_EQ(closer.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(closer.MessageBoxes()[0].caption), "Xolva提示");
  EXPECT_NE(std::string(closer.MessageBoxes()[0].text).find("照片已经保存到本地"), std::string::npos);
  EXPECT_TRUE(closer.stillThere);
  EXPECT_TRUE(::IsWindow(closer.target));
  EXPECT_EQ(dlg->IsCloseAllowed(), 1);
  EXPECT_TRUE(shell.Requests().empty());
}

// ---------------------------------------------------------------- loop-back as a person sees it

TEST_F(CallWindow, TheLoopBackWindowShowsTheOwnPictureAboveBothWaves) {
  IMContact me = host.MyInfo();
  auto* dlg = new CAVIODlg("IPVOICE", me, nullptr, 0);
  auto* loop = new CAVIODemoCustom(kOwn);
  dlg->InitCall(0, me, loop);
  EXPECT_EQ(dlg->IsLoopbackRunning(), 1);
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_FALSE(dlg->GetCallDlg()->IsWindowVisible());
  EXPECT_FALSE(Enabled(dlg, IDC_AVIO_VIDEOSEND));
  CString title;
  dlg->GetWindowText(title);
  EXPECT_EQ(std::string(title), "我的视频");
  ASSERT_TRUE(WaitFor([&] { return dlg->GetVideoView().HasFrame(); }, 30000));
  PumpFor(100);
  const QImage image = plat::ui::RenderToImage(dlg);
  image.save(QString::fromStdString(testing_support::ArtefactPath("duetto", "call_window_loopback.png")));
  CRect window;
  dlg->GetWindowRect(&window);
  CPoint at(0, 0);
  dlg->ClientToScreen(&at);
  at = CPoint(at.x - window.left, at.y - window.top);
  const auto px = [&](int x, int y) { return image.pixel(at.x + x, at.y + y) & 0xFFFFFFu; };
  // The eight bars across the embedded view, at its middle row.
  const CRect video(CAVIODlg::kVideoRect);
  const QRgb bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const QRgb got = px(video.left + video.Width() * (2 * i + 1) / 16, video.top + video.Height() / 2);
    EXPECT_NEAR(qRed(got), qRed(bars[i]), 48);
    EXPECT_NEAR(qGreen(got), qGreen(bars[i]), 48);
    EXPECT_NEAR(qBlue(got), qBlue(bars[i]), 48);
  }
  // Both wave windows below it in their own ground, the window's ground
  // around them.
  EXPECT_EQ(px(video.left + 10, video.bottom + 7), 0xF1F6FDu);
  EXPECT_EQ(px(video.right - 10, video.bottom + 7), 0xF1F6FDu);
  EXPECT_EQ(px(video.CenterPoint().x, video.bottom + 14), 0xD7EEFDu);
  EXPECT_EQ(px(video.CenterPoint().x, video.bottom + 2), 0xD7EEFDu);
  EXPECT_EQ(px(1, 1), 0xD7EEFDu);
  dlg->DestroyWindow();
}

}  // namespace
