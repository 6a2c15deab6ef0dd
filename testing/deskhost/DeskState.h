// Desk-state bytes as the lobby's desk server writes them for a starting
// game, built from a description field by field (little-endian, packed), so a
// game's reader is tested against bytes it did not make itself.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace deskhost {

// The values of a player record that tests set; the rest stays zero.
struct DeskPlayer {
  uint32_t userId = 0;
  std::string nickname;  // at most 12 bytes are written
  uint8_t userKind = 0;
  uint8_t gender = 0;
  int64_t silver = 0;
  uint32_t experience = 0;
  int32_t points = 0;
  uint32_t wins = 0, draws = 0, losses = 0, disconnects = 0;
  uint8_t ready = 0;
  uint16_t roomChair = 0;  // desk index x chairs + chair in the desk
  uint8_t seated = 0;
  int64_t tokens = 0;  // follows the record in a player entry
};

// The 107-byte record of a player.
std::string PlayerRecord(const DeskPlayer& p);
// A player entry: the record and the i64 token count.
std::string PlayerEntry(const DeskPlayer& p);

struct DeskChair {
  std::optional<DeskPlayer> seated;
  std::vector<DeskPlayer> watchers;
};

struct DeskDescription {
  uint32_t lobbyProcessId = 4242;
  uint8_t gameId = 7;
  uint8_t roomId = 3;
  uint8_t scoringUnit = 1;
  uint32_t quickStart = 0;
  uint32_t bigDesk = 0;
  uint8_t matchRoom = 0;
  uint32_t specialDesk = 0;
  uint8_t roomKind = 0;
  uint32_t silentClose = 0;  // the u32 after the room kind
  std::string roomName;      // at most 40 bytes are written, NUL-padded
  std::string configPath;
  uint32_t listenPort = 0;
  uint32_t deskIndex = 0;
  uint32_t privateDesk = 0;
  uint32_t minRounds = 0;
  DeskPlayer self;
  std::vector<DeskChair> chairs;  // their number is the chair count
  std::vector<DeskPlayer> common;  // written only when bigDesk is non-zero
};

std::string BuildDeskState(const DeskDescription& d);

}  // namespace deskhost
