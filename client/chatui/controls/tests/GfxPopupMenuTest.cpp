/*
 * Exercises a popup menu whose converted entries are owner-drawn, each carrying a pointer to a
 * GfxMenuItemData record in its item data. The tests build a menu, convert entries, and read the
 * records back through the menu's handle. For measuring and painting they pass that same pointer
 * in the itemData of a hand-filled structure, standing in for the window system. Painted results
 * go to an off-screen bitmap and are judged by single pixels, exactly for flat areas and with a
 * tolerance for text.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/chatui/controls/GfxPopupMenu.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"
#include "testing/common/Artefacts.h"

namespace {

// The coloured block covers pixels 3 to 12 both ways inside a transparent border, so a sample near
// the middle hits the colour and a corner does not.
QImage Square(QColor c) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 3; y < 13; ++y) {
    for (int x = 3; x < 13; ++x) image.setPixelColor(x, y, c);
  }
  return image;
}

// Takes a position, not a command. Neither the position nor the cast is checked, so the item must
// exist and already be converted.
GfxMenuItemData* RecordOf(CGfxPopupMenu& menu, UINT pos) {
  return reinterpret_cast<GfxMenuItemData*>(menu.m_hMenu->items[pos].data);
}

TEST(GfxPopupMenuTest, ItemTextsAreCutAt127BytesWithoutSplittingACharacter) {
  const std::string han = "中";  // two bytes in the program's text
  // The expected lengths below count two bytes for this character; with a three-byte encoding such
  // as UTF-8 they would be wrong, so the test stops here.
  ASSERT_EQ(han.size(), 2u);
  struct Case {
    std::string text;
    // Bytes left after the cut. 126 letters plus the character make 128, and cutting at 127 would
    // halve it, so 126 remain; 125 letters plus the character are exactly 127 and stay whole.
    size_t kept;
  } cases[] = {
      {std::string(200, 'a'), 127},
      {std::string(126, 'a') + han, 126},
      {std::string(125, 'a') + han, 127},
      {"复制", 4},
  };
  CGfxPopupMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // Commands start at 100 and rise with each append, so id - 100 is the item's position.
  UINT id = 100;
  for (const Case& c : cases) {
    ASSERT_TRUE(menu.AppendIconItem(id, c.text.c_str(), -1));
    GfxMenuItemData* r = RecordOf(menu, id - 100);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::strlen(r->text), c.kept) << c.text.size();
    EXPECT_EQ(std::string(r->text), c.text.substr(0, c.kept));
    EXPECT_EQ(r->commandId, static_cast<int>(id));
    EXPECT_EQ(r->iconIndex, -1);
    ++id;
  }
}

TEST(GfxPopupMenuTest, TheSameIconOrBitmapAddedTwiceGivesOneImage) {
  CGfxPopupMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  HICON icon = plat::ui::IconFromImage(Square(Qt::red));
  ASSERT_TRUE(menu.AppendImageItem(1, icon, "one"));
  ASSERT_TRUE(menu.AppendImageItem(2, icon, "two"));
  EXPECT_EQ(menu.OwnImages().GetImageCount(), 1);
  EXPECT_EQ(RecordOf(menu, 0)->iconIndex, 0);
  EXPECT_EQ(RecordOf(menu, 1)->iconIndex, 0);

  QTemporaryDir dir;
  const QString file = dir.filePath("b.bmp");
  QImage bmp(16, 16, QImage::Format_RGB32);
  bmp.fill(QColor(192, 192, 192));
  bmp.setPixelColor(5, 5, Qt::blue);
  ASSERT_TRUE(bmp.save(file, "BMP"));
  // Files the picture under a number, which is how SetItemBitmap asks for it below.
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, 47123, file.toStdString());
  menu.AppendMenu(MF_STRING, 3, "three");
  menu.AppendMenu(MF_STRING, 4, "four");
  // The last argument says how the 3 is read: TRUE means command 3, at position 2, and FALSE means
  // position 3.
  ASSERT_TRUE(menu.SetItemBitmap(3, 47123, TRUE));
  ASSERT_TRUE(menu.SetItemBitmap(3, 47123, FALSE));  // position 3 is command 4
  // One image from the icon and one shared by both bitmap items, which therefore both show index
  // 1.
  EXPECT_EQ(menu.OwnImages().GetImageCount(), 2);
  EXPECT_EQ(RecordOf(menu, 2)->iconIndex, 1);
  EXPECT_EQ(RecordOf(menu, 3)->iconIndex, 1);
  EXPECT_EQ(RecordOf(menu, 3)->commandId, 4);
  // The grey of the bitmap is transparent.
  EXPECT_EQ(menu.OwnImages().Image(1).pixelColor(0, 0).alpha(), 0);
  ::DestroyIcon(icon);
}

TEST(GfxPopupMenuTest, SourceImagesAreCopiedOnce) {
  CImageList source;
  ASSERT_TRUE(source.Create(16, 16, ILC_MASK | ILC_COLOR8, 2, 1));
  HICON a = plat::ui::IconFromImage(Square(Qt::red));
  HICON b = plat::ui::IconFromImage(Square(Qt::green));
  source.Add(a);
  source.Add(b);
  CGfxPopupMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // Indexes passed from here on refer to the source list, while the records hold indexes into the
  // menu's own list, numbered by first use: source 1, 1, 0, 0 becomes own 0, 0, 1, 1.
  menu.SetImageList(&source);
  menu.AppendIconItem(1, "a", 1);
  menu.AppendIconItem(2, "b", 1);
  menu.AppendIconItem(3, "c", 0);
  CMenu sub;
  sub.CreatePopupMenu();
  sub.AppendMenu(MF_STRING, 9, "nine");
  // Detach gives up the handle, so the local CMenu no longer owns the sub-menu when it goes out of
  // scope.
  ASSERT_TRUE(menu.AppendPopup(sub.Detach(), "more", 0));
  EXPECT_EQ(menu.OwnImages().GetImageCount(), 2);
  EXPECT_EQ(RecordOf(menu, 1)->iconIndex, 0);
  EXPECT_EQ(RecordOf(menu, 2)->iconIndex, 1);
  EXPECT_EQ(RecordOf(menu, 3)->commandId, GfxMenuItemData::kPopup);
  EXPECT_EQ(RecordOf(menu, 3)->iconIndex, 1);
  // The sub-menu survives the conversion.
  ASSERT_NE(menu.GetSubMenu(3), nullptr);
  EXPECT_EQ(menu.GetSubMenu(3)->GetMenuItemID(0), 9u);
  ::DestroyIcon(a);
  ::DestroyIcon(b);
}

TEST(GfxPopupMenuTest, ConversionRules) {
  CGfxPopupMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  CMenu sub;
  sub.CreatePopupMenu();
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "");
  // A popup without text is refused and must stay an ordinary item with no record.
  EXPECT_FALSE(menu.ConvertItem(0, -1, FALSE));
  EXPECT_FALSE(menu.GetMenuState(0, MF_BYPOSITION) & MF_OWNERDRAW);
  EXPECT_TRUE(menu.Records().empty());

  menu.AppendMenu(MF_STRING | MF_GRAYED, 7, "seven");
  // Without a source list the image index is stored as given, here 3.
  ASSERT_TRUE(menu.ConvertItem(7, 3, TRUE));
  GfxMenuItemData* first = RecordOf(menu, 1);
  // A second conversion is refused whether the item is named by command or by position. The record
  // must keep its address, because the item data points at it, and its index stays 3 rather than
  // 5.
  EXPECT_FALSE(menu.ConvertItem(7, 5, TRUE));
  EXPECT_FALSE(menu.ConvertItem(1, 5, FALSE));
  EXPECT_EQ(RecordOf(menu, 1), first);
  EXPECT_EQ(first->iconIndex, 3);
  EXPECT_EQ(menu.Records().size(), 1u);
  // Conversion adds the owner-draw flag and must not lose the greyed state.
  const UINT state = menu.GetMenuState(7, MF_BYCOMMAND);
  EXPECT_TRUE(state & MF_OWNERDRAW);
  EXPECT_TRUE(state & MF_GRAYED);

  ASSERT_TRUE(menu.AppendSeparator());
  EXPECT_EQ(RecordOf(menu, 2)->commandId, GfxMenuItemData::kSeparator);
  EXPECT_STREQ(RecordOf(menu, 2)->text, "--");

  // The pair names command 8, yet the explicit -1 passed to ConvertItem below still ends up in the
  // record.
  menu.SetCommandImages({{4, 8}});
  menu.AppendMenu(MF_STRING, 8, "eight");
  ASSERT_TRUE(menu.ConvertItem(3, -1, FALSE));
  EXPECT_EQ(RecordOf(menu, 3)->iconIndex, -1);  // the caller's index wins
}

TEST(GfxPopupMenuTest, MeasureItem) {
  CGfxPopupMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendSeparator();
  menu.AppendIconItem(1, "", -1);
  menu.AppendIconItem(2, "复制\tCtrl+C", -1);
  struct Case {
    UINT pos;
    UINT width;
    UINT height;
  } cases[] = {{0, 10, 6}, {1, 100, 21}};
  for (const Case& c : cases) {
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_MENU;
    mis.itemData = menu.m_hMenu->items[c.pos].data;
    menu.MeasureItem(&mis);
    EXPECT_EQ(mis.itemWidth, c.width) << c.pos;
    EXPECT_EQ(mis.itemHeight, c.height) << c.pos;
  }
  MEASUREITEMSTRUCT mis;
  mis.itemData = menu.m_hMenu->items[2].data;
  menu.MeasureItem(&mis);
  // The size of real text depends on the font, so only lower bounds are checked: 21 high and wider
  // than 17 + 21 + 40 = 78.
  EXPECT_GE(mis.itemHeight, 21u);
  EXPECT_GT(mis.itemWidth, 17u + 21u + 40u);
}

// Draws item `pos` of `menu` into a fresh canvas and returns the picture.
QImage Draw(CGfxPopupMenu& menu, UINT pos, UINT state, int w = 160, int h = 21) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // Magenta makes any pixel that DrawItem leaves unpainted stand out.
  image.fill(Qt::magenta);
  CBitmap bitmap;
  bitmap.Attach(plat::ui::BitmapFromImage(image));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&bitmap);
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_MENU;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.itemState = state;
  dis.hDC = dc.m_hDC;
  dis.rcItem = CRect(0, 0, w, h);
  dis.itemData = menu.m_hMenu->items[pos].data;
  menu.DrawItem(&dis);
  // The bitmap is taken out of the device context before either is destroyed. The copy gives the
  // caller pixels that do not depend on the local bitmap.
  dc.SelectObject(old);
  return static_cast<HBITMAP>(bitmap.GetSafeHandle())->image.copy();
}

bool Is(const QImage& image, int x, int y, COLORREF c) {
  // QColor::rgb() reports full opacity, so only red, green and blue are compared.
  return image.pixelColor(x, y).rgb() == plat::ui::QColorOf(c).rgb();
}

// Text is smoothed: its pixels are near the colour, not equal to it.
bool Near(const QImage& image, int x, int y, COLORREF c, int tolerance = 48) {
  const QColor p = image.pixelColor(x, y);
  // Each channel is compared on its own: with the default tolerance, a channel wanted at 0 passes
  // at 48 and fails at 49.
  return std::abs(p.red() - GetRValue(c)) <= tolerance && std::abs(p.green() - GetGValue(c)) <= tolerance &&
         std::abs(p.blue() - GetBValue(c)) <= tolerance;
}

TEST(GfxPopupMenuTest, DrawItemPlacesTheAcceleratorAndEmbossesDisabledText) {
  CGfxPopupMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  HICON icon = plat::ui::IconFromImage(Square(Qt::red));
  menu.AppendIconItem(1, "复制\tCtrl+C", -1);
  menu.AppendIconItem(2, "Disabled", -1);
  menu.AppendSeparator();
  menu.AppendImageItem(3, icon, "Icon");

  const QImage normal = Draw(menu, 0, 0);
  const COLORREF text = GetSysColor(COLOR_MENUTEXT);
  // Finds the last column holding text colour, which is the right edge of the accelerator. The
  // wide tolerance of 96 also catches smoothed glyph edges.
  int rightmost = -1;
  for (int x = 0; x < normal.width(); ++x) {
    for (int y = 0; y < normal.height(); ++y) {
      if (Near(normal, x, y, text, 96)) rightmost = std::max(rightmost, x);
    }
  }
  ASSERT_GE(rightmost, 0);
  const int fromRight = normal.width() - rightmost;
  // Glyph edges vary a little, so a range is allowed: in a picture 160 wide the last text column
  // must lie between 143 and 145.
  EXPECT_GE(fromRight, 15);
  EXPECT_LE(fromRight, 17);
  EXPECT_TRUE(Is(normal, 0, 0, RGB(239, 243, 249)));

  const QImage disabled = Draw(menu, 1, ODS_DISABLED | ODS_GRAYED);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  const COLORREF hilight = GetSysColor(COLOR_BTNHILIGHT);
  int greys = 0;
  int embossed = 0;
  // The loop stops one column early because it also reads the pixel to the right.
  for (int x = 0; x + 1 < disabled.width(); ++x) {
    for (int y = 0; y < disabled.height(); ++y) {
      if (!Near(disabled, x, y, grey, 24)) continue;
      ++greys;
      // Disabled text has a light copy offset from the grey one, so some grey pixels must have a
      // highlight pixel directly to their right.
      if (Is(disabled, x + 1, y, hilight) || Near(disabled, x + 1, y, hilight, 8)) ++embossed;
    }
  }
  EXPECT_GT(greys, 5);
  EXPECT_GT(embossed, 0);

  // Drawn 6 high, the height MeasureItem gives a separator; the dark line falls on row 2 and the
  // light one on row 3.
  const QImage separator = Draw(menu, 2, 0, 160, 6);
  EXPECT_TRUE(Is(separator, 50, 2, GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_TRUE(Is(separator, 50, 3, hilight));

  const QImage selected = Draw(menu, 3, ODS_SELECTED);
  EXPECT_TRUE(Is(selected, 10, 10, RGB(255, 0, 0)));           // icon centred in the 21-pixel column
  EXPECT_TRUE(Is(selected, 0, 0, hilight));                    // raised icon frame
  EXPECT_TRUE(Is(selected, 22, 0, GetSysColor(COLOR_BTNSHADOW)));  // sunken text frame
  const QImage greyIcon = Draw(menu, 3, ODS_DISABLED | ODS_GRAYED);
  EXPECT_FALSE(Is(greyIcon, 10, 10, RGB(255, 0, 0)));
  // A disabled icon keeps its shape but loses its colour: the spot that was red when selected is
  // now the shadow colour.
  EXPECT_TRUE(Is(greyIcon, 10, 10, GetSysColor(COLOR_BTNSHADOW)));

  // Four items of 21 rows and the separator's 6 make 90. The five pictures cover every row, so the
  // sheet needs no fill first.
  QImage sheet(160, 21 * 4 + 6, QImage::Format_ARGB32);
  {
    // The inner scope ends the painter before the sheet is saved.
    QPainter p(&sheet);
    p.drawImage(0, 0, normal);
    p.drawImage(0, 21, disabled);
    p.drawImage(0, 42, separator);
    p.drawImage(0, 48, selected);
    p.drawImage(0, 69, greyIcon);
  }
  sheet.save(QString::fromStdString(testing_support::ArtefactPath("chatcontrols", "gfx-popup-menu.png")));
  ::DestroyIcon(icon);
}

}  // namespace
