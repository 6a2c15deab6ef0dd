// The table window as a person sees and uses it: the default skin and skins
// changed key by key, what is painted where, the title-bar buttons, the
// routing of the mouse to the desk, the player menu, show mode at a
// 1024 x 768 screen, the rules for leaving, and the exit-request and
// game-over dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/tablebase/BaseGameDesk.h"
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/BaseGameOverDlg.h"
#include "game/tablebase/ChatOutputDlg.h"
#include "game/tablebase/GameAvDlg.h"
#include "game/tablebase/RequestExitDlg.h"
#include "game/tablebase/tests/GameWindowFixture.h"
#include "game/tablebase/tests/TablekitTestUtil.h"
#include "platform/core/Tick.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/deskhost/DeskHost.h"
#include "testing/deskhost/DeskState.h"

using tablekit_test::GameWindowTest;
using tablekit_test::Msg;
using tablekit_test::Le;
using tablekit_test::Player;
using tablekit_test::Rgb;
using tablekit_test::TestGameDlg;
using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace {

// ---- skin and painting ----

TEST_F(GameWindowTest, DefaultSkinShowsTitleDeskAndButtons) {
  Open(Desk());
  const QImage img = Render("window.png");
  ASSERT_EQ(img.width(), 800);
  ASSERT_EQ(img.height(), 600);
  // The desk index is 2 in the description and is shown counted from one, hence 第3桌.
  EXPECT_EQ(window_->GetTitleText(), CString("您当前的位置 >> 掷骰子 [房间A 第3桌]"));
  // Title text in white in the title band, desk text in the skin's yellow.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(40, 5, 300, 20), 0xFFFFFFFF, 40), 20);
  // The desk's origin is 12,40 in the window and DrawGameDesk writes at 40,40 from there, so the
  // text starts at 52,80.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(12 + 40, 40 + 40, 120, 24), 0xFFFFFF00, 60), 10);
  // The marker pixel at the desk's top-left corner; the cloth next to it.
  EXPECT_EQ(Rgb(img.pixel(12, 40)), 0x010203u);
  EXPECT_EQ(Rgb(img.pixel(300, 300)), 0x1E6B3Au);
  // Close, minimise, bank, settings and help show; maximise is disabled and
  // restore hidden outside show mode.
  for (UINT id : {IDC_GAME_BTN_CLOSE, IDC_GAME_BTN_MINIMIZE, IDC_GAME_BTN_BANK, IDC_GAME_BTN_SETTING, IDC_GAME_BTN_HELP,
                  IDC_GAME_BTN_MAXIMIZE})
    EXPECT_TRUE(window_->GetDlgItem(id)->IsWindowVisible()) << id;
  EXPECT_FALSE(window_->GetDlgItem(IDC_GAME_BTN_MAXIMIZE)->IsWindowEnabled());
  EXPECT_FALSE(window_->GetDlgItem(IDC_GAME_BTN_MAXRESTORE)->IsWindowVisible());
  // The close button's red face with its white cross at 770,5.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(771, 6, 20, 18), 0xFFC8463C, 30), 50);
  EXPECT_GT(testing_support::PixelsNear(img, QRect(771, 6, 20, 18), 0xFFFFFFFF, 40), 10);
  // The help button's glyph. SkinKeysAreReadAsWritten looks at the same rectangle and finds it
  // empty once the button's position key is removed.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(694, 5, 22, 20), 0xFFFFFFFF, 40), 5);
  // The hidden restore button is passed over by this check, and the disabled maximise button is
  // expected to answer "disabled" to the pointer.
  ExpectControlsUsable(window_, TitleButtons());
}

TEST_F(GameWindowTest, SkinKeysAreReadAsWritten) {
  const std::string skin = Skin("red", {{"GameDesk", "TextColor", "255,0,0"},
                                        {"Color", "HighLight", "1,2,3"},
                                        {"Color", "HighLightText", "4,5,6"},
                                        {"Button", "BtnHelpPos", nullptr}});
  Open(Desk(), skin);
  // Three different values per colour, so that a swap of red and blue would show: the skin's
  // "1,2,3" is red, green, blue, and red has to end up where GetRValue reads it.
  EXPECT_EQ(window_->m_clrHighLight, RGB(1, 2, 3));
  EXPECT_EQ(GetRValue(window_->m_clrHighLight), 1);
  EXPECT_EQ(GetBValue(window_->m_clrHighLight), 3);
  EXPECT_EQ(window_->m_clrHighLightText, RGB(4, 5, 6));
  // A button whose position key is missing from the skin stays hidden.
  EXPECT_FALSE(window_->GetDlgItem(IDC_GAME_BTN_HELP)->IsWindowVisible());
  const QImage img = Render("window-red-text.png");
  EXPECT_GT(testing_support::PixelsNear(img, QRect(12 + 40, 40 + 40, 120, 24), 0xFFFF0000, 60), 10);
  // Exactly none of the default yellow in the same rectangle: the skin's colour replaces it and is
  // not painted over it.
  EXPECT_EQ(testing_support::PixelsNear(img, QRect(12 + 40, 40 + 40, 120, 24), 0xFFFFFF00, 60), 0);
  // Where help would be, the title band only: no white glyph.
  EXPECT_EQ(testing_support::PixelsNear(img, QRect(694, 5, 22, 20), 0xFFFFFFFF, 40), 0);
}

TEST_F(GameWindowTest, WithoutBackgroundNoKeyIsRead) {
  const std::string skin =
      Skin("nobg", {{"GameDesk", "DeskRect", "10,40,500,500"}, {"Title", "TitleHeight", "40"}}, {"BackGround.bmp"});
  // The last argument skips the wait for the window to be exposed; this test reads only the values
  // taken from the skin, not the picture.
  Open(Desk(), skin, false);
  // The skin asks for a desk rectangle and a title height of 40, but with the background picture
  // left out the rectangle stays empty and the title keeps its 25.
  const RECT desk = window_->GetDeskRect();
  EXPECT_TRUE(desk.left == 0 && desk.top == 0 && desk.right == 0 && desk.bottom == 0);
  EXPECT_EQ(window_->m_rcTitle.bottom, 25);
}

TEST_F(GameWindowTest, OnlyWhatIsInvalidatedIsDrawn) {
  Open(Desk());
  // Both parts must have been painted once before the counters are cleared, or a first paint still
  // pending would be counted as a result of the invalidation below.
  ASSERT_TRUE(WaitFor([&] { return window_->deskDraws > 0 && window_->titleDraws > 0; }));
  window_->deskDraws = 0;
  window_->titleDraws = 0;
  window_->InvalidateRect(&window_->m_rcTitle, FALSE);
  ASSERT_TRUE(WaitFor([&] { return window_->titleDraws > 0; }));
  // Leaves time for an unwanted desk paint to arrive after the title's, since a zero read at once
  // would prove little.
  QTest::qWait(20);
  EXPECT_EQ(window_->deskDraws, 0);

  const RECT desk = window_->GetDeskRect();
  // InvalidateDesk is given window coordinates, so the desk's own offset is added: with the
  // default skin, 112,140 to 132,160.
  const RECT part{desk.left + 100, desk.top + 100, desk.left + 120, desk.top + 120};
  window_->titleDraws = 0;
  window_->InvalidateDesk(part, FALSE);
  ASSERT_TRUE(WaitFor([&] { return window_->deskDraws > 0; }));
  EXPECT_EQ(window_->titleDraws, 0);
}

// ---- title-bar buttons ----

TEST_F(GameWindowTest, BankDependsOnRoomAndRound) {
  // One room and round state with the outcome of a click on the bank button. The mode is compared
  // just for "sent", where room type 1 gives 0 and type 2 gives 1.
  struct Case {
    uint8_t roomType;
    bool inRound;
    const char* expect;  // "disabled", "box" or "sent"
    uint8_t mode;
  } cases[] = {{0, false, "disabled", 0}, {1, true, "box", 0}, {1, false, "sent", 0}, {2, false, "sent", 1}};
  for (const Case& c : cases) {
    deskhost::DeskDescription d = Desk();
    d.scoringUnit = c.roomType;
    Open(d);
    // Set after Open, because Open builds a new desk and a flag set earlier would belong to the
    // old one.
    desk_->SetInGameStart(c.inRound ? TRUE : FALSE);
    // answers_ is not rebuilt between the cases, so boxes are counted from here and not from zero.
    const size_t boxes = answers_.MessageBoxes().size();
    const std::string clicked = plat::ui::UserClickItem(window_, IDC_GAME_BTN_BANK);
    if (std::string(c.expect) == "disabled") {
      EXPECT_EQ(clicked, "disabled");
    } else if (std::string(c.expect) == "box") {
      EXPECT_EQ(clicked, "");
      ASSERT_EQ(answers_.MessageBoxes().size(), boxes + 1);
      EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "您正在游戏，请等待游戏结束后再打开保险箱");
      EXPECT_TRUE(desk_->SentWith(0x6517).empty());
    } else {
      EXPECT_EQ(clicked, "");
      const auto sent = desk_->SentWith(0x6517);
      ASSERT_EQ(sent.size(), 1u) << int(c.roomType);
      ASSERT_EQ(sent[0].size(), 10u);
      // Ten bytes: length 0x000A and id 0x6517, then a 4-byte value that is only required not to
      // be zero, the mode byte and a byte that is 1 in both sent cases.
      EXPECT_EQ(sent[0].substr(0, 4), std::string("\x0a\x00\x17\x65", 4));
      EXPECT_NE(sent[0].substr(4, 4), std::string(4, '\0'));
      EXPECT_EQ(static_cast<uint8_t>(sent[0][8]), c.mode);
      EXPECT_EQ(static_cast<uint8_t>(sent[0][9]), 1);
    }
    // Called by hand so that each case gets its own folder, host and window. The SetUp after the
    // last case leaves a fresh fixture for the TearDown that googletest runs itself.
    TearDown();
    SetUp();
  }
}

TEST_F(GameWindowTest, HelpOpensTheGamePageOfTheSite) {
  plat::ui::RecordingShell shell;
  Open(Desk());
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_HELP), "");
  EXPECT_TRUE(shell.Requests().empty());  // no site configured

  // The path is relative and resolves in this test's own folder. The site is written while the
  // window is open and the next click already uses it, so the setting is not fixed at opening.
  WritePrivateProfileStringA("Web", "Site", "http://127.0.0.1:8080", "lobby/config.ini");
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_HELP), "");
  ASSERT_EQ(shell.Requests().size(), 1u);
  // The id is the gameId 7 of Desk(), added to the configured site.
  EXPECT_EQ(std::string(shell.Requests()[0].file), "http://127.0.0.1:8080/client/game.aspx?id=7");
}

TEST_F(GameWindowTest, CloseButtonAsksOnlyWhenRoundsAreOwed) {
  deskhost::DeskDescription d = Desk();
  d.privateDesk = 1;
  d.minRounds = 3;
  Open(d);
  // One round played of the three required on a private desk, so rounds are still owed and closing
  // has to ask first.
  desk_->SetRounds(1);
  int shown = 0;
  answers_.QueueDialog([&](CDialog* dlg) {
    ++shown;
    dlg->EndDialog(IDCANCEL);
  });
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_CLOSE), "");
  EXPECT_EQ(shown, 1);
  ASSERT_FALSE(answers_.Dialogs().empty());
  EXPECT_EQ(answers_.Dialogs().back(), IDD_REQUEST_EXIT);
  // Lets the event loop run, so that a leave message or a game end that was merely queued would
  // show up in the checks below.
  QTest::qWait(1);
  EXPECT_TRUE(desk_->SentWith(0x2202).empty());
  EXPECT_FALSE(desk_->IsGameEnded());

  // Before the first round the window just closes.
  desk_->SetRounds(0);
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_CLOSE), "");
  ASSERT_TRUE(WaitFor([&] { return desk_->IsGameEnded(); }));
  // The leave message is a bare header: length 4, id 0x2202.
  EXPECT_EQ(desk_->SentWith(0x2202), std::vector<std::string>{std::string("\x04\x00\x02\x22", 4)});
  // Still the one dialog from the first click; the second click asked nothing.
  EXPECT_EQ(answers_.Dialogs().size(), 1u);
}

// ---- leaving ----

TEST_F(GameWindowTest, SpectatorLeavesAtOnceAndKeepsHisSoundSettings) {
  deskhost::DeskDescription d = Desk();
  // Desk() has already put the own player in chair 1, so he is replaced there by Sit (400) and
  // listed among that chair's watchers instead.
  d.self = Player(300, "Wat", 9, 0);
  d.chairs[1].watchers.push_back(d.self);
  d.chairs[1].seated = Player(400, "Sit", 9, 1);
  WritePrivateProfileStringA("Game", "Volume", "37", config_.c_str());
  Open(d);
  // A round is running, the state in which a seated player is asked before leaving. A spectator is
  // not.
  desk_->SetInGameStart(TRUE);
  window_->SetSound(false);
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_CLOSE), "");
  ASSERT_TRUE(WaitFor([&] { return desk_->IsGameEnded(); }));
  // The whole list is compared: Open cleared it, so the leave message is the one thing sent since
  // the window was shown.
  EXPECT_EQ(desk_->sent, std::vector<std::string>{std::string("\x04\x00\x02\x22", 4)});
  // The desk has let go of its window, so TearDown takes its second branch and deletes the two
  // separately.
  EXPECT_EQ(desk_->GetGameDlg(), nullptr);
  // The stored flag is the reverse of the setting: sound off is written as KeepSilence 1. The
  // volume, put in the file before the window opened, has to survive that save.
  EXPECT_EQ(IniInt(config_, "Game", "KeepSilence"), 1);
  EXPECT_EQ(IniInt(config_, "Game", "Volume"), 37);
  EXPECT_TRUE(answers_.Dialogs().empty());
}

TEST_F(GameWindowTest, SeatedPlayerInARoundIsAskedAtMostOncePer40Seconds) {
  // Set up before the window opens, so that times taken from this clock start at 1000000 and move
  // only through Advance.
  plat::ScopedTestClock clock(1000000);
  Open(Desk());
  desk_->SetInGameStart(TRUE);
  auto close = [&] { ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_CLOSE), ""); };
  answers_.QueueDialog([](CDialog* dlg) { dlg->EndDialog(IDCANCEL); });
  close();
  ASSERT_TRUE(WaitFor([&] { return answers_.Dialogs().size() == 1; }));
  EXPECT_EQ(answers_.Dialogs()[0], IDD_REQUEST_EXIT);

  // Exactly 40000 ms after the first question is still too early: the player gets a message box
  // and no second dialog.
  plat::TestClock::Advance(40000);
  const size_t boxes = answers_.MessageBoxes().size();
  close();
  ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == boxes + 1; }));
  EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "请稍等片刻再请求离开\n谢谢合作");
  EXPECT_EQ(answers_.Dialogs().size(), 1u);

  // One millisecond more is enough. It also shows that the refused attempt did not restart the
  // wait, which still counts from the first question.
  plat::TestClock::Advance(1);
  answers_.QueueDialog([](CDialog* dlg) { dlg->EndDialog(IDCANCEL); });
  close();
  ASSERT_TRUE(WaitFor([&] { return answers_.Dialogs().size() == 2; }));
  EXPECT_TRUE(desk_->SentWith(0x2202).empty());
  EXPECT_FALSE(desk_->IsGameEnded());
}

// ---- mouse ----

TEST_F(GameWindowTest, DeskGetsClicksInDeskCoordinates) {
  Open(Desk());
  const RECT desk = window_->GetDeskRect();
  // The click is given in window coordinates, and the desk has to receive it less its own origin,
  // as 5,7.
  ASSERT_EQ(plat::ui::UserClick(window_, desk.left + 5, desk.top + 7), "");
  ASSERT_EQ(window_->events.size(), 1u);
  EXPECT_EQ(window_->events[0].first, "LDown");
  EXPECT_EQ(window_->events[0].second, CPoint(5, 7));

  // Not a quick-start desk: no menu, but the desk hears the right button.
  window_->m_rcChairInfo[1] = RECT{220, 100, 300, 200};
  ASSERT_EQ(plat::ui::UserClick(window_, 250, 150, true), "");
  EXPECT_TRUE(answers_.Menus().empty());
  ASSERT_EQ(window_->events.size(), 2u);
  EXPECT_EQ(window_->events[1].first, "RUp");
  // With the default skin's desk at 12,40 this is 238,110.
  EXPECT_EQ(window_->events[1].second, CPoint(250 - desk.left, 150 - desk.top));
}

TEST_F(GameWindowTest, PlayerMenuGreysWhatDoesNotApply) {
  // Returns the flags of the entry with this id. For an id not in the menu it returns all bits
  // set, MF_GRAYED included, so the checks that an entry is not grey fail when the entry is
  // absent.
  auto flagsOf = [](const plat::ui::MenuRequest& m, UINT id) -> UINT {
    for (const plat::ui::MenuEntry& e : m.entries)
      if (e.id == id) return e.flags;
    return 0xFFFFFFFF;
  };
  // Own chair.
  {
    deskhost::DeskDescription d = Desk();
    // The menu belongs to quick-start desks; DeskGetsClicksInDeskCoordinates makes the same right
    // click without this flag and gets none.
    d.quickStart = 1;
    Open(d);
    // Clear of the skin's video frames in the desk's corners.
    window_->m_rcChairInfo[1] = RECT{220, 100, 300, 200};
    ASSERT_EQ(plat::ui::UserClick(window_, 250, 150, true), "");
    ASSERT_EQ(answers_.Menus().size(), 1u);
    const auto m = answers_.Menus()[0];
    for (UINT id : {ID_PLAYER_CALL, ID_PLAYER_PRESENT_ROSE, ID_PLAYER_PRESENT_EGG, ID_PLAYER_ADD_FRIEND,
                    ID_PLAYER_ADD_BLACKLIST, ID_PLAYER_KICK_SPECTATOR})
      EXPECT_TRUE(flagsOf(m, id) & MF_GRAYED) << id;
    EXPECT_FALSE(flagsOf(m, ID_PLAYER_VIEW_INFO) & MF_GRAYED);
    // The menu does not swallow the click: the desk still hears the right button.
    ASSERT_EQ(window_->events.size(), 1u);
    EXPECT_EQ(window_->events[0].first, "RUp");
    TearDown();
    SetUp();
  }
  // Kicking a spectator: own level, target seated or not, target level.
  struct Case {
    // Kicking needs a target who is not seated and whose level is below one's own. Level 2 against
    // an unseated 1 passes; 1 against 1 and 2 against 2 fail on level, and a seated target of
    // level 0 fails on the seat.
    uint8_t ownLevel;
    uint8_t targetSeated;
    uint8_t targetLevel;
    bool enabled;
  } cases[] = {{2, 0, 1, true}, {1, 0, 1, false}, {2, 1, 0, false}, {2, 0, 2, false}};
  for (const Case& c : cases) {
    deskhost::DeskDescription d = Desk();
    d.quickStart = 1;
    d.self.userKind = c.ownLevel;
    // Desk() copied the own player into chair 1 before his level was set, so the copy has to be
    // made again.
    d.chairs[1].seated = d.self;
    d.chairs[2].seated = Player(200, "Bob", 10, c.targetSeated, c.targetLevel);
    Open(d);
    window_->m_rcChairInfo[2] = RECT{300, 100, 400, 200};
    // The menus recorded in earlier cases are still in answers_, so the new one is looked for at
    // the end.
    const size_t menus = answers_.Menus().size();
    ASSERT_EQ(plat::ui::UserClick(window_, 350, 150, true), "");
    ASSERT_EQ(answers_.Menus().size(), menus + 1);
    const auto m = answers_.Menus().back();
    EXPECT_EQ((flagsOf(m, ID_PLAYER_KICK_SPECTATOR) & MF_GRAYED) == 0, c.enabled)
        << int(c.ownLevel) << int(c.targetSeated) << int(c.targetLevel);
    EXPECT_TRUE(flagsOf(m, ID_PLAYER_ADD_BLACKLIST) & MF_GRAYED);
    EXPECT_FALSE(flagsOf(m, ID_PLAYER_CALL) & MF_GRAYED);
    EXPECT_EQ(window_->GetSafeHwnd() != nullptr, true);
    TearDown();
    SetUp();
  }
}

// ---- show mode ----

class ShowModeTest : public GameWindowTest {
 protected:
  // Opens the window in show mode on a screen of fixed size. The extra keys are written after the
  // show-mode key, so one that repeats it would win.
  void OpenShowMode(const std::vector<std::vector<const char*>>& extra = {}) {
    const RECT screen{0, 0, 1024, 768}, work{0, 0, 1024, 738};
    // Has to come before Open, since the window takes its size from the work area as it opens. The
    // work area is 30 pixels lower than the screen; TearDown puts the real values back.
    plat::ui::SetScreenForTests(&screen, &work);
    std::vector<std::vector<const char*>> keys = {{"GameDesk", "DeskShowModle", "1"}};
    keys.insert(keys.end(), extra.begin(), extra.end());
    Open(Desk(), Skin("show", keys));
    // The seat panels start at the window's corner; a game module places
    // them, here on the desk, clear of the title and the borders.
    for (int chair = 0; chair < 6; ++chair) {
      CGameAvDlg* panel = window_->m_pGameAvDlg[chair];
      // A desk with fewer than six chairs may have no panel, or none with a window, for the higher
      // numbers.
      if (!panel || !panel->GetSafeHwnd()) continue;
      CRect r;
      panel->GetWindowRect(&r);
      // Three panels to a row: chair 4 goes to x 100 + 190 * 1 = 290 and y 100 + 200 * 1 = 300, at
      // its own size.
      panel->MoveWindow(100 + 190 * (chair % 3), 100 + 200 * (chair / 3), r.Width(), r.Height());
    }
  }
};

TEST_F(ShowModeTest, DeskGetsClicksWhereItDraws) {
  OpenShowMode();
  // The desk draws in client coordinates here: a click inside the desk
  // reaches it at the same point, left and right button alike.
  const RECT desk = window_->GetDeskRect();
  ASSERT_EQ(plat::ui::UserClick(window_, desk.left + 5, desk.top + 7), "");
  ASSERT_EQ(plat::ui::UserClick(window_, desk.left + 20, desk.top + 400, true), "");
  ASSERT_EQ(window_->events.size(), 2u);
  // Unlike outside show mode, the desk's origin is not taken off the point.
  EXPECT_EQ(window_->events[0], std::make_pair(std::string("LDown"), CPoint(desk.left + 5, desk.top + 7)));
  EXPECT_EQ(window_->events[1], std::make_pair(std::string("RUp"), CPoint(desk.left + 20, desk.top + 400)));
}

TEST_F(ShowModeTest, FillsTheWorkAreaWithCutCornersAndButtonsAtTheRight) {
  OpenShowMode();
  CRect w;
  window_->GetWindowRect(&w);
  // The height is the work area's 738 and not the screen's 768.
  EXPECT_EQ(w, CRect(0, 0, 1024, 738)) << w.left << "," << w.top << "," << w.right << "," << w.bottom;
  const QImage img = Render("window-show-mode.png");
  ASSERT_EQ(img.width(), 1024);
  ASSERT_EQ(img.height(), 738);
  CRect close;
  window_->GetDlgItem(IDC_GAME_BTN_CLOSE)->GetWindowRect(&close);
  window_->ScreenToClient(&close);
  EXPECT_EQ(close.right, 1024 - 8);
  EXPECT_EQ(close.top, 0);
  // From close leftwards: restore (in maximise's place), minimise, help,
  // settings, bank, each touching the next, all at the top edge.
  auto rectOf = [&](UINT id) {
    CRect r;
    window_->GetDlgItem(id)->GetWindowRect(&r);
    window_->ScreenToClient(&r);
    return r;
  };
  const UINT row[] = {IDC_GAME_BTN_CLOSE, IDC_GAME_BTN_MAXRESTORE, IDC_GAME_BTN_MINIMIZE, IDC_GAME_BTN_HELP,
                      IDC_GAME_BTN_SETTING, IDC_GAME_BTN_BANK};
  for (size_t i = 1; i < std::size(row); ++i) {
    // Each button's right edge is the left edge of the one before it, so a gap or an overlap of
    // even one pixel fails.
    EXPECT_EQ(rectOf(row[i]).right, rectOf(row[i - 1]).left) << row[i];
    EXPECT_EQ(rectOf(row[i]).top, 0) << row[i];
  }
  // Only one of the two shows at a time, so they can share a place.
  EXPECT_EQ(rectOf(IDC_GAME_BTN_MAXIMIZE).left, rectOf(IDC_GAME_BTN_MAXRESTORE).left);
  // Close's face at its new place; maximise hidden, restore shown.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(close.left + 1, 1, 20, 18), 0xFFC8463C, 30), 50);
  EXPECT_FALSE(window_->GetDlgItem(IDC_GAME_BTN_MAXIMIZE)->IsWindowVisible());
  EXPECT_TRUE(window_->GetDlgItem(IDC_GAME_BTN_MAXRESTORE)->IsWindowVisible());
  // The desk's marker at the client's corner, the title's text in its band.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(40, 5, 300, 20), 0xFFFFFFFF, 40), 20);
  ExpectControlsUsable(window_, TitleButtons());

  // The region leaves out exactly the corner pixels of the key colour.
  CRgn rgn;
  // GetWindowRgn copies into a region that already exists, so a dummy one is made first.
  rgn.CreateRectRgn(0, 0, 1, 1);
  ASSERT_NE(window_->GetWindowRgn(rgn), 0);
  // The key colour is whatever the background picture has in its top-left pixel, not a constant.
  const COLORREF key = window_->m_dcMem.GetPixel(0, 0);
  const int T = 40, L = 12, R = 12;
  // Top-left, bottom-left, bottom-right and top-right: 40 pixels square at the top and 12 at the
  // bottom.
  const CRect corners[4] = {CRect(0, 0, T, T), CRect(0, 738 - L, L, 738), CRect(1024 - R, 738 - R, 1024, 738),
                            CRect(1024 - R, 0, 1024, T)};
  int cut = 0;
  for (int y = 0; y < 738; ++y)
    for (int x = 0; x < 1024; ++x) {
      bool inCorner = false;
      for (const CRect& c : corners) inCorner |= c.PtInRect(CPoint(x, y)) != FALSE;
      if (!inCorner && (x % 7 || y % 7)) continue;  // the body: a sample is enough
      const bool keyed = window_->m_dcMem.GetPixel(x, y) == key;
      // A pixel of the key colour outside the four corners has to stay in the region; just those
      // inside them are cut.
      const bool expectOut = inCorner && keyed;
      ASSERT_EQ(rgn.PtInRegion(x, y) == FALSE, expectOut) << x << "," << y;
      cut += expectOut;
    }
  // Guards against a pass with nothing cut: over 40 pixels must be out in total.
  EXPECT_GT(cut, 4 * 10);
}

TEST_F(ShowModeTest, BordersGiveTheirHitCodesAndSizeEdges) {
  OpenShowMode();
  // Fixed at first: the borders are plain client area.
  CPoint top(500, 3);
  // WM_NCHITTEST carries screen coordinates, while the points in this test are the window's own.
  window_->ClientToScreen(&top);
  EXPECT_EQ(window_->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(top.x, top.y)), HTCLIENT);

  window_->m_bFixedInShowMode = FALSE;
  // From here the window records system commands and does not pass them on, so a press on a border
  // starts no real sizing.
  window_->recordSysCommands = true;
  // A point in client coordinates, the hit code it has to give and the edge of the sizing command.
  // In the 1024 by 738 window, x 1018 and y 733 lie 6 and 5 pixels from the far edges.
  struct Case {
    CPoint at;
    LRESULT hit;
    UINT edge;
  } cases[] = {{{500, 3}, HTTOP, WMSZ_TOP},           {{5, 3}, HTTOPLEFT, WMSZ_TOPLEFT},
               {{5, 300}, HTLEFT, WMSZ_LEFT},         {{5, 733}, HTBOTTOMLEFT, WMSZ_BOTTOMLEFT},
               {{500, 733}, HTBOTTOM, WMSZ_BOTTOM},   {{1018, 733}, HTBOTTOMRIGHT, WMSZ_BOTTOMRIGHT},
               {{1018, 300}, HTRIGHT, WMSZ_RIGHT},    {{1018, 3}, HTTOPRIGHT, WMSZ_TOPRIGHT}};
  for (const Case& c : cases) {
    CPoint s = c.at;
    window_->ClientToScreen(&s);
    EXPECT_EQ(window_->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y)), c.hit) << c.at.x << "," << c.at.y;
    window_->sysCommands.clear();
    // A person presses the border there.
    ASSERT_EQ(plat::ui::UserClick(window_, c.at.x, c.at.y), "");
    ASSERT_TRUE(WaitFor([&] { return !window_->sysCommands.empty(); }));
    // The edge is added to the command: WMSZ_TOP is 3, so a press on the top border gives 0xF003.
    EXPECT_EQ(window_->sysCommands[0], SC_SIZE + c.edge);
  }
  // The desk area is not a border.
  CPoint mid(500, 300);
  window_->ClientToScreen(&mid);
  EXPECT_EQ(window_->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(mid.x, mid.y)), HTCLIENT);
  // The minimum tracking size.
  MINMAXINFO mmi{};
  window_->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // The structure was zeroed before the message, so these values come from the window's own
  // handling.
  EXPECT_EQ(mmi.ptMinTrackSize.x, 400);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 300);
}

// The chat keeps to the bottom-left corner at every size: the input at the
// bottom, its buttons in a row right over it, the chat pane over those.
TEST_F(ShowModeTest, ChatInputSitsRightUnderItsButtonsAtAnySize) {
  OpenShowMode();
  auto rectOf = [&](CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    window_->ScreenToClient(&r);
    return r;
  };
  const CSize sizes[] = {CSize(1024, 738), CSize(800, 560)};
  for (const CSize& size : sizes) {
    // The window already has the first size from opening; only the second needs a move, which
    // makes the layout run again.
    if (size != sizes[0]) window_->MoveWindow(0, 0, size.cx, size.cy);
    CRect client;
    window_->GetClientRect(&client);
    ASSERT_EQ(client.Size(), size);
    const QImage img = Render(size == sizes[0] ? "window-show-mode-chat.png" : "window-show-mode-chat-small.png");
    ASSERT_TRUE(window_->m_editChatInput.IsWindowVisible());
    const CRect input = rectOf(&window_->m_editChatInput);
    EXPECT_EQ(input.left, 604);
    // The input keeps its distance from the bottom: its lower edge is at 718 in the 738 high
    // window and at 540 in the 560 high one.
    EXPECT_EQ(input.bottom, client.bottom - 20);
    // Each button: on the row over the input, inside the window, its face
    // drawn where it is now.
    int rowLeft = client.right, rowRight = 0;
    for (CBmpButton* b : {&window_->m_btnSelChat, &window_->m_btnSelFont, &window_->m_btnSelColor,
                          &window_->m_btnSelEmote, &window_->m_btnSendChat}) {
      ASSERT_TRUE(b->IsWindowVisible()) << b->GetDlgCtrlID();
      const CRect r = rectOf(b);
      // Two pixels of play between the buttons' lower edge and the input's top, above or below.
      EXPECT_LE(std::abs(input.top - r.bottom), 2) << b->GetDlgCtrlID() << " " << r.bottom << " " << input.top;
      EXPECT_TRUE(CRect(client).PtInRect(r.TopLeft()) && r.right <= client.right) << b->GetDlgCtrlID();
      rowLeft = std::min<int>(rowLeft, r.left);
      rowRight = std::max<int>(rowRight, r.right);
      // Sampled two pixels in from the button's corner, in the picture taken after the move, so a
      // face left at its old place would be noticed.
      const QRgb face = Rgb(img.pixel(r.left + 2, r.top + 2));
      // Blue or green, plain or under the mouse; grey when disabled.
      const std::set<QRgb> faces = {0x3A78C2u, 0x5C98E0u, 0x3C9A4Au, 0x56BA64u, 0x8A8A8Au};
      EXPECT_EQ(faces.count(face), 1u) << b->GetDlgCtrlID() << " " << std::hex << face;
    }
    // The row lies over the input, not beside it.
    EXPECT_LE(rowLeft, input.left + 2);
    EXPECT_GT(rowRight, input.right);
    // The input shows its own background under the row.
    EXPECT_GT(testing_support::PixelsNear(img, QRect(input.left + 2, input.top + 2, input.Width() - 4, input.Height() - 4),
                                          0xFF0C0C40, 12),
              (input.Width() - 4) * (input.Height() - 4) / 2);
    // The chat pane sits over the row.
    const CRect pane = rectOf(window_->GetChatOutput());
    EXPECT_EQ(pane.left, 604);
    // The 20 pixels between the pane and the input are the room for the row of buttons.
    EXPECT_LE(std::abs(pane.bottom - (input.top - 20)), 2);
    ExpectControlsUsable(window_, {IDC_GAME_BTN_SEL_CHAT, IDC_GAME_BTN_SEL_EMOTE, IDC_GAME_BTN_SEND_CHAT});
  }
  // A person types into the input where it now is.
  ASSERT_EQ(plat::ui::UserClick(&window_->m_editChatInput, 5, 5), "");
  ASSERT_EQ(plat::ui::UserKey(&window_->m_editChatInput, "hi"), "");
  CString typed;
  window_->m_editChatInput.GetWindowText(typed);
  EXPECT_EQ(typed, CString("hi"));
}

TEST_F(ShowModeTest, WrongMinimumSizeIsReportedAndTheWindowStillOpens) {
  OpenShowMode({{"MoveDlgData", "DlgMinOffsetW", "700"}});
  bool told = false;
  // Other boxes may have been shown too, so the whole list is searched for this text.
  for (const auto& b : answers_.MessageBoxes()) told |= std::string(b.text) == "窗口大小设置有误";
  EXPECT_TRUE(told);
  EXPECT_TRUE(window_->IsWindowVisible());
}

// ---- the exit-request dialog ----

TEST_F(GameWindowTest, ExitRequestSendsReasonsUpTo50Bytes) {
  Open(Desk());
  std::string fifty;
  for (int i = 0; i < 25; ++i) fifty += "走";
  // The limit is in bytes, and the test relies on two bytes per character here. In UTF-8 the same
  // 25 characters would take 75, and this check would stop the test.
  ASSERT_EQ(fifty.size(), 50u);
  {
    CRequestExitDlg dlg(window_);
    // Queued before DoModal, which returns only once the dialog has ended.
    answers_.QueueDialog([&](CDialog* shown) {
      // A failed ASSERT leaves just this inner lambda, so the line after it still runs and closes
      // the dialog. Without it DoModal would wait on.
      [&] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
      const QImage img = tablekit_test::RenderAndKeep(shown, "exit-request.png");
      // Background body, the three buttons and the text in white.
      EXPECT_EQ(img.width(), 360);
      EXPECT_GT(testing_support::PixelsNear(img, QRect(20, 40, 320, 40), 0xFFFFFFFF, 40), 50);
      EXPECT_GT(testing_support::PixelsNear(img, QRect(40, 150, 80, 26), 0xFF3C9A4A, 20), 500);
      EXPECT_GT(testing_support::PixelsNear(img, QRect(140, 150, 80, 26), 0xFFC8463C, 20), 500);
      EXPECT_GT(testing_support::PixelsNear(img, QRect(240, 150, 80, 26), 0xFF3A78C2, 20), 500);
      ExpectControlsUsable(shown, {IDC_REQUEST_EXIT_CLOSE, IDC_REQUEST_EXIT_SEND, IDC_REQUEST_EXIT_FORCE,
                                   IDC_REQUEST_EXIT_ERROR_CLICKED, IDC_REQUEST_EXIT_TEXT});
      // Corners cut where the picture is magenta.
      CRgn rgn;
      rgn.CreateRectRgn(0, 0, 1, 1);
      ASSERT_NE(shown->GetWindowRgn(rgn), 0);
      EXPECT_FALSE(rgn.PtInRegion(0, 0));
      EXPECT_FALSE(rgn.PtInRegion(359, 199));
      EXPECT_TRUE(rgn.PtInRegion(10, 10));

      ASSERT_EQ(plat::ui::UserFocus(shown, IDC_REQUEST_EXIT_REASON), "");
      // 51 bytes, one over the limit: the player is told, the dialog stays open and nothing is
      // sent.
      ASSERT_EQ(plat::ui::UserKey(shown, (fifty + "x").c_str()), "");
      const size_t boxes = answers_.MessageBoxes().size();
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDC_REQUEST_EXIT_SEND), "");
      ASSERT_EQ(answers_.MessageBoxes().size(), boxes + 1);
      EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "你输出入的汉字超过规定的长度，请重新输入");
      EXPECT_TRUE(shown->IsWindowVisible());
      EXPECT_TRUE(desk_->SentWith(0x2208).empty());

      ASSERT_EQ(plat::ui::UserFocus(shown, IDC_REQUEST_EXIT_REASON), "");
      // Takes off the "x" alone, which brings the text to exactly 50 bytes, the longest that is
      // accepted.
      ASSERT_EQ(plat::ui::UserKey(shown, "{End}{Backspace}"), "");
      CString typed;
      shown->GetDlgItemText(IDC_REQUEST_EXIT_REASON, typed);
      EXPECT_EQ(std::string(typed), fifty);
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDC_REQUEST_EXIT_SEND), "");
      }();
      // Reached with the dialog still open only when a step above failed; IDABORT then also fails
      // the check on DoModal's result.
      if (shown->IsWindowVisible()) shown->EndDialog(IDABORT);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
  const auto sent = desk_->SentWith(0x2208);
  ASSERT_EQ(sent.size(), 1u);
  // 4 bytes of header, 50 of text and a closing zero, so a text of full length is still
  // terminated.
  ASSERT_EQ(sent[0].size(), 55u);
  EXPECT_EQ(sent[0].substr(4, 50), fifty);
  EXPECT_EQ(sent[0][54], '\0');
}

TEST_F(GameWindowTest, ForceExitCanBeHiddenAndEndsTheGame) {
  Open(Desk());
  {
    CRequestExitDlg dlg(window_);
    // Set before DoModal, so the button is already hidden when the dialog shows.
    dlg.SetShowForceExitBtn(false);
    answers_.QueueDialog([&](CDialog* shown) {
      EXPECT_FALSE(dlg.m_btnForceExit.IsWindowVisible());
      EXPECT_TRUE(dlg.m_btnSendRequest.IsWindowVisible());
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDC_REQUEST_EXIT_CLOSE), "");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  EXPECT_TRUE(desk_->sent.empty());
  {
    CRequestExitDlg dlg(window_);
    answers_.QueueDialog([&](CDialog* shown) {
      // A new dialog shows the button by default; hiding it in the first one does not carry over.
      ASSERT_TRUE(dlg.m_btnForceExit.IsWindowVisible());
      ASSERT_EQ(plat::ui::UserClickItem(shown, IDC_REQUEST_EXIT_FORCE), "");
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
  // Forcing the exit sends the plain leave message 0x2202 and no request with a reason.
  EXPECT_EQ(desk_->sent, std::vector<std::string>{std::string("\x04\x00\x02\x22", 4)});
  // The window is released by the time DoModal has returned, while the end of the game may come
  // later and is waited for.
  EXPECT_EQ(desk_->GetGameDlg(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return desk_->IsGameEnded(); }));
}

// ---- the game-over dialog ----

TEST_F(GameWindowTest, DeskClosedByLobbyEndsTheGameOnlyWhenGameOverGoes) {
  Open(Desk());
  auto* over = new CBaseGameOverDlg(window_);
  ASSERT_TRUE(over->Create(IDD_GAME_OVER, window_));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(over->GetWidget()));
  const QImage img = tablekit_test::RenderAndKeep(over, "game-over.png");
  EXPECT_EQ(img.width(), 300);
  EXPECT_EQ(img.height(), 220);
  // The green close button with its white caption.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(110, 180, 80, 26), 0xFF3C9A4A, 20), 300);
  EXPECT_GT(testing_support::PixelsNear(img, QRect(125, 183, 50, 20), 0xFFFFFFFF, 40), 15);
  ExpectControlsUsable(over, {IDOK});
  CRgn rgn;
  rgn.CreateRectRgn(0, 0, 1, 1);
  ASSERT_NE(over->GetWindowRgn(rgn), 0);
  EXPECT_FALSE(rgn.PtInRegion(0, 0));
  EXPECT_FALSE(rgn.PtInRegion(299, 0));
  EXPECT_TRUE(rgn.PtInRegion(150, 100));

  // Length 7, id 0x3108 and the three bytes 0, 1, 0, handed straight to the desk's handling
  // without the socket.
  desk_->Feed(Msg(0x3108, Le(0, 1) + Le(1, 1) + Le(0, 1)));
  // Time for the game to end if it were going to; while the game-over dialog is open it must not.
  QTest::qWait(20);
  EXPECT_FALSE(desk_->IsGameEnded());
  EXPECT_TRUE(window_->GetSafeHwnd());
  // The window is destroyed first and the object deleted after it. The dialog's going is what lets
  // the game end.
  over->DestroyWindow();
  delete over;
  // The game ends with the window, whose end takes the desk with it.
  ASSERT_TRUE(WaitFor([&] { return *deskDeleted_; }));
  EXPECT_FALSE(window_->GetSafeHwnd());
}

TEST_F(GameWindowTest, SingleTextIsCentredWithHalfExtentsTowardsZero) {
  Open(Desk());
  // No window is created for this dialog; it is there for its drawing method alone.
  CBaseGameOverDlg over(window_);
  CClientDC probe(window_);
  CFont font;
  font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  // Texts of odd and even widths.
  for (const char* text : {"W", "Wi", "WWi", "iii", "结果"}) {
    // Draws the text on a black 200 by 100 bitmap, through the dialog or directly, and returns the
    // pixels. The direct way takes half the extent off the centre with integer division, which
    // drops the fraction: a width of 13 gives 6, so the text starts at x 94.
    auto draw = [&](bool viaDialog, CSize* extent) {
      CDC mem;
      CBitmap bmp;
      mem.CreateCompatibleDC(&probe);
      bmp.CreateCompatibleBitmap(&probe, 200, 100);
      CBitmap* old = mem.SelectObject(&bmp);
      mem.FillSolidRect(0, 0, 200, 100, RGB(0, 0, 0));
      CFont* oldFont = mem.SelectObject(&font);
      mem.SetTextColor(RGB(255, 255, 255));
      mem.SetBkMode(TRANSPARENT);
      *extent = mem.GetTextExtent(text);
      if (viaDialog)
        over.DrawSingleText(&mem, text, CPoint(100, 50));
      else
        mem.TextOut(100 - extent->cx / 2, 50 - extent->cy / 2, text);
      mem.SelectObject(oldFont);
      // The pixels are copied one by one into a QImage, so the two drawings can be compared whole
      // and a shift of a single pixel shows.
      QImage out(200, 100, QImage::Format_RGB32);
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
          const COLORREF c = mem.GetPixel(x, y);
          out.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
      // The bitmap was declared after the device context and is destroyed before it, so it has to
      // be selected out first.
      mem.SelectObject(old);
      return out;
    };
    CSize e1, e2;
    const QImage a = draw(true, &e1);
    const QImage b = draw(false, &e2);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a, b) << text << " " << e1.cx << "x" << e1.cy;
  }
}

}  // namespace
