// The per-user record database: the account's small key/value files (message
// history, contacts, own profile, options, list layouts, emoticons, media
// favourites, play list, game rooms) and the detected-server list.
//
// Free functions called on the UI thread only. Each opens its file, does one
// thing, closes it and reports by a bool (true: done). Files live in the
// current data folder, a process-wide Windows-style text ending with a
// backslash (the account folder, or the configuration folder while the
// detected-server list is read or written). Loaders append to a list the
// caller owns and never clear it first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/core/DBSerialize.h"
#include "client/core/NuqContact.h"
#include "client/core/NuqMsg.h"
#include "client/core/NuqOption.h"
#include "client/core/NuqUser.h"
#include "client/core/Records.h"
#include "platform/wintypes.h"

// The files of an account, and the configuration folder's server list.
constexpr const char* MSG_DB = "msg.db";
constexpr const char* USER_DB = "user.db";
constexpr const char* USER_EXPRESS_DB = "UserExpressr.db";
constexpr const char* MINIROOM_DB = "miniroom.db";
constexpr const char* GAMEROOM_DB = "gameroom.db";
constexpr const char* PLAY_MEDIA_LIST_DB = "PlayMediaList.db";
constexpr const char* USER_MEDIA_DB = "UserMedia.db";
constexpr const char* DETECTED_IP_DB = "detectedIP.db";

// Reserved keys.
constexpr DWORD KEY_MY_INFO = 0;  // "user.db": the own user; "msg.db": system messages
constexpr DWORD KEY_OPTION = 0xFFFFFFFF;
constexpr DWORD KEY_LIST_LAYOUT = 0xFFFFFFFE;  // list layouts and the server list
// Enumerated contacts and game rooms have keys in this range.
constexpr DWORD KEY_FIRST_ENTRY = 1;
constexpr DWORD KEY_LAST_ENTRY = 0xFFFFFFF0;

// The longest server list that its one count byte can describe.
constexpr size_t MAX_DETECTED_SERVERS = 255;

template <typename T>
using RecordList = std::vector<std::unique_ptr<T>>;

void SetDataFolder(const char* folder);
std::string GetDataFolder();

// Whether the system's file `fileName` keeps several records per key. A file's
// setting is fixed when it is first created, so every operation opens it with
// this one setting, whichever creates it.
bool RecordFileAllowsDuplicates(const char* fileName);

// Generic operations on a file of the current data folder. For the system's
// files the file's own setting (above) decides over `allowDuplicates`.
bool SaveRecord(const char* fileName, DBSerialize& record, DWORD key, bool allowDuplicates);
bool LoadRecord(const char* fileName, DWORD key, DBSerialize& record);
bool DeleteRecord(const char* fileName, DWORD key);  // every record under the key

// "msg.db": newest first per peer; system messages under key 0.
bool SaveMessageRecord(NuqMsg& message);
bool DeleteMessageRecord(DWORD uin);
// Position counts from 0, newest first; 0 or less is the newest.
bool DeleteMessageRecordAt(DWORD uin, int position);
// At most `limit` messages, newest first; 0 or less means all.
bool LoadPeerMessageRecords(DWORD uin, RecordList<NuqMsg>& out, int limit);

// "user.db".
bool SaveContactRecord(NuqContact& contact);
bool DeleteContactRecord(DWORD uin);
bool LoadContactRecords(RecordList<NuqContact>& out);
bool SaveMyInfoRecord(NuqUser& user);
bool LoadMyInfoRecord(NuqUser& user);
bool SaveOptionRecord(NuqOption& option);
bool LoadOptionRecord(NuqOption& option);
bool SaveListLayoutRecord(DBSerialize& layout);
bool LoadListLayoutRecord(DBSerialize& layout);

// "miniroom.db" and "gameroom.db".
bool SaveMiniRoomListRecord(DBSerialize& layout);
bool SaveGameRoomListRecord(DBSerialize& layout);
bool DeleteGameRoomRecord(DWORD roomId);
// A game room under its room id, replacing one stored under the same id.
bool SaveGameRoomRecord(NuqGameRoomInfo* room);
bool LoadGameRoomRecords(RecordList<NuqGameRoomInfo>& out);

// "UserExpressr.db", "PlayMediaList.db", "UserMedia.db": keyed by the record's
// id; the loaders take every record, in the file's own order.
bool SaveUserExpressRecord(NuqUserExpress& express);
bool DeleteUserExpressRecord(DWORD id);
bool LoadUserExpressRecords(DWORD unused, RecordList<NuqUserExpress>& out);
bool SaveMediaListRecord(NuqMediaList& item);
bool DeleteMediaListRecord(DWORD id);
bool LoadMediaListRecords(DWORD unused, RecordList<NuqMediaList>& out);
bool SaveUserMediaRecord(NuqUserMedia& media);
bool DeleteUserMediaRecord(DWORD id);
bool LoadUserMediaRecords(DWORD unused, RecordList<NuqUserMedia>& out);

// "detectedIP.db" of the current data folder: a count byte and the addresses.
// Zero addresses are skipped on loading; at most MAX_DETECTED_SERVERS are kept.
bool LoadDetectedServers(std::vector<DWORD>& out);
bool SaveDetectedServers(const std::vector<DWORD>& servers);
