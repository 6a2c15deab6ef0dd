/*
 * Stores the NuqInfo part first, then two own fields; load keeps that order.
 */
#include "client/core/NuqUser.h"

NuqUser::NuqUser() : serverFaceFlags(faceFlags) {}

void NuqUser::save(DBOutStream& out) {
  NuqInfo::save(out);
  out << passwordDigest << userByte;
}

void NuqUser::load(DBInStream& in) {
  NuqInfo::load(in);
  in >> passwordDigest >> userByte;
}
