/*
 * Reads server messages at fixed offsets into plain structs. The readers of fixed-size messages
 * refuse a message unless its announced total is the expected one and all of it arrived, and they
 * touch the output only after that check. Apart from the room list reader, which tells its two
 * forms apart by id, they do not look at the id, so the caller must choose the reader by it. The
 * activity list alone keeps state between calls, because its records may be split across parts.
 */
#include "game/lobby/LeftTreeReaders.h"

#include <algorithm>
#include <cstring>

#include "include/tavolex/GameMessage.h"
#include "include/tavolex/MessageIds.h"

using tavolex::MsgReader;

namespace {

// The message's id, and its announced total size equal to `total` with all
// of it received.
bool Whole(const MsgReader& r, int total) { return r.Fits(0, 4) && r.Size() == total && r.Fits(0, total); }

}  // namespace

bool ReadRoomListMessage(const void* msg, int size, RoomListMessage& out) {
  const MsgReader r(msg, size);
  if (!r.Fits(0, 4)) return false;
  if (r.Id() == MSG_CS_ROOM_LIST) {
    if (!Whole(r, kRoomListMessageSize)) return false;
    out.withMatch = false;
  } else if (r.Id() == MSG_CS_ROOM_LIST_EX) {
    if (!Whole(r, kRoomListExMessageSize)) return false;
    out.withMatch = true;
  } else {
    return false;
  }
  out.entry.assign(58, 0);
  r.Bytes(4, out.entry.data(), 58);
  // The entry fills bytes 4 to 61, so the match id follows directly at 62 and ends at 66, the size
  // of the longer form.
  out.matchId = out.withMatch ? r.U32(62) : 0;
  return true;
}

bool ReadRoomChangedMessage(const void* msg, int size, RoomChangedMessage& out) {
  const MsgReader r(msg, size);
  if (!Whole(r, kRoomChangedMessageSize)) return false;
  out.previousMatchId = r.U32(4);
  return out.record.Read(r, 8);
}

bool ReadRoomStateMessage(const void* msg, int size, RoomStateMessage& out) {
  const MsgReader r(msg, size);
  if (!Whole(r, kRoomStateMessageSize)) return false;
  out.gameId = r.U8(4);
  out.roomId = r.U8(5);
  out.caption = r.Text(6, 40);
  return true;
}

bool ReadRoomCountMessage(const void* msg, int size, RoomCountMessage& out) {
  const MsgReader r(msg, size);
  if (!Whole(r, kRoomCountMessageSize)) return false;
  out.gameId = r.U8(4);
  out.roomId = r.U8(5);
  out.count = r.U16(6);
  return true;
}

ActivityRecord ActivityRecord::Read(const BYTE* record) {
  const MsgReader r(record, kActivityRecordSize);
  ActivityRecord a;
  a.caption = r.Text(0, 30);
  a.address = r.Text(30, 200);
  a.group = r.U32(230);
  return a;
}

bool ActivityAssembly::AddPart(const void* msg, int size, std::vector<ActivityRecord>& records) {
  const MsgReader r(msg, size);
  if (!r.Fits(0, 8)) return false;
  // What the header announces, never more than arrived.
  const int total = std::min<int>(r.Size(), size);
  if (total < 8) return false;
  const uint32_t flags = r.U32(4);
  if (flags & 1u) {
    // A total of 468 bytes, two records, in a single part has flags 468 * 4 + 3 = 1875, and 1875
    // >> 2 gives 468 again. A first part also discards a list still being collected.
    m_buffer.assign(flags >> 2, 0);
    m_written = 0;
    m_collecting = true;
  }
  if (!m_collecting) return false;
  const size_t bytes = static_cast<size_t>(total - 8);
  const size_t room = m_buffer.size() - m_written;
  const size_t taken = std::min(bytes, room);
  if (taken) {
    r.Bytes(8, m_buffer.data() + m_written, static_cast<int>(taken));
    m_written += taken;
  }
  if (!(flags & 2u)) return false;
  records.clear();
  // With 500 announced bytes, records start at 0 and 234; the last 32 bytes make no whole record
  // and are left out.
  for (size_t at = 0; at + kActivityRecordSize <= m_buffer.size(); at += kActivityRecordSize)
    records.push_back(ActivityRecord::Read(m_buffer.data() + at));
  m_collecting = false;
  m_buffer.clear();
  m_written = 0;
  return true;
}
