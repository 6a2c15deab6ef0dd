// Webrunner: the query as it splits, and the program itself started with a
// link, delivering its SERVERINFORMATION document to a recording window of
// the client's class in this process, or, with no client, asking to start the
// installed one.
#include "tools/weblink/WebLink.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowIpc.h"
#include "platform/xml/Markup.h"
#include "testing/common/WaitFor.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;

namespace {

TEST(WebLinkQueryTest, PairsSplitAtEqualsAndAmpersandKeepTheFirstValueAndDropAKeyWithoutValue) {
  // Longer than the limit of 255 bytes, so key and value are each seen to be cut on their own.
  const std::string longText(300, 'k');
  const struct {
    std::string query;
    WebLinkPairs pairs;
  } cases[] = {
      {"CommandType=tenstart&RoomID=123", {{"CommandType", "tenstart"}, {"RoomID", "123"}}},
      {"RoomID=1&RoomID=2", {{"RoomID", "1"}}},
      {"RoomName=a%20b+c", {{"RoomName", "a%20b+c"}}},
      {"CommandType=tenstart&RoomID", {{"CommandType", "tenstart"}}},
      {"a=x=y&b&c=2", {{"a", "x=y"}, {"b&c", "2"}}},
      {"k=&m=1", {{"k", ""}, {"m", "1"}}},
      {"nothing", {}},
      {"", {}},
      {longText + "=" + longText + "&z=" + longText,
       {{std::string(255, 'k'), std::string(255, 'k')}, {"z", std::string(255, 'k')}}},
      // A double-byte character is never cut in half.
      {"n=" + std::string(254, 'a') + "\xc4\xe3", {{"n", std::string(254, 'a')}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pairs, ParseWebLinkQuery(c.query)) << c.query;

  // One closing backslash goes, but backslashes inside the query stay. "qourl:/" has seven
  // characters, fewer than the prefix, so nothing is left of it.
  EXPECT_EQ("a=1", WebLinkQuery("qourl://a=1\\"));
  EXPECT_EQ("a=1", WebLinkQuery("QOURL://a=1"));
  EXPECT_EQ("a=1\\\\b", WebLinkQuery("qourl://a=1\\\\b"));
  EXPECT_EQ("", WebLinkQuery("qourl:/"));
}

// One WM_COPYDATA as received.
struct Delivery {
  ULONG_PTR dwData = 0;
  DWORD cbData = 0;
  std::string bytes;
};

// Takes the place of the client's frame and keeps each delivery in the order it came.
class RecordingFrame : public CWnd {
 public:
  RecordingFrame() {
    OnMessage(WM_COPYDATA, [this](WPARAM, LPARAM l) -> LRESULT {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      Delivery d;
      d.dwData = cds->dwData;
      d.cbData = cds->cbData;
      // The bytes are copied here because the sender's memory is valid only while the message is
      // being handled. Copying by length keeps a zero byte too, so the tests can check that none
      // was sent.
      if (cds->lpData) d.bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      received.push_back(d);
      return 1;
    });
  }
  std::vector<Delivery> received;
};

// The five children of SERVERINFORMATION, "-" when the document is not one.
std::vector<std::string> Children(const std::string& doc) {
  CMarkup xml;
  // "-" keeps a text that is no such document apart from a document without children, which gives
  // an empty list.
  if (!xml.SetDoc(doc) || !xml.FindElem("SERVERINFORMATION")) return {"-"};
  // The children stay in document order, so whole lists can be compared and a child can be picked
  // by its position.
  std::vector<std::string> out;
  while (xml.FindChildElem()) out.push_back(xml.GetChildTagName() + "=" + xml.GetChildData());
  return out;
}

class WebrunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "webrunner-XXXXXX").string();
    // mkdtemp writes the final name into the string itself, so the path is taken from it only
    // afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    f_ = templ;
    for (const char* sub : {"/run", "/registry", "/data/config"}) fs::create_directories(f_ + sub);
    // The runtime folder is to be accessible to its owner alone, as the XDG convention asks.
    fs::permissions(f_ + "/run", fs::perms::owner_all);
    // Windows of the client's class that other tests show stay out of sight.
    ::setenv("XDG_RUNTIME_DIR", (f_ + "/run").c_str(), 1);
    ::setenv("TALVO_REGISTRY_ROOT", (f_ + "/registry").c_str(), 1);
    ::setenv("TALVO_DATA_ROOT", (f_ + "/data").c_str(), 1);
    // The environment reaches the program that Run starts; these two calls do the same for this
    // process, where some tests write the registry or call RunWebLink directly.
    plat::SetRegistryRoot(f_ + "/registry");
    plat::SetDataRoot(f_ + "/data");
  }
  void TearDown() override {
    // Only tests that called Register have a class to remove.
    if (registered_) UnregisterClass(kClientWindowClass);
    plat::SetRegistryRoot("");
    plat::SetDataRoot("");
    // With an error code remove_all reports a failure instead of throwing out of the clean-up.
    std::error_code ec;
    fs::remove_all(f_, ec);
  }

  void Register() {
    ASSERT_NE(0, RegisterWindowClass(kClientWindowClass));
    // Set after the check, because a failed ASSERT leaves the method at once and there is then
    // nothing to unregister.
    registered_ = true;
  }

  // Runs the program with `args`, serving this process's windows meanwhile;
  // its exit code.
  int Run(const std::vector<std::string>& args) {
    QProcess p;
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    // The program's own output appears in the test's output.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(WEBRUNNER, list);
    EXPECT_TRUE(p.waitForStarted(10000));
    // The program sits in SendMessage until the frame here has answered. A plain blocking wait
    // would keep the frame from handling the message, and both sides would stand still until the
    // time ran out.
    EXPECT_TRUE(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
    // A crash gives -1, so it cannot pass for the expected exit code 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  std::string f_;
  bool registered_ = false;
};

TEST_F(WebrunnerTest, TheLinksCommandReachesTheClientsWindowAsOneDocument) {
  // The class has to exist before a window of it can be created.
  Register();
  RecordingFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, kClientWindowClass, "Xolva(1.0.0.1)", WS_OVERLAPPED, CRect(0, 0, 60, 60), nullptr, 0));
  const std::string link = "qourl://CommandType=tenstart&RoomID=123";
  // All five children are expected even when the link names fewer; a field it lacks arrives empty.
  const std::vector<std::string> ten = {"AppType=IM", "CommandType=tenstart", "RoomID=123", "RoomName=",
                                        "RoomTypeName="};
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> children;  // empty: nothing sent
  } cases[] = {
      {{link, "imweb"}, ten},
      {{link + "\\", "imweb"}, ten},
      {{"qourl://RoomID=1&RoomID=2", "imweb"},
       {"AppType=IM", "CommandType=", "RoomID=1", "RoomName=", "RoomTypeName="}},
      {{"qourl://RoomName=a%20b&RoomTypeName=t", "imweb"},
       {"AppType=IM", "CommandType=", "RoomID=", "RoomName=a%20b", "RoomTypeName=t"}},
      {{"qourl://RoomName=a<b>\"d'", "imweb"},
       {"AppType=IM", "CommandType=", "RoomID=", "RoomName=a<b>\"d'", "RoomTypeName="}},
      {{"qourl://CommandType=tenstart&RoomID", "imweb"},
       {"AppType=IM", "CommandType=tenstart", "RoomID=", "RoomName=", "RoomTypeName="}},
      {{link, "imweb2"}, {}},
      {{link, "IMWEB"}, {}},
      {{link}, {}},
      {{link, "imweb", "more"}, {}},
      {{"qourl://", "imweb"}, {}},
      {{"qourl://CommandType", "imweb"}, {}},
  };
  for (const auto& c : cases) {
    // One frame serves all cases, so the deliveries of the case before must go first.
    frame.received.clear();
    // The exit code is 0 for refused arguments as well, so whether something was sent shows only
    // in the frame's list.
    EXPECT_EQ(0, Run(c.args)) << c.args[0];
    if (c.children.empty()) {
      EXPECT_TRUE(frame.received.empty()) << c.args[0];
      continue;
    }
    ASSERT_EQ(1u, frame.received.size()) << c.args[0];
    const Delivery& d = frame.received[0];
    EXPECT_EQ(0u, d.dwData);
    // The document without a terminating zero.
    EXPECT_EQ(d.bytes.size(), d.cbData);
    // The size check alone would not notice a zero byte that was counted in.
    EXPECT_EQ(std::string::npos, d.bytes.find('\0'));
    EXPECT_EQ(0u, d.bytes.find("<?xml version=\"1.0\"")) << d.bytes;
    // The children are read back through the parser, which undoes the escaping, so the room name
    // compares as it stood in the link.
    EXPECT_EQ(c.children, Children(d.bytes)) << d.bytes;
  }
  // The room name's markup arrives escaped.
  Run({"qourl://RoomName=a<b", "imweb"});
  // The last case of the loop sent nothing and left the list empty, so the one delivery here comes
  // from the run just made.
  ASSERT_EQ(1u, frame.received.size());
  // Looks at the raw bytes, since the parsed text would show "a<b" again and hide the escaping.
  EXPECT_NE(frame.received[0].bytes.find("<RoomName>a&lt;b</RoomName>"), std::string::npos) << frame.received[0].bytes;
  frame.DestroyWindow();
}

TEST_F(WebrunnerTest, TheLogInWindowGetsTheCommandOnlyWhenItIsTheClientsOnlyWindow) {
  Register();
  RecordingFrame login;
  ASSERT_TRUE(login.CreateEx(0, kClientWindowClass, kClientLoginTitle, WS_OVERLAPPED, CRect(0, 0, 60, 60), nullptr, 0));
  // The log-in window is the only one of the class, so it is taken as the fallback.
  EXPECT_EQ(0, Run({"qourl://CommandType=tenstart&RoomID=5", "imweb"}));
  ASSERT_EQ(1u, login.received.size());
  // Emptied so that the check after the second run speaks for that run alone.
  login.received.clear();

  // Both windows now exist, and the title decides between them: the log-in window was created
  // first and still has to be passed over.
  RecordingFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, kClientWindowClass, "Xolva(1.0.0.1)", WS_OVERLAPPED, CRect(0, 0, 60, 60), nullptr, 0));
  EXPECT_EQ(0, Run({"qourl://CommandType=tenstart&RoomID=5", "imweb"}));
  EXPECT_TRUE(login.received.empty());
  ASSERT_EQ(1u, frame.received.size());
  // Index 2 is RoomID, after AppType and CommandType.
  EXPECT_EQ("RoomID=5", Children(frame.received[0].bytes)[2]);
  frame.DestroyWindow();
  login.DestroyWindow();
}

TEST_F(WebrunnerTest, WithoutAClientTheAnswerDecidesBetweenNothingTheInstalledClientAndTheSite) {
  // The host and port from which the site's address in the second block is built.
  std::ofstream(f_ + "/data/config/sys.cfg") << "[Web]\r\nHost=127.0.0.5:8080\r\n";
  const std::string ask = "系统检测到您没有启动Xolva客户端，\n现在是否启动Xolva户端!";
  // RunWebLink is called in this process, so its boxes and shell requests can be recorded. No
  // window class is registered here, so no client window is found and each block reaches the
  // question.
  const std::vector<std::string> args = {"qourl://CommandType=tenstart&RoomID=123", "imweb"};

  {  // No: nothing more.
    plat::ui::RecordingAnswerer answers;
    plat::ui::RecordingShell shell;
    // Queued beforehand, because the box is answered while RunWebLink is still running.
    answers.QueueAnswer(IDNO);
    EXPECT_EQ(0, RunWebLink(args));
    ASSERT_EQ(1u, answers.MessageBoxes().size());
    EXPECT_EQ(ask, answers.MessageBoxes()[0].text.str());
    // The mask leaves the kind of buttons and removes other flags such as icons.
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), answers.MessageBoxes()[0].type & MB_TYPEMASK);
    EXPECT_TRUE(shell.Requests().empty());
  }
  {  // Yes, but no client was ever installed: the site, maximised.
    plat::ui::RecordingAnswerer answers;
    plat::ui::RecordingShell shell;
    // One answer is enough for two boxes: RunWebLink does not look at the result of the second,
    // which has just an OK button.
    answers.QueueAnswer(IDYES);
    EXPECT_EQ(0, RunWebLink(args));
    ASSERT_EQ(2u, answers.MessageBoxes().size());
    EXPECT_EQ("没有Xolva客户端，\n请下载客户端!", answers.MessageBoxes()[1].text.str());
    EXPECT_EQ(static_cast<UINT>(MB_OK), answers.MessageBoxes()[1].type & MB_TYPEMASK);
    ASSERT_EQ(1u, shell.Requests().size());
    EXPECT_EQ("http://127.0.0.5:8080/", shell.Requests()[0].file.str());
    EXPECT_EQ(SW_SHOWMAXIMIZED, shell.Requests()[0].show);
  }
  {  // Yes, installed: its program, shown normally.
    // The key is created only in this last block, since the block before depends on its absence.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kClientRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    // The installed client: "Talvo.exe" is the program "Talvo" here.
    const std::string folder = f_ + "/client";
    fs::create_directories(folder);
    std::ofstream(folder + "/Talvo") << "#!/bin/sh\n";
    // Made executable so that it can stand for an installed program.
    fs::permissions(folder + "/Talvo", fs::perms::owner_all);
    // The size counts the terminating zero.
    RegSetValueExA(key, "PATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
    plat::ui::RecordingAnswerer answers;
    plat::ui::RecordingShell shell;
    answers.QueueAnswer(IDYES);
    EXPECT_EQ(0, RunWebLink(args));
    EXPECT_EQ(1u, answers.MessageBoxes().size());
    ASSERT_EQ(1u, shell.Requests().size());
    EXPECT_EQ("open", shell.Requests()[0].verb.str());
    // "file" is the path as RunWebLink joined it, with a backslash and the ".exe" name; "target"
    // is the program on this system that it resolves to.
    EXPECT_EQ(folder + "\\Talvo.exe", shell.Requests()[0].file.str());
    EXPECT_EQ(folder + "/Talvo", shell.Requests()[0].target);
    EXPECT_EQ(SW_SHOWNORMAL, shell.Requests()[0].show);
  }
}

}  // namespace
