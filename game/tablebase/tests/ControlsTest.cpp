// The table library's own controls: picture buttons and boxes used with the
// mouse, the picture dialog's frame and dragging band, the colour menu's
// measures and colours.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "game/tablebase/BmpButton.h"
#include "game/tablebase/BmpDialog.h"
#include "game/tablebase/ColorMenu.h"
#include "game/tablebase/tests/TablekitTestUtil.h"
#include "include/tavolex/SkinDraw.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"

using tablekit_test::Rgb;
using testing_support::WaitFor;

namespace {

// Each cell has a colour of its own, so one pixel tells which cell was drawn. The tests find cell
// 0 for the normal state, 2 for disabled, 3 for hover and 4 for checked.
constexpr QRgb kCells[5] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0};
// Written without alpha, because the pixels it is compared with go through Rgb() first.
constexpr QRgb kParent = 0xFF0000;

// Fills itself with the red of kParent, so that the places where a button lets its parent through
// can be told from all the cells.
class Painted : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(255, 0, 0));
  }
};

// Gives each test a fresh strip of five cells and a shown parent. Buttons are created on the
// parent between SetUp() and Show(), and as locals of the test they are gone before TearDown()
// destroys it.
class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    strip_ = dir_.path().toStdString() + "/strip.png";
    // Cells of 20 x 20 lie side by side, so cell n begins at x = 20 * n.
    ASSERT_TRUE(tablekit_test::WriteStrip(strip_, 20, 20, kCells));
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "parent", WS_POPUP, CRect(0, 0, 200, 60), nullptr, 0));
  }
  void TearDown() override { parent_.DestroyWindow(); }
  void Show() {
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.GetWidget()));
  }
  // Samples ten pixels in from the left and top, the middle of a 20-pixel cell and clear of the
  // magenta corner.
  QRgb Middle(const QImage& img, const CBmpButton& b) { return Rgb(img.pixel(b.GetRect().left + 10, b.GetRect().top + 10)); }

  QTemporaryDir dir_;
  std::string strip_;
  Painted parent_;
};

TEST_F(ButtonTest, CellSizeAndPlaceComeFromThePictureAndMoveTo) {
  CBmpButton fresh;
  fresh.LoadBMP(strip_.c_str());
  EXPECT_EQ(fresh.GetRect(), CRect(0, 0, 20, 20));
  // Loading after a move keeps the left and top edges and sets right and
  // bottom to the cell's size.
  CBmpButton moved;
  moved.MoveTo(10, 10);
  moved.LoadBMP(strip_.c_str());
  EXPECT_EQ(moved.GetRect(), CRect(10, 10, 20, 20));
  CBmpButton missing;
  missing.LoadBMP((dir_.path().toStdString() + "/none.png").c_str());
  // A picture that can't be loaded leaves the button with an empty rectangle.
  EXPECT_EQ(missing.GetRect(), CRect(0, 0, 0, 0));
}

TEST_F(ButtonTest, CellsFollowTheStateAndMagentaShowsTheParent) {
  CBmpButton button;
  button.LoadBMP(strip_.c_str());
  button.MoveTo(30, 20);
  ASSERT_TRUE(button.CreateBtn(&parent_, 301));
  CBmpCheckBox check;
  check.LoadBMP(strip_.c_str());
  check.MoveTo(80, 20);
  ASSERT_TRUE(check.CreateBtn(&parent_, 302));
  Show();

  QImage img = tablekit_test::RenderAndKeep(&parent_, "button_normal.png");
  EXPECT_EQ(Middle(img, button), Rgb(kCells[0]));
  EXPECT_EQ(Rgb(img.pixel(31, 21)), kParent);  // the magenta corner
  ASSERT_EQ(plat::ui::UserMove(&button, 10, 10), "");
  // The hover state follows the mouse move with a delay, so the picture is taken only once the
  // button has noticed it.
  ASSERT_TRUE(WaitFor([&] { return button.m_bHover != 0; }));
  img = tablekit_test::RenderAndKeep(&parent_, "button_hover.png");
  EXPECT_EQ(Middle(img, button), Rgb(kCells[3]));  // the cell from x = 60

  // Disabled wins over checked: cell 2 is drawn for both check states, and the check state picks
  // between 0 and 4 only while the box is enabled.
  struct Case {
    int checked;
    bool enabled;
    int cell;
  } cases[] = {{0, true, 0}, {1, true, 4}, {1, false, 2}, {0, false, 2}};
  for (const Case& c : cases) {
    check.SetCheck(c.checked);
    check.EnableWindow(c.enabled);
    img = plat::ui::RenderToImage(&parent_);
    EXPECT_EQ(Middle(img, check), Rgb(kCells[c.cell])) << c.checked << " " << c.enabled;
  }
  tablekit_test::RenderAndKeep(&parent_, "checkbox_disabled_checked.png");
}

TEST_F(ButtonTest, CheckBoxTogglesOnAClickAndCommandReachesTheParent) {
  CBmpCheckBox check;
  check.LoadBMP(strip_.c_str());
  check.MoveTo(40, 20);
  ASSERT_TRUE(check.CreateBtn(&parent_, 304));
  Show();
  ASSERT_EQ(plat::ui::UserClick(&check, 10, 10), "");
  ASSERT_TRUE(WaitFor([&] { return check.GetCheck() == 1; }));
  // The second click undoes the first. The wait in between makes sure that the box has reached 1
  // before it is clicked again.
  ASSERT_EQ(plat::ui::UserClick(&check, 10, 10), "");
  ASSERT_TRUE(WaitFor([&] { return check.GetCheck() == 0; }));
}

TEST_F(ButtonTest, CheckingTheMiddleRadioBoxClearsBothEnds) {
  CBmpRadioBox a, b, c;
  CBmpRadioBox* boxes[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    boxes[i]->LoadBMP(strip_.c_str());
    boxes[i]->MoveTo(5 + i * 30, 20);
    ASSERT_TRUE(boxes[i]->CreateBtn(&parent_, 310 + i));
  }
  // Both ends are checked before the boxes are linked, so that the click on the middle one has
  // something to clear on each side.
  a.SetCheck(1);
  c.SetCheck(1);
  // Each setter links both directions: giving b its previous box also makes b the next box of a.
  // Two calls are therefore enough for the whole chain.
  b.SetPrevRadioBox(&a);
  b.SetNextRadioBox(&c);
  EXPECT_EQ(a.GetNextBox(), &b);
  EXPECT_EQ(b.GetPrevBox(), &a);
  EXPECT_EQ(c.GetPrevBox(), &b);
  EXPECT_EQ(b.GetNextBox(), &c);
  Show();
  ASSERT_EQ(plat::ui::UserClick(&b, 10, 10), "");
  ASSERT_TRUE(WaitFor([&] { return b.GetCheck() == 1; }));
  EXPECT_EQ(a.GetCheck(), 0);
  EXPECT_EQ(c.GetCheck(), 0);
  const QImage img = tablekit_test::RenderAndKeep(&parent_, "radio_chain.png");
  // The boxes stand at y = 20, so 30 is the middle of their cells.
  EXPECT_EQ(Rgb(img.pixel(b.GetRect().left + 10, 30)), Rgb(kCells[4]));
  EXPECT_EQ(Rgb(img.pixel(a.GetRect().left + 10, 30)), Rgb(kCells[0]));
  // Checking an end clears the middle one.
  c.SetCheck(1);
  EXPECT_EQ(b.GetCheck(), 0);
  EXPECT_EQ(a.GetCheck(), 0);
}

// ---- the picture dialog ----

constexpr UINT kTestDialog = 39101;

// Sets the frame's size and notes each caption press it receives, which is how the test sees that
// a drag would begin.
class FramedDialog : public CBmpDialog {
 public:
  FramedDialog() : CBmpDialog(kTestDialog, nullptr) {
    static std::once_flag once;
    // The template is registered once per process, however many of these dialogs are made.
    std::call_once(once, [] {
      DlgTemplate t;
      t.id = kTestDialog;
      t.cx = 200;
      t.cy = 100;
      t.style = WS_POPUP | WS_SYSMENU;
      plat::ui::RegisterDialogTemplate(nullptr, t);
    });
    // The press is recorded and answered with 0 here, so the test can read the hit code and the
    // position afterwards.
    OnMessage(WM_NCLBUTTONDOWN, [this](WPARAM w, LPARAM l) -> LRESULT {
      captionPresses.emplace_back(w, l);
      return 0;
    });
  }
  BOOL OnInitDialog() override {
    // The size has to be set before the base class runs, as that lays out the frame and its
    // buttons. The rendered image is then expected to be 375 x 190.
    m_rcDlg = CRect(0, 0, 375, 190);
    return CBmpDialog::OnInitDialog();
  }
  std::vector<std::pair<WPARAM, LPARAM>> captionPresses;
};

TEST(BmpDialogTest, FrameButtonsAndDragBand) {
  tablekit_test::EnterProgramFolder();
  FramedDialog dlg;
  ASSERT_TRUE(dlg.Create(kTestDialog, nullptr));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  EXPECT_EQ(dlg.m_btnClose.GetRect().TopLeft(), CPoint(335, 1));
  EXPECT_EQ(dlg.m_btnMin.GetRect().TopLeft(), CPoint(308, 1));
  const QImage leftTop("Share/image/BaseGame/Share/BmpDlg/LeftTop.png");
  ASSERT_FALSE(leftTop.isNull());
  EXPECT_EQ(dlg.GetDragLimit(), leftTop.width());

  const QImage img = tablekit_test::RenderAndKeep(&dlg, "bmpdialog.png");
  ASSERT_EQ(img.size(), QSize(375, 190));
  // The frame's pieces where they belong, the buttons' normal cells.
  const QImage center("Share/image/BaseGame/Share/BmpDlg/Center.png");
  const QImage close("Share/image/BaseGame/Share/BmpDlg/BtnClose.png");
  EXPECT_EQ(Rgb(img.pixel(180, 100)), Rgb(center.pixel(0, 0)));
  EXPECT_EQ(Rgb(img.pixel(2, 2)), Rgb(leftTop.pixel(2, 2)));
  // The close button stands at (335, 1), so its pixel (3, 3) appears at (338, 4) of the dialog.
  EXPECT_EQ(Rgb(img.pixel(335 + 3, 1 + 3)), Rgb(close.pixel(3, 3)));

  // A press on the band's last line drags the window; one below does not.
  const int limit = dlg.GetDragLimit();
  ASSERT_EQ(plat::ui::UserClick(&dlg, 150, limit), "");
  ASSERT_TRUE(WaitFor([&] { return dlg.captionPresses.size() == 1; }));
  EXPECT_EQ(dlg.captionPresses[0].first, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(dlg.captionPresses[0].second, static_cast<LPARAM>(MAKELPARAM(150, limit)));
  ASSERT_EQ(plat::ui::UserClick(&dlg, 150, limit + 1), "");
  // No event marks a press that was ignored, so the loop runs for a fixed time before the count is
  // checked again.
  testing_support::PumpFor(50);
  EXPECT_EQ(dlg.captionPresses.size(), 1u);

  // The close button closes the dialog.
  ASSERT_EQ(plat::ui::UserClick(&dlg.m_btnClose, 11, 9), "");
  EXPECT_TRUE(WaitFor([&] { return !dlg.IsWindowVisible(); }));
  dlg.DestroyWindow();
}

// ---- the colour menu ----

constexpr UINT kPlayerMenu = 6002;

class MenuOwner : public CWnd {};

TEST(ColorMenuTest, MeasuresAndColoursOfThePlayerMenu) {
  // The pop-up's positions are used throughout: 0, 2 and 4 are items, the last one grey, and 1 and
  // 3 are separators.
  plat::ui::RegisterMenuTemplate(nullptr, kPlayerMenu,
                                 {{0, "player", MF_POPUP,
                                   {{101, "加为好友", 0, {}},
                                    {0, "", MF_SEPARATOR, {}},
                                    {102, "呼叫玩家", 0, {}},
                                    {0, "", MF_SEPARATOR, {}},
                                    {103, "踢出旁观", MF_GRAYED, {}}}}});
  MenuOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
  // A font whose text is 12 pixels high.
  CFont font;
  {
    CClientDC probe(&owner);
    // The height of the text depends on the fonts installed, so sizes are tried from 12 down until
    // the text is no higher than 12 pixels. If none fits, the last size tried, 7, stays.
    for (int h = 12; h > 6; --h) {
      font.DeleteObject();
      font.CreateFont(h, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
      CFont* was = probe.SelectObject(&font);
      const int cy = probe.GetTextExtent("加为好友").cy;
      // The font is taken out of the device context before the next pass deletes it, since a
      // selected font must not be deleted.
      probe.SelectObject(was);
      if (cy <= 12) break;
    }
  }
  owner.SetFont(&font, FALSE);

  CMenu loaded;
  ASSERT_TRUE(loaded.LoadMenu(kPlayerMenu));
  const HMENU popup = loaded.GetSubMenu(0)->GetSafeHmenu();
  // The colour menu takes the pop-up over and destroys it when it goes.
  loaded.m_hMenu->items[0].sub = nullptr;
  {
    CColorMenu menu(&owner);
    ASSERT_TRUE(menu.Attach(popup));
    menu.ChangeToOwnerDraw();
    ASSERT_EQ(menu.GetMenuItemCount(), 5);
    // The item data is what ties a measure or draw call to its item, so it is read from the pop-up
    // after ChangeToOwnerDraw() has run.
    auto data = [&](int pos) { return popup->items[static_cast<size_t>(pos)].data; };
    for (int pos = 0; pos < 5; ++pos) EXPECT_TRUE(popup->items[static_cast<size_t>(pos)].flags & MF_OWNERDRAW);
    EXPECT_TRUE(popup->items[4].flags & MF_GRAYED);

    MEASUREITEMSTRUCT mis[5];
    int heights[5];
    // The separator before any normal item: 2 x 3 + 1.
    mis[1].itemData = data(1);
    menu.MeasureItem(&mis[1]);
    EXPECT_EQ(mis[1].itemHeight, 7u);
    mis[0].itemData = data(0);
    menu.MeasureItem(&mis[0]);
    CClientDC dc(&owner);
    CFont* old = dc.SelectObject(&font);
    const CSize text = dc.GetTextExtent("加为好友");
    dc.SelectObject(old);
    EXPECT_EQ(mis[0].itemWidth, static_cast<UINT>(text.cx + 32));
    // The text's 12 pixels plus 10 around it. The separator measured after such items gets half of
    // this, 11.
    EXPECT_EQ(mis[0].itemHeight, 22u);
    for (int pos = 2; pos < 5; ++pos) {
      mis[pos].itemData = data(pos);
      menu.MeasureItem(&mis[pos]);
    }
    EXPECT_EQ(mis[3].itemHeight, 11u);  // after a 12-pixel item
    for (int pos = 0; pos < 5; ++pos) heights[pos] = static_cast<int>(mis[pos].itemHeight);
    // Position 1 was measured as 7 before any item; for the drawing it gets the same height as the
    // other separator.
    heights[1] = 11;

    // The menu as its owner draws it: item 101 checked, 102 selected, 103 grey.
    int width = 0, height = 0;
    // The widest item sets the width of all rows, and the canvas is as high as their heights
    // together.
    for (int pos = 0; pos < 5; ++pos) {
      width = std::max(width, static_cast<int>(mis[pos].itemWidth));
      height += heights[pos];
    }
    plat::ui::CImageDC canvas(width, height, RGB(0, 0, 0));
    CFont* canvasOld = canvas.SelectObject(&font);
    int top = 0;
    int tops[5];
    for (int pos = 0; pos < 5; ++pos) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_MENU;
      dis.itemID = popup->items[static_cast<size_t>(pos)].id;
      dis.itemAction = ODA_DRAWENTIRE;
      // Each state is given to one position only, so the colours checked below can be traced to a
      // single row. Both separators get no state.
      dis.itemState = pos == 2 ? ODS_SELECTED : pos == 4 ? ODS_GRAYED : pos == 0 ? ODS_CHECKED : 0;
      dis.hDC = canvas.GetSafeHdc();
      dis.rcItem = CRect(0, top, width, top + heights[pos]);
      dis.itemData = data(pos);
      menu.DrawItem(&dis);
      tops[pos] = top;
      top += heights[pos];
    }
    canvas.SelectObject(canvasOld);
    const QImage img = tablekit_test::Keep(canvas.Image(), "player_menu.png");
    auto colour = [](int n) { return tablekit_test::Rgb(CSkinMaker::DefaultColor(n), 0); };
    // The selected item on colour 13 across, picture column included.
    EXPECT_EQ(Rgb(img.pixel(width - 3, tops[2] + 2)), colour(13));
    EXPECT_EQ(Rgb(img.pixel(5, tops[2] + 2)), colour(13));
    // The checked item's mark in its picture box.
    EXPECT_GT(testing_support::PixelsNear(img, QRect(3, tops[0] + 3, 16, 16), colour(7) | 0xFF000000, 90), 3);
    // A normal item: body 4, picture column 31.
    EXPECT_EQ(Rgb(img.pixel(width - 3, tops[0] + 2)), colour(4));
    EXPECT_EQ(Rgb(img.pixel(5, tops[0] + 2)), colour(31));
    // The separator's line in colour 30 at half its height, right of the column.
    EXPECT_EQ(Rgb(img.pixel(width - 5, tops[3] + heights[3] / 2)), colour(30));
    // One pixel below the separator's top the plain body colour shows, so the line is drawn in the
    // middle and does not fill the row.
    EXPECT_EQ(Rgb(img.pixel(width - 5, tops[3] + 1)), colour(4));
    // The grey item's text in colour 17, the others' in colour 7.
    const QRect greyText(27, tops[4], width - 27, heights[4]);
    // The area starts at x = 27, right of the picture column. Only some pixels need to come close
    // to the text colour, as the edges of letters are blended.
    EXPECT_GT(testing_support::PixelsNear(img, greyText, colour(17) | 0xFF000000, 25), 5);
    // No pixel may come near the normal text colour, which shows that the grey text is drawn
    // instead of the normal text and not over it.
    EXPECT_EQ(testing_support::PixelsNear(img, greyText, colour(7) | 0xFF000000, 60), 0);
    const QRect normalText(27, tops[0], width - 27, heights[0]);
    EXPECT_GT(testing_support::PixelsNear(img, normalText, colour(7) | 0xFF000000, 60), 5);
  }
  // A new colour menu starts from the shared metrics' first values again: a
  // separator is 7 high once more.
  CColorMenu again(&owner);
  // A default item is measured as a separator. The first colour menu has left its block by now, so
  // the 7 shows that its larger item heights did not carry over.
  CColorMenu::MenuItem separator;
  MEASUREITEMSTRUCT mis;
  mis.itemData = reinterpret_cast<ULONG_PTR>(&separator);
  again.MeasureItem(&mis);
  EXPECT_EQ(mis.itemHeight, 7u);
  owner.DestroyWindow();
}

}  // namespace
