// Two windowed clients call each other with voice and video: the program
// Talvo twice, headless, each with the call plug-in from its plug-in folder,
// the pattern camera and the WAV-file sound devices (甲's microphone a 440 Hz
// tone, 乙's a 1,000 Hz one), and a data root seeded by talvoseed (10001 甲
// and 10002 乙, automatic log-in), signed in to the IM server double on a
// loopback address of this test; the call's media go directly between them.
// A person's input through the window drivers does the rest: 甲's
// conversation's video button clicked, the note typed, the quality chosen,
// the call placed and answered,
// the call window closed from its caption, a second call refused. Each side
// sees the other's bars and hears the other's tone. The ringing dialogs, the
// connected call windows and every played sound are kept as test artefacts
// under test-artefacts/talvo-call/.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "platform/media/WavFile.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/PeerMediaSupport.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/CallSound.h"
#include "testing/windriver/tests/TalvoFaces.h"
#include "testing/windriver/tests/TalvoSides.h"

using testing_support::WaitFor;
using windriver_tests::Program;
using windriver_tests::TalvoSide;

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The IM server double needs port 8000: an address of this run's own (from
// the process id) keeps runs side by side apart.
const std::string kAddressText =
    "127.97." + std::to_string((::getpid() / 254) % 256) + "." + std::to_string(1 + ::getpid() % 254);

constexpr int IDC_CONTACTS = 1001;
constexpr int IDC_SEND_VIDEO = 1095;
constexpr int IDOK_ = 1, IDCANCEL_ = 2;
constexpr int IDC_MSGBOX_TEXT = 990;
// The ringing dialog.
constexpr int IDC_CALL_NOTE = 3500;
constexpr int IDC_CALL_UIN = 3501;
constexpr int IDC_CALL_NICK = 3502;
constexpr int IDC_CALL_STATUS = 3505;
constexpr int IDC_CALL_QUALITY = 3529;
// The call window: its frame rate and status texts, and the embedded video
// view at (3, 22)-(332, 271) of its client area.
constexpr int IDC_AVIO_FPS = 3516;
constexpr int IDC_AVIO_TIME = 3517;
const QRect kVideo(QPoint(3, 22), QPoint(331, 270));
// Where the client area lies in a render of the whole window: inside the
// dialog frame's 3 pixels and below the 19-pixel caption.
const QPoint kClientInRender(3, 22);
// The caption's close button, from the window's right end.
constexpr int kCloseFromRight = 16, kCaptionButtonY = 9;

// The programs a signed-in client may have started: none may outlive it.
const char* const kOurPrograms[] = {"Talvo",     "Ludora",    "Jugaro",   "Patchling",
                                    "Crashpost", "Webrunner", "QtWebEngineProcess"};

// The pattern camera's bars, left to right.
const QRgb kBars[8] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                       qRgb(255, 0, 255),   qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 0, 0)};

// The call time of a status text "R.Rkbps  HH:MM:SS" in seconds; -1 for any
// other text.
int CallSeconds(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, std::regex("[0-9]+\\.[0-9]kbps  ([0-9])([0-9]):([0-5])([0-9]):([0-5])([0-9])")))
    return -1;
  auto d = [&](int i) { return m[i].str()[0] - '0'; };
  return (d(1) * 10 + d(2)) * 3600 + (d(3) * 10 + d(4)) * 60 + d(5) * 10 + d(6);
}

// The eight bars along the middle row of the video view, each sample within
// 48 of its colour on every channel; what was seen otherwise.
std::string BarsMismatch(const QImage& image, const QPoint& client) {
  const QRect video = kVideo.translated(client);
  const int y = video.center().y();
  std::string wrong;
  for (int bar = 0; bar < 8; ++bar) {
    const int x = video.left() + (2 * bar + 1) * video.width() / 16;
    const QRgb p = image.pixel(x, y);
    if (std::abs(qRed(p) - qRed(kBars[bar])) > 48 || std::abs(qGreen(p) - qGreen(kBars[bar])) > 48 ||
        std::abs(qBlue(p) - qBlue(kBars[bar])) > 48) {
      wrong += " bar " + std::to_string(bar) + " at " + std::to_string(x) + "," + std::to_string(y) + " is " +
               std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p));
    }
  }
  return wrong;
}

// The frame number the pattern's sixteen squares along the picture's top
// edge show in the video view, most significant first.
unsigned FrameNumber(const QImage& image, const QPoint& client) {
  const QRect video = kVideo.translated(client);
  const double sx = video.width() / 320.0, sy = video.height() / 240.0;
  unsigned number = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const QRgb p = image.pixel(video.left() + static_cast<int>((bit * 8 + 4) * sx), video.top() + static_cast<int>(4 * sy));
    number = (number << 1) | (qGray(p) > 128 ? 1u : 0u);
  }
  return number;
}

// A WAV file's sound as mono samples (the channels' mean) and its rate.
struct Sound {
  int rate = 0;
  std::vector<double> samples;
  std::string pcm;  // the data chunk's bytes as they are
};

bool ReadSound(const std::string& path, Sound* sound) {
  std::vector<BYTE> bytes;
  plat::media::WavInfo info;
  if (!plat::media::ReadWavFile(path, bytes, info) || info.format.bits != 16 || info.format.channels == 0) return false;
  sound->rate = static_cast<int>(info.format.rate);
  sound->pcm.assign(reinterpret_cast<const char*>(bytes.data()) + info.dataOffset, info.dataBytes);
  const size_t frames = info.dataBytes / (2u * info.format.channels);
  sound->samples.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (unsigned c = 0; c < info.format.channels; ++c) {
      const size_t at = info.dataOffset + (f * info.format.channels + c) * 2;
      sum += static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    sound->samples[f] = sum / info.format.channels;
  }
  return true;
}

// The amplitude of the `hertz` component of samples [from, from + n)
// (Goertzel).
double Amplitude(const std::vector<double>& s, size_t from, size_t n, int rate, double hertz) {
  const double k = 2 * std::cos(2 * std::numbers::pi * hertz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n; ++i) {
    const double s0 = s[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2 * std::sqrt(std::max(0.0, power)) / static_cast<double>(n);
}

// The longest run, in 100 ms windows, in which `strong` is heard (above a
// whisper) and at least ten times stronger than `weak`.
int LongestDominance(const Sound& sound, double strong, double weak) {
  if (sound.rate <= 0) return 0;
  const size_t n = static_cast<size_t>(sound.rate) / 10;
  int run = 0, best = 0;
  for (size_t from = 0; from + n <= sound.samples.size(); from += n) {
    const double a = Amplitude(sound.samples, from, n, sound.rate, strong);
    const double b = Amplitude(sound.samples, from, n, sound.rate, weak);
    run = a >= 500 && a >= 10 * b ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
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

class TwoClientsCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-call-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    for (TalvoSide* side : {&a_, &b_}) {
      side->driver.Close();
      side->talvo.reset();
      // The played sounds, for a person to listen to.
      for (const auto& [n, path] : PlayedFiles(side->folder + "/sound")) {
        std::error_code ec;
        std::filesystem::copy_file(
            path, testing_support::ArtefactPath("talvo-call", side->name + "-out-" + std::to_string(n) + ".wav"),
            std::filesystem::copy_options::overwrite_existing, ec);
      }
    }
    for (TalvoSide* side : {&a_, &b_})
      for (const char* program : kOurPrograms)
        for (int pid : windriver_tests::OurProcesses(program, side->folder + "/data")) ::kill(pid, SIGKILL);
    im_.reset();
    std::filesystem::remove_all(scratch_);
  }

  // Seeds the side, gives it its microphone tone and starts its Talvo with
  // the pattern camera and the WAV-file sound devices.
  void StartSide(TalvoSide& side, const char* uin, const char* password, const std::string& nickname,
                 const char* peer, const std::string& peerNickname, double hertz) {
    windriver_tests::SeedSide(bin_, scratch_, side, uin, password, nickname, kAddressText, peer, peerNickname);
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
  // A visible top-level window of that title; "" when none.
  static std::string TopLevel(TalvoSide& side, const std::string& title) {
    for (const windriver::Window& w : side.driver.List())
      if (w.parent == "0" && w.visible && w.title == title) return w.handle;
    return std::string();
  }
  // The side's call window: the top-level window (visible, unless `hidden`
  // too is asked for) with the call's status text; "" when none.
  static std::string CallWindow(TalvoSide& side, bool hidden = false) {
    const std::vector<windriver::Window> all = side.driver.List();
    for (const windriver::Window& w : all) {
      if (w.parent != "0" || !(w.visible || hidden)) continue;
      for (const windriver::Window& c : all)
        if (c.parent == w.handle && c.id == IDC_AVIO_TIME) return w.handle;
    }
    return std::string();
  }
  static bool Listed(TalvoSide& side, const std::string& handle) {
    for (const windriver::Window& w : side.driver.List())
      if (w.handle == handle) return true;
    return false;
  }
  // The visible box "提示" saying `text`; "" when none.
  static std::string Box(TalvoSide& side, const std::string& text) {
    for (const windriver::Window& w : side.driver.List())
      if (w.parent == "0" && w.visible && w.title == U8(u8"提示") && ChildText(side, w.handle, IDC_MSGBOX_TEXT) == text)
        return w.handle;
    return std::string();
  }
  static const windriver::Window* Find(const std::vector<windriver::Window>& all, const std::string& handle) {
    for (const windriver::Window& w : all)
      if (w.handle == handle) return &w;
    return nullptr;
  }

  // The friend drawn online in the side's contact list.
  void WaitForFriendOnline(TalvoSide& side) {
    const std::string contacts = side.driver.FindControl(side.main, IDC_CONTACTS);
    ASSERT_FALSE(contacts.empty());
    const std::string png = testing_support::ArtefactPath("talvo-call", "contacts-" + side.name + ".png");
    ASSERT_TRUE(WaitFor(
        [&] {
          return side.driver.Render(contacts, png) && windriver_tests::FriendShownOnline(QImage(QString::fromStdString(png)));
        },
        30000))
        << side.name << " never showed its friend online\n" << side.talvo->Output();
  }

  // 甲 clicks the conversation's video button, writes the note, chooses video
  // quality first and places the call. Returns the ringing dialog.
  std::string PlaceCall() {
    std::string ring;
    EXPECT_TRUE(a_.driver.ClickItem(a_.chat, IDC_SEND_VIDEO)) << a_.driver.LastError();
    EXPECT_TRUE(WaitFor([&] { return !(ring = TopLevel(a_, U8(u8"语音视频请求"))).empty(); }, 20000))
        << a_.talvo->Output();
    if (ring.empty()) return ring;
    EXPECT_EQ(ChildText(a_, ring, IDC_CALL_NICK), U8(u8"乙"));
    EXPECT_EQ(ChildText(a_, ring, IDC_CALL_UIN), "10002");
    const std::string note = ring + "/" + std::to_string(IDC_CALL_NOTE);
    EXPECT_TRUE(a_.driver.Focus(ring, IDC_CALL_NOTE)) << a_.driver.LastError();
    EXPECT_TRUE(a_.driver.Key(note, U8(u8"你好"))) << a_.driver.LastError();
    EXPECT_EQ(ChildText(a_, ring, IDC_CALL_NOTE), U8(u8"你好"));
    EXPECT_TRUE(a_.driver.ClickItem(ring, IDC_CALL_QUALITY)) << a_.driver.LastError();
    EXPECT_TRUE(a_.driver.ClickItem(ring, IDOK_)) << a_.driver.LastError();
    const std::string calling = U8(u8"正在向乙请求视频语音通话，请稍侯...");
    EXPECT_TRUE(WaitFor([&] { return ChildText(a_, ring, IDC_CALL_STATUS) == calling; }, 10000))
        << ChildText(a_, ring, IDC_CALL_STATUS);
    const std::vector<windriver::Window> all = a_.driver.List();
    for (const windriver::Window& w : all) {
      if (w.parent != ring) continue;
      if (w.id == IDOK_) {
        EXPECT_FALSE(w.visible) << "the request button stays";
      } else if (w.id == IDCANCEL_) {
        EXPECT_EQ(w.title, U8(u8"取消"));
      }
    }
    return ring;
  }

  // 乙's ringing dialog for 甲's call with the note.
  std::string Ringing() {
    std::string ring;
    const std::string asks = U8(u8"甲向您发出视频语音通话请求，是否接听?");
    EXPECT_TRUE(WaitFor(
        [&] {
          ring = TopLevel(b_, U8(u8"接听视频语音通话"));
          return !ring.empty() && ChildText(b_, ring, IDC_CALL_STATUS) == asks;
        },
        30000))
        << ChildText(b_, ring, IDC_CALL_STATUS) << "\n" << b_.talvo->Output();
    if (ring.empty()) return ring;
    EXPECT_EQ(ChildText(b_, ring, IDC_CALL_NOTE), U8(u8"你好"));
    EXPECT_EQ(ChildText(b_, ring, IDOK_), U8(u8"接受"));
    EXPECT_EQ(ChildText(b_, ring, IDCANCEL_), U8(u8"拒绝"));
    return ring;
  }

  // A render of a window at its shown size, kept as an artefact; the
  // client area's place in it.
  QImage Keep(TalvoSide& side, const std::string& window, const std::string& file) {
    return windriver_tests::RenderSideWindow(side, window, "talvo-call", file);
  }

  std::string scratch_;
  std::string bin_;
  std::unique_ptr<Program> im_;
  TalvoSide a_{"a"};
  TalvoSide b_{"b"};
};

TEST_F(TwoClientsCallTest, TwoWindowedClientsSeeAndHearEachOtherHangUpAndARepeatedCallIsRefused) {
  windriver_tests::StartImServerDouble(bin_, scratch_, kAddressText, im_);
  if (HasFatalFailure()) return;
  StartSide(a_, "10001", "demo1", U8(u8"甲"), "10002", U8(u8"乙"), 440);
  if (HasFatalFailure()) return;
  StartSide(b_, "10002", "demo2", U8(u8"乙"), "10001", U8(u8"甲"), 1000);
  if (HasFatalFailure()) return;
  for (TalvoSide* side : {&a_, &b_}) {
    windriver_tests::SignInSide(*side);
    if (HasFatalFailure()) return;
  }
  for (TalvoSide* side : {&a_, &b_}) {
    WaitForFriendOnline(*side);
    if (HasFatalFailure()) return;
  }

  // 甲 opens the conversation and calls.
  windriver_tests::OpenConversationOf(a_, U8(u8"乙(10002)发送讯息"));
  if (HasFatalFailure()) return;
  const std::string ringA = PlaceCall();
  ASSERT_FALSE(ringA.empty());
  Keep(a_, ringA, "ringing-a.png");
  // The dial tone sounds: a played sound begins with dial.wav's samples.
  Sound dial;
  ASSERT_TRUE(ReadSound(bin_ + "/sound/dial.wav", &dial));
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const auto& [n, path] : PlayedFiles(a_.folder + "/sound")) {
          Sound played;
          if (ReadSound(path, &played) && played.pcm.size() >= dial.pcm.size() / 2 &&
              dial.pcm.compare(0, played.pcm.size(), played.pcm) == 0)
            return true;
        }
        return false;
      },
      20000));

  // 乙 is rung and answers.
  const std::string ringB = Ringing();
  ASSERT_FALSE(ringB.empty());
  Keep(b_, ringB, "ringing-b.png");
  ASSERT_TRUE(b_.driver.ClickItem(ringB, IDOK_)) << b_.driver.LastError();

  // Both call windows connect, then count the call's seconds.
  std::string callA, callB;
  std::vector<std::string> seenA, seenB;
  auto note = [](std::vector<std::string>& seen, const std::string& text) {
    if (seen.empty() || seen.back() != text) seen.push_back(text);
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        if (callA.empty()) callA = CallWindow(a_);
        if (callB.empty()) callB = CallWindow(b_);
        if (!callA.empty()) note(seenA, ChildText(a_, callA, IDC_AVIO_TIME));
        if (!callB.empty()) note(seenB, ChildText(b_, callB, IDC_AVIO_TIME));
        return !seenA.empty() && !seenB.empty() && CallSeconds(seenA.back()) >= 8 && CallSeconds(seenB.back()) >= 8;
      },
      60000))
      << testing::PrintToString(seenA) << testing::PrintToString(seenB) << a_.talvo->Output() << b_.talvo->Output();
  EXPECT_TRUE(TopLevel(a_, U8(u8"语音视频请求")).empty());
  EXPECT_TRUE(TopLevel(b_, U8(u8"接听视频语音通话")).empty());
  for (const auto* seen : {&seenA, &seenB}) {
    const auto connected = std::find(seen->begin(), seen->end(), U8(u8"语音视频通讯连结成功!"));
    ASSERT_NE(connected, seen->end()) << testing::PrintToString(*seen);
    // Then the rate and the call time, one second more each time.
    int last = 0;
    for (auto it = connected + 1; it != seen->end(); ++it) {
      const int seconds = CallSeconds(*it);
      EXPECT_GT(seconds, last) << testing::PrintToString(*seen);
      last = seconds;
    }
    EXPECT_GE(std::count_if(connected + 1, seen->end(), [](const std::string& t) { return CallSeconds(t) > 0; }), 6)
        << testing::PrintToString(*seen);
  }
  for (auto [side, call] : {std::pair{&a_, callA}, std::pair{&b_, callB}}) {
    std::smatch m;
    const std::string fps = ChildText(*side, call, IDC_AVIO_FPS);
    EXPECT_TRUE(std::regex_match(fps, m, std::regex("([0-9]+)fps")) && std::stoi(m[1].str()) >= 1)
        << side->name << " " << fps;
  }

  // Each sees the other's bars; two seconds on, other frame numbers.
  std::map<std::string, unsigned> first;
  for (auto [side, call] : {std::pair{&a_, callA}, std::pair{&b_, callB}}) {
    const QImage image = Keep(*side, call, "call-" + side->name + ".png");
    ASSERT_FALSE(image.isNull());
    const QPoint client = kClientInRender;
    EXPECT_EQ(BarsMismatch(image, client), "") << side->name;
    first[side->name] = FrameNumber(image, client);
  }
  ASSERT_TRUE(WaitFor(
      [&] { return CallSeconds(ChildText(a_, callA, IDC_AVIO_TIME)) >= 10 && CallSeconds(ChildText(b_, callB, IDC_AVIO_TIME)) >= 10; },
      20000));
  for (auto [side, call] : {std::pair{&a_, callA}, std::pair{&b_, callB}}) {
    const QImage image = Keep(*side, call, "call-" + side->name + "-later.png");
    ASSERT_FALSE(image.isNull());
    const QPoint client = kClientInRender;
    EXPECT_EQ(BarsMismatch(image, client), "") << side->name;
    EXPECT_NE(FrameNumber(image, client), first[side->name]) << side->name;
  }

  // 甲 closes its call window from its caption: 乙 is told and its window
  // goes.
  const std::vector<windriver::Window> allA = a_.driver.List();
  const windriver::Window* windowA = Find(allA, callA);
  ASSERT_NE(windowA, nullptr);
  ASSERT_TRUE(a_.driver.ClickFrame(callA, windowA->width - kCloseFromRight, kCaptionButtonY)) << a_.driver.LastError();
  std::string ended;
  EXPECT_TRUE(WaitFor([&] { return !(ended = Box(b_, U8(u8"对方结束了通话"))).empty(); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return !Listed(b_, callB) && !Listed(a_, callA); }, 20000));
  EXPECT_TRUE(CallWindow(a_, true).empty());
  EXPECT_TRUE(CallWindow(b_, true).empty());
  if (!ended.empty()) {
    ASSERT_TRUE(b_.driver.ClickItem(ended, IDOK_)) << b_.driver.LastError();
  }

  // Each heard the other: 乙 甲's 440 Hz, 甲 乙's 1,000 Hz, for three seconds
  // at least.
  for (auto [side, strong, weak] : {std::tuple{&b_, 440.0, 1000.0}, std::tuple{&a_, 1000.0, 440.0}}) {
    int best = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (const auto& [n, path] : PlayedFiles(side->folder + "/sound")) {
            Sound played;
            if (ReadSound(path, &played)) best = std::max(best, LongestDominance(played, strong, weak));
          }
          return best >= 30;
        },
        20000))
        << side->name << " heard " << strong << " Hz over " << weak << " Hz for " << best << " tenths of a second";
  }
  // And heard it as it was sent: its frequency and level all through.
  for (auto [side, peer, hertz] : {std::tuple{&b_, &a_, 440.0}, std::tuple{&a_, &b_, 1000.0}}) {
    std::string wrong;
    EXPECT_TRUE(WaitFor(
        [&] {
          wrong = windriver_tests::HeardToneMismatch(side->folder + "/sound", peer->folder + "/sound/in.wav", hertz, 4.0);
          return wrong.empty();
        },
        20000))
        << side->name << ": " << wrong;
  }

  // 甲 calls again; 乙 refuses: the devices were free again.
  const std::string ringA2 = PlaceCall();
  ASSERT_FALSE(ringA2.empty());
  const std::string ringB2 = Ringing();
  ASSERT_FALSE(ringB2.empty());
  // Each call window waits hidden behind its ringing dialog.
  const std::string callA2 = CallWindow(a_, true), callB2 = CallWindow(b_, true);
  EXPECT_FALSE(callA2.empty());
  EXPECT_FALSE(callB2.empty());
  ASSERT_TRUE(b_.driver.ClickItem(ringB2, IDCANCEL_)) << b_.driver.LastError();
  std::string refused;
  EXPECT_TRUE(WaitFor([&] { return !(refused = Box(a_, U8(u8"对方拒绝邀请"))).empty(); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return !Listed(a_, ringA2) && !Listed(a_, callA2); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return !Listed(b_, ringB2) && !Listed(b_, callB2); }, 20000));
  EXPECT_TRUE(CallWindow(a_, true).empty());
  EXPECT_TRUE(CallWindow(b_, true).empty());
  if (!refused.empty()) {
    ASSERT_TRUE(a_.driver.ClickItem(refused, IDOK_)) << a_.driver.LastError();
  }

  // Both end as for an update; nothing they started is left.
  for (TalvoSide* side : {&a_, &b_}) windriver_tests::EndSideForUpdate(*side);
  for (TalvoSide* side : {&a_, &b_})
    for (const char* program : kOurPrograms)
      EXPECT_TRUE(WaitFor([&] { return windriver_tests::OurProcesses(program, side->folder + "/data").empty(); }, 20000))
          << side->name << " left " << program;
  ASSERT_EQ(::kill(im_->Pid(), SIGTERM), 0);
  EXPECT_TRUE(WaitFor([&] { return im_->Ended(); }, 10000));
}

}  // namespace
