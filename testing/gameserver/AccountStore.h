// The accounts the game server doubles share: what the main-server double
// checks a login against and which login key it issued, and what a room-server
// double checks a room login against. Tests and the scenario loader fill it;
// the doubles' threads read it. Every call is thread-safe; the doubles hold it
// through a shared pointer, so it outlives whichever of them ends last.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "testing/gameserver/GameFrame.h"

namespace gameserver {

constexpr size_t kWireRecordSize = 105;
constexpr size_t kLoginRecordSize = 76;  // what the main server's login reply carries of it
constexpr size_t kSettingsSize = 31;
constexpr uint16_t kNoChair = 0x00FF;

// Offsets within the 105-byte wire record of a player.
constexpr size_t kRecUin = 0;
constexpr size_t kRecName = 4;
constexpr size_t kRecNickname = 16;
constexpr size_t kRecKind = 28;
constexpr size_t kRecSilver = 32;
constexpr size_t kRecFigure = 40;  // four u32: background, clothes, front, one more
constexpr size_t kRecExperience = 64;
constexpr size_t kRecPoints = 76;
constexpr size_t kRecWins = 80;
constexpr size_t kRecDraws = 84;
constexpr size_t kRecLosses = 88;
constexpr size_t kRecDisconnects = 92;
constexpr size_t kRecReady = 96;
constexpr size_t kRecChair = 98;
constexpr size_t kRecSeated = 100;

struct Account {
  uint32_t uin = 0;
  // The password text the lobby sends: the 32-digit digest it was handed.
  std::string password;
  uint32_t regional = 0;
  // The key the main server issues on login; 0 lets the store pick one.
  uint32_t loginKey = 0;
  std::string name;
  std::string nickname;
  uint8_t kind = 0;
  int64_t silver = 0;
  // The player-show picture numbers: background, clothes, front, one more.
  uint32_t figure[4] = {0, 0, 0, 0};
  uint32_t experience = 0;
  int32_t points = 0;
  uint32_t wins = 0;
  uint32_t draws = 0;
  uint32_t losses = 0;
  uint32_t disconnects = 0;
  Bytes settings = Bytes(kSettingsSize, 0);
  // Login results answered one per login, in order, before `result` (which
  // answers every login after them): {10, 10} with result 0 is "repeat twice,
  // then succeed".
  std::deque<uint8_t> scriptedResults;
  uint8_t result = 0;
};

// The player's 105-byte wire record: the account's fields, at no desk, not
// ready, not seated.
Bytes WireRecord(const Account& account);

class AccountStore {
 public:
  void Add(const Account& account);
  std::optional<Account> Find(uint32_t uin);
  // Takes the result of the next login of `uin`: the first scripted one
  // (removed), else the standing result. False for an unknown uin.
  bool TakeLoginResult(uint32_t uin, uint8_t& result);
  // Records that the main server issued a key to `uin` and returns it.
  uint32_t IssueKey(uint32_t uin);
  // The key issued to `uin`, if any.
  std::optional<uint32_t> IssuedKey(uint32_t uin);

 private:
  std::mutex m_mutex;
  std::map<uint32_t, Account> m_accounts;
  std::map<uint32_t, uint32_t> m_issued;
};

}  // namespace gameserver
