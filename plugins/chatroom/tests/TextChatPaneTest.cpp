// The room's text chat pane inside a test room window: its layout in both
// room types, the chat targets and the room-wide current member, the target
// menu opened by its bar button (read through the kit's menu hook, its lines
// clicked in the menu shown for real) and its commands, resetting, and where
// every kind of line goes (each line is caught on its way to its log).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "client/chatui/controls/GfxPopupMenu.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "plugins/chatroom/ChatLineFormatter.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/MsgEdit.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "plugins/chatroom/tests/TestRoomWindow.h"
#include "testing/common/MenuClick.h"
#include "testing/common/WaitFor.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// Runs before main, so the engine finds the flag whichever test starts it first; a value set from
// outside wins.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using namespace IMPTPChat;
using chatviews_test::S;
using testing_support::WaitFor;

constexpr DWORD kMe = 801;
// Expected results below spell this number out, as in "kick 42 3001" and "DetectRoomServer 3001
// 2".
constexpr DWORD kRoom = 3001;

// The pane with every line caught before it reaches a log.
class CatchingPane : public CTextChatDlg {
 public:
  // Holds a copy of the item, because PostLine deletes the original once the line is recorded.
  struct Line {
    std::string log;  // "public", "second", "stage" or "none" (a view without a window)
    ChatLogItem item;
  };
  using CTextChatDlg::OnTimer;
  std::vector<Line> lines;
  // Set by the test room's Open before the pane gets its window. While it is null, a line for the
  // stage would be filed as "other".
  CWnd* stage = nullptr;

  // Keeps the order in which the lines were posted, so tests can check them by index.
  std::vector<Line> In(const std::string& log) const {
    std::vector<Line> out;
    for (const Line& l : lines)
      if (l.log == log) out.push_back(l);
    return out;
  }

 protected:
  // Takes over the item as a real log would, hence the delete after copying. The later checks
  // override the earlier ones: the second log of a ten-person room is first named "second" and
  // then, having no window, "none".
  void PostLine(CWnd* view, ChatLogItem* item) override {
    std::string log = "other";
    if (view == &m_PublicLog) log = "public";
    if (view == &m_SecondLog) log = "second";
    if (stage && view == stage) log = "stage";
    if (!view || !view->GetSafeHwnd()) log = "none";
    lines.push_back({log, *item});
    delete item;
  }
};

using Room = textchat_test::TestRoomWindow<CatchingPane>;

// The host the pane reaches: records what the commands ask of it.
class PaneHost : public chatviews_test::ViewsHost {
 public:
  void OpenChatWindowLater(DWORD uin) override { Record("OpenChatWindowLater " + std::to_string(uin)); }
  void AddFriend(DWORD uin, int flag) override {
    Record("AddFriend " + std::to_string(uin) + " " + std::to_string(flag));
  }
  void ShowContactInfo(DWORD uin) override { Record("ShowContactInfo " + std::to_string(uin)); }
  void ShowSendMoneyDialog(DWORD uin, CString name) override {
    Record("ShowSendMoneyDialog " + std::to_string(uin) + " " + S(name));
  }
  // Reports success without opening anything, so the pay button can be clicked in a test.
  bool OpenURL(CString address) override {
    Record("OpenURL " + S(address));
    return true;
  }
  void DetectRoomServer(DWORD roomId, int roomType, CWnd*) override {
    Record("DetectRoomServer " + std::to_string(roomId) + " " + std::to_string(roomType));
  }
  // The made-up name carries the code that was asked for, so a text with "gift14" proves that the
  // pane looked up code 14. The call is recorded too, which lets a test prove that no name was
  // asked for.
  CString GetListItemText(int code) override {
    Record("GetListItemText " + std::to_string(code));
    CString name;
    name.Format("gift%d", code);
    return name;
  }
  // Compares whole lines, so a call with other arguments does not count.
  bool Called(const std::string& line) const {
    for (const std::string& c : Calls())
      if (c == line) return true;
    return false;
  }
};

// Answers the target menu with a queued command and keeps each menu's
// commands and texts as shown (the items are drawn by the menu, their texts
// live in its records).
class MenuAnswers : public plat::ui::PromptAnswerer {
 public:
  // Takes the place of the real menus while it is registered. ClickTargetMenuLine takes it out for
  // a moment when a menu has to be shown for real.
  MenuAnswers() { plat::ui::SetPromptAnswerer(this); }
  ~MenuAnswers() override { plat::ui::SetPromptAnswerer(nullptr); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest&) override { return IDOK; }
  UINT AnswerPopupMenu(const plat::ui::MenuRequest& r) override {
    std::vector<std::pair<UINT, std::string>> shown;
    for (const plat::ui::MenuEntry& e : r.entries) {
      std::string text = S(e.text);
      if (e.data) {
        // An item drawn by the menu itself carries a pointer to its record as item data; the text
        // is copied now, while the menu still exists.
        const auto* record = reinterpret_cast<const GfxMenuItemData*>(e.data);
        text = record->text;
        // Counted over the menus shown so far and not reset, so a check for 0 covers the earlier
        // ones as well.
        if (record->iconIndex < 0) ++itemsWithoutIcon;
      }
      shown.emplace_back(e.id, text);
    }
    menus.push_back(shown);
    // The answer is used once. The following menu gets 0, which means it was closed without a
    // choice.
    const UINT answer = next;
    next = 0;
    return answer;
  }
  // Looks at the latest menu only and is false when there was none, so an absence means something
  // only after the menu is known to have opened.
  bool Has(UINT id) const {
    if (menus.empty()) return false;
    for (const auto& [i, t] : menus.back())
      if (i == id) return true;
    return false;
  }
  // Gives an empty text both for a missing item and when no menu was shown.
  std::string TextOf(UINT id) const {
    if (menus.empty()) return {};
    for (const auto& [i, t] : menus.back())
      if (i == id) return t;
    return {};
  }
  UINT next = 0;
  int itemsWithoutIcon = 0;
  std::vector<std::vector<std::pair<UINT, std::string>>> menus;
};

// Goes by way of screen coordinates, so it also works for a child deeper down, such as a log
// inside the splitter.
CRect RectIn(CWnd* parent, CWnd* child) {
  CRect r;
  child->GetWindowRect(&r);
  parent->ScreenToClient(&r);
  return r;
}

// The header's sender, receiver and private mark are free to differ from what ShowRoomText is
// told, which the tests on misleading headers rely on.
std::string Wire(DWORD sender, DWORD receiver, int isPrivate, const char* body) {
  ChatTextFormat f;
  f.text = body;
  f.face = "宋体";
  f.size = 9;
  f.sender = sender;
  f.receiver = receiver;
  f.isPrivate = isPrivate;
  return S(FormatChatText(f));
}

class TextChatPane : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    host_.SetRootDir(dir_.path().toStdString() + "/");
    IMContact me;
    me.number = kMe;
    // The own nickname is the same as the own member's name in Open, so either source gives "me".
    me.nickname = "me";
    host_.SetMyInfo(me);
    ASSERT_TRUE(module_.Loaded());
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    // The rooms close before the picture resources below are released, as their panes draw with
    // them.
    for (auto& room : rooms_) room->Close();
    rooms_.clear();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }
  // Each room keeps its own entry in rooms_, so several can be open at once; those open together
  // are given different room numbers.
  Room& Open(WORD type, int width = 640, int height = 300, DWORD roomId = kRoom) {
    rooms_.push_back(std::make_unique<Room>(roomId, type, kMe));
    Room& room = *rooms_.back();
    room.AddMember(kMe, "me");
    // Members 40 to 59 get names made from their numbers, then 42 is replaced by Tom. A number
    // outside this range, such as 77, has no record unless it is the own one.
    for (DWORD uin = 40; uin < 60; ++uin) room.AddMember(uin, ("member" + std::to_string(uin)).c_str());
    room.AddMember(42, "Tom");
    // Has to be set before Open, so that stage lines are told apart from the pane's first moment
    // on.
    room.pane.stage = &room.stage;
    EXPECT_TRUE(room.Open(width, height));
    // The logs' pages finish loading before anything goes: a page torn down
    // half-loaded can keep the engine from shutting down.
    EXPECT_TRUE(WaitFor([&] { return room.pane.m_PublicLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
    if (type == ROOM_TYPE_LARGE) {
      EXPECT_TRUE(WaitFor([&] { return room.pane.m_SecondLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
    }
    return room;
  }
  // Rooms whose observers live on the test's stack close before those go.
  void CloseAll() {
    // Close removes the room's observers, so none of them is called after the test's local
    // variables are gone. TearDown then finds an empty list.
    for (auto& room : rooms_) room->Close();
    rooms_.clear();
  }
  void Choose(Room& room, DWORD uin) {
    // The parameter is handed over with the message and not deleted here. As the message is sent,
    // the target has changed when this returns.
    auto* param = new UserActionParam;
    param->uin = static_cast<int>(uin);
    room.pane.SendMessage(WM_CHATLOG_ACTION, 1, reinterpret_cast<LPARAM>(param));
  }
  // Reads the list as the user sees it: each entry's number from its item data and its label.
  // Number 0 is the entry for everyone.
  std::vector<std::pair<DWORD, std::string>> Targets(Room& room) {
    std::vector<std::pair<DWORD, std::string>> out;
    CComboBox* list = room.pane.m_pTargets;
    for (int i = 0; i < list->GetCount(); ++i) {
      CString text;
      list->GetLBText(i, text);
      out.emplace_back(static_cast<DWORD>(list->GetItemData(i)), S(text));
    }
    return out;
  }
  // The condition never holds, so this just lets 50 ms of messages run. It goes before checks that
  // something did not happen, which would otherwise pass too early.
  static void Pump() { WaitFor([] { return false; }, 50); }
  // The target menu opened as a person opens it, by the format bar's
  // "锁定用户" button: empty once clicked, else why it could not be.
  static std::string OpenTargetMenu(Room& room) {
    IMPTPChat::CFormatBar& bar = room.pane.m_FormatBar;
    // A negative index means the bar has no such button; the caller gets a text, so the failing
    // check says why.
    const int index = bar.CommandToIndex(ID_ROOMBAR_LOCKUSER);
    if (index < 0) return "no button";
    CRect r;
    bar.GetItemRect(index, &r);
    // The bar sends its command at once: the menu has run when the click returns.
    return plat::ui::UserClick(&bar, r.CenterPoint().x, r.CenterPoint().y);
  }
  // Line `line` of the target menu, shown for real (no answerer), clicked by
  // a person: empty once clicked, else why it could not be.
  static std::string ClickTargetMenuLine(Room& room, MenuAnswers& answers, int line) {
    std::string opened;
    plat::ui::SetPromptAnswerer(nullptr);
    // The opening is passed in as a callback because the click on the bar does not return until
    // the menu is done, so the line has to be clicked while it is still running.
    const std::string clicked = testing_support::ClickLineOfMenuOpenedBy(
        [&] { opened = OpenTargetMenu(room); }, line, {}, 15000 * testing_support::kWaitScale);
    // Put back whatever became of the click, so the next OpenTargetMenu is answered and recorded
    // again.
    plat::ui::SetPromptAnswerer(&answers);
    // Trouble with the bar button is reported first, since no menu line could have been clicked
    // then.
    return opened.empty() ? clicked : "bar: " + opened;
  }
  // "所有人" chosen in the targets list as a person chooses it: the list
  // focused and its first entry taken by the Home key.
  static std::string ChooseEveryone(Room& room) {
    // The key is sent only when the list really took the focus; otherwise Home would go to another
    // control.
    const std::string focused = plat::ui::UserFocus(&room.pane, IDC_TEXTCHAT_TARGETS);
    return focused.empty() ? plat::ui::UserKey(&room.pane, "{Home}") : focused;
  }

  QTemporaryDir dir_;
  // Declared after the folder and before the rooms, so it goes after the windows that call it and
  // before the folder it uses.
  PaneHost host_;
  chatviews_test::PluginModule module_{kMe};
  std::vector<std::unique_ptr<Room>> rooms_;
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(TextChatPane, LayoutOfBothTypesAtTwoSizes) {
  // The default skin's pictures: the UI library's button strip is 60 x 24 a
  // state, the send strip 64 x 24, the send-style strip 16 wide a state, the
  // pay and network strips 64 x 24, the strip above the input 28 high.
  struct Case {
    WORD type;
    int W, H;
  };
  // Type 1 has a single log and type 2 has the splitter with two. The second size of each shows
  // which edges move with the window and which stay.
  for (const Case& c : {Case{1, 640, 300}, Case{1, 800, 420}, Case{2, 640, 300}, Case{2, 900, 480}}) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " " + std::to_string(c.W) + "x" + std::to_string(c.H));
    Room& room = Open(c.type, c.W, c.H);
    CatchingPane& p = room.pane;
    // Rectangles are in the pane's client coordinates, so they can be compared with the numbers
    // handed to Open.
    const auto at = [&](UINT id) { return RectIn(&p, p.GetDlgItem(id)); };
    const auto visible = [&](UINT id) { return p.GetDlgItem(id)->IsWindowVisible() != 0; };
    const int W = c.W, H = c.H;
    if (c.type == 1) {
      // The controls hang from the bottom edge: at height 300 the label spans 167 to 182, at
      // height 420 it spans 287 to 302.
      EXPECT_EQ(at(IDC_TEXTCHAT_TARGETS_LABEL), CRect(10, H - 133, 25, H - 118));
      const CRect list = at(IDC_TEXTCHAT_TARGETS);
      EXPECT_EQ(list.left, 30);
      EXPECT_EQ(list.top, H - 137);
      EXPECT_EQ(list.Width(), 90);
      EXPECT_EQ(at(IDC_TEXTCHAT_PRIVATE), CRect(140, H - 135, 156, H - 118));
      EXPECT_EQ(at(IDC_TEXTCHAT_PRIVATE_LABEL), CRect(159, H - 133, 195, H - 118));
      // At 640 x 300 the input covers 2 to 548 across and 198 to 250 down. The send button below
      // starts at 570, in the strip the input leaves free on the right.
      EXPECT_EQ(at(IDC_TEXTCHAT_INPUT), CRect(2, H - 102, W - 92, H - 50));
      EXPECT_EQ(at(IDC_TEXTCHAT_SEND), CRect(W - 60 - 10, H - 24 - 80, W - 10, H - 80));
      // The log takes all the height but the lowest 150 pixels, so it is 150 high at height 300
      // and 270 at height 420.
      EXPECT_EQ(RectIn(&p, &p.m_PublicLog), CRect(2, 0, W - 2, H - 150));
      EXPECT_FALSE(visible(IDC_TEXTCHAT_BLOCK_FLOWER));
      EXPECT_FALSE(visible(IDC_TEXTCHAT_BLOCK_FLOWER_LABEL));
      // The second log is a member of the pane in both types but gets no window here, and so its
      // lines are caught as "none".
      EXPECT_FALSE(p.m_SecondLog.GetSafeHwnd());
      EXPECT_EQ(S([&] { CString t; p.m_btnSend.GetWindowText(t); return t; }()), "发 送(&S)");
    } else {
      // The large room's rows are measured from 24 pixels above the bottom: at height 300, d is
      // 276 and the label starts at 244.
      const int d = H - 24;
      EXPECT_EQ(at(IDC_TEXTCHAT_TARGETS_LABEL), CRect(10, d - 32, 25, d - 12));
      const CRect list = at(IDC_TEXTCHAT_TARGETS);
      EXPECT_EQ(list.left, 26);
      EXPECT_EQ(list.top, d - 35);
      EXPECT_EQ(list.Width(), 90);
      EXPECT_EQ(at(IDC_TEXTCHAT_PRIVATE), CRect(114, d - 34, 134, d - 12));
      EXPECT_EQ(at(IDC_TEXTCHAT_PRIVATE_LABEL), CRect(135, d - 31, 171, d - 12));
      EXPECT_EQ(at(IDC_TEXTCHAT_BLOCK_PUBLIC), CRect(171, d - 34, 187, d - 12));
      EXPECT_EQ(at(IDC_TEXTCHAT_BLOCK_PUBLIC_LABEL), CRect(191, d - 31, 240, d - 12));
      EXPECT_EQ(at(IDC_TEXTCHAT_PAY), CRect(245, d - 36, 245 + 64, d - 36 + 24));
      // The pay button ends at 245 + 64 = 309; after a gap of 4 the network button runs from 313
      // to 377, whatever the width.
      EXPECT_EQ(at(IDC_TEXTCHAT_NETWORK), CRect(245 + 64 + 4, d - 35, 245 + 64 + 4 + 64, d - 35 + 24));
      // At width 640 the input ends at 480 and the send button starts at 486, so 6 pixels stay
      // free between them.
      EXPECT_EQ(at(IDC_TEXTCHAT_INPUT), CRect(2, d - 12, 2 + W - 16 - 64 - 82, d - 12 + 26));
      EXPECT_EQ(at(IDC_TEXTCHAT_SEND), CRect(W - 16 - 64 - 74, d - 8, W - 16 - 74, d + 16));
      for (UINT id : {IDC_TEXTCHAT_BLOCK_PUBLIC, IDC_TEXTCHAT_BLOCK_PUBLIC_LABEL, IDC_TEXTCHAT_PRIVATE,
                      IDC_TEXTCHAT_PAY, IDC_TEXTCHAT_NETWORK})
        EXPECT_TRUE(visible(id)) << id;
      for (UINT id : {IDC_TEXTCHAT_SPLIT, IDC_TEXTCHAT_SPLIT_LABEL, IDC_TEXTCHAT_BLOCK_FLOWER,
                      IDC_TEXTCHAT_BLOCK_FLOWER_LABEL})
        EXPECT_FALSE(visible(id)) << id;
      // The split box stays ticked though hidden, block flower unticked.
      EXPECT_EQ(p.m_btnSplit.GetCheck(), 1);
      EXPECT_EQ(p.m_btnBlockFlower.GetCheck(), 0);
      // The splitter holds both logs, the public one above.
      ASSERT_TRUE(p.m_Splitter.GetSafeHwnd());
      EXPECT_EQ(p.m_Splitter.GetDlgCtrlID(), 12345);
      // The splitter ends at d - 40, the 12 of the input's offset and the 28 of the strip above
      // it; at height 300 that is 236.
      EXPECT_EQ(RectIn(&p, &p.m_Splitter), CRect(2, 0, W - 2, d - 12 - 28));
      // The logs are children of the splitter, not of the pane, which is why their rectangles are
      // mapped through the screen below.
      EXPECT_EQ(p.m_PublicLog.GetParent(), &p.m_Splitter);
      EXPECT_EQ(p.m_SecondLog.GetParent(), &p.m_Splitter);
      // Only the order and a height above 0 are checked for the logs, so how the splitter divides
      // its space may change.
      const CRect top = RectIn(&p, &p.m_PublicLog), bottom = RectIn(&p, &p.m_SecondLog);
      EXPECT_LT(top.bottom, bottom.top);
      EXPECT_GT(top.Height(), 0);
      EXPECT_GT(bottom.Height(), 0);
      EXPECT_LE(bottom.bottom, d - 12 - 28);
      EXPECT_TRUE(p.m_SecondLog.IsWindowVisible());
      // The send picture is shared with captioned buttons: the caption stays.
      EXPECT_EQ(S([&] { CString t; p.m_btnSend.GetWindowText(t); return t; }()), "发 送(&S)");
    }
    // Each case leaves no room behind, as the next one opens under the same room number.
    room.Close();
    rooms_.pop_back();
  }
}

// ---------------------------------------------------------------------------
// Targets

TEST_F(TextChatPane, ElevenTargetsInTurnLeaveAtMostElevenEntriesTheOldestDropped) {
  Room& room = Open(1);
  // A fresh room offers only everyone, so the entries counted later come from this test.
  ASSERT_EQ(Targets(room), (std::vector<std::pair<DWORD, std::string>>{{0, "所有人"}}));
  // After member 50 there are ten recent targets, 41 to 50, and with everyone eleven entries.
  // Member 51 then pushes out 41, and the count stays at eleven.
  for (DWORD uin = 41; uin <= 51; ++uin) {
    Choose(room, uin);
    EXPECT_EQ(room.pane.GetSelectedTarget(), uin);
    CString name;
    room.GetMemberName(uin, name);
    // Sending to the target makes it a recent one.
    room.pane.UpdateRecentTarget(uin, name, true);
    EXPECT_LE(Targets(room).size(), 11u);
  }
  const auto targets = Targets(room);
  // The list shows the newest target right after everyone, while m_RecentTargets keeps the oldest
  // at its front, so 51 leads here and 42 is at the front there.
  ASSERT_EQ(targets.size(), 11u);
  EXPECT_EQ(targets[0].first, 0u);
  EXPECT_EQ(targets[1], (std::pair<DWORD, std::string>{51, "member51(51)"}));
  for (const auto& t : targets) EXPECT_NE(t.first, 41u) << "the oldest stays";
  EXPECT_EQ(room.pane.m_RecentTargets.size(), 10u);
  EXPECT_EQ(room.pane.m_RecentTargets.front(), 42u);

  // Rebuilt from the recent list, newest first; a member who left is skipped.
  room.members.erase(45);
  // Of the ten recent targets 45 has no member record any more, so nine are left and make ten
  // entries with everyone. The refill also puts the selection back to everyone.
  room.pane.FillTargetList();
  const auto rebuilt = Targets(room);
  ASSERT_EQ(rebuilt.size(), 10u);
  EXPECT_EQ(rebuilt[1].first, 51u);
  EXPECT_EQ(rebuilt.back(), (std::pair<DWORD, std::string>{42, "Tom(42)"}));
  EXPECT_EQ(room.pane.GetSelectedTarget(), 0u);
}

TEST_F(TextChatPane, RemovingARecentTargetDropsItsEntryAndFallsBackToEveryone) {
  Room& room = Open(2);
  // The last argument true adds the target and selects it; false takes it out again.
  room.pane.UpdateRecentTarget(42, "Tom", true);
  room.pane.UpdateRecentTarget(43, "member43", true);
  EXPECT_EQ(room.pane.GetSelectedTarget(), 43u);
  room.pane.UpdateRecentTarget(43, "member43", false);
  EXPECT_EQ(room.pane.GetSelectedTarget(), 0u);
  EXPECT_EQ(Targets(room), (std::vector<std::pair<DWORD, std::string>>{{0, "所有人"}, {42, "Tom(42)"}}));
  // Number 0 is everyone and cannot become a recent target, so the list keeps its two entries.
  room.pane.UpdateRecentTarget(0, "nobody", true);
  EXPECT_EQ(Targets(room).size(), 2u);
}

TEST_F(TextChatPane, AFlaggedMemberGetsHisOwnEntry) {
  Room& room = Open(1);
  // Being reported as hidden does not cost a member the entry: a refill leaves out members without
  // a record, not hidden ones.
  room.hidden.insert(42);
  room.pane.UpdateRecentTarget(43, "member43", true);
  room.pane.UpdateRecentTarget(42, "Tom", true);
  room.pane.FillTargetList();
  EXPECT_EQ(Targets(room), (std::vector<std::pair<DWORD, std::string>>{
                               {0, "所有人"}, {42, "Tom(42)"}, {43, "member43(43)"}}));
}

TEST_F(TextChatPane, ChoosingTheOwnUserUnchecksPrivateAndAddsNothing) {
  Room& room = Open(1);
  // A member has to be chosen first, because the private box does not stay ticked for everyone.
  Choose(room, 42);
  ASSERT_EQ("", plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_PRIVATE));
  ASSERT_EQ(room.pane.m_btnPrivate.GetCheck(), 1);
  // Both effects show at once: the box is cleared, and the list is back to everyone alone. Member
  // 42 was only chosen here, never made a recent target.
  Choose(room, kMe);
  EXPECT_EQ(room.pane.m_btnPrivate.GetCheck(), 0);
  EXPECT_EQ(Targets(room), (std::vector<std::pair<DWORD, std::string>>{{0, "所有人"}}));
}

TEST_F(TextChatPane, PrivateWithEveryoneIsUncheckedWithAForcedLine) {
  Room& room = Open(2);
  // The target is still everyone, so the pane takes the tick back and explains it in the public
  // log. enterLeave is false in this room, yet the line appears.
  EXPECT_EQ("", plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_PRIVATE));
  Pump();
  EXPECT_EQ(room.pane.m_btnPrivate.GetCheck(), 0);
  const auto lines = room.pane.In("public");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].item.kind, CHATLOG_SYSTEM);
  EXPECT_EQ(S(lines[0].item.text), "对所有人不能设置私聊");

  // With a member chosen the box stays ticked.
  Choose(room, 42);
  EXPECT_EQ("", plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_PRIVATE));
  Pump();
  EXPECT_EQ(room.pane.m_btnPrivate.GetCheck(), 1);
  // Still one line, so the second click brought no new notice.
  EXPECT_EQ(room.pane.In("public").size(), 1u);
}

// An observer of a room, as a member list would be.
class ListObserver : public CCurrentUserObserver {
 public:
  // The key ties the observer to one room; a change is reported only to observers with the key it
  // was made under.
  explicit ListObserver(const void* key) { m_RoomKey = key; }
  void OnCurrentUserChanged(CWnd*, DWORD uin) override { seen.push_back(uin); }
  std::vector<DWORD> seen;
};

TEST_F(TextChatPane, SelectingEveryoneTellsThisRoomsObserversOnly) {
  Room& room = Open(2);
  // A second room with its own key, whose observer and pane must both stay untouched.
  Room& other = Open(2, 640, 300, kRoom + 1);
  ListObserver mine(room.RoomKey()), theirs(other.RoomKey());
  // These observers are local variables registered with a shared instance, so the rooms have to be
  // closed before the test ends; CloseAll at the end does that.
  CCurrentUser::Instance()->AddObserver(&mine);
  CCurrentUser::Instance()->AddObserver(&theirs);
  Choose(room, 42);
  ASSERT_EQ("", plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_PRIVATE));
  ASSERT_EQ(room.pane.m_btnPrivate.GetCheck(), 1);
  ASSERT_EQ(ChooseEveryone(room), "");
  // Exactly one report, the 0 for everyone: choosing 42 through the log's action told this
  // observer nothing.
  EXPECT_EQ(mine.seen, std::vector<DWORD>{0});
  EXPECT_TRUE(theirs.seen.empty());
  EXPECT_EQ(room.pane.m_btnPrivate.GetCheck(), 0);
  EXPECT_EQ(CCurrentUser::Instance()->m_Uin, 0u);
  // The other room's pane did not follow either.
  Pump();
  // Had the other pane followed, it would have posted the new receiver to its gift chooser.
  EXPECT_TRUE(other.chooser.posted.empty());
  CloseAll();
}

TEST_F(TextChatPane, AMemberChosenElsewhereInTheRoomBecomesTheTarget) {
  struct Case {
    WORD type;
    UINT message;
  };
  // The two room types tell their gift chooser with different messages but with the same
  // parameters.
  for (const Case& c : {Case{2, WM_GIFT_SETRECEIVER}, Case{1, WM_TENGIFT_SETRECEIVER}}) {
    SCOPED_TRACE(c.type);
    Room& room = Open(c.type);
    ListObserver list(room.RoomKey());
    CCurrentUser::Instance()->AddObserver(&list);
    // The member list reports a choice: every observer of the room hears it.
    CCurrentUser::Instance()->SetCurrentUser(nullptr, 42, room.RoomKey());
    ASSERT_TRUE(WaitFor([&] { return room.pane.GetSelectedTarget() == 42; }, 2000));
    EXPECT_EQ(Targets(room)[1], (std::pair<DWORD, std::string>{42, "Tom(42)"}));
    // The chooser's message is waited for on its own, as it may arrive after the selection has
    // changed.
    ASSERT_TRUE(WaitFor([&] { return !room.chooser.posted.empty(); }, 2000));
    EXPECT_EQ(room.chooser.posted[0].message, c.message);
    EXPECT_EQ(room.chooser.posted[0].wParam, 1u);
    EXPECT_EQ(room.chooser.posted[0].lParam, 42);
    // A choice made in the pane goes to the others and not back to itself.
    ASSERT_EQ(ChooseEveryone(room), "");
    // The observer has heard of the choice of everyone made in the pane.
    ASSERT_FALSE(list.seen.empty());
    EXPECT_EQ(list.seen.back(), 0u);
    Pump();
    // The chooser still has the one message from before, so the pane did not answer its own choice
    // as if it came from elsewhere.
    EXPECT_EQ(room.chooser.posted.size(), 1u);
    // Closed inside the loop, because the observer of this round is destroyed at its end and must
    // be unregistered by then.
    room.Close();
    rooms_.pop_back();
  }
}

// ---------------------------------------------------------------------------
// Menu and commands

TEST_F(TextChatPane, TheMenuFollowsTheOwnFlagsTheRoomTypeAndTheTarget) {
  MenuAnswers answers;
  // The entries that need a manager's rank; in the large room below the microphone entry is
  // missing even for one.
  const std::vector<UINT> managerItems = {ID_TARGET_KICKOUT, ID_TARGET_BLACKLIST, ID_TARGET_FORBIDCHAT,
                                          ID_TARGET_MIC};
  {
    Room& room = Open(1);
    Choose(room, 42);
    // Ranks 0 to 3 give no manager entries and 4 gives all of them, so both sides of the limit are
    // tested.
    for (WORD flags : {0, 1, 2, 3}) {
      room.members[kMe]->m_Rank = flags;
      // The menu is built anew at each opening, so a changed rank shows only after opening it
      // again. Checking that it opened also keeps Has from reading an older menu.
      ASSERT_EQ(OpenTargetMenu(room), "");
      for (UINT id : managerItems) EXPECT_FALSE(answers.Has(id)) << flags << " " << id;
      EXPECT_TRUE(answers.Has(ID_TARGET_ADDFRIEND));
      EXPECT_TRUE(answers.Has(ID_TARGET_INFO));
      EXPECT_EQ(answers.TextOf(ID_TARGET_SENDMONEY), "赠送虚拟币");
    }
    room.members[kMe]->m_Rank = 4;
    ASSERT_EQ(OpenTargetMenu(room), "");
    for (UINT id : managerItems) EXPECT_TRUE(answers.Has(id)) << id;
    // Every item has its picture from the icon strip.
    EXPECT_EQ(answers.itemsWithoutIcon, 0);
    EXPECT_EQ(answers.TextOf(ID_TARGET_KICKOUT), "踢出房间");
    EXPECT_EQ(answers.TextOf(ID_TARGET_MIC), "递交麦克");
    EXPECT_FALSE(answers.Has(ID_TARGET_PUBLICSCREEN));
    // The command stays the same and only its text turns from handing over to taking back,
    // depending on what the room window says about the holder.
    room.micHolders.insert(42);
    ASSERT_EQ(OpenTargetMenu(room), "");
    EXPECT_EQ(answers.TextOf(ID_TARGET_MIC), "收回麦克");
    // A contact is messaged, not added.
    IMContact tom;
    tom.number = 42;
    tom.nickname = "Tom";
    host_.AddContact(tom);
    room.hidden.insert(42);
    ASSERT_EQ(OpenTargetMenu(room), "");
    EXPECT_TRUE(answers.Has(ID_TARGET_SENDMSG));
    EXPECT_FALSE(answers.Has(ID_TARGET_ADDFRIEND));
    EXPECT_FALSE(answers.Has(ID_TARGET_SENDMONEY));
    // The own user: an empty menu.
    room.pane.UpdateRecentTarget(kMe, "me", true);
    // The menu does come up here, with no entries. With everyone selected no menu is shown at all,
    // which is a case of its own below.
    ASSERT_EQ(OpenTargetMenu(room), "");
    EXPECT_TRUE(answers.menus.back().empty());
  }
  {
    // The first room stays open until TearDown, so this one gets another room number.
    Room& room = Open(2, 640, 300, kRoom + 1);
    // Rank 8 manages a large room: kicking out is offered. The public-screen entry also needs the
    // flag from the room window, which is still false at first.
    room.members[kMe]->m_Rank = 8;
    Choose(room, 43);
    ASSERT_EQ(OpenTargetMenu(room), "");
    EXPECT_FALSE(answers.Has(ID_TARGET_MIC));
    EXPECT_FALSE(answers.Has(ID_TARGET_PUBLICSCREEN));
    room.publicScreen = true;
    ASSERT_EQ(OpenTargetMenu(room), "");
    EXPECT_EQ(answers.TextOf(ID_TARGET_PUBLICSCREEN), "将此好友抱上公屏");
    EXPECT_TRUE(answers.Has(ID_TARGET_KICKOUT));
  }
}

TEST_F(TextChatPane, EveryoneSelectedGetsNoMenu) {
  MenuAnswers answers;
  Room& room = Open(1);
  ASSERT_EQ(OpenTargetMenu(room), "");
  // The click on the button worked, yet no menu was asked for; the pane wrote a line in the public
  // log instead.
  EXPECT_TRUE(answers.menus.empty());
  ASSERT_EQ(room.pane.In("public").size(), 1u);
  EXPECT_EQ(S(room.pane.In("public")[0].item.text), "不能对所有人进行此操作");
}

TEST_F(TextChatPane, MenuCommandsReachTheHostAndTheRoomWindow) {
  MenuAnswers answers;
  Room& room = Open(1);
  // A rank that brings up all the entries of the table below.
  room.members[kMe]->m_Rank = 4;
  Choose(room, 42);
  struct Case {
    UINT command;
    std::string host;  // the host's call, or "" for the room window's
    std::string room;
  };
  // Each command ends either at the host or at the room window, and the empty column says which
  // one is not checked.
  const Case cases[] = {
      {ID_TARGET_ADDFRIEND, "AddFriend 42 0", ""},
      {ID_TARGET_INFO, "ShowContactInfo 42", ""},
      {ID_TARGET_SENDMONEY, "ShowSendMoneyDialog 42 Tom", ""},
      {ID_TARGET_KICKOUT, "", "kick 42 3001"},
      {ID_TARGET_BLACKLIST, "", "blacklist 42"},
      {ID_TARGET_FORBIDCHAT, "", "forbid 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Both records are emptied for each case, so a call left over from an earlier one cannot
    // satisfy the check.
    host_.ClearCalls();
    room.confirmations.clear();
    // The menu's lines as shown, read first; then its line clicked in the
    // menu shown for real.
    ASSERT_EQ(OpenTargetMenu(room), "");
    // The line is looked up by its command, so the order of the menu may change without touching
    // the table. The first opening is answered with 0 and carries out nothing.
    int line = -1;
    for (size_t i = 0; i < answers.menus.back().size(); ++i)
      if (answers.menus.back()[i].first == c.command) line = static_cast<int>(i);
    ASSERT_GE(line, 0);
    ASSERT_EQ(ClickTargetMenuLine(room, answers, line), "");
    if (!c.host.empty()) {
      EXPECT_TRUE(WaitFor([&] { return host_.Called(c.host); }, 2000));
    }
    if (!c.room.empty()) {
      EXPECT_TRUE(WaitFor([&] { return !room.confirmations.empty(); }, 2000));
      // Compares the whole list, so a confirmation asked for twice would fail as well.
      EXPECT_EQ(room.confirmations, std::vector<std::string>{c.room});
    }
  }
  // Once a contact, the member is messaged; adding him again is refused.
  IMContact tom;
  tom.number = 42;
  tom.nickname = "Tom";
  host_.AddContact(tom);
  ASSERT_EQ(OpenTargetMenu(room), "");
  ASSERT_FALSE(answers.menus.back().empty());
  ASSERT_EQ(answers.menus.back()[0].first, static_cast<UINT>(ID_TARGET_SENDMSG));
  ASSERT_EQ(ClickTargetMenuLine(room, answers, 0), "");
  EXPECT_TRUE(WaitFor([&] { return host_.Called("OpenChatWindowLater 42"); }, 2000));
  // Adding a contact and kicking out without a manager's rank are offered by
  // no menu line or button then: the pane's answers to those commands, as
  // the input box's own add-friend and kick-out commands bring them.
  room.pane.OnTargetCommand(ID_TARGET_ADDFRIEND);
  // The loop cleared the host's record after its own AddFriend case, so a hit here could only come
  // from the refused command.
  EXPECT_FALSE(host_.Called("AddFriend 42 0"));
  EXPECT_EQ(S(room.pane.lines.back().item.text), "此用户(Tom)42已经是你的好友");

  // Kicking out takes a manager.
  room.members[kMe]->m_Rank = 1;
  // The last case of the loop left "forbid 42" in the list; without clearing it the check for an
  // empty list would fail.
  room.confirmations.clear();
  room.pane.OnTargetCommand(ID_TARGET_KICKOUT);
  EXPECT_TRUE(room.confirmations.empty());
  EXPECT_EQ(S(room.pane.lines.back().item.text), "不是管理员,不能进行此操作");
}

TEST_F(TextChatPane, ServiceButtonsOpenThePayPageAndDetectTheServer) {
  // A large room, as the layout of that type is the one with the pay and network buttons.
  Room& room = Open(2);
  ASSERT_EQ(plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_PAY), "");
  EXPECT_TRUE(WaitFor([&] { return host_.Called("OpenURL http://www.example.test/pay/bankpay.aspx"); }, 2000));
  ASSERT_EQ(plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_NETWORK), "");
  EXPECT_TRUE(WaitFor([&] { return host_.Called("DetectRoomServer 3001 2"); }, 2000));
}

TEST_F(TextChatPane, OnlyWebAndStreamLinksOfTheLogGoToTheShell) {
  Room& room = Open(1);
  // Records what would be handed to the system's shell, so no browser or player starts.
  plat::ui::RecordingShell shell;
  struct Case {
    const char* link;
    bool opened;
  };
  // The scheme decides, in capitals or not: web and stream addresses pass, while a file, a bare
  // path, a script and an empty link are dropped.
  for (const Case& c : {Case{"http://a.test/x", true}, Case{"HTTPS://a.test/", true}, Case{"mms://m.test/s", true},
                        Case{"rtsp://r.test/s", true}, Case{"file:///etc/passwd", false},
                        Case{"/usr/bin/xterm", false}, Case{"javascript:alert(1)", false}, Case{"", false}}) {
    // The shell keeps the requests of all the cases, so each case looks at the growth only.
    const size_t before = shell.Requests().size();
    room.pane.m_PublicLog.m_strLastOpenedLink = c.link;
    // Sent to the pane itself and without an item: the pane then takes the link from the member
    // set above.
    room.pane.SendMessage(WM_CHATLOG_ADDLINE, 0, 0);
    EXPECT_EQ(shell.Requests().size() - before, c.opened ? 1u : 0u) << c.link;
  }
}

TEST_F(TextChatPane, ResetLeavesEveryoneAnEmptyInputAndNoSending) {
  Room& room = Open(2);
  // A line in each log, straight to the views.
  for (CHTMLCtrl* log : {&room.pane.m_PublicLog, &room.pane.m_SecondLog}) {
    // Sent straight to the logs because the catching pane keeps its own lines from ever reaching
    // them. The item is not deleted here; it goes over to the log.
    auto* item = new ChatLogItem;
    item->kind = CHATLOG_SYSTEM;
    item->time = "12:00:00";
    item->text = "before the reset";
    log->SendMessage(WM_CHATLOG_ADDLINE, reinterpret_cast<WPARAM>(item), 0);
  }
  const auto shows = [&](int log) { return S(room.pane.GetLogText(log)).find("before the reset") != std::string::npos; };
  // The lines must be seen first, or the wait for their disappearance would already be satisfied
  // by empty logs.
  ASSERT_TRUE(WaitFor([&] { return shows(0) && shows(1); }, 10000));
  room.pane.UpdateRecentTarget(42, "Tom", true);
  // Gives the reset something to clear, so the length of 0 checked below is its doing.
  room.pane.m_pInput->SetWindowText("half a sentence");
  room.pane.ResetChat();
  EXPECT_TRUE(WaitFor([&] { return !shows(0) && !shows(1); }, 10000));
  EXPECT_EQ(Targets(room), (std::vector<std::pair<DWORD, std::string>>{{0, "所有人"}}));
  EXPECT_EQ(room.pane.GetSelectedTarget(), 0u);
  EXPECT_EQ(room.pane.m_pInput->GetWindowTextLength(), 0);
  // With the input empty there is nothing to send, so the button is off as well.
  EXPECT_FALSE(room.pane.m_btnSend.IsWindowEnabled());
}

TEST_F(TextChatPane, TheInputTakesAScreenshotAsAPicture) {
  Room& room = Open(1);
  // No picture was captured yet, so the message must be ignored and leave nothing pending.
  room.pane.SendMessage(WM_IM_SCREENSHOT_DONE, 0, 0);
  EXPECT_TRUE(room.pane.m_PendingPictures.empty());
  QImage shot(40, 30, QImage::Format_RGB32);
  shot.fill(QColor(10, 200, 30));
  // The handle passes to the pane: after the message the member is null again and the picture
  // waits among the pending ones at its full size.
  room.pane.m_hCapturedBitmap = plat::ui::BitmapFromImage(shot);
  room.pane.SendMessage(WM_IM_SCREENSHOT_DONE, 0, 0);
  ASSERT_EQ(room.pane.m_PendingPictures.size(), 1u);
  EXPECT_EQ(room.pane.m_PendingPictures.begin()->second.size(), QSize(40, 30));
  EXPECT_EQ(room.pane.m_hCapturedBitmap, nullptr);
}

// ---------------------------------------------------------------------------
// Showing

TEST_F(TextChatPane, BlockPublicHidesOnlyOthersTalk) {
  Room& room = Open(2);
  ASSERT_EQ("", plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_BLOCK_PUBLIC));
  ASSERT_EQ(room.pane.m_btnBlockPublic.GetCheck(), 1);
  // Neither writer nor addressee is the own user, so with the box ticked the line is dropped
  // before it gets to any log.
  room.pane.ShowRoomText(42, 43, "Tom", Wire(42, 43, 0, "between others").c_str(), 0, 0);
  EXPECT_TRUE(room.pane.lines.empty());
  // Addressed to the own user in one case and written by him in the other, either of which is
  // enough to get past the block.
  room.pane.ShowRoomText(42, kMe, "Tom", Wire(42, kMe, 0, "to me").c_str(), 0, 0);
  room.pane.ShowRoomText(kMe, 43, "member43", Wire(kMe, 43, 0, "from me").c_str(), 0, 0);
  ASSERT_EQ(room.pane.lines.size(), 2u);
  EXPECT_EQ(S(room.pane.lines[0].item.format.text), "to me");
  EXPECT_EQ(S(room.pane.lines[1].item.format.text), "from me");
  // Unticked, everything shows.
  ASSERT_EQ("", plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_BLOCK_PUBLIC));
  ASSERT_EQ(room.pane.m_btnBlockPublic.GetCheck(), 0);
  room.pane.ShowRoomText(42, 43, "Tom", Wire(42, 43, 0, "between others").c_str(), 0, 0);
  // The line hidden before is now let through and adds to the two already there; the blocked one
  // is not brought back.
  EXPECT_EQ(room.pane.lines.size(), 3u);
}

// A line's writer and addressee are the room connection's source and
// destination; a header naming the reader (as writer or addressee) changes
// neither the names, the links nor the colour of the line.
TEST_F(TextChatPane, AReceivedLineIsItsSendersWhateverItsHeaderNames) {
  Room& room = Open(2);
  struct Case {
    const char* what;
    DWORD source, destination, headerSender, headerReceiver;
    const char* colour;  // of both links
  } cases[] = {
      {"header names the reader as writer", 42, 43, kMe, 43, "#0000a8"},
      {"header names the reader as both", 42, 43, kMe, kMe, "#0000a8"},
      {"header names the reader as addressee", 42, 43, 42, kMe, "#0000a8"},
      {"header names another writer", 42, kMe, 43, kMe, "#008000"},
      {"the own echo", kMe, 43, kMe, 43, "#008000"},
  };
  std::vector<CString> pictures;
  // Formats for the own user as reader, since the colour of a line depends on whether he takes
  // part in it.
  ChatLineFormatter formatter(kMe, "", pictures);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    room.pane.lines.clear();
    room.pane.ShowRoomText(c.source, c.destination, "x", Wire(c.headerSender, c.headerReceiver, 0, "words").c_str(),
                           1700000000, 0);
    ASSERT_EQ(room.pane.lines.size(), 1u);
    const ChatLogItem& line = room.pane.lines[0].item;
    // The caught item already carries the connection's numbers. In the first case the header says
    // 801 wrote the line, and still 42 stands here.
    EXPECT_EQ(line.format.sender, c.source);
    EXPECT_EQ(line.format.receiver, c.destination);
    EXPECT_EQ(line.userId, static_cast<int>(c.source));
    // The pane keeps its lines from the logs, so the HTML to look at is made here from the caught
    // item.
    const std::string html = S(formatter.FormatChatLine(line.format, line.time, 0));
    const std::string writer = "href=\"immchat://" + std::to_string(c.source) + "/";
    const std::string addressee = "href=\"immchat://" + std::to_string(c.destination) + "/";
    const size_t first = html.find(writer);
    ASSERT_NE(first, std::string::npos) << html;
    // Searched from behind the writer's link, so the order is checked too: writer first, then
    // addressee.
    EXPECT_NE(html.find(addressee, first + writer.size()), std::string::npos) << html;
    const std::string other = std::string(c.colour) == "#008000" ? "#0000a8" : "#008000";
    EXPECT_NE(html.find(std::string("color:") + c.colour), std::string::npos) << html;
    // The second colour must not occur at all, which proves that both links have the expected one
    // and not just the first.
    EXPECT_EQ(html.find("color:" + other), std::string::npos) << html;
  }
}

TEST_F(TextChatPane, RelayedMessagesNameTheirRoom) {
  Room& room = Open(1);
  // A source room of 5 puts the relay mark and that number in front of the name. The own line
  // after it has the same source room and still shows just "me".
  room.pane.ShowRoomText(42, 0, "Tom", Wire(42, 0, 0, "hello").c_str(), 1700000000, 5);
  room.pane.ShowRoomText(kMe, 0, "me", Wire(kMe, 0, 0, "mine").c_str(), 1700000000, 5);
  // No member record for 77 and an empty name given: the number stands in, while the addressee's
  // name comes from his record.
  room.pane.ShowRoomText(77, 42, "", Wire(77, 42, 0, "stranger").c_str(), 1700000000, 0);
  ASSERT_EQ(room.pane.lines.size(), 3u);
  const ChatLogItem& relayed = room.pane.lines[0].item;
  EXPECT_EQ(relayed.kind, CHATLOG_CHAT);
  EXPECT_EQ(S(relayed.format.senderName), "转播房间(5)Tom(42)");
  EXPECT_EQ(S(relayed.format.receiverName), "所有人");
  EXPECT_EQ(relayed.sourceRoomId, 5);
  EXPECT_EQ(relayed.userId, 42);
  // Compared with the formatter's own result, so the check does not depend on the time zone of the
  // machine.
  EXPECT_EQ(S(relayed.time), S(FormatLogTime(1700000000)));
  EXPECT_EQ(S(room.pane.lines[1].item.format.senderName), "me");
  // Members without a record are shown by number.
  EXPECT_EQ(S(room.pane.lines[2].item.format.senderName), "77");
  EXPECT_EQ(S(room.pane.lines[2].item.format.receiverName), "Tom");
}

TEST_F(TextChatPane, LargeRoomsSplitTheOwnConversationAndShowManagersOnStage) {
  Room& room = Open(2);
  // The three ranks mark the rule for the stage: exactly 4 counts, 12 counts as 8 or more, and 5
  // does not.
  room.members[44]->m_Rank = 4;
  room.members[45]->m_Rank = 12;
  room.members[46]->m_Rank = 5;
  struct Case {
    // The receiver is given twice: once as the connection's destination and once inside the text's
    // header.
    DWORD sender, receiverArg, receiver;
    int isPrivate;
    const char* log;
    bool stage;
  };
  const Case cases[] = {
      {42, kMe, kMe, 1, "second", false},   // a whisper to me
      {kMe, 43, 43, 0, "second", false},    // my own words
      {42, 0, 0, 0, "public", false},       // others' public text
      {44, 0, 0, 0, "public", true},        // a manager speaking to all
      {45, 0, 0, 0, "public", true},        // flags 8 and more
      {46, 0, 0, 0, "public", false},       // flags 5: not a manager here
      {44, 43, 43, 1, "public", false},     // a manager's whisper
      {44, 43, 43, 0, "public", false},     // a manager's addressed message
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sender) + "->" + std::to_string(c.receiver));
    room.pane.lines.clear();
    room.pane.ShowRoomText(c.sender, c.receiverArg, "x", Wire(c.sender, c.receiver, c.isPrivate, "t").c_str(), 0, 0);
    // Exactly one line in the named log. The stage line comes on top of it and does not replace
    // it.
    ASSERT_EQ(room.pane.In(c.log).size(), 1u);
    EXPECT_EQ(room.pane.In(c.log)[0].item.kind, CHATLOG_CHAT);
    const auto stage = room.pane.In("stage");
    ASSERT_EQ(stage.size(), c.stage ? 1u : 0u);
    if (c.stage) {
      EXPECT_EQ(stage[0].item.kind, CHATLOG_STAGE_CHAT);
      // The stage line still carries the writer's number, so it can be traced to the manager who
      // spoke.
      EXPECT_EQ(stage[0].item.userId, static_cast<int>(c.sender));
    }
  }
}

TEST_F(TextChatPane, SystemPublishedBroadcastVipAndPrizeLinesGoWhereTheyBelong) {
  Room& room = Open(2);
  // Not forced, and the room window's enter and leave flag is off, so the line is dropped. The
  // same call after switching the flag on gets through, and a forced line needs no flag.
  room.pane.AddSystemLine("Tom entered", FALSE);
  EXPECT_TRUE(room.pane.lines.empty());
  room.enterLeave = true;
  room.pane.AddSystemLine("Tom entered", FALSE);
  room.pane.AddSystemLine("refused", TRUE);
  room.pane.AddPublishedLine("news", 42, 1700000000);
  room.pane.AddTimedLine("broadcast", 1700000000);
  room.pane.AddFlaggedLine("vip entered", 3, 2);
  room.pane.AddPrizeLine("prize", TRUE, FALSE);
  room.pane.AddPrizeLine("my prize", FALSE, TRUE);
  const auto pub = room.pane.In("public");
  // Two system lines, the published one, the broadcast, the VIP line and the general prize make
  // six. The broadcast also goes to the second log, where the own prize joins it.
  ASSERT_EQ(pub.size(), 6u);
  EXPECT_EQ(pub[0].item.kind, CHATLOG_SYSTEM);
  EXPECT_EQ(pub[2].item.kind, CHATLOG_IMPORTANT);
  // The publisher is given by number only; the name in front comes from the member record.
  EXPECT_EQ(S(pub[2].item.text), "(Tom发布)news");
  EXPECT_EQ(pub[3].item.kind, CHATLOG_BROADCAST);
  EXPECT_EQ(pub[4].item.kind, CHATLOG_VIP);
  EXPECT_EQ(pub[4].item.vipLevel, 3);
  EXPECT_EQ(pub[4].item.richLevel, 2);
  EXPECT_EQ(pub[5].item.kind, CHATLOG_PRIZE);
  const auto second = room.pane.In("second");
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].item.kind, CHATLOG_BROADCAST);
  EXPECT_EQ(S(second[1].item.text), "my prize");

  // A ten-person room has no second log: those lines are dropped.
  Room& ten = Open(1, 640, 300, kRoom + 1);
  ten.pane.AddPrizeLine("my prize", FALSE, TRUE);
  ten.pane.AddTimedLine("broadcast", 0);
  // Between them the two calls leave one line for the public log and one for a view without a
  // window.
  EXPECT_EQ(ten.pane.In("public").size(), 1u);
  EXPECT_EQ(ten.pane.In("none").size(), 1u);
}

TEST_F(TextChatPane, NinetyFivePiecesOfAGiftTakeThreeTicksInRowsOfEight) {
  Room& room = Open(1);
  // Member 42 gives the own user 95 pieces of the gift with number 2, which is shown eight to a
  // row.
  room.pane.QueueGiftLine({42, kMe, 1000002}, 95);
  // Counts the queued gifts, not their pieces, so it is 1 and not 95.
  ASSERT_TRUE(room.pane.m_nGiftQueueCount == 1);
  std::vector<std::vector<int>> rowsPerTick;
  int ticks = 0;
  // The timer's handler is called by hand, so the test does not depend on real time. The limit of
  // ten keeps it from hanging if the queue never empties.
  while (!room.pane.m_GiftQueue.empty() && ticks < 10) {
    room.pane.lines.clear();
    room.pane.OnTimer(TIMER_GIFT_LINES);
    ++ticks;
    std::vector<int> rows;
    for (const auto& l : room.pane.lines)
      if (l.item.kind == CHATLOG_GIFT_PICTURES) {
        rows.push_back(l.item.pictureCount);
        // In a line of gift pictures this field holds the number of the gift, not a member:
        // 1000002 is number 2.
        EXPECT_EQ(l.item.userId, 2);
      }
    rowsPerTick.push_back(rows);
    if (ticks == 1) {
      ASSERT_FALSE(room.pane.lines.empty());
      EXPECT_EQ(room.pane.lines[0].item.kind, CHATLOG_GIFT);
      EXPECT_EQ(S(room.pane.lines[0].item.text), "Tom送给你--gift1:");
      // The opening line leaves the count at 0; the total is given in the closing line.
      EXPECT_EQ(room.pane.lines[0].item.giftCount, 0);
      // Picture lines carry the running total in the sender field: after five rows of eight it is
      // 40.
      EXPECT_EQ(room.pane.lines.back().item.format.sender, 40u);
    }
  }
  EXPECT_EQ(ticks, 3);
  // At most 40 pieces are shown per tick: 40, 40 and the remaining 15, which fill one row of eight
  // and one of seven.
  EXPECT_EQ(rowsPerTick, (std::vector<std::vector<int>>{{8, 8, 8, 8, 8}, {8, 8, 8, 8, 8}, {8, 7}}));
  const ChatLogItem& closing = room.pane.lines.back().item;
  EXPECT_EQ(closing.kind, CHATLOG_GIFT);
  EXPECT_EQ(S(closing.text), "Tom送给你总共95个gift1");
  EXPECT_EQ(closing.giftCount, 95);
  // The running total of the last row.
  EXPECT_EQ(room.pane.lines[room.pane.lines.size() - 2].item.format.sender, 95u);
  // The room window is told once per tick how many pieces were just shown, and the three counts
  // add up to 95.
  ASSERT_EQ(room.giftsShown.size(), 3u);
  EXPECT_EQ(room.giftsShown[0].count, 40);
  EXPECT_EQ(room.giftsShown[1].count, 40);
  EXPECT_EQ(room.giftsShown[2].count, 15);
  EXPECT_EQ(room.giftsShown[2].receiver, kMe);
  EXPECT_EQ(room.giftsShown[2].giftId, 1000002u);
  EXPECT_EQ(room.pane.m_nGiftQueueCount, 0);
}

TEST_F(TextChatPane, AGiftOfNoneHasItsOpeningAndClosingLineOnTheTimer) {
  Room& room = Open(1);
  // The id 2000005 is index 14, the fifth place of the second ten, so the name asked for is
  // gift14.
  room.pane.QueueGiftLine({kMe, 42, 2000005}, 0);
  // Waits for the real timer this time, which also shows that queueing a gift starts it.
  ASSERT_TRUE(WaitFor([&] { return room.pane.m_GiftQueue.empty(); }, 5000));
  // Nothing stands between the opening and the closing line, as there are no pieces to draw.
  ASSERT_EQ(room.pane.lines.size(), 2u);
  EXPECT_EQ(S(room.pane.lines[0].item.text), "你送给Tom--gift14:");
  EXPECT_EQ(S(room.pane.lines[1].item.text), "你送给Tom总共0个gift14");
  EXPECT_EQ(room.pane.lines[1].item.giftCount, 0);
}

TEST_F(TextChatPane, GiftIdsOutsideTheFamiliesReadNothingAndDrawNoRows) {
  Room& room = Open(1);
  // Each id misses a valid place: position 0, no family at all, far beyond the first family, a
  // fourth family, and position 31 where ten is the last.
  for (DWORD id : {1000000u, 999u, 1999990u, 4000001u, 1000031u}) {
    SCOPED_TRACE(id);
    room.pane.lines.clear();
    host_.ClearCalls();
    room.pane.QueueGiftLine({42, 43, id}, 3);
    // One step is enough for the three pieces, so the opening and the closing line are both there
    // afterwards.
    room.pane.StepGiftLines();
    // The host must not even be asked for a name, since there is no valid code to ask with.
    for (const std::string& call : host_.Calls()) EXPECT_NE(call.rfind("GetListItemText", 0), 0u) << call;
    ASSERT_EQ(room.pane.lines.size(), 2u);
    EXPECT_EQ(S(room.pane.lines[0].item.giftName), "");
    EXPECT_EQ(S(room.pane.lines[1].item.text), "Tom送给member43总共3个");
    // Stops the timer started by queueing, so that no tick of this case falls into the next one.
    room.pane.KillTimer(TIMER_GIFT_LINES);
  }
}

TEST_F(TextChatPane, NoticeLinesGoToAnyViewThatIsThere) {
  textchat_test::RecordingWnd view({WM_CHATLOG_ADDLINE});
  ASSERT_TRUE(view.Create(nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  PostNoticeLine("notice", &view, 1700000000);
  // Without a view there is nowhere to post to; the call just has to return.
  PostNoticeLine("lost", nullptr, 0);
  ASSERT_TRUE(WaitFor([&] { return !view.posted.empty(); }, 2000));
  // The item travels as a pointer in wParam and belongs to whoever receives it, so the test takes
  // it over and frees it.
  std::unique_ptr<ChatLogItem> item(reinterpret_cast<ChatLogItem*>(view.posted[0].wParam));
  EXPECT_EQ(item->kind, CHATLOG_NOTICE);
  EXPECT_EQ(S(item->text), "notice");
  EXPECT_EQ(S(item->time), S(FormatLogTime(1700000000)));
  EXPECT_EQ(view.posted[0].lParam, 0);
  view.DestroyWindow();
}

TEST(GiftPlaces, FamiliesAndRows) {
  struct Case {
    DWORD id;
    int index, number, perRow;
  };
  // The families follow each other in tens: 2000008 is 10 + 8 - 1 = index 17 and number 18. Places
  // 1 to 5 are tested at eight a row, 6 and 8 at five, 9 and 10 at two.
  for (const Case& c : {Case{1000001, 0, 1, 8}, Case{1000005, 4, 5, 8}, Case{1000006, 5, 6, 5},
                        Case{1000009, 8, 9, 2}, Case{1000010, 9, 10, 2}, Case{2000001, 10, 11, 8},
                        Case{2000008, 17, 18, 5}, Case{3000001, 20, 21, 8}, Case{3000010, 29, 30, 2},
                        Case{1000000, -1, 0, 0}, Case{3000011, -1, 0, 0}, Case{0, -1, 0, 0}}) {
    // An id outside the families has index -1 and number 0, and number 0 gives 0 pictures per row,
    // so no rows are drawn for it.
    const GiftPlace p = PlaceOfGift(c.id);
    EXPECT_EQ(p.index, c.index) << c.id;
    EXPECT_EQ(p.number, c.number) << c.id;
    EXPECT_EQ(GiftPicturesPerRow(p.number), c.perRow) << c.id;
  }
}

}  // namespace
