/*
 * Fills the shared picture tables from the default skin and checks that the items asked for are
 * there, that emptying and refilling works, and that nine-grid stretching keeps corners intact.
 * AllTableImages gathers the pictures of the static tables so that one loop can inspect them. The
 * fixture loads the skin before a test and empties the tables after it, as they are common to the
 * whole process. Missing items announce themselves in message boxes, which a recorder collects
 * while the tables are being filled.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <set>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"

namespace {

using L = CIMImageLink;

// Every picture of the shared tables.
std::vector<CIMImage*> AllTableImages() {
  std::vector<CIMImage*> all = {&L::m_TitleResource.m_BackPic,   &L::m_TabResource.m_BackPic,
                                &L::m_TabResource.m_BackPicNew,  &L::m_ButtonResource.m_BackPic,
                                &L::m_ButtonResource.m_BackPic1, &L::m_ListResource.m_TitlePic,
                                &L::m_DialogResource.m_TitlePic, &L::m_DialogResource.m_LeftFrame,
                                &L::m_DialogResource.m_RightFrame, &L::m_DialogResource.m_BottomFrame,
                                &L::m_NavigationResource.m_BackPic, &L::m_SetModifyResource.m_BackPic,
                                &L::m_VideoPanelResource.m_BackPic};
  // The tables with arrays are walked in full, so a slot added to one of them is checked without a
  // change here.
  for (CIMImage& i : L::m_TabResource.m_Spare) all.push_back(&i);
  for (CIMImage& i : L::m_MainRoomResource.m_Image) all.push_back(&i);
  for (CIMImage& i : L::m_OutBarResource.m_Image) all.push_back(&i);
  for (CIMImage& i : L::m_UBBResource.m_Image) all.push_back(&i);
  for (CAFCVideoShowResource* t : {&L::m_VideoShowResource, &L::m_VideoIMShowResource}) {
    for (CIMImage& i : t->m_Button) all.push_back(&i);
    for (CIMImage& i : t->m_Avio) all.push_back(&i);
  }
  return all;
}

class DefaultSkinTest : public ::testing::Test {
 protected:
  // The skin has to be loaded before a test fills the tables. Filling them is left to the tests,
  // since each wants a different set.
  void SetUp() override {
    // Test programs are built into the program folder, where the skin is.
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
  }
  // Runs even when a test filled only one set or has emptied them itself, so both calls must cope
  // with tables that are already empty.
  void TearDown() override {
    L::DestoryCommResource();
    L::DestoryPlaceResource();
    plat::SetProgramFolder("");
  }
};

TEST_F(DefaultSkinTest, EveryItemTheTablesAskForExists) {
  // Has to exist before the tables are filled: it catches the box shown for a missing item, and
  // each box caught becomes a failure with its text.
  plat::ui::RecordingAnswerer answers;
  ASSERT_TRUE(L::InitCommResource(nullptr));
  ASSERT_TRUE(L::InitPlaceResource(nullptr));
  for (const auto& box : answers.MessageBoxes()) ADD_FAILURE() << "skin lacks " << std::string(box.text);

  // A set, because pictures sharing an item and key count once; the lower bound therefore speaks
  // of distinct items and not of table slots.
  std::set<std::string> described;
  for (CIMImage* image : AllTableImages()) {
    if (image->GetItemName().empty()) continue;
    const std::string name = image->GetItemName() + ":" + image->GetKey();
    described.insert(name);
    EXPECT_GT(image->GetWidth(), 0) << name;
    // The skin rectangle must span the picture's full width, as drawing code passes it as the
    // source.
    EXPECT_EQ(image->GetWidth(), image->GetSkinRect().right) << name;
    // One lock is the table's own; a higher count would mean that a user of the picture had not
    // released it.
    EXPECT_EQ(image->GetLockCount(), 1u) << name;
  }
  EXPECT_GE(described.size(), 140u);  // a few pictures share an item

  for (const CAFCVideoShowResource* t : {&L::m_VideoShowResource, &L::m_VideoIMShowResource}) {
    for (const CRect& r : t->m_rcRect) EXPECT_GT(r.right, r.left);
    EXPECT_NE(t->m_Font.GetSafeHandle(), nullptr);
  }
  EXPECT_EQ(L::m_VideoPanelResource.m_rcVideo, CRect(4, 4, 196, 150));
  EXPECT_EQ(L::m_VideoPanelResource.m_rcButton, CRect(104, 152, 196, 176));
  EXPECT_EQ(L::m_MainRoomResource.m_crMainColor, RGB(232, 242, 252));
  EXPECT_EQ(L::m_DialogResource.m_crControlBack, RGB(240, 240, 240));
  // This slot is left without an item on purpose of the table, and so it is skipped in the loop
  // above.
  EXPECT_EQ(L::m_UBBResource.m_Image[CAFCUBBResource::IMG_NONE_14].GetItemName(), "");
  // Widgetry's own cursors come with the program.
  EXPECT_NE(L::m_hHandCursor, nullptr);
  for (HCURSOR cursor : L::m_SplitResource.m_hCursor) EXPECT_NE(cursor, nullptr);

  // Emptied at exit: skin pictures go, the tables' own locks stay.
  L::DestoryCommResource();
  L::DestoryPlaceResource();
  // Here unnamed slots are not skipped: after emptying, no slot may have a name or a width.
  for (CIMImage* image : AllTableImages()) {
    EXPECT_TRUE(image->GetItemName().empty());
    EXPECT_EQ(image->GetWidth(), 0);
  }
  // Filled again, every picture loads afresh.
  ASSERT_TRUE(L::InitCommResource(nullptr));
  EXPECT_GT(L::m_TitleResource.m_BackPic.GetWidth(), 0);
  // Still 1 after the second filling: the lock kept through the emptying is not taken twice.
  EXPECT_EQ(L::m_TitleResource.m_BackPic.GetLockCount(), 1u);
}

// The player fills only part of the tables: the close button is loaded while IMG_BUTTON_RES stays
// without a name. That second check relies on the tables having been emptied after earlier tests.
TEST_F(DefaultSkinTest, PlayerSubsetLoadsItsTenPictures) {
  plat::ui::RecordingAnswerer answers;
  ASSERT_TRUE(L::InitPlayerResource(nullptr));
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_GT(L::m_UBBResource.m_Image[CAFCUBBResource::IMG_BUTTON_CLOSE].GetWidth(), 0);
  EXPECT_GT(L::m_VideoShowResource.m_Avio[CAFCVideoShowResource::IMG_AVIO_BOTTOM_VIEW].GetWidth(), 0);
  EXPECT_TRUE(L::m_UBBResource.m_Image[CAFCUBBResource::IMG_BUTTON_RES].GetItemName().empty());
  ASSERT_TRUE(L::DestoryPlayerResource());
  EXPECT_EQ(L::m_UBBResource.m_Image[CAFCUBBResource::IMG_BUTTON_CLOSE].GetWidth(), 0);
}

// A window painted with the owner bar, stretched by its nine-grid margins.
class OwnerBarWnd : public CWnd {
 protected:
  // The margins divide source and target into nine parts, so the bar can fill a client area of
  // another size. The table must be filled before the first paint, as the picture is fetched from
  // it here.
  void OnPaint() override {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CIMImage& bar = L::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_PLACE_OWNER_BAR];
    CIMImageHelper helper(&bar);
    helper.MarginsBlt(&dc, client, bar.GetSkinRect(), bar.GetSkinMargins(), SRCCOPY);
  }
};

TEST_F(DefaultSkinTest, NineGridWindowKeepsItsCornersUndistorted) {
  ASSERT_TRUE(L::InitPlaceResource(nullptr));
  CIMImage& bar = L::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_PLACE_OWNER_BAR];
  const CRect m = bar.GetSkinMargins();
  const int w = bar.GetWidth(), h = bar.GetHeight();
  // With a margin of 0 the corner loops below would run no times and pass without comparing
  // anything.
  ASSERT_GT(m.left, 0);
  ASSERT_GT(m.bottom, 0);

  OwnerBarWnd wnd;
  // Odd sizes that are no whole multiple of the picture, so plain scaling of the whole bar would
  // spoil the corners and be noticed.
  const int W = 3 * w + 17, H = 2 * h + 9;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "owner", WS_POPUP, CRect(0, 0, W, H), nullptr, 0));
  wnd.ShowWindow(SW_SHOW);
  QTemporaryDir dir;
  const std::string png = dir.path().toStdString() + "/ownerbar.png";
  ASSERT_TRUE(plat::ui::RenderToPng(&wnd, png.c_str()));
  const QImage shot(QString::fromStdString(png));
  ASSERT_EQ(shot.size(), QSize(W, H));

  // Brought to the same 32-bit layout as the screenshot; the alpha byte is then forced to 255 on
  // both sides of the comparison, so only colour counts.
  const QImage picture = static_cast<HBITMAP>(bar)->image.convertToFormat(QImage::Format_RGB32);
  // Each corner of the window is the picture's corner pixel for pixel.
  struct Corner {
    // The corner's origin in the window, its origin in the picture, and its width and height,
    // which are the same in both.
    int wx, wy, px, py, cw, ch;
  };
  // Right and bottom corners are measured back from the far edge. With a picture 50 wide and a
  // right margin of 8, the window is 167 wide, so window x 159 is compared with picture x 42.
  const Corner corners[] = {{0, 0, 0, 0, m.left, m.top},
                            {W - m.right, 0, w - m.right, 0, m.right, m.top},
                            {0, H - m.bottom, 0, h - m.bottom, m.left, m.bottom},
                            {W - m.right, H - m.bottom, w - m.right, h - m.bottom, m.right, m.bottom}};
  for (const Corner& c : corners) {
    for (int y = 0; y < c.ch; ++y) {
      for (int x = 0; x < c.cw; ++x) {
        ASSERT_EQ(shot.pixel(c.wx + x, c.wy + y) | 0xFF000000u, picture.pixel(c.px + x, c.py + y) | 0xFF000000u)
            << "corner at " << c.wx << "," << c.wy << " pixel " << x << "," << y;
      }
    }
  }
  // The edges stretch: the middle of the top edge shows the picture's top edge.
  EXPECT_EQ(shot.pixel(W / 2, 0) | 0xFF000000u, picture.pixel(w / 2, 0) | 0xFF000000u);
  wnd.DestroyWindow();
}

}  // namespace
