/*
 * Writes and reads the stored records field by field in a fixed order. No field names or version
 * are written here, so each load must read the same fields, in the same order and with the same
 * types, as its save wrote them; a field changed in one alone shifts those read after it.
 */
#include "client/core/Records.h"

void NuqUserExpress::save(DBOutStream& out) { out << id << file << tip << shortcut; }
void NuqUserExpress::load(DBInStream& in) { in >> id >> file >> tip >> shortcut; }

void NuqUserMedia::save(DBOutStream& out) { out << id << mediaValue << name << url; }
void NuqUserMedia::load(DBInStream& in) { in >> id >> mediaValue >> name >> url; }

void NuqMediaList::save(DBOutStream& out) { out << id << mediaValue << name; }
void NuqMediaList::load(DBInStream& in) { in >> id >> mediaValue >> name; }

void NuqMiniRoomInfo::save(DBOutStream& out) { out << id << name << roomText << roomType; }
void NuqMiniRoomInfo::load(DBInStream& in) { in >> id >> name >> roomText >> roomType; }

// roomByte goes through the stream as a BYTE where NuqMiniRoomInfo has a DWORD, so the two records
// are not interchangeable.
void NuqGameRoomInfo::save(DBOutStream& out) { out << id << name << roomText << roomByte; }
void NuqGameRoomInfo::load(DBInStream& in) { in >> id >> name >> roomText >> roomByte; }

void IMServerInfo::save(DBOutStream& out) {
  out << lineId << lineByte << name << lineText << lineValue << lineText2 << lineValue2 << lineValue3;
}
void IMServerInfo::load(DBInStream& in) {
  in >> lineId >> lineByte >> name >> lineText >> lineValue >> lineText2 >> lineValue2 >> lineValue3;
}

void NuqRoomInfo::save(DBOutStream& out) { out << id << roomValue << roomWord << roomValue2; }
void NuqRoomInfo::load(DBInStream& in) { in >> id >> roomValue >> roomWord >> roomValue2; }
