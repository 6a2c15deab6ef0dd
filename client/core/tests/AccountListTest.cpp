/*
 * Checks the recent-account list and the per-account lists of rejected users and inviters through
 * the text files behind them. Each test writes a file in a scratch program folder, calls the list
 * functions and compares the resulting vector or file text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "client/core/AccountList.h"
#include "client/core/tests/TextModeFileTestFolder.h"

namespace {

using AccountListTest = ScratchProgramFolder;
using U = std::vector<uint32_t>;

TEST_F(AccountListTest, LoadsNumbersInFileOrderAndAppends) {
  Put("config/talvo.cfg", "10001\n4294967295\n\n77\n");
  U list{5};
  LoadRecentAccounts(list);
  // The 5 already in the list stays in front, and the blank line counts as an entry of 0.
  EXPECT_EQ(list, (U{5, 10001, 4294967295u, 0, 77}));
}

TEST_F(AccountListTest, LongLinesAreReadInPiecesOfEleven) {
  // 14 characters and a line feed: "12345678901" then "234\n".
  Put("config/talvo.cfg", "12345678901234\nabc\r\n88\r\n");
  U list;
  LoadRecentAccounts(list);
  // The first piece, 12345678901, exceeds 32 bits and becomes 4294967295; the rest of that line is
  // read as 234, and "abc" as 0.
  EXPECT_EQ(list, (U{4294967295u, 234, 0, 88}));
}

TEST_F(AccountListTest, MissingFileIsAnEmptyList) {
  U list;
  LoadRecentAccounts(list);
  LoadRejectedUsers(list, "10001\\");
  EXPECT_TRUE(list.empty());
}

// In the last case only one of the two 1s moves to the front; the other copy stays.
TEST_F(AccountListTest, AddMovesToTheFrontKeepingTheOthersInOrder) {
  struct Case {
    const char* before;
    uint32_t add;
    const char* after;
  } cases[] = {
      {"1\n2\n3\n", 2, "2\n1\n3\n"},
      {"1\n2\n3\n", 1, "1\n2\n3\n"},
      {"1\n2\n3\n", 9, "9\n1\n2\n3\n"},
      {"1\n2\n1\n3\n", 1, "1\n1\n2\n3\n"},
  };
  for (const Case& c : cases) {
    Put("config/talvo.cfg", c.before);
    AddRecentAccount(c.add);
    EXPECT_EQ(Get("config/talvo.cfg"), c.after) << c.before << " + " << c.add;
  }
}

TEST_F(AccountListTest, RemoveDropsEveryCopy) {
  Put("config/talvo.cfg", "1\n2\n1\n3\n");
  RemoveRecentAccount(1);
  EXPECT_EQ(Get("config/talvo.cfg"), "2\n3\n");
}

TEST_F(AccountListTest, RejectedListsLiveInTheAccountFolder) {
  Put("10001/keep", "");
  AddRejectedUser(555, "10001\\");
  EXPECT_EQ(Get("10001/regectuser.cfg"), "555\n");
  AddRejectedInviter(7, "10001\\");
  AddRejectedInviter(8, "10001\\");
  // The inviter added last comes first.
  EXPECT_EQ(Get("10001/regectinvit.cfg"), "8\n7\n");
  U users, inviters;
  LoadRejectedUsers(users, "10001\\");
  LoadRejectedInviters(inviters, "10001\\");
  EXPECT_EQ(users, U{555});
  EXPECT_EQ(inviters, (U{8, 7}));
}

}  // namespace
