/*
 * Exercises a flat tool bar with picture buttons through layout, painting and mouse input. A skin
 * painted on erase lies behind the buttons, a colour-keyed strip supplies their pictures, and
 * string resources supply their tool tips. Synthetic mouse events go to the bar's widget, and the
 * resulting commands are collected by a separate owner window instead of the bar's parent.
 * Buttons, sizes and images are set before the rectangles and pixels are checked, because every
 * expected coordinate follows from them.
 */
#include "platform/ui/ToolBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <vector>

#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"

namespace {

class Input : public CWnd {
 public:
  Input() {
    OnMessage(WM_COMMAND, [this](WPARAM w, LPARAM) -> LRESULT {
      // The low word of WPARAM is the command id; the high word carries a notification code and is
      // dropped.
      commands.push_back(LOWORD(static_cast<DWORD_PTR>(w)));
      return 0;
    });
  }
  std::vector<UINT> commands;
};

// Paints a skin behind the buttons, as the message window's bar does.
class SkinBar : public CToolBar {
 public:
  SkinBar() {
    OnMessage(WM_ERASEBKGND, [](WPARAM w, LPARAM) -> LRESULT {
      CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(w));
      dc->FillSolidRect(0, 0, 200, 40, RGB(90, 140, 200));
      return TRUE;
    });
  }
};

// Three 16 x 16 pictures side by side in one strip, grey (192, 192, 192) as
// the see-through colour around a coloured centre.
HBITMAP Strip() {
  QImage img(48, 16, QImage::Format_RGB32);
  img.fill(QColor(192, 192, 192));
  const QColor colours[] = {QColor(220, 0, 0), QColor(0, 180, 0), QColor(250, 200, 0)};
  for (int i = 0; i < 3; ++i) {
    for (int y = 4; y < 12; ++y) {
      for (int x = 4; x < 12; ++x) img.setPixelColor(16 * i + x, y, colours[i]);
    }
  }
  return plat::ui::BitmapFromImage(img);
}

void Click(QWidget* w, QPoint at) {
  // The move comes first because the tool tip follows the button under the mouse. Its event has no
  // button, while press and release both name the left one; only the press also lists it as held
  // down.
  for (QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(at), QPointF(w->mapToGlobal(at)), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  t == QEvent::MouseButtonRelease || t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
}

TEST(ToolBarTest, PictureButtonsOnASkinSendTheirCommandsToTheOwner) {
  plat::ui::RegisterString(nullptr, 32813, "\xD7\xD6\xCC\xE5");  // "字体"
  plat::ui::RegisterString(nullptr, 32777, "Emoticons\nPick an emoticon");
  CWnd frame;
  ASSERT_TRUE(frame.CreateEx(0, nullptr, "msg", WS_OVERLAPPED, CRect(0, 0, 200, 60), nullptr, 0));
  Input input;
  ASSERT_TRUE(input.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 40, 200, 60), &frame, 1));
  SkinBar bar;
  ASSERT_TRUE(bar.CreateEx(&frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOOLTIPS | CBRS_SIZE_FIXED,
                           CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
  EXPECT_EQ(static_cast<DWORD>(CBRS_TOOLTIPS | CBRS_SIZE_FIXED), bar.GetBarStyle());
  EXPECT_FALSE(bar.GetStyle() & CBRS_TOOLTIPS) << "bar styles stay out of the window style";
  // The separator takes an index but no picture, so 32824 has index 3 and the third picture, at
  // index 2.
  const UINT ids[] = {32813, 32777, ID_SEPARATOR, 32824};
  ASSERT_TRUE(bar.SetButtons(ids, 4));
  bar.SetSizes(CSize(23, 22), CSize(16, 16));
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0));
  CBitmap strip;
  strip.Attach(Strip());
  ASSERT_EQ(0, images.Add(&strip, RGB(192, 192, 192)));
  bar.SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images.GetSafeHandle()));
  // Commands would otherwise concern the parent frame; the owner set here is where the test
  // expects them.
  bar.SetOwner(&input);
  bar.MoveWindow(0, 0, 200, 22);
  frame.ShowWindow(SW_SHOW);

  EXPECT_EQ(3, bar.CommandToIndex(32824));
  CRect r;
  bar.GetItemRect(3, &r);
  // Two buttons of 23 and a separator of 8 give 23 + 23 + 8 = 54, and the fourth entry ends at 54
  // + 23 = 77.
  EXPECT_EQ(CRect(54, 0, 77, 22), r) << "two buttons and a separator before it";
  EXPECT_EQ(CSize(77, 22), bar.CalcFixedLayout(FALSE, TRUE));

  const QImage img = plat::ui::RenderToImage(&frame);
  img.save(QStringLiteral("kitrest-toolbar.png"));
  // Sample points are the button middles: 11, then 23 + 11 = 34, then 54 + 11 = 65.
  EXPECT_EQ(QColor(220, 0, 0), img.pixelColor(11, 11));
  EXPECT_EQ(QColor(0, 180, 0), img.pixelColor(34, 11));
  EXPECT_EQ(QColor(250, 200, 0), img.pixelColor(65, 11));
  EXPECT_EQ(QColor(90, 140, 200), img.pixelColor(5, 3)) << "the skin shows around the pictures";
  EXPECT_EQ(QColor(90, 140, 200), img.pixelColor(150, 10));

  QWidget* w = bar.GetWidget();
  Click(w, QPoint(65, 11));
  Click(w, QPoint(11, 11));
  EXPECT_EQ(QStringLiteral("字体"), w->toolTip());
  Click(w, QPoint(49, 11));  // the separator
  EXPECT_EQ((std::vector<UINT>{32824, 32813}), input.commands);
  // The last click was on the separator, which covers x 46 to 53, so it cleared the tip and added
  // no command.
  EXPECT_TRUE(w->toolTip().isEmpty());
  Click(w, QPoint(34, 11));
  // Only the part after the line break becomes the tip; a string without one, as for 32813, is
  // used whole.
  EXPECT_EQ(QStringLiteral("Pick an emoticon"), w->toolTip());

  bar.EnableButton(32777, FALSE);
  Click(w, QPoint(34, 11));
  EXPECT_EQ(3u, input.commands.size()) << "a disabled button sends nothing";
  const QImage grey = plat::ui::RenderToImage(&frame);
  const QColor c = grey.pixelColor(34, 11);
  EXPECT_NE(QColor(0, 180, 0), c);
  frame.DestroyWindow();
}

}  // namespace
