// A player at a game's desk, seated or watching: his 107-byte record as the
// lobby keeps it (at the object's start), the second i64 amount the sit
// notice carries and his 32-bit ready flag, with the values the table shows
// of him (name, chair, rates, level, titles).
//
// Lives on the game's UI thread; the desk client that holds it in its chair
// table or its lists owns it, and whoever takes it out of them deletes it.
#pragma once

#include <cstdint>
#include <string>

#include "include/tavolex/DeskState.h"
#include "include/tavolex/HelperMisc.h"
#include "platform/wintypes.h"

class CBaseGameDeskClient;

// Offsets inside the player record.
namespace player_record {
constexpr int kUserId = 0;
constexpr int kNickname = 17;
constexpr int kNicknameSize = 12;
constexpr int kUserKind = 30;
constexpr int kGender = 33;
constexpr int kSilver = 34;
constexpr int kExperience = 66;
constexpr int kPoints = 78;
constexpr int kWins = 82;
constexpr int kDraws = 86;
constexpr int kLosses = 90;
constexpr int kDisconnects = 94;
constexpr int kReady = 98;
constexpr int kChair = 100;
constexpr int kSeated = 102;
}  // namespace player_record

namespace tavolex {
// Level 1-100 of an experience value: level g is the first whose sum of
// 40 k^2 over k = 3 .. g + 2 exceeds the experience; 100 from 13,941,840 on;
// a negative experience is level 1.
int LevelOfExperience(int32_t experience);
// The title of a level table (threshold, string id) for a value: "" with
// fewer than 2 steps; the first title at or below the first threshold, the
// last at or above the last, else that of the greatest threshold not above it.
std::string LevelTitleOf(const LevelMapEntry* map, int size, int64_t value);
}  // namespace tavolex

class CGamePlayerInfo {
 public:
  CGamePlayerInfo(const void* record, CBaseGameDeskClient* desk);
  virtual ~CGamePlayerInfo() = default;

  // The record, kept as the lobby lays it out.
  uint8_t m_UserInfo[tavolex::kPlayerRecordSize];
  int64_t m_i64SecondAmount = 0;
  // From the record's ready byte; the table's own flag from then on.
  BOOL m_bReady = FALSE;

  DWORD GetUserId() const;
  // The nickname, at most 12 bytes.
  std::string GetPlayerName() const;
  // The chair in the desk: the record's room chair number modulo the desk's
  // chairs (0 without a desk).
  int GetChairInDesk() const;
  BOOL IsSeated() const { return m_UserInfo[player_record::kSeated] != 0 ? TRUE : FALSE; }
  BOOL IsReady() const { return m_bReady; }
  void SetReady(BOOL ready);
  uint8_t GetGender() const { return m_UserInfo[player_record::kGender]; }
  uint8_t GetUserKind() const { return m_UserInfo[player_record::kUserKind]; }
  int64_t GetSilver() const;
  void SetSilver(int64_t silver);
  int64_t GetSecondAmount() const { return m_i64SecondAmount; }
  void SetSecondAmount(int64_t amount) { m_i64SecondAmount = amount; }
  int32_t GetPoints() const;
  CBaseGameDeskClient* GetDesk() const { return m_pDesk; }

  // Wins (or disconnects) x 100 over all finished games, 0 without any.
  float CalcWinRate() const;
  float CalcFleeRate() const;
  // The level of his experience.
  int CalcPlayerExp() const;
  // The titles of his silver and his points by the default level tables.
  std::string GetMoneyLevelString() const;
  std::string GetBonusLevelString() const;

 private:
  uint32_t U32At(int offset) const;
  CBaseGameDeskClient* m_pDesk;
};
