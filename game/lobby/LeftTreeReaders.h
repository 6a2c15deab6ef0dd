// The main server's messages that fill the lobby's game and room tree, read
// field by field from their bytes: room list entries (plain and with a match
// id), the match change of a room, a room's new caption, a room's player
// count, and the web activity list that arrives in parts.
//
// Pure readers; the activity assembly keeps the parts of one list. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/lobby/HallGlobal.h"
#include "platform/wintypes.h"

constexpr int kRoomListMessageSize = 62;
constexpr int kRoomListExMessageSize = 66;
constexpr int kRoomChangedMessageSize = 54;
constexpr int kRoomStateMessageSize = 46;
constexpr int kRoomCountMessageSize = 8;
constexpr int kActivityRecordSize = 234;

// One room list entry: the 58 bytes from offset 4, and the match id of the
// form that carries one (0 otherwise).
struct RoomListMessage {
  std::vector<BYTE> entry;
  uint32_t matchId = 0;
  bool withMatch = false;
};
// False unless the message is MSG_CS_ROOM_LIST of total size 62 or
// MSG_CS_ROOM_LIST_EX of total size 66, wholly received.
bool ReadRoomListMessage(const void* msg, int size, RoomListMessage& out);

struct RoomChangedMessage {
  uint32_t previousMatchId = 0;
  MatchRecord record;
};
bool ReadRoomChangedMessage(const void* msg, int size, RoomChangedMessage& out);

struct RoomStateMessage {
  BYTE gameId = 0;
  BYTE roomId = 0;
  std::string caption;  // up to the first zero, at most 40 bytes
};
bool ReadRoomStateMessage(const void* msg, int size, RoomStateMessage& out);

struct RoomCountMessage {
  BYTE gameId = 0;
  BYTE roomId = 0;
  WORD count = 0;
};
bool ReadRoomCountMessage(const void* msg, int size, RoomCountMessage& out);

// One web activity of the list.
struct ActivityRecord {
  std::string caption;  // GBK
  std::string address;
  uint32_t group = 0;  // 0 hot activities, 1 online KTV

  static ActivityRecord Read(const BYTE* record234);
};

// Collects the parts of MSG_CS_ACTIVITY_LIST. A first part (bit 0 of the u32
// at 4) announces the list's total byte count (bits 2-31) and starts a fresh
// buffer of that size; every part appends its bytes from offset 8; the last
// part (bit 1) completes the list. The buffer holds exactly the announced
// total: bytes beyond it are dropped, and a part that comes while no list is
// being collected is ignored.
class ActivityAssembly {
 public:
  // True when this part completed a list; `records` then holds one record
  // per whole 234-byte record of the announced total.
  bool AddPart(const void* msg, int size, std::vector<ActivityRecord>& records);
  bool Collecting() const { return m_collecting; }

 private:
  std::vector<BYTE> m_buffer;
  size_t m_written = 0;
  bool m_collecting = false;
};
