// The transparent text static: text in its own colour over the parent, an
// icon instead of the text, nothing of an old text left after a change.
#include "libs/uicontrols/IMTransparentStatic.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"

namespace {

// Dark pixels of the static's area in the parent's render.
int DarkPixels(CWnd& parent, CWnd& child) {
  const QImage shot = plat::ui::RenderToImage(&parent);
  CRect r;
  child.GetWindowRect(&r);
  parent.ScreenToClient(&r);
  int dark = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) dark += qGray(shot.pixel(x, y)) < 80;
  }
  return dark;
}

TEST(IMTransparentStatic, TextIconAndTextChanges) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 60), nullptr, 0));
  CIMTransparentStatic text;
  ASSERT_TRUE(text.CreateEx(0, "Static", "WWWW MMMM", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 10, 150, 40),
                            &parent, 990));
  EXPECT_STREQ(text.GetRuntimeClass()->m_lpszClassName, "CIMTransparentStatic");
  EXPECT_GT(DarkPixels(parent, text), 20);

  // After a change nothing of the old text is left.
  text.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  EXPECT_EQ(DarkPixels(parent, text), 0);
  text.SetWindowText("WWWW MMMM");
  EXPECT_GT(DarkPixels(parent, text), 20);

  // An icon replaces the text.
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  HICON icon = plat::ui::IconFromImage(red);
  text.SetProgramIcon(icon, 16, 16);
  EXPECT_EQ(DarkPixels(parent, text), 0);
  const QImage shot = plat::ui::RenderToImage(&parent);
  EXPECT_EQ(shot.pixel(10, 10) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(shot.pixel(25, 25) & 0xFFFFFFu, 0xFF0000u);
  text.DestroyWindow();
  ::DestroyIcon(icon);
}

TEST(IMTransparentStatic, TextColourIsItsOwn) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 60), nullptr, 0));
  CIMTransparentStatic text;
  ASSERT_TRUE(text.CreateEx(0, "Static", "WWWW", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 10, 150, 40), &parent, 1));
  text.SetTextColor(RGB(0, 0, 255));
  const QImage shot = plat::ui::RenderToImage(&parent);
  int blue = 0;
  for (int y = 10; y < 40; ++y) {
    for (int x = 10; x < 150; ++x) {
      const QRgb p = shot.pixel(x, y);
      blue += qBlue(p) > 150 && qRed(p) < 100 && qGreen(p) < 100;
    }
  }
  EXPECT_GT(blue, 5);
}

}  // namespace
