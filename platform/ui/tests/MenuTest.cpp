// Menus: resources by id, the owner's preparation before anyone sees them,
// the chosen command returned or posted, and owner-drawn items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QWidgetAction>

#include "platform/ui/Dc.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::PumpFor;

constexpr UINT IDR_POPUP = 7101;
constexpr UINT ID_OPEN = 40001;
constexpr UINT ID_MUTE = 40002;
constexpr UINT ID_SEND = 40003;
constexpr UINT ID_LEVEL_LOW = 40004;
constexpr UINT ID_LEVEL_HIGH = 40005;
constexpr UINT ID_QUIT = 40006;
constexpr UINT ID_PAINTED = 40007;

// Registers one top-level entry holding the real pop-up, so tests reach it with GetSubMenu(0). Its
// six lines sit at positions 0 to 5: open, mute, send, separator, the level sub-menu at 4, and
// quit.
void RegisterPopup() {
  plat::ui::RegisterMenuTemplate(
      nullptr, IDR_POPUP,
      {{0, "弹出", MF_POPUP,
        {{ID_OPEN, "打开", MF_DEFAULT, {}},
         {ID_MUTE, "静音", 0, {}},
         {ID_SEND, "发送", 0, {}},
         {0, "", MF_SEPARATOR, {}},
         {0, "音量", MF_POPUP, {{ID_LEVEL_LOW, "低", MF_CHECKED, {}}, {ID_LEVEL_HIGH, "高", 0, {}}}},
         {ID_QUIT, "退出", MF_GRAYED, {}}}}});
}

// The owner: ticks and greys in WM_INITMENUPOPUP and records the messages.
class OwnerWnd : public CWnd {
 public:
  OwnerWnd() {
    OnMessage(WM_INITMENUPOPUP, [this](WPARAM w, LPARAM l) -> LRESULT {
      CMenu* m = CMenu::FromHandle(reinterpret_cast<HMENU>(w));
      // The low word of lParam is the pop-up's position in its parent, which lets a test check the
      // order of preparation.
      inits.push_back(LOWORD(static_cast<DWORD_PTR>(l)));
      if (muted) m->CheckMenuItem(ID_MUTE, MF_CHECKED | MF_BYCOMMAND);
      // Set both ways on each call, so a change of canSend shows the next time the menu opens; the
      // tick above is only ever added.
      m->EnableMenuItem(ID_SEND, (canSend ? MF_ENABLED : MF_GRAYED) | MF_BYCOMMAND);
      return 0;
    });
    OnMessage(WM_MENUSELECT, [this](WPARAM w, LPARAM) -> LRESULT {
      // Keeps the command id in the low 16 bits and the flags in the high 16, as the message packs
      // them.
      selects.push_back(LOWORD(w) | (static_cast<UINT>(HIWORD(w)) << 16));
      return 0;
    });
    OnMessage(WM_COMMAND, [this](WPARAM w, LPARAM) -> LRESULT {
      commands.push_back(LOWORD(w));
      return 0;
    });
    OnMessage(WM_MEASUREITEM, [](WPARAM, LPARAM l) -> LRESULT {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      // This size is later compared with the geometry of the line in the real menu, so the two
      // must change together.
      mis->itemWidth = 120;
      mis->itemHeight = 30;
      return TRUE;
    });
    OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      drawnData = dis->itemData;
      // Fills the whole item in one colour, so the pixel at its centre proves that the owner's
      // drawing reached the screen.
      CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(200, 0, 0));
      return TRUE;
    });
  }
  BOOL Make() { return CreateEx(0, nullptr, "owner", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0); }
  bool muted = true;
  bool canSend = false;
  std::vector<UINT> inits;
  std::vector<UINT> selects;
  std::vector<UINT> commands;
  ULONG_PTR drawnData = 0;
};

// Looks through the request's flat list of entries, where lines of sub-menus are found too, such
// as ID_LEVEL_LOW. Callers mask the result with the one flag they want; an id that is absent gives
// all bits set.
UINT FlagsOf(const plat::ui::MenuRequest& r, UINT id) {
  for (const auto& e : r.entries) {
    if (e.id == id) return e.flags;
  }
  return 0xFFFFFFFF;
}

TEST(MenuTest, ResourceMenusKeepTheirStates) {
  RegisterPopup();
  CMenu menu;
  EXPECT_FALSE(menu.LoadMenu(IDR_POPUP + 1));
  ASSERT_TRUE(menu.LoadMenu(IDR_POPUP));
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(6, popup->GetMenuItemCount());
  EXPECT_EQ(ID_OPEN, popup->GetDefaultItem(0));
  // With TRUE the answer is a position instead of an id, and the open command is the first line.
  EXPECT_EQ(0u, popup->GetDefaultItem(0, TRUE));
  // By command, the search goes down into sub-menus: this line lives in the one at position 4.
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED), popup->GetMenuState(ID_LEVEL_LOW, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(static_cast<UINT>(MF_GRAYED), popup->GetMenuState(ID_QUIT, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(static_cast<UINT>(-1), popup->GetMenuItemID(4));  // the sub-menu
  CString text;
  popup->GetMenuString(ID_SEND, text, MF_BYCOMMAND);
  EXPECT_EQ(CString("发送"), text);
  EXPECT_TRUE(popup->SetDefaultItem(ID_SEND));
  EXPECT_EQ(ID_SEND, popup->GetDefaultItem(0));
  // A menu has one default, so choosing the send command must clear the mark on the open command.
  EXPECT_EQ(0u, popup->GetMenuState(ID_OPEN, MF_BYCOMMAND) & MF_DEFAULT);
  // A greyed default counts only when asked for.
  EXPECT_TRUE(popup->SetDefaultItem(ID_QUIT));
  EXPECT_EQ(static_cast<UINT>(-1), popup->GetDefaultItem(0));
  EXPECT_EQ(ID_QUIT, popup->GetDefaultItem(GMDI_USEDISABLED));
  HMENU raw = ::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_POPUP));
  ASSERT_NE(nullptr, raw);
  // A menu loaded through the global function has no CMenu to own it, so the test destroys the
  // handle itself.
  EXPECT_TRUE(::DestroyMenu(raw));
}

TEST(MenuTest, OwnerPreparesTheMenuBeforeTheAnswererSeesIt) {
  RegisterPopup();
  OwnerWnd owner;
  ASSERT_TRUE(owner.Make());
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_POPUP));
  plat::ui::RecordingAnswerer answers;
  // The answer is queued first because TrackPopupMenu returns only once a choice has been made.
  answers.QueueMenuCommand(ID_MUTE);
  const BOOL got = menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 60, &owner);
  // With TPM_RETURNCMD the return value is the chosen id itself, not a success flag.
  EXPECT_EQ(static_cast<BOOL>(ID_MUTE), got);
  // The pop-up and its sub-menu (at position 4) were prepared, in order.
  EXPECT_EQ((std::vector<UINT>{0, 4}), owner.inits);
  const auto menus = answers.Menus();
  ASSERT_EQ(1u, menus.size());
  EXPECT_EQ(owner.m_hWnd, menus[0].owner);
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED), FlagsOf(menus[0], ID_MUTE) & MF_CHECKED);  // ticked by the owner
  EXPECT_EQ(static_cast<UINT>(MF_GRAYED), FlagsOf(menus[0], ID_SEND) & MF_GRAYED);   // greyed by the owner
  EXPECT_EQ(static_cast<UINT>(MF_CHECKED), FlagsOf(menus[0], ID_LEVEL_LOW) & MF_CHECKED);
  EXPECT_EQ(static_cast<UINT>(MF_DEFAULT), FlagsOf(menus[0], ID_OPEN) & MF_DEFAULT);
  // The offered items are fewer than the entries: greyed lines are left out, whether greyed by the
  // owner or by the template.
  for (const auto& item : menus[0].items) {
    EXPECT_NE(ID_SEND, item.first);  // not offered
    EXPECT_NE(ID_QUIT, item.first);
  }
  // The pick is reported as selected, then the menu closes; nothing is posted.
  ASSERT_EQ(2u, owner.selects.size());
  EXPECT_EQ(ID_MUTE, owner.selects[0] & 0xFFFF);
  // Flags 0xFFFF with id 0 is the message's way of saying that the menu has closed.
  EXPECT_EQ(0xFFFF0000u, owner.selects[1]);
  // A posted command would arrive only through the message loop, so the loop runs briefly before
  // the test concludes that none came.
  PumpFor(30);
  EXPECT_TRUE(owner.commands.empty());
}

TEST(MenuTest, WithoutReturnCmdTheChoiceArrivesAsWmCommand) {
  RegisterPopup();
  OwnerWnd owner;
  ASSERT_TRUE(owner.Make());
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_POPUP));
  plat::ui::RecordingAnswerer answers;
  answers.QueueMenuCommand(ID_LEVEL_HIGH);
  EXPECT_TRUE(menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN, 10, 10, &owner));
  // Here the call returns just success and the command is posted, so it has to be waited for.
  ASSERT_TRUE(testing_support::WaitFor([&] { return !owner.commands.empty(); }, 2000));
  EXPECT_EQ((std::vector<UINT>{ID_LEVEL_HIGH}), owner.commands);
  // A line that cannot be picked (greyed by the owner, or not in the menu)
  // chooses nothing.
  owner.commands.clear();
  // The three ids fail for different reasons: the owner greys the first because canSend is false,
  // the template greys the second, and the third is in no menu.
  for (UINT id : {ID_SEND, ID_QUIT, 12345u}) {
    answers.QueueMenuCommand(id);
    EXPECT_FALSE(menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN, 10, 10, &owner)) << id;
    // Queued again for the second call, since each tracking call takes its own answer.
    answers.QueueMenuCommand(id);
    EXPECT_EQ(0, menu.GetSubMenu(0)->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner)) << id;
  }
  PumpFor(30);
  EXPECT_TRUE(owner.commands.empty());
}

TEST(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  OwnerWnd owner;
  ASSERT_TRUE(owner.Make());
  owner.ShowWindow(SW_SHOW);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, ID_OPEN, "打开");
  // For an owner-drawn item the text argument carries the item's data instead, which the owner
  // gets back as itemData when drawing.
  menu.AppendMenu(MF_OWNERDRAW, ID_PAINTED, reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(0xBEEF)));
  EXPECT_EQ(static_cast<UINT>(MF_OWNERDRAW), menu.GetMenuState(ID_PAINTED, MF_BYCOMMAND) & MF_OWNERDRAW);
  // No answerer: the real menu shows; look at it, then click the painted line.
  QImage shot;
  QRect line;
  // Must be set before TrackPopupMenu, which blocks in its own loop; the timer fires inside that
  // loop once the menu is up.
  QTimer::singleShot(50, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    // The picture and the line's geometry are taken before the click, because the click closes the
    // menu.
    shot = popup->grab().toImage();
    for (QAction* a : popup->actions()) {
      if (auto* wa = qobject_cast<QWidgetAction*>(a)) line = popup->actionGeometry(wa);
    }
    const QDir dir(QDir::currentPath());
    shot.save(dir.filePath("menu_owner_drawn.png"));
    for (QAction* a : popup->actions()) {
      if (auto* wa = qobject_cast<QWidgetAction*>(a)) {
        QWidget* w = wa->defaultWidget();
        // Press and release go straight to the widget standing for the painted line, at a point
        // well inside its 120 by 30 area.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
      }
    }
  });
  // If the click chose nothing, this closes the menu after three seconds and the test fails on the
  // returned id instead of waiting for ever.
  QTimer::singleShot(3000, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();  // never hang the run
  });
  const BOOL got = menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner);
  EXPECT_EQ(static_cast<BOOL>(ID_PAINTED), got);
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(line.isValid());
  EXPECT_EQ(QSize(120, 30), line.size());
  const double dpr = shot.devicePixelRatio();
  // The geometry is in logical pixels and the grabbed image in device pixels: at a ratio of 2, a
  // centre at (60, 45) is read at (120, 90).
  const QRgb at = shot.pixel(static_cast<int>(line.center().x() * dpr), static_cast<int>(line.center().y() * dpr));
  // The alpha byte is replaced with full opacity, so only red, green and blue are compared.
  EXPECT_EQ(qRgb(200, 0, 0), (at & 0xFFFFFFu) | 0xFF000000u);
  EXPECT_EQ(0xBEEFu, owner.drawnData);
}

}  // namespace
