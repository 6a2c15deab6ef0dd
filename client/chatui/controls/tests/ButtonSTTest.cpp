/*
 * Drives CButtonST and CQVButtonST over real child windows: template styles, check state,
 * hovering, icons, captions and menus. Make creates a plain button and lets the tested one take it
 * over, and the parent window records the commands that reach it. Looks are judged by drawing the
 * face into a memory bitmap and reading its pixels. Mouse input goes through the window driver and
 * needs the parent shown first, so tests call Show before they click or move. Effects that may
 * come late are awaited with WaitFor.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "client/chatui/controls/ButtonST.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Wnd.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr int kButton = 21;
constexpr COLORREF kFace = RGB(30, 200, 90);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A memory context over a bitmap of one colour.
struct Canvas {
  // A pixel the button leaves undrawn stays magenta, so it cannot pass for kFace or for an icon
  // colour.
  Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    bitmap.Attach(plat::ui::BitmapFromImage(image));
    dc.CreateCompatibleDC(nullptr);
    old = dc.SelectObject(&bitmap);
  }
  // The bitmap leaves the dc while both still exist. dc is declared after bitmap, so it is then
  // destroyed before it.
  ~Canvas() { dc.SelectObject(old); }
  CBitmap bitmap;
  CDC dc;
  CBitmap* old = nullptr;
};

class Owner : public CWnd {
 public:
  std::vector<UINT> commands;
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    // Packs the control or menu id into the low word and the notification code into the high word.
    // BN_CLICKED is 0, so a click on the button is recorded as plain 21.
    commands.push_back(LOWORD(w) | (static_cast<UINT>(HIWORD(w)) << 16));
    return CWnd::OnCommand(w, l);
  }
};

class ButtonSTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "buttons", WS_OVERLAPPED, CRect(0, 0, 200, 80), nullptr, 0));
  }
  void TearDown() override { parent_.DestroyWindow(); }
  // The buttons take a person's input only on a window that shows.
  void Show() {
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(testing_support::WaitFor([&] { return parent_.GetWidget()->isVisible(); }));
  }
  // Follows the path of a dialog template: a plain button is created with the wanted type, then
  // `button` takes over its window by id. The type therefore reaches the tested class only through
  // the existing window's style.
  void Make(CButton& button, DWORD type, const char* text = "") {
    auto* plain = new CButton;
    // Nothing here deletes this object; the flag leaves that to the window code.
    plain->m_bAutoDelete = true;
    ASSERT_TRUE(plain->Create(nullptr, text, WS_CHILD | WS_VISIBLE | type, CRect(10, 10, 50, 40), &parent_, kButton));
    ASSERT_TRUE(button.SubclassDlgItem(kButton, &parent_));
  }
  // The face drawn on a canvas with `itemState`.
  static QImage Paint(CButton& button, UINT itemState, const char* png) {
    CRect r;
    button.GetClientRect(&r);
    Canvas canvas(r.Width(), r.Height());
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.itemState = itemState;
    dis.hDC = canvas.dc.GetSafeHdc();
    dis.rcItem = r;
    // DrawItem is called directly, so the pressed and focus bits come from `itemState` alone,
    // while hover and check come from the button object.
    button.DrawItem(&dis);
    QImage image(r.Width(), r.Height(), QImage::Format_RGB32);
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) image.setPixelColor(x, y, Q(canvas.dc.GetPixel(x, y)));
    // The enlarged copy is only for a person to look at. The returned image keeps its size, so
    // tests can index it by client coordinates.
    image.scaled(image.size() * 4).save(QString::fromStdString(testing_support::ArtefactPath("chatcontrols", png)));
    return image;
  }
  static COLORREF C(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }
  static HICON Solid(COLORREF c) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Q(c));
    // One black corner lets the icon tests check that black survives the colour change.
    image.setPixelColor(0, 0, Qt::black);
    return plat::ui::IconFromImage(image);
  }

  Owner parent_;
};

TEST_F(ButtonSTTest, TemplateStylesDecideCheckBoxAndDefault) {
  struct Case {
    DWORD type;
    bool checkBox;
    bool isDefault;
    LRESULT dlgc;
  } cases[] = {
      {BS_PUSHBUTTON, false, false, DLGC_UNDEFPUSHBUTTON},
      {BS_DEFPUSHBUTTON, false, true, DLGC_DEFPUSHBUTTON},
      {BS_OWNERDRAW, true, false, DLGC_UNDEFPUSHBUTTON},
      {BS_AUTOCHECKBOX, true, false, DLGC_UNDEFPUSHBUTTON},
  };
  for (const Case& c : cases) {
    // A new object for each case, and its window is destroyed at the end of the pass: Make looks
    // the control up by id, so two buttons with the same id must not be alive together.
    CButtonST button;
    Make(button, c.type);
    EXPECT_EQ(button.IsCheckBox(), c.checkBox) << c.type;
    EXPECT_EQ(button.IsDefault(), c.isDefault) << c.type;
    // Whatever type the template had, the window ends up owner-drawn. The original type lives on
    // only in the check box and default flags.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW)) << c.type;
    // A bit test, because the reply may carry other dialog code bits as well.
    EXPECT_TRUE(button.SendMessage(WM_GETDLGCODE, 0, 0) & c.dlgc) << c.type;
    button.DestroyWindow();
  }
}

TEST_F(ButtonSTTest, SetStyleKeepsOwnerDrawAndTracksDefault) {
  CButtonST button;
  Make(button, BS_PUSHBUTTON);
  // This message asks for a whole new button type. The button must take only the default flag from
  // it and stay owner-drawn, or it would no longer be asked to draw itself.
  button.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_TRUE(button.IsDefault());
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  EXPECT_TRUE(button.SendMessage(WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
  button.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_FALSE(button.IsDefault());
}

TEST_F(ButtonSTTest, OwnerDrawTemplateClicksFlipTheCheckAndStayPressed) {
  CButtonST button;
  Make(button, BS_OWNERDRAW);
  // A button that is not flat has an edge without being hovered, so the corner pixel tells pressed
  // from raised.
  button.SetFlat(false);
  Show();
  for (int click = 1; click <= 4; ++click) {
    ASSERT_EQ("", plat::ui::UserClick(&button, 5, 5)) << click;
    // Starting unchecked, clicks 1 to 4 give 1, 0, 1, 0.
    const LRESULT want = click % 2;
    EXPECT_TRUE(testing_support::WaitFor([&] { return button.SendMessage(BM_GETCHECK, 0, 0) == want; }, 3000))
        << click;
    // The state passed is 0, so a pressed look can come only from the check. Clicks 2 to 4 write
    // to the same picture, which ends up showing the unchecked face of click 4.
    const QImage face = Paint(button, 0, click == 1 ? "buttonst_checked.png" : "buttonst_check.png");
    // Checked: the pressed frame in the shadow colour; else the raised edge's highlight.
    EXPECT_EQ(C(face.pixel(0, 0)), want ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_BTNHIGHLIGHT)) << click;
  }
}

TEST_F(ButtonSTTest, GreyIdleIconAtRestColouredWhenHovered) {
  struct Case {
    INT_PTR mode;
    COLORREF icon;
    COLORREF rest;
  } cases[] = {
      {CButtonST::kGreyOut, RGB(200, 100, 50), RGB(124, 124, 124)},
      {CButtonST::kDarkOut, RGB(200, 100, 52), RGB(150, 75, 39)},
  };
  for (const Case& c : cases) {
    CButtonST button;
    Make(button, BS_PUSHBUTTON);
    // One icon and a mode are given; the icon shown at rest is derived from it. For grey, 200, 100
    // and 50 weigh in as 59.8 + 58.7 + 5.7, which truncates to 124. A return of 0 means success.
    ASSERT_EQ(button.SetIcons(Solid(c.icon), c.mode), 0u);
    Show();
    // Away from the button first: each case starts with the mouse off it.
    ASSERT_EQ("", plat::ui::UserMove(&parent_, 150, 60));
    // A 40x30 button, no caption: the 8x8 icon centred at (16, 11).
    QImage rest = Paint(button, 0, "buttonst_icon_rest.png");
    // The icon starts at ((40 - 8) / 2, (30 - 8) / 2) = (16, 11), so (19, 14) is its pixel (3, 3),
    // well inside the solid colour.
    EXPECT_EQ(C(rest.pixel(19, 14)), c.rest);
    EXPECT_EQ(C(rest.pixel(16, 11)), RGB(0, 0, 0)) << "black stays black";
    ASSERT_EQ("", plat::ui::UserMove(&button, 5, 5));
    ASSERT_TRUE(testing_support::WaitFor([&] { return button.IsHovered(); }, 3000));
    QImage hover = Paint(button, 0, "buttonst_icon_hover.png");
    EXPECT_EQ(C(hover.pixel(19, 14)), c.icon);
    button.DestroyWindow();
  }
}

TEST_F(ButtonSTTest, HoverOnlyOnFlatButtonsAndNoEdgeWithoutDrawBorder) {
  Show();
  CButtonST solid;
  Make(solid, BS_PUSHBUTTON);
  solid.SetFlat(false);
  ASSERT_EQ("", plat::ui::UserMove(&solid, 5, 5));
  // There is no event to wait for when hovering must not begin, so messages simply run for a fixed
  // time before the check.
  testing_support::PumpFor(50);
  EXPECT_FALSE(solid.IsHovered());
  solid.DestroyWindow();
  // The next button takes the same place, so the mouse has to leave it first for the unhovered
  // pass to start clean.
  ASSERT_EQ("", plat::ui::UserMove(&parent_, 150, 60));

  CButtonST flat;
  Make(flat, BS_PUSHBUTTON);
  // With these colours all equal to kFace, any other colour on the captionless button must come
  // from an edge or something else drawn on top.
  for (int i = 0; i < CButtonST::kColorCount; i += 2) flat.SetColor(i, kFace, false);
  flat.SetDrawValue(false, false);
  // The unhovered pass must come first: the mouse is still away from the button then, and the
  // second pass moves it on.
  for (bool hovered : {false, true}) {
    if (hovered) {
      ASSERT_EQ("", plat::ui::UserMove(&flat, 5, 5));
    }
    ASSERT_TRUE(testing_support::WaitFor([&] { return flat.IsHovered() == hovered; }, 3000)) << hovered;
    for (UINT state : {0u, static_cast<UINT>(ODS_SELECTED)}) {
      const QImage face = Paint(flat, state, hovered ? "buttonst_flat_hover.png" : "buttonst_flat.png");
      for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) ASSERT_EQ(C(face.pixel(x, y)), kFace) << x << "," << y;
    }
  }
  // The mouse leaves the button for its window.
  ASSERT_EQ("", plat::ui::UserMove(&parent_, 150, 60));
  EXPECT_TRUE(testing_support::WaitFor([&] { return !flat.IsHovered(); }, 3000));
  // With the border on, hovering shows the raised edge.
  flat.SetDrawValue(true, false);
  ASSERT_EQ("", plat::ui::UserMove(&flat, 5, 5));
  ASSERT_TRUE(testing_support::WaitFor([&] { return flat.IsHovered(); }, 3000));
  EXPECT_EQ(C(Paint(flat, 0, "buttonst_flat_border.png").pixel(0, 0)), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(ButtonSTTest, MenuCommandIsPostedToTheOwner) {
  plat::ui::RecordingAnswerer answerer;
  // Stands for the person's pick in the popup menu, so it has to be queued before the click that
  // opens it.
  answerer.QueueMenuCommand(32771);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  CMenu sub;
  ASSERT_TRUE(sub.CreatePopupMenu());
  sub.AppendMenu(MF_STRING, 32771, "First");
  sub.AppendMenu(MF_STRING, 32772, "Second");
  // Detach hands the submenu to the outer menu; otherwise `sub` would destroy it as well when it
  // goes out of scope.
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "sub");
  CButtonST button;
  Make(button, BS_PUSHBUTTON, "Menu");
  button.SetMenu(menu.Detach(), parent_.GetSafeHwnd());
  Show();
  // Drops whatever was recorded while the window was set up.
  parent_.commands.clear();
  ASSERT_EQ("", plat::ui::UserClick(&button, 5, 5));
  // The command is posted, so it may reach the parent only after the click has returned.
  ASSERT_TRUE(testing_support::WaitFor([&] {
    for (UINT c : parent_.commands)
      if (c == 32771) return true;
    return false;
  }));
  ASSERT_EQ(answerer.Menus().size(), 1u);
  // Two items means the popup shown was the submenu; the outer menu holds only one.
  EXPECT_EQ(answerer.Menus()[0].items.size(), 2u);
}

}  // namespace

namespace {

TEST_F(ButtonSTTest, DoubleClickIsTwoClicks) {
  CButtonST button;
  Make(button, BS_PUSHBUTTON, "Twice");
  Show();
  parent_.commands.clear();
  ASSERT_EQ("", plat::ui::UserClick(&button, 5, 5, false, true));
  const UINT clicked = kButton | (static_cast<UINT>(BN_CLICKED) << 16);
  auto count = [&] {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (UINT c : parent_.commands) n += c == clicked;
    return n;
  };
  EXPECT_TRUE(testing_support::WaitFor([&] { return count() >= 2; }, 3000)) << count();
  // The wait above ends as soon as two clicks are there, so this extra time gives an unwanted
  // third one the chance to appear.
  testing_support::PumpFor(100);
  EXPECT_EQ(count(), 2);
}

}  // namespace

namespace {

TEST_F(ButtonSTTest, QVCaptionIsDrawnOnlyWhenItFits) {
  struct Case {
    const char* caption;
    bool drawn;
  } cases[] = {{"Ok", true}, {"A caption far wider than forty pixels", false}};
  for (const Case& c : cases) {
    CQVButtonST button;
    Make(button, BS_PUSHBUTTON, c.caption);
    for (int i = 0; i < CButtonST::kColorCount; i += 2) button.SetColor(i, kFace, false);
    // Set after the loop, so the caption is black whatever the loop stored under this index, and
    // stands out from the face.
    button.SetColor(CButtonST::kColorFgOut, RGB(0, 0, 0), false);
    // The focus state is passed too, so for the caption that is too wide the count of 0 also rules
    // out a focus mark.
    const QImage face = Paint(button, ODS_FOCUS, c.drawn ? "qvbutton_fits.png" : "qvbutton_too_wide.png");
    int text = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) text += C(face.pixel(x, y)) != kFace;
    EXPECT_EQ(text > 0, c.drawn) << c.caption << ": " << text << " pixels other than the face";
    button.DestroyWindow();
  }
}

TEST_F(ButtonSTTest, QVMenuSendsTheCommandItselfAndIconsStayTheCallers) {
  plat::ui::RecordingAnswerer answerer;
  answerer.QueueMenuCommand(32771);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  CMenu sub;
  ASSERT_TRUE(sub.CreatePopupMenu());
  sub.AppendMenu(MF_STRING, 32771, "First");
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), "sub");
  // Made outside the block so that the handle outlives both the button's window and its object.
  HICON icon = Solid(RGB(10, 20, 30));
  {
    CQVButtonST button;
    Make(button, BS_PUSHBUTTON);
    ASSERT_EQ(button.SetIcon(icon), 0u);
    button.SetMenu(menu.Detach(), parent_.GetSafeHwnd());
    Show();
    parent_.commands.clear();
    ASSERT_EQ("", plat::ui::UserClick(&button, 5, 5));
    ASSERT_TRUE(testing_support::WaitFor([&] {
      for (UINT c : parent_.commands)
        if (c == 32771) return true;
      return false;
    }));
    button.DestroyWindow();
  }
  EXPECT_FALSE(plat::ui::QImageOf(icon).isNull()) << "the icon outlives the button";
  // The button has not taken the icon over, so the caller still has to destroy it.
  DestroyIcon(icon);
}

}  // namespace
