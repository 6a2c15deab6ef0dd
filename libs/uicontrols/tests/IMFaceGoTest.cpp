// The skinned plain dialog: background from TAB_BACK or the main colour,
// static colours from the dialog skin, the program's resource handle.
#include "libs/uicontrols/IMFaceGo.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <string>

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"
#include "testing/common/PainterWarnings.h"

namespace {

constexpr UINT kTemplate = 9301;
constexpr int kStatic = 1001;

// Fills the skin resources that CIMImageLink keeps as static members, so the values are shared by
// all dialogs and outlive a test. SetUp writes them again for each test and registers a dialog
// template with one label on it.
class IMFaceGoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const std::string back = dir_.path().toStdString() + "/tab_back.bmp";
    // A picture of a single colour keeps that colour when stretched, so one expected value serves
    // for each probed point.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(back)));
    // With false the picture is only described here; it is loaded when a helper first locks it.
    CIMImageLink::m_TabResource.m_BackPic.SetLoadInfo(back.c_str(), false);
    CIMImageLink::m_MainRoomResource.m_crMainColor = RGB(220, 30, 40);
    CAFCDialogResource& d = CIMImageLink::m_DialogResource;
    d.m_crControlText = RGB(1, 2, 3);
    d.m_crControlBack = RGB(4, 5, 6);
    // The brush is static and survives from test to test, so it is created only if it has no
    // handle yet.
    if (!d.m_BackBrush.m_hObject) d.m_BackBrush.CreateSolidBrush(RGB(240, 240, 200));

    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "face";
    t.cx = 150;
    t.cy = 100;
    t.style = WS_POPUP;
    t.items.push_back(DlgItemTemplate{kStatic, "Static", "label", 10, 10, 60, 12, 0});
    plat::ui::RegisterDialogTemplate(nullptr, t);
  }

  QTemporaryDir dir_;
};

// The picture drawn from a free context, and from the one a skin picture
// keeps held for as long as it lives: the same pixels, with one painter.
TEST_F(IMFaceGoTest, BackgroundIsTheStretchedTabBack) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "free");
    // Qt allows one active painter on a picture at a time. This guard turns its warning about a
    // second one into a test failure, which matters in the held round.
    testing_support::FailOnPainterWarnings onePainter;
    CIMImageHelper back(&CIMImageLink::m_TabResource.m_BackPic);
    ATL::CImage* picture = back.GetImage();
    ASSERT_TRUE(picture && !picture->IsNull());
    if (held) {
      // The context stays open while the dialog paints, and the ReleaseDC at the end of the round
      // is its counterpart.
      ASSERT_NE(picture->GetDC(), nullptr);
    }
    CIMFaceGo dlg(kTemplate);
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.ShowWindow(SW_SHOW);
    const QImage shot = plat::ui::RenderToImage(&dlg);
    ASSERT_FALSE(shot.isNull());
    const char* name = held ? "imfacego-held.png" : "imfacego.png";
    plat::ui::RenderToPng(&dlg, testing_support::ArtefactPath("widgetry", name).c_str());
    CRect r;
    dlg.GetClientRect(&r);
    for (QPoint p : {QPoint(1, 1), QPoint(r.Width() - 2, r.Height() - 2), QPoint(r.Width() / 2, r.Height() - 3)}) {
      // The mask drops the alpha byte. 0x0A78C8 is the fill colour (10, 120, 200) in hexadecimal.
      // The three points keep clear of the label.
      EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, 0x0A78C8u) << p.x() << "," << p.y();
    }
    dlg.DestroyWindow();
    if (held) picture->ReleaseDC();
  }
}

TEST_F(IMFaceGoTest, WithoutStretchTheMainColourFills) {
  // The dialog gets no window here: DrawBackFace is given its target context and area directly.
  CIMFaceGo dlg(kTemplate);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bmp;
  bmp.CreateBitmap(20, 20, 1, 32, nullptr);
  CBitmap* old = mem.SelectObject(&bmp);
  // Black marks what was not painted: (7,7) lies inside the requested area and takes the main
  // colour, (2,2) lies outside and stays black.
  mem.FillSolidRect(0, 0, 20, 20, RGB(0, 0, 0));
  dlg.DrawBackFace(&mem, 5, 5, 10, 10, FALSE);
  EXPECT_EQ(mem.GetPixel(7, 7), RGB(220, 30, 40));
  EXPECT_EQ(mem.GetPixel(2, 2), RGB(0, 0, 0));
  // The old bitmap goes back first, because bmp is destroyed before mem and must not still be
  // selected then.
  mem.SelectObject(old);
}

TEST_F(IMFaceGoTest, StaticColoursComeFromTheDialogSkin) {
  CIMFaceGo dlg(kTemplate);
  ASSERT_TRUE(dlg.Create(kTemplate));
  CWnd* label = dlg.GetDlgItem(kStatic);
  ASSERT_NE(label, nullptr);
  CClientDC dc(label);
  // Starting from OPAQUE makes the later TRANSPARENT proof that the handler set the mode.
  dc.SetBkMode(OPAQUE);
  // The message is sent as Windows would send it, with the context and the control's handle, and
  // its result is the background brush.
  const LRESULT brush = dlg.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                        reinterpret_cast<LPARAM>(label->m_hWnd));
  EXPECT_EQ(brush, reinterpret_cast<LRESULT>(CIMImageLink::m_DialogResource.m_BackBrush.m_hObject));
  EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
  EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
  EXPECT_EQ(dc.GetBkColor(), RGB(4, 5, 6));
  dlg.DestroyWindow();
}

TEST_F(IMFaceGoTest, InitDialogTakesTheProgramsResourceHandle) {
  // The address of a static variable serves as a handle that is not null and differs from the
  // program's own.
  static int other;
  AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(&other));
  CIMFaceGo dlg(kTemplate);
  ASSERT_TRUE(dlg.Create(kTemplate));
  EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
  CRect r(1, 1, 2, 2);
  // No control has the id 4242, so the call fails and empties the rectangle, which starts out as
  // non-empty to make that visible.
  EXPECT_FALSE(dlg.SafeGetClientRect(4242, r));
  EXPECT_TRUE(r.IsRectEmpty());
  // A zero width collapses the control completely: the height of 50 is dropped as well.
  EXPECT_TRUE(dlg.SafeMoveWindow(kStatic, 3, 4, 0, 50));
  CWnd* label = dlg.GetDlgItem(kStatic);
  label->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 0);
  EXPECT_EQ(r.Height(), 0);
  dlg.DestroyWindow();
}

}  // namespace
