/*
 * Tests the shared dialog bases with real windows: the minimised icon, the keys a wizard page
 * keeps, the room's size handling and the progress window's cancel. The fixture registers two
 * small templates, one with a pair of edits for the key test and a plain one for the icon test.
 * Keys and clicks go through the window driver, while sizes and the late cancel are sent as
 * messages.
 */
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
#include "platform/ui/WindowDriver.h"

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
    // WS_VISIBLE matters: the key test never shows the page itself, yet checks that it is still
    // visible after each key.
    page.style = WS_POPUP | WS_VISIBLE;
    // The two edits differ in ES_MULTILINE and ES_WANTRETURN, so Enter must be dropped in the
    // first and make a new line in the second.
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

// The using-declaration makes DrawMinimizedIcon callable from the test, which can then draw into a
// bitmap without minimising a window.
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
  // A 32-pixel icon centred in 100 by 60 leaves (100 - 32) / 2 = 34 on the left and (60 - 32) / 2
  // = 14 above.
  EXPECT_EQ(CPoint(34, 14), talvo::CMyDlg::MinimizedIconPosition(CRect(0, 0, 100, 60)));
  // Drawn into a 100 x 60 picture: the icon's blue square starts at (34, 14).
  CClientDC screen(nullptr);
  CDC mem;
  mem.CreateCompatibleDC(&screen);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&screen, 100, 60);
  CBitmap* old = mem.SelectObject(&bitmap);
  // The white ground lets any pixel drawn outside the icon's place show up.
  mem.FillSolidRect(0, 0, 100, 60, RGB(255, 255, 255));
  dlg.DrawMinimizedIcon(&mem, CRect(0, 0, 100, 60));
  const COLORREF inside = mem.GetPixel(34 + 3, 14 + 28);
  // One pixel left of the icon's edge, and the next sample one pixel above it, so a shift of a
  // single pixel towards either side can be caught.
  const COLORREF before = mem.GetPixel(33, 14 + 28);
  const COLORREF above = mem.GetPixel(34 + 3, 13);
  // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
  // into a device context.
  mem.SelectObject(old);
  EXPECT_LT(GetRValue(inside), 100) << "no icon at its place";
  EXPECT_EQ(RGB(255, 255, 255), before);
  EXPECT_EQ(RGB(255, 255, 255), above);
  dlg.DestroyWindow();
  // Cleared before the icon is destroyed, so the application object does not end with a dead
  // handle.
  app.m_imageLists.m_hAppIcon = nullptr;
  DestroyIcon(icon);
}

TEST_F(DialogBasesTest, PagesKeepEnterAndEscapeExceptForNewLines) {
  CTalvoPageDlg page(IDD_TEST_PAGE);
  ASSERT_TRUE(page.Create(IDD_TEST_PAGE));
  CWnd* line = page.GetDlgItem(IDC_LINE);
  CWnd* lines = page.GetDlgItem(IDC_LINES);
  EXPECT_EQ("Edit", line->GetClassName().str());
  line->SetWindowText("one");
  lines->SetWindowText("two");
  // Typed into either edit, Escape and Enter change nothing and leave the
  // page up (a plain dialog would end on them).
  struct Case {
    int focus;
    const char* keys;
  } cases[] = {
      {IDC_LINE, "{Return}"},
      {IDC_LINES, "{Escape}"},
      {IDC_LINE, "{Escape}"},
  };
  // Enter in the multi-line edit is missing from the cases because it does change the text; it is
  // tested after the loop.
  for (const Case& c : cases) {
    ASSERT_EQ("", plat::ui::UserFocus(&page, c.focus)) << c.keys;
    ASSERT_EQ("", plat::ui::UserKey(page.GetDlgItem(c.focus), c.keys)) << c.keys;
    CString a, b;
    line->GetWindowText(a);
    lines->GetWindowText(b);
    EXPECT_EQ("one", a.str()) << c.keys;
    EXPECT_EQ("two", b.str()) << c.keys;
    EXPECT_TRUE(page.IsWindowVisible()) << c.keys;
  }
  // Enter typed in the multi-line edit that wants it: one new line there.
  ASSERT_EQ("", plat::ui::UserFocus(&page, IDC_LINES));
  // {End} puts the caret behind "two", so the break falls between the words.
  ASSERT_EQ("", plat::ui::UserKey(lines, "{End}{Return}three"));
  CString b;
  lines->GetWindowText(b);
  // Exactly one break is expected: a key handled both by the page and by the edit would leave two.
  EXPECT_EQ("two\r\nthree", b.str());
  EXPECT_TRUE(page.IsWindowVisible());
  EXPECT_TRUE(page.IsWindow());
  // Wizards create pages by class name, so the runtime class must report this one.
  EXPECT_STREQ("CTalvoPageDlg", page.GetRuntimeClass()->m_lpszClassName);
  page.DestroyWindow();
}

// Records the sizes the base passes on and arranges no controls, so the test sees only the base's
// filtering.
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
  // Creating the room can already report sizes; dropping them leaves just the three messages
  // below.
  room.sizes.clear();
  // MAKELPARAM takes the width first: this size has no width, the next no height, and only 120 by
  // 80 may get through.
  room.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 100));
  room.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 0));
  room.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 80));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{120, 80}}), room.sizes);
  // An empty name matches the room while a null one does not.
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
  connect.ShowWindow(SW_SHOW);
  ASSERT_EQ("", plat::ui::UserClickItem(&connect, IDC_CONNECT_CANCEL));
  // The cancel destroys the window but not the object, which lives on the stack and is used again
  // below.
  EXPECT_EQ(nullptr, connect.m_hWnd);
  // A second cancel the program hands on after the window went: nothing.
  connect.SendMessage(WM_COMMAND, IDC_CONNECT_CANCEL, 0);
  EXPECT_EQ(nullptr, connect.m_hWnd);
  // The object serves again.
  ASSERT_TRUE(connect.Create());
  connect.DestroyWindow();
}

}  // namespace
