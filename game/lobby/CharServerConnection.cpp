/*
 * Joins the main server's socket to the rest of the lobby: socket events and messages go to one
 * processor registry, while the room list, the own player and the installed-game checks are
 * answered from state held here. Room list entries become owned records keyed by game id, and game
 * data comes from g_pHallGlobal. The room connection is owned too, and asking for it through
 * GetRoomConnection can dispose of it. The senders lay out a message with four leading bytes left
 * for the header and, except for settings sent through a room, pass it to SendBody.
 */
#include "game/lobby/CharServerConnection.h"

#include <sys/utsname.h>

#include <QImage>
#include <QString>
#include <cstring>
#include <filesystem>
#include <limits>

#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LobbyServices.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/MessageIds.h"
#include "platform/net/Adapters.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WinConst.h"

CCharServerConnection* g_pCharServerConnection = nullptr;

using namespace tavolex;

namespace {

// A function-local static is built on first use, so the question can be set before a connection
// object exists.
CCharServerConnection::RestartQuestion& RestartHook() {
  static CCharServerConnection::RestartQuestion hook;
  return hook;
}

// Room list entry fields.
constexpr int kEntryGame = 0;
constexpr int kEntryRoom = 1;
constexpr int kEntryPort = 2;
constexpr int kEntryAddress1 = 4;
constexpr int kEntryAddress2 = 8;
constexpr int kEntryKind = 12;
constexpr int kEntryKind2 = 13;
constexpr int kEntryPlayers = 14;
constexpr int kEntryVersion = 16;
constexpr int kEntryName = 18;
// The name is the last field: 18 + 40 = 58, the whole of kRoomEntrySize.
constexpr int kEntryNameWidth = 40;

constexpr int kPlayerBytesFromLogin = 76;
constexpr int kItemUseLongMarker = 232;

// The leading decimal digits of a major version text ("6.1.0-18").
uint32_t KernelMajorVersion() {
  utsname info{};
  if (::uname(&info) != 0) return 0;
  uint32_t major = 0;
  // For "15.2" major goes 0, 1, 15 and the dot ends the loop.
  for (const char* p = info.release; *p >= '0' && *p <= '9'; ++p) major = major * 10 + static_cast<uint32_t>(*p - '0');
  return major;
}

bool NativeFileExists(const std::string& winPath) {
  std::string native;
  return plat::NativePath(winPath, native) && std::filesystem::is_regular_file(native);
}

}  // namespace

void CCharServerConnection::SetRestartQuestion(RestartQuestion question) { RestartHook() = std::move(question); }

// The player object is there from the start and is kept over a logout; being signed out shows as a
// uin of 0, not as a null pointer.
CCharServerConnection::CCharServerConnection() : m_pOwnPlayer(std::make_unique<CRoomPlayer>(0, nullptr)) {
  g_pCharServerConnection = this;
  SetLobbyConnections(this);
}

CCharServerConnection::~CCharServerConnection() {
  // Taken before the player object is released. After a Logout it is 0 and neither file is
  // written.
  const uint32_t own = m_pOwnPlayer->m_info.uin;
  if (own != 0) {
    SaveEnemies(own);
    SaveFriendSettings(own);
  }
  m_pOwnPlayer.reset();
  if (m_pDownLoadTip) {
    LobbyServices& services = GetLobbyServices();
    // The tip's window is destroyed before its object is deleted.
    if (services.destroyDownLoadTip) services.destroyDownLoadTip(m_pDownLoadTip);
    if (services.deleteDownLoadTip) services.deleteDownLoadTip(m_pDownLoadTip);
    m_pDownLoadTip = nullptr;
  }
  DeleteRoomConnection();
  ClearRooms();
  // The global pointers are cleared last, so code run by the deletions above can still reach this
  // object, and only if they still name it, so another instance's registration survives.
  if (GetLobbyConnections() == this) SetLobbyConnections(nullptr);
  if (g_pCharServerConnection == this) g_pCharServerConnection = nullptr;
}

// ---- connection ----

BOOL CCharServerConnection::Connect() {
  if (m_hSocket != plat::net::INVALID_SOCKET) return TRUE;
  Close();
  // The proxy settings must be in place before the connection attempt below.
  SetProxy(m_proxyType, m_proxyHost.c_str(), static_cast<UINT>(m_proxyPort), m_proxyUser.c_str(),
           m_proxyPassword.c_str());
  // The qualifier is needed: this class's own Connect without parameters hides the base's.
  CAsyncSocketWrapper::Connect(m_serverAddress.c_str(), kCharServerPort);
  return FALSE;
}

void CCharServerConnection::SetServerLine(int index, const std::string& address) {
  m_serverAddress = address;
  // A line keeps the address it was first registered with.
  m_serverLines.emplace(index, address);
}

void CCharServerConnection::Logout() {
  Close();
  const uint32_t old = m_pOwnPlayer->m_info.uin;
  m_pOwnPlayer->m_info.uin = 0;
  ClearRooms();
  // Sent last, so the processors already find no user and no rooms; the old uin reaches them only
  // through this notice.
  PostLocalNotice(MSG_LOCAL_LOGOUT, 0, static_cast<int>(old));
}

WORD CCharServerConnection::GetLobbyVersion() {
  // 0xFFFF marks a version not read yet; later calls return the stored value. The error code keeps
  // a failed link lookup from throwing and leaves the path empty.
  if (m_lobbyVersion == 0xFFFF) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    m_lobbyVersion = CHelperMisc::GetFileVersion(self.c_str(), 0);
  }
  return m_lobbyVersion;
}

const BYTE* CCharServerConnection::GetMacAddress() {
  // A non-zero first byte means the id is already made. If the kernel version could not be read,
  // that byte is 0 and each call computes the id again.
  if (m_machineId[0] != 0) return m_machineId.data();
  const uint32_t major = KernelMajorVersion();
  // Kernel 6 gives 6, 0 and then 1 to 6. Those last six bytes are a filler that stays only when no
  // adapter is chosen below.
  m_machineId = {static_cast<BYTE>(major), static_cast<BYTE>(major >> 8), 1, 2, 3, 4, 5, 6};
  const plat::net::Adapter* chosen = nullptr;
  const std::vector<plat::net::Adapter> adapters = plat::net::GetAdapters();
  for (const auto& a : adapters) {
    if (a.loopback || a.hardwareAddress.size() != 6) continue;
    // Taking the lowest index makes the choice independent of the order in which the adapters are
    // listed.
    if (!chosen || a.index < chosen->index) chosen = &a;
  }
  if (chosen) std::memcpy(&m_machineId[2], chosen->hardwareAddress.data(), 6);
  return m_machineId.data();
}

void CCharServerConnection::SetOwnPlayer(const BYTE* player76, const BYTE* settings31, uint32_t loginKey) {
  // The login brings only the first 76 bytes of the record; the rest stays zero, as does all of it
  // when player76 is null.
  BYTE wire[kUserInfoWireSize] = {};
  if (player76) std::memcpy(wire, player76, kPlayerBytesFromLogin);
  m_pOwnPlayer->CopyRecord(wire, settings31);
  // A key of 0 keeps the earlier one.
  if (loginKey != 0) m_loginKey = loginKey;
}

void CCharServerConnection::OnConnect(int error) {
  CAsyncSocketWrapper::OnConnect(error);
  // Only failure is reported here. Success waits for OnOkToSend, when messages can really be sent.
  if (error != 0) m_processors.NotifyConnectResult(FALSE);
}

void CCharServerConnection::OnClose(int error) {
  CAsyncSocketWrapper::OnClose(error);
  AskRestart(IDS_SERVER_CLOSED);
}

void CCharServerConnection::OnOkToSend() {
  CAsyncSocketWrapper::OnOkToSend();
  m_processors.NotifyConnectResult(TRUE);
}

void CCharServerConnection::OnProxyFailed(int error) {
  CAsyncSocketWrapper::OnProxyFailed(error);
  Close();
  m_bProxyFailed = 1;
  // Asked last, once the socket is closed and the flag is set, because the answer may end the
  // lobby.
  AskRestart(IDS_PROXY_FAILED);
}

void CCharServerConnection::OnMessage(msg_header* msg, int size) {
  CAsyncSocketWrapper::OnMessage(msg, size);
  Dispatch(msg, size, 0, 0);
}

void CCharServerConnection::AskRestart(UINT textId) {
  // A copy: the question may end the lobby and replace the hook.
  const RestartQuestion ask = RestartHook();
  // The 0 means that No does not keep the lobby open, the 1 that the question is put even while a
  // game runs.
  if (ask) ask(textId, 0, 1);
}

// ---- room connection ----

void CCharServerConnection::SetRoomConnection(CHallRoomInfo* room) {
  // Without this test, setting the current room again would delete it and then keep the dangling
  // pointer.
  if (room == m_pRoomConnection) return;
  DeleteRoomConnection();
  m_pRoomConnection = room;
}

// Not a plain getter: a call can delete the room, so a pointer from an earlier call may be dead
// afterwards. PeekRoomConnection has no such effect.
CHallRoomInfo* CCharServerConnection::GetRoomConnection() {
  if (m_pRoomConnection && m_pRoomConnection->m_keep == 0) {
    // Leaving deletes it and clears the pointer: nothing more to delete here.
    m_pRoomConnection->ExitRoom();
    return nullptr;
  }
  return m_pRoomConnection;
}

void CCharServerConnection::DeleteRoomConnection() {
  CHallRoomInfo* room = m_pRoomConnection;
  // Cleared before the delete, so code reached from the room's destructor finds no current room
  // and cannot delete it twice.
  m_pRoomConnection = nullptr;
  delete room;
}

void CCharServerConnection::ForgetRoomConnection(CHallRoomInfo* room) {
  // The comparison keeps an outgoing room from clearing the pointer to its successor.
  if (m_pRoomConnection == room) m_pRoomConnection = nullptr;
}

CNotifierRegistry* CCharServerConnection::GetRoomNotifierRegistry() {
  CHallRoomInfo* room = GetRoomConnection();
  return room ? room->GetNotifierRegistry() : nullptr;
}

// ---- room list ----

RoomRecord* CCharServerConnection::AddRoomFromList(const BYTE* entry) {
  if (!entry) return nullptr;
  const tavolex::MsgReader r(entry, kRoomEntrySize);
  auto room = std::make_unique<RoomRecord>();
  room->address1.sin_family = AF_INET;
  room->address2.sin_family = AF_INET;
  // Port and addresses are in network order in the entry and in the socket
  // address alike: copied as they are.
  r.Bytes(kEntryPort, &room->address1.sin_port, 2);
  r.Bytes(kEntryPort, &room->address2.sin_port, 2);
  r.Bytes(kEntryAddress1, &room->address1.sin_addr, 4);
  r.Bytes(kEntryAddress2, &room->address2.sin_addr, 4);
  room->gameId = r.U8(kEntryGame);
  room->roomId = r.U8(kEntryRoom);
  room->kind = r.U8(kEntryKind);
  room->kind2 = r.U8(kEntryKind2);
  room->players = r.U16(kEntryPlayers);
  room->requiredVersion = r.U16(kEntryVersion);
  room->name = r.Text(kEntryName, kEntryNameWidth);
  // Taken before the move below empties room. The map owns the record, so the returned pointer is
  // good only until ClearRooms.
  RoomRecord* kept = room.get();
  m_rooms.emplace(room->gameId, std::move(room));
  AddGameWithRooms(kept->gameId);
  return kept;
}

// Ends the life of every pointer handed out by AddRoomFromList and the Find methods. The list of
// games with rooms is kept.
void CCharServerConnection::ClearRooms() { m_rooms.clear(); }

void CCharServerConnection::AddGameWithRooms(BYTE gameId) {
  // The name is looked up when a game's first room arrives and is not refreshed by later ones.
  if (m_gamesWithRooms.count(gameId)) return;
  m_gamesWithRooms[gameId] = GetGameName(gameId);
}

RoomRecord* CCharServerConnection::FindRoom(BYTE gameId, BYTE roomId) {
  // Records with equal keys keep their order of insertion, so of two records for one room the
  // older is found.
  auto [first, last] = m_rooms.equal_range(gameId);
  for (auto it = first; it != last; ++it)
    if (it->second->roomId == roomId) return it->second.get();
  return nullptr;
}

RoomRecord* CCharServerConnection::FindRoomByServerId(uint32_t id) {
  for (auto& [game, room] : m_rooms)
    if (room->matchId == id) return room.get();
  return nullptr;
}

void CCharServerConnection::SetRoomPlayerCount(BYTE gameId, BYTE roomId, WORD count) {
  if (RoomRecord* room = FindRoom(gameId, roomId)) room->players = count;
}

void CCharServerConnection::CountGamePlayers(BYTE gameId, WORD* count) {
  WORD total = 0;
  auto [first, last] = m_rooms.equal_range(gameId);
  // The sum is kept in 16 bits and wraps: 65000 and 1000 players give 464.
  for (auto it = first; it != last; ++it) total = static_cast<WORD>(total + it->second->players);
  if (count) *count = total;
}

WORD CCharServerConnection::CountGamePlayers(BYTE gameId) {
  WORD total = 0;
  CountGamePlayers(gameId, &total);
  return total;
}

void CCharServerConnection::CountGroupPlayers(BYTE group, WORD* count) {
  WORD total = 0;
  if (g_pHallGlobal) {
    for (auto& [game, room] : m_rooms)
      if (g_pHallGlobal->FindGame(game)->group == group) total = static_cast<WORD>(total + room->players);
  }
  if (count) *count = total;
}

std::string CCharServerConnection::GetRoomCaption(BYTE gameId, BYTE roomId) {
  RoomRecord* room = FindRoom(gameId, roomId);
  if (!room) return std::string();
  // A room named "Hall" with 12 players becomes "Hall(12人)".
  return room->name + "(" + std::to_string(room->players) + "人)";
}

// ---- games ----

std::string CCharServerConnection::GetGameName(BYTE gameId) {
  if (!g_pHallGlobal) return std::string();
  // The result is used untested, here and in the other game lookups, so FindGame has to give a
  // record for unknown ids as well.
  return g_pHallGlobal->FindGame(gameId)->name;
}

std::string CCharServerConnection::InstalledGameFile(const std::string& relative, bool module) {
  // A rooted text (the no-game entry's "/NoGame.ini") names no installed file.
  if (relative.empty() || relative[0] == '/' || relative[0] == '\\') return relative;
  const std::string root = plat::DataRoot();
  // With both folders the same there is nothing to choose, and the search is skipped.
  if (root != plat::ProgramFolder()) {
    // Looked up under the data root alone: the read mapping would fall back
    // to the program folder's file of the same name.
    const std::string underRoot = root + "/" + relative;
    std::string native;
    // A module is looked for under its library file name, but the path returned keeps the name
    // that was passed in.
    if (plat::NativeWritePath(module ? plat::ModuleFileName(underRoot) : underRoot, native) &&
        std::filesystem::is_regular_file(native))
      return underRoot;
  }
  // This last choice is not checked, so the path may name a file that does not exist.
  return plat::ProgramFolder() + "/" + relative;
}

std::string CCharServerConnection::ResolveGameFile(const std::string& folder, const std::string& name) {
  if (NativeFileExists(plat::ModuleFileName(folder + name))) return InstalledGameFile(folder + name, true);
  return plat::ProgramFolder() + "/" + name;
}

std::string CCharServerConnection::GetGameModulePath(BYTE gameId) {
  if (!g_pHallGlobal) return std::string();
  const GameRecord* game = g_pHallGlobal->FindGame(gameId);
  // folder and module are joined without a separator, so folder has to end with its own.
  return ResolveGameFile(game->folder, game->module + ".dll");
}

std::string CCharServerConnection::GetGameIniPath(BYTE gameId) {
  if (!g_pHallGlobal) return std::string();
  const GameRecord* game = g_pHallGlobal->FindGame(gameId);
  return InstalledGameFile(game->folder + game->module + ".ini", false);
}

HICON CCharServerConnection::GetGameIcon(BYTE gameId) {
  if (!g_pHallGlobal) return nullptr;
  const GameRecord* game = g_pHallGlobal->FindGame(gameId);
  std::string native;
  if (!plat::NativePath(game->folder + game->module + ".png", native)) return nullptr;
  const QImage picture(QString::fromStdString(native));
  // A picture that is missing or cannot be decoded loads as null and gives no icon.
  return picture.isNull() ? nullptr : plat::ui::IconFromImage(picture);
}

WORD CCharServerConnection::GetInstalledGameVersion(BYTE gameId, WORD required) {
  // Any value other than required will do to say "not installed", and required + 1 always differs:
  // 12 gives 13, and 65535 wraps to 0.
  const auto missing = static_cast<WORD>(required + 1);
  const std::string module = GetGameModulePath(gameId);
  const std::string ini = GetGameIniPath(gameId);
  if (module.empty() || ini.empty() || !CHelperMisc::CheckFileExist(ini.c_str())) return missing;
  return CHelperMisc::GetFileVersion(plat::ModuleFileName(module).c_str(), missing);
}

BOOL CCharServerConnection::CheckRoomGame(BYTE gameId, BYTE roomId, BOOL prompt, int tipValue1, int tipValue2) {
  RoomRecord* room = FindRoom(gameId, roomId);
  // The versions must be equal, so a newer installed game fails as an older one does. A room not
  // in the list fails too, and the prompt then gets a null room.
  if (room && GetInstalledGameVersion(gameId, room->requiredVersion) == room->requiredVersion) return TRUE;
  if (prompt) PromptGameDownload(gameId, room, tipValue1, tipValue2);
  return FALSE;
}

void CCharServerConnection::PromptGameDownload(BYTE gameId, RoomRecord* room, int tipValue1, int tipValue2) {
  LobbyServices& services = GetLobbyServices();
  // An earlier tip loses its window even when no new tip can be made; its object is deleted only
  // once a replacement is possible.
  if (m_pDownLoadTip && services.destroyDownLoadTip) services.destroyDownLoadTip(m_pDownLoadTip);
  if (!services.newDownLoadTip) return;
  if (m_pDownLoadTip && services.deleteDownLoadTip) services.deleteDownLoadTip(m_pDownLoadTip);
  m_pDownLoadTip = services.newDownLoadTip();
  if (!m_pDownLoadTip) return;
  const int mode = tipValue1 == 255 ? kDownLoadTipModeNoGame : kDownLoadTipMode;
  // Each service is optional and tested before use. The values are all set before the window is
  // created, so they are there when it starts up.
  if (services.setTipMode) services.setTipMode(m_pDownLoadTip, mode);
  const std::string module = g_pHallGlobal ? g_pHallGlobal->FindGame(gameId)->module : std::string();
  if (services.setTipModule) services.setTipModule(m_pDownLoadTip, module);
  if (services.setTipGameName) services.setTipGameName(m_pDownLoadTip, GetGameName(gameId));
  if (services.setTipValues) services.setTipValues(m_pDownLoadTip, tipValue1, tipValue2);
  if (services.setTipRoom) services.setTipRoom(m_pDownLoadTip, room);
  if (services.createDownLoadTip) services.createDownLoadTip(m_pDownLoadTip, kDownLoadTipTemplate, nullptr);
  if (services.showDownLoadTip) services.showDownLoadTip(m_pDownLoadTip, SW_SHOW);
}

// ---- senders ----

BOOL CCharServerConnection::SendBody(std::vector<uint8_t>& buffer, WORD id) {
  // An oversized message is refused whole, not cut.
  if (buffer.size() > static_cast<size_t>(tavolex::kMsgMaxSize)) return FALSE;
  // The socket writes the header in place: aligned storage for it.
  std::vector<uint32_t> aligned((buffer.size() + 3) / 4);
  std::memcpy(aligned.data(), buffer.data(), buffer.size());
  return SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), id, static_cast<int>(buffer.size()));
}

BOOL CCharServerConnection::SendChatMessage(uint32_t uin, const std::string& text) {
  // Four header bytes, four for the uin, then the text with neither length nor terminator: "hi"
  // makes 10 bytes, and the receiver has to take the text's length from the message size.
  std::vector<uint8_t> b(8 + text.size());
  tavolex::MsgWriter(b.data(), static_cast<int>(b.size())).U32(4, uin).Bytes(8, text.data(), static_cast<int>(text.size()));
  return SendBody(b, MSG_CS_TEXT_MESSAGE);
}

BOOL CCharServerConnection::SendFriendChat(uint32_t uin, const std::string& text) {
  std::vector<uint8_t> b(8 + text.size());
  tavolex::MsgWriter(b.data(), static_cast<int>(b.size())).U32(4, uin).Bytes(8, text.data(), static_cast<int>(text.size()));
  return SendBody(b, MSG_CS_FRIEND_CHAT);
}

BOOL CCharServerConnection::SendAvState(uint32_t uin, uint32_t state) {
  std::vector<uint8_t> b(12);
  tavolex::MsgWriter(b.data(), 12).U32(4, uin).U32(8, state);
  return SendBody(b, MSG_CS_AV_STATE);
}

BOOL CCharServerConnection::SendDoubleScoreOn(BYTE code) {
  // Four bytes of header space and the code.
  std::vector<uint8_t> b(5);
  b[4] = code;
  return SendBody(b, MSG_CS_DOUBLE_SCORE_ON);
}

BOOL CCharServerConnection::SendDoubleScoreOff(BYTE code) {
  std::vector<uint8_t> b(5);
  b[4] = code;
  return SendBody(b, MSG_CS_DOUBLE_SCORE_OFF);
}

BOOL CCharServerConnection::SendUseItem(BYTE itemCode, uint32_t target, BYTE flag, const BYTE* roomEntry,
                                        BYTE secondFlag) {
  // The room entry travels only with a set flag and a zero secondFlag.
  const bool longForm = flag != 0 && secondFlag == 0;
  // The short form is 4 + 1 + 4 + 1 = 10 bytes; the long one adds the marker at 10 and the 58-byte
  // entry at 14, making 72.
  std::vector<uint8_t> b(longForm ? 72 : 10);
  tavolex::MsgWriter w(b.data(), static_cast<int>(b.size()));
  w.U8(4, itemCode).U32(5, target).U8(9, flag);
  if (longForm) {
    w.U32(10, kItemUseLongMarker);
    // Without an entry the long form keeps its length and carries 58 zero bytes.
    if (roomEntry) w.Bytes(14, roomEntry, kRoomEntrySize);
  }
  return SendBody(b, MSG_CS_ITEM_USE);
}

BOOL CCharServerConnection::SendSettings(const BYTE* settings31) {
  std::vector<uint8_t> b(4 + SettingsRecord::kSize);
  // Null settings are sent as zeros.
  if (settings31) std::memcpy(&b[4], settings31, SettingsRecord::kSize);
  // While a room is connected the settings go to its server under that server's own message id,
  // and the main server gets no message from here.
  if (CHallRoomInfo* room = GetRoomConnection())
    return room->SendMessageA(reinterpret_cast<msg_header*>(b.data()), MSG_RS_SAVE_SETTINGS, static_cast<int>(b.size()));
  return SendBody(b, MSG_CS_SAVE_SETTINGS);
}
