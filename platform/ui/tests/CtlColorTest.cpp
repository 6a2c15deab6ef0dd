/*
 * Renders a parent window with static, edit, list and button children to an image and checks by
 * pixel that the colours chosen in WM_CTLCOLOR* handling reach the screen. A test fills the
 * parent's answer table, renders, then reads the image; during the render the controls ask the
 * parent, which logs the question before looking up the control's id. Where the table holds no
 * answer the message goes to the default handling, which reflects it to the control itself.
 * Answers must therefore be in place before the render that is to show them.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/tests/DrawTestUtil.h"

namespace {

// COLORREF keeps red in its low byte, unlike Qt's packed colours, so the channels are taken out
// one by one.
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A window painting a known background, whose WM_CTLCOLOR* answers come from
// a table per control id.
class CColourParent : public CWnd {
 public:
  struct Answer {
    bool answer = false;   // false: leave it to the default handling
    // A plain handle, not owned: the CBrush it came from must outlive the renders that use this
    // answer. Null with `answer` true is still an answer, different from leaving the message to
    // the default.
    HBRUSH brush = nullptr;
    COLORREF text = 0;
    int bkMode = OPAQUE;
    COLORREF bk = RGB(255, 255, 255);
  };
  std::map<int, Answer> answers;
  std::vector<std::pair<UINT, int>> asked;  // message, control id
  CColourParent() {
    for (UINT m : {WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX}) {
      // `m` is captured by value because the loop variable is gone when the handler runs; `this`
      // is captured too, so the object must stay where it was built.
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        CWnd* ctl = CWnd::FromHandle(reinterpret_cast<HWND>(l));
        const int id = ctl ? ctl->GetDlgCtrlID() : -1;
        // Logged before the lookup, so that questions left unanswered can be checked as well, as
        // for control 103.
        asked.emplace_back(m, id);
        auto it = answers.find(id);
        if (it == answers.end() || !it->second.answer) return Default();
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(w));
        dc->SetTextColor(it->second.text);
        dc->SetBkMode(it->second.bkMode);
        dc->SetBkColor(it->second.bk);
        return reinterpret_cast<LRESULT>(it->second.brush);
      });
    }
  }

 protected:
  // The tests compare against this colour as a literal, so a change here has to be made in them
  // too.
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(200, 200, 255));
  }
};

// A static that chooses its own colours when its parent does not.
class CLinkStatic : public CStatic {
 public:
  // A member, because the handler returns its handle and the brush must still exist when the
  // control paints with it.
  CBrush brush{RGB(250, 250, 0)};
  CLinkStatic() {
    OnMessage(OCM_CTLCOLORSTATIC, [this](WPARAM w, LPARAM) -> LRESULT {
      CDC::FromHandle(reinterpret_cast<HDC>(w))->SetTextColor(RGB(0, 0, 255));
      return reinterpret_cast<LRESULT>(static_cast<HBRUSH>(brush));
    });
  }
};

// Counts pixels close to `colour` inside `r` of `img` (text edges are
// smoothed, so few of its pixels are exact).
int Count(const QImage& img, const QRect& r, const QColor& colour) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The comparison binds looser than the sums, so 1 is added when the three channel
      // differences total under 90. The parent's (200, 200, 255) differs from white by 55 + 55 + 0
      // = 110 and so is not taken for white.
      n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 90;
    }
  }
  return n;
}

class CtlColorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "c", WS_OVERLAPPED, CRect(0, 0, 320, 160), nullptr, 0));
    for (int i = 0; i < 4; ++i) {
      // Static i covers x from 10 + 70i up to but not including 70 + 70i: number 2 has 150 to 209,
      // with a 10 pixel gap before the next.
      ASSERT_TRUE(statics[i].Create(nullptr, "MMMM", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10 + 70 * i, 10, 70 + 70 * i, 40),
                                    &parent, 100 + i));
    }
    ASSERT_TRUE(link.Create(nullptr, "MMMM", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 50, 70, 80), &parent, 200));
    ASSERT_TRUE(edit.Create(nullptr, "MMMM", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(80, 50, 150, 80), &parent, 300));
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(160, 50, 300, 150), &parent, 400));
    list.AddString("MMMM");
  }
  CColourParent parent;
  CStatic statics[4];
  CLinkStatic link;
  CEdit edit;
  CListBox list;
  CBrush green{RGB(0, 160, 80)};
  CBrush listBrush{RGB(40, 40, 40)};
};

TEST_F(CtlColorTest, StaticsTakeBrushTextColourAndBackgroundMode) {
  // 100: brush, white text, transparent; 101: brush, opaque text background;
  // 102: a null answer (transparent, nothing painted behind); 103: not answered.
  parent.answers[100] = {true, green, RGB(255, 255, 255), TRANSPARENT, RGB(255, 255, 255)};
  // Magenta appears nowhere else in the window, so finding it proves that the background colour
  // was used. Static 102 gets it as well, with OPAQUE, to show that a null brush keeps it from
  // being painted.
  parent.answers[101] = {true, green, RGB(255, 255, 255), OPAQUE, RGB(255, 0, 255)};
  parent.answers[102] = {true, nullptr, RGB(255, 0, 0), OPAQUE, RGB(255, 0, 255)};
  const QImage img = drawtest::RenderKept(&parent, "ctlcolor-statics");
  ASSERT_FALSE(img.isNull());
  const QColor back(200, 200, 255);
  // The same areas as in SetUp, but QRect takes width and height where CRect takes right and
  // bottom.
  const QRect cells[4] = {QRect(10, 10, 60, 30), QRect(80, 10, 60, 30), QRect(150, 10, 60, 30), QRect(220, 10, 60, 30)};
  // The bottom-right corner of each cell is below the text: background only.
  EXPECT_EQ(Q(RGB(0, 160, 80)), img.pixelColor(68, 38));
  EXPECT_EQ(Q(RGB(0, 160, 80)), img.pixelColor(138, 38));
  EXPECT_EQ(back, img.pixelColor(208, 38));  // no brush: the parent shows through
  EXPECT_GT(Count(img, cells[0], Qt::white), 10);
  EXPECT_EQ(0, Count(img, cells[0], QColor(255, 0, 255)));
  EXPECT_GT(Count(img, cells[1], QColor(255, 0, 255)), 10);  // opaque: the text's cells in the background colour
  EXPECT_GT(Count(img, cells[2], QColor(255, 0, 0)), 10);
  EXPECT_EQ(0, Count(img, cells[2], QColor(255, 0, 255)));
  EXPECT_EQ(0, Count(img, cells[3], QColor(0, 160, 80)));   // unanswered: the label's own look
  EXPECT_GT(Count(img, cells[3], back), 100);
  for (int id : {100, 101, 102, 103}) {
    EXPECT_NE(parent.asked.end(), std::find(parent.asked.begin(), parent.asked.end(), std::make_pair(UINT(WM_CTLCOLORSTATIC), id)))
        << id;
  }
}

TEST_F(CtlColorTest, UnansweredColoursAreReflectedToTheControl) {
  // The table is still empty here, so the yellow and blue can come only from the control's own
  // handler.
  QImage img = drawtest::RenderKept(&parent, "ctlcolor-reflected");
  EXPECT_EQ(QColor(250, 250, 0), img.pixelColor(68, 78));
  EXPECT_GT(Count(img, QRect(10, 50, 60, 30), QColor(0, 0, 255)), 10);
  // The parent's answer comes first and the control's is then not used.
  parent.answers[200] = {true, green, RGB(255, 255, 255), TRANSPARENT, 0};
  img = plat::ui::RenderToImage(&parent);
  EXPECT_EQ(Q(RGB(0, 160, 80)), img.pixelColor(68, 78));
  EXPECT_EQ(0, Count(img, QRect(10, 50, 60, 30), QColor(0, 0, 255)));
}

TEST_F(CtlColorTest, EditAndListTakeTheirColours) {
  // The text background equals the brush colour, so the field is one green apart from its text.
  parent.answers[300] = {true, green, RGB(255, 255, 0), OPAQUE, RGB(0, 160, 80)};
  parent.answers[400] = {true, listBrush, RGB(0, 255, 0), OPAQUE, RGB(40, 40, 40)};
  QImage img = drawtest::RenderKept(&parent, "ctlcolor-edit-list");
  auto* line = qobject_cast<QLineEdit*>(edit.GetWidget());
  ASSERT_NE(nullptr, line);
  EXPECT_EQ(QColor(255, 255, 0), line->palette().color(QPalette::Text));
  // Two pixels are left off each side to keep the border out of the count: 66 by 26 of the edit's
  // 70 by 30.
  EXPECT_GT(Count(img, QRect(82, 52, 66, 26), QColor(0, 160, 80)), 500);
  EXPECT_GT(Count(img, QRect(82, 52, 66, 26), QColor(255, 255, 0)), 10);
  // Well below the single row, so this checks the brush on the empty part of the list.
  const QPoint listBelow = drawtest::InTop(&list, &parent, QPoint(20, 80));
  EXPECT_EQ(QColor(40, 40, 40), img.pixelColor(listBelow));
  EXPECT_GT(Count(img, QRect(drawtest::InTop(&list, &parent, QPoint(0, 0)), QSize(100, 16)), QColor(0, 255, 0)), 10);
  // A multi-line edit shows the same colours from its first paint on.
  CEdit multi;
  ASSERT_TRUE(multi.Create(nullptr, "MMMM\r\nMMMM", WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 90, 150, 150), &parent, 301));
  // Set after Create but before the first render, which is the paint that has to show it.
  parent.answers[301] = {true, green, RGB(255, 255, 0), OPAQUE, RGB(0, 160, 80)};
  img = drawtest::RenderKept(&parent, "ctlcolor-multiline");
  EXPECT_EQ(QColor(0, 160, 80), img.pixelColor(drawtest::InTop(&multi, &parent, QPoint(100, 45))));
  EXPECT_GT(Count(img, QRect(10, 90, 140, 60), QColor(255, 255, 0)), 10);
  parent.answers.erase(301);
  img = plat::ui::RenderToImage(&parent);
  EXPECT_NE(QColor(0, 160, 80), img.pixelColor(drawtest::InTop(&multi, &parent, QPoint(100, 45))));
  // A read-only edit asks as a static.
  edit.SetReadOnly(TRUE);
  // Earlier renders logged WM_CTLCOLOREDIT for 300; without clearing, the second check below would
  // find that entry.
  parent.asked.clear();
  img = plat::ui::RenderToImage(&parent);
  EXPECT_NE(parent.asked.end(),
            std::find(parent.asked.begin(), parent.asked.end(), std::make_pair(UINT(WM_CTLCOLORSTATIC), 300)));
  EXPECT_EQ(parent.asked.end(),
            std::find(parent.asked.begin(), parent.asked.end(), std::make_pair(UINT(WM_CTLCOLOREDIT), 300)));
}

TEST_F(CtlColorTest, CheckBoxesAskAsStaticsAndPushButtonsKeepTheirLook) {
  CButton check, push;
  ASSERT_TRUE(check.Create(nullptr, "MMMM", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 90, 100, 120), &parent, 500));
  ASSERT_TRUE(push.Create(nullptr, "MMMM", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 125, 100, 155), &parent, 501));
  parent.answers[500] = {true, green, RGB(255, 255, 255), TRANSPARENT, 0};
  // The push button has a green answer waiting too, so finding no green inside it shows that the
  // answer is not used.
  parent.answers[501] = {true, green, RGB(255, 255, 255), TRANSPARENT, 0};
  parent.asked.clear();
  const QImage img = drawtest::RenderKept(&parent, "ctlcolor-buttons");
  EXPECT_EQ(QColor(0, 160, 80), img.pixelColor(98, 118));
  EXPECT_GT(Count(img, QRect(10, 90, 90, 30), Qt::white), 10);
  EXPECT_EQ(0, Count(img, QRect(12, 127, 86, 26), QColor(0, 160, 80)));
  EXPECT_NE(parent.asked.end(),
            std::find(parent.asked.begin(), parent.asked.end(), std::make_pair(UINT(WM_CTLCOLORSTATIC), 500)));
  // Left to the default, the box looks as before.
  parent.answers.erase(500);
  // With the entry gone, the corner has to show the parent's own background again, with no green
  // kept from the earlier render.
  const QImage plain = plat::ui::RenderToImage(&parent);
  EXPECT_EQ(QColor(200, 200, 255), plain.pixelColor(98, 118));
}

}  // namespace
