/*
 * Runs file, font and menu prompts without a user and drives a tray icon without a real tray. The
 * answerer has to exist before a prompt opens: the prompt takes the next queued answer, and what
 * was asked is recorded for the checks that follow. The tray test registers an icon, simulates a
 * click and waits for the callback message to reach the owner window.
 */
#include <gtest/gtest.h>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TrayIcon.h"
#include "testing/common/WaitFor.h"

namespace {

TEST(PromptsTest, FileFontAndMenuGoThroughTheAnswerer) {
  plat::ui::RecordingAnswerer answers;
  CFileDialog cancelled(TRUE, "bmp", nullptr, OFN_FILEMUSTEXIST, "Pictures (*.bmp)|*.bmp||");
  // No answer is queued yet, so the dialog comes back as cancelled. It is recorded all the same,
  // which is why two file dialogs are counted below.
  EXPECT_EQ(IDCANCEL, cancelled.DoModal());
  answers.QueueFile("C:\\pic\\face.bmp");
  CFileDialog chosen(TRUE);
  EXPECT_EQ(IDOK, chosen.DoModal());
  EXPECT_EQ(CString("face.bmp"), chosen.GetFileName());
  EXPECT_EQ(CString("bmp"), chosen.GetFileExt());
  ASSERT_EQ(2u, answers.FileDialogs().size());
  EXPECT_EQ(CString("Pictures (*.bmp)|*.bmp||"), answers.FileDialogs()[0].filter);

  LOGFONT lf;
  lf.lfHeight = -16;
  lf.lfWeight = FW_BOLD;
  answers.QueueFont(lf);
  CFontDialog font;
  EXPECT_EQ(IDOK, font.DoModal());
  EXPECT_TRUE(font.IsBold());
  // The size is in tenths of a point: a height of 16 pixels at 96 dpi is 16 * 72 / 96 = 12 points,
  // hence 120.
  EXPECT_EQ(120, font.GetSize());
  EXPECT_EQ(1, answers.FontDialogCount());

  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, "o", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 301, "打开");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING | MF_GRAYED, 302, "删除");
  answers.QueueMenuCommand(301);
  // TPM_RETURNCMD makes the chosen command the return value instead of a message to the owner.
  EXPECT_EQ(301, menu.TrackPopupMenu(TPM_RETURNCMD, 5, 5, &owner));
  ASSERT_EQ(1u, answers.Menus().size());
  ASSERT_EQ(1u, answers.Menus()[0].items.size());  // disabled items cannot be chosen
  EXPECT_EQ(CString("打开"), answers.Menus()[0].items[0].second);
}

TEST(PromptsTest, TrayIconWithoutTrayIsHarmless) {
  constexpr UINT WM_TRAY = WM_USER + 5;
  class TrayWnd : public CWnd {
   public:
    TrayWnd() {
      // The callback message carries the icon's id in wParam and the mouse message in lParam. A
      // nonzero how doubles as the sign that it has arrived.
      OnMessage(WM_TRAY, [this](WPARAM id, LPARAM l) -> LRESULT {
        lastId = id;
        how = l;
        return 0;
      });
    }
    WPARAM lastId = 0;
    LPARAM how = 0;
  } w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "t", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  NOTIFYICONDATA nid;
  nid.hWnd = w.m_hWnd;
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = WM_TRAY;
  std::snprintf(nid.szTip, sizeof(nid.szTip), "%s", "Xolva");
  EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  // Window and id together identify an icon, so adding the same pair a second time fails.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &nid));
  NOTIFYICONDATA state;
  ASSERT_TRUE(plat::ui::GetTrayIcon(w.m_hWnd, 1, &state));
  EXPECT_STREQ("Xolva", state.szTip);
  EXPECT_TRUE(plat::ui::ClickTrayIcon(w.m_hWnd, 1, WM_LBUTTONDBLCLK));
  ASSERT_TRUE(testing_support::WaitFor([&] { return w.how != 0; }));
  EXPECT_EQ(1u, w.lastId);
  EXPECT_EQ(WM_LBUTTONDBLCLK, w.how);
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  // Once deleted, the icon can be neither modified nor looked up.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &nid));
  EXPECT_FALSE(plat::ui::GetTrayIcon(w.m_hWnd, 1, nullptr));
}

}  // namespace
