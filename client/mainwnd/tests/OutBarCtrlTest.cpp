// The list bar shown in a window of its own and driven by a person's mouse,
// wheel and keys, with a listener that records what it is told.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "client/mainwnd/OutBarCtrl.h"
#include "client/mainwnd/TalvoResources.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

constexpr int kW = 200;
constexpr int kH = 300;

struct Recorder : OutBarListener {
  OutBarCtrl* bar = nullptr;
  std::vector<std::string> events;
  int selAtChanging = -1;
  void Add(const std::string& s) { events.push_back(s); }
  void OnRenamed(int kind, int index, const char* text) override {
    Add("renamed " + std::to_string(kind) + " " + std::to_string(index) + " " + text);
  }
  void OnItemDropped(int item, int folder, UINT, int, int) override {
    Add("dropped " + std::to_string(item) + " " + std::to_string(folder));
  }
  void OnFolderChanging(int old) override {
    selAtChanging = bar->GetSelFolder();
    Add("changing " + std::to_string(old));
  }
  void OnItemClick(int i) override { Add("click " + std::to_string(i)); }
  void OnItemDblClick(int i) override { Add("dblclick " + std::to_string(i)); }
  void OnSubIconClick(int i, int r) override { Add("subclick " + std::to_string(i) + " " + std::to_string(r)); }
  void OnSubIconDblClick(int i, int r) override {
    Add("subdblclick " + std::to_string(i) + " " + std::to_string(r));
  }
  void OnRightClick(int kind, int index) override {
    Add("right " + std::to_string(kind) + " " + std::to_string(index));
  }
  void OnItemHover(int) override {}  // hovering is frequent; not recorded
};

OutBarItem* MakeItem(const std::string& name, int sub = -1) {
  auto* item = new OutBarItem;
  item->name = name;
  item->subImage = sub;
  return item;
}

// The list bar with a marker message (once it is handled, everything posted
// before it has been delivered) and a look at its cursor after each mouse move
// and at its picture right after a button went down.
class TestBar : public OutBarCtrl {
 public:
  bool marked = false;
  int iconDraws = 0, textDraws = 0;
  struct Moved {
    CPoint at;
    HCURSOR cursor;
  };
  std::vector<Moved> moves;
  std::function<void()> afterDown;
  void OnMouseMove(UINT nFlags, CPoint point) override {
    OutBarCtrl::OnMouseMove(nFlags, point);
    moves.push_back({point, m_hCursor});
  }
  void OnLButtonDown(UINT nFlags, CPoint point) override {
    OutBarCtrl::OnLButtonDown(nFlags, point);
    if (afterDown) afterDown();
  }
  // The cursor the bar chose at the last move to `at`.
  HCURSOR CursorAt(CPoint at) const {
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
      if (it->at == at) return it->cursor;
    ADD_FAILURE() << "no move to " << at.x << "," << at.y;
    return nullptr;
  }
  void DrawItemIcon(CDC* pDC, int index, CPoint pt) override {
    ++iconDraws;
    // A mark where the icon goes, so that icon drawing shows in renders.
    pDC->FillSolidRect(pt.x + 4, pt.y + 4, 8, 8, RGB(200, 40, 40));
    OutBarCtrl::DrawItemIcon(pDC, index, pt);
  }
  void DrawItemText(CDC* pDC, int index, COLORREF color) override {
    ++textDraws;
    OutBarCtrl::DrawItemText(pDC, index, color);
  }
  HCURSOR Current() const { return m_hCursor; }
  // The picture as the control last painted it.
  QImage Back() const {
    auto* h = static_cast<HBITMAP>(m_backBmp.GetSafeHandle());
    return h ? h->image.copy() : QImage();
  }
  HCURSOR FolderCursor() const { return m_hFolderCursor; }
  HCURSOR DragCursor() const { return m_hDragCursor; }
  HCURSOR DropCursor() const { return m_hDropCursor; }
  TestBar() {
    OnMessage(WM_APP + 7, [this](WPARAM, LPARAM) -> LRESULT {
      marked = true;
      return 0;
    });
  }
  std::string FolderName(int f) const { return m_folders[static_cast<size_t>(f)]->name; }
  std::string ItemName(int i) { return Item(i)->name; }
};

// A top window holding a list bar of `folders` folders; folder `sel` gets
// `items` items, item 2 with a sub-icon.
struct Bar {
  CWnd top;
  TestBar bar;
  Recorder rec;
  Bar(int folders, int sel, int items, bool large) {
    EXPECT_TRUE(top.CreateEx(0, nullptr, "t", WS_OVERLAPPED, CRect(0, 0, kW + 20, kH + 20), nullptr, 0));
    top.ShowWindow(SW_SHOW);
    EXPECT_TRUE(bar.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kW, kH), &top, 100));
    for (int f = 0; f < folders; ++f) bar.AddFolder(("Folder " + std::to_string(f)).c_str());
    for (int i = 0; i < items; ++i)
      bar.InsertItem(sel, i, MakeItem("Item " + std::to_string(i), i == 2 ? 0 : -1), 0);
    bar.SetSelFolder(sel);
    bar.m_bLargeIcon = large ? 1 : 0;
    rec.bar = &bar;
    bar.m_pListener = &rec;
    // The mouse rests beside the bar when the case starts: a move to where
    // it already is would be no move.
    CRect client;
    top.GetClientRect(&client);
    EXPECT_GT(client.right, kW + 4);
    EXPECT_EQ("", plat::ui::UserMove(&top, kW + 4, 4));
  }
  void Drain() {
    bar.marked = false;
    bar.PostMessage(WM_APP + 7);
    ASSERT_TRUE(WaitFor([this] { return bar.marked; }, 5000));
  }
  // A person's input on the shown bar, at points of its client.
  void Move(CPoint p) { ASSERT_EQ("", plat::ui::UserMove(&bar, p.x, p.y)) << p.x << "," << p.y; }
  void Click(CPoint p, bool right = false, bool twice = false) {
    ASSERT_EQ("", plat::ui::UserClick(&bar, p.x, p.y, right, twice)) << p.x << "," << p.y;
  }
  void Drag(CPoint from, CPoint to) {
    ASSERT_EQ("", plat::ui::UserDrag(&bar, from.x, from.y, to.x, to.y)) << to.x << "," << to.y;
  }
  void Wheel(int notches) { ASSERT_EQ("", plat::ui::UserWheel(&bar, 50, 50, notches)) << notches; }
  void Keys(CWnd* w, const char* keys) { ASSERT_EQ("", plat::ui::UserKey(w, keys)) << keys; }
};

constexpr int C(int kind, int index) { return OutBarCtrl::Code(kind, index); }

TEST(OutBarCtrlTest, HitTestTable) {
  // 4 folders, folder 1 selected, 12 items: headers 0 and 1 above the item
  // area (40 .. 260), 2 and 3 below it; rows start at 45.
  struct Case {
    bool large;
    CPoint pt;
    int expected;
    const char* what;
  } cases[] = {
      {true, {100, 10}, C(1, 0), "header above the selection"},
      {true, {100, 30}, C(1, 1), "selected header"},
      {true, {100, 265}, C(1, 2), "header below"},
      {true, {100, 290}, C(1, 3), "last header"},
      {true, {100, 299}, -1, "bottom edge"},
      {true, {90, 50}, C(2, 0), "large row, 5 into it"},
      {true, {90, 49}, -1, "large row, 4 into it"},
      {true, {90, 83}, -1, "large row, 38 into it"},
      {true, {90, 98}, C(2, 1), "second large row"},
      {true, {50, 50}, -1, "left of the icon column"},
      {true, {185, 245}, C(3, 1), "shown down button"},
      {true, {185, 50}, -1, "hidden up button"},
      {true, {115, 166}, C(4, 2), "sub-icon of an item with one"},
      {true, {115, 70}, C(2, 0), "sub-icon zone of an item without one"},
      {false, {100, 10}, C(1, 0), "small: header above"},
      {false, {100, 290}, C(1, 3), "small: header below"},
      {false, {0, 50}, C(2, 0), "small row at the left edge"},
      {false, {199, 50}, C(2, 0), "small row at the right edge"},
      {false, {5, 44}, -1, "small: above the first row"},
      {false, {5, 70}, C(2, 1), "small second row"},
      {false, {170, 95}, C(4, 2), "small sub-icon"},
      {false, {170, 50}, C(2, 0), "small sub-icon zone without one"},
      {false, {185, 245}, C(3, 1), "small down button"},
  };
  for (const Case& c : cases) {
    Bar b(4, 1, 12, c.large);
    ASSERT_EQ(16, ::GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(c.expected, b.bar.HitTest(c.pt)) << c.what;
  }
}

TEST(OutBarCtrlTest, SingleAndDoubleClicksOnItemsAndSubIcons) {
  struct Case {
    CPoint pt;
    int index;
    const char* click;
    const char* dbl;
  } cases[] = {{{90, 98}, 1, "click 1", "dblclick 1"}, {{115, 166}, 2, "subclick 2 0", "subdblclick 2 0"}};
  for (const Case& c : cases) {
    {  // One click: the event waits for a second click that does not come, then comes once.
      Bar b(4, 1, 12, true);
      b.Click(c.pt);
      EXPECT_TRUE(b.rec.events.empty()) << c.click << " came before a second click could";
      ASSERT_TRUE(WaitFor([&] { return !b.rec.events.empty(); })) << c.click;
      PumpFor(400);
      EXPECT_EQ(std::vector<std::string>{c.click}, b.rec.events);
    }
    {  // Two clicks: only the double click.
      Bar b(4, 1, 12, true);
      b.Click(c.pt, false, true);
      PumpFor(500);
      EXPECT_EQ(std::vector<std::string>{c.dbl}, b.rec.events);
    }
    {  // The mouse left before the timer: nothing.
      Bar b(4, 1, 12, true);
      b.Click(c.pt);
      b.Move(CPoint(20, 150));
      PumpFor(500);
      EXPECT_TRUE(b.rec.events.empty()) << b.rec.events.front();
    }
  }
}

TEST(OutBarCtrlTest, WheelScrollsAndDownButtonShowsWhenTheViewIsFilled) {
  Bar b(4, 1, 12, true);  // large: 220 / 48 + 1 = 5 visible
  ASSERT_EQ(5, b.bar.GetVisibleCount());
  // Notches away from the person scroll up, towards the person down.
  struct Step {
    int notches;
    int first;
  } steps[] = {{1, 0}, {-1, 1}, {-1, 2}, {2, 0}, {-1, 1}, {2, 0}, {2, 0}};
  for (const Step& s : steps) {
    b.Wheel(s.notches);
    EXPECT_EQ(s.first, b.bar.GetFirstVisible()) << s.notches;
  }
  // From first visible 7 the five rows reach item 11, the last: still shown.
  for (int i = 0; i < 7; ++i) b.Wheel(-1);
  ASSERT_EQ(7, b.bar.GetFirstVisible());
  EXPECT_EQ(C(3, 1), b.bar.HitTest(CPoint(185, 245)));
  b.Wheel(-1);
  ASSERT_EQ(8, b.bar.GetFirstVisible());
  EXPECT_NE(C(3, 1), b.bar.HitTest(CPoint(185, 245)));
  EXPECT_FALSE(b.bar.CanScrollDown());
  b.Wheel(-1);
  EXPECT_EQ(8, b.bar.GetFirstVisible());
}

TEST(OutBarCtrlTest, FirstLetterSearchCyclesAndSkipsEmptyNames) {
  Bar b(2, 0, 0, false);
  for (const char* n : {"Anna", "", "alex", "Bob", "Amy"}) b.bar.InsertItem(0, 99, MakeItem(n), 0);
  // A click below the rows gives the bar the keyboard and makes nothing hot.
  b.Click(CPoint(100, 250));
  ASSERT_EQ(-1, b.bar.GetHotCode());
  const int expected[] = {0, 2, 4, 0, 2};
  for (int want : expected) {
    b.Keys(&b.bar, "a");
    EXPECT_EQ(C(2, want), b.bar.GetHotCode());
    EXPECT_EQ(want, b.bar.GetFirstVisible());
  }
  b.Keys(&b.bar, "z");
  EXPECT_EQ(C(2, 2), b.bar.GetHotCode());
}

TEST(OutBarCtrlTest, DropsAndFolderClicks) {
  Bar b(4, 1, 12, true);
  // Dragged onto the selected folder's header: nothing.
  b.Drag(CPoint(90, 50), CPoint(100, 30));
  EXPECT_TRUE(b.rec.events.empty());
  // Onto folder 3's header: dropped there.
  b.Drag(CPoint(90, 50), CPoint(100, 290));
  EXPECT_EQ(std::vector<std::string>{"dropped 0 3"}, b.rec.events);
  b.rec.events.clear();
  // A click on the selected header changes nothing.
  b.Click(CPoint(100, 30));
  EXPECT_TRUE(b.rec.events.empty());
  EXPECT_EQ(1, b.bar.GetSelFolder());
  // On another header: told before the switch.
  b.Click(CPoint(100, 10));
  EXPECT_EQ(std::vector<std::string>{"changing 1"}, b.rec.events);
  EXPECT_EQ(1, b.rec.selAtChanging);
  EXPECT_EQ(0, b.bar.GetSelFolder());
  // Right button on an item.
  b.rec.events.clear();
  b.bar.SetSelFolder(1);
  b.Click(CPoint(90, 98), true);
  EXPECT_EQ(std::vector<std::string>{"right 2 1"}, b.rec.events);
}

TEST(OutBarCtrlTest, RenameCommitsOnEnterOnly) {
  struct Case {
    CPoint at;  // the element made hot
    const char* text;
    const char* key;
    std::vector<std::string> events;
    const char* name;  // the name afterwards
  } cases[] = {
      {{100, 10}, "Friends", "{Return}", {"renamed 1 0 Friends"}, "Friends"},
      {{90, 98}, "Carol", "{Return}", {"renamed 2 1 Carol"}, "Carol"},
      {{90, 98}, "Carol", "{Escape}", {}, "Item 1"},
      {{90, 98}, "   ", "{Return}", {}, "Item 1"},
      {{100, 10}, "Gone", "{Escape}", {}, "Folder 0"},
  };
  for (const Case& c : cases) {
    Bar b(4, 1, 12, true);
    b.Move(c.at);
    // The owner's rename command: no control of the bar offers it.
    b.bar.StartEdit();
    OutBarEdit* edit = b.bar.GetEditor();
    ASSERT_NE(nullptr, edit) << c.text;
    CString shown;
    edit->GetWindowText(shown);
    const bool folder = c.at.y < 40;
    EXPECT_EQ(folder ? "Folder 0" : "Item 1", std::string(shown));
    // The whole name is selected: what is typed takes its place.
    b.Keys(edit, c.text);
    b.Keys(edit, c.key);
    ASSERT_TRUE(WaitFor([&] { return b.bar.GetEditor() == nullptr; }, 5000)) << c.text;
    b.Drain();
    EXPECT_EQ(c.events, b.rec.events) << c.text;
    EXPECT_EQ(c.name, folder ? b.bar.FolderName(0) : b.bar.ItemName(1)) << c.text;
  }
}

TEST(OutBarCtrlTest, RendersHeadersAndItemAreaInBothIconSizes) {
  for (bool large : {true, false}) {
    Bar b(3, 0, 6, large);
    const std::string path =
        testing_support::ArtefactPath("mainwnd", large ? "outbar-large.png" : "outbar-small.png");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(plat::ui::RenderToPng(&b.bar, path.c_str()));
    const QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    const QColor face(GetRValue(::GetSysColor(COLOR_BTNFACE)), GetGValue(::GetSysColor(COLOR_BTNFACE)),
                      GetBValue(::GetSysColor(COLOR_BTNFACE)));
    // Headers: folder 0 at the top, 1 and 2 at the bottom.
    for (int top : {0, kH - 40, kH - 20}) EXPECT_EQ(face, img.pixelColor(4, top + 10)) << top;
    EXPECT_EQ(QColor(128, 128, 192), img.pixelColor(4, kH - 45));
    EXPECT_EQ(QColor(128, 128, 192), img.pixelColor(4, 22));
  }
}

TEST(OutBarCtrlTest, InsertFolderAfterSelectedStartsItsRename) {
  Bar b(3, 1, 4, true);
  // The owner's new-folder command: no control of the bar offers it.
  b.bar.InsertFolderAfterSelected();
  ASSERT_EQ(4, b.bar.GetFolderCount());
  EXPECT_EQ("", b.bar.FolderName(2));
  EXPECT_EQ("Folder 2", b.bar.FolderName(3));
  EXPECT_EQ(1, b.bar.GetSelFolder());
  EXPECT_EQ(C(1, 2), b.bar.GetHotCode());
  OutBarEdit* edit = b.bar.GetEditor();
  ASSERT_NE(nullptr, edit);
  EXPECT_EQ(1, edit->m_kind);
  EXPECT_EQ(2, edit->m_index);
  b.Keys(edit, "Team{Return}");
  ASSERT_TRUE(WaitFor([&] { return b.bar.GetEditor() == nullptr; }, 5000));
  b.Drain();
  EXPECT_EQ(std::vector<std::string>{"renamed 1 2 Team"}, b.rec.events);
  EXPECT_EQ("Team", b.bar.FolderName(2));
}

TEST(OutBarCtrlTest, HoverRedrawsOnlyIconsAndMatchesAFullRepaint) {
  for (bool large : {true, false}) {
    Bar b(3, 0, 8, large);
    plat::ui::RenderToImage(&b.bar);
    const int height = large ? OutBarCtrl::kLargeItemHeight : OutBarCtrl::kSmallItemHeight;
    const int iconX = large ? kW / 2 : 8;
    auto over = [&](int item) { return CPoint(iconX, 20 + 5 + item * height + (large ? 10 : height / 2)); };
    for (int item : {1, 3}) {
      const int want = item == 1 ? 1 : 2;  // the new hot item, and the old one
      b.bar.iconDraws = b.bar.textDraws = 0;
      b.Move(over(item));
      ASSERT_EQ(C(2, item), b.bar.GetHotCode()) << large;
      // The window's own repaint after the hover change.
      ASSERT_TRUE(WaitFor([&] { return b.bar.iconDraws >= want; }, 5000)) << b.bar.iconDraws;
      PumpFor(50);
      EXPECT_EQ(0, b.bar.textDraws) << "names stay as they are";
      EXPECT_EQ(want, b.bar.iconDraws);
      const QImage hovered = b.bar.Back();
      b.bar.InvalidateItems();
      ASSERT_TRUE(WaitFor([&] { return b.bar.textDraws > 0; }, 5000));
      PumpFor(50);
      EXPECT_EQ(b.bar.Back(), hovered) << "item " << item << (large ? " large" : " small");
    }
    plat::ui::RenderToPng(&b.bar,
                          testing_support::ArtefactPath("mainwnd", large ? "outbar-hover-large.png" : "outbar-hover-small.png").c_str());
  }
}

TEST(OutBarCtrlTest, FolderSwitchSlidesToTheSameEndState) {
  struct Case {
    int from, to;
  } cases[] = {{0, 2}, {2, 0}, {1, 2}};
  for (const Case& c : cases) {
    Bar b(4, c.from, 6, true);
    for (int i = 0; i < 3; ++i) b.bar.InsertItem(c.to, i, MakeItem("Other " + std::to_string(i)), 0);
    Bar ref(4, c.from, 6, true);
    for (int i = 0; i < 3; ++i) ref.bar.InsertItem(c.to, i, MakeItem("Other " + std::to_string(i)), 0);
    ref.bar.SetSelFolder(c.to);
    auto render = [](Bar& bar) { return plat::ui::RenderToImage(&bar.bar).convertToFormat(QImage::Format_RGB32); };
    const QImage end = render(ref);

    const CRect header = b.bar.GetFolderRect(c.to);
    QImage start;  // the header pressed
    b.bar.afterDown = [&] { start = render(b); };
    b.Click(header.CenterPoint());
    b.bar.afterDown = nullptr;
    ASSERT_FALSE(start.isNull());
    ASSERT_NE(start, end);
    ASSERT_TRUE(b.bar.IsSwitching()) << c.from << "->" << c.to;
    EXPECT_EQ(c.to, b.bar.GetSelFolder()) << "the new folder is selected at once";
    // Before the first step the old picture stands.
    EXPECT_EQ(start, render(b)) << c.from << "->" << c.to;
    int between = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          const QImage frame = render(b);
          if (frame != start && frame != end && ++between == 4) {
            frame.save(QString::fromStdString(testing_support::ArtefactPath(
                "mainwnd", "outbar-slide-" + std::to_string(c.from) + "-" + std::to_string(c.to) + ".png")));
          }
          return !b.bar.IsSwitching();
        },
        5000));
    EXPECT_GT(between, 0) << "frames between the two states";
    EXPECT_EQ(end, render(b)) << c.from << "->" << c.to;
  }
}

TEST(OutBarCtrlTest, CursorsFromTheProgramsResources) {
  plat::SetProgramFolder("");  // the test program lives in the program folder
  Bar b(4, 1, 6, true);
  const CRect other = b.bar.GetFolderRect(3);
  const CRect own = b.bar.GetFolderRect(1);
  b.Move(other.CenterPoint());
  ASSERT_NE(nullptr, b.bar.FolderCursor()) << "cursor 738 is registered and drawn";
  ASSERT_NE(nullptr, b.bar.DragCursor());
  ASSERT_NE(nullptr, b.bar.DropCursor());
  // Each is its own picture: 32 x 32, the folder's yellow, the plus's green.
  const QImage folder = plat::ui::QImageOf(b.bar.FolderCursor());
  const QImage drop = plat::ui::QImageOf(b.bar.DropCursor());
  ASSERT_EQ(QSize(32, 32), folder.size());
  EXPECT_EQ(QColor(0xF0, 0xC0, 0x40), folder.pixelColor(22, 24));
  EXPECT_EQ(QColor(0x20, 0xA0, 0x40), drop.pixelColor(24, 24));
  EXPECT_EQ(0, qAlpha(folder.pixel(30, 2))) << "transparent outside the picture";

  EXPECT_EQ(b.bar.FolderCursor(), b.bar.Current()) << "over a header";
  // The system asks the window for its cursor as the mouse moves over it.
  EXPECT_EQ(TRUE, b.bar.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(b.bar.GetSafeHwnd()), HTCLIENT));
  b.Move(CPoint(90, 50));
  EXPECT_EQ(nullptr, b.bar.Current()) << "the default over items";
  // Dragging item 0: the drag cursor, the drop cursor over another folder only.
  b.bar.moves.clear();
  ASSERT_EQ("", plat::ui::UserDragPath(&b.bar, {{90, 50}, {90, 120}, own.CenterPoint(), other.CenterPoint()}));
  EXPECT_EQ(b.bar.DragCursor(), b.bar.CursorAt(CPoint(90, 120)));
  EXPECT_EQ(b.bar.DragCursor(), b.bar.CursorAt(own.CenterPoint())) << "the selected folder takes no drop";
  EXPECT_EQ(b.bar.DropCursor(), b.bar.CursorAt(other.CenterPoint()));
  EXPECT_EQ(std::vector<std::string>{"dropped 0 3"}, b.rec.events);
  EXPECT_EQ(b.bar.FolderCursor(), b.bar.Current()) << "the drag is over";
}

}  // namespace
