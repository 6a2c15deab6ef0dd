// The desk state the lobby hands a starting game: the byte stream its local
// desk server writes into a shared section (little-endian, packed, fields at
// fixed offsets up to the own player's record, then the chair blocks and the
// common player list). The one layout: WriteDeskState (the lobby) and
// ReadDeskState (the game) are its only writer and reader. ReadDeskState
// checks every field against the bytes present and every count against what
// is left before anything is reserved, so a short or lying state is refused,
// never read past.
//
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavolex {

// Size of a player record (`user_full_info`, its memory form).
constexpr int kPlayerRecordSize = 107;
// A player entry: the record and the player's i64 token count.
constexpr int kDeskPlayerEntrySize = kPlayerRecordSize + 8;
// A desk has at most this many chairs.
constexpr int kMaxDeskChairs = 6;

struct DeskPlayerEntry {
  uint8_t record[kPlayerRecordSize] = {};
  int64_t tokens = 0;
};

struct DeskChairBlock {
  bool seated = false;
  DeskPlayerEntry player;  // meaningful when seated
  std::vector<DeskPlayerEntry> watchers;
};

struct DeskState {
  uint32_t lobbyProcessId = 0;
  uint32_t reserved = 0;
  uint8_t gameId = 0;
  uint8_t roomId = 0;
  uint8_t scoringUnit = 0;  // 0 points, 1 silver, 2 tokens
  uint32_t quickStart = 0;
  uint32_t bigDesk = 0;
  uint8_t matchRoom = 0;
  uint32_t specialDesk = 0;
  uint8_t roomKind = 0;  // 4: anti-cheat room
  uint32_t loginExtra = 0;  // the room login reply's u32 after the room kind
  std::string roomName;  // up to its first zero, at most 40 bytes
  std::string configPath;
  uint32_t listenPort = 0;
  uint32_t deskIndex = 0;
  uint32_t chairCount = 0;
  uint32_t privateDesk = 0;
  uint32_t minRounds = 0;
  uint8_t self[kPlayerRecordSize] = {};
  std::vector<DeskChairBlock> chairs;
  // The desk's list of all its players; entries only in big-desk rooms.
  uint32_t commonCount = 0;
  std::vector<DeskPlayerEntry> common;
};

// Offsets of the fixed part.
namespace desk_state {
constexpr int kLobbyProcessId = 0;
constexpr int kReserved = 4;
constexpr int kGameId = 8;
constexpr int kRoomId = 9;
constexpr int kScoringUnit = 10;
constexpr int kQuickStart = 11;
constexpr int kBigDesk = 15;
constexpr int kMatchRoom = 19;
constexpr int kSpecialDesk = 20;
constexpr int kRoomKind = 24;
constexpr int kLoginExtra = 25;
constexpr int kRoomName = 29;
constexpr int kRoomNameSize = 40;
constexpr int kConfigPathLength = 69;
constexpr int kConfigPath = 73;
// After the configuration path (N bytes), from 73 + N:
constexpr int kListenPortAfterPath = 0;
constexpr int kDeskIndexAfterPath = 4;
constexpr int kChairCountAfterPath = 8;
constexpr int kPrivateDeskAfterPath = 12;
constexpr int kMinRoundsAfterPath = 16;
constexpr int kSelfAfterPath = 20;
constexpr int kChairsAfterPath = kSelfAfterPath + kPlayerRecordSize;
}  // namespace desk_state

// Reads `size` bytes at `data` into *out. False (and *out left in an
// unspecified state) when the bytes end inside a field, a count promises more
// entries than the bytes left can hold, or the chair count is 0 or above six.
// Bytes after the state are ignored.
bool ReadDeskState(const void* data, int size, DeskState* out);

// The bytes of `state`, field by field: the room name cut to 40 bytes and
// NUL-padded, the configuration path with its length and no NUL, one block
// per entry of `chairs` (their number is written as the chair count), and
// K = commonCount followed by the `common` entries only when bigDesk is
// non-zero (then K is their number).
std::vector<uint8_t> WriteDeskState(const DeskState& state);

}  // namespace tavolex
