/*
 * Checks the transparent static and the hyperlink control by drawing them over a striped parent
 * window and by sending them simulated mouse input. The fixture creates the parent. Make puts a
 * plain static on it and hands that window to the control under test, Show must come before any
 * simulated input, and Render yields the pixels that are compared with SkinAt. The link tests
 * replace CQVHyperLink's static hooks for opening, starting and beeping, and keep registry keys
 * under a temporary root. TearDown puts all of these back.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "client/chatui/controls/QVHyperLink.h"
#include "client/chatui/controls/TransparentStatic.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Wnd.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr int kStatic = 11;

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The skin: diagonal stripes, so a control that paints any background of its
// own shows against it.
COLORREF SkinAt(int x, int y) { return ((x + y) / 4) % 2 ? RGB(90, 160, 220) : RGB(240, 220, 120); }

// Covers its whole client area with SkinAt, so a test can compute the background expected at each
// pixel. For example, x + y from 0 to 3 gives RGB(240, 220, 120) and 4 to 7 gives RGB(90, 160,
// 220).
class SkinnedParent : public CWnd {
 protected:
  // TRUE reports the background as erased, so no default fill takes part; OnPaint covers every
  // client pixel.
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    QImage skin(r.Width(), r.Height(), QImage::Format_RGB32);
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) skin.setPixelColor(x, y, Q(SkinAt(x, y)));
    CBitmap bitmap;
    bitmap.Attach(plat::ui::BitmapFromImage(skin));
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* old = memory.SelectObject(&bitmap);
    dc.BitBlt(0, 0, r.Width(), r.Height(), &memory, 0, 0, SRCCOPY);
    // A bitmap should not be deleted while a DC has it selected, so the old one goes back before
    // the locals are destroyed.
    memory.SelectObject(old);
  }
};

class StaticAndLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registry_.isValid());
    plat::SetRegistryRoot(registry_.path().toStdString());
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "skinned", WS_OVERLAPPED, CRect(0, 0, 240, 80), nullptr, 0));
  }
  // The hooks and the registry root are process-wide, and several hooks capture a test's locals by
  // reference, so none may stay set for the next test.
  void TearDown() override {
    parent_.DestroyWindow();
    CQVHyperLink::SetShellOpener(nullptr);
    CQVHyperLink::SetProgramStarter(nullptr);
    CQVHyperLink::SetBeepHook(nullptr);
    plat::SetRegistryRoot("");
  }
  // A plain static at `rect` subclassed by `control`.
  void Make(CStatic& control, const CRect& rect, const char* text) {
    auto* plain = new CStatic;
    // Nothing here deletes the heap object; the flag leaves that to the object itself.
    plain->m_bAutoDelete = true;
    ASSERT_TRUE(plain->Create(nullptr, text, WS_CHILD | WS_VISIBLE, rect, &parent_, kStatic));
    // The static is found by its id, so only one child with kStatic should exist at a time. Tests
    // that make several links destroy each one before making the next.
    ASSERT_TRUE(control.SubclassDlgItem(kStatic, &parent_));
  }
  // The controls take a person's input only on a window that shows.
  void Show() {
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(testing_support::WaitFor([&] { return parent_.GetWidget()->isVisible(); }));
  }
  // Draws the parent with its children, keeps a copy on disk for a person to look at, and returns
  // it as RGB32 for exact pixel comparison.
  QImage Render(const char* name) {
    QImage image = plat::ui::RenderToImage(&parent_).convertToFormat(QImage::Format_RGB32);
    image.save(QString::fromStdString(testing_support::ArtefactPath("chatcontrols", name)));
    return image;
  }
  static void SetDefault(const char* key, const char* value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The null value name addresses the key's default value. The size includes the terminating
    // zero, as REG_SZ data should.
    ASSERT_EQ(RegSetValueEx(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            static_cast<DWORD>(strlen(value) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }

  QTemporaryDir registry_;
  SkinnedParent parent_;
};

// Turns a Qt pixel into a COLORREF, dropping alpha. The two types hold red and blue in opposite
// byte order, so they cannot be compared directly.
COLORREF C(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }

TEST_F(StaticAndLinkTest, NewTextLeavesNoTraceOfTheOld) {
  CTransparentStatic label;
  const CRect at(20, 20, 200, 50);
  Make(label, at, "AAAA");
  label.SetTextColor(RGB(0, 0, 0));
  const QImage before = Render("static_aaaa.png");
  int inked = 0;
  for (int y = at.top; y < at.bottom; ++y)
    for (int x = at.left; x < at.right; ++x) inked += C(before.pixel(x, y)) != SkinAt(x, y);
  // Without enough inked pixels the check for leftovers would pass with nothing to compare.
  ASSERT_GT(inked, 20) << "AAAA is drawn, and nothing else is: " << inked;

  label.SetWindowText("B");
  const QImage after = Render("static_b.png");
  CClientDC dc(&label);
  const int bWidth = dc.GetTextExtent(CString("B")).cx;
  int left = 0;
  for (int y = at.top; y < at.bottom; ++y) {
    // Starts right of the new B, with two pixels of slack so that the edge of the letter is not
    // counted as old text.
    for (int x = at.left + bWidth + 2; x < at.right; ++x) {
      // Only pixels that AAAA had inked can show a trace of it; the others are skipped.
      if (C(before.pixel(x, y)) == SkinAt(x, y)) continue;
      left += C(after.pixel(x, y)) != SkinAt(x, y);
    }
  }
  EXPECT_EQ(left, 0) << "pixels of the old text still showing";
  int b = 0;
  for (int y = at.top; y < at.bottom; ++y)
    for (int x = at.left; x < at.left + bWidth; ++x) b += C(after.pixel(x, y)) != SkinAt(x, y);
  EXPECT_GT(b, 0) << "B is drawn";
}

TEST_F(StaticAndLinkTest, WithAnIconOnlyTheIconIsDrawn) {
  CTransparentStatic label;
  const CRect at(20, 20, 200, 50);
  Make(label, at, "hidden text");
  QImage icon(16, 16, QImage::Format_ARGB32);
  // This colour is in neither stripe, so an icon pixel cannot be mistaken for skin.
  icon.fill(QColor(250, 0, 250));
  HICON h = plat::ui::IconFromImage(icon);
  label.SetIcon(h, 16, 16);
  label.Invalidate();
  const QImage image = Render("static_icon.png");
  for (int y = at.top; y < at.bottom; ++y) {
    for (int x = at.left; x < at.right; ++x) {
      // The icon fills x and y from 20 to 35. The rest of the control must equal the skin, which
      // also proves that the text is not drawn.
      const bool inIcon = x < at.left + 16 && y < at.top + 16;
      const COLORREF want = inIcon ? RGB(250, 0, 250) : SkinAt(x, y);
      ASSERT_EQ(C(image.pixel(x, y)), want) << x << "," << y;
    }
  }
  DestroyIcon(h);
}

TEST_F(StaticAndLinkTest, EmptyTextShowsTheTargetAndEmptyTargetOpensTheText) {
  plat::ui::RecordingShell shell;
  {
    CQVHyperLink link;
    // The target is set before the window is attached, so that attaching to an empty text has
    // something to show.
    link.SetURL("http://example.test/a");
    Make(link, CRect(10, 10, 200, 30), "");
    CString text;
    link.GetWindowText(text);
    EXPECT_EQ(text, CString("http://example.test/a"));
    Render("link_target_as_text.png");
    link.DestroyWindow();
  }
  {
    CQVHyperLink link;
    Make(link, CRect(10, 40, 200, 60), "http://example.test/text");
    EXPECT_EQ(link.GetURL(), CString("http://example.test/text"));
    Show();
    ASSERT_EQ("", plat::ui::UserClick(&link, 5, 5));
    EXPECT_TRUE(testing_support::WaitFor([&] { return link.IsVisited(); }, 3000));
  }
  // The first link was never clicked, so the single request belongs to the second one.
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://example.test/text");
  EXPECT_EQ(requests[0].verb, CString("open"));
}

TEST_F(StaticAndLinkTest, FailedOpenWithoutARegisteredBrowserBeepsAndReports) {
  plat::ui::RecordingAnswerer answerer;
  std::vector<UINT> beeps;
  CQVHyperLink::SetBeepHook([&beeps](UINT t) { beeps.push_back(t); });
  // The opener fails, and the test's registry has no browser command to fall back on, so the
  // starter must stay unused and the user gets one beep and one box.
  CQVHyperLink::SetShellOpener([](const CString&) -> intptr_t { return SE_ERR_NOASSOC; });
  bool started = false;
  CQVHyperLink::SetProgramStarter([&started](const std::vector<std::string>&) { return started = true; });
  CQVHyperLink link;
  Make(link, CRect(10, 10, 200, 30), "http://a/b");
  Show();
  ASSERT_EQ("", plat::ui::UserClick(&link, 5, 5));
  ASSERT_TRUE(testing_support::WaitFor([&] { return !beeps.empty(); }, 3000));
  EXPECT_FALSE(link.IsVisited());
  EXPECT_FALSE(started);
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_EQ(beeps[0], static_cast<UINT>(MB_ICONEXCLAMATION));
  const auto boxes = answerer.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, CString("提示"));
  EXPECT_EQ(boxes[0].text, CString("Unable to open hyperlink:\n\nThere is no application associated\n"
                                   "with the given filename extension."));
  EXPECT_TRUE(boxes[0].type & MB_ICONEXCLAMATION);
}

TEST_F(StaticAndLinkTest, RegisteredBrowserGetsTheTargetAsOneArgument) {
  // The fallback command is found in two steps: the extension names a class, and the class holds
  // the open command.
  SetDefault(".htm", "htmlfile");
  SetDefault("htmlfile\\shell\\open\\command", "\"/opt/b/browser\" \"%1\"");
  plat::ui::RecordingAnswerer answerer;
  CQVHyperLink::SetShellOpener([](const CString&) -> intptr_t { return SE_ERR_NOASSOC; });
  std::vector<std::vector<std::string>> started;
  CQVHyperLink::SetProgramStarter([&started](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return true;
  });
  struct Case {
    const char* target;
  } cases[] = {{"http://a/b c;d"}, {"http://x/\"q\" & rm -rf ~"}, {"http://a/b\\ \"%1\""}};
  Show();
  for (const Case& c : cases) {
    started.clear();
    CQVHyperLink link;
    link.SetURL(c.target);
    Make(link, CRect(10, 10, 200, 30), "link");
    ASSERT_EQ("", plat::ui::UserClick(&link, 5, 5)) << c.target;
    EXPECT_TRUE(testing_support::WaitFor([&] { return link.IsVisited(); }, 3000)) << c.target;
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"/opt/b/browser", c.target}));
    link.DestroyWindow();
  }
  EXPECT_TRUE(answerer.MessageBoxes().empty());
}

TEST_F(StaticAndLinkTest, ErrorTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {0, "The operating system is out\nof memory or resources."},
      {2, "The specified file was not found."},
      {26, "A sharing violation occurred. "},
      {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
      {32, "The specified dynamic-link library was not found."},
      {33, "Unknown Error (33) occurred."},
      {-1, "Unknown Error (-1) occurred."},
  };
  // A code without a text of its own, negative ones included, gives the "Unknown Error" line with
  // its number.
  for (const Case& c : cases) EXPECT_EQ(CQVHyperLink::ErrorText(c.code), CString(c.text)) << c.code;
}

TEST_F(StaticAndLinkTest, StateColoursThroughTheReflectedColourMessage) {
  CQVHyperLink link;
  Make(link, CRect(10, 10, 200, 30), "http://a/");
  QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
  CBitmap bitmap;
  bitmap.Attach(plat::ui::BitmapFromImage(canvas));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&bitmap);
  auto ask = [&]() {
    // Sends the link the message a parent would reflect to it. The handler sets the text colour on
    // the DC passed in wParam, where it is read back, and the null brush leaves the background
    // unpainted.
    const LRESULT brush = link.SendMessage(OCM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(NULL_BRUSH));
    return dc.GetTextColor();
  };
  EXPECT_EQ(ask(), RGB(0, 0, 238));
  Show();
  ASSERT_EQ("", plat::ui::UserMove(&link, 2, 2));
  EXPECT_TRUE(testing_support::WaitFor([&] { return link.IsOver(); }, 3000));
  EXPECT_EQ(ask(), GetSysColor(COLOR_HIGHLIGHT));
  // Off the link, onto its window beside it.
  ASSERT_EQ("", plat::ui::UserMove(&parent_, 220, 20));
  EXPECT_TRUE(testing_support::WaitFor([&] { return !link.IsOver(); }, 3000));
  EXPECT_EQ(ask(), RGB(0, 0, 238));
  dc.SelectObject(old);
}

}  // namespace
