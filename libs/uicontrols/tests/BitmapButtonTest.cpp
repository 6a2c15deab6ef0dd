/*
 * Drives skinned push buttons through painting, hovering, shaping and sound, and compares the
 * resulting pixels with a test strip of five solid colours, one per state. The fixture loads the
 * skin and the shared resource tables, then creates a parent window; each test makes a plain
 * button there and lets the class under test take over its window. A face is read either by
 * calling DrawItem on a memory canvas or by rendering the whole parent to a picture. Hovering
 * comes from simulated mouse moves, while pressed, focused and disabled come from the item state.
 * Sound, cursor and default picture are shared by the buttons, so the tests work on common state.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <string>

#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/AfcDraw.h"
#include "libs/uicontrols/BitmapButton.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/core/GbkText.h"
#include "platform/media/SoundBackend.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Wnd.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

using L = CIMImageLink;
using testing_support::WaitFor;

// The five solid colours of the test strip, one per state.
const COLORREF kStates[5] = {RGB(10, 120, 30), RGB(200, 40, 40), RGB(40, 40, 200), RGB(230, 200, 20),
                             RGB(90, 90, 90)};
constexpr COLORREF kGrey = RGB(128, 128, 128);
// Differs from the five state colours, so a pixel still in this colour was not painted.
constexpr COLORREF kCanvas = RGB(1, 2, 3);
constexpr int kControl = 7;

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF C(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }

// Writes a 100x24 strip; `pixel` may override the solid colour of a state.
std::string WriteStrip(const QString& folder, const char* name,
                       const std::function<COLORREF(int state, int x, int y)>& pixel) {
  // The file holds five frames of 20 x 24 side by side: strip pixel 47 belongs to state 47 / 20 =
  // 2 at x = 47 % 20 = 7.
  QImage strip(100, 24, QImage::Format_RGB32);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 100; ++x) strip.setPixelColor(x, y, Q(pixel(x / 20, x % 20, y)));
  }
  const QString path = folder + "/" + name;
  EXPECT_TRUE(strip.save(path));
  std::string gbk;
  // Qt saves by its own string, but the path handed to the controls has to be GBK bytes, so the
  // result is converted before it is returned.
  plat::Utf8ToGbk(path.toStdString(), gbk);
  return gbk;
}

// A memory context over a bitmap of one colour.
struct Canvas {
  Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Q(kCanvas));
    bitmap.Attach(plat::ui::BitmapFromImage(image));
    dc.CreateCompatibleDC(nullptr);
    old = dc.SelectObject(&bitmap);
  }
  // Puts the former bitmap back first, so the canvas bitmap is not selected in a context when the
  // members go.
  ~Canvas() { dc.SelectObject(old); }
  CBitmap bitmap;
  CDC dc;
  CBitmap* old = nullptr;
};

// A strip button whose paints carry extra state bits, so a render can show
// pressed, focused and disabled faces without a mouse or keyboard.
class ForcedButton : public CNormalBitmapButtonEx {
 public:
  // Item state bits added to those of a real paint; 0 leaves the paint as it is.
  UINT extra = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    dis->itemState |= extra;
    CNormalBitmapButtonEx::DrawItem(dis);
  }
};
// The same device for the colour-drawn button, which has its own DrawItem.
class ForcedColourButton : public CNormalBitmapButton {
 public:
  UINT extra = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    dis->itemState |= extra;
    CNormalBitmapButton::DrawItem(dis);
  }
};

class BitmapButtonTest : public ::testing::Test {
 protected:
  // The order matters: the library is started, then the skin is loaded, and only then can the
  // shared tables be filled from it. The parent comes last, since the tests place their buttons in
  // it.
  void SetUp() override {
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(L::InitCommResource(nullptr));
    ASSERT_TRUE(dir_.isValid());
    strip_.SetLoadInfo(WriteStrip(dir_.path(), "strip.png", [](int s, int, int) { return kStates[s]; }).c_str(),
                       false);
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "buttons", WS_OVERLAPPED, CRect(0, 0, 400, 120), nullptr, 0));
  }
  void TearDown() override {
    // The sound switch is static and would carry over into the next test.
    CTrueBitmapButton::EnableSound(false);
    parent_.DestroyWindow();
    // Emptying the shared tables also keeps a default picture set by one test from reaching the
    // next, whose SetUp fills them anew.
    L::DestoryCommResource();
  }
  // A plain push button at `rect` subclassed by `button`.
  void Make(CButton& button, const CRect& rect, int id = kControl, const char* text = "") {
    // The plain button supplies the window and frees itself with it; `button` is only attached to
    // that window, so it can live on the test's stack. The window is found by its id, so two
    // buttons in one test need different ids.
    auto* plain = new CButton;
    plain->m_bAutoDelete = true;
    ASSERT_TRUE(plain->Create(nullptr, text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rect, &parent_, id));
    ASSERT_TRUE(button.SubclassDlgItem(id, &parent_));
  }
  // The buttons' window shown, so that the mouse can reach them.
  void Show() {
    parent_.ShowWindow(SW_SHOW);
    // The window may appear a little after ShowWindow returns, and mouse moves sent before that
    // would find no button.
    ASSERT_TRUE(WaitFor([&] { return parent_.GetWidget()->isVisible(); }, 5000));
  }
  // The mouse over `button`, no button held; from a pixel beside the place,
  // as a move to where the mouse already is moves nothing.
  static void Hover(CWnd& button, int x = 5, int y = 5) {
    EXPECT_EQ(plat::ui::UserMove(&button, x + 1, y), "");
    EXPECT_EQ(plat::ui::UserMove(&button, x, y), "");
  }
  // The mouse on the window's empty corner, away from every button.
  void Away() { EXPECT_EQ(plat::ui::UserMove(&parent_, 390, 110), ""); }
  // The button's face drawn on a canvas with `itemState`; the colour at its centre.
  static COLORREF CentreAfterPaint(CButton& button, UINT itemState) {
    CRect r;
    button.GetClientRect(&r);
    Canvas canvas(r.Width(), r.Height());
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.itemState = itemState;
    dis.hDC = canvas.dc.GetSafeHdc();
    dis.rcItem = r;
    button.DrawItem(&dis);
    return canvas.dc.GetPixel(r.Width() / 2, r.Height() / 2);
  }

  QTemporaryDir dir_;
  CIMImage strip_;
  CWnd parent_;
};

// When several conditions hold, disabled wins over pressed and hovered, pressed wins over hovered,
// and hovered wins over focused. The unstretched load also resizes the 50 x 50 button to one
// frame, 100 / 5 = 20 wide and 24 high.
TEST_F(BitmapButtonTest, StateTableAndFixedSize) {
  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 50, 50));
  ASSERT_TRUE(button.LoadButtonBitmap(&strip_, false));
  CRect r;
  button.GetClientRect(&r);
  EXPECT_EQ(r.Width(), 20) << "a 100 px strip makes the button one state wide";
  EXPECT_EQ(r.Height(), 24);
  Show();
  struct Case {
    const char* what;
    UINT itemState;
    bool hover;
    int state;
  } cases[] = {
      {"normal", 0, false, 0},
      {"pressed", ODS_SELECTED, false, 1},
      {"focused", ODS_FOCUS, false, 2},
      {"hovered", 0, true, 3},
      {"hovered and focused", ODS_FOCUS, true, 3},
      {"disabled and pressed", ODS_DISABLED | ODS_SELECTED, false, 4},
      {"disabled and hovered", ODS_DISABLED, true, 4},
      {"hovered and pressed", ODS_SELECTED, true, 1},
  };
  for (const Case& c : cases) {
    if (c.hover)
      Hover(button);
    else
      Away();
    // Confirms that the mouse move arrived before the face is judged, so a wrong colour points at
    // the choice of state.
    ASSERT_EQ(button.IsHovering(), c.hover) << c.what;
    EXPECT_EQ(CentreAfterPaint(button, c.itemState), kStates[c.state]) << c.what;
  }
}

// With stretching on, the 20-pixel frame is scaled to the button and not the other way round; the
// focus state must still pick the third frame.
TEST_F(BitmapButtonTest, StretchedStripFillsTheButtonWithTheState) {
  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 60, 30));
  ASSERT_TRUE(button.LoadButtonBitmap(&strip_, true));
  CRect r;
  button.GetClientRect(&r);
  EXPECT_EQ(r.Width(), 60) << "a stretched button keeps its size";
  EXPECT_EQ(CentreAfterPaint(button, ODS_FOCUS), kStates[2]);
}

TEST_F(BitmapButtonTest, WithoutAPictureTheSharedBackIsDrawn) {
  CNormalBitmapButtonEx button;
  CIMImageHelper back(&L::m_ButtonResource.m_BackPic);
  // The shared back is also five states wide, so one state is a fifth of its width.
  const int w = back.GetWidth() / 5, h = back.GetHeight();
  ASSERT_GT(w, 0);
  Make(button, CRect(0, 0, w, h));
  // A null picture is refused in both forms, which leaves the button without one of its own, and
  // the face then falls back on the shared back.
  EXPECT_FALSE(button.LoadButtonBitmap(nullptr, false));
  EXPECT_FALSE(button.LoadButtonBitmap(nullptr, "a", "b", true));
  // Same size as one state, so the stretch is 1:1.
  const COLORREF want = back.GetPixel(w / 2, h / 2);
  // If the sampled pixel were the transparent colour it would not be drawn, and the comparison
  // below would say nothing.
  ASSERT_NE(want, L::m_ButtonResource.m_crTrans);
  EXPECT_EQ(CentreAfterPaint(button, 0), want);
}

TEST_F(BitmapButtonTest, StaticBitmapReplacesTheSharedBack) {
  EXPECT_FALSE(CNormalBitmapButtonEx::SetStaticBitmap(nullptr, 0));
  EXPECT_FALSE(CNormalBitmapButtonEx::SetStaticBitmap(static_cast<LPCTSTR>(nullptr)));
  // The colours are written in reverse, so pressed, state 1, shows kStates[4 - 1] = kStates[3] and
  // cannot be confused with the test's usual strip.
  const std::string file = WriteStrip(dir_.path(), "back.png", [](int s, int, int) { return kStates[4 - s]; });
  ASSERT_TRUE(CNormalBitmapButtonEx::SetStaticBitmap(file.c_str()));
  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 40, 30));
  EXPECT_EQ(CentreAfterPaint(button, ODS_SELECTED), kStates[3]) << "pressed state of the new back";
}

TEST_F(BitmapButtonTest, IconIsDrawnSixteenSquareAtLeftSixCentred) {
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(QColor(250, 0, 250));
  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 80, 24));
  // Loaded with stretching so that the button stays 80 wide; otherwise it would shrink to 20 and
  // the pixels checked right of the icon would lie outside it.
  ASSERT_TRUE(button.LoadButtonBitmap(&strip_, true));
  ASSERT_TRUE(button.SetButtonIcon(plat::ui::IconFromImage(icon)));
  ASSERT_TRUE(button.SetButtonIcon(plat::ui::IconFromImage(icon)));  // the first is destroyed
  CRect r;
  button.GetClientRect(&r);
  Canvas canvas(r.Width(), r.Height());
  DRAWITEMSTRUCT dis{};
  dis.hDC = canvas.dc.GetSafeHdc();
  dis.rcItem = r;
  button.DrawItem(&dis);
  // A 16 x 16 icon at left 6 covers x 6 to 21, and centred in 24 lines it starts at (24 - 16) / 2
  // = 4 and covers y 4 to 19. The checks take two opposite corners of it and the pixels just
  // outside.
  EXPECT_EQ(canvas.dc.GetPixel(5, 12), kStates[0]);
  EXPECT_EQ(canvas.dc.GetPixel(6, 4), RGB(250, 0, 250)) << "icon at left + 6, centred";
  EXPECT_EQ(canvas.dc.GetPixel(21, 19), RGB(250, 0, 250));
  EXPECT_EQ(canvas.dc.GetPixel(22, 12), kStates[0]);
  EXPECT_EQ(canvas.dc.GetPixel(6, 3), kStates[0]);
}

TEST_F(BitmapButtonTest, ButtonCursorIsShared) {
  // 0x10000 + 146 and 146 share their low 16 bits, so both name the same cursor.
  EXPECT_TRUE(CTrueBitmapButton::LoadButtonCursor(plat::ui::ModuleHandle("Widgetry"), 0x10000 + 146))
      << "only the low 16 bits name the cursor";
  EXPECT_NE(L::m_ButtonResource.m_hCursor, nullptr);
  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 40, 20));
  // The system's question for the cursor, asked directly for its answer.
  EXPECT_EQ(button.SendMessage(WM_SETCURSOR, 0, 0), TRUE);
  // A null cursor reports false yet still takes effect: it clears the shared one for the buttons
  // that use it.
  EXPECT_FALSE(CTrueBitmapButton::LoadButtonCursor(static_cast<HCURSOR>(nullptr)));
  EXPECT_EQ(L::m_ButtonResource.m_hCursor, nullptr);
}

// Each style call builds a new font instead of changing the present one, so styles do not add up:
// after bold and then underline only the underline is left.
TEST_F(BitmapButtonTest, EachFontCallReplacesTheOwnFont) {
  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 40, 20));
  ASSERT_TRUE(button.SetTextBold(true));
  LOGFONT bold{};
  button.OwnFont().GetLogFont(&bold);
  EXPECT_EQ(bold.lfWeight, 700);
  EXPECT_EQ(bold.lfHeight, 12);
  ASSERT_TRUE(button.SetUnderline(true));
  LOGFONT lf{};
  button.OwnFont().GetLogFont(&lf);
  EXPECT_TRUE(lf.lfUnderline);
  EXPECT_NE(lf.lfWeight, 700) << "the bold weight went with the font it was in";
}

TEST_F(BitmapButtonTest, DrawFaceStepsBeforeEachLine) {
  CNormalBitmapButton button;
  Canvas canvas(4, 12);
  button.DrawFace(&canvas.dc, RGB(200, 100, 50), RGB(100, 50, 0), CRect(0, 0, 4, 10), CRect(0, 0, 4, 10));
  EXPECT_EQ(canvas.dc.GetPixel(1, 0), RGB(190, 95, 45));
  EXPECT_EQ(canvas.dc.GetPixel(1, 4), RGB(150, 75, 25));
  EXPECT_EQ(canvas.dc.GetPixel(1, 9), RGB(100, 50, 0));
  EXPECT_EQ(canvas.dc.GetPixel(1, 10), kCanvas);
  // A reference of height 0 draws nothing.
  Canvas blank(4, 4);
  // The reference height is a divisor, so zero has to be caught before the steps are worked out.
  button.DrawFace(&blank.dc, RGB(200, 100, 50), RGB(100, 50, 0), CRect(0, 0, 4, 4), CRect(0, 0, 4, 0));
  EXPECT_EQ(blank.dc.GetPixel(1, 1), kCanvas);
  // Rising colours step with negative amounts.
  Canvas up(1, 4);
  button.DrawFace(&up.dc, RGB(0, 0, 0), RGB(40, 80, 120), CRect(0, 0, 1, 4), CRect(0, 0, 1, 4));
  EXPECT_EQ(up.dc.GetPixel(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(up.dc.GetPixel(0, 3), RGB(40, 80, 120));
}

TEST_F(BitmapButtonTest, DrawFrameShrinksTheCallersRectangle) {
  CNormalBitmapButton button;
  Canvas canvas(10, 10);
  CRect r(0, 0, 10, 10);
  button.DrawFrame(&canvas.dc, RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 64, 128), r);
  // The rectangle is passed by reference and loses one pixel on each side, the outline. The
  // highlight in row 1 and the shadow in row 8 lie inside what comes back, so a caller that fills
  // it paints over them.
  EXPECT_EQ(r, CRect(1, 1, 9, 9));
  EXPECT_EQ(canvas.dc.GetPixel(5, 0), RGB(0, 64, 128)) << "outline";
  EXPECT_EQ(canvas.dc.GetPixel(5, 1), RGB(255, 255, 255)) << "highlight at the top";
  EXPECT_EQ(canvas.dc.GetPixel(5, 8), RGB(0, 0, 0)) << "shadow at the bottom";
  EXPECT_EQ(canvas.dc.GetPixel(5, 5), kCanvas) << "no fill";
}

TEST_F(BitmapButtonTest, TranColorCutsFromTheNormalStateOnly) {
  // State 0 has a one-pixel grey border; the other states have grey in the
  // middle, which must not cut the shared region.
  CIMImage bordered;
  bordered.SetLoadInfo(WriteStrip(dir_.path(), "bordered.png",
                                  [](int s, int x, int y) {
                                    if (s == 0) return (x == 0 || y == 0 || x == 19 || y == 23) ? kGrey : kStates[0];
                                    return (x >= 8 && x < 12 && y >= 10 && y < 14) ? kGrey : kStates[s];
                                  })
                           .c_str(),
                       false);
  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 50, 50));
  ASSERT_TRUE(button.LoadButtonBitmap(&bordered, false));
  // Called after the picture is loaded, since the shape is cut from that picture at the size the
  // button has by then.
  ASSERT_TRUE(button.SetTranColor(kGrey));
  CRgn region;
  // GetWindowRgn copies into an existing region, so an empty one has to be created first.
  region.CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(button.GetWindowRgn(region), ERROR);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 20; ++x) {
      // The cut leaves x 1 to 18 and y 1 to 22. The grey block of the other states, x 8 to 11 and
      // y 10 to 13, must count as inside.
      const bool border = x == 0 || y == 0 || x == 19 || y == 23;
      ASSERT_EQ(region.PtInRegion(x, y), !border) << x << "," << y;
    }
  }
  EXPECT_FALSE(region.PtInRegion(20, 5)) << "the region is one state wide";
}

TEST_F(BitmapButtonTest, TranColorOfAStretchedStripShapesTheWholeButton) {
  // A 20 x 24 frame with a grey top-left pixel, stretched over 60 x 24: the
  // region is the button's size, the grey pixel cut three times as wide.
  CIMImage cornered;
  cornered.SetLoadInfo(WriteStrip(dir_.path(), "cornered.png",
                                  [](int s, int x, int y) { return s == 0 && x == 0 && y == 0 ? kGrey : kStates[s]; })
                           .c_str(),
                       false);
  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 60, 24));
  ASSERT_TRUE(button.LoadButtonBitmap(&cornered, true));
  ASSERT_TRUE(button.SetTranColor(kGrey));
  CRgn region;
  region.CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(button.GetWindowRgn(region), ERROR);
  // 60 / 20 = 3, so source pixel (0, 0) spreads over x 0 to 2; the height is not scaled, so row 1
  // is whole again.
  for (int x = 0; x < 3; ++x) EXPECT_FALSE(region.PtInRegion(x, 0)) << x;
  EXPECT_TRUE(region.PtInRegion(3, 0));
  EXPECT_TRUE(region.PtInRegion(0, 1));
  EXPECT_TRUE(region.PtInRegion(30, 12)) << "the caption's middle stays";
  EXPECT_TRUE(region.PtInRegion(59, 23)) << "the region reaches the button's far corner";
  EXPECT_FALSE(region.PtInRegion(60, 12));
}

TEST_F(BitmapButtonTest, HoverSoundPlaysOncePerEntry) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  // The WAV backend stands in for a sound device and writes a file for each sound played, numbered
  // from 1, so the tests count files to count sounds.
  plat::media::InstallSoundBackend(plat::media::MakeWavBackend(out.path().toStdString()));
  const std::filesystem::path folder = out.path().toStdString();
  auto played = [&](int n) { return std::filesystem::exists(folder / ("out-" + std::to_string(n) + ".wav")); };

  CNormalBitmapButtonEx button;
  Make(button, CRect(0, 0, 40, 20));
  Show();
  EXPECT_TRUE(CTrueBitmapButton::EnableSound(true));
  for (int i = 0; i < 3; ++i) Hover(button, 5 + i, 5);
  ASSERT_TRUE(WaitFor([&] { return played(1); }, 5000));
  // Absence can only be shown by waiting: messages are pumped for a while so that a sound wrongly
  // started has time to appear.
  testing_support::PumpFor(150);
  EXPECT_FALSE(played(2)) << "moves inside play nothing more";

  Away();
  Hover(button);
  EXPECT_TRUE(WaitFor([&] { return played(2); }, 5000)) << "a new entry plays again";

  // EnableSound returns the setting now in force, so switching off gives false.
  EXPECT_FALSE(CTrueBitmapButton::EnableSound(false));
  Away();
  Hover(button);
  testing_support::PumpFor(150);
  EXPECT_FALSE(played(3)) << "sound switched off";

  HINSTANCE widgetry = plat::ui::ModuleHandle("Widgetry");
  EXPECT_FALSE(AFCPlaySound(widgetry, "NO_SUCH_SOUND"));
  // The switch concerns hovering only: a direct call still plays. It yields file 3, which also
  // shows that the silent entry before it used up no number.
  EXPECT_TRUE(AFCPlaySound(widgetry, "WARN"));
  EXPECT_TRUE(WaitFor([&] { return played(3); }, 5000));
  // Dropped before the temporary folder it writes to goes out of scope.
  plat::media::ForgetSoundBackend();
}

TEST_F(BitmapButtonTest, RenderOfStatesAndColourButton) {
  ForcedButton strips[5];
  // The fourth entry stays 0 because hovering is no item state bit; the real mouse supplies it
  // below.
  const UINT extras[5] = {0, ODS_SELECTED, ODS_FOCUS, 0, ODS_DISABLED};
  // Each button is 20 x 24 already, so loading does not resize it, and its centre in the parent is
  // at x = 20 + i * 30, y = 22.
  for (int i = 0; i < 5; ++i) {
    Make(strips[i], CRect(10 + i * 30, 10, 30 + i * 30, 34), 100 + i);
    ASSERT_TRUE(strips[i].LoadButtonBitmap(&strip_, false));
    strips[i].extra = extras[i];
  }
  ForcedButton labelled;
  Make(labelled, CRect(170, 10, 250, 34), 110, "确定");
  labelled.LoadButtonBitmap(&L::m_ButtonResource.m_BackPic, true);

  ForcedColourButton colours[3];
  for (int i = 0; i < 3; ++i) Make(colours[i], CRect(10 + i * 70, 60, 70 + i * 70, 84), 200 + i);
  colours[1].extra = ODS_SELECTED;
  ForcedColourButton colourText;
  Make(colourText, CRect(220, 60, 300, 84), 210, "取消");
  Show();
  // The shown window gives its first button the focus; the focus goes to the
  // labelled button, whose face no check reads, so that the first shows normal.
  ASSERT_EQ(plat::ui::UserFocus(&parent_, 110), "");

  // One mouse hovers one button at a time: a render with the mouse on the
  // fourth strip button, then one with it on the third colour button.
  auto render = [&](const char* name) {
    const std::string path = testing_support::ArtefactPath("widgetry", name);
    EXPECT_FALSE(path.empty());
    std::string gbk;
    EXPECT_TRUE(plat::Utf8ToGbk(path, gbk));
    EXPECT_TRUE(plat::ui::RenderToPng(&parent_, gbk.c_str()));
    return QImage(QString::fromStdString(path));
  };
  Hover(strips[3]);
  QImage shot = render("buttons.png");
  ASSERT_FALSE(shot.isNull());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(C(shot.pixel(20 + i * 30, 22)), kStates[i]) << "strip state " << i;
  Hover(colours[2]);
  shot = render("buttons-colour-hovered.png");
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(C(shot.pixel(20 + 3 * 30, 22)), kStates[0]) << "the strip button the mouse left";
  // The colour button's default colours, face centre (line 12 of 24) by hand:
  // normal 255,255,255 -> 0,128,255 in steps of 10,5,0; pressed the other
  // way; hovered on the core 3 px in from the top with steps of 22 lines.
  EXPECT_EQ(C(shot.pixel(40, 72)), RGB(125, 190, 255)) << "colour button normal";
  EXPECT_EQ(C(shot.pixel(110, 72)), RGB(130, 193, 255)) << "colour button pressed";
  EXPECT_EQ(C(shot.pixel(180, 72)), RGB(145, 205, 255)) << "colour button hovered";
}

}  // namespace
