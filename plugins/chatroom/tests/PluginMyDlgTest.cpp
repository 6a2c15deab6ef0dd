// The plug-in's dialog base: Escape never ends a dialog, Enter still does;
// minimised, no icon is drawn.
#include "plugins/chatroom/MyDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT IDD_PLUGIN_DLG = 9862;
constexpr int IDC_NAME = 311;

void RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_PLUGIN_DLG;
  t.caption = "room";
  t.cx = 160;
  t.cy = 90;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  t.items = {{IDC_NAME, "Edit", "", 10, 10, 100, 20, ES_AUTOHSCROLL | WS_TABSTOP, 0},
             {IDOK, "Button", "OK", 10, 40, 60, 24, BS_DEFPUSHBUTTON | WS_TABSTOP, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

class RoomDlg : public IMPTPChat::CMyDlg {
 public:
  RoomDlg() : IMPTPChat::CMyDlg(IDD_PLUGIN_DLG) {}
  int cancels = 0;
  // As if the host's main window carried this icon.
  void UseIcon(HICON icon) { m_hIcon = icon; }

 protected:
  void OnCancel() override {
    ++cancels;
    IMPTPChat::CMyDlg::OnCancel();
  }
};

TEST(PluginMyDlgTest, EscapeLeavesItOpenAndEnterEndsItWithOk) {
  RegisterTemplate();
  RoomDlg dlg;
  bool escapeSeen = false;
  bool openAfterEscape = false;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(testing_support::WaitFor([&] { return dlg.IsWindowVisible() != FALSE; }, 5000));
    CWnd* name = dlg.GetDlgItem(IDC_NAME);
    ASSERT_EQ("", plat::ui::UserFocus(&dlg, IDC_NAME));
    EXPECT_EQ("", plat::ui::UserKey(name, "{Escape}"));
    escapeSeen = true;
    testing_support::PumpFor(50);
    openAfterEscape = dlg.IsWindow() && dlg.IsWindowVisible();
    EXPECT_EQ("", plat::ui::UserKey(name, "{Return}"));
  });
  // Whatever happens above, the nested loop ends.
  QTimer::singleShot(10000, [&] {
    if (dlg.IsWindow()) dlg.EndDialog(-5);
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(escapeSeen);
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(0, dlg.cancels);
}

TEST(PluginMyDlgTest, MinimisedItPaintsNoIcon) {
  RegisterTemplate();
  // A bright icon that would show if it were drawn.
  QImage red(32, 32, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  RoomDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_PLUGIN_DLG));
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  EXPECT_TRUE(dlg.GetExStyle() & WS_EX_APPWINDOW);
  HICON icon = plat::ui::IconFromImage(red);
  ASSERT_NE(nullptr, icon);
  dlg.UseIcon(icon);
  dlg.SetIcon(icon, TRUE);
  dlg.ShowWindow(SW_SHOWMINIMIZED);
  ASSERT_TRUE(dlg.IsIconic());
  const QImage shot = plat::ui::RenderToImage(&dlg);
  ASSERT_FALSE(shot.isNull());
  int reds = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) reds += (shot.pixel(x, y) & 0xFFFFFFu) == 0xFF0000u;
  EXPECT_EQ(0, reds);
  // The system's own question for the icon a minimised window is dragged by.
  EXPECT_EQ(reinterpret_cast<LRESULT>(icon), dlg.SendMessage(WM_QUERYDRAGICON));
  dlg.DestroyWindow();
  DestroyIcon(icon);
}

}  // namespace
