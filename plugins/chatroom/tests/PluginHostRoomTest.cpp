// The chat-room plug-in in the pluginhost program, driven as a person at the
// keyboard would: room documents typed in UTF-8, the window list, the room's
// log lines and a picture of the room.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace {

// The program reads and prints UTF-8; narrow literals here are GBK.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// `skin`: the default skin loaded as the client does at start (the room's
// skinned buttons take their sizes from its pictures).
std::string RunHost(const QString& root, const std::string& commands, bool skin = false) {
  QProcess host;
  host.setProcessChannelMode(QProcess::SeparateChannels);
  QStringList args = {"--plugin", QString::fromUtf8(SALLIVO_MODULE), "--root", root + "/", "--uin", "10001", "--nick",
                      QStringLiteral("我"), "--screen", "1280x1024"};
  if (skin) args << "--skin";
  host.start(QString::fromUtf8(PLUGINHOST_PROGRAM), args);
  if (!host.waitForStarted(10000)) return "";
  host.write(commands.data(), static_cast<qint64>(commands.size()));
  host.closeWriteChannel();
  if (!host.waitForFinished(120000)) {
    host.kill();
    host.waitForFinished(5000);
  }
  return host.readAllStandardOutput().toStdString();
}

bool Has(const std::string& out, const std::string& line) { return out.find("\n" + line + "\n") != std::string::npos; }

TEST(PluginHostRoom, TypedRoomDocumentsReachTheRoomWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string png = dir.path().toStdString() + "/room.png";
  const std::string commands =
      std::string("xml <?xml version=\"1.0\"?><OPENROOM><RoomID>5</RoomID><ROOMTYPE>2</ROOMTYPE></OPENROOM>\n") +
      U8(u8"xml <ROOMINFO><RoomID>5</RoomID><NAME>欢乐大厅</NAME><ROOMSIZE>300</ROOMSIZE></ROOMINFO>\n") +
      U8(u8"xml <ROOMNOTIFY><RoomID>5</RoomID><NOTIFY>今晚 &amp; 明天</NOTIFY></ROOMNOTIFY>\n") +
      "xml <ROOMMSG><RoomID>5</RoomID><RESULT>4096</RESULT></ROOMMSG>\n"
      "xml <ROOMMSG\n"
      "windows\n"
      "log 5\n"
      "log 6\n"
      "snap 5 " + png + "\n"
      "xml <CLOSEROOM><RoomID>5</RoomID></CLOSEROOM>\n"
      "windows\n"
      "quit\n";
  const std::string out = RunHost(dir.path(), commands);
  EXPECT_TRUE(Has(out, U8(u8"window IMPTPCHAT 5 欢乐大厅(房间号:5)"))) << out;
  EXPECT_NE(out.find(U8(u8"log 【系统消息(")), std::string::npos) << out;
  EXPECT_NE(out.find(U8(u8")今晚 & 明天】")), std::string::npos) << out;
  EXPECT_NE(out.find(U8(u8")您没有权限】")), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "error no log 6")) << out;
  EXPECT_TRUE(Has(out, "call ExitRoom 5")) << out;
  EXPECT_TRUE(QFileInfo(QString::fromStdString(png)).size() > 0);
  // After the room closed the window list is empty: "ok windows" follows
  // "ok xml" directly (the closing video bar asks for the media player in
  // between).
  const size_t exited = out.find("call ExitRoom 5\n");
  ASSERT_NE(exited, std::string::npos) << out;
  EXPECT_NE(out.find("ok xml\nok windows\n", exited), std::string::npos) << out;
}

TEST(PluginHostRoom, TypedTextAndTheSendKeyMenuReachTheRoomWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("10001"));  // the client makes the user's folder
  // A ten-person room, skinned as the client shows it: its public log shows
  // the user's own texts. The send-key menu opens from the button beside the
  // send button; its second line is Ctrl+Enter.
  const std::string commands =
      std::string("xml <OPENROOM><RoomID>5</RoomID><ROOMTYPE>1</ROOMTYPE></OPENROOM>\n") +
      U8(u8"say 5 大家晚上好 {1}\n") +
      "log 5\n"
      "clickmenu 5 352 1\n"
      "say 6 nobody\n"
      "clickmenu 6 352 0\n"
      "quit\n";
  const std::string out = RunHost(dir.path(), commands, true);
  // The typed text went out through the send button and is shown as the
  // user's own line.
  EXPECT_EQ(out.find("\nerror say "), std::string::npos) << out;
  EXPECT_NE(out.find(U8(u8"\nlog [10001]对[所有人]说(")), std::string::npos) << out;
  EXPECT_NE(out.find(U8(u8"大家晚上好 {1}\nok log\n")), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "error no room 6")) << out;
  EXPECT_EQ(out.find("\nerror clickmenu "), std::string::npos) << out;
  EXPECT_NE(out.find(U8(u8"\npopup 0 回车键发送\npopup 1 Ctrl+回车键发送\n")), std::string::npos) << out;
  EXPECT_TRUE(Has(out, "ok clickmenu")) << out;
  // Ctrl+Enter became the room's send key: 0 at offset 336 of its record
  // in the user's RoomSet.db (after the file's 8-byte head).
  QFile file(dir.path() + "/10001/RoomSet.db");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << out;
  const QByteArray bytes = file.readAll();
  ASSERT_EQ(bytes.size(), 8 + 360);
  EXPECT_EQ(static_cast<uint8_t>(bytes[8 + 328]), 5);
  EXPECT_EQ(bytes.mid(8 + 336, 4), QByteArray(4, 0));
}

// What a person could not do, and commands the host cannot read, are
// answered with why, and nothing else happens.
TEST(PluginHostRoom, PersonsActionsThatCannotBeGivenSayWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    std::string command;
    std::string answer;
  } cases[] = {
      {"click 5 2005", "error click hidden"},  // the large room's microphone button, hidden here
      {"click 5 99999", "error no child 99999"},
      {"click 5 352 sideways", "error bad click"},
      {"click 6 352", "error no room 6"},
      {"clickmenu 5 352", "error bad clickmenu"},
      {"clickmenu 5 2005 0", "error clickmenu hidden"},
      {"clickslot 5 10 37", "error no slot 10"},
      {"clickslot 5 0", "error bad clickslot"},
      {"caption 5 sideways", "error bad caption"},
      {"clicktop 1 nobody", "error no window nobody"},
  };
  std::string commands = "xml <OPENROOM><RoomID>5</RoomID><ROOMTYPE>1</ROOMTYPE></OPENROOM>\n";
  for (const Case& c : cases) commands += c.command + "\n";
  commands += "windows\nquit\n";
  const std::string out = RunHost(dir.path(), commands, true);
  size_t at = out.find("\nok xml\n");
  ASSERT_NE(at, std::string::npos) << out;
  for (const Case& c : cases) {
    const std::string verb = c.command.substr(0, c.command.find(' '));
    const size_t ok = out.find("\nok " + verb + "\n", at + 1);
    ASSERT_NE(ok, std::string::npos) << c.command << "\n" << out;
    EXPECT_NE(out.substr(at, ok + 1 - at).find("\n" + c.answer + "\n"), std::string::npos) << c.command << "\n" << out;
    at = ok;
  }
  // The room is still there: nothing closed it.
  EXPECT_TRUE(Has(out, U8(u8"window IMPTPCHAT 5 用户聊天室"))) << out;
}

}  // namespace
