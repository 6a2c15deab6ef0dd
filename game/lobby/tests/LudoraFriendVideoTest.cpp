// End to end, two lobbies in one room talk, hear and see each other: Ludora A
// (10001) and Ludora B (10002), each under its own window driver with its own
// data root, sound folder and network adapter, enter the dice room of the
// game doubles; A has B as a friend, B does not have A. B opens the chat from
// the room's player list, sends a line with a face, A answers; B invites to
// video, A accepts, and the real engine carries pictures and voice between
// them through the STUN and relay doubles on loopback. B turns its camera
// off, A closes the window, and both lobbies end on the client's word.
#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>

#include "game/lobby/ChatDlg.h"
#include "game/lobby/ImMessage.h"
#include "game/lobby/LeftViewEx.h"
#include "game/skinui/BaseHallDialog.h"
#include "game/lobby/tests/LudoraUnderDriver.h"
#include "include/tavolex/SelectEmoteDlg.h"
#include "platform/ui/Wnd.h"
#include "testing/common/ToneWav.h"
#include "testing/stunrelay/RelayDaemon.h"

namespace ludora_e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

constexpr char kServers[] = "127.0.174.40";
constexpr char kAVServer[] = "127.0.174.41";
constexpr uint32_t kUinB = 10002;
constexpr char kDigestB[] = "1066726e7160bd9c987c9968e0cc275a";
const std::string kNameA = U8(u8"甲");
const std::string kNameB = U8(u8"乙");
constexpr int kSmile = 28210;
constexpr uint32_t kShowOfB = 7;
const QColor kShowColourB(128, 64, 160);

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Gbk(const std::string& utf8) {
  std::string gbk;
  return plat::Utf8ToGbk(utf8, gbk) ? gbk : std::string();
}

// One friend-list part holding `uin` as an online friend named `name` (GBK),
// wearing show background `show` (the record's first value).
Bytes FriendListWith(uint32_t uin, const std::string& name, uint32_t show) {
  Bytes body(4 + 180, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) body[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 3);  // the first and the last part
  put(4, uin);
  put(4 + 4, show);
  std::copy(name.begin(), name.end(), body.begin() + 4 + 16);
  put(4 + 132, 1);  // online
  put(4 + 136, 0);  // a friend
  return body;
}

// The eight bars of the test-pattern camera, left to right.
const QColor kBars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};

// Whether the picture's middle row shows the eight bars, each within `slack`
// of its colour in every channel.
bool ShowsBars(const QImage& img, int slack = 24) {
  if (img.isNull() || img.width() < 16) return false;
  const int y = img.height() * 2 / 3;  // below the frame number's squares
  for (int bar = 0; bar < 8; ++bar) {
    const QColor c = img.pixelColor(img.width() * (2 * bar + 1) / 16, y);
    const QColor want = kBars[bar];
    if (std::abs(c.red() - want.red()) > slack || std::abs(c.green() - want.green()) > slack ||
        std::abs(c.blue() - want.blue()) > slack)
      return false;
  }
  return true;
}

class LudoraFriendVideoTest : public LudoraUnderDriver {
 protected:
  void SetUp() override {
    LudoraUnderDriver::SetUp();
    PrepareRoot(b_, scratch_ + "/b");
    for (LudoraProcess* p : {&first_, &b_}) fs::create_directories(p->root + "/sound");
    testing_support::WriteTone(first_.root + "/sound/in.wav", 1000.0, 10);
    testing_support::WriteTone(b_.root + "/sound/in.wav", 700.0, 10);
  }
  void TearDown() override {
    EndLudora(b_);
    LudoraUnderDriver::TearDown();
  }

  std::vector<std::string> AVEnvironment(const LudoraProcess& p, const char* adapter) {
    return {"TALVO_SOUND=wav:" + p.root + "/sound", std::string("TALVO_ADAPTERS=eth0=") + adapter + "/127.0.0.1",
            "TALVO_CAMERA=pattern"};
  }

  // The shown chat window of a lobby: the top-level window holding the input
  // pane; "" when none.
  static std::string ChatWindow(LudoraProcess& p) {
    const std::vector<windriver::Window> all = p.driver.List();
    for (const windriver::Window& w : all)
      if (w.id == IDC_CHAT_INPUT)
        for (const windriver::Window& top : all)
          if (top.handle == w.parent && top.parent == "0" && top.visible) return top.handle;
    return std::string();
  }
  // A child of the chat window by its title (the video frames are
  // "VideoRect0", the own, and "VideoRect1", the partner's).
  static std::string ChildTitled(LudoraProcess& p, const std::string& parent, const std::string& title) {
    for (const windriver::Window& w : p.driver.List())
      if (w.parent == parent && w.title == title) return w.handle;
    return std::string();
  }
  static std::string HistoryText(LudoraProcess& p, const std::string& chat) {
    return p.TextOf(p.driver.FindControl(chat, IDC_CHAT_HISTORY));
  }
  // Whether a chat window's history pane holds `text`.
  static bool PaneHas(LudoraProcess& p, const std::string& chat, const std::string& text) {
    return HistoryText(p, chat).find(text) != std::string::npos;
  }

  // The size of the newest played sound file of a lobby.
  static size_t NewestPlayedSize(const LudoraProcess& p) {
    const fs::path dir = p.root + "/sound";
    return testing_support::PlayedSound(dir, testing_support::NewestPlayedNumber(dir)).size();
  }
  // Whether the newest played sound of every lobby given stops growing
  // within `timeoutMs`: each length has held for the last 500 ms (what was
  // on its way plays out first). A sound that goes on never passes.
  static bool SoundsStop(const std::vector<const LudoraProcess*>& lobbies, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    std::vector<size_t> sizes(lobbies.size(), 0);
    std::vector<Clock::time_point> changed(lobbies.size(), Clock::now());
    for (size_t i = 0; i < lobbies.size(); ++i) sizes[i] = NewestPlayedSize(*lobbies[i]);
    return WaitFor(
        [&] {
          bool still = true;
          for (size_t i = 0; i < lobbies.size(); ++i) {
            const size_t now = NewestPlayedSize(*lobbies[i]);
            if (now != sizes[i]) sizes[i] = now, changed[i] = Clock::now();
            still &= Clock::now() - changed[i] >= std::chrono::milliseconds(500);
          }
          return still;
        },
        timeoutMs);
  }

  // The client's command 101 to a lobby's main window, as the client sends
  // it; the lobby finds and answers windows in the folder of its runtime
  // directory, which this process takes for the call.
  static void SendCloseLobby(LudoraProcess& p) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", (p.root + "/run").c_str(), 1);
    const std::string close = CImMessage::BuildXml(IMMSG_CLOSE_LOBBY, 0, 0, "");
    COPYDATASTRUCT cds;
    cds.dwData = close.size() + 1;
    cds.cbData = static_cast<DWORD>(close.size() + 1);
    cds.lpData = const_cast<char*>(close.c_str());
    const HWND lobby = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(p.main, nullptr, 16)));
    ::SendMessage(lobby, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }

  LudoraProcess b_;
  stunrelay::RelayDaemon stun_, relay_;
};

TEST_F(LudoraFriendVideoTest, TwoLobbiesChatThenHearAndSeeEachOther) {
  ASSERT_TRUE(stun_.Start(STUNRELAYD, {kAVServer, "7003", "--idle", "600"}));
  ASSERT_TRUE(relay_.Start(STUNRELAYD, {kAVServer, "7001", "--relay", "--idle", "600"}));
  ASSERT_NO_FATAL_FAILURE(StartDoubles(kServers));
  // A's friend record of B names his show background, which A has
  // installed: A's partner frame shows it while no picture comes.
  {
    const std::string folder = first_.root + "/data/Share/image/Show/Bk";
    fs::create_directories(folder);
    QImage show(160, 120, QImage::Format_RGB32);
    show.fill(kShowColourB);
    ASSERT_TRUE(show.save(QString::fromStdString(folder + "/" + std::to_string(kShowOfB) + ".png")));
  }
  Main().SetFriendListPartsOf(kOwnUin, {FriendListWith(kUinB, Gbk(kNameB), kShowOfB)});
  Main().SetFriendListPartsOf(kUinB, {});
  const std::string avServer =
      std::string("[AVServer]\r\nStunServerIP=") + kAVServer + "\r\nRelayServerIP=" + kAVServer + "\r\n";
  ASSERT_NO_FATAL_FAILURE(SeedData(first_, avServer));
  ASSERT_NO_FATAL_FAILURE(SeedData(b_, avServer));
  LudoraProcess& a = first_;
  ASSERT_NO_FATAL_FAILURE(StartLudora(a, kOwnUin, kOwnDigest, AVEnvironment(a, "127.0.0.2")));
  ASSERT_NO_FATAL_FAILURE(EnterRoom(a, kOwnUin));
  ASSERT_NO_FATAL_FAILURE(StartLudora(b_, kUinB, kDigestB, AVEnvironment(b_, "127.0.0.3")));
  ASSERT_NO_FATAL_FAILURE(EnterRoom(b_, kUinB));

  // B's room player list shows A: B right-clicks A's row and chooses chat.
  // The rows as drawn are the bands of dark text in the number column, the
  // heading's first; the list is read again after the render, so that rows
  // still arriving do not move A's.
  std::string list;
  std::vector<std::vector<std::string>> rows, again;
  std::vector<std::pair<int, int>> bands;
  int rowOfA = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : b_.driver.List())
          if (w.id == static_cast<int>(IDC_LEFTVIEW_PLAYER_LIST) && w.visible) list = w.handle;
        if (list.empty() || !b_.driver.Items(list, &rows)) return false;
        rowOfA = -1;
        for (size_t i = 0; i < rows.size(); ++i)
          if (std::find(rows[i].begin(), rows[i].end(), kNameA) != rows[i].end()) rowOfA = static_cast<int>(i);
        if (rowOfA < 0) return false;
        const QImage shot = b_.Render(list, "ludora_friend_video_player_list.png");
        if (shot.isNull()) return false;
        bands.clear();
        bool inBand = false;
        for (int y = 0; y < shot.height(); ++y) {
          bool dark = false;
          for (int x = 128; x < std::min(175, shot.width()); ++x) dark |= shot.pixelColor(x, y).lightness() < 100;
          if (dark && !inBand) bands.push_back({y, y});
          if (dark) bands.back().second = y;
          inBand = dark;
        }
        return bands.size() == rows.size() + 1 && b_.driver.Items(list, &again) && again == rows;
      },
      30000))
      << b_.Output() << "\nrows " << rows.size() << ", bands " << bands.size();
  const int rowY = (bands[rowOfA + 1].first + bands[rowOfA + 1].second) / 2;
  ASSERT_TRUE(b_.driver.Command("answer menu " + std::to_string(ID_LIST_CHAT))) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.Click(list, 140, rowY, true)) << b_.driver.LastError();
  std::string chatB;
  ASSERT_TRUE(WaitFor([&] { return !(chatB = ChatWindow(b_)).empty(); }, 10000)) << b_.Output();

  // B types a greeting, picks the smile from the face picker and sends.
  const std::string inputB = b_.driver.FindControl(chatB, IDC_CHAT_INPUT);
  ASSERT_TRUE(b_.driver.Focus(chatB, IDC_CHAT_INPUT)) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.Key(inputB, U8(u8"你好"))) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.ClickItem(chatB, ID_CHAT_FACE)) << b_.driver.LastError();
  std::string picker;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : b_.driver.List())
          if (w.visible && w.width == CSelectEmoteDlg::kColumns * CSelectEmoteDlg::kCell + 2) picker = w.handle;
        return !picker.empty();
      },
      5000));
  constexpr int kSmileCell = kSmile - CSelectEmoteDlg::kFirstFaceCode;
  ASSERT_TRUE(b_.driver.Click(picker, 1 + kSmileCell * CSelectEmoteDlg::kCell + CSelectEmoteDlg::kCell / 2,
                              1 + CSelectEmoteDlg::kCell / 2))
      << b_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return !b_.WindowOf(picker).visible; }, 5000));
  ASSERT_TRUE(b_.driver.ClickItem(chatB, ID_CHAT_SEND)) << b_.driver.LastError();
  // To A, the smile in its code.
  const std::string line = Gbk(U8(u8"你好")) + "//fs" + std::to_string(kSmile) + "//fd";
  Bytes sent{static_cast<uint8_t>(8 + line.size()), 0, 0x30, 0x00, 0x11, 0x27, 0, 0};
  sent.insert(sent.end(), line.begin(), line.end());
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& f : Main().FramesOf(0x0030))
          if (f.bytes == sent) return true;
        return false;
      },
      10000))
      << b_.Output();

  // A's window for its friend opens with the line; its history file keeps it.
  std::string chatA;
  ASSERT_TRUE(WaitFor([&] { return !(chatA = ChatWindow(a)).empty(); }, 10000)) << a.Output();
  EXPECT_EQ(a.WindowOf(chatA).title, kNameB);
  ASSERT_TRUE(WaitFor([&] { return PaneHas(a, chatA, U8(u8"你好")); }, 10000)) << HistoryText(a, chatA);
  EXPECT_NE(HistoryText(a, chatA).find(kNameB + "(10002)"), std::string::npos) << HistoryText(a, chatA);
  // The smile shows as its picture (1.gif) in A's history pane.
  const QImage face(QString::fromStdString(bin_ + "/Share/image/Face/1.gif"));
  ASSERT_FALSE(face.isNull());
  const QImage textShot = a.Render(chatA, "ludora_friend_video_a_text.png");
  ASSERT_EQ(textShot.size(), QSize(570, 480));
  int faced = 0;
  for (int y = 98; y < 306; ++y)
    for (int x = 13; x < 406; ++x) faced += textShot.pixelColor(x, y) == face.pixelColor(12, 12);
  EXPECT_GT(faced, 40) << "the smile of B's line";
  fs::path historyFile;
  for (const auto& entry : fs::recursive_directory_iterator(a.root + "/data"))
    if (entry.path().filename() == "10002_10001.dat") historyFile = entry.path();
  ASSERT_FALSE(historyFile.empty()) << "A's history file with B";
  EXPECT_NE(ReadAll(historyFile).find(Gbk(U8(u8"你好[表情]"))), std::string::npos) << ReadAll(historyFile);

  // A answers; the line reaches B's window.
  ASSERT_TRUE(a.driver.Focus(chatA, IDC_CHAT_INPUT)) << a.driver.LastError();
  ASSERT_TRUE(a.driver.Key(a.driver.FindControl(chatA, IDC_CHAT_INPUT), "hi")) << a.driver.LastError();
  ASSERT_TRUE(a.driver.ClickItem(chatA, ID_CHAT_SEND)) << a.driver.LastError();
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string pane = HistoryText(b_, chatB);
        const size_t from = pane.find(kNameA + "(10001)");
        return from != std::string::npos && pane.find("hi", from) != std::string::npos;
      },
      10000))
      << HistoryText(b_, chatB);

  // B invites to video, A accepts: each partner frame shows the other's
  // camera.
  ASSERT_TRUE(b_.driver.ClickItem(chatB, ID_CHAT_VIDEO_INVITE)) << b_.driver.LastError();
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string accept = a.driver.FindControl(chatA, ID_CHAT_VIDEO_ACCEPT);
        return !accept.empty() && a.WindowOf(accept).visible;
      },
      10000))
      << HistoryText(a, chatA);
  ASSERT_TRUE(a.driver.ClickItem(chatA, ID_CHAT_VIDEO_ACCEPT)) << a.driver.LastError();
  const std::string partnerOfA = ChildTitled(a, chatA, "VideoRect1");
  const std::string partnerOfB = ChildTitled(b_, chatB, "VideoRect1");
  ASSERT_FALSE(partnerOfA.empty());
  ASSERT_FALSE(partnerOfB.empty());
  QImage seenByA, seenByB;
  EXPECT_TRUE(WaitFor(
      [&] {
        seenByA = a.Render(partnerOfA, "ludora_friend_video_a_partner.png");
        seenByB = b_.Render(partnerOfB, "ludora_friend_video_b_partner.png");
        return ShowsBars(seenByA) && ShowsBars(seenByB);
      },
      10000))
      << "A sees bars: " << ShowsBars(seenByA) << ", B sees bars: " << ShowsBars(seenByB) << "\n"
      << HistoryText(a, chatA) << "\n"
      << HistoryText(b_, chatB);
  EXPECT_EQ(seenByA.size(), QSize(160, 120));

  // Both turn their voice on: each hears the other's tone.
  ASSERT_TRUE(a.driver.ClickItem(chatA, ID_CHAT_VOICE)) << a.driver.LastError();
  ASSERT_TRUE(b_.driver.ClickItem(chatB, ID_CHAT_VOICE)) << b_.driver.LastError();
  auto crossings = [](const LudoraProcess& p) {
    const fs::path dir = p.root + "/sound";
    return testing_support::ZeroCrossingsOfLastSecond(
        testing_support::PlayedSound(dir, testing_support::NewestPlayedNumber(dir)));
  };
  int heardByA = -1, heardByB = -1;
  EXPECT_TRUE(WaitFor(
      [&] {
        heardByA = crossings(a);
        heardByB = crossings(b_);
        return std::abs(heardByB - 2000) <= 100 && std::abs(heardByA - 1400) <= 70;
      },
      10000))
      << "B heard " << heardByB << " crossings, A " << heardByA << "\n"
      << HistoryText(a, chatA) << "\n"
      << HistoryText(b_, chatB);

  // Both windows in video, kept.
  for (auto [p, chat, file] : {std::tuple{&a, chatA, "ludora_friend_video_a.png"},
                               std::tuple{&b_, chatB, "ludora_friend_video_b.png"}}) {
    const QImage shot = p->Render(chat, file);
    ASSERT_EQ(shot.size(), QSize(570, 480)) << file;
    EXPECT_TRUE(ShowsBars(shot.copy(404, 78, 160, 120))) << file << ": the partner's frame";
  }

  // B turns its camera off: A is told, and its partner frame goes idle.
  ASSERT_TRUE(b_.driver.ClickItem(chatB, ID_CHAT_CAMERA)) << b_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return PaneHas(a, chatA, U8(u8"提示:") + kNameB + U8(u8" 关闭了视频。")); }, 5000))
      << HistoryText(a, chatA);
  QImage idle;
  auto showsB = [&] {
    if (idle.isNull() || ShowsBars(idle, 60)) return false;
    int shown = 0;
    for (int y = 0; y < idle.height(); y += 4)
      for (int x = 0; x < idle.width(); x += 4) {
        const QColor c = idle.pixelColor(x, y);
        shown += std::abs(c.red() - kShowColourB.red()) < 24 && std::abs(c.green() - kShowColourB.green()) < 24 &&
                 std::abs(c.blue() - kShowColourB.blue()) < 24;
      }
    return shown > 40 * 30 * 3 / 4;  // of the 40 x 30 points, what the engine's marks leave
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        idle = a.Render(partnerOfA, "ludora_friend_video_a_partner_idle.png");
        return showsB();
      },
      2000));

  // A closes its window and confirms: B is told, and both stop playing.
  ASSERT_TRUE(a.driver.Command("answer box 1")) << a.driver.LastError();
  std::string closeButton;
  for (const windriver::Window& w : a.driver.List())
    if (w.parent == chatA && (w.id == static_cast<int>(IDC_BASE_BTN_CLOSE) ||
                              w.id == static_cast<int>(IDC_BASE_BTN_CLOSE & 0xFFFF)))
      closeButton = w.handle;
  ASSERT_FALSE(closeButton.empty()) << "the chat window's close button";
  const windriver::Window closeShown = a.WindowOf(closeButton);
  ASSERT_TRUE(a.driver.Click(closeButton, closeShown.width / 2, closeShown.height / 2)) << a.driver.LastError();
  EXPECT_TRUE(WaitFor([&] { return PaneHas(b_, chatB, U8(u8"提示:对方关闭了视频。")); }, 5000))
      << HistoryText(b_, chatB);
  EXPECT_TRUE(SoundsStop({&a, &b_}, 3000)) << "A's sound " << NewestPlayedSize(a) << ", B's " << NewestPlayedSize(b_);
  const auto boxes = a.Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().second, U8(u8"您正在进行视频聊天，确认要关闭聊天框吗？"));

  // The client's word ends both lobbies, cleanly.
  for (LudoraProcess* p : {&a, &b_}) {
    SendCloseLobby(*p);
    ASSERT_TRUE(WaitFor([&] { return p->program->Ended(); }, 30000)) << p->Output();
    EXPECT_TRUE(WIFEXITED(p->program->Status()) && WEXITSTATUS(p->program->Status()) == 0)
        << p->program->Status() << p->Output();
  }
}

}  // namespace
}  // namespace ludora_e2e
