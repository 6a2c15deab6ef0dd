// The skinned message box: labels by type, the count-down on timer 1000, the
// modeless box that deletes itself, and its rendering with the default skin.
#include "libs/uicontrols/IMMsgDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

using L = CIMImageLink;

// A null window gives an empty CString rather than a crash, so a missing control shows up as a
// wrong label in the comparison that uses it.
std::string Text(CWnd* w) {
  CString s;
  if (w) w->GetWindowText(s);
  return std::string(s);
}

class IMMsgDlgTest : public ::testing::Test {
 protected:
  // The order matters: the skin engine starts, then the skin is loaded, and only then are the
  // shared button and dialog pictures set up. A failed ASSERT here skips the test body, but
  // TearDown still runs.
  void SetUp() override {
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(L::InitCommResource(nullptr));
  }
  void TearDown() override {
    L::DestoryCommResource();
    plat::SetProgramFolder("");
  }
};

TEST_F(IMMsgDlgTest, ButtonLabelsFollowTheType) {
  struct Case {
    UINT type;
    const char* first;
    const char* second;  // null: hidden
  } cases[] = {
      {MB_YESNO, "是(&Y)", "否(&N)"},
      {MB_YESNOCANCEL, "确定", "取消"},  // bit 1 is set: OK and Cancel
      {MB_OKCANCEL, "确定", "取消"},
      {MB_OK, "确定", nullptr},
  };
  for (const Case& c : cases) {
    // The last two arguments choose a modal box and the count-down. With the count-down off, the
    // labels carry no "(5)" suffix.
    CIMMsgDlg box("caption", "message", c.type, nullptr, true, false);
    plat::ui::RecordingAnswerer answers;
    // Queued before DoModal because that call blocks until the box ends; the lambda runs while the
    // box is open and has to end it.
    answers.QueueDialog([&](CDialog* dlg) {
      EXPECT_EQ(Text(dlg->GetDlgItem(IDOK)), c.first) << c.type;
      CWnd* second = dlg->GetDlgItem(IDCANCEL);
      // Inside the lambda a failed ASSERT returns from the lambda only, not from the test.
      ASSERT_NE(second, nullptr);
      if (c.second) {
        EXPECT_TRUE(second->IsWindowVisible()) << c.type;
        EXPECT_EQ(Text(second), c.second) << c.type;
      } else {
        EXPECT_FALSE(second->IsWindowVisible()) << c.type;
      }
      EXPECT_EQ(Text(dlg), "caption");
      EXPECT_EQ(Text(dlg->GetDlgItem(CIMMsgDlg::kTextId)), "message");
      if (c.second) {
        EXPECT_EQ(plat::ui::UserClickItem(dlg, IDCANCEL), "") << c.type;
      } else {
        // No second button to click: a person cancels with Escape.
        EXPECT_EQ(plat::ui::UserClickItem(dlg, IDCANCEL), "hidden") << c.type;
        EXPECT_EQ(plat::ui::UserKey(dlg, "{Escape}"), "") << c.type;
      }
    });
    // Both ways out, the second button and Escape, give IDCANCEL, even for the MB_OK box.
    EXPECT_EQ(box.DoModal(), IDCANCEL) << c.type;
  }
}

TEST_F(IMMsgDlgTest, CountDownAnswersOkAtTheSixthTick) {
  CIMMsgDlg box("caption", "message", MB_OK, nullptr, true, true);
  plat::ui::RecordingAnswerer answers;
  std::vector<std::string> labels;
  HWND h = nullptr;
  answers.QueueDialog([&](CDialog* dlg) {
    // The handle is copied because it is checked after DoModal returns, when the window is gone.
    h = dlg->m_hWnd;
    labels.push_back(Text(dlg->GetDlgItem(IDOK)));
    for (int tick = 0; tick < 6; ++tick) {
      // The box's own count-down timer, ticked by hand rather than waited for.
      dlg->SendMessage(WM_TIMER, CIMMsgDlg::kCountDownTimer, 0);
      // The sixth tick ends the box, so its label is read only after the first five.
      if (tick < 5) labels.push_back(Text(dlg->GetDlgItem(IDOK)));
    }
  });
  EXPECT_EQ(box.DoModal(), IDOK);
  // One label before any tick, then five after ticks: the first tick still shows 5, the fifth
  // shows 1, and the sixth answers OK.
  EXPECT_EQ(labels, (std::vector<std::string>{"确定(5)", "确定(5)", "确定(4)", "确定(3)", "确定(2)", "确定(1)"}));
  EXPECT_FALSE(::IsWindow(h));
}

TEST_F(IMMsgDlgTest, AnsweredByHandItEndsAtOnce) {
  CIMMsgDlg box("caption", "message", MB_YESNO, nullptr, true, true);
  plat::ui::RecordingAnswerer answers;
  HWND h = nullptr;
  answers.QueueDialog([&](CDialog* dlg) {
    h = dlg->m_hWnd;
    EXPECT_EQ(Text(dlg->GetDlgItem(IDOK)), "是(&Y)(5)");
    // One tick leaves the count-down running, so IDCANCEL below can only come from the click;
    // running out would give IDOK.
    dlg->SendMessage(WM_TIMER, CIMMsgDlg::kCountDownTimer, 0);  // the box's own timer
    EXPECT_EQ(plat::ui::UserClickItem(dlg, IDCANCEL), "");
  });
  EXPECT_EQ(box.DoModal(), IDCANCEL);
  // Later ticks of the timer find no window.
  EXPECT_EQ(::SendMessage(h, WM_TIMER, CIMMsgDlg::kCountDownTimer, 0), 0);
  // A live window could also answer 0 to the message sent above; the refused post shows that the
  // handle itself is dead.
  EXPECT_FALSE(::PostMessage(h, WM_TIMER, CIMMsgDlg::kCountDownTimer, 0));
}

TEST_F(IMMsgDlgTest, SystemModalIsTopmost) {
  // The casts give both list elements one type. MB_SYSTEMMODAL lies outside the button bits, so
  // both boxes have a plain OK.
  for (UINT type : {static_cast<UINT>(MB_OK), static_cast<UINT>(MB_OK | MB_SYSTEMMODAL)}) {
    CIMMsgDlg box("caption", "message", type, nullptr, true, false);
    plat::ui::RecordingAnswerer answers;
    answers.QueueDialog([&](CDialog* dlg) {
      EXPECT_EQ(dlg->IsTopmost() != FALSE, (type & MB_SYSTEMMODAL) != 0);
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
    });
    EXPECT_EQ(box.DoModal(), IDOK);
  }
}

TEST_F(IMMsgDlgTest, ModelessBoxDeletesItselfOnOk) {
  // Must come from the heap and is never deleted here, since the box frees itself when it closes.
  // After the click only the saved handle may be used.
  auto* box = new CIMMsgDlg("caption", "modeless", MB_OKCANCEL, nullptr, false, false);
  const HWND h = box->m_hWnd;
  ASSERT_TRUE(::IsWindow(h));
  EXPECT_TRUE(::IsWindowVisible(h));
  EXPECT_EQ(GetDlgItem(h, IDOK) != nullptr, true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box->GetWidget()));
  EXPECT_EQ(plat::ui::UserClickItem(box, IDOK), "");
  EXPECT_FALSE(::IsWindow(h));  // and the object is gone: the sanitizer build checks
}

TEST_F(IMMsgDlgTest, RenderedBoxShowsItsTextAndSkinnedButtons) {
  auto* box = new CIMMsgDlg("提示", "网络连接已断开，请稍后再试。", MB_OKCANCEL, nullptr, false, false);
  const HWND h = box->m_hWnd;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box->GetWidget()));
  const QImage shot = plat::ui::RenderToImage(box);
  plat::ui::RenderToPng(box, testing_support::ArtefactPath("widgetry", "msgbox.png").c_str());
  ASSERT_FALSE(shot.isNull());
  // Text pixels: the text area is not a single colour.
  CWnd* text = box->GetDlgItem(CIMMsgDlg::kTextId);
  CRect tr, wr;
  text->GetWindowRect(&tr);
  box->GetWindowRect(&wr);
  // Both rectangles are in screen coordinates; taking off the window's origin gives positions in
  // the picture. A window at 100,80 with text at 120,110 gives 20,30.
  tr.OffsetRect(-wr.left, -wr.top);
  int dark = 0;
  for (int y = tr.top; y < tr.bottom; ++y) {
    for (int x = tr.left; x < tr.right; ++x) {
      if (qGray(shot.pixel(x, y)) < 80) ++dark;
    }
  }
  EXPECT_GT(dark, 20);
  // The OK button is drawn from BUTTON_BACK: a corner pixel of one of the
  // strip's five states (corners are copied unstretched).
  CRect br;
  box->GetDlgItem(IDOK)->GetWindowRect(&br);
  br.OffsetRect(-wr.left, -wr.top);
  CIMImageHelper back(&L::m_ButtonResource.m_BackPic);
  ASSERT_GT(back.GetWidth(), 0);
  // The states lie side by side at equal widths: in a strip 300 wide each takes 60, and state 2 is
  // sampled at x = 123.
  const int stateWidth = back.GetWidth() / 5;
  // The mask drops alpha, which the colours rebuilt from the strip do not have.
  const QRgb got = shot.pixel(br.left + 3, br.top + 3) & 0xFFFFFFu;
  bool fromStrip = false;
  for (int state = 0; state < 5; ++state) {
    const COLORREF c = back.GetPixel(state * stateWidth + 3, 3);
    // COLORREF keeps red in the lowest byte and QRgb keeps blue there, so the channels are
    // repacked: RGB(10, 20, 30) is 0x1E140A and becomes 0x0A141E. A match with one state is
    // enough, as the test does not fix which one is shown.
    fromStrip |= got == static_cast<QRgb>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c));
  }
  EXPECT_TRUE(fromStrip) << std::hex << got;
  // Cancel, like OK, destroys the modeless box, so box is not touched after this.
  EXPECT_EQ(plat::ui::UserClickItem(box, IDCANCEL), "");
  EXPECT_FALSE(::IsWindow(h));
}

}  // namespace
