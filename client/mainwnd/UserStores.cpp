#include "client/mainwnd/UserStores.h"

#include <algorithm>

#include "client/core/NuqLink.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/OutBarCtrl.h"

namespace userstores {

const char kRoomAlreadyKept[] = "已经收藏过此房间!";
const char kRoomListFull[] = "视频娱乐房间收藏数已经超过最大限制!";
const char kRoomAdded[] = "视频娱乐房间收藏成功!";

namespace {

// A list handed to a plug-in: each record its own heap object, ascending by
// key. std::list's sort is a stable merge sort, so records that compared equal
// would keep the file's order.
template <typename T, typename Loader>
std::list<T*> ListByKey(Loader load) {
  RecordList<T> loaded;
  load(0, loaded);
  std::list<T*> out;
  for (auto& record : loaded) out.push_back(record.release());
  out.sort([](const T* a, const T* b) { return a->id < b->id; });
  return out;
}

}  // namespace

void AddCustomEmotion(DWORD id, const std::string& file, const std::string& source, const std::string& extension) {
  NuqUserExpress record;
  record.id = id;
  record.file = file;
  record.tip = source;
  record.shortcut = extension;
  SaveUserExpressRecord(record);
}

DWORD FindCustomEmotion(const std::string& path) {
  // A picture dropped from a file manager comes as a file address; the stored
  // source is the plain path. The address's third slash is the path's root
  // here, so it stays.
  static constexpr std::string_view kFilePrefix = "file:///";
  std::string wanted = path;
  if (wanted.compare(0, kFilePrefix.size(), kFilePrefix) == 0) wanted.erase(0, kFilePrefix.size() - 1);
  RecordList<NuqUserExpress> records;
  LoadUserExpressRecords(0, records);
  DWORD largest = 0;
  for (const auto& record : records) {
    if (record->tip == wanted) return 0;
    largest = std::max(largest, record->id);
  }
  return largest + 1;
}

void DeleteCustomEmotion(DWORD id) { DeleteUserExpressRecord(id); }

std::list<NuqUserExpress*> GetCustomEmotionList() { return ListByKey<NuqUserExpress>(LoadUserExpressRecords); }

void AddMediaFavorite(DWORD id, DWORD kind, const std::string& name, const std::string& address) {
  NuqUserMedia record;
  record.id = id;
  record.mediaValue = kind;
  record.name = name;
  record.url = address;
  SaveUserMediaRecord(record);
}

void DeleteMediaFavorite(DWORD id) { DeleteUserMediaRecord(id); }

std::list<NuqUserMedia*> GetMediaFavoriteList() { return ListByKey<NuqUserMedia>(LoadUserMediaRecords); }

void AddPlayListItem(DWORD index, DWORD value, const std::string& path) {
  NuqMediaList record;
  record.id = index;
  record.mediaValue = value;
  record.name = path;
  SaveMediaListRecord(record);
}

void DeletePlayListItem(DWORD index) { DeleteMediaListRecord(index); }

std::list<NuqMediaList*> GetPlayList() { return ListByKey<NuqMediaList>(LoadMediaListRecords); }

FavoriteRoomOutcome AddFavoriteRoom(NuqLink& link, OutBarCtrl& roomList, DWORD roomId, int roomType,
                                    const std::string& name, const std::function<void(const char* text)>& notice) {
  auto show = [&notice](const char* text) {
    if (notice) notice(text);
  };
  if (link.findMiniRoom(roomId) != nullptr) {
    show(kRoomAlreadyKept);
    return FavoriteRoomOutcome::AlreadyKept;
  }
  if (roomList.GetFolderItemCount(roomList.GetSelFolder()) >= kMaxFavoriteRooms) {
    show(kRoomListFull);
    return FavoriteRoomOutcome::ListFull;
  }
  if (link.session != nullptr) link.session->addFavoriteRoom(roomId);
  auto* room = new NuqMiniRoomInfo;
  room->id = roomId;
  room->name = name;
  room->roomType = static_cast<DWORD>(roomType);
  link.miniRooms.push_back(room);
  // New favourites always go to the first folder; the user files them later.
  if (roomList.GetFolderCount() > 0) {
    auto* item = new OutBarItem;
    item->name = room->name;
    item->image = roomType;
    item->data = room;
    roomList.InsertItem(0, -1, item, 0);
    if (roomList.GetSafeHwnd() != nullptr) roomList.InvalidateItems();
  }
  show(kRoomAdded);
  return FavoriteRoomOutcome::Added;
}

}  // namespace userstores
