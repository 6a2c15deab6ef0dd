// The gift stage of a large room inside a test room window: the lines of
// each step as they go to the stage's log, the queue, the names, the rows by
// the room window's picture sizes, the log's settings and its look.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Snapshot.h"
#include "plugins/chatroom/GiftStage.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "plugins/chatroom/tests/TestRoomWindow.h"
#include "testing/common/WaitFor.h"

#if defined(__SANITIZE_ADDRESS__)
// Found by name by the AddressSanitizer runtime at startup, hence the C linkage. It drops the
// complaint about a delete whose size differs from the allocation.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// Has to happen during static initialization, as Qt WebEngine reads the variable when it starts.
// The last argument 1 would overwrite, so the getenv check is what protects a value set by the
// caller.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using namespace IMPTPChat;
using chatviews_test::S;
using testing_support::WaitFor;

constexpr DWORD kMe = 801;
constexpr DWORD kRoom = 3002;

// The room window's own pane is not what these tests look at.
class NoPane : public CDialog {
 public:
  // The number must equal the template's id below.
  NoPane() : CDialog(9002) {}
  BOOL Create(CWnd* parent) {
    // Built once and shared by later calls. WS_CHILD makes the pane live inside the room window
    // instead of opening as a window of its own.
    static const DlgTemplate t = [] {
      DlgTemplate d;
      d.id = 9002;
      d.cx = 10;
      d.cy = 10;
      d.style = WS_CHILD;
      return d;
    }();
    return CreateIndirect(t, parent);
  }
  // Swallows room text, so nothing but the stage shows output in these tests.
  void ShowRoomText(DWORD, DWORD, const CString&, const CString&, int64_t, DWORD) {}
  DWORD m_dwRoomId = 0;
  HWND m_hRoomWnd = nullptr;
};
using Room = textchat_test::TestRoomWindow<NoPane>;

// The stage with its lines caught on their way to the log (or let through).
class CatchingStage : public CGiftShowDlg {
 public:
  using CGiftShowDlg::OnTimer;
  std::vector<ChatLogItem> lines;
  // Off by default: the tests then look at the lines alone, without waiting for the page to draw
  // them.
  bool passOn = false;

 protected:
  // Whoever gets the item here owns it. It is either passed to the base, which takes it over, or
  // deleted; doing neither would leak it and doing both would free it twice. The kept copy is made
  // before either.
  void Post(ChatLogItem* item) override {
    lines.push_back(*item);
    if (passOn) {
      CGiftShowDlg::Post(item);
    } else {
      delete item;
    }
  }
};

class StageHost : public chatviews_test::ViewsHost {
 public:
  CString GetListItemText(int code) override {
    CString name;
    name.Format("gift%d", code);
    return name;
  }
};

// A stage inside a large room window with three members: the user, Tom as 42 and Ann as 43. Tests
// queue gifts, play steps by hand or by timer, and read what was caught in stage_.lines.
class GiftStage : public ::testing::Test {
 protected:
  // The host's root folder (ROOTDIR).
  virtual std::string RootDir() { return std::string(SALLIVO_PROGRAM_DIR) + "/"; }
  void SetUp() override {
    host_.SetRootDir(RootDir());
    IMContact me;
    me.number = kMe;
    me.nickname = "me";
    host_.SetMyInfo(me);
    ASSERT_TRUE(module_.Loaded());
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    room_ = std::make_unique<Room>(kRoom, ROOM_TYPE_LARGE, kMe);
    room_->AddMember(kMe, "me");
    room_->AddMember(42, "Tom");
    room_->AddMember(43, "Ann");
    room_->stageWidth = 400;
    // One size for each gift index. The stage looks sizes up while it plays, so a test may change
    // them after SetUp.
    room_->giftSizes.assign(30, CSize(32, 60));
    ASSERT_TRUE(room_->Open(480, 260));
    stage_.m_hRoomWnd = room_->GetSafeHwnd();
    stage_.m_dwRoomId = kRoom;
    ASSERT_TRUE(stage_.Create(room_.get()));
    stage_.MoveWindow(0, 0, 400, 220);
    stage_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(WaitFor([&] { return stage_.m_Log.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
  }
  // The stage is a plain member and outlives this call, so its window is destroyed by hand before
  // the room window that is its parent. The checks cover a SetUp that stopped early.
  void TearDown() override {
    if (stage_.GetSafeHwnd()) stage_.DestroyWindow();
    if (room_) room_->Close();
    room_.reset();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }
  // Rows of the caught lines: pictures and running count.
  std::vector<std::pair<int, int>> Rows() const {
    std::vector<std::pair<int, int>> out;
    for (const ChatLogItem& l : stage_.lines)
      if (l.kind == CHATLOG_GIFT_PICTURES) out.emplace_back(l.pictureCount, static_cast<int>(l.format.sender));
    return out;
  }
  // Plays one step at once by calling the timer handler with the stage's timer number, so a test
  // need not wait for a tick.
  void Step() { stage_.OnTimer(7001); }

  StageHost host_;
  chatviews_test::PluginModule module_{kMe};
  std::unique_ptr<Room> room_;
  CatchingStage stage_;
};

TEST_F(GiftStage, TheLogIsSetUpOverItsPlaceholderWithTheBackdrop) {
  EXPECT_EQ(stage_.m_Log.m_nKeepLimit, 10);
  EXPECT_EQ(stage_.m_Log.m_nLightScheme, 0);
  EXPECT_EQ(stage_.m_Log.m_nScroll, 1);
  EXPECT_EQ(stage_.m_Log.m_nBackground, 1);
  const std::string url = S(stage_.m_Log.m_strBackgroundUrl);
  // Looking for the text at position 0 and nowhere else makes this a test of the beginning, not of
  // the whole address.
  EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
  EXPECT_NE(url.find("/bin/face/Stage.bmp"), std::string::npos) << url;
  CRect r;
  stage_.m_Log.GetWindowRect(&r);
  // GetWindowRect gives screen coordinates; turned into the stage's own they show that the log
  // fills the 400 by 220 stage except for the top pixel row.
  stage_.ScreenToClient(&r);
  EXPECT_EQ(r, CRect(0, 1, 400, 220));
}

// The host's root folder is the data root, elsewhere than the program folder
// and without the backdrop: the one given with the program is drawn.
class GiftStageDataRootElsewhere : public GiftStage {
 protected:
  // Also sets the data root, which works because SetUp asks for the root before it creates the
  // stage. The folder is a fresh temporary one, so no backdrop can be found in it.
  std::string RootDir() override {
    plat::SetDataRoot(data_.path().toStdString());
    return data_.path().toStdString() + "/";
  }
  void TearDown() override {
    GiftStage::TearDown();
    // The data root is shared by the whole process; left in place it would point later tests at a
    // deleted folder.
    plat::SetDataRoot("");
  }
  QTemporaryDir data_;
};

TEST_F(GiftStageDataRootElsewhere, TheBackdropGivenWithTheProgramIsDrawn) {
  // If the two folders were the same, the checks below would pass without showing where the
  // backdrop came from.
  ASSERT_NE(plat::DataRoot(), plat::ProgramFolder());
  const std::string url = S(stage_.m_Log.m_strBackgroundUrl);
  EXPECT_NE(url.find("/bin/face/Stage.bmp"), std::string::npos) << url;
  const QImage backdrop(QString::fromStdString(std::string(SALLIVO_PROGRAM_DIR) + "/face/Stage.bmp"));
  ASSERT_FALSE(backdrop.isNull());
  // The page repeats the backdrop from its top left corner.
  auto matching = [&] {
    const QImage shot = plat::ui::RenderToImage(&stage_.m_Log);
    if (shot.isNull()) return 0;
    int n = 0;
    for (int y = 0; y < std::min({60, shot.height(), backdrop.height()}); ++y)
      for (int x = 0; x < std::min({300, shot.width(), backdrop.width()}); ++x) {
        const QRgb a = shot.pixel(x, y), b = backdrop.pixel(x, y);
        n += (b & 0xFFFFFF) != 0xFFFFFF && std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
             std::abs(qBlue(a) - qBlue(b)) < 24;
      }
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return matching() > 3000; }, 10000)) << matching();
  plat::ui::RenderToImage(&stage_.m_Log)
      .save(QString::fromStdString(chatviews_test::ArtefactPath("gift_stage_backdrop.png")));
}

TEST_F(GiftStage, OnePictureIsHeadingRowAndTotalInOneStep) {
  // Gift 1000002 has index 1, hence gift1 in the texts. The heading comes before the pictures and
  // so carries count 0; the closing line carries the real count.
  stage_.QueueGiftAnimation(42, 43, 1000002, 1);
  Step();
  ASSERT_EQ(stage_.lines.size(), 3u);
  EXPECT_EQ(stage_.lines[0].kind, CHATLOG_GIFT);
  EXPECT_EQ(S(stage_.lines[0].text), "Tom送给Ann--gift1:");
  EXPECT_EQ(S(stage_.lines[0].name), "Tom");
  EXPECT_EQ(S(stage_.lines[0].targetName), "Ann");
  EXPECT_EQ(stage_.lines[0].giftCount, 0);
  EXPECT_EQ(S(stage_.lines[0].giftName), "gift1");
  EXPECT_EQ(stage_.lines[0].time.GetLength(), 8);
  // For a picture line userId is not a member, neither 42 nor 43, but 2 for gift 1000002.
  EXPECT_EQ(stage_.lines[1].userId, 2);
  EXPECT_EQ(Rows(), (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(S(stage_.lines[2].text), "Tom送给Ann总共1个gift1");
  EXPECT_EQ(stage_.lines[2].giftCount, 1);
  EXPECT_TRUE(stage_.m_Pending.empty());
}

TEST_F(GiftStage, AHundredPlaysInThreeStepsOwnSenderIsYou) {
  // (400 - 80) / (32 + 12) = 7 a row.
  stage_.QueueGiftAnimation(kMe, 42, 2000001, 100);
  std::vector<std::vector<std::pair<int, int>>> steps;
  std::vector<std::vector<int>> kinds;
  for (int i = 0; i < 3; ++i) {
    // Cleared before each step so that steps are judged apart. After the loop the lines of the
    // third step are left, and the closing text is read from them.
    stage_.lines.clear();
    Step();
    steps.push_back(Rows());
    std::vector<int> k;
    for (const ChatLogItem& l : stage_.lines) k.push_back(l.kind);
    kinds.push_back(k);
  }
  EXPECT_EQ(kinds[0].front(), CHATLOG_GIFT);
  EXPECT_EQ(kinds[0].back(), CHATLOG_GIFT_PICTURES);
  EXPECT_EQ(kinds[1].front(), CHATLOG_GIFT_PICTURES);
  EXPECT_EQ(kinds[1].back(), CHATLOG_GIFT_PICTURES);
  EXPECT_EQ(kinds[2].back(), CHATLOG_GIFT);
  EXPECT_EQ(steps[0].back().second, 40);
  EXPECT_EQ(steps[1].back().second, 80);
  EXPECT_EQ(steps[2].back().second, 100);
  EXPECT_EQ(steps[2], (std::vector<std::pair<int, int>>{{7, 87}, {7, 94}, {6, 100}}));
  EXPECT_EQ(S(stage_.lines.back().text), "你送给Tom总共100个gift10");
  EXPECT_TRUE(stage_.m_Pending.empty());
}

TEST_F(GiftStage, AWidePictureGetsRowsOfOneAndNoSizeEntryNoRows) {
  // (400 - 80) / (1000 + 12) is 0, which is raised to 1, so three gifts take three rows.
  room_->giftSizes[0] = CSize(1000, 100);
  stage_.QueueGiftAnimation(42, 43, 1000001, 3);
  Step();
  EXPECT_EQ(Rows(), (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}}));
  stage_.lines.clear();
  // Leaves sizes for indexes 0 to 4. Gift 3000001 has index 20 and finds none, so heading and
  // total follow each other directly.
  room_->giftSizes.resize(5);
  stage_.QueueGiftAnimation(42, 43, 3000001, 3);
  Step();
  EXPECT_TRUE(Rows().empty());
  ASSERT_EQ(stage_.lines.size(), 2u);
  EXPECT_EQ(S(stage_.lines[1].text), "Tom送给Ann总共3个gift20");
}

TEST_F(GiftStage, GiftsPlayOneAfterTheOtherOnTheTimer) {
  stage_.QueueGiftAnimation(42, 43, 1000001, 1);
  stage_.QueueGiftAnimation(43, 42, 1000003, 1);
  ASSERT_EQ(stage_.m_Pending.size(), 2u);
  // The first plays on the first tick, the second a tick later.
  ASSERT_TRUE(WaitFor([&] { return stage_.m_Pending.size() == 1; }, 5000));
  // One picture leaves 39 of the step's 40 unused, yet the second gift waits: a step does not go
  // on into the next gift.
  EXPECT_EQ(stage_.lines.size(), 3u);
  ASSERT_TRUE(WaitFor([&] { return stage_.m_Pending.empty(); }, 5000));
  ASSERT_EQ(stage_.lines.size(), 6u);
  EXPECT_EQ(S(stage_.lines[5].text), "Ann送给Tom总共1个gift2");
}

TEST_F(GiftStage, TheLogShowsTheBackdropAndRowsOfPictures) {
  stage_.passOn = true;
  // Five pictures fit in one step, so three steps play the three gifts. The last, 1000003, has
  // index 2: its text names gift2 while its picture file is Gift003.gif.
  for (int i = 0; i < 3; ++i) stage_.QueueGiftAnimation(42, 43, 1000001 + static_cast<DWORD>(i), 5);
  for (int i = 0; i < 3; ++i) Step();
  ASSERT_TRUE(WaitFor([&] { return S(stage_.m_Log.GetLinesText()).find("总共5个gift2") != std::string::npos; },
                      10000))
      << S(stage_.m_Log.GetLinesText());
  EXPECT_NE(S(stage_.m_Log.GetLinesHtml()).find("Gift003.gif"), std::string::npos);
  // The gift pictures load after their lines: the picture waits for them.
  EXPECT_TRUE(WaitFor(
      [&] {
        // The length is checked because every() is true for an empty list. An image that failed to
        // load also counts as complete, so its natural width must be above 0 as well.
        return chatviews_test::Eval(stage_.m_Log.GetHtmlDocument(),
                                    "(() => { const g = Array.from(document.images).filter(i => /Gift0/i.test(i.src));"
                                    " return g.length > 0 && g.every(i => i.complete && i.naturalWidth > 0); })()") ==
               "true";
      },
      10000));
  // Declared outside the wait so that the last picture taken is still there to be saved.
  QImage shot;
  EXPECT_TRUE(WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(&stage_);
        if (shot.isNull()) return false;
        int dark = 0;
        int red = 0;  // the first gift's hearts
        // Every second pixel each way is enough: 400 by 220 gives 22000 samples. Dark and red
        // pixels must both be there, so neither a blank page nor a backdrop without hearts should
        // pass, and the wait retries until the drawing has caught up.
        for (int y = 0; y < shot.height(); y += 2)
          for (int x = 0; x < shot.width(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            if (qGray(p) < 60) ++dark;
            if (qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90) ++red;
          }
        return dark > 2000 && red > 20;
      },
      10000));
  ASSERT_FALSE(shot.isNull());
  shot.save(QString::fromStdString(chatviews_test::ArtefactPath("gift_stage.png")));
}

}  // namespace
