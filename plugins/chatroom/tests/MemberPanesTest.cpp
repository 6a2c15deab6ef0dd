// The room's member list, manager list and microphone queue panes in a room
// window of their own: the three orders, the rows of large rooms, the
// context menus by rank and room type, the rows drawn to a PNG, the hover
// tips, and the invitation document and question.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/chatui/controls/GfxPopupMenu.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/GiftModel.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"
#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/ManaListFrame.h"
#include "plugins/chatroom/RoomInvite.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "plugins/chatroom/tests/MemberPanesTestUtil.h"
#include "testing/common/WaitFor.h"

namespace drawtest {
// Where a point of a control's client area lands in the top window's picture.
inline QPoint InTop(CWnd* ctl, CWnd* top, QPoint p) {
  QWidget* w = ctl->GetWidget();
  // In a scroll area the rows live in the viewport, inside the frame and below any header. Mapping
  // from the outer widget would shift every point by their size.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
  return w->mapTo(top->GetWidget(), p);
}
}  // namespace drawtest

namespace {

using namespace IMPTPChat;
using memberpanes_test::FaceColour;
using memberpanes_test::PaneHost;
using memberpanes_test::PaneRoom;
using memberpanes_test::S;

constexpr DWORD kMe = 501;
constexpr DWORD kRoom = 7001;

// Takes the values in the order the cases vary them, which is not the constructor's order.
// Member(9, 0, 0, 0, 12) is number 9 with status 0, no rich order, level 0 and rank 12.
CChatUserInfo Member(DWORD uin, DWORD status = 0, BYTE rich = 0, BYTE level = 0, WORD rank = 0, BYTE vip = 0) {
  return CChatUserInfo(uin, "m", level, 0, 0, 0, rank, status, 0, 0, vip, rich);
}

// A comparison may return any negative or positive number; only the sign counts.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

struct OrderCase {
  const char* what;
  CChatUserInfo first, second;
  int expected;  // -1: the first comes first
};

// Each pair is compared both ways round, since sorting relies on the swapped call giving the
// opposite sign. The records are passed by address, as the list hands them over, and live in
// `cases` throughout.
void CheckOrder(PFNLVCOMPARE compare, const std::vector<OrderCase>& cases) {
  for (const OrderCase& c : cases) {
    EXPECT_EQ(Sign(compare(reinterpret_cast<LPARAM>(&c.first), reinterpret_cast<LPARAM>(&c.second), 0)), c.expected)
        << c.what;
    EXPECT_EQ(Sign(compare(reinterpret_cast<LPARAM>(&c.second), reinterpret_cast<LPARAM>(&c.first), 0)), -c.expected)
        << c.what << " (swapped)";
  }
}

// Where a case is about another value, the expected winner carries the higher number, 9 against 1,
// so the final tie-break by lower number cannot be what made it win. A rich order of 0 means none
// and comes after every other; among the others the smaller stands first.
TEST(MemberOrders, TypeOneOrder) {
  CheckOrder(&CUserListFrame::CompareTypeOne,
             {
                 {"status 0 before 1", Member(9, 0), Member(1, 1), -1},
                 {"equal statuses: lower uin", Member(3, 1), Member(5, 1), -1},
                 {"status 1 before 2", Member(9, 1), Member(1, 2), -1},
                 {"rich order 1 before 3", Member(9, 0, 1), Member(1, 0, 3), -1},
                 {"rich order before none", Member(9, 0, 3, 0), Member(1, 0, 0, 3), -1},
                 {"higher level", Member(9, 0, 0, 2), Member(1, 0, 0, 1), -1},
                 {"equal rich order and level: lower uin", Member(4, 0, 2, 1), Member(7, 0, 2, 1), -1},
                 {"rank does not count", Member(4, 0, 0, 0, 8), Member(2, 0, 0, 0, 0), 1},
             });
}

// The values are weighed one after another: rich order, VIP, owner, level, rank, number. Rank 8
// alone marks the owner: a member of rank 12 and level 3 still comes after an owner of level 0.
// Between two owners the level decides, then the number.
TEST(MemberOrders, TypeTwoOrder) {
  CheckOrder(&CUserListFrame::CompareTypeTwo,
             {
                 {"status 0 before 1", Member(9, 0), Member(1, 1), -1},
                 {"rich order before VIP", Member(9, 0, 2, 0, 0, 0), Member(1, 0, 0, 0, 0, 1), -1},
                 {"higher VIP first", Member(9, 0, 0, 0, 0, 2), Member(1, 0, 0, 3, 8, 1), -1},
                 {"the owner first", Member(9, 0, 0, 0, 8), Member(1, 0, 0, 3, 4), -1},
                 {"rank 12 is no owner", Member(1, 0, 0, 3, 12), Member(9, 0, 0, 0, 8), 1},
                 {"two owners: higher level", Member(9, 0, 0, 2, 8), Member(1, 0, 0, 1, 8), -1},
                 {"two owners: lower uin", Member(1, 0, 0, 2, 8), Member(9, 0, 0, 2, 8), -1},
                 {"non-owners: higher level", Member(9, 0, 0, 2, 0), Member(1, 0, 0, 1, 4), -1},
                 {"non-owners: then higher rank", Member(9, 0, 0, 1, 4), Member(1, 0, 0, 1, 0), -1},
                 {"non-owners: then lower uin", Member(2, 0, 0, 1, 4), Member(3, 0, 0, 1, 4), -1},
             });
}

// Unlike the large room's user list, rank is weighed here before level, and rank 12 stands before
// rank 4. Status and rich order still go before rank: rich order 5 with rank 4 beats rank 12
// without one.
TEST(MemberOrders, ManagerOrder) {
  CheckOrder(&CManaListFrame::CompareManagers,
             {
                 {"rank 12 before rank 4", Member(9, 0, 0, 0, 12), Member(1, 0, 0, 0, 4), -1},
                 {"the owner before a manager of higher level", Member(9, 0, 0, 0, 8), Member(1, 0, 0, 3, 4), -1},
                 {"status 0 before 1", Member(9, 0, 0, 0, 4), Member(1, 1, 0, 0, 12), -1},
                 {"rich order first", Member(9, 0, 5, 0, 4), Member(1, 0, 0, 0, 12), -1},
                 {"equal ranks: higher level", Member(9, 0, 0, 2, 4), Member(1, 0, 0, 1, 4), -1},
                 {"then lower uin", Member(1, 0, 0, 2, 4), Member(9, 0, 0, 2, 4), -1},
             });
}

TEST(MemberDrawing, MoneyTiers) {
  // The pairs are the lowest and highest amount of a tier, so a limit moved by one shows: 999 is
  // tier 1 and 1000 tier 2, 4999999 is tier 5 and 5000000 tier 6. Tier 7 has no upper limit, down
  // to the largest 64-bit value.
  const std::pair<uint64_t, int> tiers[] = {
      {0, 0},       {1, 1},        {999, 1},      {1000, 2},      {9999, 2},       {10000, 3},
      {99999, 3},   {100000, 4},   {999999, 4},   {1000000, 5},   {4999999, 5},    {5000000, 6},
      {9999999, 6}, {10000000, 7}, {~0ull, 7},
  };
  for (const auto& [money, tier] : tiers) EXPECT_EQ(MoneyTier(money), tier) << money;
}

TEST(MemberDrawing, NameColoursAndLevelPictures) {
  // The colour handed in for ordinary names. It is unlike the named colours, so a result equal to
  // it means that no rule applied.
  constexpr COLORREF kText = RGB(1, 2, 3);
  struct Case {
    int rich, vip, level, rank;
    DWORD status;
    COLORREF colour;
  };
  // The cases fix which rule wins. Rank 2 beats rich order 1, and rank 8 beats being away, while
  // rank 1 changes nothing. Rich orders 1 and 10 beat VIP, level and away, but 11 no longer counts
  // and leaves the name to VIP. A level keeps its colour even when the member is away.
  const Case cases[] = {
      {1, 1, 1, 0, 0, kRichNameColour},  {10, 0, 0, 0, 1, kRichNameColour}, {11, 1, 0, 0, 0, kVipNameColour},
      {0, 0, 2, 0, 0, kLevelNameColour}, {0, 0, 4, 0, 0, kHighLevelNameColour}, {0, 0, 0, 0, 0, kText},
      {0, 0, 0, 1, 0, kText},            {0, 0, 0, 0, 1, kAwayNameColour},      {0, 0, 3, 0, 1, kLevelNameColour},
      {1, 0, 0, 2, 0, kRankNameColour},  {0, 0, 0, 8, 1, kRankNameColour},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MemberNameColour(c.rich, c.vip, c.level, c.rank, c.status, kText), c.colour)
        << c.rich << " " << c.vip << " " << c.level << " " << c.rank << " " << c.status;
  EXPECT_EQ(kRichNameColour, RGB(139, 0, 255));
  // With 1 or 10 as the second argument the picture is 3, whatever the level. At 11 the level
  // decides again, and level 2 gives picture 1. Levels 0 and 4 have no picture, which is -1.
  EXPECT_EQ(LevelPicture(0, 1), 3);
  EXPECT_EQ(LevelPicture(2, 10), 3);
  EXPECT_EQ(LevelPicture(2, 11), 1);
  EXPECT_EQ(LevelPicture(0, 0), -1);
  EXPECT_EQ(LevelPicture(4, 0), -1);
}

TEST(MemberDrawing, TipTexts) {
  struct Case {
    int rank, level, rich;
    bool titles;
    const char* text;
  };
  // The titles follow the name in a fixed order: rich, rank, level. Rich order 1 adds no title
  // although 2 and 3 do. With `titles` false, rank, level and rich order are all left out.
  const Case cases[] = {
      {0, 0, 1, true, "Ann(42)"},
      {0, 0, 2, true, "Ann(42) 大款"},
      {12, 1, 0, true, "Ann(42) 管理 初级会员"},
      {8, 3, 3, true, "Ann(42) 大款 室主 高级会员"},
      {0, 2, 0, true, "Ann(42) 中级会员"},
      {12, 2, 2, false, "Ann(42)"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(MemberTipText("Ann", 42, c.rank, c.level, c.rich, c.titles)), c.text);
}

// Answers the panes' menus and questions and keeps what they showed.
class Answers : public plat::ui::PromptAnswerer {
 public:
  Answers() { plat::ui::SetPromptAnswerer(this); }
  ~Answers() override { plat::ui::SetPromptAnswerer(nullptr); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    boxes.push_back({S(r.text), r.caption ? S(r.caption) : std::string(), r.type});
    return box;
  }
  UINT AnswerPopupMenu(const plat::ui::MenuRequest& r) override {
    std::vector<std::pair<UINT, std::string>> shown;
    for (const plat::ui::MenuEntry& e : r.entries) {
      std::string text = S(e.text);
      // Items drawn by the menu itself carry their words in a data record, not in the entry. The
      // words are copied here, so the test holds nothing of the menu's once it is gone.
      if (e.data) {
        const auto* record = reinterpret_cast<const GfxMenuItemData*>(e.data);
        text = record->text;
      }
      shown.emplace_back(e.id, text);
    }
    menus.push_back(shown);
    // The choice is returned without checking that the menu offered it, so a test that cares looks
    // through `menus` itself. It serves one menu and is then cleared to 0, which chooses nothing.
    const UINT answer = next;
    next = 0;
    return answer;
  }
  // The words of the latest menu. The result is empty both when no menu has opened and when the
  // last one had no lines, so the tests also look at `menus`.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    if (!menus.empty())
      for (const auto& [id, text] : menus.back()) out.push_back(text);
    return out;
  }
  struct Box {
    std::string text, caption;
    UINT type;
  };
  std::vector<std::vector<std::pair<UINT, std::string>>> menus;
  std::vector<Box> boxes;
  UINT next = 0;
  int box = IDYES;
};

// Gives each test a host, a plug-in, the skin and the pictures, but no server. Open() makes room
// windows holding the three panes; Insert() and RightClick() work on a pane, and Uins() reads the
// order of its rows.
class MemberPanes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    host.SetRootDir(dir.path().toStdString() + "/");
    IMContact me;
    me.number = kMe;
    me.nickname = "me";
    host.SetMyInfo(me);
    plugin.m_MyUin = kMe;
    g_pPlugin = &plugin;
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    // The windows go first, while the pictures their rows are drawn with and the plug-in they
    // belong to are still there.
    rooms.clear();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
    g_pPlugin = nullptr;
  }
  // The rooms are held by pointer, so a reference returned earlier stays valid when a test opens a
  // second room and the vector grows.
  PaneRoom& Open(WORD type) {
    rooms.push_back(std::make_unique<PaneRoom>(kRoom, type, kMe));
    PaneRoom& room = *rooms.back();
    EXPECT_TRUE(room.Open());
    // Lets the host find the window by room number. All rooms here share kRoom, so the one opened
    // last is the one found.
    host.windows[kRoom] = room.GetSafeHwnd();
    return room;
  }
  static void Insert(CUserListFrame& pane, DWORD uin, const char* name, DWORD status = 0, BYTE level = 0,
                     WORD rank = 0, BYTE rich = 0, uint64_t money = 0, WORD flag = 0, int face = 3) {
    // The face number carries the status as steps of 84: face 3 with status 1 becomes 87. The
    // position passed is the end of the list, and the pane may place the row elsewhere.
    pane.InsertMember(pane.GetMemberCount(), uin, name, face + static_cast<int>(status) * 84, flag, rank, status,
                      money, level, 0, rich);
  }
  static std::vector<DWORD> Uins(const CMemberPane& pane) {
    std::vector<DWORD> out;
    for (int i = 0; i < pane.GetMemberCount(); ++i) out.push_back(pane.RowRecord(i)->m_Uin);
    return out;
  }
  // A person's right click on row `row` of the pane's list; a row beyond
  // the last is the empty space below it. The command chosen in the menu
  // comes back to the pane as a posted command.
  static void RightClick(CMemberPane& pane, int row) {
    CListCtrl& list = pane.List();
    const int count = list.GetItemCount();
    ASSERT_GT(count, 0);
    CRect r;
    list.GetItemRect(std::min(row, count - 1), &r, LVIR_BOUNDS);
    // For a row past the end, the last row's rectangle is moved down by whole rows. With one
    // member and row 5 it moves by 5 - 1 + 1 = 5 heights, clear of the list's only row.
    if (row >= count) r.OffsetRect(0, r.Height() * (row - count + 1));
    ASSERT_EQ("", plat::ui::UserClick(&list, 40, r.CenterPoint().y, true)) << row;
    // Runs the chosen command before returning, so its effects can be checked on the next line. A
    // failed ASSERT above leaves only this helper, not the test that called it.
    QCoreApplication::sendPostedEvents();
  }

  QTemporaryDir dir;
  PaneHost host;
  IMPTPChatPlugin plugin;
  std::vector<std::unique_ptr<PaneRoom>> rooms;
};

TEST_F(MemberPanes, LargeRoomRowsFollowTheStatus) {
  PaneRoom& room = Open(ROOM_TYPE_LARGE);
  CUserListFrame& users = room.users;
  // A large room does not list a member of status 1. The call returns 0 and adds no row.
  EXPECT_EQ(users.InsertMember(0, 10, "away", 3 + 84, 0, 0, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(users.GetMemberCount(), 0);
  Insert(users, 10, "low", 0, 1);
  Insert(users, 20, "high", 0, 2);
  EXPECT_EQ(Uins(users), (std::vector<DWORD>{20, 10}));
  // Going away takes the row out: the 1 after the flag is the status. Level 2 had put this member
  // in front of 10.
  EXPECT_EQ(users.UpdateMember(20, 3, "high", 0, 1, 0, 2, 0, 0, 0), 0);
  EXPECT_EQ(Uins(users), (std::vector<DWORD>{10}));
  users.UpdateMember(20, 3, "high", 0, 0, 0, 2, 0, 0, 0);
  EXPECT_EQ(Uins(users), (std::vector<DWORD>{10, 20}));  // back at the end
  // The newcomer triggers a full sort by level, 2, 1, 0, which also puts the returned member back
  // in front.
  Insert(users, 30, "none", 0, 0);
  EXPECT_EQ(Uins(users), (std::vector<DWORD>{20, 10, 30}));  // and the next insertion sorts

  // A manager who is away is not listed either.
  Insert(room.managers, 40, "manager", 1, 0, 4);
  EXPECT_EQ(room.managers.GetMemberCount(), 0);
  Insert(room.managers, 40, "manager", 0, 0, 4);
  Insert(room.managers, 41, "owner", 0, 0, 12);
  EXPECT_EQ(Uins(room.managers), (std::vector<DWORD>{41, 40}));
}

// Members coming, changing and going in any order: after every step the
// rows stand in the pane's order, whether the list placed a newcomer or had
// to sort again (a large room's returning member is appended unsorted).
TEST_F(MemberPanes, RowsStayInTheRoomOrderAsMembersComeChangeAndGo) {
  PaneRoom& ten = Open(ROOM_TYPE_TEN);
  PaneRoom& large = Open(ROOM_TYPE_LARGE);
  struct Case {
    const char* name;
    CUserListFrame* pane;
    PFNLVCOMPARE order;
    bool large;
  } cases[] = {
      {"ten-person room", &ten.users, &CUserListFrame::CompareTypeOne, false},
      {"large room", &large.users, &CUserListFrame::CompareTypeTwo, true},
      {"manager list", &large.managers, &CManaListFrame::CompareManagers, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUserListFrame& pane = *c.pane;
    // Neighbours must be strictly ordered. Equal is a failure too, because member numbers are
    // unique and decide any tie.
    const auto inOrder = [&] {
      for (int i = 1; i < pane.GetMemberCount(); ++i) {
        const auto a = reinterpret_cast<LPARAM>(pane.RowRecord(i - 1));
        const auto b = reinterpret_cast<LPARAM>(pane.RowRecord(i));
        if (c.order(a, b, 0) >= 0) return ::testing::AssertionFailure() << "rows " << i - 1 << " and " << i;
      }
      return ::testing::AssertionSuccess();
    };
    // A fixed seed and a generator of its own make the same sequence of steps on every run, so a
    // failure can be repeated. The upper bits are used because the low bits of such a generator
    // repeat quickly.
    unsigned seed = 12345;
    const auto next = [&seed](unsigned below) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % below;
    };
    // Small ranges, so that members often tie on one value and the next has to decide. Level is 0
    // to 4; rank is 4 or 8 one time in four and otherwise 0 or 1; one in six has a rich order, one
    // in three VIP.
    const auto values = [&](DWORD uin, DWORD status) {
      const BYTE level = static_cast<BYTE>(next(5));
      const WORD rank = static_cast<WORD>(next(4) == 0 ? (next(2) ? 8 : 4) : next(2));
      const BYTE rich = static_cast<BYTE>(next(6) == 0 ? 1 + next(4) : 0);
      const int vip = static_cast<int>(next(3) == 0);
      return std::make_tuple(uin, status, level, rank, rich, vip);
    };
    // The members that ought to have a row, kept beside the pane and compared with its count after
    // each step.
    std::vector<DWORD> listed;
    bool appended = false;  // a returning member waits at the end for the next newcomer
    for (int step = 0; step < 400; ++step) {
      // Of ten values, 0 to 5 insert, 6 and 7 remove, 8 and 9 refresh. An empty list always
      // inserts, since the other steps need a member to pick.
      const unsigned what = next(10);
      if (what < 6 || listed.empty()) {
        const DWORD uin = 1000 + next(100000);
        // A number already listed is passed over: inserting it again would add no row, and
        // `listed` would no longer match the pane.
        if (pane.FindMember(uin) >= 0) continue;
        const auto [u, status, level, rank, rich, vip] = values(uin, 0);
        // The position offered is random, from 0 to one past the end. The pane's order has to come
        // out right whatever is asked for.
        pane.InsertMember(static_cast<int>(next(static_cast<unsigned>(pane.GetMemberCount()) + 2)), u, "m",
                          3, 0, rank, status, 0, level, vip, rich);
        listed.push_back(uin);
        // Inserting sorts the whole list, so a member waiting at the end is in place again and the
        // strict check holds.
        appended = false;
        ASSERT_TRUE(inOrder()) << "after inserting " << uin;
      } else if (what < 8) {
        const size_t at = next(static_cast<unsigned>(listed.size()));
        pane.DeleteMember(pane.FindMember(listed[at]));
        listed.erase(listed.begin() + static_cast<long>(at));
        // Removing a row cannot disturb an ordered list, but it does not sort either. While a
        // returned member waits at the end, the order is not checked.
        if (!appended) {
          ASSERT_TRUE(inOrder()) << "after a departure";
        }
      } else {
        const DWORD uin = listed[next(static_cast<unsigned>(listed.size()))];
        const auto [u, status, level, rank, rich, vip] = values(uin, 0);
        if (c.large) {
          // Away and back: listed again at the end, sorted by the next newcomer.
          pane.UpdateMember(u, 3, "m", 0, 1, 0, level, rank, vip, rich);
          EXPECT_LT(pane.FindMember(u), 0);
          pane.UpdateMember(u, 3, "m", 0, 0, 0, level, rank, vip, rich);
          EXPECT_EQ(pane.FindMember(u), pane.GetMemberCount() - 1);
          appended = true;
        } else {
          // Here the member stays listed, and the refresh itself has to move the row to where its
          // new level, rank, VIP and rich order belong.
          pane.UpdateMember(u, 3, "m", 0, status, 0, level, rank, vip, rich);
          ASSERT_TRUE(inOrder()) << "after refreshing " << uin;
        }
      }
      ASSERT_EQ(pane.GetMemberCount(), static_cast<int>(listed.size()));
    }
    pane.Clear();
  }
}

TEST_F(MemberPanes, ListedMembersChangeOnlyWhenTheyAreTheOwnUser) {
  PaneRoom& room = Open(ROOM_TYPE_TEN);
  CUserListFrame& users = room.users;
  room.AddMember(10, "Tom");
  Insert(users, 10, "Tom", 0, 1);
  Insert(users, kMe, "me", 0, 0);
  // Tom is already listed and is not the own user, so the call returns 0 and none of the new
  // values is taken: the name stays "Tom" and the level 1.
  EXPECT_EQ(users.InsertMember(0, 10, "Thomas", 5, 0, 0, 0, 0, 3, 0, 0), 0);
  EXPECT_EQ(S(users.RowRecord(0)->m_Name), "Tom");
  EXPECT_EQ(S(users.List().GetItemText(0, MEMBER_COL_LEVEL)), "1");

  // The own row is rebuilt with the new values (and sorted by level).
  EXPECT_EQ(users.InsertMember(0, kMe, "me again", 7, 2, 4, 0, 123, 3, 0, 0), 1);
  EXPECT_EQ(Uins(users), (std::vector<DWORD>{kMe, 10}));
  EXPECT_EQ(S(users.RowRecord(0)->m_Name), "me again");
  EXPECT_EQ(users.RowRecord(0)->m_Face, 7);
  // The inserted values differ from one another (7, 2, 4, 123, 3), so two swapped columns would be
  // noticed. The last three columns are all 0.
  const char* columns[] = {"me again", "501", "7", "2", "4", "123", "3", "0", "0", "0"};
  for (int c = 0; c < MEMBER_COLUMN_COUNT; ++c) EXPECT_EQ(S(users.List().GetItemText(0, c)), columns[c]) << c;

  // A refresh of someone not listed adds nothing; the row records are the
  // pane's own.
  EXPECT_EQ(users.UpdateMember(99, 1, "nobody", 0, 0, 0, 0, 0, 0, 0), -1);
  // Removes the row only; the room's record of Tom is still found below. Removing row 5, which
  // does not exist, changes nothing.
  users.DeleteMember(users.FindMember(10));
  users.DeleteMember(5);
  EXPECT_EQ(Uins(users), (std::vector<DWORD>{kMe}));
  ASSERT_NE(room.FindMember(10), nullptr);
  EXPECT_EQ(S(room.FindMember(10)->m_Name), "Tom");
  users.Clear();
  EXPECT_EQ(users.GetMemberCount(), 0);
}

TEST_F(MemberPanes, MemberMenusFollowRankRoomTypeAndStatus) {
  Answers answers;
  PaneRoom& ten = Open(ROOM_TYPE_TEN);
  // Rank 3 is one below the rank that brings management lines, which is tried further down with
  // the same members.
  ten.AddMember(kMe, "me", 3);
  ten.AddMember(10, "Tom");
  IMContact tom;
  tom.number = 10;
  tom.nickname = "Tom";
  host.AddContact(tom);
  Insert(ten.users, kMe, "me");
  Insert(ten.users, 10, "Tom");
  Insert(ten.users, 11, "Ann");  // no record in the room: no money item

  // A click on the own row builds a menu without lines, yet still makes the own user the current
  // one.
  RightClick(ten.users, ten.users.FindMember(kMe));
  ASSERT_EQ(answers.menus.size(), 1u);
  EXPECT_TRUE(answers.menus.back().empty());
  EXPECT_EQ(CCurrentUser::Instance()->m_Uin, kMe);

  // Tom is a contact and is offered messages; Ann is not, and is offered friendship instead.
  RightClick(ten.users, ten.users.FindMember(10));
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"收发讯息", "查看资料", "赠送虚拟币"}));
  RightClick(ten.users, ten.users.FindMember(11));
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"加为好友", "查看资料"}));

  // The room's record is changed directly. The menu reads the rank when it opens, so rank 4 adds
  // the management lines at the next click.
  ten.members[kMe]->m_Rank = 4;
  RightClick(ten.users, ten.users.FindMember(10));
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"收发讯息", "查看资料", "踢出房间", "加入黑名单",
                                                       "禁止在房间内发言", "递交麦克", "赠送虚拟币"}));
  // Two things change at once, and two lines with them: the microphone is taken back instead of
  // handed over, and the money line is gone.
  ten.conf.insert(10);
  ten.members[10]->m_Status = 1;
  RightClick(ten.users, ten.users.FindMember(10));
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"收发讯息", "查看资料", "踢出房间", "加入黑名单",
                                                       "禁止在房间内发言", "收回麦克"}));

  // Large rooms offer the public screen only with video seats.
  PaneRoom& large = Open(ROOM_TYPE_LARGE);
  large.AddMember(kMe, "me", 8);
  large.AddMember(10, "Tom");
  Insert(large.users, 10, "Tom");
  // Even at rank 8 a large room offers no microphone line, and without seats no public screen
  // either. Setting `seats` to 2 is enough to bring that line.
  RightClick(large.users, 0);
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"收发讯息", "查看资料", "踢出房间", "加入黑名单",
                                                       "禁止在房间内发言", "赠送虚拟币"}));
  large.seats = 2;
  RightClick(large.users, 0);
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"收发讯息", "查看资料", "踢出房间", "加入黑名单",
                                                       "禁止在房间内发言", "将此好友抱上公屏", "赠送虚拟币"}));
  // The manager list never offers management.
  Insert(large.managers, 10, "Tom", 0, 0, 4);
  RightClick(large.managers, 0);
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"收发讯息", "查看资料", "赠送虚拟币"}));

  // Beside the rows nothing opens; a click picks the member for this room only.
  const size_t shown = answers.menus.size();
  RightClick(large.users, 5);
  EXPECT_EQ(answers.menus.size(), shown);
}

TEST_F(MemberPanes, QueueMenusAndNumbers) {
  Answers answers;
  PaneRoom& room = Open(ROOM_TYPE_LARGE);
  room.AddMember(kMe, "me", 3);
  CMicListFrame& queue = room.queue;
  queue.InsertMember(0, 10, "Tom", 3, 0, 0, 0, 0, 0, 0, 0);
  queue.InsertMember(1, kMe, "me", 3, 0, 0, 1, 0, 0, 0, 0);  // every status is listed
  queue.InsertMember(2, 11, "Ann", 3, 0, 0, 0, 0, 0, 0, 0);
  // The rows keep the order of insertion. The queue does not sort, since a row's place is the
  // member's turn.
  EXPECT_EQ(Uins(queue), (std::vector<DWORD>{10, kMe, 11}));

  RightClick(queue, 2);
  EXPECT_TRUE(answers.menus.back().empty());  // rank 3 manages nothing
  room.members[kMe]->m_Rank = 4;
  // Three rows show the rules: the first cannot move up, the own row offers nothing but moving up,
  // and any other row offers all three lines.
  RightClick(queue, 0);
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"将此好友抱上公屏", "取消此好友麦序"}));
  RightClick(queue, 1);
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"上移"}));
  RightClick(queue, 2);
  EXPECT_EQ(answers.Texts(), (std::vector<std::string>{"将此好友抱上公屏", "取消此好友麦序", "上移"}));

  // The own row refreshed in place, no sorting.
  EXPECT_EQ(queue.InsertMember(0, kMe, "me now", 5 + 84, 0, 0, 1, 0, 0, 0, 0), 1);
  EXPECT_EQ(S(queue.RowRecord(1)->m_Name), "me now");
  EXPECT_EQ(S(queue.List().GetItemText(1, MEMBER_COL_FACE)), "89");

  // Numbers follow the rows: after the first goes, the former second shows 1.
  const auto numberArea = [&](int row) {
    const QImage shot = plat::ui::RenderToImage(&room);
    CRect r;
    queue.List().GetItemRect(row, &r, LVIR_BOUNDS);
    const QPoint at = drawtest::InTop(&queue.List(), &room, QPoint(r.left, r.top));
    return shot.copy(at.x() + 2, at.y(), 14, r.Height());
  };
  const QImage one = numberArea(0), two = numberArea(1);
  // The two numbers must differ to begin with, or the comparison after the deletion would prove
  // nothing.
  EXPECT_NE(one, two);
  queue.DeleteMember(0);
  EXPECT_EQ(numberArea(0), one);
  EXPECT_EQ(Uins(queue), (std::vector<DWORD>{kMe, 11}));
  queue.Clear();
  EXPECT_EQ(queue.GetMemberCount(), 0);
}

TEST_F(MemberPanes, CommandsReachTheRoomAndTheHost) {
  Answers answers;
  PaneRoom& room = Open(ROOM_TYPE_TEN);
  room.AddMember(kMe, "me", 8);
  room.AddMember(10, "Tom");
  Insert(room.users, 10, "Tom");
  // Drops what setting up the room left in the host's record, so only the menu commands are in it
  // below.
  host.ClearCalls();
  // Each command chosen from Tom's menu; once he is a contact, the menu
  // offers his messages instead of his friendship.
  for (UINT id : {ID_MEMBER_INFO, ID_MEMBER_ADDFRIEND, ID_MEMBER_SENDMSG, ID_MEMBER_SENDMONEY, ID_MEMBER_BLACKLIST,
                  ID_MEMBER_FORBIDCHAT, ID_MEMBER_MIC}) {
    // The order of the ids matters: friendship is tried while Tom is a stranger, and he becomes a
    // contact just before messages are tried.
    if (id == ID_MEMBER_SENDMSG) {
      IMContact tom;
      tom.number = 10;
      tom.nickname = "Tom";
      host.AddContact(tom);
    }
    answers.next = id;
    const size_t before = answers.menus.size();
    RightClick(room.users, 0);
    ASSERT_EQ(answers.menus.size(), before + 1) << id;
    // This Answers returns the chosen id even when the menu lacks it, so a command could run that
    // no person could pick. The menu's own lines are therefore searched as well.
    bool offered = false;
    for (const auto& line : answers.menus.back()) offered = offered || line.first == id;
    EXPECT_TRUE(offered) << "the menu offers no line " << id;
  }
  const std::vector<std::string> calls = host.Calls();
  for (const char* line : {"ShowContactInfo 10", "AddFriend 10 0", "OpenChatWindowLater 10", "ShowSendMoneyDialog 10 Tom"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end()) << line;
  // The test room notes the two questions as text and opens no message box. The microphone command
  // asks nothing and shows up in micTarget.
  EXPECT_EQ(room.confirmations, (std::vector<std::string>{"blacklist 10", "forbid 10"}));
  EXPECT_EQ(room.micTarget, 10u);
}

TEST_F(MemberPanes, RowsAreDrawnWithTheirPicturesAndColours) {
  PaneRoom& room = Open(ROOM_TYPE_TEN);
  CUserListFrame& users = room.users;
  // Each member differs in the one value to be drawn: 11 has rich order 1, 12 rank 8, 13 five
  // million in money, 14 level 1. Each has its own face number, so a face in the wrong row would
  // show.
  Insert(users, 11, "rich", 0, 0, 0, 1, 0, 0, 4);
  Insert(users, 12, "owner", 0, 0, 8, 0, 0, 0, 5);
  Insert(users, 13, "poor", 0, 0, 0, 0, 5000000, 0, 6);
  Insert(users, 14, "member", 0, 1, 0, 0, 0, 0, 7);
  // Gives the room's record an avatar number for which no files exist, so the row has to fall back
  // to the stock face.
  room.AddMember(15, "nofiles").m_Avatar.SetUin(15);
  Insert(users, 15, "nofiles", 0, 0, 0, 0, 0, 0, 9);
  // The value columns take one pixel each, so no row scrolls sideways.
  for (int c = MEMBER_COL_UIN; c < MEMBER_COLUMN_COUNT - 1; ++c) EXPECT_EQ(users.List().GetColumnWidth(c), 1) << c;
  const QImage shot = sallivo_test::RenderKept(&room, "memberlist_ten_room");
  ASSERT_FALSE(shot.isNull());

  // Pixels of `colour` in the cell of `uin` between x offsets [from, to).
  const auto count = [&](DWORD uin, int from, int to, QColor colour, int tolerance = 0) {
    const int row = users.FindMember(uin);
    CRect r;
    users.List().GetItemRect(row, &r, LVIR_BOUNDS);
    int n = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 2 + from; x < r.left + 2 + to; ++x) {
        const QColor c = shot.pixelColor(drawtest::InTop(&users.List(), &room, QPoint(x, y)));
        if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
            std::abs(c.blue() - colour.blue()) <= tolerance)
          ++n;
      }
    return n;
  };
  const QColor kRichMark(220, 0, 40), kCrown(255, 200, 0), kGold(255, 215, 0), kDarkGold(240, 170, 20);
  // Type-1 rooms: role at 0, level at 16, money at 32, face at 48, name from 64.
  EXPECT_GT(count(11, 16, 32, kRichMark, 10), 10);
  // Text is smoothed at its edges, so the names get a tolerance of 40 and need only a few matching
  // pixels, while the pictures are held to 10.
  EXPECT_GT(count(11, 64, 200, QColor(139, 0, 255), 40), 5);
  EXPECT_GT(count(12, 0, 16, kCrown, 10), 10);
  EXPECT_GT(count(12, 64, 200, QColor(0, 0, 255), 40), 5);
  // Five million is tier 6 of MoneyTier, yet neither shade of gold may appear in the money cell.
  // Member 14, who has no money, is held to the same.
  EXPECT_EQ(count(13, 32, 48, kGold, 10) + count(13, 32, 48, kDarkGold, 10), 0);
  EXPECT_EQ(count(14, 32, 48, kGold, 10) + count(14, 32, 48, kDarkGold, 10), 0);
  EXPECT_GT(count(14, 48, 64, FaceColour(7)), 100);  // the face still moved on
  EXPECT_GT(count(15, 48, 64, FaceColour(9)), 100);  // no avatar files: the stock face
}

TEST_F(MemberPanes, TipsNameTheRowUnderThePointer) {
  PaneRoom& room = Open(ROOM_TYPE_TEN);
  Insert(room.users, 11, "Ann", 0, 0, 0, 1);
  Insert(room.users, 12, "Bob", 0, 2, 12, 2);
  CListCtrlEx& list = room.users.ListEx();
  // Moves the pointer to `dx` pixels from the row's left edge, near its top. The row is looked up
  // by number, since the two members need not stand in the order of insertion.
  const auto moveTo = [&](DWORD uin, int dx) {
    CRect r;
    list.GetItemRect(room.users.FindMember(uin), &r, LVIR_BOUNDS);
    ASSERT_EQ("", plat::ui::UserMove(&list, r.left + dx, r.top + 2)) << uin;
  };
  moveTo(11, 5);
  EXPECT_EQ(list.TipUin(), 11u);
  EXPECT_EQ(S(list.Tip().GetToolText(&list)), "Ann(11)");
  EXPECT_TRUE(list.Tip().IsActive());
  // A move within the same row must keep the one tool there is and not add a second.
  moveTo(11, 40);
  EXPECT_EQ(list.Tip().GetToolCount(), 1);
  EXPECT_EQ(S(list.Tip().GetToolText(&list)), "Ann(11)");
  // The tip is taken over for the new row: the count stays 1 while number and text change. Rich
  // order 2, rank 12 and level 2 each add a title.
  moveTo(12, 5);
  EXPECT_EQ(list.TipUin(), 12u);
  EXPECT_EQ(list.Tip().GetToolCount(), 1);
  EXPECT_EQ(S(list.Tip().GetToolText(&list)), "Bob(12) 大款 管理 中级会员");

  // Bob has the same rank, level and rich order as in the user list, but the queue's tip gives
  // only his name and number.
  room.queue.InsertMember(0, 12, "Bob", 3, 0, 12, 0, 0, 2, 0, 2);
  CListCtrlMic& mic = room.queue.ListMic();
  CRect r;
  mic.GetItemRect(0, &r, LVIR_BOUNDS);
  ASSERT_EQ("", plat::ui::UserMove(&mic, r.left + 5, r.top + 2));
  EXPECT_EQ(S(mic.Tip().GetToolText(&mic)), "Bob(12)");
}

TEST_F(MemberPanes, KeysNeverCloseAPane) {
  PaneRoom& room = Open(ROOM_TYPE_TEN);
  room.queue.InsertMember(0, 10, "Tom", 3, 0, 0, 0, 0, 0, 0, 0);
  // Enter and Escape pressed in each pane's list, where a person's click
  // leaves the focus.
  for (CMemberPane* pane : {static_cast<CMemberPane*>(&room.users), static_cast<CMemberPane*>(&room.queue)}) {
    ASSERT_EQ("", plat::ui::UserFocus(pane, pane->List().GetDlgCtrlID()));
    // Without the focus in the list the keys would go elsewhere and the test would pass without
    // trying anything. In a dialog, Enter and Escape normally mean OK and Cancel, which would
    // close the pane.
    ASSERT_EQ(CWnd::GetFocus(), &pane->List());
    for (const char* key : {"{Return}", "{Escape}"}) EXPECT_EQ("", plat::ui::UserKey(&pane->List(), key)) << key;
  }
  // Lets messages posted by the keys run first; a close that was only queued would otherwise be
  // missed.
  testing_support::PumpFor(20);
  EXPECT_TRUE(room.users.IsWindowVisible());
  EXPECT_TRUE(room.queue.IsWindowVisible());
  EXPECT_TRUE(room.IsWindowVisible());
}

TEST_F(MemberPanes, InvitationAsksAboutTheFirstContactAndInvitesAll) {
  IMContact ann;
  ann.number = 42;
  ann.nickname = "Ann";
  host.AddContact(ann);
  // The room window has to be open, because an invitation to a room without one is dropped, as the
  // last call with kRoom + 1 shows.
  Open(ROOM_TYPE_TEN);
  // Three receivers make one invitation with one question. Only the first is named in it, by
  // nickname and number.
  InviteContactsToRoom(&plugin, kRoom, {42, 43, 44}, 1);
  ASSERT_EQ(host.invitations.size(), 1u);
  const PaneHost::Invitation& sent = host.invitations[0];
  EXPECT_EQ(sent.receivers, (std::vector<DWORD>{42, 43, 44}));
  EXPECT_EQ(sent.prompt, "是否邀请用户Ann[42]进入十人视聊房间[7001]?");
  // The last argument goes into FACEKIND and also picks the words for the room: 1 asks about a
  // 十人视聊房间, 2 about a plain 房间.
  EXPECT_EQ(sent.text,
            "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<ROOMINVITE><ROOMID>7001</ROOMID>"
            "<FACEKIND>1</FACEKIND></ROOMINVITE>");
  EXPECT_EQ(sent.line1, plugin.GetPluginClassName());
  EXPECT_EQ(sent.line2, plugin.GetPluginName());

  // 99 is not a contact, so the question has the number alone, with no nickname before the
  // bracket.
  InviteContactsToRoom(&plugin, kRoom, {99}, 2);
  ASSERT_EQ(host.invitations.size(), 2u);
  EXPECT_EQ(host.invitations[1].prompt, "是否邀请用户[99]进入房间[7001]?");
  EXPECT_NE(host.invitations[1].text.find("<FACEKIND>2</FACEKIND>"), std::string::npos);

  // With nobody to invite, no question is asked and nothing is recorded.
  InviteContactsToRoom(&plugin, kRoom, {}, 2);
  InviteContactsToRoom(&plugin, kRoom + 1, {42}, 2);  // no such room window
  EXPECT_EQ(host.invitations.size(), 2u);

  // Once the plug-in has started, the room's invitation dialogs invite the
  // same way.
  plugin.InitPlugin();
  // This form takes no plug-in, and its arguments stand in another order: receivers, kind, room.
  InviteContactsToRoom(std::vector<DWORD>{43}, 1, kRoom);
  ASSERT_EQ(host.invitations.size(), 3u);
  EXPECT_EQ(host.invitations[2].receivers, std::vector<DWORD>{43});
  EXPECT_NE(host.invitations[2].text.find("<FACEKIND>1</FACEKIND>"), std::string::npos);
}

}  // namespace
