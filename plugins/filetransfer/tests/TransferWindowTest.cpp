// The transfer window played as a person on both sides: choosing, dropping
// and sending a file, accepting an offer onto a new or an existing file,
// refusing, the rings running out, every channel event and progress report,
// the buttons at the end, and how the window looks in its main states.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "libs/udpchannel/tests/ChannelTestSupport.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Snapshot.h"
#include "plugins/filetransfer/tests/TransferTestSupport.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"

namespace {

using fttest::kPeer;
using testing_support::WaitFor;

// Plays one transfer window through its states and checks what reaches the host, the screen, the
// sounds and the prompts. A sending test starts with Requesting, which types a path and clicks
// send; a receiving test starts with Offered or Accepted, which feed in the peer's document and
// click accept. From there Event delivers channel events straight to the window, and Tick posts
// timer ticks that run once messages are pumped. The recorders add up over a whole test, so loops
// compare against counts taken before the step. Answers to dialogs must be queued before the click
// that opens them.
class TransferWindowTest : public fttest::TransferWorld {
 protected:
  // The sending window with `path` typed and sent: state 2.
  CUDPSendFileDlg* Requesting(const std::string& path) {
    // The checks here are EXPECT with an early return, because gtest's ASSERT macros cannot be
    // used in a function that returns a value. A failure therefore comes back as null, and the
    // caller has to test the pointer before using it.
    CUDPSendFileDlg* dlg = Sending();
    EXPECT_NE(dlg, nullptr);
    if (!dlg) return nullptr;
    TypeInto(dlg, IDC_FT_PATH, path);
    Click(dlg, IDOK);
    // Held after the click, so that a timer started by the request is stopped as well. From here
    // on rings and blinks come from Tick alone, which keeps the ring counts exact.
    HoldTimers(dlg);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_REQUESTING);
    return dlg;
  }
  // The receiving window with the offer accepted onto a new file: state 5.
  CUDPSendFileDlg* Accepted(bool version = true) {
    // Passing false leaves the VERSION element out of the offer, and the endpoint then reports
    // peer version 1. The size is fixed at 2,048 bytes, which the size texts checked later rely
    // on.
    CUDPSendFileDlg* dlg = Offered("2048", version);
    EXPECT_NE(dlg, nullptr);
    if (!dlg) return nullptr;
    // The click opens the save dialog and needs its answer at once, so the path is queued first.
    // With nothing queued the dialog counts as cancelled and the window would stay in the offered
    // state.
    answers.QueueFile((root + "saved.bin").c_str());
    Click(dlg, IDOK);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CONNECTING);
    return dlg;
  }
  // Asks the host for the contact's window instead of touching the dialog pointer, which must not
  // be used any more once the window has closed.
  bool Gone() { return Window() == nullptr; }
  // How often `file` of the sound folder was started, each asynchronously.
  size_t SoundsOf(const std::string& file) {
    size_t n = 0;
    for (const auto& r : sounds.Requests()) {
      // The sound path is compared as a whole string: root already ends in a slash, and the folder
      // is joined to the file by a backslash. If the window built the path in another way, the
      // count would silently be 0.
      if (r.stop || r.sound != root + "sound\\" + file) continue;
      EXPECT_TRUE(r.flags & SND_ASYNC) << file;
      ++n;
    }
    return n;
  }
  size_t Stops() {
    size_t n = 0;
    // Counts requests that silence the player. Tests compare the count before and after a step,
    // since earlier steps may have stopped sounds too.
    for (const auto& r : sounds.Requests()) n += r.stop ? 1 : 0;
    return n;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& b : answers.MessageBoxes()) out.push_back(std::string(b.text));
    return out;
  }
  static bool Drop(CWnd* dlg, const QList<QUrl>& urls) {
    QWidget* w = dlg->GetWidget();
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(40, 120);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    // Qt sends a drop to a widget that has accepted the drag entering it. The events are sent by
    // hand here, so the helper keeps that rule: a refused entry returns false and no drop follows.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    return drop.isAccepted();
  }
  static off_t SizeOf(const std::string& path) {
    struct stat st{};
    // A missing file gives -1, which keeps it apart from an existing empty file with size 0.
    // Checks for 0 therefore also prove that the file was created.
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }
};

TEST_F(TransferWindowTest, TypedPathAndSendOfferTheFileByItsBareName) {
  const std::string path = MakeFile("report.txt", 1234);
  CUDPSendFileDlg* dlg = Sending();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(Text(dlg, IDOK), "发送");
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CHOOSING);
  TypeInto(dlg, IDC_FT_NOTE, "for you");
  TypeInto(dlg, IDC_FT_PATH, path);
  // Typing a path and a note must not offer anything yet; the offer goes out with the click that
  // follows.
  EXPECT_EQ(Sent("CALL").size(), 0u);
  Click(dlg, IDOK);
  HoldTimers(dlg);

  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_REQUESTING);
  EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "正在请求，请稍侯...");
  const std::vector<std::string> calls = Sent("CALL");
  ASSERT_EQ(calls.size(), 1u);
  // The elements are matched as one run of text, so their order counts as well as their values.
  // The name is the bare report.txt although the full path was typed, and 1234 is the length of
  // the file made above.
  EXPECT_NE(calls[0].find("<FILENAME>report.txt</FILENAME><SIZE>1234</SIZE><MIME>the MIME</MIME>"
                          "<COMMENT>for you</COMMENT><VERSION>3</VERSION>"),
            std::string::npos)
      << calls[0];
  EXPECT_FALSE(Visible(dlg, IDOK));
  EXPECT_FALSE(Enabled(dlg, IDC_FT_PATH));
  EXPECT_FALSE(Enabled(dlg, IDC_FT_NOTE));
  EXPECT_EQ(SoundsOf("dial.wav"), 1u);
  // The face blinks between its looks 0 and 2.
  host.ClearCalls();
  // Two ticks must ask for look 0 once and look 2 once; which comes first is left open. The calls
  // are cleared beforehand because requests made while the window opened would be counted too.
  Tick(dlg, kFtBlinkTimer, 2);
  ASSERT_TRUE(WaitFor([&] {
    const auto calls = host.Calls();
    return std::count(calls.begin(), calls.end(), "GetContactFaceIcon 10002 0") == 1 &&
           std::count(calls.begin(), calls.end(), "GetContactFaceIcon 10002 2") == 1;
  }));
}

TEST_F(TransferWindowTest, AFileThatCannotGoIsRefusedAndTheWindowStaysChoosing) {
  // The size used below, 4294967296, is 2 to the power of 32. Cut to 32 bits it becomes 0, so
  // without the refusal the file would be offered as an empty one.
  const std::string big = root + "big.bin";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: 4 GiB of nothing, a size that 32 bits cannot carry.
    ASSERT_EQ(::ftruncate(fd, 4294967296LL), 0);
    ::close(fd);
  }
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {root + "missing.bin", "missing"},
      {root, "a folder"},
      {root + "sub", "a folder without a separator at its end"},
      {big, "4 GiB"},
  };
  ::mkdir((root + "sub").c_str(), 0755);
  // Each round opens a window of its own and closes it at the end, so no path or state carries
  // over into the next case. The missing CALL is checked over all rounds so far, because the
  // host's calls are not cleared.
  for (const Case& c : cases) {
    answers.QueueAnswer(IDOK);
    CUDPSendFileDlg* dlg = Sending();
    ASSERT_NE(dlg, nullptr);
    TypeInto(dlg, IDC_FT_PATH, c.path);
    // The recorder keeps the boxes of earlier rounds, so the check is for one more than before and
    // not for exactly one.
    const size_t before = answers.MessageBoxes().size();
    Click(dlg, IDOK);
    ASSERT_EQ(answers.MessageBoxes().size(), before + 1) << c.why;
    EXPECT_EQ(Boxes().back(), "打开文件失败") << c.why;
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CHOOSING) << c.why;
    EXPECT_EQ(Sent("CALL").size(), 0u) << c.why;
    Click(dlg, IDCANCEL);
    EXPECT_TRUE(Gone()) << c.why;
  }
}

TEST_F(TransferWindowTest, DroppingOneFileTakesItsPathAndSizeAndTwoAreRefused) {
  const std::string one = MakeFile("one.bin", 777);
  const std::string two = MakeFile("two.bin", 5);
  CUDPSendFileDlg* dlg = Sending();
  ASSERT_NE(dlg, nullptr);
  // A marker text: if the window took either path from the double drop, "kept" would be
  // overwritten.
  TypeInto(dlg, IDC_FT_PATH, "kept");
  // The drop itself is accepted even with two files; the refusal comes as a message box and leaves
  // the path alone. That is why Drop returns true here.
  ASSERT_TRUE(Drop(dlg, {QUrl::fromLocalFile(QString::fromStdString(one)),
                         QUrl::fromLocalFile(QString::fromStdString(two))}));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "对不起，本系统暂时只支持同时传输一个文件.");
  EXPECT_EQ(Text(dlg, IDC_FT_PATH), "kept");
  ASSERT_TRUE(Drop(dlg, {QUrl::fromLocalFile(QString::fromStdString(one))}));
  // Still the one box from the double drop, so the single file was taken without a prompt.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Text(dlg, IDC_FT_PATH), one);
  EXPECT_EQ(dlg->ShownFileSize(), 777u);
}

TEST_F(TransferWindowTest, BrowseTakesTheChosenFileAndItsSize) {
  const std::string file = MakeFile("picked.bin", 4321);
  CUDPSendFileDlg* dlg = Sending();
  ASSERT_NE(dlg, nullptr);
  // The dialog's answer is queued before the click, since the click opens the dialog and returns
  // with the choice already made.
  answers.QueueFile(file.c_str());
  Click(dlg, IDC_FT_BROWSE);
  ASSERT_EQ(answers.FileDialogs().size(), 1u);
  EXPECT_TRUE(answers.FileDialogs()[0].open);
  EXPECT_EQ(std::string(answers.FileDialogs()[0].filter), "*.*|*.*||");
  EXPECT_EQ(Text(dlg, IDC_FT_PATH), file);
  // The size comes from the chosen file on disk, 4,321 bytes as made above; nothing in the queued
  // answer carries it.
  EXPECT_EQ(dlg->ShownFileSize(), 4321u);
}

// Once the file is offered, "浏览" and a dropped file change nothing: the
// path and the size shown stay those of the transfer in every later state,
// and no file dialog opens.
TEST_F(TransferWindowTest, BrowsingAndDroppingAreTakenOnlyWhileChoosing) {
  const std::string path = MakeFile("offered.bin", 100);
  const std::string other = MakeFile("other.bin", 2222);
  // Each row lists the events that lead from the requesting state to the state under test. For
  // example, accept and then disconnect ends in connect failed, while accept, established and
  // disconnect ends in broken.
  struct Case {
    std::vector<WPARAM> events;
    int state;
  } cases[] = {
      {{}, CUDPSendFileDlg::STATE_REQUESTING},
      {{TRANSFER_EVENT_REFUSE}, CUDPSendFileDlg::STATE_REFUSED},
      {{TRANSFER_EVENT_ACCEPT}, CUDPSendFileDlg::STATE_CONNECTING},
      {{TRANSFER_EVENT_ACCEPT, TRANSFER_EVENT_DISCONNECT}, CUDPSendFileDlg::STATE_CONNECT_FAILED},
      {{TRANSFER_EVENT_ACCEPT, TRANSFER_EVENT_ESTABLISHED}, CUDPSendFileDlg::STATE_TRANSFERRING},
      {{TRANSFER_EVENT_ACCEPT, TRANSFER_EVENT_ESTABLISHED, TRANSFER_EVENT_COMPLETE}, CUDPSendFileDlg::STATE_COMPLETE},
      {{TRANSFER_EVENT_ACCEPT, TRANSFER_EVENT_ESTABLISHED, TRANSFER_EVENT_DISCONNECT}, CUDPSendFileDlg::STATE_BROKEN},
  };
  // The person would pick the other file, once a file dialog opens.
  answers.QueueFile(other.c_str());
  for (const Case& c : cases) {
    CUDPSendFileDlg* dlg = Requesting(path);
    ASSERT_NE(dlg, nullptr);
    for (WPARAM code : c.events) Event(dlg, code);
    ASSERT_EQ(dlg->GetState(), c.state);
    // The person clicks "浏览" ...
    const size_t dialogs = answers.FileDialogs().size();
    Click(dlg, IDC_FT_BROWSE);
    // Compared with the count before the click, so a dialog opened in this state is caught here
    // and not some rounds later.
    EXPECT_EQ(answers.FileDialogs().size(), dialogs) << c.state;
    // ... and drops it on the window.
    Drop(dlg, {QUrl::fromLocalFile(QString::fromStdString(other))});
    // Checked after both attempts. The result of Drop is ignored on purpose: the window may refuse
    // the drag on entry or take the drop and do nothing, as long as path and size stay.
    EXPECT_EQ(Text(dlg, IDC_FT_PATH), path) << c.state;
    EXPECT_EQ(dlg->ShownFileSize(), 100u) << c.state;
    EXPECT_EQ(dlg->GetState(), c.state);
    Click(dlg, IDCANCEL);
  }
  // While choosing, both are taken: the file dialog opens and the other file
  // is picked.
  CUDPSendFileDlg* dlg = Sending();
  ASSERT_NE(dlg, nullptr);
  // This click uses the answer queued before the loop. It is still there because no dialog opened
  // in the rounds above; had one done so, the answer would have been used up and this path would
  // stay empty.
  Click(dlg, IDC_FT_BROWSE);
  EXPECT_EQ(Text(dlg, IDC_FT_PATH), other);
  EXPECT_EQ(dlg->ShownFileSize(), 2222u);
  ASSERT_TRUE(Drop(dlg, {QUrl::fromLocalFile(QString::fromStdString(path))}));
  EXPECT_EQ(Text(dlg, IDC_FT_PATH), path);
  EXPECT_EQ(dlg->ShownFileSize(), 100u);
}

TEST_F(TransferWindowTest, AnOfferShowsWhoOffersWhatAndAcceptingSavesToANewFile) {
  CUDPSendFileDlg* dlg = Offered();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_TRUE(dlg->IsReceiver());
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_OFFERED);
  EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "乙向你请求发送文件a.bin,文件总长度2048字节");
  EXPECT_EQ(Text(dlg, IDOK), "接受");
  EXPECT_EQ(Text(dlg, IDCANCEL), "拒绝");
  EXPECT_EQ(Text(dlg, IDC_FT_NOTE), "hi");
  EXPECT_EQ(Text(dlg, IDC_FT_UIN), "10002");
  EXPECT_EQ(Text(dlg, IDC_FT_NICK), "乙");
  EXPECT_FALSE(Enabled(dlg, IDC_FT_BROWSE));
  // The note cannot be changed by typing.
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_FT_NOTE));
  EXPECT_EQ("", plat::ui::UserKey(dlg, "zz"));
  EXPECT_EQ(Text(dlg, IDC_FT_NOTE), "hi");
  // The first ring sounds when the window opens, without a timer tick. The test of the receiver's
  // ring limit counts on this extra ring.
  EXPECT_EQ(SoundsOf("ringin.wav"), 1u);

  const std::string saved = root + "saved.bin";
  answers.QueueFile(saved.c_str());
  Click(dlg, IDOK);
  ASSERT_EQ(answers.FileDialogs().size(), 1u);
  const auto request = answers.FileDialogs()[0];
  EXPECT_FALSE(request.open);
  // The save dialog suggests the name from the offer, while the path picked by the user decides
  // where the file goes.
  EXPECT_EQ(std::string(request.fileName), "a.bin");
  EXPECT_EQ(std::string(request.filter), "*.*|*.*||");
  EXPECT_TRUE(request.flags & OFN_HIDEREADONLY);
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CONNECTING);
  EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "正在建立连接,请稍候...");
  EXPECT_EQ(Text(dlg, IDC_FT_PATH), saved);
  EXPECT_FALSE(Enabled(dlg, IDC_FT_PATH));
  ASSERT_EQ(Sent("ACCEPT").size(), 1u);
  EXPECT_NE(Sent("ACCEPT")[0].find("<VERSION>3</VERSION>"), std::string::npos);
  // An offset of 0 asks the sender to start at the first byte, as nothing was on disk before.
  EXPECT_EQ(dlg->Endpoint()->GetResumeOffset(), 0u);
  EXPECT_EQ(dlg->Endpoint()->GetFilePath(), saved);
  // The file exists and is empty as soon as the offer is accepted, before any data has come; a
  // missing file would give -1.
  EXPECT_EQ(SizeOf(saved), 0);
  EXPECT_TRUE(Boxes().empty());
}

// A window whose transfer is over takes the contact's next offer on a channel
// of its own; accepting it there answers the offer.
TEST_F(TransferWindowTest, AnOfferToAWindowWhoseTransferIsOverIsAcceptedThere) {
  CUDPSendFileDlg* dlg = Requesting(MakeFile("first.bin", 100));
  ASSERT_NE(dlg, nullptr);
  // The completion is delivered straight from the requesting state. The way there does not matter
  // for this test, which needs a window whose transfer is over.
  Event(dlg, TRANSFER_EVENT_COMPLETE);
  ASSERT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_COMPLETE);
  FromPeer(Offer("<FILENAME>b.bin</FILENAME><SIZE>4096</SIZE><MIME>the MIME</MIME><COMMENT>again</COMMENT>"
                 "<VERSION>3</VERSION>"));
  // The window is given time to handle messages before it shows the new offer. The timers are held
  // after that, because the new offer may start them again.
  ASSERT_TRUE(WaitFor([&] { return dlg->GetState() == CUDPSendFileDlg::STATE_OFFERED; }));
  HoldTimers(dlg);
  EXPECT_EQ(Window(), dlg);
  EXPECT_NE(dlg->Endpoint(), nullptr);
  EXPECT_TRUE(dlg->IsReceiver());
  EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "乙向你请求发送文件b.bin,文件总长度4096字节");
  EXPECT_TRUE(Visible(dlg, IDOK));
  EXPECT_EQ(Text(dlg, IDOK), "接受");
  EXPECT_EQ(Text(dlg, IDC_FT_NOTE), "again");
  answers.QueueFile((root + "b.bin").c_str());
  Click(dlg, IDOK);
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CONNECTING);
  ASSERT_EQ(Sent("ACCEPT").size(), 1u);
  EXPECT_EQ(dlg->Endpoint()->GetFilePath(), root + "b.bin");
  CUDPChannel* channel = dlg->Endpoint()->GetChannel();
  ASSERT_NE(channel, nullptr);
  // The accepted state is read from the channel behind the window's present endpoint. It shows
  // that the answer went out on the new offer's channel and not on the one of the finished
  // transfer.
  EXPECT_EQ(channel->GetState(), CUDPChannel::STATE_ACCEPTED);
}

// A window still choosing a file to send takes the contact's offer on its own
// channel, and receives from then on.
TEST_F(TransferWindowTest, AnOfferToAWindowChoosingAFileIsAcceptedThere) {
  CUDPSendFileDlg* dlg = Sending();
  ASSERT_NE(dlg, nullptr);
  CUDPSendFileProxy* own = dlg->Endpoint();
  FromPeer(Offer("<FILENAME>c.bin</FILENAME><SIZE>10</SIZE><MIME>the MIME</MIME><COMMENT></COMMENT>"
                 "<VERSION>3</VERSION>"));
  ASSERT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_OFFERED);
  HoldTimers(dlg);
  // Unlike a window whose transfer is over, a choosing window keeps its endpoint and the offer
  // arrives on it. The pointer is compared to make sure that it was not replaced.
  EXPECT_EQ(dlg->Endpoint(), own);
  EXPECT_TRUE(dlg->IsReceiver());
  // Changing roles also has to change the ring limit, otherwise the window would go on ringing for
  // as long as a sender does.
  EXPECT_EQ(dlg->RingLimit(), CUDPSendFileDlg::kReceiverRingLimit);
  EXPECT_EQ(Text(dlg, IDOK), "接受");
  answers.QueueFile((root + "c.bin").c_str());
  Click(dlg, IDOK);
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CONNECTING);
  ASSERT_EQ(Sent("ACCEPT").size(), 1u);
  Event(dlg, TRANSFER_EVENT_COMPLETE);
  // The file received can be opened.
  EXPECT_TRUE(Visible(dlg, IDC_FT_OPENFILE));
}

TEST_F(TransferWindowTest, AnExistingFileResumesOnYesAndIsMadeAnewOnNoOrWhenLongerThanTheOffer) {
  // The offer is 2,048 bytes. With 1,000 bytes on disk, yes resumes at 1,000 and keeps them, and
  // no cuts the file to 0. With 3,000 bytes even yes starts at 0, since the existing file is
  // longer than the one to come.
  struct Case {
    size_t existing;
    int answer;
    DWORD resume;
    off_t sizeAfter;
  } cases[] = {
      {1000, IDYES, 1000, 1000},
      {1000, IDNO, 0, 0},
      {3000, IDYES, 0, 0},  // longer than the 2,048 offered: foreign bytes would stay
  };
  for (const Case& c : cases) {
    // MakeFile truncates, so each round starts with exactly the stated number of bytes, whatever
    // the round before left in part.bin.
    const std::string path = MakeFile("part.bin", c.existing);
    CUDPSendFileDlg* dlg = Offered();
    ASSERT_NE(dlg, nullptr);
    answers.QueueFile(path.c_str());
    // One click uses both answers: first the path for the save dialog, then yes or no for the
    // question about the existing file.
    answers.QueueAnswer(c.answer);
    const size_t boxes = answers.MessageBoxes().size();
    Click(dlg, IDOK);
    ASSERT_EQ(answers.MessageBoxes().size(), boxes + 1);
    const auto box = answers.MessageBoxes().back();
    EXPECT_EQ(std::string(box.text), "文件已经存在，是否使用启用断点续传?");
    EXPECT_EQ(std::string(box.caption), "提示");
    // The low four bits of a message box type hold its set of buttons. The mask leaves out the
    // icon and other flags, which are not checked here.
    EXPECT_EQ(box.type & 0xF, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CONNECTING) << c.existing;
    EXPECT_EQ(dlg->Endpoint()->GetResumeOffset(), c.resume) << c.existing << " " << c.answer;
    EXPECT_EQ(SizeOf(path), c.sizeAfter) << c.existing << " " << c.answer;
    Click(dlg, IDCANCEL);
    ASSERT_TRUE(Gone());
  }
}

TEST_F(TransferWindowTest, TheSenderRingsTwentySixTimesThenWithdrawsAndCloses) {
  const std::string path = MakeFile("ring.bin", 10);
  CUDPSendFileDlg* dlg = Requesting(path);
  ASSERT_NE(dlg, nullptr);
  // The limit is tested from both sides: 25 ticks leave the window open with no withdrawal sent,
  // and one more sends CANCELCALL and closes it. The ticks are posted, so the count has to be
  // waited for.
  Tick(dlg, kFtRingTimer, 25);
  ASSERT_TRUE(WaitFor([&] { return dlg->RingCount() == 25; }));
  EXPECT_EQ(SoundsOf("ringout.wav"), 25u);
  EXPECT_EQ(Sent("CANCELCALL").size(), 0u);
  ASSERT_NE(Window(), nullptr);
  Tick(dlg, kFtRingTimer, 1);
  ASSERT_TRUE(WaitFor([&] { return Gone(); }));
  EXPECT_EQ(Sent("CANCELCALL").size(), 1u);
  EXPECT_GE(Stops(), 1u);
}

TEST_F(TransferWindowTest, TheReceiverRingsTwentyOneTimesThenRefusesAndCloses) {
  CUDPSendFileDlg* dlg = Offered();
  ASSERT_NE(dlg, nullptr);
  Tick(dlg, kFtRingTimer, 20);
  ASSERT_TRUE(WaitFor([&] { return dlg->RingCount() == 20; }));
  // One more sound than ticks: the ring at opening plus 20 from the timer make 21. The next tick
  // refuses the offer and closes the window.
  EXPECT_EQ(SoundsOf("ringin.wav"), 21u);
  EXPECT_EQ(Sent("REFUSE").size(), 0u);
  Tick(dlg, kFtRingTimer, 1);
  ASSERT_TRUE(WaitFor([&] { return Gone(); }));
  EXPECT_EQ(Sent("REFUSE").size(), 1u);
}

TEST_F(TransferWindowTest, ACancelledSaveDialogStopsTheRingingAndTheWithdrawalStillArrives) {
  CUDPSendFileDlg* dlg = Offered();
  ASSERT_NE(dlg, nullptr);
  const size_t sent = SentCount();
  const size_t stops = Stops();
  Click(dlg, IDOK);  // nothing queued: the save dialog is cancelled
  EXPECT_EQ(answers.FileDialogs().size(), 1u);
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_OFFERED);
  EXPECT_EQ(SentCount(), sent);
  // Cancelling the dialog silences the ringing but leaves the offer open, so nothing is sent to
  // the peer.
  EXPECT_GT(Stops(), stops);
  // No ring runs out any more.
  Tick(dlg, kFtRingTimer, 30);
  // Messages are pumped for a fixed time because there is no change to wait for. Had ringing gone
  // on, the 30 ticks would exceed the receiver's limit and the window would be gone.
  testing_support::PumpFor(50);
  ASSERT_EQ(Window(), dlg);
  EXPECT_EQ(dlg->RingCount(), 0);
  EXPECT_EQ(SentCount(), sent);
  FromPeer(Signal("CANCELCALL"));
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_WITHDRAWN);
  EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "乙取消了文件发送");
}

// The peer withdraws while the user is still choosing where to save: the
// withdrawn offer is not accepted afterwards.
class WithdrawingAnswerer : public plat::ui::RecordingAnswerer {
 public:
  bool AnswerFileDialog(const plat::ui::FileDialogRequest& request, CString* path) override {
    // The hook runs while the window is still inside its accept click, waiting for the dialog. The
    // queued path is returned afterwards as usual, so the window gets a valid choice for an offer
    // that no longer stands.
    if (withdraw) withdraw();
    return RecordingAnswerer::AnswerFileDialog(request, path);
  }
  std::function<void()> withdraw;
};

TEST_F(TransferWindowTest, AnOfferWithdrawnWhileTheUserChoosesIsNotAccepted) {
  CUDPSendFileDlg* dlg = Offered();
  ASSERT_NE(dlg, nullptr);
  // The test does not hand this object to the window; it relies on the answerer made last taking
  // over the prompts from the fixture's own.
  WithdrawingAnswerer chooser;
  chooser.withdraw = [&] { FromPeer(Signal("CANCELCALL")); };
  chooser.QueueFile((root + "late.bin").c_str());
  Click(dlg, IDOK);
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_WITHDRAWN);
  EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "乙取消了文件发送");
  EXPECT_EQ(Sent("ACCEPT").size(), 0u);
  // The state has to be looked at again after the dialog returns and before the file is created,
  // or an empty late.bin would be left behind.
  EXPECT_FALSE(std::filesystem::exists(root + "late.bin"));
}

TEST_F(TransferWindowTest, RefusingAnOfferSendsRefuseAndCloses) {
  CUDPSendFileDlg* dlg = Offered();
  ASSERT_NE(dlg, nullptr);
  Click(dlg, IDCANCEL);
  EXPECT_TRUE(Gone());
  EXPECT_EQ(Sent("REFUSE").size(), 1u);
}

TEST_F(TransferWindowTest, ChannelEventsMoveTheStatesOfTheTable) {
  const std::string path = MakeFile("codes.bin", 10);
  // 2 in state 1, and 2 elsewhere.
  {
    CUDPSendFileDlg* dlg = Offered();
    ASSERT_NE(dlg, nullptr);
    Event(dlg, TRANSFER_EVENT_CANCELCALL);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_WITHDRAWN);
    EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "乙取消了文件发送");
    Click(dlg, IDCANCEL);
  }
  // 3 → 4; 4 outside state 2 changes nothing.
  {
    CUDPSendFileDlg* dlg = Requesting(path);
    ASSERT_NE(dlg, nullptr);
    Event(dlg, TRANSFER_EVENT_CANCELCALL);
    // A withdrawal concerns an offer that was received, so on the sending side it must leave the
    // request running.
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_REQUESTING);
    Event(dlg, TRANSFER_EVENT_REFUSE);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_REFUSED);
    EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "乙拒绝了您的文件发送请求");
    Event(dlg, TRANSFER_EVENT_ACCEPT);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_REFUSED);
    Click(dlg, IDCANCEL);
  }
  // 4 in state 2 → 5; 6 in state 5 → 6; 7, 8 and unknown codes, and no
  // endpoint, are ignored.
  {
    CUDPSendFileDlg* dlg = Requesting(path);
    ASSERT_NE(dlg, nullptr);
    Event(dlg, TRANSFER_EVENT_ACCEPT);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CONNECTING);
    // The last two codes are ones the window does not know; like the first two they must leave the
    // connecting state alone. So must a completion sent without an endpoint, although the same
    // code with one ends the transfer.
    for (WPARAM code : {7, 8, 55, 103}) Event(dlg, code);
    ::SendMessage(dlg->GetSafeHwnd(), fttest::WM_AVIO_CHANNELEVENT, TRANSFER_EVENT_COMPLETE, 0);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CONNECTING);
    Event(dlg, TRANSFER_EVENT_DISCONNECT);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_CONNECT_FAILED);
    EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "连接建立失败");
    Click(dlg, IDCANCEL);
  }
  // 5 → 7; 6 in state 7 → 9; 101 → 9.
  for (WPARAM end : {TRANSFER_EVENT_DISCONNECT, TRANSFER_EVENT_ABORT}) {
    // Both endings must look the same to the user: a disconnect and an abort during the transfer
    // lead to the same state, text and button.
    CUDPSendFileDlg* dlg = Accepted();
    ASSERT_NE(dlg, nullptr);
    Event(dlg, TRANSFER_EVENT_ESTABLISHED);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_TRANSFERRING);
    EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "连接建立成功，正在传输文件");
    Event(dlg, end);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_BROKEN) << end;
    EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "同乙的文件传输连接中断");
    EXPECT_EQ(Text(dlg, IDCANCEL), "取消");
    Click(dlg, IDCANCEL);
  }
  // 102 → 8: "关闭", the sizes emptied, the open buttons on the receiving side only.
  for (bool receiving : {true, false}) {
    CUDPSendFileDlg* dlg = receiving ? Accepted() : Requesting(path);
    ASSERT_NE(dlg, nullptr);
    // The sides reach the connecting state differently. The receiver is there after its own click,
    // while the sender needs the peer's acceptance first.
    if (!receiving) Event(dlg, TRANSFER_EVENT_ACCEPT);
    Event(dlg, TRANSFER_EVENT_ESTABLISHED);
    ::SendMessage(dlg->GetSafeHwnd(), WM_TRANSFER_PROGRESS, 50, 1024);
    Event(dlg, TRANSFER_EVENT_COMPLETE);
    EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_COMPLETE);
    EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "文件传输完毕");
    EXPECT_EQ(Text(dlg, IDCANCEL), "关闭");
    // The progress report of 50 percent came before, so an empty text here means that completion
    // cleared it.
    EXPECT_EQ(Text(dlg, IDC_FT_FILESIZE), "");
    EXPECT_EQ(Text(dlg, IDC_FT_DONESIZE), "");
    auto* bar = static_cast<CProgressCtrl*>(dlg->GetDlgItem(IDC_FT_PROGRESS));
    // The last report said 50, so it is the completion itself that fills the bar to 100.
    EXPECT_EQ(bar->GetPos(), 100);
    EXPECT_EQ(Visible(dlg, IDC_FT_OPENFILE), receiving);
    EXPECT_EQ(Visible(dlg, IDC_FT_OPENFOLDER), receiving);
    EXPECT_FALSE(Visible(dlg, IDOK));
    Click(dlg, IDCANCEL);
  }
}

TEST_F(TransferWindowTest, AnOlderPeerGetsTheVersionNoticeAfterTheEventAndNoTransfer) {
  CUDPSendFileDlg* dlg = Accepted(false);
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(dlg->Endpoint()->GetPeerVersion(), 1);
  Event(dlg, TRANSFER_EVENT_ESTABLISHED);
  // Not inside the report: the box comes once the event has been handled.
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_EQ(dlg->GetState(), CUDPSendFileDlg::STATE_TRANSFERRING);
  ASSERT_TRUE(WaitFor([&] { return answers.MessageBoxes().size() == 1; }));
  const auto box = answers.MessageBoxes()[0];
  EXPECT_EQ(std::string(box.text), "对方文件传输插件版本太低\r\n无法进行文件传输，请通知对方升级!");
  EXPECT_EQ(std::string(box.caption), "提示");
  auto* bar = static_cast<CProgressCtrl*>(dlg->GetDlgItem(IDC_FT_PROGRESS));
  EXPECT_EQ(bar->GetPos(), 0);
  // The endpoint made no transfer for the older peer.
  CUDPChannel* channel = dlg->Endpoint()->GetChannel();
  ASSERT_NE(channel, nullptr);
  // So far the event went to the window alone. Here the channel is set to connected and the
  // endpoint is called directly, to check that it also declines to start a transfer for peer
  // version 1.
  UDPChannelTestPeer::SetState(channel, CUDPChannel::STATE_CONNECTED);
  dlg->Endpoint()->OnEstablished(kPeer);
  testing_support::PumpFor(30);
  EXPECT_EQ(bar->GetPos(), 0);
  EXPECT_EQ(dlg->Endpoint()->GetProgressBytes(), 0u);
}

TEST_F(TransferWindowTest, ProgressShowsOnlyChangedPercentsAndOnlyWhileTransferring) {
  CUDPSendFileDlg* dlg = Accepted();
  ASSERT_NE(dlg, nullptr);
  // A report outside the transferring state returns -1 and changes nothing; the text checked next
  // is still the plain caption without a number.
  EXPECT_EQ(::SendMessage(dlg->GetSafeHwnd(), WM_TRANSFER_PROGRESS, 37, 758000), -1);
  EXPECT_EQ(Text(dlg, IDC_FT_DONESIZE), "已传大小");
  Event(dlg, TRANSFER_EVENT_ESTABLISHED);
  ::PostMessage(dlg->GetSafeHwnd(), WM_TRANSFER_PROGRESS, 37, 758000);
  auto* bar = static_cast<CProgressCtrl*>(dlg->GetDlgItem(IDC_FT_PROGRESS));
  ASSERT_TRUE(WaitFor([&] { return bar->GetPos() == 37; }));
  EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "正在接收...");
  EXPECT_EQ(Text(dlg, IDC_FT_FILESIZE), "文件大小:2048B");
  // The percentage and the byte count are shown as reported. The window does not work one out from
  // the other, nor does it limit 758000 to the 2,048 bytes of the offer.
  EXPECT_EQ(Text(dlg, IDC_FT_DONESIZE), "已传大小:758000B");
  // The percentage is still 37, so the report returns 0 and the larger byte count is not shown.
  // The text therefore moves on when the percentage does, not with each report.
  EXPECT_EQ(::SendMessage(dlg->GetSafeHwnd(), WM_TRANSFER_PROGRESS, 37, 800000), 0);
  EXPECT_EQ(Text(dlg, IDC_FT_DONESIZE), "已传大小:758000B");
  Event(dlg, TRANSFER_EVENT_COMPLETE);
  EXPECT_EQ(::SendMessage(dlg->GetSafeHwnd(), WM_TRANSFER_PROGRESS, 90, 900000), -1);
}

TEST_F(TransferWindowTest, SizesOfTwoGigabytesAndMoreAreShownUnsigned) {
  // 3000000000 lies above 2147483647, the largest signed 32-bit value. Formatted as signed it
  // would read -1294967296.
  CUDPSendFileDlg* dlg = Offered("3000000000");
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(Text(dlg, IDC_FT_STATUS), "乙向你请求发送文件a.bin,文件总长度3000000000字节");
  answers.QueueFile((root + "huge.bin").c_str());
  Click(dlg, IDOK);
  Event(dlg, TRANSFER_EVENT_ESTABLISHED);
  ::SendMessage(dlg->GetSafeHwnd(), WM_TRANSFER_PROGRESS, 80, static_cast<LPARAM>(2400000000u));
  EXPECT_EQ(Text(dlg, IDC_FT_FILESIZE), "文件大小:3000000000B");
  // The byte count travels in the message parameter and must come out unsigned as well; as a
  // signed 32-bit number it would read -1894967296.
  EXPECT_EQ(Text(dlg, IDC_FT_DONESIZE), "已传大小:2400000000B");
}

TEST_F(TransferWindowTest, ClosingWhenCompleteSendsNothingAndWhileTransferringDisconnects) {
  {
    CUDPSendFileDlg* dlg = Accepted();
    ASSERT_NE(dlg, nullptr);
    Event(dlg, TRANSFER_EVENT_ESTABLISHED);
    Event(dlg, TRANSFER_EVENT_COMPLETE);
    // Counted after completion, so that documents sent while accepting are left out and the check
    // covers the closing alone.
    const size_t sent = SentCount();
    Click(dlg, IDCANCEL);
    EXPECT_TRUE(Gone());
    EXPECT_EQ(SentCount(), sent);
  }
  {
    CUDPSendFileDlg* dlg = Accepted();
    ASSERT_NE(dlg, nullptr);
    CUDPSendFileProxy* endpoint = dlg->Endpoint();
    // The data path comes up: the layer and the engine run.
    UDPChannelTestPeer::Establish(endpoint->GetChannel());
    // Here the channel itself is brought up instead of sending the window an event, so the
    // endpoint is live and closing has a connection to end. The state follows through messages and
    // has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return dlg->GetState() == CUDPSendFileDlg::STATE_TRANSFERRING; }));
    EXPECT_TRUE(endpoint->IsLive());
    Click(dlg, IDCANCEL);
    EXPECT_TRUE(Gone());
    EXPECT_EQ(Sent("Disconnect").size(), 1u);
  }
}

TEST_F(TransferWindowTest, TheOpenButtonsHandTheReceivedFileAndItsFolderToTheShell) {
  CUDPSendFileDlg* dlg = Accepted();
  ASSERT_NE(dlg, nullptr);
  Event(dlg, TRANSFER_EVENT_ESTABLISHED);
  Event(dlg, TRANSFER_EVENT_COMPLETE);
  Click(dlg, IDC_FT_OPENFILE);
  Click(dlg, IDC_FT_OPENFOLDER);
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Root ends in a slash, but the shell is handed the folder without one, so the last character is
  // cut off for the comparison.
  const std::string folder = root.substr(0, root.size() - 1);
  EXPECT_EQ(requests[0].kind, plat::ui::ShellRequest::Document);
  EXPECT_EQ(std::string(requests[0].file), root + "saved.bin");
  EXPECT_EQ(std::string(requests[0].directory), folder);
  EXPECT_EQ(requests[0].show, SW_SHOW);
  EXPECT_EQ(requests[1].kind, plat::ui::ShellRequest::Folder);
  EXPECT_EQ(std::string(requests[1].file), folder);
  // A received file the shell would start as a program is shown in its
  // folder instead.
  ::chmod((root + "saved.bin").c_str(), 0755);
  Click(dlg, IDC_FT_OPENFILE);
  ASSERT_EQ(shell.Requests().size(), 3u);
  // The same button led to a document request before. With the execute bits set on the file, the
  // third request has to be for a folder.
  EXPECT_EQ(shell.Requests()[2].kind, plat::ui::ShellRequest::Folder);
}

TEST_F(TransferWindowTest, DestructionStopsTheSound) {
  CUDPSendFileDlg* dlg = Offered();
  ASSERT_NE(dlg, nullptr);
  const size_t stops = Stops();
  ::SendMessage(dlg->GetSafeHwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(Gone());
  // Exactly one more stop is expected. The window is closed by WM_CLOSE and not by its button, and
  // the offer must be refused on this way too.
  EXPECT_EQ(Stops(), stops + 1);
  EXPECT_EQ(Sent("REFUSE").size(), 1u);
}

// ---------------------------------------------------------------- what a person sees

class TransferWindowLook : public TransferWindowTest {
 protected:
  // Every shown control inside the client area, none overlapping another,
  // each with its caption or picture on screen, and reachable by a click.
  void CheckLayout(CUDPSendFileDlg* dlg, const QImage& image, const char* state) {
    CRect client;
    dlg->GetClientRect(&client);
    // Bounds and overlaps are checked in client coordinates, but the image shows the whole window
    // with its frame. This offset is added to a control's rectangle before pixels are read.
    const CPoint at = ClientOrigin(dlg);
    std::vector<std::pair<UINT, CRect>> shown;
    for (UINT id : {IDC_FT_FACE, IDC_FT_UIN_LABEL, IDC_FT_UIN, IDC_FT_NICK_LABEL, IDC_FT_NICK, IDC_FT_NOTE_LABEL,
                    IDC_FT_NOTE, IDC_FT_PATH_LABEL, IDC_FT_PATH, IDC_FT_BROWSE, IDC_FT_STATUS, IDC_FT_PROGRESS,
                    IDC_FT_FILESIZE, IDC_FT_DONESIZE, IDC_FT_OPENFILE, IDC_FT_OPENFOLDER, static_cast<UINT>(IDOK),
                    static_cast<UINT>(IDCANCEL)}) {
      CWnd* item = dlg->GetDlgItem(id);
      ASSERT_NE(item, nullptr) << id;
      // Which controls are shown depends on the state; hidden ones may share a place with others,
      // so they are left out of all the checks.
      if (!item->IsWindowVisible()) continue;
      CRect r;
      item->GetWindowRect(&r);
      dlg->ScreenToClient(&r);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
          << state << " control " << id << " lies outside the window";
      for (const auto& [other, o] : shown) {
        CRect both;
        // Each control is compared with those already collected, which covers every pair once.
        // Controls that merely touch share no area and pass.
        EXPECT_FALSE(both.IntersectRect(r, o)) << state << " controls " << id << " and " << other << " overlap";
      }
      shown.emplace_back(id, r);
      const std::string text = Text(dlg, id);
      r.OffsetRect(at.x, at.y);
      // The status and size texts are empty where the states say so; every
      // label, value and button has its caption.
      const bool mayBeEmpty = id == IDC_FT_FACE || id == IDC_FT_NOTE || id == IDC_FT_PATH ||
                              id == IDC_FT_PROGRESS || id == IDC_FT_STATUS || id == IDC_FT_FILESIZE ||
                              id == IDC_FT_DONESIZE;
      EXPECT_TRUE(mayBeEmpty || !text.empty()) << state << " control " << id << " has no caption";
      if (id == IDC_FT_FACE) {
        // The contact's face, red in look 0.
        const QRect inner(r.left, r.top, r.Width(), r.Height());
        EXPECT_GT(testing_support::PixelsNear(image, inner, qRgb(230, 20, 20), 30), 100) << state;
      } else if (!text.empty()) {
        // Something other than the ground is drawn inside it.
        const QRect inner(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2);
        // The pixel in the lower right corner stands for the ground, which assumes that no text
        // reaches it. The rectangle was narrowed by one pixel on each side to keep its outermost
        // edge out of the count.
        const QRgb ground = image.pixel(inner.right(), inner.bottom());
        int ink = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y)
          for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                    std::abs(qBlue(p) - qBlue(ground)) > 120)
              ++ink;
          }
        // A pixel counts as drawn when its three colour differences add up to more than 120. More
        // than five are asked for, so a few stray pixels do not pass for a caption.
        EXPECT_GT(ink, 5) << state << " control " << id << " shows nothing";
      }
    }
  }
  // Where the client area's origin lies in a render of the whole window.
  static CPoint ClientOrigin(CWnd* dlg) {
    CRect window;
    dlg->GetWindowRect(&window);
    CPoint origin(0, 0);
    dlg->ClientToScreen(&origin);
    // The client origin in screen coordinates less the window's corner gives the width of the left
    // frame and the height of whatever lies above the client area.
    return CPoint(origin.x - window.left, origin.y - window.top);
  }
  QImage Render(CUDPSendFileDlg* dlg, const std::string& name) {
    const std::string png = testing_support::ArtefactPath("ferrovo", name);
    EXPECT_TRUE(plat::ui::RenderToPng(dlg, png.c_str()));
    // The PNG is kept for a person to look at. The checks use this second render in memory and do
    // not read the file back.
    return plat::ui::RenderToImage(dlg);
  }
  // The title strip: the skin's picture across the top, at its own height.
  void CheckStrip(CWnd* dlg, const QImage& image, const char* state) {
    CIMImage& strip = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_ROOM_TITLE];
    ASSERT_GT(strip.GetHeight(), 0);
    const int y = ClientOrigin(dlg).y + strip.GetHeight() / 2;
    // The strip's colour runs across the whole width at mid-height, and
    // differs from the face below it.
    const QRgb left = image.pixel(image.width() / 3, y);
    const QRgb right = image.pixel(image.width() * 2 / 3, y);
    EXPECT_LT(std::abs(qRed(left) - qRed(right)) + std::abs(qGreen(left) - qGreen(right)) +
                  std::abs(qBlue(left) - qBlue(right)),
              40)
        << state;
    const QRgb below = image.pixel(image.width() / 2, image.height() - 3);
    EXPECT_GT(std::abs(qRed(left) - qRed(below)) + std::abs(qGreen(left) - qGreen(below)) +
                  std::abs(qBlue(left) - qBlue(below)),
              30)
        << state;
  }
};

TEST_F(TransferWindowLook, StatesZeroOneSevenAndEightAsAPersonSeesThem) {
  const std::string path = MakeFile("look.bin", 10);
  {
    CUDPSendFileDlg* dlg = Sending();
    ASSERT_NE(dlg, nullptr);
    CString caption;
    dlg->GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "文件收发");
    TypeInto(dlg, IDC_FT_PATH, path);
    const QImage image = Render(dlg, "transfer_state0.png");
    CheckStrip(dlg, image, "state 0");
    CheckLayout(dlg, image, "state 0");
    Click(dlg, IDCANCEL);
  }
  // This one window goes through states 1, 7 and 8 in turn, so the later pictures also show
  // whether anything of the state before was left on screen.
  CUDPSendFileDlg* dlg = Offered();
  ASSERT_NE(dlg, nullptr);
  {
    const QImage image = Render(dlg, "transfer_state1.png");
    CheckStrip(dlg, image, "state 1");
    CheckLayout(dlg, image, "state 1");
  }
  answers.QueueFile((root + "look_saved.bin").c_str());
  Click(dlg, IDOK);
  Event(dlg, TRANSFER_EVENT_ESTABLISHED);
  ::SendMessage(dlg->GetSafeHwnd(), WM_TRANSFER_PROGRESS, 37, 758000);
  {
    const QImage image = Render(dlg, "transfer_state7.png");
    CheckStrip(dlg, image, "state 7");
    CheckLayout(dlg, image, "state 7");
    // The bar is filled to 37 of 100: its chunk colour across the left part,
    // not across the right part.
    CWnd* bar = dlg->GetDlgItem(IDC_FT_PROGRESS);
    CRect r;
    bar->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    // The rectangle is moved from client to image coordinates, as in the layout check, before any
    // pixel is read.
    r.OffsetRect(ClientOrigin(dlg).x, ClientOrigin(dlg).y);
    const int y = r.top + r.Height() / 2;
    const QRgb filled = image.pixel(r.left + r.Width() * 20 / 100, y);
    const QRgb empty = image.pixel(r.left + r.Width() * 70 / 100, y);
    auto same = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 30;
    };
    EXPECT_FALSE(same(filled, empty));
    // The points at 33 and 42 percent close in on the edge of the fill at 37. On a bar 200 pixels
    // wide the edge lies at about 74, and the pixels at 66 and 84 must fall on either side of it.
    EXPECT_TRUE(same(image.pixel(r.left + r.Width() * 33 / 100, y), filled));
    EXPECT_TRUE(same(image.pixel(r.left + r.Width() * 42 / 100, y), empty));
  }
  Event(dlg, TRANSFER_EVENT_COMPLETE);
  {
    const QImage image = Render(dlg, "transfer_state8.png");
    CheckStrip(dlg, image, "state 8");
    CheckLayout(dlg, image, "state 8");
  }
}

}  // namespace
