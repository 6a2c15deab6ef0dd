// The own-user panel: the texts it keeps, time levels and their tips, the
// icon rows and the badge by pixel colour, the face click, and a render of
// the skinned bar.
#include "libs/uicontrols/OwnerInfoView.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/IMLogoRes.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::PumpFor;
using testing_support::WaitFor;

// The icon colours the build draws (MakeOwnerIcons).
const QRgb kMoney[4] = {qRgb(230, 180, 0), qRgb(0, 160, 160), qRgb(160, 0, 160), qRgb(90, 90, 0)};
const QRgb kTime[3] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255)};
// Member icons by index. The index isn't the slot: level 2 puts icon 1 into the first slot.
const QRgb kLevel[4] = {qRgb(255, 128, 0), qRgb(128, 0, 255), qRgb(0, 128, 255), qRgb(128, 64, 0)};
const QRgb kAwayBadge = qRgb(255, 255, 0);
const QRgb kInvisibleBadge = qRgb(40, 40, 160);
const QRgb kNormalFace = qRgb(200, 40, 40);
const QRgb kGreyFace = qRgb(150, 150, 150);
// Must stay equal to the fill colour in Row(), or empty slots would no longer compare as ground.
const QRgb kGround = qRgb(210, 210, 210);  // behind the rows drawn off screen

constexpr int kWidth = 240;
constexpr int kHeight = 56;
// Side of the face square. With its corner at (6, 4) it gives the rectangle (6, 4, 46, 44) that
// the click test expects.
constexpr int kFace = 40;

// Stock face 0 as two flat pictures, normal and grey.
void SetStockFace() {
  // The pictures go into static arrays shared by the whole process, so whatever they held is
  // destroyed before the new bitmaps are attached. Two different flat colours let one pixel show
  // whether the normal or the grey face was drawn.
  QImage normal(kFace, kFace, QImage::Format_RGB32);
  normal.fill(QColor::fromRgb(kNormalFace));
  QImage grey(kFace, kFace, QImage::Format_RGB32);
  grey.fill(QColor::fromRgb(kGreyFace));
  CIMLogoRes::m_LogoPicArray[0].Destroy();
  CIMLogoRes::m_LogoOutArray[0].Destroy();
  CIMLogoRes::m_LogoPicArray[0].Attach(plat::ui::BitmapFromImage(normal));
  CIMLogoRes::m_LogoOutArray[0].Attach(plat::ui::BitmapFromImage(grey));
}

// Receives the panel's face notice. A notice with a non-zero parameter isn't counted, so a wrong
// payload shows up as a missing click.
class Parent : public CWnd {
 public:
  int clicks = 0;
  Parent() {
    OnMessage(COwnerInfoView::WM_OWNER_FACE_CLICK, [this](WPARAM w, LPARAM l) {
      if (w == 0 && l == 0) ++clicks;
      return LRESULT(0);
    });
  }
};

class OwnerInfoViewTest : public ::testing::Test {
 protected:
  // The stock face is in place before the panel exists, and the parent is created before its
  // child. The parent is visible and 10 pixels larger each way than the panel, so the panel at y =
  // 2 fits inside it and can take mouse input.
  void SetUp() override {
    plat::SetProgramFolder("");
    SetStockFace();
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth + 10, kHeight + 10),
                                nullptr, 0));
    ASSERT_TRUE(panel.Create(&parent));
    panel.Init(kWidth, kHeight, 0);
    panel.MoveWindow(0, 2, kWidth, kHeight);
    panel.ShowWindow(SW_SHOW);
  }
  // Runs before the fixture's members are destroyed, so the shared pictures are released while the
  // panel still exists. They are static and would otherwise carry over into the next test.
  void TearDown() override {
    CIMLogoRes::m_LogoPicArray[0].Destroy();
    CIMLogoRes::m_LogoOutArray[0].Destroy();
  }
  // Feeds the panel through the overload that takes online time, member level and status. Time
  // goes in as seconds and comes back as whole hours: 36000 gives 10. The defaults give a valid
  // non-zero id, which matters because id 0 takes a different path.
  void Feed(long seconds, BYTE level, int status, const char* nick = "Tester", long id = 10001) {
    panel.SetOwnerInfo(0, nick, id, 0, seconds, level, status, Customface());
  }
  QImage Shot() { return plat::ui::RenderToImage(&panel); }
  // Returns the text of the tip active after the mouse has moved onto the point, or an empty
  // string where no tip answers. A failed move is reported with its coordinates but doesn't stop
  // the test.
  CString TipAt(int x, int y) {
    // From a pixel beside it, so that the mouse moves onto the place even
    // when it was there before the panel changed.
    EXPECT_EQ(plat::ui::UserMove(&panel, x > 0 ? x - 1 : x + 1, y), "") << x << "," << y;
    EXPECT_EQ(plat::ui::UserMove(&panel, x, y), "") << x << "," << y;
    return panel.GetToolTip().GetActiveToolText();
  }
  // Draws one icon row on a plain ground and reads the centre of each slot.
  template <typename Draw>
  std::vector<QRgb> Row(Draw draw, std::vector<int> xs) {
    // Each x is the left edge of a slot. The read is taken 8 pixels right of it and at y = 30, the
    // middle of a 16 pixel icon whose top is at 22.
    CClientDC screen(&panel);
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, kWidth, kHeight, RGB(210, 210, 210));
    draw(&mem);
    std::vector<QRgb> seen;
    for (int x : xs) {
      const COLORREF c = mem.GetPixel(x + 8, 22 + 8);
      // COLORREF keeps red in the low byte and QRgb keeps blue there, so the channels are taken
      // apart and rebuilt. qRgb also sets full alpha, as in the colour constants, which lets the
      // values be compared without a mask.
      seen.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
    // The bitmap is declared after the DC and so is destroyed first; it has to be selected out
    // before that happens.
    mem.SelectObject(old);
    return seen;
  }

  Parent parent;
  COwnerInfoView panel;
};

TEST_F(OwnerInfoViewTest, NickIsCutAfterEightBytesAndIdZeroOnlyEmptiesTheTexts) {
  // The texts before any feed: a welcome in place of the nick, and the offline status.
  EXPECT_EQ(std::string(panel.GetNickText()), "Xolva欢迎您!");
  EXPECT_EQ(std::string(panel.GetStatusText()), "离线");
  // A Chinese character counts as two here, so four of them fill the eight exactly and stay whole.
  // In "a昵称测试" the fourth character takes places 8 and 9, crosses the cut and is dropped, leaving
  // seven and the dots. The dots come on top of the limit.
  const struct {
    const char* nick;
    const char* shown;
  } cases[] = {{"abcdefgh", "abcdefgh"}, {"abcdefghi", "abcdefgh.."}, {"", ""}, {"昵称测试", "昵称测试"},
               {"昵称测试甲", "昵称测试.."},
               // A character across the cut goes whole.
               {"a昵称测试", "a昵称测.."}, {"abc昵称测", "abc昵称.."}};
  for (const auto& c : cases) {
    Feed(7200, 2, 0, c.nick);
    EXPECT_EQ(std::string(panel.GetNickText()), c.shown) << c.nick;
  }
  EXPECT_EQ(std::string(panel.GetNumberText()), "10001");
  EXPECT_EQ(std::string(panel.GetStatusText()), "(在线)");

  // An unknown status keeps the text; id 0 leaves status, hours and level alone.
  Feed(36000, 3, 7);
  EXPECT_EQ(std::string(panel.GetStatusText()), "(在线)");
  EXPECT_EQ(panel.GetStatus(), 7);
  // Nick, hours, level and status all differ from the previous feed, so a value that slipped
  // through with id 0 would show in the checks below.
  Feed(99 * 3600, 4, 2, "someone", 0);
  EXPECT_EQ(std::string(panel.GetNickText()), "");
  EXPECT_EQ(std::string(panel.GetNumberText()), "0");
  EXPECT_EQ(panel.GetStatus(), 7);
  // Still the 36000 seconds of the feed before: 36000 / 3600 = 10.
  EXPECT_EQ(panel.GetOnlineHours(), 10u);
  EXPECT_EQ(panel.GetMemberLevel(), 3);
  EXPECT_EQ(std::string(panel.GetStatusText()), "(在线)");
}

TEST_F(OwnerInfoViewTest, StatisticsLayoutKeepsTwelveBytes) {
  // Twelve is the full width including the dots: 13 letters become the first ten and "..". In
  // "a昵称测试甲乙" the tenth place falls inside 甲, so nine places and the dots remain.
  const struct {
    const char* nick;
    const char* shown;
  } cases[] = {{"abcdefghijkl", "abcdefghijkl"},
               {"abcdefghijklm", "abcdefghij.."},
               {"昵称测试甲乙丙", "昵称测试甲.."},
               {"a昵称测试甲乙", "a昵称测试.."}};
  for (const auto& c : cases) {
    // The other overload, without time or status. The first large value is the greatest unsigned
    // 64-bit number and would print as -1 if treated as signed; the second doesn't fit in 32 bits.
    panel.SetOwnerInfo(0, c.nick, 55, 18446744073709551615ull, 1234567890123ll, "Gold", 10, 6, 3, 1);
    EXPECT_EQ(std::string(panel.GetNickText()), c.shown);
  }
  EXPECT_EQ(std::string(panel.GetNumberText()), "55");
  EXPECT_EQ(std::string(panel.GetSilverText()), "18446744073709551615");
  EXPECT_EQ(std::string(panel.GetScoreText()), "1234567890123");
  EXPECT_EQ(panel.GetStatus(), 1);  // untouched by the statistics
}

TEST(OwnerInfoViewLevels, ThresholdsGiveTheTimeLevel) {
  // The cases come mostly in pairs around a threshold, such as 9 and 10 or 5599 and 5600, so an
  // off-by-one comparison fails. From 15000 hours the level stays at 19, however large the number.
  // The function is static and needs no window.
  const struct {
    unsigned hours;
    int level;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {99, 1}, {100, 2}, {5599, 12}, {5600, 13}, {14999, 18}, {15000, 19},
               {4000000, 19}};
  for (const auto& c : cases) EXPECT_EQ(COwnerInfoView::TimeLevel(c.hours), c.level) << c.hours;
}

TEST_F(OwnerInfoViewTest, TimeTipAnswersInItsRectangleEvenWithoutIcons) {
  const int R = kWidth;
  // One second short of ten hours: 35999 / 3600 is cut to 9, and the tip counts the remaining
  // hours from that whole number, 10 - 9 = 1.
  Feed(9 * 3600 + 3599, 0, 0);
  EXPECT_EQ(std::string(TipAt(R - 30, 30)), "在线9小时\n升级剩余1小时");
  EXPECT_TRUE(panel.GetToolTip().IsActive());
  EXPECT_EQ(panel.GetToolTip().GetTipTextColor(), RGB(0, 64, 32));
  // Outside it, with no membership, the tip goes quiet.
  EXPECT_EQ(std::string(TipAt(R - 30, 40)), "");
  EXPECT_FALSE(panel.GetToolTip().IsActive());
  // No time icons at level 0.
  const std::vector<QRgb> none = Row([&](CDC* dc) { panel.DrawTimeOrder(dc, 0); }, {R - 50, R - 34, R - 18});
  EXPECT_EQ(none, std::vector<QRgb>(3, kGround));

  Feed(15000 * 3600L, 0, 0);  // the top level: nothing left to reach
  // At the last threshold the remainder is shown as zero instead of going negative. The point is
  // (237, 22), near the right end of the tip's area.
  EXPECT_EQ(std::string(TipAt(R - 2 - 1, 22)), "在线15000小时\n升级剩余0小时");
  Feed(120 * 3600L, 0, 0);
  // 120 hours lie past the threshold of 100, and the next one is at 400, which leaves 280.
  EXPECT_EQ(std::string(TipAt(R - 50, 37)), "在线120小时\n升级剩余280小时");
}

TEST_F(OwnerInfoViewTest, MemberTipCoversTheWideRectangleFromLevelFour) {
  const int R = kWidth;
  // With level 7 the tip answers from R - 120 to R - 61, and R - 59 is already outside. Levels 1
  // to 3 are asked at R - 70, and for level 2 the point R - 120 is shown to stay silent.
  Feed(0, 7, 0);
  EXPECT_EQ(std::string(TipAt(R - 120, 30)), "您是Xolva超级会员");
  EXPECT_EQ(std::string(TipAt(R - 61, 22)), "您是Xolva超级会员");
  EXPECT_EQ(std::string(TipAt(R - 59, 30)), "");
  Feed(0, 2, 0);
  EXPECT_EQ(std::string(TipAt(R - 120, 30)), "");
  EXPECT_EQ(std::string(TipAt(R - 70, 30)), "您是Xolva中级会员");
  Feed(0, 1, 0);
  EXPECT_EQ(std::string(TipAt(R - 70, 30)), "您是Xolva初级会员");
  Feed(0, 3, 0);
  EXPECT_EQ(std::string(TipAt(R - 70, 30)), "您是Xolva高级会员");

  // Level 7 draws all three level icons.
  const std::vector<QRgb> icons = Row([&](CDC* dc) { panel.DrawLevelOrder(dc, 7); }, {R - 78, R - 95, R - 112});
  EXPECT_EQ(icons, (std::vector<QRgb>{kLevel[0], kLevel[1], kLevel[2]}));
  // Level 2 draws icon 1 alone, and in the first slot: the row closes up and leaves no gap for
  // icon 0.
  const std::vector<QRgb> two = Row([&](CDC* dc) { panel.DrawLevelOrder(dc, 2); }, {R - 78, R - 95});
  EXPECT_EQ(two, (std::vector<QRgb>{kLevel[1], kGround}));
}

TEST_F(OwnerInfoViewTest, IconRowsDrawTheirTables) {
  const int R = kWidth;
  const QRgb g = kGround;
  // Both the picture and the number of copies depend on the level: 3 gives three of icon 0, 10
  // starts again with one of icon 2, and 19 gives three of it. The values just outside 1 to 19
  // draw nothing.
  const struct {
    int level;
    std::vector<QRgb> want;
  } time[] = {{1, {kTime[0], g, g}},
              {3, {kTime[0], kTime[0], kTime[0]}},
              {10, {kTime[2], g, g}},
              {19, {kTime[2], kTime[2], kTime[2]}},
              {0, {g, g, g}},
              {20, {g, g, g}}};
  for (const auto& c : time) {
    EXPECT_EQ(Row([&](CDC* dc) { panel.DrawTimeOrder(dc, c.level); }, {R - 50, R - 34, R - 18}), c.want)
        << "time " << c.level;
  }
  // The cases fit three levels to a colour: level 4 is (4 - 1) / 3 = icon 1, drawn (4 - 1) % 3 + 1
  // = once, and level 12 is icon 3 drawn three times. Level 13 is past the table and draws
  // nothing.
  const struct {
    int level;
    std::vector<QRgb> want;
  } money[] = {{1, {kMoney[0], g, g}},
               {3, {kMoney[0], kMoney[0], kMoney[0]}},
               {4, {kMoney[1], g, g}},
               {12, {kMoney[3], kMoney[3], kMoney[3]}},
               {13, {g, g, g}}};
  for (const auto& c : money) {
    EXPECT_EQ(Row([&](CDC* dc) { panel.DrawMoneyOrder(dc, c.level); }, {R - 76, R - 60, R - 44}), c.want)
        << "money " << c.level;
  }
  // The icons' white surroundings are masked away.
  const std::vector<QRgb> corner = Row([&](CDC* dc) { panel.DrawMoneyOrder(dc, 1); }, {R - 76 - 8});
  EXPECT_EQ(corner[0], g);
}

TEST_F(OwnerInfoViewTest, BadgeSitsAtTheFacesBottomRight) {
  const struct {
    int status;
    QRgb badge;
  } cases[] = {{2, kAwayBadge}, {3, kInvisibleBadge}};
  for (const auto& c : cases) {
    Feed(0, 0, c.status);
    const QImage shot = Shot();
    // Badge 14 x 13 at (6 + 40 - 14, 4 + 40 - 13).
    EXPECT_EQ(shot.pixel(32 + 7, 31 + 6) & 0xFFFFFF, c.badge & 0xFFFFFF) << c.status;
    EXPECT_EQ(shot.pixel(32 - 3, 31 + 6) & 0xFFFFFF, kNormalFace & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(32, 31) & 0xFFFFFF, kNormalFace & 0xFFFFFF);  // the badge's grey corner is clear
  }
  Feed(0, 0, 0);
  // The same badge centre, (39, 37), with status 0: online has no badge, so the face shows
  // through.
  EXPECT_EQ(Shot().pixel(39, 37) & 0xFFFFFF, kNormalFace & 0xFFFFFF);
}

TEST_F(OwnerInfoViewTest, ReleaseOnTheFacePostsToTheParent) {
  auto click = [&](int x, int y) { EXPECT_EQ(plat::ui::UserClick(&panel, x, y), "") << x << "," << y; };
  Shot();
  EXPECT_EQ(panel.GetFaceRect(), CRect(6, 4, 46, 44));
  // (60, 20) is right of the face, and (46, 44) is the rectangle's right and bottom edge, which a
  // CRect doesn't include. The top left corner (6, 4) does belong to it.
  click(60, 20);
  click(46, 44);
  // The notice is posted, not sent, so messages are pumped before the count is read; otherwise
  // zero would prove nothing.
  PumpFor(50);
  EXPECT_EQ(parent.clicks, 0);
  click(6, 4);
  EXPECT_TRUE(WaitFor([&] { return parent.clicks == 1; }));
}

TEST_F(OwnerInfoViewTest, RendersTheSkinnedBar) {
  // The skin is loaded after the library is initialised and before the place resources, which
  // supply the bar image used below.
  ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
  ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
  ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  CIMImage& bar = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_PLACE_OWNER_BAR];
  CIMImageHelper hold(&bar);
  ASSERT_GT(bar.GetWidth(), 0);

  const QImage shot = Shot();  // never fed: offline, grey stock face
  shot.save(QString::fromStdString(testing_support::ArtefactPath("widgetry", "ownerpanel.png")));
  // The bar's corners come through unstretched.
  auto same = [](QRgb a, COLORREF b) { return (a & 0xFFFFFF) == (qRgb(GetRValue(b), GetGValue(b), GetBValue(b)) & 0xFFFFFF); };
  EXPECT_TRUE(same(shot.pixel(0, 0), bar.GetPixel(0, 0)));
  // The panel's last pixel is compared with the bar's own last pixel, as the two may differ in
  // size: the middle is stretched and the corners aren't.
  EXPECT_TRUE(same(shot.pixel(kWidth - 1, kHeight - 1), bar.GetPixel(bar.GetWidth() - 1, bar.GetHeight() - 1)));
  EXPECT_EQ(shot.pixel(26, 24) & 0xFFFFFF, kGreyFace & 0xFFFFFF);

  // The welcome nick in the bar's text colour, from about x 55, between y 4 and 16.
  int left = kWidth, top = kHeight, bottom = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 48; x < kWidth; ++x) {
      const QColor c = QColor::fromRgb(shot.pixel(x, y));
      if (std::abs(c.red() - 0) < 24 && std::abs(c.green() - 55) < 24 && std::abs(c.blue() - 28) < 24) {
        left = std::min(left, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_GE(left, 55);
  EXPECT_LE(left, 60);
  EXPECT_GE(top, 4);
  EXPECT_LE(bottom, 16);

  // Fed: away, a super member with 120 hours online.
  Feed(120 * 3600L, 7, 2, "Tester");
  const QImage fed = Shot();
  fed.save(QString::fromStdString(testing_support::ArtefactPath("widgetry", "ownerpanel-away.png")));
  EXPECT_EQ(fed.pixel(39, 37) & 0xFFFFFF, kAwayBadge & 0xFFFFFF);
  EXPECT_EQ(fed.pixel(kWidth - 50 + 8, 30) & 0xFFFFFF, kTime[0] & 0xFFFFFF);  // level 3: three of icon 0
  // Centre column of the third member slot, x = 240 - 112 + 8 = 136: level 7 fills that slot with
  // icon 2.
  EXPECT_EQ(fed.pixel(kWidth - 112 + 8, 32) & 0xFFFFFF, kLevel[2] & 0xFFFFFF);
  CIMImageLink::DestoryPlaceResource();
}

}  // namespace
