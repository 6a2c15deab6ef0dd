// The plug-in framework's contact record: the host fills it for a plug-in or a
// library that asks about a user (the own user or a contact) and marks it
// valid; a record nobody filled stays invalid. The asker constructs it on its
// own stack around the call and owns it.
#pragma once

#include <string>

#include "platform/wintypes.h"

class IMContact {
 public:
  IMContact();
  IMContact(const IMContact& other);
  IMContact& operator=(const IMContact& other);
  virtual ~IMContact();

  bool isValid() const { return m_valid; }
  void setValid(bool valid) { m_valid = valid; }

  // The 27 fields the host fills, in this order.
  DWORD number = 0;
  std::string nickname;
  BYTE face = 0;  // 0..83
  BYTE profileByte2 = 0;
  BYTE profileByte3 = 0;
  std::string profileTexts[7];  // in the order of the profile record
  std::string passwordDigest;   // own user only: 32 lower-case hex digits
  std::string profileText8;
  BYTE profileByte4 = 0;
  std::string furtherTexts[4];
  DWORD status = 1;  // 0 online, 1 offline, 2 away, 3 invisible
  DWORD presence = 0;
  DWORD address = 0;  // IPv4, host byte order
  DWORD port = 0;
  DWORD furtherPresence = 0;
  BYTE videoDevice = 0;
  BYTE audioDevice = 0;
  BYTE memberLevel = 0;
  // The signed-in user's folder of custom-face pictures (its "visagio"
  // folder), ending with a separator; "" before anyone signed in.
  std::string avatarFolder;

 private:
  bool m_valid = false;
};
