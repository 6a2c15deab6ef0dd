// A dialog's own background from its WM_CTLCOLORDLG answer, under what the
// dialog paints itself and its controls.
#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/tests/DrawTestUtil.h"

namespace {

constexpr UINT IDD_FACE = 9802;
constexpr int IDC_LABEL = 1802;
constexpr COLORREF kFace = RGB(40, 120, 200);
constexpr COLORREF kMark = RGB(250, 220, 0);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

enum class Answer { Brush, Default, Null };

class CFaceDlg : public CDialog {
 public:
  explicit CFaceDlg(Answer a) : CDialog(IDD_FACE), answer(a) {
    OnMessage(WM_CTLCOLORDLG, [this](WPARAM w, LPARAM l) -> LRESULT {
      ++asked;
      hdcGiven = w != 0;
      selfGiven = reinterpret_cast<HWND>(l) == m_hWnd;
      if (answer == Answer::Default) return Default();
      if (answer == Answer::Null) return 0;
      return reinterpret_cast<LRESULT>(static_cast<HBRUSH>(face));
    });
    // The dialog's own drawing goes over the background.
    OnMessage(WM_PAINT, [this](WPARAM, LPARAM) -> LRESULT {
      CPaintDC dc(this);
      dc.FillSolidRect(5, 5, 10, 10, kMark);
      return 0;
    });
  }
  Answer answer;
  CBrush face{kFace};
  int asked = 0;
  bool hdcGiven = false, selfGiven = false;
};

TEST(DialogColourTest, OwnAnswerPaintsTheBackgroundUnderItsDrawing) {
  DlgTemplate t;
  t.id = IDD_FACE;
  t.caption = "face";
  t.cx = 120;
  t.cy = 60;
  t.style = WS_POPUP | WS_CAPTION;
  t.items = {{IDC_LABEL, "Static", "标签", 60, 30, 50, 12, SS_LEFT, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);

  struct Case {
    Answer answer;
    const char* name;
    bool painted;
  } cases[] = {{Answer::Brush, "dialog-face", true}, {Answer::Default, "dialog-face-default", false},
               {Answer::Null, "dialog-face-null", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFaceDlg dlg(c.answer);
    ASSERT_TRUE(dlg.Create(IDD_FACE));
    dlg.ShowWindow(SW_SHOW);
    const QImage img = drawtest::RenderKept(&dlg, c.name);
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(dlg.asked, 1);
    EXPECT_TRUE(dlg.hdcGiven);
    EXPECT_TRUE(dlg.selfGiven);
    CRect client;
    dlg.GetClientRect(&client);
    // Background away from the mark and the label, at the corners too.
    for (const QPoint p : {QPoint(40, 8), QPoint(client.right - 2, client.bottom - 2), QPoint(1, client.bottom - 2)}) {
      EXPECT_EQ(c.painted, img.pixelColor(p) == Q(kFace)) << p.x() << "," << p.y();
    }
    // The dialog's own drawing stays on top.
    EXPECT_EQ(Q(kMark), img.pixelColor(8, 8));
    // The label without colours of its own shows the dialog's face behind it.
    CWnd* label = dlg.GetDlgItem(IDC_LABEL);
    CRect lr;
    label->GetWindowRect(&lr);
    dlg.ScreenToClient(&lr);
    EXPECT_EQ(c.painted, img.pixelColor(lr.right - 2, lr.bottom - 2) == Q(kFace));
    dlg.DestroyWindow();
  }
}

}  // namespace
