// The own user: the profile plus what only the account itself knows. Lives in
// the link for the whole session, on the UI thread.
#pragma once

#include <string>

#include "client/core/NuqInfo.h"

class NuqUser : public NuqInfo {
 public:
  NuqUser();
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;

  std::string passwordDigest;  // MD5 of the password, 32 lowercase hex characters
  BYTE userByte = 0;           // value received with the own information
  // Face flags as the server last reported them or a face upload set them.
  WORD serverFaceFlags = 0;
};
