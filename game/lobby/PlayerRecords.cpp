/*
 * Converts wire records into player objects, keeps players and desks pointing at each other, and
 * derives levels, rates, titles and welcome records from the stored numbers. CopyRecord fills
 * m_info field by field, and the free functions then read that record without keeping state of
 * their own. Seat and Unseat form a pair: Seat packs desk and chair into one number in the
 * player's record, and Unseat unpacks it to find the place to clear. The record's chair and seated
 * fields must therefore still match the desk when the player leaves. CheckDeskPlayers measures the
 * seated players against the own player's settings.
 */
#include "game/lobby/PlayerRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/lobby/HallRoomInfo.h"
#include "include/tavolex/GameMessage.h"
#include "platform/core/Tick.h"
#include "platform/ui/MessageBox.h"

namespace {

// Requests to the same player are refused this long after the last one.
constexpr DWORD kRequestInterval = 5000;

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  // Clearing first zero-pads a short text. A text of N bytes or more fills the field with no
  // closing zero, so readers must stop at the field's size.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Share of `count` in the finished games, in percent: 3 of 8 games gives 300 / 8 = 37.5.
// Disconnects are not part of the sum, so the flee rate can exceed 100: 6 disconnects over 2 games
// give 300.
float Percent(uint32_t count, const user_full_info& r) {
  const uint32_t games = r.wins + r.draws + r.losses;
  // A player without games has rate 0, which also avoids the division by zero.
  if (games == 0) return 0.0f;
  // The product is a 32-bit value, as the games have always computed it.
  const uint32_t product = count * 100u;
  return static_cast<float>(static_cast<double>(product) / static_cast<double>(games));
}

}  // namespace

// The two limits are the last eight bytes of the 31-byte image: 23-26 points, 27-30 silver.
int32_t SettingsRecord::MinPoints() const { return tavolex::MsgReader(bytes.data(), kSize).I32(23); }
int32_t SettingsRecord::MinSilver() const { return tavolex::MsgReader(bytes.data(), kSize).I32(27); }

Rank_Info MakeRankInfo(const user_full_info& player, BYTE gameId, const std::string& roomName, uint32_t rankList,
                       uint32_t rank) {
  Rank_Info r{};
  r.uin = player.uin;
  r.gameId = gameId;
  r.welcomeFlag = player.welcomeFlag;
  // Copies 12 of the 13 bytes, so a full-length nickname arrives here without its closing zero.
  std::memcpy(r.nickname, player.nickname, sizeof r.nickname);
  CopyText(r.roomName, roomName);
  r.rankList = rankList;
  r.rank = rank;
  return r;
}

RichWelcomeRecord MakeRichWelcome(const user_full_info& player, BYTE gameId, const std::string& roomName,
                                  const std::string& gameName, uint32_t rankList, uint32_t rank) {
  RichWelcomeRecord r{};
  r.uin = player.uin;
  r.welcomeFlag = player.welcomeFlag;
  r.gameId = gameId;
  std::memcpy(r.nickname, player.nickname, sizeof r.nickname);
  CopyText(r.roomName, roomName);
  CopyText(r.gameName, gameName);
  r.rankList = rankList;
  r.rank = rank;
  return r;
}

CRoomPlayer::CRoomPlayer(uint32_t uin, CHallRoomInfo* room) : m_pRoom(room), m_lastChat(::GetTickCount()) {
  m_info.uin = uin;
}

// m_info is zeroed by its initializer before CopyRecord runs, so kept74 is 0 in a new object.
CRoomPlayer::CRoomPlayer(const BYTE* wire, const BYTE* settings, CHallRoomInfo* room)
    : m_pRoom(room), m_lastChat(::GetTickCount()) {
  CopyRecord(wire, settings);
}

// The fields are copied one by one because the layouts differ: memory has a closing zero after
// each name, the wire has none. Silver, at 34 in memory, is thus read from 32, and chatState from
// 101, which ends exactly at byte 105. Called again on an existing player, it overwrites chair and
// seated but leaves m_pDesk alone.
void CRoomPlayer::CopyRecord(const BYTE* wire, const BYTE* settings) {
  const tavolex::MsgReader w(wire, wire ? kUserInfoWireSize : 0);
  // Behind the two names every wire field sits two bytes before its place
  // in memory.
  constexpr int kShift = 2;
  user_full_info& r = m_info;
  r.uin = w.U32(0);
  w.Bytes(4, r.name, 12);
  r.name[12] = 0;
  w.Bytes(16, r.nickname, 12);
  r.nickname[12] = 0;
  r.userKind = w.U8(30 - kShift);
  r.welcomeFlag = w.U8(31 - kShift);
  r.listIcon = w.U8(32 - kShift);
  r.reserved33 = w.U8(33 - kShift);
  r.silver = w.I64(34 - kShift);
  for (int i = 0; i < 4; ++i) r.figure[i] = w.U32(42 + 4 * i - kShift);
  r.charm = w.U32(58 - kShift);
  r.charm2 = w.U32(62 - kShift);
  r.experience = w.U32(66 - kShift);
  r.reserved70 = w.U32(70 - kShift);
  // kept74 keeps what it holds.
  r.points = w.I32(78 - kShift);
  r.wins = w.U32(82 - kShift);
  r.draws = w.U32(86 - kShift);
  r.losses = w.U32(90 - kShift);
  r.disconnects = w.U32(94 - kShift);
  r.ready = w.U8(98 - kShift);
  r.reserved99 = w.U8(99 - kShift);
  r.chair = w.U16(100 - kShift);
  r.seated = w.U8(102 - kShift);
  r.chatState = w.U32(103 - kShift);
  // Without a settings record the earlier settings stay; otherwise the caller must supply all 31
  // bytes.
  if (settings) std::memcpy(m_settings.bytes.data(), settings, SettingsRecord::kSize);
}

// Only reads the map; the caller stamps the request itself. A user never stamped is allowed.
// Stamped at tick 10000, he is refused up to 14999 and allowed from 15000.
BOOL CRoomPlayer::IsRequestAllowed(const TickMap& times, uint32_t uin) {
  const auto it = times.find(uin);
  if (it == times.end()) return TRUE;
  return ::GetTickCount() < it->second + kRequestInterval ? FALSE : TRUE;
}

// A new stamp replaces the old one and restarts the interval. Invitations and friend requests have
// separate maps, so one does not delay the other.
void CRoomPlayer::StampInvitation(uint32_t uin) { m_invitationTimes[uin] = ::GetTickCount(); }
void CRoomPlayer::StampAddFriend(uint32_t uin) { m_addFriendTimes[uin] = ::GetTickCount(); }

std::string GetPlayerName(const CRoomPlayer* player) {
  return tavolex::MsgReader(player->m_info.nickname, 13).Text(0, 13);
}

std::string GetPlayerAccountName(const CRoomPlayer* player) {
  return tavolex::MsgReader(player->m_info.name, 13).Text(0, 13);
}

// Goes by the desk pointer, not the packed chair number; -1 means he is at no desk.
int GetPlayerDeskIndex(const CRoomPlayer* player) {
  return player->m_pDesk ? static_cast<int>(player->m_pDesk->m_index) : -1;
}

// Level n+1 needs the running sum of 40*k^3 for k = 3 to n+2: 1080 for level 2, 1080 + 2560 = 3640
// for level 3. Experience 3639 is therefore still level 2. The last sum, 1061311680, fits 32
// signed bits. Values from 2^31 up turn negative in the cast and give level 1.
int LevelOfExperience(uint32_t experience) {
  const auto exp = static_cast<int32_t>(experience);
  int32_t s = 0;
  int level = 1;
  for (int32_t k = 3; k <= 101; ++k) {
    s += 40 * k * k;
    if (s > exp) return level;
    ++level;
  }
  return 100;
}

int GetPlayerLevel(const CRoomPlayer* player) { return LevelOfExperience(player->m_info.experience); }
float GetPlayerWinRate(const CRoomPlayer* player) { return Percent(player->m_info.wins, player->m_info); }
float GetPlayerFleeRate(const CRoomPlayer* player) { return Percent(player->m_info.disconnects, player->m_info); }

BYTE GetPlayerVipType(const CRoomPlayer* player) {
  const BYTE kind = player->m_info.userKind;
  // Administrators (3) and ordinary players both yield 0.
  return kind == 2 || kind == 12 || kind == 22 || kind == 32 ? kind : 0;
}

// Replaces the totals, it does not add to them. Losses come before draws here but after them in
// the record; both have the same type, so the compiler will not notice a swap.
void SetPlayerStats(CRoomPlayer* player, int64_t silver, uint32_t experience, int32_t points, uint32_t wins,
                    uint32_t losses, uint32_t draws, uint32_t disconnects, int64_t tokens) {
  user_full_info& r = player->m_info;
  r.silver = silver;
  r.experience = experience;
  r.points = points;
  r.wins = wins;
  r.losses = losses;
  r.draws = draws;
  r.disconnects = disconnects;
  player->m_tokens = tokens;
}

std::string LevelTitle(const LevelTable& table, int64_t value) {
  if (table.size() < 2) return std::string();
  if (value <= table.front().first) return table.front().second;
  if (value >= table.back().first) return table.back().second;
  std::string title = table.front().second;
  // Relies on ascending thresholds, since it stops at the first one above the value. With
  // thresholds 0, 100 and 500, the value 250 passes 0 and 100, stops at 500 and gets the title of
  // 100.
  for (const auto& [threshold, text] : table) {
    if (threshold > value) break;
    title = text;
  }
  return title;
}

// The chair count is capped because loops up to m_chairs index arrays of kMaxChairs entries.
CHallDeskInfo::CHallDeskInfo(DWORD index, DWORD chairs, CHallRoomInfo* room)
    : m_pRoom(room), m_index(index), m_chairs(std::min<DWORD>(chairs, kMaxChairs)) {}

CHallDeskInfo::~CHallDeskInfo() = default;

bool CHallDeskInfo::BigDesk() const { return m_pRoom && m_pRoom->m_bigDesk != 0; }

// The player joins m_persons even when the chair is out of range or the room has big desks; only
// the chair tables are skipped then.
void CHallDeskInfo::Seat(CRoomPlayer* player, int chair, BYTE seated, BYTE ready) {
  m_persons.push_back(player);
  if (!BigDesk() && chair >= 0 && chair < kMaxChairs) {
    if (seated)
      m_seated[chair] = player;
    else
      m_watchers[chair].push_back(player);
  }
  user_full_info& r = player->m_info;
  r.seated = seated;
  player->m_pDesk = this;
  r.ready = ready;
  // Desk 5 with 4 chairs and chair 2 gives 22; Unseat gets 2 back as 22 % 4. This works only for
  // chairs below m_chairs.
  r.chair = static_cast<uint16_t>(m_chairs * m_index + static_cast<DWORD>(chair));
}

void CHallDeskInfo::Unseat(CRoomPlayer* player) {
  m_persons.remove(player);
  user_full_info& r = player->m_info;
  if (BigDesk()) {
    // Seated before the room's flag came: no chair may keep him.
    for (int c = 0; c < kMaxChairs; ++c) {
      if (m_seated[c] == player) m_seated[c] = nullptr;
      m_watchers[c].remove(player);
    }
  } else if (m_chairs > 0) {
    // Needs chair and seated as Seat left them, so they are reset only at the end. The check for
    // zero chairs guards the modulo.
    const DWORD c = r.chair % m_chairs;
    if (r.seated) {
      // The comparison keeps another player who has since taken the chair.
      if (m_seated[c] == player) m_seated[c] = nullptr;
    } else {
      m_watchers[c].remove(player);
    }
  }
  // The private-table settings end with the last person, watchers included; he was removed from
  // m_persons above, so the test already sees the desk without him.
  if (m_private && m_persons.empty()) {
    m_private = 0;
    m_privateName.clear();
    m_minRounds = 0;
    m_chipValue = 0;
  }
  player->m_pDesk = nullptr;
  r.seated = 0;
  r.ready = 0;
  r.chair = kNoChair;
}

// Counts kind 2 alone, not the VIP levels 12, 22 and 32 that GetPlayerVipType also accepts.
// Watchers do not count.
int CHallDeskInfo::CountVipMembers() const {
  int n = 0;
  for (DWORD c = 0; c < m_chairs; ++c)
    if (m_seated[c] && m_seated[c]->m_info.userKind == 2) ++n;
  return n;
}

// Stops at the first seated player who fails, so at most one message appears. Watchers and the own
// player are skipped, and without an own player there is nothing to check.
BOOL CHallDeskInfo::CheckDeskPlayers(BOOL showMessages, const CRoomPlayer* own) const {
  if (!own) return TRUE;
  const SettingsRecord& limits = own->m_settings;
  for (DWORD c = 0; c < m_chairs; ++c) {
    const CRoomPlayer* p = m_seated[c];
    if (!p || p->m_info.uin == own->m_info.uin) continue;
    const char* refusal = nullptr;
    if (limits.MaxFleeRate() != 0) {
      // Clamped before it becomes a byte: a rate above 255 % must not wrap
      // round to a small one and pass.
      const float rate = std::trunc(GetPlayerFleeRate(p));
      const auto percent = static_cast<BYTE>(rate >= 255.0f ? 255 : static_cast<int>(rate));
      // Reaching the limit already refuses: with a limit of 20, a rate of 19.9 is cut to 19 and
      // passes, while 20.0 is refused.
      if (percent >= limits.MaxFleeRate()) refusal = kFleeRateRefused;
    }
    // Equal to the minimum passes. Unlike the flee rate, 0 does not switch this test off: negative
    // points still fail it.
    if (!refusal && p->m_info.points < limits.MinPoints()) refusal = kPointsRefused;
    if (!refusal && p->m_info.silver < static_cast<int64_t>(limits.MinSilver())) refusal = kSilverRefused;
    if (refusal) {
      if (showMessages) ::MessageBox(nullptr, refusal, "Xolvane - 提示", MB_OK | MB_ICONQUESTION);
      return FALSE;
    }
  }
  return TRUE;
}
