// The player and desk records of a room: the player record user_full_info
// in its memory form (107 bytes, a binary format the games read) and its wire
// form (105 bytes, as the room server sends it), the player object around it,
// the desk object, the two welcome records of ranked players and the
// functions that turn a record into levels, rates and titles.
//
// The room connection creates and deletes players and desks; a desk only
// points at its players. Everything lives on the UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

class CHallDeskInfo;
class CHallRoomInfo;

#pragma pack(push, 1)
// The memory form: packed, little-endian, offsets fixed by the games.
struct user_full_info {
  uint32_t uin;           // user number
  char name[13];          // 12 bytes GBK, zero at 16
  char nickname[13];      // 12 bytes GBK, zero at 29; the name shown everywhere
  uint8_t userKind;       // 2 VIP, 3 administrator, 12/22/32 the VIP levels
  uint8_t welcomeFlag;
  uint8_t listIcon;
  uint8_t reserved33;
  int64_t silver;
  uint32_t figure[4];     // read by the figure renderer
  uint32_t charm;
  uint32_t charm2;
  uint32_t experience;
  uint32_t reserved70;
  uint32_t kept74;        // never taken over from a wire record
  int32_t points;
  uint32_t wins;
  uint32_t draws;
  uint32_t losses;
  uint32_t disconnects;
  uint8_t ready;
  uint8_t reserved99;
  uint16_t chair;         // desk index * chairs per desk + chair; 0xFFFF after leaving a desk
  uint8_t seated;         // 1 seated, 0 watching
  uint32_t chatState;
};
#pragma pack(pop)

static_assert(sizeof(user_full_info) == 107);
static_assert(offsetof(user_full_info, uin) == 0);
static_assert(offsetof(user_full_info, name) == 4);
static_assert(offsetof(user_full_info, nickname) == 17);
static_assert(offsetof(user_full_info, userKind) == 30);
static_assert(offsetof(user_full_info, welcomeFlag) == 31);
static_assert(offsetof(user_full_info, listIcon) == 32);
static_assert(offsetof(user_full_info, reserved33) == 33);
static_assert(offsetof(user_full_info, silver) == 34);
static_assert(offsetof(user_full_info, figure) == 42);
static_assert(offsetof(user_full_info, charm) == 58);
static_assert(offsetof(user_full_info, charm2) == 62);
static_assert(offsetof(user_full_info, experience) == 66);
static_assert(offsetof(user_full_info, reserved70) == 70);
static_assert(offsetof(user_full_info, kept74) == 74);
static_assert(offsetof(user_full_info, points) == 78);
static_assert(offsetof(user_full_info, wins) == 82);
static_assert(offsetof(user_full_info, draws) == 86);
static_assert(offsetof(user_full_info, losses) == 90);
static_assert(offsetof(user_full_info, disconnects) == 94);
static_assert(offsetof(user_full_info, ready) == 98);
static_assert(offsetof(user_full_info, reserved99) == 99);
static_assert(offsetof(user_full_info, chair) == 100);
static_assert(offsetof(user_full_info, seated) == 102);
static_assert(offsetof(user_full_info, chatState) == 103);

constexpr int kUserInfoWireSize = 105;
constexpr WORD kNoChair = 0xFFFF;

// The player's game settings, kept as their 31-byte image.
struct SettingsRecord {
  static constexpr int kSize = 31;
  std::array<uint8_t, kSize> bytes{};

  bool AutoSeat() const { return (bytes[0] & 0x80) != 0; }
  // The highest disconnect rate in percent accepted at the desk; 0: no limit.
  uint8_t MaxFleeRate() const { return bytes[18]; }
  int32_t MinPoints() const;
  int32_t MinSilver() const;
};

#pragma pack(push, 1)
// The right pane's welcome of a ranked player.
struct Rank_Info {
  uint32_t uin;
  uint8_t gameId;
  uint8_t welcomeFlag;
  char nickname[12];
  char roomName[40];
  uint32_t rankList;
  uint32_t rank;
};
// The same welcome as the running game gets it: flag and game id swapped.
struct RichWelcomeRecord {
  uint32_t uin;
  uint8_t welcomeFlag;
  uint8_t gameId;
  char nickname[12];
  char roomName[40];
  char gameName[30];
  uint32_t rankList;
  uint32_t rank;
};
#pragma pack(pop)

static_assert(sizeof(Rank_Info) == 66);
static_assert(offsetof(Rank_Info, gameId) == 4);
static_assert(offsetof(Rank_Info, welcomeFlag) == 5);
static_assert(offsetof(Rank_Info, nickname) == 6);
static_assert(offsetof(Rank_Info, roomName) == 18);
static_assert(offsetof(Rank_Info, rankList) == 58);
static_assert(offsetof(Rank_Info, rank) == 62);
static_assert(sizeof(RichWelcomeRecord) == 96);
static_assert(offsetof(RichWelcomeRecord, welcomeFlag) == 4);
static_assert(offsetof(RichWelcomeRecord, gameId) == 5);
static_assert(offsetof(RichWelcomeRecord, nickname) == 6);
static_assert(offsetof(RichWelcomeRecord, roomName) == 18);
static_assert(offsetof(RichWelcomeRecord, gameName) == 58);
static_assert(offsetof(RichWelcomeRecord, rankList) == 88);
static_assert(offsetof(RichWelcomeRecord, rank) == 92);

// Fill the welcome records from a player; texts are cut to their fields and
// zero-padded.
Rank_Info MakeRankInfo(const user_full_info& player, BYTE gameId, const std::string& roomName, uint32_t rankList,
                       uint32_t rank);
RichWelcomeRecord MakeRichWelcome(const user_full_info& player, BYTE gameId, const std::string& roomName,
                                  const std::string& gameName, uint32_t rankList, uint32_t rank);

// One player of a room, or the own player. Not polymorphic; the room
// connection (or the main-server connection for the own object) owns it.
class CRoomPlayer {
 public:
  using TickMap = std::map<uint32_t, DWORD>;

  // The own object: a zero record with the user number.
  CRoomPlayer(uint32_t uin, CHallRoomInfo* room);
  // Another player, from his 105-byte wire record and, when given, his
  // 31-byte settings record.
  CRoomPlayer(const BYTE* wire, const BYTE* settings, CHallRoomInfo* room);

  // Converts the wire record into the memory record: the two terminating
  // zeros are written, wire bytes 72-75 are not taken over.
  void CopyRecord(const BYTE* wire, const BYTE* settings);

  // FALSE while less than 5000 ms have passed since the tick stamped for
  // that user in `times`.
  static BOOL IsRequestAllowed(const TickMap& times, uint32_t uin);
  void StampInvitation(uint32_t uin);
  void StampAddFriend(uint32_t uin);

  user_full_info m_info{};
  SettingsRecord m_settings;
  CHallDeskInfo* m_pDesk = nullptr;
  CHallRoomInfo* m_pRoom = nullptr;
  DWORD m_muted = 0;
  DWORD m_gameSetting = 0;
  TickMap m_invitationTimes;
  TickMap m_addFriendTimes;
  TickMap m_deskPasswordTimes;
  DWORD m_lastChat = 0;
  DWORD m_itemState = 0;
  DWORD m_rank = 0;
  DWORD m_rankList = 0;
  int64_t m_tokens = 0;
};

std::string GetPlayerName(const CRoomPlayer* player);
std::string GetPlayerAccountName(const CRoomPlayer* player);
int GetPlayerDeskIndex(const CRoomPlayer* player);
int GetPlayerLevel(const CRoomPlayer* player);
float GetPlayerWinRate(const CRoomPlayer* player);
float GetPlayerFleeRate(const CRoomPlayer* player);
BYTE GetPlayerVipType(const CRoomPlayer* player);
void SetPlayerStats(CRoomPlayer* player, int64_t silver, uint32_t experience, int32_t points, uint32_t wins,
                    uint32_t losses, uint32_t draws, uint32_t disconnects, int64_t tokens);

// Level 1-100 from an experience value.
int LevelOfExperience(uint32_t experience);

// A level table: thresholds in ascending order with their titles.
using LevelTable = std::vector<std::pair<int32_t, std::string>>;
// The title of `value`: "" with fewer than two entries; the first title at or
// below the first threshold, the last at or above the last, else the title
// of the greatest threshold at or below the value.
std::string LevelTitle(const LevelTable& table, int64_t value);

// The texts of the desk filter.
inline constexpr char kFleeRateRefused[] =
    "桌子上有人的【断线率】不符合您的要求，\r\n请换一个桌子就座，或者更改您的设置。";
inline constexpr char kPointsRefused[] = "桌子上有人的【积分】不符合您的要求，\r\n请换一个桌子就坐，或者更改您的设置。";
inline constexpr char kSilverRefused[] = "桌子上有人的【银子】不符合您的要求，\r\n请换一个桌子就坐，或者更改您的设置。";

// One desk of a room. The room connection owns it; it does not own players.
class CHallDeskInfo {
 public:
  static constexpr int kMaxChairs = 6;

  // The desks of a big-desk room keep only the persons; seating and standing
  // up read the room's flag as it is then, since the room login reply brings
  // it after the desks were made.
  CHallDeskInfo(DWORD index, DWORD chairs, CHallRoomInfo* room);
  virtual ~CHallDeskInfo();

  void Seat(CRoomPlayer* player, int chair, BYTE seated, BYTE ready);
  void Unseat(CRoomPlayer* player);
  int CountVipMembers() const;
  // The own player's filters against the seated players; `own` is the own
  // player object whose settings hold the limits.
  BOOL CheckDeskPlayers(BOOL showMessages, const CRoomPlayer* own) const;

  CHallRoomInfo* m_pRoom = nullptr;
  DWORD m_index = 0;
  DWORD m_chairs = 0;
  DWORD m_playing = 0;
  DWORD m_password = 0;
  DWORD m_private = 0;
  std::string m_privateName;
  DWORD m_minRounds = 0;
  DWORD m_chipValue = 0;
  CRoomPlayer* m_seated[kMaxChairs] = {};
  std::list<CRoomPlayer*> m_watchers[kMaxChairs];
  std::list<CRoomPlayer*> m_persons;

 private:
  bool BigDesk() const;
};
