/*
 * Keeps a private copy of a raw player record and decodes its fields on demand. Getters read the
 * copy at fixed offsets and setters write into it, so later reads see the change; the ready state
 * is held both there and in m_bReady. Experience becomes a level by a growing sum, while silver
 * and points become titles through threshold tables.
 */
#include "include/tavolex/GamePlayerInfo.h"

#include <cstring>

#include "include/tavolex/BaseGameDeskClient.h"
#include "include/tavolex/GameMessage.h"
#include "include/tavolex/HelperMisc.h"

namespace tavolex {

// Each level costs 40 * k * k more, starting at k = 3: level 2 begins at 360 and level 3 at 360 +
// 640 = 1000. Experience 359 gives 1, a negative value also gives 1, and the result stops at 100.
int LevelOfExperience(int32_t experience) {
  int64_t sum = 0;
  int level = 1;
  for (int64_t k = 3; k <= 101; ++k) {
    sum += 40 * k * k;
    if (sum > experience) return level;
    ++level;
  }
  return 100;
}

// Thresholds must ascend, since the search stops at the first one not reached. The first row
// applies even to values below it. In the default money map 1500 passes 1000 but not 10000, so id
// 40001 + 1 is chosen.
std::string LevelTitleOf(const LevelMapEntry* map, int size, int64_t value) {
  if (!map || size < 2) return std::string();
  // String id 0 continues the previous step's id.
  UINT id = map[0].stringId;
  UINT chosen = id;
  for (int i = 0; i < size; ++i) {
    if (i > 0) id = map[i].stringId ? map[i].stringId : id + 1;
    if (i == 0 || value >= map[i].threshold) chosen = id;
    else break;
  }
  return CHelperMisc::GetDefaultLevelTitle(chosen);
}

}  // namespace tavolex

using namespace player_record;

// A non-null record must hold at least sizeof m_UserInfo bytes.
CGamePlayerInfo::CGamePlayerInfo(const void* record, CBaseGameDeskClient* desk) : m_pDesk(desk) {
  if (record)
    std::memcpy(m_UserInfo, record, sizeof m_UserInfo);
  else
    std::memset(m_UserInfo, 0, sizeof m_UserInfo);
  m_bReady = m_UserInfo[kReady] != 0 ? TRUE : FALSE;
}

uint32_t CGamePlayerInfo::U32At(int offset) const {
  return tavolex::MsgReader(m_UserInfo, sizeof m_UserInfo).U32(offset);
}

DWORD CGamePlayerInfo::GetUserId() const { return U32At(kUserId); }

std::string CGamePlayerInfo::GetPlayerName() const {
  return tavolex::MsgReader(m_UserInfo, sizeof m_UserInfo).Text(kNickname, kNicknameSize);
}

int CGamePlayerInfo::GetChairInDesk() const {
  const int chairs = m_pDesk ? m_pDesk->GetPlayerPerDesk() : 0;
  if (chairs <= 0) return 0;
  // The remainder keeps the result a valid chair index: 5 at a desk of four gives 1.
  return tavolex::MsgReader(m_UserInfo, sizeof m_UserInfo).U16(kChair) % chairs;
}

void CGamePlayerInfo::SetReady(BOOL ready) {
  m_bReady = ready;
  m_UserInfo[kReady] = ready ? 1 : 0;
}

int64_t CGamePlayerInfo::GetSilver() const {
  return tavolex::MsgReader(m_UserInfo, sizeof m_UserInfo).I64(kSilver);
}

void CGamePlayerInfo::SetSilver(int64_t silver) {
  tavolex::MsgWriter(m_UserInfo, sizeof m_UserInfo).I64(kSilver, silver);
}

int32_t CGamePlayerInfo::GetPoints() const { return static_cast<int32_t>(U32At(kPoints)); }

float CGamePlayerInfo::CalcWinRate() const {
  const uint32_t games = U32At(kWins) + U32At(kDraws) + U32At(kLosses);
  if (games == 0) return 0.0f;
  const int32_t wins100 = static_cast<int32_t>(U32At(kWins) * 100u);
  return static_cast<float>(static_cast<double>(wins100) / static_cast<double>(games));
}

// Disconnects are not part of the divisor: 2 of them against 8 games give 25.
float CGamePlayerInfo::CalcFleeRate() const {
  const uint32_t games = U32At(kWins) + U32At(kDraws) + U32At(kLosses);
  if (games == 0) return 0.0f;
  const int32_t fled100 = static_cast<int32_t>(U32At(kDisconnects) * 100u);
  return static_cast<float>(static_cast<double>(fled100) / static_cast<double>(games));
}

int CGamePlayerInfo::CalcPlayerExp() const {
  return tavolex::LevelOfExperience(static_cast<int32_t>(U32At(kExperience)));
}

std::string CGamePlayerInfo::GetMoneyLevelString() const {
  return tavolex::LevelTitleOf(CHelperMisc::GetDefaultMoneyMap(), CHelperMisc::GetDefaultMoneyMapSize(), GetSilver());
}

std::string CGamePlayerInfo::GetBonusLevelString() const {
  return tavolex::LevelTitleOf(CHelperMisc::GetDefaultBonusMap(), CHelperMisc::GetDefaultBonusMapSize(), GetPoints());
}
