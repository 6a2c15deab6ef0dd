// One contact of the own user: its profile, its presence while online and the
// per-contact settings. Owned by the link's contact list, on the UI thread.
#pragma once

#include <string>

#include "client/core/NuqInfo.h"

// Which list a contact is on.
constexpr DWORD CONTACT_FRIEND = 0;
constexpr DWORD CONTACT_STRANGER = 1;
constexpr DWORD CONTACT_BLACKLIST = 2;

// Per-contact settings of the friend settings page.
constexpr DWORD CF_INVISIBLE_ON_ONLINE = 1u << 0;  // go invisible when this contact comes online
constexpr DWORD CF_NOTIFY_OFFLINE = 1u << 1;
constexpr DWORD CF_NOTIFY_ONLINE = 1u << 2;
constexpr DWORD CF_REJECT_MESSAGES = 1u << 3;  // the link drops this contact's messages
constexpr DWORD CF_CUSTOM_SOUND = 1u << 4;     // sounds come from the contact's soundFiles
constexpr DWORD CF_ALL = 0x7F;                 // the seven bits a contact keeps

class NuqContact : public NuqInfo {
 public:
  NuqContact() = default;
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  DWORD listKind = CONTACT_FRIEND;
  DWORD ip = 0;  // host byte order, while online
  WORD port = 0;
  DWORD onlineValue = 0;
  BYTE onlineFlag1 = 0;
  BYTE onlineFlag2 = 0;
  BYTE moneyPresent = 0;  // whether the last user-information reply carried money
  BYTE memberLevel = 0;
  DWORD onlineSeconds = 0;
  ULONGLONG money = 0;
  DWORD flags = 0;  // CF_* bits
  std::string soundFiles[2];  // sound kinds 0 (came online) and 1 (message)
  std::string greeting;
};
