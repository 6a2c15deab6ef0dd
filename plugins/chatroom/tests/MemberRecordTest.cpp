// Member records and the process-wide current-member selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/chatroom/ChatUserInfo.h"
#include "plugins/chatroom/CurrentUser.h"

namespace {

using IMPTPChat::CChatUserInfo;
using IMPTPChat::CChatUserInfoEx;
using IMPTPChat::CCurrentUser;
using IMPTPChat::CCurrentUserObserver;

TEST(MemberRecord, FieldsAsGiven) {
  // Needs 37 bits, so a money field of only 32 bits would lose the top digits and fail the
  // comparison.
  const uint64_t money = 0x123456789AULL;
  // The uin is above 2147483647, which checks that it stays unsigned. The face is 5 + 84 = 89.
  CChatUserInfo row(3000000001u, "张三", 2, 5 + 84, 4, 0, 8, 3, money, 0, 0, 7);
  EXPECT_EQ(row.m_Uin, 3000000001u);
  EXPECT_EQ(std::string(row.m_Name), "张三");
  EXPECT_EQ(row.m_Level, 2);
  EXPECT_EQ(row.m_Face, 89);
  EXPECT_EQ(row.m_Flag, 4);
  EXPECT_EQ(row.m_Rank, IMPTPChat::RANK_OWNER);
  EXPECT_EQ(row.m_Status, 3u);
  EXPECT_EQ(row.m_Money, money);
  EXPECT_EQ(row.m_Received, 0u);
  EXPECT_EQ(row.m_RichOrder, 7);
}

TEST(MemberRecord, ExtendedRecordKeepsNoRichOrderAndFeedsItsFace) {
  struct Case {
    WORD customFace;
    bool custom;
    std::string stem;
  };
  // The low bit switches the custom face on and the bits above it hold its number. (3 << 1) | 1 =
  // 7 gives face 3 and the stem "123456_3"; 3 << 1 = 6 has the bit clear, so the stem is empty.
  for (const Case& c : {Case{(3 << 1) | 1, true, "123456_3"}, Case{3 << 1, false, ""}}) {
    CChatUserInfoEx member(123456, "李四", 1, 12, 0, 2, 4, 0, 100, 3, 1, 7, c.customFace);
    // The 7 passed just before the custom face must not end up here, although the plain record
    // takes its rich order from that same position.
    EXPECT_EQ(member.m_RichOrder, 0);
    EXPECT_EQ(member.m_Mode, 2);
    EXPECT_EQ(member.m_Mic, 3);
    EXPECT_EQ(member.m_Vip, 1);
    EXPECT_EQ(member.m_CustomFace, c.customFace);
    EXPECT_EQ(member.m_Avatar.IsCustomVisagio(), c.custom);
    EXPECT_EQ(member.m_Avatar.GetCustomFaceFileName(), c.stem);
    CChatUserInfo* base = &member;
    EXPECT_EQ(base->m_Uin, 123456u);
  }
}

struct Seen {
  std::string who;
  CWnd* sender;
  DWORD uin;
  // Compares all three fields, the sender by address only, which lets whole logs be checked with
  // one vector comparison.
  bool operator==(const Seen&) const = default;
};

// Recorders write to one shared log, so it shows the order of calls across observers as well as
// their content. The log must outlive them.
class Recorder : public CCurrentUserObserver {
 public:
  Recorder(std::string name, const void* room, std::vector<Seen>& log) : name_(std::move(name)), log_(log) {
    m_RoomKey = room;
  }
  void OnCurrentUserChanged(CWnd* sender, DWORD uin) override { log_.push_back({name_, sender, uin}); }

 private:
  std::string name_;
  std::vector<Seen>& log_;
};

TEST(CurrentMember, SelectionReachesOnlyItsRoomAndTheSubjectEndsWithTheLastRoom) {
  // Only the addresses of these two ints matter; they serve as room keys.
  int roomA = 0;
  int roomB = 0;
  std::vector<Seen> log;
  Recorder a1("a1", &roomA, log), b1("b1", &roomB, log), a2("a2", &roomA, log);
  CCurrentUser* subject = CCurrentUser::Instance();
  EXPECT_EQ(CCurrentUser::Instance(), subject);
  // Holds only if no earlier test in the process left a selection behind.
  EXPECT_EQ(subject->m_Uin, 0u);
  subject->AddObserver(&a1);
  subject->AddObserver(&b1);
  subject->AddObserver(&a2);
  // A made-up pointer that is only stored and compared; it must never be dereferenced.
  CWnd* pane = reinterpret_cast<CWnd*>(&roomA);

  subject->SetCurrentUser(pane, 55, &roomA);
  EXPECT_EQ(subject->m_Uin, 55u);
  // b1 was added between a1 and a2 but has the other key, so it is skipped and the rest are called
  // in the order they were added.
  EXPECT_EQ(log, (std::vector<Seen>{{"a1", pane, 55}, {"a2", pane, 55}}));

  log.clear();
  subject->RemoveObservers(&roomA);
  // An ASSERT, because the lines below go on using subject.
  ASSERT_EQ(CCurrentUser::Instance(), subject);  // room B still listens
  subject->SetCurrentUser(nullptr, 66, &roomA);
  subject->SetCurrentUser(nullptr, 77, &roomB);
  // 66 reaches nobody, since room A has no observers left; 77 still reaches b1.
  EXPECT_EQ(log, (std::vector<Seen>{{"b1", nullptr, 77}}));

  subject->RemoveObservers(&roomB);  // the last room: the subject goes
  // The old pointer must not be used from here on. The new state is checked through m_Uin, 0 and
  // not 77, because a new object may get the same address.
  CCurrentUser* next = CCurrentUser::Instance();
  EXPECT_EQ(next->m_Uin, 0u);
  log.clear();
  next->SetCurrentUser(nullptr, 88, &roomB);
  EXPECT_TRUE(log.empty());
  next->RemoveObservers(&roomB);
}

}  // namespace
