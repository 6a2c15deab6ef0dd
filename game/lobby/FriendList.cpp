// The friend map and the enemy list of CCharServerConnection, and the
// per-user file that keeps the enemies from one run to the next.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"

namespace {

// These names are the file's layout. A later run finds a saved list only through them, so renaming
// one cuts off the lists already on disk.
constexpr char kSection[] = "FriendSetting";
constexpr char kEnemyKey[] = "Enemy";
constexpr char kBlockKey[] = "Block";
// Room enough for any enemy list a person keeps.
constexpr DWORD kValueBuffer = 64 * 1024;

// A token's leading digits as an unsigned 32-bit number; 0 without digits.
uint32_t UnsignedToken(const std::string& token) {
  // The range check runs after each digit, so the 64-bit sum cannot overflow: "4294967295" passes,
  // "4294967296" gives 0, and " 42x" gives 42.
  uint64_t value = 0;
  size_t i = 0;
  while (i < token.size() && (token[i] == ' ' || token[i] == '\t')) ++i;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(token[i] - '0');
    if (value > 0xFFFFFFFFull) return 0;  // not a user number
  }
  return static_cast<uint32_t>(value);
}

// User numbers in decimal, separated by bars.
std::string Joined(const std::list<uint32_t>& numbers) {
  std::string text;
  for (uint32_t n : numbers) {
    if (!text.empty()) text += '|';
    text += std::to_string(n);
  }
  return text;
}

}  // namespace

// The signed format turns 4294967295 into tmp/-1.dat. Loading and saving both take the name from
// here, which keeps them on the same file.
std::string CCharServerConnection::FriendSettingsFile(uint32_t uin) {
  char name[32];
  std::snprintf(name, sizeof name, "tmp/%d.dat", static_cast<int>(uin));
  return name;
}

// Overwrites any record already held for `uin`; the number, group and kind arguments win over
// those in `values`. The enemy list then follows the kind, so adding a known enemy again under
// another kind also takes it off that list.
void CCharServerConnection::AddFriendToGroup(uint32_t uin, const FriendRecord& values, const std::string& group,
                                             uint32_t kind) {
  FriendRecord record = values;
  record.uin = uin;
  record.group = group;
  record.kind = kind;
  record.pending = 0;
  m_friends[uin] = record;
  if (kind == kFriendKindEnemy)
    SetEnemy(uin);
  else
    RemoveEnemy(uin);
}

// The pointer leads into the map itself and is good only until that entry is erased or the map is
// cleared.
FriendRecord* CCharServerConnection::FindFriend(uint32_t uin) {
  auto it = m_friends.find(uin);
  return it == m_friends.end() ? nullptr : &it->second;
}

std::string CCharServerConnection::GetFriendName(uint32_t uin) {
  const FriendRecord* record = FindFriend(uin);
  return record ? record->name : std::string();
}

// Leaves the enemy list alone: IsEnemy answers as before for the erased number.
void CCharServerConnection::RemoveFriend(uint32_t uin) { m_friends.erase(uin); }

void CCharServerConnection::SetFriendGroup(uint32_t uin, const std::string& group) {
  if (FriendRecord* record = FindFriend(uin)) record->group = group;
}

void CCharServerConnection::SetFriendFlag(uint32_t uin) {
  if (FriendRecord* record = FindFriend(uin)) record->online = 1;
}

void CCharServerConnection::MoveGroupMembers(uint32_t kind, const std::string& newGroup,
                                             const std::string& oldGroup) {
  // For the enemy kind `newGroup` is ignored and the members land in the default group.
  const std::string target = kind == kFriendKindEnemy ? std::string(kDefaultFriendGroup) : newGroup;
  for (auto& [uin, record] : m_friends)
    if (record.group == oldGroup) record.group = target;
}

BOOL CCharServerConnection::IsEnemy(uint32_t uin) const {
  return std::find(m_enemies.begin(), m_enemies.end(), uin) != m_enemies.end() ? TRUE : FALSE;
}

// Keeps each number in the list once, so repeated numbers in the file or repeated calls do no
// harm.
void CCharServerConnection::SetEnemy(uint32_t uin) {
  if (!IsEnemy(uin)) m_enemies.push_back(uin);
}

void CCharServerConnection::RemoveEnemy(uint32_t uin) { m_enemies.remove(uin); }

// Needs m_pOwnPlayer to be set, since its number picks the file. What the list held before is
// dropped.
void CCharServerConnection::LoadFriendSettings() {
  m_enemies.clear();
  const std::string file = FriendSettingsFile(m_pOwnPlayer->m_info.uin);
  std::vector<char> value(kValueBuffer);
  ::GetPrivateProfileStringA(kSection, kEnemyKey, "", value.data(), kValueBuffer, file.c_str());
  const std::string text(value.data());
  // With "12||34" the tokens are "12", "" and "34"; the empty one reads as 0 and is skipped. An
  // empty value makes one pass with an empty token and adds nothing.
  for (size_t start = 0; start <= text.size();) {
    const size_t bar = std::min(text.find('|', start), text.size());
    const uint32_t uin = UnsignedToken(text.substr(start, bar - start));
    if (uin != 0) SetEnemy(uin);
    start = bar + 1;
  }
}

void CCharServerConnection::WriteFriendSetting(uint32_t uin, const char* key, const std::string& value) {
  const std::string file = FriendSettingsFile(uin);
  // The folder may not exist yet (a fresh data root): without it the
  // write would fail and the list would be lost.
  std::string native;
  if (plat::NativeWritePath(file, native)) plat::CreateNativeDirectories(std::filesystem::path(native).parent_path().string());
  ::WritePrivateProfileStringA(kSection, key, value.c_str(), file.c_str());
}

// The list is emptied once written, so it has to be loaded again before the next save.
void CCharServerConnection::SaveEnemies(uint32_t uin) {
  WriteFriendSetting(uin, kEnemyKey, Joined(m_enemies));
  m_enemies.clear();
}

void CCharServerConnection::SaveFriendSettings(uint32_t uin) {
  std::list<uint32_t> numbers;
  for (const auto& [number, record] : m_friends) numbers.push_back(number);
  WriteFriendSetting(uin, kBlockKey, Joined(numbers));
  m_friends.clear();
}
