// CMD5Checksum: the MD5 digest (RFC 1321) of a file, for checking fetched
// packages against their manifest. Any thread; no state kept between calls.
#pragma once

#include <string>

class CMD5Checksum {
 public:
  // The digest of the file at `path` (Windows-style or native) as 32 lowercase
  // hexadecimal digits; an empty text, which no digest equals, when the file
  // cannot be read.
  static std::string GetMD5(const std::string& path);
};
