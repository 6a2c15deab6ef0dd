/*
 * Keeps room member entries in one ordered map under text keys that begin with the room, so a
 * whole room is one run of neighbouring keys.
 */
#include "client/mainwnd/RoomCaches.h"

#include <cstdio>

// Room 7 and uin 42 give "fid7uin42". Numbers above 2147483647 print as negative ones, still
// distinct for each id.
std::string RoomCacheKey(DWORD roomId, DWORD uin) {
  char key[48];
  std::snprintf(key, sizeof key, "fid%duin%d", static_cast<int>(roomId), static_cast<int>(uin));
  return key;
}

// The closing "uin" keeps room 1 from matching room 12: "fid12uin5" does not begin with "fid1uin".
std::string RoomCachePrefix(DWORD roomId) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "fid%duin", static_cast<int>(roomId));
  return prefix;
}

// An entry already stored under the key wins: it stays unchanged and is the one returned. Replace
// overwrites it instead.
RoomMemberEntry& RoomMemberCache::Insert(DWORD roomId, const RoomMemberEntry& entry) {
  return m_entries.emplace(RoomCacheKey(roomId, entry.uin), entry).first->second;
}

void RoomMemberCache::Replace(DWORD roomId, const RoomMemberEntry& entry) {
  m_entries[RoomCacheKey(roomId, entry.uin)] = entry;
}

RoomMemberEntry* RoomMemberCache::Find(DWORD roomId, DWORD uin) {
  auto it = m_entries.find(RoomCacheKey(roomId, uin));
  return it == m_entries.end() ? nullptr : &it->second;
}

bool RoomMemberCache::Erase(DWORD roomId, DWORD uin) { return m_entries.erase(RoomCacheKey(roomId, uin)) != 0; }

void RoomMemberCache::EraseRoom(DWORD roomId) {
  const std::string prefix = RoomCachePrefix(roomId);
  // Keys of one prefix stand together in text order.
  auto it = m_entries.lower_bound(prefix);
  while (it != m_entries.end() && it->first.compare(0, prefix.size(), prefix) == 0) it = m_entries.erase(it);
}

// The order is that of the key text, so uin 10 comes before uin 9. The pointers refer to the
// stored entries and end with their erasure.
std::vector<const RoomMemberEntry*> RoomMemberCache::RoomEntries(DWORD roomId) const {
  const std::string prefix = RoomCachePrefix(roomId);
  std::vector<const RoomMemberEntry*> out;
  for (auto it = m_entries.lower_bound(prefix);
       it != m_entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    out.push_back(&it->second);
  }
  return out;
}

std::vector<std::string> RoomMemberCache::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(m_entries.size());
  for (const auto& [key, entry] : m_entries) keys.push_back(key);
  return keys;
}
