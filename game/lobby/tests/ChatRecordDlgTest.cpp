// The chat record viewer: where it stands below its owner, what it shows and
// how it looks; and the chat skin folder it and the friend chat share.
#include "game/lobby/ChatRecordDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/tests/LobbyScratch.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "testing/common/Artefacts.h"

namespace {

// These tests drive the real record dialog against a fixed screen of 1280 by 1024 and skin files
// written to a scratch folder. The first checks how the skin list picks the chat skin folder. The
// others set the owner's rectangle, create the window, wait for it to be exposed and hand it text.
// They then read back geometry, text and format, or count pixels in a rendered image.
class ChatRecordDlgTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    const RECT screen{0, 0, 1280, 1024}, work{0, 0, 1280, 984};
    plat::ui::SetScreenForTests(&screen, &work);
  }
  void TearDown() override {
    plat::ui::SetScreenForTests(nullptr, nullptr);
    LobbyScratch::TearDown();
  }
};

// Without a file, with an empty name or with the name in another section, the folder falls back to
// Skin0. The comparison is case-sensitive, so the fallback must begin with "lobby" and a named
// skin's folder with "Lobby".
TEST_F(ChatRecordDlgTest, SkinFolderFromTheSkinList) {
  struct Row {
    const char* skinIni;  // null: no file
    const char* folder;
  } rows[] = {
      {nullptr, "lobby/Skins/Skin0/ChatDlg/"},
      {"[DefaultSkin]\nName=\n", "lobby/Skins/Skin0/ChatDlg/"},
      {"[Other]\nName=Skin2\n", "lobby/Skins/Skin0/ChatDlg/"},
      {"[DefaultSkin]\nName=Skin2\n", "Lobby/Skins/Skin2/ChatDlg/"},
  };
  for (const Row& row : rows) {
    // Clears the previous row's file, so a null row really runs without one.
    std::filesystem::remove(root_ / "Lobby/Skins/Skin.ini");
    if (row.skinIni) Write("Lobby/Skins/Skin.ini", row.skinIni);
    EXPECT_EQ(LobbyChatSkinFolder(), row.folder) << (row.skinIni ? row.skinIni : "no file");
  }
  // The last row's Skin.ini is still on disk, so this depends on the Skin2 row staying last.
  CChatRecordDlg dlg;
  EXPECT_EQ(dlg.m_strSkinFolder, "Lobby/Skins/Skin2/ChatDlg/");
}

TEST_F(ChatRecordDlgTest, StandsBelowItsOwnerAndShowsTheTextInBlack) {
  CChatRecordDlg dlg;
  dlg.m_rcOwner = CRect(100, 100, 500, 400);
  ASSERT_TRUE(dlg.Create(IDD_CHAT_RECORD));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  EXPECT_TRUE(dlg.IsWindowVisible());
  CRect window;
  dlg.GetWindowRect(&window);
  // The window keeps the owner's left and right edges, starts at its bottom edge, 400, and is 150
  // high, hence 550.
  EXPECT_EQ((std::vector<LONG>{window.left, window.top, window.right, window.bottom}),
            (std::vector<LONG>{100, 400, 500, 550}));
  CRect client, edit;
  dlg.GetClientRect(&client);
  dlg.m_richRecord.GetWindowRect(&edit);
  dlg.ScreenToClient(&edit);
  EXPECT_EQ(edit.TopLeft(), CPoint(5, 10));
  // With the left edge at 5, a width 10 less than the client's leaves 5 on the right; from top 10,
  // the height reaches the client's bottom.
  EXPECT_EQ(edit.Width(), client.Width() - 10);
  EXPECT_EQ(edit.Height(), client.Height() - 10);

  const char shown[] = "a[表情]b";
  // The dialog takes ownership of the buffer and gets no length, so the copy includes the
  // terminating zero.
  auto text = std::make_unique<char[]>(sizeof shown);
  std::memcpy(text.get(), shown, sizeof shown);
  dlg.ShowRecordText(std::move(text));
  CString now;
  dlg.m_richRecord.GetWindowText(now);
  EXPECT_EQ(std::string(now), shown);
  // Selects the whole text, because CFM_COLOR stays in the mask only when the colour is the same
  // throughout the selection.
  dlg.m_richRecord.SetSel(0, -1);
  CHARFORMAT cf;
  dlg.m_richRecord.GetSelectionCharFormat(cf);
  EXPECT_TRUE(cf.dwMask & CFM_COLOR);
  EXPECT_EQ(cf.crTextColor, RGB(0, 0, 0));
  // Drops the selection so no highlight colours the later rendering.
  dlg.m_richRecord.SetSel(-1, -1);
  // Shown again: the old text goes.
  const char again[] = "hello";
  auto second = std::make_unique<char[]>(sizeof again);
  std::memcpy(second.get(), again, sizeof again);
  dlg.ShowRecordText(std::move(second));
  dlg.m_richRecord.GetWindowText(now);
  EXPECT_EQ(std::string(now), again);
  // The first buffer was moved away, so the mixed text needs a fresh copy before the picture is
  // taken.
  auto third = std::make_unique<char[]>(sizeof shown);
  std::memcpy(third.get(), shown, sizeof shown);
  dlg.ShowRecordText(std::move(third));

  const QImage img = plat::ui::RenderToImage(&dlg);
  const std::string path = testing_support::ArtefactPath("lobby", "chat_record.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  ASSERT_EQ(img.size(), QSize(400, 150));
  // This point lies outside the edit, which starts at (5, 10); the next lies inside it, well below
  // the first line.
  EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 255, 255)) << "the window's own background";
  EXPECT_EQ(img.pixelColor(200, 120), QColor(255, 255, 255)) << "the record's background";
  int black = 0, coloured = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 5; x < 120; ++x) {
      const QColor c = img.pixelColor(x, y);
      black += c.lightness() < 60;
      // Saturation alone can be high in nearly black pixels, so brightness must pass too.
      coloured += c.saturation() > 60 && c.value() > 60;
    }
  EXPECT_GT(black, 30) << "dark strokes of the text on its first line";
  EXPECT_EQ(coloured, 0) << "the text is black";
  dlg.DestroyWindow();
}

TEST_F(ChatRecordDlgTest, ScrollBarTakesTheChatSkinsColours) {
  // The skin files must exist before the dialog is constructed, since its constructor already
  // settles the skin folder.
  Write("Lobby/Skins/Skin.ini", "[DefaultSkin]\nName=Skin2\n");
  Write("Lobby/Skins/Skin2/ChatDlg/skin.ini",
        "[ScrollBar]\nTrack=255,0,0\nThumb=0,0,255\nThumbHot=0,0,255\nArrow=0,255,0\nArrowDown=0,255,0\n");
  // Declared before the dialog, so it is destroyed after it.
  CSkinMaker engine;
  CChatRecordDlg dlg;
  dlg.m_rcOwner = CRect(100, 100, 500, 400);
  ASSERT_TRUE(dlg.Create(IDD_CHAT_RECORD));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  std::string lines;
  // Sixty lines cannot fit in an edit about 140 pixels high, so there is something to scroll.
  for (int i = 0; i < 60; ++i) lines += "line " + std::to_string(i) + "\r\n";
  auto text = std::make_unique<char[]>(lines.size() + 1);
  std::memcpy(text.get(), lines.c_str(), lines.size() + 1);
  dlg.ShowRecordText(std::move(text));
  const QImage img = plat::ui::RenderToImage(&dlg);
  const std::string path = testing_support::ArtefactPath("lobby", "chat_record_scrolled.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  int track = 0, thumb = 0;
  for (int y = 10; y < img.height(); ++y)
    for (int x = img.width() - 30; x < img.width(); ++x) {
      track += img.pixelColor(x, y) == QColor(255, 0, 0);
      thumb += img.pixelColor(x, y) == QColor(0, 0, 255);
    }
  EXPECT_GT(track, 50) << "the track in the skin's colour";
  EXPECT_GT(thumb, 50) << "the thumb in the skin's colour";
  dlg.DestroyWindow();
}

}  // namespace
