#include "client/core/NuqInfo.h"

void NuqInfo::save(DBOutStream& out) {
  // The stored order keeps age before gender, unlike the fields in memory.
  out << uin << face << nickname << age << gender << country << province << city << email << address << zipCode
      << phone << realName << static_cast<BYTE>(bloodType) << school << occupation << homepage << description;
}

void NuqInfo::load(DBInStream& in) {
  BYTE blood = 0;
  in >> uin >> face >> nickname >> age >> gender >> country >> province >> city >> email >> address >> zipCode >>
      phone >> realName >> blood >> school >> occupation >> homepage >> description;
  bloodType = blood;
}
