// The profile of a user, as the profile pages show it and as the own user and
// every contact store it. Used on the UI thread; owned by whoever holds the
// record (the link for contacts and the own user).
#pragma once

#include <string>

#include "client/core/DBSerialize.h"
#include "platform/wintypes.h"

// Online status values a profile carries in memory.
constexpr DWORD STATUS_OFFLINE = 1;

struct ContactInfo {
  DWORD uin = 0;
  std::string nickname;
  BYTE face = 0;       // built-in face picture 0..83; 84 stands for the custom face in the pickers
  BYTE gender = 0;     // index in the gender list
  BYTE age = 0;
  std::string country;
  std::string province;
  std::string city;
  std::string email;
  std::string address;
  std::string zipCode;
  std::string phone;
  std::string realName;
  DWORD bloodType = 0;  // index in the blood-type list; only its low byte is stored
  std::string school;
  std::string occupation;
  std::string homepage;
  std::string description;
  DWORD status = STATUS_OFFLINE;  // not stored
  WORD faceFlags = 0;             // see Customface; stored by NuqContact only
};

// The stored profile record that both the own user and a contact begin with.
class NuqInfo : public ContactInfo, public DBSerialize {
 public:
  NuqInfo() = default;
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;
  virtual ~NuqInfo() = default;
};
