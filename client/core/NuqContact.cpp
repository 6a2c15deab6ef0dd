/*
 * Stores a contact as its profile record followed by its own settings; load must read the fields
 * in exactly the order save writes them.
 */
#include "client/core/NuqContact.h"

void NuqContact::save(DBOutStream& out) {
  NuqInfo::save(out);
  out << memberLevel << onlineSeconds << static_cast<uint64_t>(money) << static_cast<DWORD>(flags & CF_ALL) << greeting
      << soundFiles[0] << soundFiles[1] << faceFlags;
}

void NuqContact::load(DBInStream& in) {
  NuqInfo::load(in);
  uint64_t amount = 0;
  in >> memberLevel >> onlineSeconds >> amount >> flags >> greeting >> soundFiles[0] >> soundFiles[1] >> faceFlags;
  money = amount;
  flags &= CF_ALL;
}
