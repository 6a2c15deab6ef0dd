/*
 * Converts a desk state to and from one packed block of bytes. Fixed fields come first, then the
 * config path with its length, then fields whose offsets count from the end of that path, then the
 * chairs and the common players one after another. The reader checks each part against the
 * remaining length before using it. Reader and writer must keep the same order and widths, so a
 * change to one needs the same change in the other.
 */
#include "include/tavolex/DeskState.h"

#include <algorithm>
#include <cstring>

#include "include/tavolex/GameMessage.h"

namespace tavolex {

namespace {

// Reads player entries at a cursor, refusing any that would not be whole.
bool ReadEntry(const MsgReader& r, int* pos, DeskPlayerEntry* e) {
  // Checked before anything is copied, so a refused entry leaves both the cursor and the output as
  // they were.
  if (!r.Fits(*pos, kDeskPlayerEntrySize)) return false;
  r.Bytes(*pos, e->record, kPlayerRecordSize);
  e->tokens = r.I64(*pos + kPlayerRecordSize);
  *pos += kDeskPlayerEntrySize;
  return true;
}

bool ReadEntries(const MsgReader& r, int* pos, uint32_t count, std::vector<DeskPlayerEntry>* out) {
  // The count must fit in what is left before anything is reserved.
  const uint64_t left = static_cast<uint64_t>(r.Length() - *pos);
  // Multiplied in 64 bits, as a large 32-bit count could wrap and pass the check. What is left
  // cannot be negative, because the callers have just read the count that ends at the cursor.
  if (static_cast<uint64_t>(count) * kDeskPlayerEntrySize > left) return false;
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i)
    if (!ReadEntry(r, pos, &(*out)[i])) return false;
  return true;
}

}  // namespace

// On false the result may be partly filled and must be thrown away. Bytes after the last part are
// not looked at.
bool ReadDeskState(const void* data, int size, DeskState* out) {
  using namespace desk_state;
  if (!out) return false;
  const MsgReader r(data, size);
  if (!r.Fits(0, kConfigPath)) return false;
  out->lobbyProcessId = r.U32(kLobbyProcessId);
  out->reserved = r.U32(kReserved);
  out->gameId = r.U8(kGameId);
  out->roomId = r.U8(kRoomId);
  out->scoringUnit = r.U8(kScoringUnit);
  out->quickStart = r.U32(kQuickStart);
  out->bigDesk = r.U32(kBigDesk);
  out->matchRoom = r.U8(kMatchRoom);
  out->specialDesk = r.U32(kSpecialDesk);
  out->roomKind = r.U8(kRoomKind);
  out->loginExtra = r.U32(kLoginExtra);
  out->roomName = r.Text(kRoomName, kRoomNameSize);

  const uint32_t n = r.U32(kConfigPathLength);
  // Compared as unsigned before the conversion to int: a length of 0xFFFFFFFF is refused here
  // instead of turning into -1.
  if (n > static_cast<uint32_t>(r.Length() - kConfigPath)) return false;
  const int pathLen = static_cast<int>(n);
  out->configPath.assign(static_cast<const char*>(data) + kConfigPath, static_cast<size_t>(pathLen));

  // Everything from here on shifts with the path: with the 13 bytes of "Demo/Demo.ini" the base is
  // kConfigPath + 13.
  const int base = kConfigPath + pathLen;
  if (!r.Fits(base, kChairsAfterPath)) return false;
  out->listenPort = r.U32(base + kListenPortAfterPath);
  out->deskIndex = r.U32(base + kDeskIndexAfterPath);
  out->chairCount = r.U32(base + kChairCountAfterPath);
  out->privateDesk = r.U32(base + kPrivateDeskAfterPath);
  out->minRounds = r.U32(base + kMinRoundsAfterPath);
  r.Bytes(base + kSelfAfterPath, out->self, kPlayerRecordSize);
  // Checked before the chairs are allocated; users of the state rely on this limit when they index
  // their per-chair arrays.
  if (out->chairCount == 0 || out->chairCount > static_cast<uint32_t>(kMaxDeskChairs)) return false;

  int pos = base + kChairsAfterPath;
  out->chairs.assign(out->chairCount, DeskChairBlock());
  for (DeskChairBlock& chair : out->chairs) {
    if (!r.Fits(pos, 4)) return false;
    // A player entry follows only if this is not zero, so an empty chair without watchers takes
    // just 8 bytes: two zero words.
    chair.seated = r.U32(pos) != 0;
    pos += 4;
    if (chair.seated && !ReadEntry(r, &pos, &chair.player)) return false;
    if (!r.Fits(pos, 4)) return false;
    const uint32_t watchers = r.U32(pos);
    pos += 4;
    if (!ReadEntries(r, &pos, watchers, &chair.watchers)) return false;
  }
  if (!r.Fits(pos, 4)) return false;
  out->commonCount = r.U32(pos);
  pos += 4;
  out->common.clear();
  // Player entries follow the count only for a big desk. Otherwise the count is a bare number and
  // the list stays empty.
  if (out->bigDesk != 0 && !ReadEntries(r, &pos, out->commonCount, &out->common)) return false;
  return true;
}

namespace {

// Lowest byte first, whatever the machine's own order: 0x0102 with width 4 is appended as 02 01 00
// 00.
void Put(std::vector<uint8_t>& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}
void PutEntry(std::vector<uint8_t>& out, const DeskPlayerEntry& e) {
  PutBytes(out, e.record, kPlayerRecordSize);
  // The cast keeps the bit pattern, so a negative amount survives the trip: -1 becomes eight FF
  // bytes.
  Put(out, static_cast<uint64_t>(e.tokens), 8);
}

}  // namespace

std::vector<uint8_t> WriteDeskState(const DeskState& s) {
  using namespace desk_state;
  std::vector<uint8_t> out;
  Put(out, s.lobbyProcessId, 4);
  Put(out, s.reserved, 4);
  Put(out, s.gameId, 1);
  Put(out, s.roomId, 1);
  Put(out, s.scoringUnit, 1);
  Put(out, s.quickStart, 4);
  Put(out, s.bigDesk, 4);
  Put(out, s.matchRoom, 1);
  Put(out, s.specialDesk, 4);
  Put(out, s.roomKind, 1);
  Put(out, s.loginExtra, 4);
  uint8_t name[kRoomNameSize] = {};
  // The field has a fixed width: a short name is padded with zeros, a long one is cut, and one
  // that fills it has no terminator.
  std::memcpy(name, s.roomName.data(), std::min<size_t>(s.roomName.size(), kRoomNameSize));
  PutBytes(out, name, kRoomNameSize);
  Put(out, s.configPath.size(), 4);
  PutBytes(out, s.configPath.data(), s.configPath.size());
  Put(out, s.listenPort, 4);
  Put(out, s.deskIndex, 4);
  // Taken from the list and not from chairCount, so the number written matches the blocks that
  // follow.
  Put(out, s.chairs.size(), 4);
  Put(out, s.privateDesk, 4);
  Put(out, s.minRounds, 4);
  PutBytes(out, s.self, kPlayerRecordSize);
  for (const DeskChairBlock& chair : s.chairs) {
    Put(out, chair.seated ? 1 : 0, 4);
    if (chair.seated) PutEntry(out, chair.player);
    Put(out, chair.watchers.size(), 4);
    for (const DeskPlayerEntry& w : chair.watchers) PutEntry(out, w);
  }
  if (s.bigDesk != 0) {
    Put(out, s.common.size(), 4);
    for (const DeskPlayerEntry& e : s.common) PutEntry(out, e);
  } else {
    // With no entries written, the stored count is passed on as it is, matching what the reader
    // expects when bigDesk is 0.
    Put(out, s.commonCount, 4);
  }
  return out;
}

}  // namespace tavolex
