// End to end, a friend's chat line through the lobby program: Ludora, driven
// through its window driver, signs in to the main-server double, which has
// friend 10002 "Bob" in its list and then sends his line; the chat window
// opens with the line, the person types an answer into its input pane and
// clicks the send button, and the double receives the answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/LudoraApp.h"
#include "game/lobby/LudoraDlg.h"
#include "platform/registry/WinReg.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr char kMainServerIp[] = "127.0.172.20";
constexpr char kDigest[] = "0123456789abcdef0123456789abcdef";
const std::string kDocument =
    "<?xml version=\"1.0\"?>\r\n<MSG><CMD>GAMESTART</CMD><HANDLE>1</HANDLE><UIN>10001</UIN>"
    "<PWD>0123456789abcdef0123456789abcdef</PWD><VIDEO>0</VIDEO><AUDIO>0</AUDIO><ROOMTYPE>0</ROOMTYPE>"
    "<USERTYPE>1</USERTYPE></MSG>";
constexpr int kInputPane = 1083;
constexpr int kHistoryPane = 1078;
constexpr int kSendButton = 32830;

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One part of the friend list holding Bob as a friend (180-byte records).
Bytes FriendListWithBob() {
  Bytes body(4 + 180, 0);
  PutU32(body, 0, 3);  // the first and the last part
  PutU32(body, 4, 10002);
  const char name[] = "Bob";
  std::copy(name, name + 3, body.begin() + 4 + 16);
  PutU32(body, 4 + 132, 1);  // online
  PutU32(body, 4 + 136, 0);  // a friend
  return body;
}

// MSG_CS_FRIEND_CHAT_ACK: the sender at 4, the text from 8.
Bytes FriendChatAck(uint32_t sender, const std::string& text) {
  Bytes m(8 + text.size());
  m[0] = static_cast<uint8_t>(m.size()), m[1] = static_cast<uint8_t>(m.size() >> 8), m[2] = 0x30, m[3] = 0x10;
  PutU32(m, 4, sender);
  for (size_t i = 0; i < text.size(); ++i) m[8 + i] = static_cast<uint8_t>(text[i]);
  return m;
}

class LudoraFriendChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto accounts = std::make_shared<gameserver::AccountStore>();
    gameserver::Account a;
    a.uin = 10001;
    a.password = kDigest;
    a.nickname = "ludora";
    accounts->Add(a);
    main_ = std::make_unique<gameserver::MainServerDouble>(accounts);
    main_->SetFriendListParts({FriendListWithBob()});
    ASSERT_TRUE(main_->Start(kMainServerIp));
    std::string templ = (fs::temp_directory_path() / "ludora-chat-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    s_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
    for (const char* sub : {"/run", "/data", "/registry"}) fs::create_directories(s_ + sub);
    fs::permissions(s_ + "/run", fs::perms::owner_all);
    plat::SetRegistryRoot(s_ + "/registry");
    WriteFile(s_ + "/data/lobby/serverlist.ini",
              std::string("[ServerList]\r\nServer_Name_0=main\r\nServer_Address_0=") + kMainServerIp + "\r\n");
  }
  void TearDown() override {
    driver_.Close();
    lobby_.reset();
    if (main_) main_->Stop();
    plat::SetRegistryRoot("");
    std::error_code ec;
    fs::remove_all(s_, ec);
  }

  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::unique_ptr<Program> lobby_;
  WinDriverClient driver_;
  std::string s_, bin_;
};

TEST_F(LudoraFriendChatTest, AFriendsLineOpensHisWindowAndTheAnswerReachesTheServer) {
  // Started in its program folder, as the client starts it: the game side
  // opens its face pictures from the working folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(bin_);
  lobby_ = std::make_unique<Program>(
      bin_ + "/Ludora", std::vector<std::string>{},
      std::vector<std::string>{"TALVO_DATA_ROOT=" + s_ + "/data", "XDG_RUNTIME_DIR=" + s_ + "/run",
                               "TALVO_REGISTRY_ROOT=" + s_ + "/registry", "QT_QPA_PLATFORM=offscreen",
                               "TALVO_SOUND=null", "TALVO_WINDRIVER=" + s_ + "/run/driver",
                               std::string(LUDORA_START_VARIABLE) + "=" + kDocument},
      s_ + "/ludora.log");
  fs::current_path(cwd);
  ASSERT_TRUE(lobby_->Started());
  ASSERT_TRUE(driver_.Connect(s_ + "/run/driver.ludora", 30000)) << driver_.LastError() << lobby_->Output();
  ASSERT_TRUE(driver_.Screen(1280, 1024));
  // Signed in, the friend list delivered, the main window shown.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : driver_.List())
          if (w.parent == "0" && w.className == LUDORA_WINDOW_CLASS && w.visible) return true;
        return false;
      },
      30000))
      << lobby_->Output();
  ASSERT_TRUE(WaitFor([&] { return main_->LoggedIn() == 1; }, 30000));
  ASSERT_TRUE(WaitFor([&] { return !main_->FramesOf(0x0002).empty(); }, 30000));

  // Bob's line: his window opens, titled with his name, the line in it.
  // (The friend list follows the login; a line sent before it arrived would
  // find no friend, so it is sent again until a window shows.)
  std::string chat;
  auto lastPush = std::chrono::steady_clock::now() - std::chrono::seconds(10);
  ASSERT_TRUE(WaitFor(
      [&] {
        if (std::chrono::steady_clock::now() - lastPush > std::chrono::seconds(2)) {
          main_->Push(10001, FriendChatAck(10002, "Hi//fs28210//fd"));
          lastPush = std::chrono::steady_clock::now();
        }
        for (const windriver::Window& w : driver_.List())
          if (w.parent == "0" && w.visible && w.title == "Bob") chat = w.handle;
        return !chat.empty();
      },
      30000))
      << lobby_->Output();
  windriver::Window shown;
  for (const windriver::Window& w : driver_.List())
    if (w.handle == chat) shown = w;
  EXPECT_EQ(shown.width, 570);
  EXPECT_EQ(shown.height, 480);
  const std::string history = driver_.FindControl(chat, kHistoryPane);
  std::string text;
  ASSERT_TRUE(WaitFor([&] { return driver_.Text(history, &text) && text.find("  Hi") != std::string::npos; }, 10000))
      << text;
  EXPECT_EQ(text.rfind(U8(u8"Bob(10002) 说("), 0), 0u) << text;

  // The person types the answer into the input pane and clicks the send
  // button.
  ASSERT_TRUE(driver_.Focus(chat, kInputPane)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(driver_.FindControl(chat, kInputPane), U8(u8"你好"))) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(chat, kSendButton)) << driver_.LastError();
  // 0x0030 {10002, "你好"} (GBK c4 e3 ba c3).
  const Bytes expected{0x0c, 0x00, 0x30, 0x00, 0x12, 0x27, 0x00, 0x00, 0xc4, 0xe3, 0xba, 0xc3};
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& f : main_->FramesOf(0x0030))
          if (f.bytes == expected) return true;
        return false;
      },
      10000))
      << lobby_->Output();

  const std::string png = testing_support::ArtefactPath("lobby", "ludora_friend_chat.png");
  ASSERT_FALSE(png.empty());
  ASSERT_TRUE(driver_.Render(chat, png)) << driver_.LastError();
  const QImage img(QString::fromStdString(png));
  ASSERT_EQ(img.size(), QSize(570, 480));
  // The heading in the selected skin (black), the names' blue in the pane.
  int dark = 0, blue = 0;
  for (int y = 8; y < 26; ++y)
    for (int x = 35; x < 150; ++x) dark += img.pixelColor(x, y).lightness() < 60;
  for (int y = 98; y < 200; ++y)
    for (int x = 13; x < 300; ++x) {
      const QColor c = img.pixelColor(x, y);
      blue += std::abs(c.red() - 51) < 40 && std::abs(c.green() - 107) < 40 && std::abs(c.blue() - 181) < 40;
    }
  EXPECT_GT(dark, 20) << "Bob <ID:10002>";
  EXPECT_GT(blue, 20) << "the names of both lines";
  // Picture 1.gif after "Hi".
  const QImage face(QString::fromStdString(bin_ + "/Share/image/Face/1.gif"));
  ASSERT_FALSE(face.isNull());
  int faced = 0;
  for (int y = 110; y < 150; ++y)
    for (int x = 13; x < 200; ++x) faced += img.pixelColor(x, y) == face.pixelColor(12, 12);
  EXPECT_GT(faced, 40) << "the face of Bob's line";
}

}  // namespace
