// The pieces of signing in that stand on their own: the defaults an account
// gets the first time it signs in on this computer, the texts of the sign-in
// and presence notices, the store of the servers the session heard of, and
// the choice between a dotted server address and a host-name lookup. The
// main window strings them together; they touch only what they are given.
// UI thread.
#pragma once

#include <string>
#include <vector>

#include "client/core/NuqOption.h"
#include "platform/wintypes.h"

class OutBarCtrl;

// String-table texts of the sign-in (registered by RegisterSignInStrings).
constexpr UINT IDS_BLACKLIST_FOLDER = 283;
constexpr UINT IDS_FRIENDS_FOLDER = 284;
constexpr UINT IDS_STRANGERS_FOLDER = 286;
constexpr UINT IDS_CONTACT_OFFLINE = 320;  // "%s(%lu)下线!"
constexpr UINT IDS_CONTACT_ONLINE = 321;   // "%s(%lu)上线!"
constexpr UINT IDS_STATUS_AWAY = 402;
constexpr UINT IDS_STATUS_INVISIBLE = 403;
constexpr UINT IDS_STATUS_OFFLINE = 405;
constexpr UINT IDS_STATUS_ONLINE = 406;
constexpr UINT IDS_MINIROOM_FOLDER = 480;
constexpr UINT IDS_LOGIN_FAILED = 1295;
constexpr UINT IDS_ERROR_CAPTION = 267;
// Puts the texts above into the program's string table (idempotent). The
// error caption is left to the program's own table.
void RegisterSignInStrings();

// The game list's one default folder (it has no string-table entry).
extern const char* const kGameRoomFolder;

// Option switches a new account starts with: taskbar and tray, notices,
// hot key, sounds, remembered password and automatic log-in on top of what
// the options held; never an invisible log-in.
constexpr DWORD NEW_ACCOUNT_FLAGS = 0x3 | 0x62C2C;
constexpr DWORD NewAccountOptionFlags(DWORD old) { return (old | NEW_ACCOUNT_FLAGS) & ~OF_LOGIN_INVISIBLE; }
// Idle handling a new account starts with: away after ten minutes.
constexpr DWORD NEW_ACCOUNT_IDLE_STATUS = 2;
constexpr DWORD NEW_ACCOUNT_IDLE_MINUTES = 10;

// The option part of a new account's defaults: the four event sounds from
// the program folder's "sound\" (`programFolder` ends with a backslash), the
// switches above and the idle handling.
void InitNewAccountOptions(NuqOption& options, const std::string& programFolder);
// The list part: each list emptied and given its default folders, the first
// one selected. The contact list gets friends, strangers and blacklist.
void InitContactFolders(OutBarCtrl& contacts);
void InitMiniRoomFolders(OutBarCtrl& miniRooms);
void InitGameRoomFolders(OutBarCtrl& games);

// "%s(%lu)上线!" / "%s(%lu)下线!" with the nickname and number.
std::string ContactOnlineText(const std::string& nickname, DWORD uin);
std::string ContactOfflineText(const std::string& nickname, DWORD uin);

// Writes the servers the session heard of to "config\detectedIP.db" under
// `dataRoot` (ending with a backslash), the file the server probe reads, and
// puts the record store back where it was. An empty list writes nothing.
// True when the list was written.
bool StoreDetectedServers(const std::string& dataRoot, const std::vector<DWORD>& servers);

// The server address of a host text when it is a dotted IPv4 address
// (network order), or 0 when the host must be looked up by name.
DWORD DottedServerAddress(const std::string& host);
