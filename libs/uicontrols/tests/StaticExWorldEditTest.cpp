// The link-like static (notify style, underlined font, hand cursor, its own
// colour) and the section title (blue edge, icon place).
#include <gtest/gtest.h>

#include <QImage>

#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/StaticEx.h"
#include "libs/uicontrols/WorldEdit.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"

namespace {

using L = CIMImageLink;

TEST(StaticEx, SubclassedItNotifiesUnderlinesAndShowsTheHand) {
  // Loaded before the control is subclassed, so that the hand cursor is there when the link is
  // asked for it.
  L::InitCommResource(nullptr);  // Widgetry's hand cursor
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 60), nullptr, 0));
  CStatic plain;
  // The child is first made as a plain static without SS_NOTIFY, so the style found later must
  // have been added by the subclassing.
  ASSERT_TRUE(plain.CreateEx(0, "Static", "link", WS_CHILD | WS_VISIBLE, CRect(5, 5, 150, 25), &host, 301));
  CStaticEx link;
  ASSERT_TRUE(link.SubclassDlgItem(301, &host));
  EXPECT_STREQ(link.GetRuntimeClass()->m_lpszClassName, "CStaticEx");
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);
  LOGFONT lf{};
  ASSERT_NE(link.GetFont(), nullptr);
  link.GetFont()->GetLogFont(&lf);
  EXPECT_EQ(lf.lfUnderline, 1);
  ASSERT_NE(link.Cursor(), nullptr);
  // A true result means the control set the cursor itself and the default handling is not to
  // replace it.
  EXPECT_TRUE(link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(link.TextColour(), RGB(0, 0, 238));

  CSize size;
  // The size of the text comes back through the second argument.
  link.SetStaticText("a longer link text", size);
  EXPECT_GT(size.cx, 0);
  EXPECT_GT(size.cy, 0);
  CString text;
  link.GetWindowText(text);
  EXPECT_EQ(std::string(text), "a longer link text");
  // Drawn in its own blue.
  const QImage shot = plat::ui::RenderToImage(&host);
  int blue = 0;
  for (int y = 5; y < 25; ++y) {
    for (int x = 5; x < 150; ++x) {
      const QRgb p = shot.pixel(x, y);
      // Each comparison adds 0 or 1. The limits are looser than the exact colour (0, 0, 238), so
      // partly blended pixels of thin strokes count too.
      blue += qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100;
    }
  }
  EXPECT_GT(blue, 5);
  L::DestoryCommResource();
}

TEST(WorldEdit, BlueEdgeAndTheIconPlace) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 60), nullptr, 0));
  CWorldEdit title;
  ASSERT_TRUE(title.CreateEx(0, "Static", "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 130, 34), &host, 7));
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  // The icon is flat red, a colour the title doesn't draw itself, so red pixels mark its place.
  EXPECT_TRUE(title.SetTitleIcon(plat::ui::IconFromImage(red)));
  QImage shot = plat::ui::RenderToImage(&title);
  ASSERT_EQ(shot.size(), QSize(120, 24));
  // The edge isn't one flat blue: its top left pixel is darker, 0xC8, than its bottom right one,
  // 0xFA.
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFFu, 0x0000C8u);
  EXPECT_EQ(shot.pixel(119, 23) & 0xFFFFFFu, 0x0000FAu);
  // The icon at left + 5, centred vertically: (5..20, 4..19).
  EXPECT_EQ(shot.pixel(5, 4) & 0xFFFFFFu, 0xFF0000u);
  // The icon's last pixel: 5 + 15 = 20 across, and (24 - 16) / 2 + 15 = 19 down.
  EXPECT_EQ(shot.pixel(20, 19) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_NE(shot.pixel(4, 4) & 0xFFFFFFu, 0xFF0000u);
  // No room for it in a title 16 pixels wide.
  title.MoveWindow(10, 10, 16, 24);
  shot = plat::ui::RenderToImage(&title);
  for (int x = 1; x < 15; ++x) EXPECT_NE(shot.pixel(x, 12) & 0xFFFFFFu, 0xFF0000u) << x;
}

}  // namespace
