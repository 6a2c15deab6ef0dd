// The verification-code box: the check ignores case and refuses empty input,
// the characters share the inner width, an empty code leaves a framed white box.
#include "libs/uicontrols/VertifyStatic.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"

namespace {

// A host window with the code box 10 pixels inside it. The host is declared first and so destroyed
// last, after the control that lives in it.
struct Box {
  CWnd host;
  CVertifyStatic code;
  explicit Box(int width, int height = 30) {
    EXPECT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, width + 20, height + 20),
                              nullptr, 0));
    // The subclassed control outlives this constructor, so the static can't be a local. Setting
    // m_bAutoDelete leaves its deletion to the window's own end, which is why there is no delete
    // here.
    CStatic* plain = new CStatic;
    plain->m_bAutoDelete = true;
    EXPECT_TRUE(plain->CreateEx(0, "Static", "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + width, 10 + height),
                                &host, 401));
    EXPECT_TRUE(code.SubclassDlgItem(401, &host));
  }
  QImage Shot() { return plat::ui::RenderToImage(&code); }
};

TEST(VertifyStatic, CheckIgnoresCaseAndRefusesEmptyInput) {
  CVertifyStatic code;
  EXPECT_FALSE(code.CheckVertivy(""));  // even against an empty code
  EXPECT_FALSE(code.CheckVertivy(nullptr));
  code.SetVertifyText("aBc7");
  // Only case is forgiven: the shorter "abc" and the longer "abc77" fail, so neither side is
  // compared as a mere prefix.
  const struct {
    const char* input;
    bool ok;
  } cases[] = {{"aBc7", true}, {"ABC7", true}, {"abc7", true}, {"abc", false}, {"abc77", false}, {"", false},
               {"abd7", false}};
  for (const auto& c : cases) EXPECT_EQ(code.CheckVertivy(c.input) != FALSE, c.ok) << c.input;
}

TEST(VertifyStatic, CreatedCodeIsFourLowerCaseLetters) {
  CVertifyStatic code;
  // Works without a window, as does the check: the code is just text until it is painted.
  code.CreateVertify();
  const std::string made(static_cast<LPCTSTR>(code.GetVertifyText()));
  ASSERT_EQ(made.size(), 4u);
  for (char c : made) EXPECT_TRUE(c >= 'a' && c <= 'z') << made;
  std::string upper = made;
  // Plain arithmetic on the letter, valid because the loop above has checked for 'a' to 'z'.
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  EXPECT_TRUE(code.CheckVertivy(upper.c_str()));
}

TEST(VertifyStatic, SubclassingAddsNotifyAndAWideFont) {
  Box box(84);
  EXPECT_STREQ(box.code.GetRuntimeClass()->m_lpszClassName, "CVertifyStatic");
  EXPECT_TRUE(box.code.GetStyle() & SS_NOTIFY);
  LOGFONT lf{};
  ASSERT_NE(box.code.GetFont(), nullptr);
  box.code.GetFont()->GetLogFont(&lf);
  // The font set at subclassing. The width used for painting is worked out anew from the box and
  // the number of characters, as the next test shows.
  EXPECT_EQ(lf.lfWidth, 20);
  EXPECT_EQ(lf.lfWeight, 20);
}

TEST(VertifyStatic, EightCharactersInAnEightyFourPixelBoxAreTenWide) {
  Box box(84);
  box.code.SetVertifyText("AbCdEfGh");
  // Rendering comes first, because GetLastPaintFont reports the font of the latest paint.
  const QImage shot = box.Shot();
  EXPECT_EQ(box.code.GetLastPaintFont().lfWidth, 10);  // (84 - 4) / 8
  EXPECT_EQ(box.code.GetLastPaintFont().lfHeight, 26);  // 30 - 4
  int dark = 0;
  for (int y = 2; y < shot.height() - 2; ++y) {
    for (int x = 2; x < shot.width() - 2; ++x) dark += qGray(shot.pixel(x, y)) < 100;
  }
  // Counted 2 pixels inside the box, so the black frame can't supply the dark pixels.
  EXPECT_GT(dark, 40);
  // The eight characters fill the box from end to end: ink in its first and last tenth.
  auto inkBetween = [&](int x0, int x1) {
    int n = 0;
    for (int y = 2; y < shot.height() - 2; ++y) {
      for (int x = x0; x < x1; ++x) n += qGray(shot.pixel(x, y)) < 100;
    }
    return n;
  };
  // With cells 10 wide starting at x = 2, the first covers 2 to 11 and the eighth starts at 2 + 7
  // * 10 = 72 and ends at 81. Ink in both shows that the row neither stops short nor runs out of
  // the box.
  EXPECT_GT(inkBetween(2, 12), 5);
  EXPECT_GT(inkBetween(72, 82), 5);
  shot.save(QString::fromStdString(testing_support::ArtefactPath("widgetry", "vertify.png")));
}

TEST(VertifyStatic, EmptyCodePaintsOnlyTheFramedWhiteBox) {
  // No text is set, so the code is still empty when the box is painted.
  Box box(84);
  const QImage shot = box.Shot();
  ASSERT_EQ(shot.size(), QSize(84, 30));
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      // The frame is exactly one pixel wide. Every pixel is compared, so a single stray dot fails
      // the test and its position is printed.
      const bool edge = x == 0 || y == 0 || x == shot.width() - 1 || y == shot.height() - 1;
      ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFFu, edge ? 0u : 0xFFFFFFu) << x << "," << y;
    }
  }
}

}  // namespace
