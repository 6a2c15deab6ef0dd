// Two headless clients in two processes against one IM server double in this
// process, on loopback: both log in, see each other online, exchange text
// messages both ways with their fonts, and log out. All of it is checked
// through the callback lines the clients print.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/imserver/ImServerDouble.h"

using testing_support::WaitFor;

namespace {

// UTF-8 of the texts below, spelled as escapes so the bytes stay as they are.
const std::string kHello = "\xE4\xBD\xA0\xE5\xA5\xBD";       // 你好
const std::string kClientFont = "\xE5\xAE\x8B\xE4\xBD\x93";  // 宋体, the font the client sends with

// The client program is built beside this test program.
std::string Program() { return QCoreApplication::applicationDirPath().toStdString() + "/imclient"; }

// One imclient process and the lines it printed so far.
class Client {
 public:
  Client(uint16_t port, uint32_t uin, const std::string& password, const std::string& dataDir) {
    QStringList args{"--server", QString::fromStdString("127.0.0.1:" + std::to_string(port)), "--uin",
                     QString::number(uin), "--password", QString::fromStdString(password), "--data",
                     QString::fromStdString(dataDir)};
    m_process.start(QString::fromStdString(Program()), args);
  }
  ~Client() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  bool Started() { return m_process.waitForStarted(10000); }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    m_process.write(text.data(), static_cast<qint64>(text.size()));
  }
  // Waits for a line that starts with `head` and ends with `tail`.
  bool WaitLine(const std::string& head, const std::string& tail = std::string(), int ms = 15000) {
    return WaitFor([&] { return Has(head, tail); }, ms);
  }
  bool Has(const std::string& head, const std::string& tail = std::string()) {
    Read();
    for (const std::string& l : m_lines)
      if (l.rfind(head, 0) == 0 && l.size() >= head.size() + tail.size() &&
          l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
        return true;
    return false;
  }
  // Exit code once it ended, -1 when it did not end in time.
  int Finish(int ms = 15000) {
    if (!WaitFor([&] { return m_process.state() == QProcess::NotRunning; }, ms)) return -1;
    Read();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
  }
  std::string Transcript() {
    Read();
    std::string all;
    for (const std::string& l : m_lines) all += l + "\n";
    return all;
  }

 private:
  void Read() {
    m_pending += m_process.readAllStandardOutput().toStdString();
    size_t nl;
    while ((nl = m_pending.find('\n')) != std::string::npos) {
      m_lines.push_back(m_pending.substr(0, nl));
      m_pending.erase(0, nl + 1);
    }
  }

  QProcess m_process;
  std::string m_pending;
  std::vector<std::string> m_lines;
};

class TwoClients : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    server.AddAccount({10001, "alpha", "Alice"});
    server.AddAccount({10002, "beta", "Bob"});
    ASSERT_TRUE(server.Start(0, "127.0.0.1"));
  }
  std::string DataDir(const char* name) { return dir.path().toStdString() + "/" + name; }

  QTemporaryDir dir;
  imserver::ImServerDouble server;
};

}  // namespace

TEST_F(TwoClients, LogInSeeEachOtherOnlineAndExchangeMessagesWithFonts) {
  Client a(server.Port(), 10001, "alpha", DataDir("a"));
  ASSERT_TRUE(a.Started());
  ASSERT_TRUE(a.WaitLine("onLoginReply result=0 ")) << a.Transcript();
  ASSERT_TRUE(a.WaitLine("onContactList count=1 uins=10002")) << a.Transcript();

  Client b(server.Port(), 10002, "beta", DataDir("b"));
  ASSERT_TRUE(b.Started());
  ASSERT_TRUE(b.WaitLine("onLoginReply result=0 ")) << b.Transcript();
  // B finds A in its online list; A hears of B coming online.
  ASSERT_TRUE(b.WaitLine("onUserOnline uin=10001 status=0 ", " fromList=1 faceValue=0")) << b.Transcript();
  ASSERT_TRUE(a.WaitLine("onUserOnline uin=10002 status=0 ", " fromList=0 faceValue=0")) << a.Transcript();

  a.Send("msg 10002 " + kHello + " from A");
  ASSERT_TRUE(b.WaitLine("onRecvMessage type=0 peer=10001 time=",
                         " text=" + kHello + " from A fontFace=" + kClientFont +
                             " fontSize=12 fontColor=255 fontStyle=1"))
      << b.Transcript();

  b.Send("msg 10001 back from B");
  ASSERT_TRUE(a.WaitLine("onRecvMessage type=0 peer=10002 time=",
                         " text=back from B fontFace=" + kClientFont + " fontSize=12 fontColor=255 fontStyle=1"))
      << a.Transcript();

  b.Send("info 10001");
  ASSERT_TRUE(b.WaitLine("onUserInfo uin=10001 face=0 nickname=Alice ")) << b.Transcript();
  b.Send("status 2");
  ASSERT_TRUE(a.WaitLine("onStatusChanged uin=10002 status=2")) << a.Transcript();

  b.Send("quit");
  EXPECT_EQ(b.Finish(), 0);
  ASSERT_TRUE(a.WaitLine("onUserOffline uin=10002")) << a.Transcript();
  a.Send("search 10002");
  ASSERT_TRUE(a.WaitLine("onSearchResult count=1 results={uin=10002 online=0 face=0 nickname=Bob ")) << a.Transcript();
  a.Send("quit");
  EXPECT_EQ(a.Finish(), 0);
  EXPECT_TRUE(WaitFor([&] { return server.LoggedIn().empty(); }));
}

TEST_F(TwoClients, RefusedLogInIsPrintedAndEndsWithOne) {
  const struct {
    uint32_t uin;
    const char* password;
    int result;
  } cases[] = {{10001, "wrong", 1}, {19999, "alpha", 2}};
  for (const auto& c : cases) {
    Client client(server.Port(), c.uin, c.password, DataDir("x"));
    ASSERT_TRUE(client.Started());
    EXPECT_EQ(client.Finish(), 1) << client.Transcript();
    EXPECT_TRUE(client.Has("onLoginReply result=" + std::to_string(c.result) + " ")) << client.Transcript();
    EXPECT_EQ(client.Transcript().find(c.password), std::string::npos);
  }
}
