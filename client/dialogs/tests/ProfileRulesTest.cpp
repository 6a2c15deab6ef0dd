/*
 * Pins down the rules behind a user's profile with plain function calls, without a window or a
 * server. Tables cover online time, membership, money, face versions and password changes. The
 * last test follows the form's data: CollectProfile merges the fields into a copy of the user's
 * own record, and ApplyProfile carries that record over to a target, with the password digest only
 * on request.
 */
#include "client/dialogs/ProfileRules.h"

#include <gtest/gtest.h>

#include "client/core/MD5.h"

using namespace profile;

// Grade 1 begins at exactly 36000 seconds (10 hours), so 35999 is still grade 0, and 19 is the
// ceiling even for the largest DWORD. The icons are not a sum of fixed weights: grade 10 is {2},
// but two of that icon mean 16, not 20.
TEST(ProfileGrades, ThresholdsAndIcons) {
  struct Case {
    DWORD seconds;
    int grade;
    std::vector<int> icons;
  };
  const Case cases[] = {
      {0, 0, {}},
      {35999, 0, {}},
      {36000, 1, {0}},
      {100 * 3600 - 1, 1, {0}},
      {100 * 3600, 2, {0, 0}},
      {1200 * 3600, 5, {1, 0}},
      {1600 * 3600, 6, {1, 0, 0}},
      {3700 * 3600, 10, {2}},
      {4300 * 3600, 11, {2, 0}},
      {8800 * 3600, 16, {2, 2}},
      {11000 * 3600, 18, {2, 2, 1}},
      {15000u * 3600u, 19, {2, 2, 2}},
      {0xFFFFFFFFu, 19, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GradeOf(c.seconds), c.grade) << c.seconds;
    EXPECT_EQ(GradeIcons(GradeOf(c.seconds)), c.icons) << c.seconds;
  }
  EXPECT_EQ(GradeTip(36000), "在线10小时\n等级为1");
}

TEST(ProfileMembers, IconsAndTips) {
  EXPECT_TRUE(MemberIcons(0).empty());
  EXPECT_TRUE(MemberIcons(-1).empty());
  EXPECT_EQ(MemberIcons(2), std::vector<int>{1});
  EXPECT_EQ(MemberIcons(4), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(MemberTip(1, "Xolva"), "Xolva初级会员");
  EXPECT_EQ(MemberTip(3, "Xolva"), "Xolva高级会员");
  EXPECT_EQ(MemberTip(4, "Xolva"), "您是Xolva超级会员");
  EXPECT_EQ(MemberTip(0, "Xolva"), "");
}

TEST(ProfileMoney, Text) {
  EXPECT_EQ(MoneyText(0), "银子:---两");
  EXPECT_EQ(MoneyText(1), "银子:1两");
  EXPECT_EQ(MoneyText(0x100000000ull), "银子:4294967296两");
}

TEST(ProfileFace, StemAndRaisedVersionAgreeAtTheWrap) {
  // The low bit marks a custom picture and the bits above it hold the version. 7 is version 3 with
  // the bit set, so the next version is 4: stem "12345_4", and 4 * 2 + 1 = 9 as the value sent.
  EXPECT_EQ(NextFaceStem(12345, 7), "12345_4");
  EXPECT_EQ(RaisedCustomface(7), 9);
  EXPECT_EQ(RaisedCustomface(6), 9);  // a stock face's value gets its custom bit back
  // Version 32767 wraps to 0 in both the stem and the value sent.
  const WORD top = static_cast<WORD>((32767 << 1) | 1);
  EXPECT_EQ(RaisedCustomface(top), 1);
  EXPECT_EQ(NextFaceStem(12345, top), "12345_0");
  EXPECT_EQ(FaceFolder("/data/", 10001), "/data/10001\\visagio\\");
}

TEST(ProfilePassword, Checks) {
  const std::string stored = PasswordDigestText("secret");
  struct Case {
    const char* oldPassword;
    const char* fresh;
    const char* again;
    PasswordCheck result;
  };
  const Case cases[] = {
      {"secret", "new1 ", " new1", PasswordCheck::Ok},
      {"", "x", "x", PasswordCheck::WrongOld},
      {"secret ", "x", "x", PasswordCheck::WrongOld},  // the old password is not trimmed
      {"wrong", "x", "x", PasswordCheck::WrongOld},
      {"secret", "", "", PasswordCheck::EmptyNew},
      {"secret", "   ", "", PasswordCheck::EmptyNew},
      {"secret", "abc", "abd", PasswordCheck::Mismatch},
  };
  for (const Case& c : cases) {
    const PasswordChange out = CheckPasswordChange(c.oldPassword, c.fresh, c.again, stored);
    EXPECT_EQ(out.result, c.result) << c.oldPassword << "|" << c.fresh << "|" << c.again;
    // The digest is filled exactly when the change is accepted.
    EXPECT_EQ(out.newDigest.empty(), c.result != PasswordCheck::Ok);
  }
  EXPECT_EQ(CheckPasswordChange("secret", "new1 ", " new1", stored).newDigest, PasswordDigestText("new1"));
  // Only the first 20 characters count.
  const std::string longer = "abcdefghijklmnopqrstuvwxy";
  // The two texts share only their first 20 characters, so PasswordDigestText itself has to cut
  // there too for the digests to agree.
  EXPECT_EQ(CheckPasswordChange("secret", longer, longer, stored).newDigest,
            PasswordDigestText("abcdefghijklmnopqrstZZZZ"));
  EXPECT_EQ(PasswordMessageText(PasswordCheck::WrongOld), "密码错误");
  EXPECT_EQ(PasswordMessageId(PasswordCheck::EmptyNew), 339u);
  EXPECT_EQ(PasswordMessageText(PasswordCheck::EmptyNew), "密码不容许为空!");
  EXPECT_EQ(PasswordMessageText(PasswordCheck::Mismatch), "密码不匹配");
}

TEST(ProfileCollect, StockFaceClearsCustomBitOwnPictureKeepsFace) {
  NuqUser own;
  own.uin = 10001;
  own.face = 12;
  own.faceFlags = 7;
  own.passwordDigest = "old";
  ProfileFields f;
  f.nickname = "Neo";
  f.faceIndex = 5;
  f.customface = 7;
  f.authMode = 2;
  NuqUser sent = CollectProfile(own, f);
  EXPECT_EQ(sent.face, 5);
  EXPECT_EQ(sent.faceFlags, 6);  // version kept, custom bit cleared
  EXPECT_EQ(sent.nickname, "Neo");
  EXPECT_EQ(sent.userByte, 2);
  EXPECT_EQ(sent.passwordDigest, "old");

  // This index stands for the user's own picture, so it must not be stored as a face number: face
  // stays 12 and the custom bit stays set.
  f.faceIndex = kOwnPictureFace;
  sent = CollectProfile(own, f);
  EXPECT_EQ(sent.face, 12);
  EXPECT_EQ(sent.faceFlags, 7);

  f.changePassword = true;
  f.newDigest = "new";
  sent = CollectProfile(own, f);
  EXPECT_EQ(sent.passwordDigest, "new");

  NuqUser target = own;
  target.status = 10;
  // Without the flag the nickname is taken over, while digest and status remain the target's.
  ApplyProfile(target, sent, false);
  EXPECT_EQ(target.nickname, "Neo");
  EXPECT_EQ(target.passwordDigest, "old");
  EXPECT_EQ(target.status, 10u);
  ApplyProfile(target, sent, true);
  EXPECT_EQ(target.passwordDigest, "new");
}
