#include <gtest/gtest.h>

#include <QImage>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/dialogs/BaseRoom.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/dialogs/ConnectDlg.h"
#include "client/dialogs/MyDlg.h"
#include "client/dialogs/TalvoPageDlg.h"
#include "platform/ui/Dib.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

constexpr UINT IDD_TEST_PAGE = 9731;
constexpr UINT IDD_TEST_PLAIN = 9732;
constexpr int IDC_LINE = 1001;
constexpr int IDC_LINES = 1002;

class DialogBasesTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    StartWorld(nullptr);
    LoadSkinAndResources();
    DlgTemplate page;
    page.id = IDD_TEST_PAGE;
    page.cx = 200;
    page.cy = 100;
    page.style = WS_POPUP | WS_VISIBLE;
    page.items = {
        {IDC_LINE, "Edit", "", 10, 10, 100, 12, ES_AUTOHSCROLL | WS_TABSTOP},
        {IDC_LINES, "Edit", "", 10, 30, 100, 40, ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, page);
    DlgTemplate plain;
    plain.id = IDD_TEST_PLAIN;
    plain.cx = 100;
    plain.cy = 60;
    plain.style = WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX;
    plat::ui::RegisterDialogTemplate(nullptr, plain);
  }
};

class OpenMyDlg : public talvo::CMyDlg {
 public:
  OpenMyDlg() : talvo::CMyDlg(IDD_TEST_PLAIN) {}
  using talvo::CMyDlg::DrawMinimizedIcon;
};

TEST_F(DialogBasesTest, AMinimisedDialogDrawsItsIconInTheMiddle) {
  CTalvoApp app;
  HICON icon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_APP));
  ASSERT_NE(nullptr, icon);
  app.m_imageLists.m_hAppIcon = icon;  // the application's icon, as loaded at start-up
  OpenMyDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_TEST_PLAIN));
  EXPECT_EQ(CPoint(34, 14), talvo::CMyDlg::MinimizedIconPosition(CRect(0, 0, 100, 60)));
  // Drawn into a 100 x 60 picture: the icon's blue square starts at (34, 14).
  CClientDC screen(nullptr);
  CDC mem;
  mem.CreateCompatibleDC(&screen);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&screen, 100, 60);
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(0, 0, 100, 60, RGB(255, 255, 255));
  dlg.DrawMinimizedIcon(&mem, CRect(0, 0, 100, 60));
  const COLORREF inside = mem.GetPixel(34 + 3, 14 + 28);
  const COLORREF before = mem.GetPixel(33, 14 + 28);
  const COLORREF above = mem.GetPixel(34 + 3, 13);
  mem.SelectObject(old);
  EXPECT_LT(GetRValue(inside), 100) << "no icon at its place";
  EXPECT_EQ(RGB(255, 255, 255), before);
  EXPECT_EQ(RGB(255, 255, 255), above);
  dlg.DestroyWindow();
  app.m_imageLists.m_hAppIcon = nullptr;
  DestroyIcon(icon);
}

TEST_F(DialogBasesTest, PagesKeepEnterAndEscapeExceptForNewLines) {
  CTalvoPageDlg page(IDD_TEST_PAGE);
  ASSERT_TRUE(page.Create(IDD_TEST_PAGE));
  page.SetForegroundWindow();
  CWnd* line = page.GetDlgItem(IDC_LINE);
  CWnd* lines = page.GetDlgItem(IDC_LINES);
  EXPECT_EQ("Edit", line->GetClassName().str());
  line->SetWindowText("one");
  lines->SetWindowText("two");
  struct Case {
    CWnd* focus;
    WPARAM key;
    std::string lineAfter;
    std::string linesAfter;
  } cases[] = {
      {line, VK_RETURN, "one", "two"},
      {lines, VK_ESCAPE, "one", "two"},
      {line, VK_ESCAPE, "one", "two"},
  };
  for (const Case& c : cases) {
    c.focus->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return CWnd::GetFocus() == c.focus; }, 2000));
    MSG msg{};
    msg.hwnd = c.focus->m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = c.key;
    EXPECT_TRUE(page.PreTranslateMessage(&msg));
    CString a, b;
    line->GetWindowText(a);
    lines->GetWindowText(b);
    EXPECT_EQ(c.lineAfter, a.str());
    EXPECT_EQ(c.linesAfter, b.str());
  }
  // Enter in the multi-line edit that wants it: a new line.
  lines->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return CWnd::GetFocus() == lines; }, 2000));
  static_cast<CEdit*>(lines)->SetSel(3, 3);
  MSG enter{};
  enter.hwnd = lines->m_hWnd;
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  EXPECT_TRUE(page.PreTranslateMessage(&enter));
  CString b;
  lines->GetWindowText(b);
  EXPECT_NE(std::string::npos, b.str().find('\n')) << b.str();
  EXPECT_TRUE(page.IsWindow());
  EXPECT_STREQ("CTalvoPageDlg", page.GetRuntimeClass()->m_lpszClassName);
  page.DestroyWindow();
}

class SizeRecordingRoom : public CBaseRoom {
 public:
  SizeRecordingRoom() : CBaseRoom(IDD_MAINROOM) {}
  void OnRoomSize(UINT, int cx, int cy) override { sizes.emplace_back(cx, cy); }
  void ArrangeControls(int, int) override {}
  std::vector<std::pair<int, int>> sizes;
};

TEST_F(DialogBasesTest, TheRoomIsLaidOutOnlyForNonEmptySizes) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 300, 600), nullptr, 0));
  SizeRecordingRoom room;
  ASSERT_TRUE(room.Create(IDD_MAINROOM, &parent));
  room.sizes.clear();
  room.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 100));
  room.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 0));
  room.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 80));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{120, 80}}), room.sizes);
  EXPECT_TRUE(room.HasWindow(""));
  EXPECT_FALSE(room.HasWindow(nullptr));
  room.DestroyWindow();
  parent.DestroyWindow();
}

TEST_F(DialogBasesTest, CancellingTheProgressTwiceFindsNoWindowTheSecondTime) {
  CConnectDlg connect;
  ASSERT_TRUE(connect.Create());
  CString text;
  connect.GetDlgItemText(IDC_CONNECT_TEXT, text);
  EXPECT_EQ("正在连接...", text.str());
  connect.SendMessage(WM_COMMAND, IDC_CONNECT_CANCEL, 0);
  EXPECT_EQ(nullptr, connect.m_hWnd);
  connect.SendMessage(WM_COMMAND, IDC_CONNECT_CANCEL, 0);  // no window: nothing
  EXPECT_EQ(nullptr, connect.m_hWnd);
  // The object serves again.
  ASSERT_TRUE(connect.Create());
  connect.DestroyWindow();
}

}  // namespace
