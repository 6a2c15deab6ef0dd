// The windowed client with the file-transfer plug-in loaded from its plug-in
// folder: Talvo, headless and driven through its window driver, signs in to
// the IM server double as 甲 (10001); its friend 乙 (10002) is a headless
// imclient, online. A double-click on the friend opens the conversation, and
// a click on its file button opens the transfer window "文件收发", choosing a
// file to send.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"
#include "testing/windriver/tests/TalvoSides.h"

using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The IM server double needs port 8000: each test process takes an address
// of its own (from the process id), so the cases CTest runs side by side, or
// one a crash left behind, never meet.
const std::string kAddressText =
    "127.88." + std::to_string((::getpid() / 254) % 256) + "." + std::to_string(1 + ::getpid() % 254);
const char* const kAddress = kAddressText.c_str();
constexpr int IDC_SEND_FILE = 1115;
constexpr int IDC_FT_STATUS = 5505;
constexpr int IDC_FT_PATH = 5510;
constexpr int IDC_FT_NOTE = 5500;
constexpr int IDC_FT_OPENFILE = 34000;
constexpr unsigned WM_IM_CLOSEFORUPDATE_ = 2034;

class TalvoStartsTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    driver_.Close();
    talvo_.reset();
    if (peer_.state() != QProcess::NotRunning) {
      peer_.kill();
      peer_.waitForFinished(5000);
    }
    im_.reset();
    std::filesystem::remove_all(scratch_);
  }
  std::string TopLevel(const std::string& title) {
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.visible && w.title.find(title) != std::string::npos) return w.handle;
    return std::string();
  }
  const windriver::Window* Child(const std::vector<windriver::Window>& all, const std::string& parent, int id) {
    for (const windriver::Window& w : all)
      if (w.parent == parent && w.id == id) return &w;
    return nullptr;
  }

  // The IM server double, the friend 乙 as `friendArgs` says (its program
  // and arguments), and Talvo signed in as 甲 with 乙's conversation open.
  void StartWorld(const std::string& friendProgram, const QStringList& friendArgs) {
    windriver_tests::StartImServerDouble(bin_, scratch_, kAddressText, im_);
    if (HasFatalFailure()) return;

    peer_.start(QString::fromStdString(bin_ + "/" + friendProgram), friendArgs);
    ASSERT_TRUE(peer_.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return im_->Output().find("uin 10002") != std::string::npos; }, 20000))
        << im_->Output();

    windriver_tests::SeedSide(bin_, scratch_, side_, "10001", "demo1", U8(u8"甲"), kAddress, "10002", U8(u8"乙"));
    if (HasFatalFailure()) return;
    windriver_tests::StartSide(bin_, side_);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(driver_.Screen(1024, 768)) << driver_.LastError();
    windriver_tests::SignInSide(side_);
    if (HasFatalFailure()) return;
    frame_ = side_.frame;
    ASSERT_TRUE(WaitFor([&] { return im_->Output().find("uin 10001") != std::string::npos; }, 20000))
        << im_->Output();
    // The friend's conversation, by a double-click on the friend.
    windriver_tests::OpenConversationOf(side_, U8(u8"乙(10002)发送讯息"));
    chat_ = side_.chat;
  }
  // The conversation's file button: the transfer window. The friend must be
  // seen online first, as a person waits for the icon.
  std::string OpenTransfer() {
    std::string transfer;
    EXPECT_TRUE(WaitFor(
        [&] {
          if (!driver_.ClickItem(chat_, IDC_SEND_FILE)) return false;
          return WaitFor([&] { return !(transfer = TopLevel(U8(u8"文件收发"))).empty(); }, 2000);
        },
        30000))
        << driver_.LastError() << talvo_->Output();
    return transfer;
  }
  std::string ChildText(const std::string& parent, int id) {
    for (const windriver::Window& w : driver_.List())
      if (w.parent == parent && w.id == id) return w.title;
    return std::string();
  }
  int TopLevelCount(const std::string& title) {
    int n = 0;
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.visible && w.title.find(title) != std::string::npos) ++n;
    return n;
  }
  // Unsigned: i * mix passes 2^31 for a file of a few MiB, and a signed
  // overflow let the optimiser turn the loop into one that never ends.
  static void WriteSource(const std::string& path, int bytes, int mix) {
    std::ofstream out(path, std::ios::binary);
    for (unsigned i = 0; i < static_cast<unsigned>(bytes); ++i)
      out.put(static_cast<char>((i * static_cast<unsigned>(mix)) >> 3));
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void ExpectSame(const std::string& got, const std::string& source) {
    const std::string a = Contents(got), b = Contents(source);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
  }
  // Whether the friend's program has printed the line `line`.
  bool PeerSays(const std::string& line, int ms) {
    return WaitFor(
        [&] {
          peerOut_ += peer_.readAllStandardOutput().toStdString();
          return ("\n" + peerOut_).find("\n" + line + "\n") != std::string::npos;
        },
        ms);
  }
  // The person types the file's path into the window and sends it; the
  // window ends complete.
  void SendFrom(const std::string& transfer, const std::string& source) {
    ASSERT_TRUE(driver_.Focus(transfer, IDC_FT_PATH)) << driver_.LastError();
    ASSERT_TRUE(driver_.Key(transfer + "/" + std::to_string(IDC_FT_PATH), source.c_str())) << driver_.LastError();
    ASSERT_TRUE(driver_.ClickItem(transfer, 1)) << driver_.LastError();
    ASSERT_TRUE(WaitFor([&] { return ChildText(transfer, IDC_FT_STATUS) == U8(u8"文件传输完毕"); }, 60000))
        << ChildText(transfer, IDC_FT_STATUS) << "\n" << talvo_->Output();
    EXPECT_EQ(ChildText(transfer, 2), U8(u8"关闭"));
  }
  // Whether the friend's program has printed a line beginning with `prefix`.
  bool PeerPrinted(const std::string& prefix, int ms) {
    return WaitFor(
        [&] {
          peerOut_ += peer_.readAllStandardOutput().toStdString();
          return ("\n" + peerOut_).find("\n" + prefix) != std::string::npos;
        },
        ms);
  }
  // Whether process `pid` has `path` open.
  static bool HoldsOpen(int pid, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::canonical(path, ec);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code lec;
      if (std::filesystem::read_symlink(it->path(), lec) == wanted) return true;
    }
    return false;
  }
  // How many sign-outs of `uin` the IM server double has logged.
  int SignOuts(const std::string& uin) {
    std::istringstream log(im_->Output());
    int n = 0;
    for (std::string line; std::getline(log, line);)
      if (line.rfind("command 5 seq ", 0) == 0 && line.size() > uin.size() + 5 &&
          line.compare(line.size() - uin.size() - 5, std::string::npos, " uin " + uin) == 0)
        ++n;
    return n;
  }
  void CloseTalvo() {
    ASSERT_TRUE(driver_.Post(frame_, WM_IM_CLOSEFORUPDATE_, 0, 0));  // the updater's message, not the user's
    EXPECT_TRUE(WaitFor([&] { return talvo_->Ended(); }, 20000)) << "still running";
  }

  std::string scratch_;
  std::string bin_;
  std::unique_ptr<Program> im_;
  windriver_tests::TalvoSide side_{"a"};
  std::unique_ptr<Program>& talvo_ = side_.talvo;
  QProcess peer_;
  WinDriverClient& driver_ = side_.driver;
  std::string peerOut_;
  std::string frame_;
  std::string chat_;
};

TEST_F(TalvoStartsTransferTest, TheConversationsFileButtonOpensTheTransferWindow) {
  StartWorld("imclient", {"--server", kAddress, "--uin", "10002", "--password", "demo2", "--data",
                          QString::fromStdString(scratch_ + "/peer")});
  if (HasFatalFailure()) return;
  const std::string transfer = OpenTransfer();
  ASSERT_FALSE(transfer.empty());
  const std::vector<windriver::Window> all = driver_.List();
  const windriver::Window* send = Child(all, transfer, 1);
  const windriver::Window* cancel = Child(all, transfer, 2);
  const windriver::Window* status = Child(all, transfer, IDC_FT_STATUS);
  const windriver::Window* path = Child(all, transfer, IDC_FT_PATH);
  const windriver::Window* open = Child(all, transfer, IDC_FT_OPENFILE);
  ASSERT_TRUE(send && cancel && status && path && open);
  EXPECT_TRUE(send->visible);
  EXPECT_EQ(send->title, U8(u8"发送"));
  EXPECT_EQ(cancel->title, U8(u8"取消"));
  EXPECT_EQ(status->title, "");
  EXPECT_TRUE(path->visible);
  EXPECT_FALSE(open->visible);
  // A person types a path into it.
  ASSERT_TRUE(driver_.Focus(transfer, IDC_FT_PATH)) << driver_.LastError();
  ASSERT_TRUE(driver_.Key(transfer + "/" + std::to_string(IDC_FT_PATH), "/tmp")) << driver_.LastError();

  ASSERT_TRUE(driver_.ClickItem(transfer, 2)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return TopLevel(U8(u8"文件收发")).empty(); }, 10000));
  CloseTalvo();
}

// The friend is a transfer peer that takes the offer: the person types the
// file's path and sends it; the file crosses the loopback channel and the
// window ends with "文件传输完毕". The person closes the window the moment it
// says so; the friend must still get the whole file. The file is made of
// whole blocks, so it ends with an empty block of its own.
TEST_F(TalvoStartsTransferTest, APersonSendsAFileThatTheFriendReceives) {
  const std::string source = scratch_ + "/source.bin";
  WriteSource(source, 128 * 1024, 7919);
  const std::string got = scratch_ + "/got.bin";
  StartWorld("transferpeer", {"--server", QString(kAddress) + ":8000", "--uin", "10002", "--password", "demo2",
                              "--peer", "10001", "--receive", QString::fromStdString(got)});
  if (HasFatalFailure()) return;
  const std::string transfer = OpenTransfer();
  ASSERT_FALSE(transfer.empty());
  SendFrom(transfer, source);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(driver_.ClickItem(transfer, 2)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return TopLevel(U8(u8"文件收发")).empty(); }, 10000));
  // The sending side has ended its channel; what the friend took is all
  // there is.
  EXPECT_TRUE(PeerSays("complete", 30000)) << peerOut_;
  ExpectSame(got, source);
  CloseTalvo();
}

// The window to the friend stays open after a file went; then the friend
// offers a file of its own. The offer shows in that window, the person
// accepts it there, and the file arrives.
TEST_F(TalvoStartsTransferTest, AnOfferToAnOpenWindowIsAcceptedThere) {
  const std::string first = scratch_ + "/first.bin";
  WriteSource(first, 5000, 131);
  StartWorld("transferpeer", {"--server", QString(kAddress) + ":8000", "--uin", "10002", "--password", "demo2",
                              "--peer", "10001", "--receive", QString::fromStdString(scratch_ + "/first-got.bin")});
  if (HasFatalFailure()) return;
  const std::string transfer = OpenTransfer();
  ASSERT_FALSE(transfer.empty());
  SendFrom(transfer, first);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PeerSays("complete", 30000)) << peerOut_;
  // The friend signs out; the window stays as it is.
  peer_.terminate();
  ASSERT_TRUE(peer_.waitForFinished(10000));
  EXPECT_EQ(peer_.exitCode(), 5);

  // The friend again, now offering "offer.bin".
  const std::string offered = scratch_ + "/offer.bin";
  WriteSource(offered, 300 * 1024 + 11, 977);
  peerOut_.clear();
  peer_.start(QString::fromStdString(bin_ + "/transferpeer"),
              {"--server", QString(kAddress) + ":8000", "--uin", "10002", "--password", "demo2", "--peer", "10001",
               "--send", QString::fromStdString(offered), "--note", "again"});
  ASSERT_TRUE(peer_.waitForStarted(10000));
  const std::string asks = U8(u8"乙向你请求发送文件offer.bin,文件总长度307211字节");
  ASSERT_TRUE(WaitFor([&] { return ChildText(transfer, IDC_FT_STATUS) == asks; }, 30000))
      << ChildText(transfer, IDC_FT_STATUS) << "\n" << talvo_->Output();
  EXPECT_EQ(TopLevelCount(U8(u8"文件收发")), 1);
  EXPECT_EQ(ChildText(transfer, 1), U8(u8"接受"));
  EXPECT_EQ(ChildText(transfer, IDC_FT_NOTE), "again");

  const std::string saved = scratch_ + "/saved.bin";
  ASSERT_TRUE(driver_.Command("answer file " + WinDriverClient::Escape(saved))) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(transfer, 1)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return ChildText(transfer, IDC_FT_STATUS) == U8(u8"文件传输完毕"); }, 60000))
      << ChildText(transfer, IDC_FT_STATUS) << "\n" << talvo_->Output();
  EXPECT_TRUE(PeerSays("complete", 30000)) << peerOut_;
  ExpectSame(saved, offered);
  const std::vector<windriver::Window> all = driver_.List();
  const windriver::Window* open = Child(all, transfer, IDC_FT_OPENFILE);
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->visible);
  ASSERT_TRUE(driver_.ClickItem(transfer, 2)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return TopLevel(U8(u8"文件收发")).empty(); }, 10000));
  CloseTalvo();
}

// The friend sends a 3 MiB file and is cut off after 977 blocks: its
// process freezes (no polite cancel, no end of the channel), and Talvo's
// channel ends on its own once the friend is silent. Right after, with the
// window showing the broken connection and the file closed, the file holds
// exactly the 977 blocks Talvo acknowledged in order. The friend offers the
// file again; the person accepts onto the same file and resumes, and the
// friend is asked for the rest from exactly there.
TEST_F(TalvoStartsTransferTest, AnInterruptedReceiveKeepsWhatWasAcknowledgedAndResumesThere) {
  constexpr int kBlocks = 977;
  constexpr long kHeld = kBlocks * 1024L;
  const std::string source = scratch_ + "/source.bin";
  WriteSource(source, 3 * 1024 * 1024, 7919);
  const std::string saved = scratch_ + "/saved.bin";
  StartWorld("imclient", {"--server", kAddress, "--uin", "10002", "--password", "demo2", "--data",
                          QString::fromStdString(scratch_ + "/peer")});
  if (HasFatalFailure()) return;
  // The friend signs out (imclient ends without signing out on SIGTERM, and
  // the server would then send Talvo's answer to whichever of the two
  // sessions of 10002 it finds first), then comes back as the sending peer.
  peer_.write("quit\n");
  ASSERT_TRUE(peer_.waitForFinished(10000));
  EXPECT_EQ(peer_.exitCode(), 0);
  ASSERT_TRUE(WaitFor([&] { return SignOuts("10002") > 0; }, 10000)) << im_->Output();
  const QStringList sendArgs{"--server", QString(kAddress) + ":8000", "--uin", "10002", "--password", "demo2",
                             "--peer", "10001", "--send", QString::fromStdString(source)};
  peer_.start(QString::fromStdString(bin_ + "/transferpeer"), QStringList(sendArgs) << "--cut-after"
                                                                                     << QString::number(kBlocks));
  ASSERT_TRUE(peer_.waitForStarted(10000));
  const std::string asks = U8(u8"乙向你请求发送文件source.bin,文件总长度3145728字节");
  std::string transfer;
  ASSERT_TRUE(WaitFor(
      [&] { return !(transfer = TopLevel(U8(u8"文件收发"))).empty() && ChildText(transfer, IDC_FT_STATUS) == asks; },
      30000))
      << talvo_->Output();
  ASSERT_TRUE(driver_.Command("answer file " + WinDriverClient::Escape(saved))) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(transfer, 1)) << driver_.LastError();
  // Every block up to the cut is acknowledged; then the friend is cut off.
  ASSERT_TRUE(PeerPrinted("progress " + std::to_string(kHeld) + " ", 60000))
      << peerOut_ << "\n" << ChildText(transfer, IDC_FT_STATUS) << "\n" << im_->Output();
  ASSERT_EQ(::kill(static_cast<pid_t>(peer_.processId()), SIGSTOP), 0);
  ASSERT_TRUE(WaitFor([&] { return ChildText(transfer, IDC_FT_STATUS) == U8(u8"同乙的文件传输连接中断"); }, 40000))
      << ChildText(transfer, IDC_FT_STATUS) << "\n" << talvo_->Output();
  ASSERT_TRUE(WaitFor([&] { return !HoldsOpen(talvo_->Pid(), saved); }, 10000)) << "Talvo keeps the file open";
  EXPECT_EQ(static_cast<long>(std::filesystem::file_size(saved)), kHeld);
  EXPECT_TRUE(Contents(saved) == Contents(source).substr(0, kHeld));
  // The friend comes to and signs out; the person closes the window. The
  // server has dropped that session before the next one of 10002 signs in.
  const int signOuts = SignOuts("10002");
  ::kill(static_cast<pid_t>(peer_.processId()), SIGCONT);
  peer_.terminate();
  ASSERT_TRUE(peer_.waitForFinished(10000));
  // Woken, the friend may find its transfer ended (4) before it reads the
  // termination (5); either way it ends the ordinary way and signs out.
  EXPECT_TRUE(peer_.exitCode() == 4 || peer_.exitCode() == 5) << peer_.exitCode();
  ASSERT_TRUE(WaitFor([&] { return SignOuts("10002") > signOuts; }, 10000)) << im_->Output();
  ASSERT_TRUE(driver_.ClickItem(transfer, 2)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return TopLevel(U8(u8"文件收发")).empty(); }, 10000));
  EXPECT_EQ(static_cast<long>(std::filesystem::file_size(saved)), kHeld);

  // The same file offered again, taken onto what is held.
  peerOut_.clear();
  peer_.start(QString::fromStdString(bin_ + "/transferpeer"), sendArgs);
  ASSERT_TRUE(peer_.waitForStarted(10000));
  ASSERT_TRUE(WaitFor(
      [&] { return !(transfer = TopLevel(U8(u8"文件收发"))).empty() && ChildText(transfer, IDC_FT_STATUS) == asks; },
      30000))
      << talvo_->Output();
  ASSERT_TRUE(driver_.Command("answer file " + WinDriverClient::Escape(saved))) << driver_.LastError();
  ASSERT_TRUE(driver_.Command("answer box 6")) << driver_.LastError();  // resume: Yes
  ASSERT_TRUE(driver_.ClickItem(transfer, 1)) << driver_.LastError();
  EXPECT_TRUE(PeerSays("resume " + std::to_string(kHeld), 30000))
      << peerOut_ << "\n" << ChildText(transfer, IDC_FT_STATUS) << "\n" << im_->Output();
  EXPECT_TRUE(WaitFor([&] { return ChildText(transfer, IDC_FT_STATUS) == U8(u8"文件传输完毕"); }, 60000))
      << ChildText(transfer, IDC_FT_STATUS) << "\n" << talvo_->Output();
  EXPECT_TRUE(PeerSays("complete", 30000)) << peerOut_;
  ExpectSame(saved, source);
  ASSERT_TRUE(driver_.ClickItem(transfer, 2)) << driver_.LastError();
  CloseTalvo();
}

}  // namespace
