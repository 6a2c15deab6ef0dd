// The game lobby bridge and the invitation gate of the main window: starting
// the lobby with its start document, the lobby's reports (WM_COPYDATA, then
// message 3024), the game-room favourites kept in "gameroom.db", and the two
// guards in front of every invitation: one per 30 seconds, and a
// verification code the user must type.
#include <sys/stat.h>

#include <cstdio>

#include "client/app/TalvoApp.h"
#include "client/core/UpdateCheck.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/GameLobbyMessage.h"
#include "client/mainwnd/InvitationReader.h"
#include "client/mainwnd/InviteVertifyDlg.h"
#include "client/mainwnd/MainRoomEx.h"
#include "include/hostadd/IMContact.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "platform/xml/Markup.h"

namespace {

constexpr const char* kLobbyProgram = "Ludora.exe";
constexpr const char* kStartDeclaration = "<?xml version=\"1.0\"?>\r\n";
constexpr const char* kInviteDocument = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<GAMEINVITE/>";
constexpr const char* kGameInviteLine1 = "GAME";
constexpr const char* kGameInviteLine2 = "Xolva游戏";

// The program folder with a trailing backslash, as the application keeps it.
std::string ProgramFolderText() {
  if (CTalvoApp* app = GetTalvoApp(); app && !app->m_strPath.empty()) return app->m_strPath;
  std::string folder;
  if (!plat::NativeToWin(plat::ProgramFolder(), folder)) return std::string();
  return folder + "\\";
}

bool FileExists(const std::string& winPath) {
  std::string native;
  struct stat st{};
  return plat::NativePath(winPath, native) && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// ---------------------------------------------------------------- starting the lobby

std::string CMainRoomEx::GameStartDocument(int roomType) {
  CTalvoApp* app = GetTalvoApp();
  char number[32];
  CMarkup xml;
  xml.AddElem("MSG");
  xml.AddChildElem("CMD", "GAMESTART");
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_hWnd)));
  xml.AddChildElem("HANDLE", number);
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(ownUser.uin));
  xml.AddChildElem("UIN", number);
  xml.AddChildElem("PWD", ownUser.passwordDigest.c_str());
  xml.AddChildElem("VIDEO", app && app->m_nVideoDevices > 0 ? "1" : "0");
  xml.AddChildElem("AUDIO", app && app->m_nAudioDevices > 0 ? "1" : "0");
  xml.AddChildElem("ROOMTYPE", roomType);
  xml.AddChildElem("USERTYPE", static_cast<int>(memberLevel));
  return kStartDeclaration + xml.GetDoc();
}

void CMainRoomEx::StartGameHall(int roomType) {
  if (ownUser.status == STATUS_OFFLINE) return;
  const std::string folder = ProgramFolderText();
  const std::string program = folder + CUpdateCheck::ProgramFileName(kLobbyProgram);
  if (!FileExists(program)) return;
  // The document holds the password digest the lobby signs in with: it goes
  // in the lobby's environment, which only the user can read, never on its
  // command line, which every local user can.
  ::ShellExecuteArgs(m_hWnd, program.c_str(), {}, folder.c_str(), SW_SHOW,
                     {std::string("LUDORA_START=") + GameStartDocument(roomType)});
}

// ---------------------------------------------------------------- the lobby's reports

LRESULT CMainRoomEx::OnGameInvite(WPARAM, LPARAM lParam) {
  // The copy made from WM_COPYDATA is this handler's to free.
  char* text = reinterpret_cast<char*>(lParam);
  OnGameHallMessage(text);
  delete[] text;
  return 0;
}

void CMainRoomEx::OnGameHallMessage(const char* text) {
  GameLobbyMessage message;
  if (!text || !ReadGameLobbyMessage(text, std::strlen(text), &message)) return;
  switch (message.command) {
    case LOBBY_SIGNED_IN:
      m_hGameHallWnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(LobbyHandleValue(message.param1)));
      break;
    case LOBBY_INVITE_FRIENDS:
      InviteFriendsToGame();
      break;
    case LOBBY_SHOW_PROFILE:
      ShowContactInfo(message.destUin);
      break;
    case LOBBY_ADD_FRIEND:
      AddFriend(message.destUin, 0);
      break;
    case LOBBY_OPEN_CHAT:
      OpenChatWindow(message.destUin);
      break;
    case LOBBY_CHECK_UPDATE:
      CheckForUpdate(1);
      break;
    case LOBBY_KEEP_ROOM:
      // The lobby also sends 8 without a room, to report a player it put on
      // its enemy list: that is no request to keep a room.
      if (message.param1.empty()) break;
      AddGameRoomFavourite(static_cast<long>(static_cast<int32_t>(DecimalValue(message.param1))),
                           message.param2);
      break;
    default:
      break;
  }
}

void CMainRoomEx::InviteFriendsToGame() {
  std::vector<DWORD> picked;
  if (!m_Openers.gameFriendPicker || !m_Openers.gameFriendPicker(this, &picked) || picked.empty()) return;
  IMContact first;
  GetContactInfo(picked.front(), &first);
  char prompt[512];
  std::snprintf(prompt, sizeof prompt, "%s%s[%d]%s?", "是否邀请", first.nickname.c_str(),
                static_cast<int>(picked.front()), "进入游戏");
  InviteToRoom(kGameInviteLine1, kGameInviteLine2, picked, kInviteDocument, prompt);
}

// ---------------------------------------------------------------- game-room favourites

void CMainRoomEx::AddGameRoomFavourite(long roomId, CString name) {
  if (roomId == 0) {
    ShowNotice("游戏房间收藏失败!");
    return;
  }
  if (m_hWnd) {
    CWnd order;
    order.m_hWnd = HWND_TOPMOST;
    SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    order.m_hWnd = HWND_NOTOPMOST;
    SetWindowPos(&order, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    order.m_hWnd = nullptr;
  }
  if (findGameRoom(static_cast<DWORD>(roomId))) {
    ShowNotice("已经收藏过此房间!");
    return;
  }
  if (m_GameList.GetFolderItemCount(m_GameList.GetSelFolder()) >= kMaxGameRooms) {
    ShowNotice("房间收藏数已经超过最大限制!");
    return;
  }
  auto* room = new NuqGameRoomInfo;
  room->id = static_cast<DWORD>(roomId);
  room->name = name.str();
  gameRooms.push_back(room);
  m_GameList.AddRoom(0, room, false);
  if (m_GameList.m_hWnd) m_GameList.Invalidate();
  SaveGameRoomRecord(room);
  ShowNotice("房间收藏成功!");
}

void CMainRoomEx::LoadGameRoomList() {
  RecordList<NuqGameRoomInfo> loaded;
  if (!LoadGameRoomRecords(loaded)) return;
  for (auto& record : loaded) {
    NuqGameRoomInfo* room = record.release();
    gameRooms.push_back(room);
    m_GameList.AddRoom(0, room, false);
  }
  m_GameList.m_bLargeIcon = 0;
  if (m_GameList.m_hWnd) m_GameList.Invalidate();
  BroadcastHostMessage(HOSTMSG_SMALL_ICONS);
}

// ---------------------------------------------------------------- the invitation gate

void CMainRoomEx::InviteToRoom(const char* line1, const char* line2, std::vector<DWORD> receivers, const char* text,
                               const char* prompt) {
  if (!m_bInviteAllowed) {
    // Modeless; the box deletes itself when it closes.
    new CIMMsgDlg("提示", "对不起,您拉人时间间隔还没有到,请稍后再试!", 1, this, false, false);
    return;
  }
  // One check at a time: a second request while one is open is dropped.
  if (m_pInviteVerifyDlg) return;
  m_pInviteVerifyDlg = new CInviteVertifyDlg(line1, line2, std::move(receivers), text, prompt, this);
}

void CMainRoomEx::SetInviteGate(bool sent) {
  if (sent) {
    m_bInviteAllowed = 0;
    if (m_hWnd) SetTimer(TIMER_INVITE_GATE, INVITE_GATE_MS, nullptr);
  } else {
    m_bInviteAllowed = 1;
    if (m_hWnd) KillTimer(TIMER_INVITE_GATE);
  }
}
