// The main window's cached view of the rooms' people: one record per user of
// a room, kept under the key "fid<room>uin<user>" so that a room's entries can
// be replayed to the chat-room plug-in when its room window opens again.
//
// The collections are ordered by key text and hold one entry per key; an
// insert of a key already present keeps the present entry. A room's entries
// are those whose key begins with "fid<room>uin": the "uin" keeps room 5's
// entries apart from room 51's.
//
// UI thread only; the main window owns its caches.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// One cached room member or visitor. A new entry is all zero with an empty
// name; black-list, microphone and wait entries carry only the user number
// (managers also the rank).
struct RoomMemberEntry {
  DWORD uin = 0;
  DWORD status = 0;  // 1: offline
  BYTE face = 0;
  std::string name;
  ULONGLONG money = 0;
  BYTE mode = 0;  // 0 off the microphone, 2 on it
  WORD rank = 0;
  BYTE flag = 0;  // bit 2: on the microphone when a big room's list came
  BYTE level = 0;
  ULONGLONG received = 0;
  WORD micInfo = 0;
  BYTE isVip = 0;
  WORD customFace = 0;
  BYTE richerOrder = 0;
};

// "fid%duin%d" with both numbers as signed decimals.
std::string RoomCacheKey(DWORD roomId, DWORD uin);
// "fid%duin": what every key of the room begins with.
std::string RoomCachePrefix(DWORD roomId);

class RoomMemberCache {
 public:
  // Stores `entry` under its room and user unless that key is present; the
  // entry under the key afterwards (the one stored first).
  RoomMemberEntry& Insert(DWORD roomId, const RoomMemberEntry& entry);
  // Stores `entry` under its key, replacing a present one.
  void Replace(DWORD roomId, const RoomMemberEntry& entry);
  // The entry of the user in the room, or null.
  RoomMemberEntry* Find(DWORD roomId, DWORD uin);
  // False when the key was not there.
  bool Erase(DWORD roomId, DWORD uin);
  // Removes every entry of the room and no other.
  void EraseRoom(DWORD roomId);
  // The room's entries in key order, valid until the cache changes.
  std::vector<const RoomMemberEntry*> RoomEntries(DWORD roomId) const;
  void Clear() { m_entries.clear(); }
  size_t Size() const { return m_entries.size(); }
  // Every key, in order (for the tests and the diagnostics).
  std::vector<std::string> Keys() const;

 private:
  std::map<std::string, RoomMemberEntry> m_entries;
};
