// Pop-up notices: the watch question slides in at the corner of the work
// area, shows the asker's name, calls back on acceptance only and frees
// itself once it has slid out.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "include/tavolex/GameAskLookPopupDlg.h"
#include "platform/core/Tick.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

CGameAskLookPopupDlg* LiveAsk() {
  for (auto& [h, w] : plat::ui::detail::LocalWindows()) {
    (void)h;
    if (auto* a = dynamic_cast<CGameAskLookPopupDlg*>(w)) return a;
  }
  return nullptr;
}

struct Answers {
  std::vector<std::pair<DWORD, void*>> calls;
  static void Answer(DWORD id, void* arg) { static_cast<Answers*>(arg)->calls.emplace_back(id, arg); }
};

bool AtRest(CGameAskLookPopupDlg* ask) {
  CRect r;
  ask->GetWindowRect(&r);
  return r.TopLeft() == ask->GetRestPoint();
}

TEST(PopupWndTest, AcceptCallsBackWithTheAskerAndThePopupFreesItself) {
  Answers answers;
  auto* ask = new CGameAskLookPopupDlg(300, nullptr, "Watcher", nullptr);
  ASSERT_TRUE(ask->PopSelf(nullptr, &Answers::Answer, &answers));
  ASSERT_TRUE(ask->IsWindowVisible());
  ASSERT_TRUE(WaitFor([&] { return AtRest(ask); }));
  // Resting in the bottom-right corner of the work area.
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  CRect r;
  ask->GetWindowRect(&r);
  EXPECT_EQ(r.right, work.right);
  EXPECT_EQ(r.bottom, work.bottom);

  CString text;
  ask->GetDlgItem(IDC_ASK_LOOK_TEXT)->GetWindowText(text);
  EXPECT_NE(static_cast<std::string>(text).find("Watcher"), std::string::npos);
  const QImage img = plat::ui::RenderToImage(ask);
  const std::string path = testing_support::ArtefactPath("tavolex", "ask_look_popup.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  // The light background, with dark text strokes of the name in the text area.
  EXPECT_EQ(img.pixel(2, 2) & 0xFFFFFF, 0xFFECB4u);
  CRect textRect;
  ask->GetDlgItem(IDC_ASK_LOOK_TEXT)->GetWindowRect(&textRect);
  ask->ScreenToClient(&textRect);
  EXPECT_GT(testing_support::PixelsNear(img, QRect(textRect.left, textRect.top, textRect.Width(), textRect.Height()),
                                        0xFF000000, 90),
            10);

  ASSERT_EQ(plat::ui::UserClickItem(ask, IDC_ASK_LOOK_ACCEPT), "");
  ASSERT_TRUE(WaitFor([&] { return LiveAsk() == nullptr; }));
  ASSERT_EQ(answers.calls.size(), 1u);
  EXPECT_EQ(answers.calls[0].first, 300u);
}

TEST(PopupWndTest, RefuseOnlyCloses) {
  Answers answers;
  auto* ask = new CGameAskLookPopupDlg(301, nullptr, "Other", nullptr);
  ASSERT_TRUE(ask->PopSelf(nullptr, &Answers::Answer, &answers));
  ASSERT_TRUE(WaitFor([&] { return AtRest(ask); }));
  ASSERT_EQ(plat::ui::UserClickItem(ask, IDC_ASK_LOOK_REFUSE), "");
  ASSERT_TRUE(WaitFor([&] { return LiveAsk() == nullptr; }));
  EXPECT_TRUE(answers.calls.empty());
}

// The question outlives the window it was asked for: accepting then calls
// nobody, since the callback's argument went with that window.
TEST(PopupWndTest, AcceptAfterTheOwnerWentCallsNobody) {
  Answers answers;
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "game", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
  auto* ask = new CGameAskLookPopupDlg(302, nullptr, "Late", &owner);
  ASSERT_TRUE(ask->PopSelf(&owner, &Answers::Answer, &answers));
  ASSERT_TRUE(WaitFor([&] { return AtRest(ask); }));
  owner.DestroyWindow();
  if (LiveAsk()) {
    ASSERT_EQ(plat::ui::UserClickItem(ask, IDC_ASK_LOOK_ACCEPT), "");
    ASSERT_TRUE(WaitFor([&] { return LiveAsk() == nullptr; }));
  }
  EXPECT_TRUE(answers.calls.empty());
}

// It rises from below its resting place, rests for its stay on the tick and
// then sinks by itself; while the mouse is over it, it waits for the mouse to
// leave.
TEST(PopupWndTest, AfterItsStayItSinksByItselfUnlessTheMouseIsOverIt) {
  plat::ScopedTestClock clock(50000);
  Answers answers;
  auto* ask = new CGameAskLookPopupDlg(303, nullptr, "Stay", nullptr);
  ASSERT_TRUE(ask->PopSelf(nullptr, &Answers::Answer, &answers));
  CRect start;
  ask->GetWindowRect(&start);
  EXPECT_GT(start.top, ask->GetRestPoint().y) << "it starts below its resting place";
  ASSERT_TRUE(WaitFor([&] { return AtRest(ask); }));

  // Just before the stay is over it still rests.
  plat::TestClock::Advance(CPopupWnd::kStayMs - 100);
  PumpFor(300);
  ASSERT_EQ(LiveAsk(), ask);
  EXPECT_FALSE(ask->IsPoppingBack());

  // The mouse comes over it, then over its text: past the stay it does not
  // sink.
  ASSERT_EQ(plat::ui::UserMove(ask, 2, 2), "");
  EXPECT_TRUE(ask->IsMouseOver());
  CRect text;
  ask->GetDlgItem(IDC_ASK_LOOK_TEXT)->GetWindowRect(&text);
  ask->ScreenToClient(&text);
  ASSERT_EQ(plat::ui::UserMove(ask, text.left + 2, text.top + 2), "");
  EXPECT_TRUE(ask->IsMouseOver());
  plat::TestClock::Advance(1000);
  PumpFor(300);
  ASSERT_EQ(LiveAsk(), ask);
  EXPECT_FALSE(ask->IsPoppingBack());

  // The mouse goes over to another window: it sinks and is freed.
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "other", WS_POPUP | WS_VISIBLE, CRect(0, 0, 80, 80), nullptr, 0));
  ASSERT_EQ(plat::ui::UserMove(&other, 10, 10), "");
  ASSERT_TRUE(WaitFor([&] { return LiveAsk() == nullptr; }));
  EXPECT_TRUE(answers.calls.empty());
  other.DestroyWindow();
}

}  // namespace
