// Widgetry's dialog base: Escape kept from closing it, the program's icon in
// the window and in the minimised face, its owner to the front, message
// boxes by string id.
#include "libs/uicontrols/MyDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"

namespace {

// The fixture registers the template under this id, and the dialogs here are constructed with it,
// so both sides have to use the same number.
constexpr UINT kTemplate = 9402;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Counts cancels on the plain base. The override doesn't call the base's OnCancel, so a counted
// cancel ends nothing and the test still destroys the window itself.
class Cancels : public CLoadFileBmp {
 public:
  Cancels() : CLoadFileBmp(kTemplate) {}
  int cancels = 0;

 protected:
  void OnCancel() override { ++cancels; }
};

class MyDlgTest : public ::testing::Test {
 protected:
  // Both resources are registered before a test constructs its dialog, because ProgramIcon() is
  // already expected to be non-null before the window is created. The icon is one flat red, so a
  // single pixel tells whether it covers a point.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const std::string red = dir_.path().toStdString() + "/program.png";
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(red)));
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Icon, CMyDlg::kProgramIconId, red);
    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "mine";
    t.cx = 100;
    t.cy = 60;
    t.style = kStyle;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  }
  void TearDown() override { plat::ui::ClearResources(nullptr); }
  // An ASSERT in this helper returns only from the helper: the calling test records the failure
  // and carries on.
  static void Open(CDialog& dlg) {
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  }
  QTemporaryDir dir_;
};

TEST_F(MyDlgTest, EscapeLeavesItOpen) {
  CMyDlg dlg(kTemplate);
  Open(dlg);
  // UserKey answers with an empty string when the key was delivered, so this checks the driver
  // first and the dialog's state afterwards.
  EXPECT_EQ(plat::ui::UserKey(&dlg, "{Escape}"), "");
  EXPECT_TRUE(dlg.IsWindow());
  EXPECT_TRUE(dlg.IsWindowVisible());
  dlg.DestroyWindow();

  // The plain base lets Escape cancel, as any dialog does.
  Cancels plain;
  Open(plain);
  EXPECT_EQ(plat::ui::UserKey(&plain, "{Escape}"), "");
  EXPECT_EQ(plain.cancels, 1);
  plain.DestroyWindow();
}

TEST_F(MyDlgTest, ProgramIconIsTheWindowsIcon) {
  CMyDlg dlg(kTemplate);
  ASSERT_NE(dlg.ProgramIcon(), nullptr);
  Open(dlg);
  EXPECT_EQ(dlg.GetIcon(TRUE), dlg.ProgramIcon());
  EXPECT_EQ(dlg.GetIcon(FALSE), dlg.ProgramIcon());
  dlg.DestroyWindow();
}

TEST_F(MyDlgTest, MinimisedItShowsTheIconCentred) {
  CMyDlg dlg(kTemplate);
  Open(dlg);
  // A client area of 100 x 60.
  CRect wr, cr;
  dlg.GetWindowRect(&wr);
  dlg.GetClientRect(&cr);
  // Window size less client size is the frame's share; adding it to 100 x 60 gives the outer size
  // that leaves that client area.
  dlg.MoveWindow(wr.left, wr.top, wr.Width() - cr.Width() + 100, wr.Height() - cr.Height() + 60);
  dlg.GetClientRect(&cr);
  ASSERT_EQ(cr, CRect(0, 0, 100, 60));
  dlg.ShowWindow(SW_SHOWMINIMIZED);
  ASSERT_TRUE(dlg.IsIconic());
  const QImage shot = plat::ui::RenderToImage(&dlg);
  CPoint origin(0, 0);
  dlg.ClientToScreen(&origin);
  dlg.GetWindowRect(&wr);
  // The picture covers the whole window, frame included, so client coordinates are shifted by the
  // client origin's place inside the window.
  const int ox = origin.x - wr.left, oy = origin.y - wr.top;
  const auto red = [&](int x, int y) { return (shot.pixel(ox + x, oy + y) & 0xFFFFFFu) == 0xFF0000u; };
  // A 32 pixel icon centred in 100 x 60 starts at (100 - 32) / 2 = 34 and (60 - 32) / 2 = 14 and
  // ends at 65 and 45. The four points after these two lie one pixel outside each side.
  EXPECT_TRUE(red(34, 14));
  EXPECT_TRUE(red(65, 45));
  EXPECT_FALSE(red(33, 14));
  EXPECT_FALSE(red(34, 13));
  EXPECT_FALSE(red(66, 45));
  EXPECT_FALSE(red(65, 46));

  // Bringing the dialog to the top also has to restore it from the minimised state.
  dlg.setTop();
  EXPECT_FALSE(dlg.IsIconic());
  EXPECT_TRUE(dlg.IsWindowVisible());
  dlg.DestroyWindow();
}

TEST_F(MyDlgTest, MessageBoxTextsComeFromTheResources) {
  plat::ui::RegisterString(nullptr, 7001, "text of the box");
  plat::ui::RegisterString(nullptr, 7002, "its caption");
  CMyDlg dlg(kTemplate);
  Open(dlg);
  plat::ui::RecordingAnswerer answers;
  // The answer is queued before the call, since MyMessageBox returns it directly.
  answers.QueueAnswer(IDNO);
  EXPECT_EQ(dlg.MyMessageBox(7001, 7002, MB_YESNO), IDNO);
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), "text of the box");
  EXPECT_EQ(std::string(boxes[0].caption), "its caption");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(boxes[0].owner, dlg.m_hWnd);
  dlg.DestroyWindow();
}

}  // namespace
