// The per-user lists the host keeps for the plug-ins: custom emoticons, media
// favourites and the media player's play list (record files of the account
// folder, through the per-user record database), and the favourite video
// rooms (kept by the server, mirrored in the link and the main window's room
// list). The host services hand these straight to the plug-ins.
//
// UI thread only, like the record database: every call opens its file, does
// its one operation and closes it again, so nothing stays open between calls.
// A file that cannot be opened makes a save or delete do nothing and a list
// come back empty.
#pragma once

#include <functional>
#include <list>
#include <string>

#include "client/core/Records.h"
#include "platform/wintypes.h"

class NuqLink;
class OutBarCtrl;

namespace userstores {

// The most favourite rooms the open folder of the room list takes.
constexpr int kMaxFavoriteRooms = 128;

// The notices of adding a favourite room.
extern const char kRoomAlreadyKept[];  // "已经收藏过此房间!"
extern const char kRoomListFull[];     // "视频娱乐房间收藏数已经超过最大限制!"
extern const char kRoomAdded[];        // "视频娱乐房间收藏成功!"

// Custom emoticons ("UserExpressr.db"), keyed by id: file is the stored copy,
// source the picture the user chose, extension its type without the dot.
void AddCustomEmotion(DWORD id, const std::string& file, const std::string& source, const std::string& extension);
// 0 when `path` (with or without a leading "file:///") is already the source
// of a stored emoticon; otherwise the largest stored id + 1 (1 for none).
DWORD FindCustomEmotion(const std::string& path);
void DeleteCustomEmotion(DWORD id);
// Every record, ascending by id; the caller deletes each one.
std::list<NuqUserExpress*> GetCustomEmotionList();

// Media favourites ("UserMedia.db"), keyed by id.
void AddMediaFavorite(DWORD id, DWORD kind, const std::string& name, const std::string& address);
void DeleteMediaFavorite(DWORD id);
std::list<NuqUserMedia*> GetMediaFavoriteList();

// The play list ("PlayMediaList.db"), keyed by index.
void AddPlayListItem(DWORD index, DWORD value, const std::string& path);
void DeletePlayListItem(DWORD index);
std::list<NuqMediaList*> GetPlayList();

// Frees the records of a list handed out above.
template <typename T>
void FreeList(std::list<T*>& list) {
  for (T* record : list) delete record;
  list.clear();
}

enum class FavoriteRoomOutcome { Added, AlreadyKept, ListFull };

// Adds a video room to the favourites: refused with a notice when the link
// already keeps it or when the open folder of `roomList` holds
// kMaxFavoriteRooms or more; otherwise the server is told (one request
// through the link's session, when there is one), the link keeps a new record
// and the first folder of `roomList` gets an item for it, whichever folder is
// open. Every outcome is shown through `notice`.
FavoriteRoomOutcome AddFavoriteRoom(NuqLink& link, OutBarCtrl& roomList, DWORD roomId, int roomType,
                                    const std::string& name, const std::function<void(const char* text)>& notice);

}  // namespace userstores
