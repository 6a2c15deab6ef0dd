#include "include/tavolex/DeskState.h"

#include <cstring>

#include "include/tavolex/GameMessage.h"

namespace tavolex {

namespace {

// Reads player entries at a cursor, refusing any that would not be whole.
bool ReadEntry(const MsgReader& r, int* pos, DeskPlayerEntry* e) {
  if (!r.Fits(*pos, kDeskPlayerEntrySize)) return false;
  r.Bytes(*pos, e->record, kPlayerRecordSize);
  e->tokens = r.I64(*pos + kPlayerRecordSize);
  *pos += kDeskPlayerEntrySize;
  return true;
}

bool ReadEntries(const MsgReader& r, int* pos, uint32_t count, std::vector<DeskPlayerEntry>* out) {
  // The count must fit in what is left before anything is reserved.
  const uint64_t left = static_cast<uint64_t>(r.Length() - *pos);
  if (static_cast<uint64_t>(count) * kDeskPlayerEntrySize > left) return false;
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i)
    if (!ReadEntry(r, pos, &(*out)[i])) return false;
  return true;
}

}  // namespace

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
  if (n > static_cast<uint32_t>(r.Length() - kConfigPath)) return false;
  const int pathLen = static_cast<int>(n);
  out->configPath.assign(static_cast<const char*>(data) + kConfigPath, static_cast<size_t>(pathLen));

  const int base = kConfigPath + pathLen;
  if (!r.Fits(base, kChairsAfterPath)) return false;
  out->listenPort = r.U32(base + kListenPortAfterPath);
  out->deskIndex = r.U32(base + kDeskIndexAfterPath);
  out->chairCount = r.U32(base + kChairCountAfterPath);
  out->privateDesk = r.U32(base + kPrivateDeskAfterPath);
  out->minRounds = r.U32(base + kMinRoundsAfterPath);
  r.Bytes(base + kSelfAfterPath, out->self, kPlayerRecordSize);
  if (out->chairCount == 0 || out->chairCount > static_cast<uint32_t>(kMaxDeskChairs)) return false;

  int pos = base + kChairsAfterPath;
  out->chairs.assign(out->chairCount, DeskChairBlock());
  for (DeskChairBlock& chair : out->chairs) {
    if (!r.Fits(pos, 4)) return false;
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
  if (out->bigDesk != 0 && !ReadEntries(r, &pos, out->commonCount, &out->common)) return false;
  return true;
}

}  // namespace tavolex
