// The chat controls in a dialog built from a template and painted by the
// default skin, hovered and clicked through the toolkit's input.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "client/chatui/controls/ButtonST.h"
#include "client/chatui/controls/QVHyperLink.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMFaceGo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/media/PlaySound.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ParentPixels.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

// Checks the chat controls by what they paint and by what they report to their dialog. SetUp loads
// the skin, registers a template with six controls and creates the dialog, whose OnInitDialog ties
// the member objects to the controls by id. The tests then send mouse input or messages, wait
// until the effect has arrived, and compare a rendering of the dialog with the skin's own pixels
// or look at the commands and callbacks the dialog recorded. The skin and the common link
// resources have to be ready before the dialog is created.
constexpr UINT kTemplate = 9411;
// These ids tie the template's items to the SubclassDlgItem calls, and the recorded commands carry
// them too.
constexpr int kCheck = 1001, kDefault = 1002, kSeeThrough = 1003, kLabel = 1004, kLink = 1005, kPicture = 1006;
// A private message, handed to SetMenuCallback and recorded by the dialog's handler.
constexpr UINT kMenuCallback = WM_USER + 77;

// The byte orders differ: QRgb has red in the high colour byte and COLORREF in the lowest, so
// (200, 30, 30) turns from 0xC81E1E into 0x1E1EC8.
COLORREF C(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }

// Keeps a record of the commands and menu callbacks it receives, so that a test can count them
// after the event.
class SkinnedDlg : public CIMFaceGo {
 public:
  SkinnedDlg() : CIMFaceGo(kTemplate) {
    OnMessage(kMenuCallback, [this](WPARAM w, LPARAM l) -> LRESULT {
      callbacks.push_back({w, l});
      return 0;
    });
  }
  BOOL OnInitDialog() override {
    // The base class goes first; the controls are bound to their objects after it has done its own
    // setup.
    CIMFaceGo::OnInitDialog();
    check.SubclassDlgItem(kCheck, this);
    def.SubclassDlgItem(kDefault, this);
    seeThrough.SubclassDlgItem(kSeeThrough, this);
    label.SubclassDlgItem(kLabel, this);
    link.SubclassDlgItem(kLink, this);
    picture.SubclassDlgItem(kPicture, this);
    return TRUE;
  }
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    // Recorded before the base class sees it, so the record does not depend on how the command is
    // handled.
    commands.push_back(w);
    return CIMFaceGo::OnCommand(w, l);
  }
  // The low word of a command is the control's id and the high word its notification code. A menu
  // command has code 0, so Count(32771, 0) finds a chosen menu item.
  int Count(int id, UINT code) const {
    int n = 0;
    for (WPARAM w : commands) n += LOWORD(w) == id && HIWORD(w) == code;
    return n;
  }
  // A control's rectangle in the dialog's client coordinates.
  CRect Place(CWnd* ctl) {
    CRect r;
    // GetWindowRect answers in screen coordinates; converted to client ones, the result indexes
    // directly into a rendering of the dialog.
    ctl->GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
  }

  // Members of the dialog, so that they live as long as the windows they are attached to.
  CButtonST check, def, seeThrough, picture;
  CTransparentStatic label;
  CQVHyperLink link;
  std::vector<WPARAM> commands;
  std::vector<std::pair<WPARAM, LPARAM>> callbacks;
};

class SkinnedDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test programs are built into the program folder, where the default skin
    // is. Loaded for each test, so that a missing skin fails every test
    // rather than skipping them.
    plat::SetProgramFolder("");
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    // Paired with DestoryCommResource in TearDown.
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "skinned";
    t.cx = 200;
    t.cy = 120;
    t.style = WS_POPUP;
    t.items = {
        {kCheck, "Button", "", 10, 10, 30, 16, BS_OWNERDRAW | WS_TABSTOP},
        {kDefault, "Button", "OK", 50, 10, 40, 16, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {kSeeThrough, "Button", "", 100, 10, 20, 16, BS_PUSHBUTTON},
        {kLabel, "Static", "AAAA", 10, 40, 80, 12, 0},
        {kLink, "Static", "", 10, 60, 100, 12, 0},
        {kPicture, "Button", "", 130, 40, 40, 30, BS_PUSHBUTTON},
    };
    // Must come before Create, which finds the template by its id.
    plat::ui::RegisterDialogTemplate(nullptr, t);
    ASSERT_TRUE(dlg_.Create(kTemplate));
    dlg_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The window goes before the resources its controls may use. This also runs after a test that
    // has already destroyed the dialog.
    dlg_.DestroyWindow();
    CIMImageLink::DestoryCommResource();
  }

  // Converts to RGB32 so that pictures can be compared as a whole, and saves a copy under the
  // given name for looking at afterwards.
  QImage Render(const char* png) {
    const QImage image = plat::ui::RenderToImage(&dlg_).convertToFormat(QImage::Format_RGB32);
    image.save(QString::fromStdString(testing_support::ArtefactPath("chatcontrols", png)));
    return image;
  }
  // What the skin paints under `ctl`, in dialog coordinates.
  QImage Skin(CWnd* ctl) { return plat::ui::ParentPixelsUnder(ctl).convertToFormat(QImage::Format_RGB32); }
  // The pixels are fully opaque, so an icon drawn from them shows exactly this colour.
  static HICON Solid(COLORREF c, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    return plat::ui::IconFromImage(image);
  }
  // A person's click near the control's corner: "" once delivered.
  static std::string Click(CWnd* ctl) { return plat::ui::UserClick(ctl, 3, 3); }
  // The mouse off every control, to the dialog's empty bottom-right corner.
  std::string MoveAway() {
    // Four pixels in from the corner is still inside the client area but clear of the six
    // controls.
    CRect client;
    dlg_.GetClientRect(&client);
    return plat::ui::UserMove(&dlg_, client.right - 4, client.bottom - 4);
  }

  SkinnedDlg dlg_;
};

TEST_F(SkinnedDialogTest, OwnerDrawTemplateIsACheckBoxDefaultAnswersAndDoubleClickIsTwoClicks) {
  // The template gives this button BS_OWNERDRAW, and that style is what makes it a check box here.
  ASSERT_TRUE(dlg_.check.IsCheckBox());
  EXPECT_FALSE(dlg_.def.IsCheckBox());
  EXPECT_TRUE(dlg_.def.SendMessage(WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
  EXPECT_FALSE(dlg_.check.SendMessage(WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);

  const CRect at = dlg_.Place(&dlg_.check);
  // Three clicks give checked, unchecked, checked: click % 2 is 1, 0, 1.
  for (int click = 1; click <= 3; ++click) {
    ASSERT_EQ("", Click(&dlg_.check)) << click;
    // Looked at with the mouse gone, as the hovered button shows its edge.
    ASSERT_EQ("", MoveAway());
    ASSERT_TRUE(testing_support::WaitFor([&] { return !dlg_.check.IsHovered(); }));
    // The command arrives through the message queue, so the state is read after the count has
    // caught up.
    ASSERT_TRUE(testing_support::WaitFor([&] { return dlg_.Count(kCheck, BN_CLICKED) == click; }));
    const LRESULT want = click % 2;
    EXPECT_EQ(dlg_.check.SendMessage(BM_GETCHECK, 0, 0), want) << click;
    const QImage shot = Render(want ? "skinned_checked.png" : "skinned_unchecked.png");
    // Checked: the flat button's sunken edge stays; else no edge, the face only.
    EXPECT_EQ(C(shot.pixel(at.left, at.top)), want ? GetSysColor(COLOR_BTNSHADOW) : GetSysColor(COLOR_BTNFACE))
        << click;
    EXPECT_EQ(C(shot.pixel(at.right - 1, at.bottom - 1)),
              want ? GetSysColor(COLOR_BTNHILIGHT) : GetSysColor(COLOR_BTNFACE))
        << click;
  }

  // Starts the count afresh for the double-click.
  dlg_.commands.clear();
  ASSERT_EQ("", plat::ui::UserClick(&dlg_.def, 3, 3, false, true));
  ASSERT_TRUE(testing_support::WaitFor([&] { return dlg_.Count(kDefault, BN_CLICKED) >= 2; }));
  // Gives a surplus third command time to arrive; without the pause the exact count could pass too
  // early.
  testing_support::PumpFor(50);
  EXPECT_EQ(dlg_.Count(kDefault, BN_CLICKED), 2);
}

TEST_F(SkinnedDialogTest, TransparentButtonShowsTheSkinAndKeepsItUntilFreed) {
  // As on the log-in dialog: a 12 x 12 icon, no border, the skin behind.
  CButtonST& b = dlg_.seeThrough;
  // 0 means success. The icon differs from the skin behind it, so the two areas can be told apart.
  ASSERT_EQ(b.SetIcons(Solid(RGB(200, 30, 30), 12), 0), 0u);
  // Without this a border or focus mark could cover skin pixels that are compared below.
  b.SetDrawValue(false, false);
  // Drops whatever was copied so far, so the picture compared below is built from the skin at the
  // present place.
  b.FreeBackground(true);
  ASSERT_TRUE(b.IsTransparent());
  const CRect at = dlg_.Place(&b);
  const QImage skin = Skin(&b);
  const QImage shot = Render("skinned_transparent_button.png");
  CRect client;
  b.GetClientRect(&client);
  // The icon is centred in the client area, and the rest must equal the skin pixel for pixel.
  const CPoint icon((client.Width() - 12) / 2, (client.Height() - 12) / 2);
  int skinPixels = 0;
  for (int y = 0; y < client.Height(); ++y)
    for (int x = 0; x < client.Width(); ++x) {
      const bool inIcon = x >= icon.x && x < icon.x + 12 && y >= icon.y && y < icon.y + 12;
      const COLORREF want = inIcon ? RGB(200, 30, 30) : C(skin.pixel(x, y));
      ASSERT_EQ(C(shot.pixel(at.left + x, at.top + y)), want) << x << "," << y;
      skinPixels += !inIcon;
    }
  // Guards against a button no larger than its icon, for which the skin would not have been
  // tested.
  ASSERT_GT(skinPixels, 0);

  // Moved elsewhere, the button still shows the pixels it copied first ...
  b.SetIcons(nullptr, 0);
  // Moved without FreeBackground, which is what leaves the old copy in use.
  b.MoveWindow(10, 140, client.Width(), client.Height());
  const CRect moved = dlg_.Place(&b);
  const QImage there = Skin(&b);
  // If both places looked alike, the checks below could not tell a kept copy from a new one.
  ASSERT_NE(there, skin) << "the skin must differ between the two places for this check";
  QImage seen = Render("skinned_transparent_cached.png").copy(moved.left, moved.top, moved.Width(), moved.Height());
  EXPECT_EQ(seen, skin);
  // ... until it is told to copy them again.
  b.FreeBackground(true);
  seen = Render("skinned_transparent_freed.png").copy(moved.left, moved.top, moved.Width(), moved.Height());
  EXPECT_EQ(seen, there);
  // A system colour change drops the copy too.
  b.MoveWindow(at.left, at.top, client.Width(), client.Height());
  // Back at the first place, the button would still show the second place's pixels if this message
  // did not drop the copy.
  b.SendMessage(WM_SYSCOLORCHANGE, 0, 0);
  seen = Render("skinned_transparent_syscolour.png").copy(at.left, at.top, at.Width(), at.Height());
  EXPECT_EQ(seen, skin);
}

TEST_F(SkinnedDialogTest, TransparentStaticLeavesNoTraceOfTheOldText) {
  CTransparentStatic& label = dlg_.label;
  const CRect at = dlg_.Place(&label);
  // What the label's area looks like without text, used below to tell ink from background.
  const QImage skin = Skin(&label);
  const QImage aaaa = Render("skinned_static_aaaa.png");
  int inked = 0;
  for (int y = 0; y < at.Height(); ++y)
    for (int x = 0; x < at.Width(); ++x) inked += aaaa.pixel(at.left + x, at.top + y) != skin.pixel(x, y);
  // Makes sure that the old text was really drawn; otherwise its absence later would prove
  // nothing.
  ASSERT_GT(inked, 20);

  label.SetWindowText("B");
  const QImage b = Render("skinned_static_b.png");
  // The same static made with "B" from the start.
  dlg_.DestroyWindow();
  // A second dialog from the same template puts the label at the same place on the same skin, so
  // the pictures can be compared at equal coordinates.
  SkinnedDlg fresh;
  ASSERT_TRUE(fresh.Create(kTemplate));
  fresh.ShowWindow(SW_SHOW);
  fresh.label.SetWindowText("B");
  const QImage ref = plat::ui::RenderToImage(&fresh).convertToFormat(QImage::Format_RGB32);
  int differ = 0, ink = 0;
  for (int y = 0; y < at.Height(); ++y)
    for (int x = 0; x < at.Width(); ++x) {
      const QRgb p = b.pixel(at.left + x, at.top + y);
      // Any difference counts, whether a remnant of the old text or damage to the background.
      differ += p != ref.pixel(at.left + x, at.top + y);
      // Looks at pixels that were inked in AAAA and are inked now; one that is bare skin in the
      // reference is a remnant.
      if (aaaa.pixel(at.left + x, at.top + y) != skin.pixel(x, y) && p != skin.pixel(x, y)) {
        // A pixel of the old text that is not the background: only "B" may stand there.
        ink += ref.pixel(at.left + x, at.top + y) == skin.pixel(x, y);
      }
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(ink, 0) << "pixels of AAAA still showing";

  // With an icon: the icon, and no text.
  HICON icon = Solid(RGB(250, 0, 250), 10);
  // The icon is drawn in the label's top-left corner, not centred as on the buttons.
  fresh.label.SetIcon(icon, 10, 10);
  fresh.label.Invalidate();
  const QImage withIcon = plat::ui::RenderToImage(&fresh).convertToFormat(QImage::Format_RGB32);
  withIcon.save(QString::fromStdString(testing_support::ArtefactPath("chatcontrols", "skinned_static_icon.png")));
  for (int y = 0; y < at.Height(); ++y)
    for (int x = 0; x < at.Width(); ++x) {
      const bool inIcon = x < 10 && y < 10;
      const COLORREF want = inIcon ? RGB(250, 0, 250) : C(skin.pixel(x, y));
      ASSERT_EQ(C(withIcon.pixel(at.left + x, at.top + y)), want) << x << "," << y;
    }
  // The window goes first, as the label still holds the icon's handle.
  fresh.DestroyWindow();
  DestroyIcon(icon);
}

TEST_F(SkinnedDialogTest, HoverAndClickSoundsPlayOnTheDevice) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  // This backend writes what is played into numbered files in the folder, so out-1.wav is the
  // first sound and out-2.wav the second.
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + out.path().toStdString()));
  // Different lengths and byte patterns, so that one sound cannot be taken for the other.
  std::vector<BYTE> hover(800), click(1200);
  for (size_t i = 0; i < hover.size(); ++i) hover[i] = static_cast<BYTE>(i * 3 + 1);
  for (size_t i = 0; i < click.size(); ++i) click[i] = static_cast<BYTE>(i * 7 + 5);
  const std::string hoverFile = out.path().toStdString() + "/hover.wav";
  const std::string clickFile = out.path().toStdString() + "/click.wav";
  sound_test::WriteAll(hoverFile, sound_test::WaveFile(1, 1, 8000, 16, hover));
  sound_test::WriteAll(clickFile, sound_test::WaveFile(1, 1, 8000, 16, click));
  auto played = [&](const char* name) {
    const std::vector<BYTE> file = sound_test::ReadAll(out.path().toStdString() + "/" + name);
    plat::media::WavInfo info;
    // A file that is missing or half written yields an empty result, and WaitFor simply tries
    // again.
    if (!plat::media::ParseWav(file.data(), file.size(), info)) return std::vector<BYTE>();
    return std::vector<BYTE>(file.begin() + info.dataOffset, file.begin() + info.dataOffset + info.dataBytes);
  };

  CButtonST& b = dlg_.def;
  // The flag picks the occasion: true for the hover sound, false for the click sound.
  b.SetSound(hoverFile, true);
  b.SetSound(clickFile, false);
  ASSERT_EQ("", plat::ui::UserMove(&b, 4, 4));
  EXPECT_TRUE(testing_support::WaitFor([&] { return played("out-1.wav") == hover; }, 5000));
  EXPECT_TRUE(b.IsHovered());
  // Moving on within the button plays nothing more.
  ASSERT_EQ("", plat::ui::UserMove(&b, 6, 6));
  ASSERT_EQ("", Click(&b));
  EXPECT_TRUE(testing_support::WaitFor([&] { return played("out-2.wav") == click; }, 5000));
  // A third file would mean that the second move or the click had played the hover sound again.
  EXPECT_FALSE(std::filesystem::exists(out.path().toStdString() + "/out-3.wav"));
  // Stops playback before the backend is switched, so nothing is left writing into the folder when
  // it is removed.
  PlaySound(nullptr, nullptr, 0);
  plat::media::SetSoundBackend("null");
}

TEST_F(SkinnedDialogTest, BitmapsWithTransparentKeyAndIdlePicture) {
  CButtonST& b = dlg_.picture;
  // In: red with a key-coloured (magenta) corner; out: blue.
  QImage in(10, 10, QImage::Format_RGB32), outImage(10, 10, QImage::Format_RGB32);
  // The key colour fills the 4 x 4 corner, so pixel (1, 1) has to be see-through and pixel (7, 7)
  // red.
  in.fill(QColor(220, 0, 0));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) in.setPixelColor(x, y, QColor(255, 0, 255));
  outImage.fill(QColor(0, 0, 200));
  ASSERT_EQ(b.SetBitmaps(plat::ui::BitmapFromImage(in), RGB(255, 0, 255), plat::ui::BitmapFromImage(outImage),
                         RGB(255, 0, 255)),
            0u);
  // Green occurs in neither picture, so a green pixel is the button's face. It is set for both
  // states, so hovering does not change the face.
  b.SetColor(CButtonST::kColorBkIn, RGB(10, 200, 10), false);
  b.SetColor(CButtonST::kColorBkOut, RGB(10, 200, 10), false);
  const CRect at = dlg_.Place(&b);
  CRect client;
  b.GetClientRect(&client);
  // The picture is centred in the button; this is its top-left corner in dialog coordinates.
  const CPoint img(at.left + (client.Width() - 10) / 2, at.top + (client.Height() - 10) / 2);
  QImage shot = Render("skinned_bitmap_rest.png");
  EXPECT_EQ(C(shot.pixel(img.x + 1, img.y + 1)), RGB(0, 0, 200)) << "the idle picture at rest";
  ASSERT_EQ("", plat::ui::UserMove(&b, 3, 3));
  // The hover state has to be in before the picture is taken, or the idle one would still show.
  ASSERT_TRUE(testing_support::WaitFor([&] { return b.IsHovered(); }, 3000));
  shot = Render("skinned_bitmap_hover.png");
  EXPECT_EQ(C(shot.pixel(img.x + 1, img.y + 1)), RGB(10, 200, 10)) << "the key colour shows the face";
  EXPECT_EQ(C(shot.pixel(img.x + 7, img.y + 7)), RGB(220, 0, 0));
  // Null takes the pictures away again and counts as success.
  EXPECT_EQ(b.SetBitmaps(nullptr, 0), 0u);
}

TEST_F(SkinnedDialogTest, IconsAndCursorFromResources) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string iconFile = dir.path().toStdString() + "/in.png";
  QImage icon(8, 8, QImage::Format_ARGB32);
  icon.fill(QColor(200, 100, 50));
  ASSERT_TRUE(icon.save(QString::fromStdString(iconFile)));
  HINSTANCE module = AfxGetResourceHandle();
  plat::ui::RegisterResourceFile(module, plat::ui::ResourceType::Icon, 7701, iconFile);
  plat::ui::RegisterResourceFile(module, plat::ui::ResourceType::Cursor, 7702, iconFile);

  CButtonST& b = dlg_.picture;
  // A missing resource is reported as 1, where success is 0.
  EXPECT_EQ(b.SetIconsFromResources(7799, 0), 1u) << "no such icon";
  // kGreyOut derives the idle icon from the given one by turning it grey.
  ASSERT_EQ(b.SetIconsFromResources(7701, CButtonST::kGreyOut), 0u);
  const CRect at = dlg_.Place(&b);
  CRect client;
  b.GetClientRect(&client);
  const QImage shot = Render("skinned_icon_resource.png");
  // With the usual weights 0.299, 0.587 and 0.114, (200, 100, 50) gives 59.8 + 58.7 + 5.7 = 124.2,
  // hence 124 in each channel.
  EXPECT_EQ(C(shot.pixel(at.left + client.Width() / 2, at.top + client.Height() / 2)), RGB(124, 124, 124));

  // The window system asks the button for its cursor (its own message).
  EXPECT_NE(b.SendMessage(WM_SETCURSOR, 0, 0), TRUE) << "the class cursor without one of its own";
  ASSERT_TRUE(b.SetBtnCursor(7702));
  // TRUE tells the window system that the button has set the cursor itself.
  EXPECT_EQ(b.SendMessage(WM_SETCURSOR, 0, 0), TRUE);
  EXPECT_FALSE(b.SetBtnCursor(7798)) << "no such cursor";
  // Removes what was registered for this module, so later tests do not find ids whose file has
  // gone with the folder.
  plat::ui::ClearResources(module);
}

TEST_F(SkinnedDialogTest, MenuCallbackIsToldBeforeTheMenuOpens) {
  plat::ui::RecordingAnswerer answerer;
  // Queued before the click, so the menu is answered at once instead of waiting for a person.
  answerer.QueueMenuCommand(32771);
  CMenu menu, sub;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(sub.CreatePopupMenu());
  sub.AppendMenu(MF_STRING, 32771, "First");
  // Detach keeps the handle valid when the CMenu goes out of scope; the parent menu it is appended
  // to owns it from then on.
  const HMENU subHandle = sub.Detach();
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subHandle), "sub");
  CButtonST& b = dlg_.def;
  // The second window receives the chosen command, which is why the dialog can count it.
  b.SetMenu(menu.Detach(), dlg_.GetSafeHwnd());
  b.SetMenuCallback(dlg_.GetSafeHwnd(), kMenuCallback, 42);
  ASSERT_EQ("", Click(&b));
  ASSERT_TRUE(testing_support::WaitFor([&] { return dlg_.Count(32771, 0) == 1; }));
  ASSERT_EQ(dlg_.callbacks.size(), 1u);
  // The callback gets the handle of the submenu, not of the menu passed to SetMenu, together with
  // the value 42 given above.
  EXPECT_EQ(dlg_.callbacks[0].first, reinterpret_cast<WPARAM>(subHandle));
  EXPECT_EQ(dlg_.callbacks[0].second, 42);
}

TEST_F(SkinnedDialogTest, TooltipsShowTheirText) {
  CButtonST& b = dlg_.def;
  EXPECT_EQ(b.GetToolTip(), nullptr) << "made on first use";
  b.SetTooltipText("Send the message");
  ASSERT_NE(b.GetToolTip(), nullptr);
  EXPECT_EQ(std::string(b.GetToolTip()->GetToolText(&b)), "Send the message");
  b.SetTooltipText("Send now");
  // Setting a text again replaces the old one; a second tool on the same button would make this 2.
  EXPECT_EQ(b.GetToolTip()->GetToolCount(), 1);
  EXPECT_EQ(std::string(b.GetToolTip()->GetToolText(&b)), "Send now");

  // The link's tip shows its target, also after a new target is set.
  CQVHyperLink& link = dlg_.link;
  // Unlike the button's tip, this one exists without the test having set any text.
  ASSERT_NE(link.GetToolTip(), nullptr);
  link.SetURL("http://example.test/x");
  EXPECT_EQ(std::string(link.GetToolTip()->GetToolText(&link)), "http://example.test/x");
}

}  // namespace
