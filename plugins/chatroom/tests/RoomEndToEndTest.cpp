// A large room end to end on loopback: the chat-room plug-in in the test host
// (member A, 10001) enters room 5 of the roomserverd program, which sends its
// members to the mediaserverd program; roomclient member B (10002, "bee") is
// already inside. They see each other, chat both ways, B takes the first
// microphone (A's first panel shows him), A queues for it and gets it when
// B gives it up, A's camera and microphone reach B through the media server,
// and A's window, made compact, is rendered to a picture with A's camera on
// the first panel. Closing A's window leaves the room.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/ChildProgram.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/pluginhost/HostProcess.h"

namespace {

using testing_support::ChildProgram;
using testing_support::PixelsNear;

constexpr const char* kHost = "127.0.0.90";

// The programs read and print UTF-8.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The room chat header a member's client writes in front of a message: a
// regular black 10-point font, to everyone, no action.
std::string ChatHeader(unsigned sender) {
  return U8(u8"#<FMT_HEAD Bold=0 Italic=0 Underline=0 FontColor=0 FontSize=10 FontName=宋体 SendUIN=") +
         std::to_string(sender) + U8(u8" ReceiveUIN=0 IsStealth=0 Action=&无动作&\\FMT_END#>");
}

// "HOST:PORT" from a program's "... listening on HOST:PORT" line.
QString ListeningAddress(ChildProgram& program) {
  for (const std::string& line : program.Lines())
    if (line.find(" listening on ") != std::string::npos)
      return QString::fromStdString(line.substr(line.rfind(' ') + 1));
  return QString();
}

// A document the host handed the plug-in, as it prints it.
std::string Doc(const std::string& element) { return "roomxml <?xml version=\"1.0\"?>\\r\\n" + element; }

// The lines of `text` that begin with `head`.
std::vector<std::string> LinesOf(const std::string& text, const std::string& head) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(head, 0) == 0) lines.push_back(line);
  return lines;
}

// A "log" line's text without the indent (blanks and no-break spaces).
std::string LogText(const std::string& line) {
  size_t at = line.rfind("log ", 0) == 0 ? 4 : 0;
  for (;;) {
    if (line.compare(at, 1, " ") == 0)
      at += 1;
    else if (line.compare(at, 2, "\xC2\xA0") == 0)
      at += 2;
    else
      return line.substr(at);
  }
}

// Where a control of the room stands and whether it shows, from the host's
// "child" line.
struct Child {
  bool found = false;
  bool shown = false;
  QRect rect;
  std::vector<std::string> rows;
};

Child AskChild(pluginhost_test::HostProcess& host, int id) {
  Child child;
  const std::string answer = host.Ask("child 5 " + std::to_string(id));
  const std::vector<std::string> lines = LinesOf(answer, "child ");
  if (lines.empty()) return child;
  std::istringstream in(lines.front());
  std::string word, shown;
  int x = 0, y = 0, w = 0, h = 0;
  in >> word >> word >> shown >> x >> y >> w >> h;
  child.found = true;
  child.shown = shown == "shown=1";
  child.rect = QRect(x, y, w, h);
  for (const std::string& row : LinesOf(answer, "row ")) child.rows.push_back(row.substr(row.find(' ', 4) + 1));
  return child;
}

// The colour most pixels of `rect` have.
QRgb Background(const QImage& image, const QRect& rect) {
  std::map<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFF];
  QRgb best = 0;
  int most = -1;
  for (const auto& [colour, n] : counts)
    if (n > most) best = colour, most = n;
  return best;
}

// The first slot panel's hidden video box (its control 2000), centred at the
// panel's top: the panel draws its video over this place.
Child FirstPanelVideo(pluginhost_test::HostProcess& host) { return AskChild(host, 2000); }

// What lies under the first panel's video box down to the panel's bottom
// strip (name, icons and timer), a little wider than the box.
QRect BelowVideo(const QRect& video) { return QRect(video.left() - 20, video.bottom() + 1, video.width() + 40, 60); }

// Runs of pixel lines in `rect` (its frame left out) that hold something
// other than the background: one per drawn list row.
int DrawnRuns(const QImage& image, QRect rect) {
  rect = rect.adjusted(3, 3, -3, -3);
  const QRgb background = Background(image, rect);
  int runs = 0;
  bool inRun = false;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    bool drawn = false;
    for (int x = rect.left(); x <= rect.right() && !drawn; ++x) drawn = (image.pixel(x, y) & 0xFFFFFF) != background;
    if (drawn && !inRun) ++runs;
    inRun = drawn;
  }
  return runs;
}

// Keeps the host's transcript beside the picture, and the room documents of
// the run (de-escaped, as the plug-in gets them apart from the text's code
// page), for people and for the fuzz target's seeds.
void KeepTranscript(const std::string& out) {
  const std::string folder = testing_support::ArtefactFolder("room_end_to_end");
  if (folder.empty()) return;
  QFile transcript(QString::fromStdString(folder + "/pluginhost.txt"));
  if (transcript.open(QIODevice::WriteOnly)) transcript.write(out.data(), static_cast<qint64>(out.size()));
  QDir documents(QString::fromStdString(folder + "/roomxml"));
  documents.removeRecursively();
  QDir().mkpath(documents.path());
  int index = 0;
  for (const std::string& line : LinesOf(out, "roomxml ")) {
    std::string doc;
    for (size_t i = 8; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        doc += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
      } else {
        doc += line[i];
      }
    }
    QFile file(documents.filePath(QString::asprintf("%03d.xml", ++index)));
    if (file.open(QIODevice::WriteOnly)) file.write(doc.data(), static_cast<qint64>(doc.size()));
  }
}

class Member : public pluginhost_test::HostProcess {
 public:
  ~Member() { KeepTranscript(Out()); }
};

TEST(RoomEndToEnd, PluginMemberChatsQueuesTakesTheMicrophoneAndLeaves) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());

  ChildProgram media("mediaserverd", {"0", "--ip", kHost, "--idle", "300"});
  ASSERT_TRUE(media.Started());
  ASSERT_TRUE(media.Printed(std::string("mediaserverd listening on ") + kHost + ":")) << media.Output();
  ChildProgram server("roomserverd", {"0", "--ip", kHost, "--room", "5", "--type", "2", "--media",
                                      ListeningAddress(media), "--idle", "300", "--trace", "1"});
  ASSERT_TRUE(server.Started());
  ASSERT_TRUE(server.Printed(std::string("roomserverd listening on ") + kHost + ":")) << server.Output();
  const QString address = ListeningAddress(server);

  ChildProgram bee("roomclient",
                   {"--server", address, "--room", "5", "--type", "2", "--uin", "10002", "--nick", "bee"});
  ASSERT_TRUE(bee.Printed("OnRcvLogonRoomReply roomId=5 ownName=bee")) << bee.Output();

  Member ann;
  ASSERT_TRUE(ann.Start(QString::fromUtf8(PLUGINHOST_PROGRAM),
                        {"--plugin", QString::fromUtf8(SALLIVO_MODULE), "--root", root.path() + "/", "--uin", "10001",
                         "--nick", "ann", "--screen", "1280x1024", "--skin"}))
      << ann.Out();

  // A enters: both are members on A's list, and B hears that A came.
  ASSERT_TRUE(ann.Run("enter 5 2 " + address.toStdString()));
  ASSERT_TRUE(ann.WaitFor(Doc("<LOGINSUCCESS><RoomID>5</RoomID></LOGINSUCCESS>\n"))) << ann.Out();
  EXPECT_NE(ann.Out().find(Doc("<ROOMVISITORLIST><RoomID>5</RoomID><UIN>10001</UIN>")), std::string::npos);
  EXPECT_NE(ann.Out().find(Doc("<ROOMVISITORLIST><RoomID>5</RoomID><UIN>10002</UIN><STATUS>0</STATUS>"
                               "<NAME>bee</NAME>")),
            std::string::npos)
      << ann.Out();
  EXPECT_TRUE(bee.Printed("OnRcvUserOnline roomId=5 userId=10001 ")) << bee.Output();
  Child members;
  EXPECT_TRUE(testing_support::WaitFor([&] {
    members = AskChild(ann, 213);
    return members.rows.size() == 2;
  })) << ann.Out();
  ASSERT_EQ(members.rows.size(), 2u) << ann.Out();
  EXPECT_TRUE(members.rows[0].find("bee") != std::string::npos || members.rows[1].find("bee") != std::string::npos)
      << members.rows[0] << "\n" << members.rows[1];

  // B's chat line shows in A's public log under B's name.
  bee.Command("chat $CHAT$" + ChatHeader(10002) + U8(u8"你好"));
  ASSERT_TRUE(ann.WaitFor("<RCVTXT><RoomID>5</RoomID><TYPE>0</TYPE><SRC>10002</SRC>"))
      << ann.Out() << bee.Lines().size() << bee.Output();
  std::vector<std::string> log;
  EXPECT_TRUE(testing_support::WaitFor([&] {
    log = LinesOf(ann.Ask("log 5"), "log ");
    // The sender's line, then the message on the next, indented.
    for (size_t i = 0; i + 1 < log.size(); ++i)
      if (log[i].find("[bee]") != std::string::npos &&
          LogText(log[i + 1]) == U8(u8"你好"))
        return true;
    return false;
  }, 30000)) << ann.Out();

  // A types into the pane and sends: B gets the prefixed, headed text from
  // A, GBK on the wire (B prints what it decodes as GBK).
  ASSERT_EQ(ann.Act(U8(u8"say 5 hello 世界")), "") << ann.Out();
  ASSERT_TRUE(bee.Printed("OnRcvChatText roomId=5 type=0 srcUser=10001 dstUser=0 isPublic=1 ")) << bee.Output();
  const std::vector<std::string> heard = LinesOf(bee.Output(), "OnRcvChatText roomId=5 type=0 srcUser=10001 ");
  ASSERT_EQ(heard.size(), 1u);
  const size_t message = heard[0].find(" message=$CHAT$#<FMT_HEAD Bold=");
  ASSERT_NE(message, std::string::npos) << heard[0];
  EXPECT_NE(heard[0].find(U8(u8" SendUIN=10001 ReceiveUIN=0 IsStealth=0 Action=&无动作&\\FMT_END#>hello 世界 "),
                          message),
            std::string::npos)
      << heard[0];

  // B takes the first microphone: A sees B on its first panel.
  bee.Command("sendjoinconf 1");
  ASSERT_TRUE(ann.WaitFor(Doc("<BIGROOMJOINCONF><RoomID>5</RoomID><UIN>10002</UIN><MICINDEX>1</MICINDEX>")))
      << ann.Out();
  EXPECT_TRUE(testing_support::WaitFor([&] {
    return ann.Ask("log 5").find(U8(u8"用户bee进入公屏")) != std::string::npos;
  }, 30000)) << ann.Out();
  const std::string folder = testing_support::ArtefactFolder("room_end_to_end");
  ASSERT_FALSE(folder.empty());
  const std::string beePicture = folder + "/bee_on_first_panel.png";
  QFile::remove(QString::fromStdString(beePicture));
  const Child beePanel = FirstPanelVideo(ann);
  ASSERT_TRUE(beePanel.found) << ann.Out();
  ASSERT_TRUE(ann.Run("snap 5 " + beePicture));
  {
    // His panel's strip carries his name in black and, on the first slot,
    // his speaking time in red.
    const QImage image(QString::fromStdString(beePicture));
    ASSERT_FALSE(image.isNull()) << ann.Out();
    const QRect strip = BelowVideo(beePanel.rect);
    EXPECT_GE(PixelsNear(image, strip, qRgb(0, 0, 0), 40), 10) << "panel at " << beePanel.rect.x() << ","
                                                               << beePanel.rect.y();
    EXPECT_GE(PixelsNear(image, strip, qRgb(255, 0, 0), 40), 10);
  }

  // A clicks the take-the-microphone button: all are taken, the double
  // queues A; A's queue lists A and only the leave-the-queue button shows.
  EXPECT_EQ(ann.Act("click 5 2005"), "") << ann.Out();
  EXPECT_TRUE(server.PrintedLine("command 592")) << server.Output();
  EXPECT_TRUE(bee.Printed("OnRcvAddCfWait roomId=5 userId=10001")) << bee.Output();
  ASSERT_TRUE(ann.WaitFor(Doc("<BIGROOMMICSTATUS><RoomID>5</RoomID><UIN>10001</UIN><STATUS>1</STATUS>")))
      << ann.Out();
  Child queue;
  EXPECT_TRUE(testing_support::WaitFor([&] {
    queue = AskChild(ann, 420);
    return queue.rows.size() == 1;
  })) << ann.Out();
  ASSERT_EQ(queue.rows.size(), 1u);
  EXPECT_NE(queue.rows[0].find("10001"), std::string::npos) << queue.rows[0];
  for (const auto& [id, shows] : std::vector<std::pair<int, bool>>{{2005, false}, {2040, false}, {2041, true}}) {
    const Child button = AskChild(ann, id);
    ASSERT_TRUE(button.found) << id;
    EXPECT_EQ(button.shown, shows) << id;
  }

  // B gives the microphone up: it passes to A, whose own media start and
  // reach B through the media server once A's media channel has finished
  // probing.
  bee.Command("sendexitconf");
  ASSERT_TRUE(ann.WaitFor(Doc("<BIGROOMJOINCONF><RoomID>5</RoomID><UIN>10001</UIN><MICINDEX>1</MICINDEX>")))
      << ann.Out();
  EXPECT_TRUE(testing_support::WaitFor([&] {
    return ann.Ask("log 5").find(U8(u8"你进入公屏")) != std::string::npos;
  }, 30000)) << ann.Out();
  EXPECT_TRUE(testing_support::WaitFor([&] {
    return bee.Count("OnRcvChatVideo roomId=5 userId=10001 ") > 0 &&
           bee.Count("OnRcvChatAudio roomId=5 userId=10001 ") > 0;
  }, 60000)) << bee.Output();

  // Holding the microphone, A makes the window compact with the caption's
  // maximise/restore box, and it is rendered: two member rows, an empty
  // queue and text in the pane.
  EXPECT_EQ(ann.Act("caption 5 max"), "") << ann.Out();
  const Child memberList = AskChild(ann, 213);
  const Child queueList = AskChild(ann, 420);
  const Child textLog = AskChild(ann, 340);
  ASSERT_TRUE(memberList.found && queueList.found && textLog.found) << ann.Out();
  const std::string picture = folder + "/compact_on_the_microphone.png";
  QFile::remove(QString::fromStdString(picture));
  ASSERT_TRUE(ann.Run("snap 5 " + picture));
  QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull()) << ann.Out();
  EXPECT_EQ(image.width(), 1024);
  EXPECT_EQ(image.height(), 734);
  EXPECT_TRUE(image.rect().contains(memberList.rect) && image.rect().contains(queueList.rect) &&
              image.rect().contains(textLog.rect))
      << ann.Out();
  EXPECT_EQ(DrawnRuns(image, memberList.rect.intersected(image.rect())), 2);
  EXPECT_EQ(DrawnRuns(image, queueList.rect.intersected(image.rect())), 0);
  EXPECT_GE(DrawnRuns(image, textLog.rect.intersected(image.rect())), 5);

  // A's own camera shows on the first panel: the pattern's coloured bars fill
  // its video place.
  const Child ownPanel = FirstPanelVideo(ann);
  ASSERT_TRUE(ownPanel.found) << ann.Out();
  const QRect video = ownPanel.rect;
  const std::vector<std::pair<const char*, QRgb>> bars = {
      {"yellow", qRgb(255, 255, 0)}, {"cyan", qRgb(0, 255, 255)}, {"green", qRgb(0, 255, 0)},
      {"magenta", qRgb(255, 0, 255)}, {"red", qRgb(255, 0, 0)},   {"blue", qRgb(0, 0, 255)}};
  for (const auto& [name, colour] : bars)
    EXPECT_GE(PixelsNear(image, video, colour, 60), 300) << name << " bar on the panel at " << video.x() << ","
                                                          << video.y() << " " << video.width() << "x"
                                                          << video.height();

  // A closes the window by its close box: it gives up the microphone (593)
  // and logs out (257); B hears A go.
  EXPECT_EQ(ann.Act("caption 5 close"), "") << ann.Out();
  EXPECT_TRUE(ann.WaitFor("\ncall ExitRoom 5\n")) << ann.Out();
  EXPECT_TRUE(ann.WaitFor("\nroom 5 left\n")) << ann.Out();
  EXPECT_TRUE(server.Printed("command 593", "", 2)) << server.Output();
  EXPECT_TRUE(server.PrintedLine("command 257")) << server.Output();
  EXPECT_TRUE(bee.Printed("OnRcvConfExit roomId=5 userId=10001 operatorId=10001")) << bee.Output();
  EXPECT_TRUE(bee.Printed("OnRcvUserOffline roomId=5 userId=10001")) << bee.Output();
  EXPECT_TRUE(ann.Quit()) << ann.Out();
}

}  // namespace
