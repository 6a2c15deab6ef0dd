// Two windowed clients chat: the program Talvo twice, headless, each with a
// data root seeded by talvoseed (10001 甲 and 10002 乙, remembered, automatic
// log-in), signed in to imserverd on a loopback address of this test, with
// webhostd as their picture host. Every user action is a person's input
// through the window driver's real-input verbs: a double-click on the friend
// in each contact list opens the conversation; the format bar's buttons open
// the font dialog (answered with a font and colour, as a person fills it in),
// the emoticon picker and the screenshot; the picker's manager button opens
// the custom emoticon manager, whose buttons add a picture and close it; a
// click on the picker's cell chooses the emoticon; the screenshot's area is
// dragged and confirmed with a double-click; text with an emoticon shortcut
// is typed, and the send button pressed. The transcripts are read back as
// DOM; the four windows are rendered under the build folder; each side's
// msg.db is read back through the client's own records at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/NuqMsg.h"
#include "client/core/UserDB.h"
#include "platform/sys/Path.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"
#include "testing/windriver/tests/TalvoSides.h"

extern char** environ;

using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;
using windriver_tests::ReadFile;

namespace {

// The driver speaks UTF-8; narrow literals here are the program's own encoding.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The IM server double needs port 8000: an address of this run's own (from
// the process id) lets runs side by side, or one a crash left behind, keep
// theirs.
const std::string kAddressText =
    "127.84." + std::to_string((::getpid() / 254) % 256) + "." + std::to_string(1 + ::getpid() % 254);
const char* const kAddress = kAddressText.c_str();
constexpr unsigned WM_IM_CLOSEFORUPDATE_ = 2034;
constexpr int IDC_INPUT = 783;
constexpr int IDC_SEND = 935;
constexpr int IDC_TRANSCRIPT = 962;
constexpr int IDC_FORMAT_BAR = 0xE800;
// The format bar's buttons, 23 pixels wide from its left edge: font,
// emoticons, screenshot.
constexpr int kFontButtonX = 11, kEmotionButtonX = 34, kScreenshotButtonX = 57, kBarButtonY = 11;
constexpr int IDC_PICKER_MANAGER = 10003;
constexpr int IDC_EXPRESS_ADD = 1215;
constexpr int IDC_EXPRESS_QUIT = 1;  // "退    出"

// A 40 x 30 GIF of solid RGB(255, 0, 200), written out by hand: a 128-colour
// table whose first entry is the colour, and 8-bit LZW codes with a clear
// code before every 126 pixels so that the code width never grows.
std::string SolidGif() {
  const int w = 40, h = 30;
  std::string g = "GIF89a";
  g += {static_cast<char>(w), 0, static_cast<char>(h), 0, static_cast<char>(0xF6), 0, 0};
  std::string palette(128 * 3, '\0');
  palette[0] = static_cast<char>(255);
  palette[2] = static_cast<char>(200);
  g += palette;
  g += {0x2C, 0, 0, 0, 0, static_cast<char>(w), 0, static_cast<char>(h), 0, 0, 7};
  std::string codes;
  for (int done = 0; done < w * h;) {
    const int run = std::min(126, w * h - done);
    codes += static_cast<char>(128);
    codes += std::string(static_cast<size_t>(run), '\0');
    done += run;
  }
  codes += static_cast<char>(129);
  for (size_t at = 0; at < codes.size(); at += 255) {
    const std::string block = codes.substr(at, 255);
    g += static_cast<char>(block.size());
    g += block;
  }
  g += {0, 0x3B};
  return g;
}

// Pixels of `image` within `tolerance` of `colour` on every channel.
int PixelsNear(const QImage& image, QColor colour, int tolerance) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        ++count;
    }
  }
  return count;
}

using Side = windriver_tests::TalvoSide;

class TwoClientsChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-chat-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    for (Side* side : {&a_, &b_}) side->talvo.reset();
    web_.reset();
    im_.reset();
    plat::SetDataRoot("");
    std::filesystem::remove_all(scratch_);
  }

  void StartServers() {
    im_ = std::make_unique<Program>(
        bin_ + "/imserverd",
        std::vector<std::string>{"8000", "--address", kAddress, "--idle", "300", "--account", "10001:demo1", "--nickname",
                                 "10001:甲", "--account", "10002:demo2", "--nickname", "10002:乙"},
        std::vector<std::string>{}, scratch_ + "/imserverd.log");
    ASSERT_TRUE(im_->Started());
    ASSERT_TRUE(WaitFor([&] { return im_->Output().find("listening") != std::string::npos || im_->Ended(); }, 10000));
    ASSERT_FALSE(im_->Ended()) << "the IM server double needs " << kAddress << ":8000\n" << im_->Output();
    std::filesystem::create_directories(scratch_ + "/pictures");
    web_ = std::make_unique<Program>(
        bin_ + "/webhostd",
        std::vector<std::string>{"--address", kAddress, "--idle", "300", "--pictures", scratch_ + "/pictures"},
        std::vector<std::string>{}, scratch_ + "/webhostd.log");
    std::smatch m;
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::string out = web_->Output();
          return std::regex_search(out, m, std::regex("listening on ([0-9.]+:[0-9]+)")) && (pictureHost_ = m[1]).size();
        },
        10000))
        << web_->Output();
  }

  void Seed(Side& side, const char* uin, const char* password, const std::string& nickname, const char* peer,
            const std::string& peerNickname) {
    windriver_tests::SeedSide(bin_, scratch_, side, uin, password, nickname, kAddress, peer, peerNickname,
                              {"--picture-host", QString::fromStdString(pictureHost_)});
  }
  void StartTalvo(Side& side) { windriver_tests::StartSide(bin_, side); }
  void SignIn(Side& side) { windriver_tests::SignInSide(side); }
  void OpenConversation(Side& side, const std::string& title) { windriver_tests::OpenConversationOf(side, title); }

  // A click on a button of the conversation's format bar.
  bool ClickFormatBar(Side& side, int x) {
    return side.driver.Click(side.chat + "/" + std::to_string(IDC_FORMAT_BAR), x, kBarButtonY);
  }

  std::string Document(Side& side) {
    std::string html;
    side.driver.Document(side.chat + "/" + std::to_string(IDC_TRANSCRIPT), &html);
    return html;
  }

  QImage Render(Side& side, const std::string& window, const std::string& file) {
    return windriver_tests::RenderSideWindow(side, window, "talvo-chat", file);
  }

  std::string scratch_;
  std::string bin_;
  std::string pictureHost_;
  std::unique_ptr<Program> im_;
  std::unique_ptr<Program> web_;
  Side a_{"a"};
  Side b_{"b"};
};

// A visible top-level window that was not in `before`.
bool NewTopLevel(WinDriverClient& driver, const std::vector<windriver::Window>& before, windriver::Window* found) {
  for (const windriver::Window& w : driver.List()) {
    if (w.parent != "0" || !w.visible) continue;
    if (std::none_of(before.begin(), before.end(), [&](const windriver::Window& b) { return b.handle == w.handle; })) {
      *found = w;
      return true;
    }
  }
  return false;
}

bool IsWindowListed(WinDriverClient& driver, const std::string& handle) {
  const std::vector<windriver::Window> all = driver.List();
  return std::any_of(all.begin(), all.end(), [&](const windriver::Window& w) { return w.handle == handle; });
}

// Every message of one peer in a data root's account, oldest first.
std::vector<NuqMsg> StoredMessages(const std::string& accountFolder, DWORD peer) {
  plat::SetDataRoot(accountFolder + "/..");
  SetDataFolder((accountFolder + "/").c_str());
  RecordList<NuqMsg> loaded;
  LoadPeerMessageRecords(peer, loaded, 0);
  std::vector<NuqMsg> out;
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) out.push_back(**it);
  return out;
}

TEST_F(TwoClientsChatTest, TwoWindowedClientsChatThroughTheirConversationWindows) {
  StartServers();
  Seed(a_, "10001", "demo1", U8(u8"甲"), "10002", U8(u8"乙"));
  Seed(b_, "10002", "demo2", U8(u8"乙"), "10001", U8(u8"甲"));
  StartTalvo(a_);
  StartTalvo(b_);
  SignIn(a_);
  SignIn(b_);

  // A opens the conversation with 乙 from its contact list and writes, in
  // its chosen font, text with an emoticon typed as its shortcut and a
  // custom emoticon: one message.
  OpenConversation(a_, U8(u8"乙(10002)发送讯息"));
  if (HasFatalFailure()) return;
  const std::string inputA = a_.chat + "/" + std::to_string(IDC_INPUT);
  // The font dialog, from the format bar's font button, answered with 宋体
  // 14 pt bold in red.
  ASSERT_TRUE(a_.driver.Command(U8(u8"answer font 宋体 14 1 0x0000ff")));
  ASSERT_TRUE(ClickFormatBar(a_, kFontButtonX)) << a_.driver.LastError();
  // The shortcut converts on the "x"; the font and colour stay.
  ASSERT_TRUE(a_.driver.Focus(a_.chat, IDC_INPUT)) << a_.driver.LastError();
  ASSERT_TRUE(a_.driver.Key(inputA, U8(u8"你好/:wx"))) << a_.driver.LastError();

  // A custom emoticon added with the manager, from a picture file: the
  // picker's manager button opens it.
  const std::string gif = SolidGif();
  const std::string gifPath = scratch_ + "/pink.gif";
  std::ofstream(gifPath, std::ios::binary) << gif;
  const std::vector<windriver::Window> beforeFirstPicker = a_.driver.List();
  ASSERT_TRUE(ClickFormatBar(a_, kEmotionButtonX)) << a_.driver.LastError();
  windriver::Window firstPicker;
  ASSERT_TRUE(WaitFor([&] { return NewTopLevel(a_.driver, beforeFirstPicker, &firstPicker); }, 10000));
  ASSERT_TRUE(a_.driver.ClickItem(firstPicker.handle, IDC_PICKER_MANAGER)) << a_.driver.LastError();
  std::string manager;
  ASSERT_TRUE(WaitFor([&] { return !(manager = a_.driver.FindWindow(U8(u8"表情管理"))).empty(); }, 10000));
  ASSERT_TRUE(a_.driver.Command("answer file " + WinDriverClient::Escape(gifPath)));
  ASSERT_TRUE(a_.driver.Command("answer box 1"));  // its "添加表情完成" box
  ASSERT_TRUE(a_.driver.ClickItem(manager, IDC_EXPRESS_ADD)) << a_.driver.LastError();
  const std::string stored = a_.folder + "/data/10001/UserFace/1.gif";
  ASSERT_TRUE(WaitFor([&] { return ReadFile(stored) == gif; }, 10000));
  ASSERT_TRUE(a_.driver.ClickItem(manager, IDC_EXPRESS_QUIT)) << a_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return a_.driver.FindWindow(U8(u8"表情管理")).empty(); }, 10000)) << "the manager stays";
  // The first picker went when the manager took the focus.
  ASSERT_TRUE(WaitFor([&] { return !IsWindowListed(a_.driver, firstPicker.handle); }, 10000))
      << "the first picker stays open";
  // Chosen in the picker: the first custom cell follows the 90 standard
  // ones, 15 to a row (row 6, column 0). The picker takes the click and
  // closes.
  const std::vector<windriver::Window> beforePicker = a_.driver.List();
  ASSERT_TRUE(ClickFormatBar(a_, kEmotionButtonX)) << a_.driver.LastError();
  windriver::Window picker;
  ASSERT_TRUE(WaitFor([&] { return NewTopLevel(a_.driver, beforePicker, &picker); }, 10000));
  const int cell = picker.width / 15;
  ASSERT_TRUE(a_.driver.Click(picker.handle, cell / 2, 6 * cell + cell / 2)) << a_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return !IsWindowListed(a_.driver, picker.handle); }, 10000)) << "the picker stays open";
  ASSERT_TRUE(a_.driver.ClickItem(a_.chat, IDC_SEND)) << a_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return Document(a_).find("Emotion001.gif") != std::string::npos; }, 20000))
      << Document(a_);

  // The picture went to the picture host with its exact bytes.
  ASSERT_TRUE(WaitFor([&] { return ReadFile(scratch_ + "/pictures/picture1.gif") == gif; }, 20000))
      << web_->Output();
  const std::string uploaded = "http://" + pictureHost_ + "/picture1.gif";

  // B has no window open: a double-click on 甲 in its contact list opens it
  // and shows the message.
  OpenConversation(b_, U8(u8"甲(10001)发送讯息"));
  if (HasFatalFailure()) return;
  std::string docB;
  ASSERT_TRUE(WaitFor(
      [&] {
        docB = Document(b_);
        return docB.find("Emotion001.gif") != std::string::npos && docB.find(uploaded) != std::string::npos;
      },
      20000))
      << docB;
  EXPECT_TRUE(std::regex_search(docB, std::regex(U8(u8"<font style=\"[^\"]*color:#0000ff\">甲 \\("))))
      << docB;
  EXPECT_NE(docB.find(U8(u8"<font style=\"font:14pt '宋体';color:#ff0000\"><b>你好")), std::string::npos) << docB;
  EXPECT_TRUE(std::regex_search(docB, std::regex("<img id=\"image0\" src=\"[^\"]*Emotion001\\.gif\">"))) << docB;
  EXPECT_NE(docB.find("<img src=\"" + uploaded + "\">"), std::string::npos) << docB;
  EXPECT_TRUE(WaitFor([&] { return web_->Output().find("request GET /picture1.gif") != std::string::npos; }, 20000))
      << web_->Output();

  // B answers with an emoticon, green chosen first in the font dialog; A
  // sees 乙's header in blue and the picture.
  const std::string inputB = b_.chat + "/" + std::to_string(IDC_INPUT);
  ASSERT_TRUE(b_.driver.Command(U8(u8"answer font 宋体 10 0 0x008000")));
  ASSERT_TRUE(ClickFormatBar(b_, kFontButtonX)) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.Focus(b_.chat, IDC_INPUT)) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.Key(inputB, "/:hd")) << b_.driver.LastError();
  // And a screenshot: the screen shows a picture with a solid area, of which
  // a 60 x 40 part is selected with the mouse and confirmed by a double-click.
  const std::string framePath = scratch_ + "/screen.png";
  QImage frame(800, 600, QImage::Format_RGB32);
  frame.fill(QColor(255, 255, 255));
  for (int y = 500; y < 600; ++y)
    for (int x = 600; x < 800; ++x) frame.setPixelColor(x, y, QColor(0, 200, 255));
  ASSERT_TRUE(frame.save(QString::fromStdString(framePath)));
  ASSERT_TRUE(b_.driver.Command("grab " + WinDriverClient::Escape(framePath)));
  const std::vector<windriver::Window> beforeShot = b_.driver.List();
  ASSERT_TRUE(ClickFormatBar(b_, kScreenshotButtonX)) << b_.driver.LastError();
  windriver::Window station;
  ASSERT_TRUE(WaitFor([&] { return NewTopLevel(b_.driver, beforeShot, &station) && station.width >= 200; }, 10000));
  ASSERT_TRUE(b_.driver.Drag(station.handle, 620, 540, 680, 580)) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.Click(station.handle, 650, 560, false, true)) << b_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return !IsWindowListed(b_.driver, station.handle); }, 10000))
      << "the selection stays open";
  ASSERT_TRUE(b_.driver.ClickItem(b_.chat, IDC_SEND)) << b_.driver.LastError();
  std::string docA;
  const std::regex uploadedShot("<img src=\"http://" +
                                std::regex_replace(pictureHost_, std::regex("\\."), "\\.") + "/[^\"]+\\.jpg\">");
  ASSERT_TRUE(WaitFor(
      [&] {
        docA = Document(a_);
        return docA.find("Emotion090.gif") != std::string::npos && std::regex_search(docA, uploadedShot);
      },
      20000))
      << docA;
  EXPECT_TRUE(std::regex_search(docA, std::regex(U8(u8"<font style=\"[^\"]*color:#0000ff\">乙 \\("))))
      << docA;
  // The reply is in the colour B chose.
  EXPECT_TRUE(std::regex_search(
      docA, std::regex("<font style=\"[^\"]*color:#008000\">[^<]*</font><img id=\"image[0-9]+\" "
                       "src=\"[^\"]*Emotion090\\.gif\">")))
      << docA;

  // The screenshot shows once A's view has loaded it.
  EXPECT_TRUE(WaitFor(
      [&] { return PixelsNear(Render(a_, a_.chat, "conversation-a.png"), QColor(0, 200, 255), 16) >= 1500; }, 15000));
  // The uploaded picture shows once the view has loaded it.
  EXPECT_TRUE(WaitFor(
      [&] { return PixelsNear(Render(b_, b_.chat, "conversation-b.png"), QColor(255, 0, 200), 0) >= 1000; }, 15000));
  Render(a_, a_.frame, "main-a.png");
  Render(b_, b_.frame, "main-b.png");

  // Both end as for an update, which signs them out and closes their stores.
  for (Side* side : {&a_, &b_}) {
    ASSERT_TRUE(side->driver.Post(side->frame, WM_IM_CLOSEFORUPDATE_, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return side->talvo->Ended(); }, 20000)) << side->name << " still running";
  }

  // Each history holds the message its user sent and the one received.
  const std::vector<NuqMsg> storedA = StoredMessages(a_.folder + "/data/10001", 10002);
  ASSERT_EQ(storedA.size(), 2u);
  EXPECT_NE(storedA[0].direction, MSG_DIR_RECEIVED);
  EXPECT_NE(storedA[0].text.find("你好/:wx"), std::string::npos) << storedA[0].text;
  EXPECT_NE(storedA[0].text.find("<USE SRC=" + uploaded), std::string::npos) << storedA[0].text;
  EXPECT_EQ(storedA[0].fontColor, 0x0000ffu);  // red, as the kit stores colours
  EXPECT_EQ(storedA[1].direction, MSG_DIR_RECEIVED);
  EXPECT_NE(storedA[1].text.find("/:hd"), std::string::npos) << storedA[1].text;
  const std::vector<NuqMsg> storedB = StoredMessages(b_.folder + "/data/10002", 10001);
  ASSERT_EQ(storedB.size(), 2u);
  EXPECT_EQ(storedB[0].direction, MSG_DIR_RECEIVED);
  EXPECT_NE(storedB[0].text.find("你好/:wx"), std::string::npos) << storedB[0].text;
  EXPECT_NE(storedB[0].text.find(uploaded), std::string::npos) << storedB[0].text;
  EXPECT_NE(storedB[1].direction, MSG_DIR_RECEIVED);
  EXPECT_NE(storedB[1].text.find("/:hd"), std::string::npos) << storedB[1].text;
  EXPECT_TRUE(std::regex_search(storedB[1].text, std::regex("<USE SRC=http://[^>]+\\.jpg>"))) << storedB[1].text;
}

}  // namespace
