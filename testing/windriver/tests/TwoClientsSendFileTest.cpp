// Two windowed clients send a file with resume: the program Talvo twice,
// headless, each with the file-transfer plug-in from its plug-in folder and
// a data root seeded by talvoseed (10001 甲 and 10002 乙, automatic log-in),
// signed in to the IM server double with its NAT-help port, run in this test
// on a loopback address of its own. The direct path between them is blocked,
// so every data datagram crosses the relay double, which forwards faithfully
// during the first transfer. That one is broken off by 乙 while the relay is
// paused; the second, over a relay that now loses, doubles and holds back
// data, resumes from what 乙 holds and ends with a byte-identical file. Every
// action of a person is a real input through the window drivers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/DirectPathBlock.h"
#include "testing/imserver/ImServerNatHelp.h"
#include "testing/relayserver/RelayServerDouble.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoSides.h"

using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::TalvoSide;

namespace {

// The driver speaks UTF-8; narrow literals here are the program's own encoding.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The IM server double needs port 8000: an address of this run's own (from
// the process id) keeps runs side by side apart.
const std::string kAddressText =
    "127.93." + std::to_string((::getpid() / 254) % 256) + "." + std::to_string(1 + ::getpid() % 254);
const char* const kAddress = kAddressText.c_str();

constexpr int IDC_SEND_FILE = 1115;
constexpr int IDC_FT_NOTE = 5500;
constexpr int IDC_FT_STATUS = 5505;
constexpr int IDC_FT_PATH = 5510;
constexpr int IDC_FT_DONESIZE = 5515;
constexpr int IDC_FT_OPENFILE = 34000;
constexpr int IDC_FT_OPENFOLDER = 34001;
constexpr int IDYES_ = 6;
constexpr size_t kSourceSize = 6291789;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Size of a file; -1 when there is none.
long long SizeOf(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(n);
}

// Waits until `value` has not changed for `quietMs`; false when it still
// changes after `timeoutMs`.
template <typename T, typename F>
bool WaitUntilSteady(F value, int quietMs, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  T last = value();
  Clock::time_point since = Clock::now();
  return WaitFor(
      [&] {
        const T now = value();
        if (now != last) {
          last = now;
          since = Clock::now();
        }
        return Clock::now() - since >= std::chrono::milliseconds(quietMs);
      },
      timeoutMs);
}

// How far the progress bar is filled, as a share of the window's width: the
// longest run of the bar's blue from its left end on a row of the lower half
// (the caption and the title strip, blue too, lie in the upper one; the
// frame's bottom edge in the last rows).
double BarFill(const QImage& image) {
  int best = 0;
  for (int y = image.height() / 2; y < image.height() * 9 / 10; ++y) {
    // Past the frame's left edge.
    int x = image.width() / 50;
    while (x < image.width() / 10 && !(image.pixelColor(x, y).blue() > 150 &&
                                       image.pixelColor(x, y).blue() > image.pixelColor(x, y).red() + 60))
      ++x;
    int run = 0;
    for (; x < image.width(); ++x, ++run) {
      const QColor c = image.pixelColor(x, y);
      if (!(c.blue() > 150 && c.blue() > c.red() + 60)) break;
    }
    best = std::max(best, run);
  }
  return static_cast<double>(best) / image.width();
}

// Dark pixels of the lower half: the status line, the sizes, the captions
// of the buttons.
int DarkPixels(const QImage& image) {
  int count = 0;
  for (int y = image.height() / 2; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() < 90 && c.green() < 90 && c.blue() < 90) ++count;
    }
  return count;
}

class TwoClientsSendFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-sendfile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    for (TalvoSide* side : {&a_, &b_}) {
      side->driver.Close();
      side->talvo.reset();
    }
    relay_.Stop();
    server_.Stop();
    std::filesystem::remove_all(scratch_);
  }

  void StartServers() {
    server_.Im().AddAccount({10001, "demo1", "甲"});
    server_.Im().AddAccount({10002, "demo2", "乙"});
    ASSERT_TRUE(relay_.Start(0, kAddress));
    server_.NatHelp().SetRelay(ntohl(::inet_addr(kAddress)), relay_.Port());
    ASSERT_TRUE(block_.Block(server_));
    ASSERT_TRUE(server_.Start(8000, kAddress)) << "the IM server double needs " << kAddress << ":8000";
  }

  // What the servers and both programs say, for a failure's message.
  std::string Diagnostics() {
    std::string commands;
    for (uint8_t c : relay_.Commands()) commands += std::to_string(c) + " ";
    std::string nat;
    for (const nathelp::Bytes& c : server_.NatHelp().Commands()) nat += (c.size() > 3 ? std::to_string(c[2]) + "/" + std::to_string(c[3]) : std::string("?")) + " ";
    return "relay: forwarded " + std::to_string(relay_.Forwarded()) + ", sessions " +
           std::to_string(relay_.PairedSessions()) + ", commands " + commands + "; NAT commands " + nat +
           "; notices " + std::to_string(server_.NoticesRouted()) + "\n甲:\n" + a_.talvo->Output() +
           "\n乙:\n" + b_.talvo->Output();
  }

  bool LoggedIn(uint32_t uin) {
    for (uint32_t u : server_.Im().LoggedIn())
      if (u == uin) return true;
    return false;
  }

  // The side's visible top-level window of that title, or empty.
  static std::string TopLevel(TalvoSide& side, const std::string& title) {
    for (const windriver::Window& w : side.driver.List())
      if (w.parent == "0" && w.visible && w.title == title) return w.handle;
    return std::string();
  }
  static const windriver::Window* Child(const std::vector<windriver::Window>& all, const std::string& parent,
                                        int id) {
    for (const windriver::Window& w : all)
      if (w.parent == parent && w.id == id) return &w;
    return nullptr;
  }
  static std::string ChildText(TalvoSide& side, const std::string& parent, int id) {
    std::string text;
    side.driver.Text(parent + "/" + std::to_string(id), &text);
    return text;
  }
  // The figure of "已传大小:NB"; -1 while it shows none.
  static long long DoneBytes(TalvoSide& side, const std::string& window) {
    const std::string prefix = U8(u8"已传大小:");
    const std::string text = ChildText(side, window, IDC_FT_DONESIZE);
    if (text.rfind(prefix, 0) != 0) return -1;
    return std::atoll(text.c_str() + prefix.size());
  }

  // 甲's conversation's file button: a new transfer window. 乙 must be seen
  // online first, as a person waits for the icon.
  std::string OpenTransfer() {
    const std::string title = U8(u8"文件收发");
    std::string transfer;
    EXPECT_TRUE(WaitFor(
        [&] {
          if (!a_.driver.ClickItem(a_.chat, IDC_SEND_FILE)) return false;
          return WaitFor([&] { return !(transfer = TopLevel(a_, title)).empty(); }, 2000);
        },
        30000))
        << a_.driver.LastError() << a_.talvo->Output();
    return transfer;
  }

  // 甲 types the source's path (and the note, when there is one) and presses
  // 发送.
  void Offer(const std::string& transfer, const std::string& note) {
    ASSERT_TRUE(a_.driver.Focus(transfer, IDC_FT_PATH)) << a_.driver.LastError();
    ASSERT_TRUE(a_.driver.Key(transfer + "/" + std::to_string(IDC_FT_PATH), source_)) << a_.driver.LastError();
    if (!note.empty()) {
      ASSERT_TRUE(a_.driver.Focus(transfer, IDC_FT_NOTE)) << a_.driver.LastError();
      ASSERT_TRUE(a_.driver.Key(transfer + "/" + std::to_string(IDC_FT_NOTE), note)) << a_.driver.LastError();
    }
    ASSERT_TRUE(a_.driver.ClickItem(transfer, 1)) << a_.driver.LastError();
    EXPECT_TRUE(WaitFor([&] { return ChildText(a_, transfer, IDC_FT_STATUS) == U8(u8"正在请求，请稍侯..."); }, 10000))
        << ChildText(a_, transfer, IDC_FT_STATUS);
  }

  // 乙's window with 甲's offer, state 1.
  std::string OfferShown(const std::string& note) {
    std::string transfer;
    const std::string asks = U8(u8"甲向你请求发送文件资料 2.bin,文件总长度6291789字节");
    EXPECT_TRUE(WaitFor(
        [&] {
          transfer = TopLevel(b_, U8(u8"文件收发"));
          return !transfer.empty() && ChildText(b_, transfer, IDC_FT_STATUS) == asks;
        },
        30000))
        << ChildText(b_, transfer, IDC_FT_STATUS) << "\n" << b_.talvo->Output();
    EXPECT_EQ(ChildText(b_, transfer, 1), U8(u8"接受"));
    EXPECT_EQ(ChildText(b_, transfer, 2), U8(u8"拒绝"));
    EXPECT_EQ(ChildText(b_, transfer, IDC_FT_NOTE), note);
    return transfer;
  }

  // The status texts of 甲's and 乙's windows as they come, until both show
  // their last; each distinct text once.
  static void StatusesUntil(TalvoSide& a, const std::string& aWindow, const std::string& aLast,
                            std::vector<std::string>* aSeen, TalvoSide& b, const std::string& bWindow,
                            const std::string& bLast, std::vector<std::string>* bSeen, int timeoutMs) {
    WaitFor(
        [&] {
          const std::string aNow = ChildText(a, aWindow, IDC_FT_STATUS);
          const std::string bNow = ChildText(b, bWindow, IDC_FT_STATUS);
          if (aSeen->empty() || aSeen->back() != aNow) aSeen->push_back(aNow);
          if (bSeen->empty() || bSeen->back() != bNow) bSeen->push_back(bNow);
          return aNow == aLast && bNow == bLast;
        },
        timeoutMs);
  }
  static bool Saw(const std::vector<std::string>& seen, const std::string& text) {
    return std::find(seen.begin(), seen.end(), text) != seen.end();
  }

  // A render of a transfer window at its shown size: texts on it, and the
  // progress bar filled in part while the file goes, whole once it is done.
  void Keep(TalvoSide& side, const std::string& window, const std::string& file, bool done) {
    const QImage image = windriver_tests::RenderSideWindow(side, window, "talvo-sendfile", file);
    if (image.isNull()) return;
    EXPECT_GT(DarkPixels(image), 150) << file;
    const double fill = BarFill(image);
    if (done) {
      EXPECT_GT(fill, 0.85) << file;
    } else {
      EXPECT_GT(fill, 0.03) << file;
      EXPECT_LT(fill, 0.8) << file;
    }
  }

  std::string scratch_;
  std::string bin_;
  std::string source_;  // UTF-8 path
  imserver::ImServerWithNatHelp server_;
  relayserver::RelayServerDouble relay_;
  peermedia::DirectPathBlock block_;
  TalvoSide a_{"a"};
  TalvoSide b_{"b"};
};

TEST_F(TwoClientsSendFileTest, AFileBrokenOffIsResumedThroughALossyRelayAndArrivesWhole) {
  StartServers();
  if (HasFatalFailure()) return;
  const std::string server = kAddressText;
  windriver_tests::SeedSide(bin_, scratch_, a_, "10001", "demo1", U8(u8"甲"), server, "10002", U8(u8"乙"));
  windriver_tests::SeedSide(bin_, scratch_, b_, "10002", "demo2", U8(u8"乙"), server, "10001", U8(u8"甲"));
  if (HasFatalFailure()) return;
  windriver_tests::StartSide(bin_, a_);
  windriver_tests::StartSide(bin_, b_);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(a_.driver.Screen(1024, 768));
  ASSERT_TRUE(b_.driver.Screen(1024, 768));
  windriver_tests::SignInSide(a_);
  windriver_tests::SignInSide(b_);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return LoggedIn(10001) && LoggedIn(10002); }, 20000));

  // The source: random bytes under a name with a blank, in 甲's folder.
  std::string bytes(kSourceSize, '\0');
  std::mt19937 rng(20261215);
  for (char& c : bytes) c = static_cast<char>(rng());
  source_ = a_.folder + U8(u8"/资料 2.bin");
  std::ofstream(source_, std::ios::binary) << bytes;
  // Accepting creates the file, not its folder.
  std::filesystem::create_directories(b_.folder + "/received");
  const std::string saved = b_.folder + U8(u8"/received/资料 2.bin");

  windriver_tests::OpenConversationOf(a_, U8(u8"乙(10002)发送讯息"));
  if (HasFatalFailure()) return;
  const std::string sending = OpenTransfer();
  ASSERT_FALSE(sending.empty());
  {
    // Choosing a file: 发送 shown, nothing to say yet.
    const std::vector<windriver::Window> all = a_.driver.List();
    const windriver::Window* send = Child(all, sending, 1);
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->visible);
    EXPECT_EQ(send->title, U8(u8"发送"));
    EXPECT_EQ(ChildText(a_, sending, IDC_FT_STATUS), "");
  }
  Offer(sending, U8(u8"周报"));
  if (HasFatalFailure()) return;

  const std::string receiving = OfferShown(U8(u8"周报"));
  ASSERT_FALSE(receiving.empty());
  ASSERT_TRUE(b_.driver.Command("answer file " + WinDriverClient::Escape(saved))) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.ClickItem(receiving, 1)) << b_.driver.LastError();
  std::vector<std::string> seenA, seenB;
  StatusesUntil(a_, sending, U8(u8"正在发送..."), &seenA, b_, receiving, U8(u8"正在接收..."), &seenB, 60000);
  ASSERT_EQ(seenB.back(), U8(u8"正在接收...")) << Diagnostics();
  ASSERT_EQ(seenA.back(), U8(u8"正在发送...")) << Diagnostics();
  // "连接建立成功，正在传输文件" shows only until the first block: polled from
  // outside on a loaded machine it can be gone before it is read, so the
  // transfer window's own test checks it, and this one the states reached.

  // The relay stops answering once it has carried 2,400 data datagrams.
  ASSERT_TRUE(WaitFor([&] { return relay_.Forwarded() >= 2400; }, 60000)) << relay_.Forwarded();
  relay_.SetPaused(true);
  EXPECT_EQ(relay_.Dropped() + relay_.Duplicated() + relay_.Held(), 0u);
  // Both windows while the transfer is under way.
  Keep(a_, sending, "sending-transferring.png", false);
  Keep(b_, receiving, "receiving-transferring.png", false);
  ASSERT_TRUE(WaitUntilSteady<long long>([&] { return DoneBytes(b_, receiving); }, 1000, 30000));
  EXPECT_EQ(ChildText(b_, receiving, IDC_FT_STATUS), U8(u8"正在接收..."));
  ASSERT_TRUE(b_.driver.ClickItem(receiving, 2)) << b_.driver.LastError();
  relay_.SetPaused(false);
  EXPECT_TRUE(WaitFor([&] { return TopLevel(b_, U8(u8"文件收发")).empty(); }, 10000));
  EXPECT_TRUE(WaitFor([&] { return ChildText(a_, sending, IDC_FT_STATUS) == U8(u8"同乙的文件传输连接中断"); }, 20000))
      << ChildText(a_, sending, IDC_FT_STATUS);
  // The engine may still write blocks it had before the stop.
  ASSERT_TRUE(WaitUntilSteady<long long>([&] { return SizeOf(saved); }, 1000, 30000));
  const long long partial = SizeOf(saved);
  EXPECT_GE(partial, 500000);
  EXPECT_LT(partial, static_cast<long long>(kSourceSize));
  EXPECT_EQ(partial % 1024, 0);
  EXPECT_TRUE(ReadAll(saved) == bytes.substr(0, static_cast<size_t>(std::max(partial, 0LL))))
      << "the partial file is not the source's start";

  // From now on the relay loses, doubles and holds back data.
  relayserver::RelayImpairments impairments;
  impairments.loss = 0.05;
  impairments.duplicate = 0.03;
  impairments.holdFraction = 0.03;
  impairments.holdMs = 40;
  impairments.seed = 136;
  relay_.SetImpairments(impairments);
  const size_t droppedBefore = relay_.Dropped(), doubledBefore = relay_.Duplicated(), heldBefore = relay_.Held();

  // 甲 closes its window and sends again from a new one.
  ASSERT_TRUE(a_.driver.ClickItem(sending, 2)) << a_.driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return TopLevel(a_, U8(u8"文件收发")).empty(); }, 10000));
  const std::string again = OpenTransfer();
  ASSERT_FALSE(again.empty());
  Offer(again, "");
  if (HasFatalFailure()) return;
  const std::string resuming = OfferShown("");
  ASSERT_FALSE(resuming.empty());
  // The same place; the box "文件已经存在，是否使用启用断点续传?" answered Yes.
  ASSERT_TRUE(b_.driver.Command("answer file " + WinDriverClient::Escape(saved))) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.Command("answer box " + std::to_string(IDYES_))) << b_.driver.LastError();
  ASSERT_TRUE(b_.driver.ClickItem(resuming, 1)) << b_.driver.LastError();
  long long firstShown = -1;
  ASSERT_TRUE(WaitFor([&] { return (firstShown = DoneBytes(a_, again)) >= 0; }, 60000))
      << ChildText(a_, again, IDC_FT_STATUS) << "\n" << a_.talvo->Output();
  EXPECT_GE(firstShown, partial);

  const std::string complete = U8(u8"文件传输完毕");
  EXPECT_TRUE(WaitFor([&] { return ChildText(b_, resuming, IDC_FT_STATUS) == complete; }, 240000))
      << ChildText(b_, resuming, IDC_FT_STATUS) << " " << SizeOf(saved);
  EXPECT_TRUE(WaitFor([&] { return ChildText(a_, again, IDC_FT_STATUS) == complete; }, 30000))
      << ChildText(a_, again, IDC_FT_STATUS);
  {
    const std::vector<windriver::Window> all = b_.driver.List();
    const windriver::Window* openFile = Child(all, resuming, IDC_FT_OPENFILE);
    const windriver::Window* openFolder = Child(all, resuming, IDC_FT_OPENFOLDER);
    ASSERT_TRUE(openFile && openFolder);
    EXPECT_TRUE(openFile->visible);
    EXPECT_TRUE(openFolder->visible);
    EXPECT_EQ(openFile->title, U8(u8"打开文件"));
    EXPECT_EQ(openFolder->title, U8(u8"打开目录"));
  }
  EXPECT_TRUE(ReadAll(saved) == bytes) << "the received file differs: " << SizeOf(saved) << " bytes";
  EXPECT_GT(relay_.Dropped(), droppedBefore);
  EXPECT_GT(relay_.Duplicated(), doubledBefore);
  EXPECT_GT(relay_.Held(), heldBefore);
  Keep(a_, again, "sending-complete.png", true);
  Keep(b_, resuming, "receiving-complete.png", true);

  windriver_tests::EndSideForUpdate(a_);
  windriver_tests::EndSideForUpdate(b_);
}

}  // namespace
