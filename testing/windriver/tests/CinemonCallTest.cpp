// The media plug-in plays into a call, end to end: two windowed clients call
// each other as the call test has them (the pattern camera, the WAV-file
// sound devices, 甲's microphone a 440 Hz tone and 乙's a 1,000 Hz one). Once
// they talk, 甲's call window is given the command of its hidden effects
// button, as that button would send it, and opens the AV control dialog of
// the media plug-in from the program's plug-in folder. The rest is a
// person's input through the window driver: "音  乐" opens the player with
// its sound list, "添加" answered with the WAV clip plays it, and 乙 hears its
// tone; "视  频", "添加" of the film (not started: the list had an entry),
// the film chosen and "播放" pressed, and 乙's call window shows the film's
// colour. 乙's call window is kept as a render under
// test-artefacts/cinemon-call/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/PeerMediaSupport.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/CinemonSteps.h"
#include "testing/windriver/tests/TalvoFaces.h"
#include "testing/windriver/tests/TalvoSides.h"

using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The IM server double needs port 8000: an address of this run's own.
const std::string kAddressText =
    "127.98." + std::to_string((::getpid() / 254) % 256) + "." + std::to_string(1 + ::getpid() % 254);

constexpr unsigned WM_COMMAND_ = 0x0111;
constexpr int IDC_CONTACTS = 1001;
constexpr int IDC_SEND_VIDEO = 1095;
constexpr int IDOK_ = 1;
constexpr int IDC_CALL_STATUS = 3505;
constexpr int IDC_CALL_QUALITY = 3529;
constexpr int IDC_AVIO_TIME = 3517;
// The call window's hidden button for the media plug-in's dialog.
constexpr int IDC_AVIO_EFFECTS = 3524;
// The call window's video view in its client area, and the client area in a
// render of the whole window.
const QRect kVideo(QPoint(3, 22), QPoint(331, 270));
const QPoint kClientInRender(3, 22);

const char* const kOurPrograms[] = {"Talvo", "QtWebEngineProcess"};

int CallSeconds(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, std::regex("[0-9]+\\.[0-9]kbps  ([0-9]{2}):([0-9]{2}):([0-9]{2})"))) return -1;
  return std::stoi(m[1].str()) * 3600 + std::stoi(m[2].str()) * 60 + std::stoi(m[3].str());
}

// The played sounds of a side: its out-N.wav files by N.
std::map<int, std::string> PlayedFiles(const std::string& folder) {
  std::map<int, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::smatch m;
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, m, std::regex("out-([0-9]+)\\.wav"))) files[std::stoi(m[1].str())] = entry.path().string();
  }
  return files;
}

class CinemonCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "cinemon-call-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    for (TalvoSide* side : {&a_, &b_}) {
      side->driver.Close();
      side->talvo.reset();
    }
    for (TalvoSide* side : {&a_, &b_})
      for (const char* program : kOurPrograms)
        for (int pid : OurProcesses(program, side->folder + "/data")) ::kill(pid, SIGKILL);
    im_.reset();
    std::filesystem::remove_all(scratch_);
  }

  void StartSide(TalvoSide& side, const char* uin, const char* password, const std::string& nickname,
                 const char* peer, const std::string& peerNickname, double hertz) {
    SeedSide(bin_, scratch_, side, uin, password, nickname, kAddressText, peer, peerNickname);
    if (HasFatalFailure()) return;
    const std::string sound = side.folder + "/sound";
    std::filesystem::create_directories(sound);
    peermedia::WriteTone(sound + "/in.wav", 3, hertz);
    windriver_tests::StartSide(bin_, side, {"TALVO_CAMERA=pattern", "TALVO_SOUND=wav:" + sound});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(side.driver.Screen(1024, 768)) << side.driver.LastError();
  }
  static std::string ChildText(TalvoSide& side, const std::string& parent, int id) {
    std::string text;
    side.driver.Text(parent + "/" + std::to_string(id), &text);
    return text;
  }
  // The side's visible call window: the top-level window with the call's
  // status text; "" when none.
  static std::string CallWindow(TalvoSide& side) {
    const std::vector<windriver::Window> all = side.driver.List();
    for (const windriver::Window& w : all) {
      if (w.parent != "0" || !w.visible) continue;
      for (const windriver::Window& c : all)
        if (c.parent == w.handle && c.id == IDC_AVIO_TIME) return w.handle;
    }
    return std::string();
  }
  void WaitForFriendOnline(TalvoSide& side) {
    const std::string contacts = side.driver.FindControl(side.main, IDC_CONTACTS);
    ASSERT_FALSE(contacts.empty());
    const std::string png = testing_support::ArtefactPath("cinemon-call", "contacts-" + side.name + ".png");
    ASSERT_TRUE(WaitFor(
        [&] { return side.driver.Render(contacts, png) && FriendShownOnline(QImage(QString::fromStdString(png))); },
        30000))
        << side.name << " never showed its friend online\n" << side.talvo->Output();
  }

  std::string scratch_;
  std::string bin_;
  std::unique_ptr<Program> im_;
  TalvoSide a_{"a"};
  TalvoSide b_{"b"};
};

TEST_F(CinemonCallTest, MusicAndThenAFilmFromThePlayerReachTheOtherSideOfACall) {
  const std::string clips = scratch_ + "/clips";
  std::filesystem::create_directories(clips);
  ASSERT_NO_FATAL_FAILURE(MakeClips(bin_, clips));
  StartImServerDouble(bin_, scratch_, kAddressText, im_);
  if (HasFatalFailure()) return;
  StartSide(a_, "10001", "demo1", U8(u8"甲"), "10002", U8(u8"乙"), 440);
  if (HasFatalFailure()) return;
  StartSide(b_, "10002", "demo2", U8(u8"乙"), "10001", U8(u8"甲"), 1000);
  if (HasFatalFailure()) return;
  for (TalvoSide* side : {&a_, &b_}) {
    SignInSide(*side);
    if (HasFatalFailure()) return;
  }
  for (TalvoSide* side : {&a_, &b_}) {
    WaitForFriendOnline(*side);
    if (HasFatalFailure()) return;
  }

  // 甲 calls from the conversation with its video button, 乙 answers.
  OpenConversationOf(a_, U8(u8"乙(10002)发送讯息"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(a_.driver.ClickItem(a_.chat, IDC_SEND_VIDEO)) << a_.driver.LastError();
  std::string ringA;
  ASSERT_TRUE(WaitFor([&] { return !(ringA = TopLevelTitled(a_.driver, U8(u8"语音视频请求"))).empty(); }, 20000));
  ASSERT_TRUE(a_.driver.ClickItem(ringA, IDC_CALL_QUALITY)) << a_.driver.LastError();
  ASSERT_TRUE(a_.driver.ClickItem(ringA, IDOK_)) << a_.driver.LastError();
  std::string ringB;
  const std::string asks = U8(u8"甲向您发出视频语音通话请求，是否接听?");
  ASSERT_TRUE(WaitFor(
      [&] {
        ringB = TopLevelTitled(b_.driver, U8(u8"接听视频语音通话"));
        return !ringB.empty() && ChildText(b_, ringB, IDC_CALL_STATUS) == asks;
      },
      30000))
      << b_.talvo->Output();
  ASSERT_TRUE(b_.driver.ClickItem(ringB, IDOK_)) << b_.driver.LastError();
  std::string callA, callB;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (callA.empty()) callA = CallWindow(a_);
        if (callB.empty()) callB = CallWindow(b_);
        return !callA.empty() && !callB.empty() && CallSeconds(ChildText(a_, callA, IDC_AVIO_TIME)) >= 4 &&
               CallSeconds(ChildText(b_, callB, IDC_AVIO_TIME)) >= 4;
      },
      60000))
      << a_.talvo->Output() << b_.talvo->Output();

  // The effects panel opens only from the call window's effects button,
  // which the window keeps hidden: no person can click it, so its command
  // is posted as the button would send it.
  const std::string effects = a_.driver.FindControl(callA, IDC_AVIO_EFFECTS);
  ASSERT_FALSE(effects.empty());
  bool effectsShown = true;
  for (const windriver::Window& w : a_.driver.List())
    if (w.handle == effects) effectsShown = w.visible;
  EXPECT_FALSE(effectsShown) << "the effects button shows: a person clicks it";
  ASSERT_TRUE(a_.driver.Post(callA, WM_COMMAND_, IDC_AVIO_EFFECTS, 0)) << a_.driver.LastError();
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = TopLevelTitled(a_.driver, ControlDialogTitle())).empty(); }, 20000))
      << a_.talvo->Output();

  // "音  乐": the player with the sound list; "添加" the WAV clip plays it.
  ASSERT_TRUE(a_.driver.ClickItem(dialog, IDC_AVC_MUSIC_)) << a_.driver.LastError();
  std::string player;
  ASSERT_TRUE(WaitFor([&] { return !(player = TopLevelTitled(a_.driver, PlayerTitle())).empty(); }, 20000))
      << a_.talvo->Output();
  // 乙 plays the call's sound into its newest recording.
  const std::map<int, std::string> played = PlayedFiles(b_.folder + "/sound");
  ASSERT_FALSE(played.empty());
  const std::string heard = played.rbegin()->second;
  ASSERT_TRUE(WaitFor([&] { Sound s; return ReadSound(heard, &s) && s.samples.size() >= 3u * s.rate; }, 20000))
      << heard;
  ASSERT_TRUE(a_.driver.Command("answer file " + clips + "/clip.wav")) << a_.driver.LastError();
  ASSERT_TRUE(a_.driver.ClickItem(player, IDC_PLAYER_ADD)) << a_.driver.LastError();
  const size_t start = SoundFrames(heard);
  double before = 0, after = 0;
  EXPECT_TRUE(WaitFor([&] { return ToneBeforeAndAfter(heard, start, &before, &after); }, 30000)) << heard;
  // Loud enough to be the clip's, where it was not before.
  EXPECT_GE(after, kClipToneFloor) << "before " << before << " after " << after;
  EXPECT_LT(before, kClipToneFloor) << "before " << before << " after " << after;

  // "视  频": the player stays, with the WAV clip listed; the film added is
  // not started, then chosen and played.
  ASSERT_TRUE(a_.driver.ClickItem(dialog, IDC_AVC_VIDEO_)) << a_.driver.LastError();
  ASSERT_EQ(TopLevelTitled(a_.driver, PlayerTitle()), player);
  const std::string list = player + "/" + std::to_string(IDC_PLAYER_LIST);
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(a_.driver.Items(list, &rows)) << a_.driver.LastError();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(a_.driver.Command("answer file " + clips + "/clip.avi")) << a_.driver.LastError();
  ASSERT_TRUE(a_.driver.ClickItem(player, IDC_PLAYER_ADD)) << a_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return a_.driver.Items(list, &rows) && rows.size() == 2; }, 10000));
  // The film under its media name, without the playing mark: not started.
  ASSERT_EQ(rows[1].size(), 1u);
  EXPECT_NE(rows[1][0].find("clip"), std::string::npos) << rows[1][0];
  EXPECT_EQ(rows[1][0].find(U8(u8"★")), std::string::npos) << rows[1][0];
  ASSERT_TRUE(a_.driver.Focus(player, IDC_PLAYER_LIST)) << a_.driver.LastError();
  ASSERT_TRUE(a_.driver.Key(list, "{End}")) << a_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return a_.driver.ClickItem(player, IDC_PLAYER_PLAY); }, 10000)) << a_.driver.LastError();

  // 乙's call window shows the film's colour in its video view.
  const QRect video = kVideo.translated(kClientInRender);
  const std::string png = testing_support::ArtefactPath("cinemon-call", "call-b.png");
  std::string seen;
  QImage shot;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (!b_.driver.Render(callB, png)) return false;
        shot = QImage(QString::fromStdString(png));
        if (shot.isNull()) return false;
        const QRgb p = shot.pixel(video.center());
        seen = ColourText(p);
        return Near(p, kClipColour, 40);
      },
      30000))
      << "乙's video view shows " << seen;
  for (const windriver::Window& w : b_.driver.List()) {
    if (w.handle == callB) {
      EXPECT_EQ(shot.size(), QSize(w.width, w.height));
    }
  }

  for (TalvoSide* side : {&a_, &b_}) EndSideForUpdate(*side);
}

// The floor tells the clip's tone from what a recording holds without it:
// silence and white noise, even at full scale, stay under it; the tone
// passes it at a quarter of the clip's level and not at a twentieth, nor at
// full level a semitone away.
TEST(ClipToneFloorTest, SilenceAndNoiseStayUnderItAndTheClipsToneReachesIt) {
  struct Case {
    const char* what;
    double tonePeak;   // of full scale
    double toneHz;
    double noisePeak;  // uniform white noise, of full scale
    bool heard;
  } const cases[] = {
      {"silence", 0, kClipHz, 0, false},
      {"full-scale white noise", 0, kClipHz, 1.0, false},
      {"white noise at the clip's level", 0, kClipHz, 0.5, false},
      {"the clip's tone", 0.5, kClipHz, 0, true},
      {"the tone at a quarter of its level in noise", 0.125, kClipHz, 0.25, true},
      {"the tone at a twentieth of its level", 0.025, kClipHz, 0, false},
      {"a tone a semitone above", 0.5, kClipHz * 1.0595, 0, false},
  };
  for (const int rate : {16000, 44100}) {
    for (const Case& c : cases) {
      std::mt19937 random(20261216);
      std::uniform_real_distribution<double> noise(-1.0, 1.0);
      std::vector<double> samples(3 * static_cast<size_t>(rate));
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 32767 * (c.tonePeak * std::sin(2 * std::numbers::pi * c.toneHz * static_cast<double>(i) / rate) +
                              c.noisePeak * noise(random));
      const double power = Power(samples, 0, samples.size(), rate, kClipHz);
      EXPECT_EQ(power >= kClipToneFloor, c.heard) << c.what << " at " << rate << " Hz: " << power;
    }
  }
}

}  // namespace
