// The rules behind the profile pages of the personal settings and the friend
// information dialogs, kept apart from the windows so that each can be
// checked on its own: the online-time grade and its icons, the member-level
// tip, the money line, the own face's file stem and version, the password
// change check and the profile a settings update sends. Pure functions.
#pragma once

#include <string>
#include <vector>

#include "client/core/NuqUser.h"
#include "platform/wintypes.h"

namespace profile {

// Face indexes 0 to 83 are stock faces; 84 is the user's own picture.
constexpr int kStockFaces = 84;
constexpr int kOwnPictureFace = 84;

// The grade (0 to 19) of an online time in seconds.
int GradeOf(DWORD onlineSeconds);
// The images (0, 1, 2 of the grade list) a grade draws, left to right.
std::vector<int> GradeIcons(int grade);
// The grade tip: "在线%d小时\n等级为%d".
std::string GradeTip(DWORD onlineSeconds);
// The member-level icons (images of the member list) and the tip; a level
// of 0 or less draws nothing and has no tip.
std::vector<int> MemberIcons(int level);
std::string MemberTip(int level, const std::string& brand);
// "银子:---两" for nothing, else "银子:<amount>两".
std::string MoneyText(ULONGLONG money);

// The face version that follows a Customface's, in 15 bits (so the file
// stem and the Customface agree when the version wraps).
WORD NextFaceVersion(WORD customface);
// The stem of the own picture's files for the next version: "<uin>_<version>".
std::string NextFaceStem(DWORD uin, WORD customface);
// The Customface after a successful upload: custom bit set, version raised.
WORD RaisedCustomface(WORD customface);
// The own picture folder under the data root: "<root><uin>\visagio\".
std::string FaceFolder(const std::string& dataRoot, DWORD uin);

// What the security page checks when its "修改密码" box is set.
enum class PasswordCheck { Ok, WrongOld, EmptyNew, Mismatch };
struct PasswordChange {
  PasswordCheck result = PasswordCheck::Ok;
  std::string newDigest;  // set when the check passed
};
// The old password is taken as typed; the new one and its confirmation are
// trimmed of white space at both ends.
PasswordChange CheckPasswordChange(const std::string& oldPassword, const std::string& newPassword,
                                   const std::string& confirmation, const std::string& storedDigest);
// The message string and its text for a failed check.
UINT PasswordMessageId(PasswordCheck check);
std::string PasswordMessageText(PasswordCheck check);

// The pages' values as the settings update sends them.
struct ProfileFields {
  int faceIndex = 0;
  std::string nickname;
  int age = 0;
  int gender = 0;
  std::string country, province, city;
  WORD customface = 0;
  std::string email, address, zipCode, phone;
  std::string realName;
  int bloodType = 0;
  std::string school, occupation, homepage, description;
  int authMode = 0;
  // The face was left as loaded while the own picture's files are missing
  // here: the custom face stays as it is on the server.
  bool keepCustomface = false;
  bool changePassword = false;
  std::string newDigest;
};
// Applies the fields to a copy of the own record: the face number only for
// a stock face (which also clears the custom bit), the digest only with a
// password change.
NuqUser CollectProfile(const NuqUser& own, const ProfileFields& fields);
// Writes the profile fields of `sent` into the own record (the record the
// acknowledged update carried); the own digest follows a password change.
void ApplyProfile(NuqUser& own, const NuqUser& sent, bool passwordChanged);

}  // namespace profile
