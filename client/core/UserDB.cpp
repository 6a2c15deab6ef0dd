/*
 * Keeps keyed records in Berkeley DB hash files, opening and closing the file within each
 * operation. The record-specific functions choose a file and a key, then mostly go through
 * SaveRecord, LoadRecord, DeleteRecord or LoadAll. These join the file name to the shared data
 * folder, so SetDataFolder must have set a non-empty folder first. Records turn themselves into
 * bytes with save and are filled again with load. Message history keeps several records under one
 * key, so loading a peer's messages or deleting one of them walks a cursor over that key's
 * duplicates.
 */
#include "client/core/UserDB.h"

#include <cstring>
#include <string_view>

#include "client/core/RecordFile.h"
#include "platform/sys/Path.h"

namespace {

std::string g_dataFolder;  // UI thread only

struct DbCloser {
  void operator()(DB* db) const { CloseRecordFile(db); }
};
using DbHandle = std::unique_ptr<DB, DbCloser>;

// A cursor has to be closed before its database. Declaring the Cursor after the DbHandle ensures
// this, since locals are destroyed in reverse order.
struct CursorCloser {
  void operator()(DBC* c) const { c->c_close(c); }
};
using Cursor = std::unique_ptr<DBC, CursorCloser>;

// The key is stored low byte first whatever the machine's byte order: 10001 (0x2711) becomes 11 27
// 00 00. The DBT points into this object's own array, so a copied Key would still point at the
// original's bytes.
struct Key {
  explicit Key(DWORD key) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>(key >> (8 * i));
    std::memset(&dbt, 0, sizeof dbt);
    dbt.data = bytes;
    dbt.size = 4;
  }
  BYTE bytes[4];
  DBT dbt;
};

// Berkeley DB requires unused DBT fields to be zero. With no flags set, the data it returns stays
// in the library's memory and must be decoded before the next call on the same handle.
DBT EmptyItem() {
  DBT item;
  std::memset(&item, 0, sizeof item);
  return item;
}

// A key read back from a file; one that is not 4 bytes long was not written
// by us and falls outside every filtered range.
bool KeyValue(const DBT& key, DWORD& value) {
  if (key.size != 4) return false;
  DBInStream in(key.data, 4);
  in >> value;
  return true;
}

// Opens `fileName` of the current data folder with the file's own setting.
// With no data folder set there is no account to hold the file, so nothing is
// opened (and nothing created beside the program).
DbHandle OpenNamed(const char* fileName, bool allowDuplicates) {
  if (g_dataFolder.empty()) return nullptr;
  // The folder text ends with a backslash, so the name is simply appended; OpenRecordFile makes
  // the path native.
  std::string path = g_dataFolder + fileName;
  return DbHandle(OpenRecordFile(path.c_str(), allowDuplicates));
}

// Loads and deletes come through here too, and opening creates an absent file, so even a read must
// use the file's right duplicate setting.
DbHandle OpenSystemFile(const char* fileName) {
  return OpenNamed(fileName, RecordFileAllowsDuplicates(fileName));
}

Cursor OpenCursor(DB* db) {
  DBC* c = nullptr;
  if (db->cursor(db, nullptr, &c, 0) != 0) return nullptr;
  return Cursor(c);
}

bool ValueOf(const DBT& data, DBSerialize& record) {
  DBInStream in(data.data, data.size);
  record.load(in);
  return true;
}

// An empty file still gives true; false means that the file or its cursor could not be opened.
// Records are appended in the walk's order, and those already in the list stay.
template <typename T>
bool LoadAll(const char* fileName, RecordList<T>& out, bool filterReserved) {
  DbHandle db = OpenSystemFile(fileName);
  if (!db) return false;
  Cursor cursor = OpenCursor(db.get());
  if (!cursor) return false;
  DBT key = EmptyItem();
  DBT data = EmptyItem();
  // Any error of the walk ends it like the end of the file.
  while (cursor->c_get(cursor.get(), &key, &data, DB_NEXT) == 0) {
    if (filterReserved) {
      DWORD k = 0;
      // Reserved keys hold other record types, which would be misread as T. Keys 1 and 0xFFFFFFF0
      // pass, while 0 (own user), 0xFFFFFFFE (layout) and 0xFFFFFFFF (options) are skipped.
      if (!KeyValue(key, k) || k < KEY_FIRST_ENTRY || k > KEY_LAST_ENTRY) continue;
    }
    auto record = std::make_unique<T>();
    ValueOf(data, *record);
    out.push_back(std::move(record));
  }
  return true;
}

}  // namespace

// Creates the file when it is absent, readable and writable by its owner only. The caller owns the
// returned handle and gives it back through CloseRecordFile.
DB* OpenRecordFile(const char* path, bool allowDuplicates) {
  std::string native;
  if (!path || !plat::NativePath(path, native)) return nullptr;
  DB* db = nullptr;
  if (db_create(&db, nullptr, 0) != 0) return nullptr;
  // The duplicate flag must be set before open, because it becomes part of a newly created file.
  if ((allowDuplicates && db->set_flags(db, DB_DUP) != 0) ||
      db->open(db, nullptr, native.c_str(), nullptr, DB_HASH, DB_CREATE, 0600) != 0) {
    // A handle from db_create must be closed even when its open failed.
    db->close(db, 0);
    return nullptr;
  }
  return db;
}

void CloseRecordFile(DB* db) {
  if (db) db->close(db, 0);
}

// DB_KEYFIRST serves both kinds of file. With duplicates the new record goes before the older
// ones, so saving A, B, C under one key reads back as C, B, A; without duplicates it replaces the
// stored record.
bool PutRecord(DB* db, DBSerialize& record, DWORD key) {
  DBOutStream out;
  record.save(out);
  // A record that saves no bytes counts as a failure, and the file is left as it was.
  if (!out.data() || out.size() == 0) return false;
  Cursor cursor = OpenCursor(db);
  if (!cursor) return false;
  Key k(key);
  DBT data = EmptyItem();
  data.data = const_cast<BYTE*>(out.data());
  data.size = out.size();
  return cursor->c_put(cursor.get(), &k.dbt, &data, DB_KEYFIRST) == 0;
}

// Null and an empty text both leave no folder set, after which every open fails until a new folder
// is given.
void SetDataFolder(const char* folder) { g_dataFolder = folder ? folder : ""; }

std::string GetDataFolder() { return g_dataFolder; }

bool RecordFileAllowsDuplicates(const char* fileName) {
  return fileName && std::string_view(fileName) == MSG_DB;
}

namespace {
bool IsSystemFile(std::string_view name) {
  for (const char* known : {MSG_DB, USER_DB, USER_EXPRESS_DB, MINIROOM_DB, GAMEROOM_DB, PLAY_MEDIA_LIST_DB,
                            USER_MEDIA_DB, DETECTED_IP_DB})
    if (name == known) return true;
  return false;
}
}  // namespace

bool SaveRecord(const char* fileName, DBSerialize& record, DWORD key, bool allowDuplicates) {
  if (!fileName) return false;
  // For a known file the caller's flag is overridden: passing true for "user.db" still opens it
  // without duplicates. Only other file names use the flag as given.
  if (IsSystemFile(fileName)) allowDuplicates = RecordFileAllowsDuplicates(fileName);
  DbHandle db = OpenNamed(fileName, allowDuplicates);
  return db && PutRecord(db.get(), record, key);
}

bool LoadRecord(const char* fileName, DWORD key, DBSerialize& record) {
  if (!fileName) return false;
  DbHandle db = OpenSystemFile(fileName);
  if (!db) return false;
  Key k(key);
  DBT data = EmptyItem();
  // Where a key has several records, get returns the first one, which in "msg.db" is the newest.
  if (db->get(db.get(), nullptr, &k.dbt, &data, 0) != 0) return false;
  return ValueOf(data, record);
}

bool DeleteRecord(const char* fileName, DWORD key) {
  if (!fileName) return false;
  DbHandle db = OpenSystemFile(fileName);
  if (!db) return false;
  Key k(key);
  // One del removes all duplicates of the key. A key that is not in the file gives false.
  return db->del(db.get(), nullptr, &k.dbt, 0) == 0;
}

bool SaveMessageRecord(NuqMsg& message) {
  return SaveRecord(MSG_DB, message, message.isSystem() ? KEY_MY_INFO : message.peer, true);
}

bool DeleteMessageRecord(DWORD uin) { return DeleteRecord(MSG_DB, uin); }

// DB_SET lands on the peer's newest message and each DB_NEXT_DUP moves to the next older one. With
// C, B, A stored, position 2 takes two steps and deletes A; position 3 runs out of duplicates and
// returns false with nothing deleted.
bool DeleteMessageRecordAt(DWORD uin, int position) {
  DbHandle db = OpenSystemFile(MSG_DB);
  if (!db) return false;
  Cursor cursor = OpenCursor(db.get());
  if (!cursor) return false;
  Key k(uin);
  DBT data = EmptyItem();
  if (cursor->c_get(cursor.get(), &k.dbt, &data, DB_SET) != 0) return false;
  for (int i = 0; i < position; ++i) {
    DBT key = EmptyItem();
    if (cursor->c_get(cursor.get(), &key, &data, DB_NEXT_DUP) != 0) return false;
  }
  return cursor->c_del(cursor.get(), 0) == 0;
}

// Unlike LoadAll, this returns false when there is nothing to load, as DB_SET finds no record for
// the peer.
bool LoadPeerMessageRecords(DWORD uin, RecordList<NuqMsg>& out, int limit) {
  DbHandle db = OpenSystemFile(MSG_DB);
  if (!db) return false;
  Cursor cursor = OpenCursor(db.get());
  if (!cursor) return false;
  Key k(uin);
  DBT data = EmptyItem();
  if (cursor->c_get(cursor.get(), &k.dbt, &data, DB_SET) != 0) return false;
  int taken = 0;
  do {
    auto message = std::make_unique<NuqMsg>();
    ValueOf(data, *message);
    out.push_back(std::move(message));
    // The count is tested after the append and before the next step, so a limit of 2 yields two
    // messages. A limit of 0 or less never stops the walk.
    if (limit > 0 && ++taken == limit) break;
    DBT key = EmptyItem();
    if (cursor->c_get(cursor.get(), &key, &data, DB_NEXT_DUP) != 0) break;
  } while (true);
  return true;
}

bool SaveContactRecord(NuqContact& contact) { return SaveRecord(USER_DB, contact, contact.uin, false); }
bool DeleteContactRecord(DWORD uin) { return DeleteRecord(USER_DB, uin); }
// Contacts share the file with the own profile, the options and the list layout, so the reserved
// keys must be filtered out.
bool LoadContactRecords(RecordList<NuqContact>& out) { return LoadAll(USER_DB, out, true); }
bool SaveMyInfoRecord(NuqUser& user) { return SaveRecord(USER_DB, user, KEY_MY_INFO, false); }
bool LoadMyInfoRecord(NuqUser& user) { return LoadRecord(USER_DB, KEY_MY_INFO, user); }
bool SaveOptionRecord(NuqOption& option) { return SaveRecord(USER_DB, option, KEY_OPTION, false); }
bool LoadOptionRecord(NuqOption& option) { return LoadRecord(USER_DB, KEY_OPTION, option); }
bool SaveListLayoutRecord(DBSerialize& layout) { return SaveRecord(USER_DB, layout, KEY_LIST_LAYOUT, false); }
bool LoadListLayoutRecord(DBSerialize& layout) { return LoadRecord(USER_DB, KEY_LIST_LAYOUT, layout); }

bool SaveMiniRoomListRecord(DBSerialize& layout) { return SaveRecord(MINIROOM_DB, layout, KEY_LIST_LAYOUT, false); }
bool SaveGameRoomListRecord(DBSerialize& layout) { return SaveRecord(GAMEROOM_DB, layout, KEY_LIST_LAYOUT, false); }
bool DeleteGameRoomRecord(DWORD roomId) { return DeleteRecord(GAMEROOM_DB, roomId); }
bool SaveGameRoomRecord(NuqGameRoomInfo* room) { return room && SaveRecord(GAMEROOM_DB, *room, room->id, false); }
// The room list's layout lies in the same file under KEY_LIST_LAYOUT and must not be loaded as a
// room.
bool LoadGameRoomRecords(RecordList<NuqGameRoomInfo>& out) { return LoadAll(GAMEROOM_DB, out, true); }

bool SaveUserExpressRecord(NuqUserExpress& express) { return SaveRecord(USER_EXPRESS_DB, express, express.id, false); }
bool DeleteUserExpressRecord(DWORD id) { return DeleteRecord(USER_EXPRESS_DB, id); }
bool LoadUserExpressRecords(DWORD, RecordList<NuqUserExpress>& out) { return LoadAll(USER_EXPRESS_DB, out, false); }

bool SaveMediaListRecord(NuqMediaList& item) { return SaveRecord(PLAY_MEDIA_LIST_DB, item, item.id, false); }
bool DeleteMediaListRecord(DWORD id) { return DeleteRecord(PLAY_MEDIA_LIST_DB, id); }
bool LoadMediaListRecords(DWORD, RecordList<NuqMediaList>& out) { return LoadAll(PLAY_MEDIA_LIST_DB, out, false); }

bool SaveUserMediaRecord(NuqUserMedia& media) { return SaveRecord(USER_MEDIA_DB, media, media.id, false); }
bool DeleteUserMediaRecord(DWORD id) { return DeleteRecord(USER_MEDIA_DB, id); }
bool LoadUserMediaRecords(DWORD, RecordList<NuqUserMedia>& out) { return LoadAll(USER_MEDIA_DB, out, false); }

bool LoadDetectedServers(std::vector<DWORD>& out) {
  DbHandle db = OpenSystemFile(DETECTED_IP_DB);
  if (!db) return false;
  Key k(KEY_LIST_LAYOUT);
  DBT data = EmptyItem();
  if (db->get(db.get(), nullptr, &k.dbt, &data, 0) != 0) return false;
  DBInStream in(data.data, data.size);
  BYTE count = 0;
  in >> count;
  for (int i = 0; i < count; ++i) {
    // A value shorter than its count promises yields only its whole addresses: a count of 3
    // followed by 8 bytes gives at most two.
    if (in.remaining() < 4) continue;
    DWORD address = 0;
    in >> address;
    if (address != 0) out.push_back(address);
  }
  return true;
}

namespace {
// The server list's stored value: its count byte and as many addresses as it
// counts, so the two can never disagree.
class ServerListValue final : public DBSerialize {
 public:
  explicit ServerListValue(const std::vector<DWORD>& servers) : servers_(servers) {}
  void save(DBOutStream& out) override {
    // The length is capped before the cast to a byte: 300 servers are stored as 255, where a bare
    // cast would write a count of 44.
    size_t n = servers_.size() < MAX_DETECTED_SERVERS ? servers_.size() : MAX_DETECTED_SERVERS;
    out << static_cast<BYTE>(n);
    for (size_t i = 0; i < n; ++i) out << servers_[i];
  }
  // This type is only written; LoadDetectedServers decodes the stored bytes itself.
  void load(DBInStream&) override {}

 private:
  // Borrowed, so the vector must outlive this object; SaveDetectedServers uses both within one
  // call.
  const std::vector<DWORD>& servers_;
};
}  // namespace

// An empty list is still stored, as a single zero count byte, and so replaces an earlier list.
bool SaveDetectedServers(const std::vector<DWORD>& servers) {
  ServerListValue value(servers);
  return SaveRecord(DETECTED_IP_DB, value, KEY_LIST_LAYOUT, false);
}
