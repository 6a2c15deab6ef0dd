// A picture upload across processes on loopback: imclient signs in to the IM
// server double (in this process), then uploads to webhostd, which answers
// with a scripted page and prints what it received.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/imserver/ImServerDouble.h"

using testing_support::WaitFor;

namespace {

// Runs imclient and webhostd as child processes from the test binary's own folder and checks an
// upload from the lines they print. A Proc owns one child; its waits poll standard output into a
// list of lines that is never emptied, so a line still matches long after it was printed. The
// start order matters: the server double must listen before the client gets its port, and
// webhostd's listening line must arrive before an upload can name its address.
std::string Program(const char* name) {
  return QCoreApplication::applicationDirPath().toStdString() + "/" + name;
}

// A program and the lines it printed on standard output so far.
class Proc {
 public:
  Proc(const char* name, const QStringList& args) { m_process.start(QString::fromStdString(Program(name)), args); }
  ~Proc() {
    // webhostd is never told to quit, and a failed ASSERT leaves the test early, so a child may
    // still be running here.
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
  // The first line starting with `head`, once there is one.
  bool WaitLine(const std::string& head, std::string* found = nullptr, int ms = 20000) {
    return WaitFor(
        [&] {
          Read();
          // The search starts from the oldest line each time, so a prefix that already matched
          // once matches that same line again at once.
          for (const std::string& l : m_lines)
            if (l.rfind(head, 0) == 0) {
              if (found) *found = l;
              return true;
            }
          return false;
        },
        ms);
  }
  std::vector<std::string> Lines() {
    Read();
    return m_lines;
  }
  std::string Transcript() {
    std::string all;
    for (const std::string& l : Lines()) all += l + "\n";
    // Reading standard error drains it, so a second call shows just what was written there since
    // the first.
    return all + m_process.readAllStandardError().toStdString();
  }
  int Finish(int ms = 15000) {
    // A timeout and a crash both give -1, which keeps them apart from an exit code of 0.
    if (!WaitFor([&] { return m_process.state() == QProcess::NotRunning; }, ms)) return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
  }

 private:
  void Read() {
    m_pending += m_process.readAllStandardOutput().toStdString();
    size_t nl;
    // Output arrives in arbitrary pieces; a tail without its line feed stays in m_pending until a
    // later read completes it.
    while ((nl = m_pending.find('\n')) != std::string::npos) {
      m_lines.push_back(m_pending.substr(0, nl));
      m_pending.erase(0, nl + 1);
    }
  }
  QProcess m_process;
  std::string m_pending;
  std::vector<std::string> m_lines;
};

TEST(UploadEndToEnd, ImclientUploadsToWebhostdAndPrintsTheResult) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string picture = dir.path().toStdString() + "/pic.jpg";
  // The length is given because the test expects it back: 4 marker bytes and the 8 of " picture"
  // make the 12 in the "file upfile" line.
  std::ofstream(picture, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0 picture", 12);

  imserver::ImServerDouble server;
  server.AddAccount({10001, "alpha", "Alice"});
  ASSERT_TRUE(server.Start(0, "127.0.0.1"));

  Proc host("webhostd", {"--idle", "60", "--reply", "/upfile.aspx", "200", "text/html",
                         "<html><body>\nhttp://pics.example/77/pic.jpg\n</body></html>"});
  ASSERT_TRUE(host.Started());
  std::string listening;
  ASSERT_TRUE(host.WaitLine("webhostd listening on 127.0.0.1:", &listening)) << host.Transcript();
  const std::string hostPort = listening.substr(std::string("webhostd listening on ").size());

  Proc client("imclient", {"--server", QString::fromStdString("127.0.0.1:" + std::to_string(server.Port())),
                           "--uin", "10001", "--password", "alpha", "--data",
                           QString::fromStdString(dir.path().toStdString() + "/client")});
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitLine("onLoginReply result=0 ")) << client.Transcript();

  client.Send("upload 0 " + picture + " " + hostPort + " 77");
  std::string result;
  ASSERT_TRUE(client.WaitLine("uploadResult ", &result)) << client.Transcript();
  EXPECT_EQ(result,
            "uploadResult <?xml version=\"1.0\"?><UPLOADIMAGE><UIN>10001</UIN><ROOMID>77</ROOMID><TYPE>0</TYPE>"
            "<MSGCODE>0</MSGCODE><IMAGEURL>http://pics.example/77/pic.jpg</IMAGEURL></UPLOADIMAGE>");

  // The two processes print independently, so the client's result does not show that webhostd's
  // lines have been read yet.
  ASSERT_TRUE(host.WaitLine("end")) << host.Transcript();
  const std::vector<std::string> expected = {"request POST /upfile.aspx", "field uin 10001", "field roomid 77",
                                             "file upfile pic.jpg 12", "end"};
  std::vector<std::string> lines = host.Lines();
  // One more than expected, for the listening line, which the comparison skips by starting at
  // begin() + 1.
  ASSERT_GE(lines.size(), expected.size() + 1) << host.Transcript();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + expected.size()), expected);

  // A refused request is answered as well: no such file.
  client.Send("upload 1 " + picture + ".missing " + hostPort + " 5");
  // The prefix runs up to room 5, since plain "uploadResult " would match the first upload's line
  // for room 77.
  ASSERT_TRUE(client.WaitLine("uploadResult <?xml version=\"1.0\"?><UPLOADIMAGE><UIN>10001</UIN><ROOMID>5</ROOMID>"))
      << client.Transcript();

  client.Send("quit");
  EXPECT_EQ(client.Finish(), 0);
}

}  // namespace
