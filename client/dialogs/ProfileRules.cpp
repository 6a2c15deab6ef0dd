/*
 * Turns raw profile values into what the pages show and what a settings update sends, touching no
 * window and no shared state. Online seconds become a grade, and the grade picks icons and a tip.
 * The own picture's version and its custom bit share one 16-bit value, so the file stem and the
 * raised value have to step it alike. For an update, CheckPasswordChange yields the digest,
 * CollectProfile builds the record to send and ApplyProfile copies the acknowledged record back.
 */
#include "client/dialogs/ProfileRules.h"

#include <cstdio>

#include "client/core/MD5.h"

namespace profile {

namespace {

// Entry i is the hour count at which grade i + 1 begins; the values must stay in rising order, as
// GradeOf stops at the first larger one.
constexpr DWORD kGradeHours[19] = {10,   100,  400,  800,  1200, 1600, 2100, 2600, 3100,  3700,
                                   4300, 4900, 5600, 7300, 8000, 8800, 10000, 11000, 15000};

std::string Trim(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

}  // namespace

int GradeOf(DWORD onlineSeconds) {
  const DWORD hours = onlineSeconds / 3600;
  // The index of the first threshold still ahead is the grade: 35999 seconds are 9 hours, grade 0;
  // 36000 are 10 hours, where 10 > 10 fails and 100 > 10 gives grade 1.
  for (int i = 0; i < 19; ++i)
    if (kGradeHours[i] > hours) return i;
  return 19;
}

std::vector<int> GradeIcons(int grade) {
  if (grade <= 0) return {};
  // Keeps the index grade - 10 within kHigh, whose last entry is 9.
  if (grade > 19) grade = 19;
  // Grades 1-3, 4-9 and 10-19 lead with an icon of their own rank; the rest
  // of the grade within its rank follows in the smaller icons.
  std::vector<int> icons;
  if (grade <= 3) return std::vector<int>(grade, 0);
  if (grade <= 9) {
    static const std::vector<int> kMiddle[6] = {{1}, {1, 0}, {1, 0, 0}, {1, 1}, {1, 1, 0}, {1, 1, 1}};
    return kMiddle[grade - 4];
  }
  static const std::vector<int> kHigh[10] = {{2},       {2, 0},    {2, 0, 0}, {2, 1},    {2, 1, 0},
                                             {2, 1, 1}, {2, 2},    {2, 2, 0}, {2, 2, 1}, {2, 2, 2}};
  return kHigh[grade - 10];
}

std::string GradeTip(DWORD onlineSeconds) {
  char text[64];
  // A 32-bit second count holds at most 1193046 hours, so the cast cannot overflow and the text
  // fits the buffer.
  std::snprintf(text, sizeof text, "在线%d小时\n等级为%d", static_cast<int>(onlineSeconds / 3600),
                GradeOf(onlineSeconds));
  return text;
}

std::vector<int> MemberIcons(int level) {
  if (level <= 0) return {};
  // Above 3 the three images are drawn together; a lower level draws one, so level 2 gives image
  // 1.
  if (level > 3) return {0, 1, 2};
  return {level - 1};
}

std::string MemberTip(int level, const std::string& brand) {
  switch (level) {
    case 1:
      return brand + "初级会员";
    case 2:
      return brand + "中级会员";
    case 3:
      return brand + "高级会员";
    default:
      return level > 3 ? "您是" + brand + "超级会员" : std::string();
  }
}

std::string MoneyText(ULONGLONG money) {
  if (money == 0) return "银子:---两";
  return "银子:" + std::to_string(money) + "两";
}

// Bit 0 is the custom flag and the upper 15 bits are the version: 5 means version 2 with the flag
// set, so the next is 3. Version 0x7FFF wraps to 0.
WORD NextFaceVersion(WORD customface) { return static_cast<WORD>(((customface >> 1) + 1) & 0x7FFF); }

std::string NextFaceStem(DWORD uin, WORD customface) {
  return std::to_string(uin) + "_" + std::to_string(NextFaceVersion(customface));
}

// Adding 2 steps the version past the flag bit: 5 becomes 7, whose version 3 equals
// NextFaceVersion(5). 0xFFFF is cut to 1, version 0, again in agreement.
WORD RaisedCustomface(WORD customface) { return static_cast<WORD>(((customface & 0xFFFE) + 2) | 1); }

// The root must already end in a backslash, since the number is appended directly.
std::string FaceFolder(const std::string& dataRoot, DWORD uin) {
  return dataRoot + std::to_string(uin) + "\\visagio\\";
}

PasswordChange CheckPasswordChange(const std::string& oldPassword, const std::string& newPassword,
                                   const std::string& confirmation, const std::string& storedDigest) {
  PasswordChange out;
  const std::string fresh = Trim(newPassword);
  const std::string again = Trim(confirmation);
  // An empty old password is refused before any digest is compared. It is not trimmed because
  // sign-up digests the password as typed, outer spaces included.
  if (oldPassword.empty() || PasswordDigestText(oldPassword.c_str()) != storedDigest) {
    out.result = PasswordCheck::WrongOld;
  } else if (fresh.empty()) {
    out.result = PasswordCheck::EmptyNew;
  } else if (fresh != again) {
    out.result = PasswordCheck::Mismatch;
  } else {
    // The result keeps its default Ok, and the digest is that of the trimmed text.
    out.newDigest = PasswordDigestText(fresh.c_str());
  }
  return out;
}

UINT PasswordMessageId(PasswordCheck check) {
  switch (check) {
    case PasswordCheck::WrongOld:
      return 467;
    case PasswordCheck::EmptyNew:
      return 339;
    case PasswordCheck::Mismatch:
      return 338;
    default:
      return 0;
  }
}

std::string PasswordMessageText(PasswordCheck check) {
  switch (check) {
    case PasswordCheck::WrongOld:
      return "密码错误";
    case PasswordCheck::EmptyNew:
      return "密码不容许为空!";
    case PasswordCheck::Mismatch:
      return "密码不匹配";
    default:
      return std::string();
  }
}

NuqUser CollectProfile(const NuqUser& own, const ProfileFields& f) {
  NuqUser out = own;
  out.nickname = f.nickname;
  WORD customface = f.customface;
  if (f.faceIndex >= 0 && f.faceIndex < kStockFaces) {
    out.face = static_cast<BYTE>(f.faceIndex);
    // Clears the flag but keeps the version: 7 with a stock face chosen becomes 6, still version
    // 3, so later pictures go on counting from there.
    if (!f.keepCustomface) customface = static_cast<WORD>(customface & 0xFFFE);
  }
  out.faceFlags = customface;
  out.gender = static_cast<BYTE>(f.gender);
  out.age = static_cast<BYTE>(f.age);
  out.country = f.country;
  out.province = f.province;
  out.city = f.city;
  out.email = f.email;
  out.address = f.address;
  out.zipCode = f.zipCode;
  out.phone = f.phone;
  out.realName = f.realName;
  out.bloodType = static_cast<BYTE>(f.bloodType);
  out.school = f.school;
  out.occupation = f.occupation;
  out.homepage = f.homepage;
  out.description = f.description;
  out.userByte = static_cast<BYTE>(f.authMode);
  if (f.changePassword) out.passwordDigest = f.newDigest;
  return out;
}

// The field list must match the one in CollectProfile; a field added only there would be sent but
// leave the own record at its old value.
void ApplyProfile(NuqUser& own, const NuqUser& sent, bool passwordChanged) {
  // Only what the update carried; the session's own state stays.
  own.nickname = sent.nickname;
  own.face = sent.face;
  own.faceFlags = sent.faceFlags;
  own.gender = sent.gender;
  own.age = sent.age;
  own.country = sent.country;
  own.province = sent.province;
  own.city = sent.city;
  own.email = sent.email;
  own.address = sent.address;
  own.zipCode = sent.zipCode;
  own.phone = sent.phone;
  own.realName = sent.realName;
  own.bloodType = sent.bloodType;
  own.school = sent.school;
  own.occupation = sent.occupation;
  own.homepage = sent.homepage;
  own.description = sent.description;
  own.userByte = sent.userByte;
  if (passwordChanged) own.passwordDigest = sent.passwordDigest;
}

}  // namespace profile
