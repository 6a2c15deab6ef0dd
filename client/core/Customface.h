// The 16-bit custom-face value that travels with a user's profile: bit 0 says
// the user has a custom face, bits 1 to 15 hold the face's version. Versions
// are compared on bits 1 to 15 only, so a change of the custom bit alone does
// not make a picture stale.
#pragma once

#include <string>

#include "platform/wintypes.h"

class Customface {
 public:
  constexpr Customface() = default;
  constexpr explicit Customface(WORD value) : value_(value) {}
  static constexpr Customface Make(bool custom, WORD version) {
    return Customface(static_cast<WORD>((version << 1) | (custom ? 1 : 0)));
  }

  constexpr WORD value() const { return value_; }
  constexpr bool hasCustomFace() const { return (value_ & 1) != 0; }
  constexpr WORD version() const { return static_cast<WORD>(value_ >> 1); }
  constexpr bool sameVersion(Customface other) const { return version() == other.version(); }

  // The file-name stem of the user's face pictures: the uin and the version in
  // decimal joined by "_" (the small picture adds "S.bmp", its grey form "SG.bmp").
  std::string fileStem(DWORD uin) const { return std::to_string(uin) + "_" + std::to_string(version()); }

  friend constexpr bool operator==(Customface a, Customface b) { return a.value_ == b.value_; }

 private:
  WORD value_ = 0;
};
