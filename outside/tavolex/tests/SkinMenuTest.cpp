// The skinned menu: loaded from a menu resource, its lines owner-drawn with
// their texts kept, measured and painted in the menu colours; the skinned
// combo box takes the skin's colours.
#include "include/tavolex/SkinMenu.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "include/tavolex/SkinComboBox.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Menu.h"

namespace {

constexpr UINT kMenu = 61001;

void RegisterMenu() {
  // One pop-up with the four kinds of line the tests need: plain, separator, grayed and a title
  // with a sub-menu. The tests address them by position, 0 to 3, so a change of order here changes
  // what they check.
  plat::ui::RegisterMenuTemplate(nullptr, kMenu,
                                 {MenuItemTemplate{0, "pop", 0,
                                                   {{101, "一", 0, {}},
                                                    {0, "", MF_SEPARATOR, {}},
                                                    {102, "a much longer line", MF_GRAYED, {}},
                                                    {0, "sub", 0, {{103, "三", 0, {}}}}}}});
}

TEST(SkinMenuTest, OwnerDrawnLinesKeepTheirTextsAndStates) {
  RegisterMenu();
  CSkinMenu menu;
  ASSERT_TRUE(menu.LoadMenuA(kMenu));
  EXPECT_FALSE(menu.LoadMenuA(kMenu + 1));
  // Loaded again after the failed attempt, so what follows does not depend on what that attempt
  // left in the menu.
  ASSERT_TRUE(menu.LoadMenuA(kMenu));
  menu.MakeOwnerDrawn(FALSE);
  // The top level (the sub-menu titles) stays text; every line below is owner-drawn.
  EXPECT_FALSE(menu.m_hMenu->items[0].flags & MF_OWNERDRAW);
  CMenu* pop = menu.GetSubMenu(0);
  ASSERT_NE(pop, nullptr);
  // A reference to the live lines, so the comparison at the end sees whatever the second
  // MakeOwnerDrawn did to them.
  const auto& items = pop->m_hMenu->items;
  ASSERT_EQ(items.size(), 4u);
  for (size_t i : {0u, 1u, 2u}) EXPECT_TRUE(items[i].flags & MF_OWNERDRAW) << i;
  EXPECT_FALSE(items[3].flags & MF_OWNERDRAW) << "a sub-menu's title opens it";
  // The conversion goes down into sub-menus, although the title above them stays text.
  EXPECT_TRUE(items[3].sub->items[0].flags & MF_OWNERDRAW);
  EXPECT_EQ(std::string(items[0].text), "一");
  EXPECT_TRUE(items[2].flags & MF_GRAYED);
  // Each line measures to its text; separators are thin.
  MEASUREITEMSTRUCT short_{ODT_MENU, 0, 101, 0, 0, items[0].data};
  MEASUREITEMSTRUCT long_{ODT_MENU, 0, 102, 0, 0, items[2].data};
  MEASUREITEMSTRUCT separator{ODT_MENU, 0, 0, 0, 0, items[1].data};
  CSkinMenu::OnMeasureItem(&short_);
  CSkinMenu::OnMeasureItem(&long_);
  CSkinMenu::OnMeasureItem(&separator);
  EXPECT_EQ(short_.itemHeight, kSkinMenuItemHeight);
  // A single character is narrower than the minimum, so the minimum counts; the longer line has to
  // exceed it.
  EXPECT_EQ(short_.itemWidth, kSkinMenuMinWidth);
  EXPECT_GT(long_.itemWidth, kSkinMenuMinWidth);
  EXPECT_EQ(separator.itemHeight, kSkinMenuSeparatorHeight);
  // Making it owner-drawn twice changes nothing.
  const ULONG_PTR data = items[0].data;
  menu.MakeOwnerDrawn(FALSE);
  // The same data value means that a line already converted is left alone and not given new data.
  EXPECT_EQ(items[0].data, data);
}

TEST(SkinMenuTest, LinesPaintTheirStates) {
  RegisterMenu();
  CSkinMenu menu;
  ASSERT_TRUE(menu.LoadMenuA(kMenu));
  menu.MakeOwnerDrawn(FALSE);
  const auto& items = menu.GetSubMenu(0)->m_hMenu->items;
  // Paints one line into a 120 x 22 bitmap and returns two pixels: one near the corner, clear of
  // the text, for the background, and the centre, where a separator's line runs.
  auto paint = [&](size_t line, UINT state) {
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&mem, 120, 22);
    CBitmap* old = mem.SelectObject(&bmp);
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_MENU;
    draw.itemState = state;
    draw.hDC = mem.m_hDC;
    draw.rcItem = CRect(0, 0, 120, 22);
    draw.itemData = items[line].data;
    CSkinMenu::OnDrawItem(&draw);
    COLORREF face = mem.GetPixel(2, 2);
    COLORREF middle = mem.GetPixel(60, 11);
    // The bitmap is destroyed before the DC, being declared after it, so it must be selected out
    // first.
    mem.SelectObject(old);
    return std::make_pair(face, middle);
  };
  const auto plain = paint(0, 0);
  const auto hot = paint(0, ODS_SELECTED);
  const auto grayedHot = paint(2, ODS_SELECTED | ODS_GRAYED);
  const auto separator = paint(1, 0);
  EXPECT_EQ(plain.first, RGB(247, 243, 233));
  EXPECT_EQ(hot.first, RGB(255, 220, 150));
  EXPECT_EQ(grayedHot.first, RGB(247, 243, 233)) << "a grayed line does not light up";
  EXPECT_EQ(separator.second, RGB(200, 190, 170));
}

TEST(SkinComboBoxTest, TakesTheSkinsColours) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
  CSkinComboBox combo;
  ASSERT_TRUE(combo.Create("ComboBox", "", CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 30), &parent, 7));
  ASSERT_NE(combo.GetWidget(), nullptr);
  // Looks at the style sheet's text, not at pixels, so the colour must be written exactly so,
  // without spaces; -1 means it was not found.
  EXPECT_NE(combo.GetWidget()->styleSheet().indexOf("rgb(122,150,190)"), -1) << combo.GetWidget()->styleSheet().toStdString();
}

}  // namespace
