/*
 * Prepares what signing in needs: display strings, a new account's options, the first folders of
 * three lists, the on- and offline messages and two helpers for server addresses. Texts are looked
 * up in the program's string table first and then in the built-in list, so they are found even
 * before RegisterSignInStrings has run.
 */
#include "client/mainwnd/LoginFlow.h"

#include <arpa/inet.h>

#include <cstdio>

#include "client/core/UserDB.h"
#include "client/mainwnd/OutBarCtrl.h"
#include "platform/ui/Resources.h"

const char* const kGameRoomFolder = "游戏房间";

namespace {

struct StringEntry {
  UINT id;
  const char* text;
};

const StringEntry kSignInStrings[] = {
    {IDS_BLACKLIST_FOLDER, "黑名单"},   {IDS_FRIENDS_FOLDER, "我的好友"},     {IDS_STRANGERS_FOLDER, "陌生人"},
    {IDS_CONTACT_OFFLINE, "%s(%lu)下线!"}, {IDS_CONTACT_ONLINE, "%s(%lu)上线!"}, {IDS_STATUS_AWAY, "离开"},
    {IDS_STATUS_INVISIBLE, "隐身"},     {IDS_STATUS_OFFLINE, "离线"},        {IDS_STATUS_ONLINE, "在线"},
    {IDS_MINIROOM_FOLDER, "视聊娱乐房间"}, {IDS_LOGIN_FAILED, "登录失败"},
};

// The position is the sound kind that indexes options.soundFiles, so the order matters.
const char* const kSoundNames[4] = {"global.wav", "msg.wav", "system.wav", "folder.wav"};

std::string Text(UINT id) {
  std::string text;
  if (plat::ui::LoadStringResource(nullptr, id, text)) return text;
  for (const StringEntry& s : kSignInStrings)
    if (s.id == id) return s.text;
  return std::string();
}

void ResetFolders(OutBarCtrl& list, std::initializer_list<std::string> names) {
  // Clearing first keeps a repeated call from adding the folders twice.
  list.RemoveAllFolders();
  for (const std::string& name : names) list.AddFolder(name.c_str());
  list.SetSelFolder(0);
}

std::string Format(UINT id, const std::string& nickname, DWORD uin) {
  char text[512];
  // The looked-up text is the format, so a replacement in the string table must keep %s before
  // %lu. Results over 511 bytes are cut.
  std::snprintf(text, sizeof text, Text(id).c_str(), nickname.c_str(), static_cast<unsigned long>(uin));
  return text;
}

}  // namespace

void RegisterSignInStrings() {
  for (const StringEntry& s : kSignInStrings) plat::ui::RegisterString(nullptr, s.id, s.text);
}

void InitNewAccountOptions(NuqOption& options, const std::string& programFolder) {
  // programFolder must end in a backslash: "C:\App\" gives "C:\App\sound\global.wav".
  for (int kind = 0; kind < 4; ++kind) options.soundFiles[kind] = programFolder + "sound\\" + kSoundNames[kind];
  options.flags = NewAccountOptionFlags(options.flags);
  options.idleStatus = NEW_ACCOUNT_IDLE_STATUS;
  options.idleMinutes = NEW_ACCOUNT_IDLE_MINUTES;
}

void InitContactFolders(OutBarCtrl& contacts) {
  ResetFolders(contacts, {Text(IDS_FRIENDS_FOLDER), Text(IDS_STRANGERS_FOLDER), Text(IDS_BLACKLIST_FOLDER)});
}

void InitMiniRoomFolders(OutBarCtrl& miniRooms) { ResetFolders(miniRooms, {Text(IDS_MINIROOM_FOLDER)}); }

void InitGameRoomFolders(OutBarCtrl& games) { ResetFolders(games, {kGameRoomFolder}); }

std::string ContactOnlineText(const std::string& nickname, DWORD uin) {
  return Format(IDS_CONTACT_ONLINE, nickname, uin);
}

std::string ContactOfflineText(const std::string& nickname, DWORD uin) {
  return Format(IDS_CONTACT_OFFLINE, nickname, uin);
}

bool StoreDetectedServers(const std::string& dataRoot, const std::vector<DWORD>& servers) {
  if (servers.empty()) return false;
  // The data folder is a shared setting, switched only for this save and put back before the
  // result is returned, also when saving fails.
  const std::string saved = GetDataFolder();
  SetDataFolder((dataRoot + "config\\").c_str());
  const bool ok = SaveDetectedServers(servers);
  SetDataFolder(saved.c_str());
  return ok;
}

DWORD DottedServerAddress(const std::string& host) {
  in_addr a{};
  if (host.empty() || ::inet_pton(AF_INET, host.c_str(), &a) != 1) return 0;
  return a.s_addr;
}
